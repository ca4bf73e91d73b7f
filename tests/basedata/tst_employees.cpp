/*
 * Qt Test suite that drives the base-data windows for employees, the chart of accounts, bank
 * accounts, income and expense items, dictionaries, transit, bill types and company settings
 * against each database backend, and checks their effects through SQL. Each test row names a
 * backend. prepare opens a fixture database, with or without demo rows, and signs in the
 * administrator. The test then creates a window with open<T>, triggers its actions, and compares
 * the dialog messages the fixture recorded and the rows the tables hold. Dialog answers are
 * scripted in m_fx.dialogs.answers before the action that asks, and recorded messages are cleared
 * before each step whose message is compared.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/Password.h"
#include "accountdb/Procedures.h"
#include "basedata/BasAccount.h"
#include "basedata/BasAccountFee.h"
#include "basedata/BasAccounts.h"
#include "basedata/BasDictions.h"
#include "basedata/BasEmployee.h"
#include "basedata/BasTransit.h"
#include "basedata/BaseDataOps.h"
#include "basedata/DBComboBox.h"
#include "basedata/SysBillType.h"
#include "basedata/SysCompanyInfo.h"
#include "framework/DBTreeView.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Login.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"
#include "tests/support/UserInput.h"
#include "tests/support/WindowFixture.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;

namespace {

// Runs the query through GetSqlValue, binding params to the ? placeholders in order, and returns
// its first value as text; used for single-value lookups.
QString str(const QString& sql, const QVariantList& params = {})
{
    return GetSqlValue(sql, params);
}

// Same query path as str, but the result is converted to int, so a non-numeric result gives 0.
int count(const QString& sql, const QVariantList& params = {})
{
    return GetSqlValue(sql, params).toInt();
}

} // namespace

// Every test slot has a matching _data slot that fills the backend rows, so QtTest runs each test
// once per backend and the test reads it with QFETCH(QString, backend).
class TestEmployees : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void employeeChecksInOrder_data() { rows(); }
    void employeeChecksInOrder();
    void employeeWindowNeverTouchesPassword_data() { rows(); }
    void employeeWindowNeverTouchesPassword();
    void removedEmployeeCannotSignIn_data() { rows(); }
    void removedEmployeeCannotSignIn();
    void passwordResetByAdministratorOnly_data() { rows(); }
    void passwordResetByAdministratorOnly();
    void everyWindowInsertsOnDemo_data() { rows(); }
    void everyWindowInsertsOnDemo();
    void incomeItemDeleteRule_data() { rows(); }
    void incomeItemDeleteRule();
    void chartOfAccountsChecks_data() { rows(); }
    void chartOfAccountsChecks();
    void dictionaryRules_data() { rows(); }
    void dictionaryRules();
    void billTypeLevelsAndColumns_data() { rows(); }
    void billTypeLevelsAndColumns();
    void companyAndParametersReadBack_data() { rows(); }
    void companyAndParametersReadBack();
    void openFromNavigationOnDemo_data() { rows(); }
    void openFromNavigationOnDemo();
    void olderDatabaseGetsServerKeys_data() { rows(); }
    void olderDatabaseGetsServerKeys();

private:
    // Shared data function: one column named backend and one row per backend, both supplied by the
    // test support library.
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void prepare(const QString& backend, bool demo);
    // Creates and shows a window of type T with no parent, so it stays a top-level widget and
    // cleanup can find and delete it even when a check fails before the test closes it.
    template <class T> T* open()
    {
        auto* w = new T;
        w->show();
        return w;
    }
    // Fixture that holds the database, the scripted dialog answers and the record of shown
    // messages; init and cleanup of every test go through it.
    test::WindowFixture<> m_fx;
};

void TestEmployees::init()
{
    m_fx.init();
}

void TestEmployees::cleanup()
{
    // Forms left open by a failed check are scheduled for deletion. Only TfrmBase windows are
    // touched, and deletion is deferred rather than immediate.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmBase*>(w))
            w->deleteLater();
    m_fx.cleanup();
}

void TestEmployees::prepare(const QString& backend, bool demo)
{
    // demo chooses a database with demo rows. Tests that need the built-in rows alone pass false.
    m_fx.open(backend, demo);
    // Signing in as administrator sets the session user, which the saves, the audit rows and the
    // reset-password action below depend on.
    m_fx.loginAdmin();
}

// --- employees ---------------------------------------------------------------------

void TestEmployees::employeeChecksInOrder()
{
    QFETCH(QString, backend);
    prepare(backend, true);
    auto* w = open<TfrmBasEmployee>();
    // Choosing a department lists its employees and those of its direct children.
    QTreeWidgetItem* sales =
        w->kvTree->findNode(str(QStringLiteral("select fID from BasDept where fCode = '03'")));
    // The demo department with code 03 must exist; the expected codes 002 and 003 come from it and
    // its direct children.
    QVERIFY(sales);
    w->kvTree->setCurrentItem(sales);
    QStringList codes;
    for (int r = 0; r < w->QBaseInfo->recordCount(); ++r)
        codes << w->QBaseInfo->valueAt(r, QStringLiteral("fCode")).toString();
    // The list comparison is order-sensitive, so the dataset must list the two employees in this
    // order after the tree selection.
    QCOMPARE(codes, QStringList({QStringLiteral("002"), QStringLiteral("003")}));

    // A new employee takes the department chosen, is employed and an operator.
    w->acNew->trigger();
    // acNew puts the dataset into Insert, switches to the first tab page and fills the defaults
    // checked below.
    QCOMPARE(w->QBaseInfo->state(), DataSet::Insert);
    QCOMPARE(w->pgcEmployee->currentIndex(), 0);
    QCOMPARE(w->QBaseInfo->field(QStringLiteral("fDeptID")).asString(),
             w->kvTree->GetNodeValue(QStringLiteral("fID")));
    QVERIFY(w->chkStatus->isChecked());
    QVERIFY(w->chkIsUser->isChecked());
    QVERIFY(w->dblDept->isEnabled());
    // Clearing the department here is what lets the department check fire in the step table below.
    w->QBaseInfo->setValue(QStringLiteral("fDeptID"), QVariant());

    // Each refusal comes only after every earlier check passed; sex comes last.
    struct Step {
        const char* field;
        QVariant value;
        const char* message;
    };
    // Trace: with nothing set, the code message comes. Code 002 then gives the name message. A
    // name of only spaces still counts as empty. A real name passes, but 002 already exists, so
    // the duplicate-code message follows. Code E'01 is free, and since the department was cleared,
    // its message comes next. Setting the department leaves only sex.
    const Step steps[] = {
        {nullptr, {}, "员工编号不能为空，请重新输入！"},
        {"fCode", QStringLiteral("002"), "员工名称不能为空，请重新输入！"},
        {"fName", QStringLiteral("   "), "员工名称不能为空，请重新输入！"},
        {"fName", QStringLiteral("赵'敏"), "员工编号不能重复,请重新输入!"},
        {"fCode", QStringLiteral("E'01"), "所属部门不能为空，请重新输入！"},
        {"fDeptID", sales ? w->kvTree->GetNodeValue(QStringLiteral("fID")).toInt() : 0,
         "员工性别不能为空，请重新输入！"},
    };
    // Each step adds one field to what earlier steps set. A refused save must therefore keep
    // Insert state and the values already typed.
    for (const Step& s : steps) {
        if (s.field)
            w->QBaseInfo->setValue(QString::fromLatin1(s.field), s.value);
        // Cleared so lastMessage reports this save's refusal and not an earlier one.
        m_fx.dialogs.shown.clear();
        QVERIFY(!w->acSaveExecute());
        QCOMPARE(m_fx.dialogs.lastMessage(), QString::fromUtf8(s.message));
        QCOMPARE(w->QBaseInfo->state(), DataSet::Insert);
    }
    // Index 1 of the sex combo stores the value read back below.
    w->cboSex->choose(1);
    m_fx.dialogs.shown.clear();
    QVERIFY(w->acSaveExecute());
    QVERIFY(m_fx.dialogs.shown.isEmpty());
    // Values with apostrophes are read back with bound parameters, which checks that they were
    // stored unaltered.
    QCOMPARE(str(QStringLiteral("select fName from BasEmployee where fCode = ?"), {QStringLiteral("E'01")}),
             QStringLiteral("赵'敏"));
    QCOMPARE(str(QStringLiteral("select fSex from BasEmployee where fCode = ?"), {QStringLiteral("E'01")}),
             QStringLiteral("女"));
    QCOMPARE(
        str(QStringLiteral("select fDeptCode from BasEmployee where fCode = ?"), {QStringLiteral("E'01")}),
        QStringLiteral("03"));
    QCOMPARE(str(QStringLiteral("select fAss from BasEmployee where fCode = ?"), {QStringLiteral("E'01")}),
             QStringLiteral("ZM"));
    // The new user signs in with the empty password, stored as its hash.
    const QString stored =
        str(QStringLiteral("select fPassword from BasEmployee where fCode = ?"), {QStringLiteral("E'01")});
    // The stored password is a hash rather than the empty text, and verifyPassword matches the
    // empty password against it.
    QVERIFY(sp::isPasswordHash(stored));
    QVERIFY(sp::verifyPassword(QString(), stored));

    // A removed employee's code is free again.
    m_fx.dialogs.answers = {DlgButton::Yes};
    // Yes is scripted for the delete confirmation that acDelete shows.
    QVERIFY(w->QBaseInfo->locate(QStringLiteral("fCode"), QStringLiteral("003")));
    w->acDelete->trigger();
    // Deleting marks the row with fFlag X instead of removing it, and the dataset no longer finds
    // the record.
    QCOMPARE(str(QStringLiteral("select fFlag from BasEmployee where fCode = '003'")), QStringLiteral("X"));
    QVERIFY(w->QBaseInfo->find(QStringLiteral("fCode"), QStringLiteral("003")) < 0);
    w->acNew->trigger();
    w->QBaseInfo->setValue(QStringLiteral("fCode"), QStringLiteral("003"));
    w->QBaseInfo->setValue(QStringLiteral("fName"), QStringLiteral("新人"));
    w->QBaseInfo->setValue(QStringLiteral("fSex"), QStringLiteral("男"));
    m_fx.dialogs.shown.clear();
    QVERIFY(w->acSaveExecute());
    // Two rows now share code 003, the marked one and the new one, so the duplicate-code check
    // ignores marked rows.
    QCOMPARE(count(QStringLiteral("select count(*) from BasEmployee where fCode = '003'")), 2);
    // close returns true only when the window accepts closing; nothing is pending after the save.
    QVERIFY(w->close());
}

void TestEmployees::employeeWindowNeverTouchesPassword()
{
    QFETCH(QString, backend);
    prepare(backend, true);
    auto* w = open<TfrmBasEmployee>();
    // The window's dataset has no password field at all, so its updates cannot write that column.
    QVERIFY(!w->QBaseInfo->findField(QStringLiteral("fPassword")));
    QVERIFY(w->QBaseInfo->locate(QStringLiteral("fCode"), QStringLiteral("004")));
    // The user changes his password while the window shows him...
    const QString changed = sp::hashPassword(QStringLiteral("SECRET"));
    // Written straight to the table while the window has the record located, behind the dataset's
    // back.
    ExecSql(QStringLiteral("update BasEmployee set fPassword = ? where fCode = '004'"), {changed});
    // ...and the window's save of other fields leaves it alone.
    w->QBaseInfo->edit();
    w->QBaseInfo->setValue(QStringLiteral("fPosition"), QStringLiteral("仓库主管"));
    // A date that is none is refused, not stored.
    w->QBaseInfo->setValue(QStringLiteral("fBirthday"), QStringLiteral("1990-13-01"));
    QVERIFY(!w->acSaveExecute());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("日期格式不正确，请按 yyyy-mm-dd 输入！"));
    w->QBaseInfo->setValue(QStringLiteral("fBirthday"), QStringLiteral("1990-12-01"));
    QVERIFY(w->acSaveExecute());
    // The hash written directly above survives the window's save, while the edited position is
    // stored.
    QCOMPARE(str(QStringLiteral("select fPassword from BasEmployee where fCode = '004'")), changed);
    QCOMPARE(str(QStringLiteral("select fPosition from BasEmployee where fCode = '004'")),
             QStringLiteral("仓库主管"));
    QVERIFY(w->close());
}

void TestEmployees::removedEmployeeCannotSignIn()
{
    QFETCH(QString, backend);
    prepare(backend, true);
    // A login dialog elsewhere already lists the user.
    dm().QUser.open(dm().adoERP);
    const int row = dm().QUser.indexOfCode(QStringLiteral("005"));
    QVERIFY(row >= 0);
    const int id = dm().QUser.row(row)->fID;
    // Before the delete, user 005 signs in with the empty password.
    QVERIFY(login::checkUserPassword(dm().adoERP, id, QString()));

    auto* w = open<TfrmBasEmployee>();
    QVERIFY(w->QBaseInfo->locate(QStringLiteral("fCode"), QStringLiteral("005")));
    // No answers the confirmation, whose text is checked, and the employee can still sign in.
    m_fx.dialogs.answers = {DlgButton::No};
    w->acDelete->trigger();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("您确定要删除当前记录吗?"));
    QVERIFY(login::checkUserPassword(dm().adoERP, id, QString()));
    m_fx.dialogs.answers = {DlgButton::Yes};
    w->acDelete->trigger();
    // The list still shows the user, but signing in is refused at once.
    QVERIFY(!login::checkUserPassword(dm().adoERP, id, QString()));
    dm().QUser.open(dm().adoERP);
    // Reloading the list drops the marked employee, so its code gives -1.
    QCOMPARE(dm().QUser.indexOfCode(QStringLiteral("005")), -1);
    QVERIFY(w->close());
}

void TestEmployees::passwordResetByAdministratorOnly()
{
    QFETCH(QString, backend);
    prepare(backend, true);
    Database& db = dm().adoERP;
    // user is the employee whose password is reset. other is employee 001, passed below as the
    // caller that is not the administrator.
    const int user = str(QStringLiteral("select fID from BasEmployee where fCode = '002'")).toInt();
    const int other = str(QStringLiteral("select fID from BasEmployee where fCode = '001'")).toInt();
    // The target starts with a known hashed password, so that a reset shows as a change.
    ExecSql(QStringLiteral("update BasEmployee set fPassword = ? where fID = ?"),
            {sp::hashPassword(QStringLiteral("OLD")), user});
    // The demo's bills were confirmed through the bill service, which audits them.
    const int seeded = count(QStringLiteral("select count(*) from admAuditLog"));

    // Another user may not, and nothing changes.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             basedata::resetEmployeePassword(db, user, other, QStringLiteral("张伟")));
    // The call by another user threw DbError and left the password working and the audit log at
    // its earlier count.
    QVERIFY(login::checkUserPassword(db, user, QStringLiteral("old")));
    QCOMPARE(count(QStringLiteral("select count(*) from admAuditLog")), seeded);

    auto* w = open<TfrmBasEmployee>();
    QVERIFY(w->QBaseInfo->locate(QStringLiteral("fCode"), QStringLiteral("002")));
    // As administrator, the reset action is enabled for the located employee.
    QVERIFY(w->acResetPassword->isEnabled());
    // No answers the confirmation, so the earlier password still works.
    m_fx.dialogs.answers = {DlgButton::No};
    w->acResetPassword->trigger();
    QVERIFY(login::checkUserPassword(db, user, QStringLiteral("old")));
    m_fx.dialogs.answers = {DlgButton::Yes};
    w->acResetPassword->trigger();
    // After Yes the empty password signs in, and the stored value is again a hash.
    QVERIFY(login::checkUserPassword(db, user, QString()));
    QVERIFY(
        sp::isPasswordHash(str(QStringLiteral("select fPassword from BasEmployee where fID = ?"), {user})));
    // Exactly one audit row of kind BasEmployee exists and the total rose by one, so the reset
    // wrote a single entry. Its columns in select order are kind, bill id holding the employee id,
    // action, and the acting user from the session.
    const QList<QVariantList> audit = db.rows(QStringLiteral(
        "select fKind, fBillID, fAction, fUserID from admAuditLog where fKind = 'BasEmployee'"));
    QCOMPARE(audit.size(), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from admAuditLog")), seeded + 1);
    QCOMPARE(audit[0][0].toString(), QStringLiteral("BasEmployee"));
    QCOMPARE(audit[0][1].toInt(), user);
    QCOMPARE(audit[0][2].toString(), QStringLiteral("重置密码"));
    QCOMPARE(audit[0][3].toInt(), session().gUserID);
    QVERIFY(w->close());

    // Not offered to anyone but the administrator.
    session().gIsAdmin = false;
    // A window opened after clearing the session's admin flag disables the reset action.
    auto* w2 = open<TfrmBasEmployee>();
    QVERIFY(!w2->acResetPassword->isEnabled());
    QVERIFY(w2->close());
}

// --- inserts ------------------------------------------------------------------------

void TestEmployees::everyWindowInsertsOnDemo()
{
    QFETCH(QString, backend);
    prepare(backend, true);
    // The demo rows were written with explicit keys; each window's insert
    // still gets a fresh one, twice in a row, whoever assigns it.
    auto insertTwice = [&](TfrmInfoBase* w, const QString& table, const QString& column,
                           const std::function<void(DataSet&, int)>& fill) {
        // insertTwice counts the rows first. It then inserts two records through acNew and save,
        // and checks that each saved record got an fID matching exactly one table row with the
        // same value in column. Finally it checks that the table grew by two and closes the
        // window.
        const int before = count(QStringLiteral("select count(*) from ") + table);
        for (int n = 1; n <= 2; ++n) {
            w->acNew->trigger();
            fill(*w->QBaseInfo, n);
            m_fx.dialogs.shown.clear();
            // The table name and the last dialog message go into the failure text, so a refused
            // save shows which window refused and why.
            QVERIFY2(w->acSaveExecute(), qPrintable(table + QLatin1Char(' ') + m_fx.dialogs.lastMessage()));
            QVERIFY(!w->QBaseInfo->field(QStringLiteral("fID")).isNull());
            // Matching on both fID and the filled column proves that the key the dataset holds is
            // that of the row just written.
            QCOMPARE(
                count(QStringLiteral("select count(*) from %1 where fID = ? and %2 = ?").arg(table, column),
                      {w->QBaseInfo->value(QStringLiteral("fID")), w->QBaseInfo->value(column)}),
                1);
        }
        QCOMPARE(count(QStringLiteral("select count(*) from ") + table), before + 2);
        QVERIFY(w->close());
    };
    insertTwice(
        open<TfrmBasTransit>(), QStringLiteral("BasTransit"), QStringLiteral("fName"),
        [](DataSet& ds, int n) { ds.setValue(QStringLiteral("fName"), QStringLiteral("船运%1").arg(n)); });
    // fSBalance is 100 times n, so the second account gets 200, which the balance check at the end
    // expects.
    insertTwice(open<TfrmBasAccount>(), QStringLiteral("BasAccount"), QStringLiteral("fName"),
                [](DataSet& ds, int n) {
                    ds.setValue(QStringLiteral("fName"), QStringLiteral("建设银行%1").arg(n));
                    ds.setValue(QStringLiteral("fSBalance"), 100 * n);
                });
    // The income and expense window writes to BasAccount too; before is counted per call, so the
    // earlier account inserts do not disturb its count.
    insertTwice(
        open<TfrmBasAccountFee>(), QStringLiteral("BasAccount"), QStringLiteral("fName"),
        [](DataSet& ds, int n) { ds.setValue(QStringLiteral("fName"), QStringLiteral("招待费%1").arg(n)); });
    insertTwice(open<TfrmBasDictions>(), QStringLiteral("BasDictMas"), QStringLiteral("fCode"),
                [](DataSet& ds, int n) {
                    ds.setValue(QStringLiteral("fCode"), QStringLiteral("90%1").arg(n));
                    ds.setValue(QStringLiteral("fName"), QStringLiteral("字典%1").arg(n));
                });
    insertTwice(open<TfrmSysBillType>(), QStringLiteral("admBillType"), QStringLiteral("fCode"),
                [](DataSet& ds, int n) {
                    ds.setValue(QStringLiteral("fCode"), QStringLiteral("T%1").arg(n));
                    ds.setValue(QStringLiteral("fForm"), QStringLiteral("frmTest%1").arg(n));
                });
    insertTwice(open<TfrmBasEmployee>(), QStringLiteral("BasEmployee"), QStringLiteral("fCode"),
                [](DataSet& ds, int n) {
                    ds.setValue(QStringLiteral("fCode"), QStringLiteral("10%1").arg(n));
                    ds.setValue(QStringLiteral("fName"), QStringLiteral("员工%1").arg(n));
                    // The demo data must have a department with fID 1 for these saves to pass.
                    ds.setValue(QStringLiteral("fDeptID"), 1);
                    ds.setValue(QStringLiteral("fSex"), QStringLiteral("男"));
                });
    // After this call the balance check reads CasAccount joined on the account id. It passes only
    // if saving a bank account created its balance row carrying the opening balance, 200 for n =
    // 2.
    auto* chart = open<TfrmBasAccounts>();
    insertTwice(chart, QStringLiteral("BasAccount"), QStringLiteral("fCode"), [](DataSet& ds, int n) {
        ds.setValue(QStringLiteral("fCode"), QStringLiteral("190%1").arg(n));
        ds.setValue(QStringLiteral("fName"), QStringLiteral("待处理财产%1").arg(n));
        ds.setValue(QStringLiteral("fType"), QStringLiteral("资产类"));
    });
    // Saved accounts have their balance row at once.
    QCOMPARE(
        str(QStringLiteral("select c.fSBalance from CasAccount c join BasAccount a on a.fID = c.fAccountID "
                           "where a.fName = ?"),
            {QStringLiteral("建设银行2")})
            .toDouble(),
        200.0);
}

// --- income and expense items ------------------------------------------------------------

void TestEmployees::incomeItemDeleteRule()
{
    QFETCH(QString, backend);
    prepare(backend, true);
    Database& db = dm().adoERP;
    // Looks up an item's id by its name, with names passed as UTF-8 literals.
    auto idOf = [](const char* name) {
        return str(QStringLiteral("select fID from BasAccount where fName = ?"), {QString::fromUtf8(name)})
            .toInt();
    };
    // Three demo items are used. moved gets a new movement, opening is stripped of its movements,
    // and plain is later referenced by an expense bill.
    const int moved = idOf("废品收入");
    const int opening = idOf("租金收入");
    // The demo's revenue bill on this item goes, so that it stands without
    // movements as a newly set up item does.
    db.exec(QStringLiteral("delete from CasAccountIO where fAccountID = ?"), {opening});
    // Both the movement rows and the revenue detail lines of the item go. pBasAccountUpdate is
    // then called for it with user 1 to bring its CasAccount row in line with what is left.
    db.exec(QStringLiteral("delete from CasRevenueDet where fItemID = ?"), {opening});
    accountdb::callProcedure(db, QStringLiteral("pBasAccountUpdate"),
                             {{QStringLiteral("@ID"), opening}, {QStringLiteral("@UserID"), 1}});
    const int plain = idOf("利息收入");
    // The demo's revenue bills may have booked on the item already.
    const double before =
        str(QStringLiteral("select coalesce(sum(fIn - fOut), 0) from CasAccountIO where fAccountID = ?"),
            {moved})
            .toDouble();
    // before is the net of fIn minus fOut already booked. A movement of 50 in is added, so after
    // pBasAccountUpdate fChange must be before + 50; for example, 120 booked gives 170.
    db.exec(QStringLiteral("insert into CasAccountIO (fAccountID, fBillName, fNo, fDate, fIn) "
                           "values (?, 'CasRevenue', 'QS26050001', '2026-05-01', 50)"),
            {moved});
    accountdb::callProcedure(db, QStringLiteral("pBasAccountUpdate"),
                             {{QStringLiteral("@ID"), moved}, {QStringLiteral("@UserID"), 1}});
    QCOMPARE(str(QStringLiteral("select fChange from CasAccount where fAccountID = ?"), {moved}).toDouble(),
             before + 50.0);

    // Opened after the direct table changes above, so its dataset reflects them.
    auto* w = open<TfrmBasAccountFee>();
    // Only the two kinds of items are listed.
    for (int r = 0; r < w->QBaseInfo->recordCount(); ++r)
        QVERIFY(QStringList({QStringLiteral("收入收益"), QStringLiteral("费用开支")})
                    .contains(w->QBaseInfo->valueAt(r, QStringLiteral("fType")).toString()));

    // Movements: refused, nothing lost.
    QVERIFY(w->QBaseInfo->locate(QStringLiteral("fID"), moved));
    // Counted before the attempt, so the refusal can be shown to lose no movements.
    const int movementRows =
        count(QStringLiteral("select count(*) from CasAccountIO where fAccountID = ?"), {moved});
    QVERIFY(movementRows >= 1);
    // No answer is scripted; the refusal must be the only message, with no confirmation question
    // before it.
    w->acDelete->trigger();
    QCOMPARE(m_fx.dialogs.messages(), QStringList{QStringLiteral("已有收支记录，不能删除")});
    QCOMPARE(count(QStringLiteral("select count(*) from CasAccountIO where fAccountID = ?"), {moved}),
             movementRows);
    QCOMPARE(count(QStringLiteral("select count(*) from BasAccount where fID = ?"), {moved}), 1);
    // basedata::deleteAccount refuses the same item with DbError, and the item's CasAccount row
    // stays.
    QVERIFY_THROWS_EXCEPTION(DbError, basedata::deleteAccount(db, moved, 1));
    QCOMPARE(count(QStringLiteral("select count(*) from CasAccount where fAccountID = ?"), {moved}), 1);

    // An opening balance, saved through the window: the balance row follows the
    // saved row, and deleting asks first.
    QVERIFY(w->QBaseInfo->locate(QStringLiteral("fID"), opening));
    w->QBaseInfo->edit();
    // Saving an opening balance of 300 through the window writes it to the item's CasAccount row.
    w->QBaseInfo->setValue(QStringLiteral("fSBalance"), 300);
    QVERIFY(w->acSaveExecute());
    QCOMPARE(
        str(QStringLiteral("select fSBalance from CasAccount where fAccountID = ?"), {opening}).toDouble(),
        300.0);
    m_fx.dialogs.shown.clear();
    // With a balance, delete asks instead of refusing, and No keeps the item.
    m_fx.dialogs.answers = {DlgButton::No};
    w->acDelete->trigger();
    QCOMPARE(m_fx.dialogs.messages(), QStringList{QStringLiteral("已有余额,仍要删除吗?")});
    QCOMPARE(count(QStringLiteral("select count(*) from BasAccount where fID = ?"), {opening}), 1);
    m_fx.dialogs.answers = {DlgButton::Yes};
    // Yes removes both the item and its balance row, and the dataset no longer finds the record.
    w->acDelete->trigger();
    QCOMPARE(count(QStringLiteral("select count(*) from BasAccount where fID = ?"), {opening}), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from CasAccount where fAccountID = ?"), {opening}), 0);
    QVERIFY(w->QBaseInfo->find(QStringLiteral("fID"), opening) < 0);

    // An item a bill uses is kept by the database (its movements from the
    // demo's cash bills go first, so that it is the bill that keeps it).
    db.exec(QStringLiteral("delete from CasAccountIO where fAccountID = ?"), {plain});
    // An expense master with a fixed fID and one detail line naming plain as its item make the
    // item referenced by a bill.
    db.exec(QStringLiteral(
        "insert into CasExpenseMas (fID, fNo, fDate) values (2026900001, 'FY9001', '2026-05-01')"));
    db.exec(QStringLiteral(
                "insert into CasExpenseDet (fID, fSeq, fItemID, fAmount) values (2026900001, 1, ?, 10)"),
            {plain});
    QVERIFY(w->QBaseInfo->locate(QStringLiteral("fID"), plain));
    m_fx.dialogs.shown.clear();
    // Yes is scripted in case a question comes first. The last message must still be the in-use
    // refusal, and both the item and its balance row remain.
    m_fx.dialogs.answers = {DlgButton::Yes};
    w->acDelete->trigger();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("已经使用，不能删除"));
    QCOMPARE(count(QStringLiteral("select count(*) from BasAccount where fID = ?"), {plain}), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from CasAccount where fAccountID = ?"), {plain}), 1);

    // A new item: income by default, in the item group, name and kind required.
    w->acNew->trigger();
    // A new item defaults to the income kind and to group N.
    QCOMPARE(w->QBaseInfo->field(QStringLiteral("fType")).asString(), QStringLiteral("收入收益"));
    QCOMPARE(w->QBaseInfo->field(QStringLiteral("fTypeGroup")).asString(), QStringLiteral("N"));
    m_fx.dialogs.shown.clear();
    QVERIFY(!w->acSaveExecute());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("收支项目名称不能为空，请重新输入！"));
    w->QBaseInfo->setValue(QStringLiteral("fName"), QStringLiteral("杂项"));
    // Clearing fType after the name is set makes the kind check the one that fires.
    w->QBaseInfo->setValue(QStringLiteral("fType"), QVariant());
    QVERIFY(!w->acSaveExecute());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("收支项目分类不能为空，请重新输入！"));
    // Index 1 of the kind combo stores the expense kind, as the stored fType shows.
    w->cboType->choose(1);
    QVERIFY(w->acSaveExecute());
    QCOMPARE(str(QStringLiteral("select fType from BasAccount where fName = '杂项'")),
             QStringLiteral("费用开支"));
    QVERIFY(w->close());
}

void TestEmployees::chartOfAccountsChecks()
{
    QFETCH(QString, backend);
    prepare(backend, true);
    auto* w = open<TfrmBasAccounts>();
    // The three buttons carry these captions.
    QCOMPARE(w->bbtParent->text(), QStringLiteral("新增一级科目"));
    QCOMPARE(w->bbtSelf->text(), QStringLiteral("设为一级科目"));
    QCOMPARE(w->bbtChild->text(), QStringLiteral("新增下级科目"));
    // The tree shows the chart with code and name, bank accounts left out.
    const QString bank = str(QStringLiteral("select fID from BasAccount where fType = '银行类'"));
    const QString receivable = str(QStringLiteral("select fID from BasAccount where fCode = '1122'"));
    // The tree holds no bank-type account, while receivable 1122 is shown as its code, a space and
    // its name.
    QVERIFY(!w->kvTree->findNode(bank));
    QVERIFY(w->kvTree->findNode(receivable));
    QCOMPARE(w->kvTree->findNode(receivable)->text(0), QStringLiteral("1122 应收账款"));

    // A child of 1122 gets the next code under it.
    w->kvTree->setCurrentItem(w->kvTree->findNode(receivable));
    // With 1122 selected and no child yet, acChild proposes 112201 for the new account.
    w->acChild->trigger();
    QCOMPARE(w->QBaseInfo->field(QStringLiteral("fCode")).asString(), QStringLiteral("112201"));
    m_fx.dialogs.shown.clear();
    QVERIFY(!w->acSaveExecute());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("名称不能为空，请重新输入!"));
    // The name check comes before the code checks. Once the name is set, 2202 gives the
    // duplicate-code message because another account already has it, and an empty code then gives
    // the empty-code message.
    w->QBaseInfo->setValue(QStringLiteral("fCode"), QStringLiteral("2202"));
    w->QBaseInfo->setValue(QStringLiteral("fName"), QStringLiteral("客户甲"));
    QVERIFY(!w->acSaveExecute());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("编号不能重复,请重新输入!"));
    w->QBaseInfo->setValue(QStringLiteral("fCode"), QString());
    QVERIFY(!w->acSaveExecute());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("编号不能为空，请重新输入!"));
    w->QBaseInfo->setValue(QStringLiteral("fCode"), QStringLiteral("112201"));
    QVERIFY(w->acSaveExecute());
    // The saved child points to 1122 through fParentID, taken from the selected node.
    QCOMPARE(str(QStringLiteral("select fParentID from BasAccount where fCode = '112201'")), receivable);

    // A parent with children stays.
    QVERIFY(w->kvTree->selectNode(receivable));
    m_fx.dialogs.shown.clear();
    w->acDelete->trigger();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("请先删除子类"));
    QVERIFY(w->close());
}

// --- dictionaries -----------------------------------------------------------------------

void TestEmployees::dictionaryRules()
{
    QFETCH(QString, backend);
    // Started without demo data, so only built-in dictionaries exist, ReceiptType among them with
    // four entries.
    prepare(backend, false);
    auto* w = open<TfrmBasDictions>();
    QVERIFY(w->QBaseInfo->locate(QStringLiteral("fCode"), QStringLiteral("ReceiptType")));
    QCOMPARE(w->QDetail->recordCount(), 4);

    // A new dictionary takes no entries before it is saved once.
    w->acNew->trigger();
    QCOMPARE(w->QDetail->recordCount(), 0);
    // Entry actions stay disabled while the new dictionary is unsaved, and triggering one anyway
    // starts no entry edit.
    QVERIFY(!w->acDetNew->isEnabled());
    w->acDetNew->trigger();
    QVERIFY(!w->QDetail->isEditing());
    struct Case {
        const char* code;
        const char* name;
        const char* message;
    };
    // Trace: an empty code gives the code message, and code 9001 without a name gives the name
    // message. A name another dictionary already has gives the duplicate-name message. Code
    // PaymentType, already used, gives the duplicate-code message.
    const Case cases[] = {
        {"", "运输方式", "编号不能为空，请重新输入!"},
        {"9001", "", "名称不能为空，请重新输入!"},
        {"9001", "付款方式", "名称不能重复,请重新输入!"},
        {"PaymentType", "结算方式", "编号不能重复,请重新输入!"},
    };
    for (const Case& c : cases) {
        w->QBaseInfo->setValue(QStringLiteral("fCode"), QString::fromUtf8(c.code));
        w->QBaseInfo->setValue(QStringLiteral("fName"), QString::fromUtf8(c.name));
        m_fx.dialogs.shown.clear();
        QVERIFY(!w->acSaveExecute());
        QCOMPARE(m_fx.dialogs.lastMessage(), QString::fromUtf8(c.message));
    }
    // Code 9001 with the last case's name, which no other dictionary has, saves.
    w->QBaseInfo->setValue(QStringLiteral("fCode"), QStringLiteral("9001"));
    QVERIFY(w->acSaveExecute());
    const QVariant id = w->QBaseInfo->value(QStringLiteral("fID"));
    QVERIFY(!w->acDetNew->isEnabled()); // browsing

    // Editing the saved dictionary: entries may be added; saving the
    // dictionary saves the entry being typed.
    w->acModify->trigger();
    QVERIFY(w->acDetNew->isEnabled());
    // While an entry is being typed, entry save and cancel are enabled and entry delete is not.
    w->acDetNew->trigger();
    QVERIFY(w->QDetail->isEditing());
    QVERIFY(w->acDetSave->isEnabled() && w->acDetCancel->isEnabled() && !w->acDetDelete->isEnabled());
    w->QDetail->setValue(QStringLiteral("fCode"), QStringLiteral("01"));
    w->QDetail->setValue(QStringLiteral("fName"), QStringLiteral("月结30天"));
    w->QBaseInfo->setValue(QStringLiteral("fNotes"), QStringLiteral("结算"));
    // Saving the master posts the pending entry as well, leaving one BasDictDet row with the typed
    // name under the dictionary's id.
    QVERIFY(w->acSaveExecute());
    QVERIFY(!w->QDetail->isEditing());
    QCOMPARE(count(QStringLiteral("select count(*) from BasDictDet where fMasID = ? and fName = '月结30天'"),
                   {id}),
             1);

    // With entries the dictionary stays.
    m_fx.dialogs.shown.clear();
    // The dictionary's delete is refused with the entries message alone, no question asked.
    w->acDelete->trigger();
    QCOMPARE(m_fx.dialogs.messages(), QStringList{QStringLiteral("此分类有明细数据,不能删除")});
    QCOMPARE(count(QStringLiteral("select count(*) from BasDictMas where fID = ?"), {id}), 1);
    // Without them it goes, after the question.
    QVERIFY(w->acDetDelete->isEnabled());
    m_fx.dialogs.shown.clear();
    // The first Yes confirms the entry delete. The second Yes confirms the dictionary delete, now
    // allowed because no entries are left.
    m_fx.dialogs.answers = {DlgButton::Yes};
    w->acDetDelete->trigger();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("您确定要删除此明细数据吗?"));
    m_fx.dialogs.answers = {DlgButton::Yes};
    w->acDelete->trigger();
    QCOMPARE(count(QStringLiteral("select count(*) from BasDictMas where fID = ?"), {id}), 0);
    QVERIFY(w->close());
}

// --- bill types ------------------------------------------------------------------------------

void TestEmployees::billTypeLevelsAndColumns()
{
    QFETCH(QString, backend);
    prepare(backend, false);
    auto* w = open<TfrmSysBillType>();
    // The purchase-order bill type comes from the built-in rows.
    QVERIFY(w->QBaseInfo->locate(QStringLiteral("fForm"), QStringLiteral("frmPurOrder")));
    // The line table's columns, from the schema.
    QVERIFY(w->QColumns->recordCount() > 5);
    // Each column of the line table has a field name and a title.
    QVERIFY(w->QColumns->locate(QStringLiteral("fField"), QStringLiteral("fQty")));
    QCOMPARE(w->QColumns->value(QStringLiteral("fTitle")).toString(), QStringLiteral("数量"));
    // The name is read-only in this window; only the code, length and levels are changed below.
    QVERIFY(w->edtName->isReadOnly());

    // Five levels are refused the moment they are typed; four are kept.
    test::typeText(w->edtSubmitTimes, QStringLiteral("5"));
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("系统审批级数最大为4级"));
    // After the refusal, the field holds at most 4.
    QVERIFY(w->QBaseInfo->field(QStringLiteral("fSubmitTimes")).asInteger() <= 4);
    m_fx.dialogs.shown.clear();
    test::typeText(w->edtSubmitTimes, QStringLiteral("4"));
    QVERIFY(m_fx.dialogs.shown.isEmpty());
    // Length index 0 stores 2, read back below.
    w->cboLength->choose(0);
    test::typeText(w->edtCode, QString());
    QVERIFY(!w->acSaveExecute());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("单据编号不能为空，请重新输入！"));
    test::typeText(w->edtCode, QStringLiteral("PO"));
    QVERIFY(w->acSaveExecute());
    // One admBillType row per form; row[0] is that row, with columns in select order.
    const QList<QVariantList> row = dm().adoERP.rows(
        QStringLiteral("select fCode, fLength, fSubmitTimes from admBillType where fForm = 'frmPurOrder'"));
    QCOMPARE(row[0][0].toString(), QStringLiteral("PO"));
    QCOMPARE(row[0][1].toInt(), 2);
    QCOMPARE(row[0][2].toInt(), 4);
    // The bill numbers follow at once.
    const auto r = accountdb::callProcedure(dm().adoERP, QStringLiteral("spGetBillNo"),
                                            {{QStringLiteral("@MasterTable"), QStringLiteral("PurOrderMas")},
                                             {QStringLiteral("@yyMM"), QStringLiteral("2605")}});
    // The number is built from the saved code PO, the year-month argument and a sequence padded to
    // the saved length 2, so the first number ends in 01.
    QCOMPARE(r.outputs.value(QStringLiteral("@NewBillNo")).toString(), QStringLiteral("PO260501"));
    QVERIFY(w->close());
}

// --- company settings ------------------------------------------------------------------------

void TestEmployees::companyAndParametersReadBack()
{
    QFETCH(QString, backend);
    prepare(backend, false);
    // No company row yet: the window makes the one row, in edit mode.
    auto* w = open<TfrmSysCompanyInfo>();
    // Without a company row, the window starts in edit with only save and cancel enabled.
    QVERIFY(w->QCompany->isEditing());
    QVERIFY(!w->btnEdit->isEnabled() && w->btnSave->isEnabled() && w->btnCancel->isEnabled());
    // The apostrophe and percent sign in the name check that the value passes through SQL and
    // string formatting unchanged.
    test::typeText(w->edtCompanyName, QStringLiteral("华强'贸易 100%"));
    test::typeText(w->edtTaxAccout, QStringLiteral("310101"));
    // The built-in ListDays parameter is edited in the same save.
    QVERIFY(w->QParam->locate(QStringLiteral("fCode"), QStringLiteral("ListDays")));
    w->QParam->edit();
    w->QParam->setValue(QStringLiteral("fValue"), QStringLiteral("90"));
    // One save posts both datasets and returns the buttons to browse state.
    w->btnSave->click();
    QVERIFY(!w->QCompany->isEditing());
    QVERIFY(!w->QParam->isEditing());
    QVERIFY(w->btnEdit->isEnabled());
    // Read back where they are used: the templates' company name, the
    // login's, and the list days the lists take from the session.
    QCOMPARE(basedata::companyName(dm().adoERP), QStringLiteral("华强'贸易 100%"));
    QCOMPARE(str(QStringLiteral("select fCompanyName from admCompany")), QStringLiteral("华强'贸易 100%"));
    QCOMPARE(str(QStringLiteral("select fName from admCompany")), QStringLiteral("华强'贸易 100%"));
    QCOMPARE(session().gCompanyName, QStringLiteral("华强'贸易 100%"));
    QCOMPARE(session().gListDays, QStringLiteral("90"));
    QCOMPARE(count(QStringLiteral("select count(*) from admCompany")), 1);

    // A new parameter; a duplicate code is told, not lost silently.
    w->btnParamNew->click();
    // ListDays already exists for this user, so the save is refused and the parameter stays in
    // edit for correction.
    w->QParam->setValue(QStringLiteral("fCode"), QStringLiteral("ListDays"));
    m_fx.dialogs.shown.clear();
    w->btnParamSave->click();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("编号不能重复,请重新输入!"));
    QVERIFY(w->QParam->isEditing());
    w->QParam->setValue(QStringLiteral("fCode"), QStringLiteral("MyParam"));
    w->QParam->setValue(QStringLiteral("fValue"), QStringLiteral("是"));
    w->btnParamSave->click();
    // Parameters are stored per user code, and the administrator's code is Admin.
    QCOMPARE(
        str(QStringLiteral("select fValue from admParam where fCode = 'MyParam' and fUserCode = 'Admin'")),
        QStringLiteral("是"));

    // Closing with an unsaved change asks; No drops it.
    w->btnEdit->click();
    test::typeText(w->edtCompanyName, QStringLiteral("别的名字"));
    m_fx.dialogs.shown.clear();
    m_fx.dialogs.answers = {DlgButton::No};
    QVERIFY(w->close());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("是否保存当前的修改？"));
    QCOMPARE(basedata::companyName(dm().adoERP), QStringLiteral("华强'贸易 100%"));

    // The next login reads the name and the list days.
    session().gUserCode = QStringLiteral("Admin");
    // The user row handed to completeLogin, matching the session's user id and code.
    UserRow admin;
    admin.fID = session().gUserID;
    admin.fCode = QStringLiteral("Admin");
    admin.fName = QStringLiteral("系统管理员");
    // The session values are cleared so completeLogin has to read them from the database again.
    session().gCompanyName.clear();
    session().gListDays.clear();
    auto* w2 = open<TfrmSysCompanyInfo>();
    // Yes on close saves the new name without pressing save.
    test::typeText(w2->edtCompanyName, QStringLiteral("新名字"));
    m_fx.dialogs.answers = {DlgButton::Yes};
    QVERIFY(w2->close());
    QCOMPARE(basedata::companyName(dm().adoERP), QStringLiteral("新名字"));
    // completeLogin restores gListDays from the stored parameter.
    login::completeLogin(admin);
    QCOMPARE(session().gListDays, QStringLiteral("90"));
}

// --- navigation -----------------------------------------------------------------------------

void TestEmployees::openFromNavigationOnDemo()
{
    QFETCH(QString, backend);
    prepare(backend, true);
    // Form names as stored in admFunction.fForm; each window class is named T followed by that
    // name.
    const QStringList forms{QStringLiteral("frmBasEmployee"), QStringLiteral("frmBasAccounts"),
                            QStringLiteral("frmBasAccount"),  QStringLiteral("frmBasAccountFee"),
                            QStringLiteral("frmBasDictions"), QStringLiteral("frmBasTransit"),
                            QStringLiteral("frmSysBillType"), QStringLiteral("frmSysCompanyInfo")};
    for (const QString& form : forms) {
        // The caption registered for the form must be non-empty and becomes the window title.
        const QString caption = str(QStringLiteral("select fName from admFunction where fForm = ?"), {form});
        QVERIFY2(!caption.isEmpty(), qPrintable(form));
        // createFormOfClass builds the window by class name, and a null result fails the test for
        // that form.
        QWidget* w = createFormOfClass(QStringLiteral("T") + form);
        QVERIFY2(w, qPrintable(form));
        w->show();
        QCOMPARE(w->windowTitle(), caption);
        // Info windows must open with records on the demo data.
        if (auto* info = qobject_cast<TfrmInfoBase*>(w))
            QVERIFY2(!info->QBaseInfo->isEmpty(), qPrintable(form));
        QVERIFY2(w->close(), qPrintable(form));
    }
    // Deferred deletes from the closes run now, so any dialog they cause is recorded before the
    // final check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No dialog may appear while any of the forms opens or closes. The recorded messages are
    // joined into the failure text.
    QVERIFY2(m_fx.dialogs.shown.isEmpty(), qPrintable(m_fx.dialogs.messages().join(QLatin1Char('|'))));
}

// A database of an earlier version numbered these keys in the client; after
// the upgrade the server numbers them, above the rows already there.
void TestEmployees::olderDatabaseGetsServerKeys()
{
    QFETCH(QString, backend);
    // A fresh database for the backend, separate from the prepared fixture database, with no
    // login.
    auto db = m_fx.create(backend).connect();
    accountdb::initialize(*db, true);
    const QStringList tables{QStringLiteral("BasAccount"), QStringLiteral("BasTransit"),
                             QStringLiteral("admBillType")};
    // On PostgreSQL the identity is dropped from fID in the three tables, leaving plain columns;
    // other backends only get the version set back.
    if (db->isPostgres())
        for (const QString& t : tables)
            db->exec(QStringLiteral("alter table %1 alter column fID drop identity").arg(t));
    // Setting the stored version to 2 makes upgrade run every step after it.
    db->exec(QStringLiteral("update admSchemaVersion set fVersion = 2"));
    accountdb::upgrade(*db);
    // After upgrade, the stored version equals the current schema version.
    QCOMPARE(accountdb::storedVersion(*db), accountdb::schemaVersion());
    // These inserts give no fID and rely on the server to number the rows.
    db->exec(
        QStringLiteral("insert into BasAccount (fCode, fName, fType) values ('1901', '待处理', '资产类')"));
    db->exec(QStringLiteral("insert into BasTransit (fName) values ('船运')"));
    db->exec(QStringLiteral("insert into admBillType (fCode, fName, fForm) values ('T', '测试', 'frmTest')"));
    // No row in any of the three tables has a null fID.
    for (const QString& t : tables)
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from %1 where fID is null").arg(t)).toInt(), 0);
    // The new account's key is above every other account's, so numbering starts past the rows
    // already there.
    QVERIFY(db->scalar(QStringLiteral("select fID from BasAccount where fCode = '1901'")).toInt() >
            db->scalar(QStringLiteral("select max(fID) from BasAccount where fCode <> '1901'")).toInt());
}

// QTEST_MAIN creates the application and runs every slot. The moc include supplies the meta-object
// code for this class, which is declared in a .cpp file.
QTEST_MAIN(TestEmployees)
#include "tst_employees.moc"
