/*
 * Tests the user rights window and the userrights functions behind it, against each database
 * backend the test support adds as a data row. Every case calls prepare, which seeds its own
 * module, functions and users and signs in as the administrator. The case then drives a
 * TfrmBasUserRight window and checks what ends up in admUserRight, BasEmployee and admAuditLog.
 * Helpers read stored rights back as a string of '0'/'1', one character per entry of
 * kRightColumns. A second connection from the fixture plays another administrator when a case
 * needs a conflicting save. cleanup clears the injected copy-source and password hooks so that no
 * case inherits another's.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/Password.h"
#include "admin/SysUserRight.h"
#include "admin/UserRights.h"
#include "framework/Rights.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Login.h"
#include "shell/Main.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace sp;
using userrights::FunctionRight;

namespace {

// Ids used only by the seeded data in prepare, chosen not to collide with rows the fixture
// database already holds, such as the administrator.
constexpr int kModule = 90;
// Three live users, so that stepping, switching and copying always have another user to go to.
constexpr int kUser1 = 701;
constexpr int kUser2 = 702;
constexpr int kUser3 = 703;
// Codes of the module's functions that get a node, in tree order (the child below its parent).
const QStringList kShown{QStringLiteral("9001"), QStringLiteral("9002"), QStringLiteral("9003"),
                         QStringLiteral("RPT01")};

// Builds one character per right column in kRightColumns order, '1' when that member is set. With
// nine columns and only the second set, the result is "010000000", which is how the saved add
// right reads back in secondAdministratorIsTold.
QString rightsText(const FormRights& r)
{
    QString s;
    for (const RightColumn& c : kRightColumns)
        s += r.*c.member ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// First value of a query, as text. Not GetSqlValue: the shared scratch query
// stays open after it and would keep an old SQLite snapshot on the connection.
QString value(const QString& sql, const QVariantList& params = {})
{
    // Uses the connection's own scalar call, so the read sees every commit made so far, including
    // those from the other administrator's connection.
    return dm().adoERP.scalar(sql, params).toString();
}

// The switches a window gets for the function, as text; "none" when it keeps its own.
QString readBack(int user, bool isAdmin, const QString& form)
{
    // An empty optional means no rights row applies, so the caller keeps the window's defaults. An
    // administrator gets every switch, "111111111", even with no row.
    const std::optional<FormRights> r = loadFormRights(dm().adoERP, user, isAdmin, form);
    return r ? rightsText(*r) : QStringLiteral("none");
}

} // namespace

// Every slot runs once for each backend row supplied by rows(). init and cleanup wrap each run in
// a fresh fixture.
class TestUserRight : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void treeAndRows_data() { rows(); }
    void treeAndRows();
    void eachRightReadBack_data() { rows(); }
    void eachRightReadBack();
    void flagsStoredOnMoveDroppedOnClose_data() { rows(); }
    void flagsStoredOnMoveDroppedOnClose();
    void secondAdministratorIsTold_data() { rows(); }
    void secondAdministratorIsTold();
    void failedSaveWritesNothing_data() { rows(); }
    void failedSaveWritesNothing();
    void copyRights_data() { rows(); }
    void copyRights();
    void resetPasswordAndRoot_data() { rows(); }
    void resetPasswordAndRoot();
    void saveButtonStoresFlags_data() { rows(); }
    void saveButtonStoresFlags();
    void unconfirmTakenFromConfirmOnUpgrade_data() { rows(); }
    void unconfirmTakenFromConfirmOnUpgrade();

private:
    // Shared data function: one column naming the backend and one row per backend, which each case
    // reads with QFETCH.
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void prepare(const QString& backend);
    int adminID() const;
    FormRights stored(int user, const QString& code) const;
    int auditRows(const QString& action, int user) const;
    static int userRow(const TfrmBasUserRight& w, int id);
    static int moduleRow(const TfrmBasUserRight& w);
    static QTreeWidgetItem* node(const TfrmBasUserRight& w, const QString& name);

    // Owns the database, the dialog recorder and the scratch connection. Its dialogs list records
    // every message box, and its answers list supplies the buttons chosen in reply.
    test::WindowFixture<> m_fx;
};

// Hashing is slow by design; one hash serves every user of every case.
const QString& secretHash()
{
    // A function-local static is hashed on first use and then reused by every later call and test
    // case.
    static const QString h = hashPassword(QStringLiteral("SECRET"));
    return h;
}

void TestUserRight::init()
{
    m_fx.init();
}

void TestUserRight::cleanup()
{
    TfrmBasUserRight::setCopySourceChooser({});
    TfrmBasUserRight::setPasswordPrompt({});
    m_fx.cleanup();
}

// A module of our own: a parent function with a child, a report, and
// functions that must not appear (no form, blank form, disabled).
void TestUserRight::prepare(const QString& backend)
{
    // Seeds inside the fixture's open callback, so the rows exist before any window queries them.
    m_fx.open(backend, false, [&](Database& db) {
        db.exec(QStringLiteral(
                    "insert into AdmModule (fID, fCode, fName, fEnable) values (?, '90', '测试模块', 1)"),
                {kModule});
        // Functions 9004 to 9006 have no form, a blank form or fEnable 0, and must get no tree
        // node and no rights row. 9002 has fParentID 9001, which makes it the only child node.
        const struct {
            int id;
            const char* code;
            const char* name;
            const char* form;
            int parent;
            int enable;
        } fns[] = {
            {9001, "9001", "采购订单", "frmPurOrder", 0, 1},
            {9002, "9002", "订单明细", "frmPurOrderDet", 9001, 1},
            {9003, "9003", "销售订单", "frmSalOrder", 0, 1},
            {9004, "9004", "无窗口", "", 0, 1},
            {9005, "9005", "空白窗口", "  ", 0, 1},
            {9006, "9006", "停用功能", "frmSalArm", 0, 0},
            {9007, "RPT01", "库存报表", "frmReports", 0, 1},
        };
        for (const auto& f : fns)
            db.exec(QStringLiteral("insert into admFunction (fID, fCode, fName, fForm, fModuleID, fParentID, "
                                   "fEnable) values (?, ?, ?, ?, ?, ?, ?)"),
                    {f.id, QString::fromUtf8(f.code), QString::fromUtf8(f.name), QString::fromUtf8(f.form),
                     kModule, f.parent, f.enable});
        const struct {
            int id;
            const char* code;
            const char* name;
        } users[] = {{kUser1, "u1", "用户一"}, {kUser2, "u2", "用户二"}, {kUser3, "u3", "用户三"}};
        // Each user is active (fStatus 1), is a user (fIsUser 1), has the shared hash and sits
        // under parent 5. resetPasswordAndRoot later checks that only the chosen user leaves that
        // parent.
        for (const auto& u : users)
            db.exec(QStringLiteral("insert into BasEmployee (fID, fCode, fName, fStatus, fIsUser, fPassword, "
                                   "fParentID) values (?, ?, ?, 1, 1, ?, 5)"),
                    {u.id, QString::fromUtf8(u.code), QString::fromUtf8(u.name), secretHash()});
        // Not users of the rights window: a removed user and a plain employee.
        db.exec(QStringLiteral("insert into BasEmployee (fID, fCode, fName, fIsUser, fFlag) values "
                               "(704, 'x4', '已删除', 1, 'X'), (705, 'e5', '员工', 0, '')"));
    });
    // Signs in as the seeded administrator. auditRows matches on this id and name, so audit rows
    // written by any other actor are not counted.
    Session& s = session();
    s.gUserCode = QStringLiteral("Admin");
    s.gUserName = QStringLiteral("系统管理员");
    s.gUserID = adminID();
    s.gIsAdmin = true;
}

int TestUserRight::adminID() const
{
    return value(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")).toInt();
}

// Reads the flags in kRightColumns order, since rightColumnList is expected to list the same
// columns in that order. It throws unless exactly one row exists, so a missing row and a duplicate
// row both fail the test. Any nonzero value counts as set.
FormRights TestUserRight::stored(int user, const QString& code) const
{
    const QList<QVariantList> r = dm().adoERP.rows(
        QStringLiteral("select %1 from admUserRight where fUserID = ? and fCode = ?").arg(rightColumnList()),
        {user, code});
    if (r.size() != 1)
        throw std::runtime_error("no single right row");
    FormRights f;
    for (std::size_t i = 0; i < kRightColumns.size(); ++i)
        f.*(kRightColumns[i].member) = r.first().at(qsizetype(i)).toInt() != 0;
    return f;
}

// Counts only log rows for this user with the given action, written by the signed-in administrator
// and carrying a time.
int TestUserRight::auditRows(const QString& action, int user) const
{
    return dm()
        .adoERP
        .scalar(
            QStringLiteral("select count(*) from admAuditLog where fKind = 'UserRight' and fAction = ? and "
                           "fBillID = ? and fUserID = ? and fUserName = '系统管理员' and fTime is not null"),
            {action, user, adminID()})
        .toInt();
}

// Matches on the code shown in column 0 of the user grid. It gives -1 for a user the grid leaves
// out, which treeAndRows uses to prove the administrator is absent.
int TestUserRight::userRow(const TfrmBasUserRight& w, int id)
{
    const QString code = value(QStringLiteral("select fCode from BasEmployee where fID = ?"), {id});
    for (int i = 0; i < w.dbgUser->rowCount(); ++i)
        if (w.dbgUser->item(i, 0)->text() == code)
            return i;
    return -1;
}

// Finds the seeded module by its name in column 0, or gives -1 if the grid does not show it.
int TestUserRight::moduleRow(const TfrmBasUserRight& w)
{
    for (int i = 0; i < w.dbgModule->rowCount(); ++i)
        if (w.dbgModule->item(i, 0)->text() == QStringLiteral("测试模块"))
            return i;
    return -1;
}

// Recursive exact match over the whole tree. It gives nullptr when the name is absent or appears
// more than once, so a hidden function reads as null.
QTreeWidgetItem* TestUserRight::node(const TfrmBasUserRight& w, const QString& name)
{
    const auto found = w.tvFunction->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

void TestUserRight::treeAndRows()
{
    QFETCH(QString, backend);
    prepare(backend);
    TfrmBasUserRight w;
    // Live users only, never the administrator.
    QCOMPARE(w.dbgUser->rowCount(), 3);
    QCOMPARE(userRow(w, adminID()), -1);
    // The window opens on the first user. On that row first and prior are off and next is on;
    // after last() it is the other way round.
    QCOMPARE(w.currentUserRow(), 0);
    QVERIFY(!w.tbtFirst->isEnabled() && !w.tbtPrior->isEnabled() && w.tbtNext->isEnabled());
    w.last();
    QVERIFY(w.tbtFirst->isEnabled() && !w.tbtNext->isEnabled() && !w.tbtLast->isEnabled());

    QVERIFY(w.selectUser(userRow(w, kUser1)));
    // Choosing the module is what creates the missing rights rows, which the count below checks.
    QVERIFY(w.selectModule(moduleRow(w)));
    // Rows created unchecked for the functions with a form, and only for those.
    const QString inModule =
        QStringLiteral("select count(*) from admUserRight where fUserID = ? and fCode in "
                       "(select fCode from admFunction where fModuleID = ?)");
    // Four rows: 9001, 9002, 9003 and RPT01. The three functions without a usable, enabled form
    // get none.
    QCOMPARE(value(inModule, {kUser1, kModule}), QStringLiteral("4"));
    for (const QString& code : kShown)
        QCOMPARE(rightsText(stored(kUser1, code)), QStringLiteral("000000000"));
    // Ascending codes; the child function below its parent; nothing for an
    // empty, blank or disabled form.
    QCOMPARE(w.tvFunction->topLevelItemCount(), 3);
    QCOMPARE(w.tvFunction->topLevelItem(0)->text(0), QStringLiteral("采购订单"));
    QCOMPARE(w.tvFunction->topLevelItem(1)->text(0), QStringLiteral("销售订单"));
    QCOMPARE(w.tvFunction->topLevelItem(2)->text(0), QStringLiteral("库存报表"));
    QCOMPARE(w.tvFunction->topLevelItem(0)->childCount(), 1);
    QCOMPARE(w.tvFunction->topLevelItem(0)->child(0)->text(0), QStringLiteral("订单明细"));
    QStringList codes;
    // treeRights lists the functions in tree order, parent before child, matching kShown.
    for (const FunctionRight& f : w.treeRights())
        codes << f.fCode;
    QCOMPARE(codes, kShown);
    for (const char* hidden : {"无窗口", "空白窗口", "停用功能"})
        QVERIFY(!node(w, QString::fromUtf8(hidden)));

    // Nothing yet in the user's navigation; after "全选" and "保存" every right
    // of every function is set, and a new sign-in shows the module.
    auto hasModule = [](int user) {
        // Gives the number of functions under the module in the navigation a non-administrator
        // would get at sign-in, or -1 when the module is not there at all.
        for (const NavGroup& g : loadNavigation(dm().adoERP, false, user))
            if (g.fID == kModule)
                return g.functions.size();
        return qsizetype(-1);
    };
    QCOMPARE(hasModule(kUser1), qsizetype(-1));
    w.checkAll(true);
    QVERIFY(w.treeModified());
    QVERIFY(w.save());
    QVERIFY(!w.treeModified());
    for (const QString& code : kShown)
        QCOMPARE(rightsText(stored(kUser1, code)), QStringLiteral("111111111"));
    // All four functions appear once rights are set. kUser2 stays without the module because only
    // the selected user was saved.
    QCOMPARE(hasModule(kUser1), qsizetype(4));
    QCOMPARE(hasModule(kUser2), qsizetype(-1));
    QCOMPARE(auditRows(QStringLiteral("权限"), kUser1), 1);
    // Saving again without a change writes nothing and logs nothing.
    QVERIFY(w.save());
    QCOMPARE(auditRows(QStringLiteral("权限"), kUser1), 1);

    w.checkAll(false);
    QVERIFY(w.save());
    // With every right cleared the module disappears from navigation again, and no dialog came up
    // during any of it.
    QCOMPARE(hasModule(kUser1), qsizetype(-1));
    QCOMPARE(m_fx.dialogs.shown.size(), 0);
}

// Each right column alone, written through the window and read back the way
// the bill and report windows read their switches.
void TestUserRight::eachRightReadBack()
{
    QFETCH(QString, backend);
    prepare(backend);
    TfrmBasUserRight w;
    QVERIFY(w.selectUser(userRow(w, kUser1)));
    QVERIFY(w.selectModule(moduleRow(w)));
    // Without a row a non-administrator keeps what the window had.
    QCOMPARE(readBack(kUser2, false, QStringLiteral("frmPurOrder")), QStringLiteral("none"));
    QCOMPARE(readBack(kUser2, true, QStringLiteral("frmPurOrder")), QStringLiteral("111111111"));
    // For column r alone the expected text has a single '1' at position r. For example r = 2 gives
    // "001000000". The same text must read back for the form, the child form and the report code.
    for (int r = 0; r < int(kRightColumns.size()); ++r) {
        const QByteArray what = kRightColumns[std::size_t(r)].field;
        w.checkAll(false);
        w.checkColumn(r, true);
        QVERIFY2(w.save(), what.constData());
        QString only(int(kRightColumns.size()), QLatin1Char('0'));
        only[r] = QLatin1Char('1');
        // The bill editor by its form; a report by its code.
        QCOMPARE(readBack(kUser1, false, QStringLiteral("frmPurOrder")), only);
        QCOMPARE(readBack(kUser1, false, QStringLiteral("frmPurOrderDet")), only);
        QCOMPARE(readBack(kUser1, false, QStringLiteral("RPT01")), only);
        // The tree shows what was stored.
        QCOMPARE(node(w, QStringLiteral("采购订单"))->checkState(TfrmBasUserRight::columnOfRight(r)),
                 Qt::Checked);
    }
    // One right changed on one function only touches that cell.
    w.checkAll(false);
    QVERIFY(w.save());
    // Column 7 of 9003 is the only change. The audit note for it names the code, the function and
    // the right with a leading '+'.
    node(w, QStringLiteral("销售订单"))->setCheckState(TfrmBasUserRight::columnOfRight(7), Qt::Checked);
    QVERIFY(w.save());
    QCOMPARE(rightsText(stored(kUser1, QStringLiteral("9003"))), QStringLiteral("000000010"));
    QCOMPARE(rightsText(stored(kUser1, QStringLiteral("9001"))), QStringLiteral("000000000"));
    const QString notes =
        value(QStringLiteral("select fNotes from admAuditLog where fAction = '权限' order by "
                             "fID desc limit 1"));
    QVERIFY2(notes.contains(QStringLiteral("9003 销售订单 +反审")), qPrintable(notes));
}

void TestUserRight::flagsStoredOnMoveDroppedOnClose()
{
    QFETCH(QString, backend);
    prepare(backend);
    auto flag = [](int user, const char* col) {
        return value(QStringLiteral("select %1 from BasEmployee where fID = ?").arg(QLatin1String(col)),
                     {user});
    };
    {
        // Created on the heap and watched through a QPointer, because closing the window is
        // expected to delete it. That deletion is checked once the deferred deletes have been run.
        auto* form = new TfrmBasUserRight;
        QPointer<TfrmBasUserRight> alive(form);
        TfrmBasUserRight& w = *form;
        w.show();
        QVERIFY(w.selectUser(userRow(w, kUser1)));
        QVERIFY(w.tbtNext->isEnabled() && w.dbgModule->isEnabled());
        w.chkViewPurPrice->setChecked(true);
        w.edtFlag->setText(QStringLiteral("A"));
        // While the edit is pending the user cannot be stepped and the module cannot change.
        QVERIFY(w.flagsPending());
        QVERIFY(!w.tbtNext->isEnabled() && !w.tbtFirst->isEnabled() && !w.dbgModule->isEnabled());
        QCOMPARE(flag(kUser1, "fViewPurPrice"), QStringLiteral("0"));
        // Choosing another user in the list stores the edit first.
        w.dbgUser->setCurrentCell(userRow(w, kUser2), 0);
        QCOMPARE(w.currentUserRow(), userRow(w, kUser2));
        QCOMPARE(flag(kUser1, "fViewPurPrice"), QStringLiteral("1"));
        QCOMPARE(flag(kUser1, "fFlag"), QStringLiteral("A"));
        QVERIFY(!w.chkViewPurPrice->isChecked());
        QCOMPARE(auditRows(QStringLiteral("标记"), kUser1), 1);
        // Back on the first user the panel shows what was stored.
        QVERIFY(w.selectUser(userRow(w, kUser1)));
        QVERIFY(w.chkViewPurPrice->isChecked());
        QVERIFY(!w.flagsPending());

        // These edits are still pending when close is called. After the close the stored values
        // stay as they were and no new audit row appears: pending flags are dropped on close, and
        // no dialog asks about them.
        w.chkViewSalPrice->setChecked(true);
        w.chkViewPurPrice->setChecked(false);
        QVERIFY(w.close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive.isNull());
    }
    QCOMPARE(flag(kUser1, "fViewSalPrice"), QStringLiteral("0"));
    QCOMPARE(flag(kUser1, "fViewPurPrice"), QStringLiteral("1"));
    QCOMPARE(auditRows(QStringLiteral("标记"), kUser1), 1);
    QCOMPARE(m_fx.dialogs.shown.size(), 0);
}

// "保存" stores everything the window shows, the price flags too, says so,
// and the window is usable again at once.
void TestUserRight::saveButtonStoresFlags()
{
    QFETCH(QString, backend);
    prepare(backend);
    TfrmBasUserRight w;
    w.show();
    QVERIFY(w.selectUser(userRow(w, kUser1)));
    w.chkViewPurPrice->setChecked(true);
    w.chkViewCstPrice->setChecked(true);
    QVERIFY(w.flagsPending() && !w.dbgModule->isEnabled());
    // The module grid's tooltip explains why it is disabled while flags are pending. Once they are
    // saved the tooltip is cleared again.
    QVERIFY(!w.dbgModule->toolTip().isEmpty()); // why it is greyed
    QVERIFY(w.tbtSave->isEnabled());
    // Triggering the action stores the flags, clears the pending state, keeps the same user row
    // and shows an information box.
    w.tbtSave->trigger();
    QCOMPARE(value(QStringLiteral("select fViewPurPrice from BasEmployee where fID = ?"), {kUser1}),
             QStringLiteral("1"));
    QCOMPARE(value(QStringLiteral("select fViewCstPrice from BasEmployee where fID = ?"), {kUser1}),
             QStringLiteral("1"));
    QVERIFY(!w.flagsPending());
    QVERIFY(w.dbgModule->isEnabled() && w.dbgModule->toolTip().isEmpty());
    QCOMPARE(w.currentUserRow(), userRow(w, kUser1));
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("保存成功！"));
    QCOMPARE(m_fx.dialogs.shown.last().kind, DlgKind::Information);
    // The rights of the tree go with them.
    w.checkAll(true);
    w.chkViewSalPrice->setChecked(true);
    w.tbtSave->trigger();
    QCOMPARE(value(QStringLiteral("select fViewSalPrice from BasEmployee where fID = ?"), {kUser1}),
             QStringLiteral("1"));
    QVERIFY(!w.treeModified());
    w.hide();
}

void TestUserRight::secondAdministratorIsTold()
{
    QFETCH(QString, backend);
    prepare(backend);
    TfrmBasUserRight w;
    QVERIFY(w.selectUser(userRow(w, kUser1)));
    QVERIFY(w.selectModule(moduleRow(w)));

    // A second administrator at another computer reads and saves the same user.
    auto other = m_fx.scratch().connect();
    // The other administrator writes through a separate connection, under another display name, so
    // auditRows does not count that audit row.
    const userrights::Actor them{adminID(), QStringLiteral("另一位管理员")};
    const QList<FunctionRight> theirs = userrights::loadModuleRights(*other, kUser1, kModule);
    QList<FunctionRight> changed = theirs;
    changed[0].rights.add = true; // 9001
    // Only 9001 differs between the loaded and the changed lists, so one row is saved.
    QCOMPARE(userrights::saveModuleRights(*other, them, kUser1, theirs, changed), 1);

    // Our save of the same function is refused, and nothing of it is written.
    node(w, QStringLiteral("采购订单"))->setCheckState(TfrmBasUserRight::columnOfRight(0), Qt::Checked);
    node(w, QStringLiteral("销售订单"))->setCheckState(TfrmBasUserRight::columnOfRight(0), Qt::Checked);
    QVERIFY(!w.save());
    QCOMPARE(m_fx.dialogs.shown.size(), 1);
    QVERIFY2(m_fx.dialogs.lastMessage().contains(QStringLiteral("其他用户修改")),
             qPrintable(m_fx.dialogs.lastMessage()));
    QCOMPARE(rightsText(stored(kUser1, QStringLiteral("9001"))), QStringLiteral("010000000"));
    QCOMPARE(rightsText(stored(kUser1, QStringLiteral("9003"))), QStringLiteral("000000000"));
    // The tree now shows the other administrator's rights.
    QCOMPARE(node(w, QStringLiteral("采购订单"))->checkState(TfrmBasUserRight::columnOfRight(1)),
             Qt::Checked);
    QCOMPARE(node(w, QStringLiteral("采购订单"))->checkState(TfrmBasUserRight::columnOfRight(0)),
             Qt::Unchecked);
    QVERIFY(!w.treeModified());

    // A change of another function than theirs goes through.
    node(w, QStringLiteral("销售订单"))->setCheckState(TfrmBasUserRight::columnOfRight(0), Qt::Checked);
    QVERIFY(w.save());
    QCOMPARE(rightsText(stored(kUser1, QStringLiteral("9003"))), QStringLiteral("100000000"));
    QCOMPARE(rightsText(stored(kUser1, QStringLiteral("9001"))), QStringLiteral("010000000"));

    // The flags likewise: the other administrator stores first.
    QVERIFY(w.selectUser(userRow(w, kUser2)));
    // A default UserFlags stands for all flags off, the state the seeded kUser2 is in. The other
    // administrator turns on one flag first.
    userrights::UserFlags before;
    userrights::UserFlags after = before;
    after.viewCstPrice = true;
    userrights::saveUserFlags(*other, them, kUser2, before, after);
    w.chkViewOthersBill->setChecked(true);
    m_fx.dialogs.shown.clear();
    // Switching user triggers the pending flag save. It is refused with a dialog, the switch
    // fails, and the panel reloads the stored flags with nothing pending, so the next switch
    // succeeds.
    QVERIFY(!w.selectUser(userRow(w, kUser3)));
    QCOMPARE(m_fx.dialogs.shown.size(), 1);
    QVERIFY2(m_fx.dialogs.lastMessage().contains(QStringLiteral("其他用户修改")),
             qPrintable(m_fx.dialogs.lastMessage()));
    QCOMPARE(value(QStringLiteral("select fViewOthersBill from BasEmployee where fID = ?"), {kUser2}),
             QStringLiteral("0"));
    QVERIFY(w.chkViewCstPrice->isChecked());
    QVERIFY(!w.flagsPending());
    QVERIFY(w.selectUser(userRow(w, kUser3)));
}

void TestUserRight::failedSaveWritesNothing()
{
    QFETCH(QString, backend);
    prepare(backend);
    TfrmBasUserRight w;
    QVERIFY(w.selectUser(userRow(w, kUser1)));
    QVERIFY(w.selectModule(moduleRow(w)));
    // The report's row refuses any change, as a lock or a broken row would.
    if (backend == QLatin1String("postgresql")) {
        dm().adoERP.execScript(QStringLiteral(
            "create function refuse_change() returns trigger as $$ begin if old.fCode = 'RPT01' then raise "
            "exception 'gesperrt'; end if; return new; end $$ language plpgsql;\n"
            "create trigger refuse before update on admUserRight for each row execute function "
            "refuse_change();"));
    } else {
        dm().adoERP.exec(
            QStringLiteral("create trigger refuse before update on admUserRight when old.fCode = "
                           "'RPT01' begin select raise(abort, 'gesperrt'); end"));
    }
    w.checkAll(true);
    // The save touches all four rows and fails on the last one. The unchanged zeros and the empty
    // audit log show that the earlier rows were rolled back with it.
    QVERIFY(!w.save());
    QCOMPARE(m_fx.dialogs.shown.size(), 1);
    QVERIFY(m_fx.dialogs.lastMessage().contains(QStringLiteral("权限未作改动")));
    for (const QString& code : kShown)
        QCOMPARE(rightsText(stored(kUser1, code)), QStringLiteral("000000000"));
    QCOMPARE(auditRows(QStringLiteral("权限"), kUser1), 0);
    // The edit stays on screen to be saved again.
    QVERIFY(w.treeModified());
}

void TestUserRight::copyRights()
{
    QFETCH(QString, backend);
    prepare(backend);
    const userrights::Actor me{adminID(), QStringLiteral("系统管理员")};
    // u2: rights in our module; u1: a row of its own elsewhere that u2 lacks.
    QList<FunctionRight> loaded = userrights::loadModuleRights(dm().adoERP, kUser2, kModule);
    QList<FunctionRight> wanted = loaded;
    wanted[0].rights.run = wanted[0].rights.print = true;
    wanted[3].rights.search = true;
    userrights::saveModuleRights(dm().adoERP, me, kUser2, loaded, wanted);
    // Gives kUser1 a rights row outside the seeded module, taken from a function already in the
    // fixture database. A full copy from kUser2 must remove it.
    ExecSql(QStringLiteral(
                "insert into admUserRight (fUserID, fCode, fForm, fRun) select ?, fCode, fForm, 1 from "
                "admFunction where fForm = 'frmSysOnlineUser'"),
            {kUser1});

    TfrmBasUserRight w;
    QVERIFY(w.selectUser(userRow(w, kUser1)));
    QVERIFY(w.selectModule(moduleRow(w)));
    // The chooser returns -1 if the target user is among the choices, so the copy would have no
    // source and the comparisons below would fail.
    TfrmBasUserRight::setCopySourceChooser([](const QList<userrights::User>& users) {
        for (const userrights::User& u : users)
            if (u.fID == kUser1)
                return -1; // the user itself is never offered
        return kUser2;
    });
    // Answering 否 copies nothing.
    m_fx.dialogs.answers = {DlgButton::No};
    w.copyFromUser();
    QVERIFY(m_fx.dialogs.lastMessage().contains(QStringLiteral("用户二")));
    QCOMPARE(rightsText(stored(kUser1, QStringLiteral("9001"))), QStringLiteral("000000000"));
    QVERIFY(dm().adoERP.hasRows(
        QStringLiteral("select 1 from admUserRight a join admFunction f on f.fCode = a.fCode "
                       "where a.fUserID = ? and f.fForm = 'frmSysOnlineUser'"),
        {kUser1}));
    m_fx.dialogs.answers = {DlgButton::Yes};
    w.copyFromUser();
    auto all = [](int user) {
        return dm().adoERP.rows(
            QStringLiteral("select fCode, fForm, %1 from admUserRight where fUserID = ? order by "
                           "fCode")
                .arg(rightColumnList()),
            {user});
    };
    // After Yes, every row of kUser1, with its code, form and all right columns, equals kUser2's.
    // The extra row is gone and one copy audit row is written.
    QCOMPARE(all(kUser1), all(kUser2));
    QCOMPARE(auditRows(QStringLiteral("复制权限"), kUser1), 1);
    // The tree shows the copied rights.
    QCOMPARE(node(w, QStringLiteral("采购订单"))->checkState(TfrmBasUserRight::columnOfRight(5)),
             Qt::Checked);
    QCOMPARE(node(w, QStringLiteral("库存报表"))->checkState(TfrmBasUserRight::columnOfRight(4)),
             Qt::Checked);

    // Refused: the same user, or someone who is not a user here; nothing changes.
    QVERIFY_THROWS_EXCEPTION(DbError, userrights::copyRights(dm().adoERP, me, kUser1, kUser1));
    QVERIFY_THROWS_EXCEPTION(DbError, userrights::copyRights(dm().adoERP, me, kUser1, 705));
    QCOMPARE(all(kUser1), all(kUser2));
}

void TestUserRight::resetPasswordAndRoot()
{
    QFETCH(QString, backend);
    prepare(backend);
    TfrmBasUserRight w;
    QVERIFY(w.selectUser(userRow(w, kUser3)));
    // No plain-text password anywhere on the panel.
    for (QLineEdit* e : w.findChildren<QLineEdit*>())
        QVERIFY(e->text() != QStringLiteral("SECRET") && !isPasswordHash(e->text()));
    // Typed twice in the dialog: a new password, or none at all.
    std::optional<QString> typed;
    // The prompt's result drives each reset: nullopt is a cancel, a string is the new password,
    // and an empty string asks for confirmation first.
    TfrmBasUserRight::setPasswordPrompt([&](const userrights::User&) { return typed; });
    w.resetPassword(); // cancelled
    QVERIFY(login::checkUserPassword(dm().adoERP, kUser3, QStringLiteral("secret")));
    typed = QStringLiteral("Neu-2026");
    w.resetPassword();
    QVERIFY(login::checkUserPassword(dm().adoERP, kUser3, QStringLiteral("Neu-2026")));
    QCOMPARE(m_fx.dialogs.shown.last().kind, DlgKind::Information);
    QCOMPARE(auditRows(QStringLiteral("重置口令"), kUser3), 1);
    // An empty password needs a Yes. No keeps the old password. Yes stores a hash of the empty
    // password, leaves the other users untouched, and adds a second audit row.
    typed = QString();
    m_fx.dialogs.answers = {DlgButton::No};
    w.resetPassword();
    QVERIFY(login::checkUserPassword(dm().adoERP, kUser3, QStringLiteral("Neu-2026")));
    m_fx.dialogs.answers = {DlgButton::Yes};
    w.resetPassword();
    QVERIFY(login::checkUserPassword(dm().adoERP, kUser3, QString()));
    QVERIFY(!login::checkUserPassword(dm().adoERP, kUser3, QStringLiteral("SECRET")));
    QVERIFY(
        isPasswordHash(value(QStringLiteral("select fPassword from BasEmployee where fID = ?"), {kUser3})));
    QVERIFY(login::checkUserPassword(dm().adoERP, kUser1, QStringLiteral("SECRET")));
    QCOMPARE(auditRows(QStringLiteral("重置口令"), kUser3), 2);

    // "返回根目录" stores a pending flag edit along with the parent.
    w.chkIsManager->setChecked(true);
    w.pmReturnRoot->trigger();
    QCOMPARE(value(QStringLiteral("select fParentID from BasEmployee where fID = ?"), {kUser3}),
             QStringLiteral("0"));
    QCOMPARE(value(QStringLiteral("select fIsManager from BasEmployee where fID = ?"), {kUser3}),
             QStringLiteral("1"));
    QCOMPARE(value(QStringLiteral("select fParentID from BasEmployee where fID = ?"), {kUser1}),
             QStringLiteral("5"));
}

void TestUserRight::unconfirmTakenFromConfirmOnUpgrade()
{
    QFETCH(QString, backend);
    prepare(backend);
    // 9001 has fConfirm 1 and 9003 has 0, both with fUnConfirm 0. Setting the schema version back
    // to 2 makes upgrade rerun the step that copies fUnConfirm from fConfirm.
    ExecSql(QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fConfirm, fUnConfirm) values "
                           "(?, '9001', 'frmPurOrder', 1, 0), (?, '9003', 'frmSalOrder', 0, 0)"),
            {kUser1, kUser1});
    ExecSql(QStringLiteral("update admSchemaVersion set fVersion = 2"));
    accountdb::upgrade(dm().adoERP);
    QVERIFY(stored(kUser1, QStringLiteral("9001")).unconfirm);
    QVERIFY(!stored(kUser1, QStringLiteral("9003")).unconfirm);
}

// Supplies main and runs every slot. The moc include is needed because the class with Q_OBJECT is
// declared in this source file.
QTEST_MAIN(TestUserRight)
#include "tst_userright.moc"
