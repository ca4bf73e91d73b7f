/*
 * Exercises the customer and provider maintenance code against each test backend: the partners::
 * save checks and the list and picker SQL builders, the customer and provider windows, and the two
 * selection pickers. Each data row names a backend, and prepare opens a database through the
 * window fixture, seeds a small tree of partner types, a sales department and four partners, then
 * logs in as an administrator and manager. The tests drive widgets and actions the way a user
 * would and read results back with direct SQL. HookDialogHost records every dialog like its base
 * and can also run code while a given message is up, which lets one test change the database from
 * a second connection in the middle of a save.
 */
#include "accountdb/AccountDb.h"
#include "basedata/BasCustomer.h"
#include "basedata/BasProvider.h"
#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "basedata/Partners.h"
#include "basedata/SelectCustomer.h"
#include "basedata/SelectProvider.h"
#include "framework/DBTreeView.h"
#include "framework/Pickers.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"
#include "tests/support/UserInput.h"
#include "tests/support/WindowFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace sp;

namespace {

// Reads one value through GetSqlValue; the tests compare a NULL column such as an unset fFlag with
// an empty QString, so they rely on NULL coming back as an empty string here.
QString str(const QString& sql, const QVariantList& params = {})
{
    return GetSqlValue(sql, params);
}

// Answers like the recording host and runs a hook when a given message is
// shown: the moment another user acts in the middle of a save.
class HookDialogHost : public RecordingDialogHost {
public:
    // The hook runs before the base host records and answers the dialog, so anything it writes to
    // the database is already there when the code that raised the message goes on.
    DlgButton show(const DialogRequest& r) override
    {
        if (onMessage)
            onMessage(r.message);
        return RecordingDialogHost::show(r);
    }
    // Left empty by init for every test, so a hook installed by one test never fires in the next.
    std::function<void(const QString&)> onMessage;
};

// The codes of a partner list, in order.
QStringList codes(DataSet& ds)
{
    QStringList out;
    for (int i = 0; i < ds.recordCount(); ++i)
        out << ds.valueAt(i, QStringLiteral("fCode")).toString();
    return out;
}

// Wraps the given query as a derived table so that any column list works, as long as it has fCode;
// params are passed through unchanged for its placeholders.
QStringList codes(Database& db, const QString& sql, const QVariantList& params)
{
    QStringList out;
    for (const QVariantList& r :
         db.rows(QStringLiteral("select fCode from (") + sql + QStringLiteral(") x"), params))
        out << r.value(0).toString();
    return out;
}

} // namespace

// Each slot is data driven by backend: the _data functions that only call rows give one row per
// backend, and every test body starts with prepare or, for the demo check, m_fx.open.
class TestPartners : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveChecksInOrder_data();
    void saveChecksInOrder();
    void windowSavesNewPartnerUnderType_data() { rows(); }
    void windowSavesNewPartnerUnderType();
    void pricesFollowTheKeyThePartnerReceived_data() { rows(); }
    void pricesFollowTheKeyThePartnerReceived();
    void deleteMarksRemoved_data() { rows(); }
    void deleteMarksRemoved();
    void listUnderTypeAndOwnCustomers_data() { rows(); }
    void listUnderTypeAndOwnCustomers();
    void pickerListsItsKindWithBalances_data() { rows(); }
    void pickerListsItsKindWithBalances();
    void pickerFindsPatternCharactersLiterally_data();
    void pickerFindsPatternCharactersLiterally();
    void pickerModalResult_data() { rows(); }
    void pickerModalResult();
    void openFromNavigationOnDemo_data() { rows(); }
    void openFromNavigationOnDemo();

private:
    // Adds the "backend" column and one row per backend, for tests whose only parameter is the
    // backend.
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void prepare(const QString& backend);
    Database& db() { return dm().adoERP; }
    void login(int userId, bool admin, bool manager);
    // Fixture owning the database and the dialog host; its dialogs member is the HookDialogHost
    // the tests read messages from and queue answers into.
    test::WindowFixture<HookDialogHost> m_fx;
};

void TestPartners::init()
{
    m_fx.init();
    // Clears any hook set by the previous test.
    m_fx.dialogs.onMessage = {};
}

void TestPartners::cleanup()
{
    m_fx.cleanup();
}

// Fills the session globals the partner code reads: the user id decides own-customer filtering and
// the operator stored on new partners, and gLoginDate becomes the date written on price rows.
void TestPartners::login(int userId, bool admin, bool manager)
{
    Session& s = session();
    s.gUserID = userId;
    s.gUserCode = str(QStringLiteral("select fCode from BasEmployee where fID = ?"), {userId});
    s.gUserName = str(QStringLiteral("select fName from BasEmployee where fID = ?"), {userId});
    s.gIsAdmin = admin;
    s.gIsManager = manager;
    s.gLoginDate = QStringLiteral("2026-05-04");
    s.gComputerName = QStringLiteral("PC1");
}

// Customer types 01 with 0101 below it and 010101 below that, 02 beside;
// provider type 01; a sales department with two salesmen (10, 11) and their
// manager (12); customers C001..C003 of 10, 11 and 12 and provider P001.
void TestPartners::prepare(const QString& backend)
{
    // The false selects the plain, non-demo database, which the lambda seeds: customer types 1 to
    // 3 form the chain 01 > 0101 > 010101, type 4 stands beside them and type 5 is the only
    // provider type; C001 has an opening sum of 100 and P001 of 50, which the balance test builds
    // on.
    m_fx.open(backend, false, [](Database& d) {
        d.execScript(QStringLiteral(
            "insert into BasCpType (fID, fCp, fParentID, fParentCode, fCode, fName) values "
            "(1, 'C', 0, '', '01', '批发'), (2, 'C', 1, '01', '0101', '华东批发'), "
            "(3, 'C', 2, '0101', '010101', '上海批发'), (4, 'C', 0, '', '02', '零售'), "
            "(5, 'P', 0, '', '01', '原料');\n"
            "insert into BasDept (fID, fParentID, fParentCode, fCode, fName) values (1, 0, '', '03', "
            "'销售部');\n"
            "insert into BasEmployee (fID, fCode, fName, fDeptID, fIsManager) values "
            "(10, '010', '甲', 1, 0), (11, '011', '乙', 1, 0), (12, '012', '丙', 1, 1);\n"
            "insert into BasCp (fID, fCp, fCode, fName, fTypeID, fOperatorID, fStatus, fOriginSum) values "
            "(1, 'C', 'C001', '上海华兴', 1, 10, 1, 100), (2, 'C', 'C002', '南京宏远', 3, 11, 1, 0), "
            "(3, 'C', 'C003', '杭州鑫源', 4, 12, 1, 0), (4, 'P', 'P001', '苏州泰丰', 5, 12, 1, 50)"));
    });
    // User 1 is both administrator and manager, so by default no own-customer filter applies.
    login(1, true, true);
}

// --- save checks -------------------------------------------------------------------------------

void TestPartners::saveChecksInOrder_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("cp");
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("typeId");
    QTest::addColumn<QString>("treeCode");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("notice");
    // An empty id means a new record and a given id an edit of that record, so its own code and
    // name are not duplicates; tree is the code of the type chosen in the tree, and a partner code
    // equal to it gives a notice rather than a refusal.
    const struct {
        const char* tag;
        const char* cp;
        QVariant id;
        const char *code, *name;
        QVariant type;
        const char *tree, *refusal, *notice;
    } cases[] = {
        // The name test comes first, even before a missing code.
        {"name of a customer", "C", {}, "", "南京宏远", 1, "", "客户名称不能重复，请重新输入!", ""},
        {"provider named like a customer",
         "P",
         {},
         "P009",
         "上海华兴",
         5,
         "",
         "供应商名称不能重复，请重新输入!",
         ""},
        {"own name kept", "C", 2, "C002", "南京宏远", 3, "", "", ""},
        {"code missing", "C", {}, "  ", "新客户", 1, "", "客户编号不能为空，请重新输入!", ""},
        {"name missing", "P", {}, "P009", " ", 5, "", "供应商名称不能为空，请重新输入!", ""},
        {"code of the kind", "C", {}, "C003", "新客户", 1, "", "客户编号不能重复,请重新输入!", ""},
        {"code of the other kind", "P", {}, "C001", "新供应商", 5, "", "", ""},
        {"code kept on edit", "C", 1, "C001", "上海华兴", 1, "", "", ""},
        {"type missing", "C", {}, "C009", "新客户", {}, "", "客户分类不能为空，请重新输入!", ""},
        {"type of the other kind", "C", {}, "C009", "新客户", 5, "", "客户分类不能为空，请重新输入!", ""},
        {"code equals tree type",
         "C",
         {},
         "0101",
         "新客户",
         2,
         "0101",
         "",
         "客户编号不能与客户分类编号相同!"},
        {"provider code equals tree type",
         "P",
         {},
         "01",
         "新供应商",
         5,
         "01",
         "",
         "供应商编号不能与供应商分类编号相同!"},
        {"quotes are data", "C", {}, "C'9", "O'Brien \"&\" 公司", 1, "", "", ""},
    };
    // One row per backend and case, tagged "backend/case" so a failing row names both.
    for (const QString& b : test::backends())
        for (const auto& c : cases)
            QTest::newRow(qPrintable(b + QLatin1Char('/') + QString::fromLatin1(c.tag)))
                << b << QString::fromLatin1(c.cp) << c.id << QString::fromUtf8(c.code)
                << QString::fromUtf8(c.name) << c.type << QString::fromUtf8(c.tree)
                << QString::fromUtf8(c.refusal) << QString::fromUtf8(c.notice);
}

void TestPartners::saveChecksInOrder()
{
    QFETCH(QString, backend);
    QFETCH(QString, cp);
    QFETCH(QVariant, id);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QVariant, typeId);
    QFETCH(QString, treeCode);
    QFETCH(QString, refusal);
    QFETCH(QString, notice);
    prepare(backend);
    // Cases traced: "name of a customer" has a blank code yet gets the duplicate-name refusal, so
    // names are tested before codes; names clash across both kinds ("provider named like a
    // customer"), while codes clash only within a kind ("code of the other kind" passes); type 5
    // for a customer counts as no type at all.
    const partners::PartnerCheck r =
        partners::checkPartner(db(), partners::kindOf(cp), id, code, name, typeId, treeCode);
    QCOMPARE(r.refusal, refusal);
    QCOMPARE(r.notice, notice);
}

// The window: a new customer under a type starts with the type's code, the
// notice is told and the customer is saved with its defaults.
void TestPartners::windowSavesNewPartnerUnderType()
{
    QFETCH(QString, backend);
    prepare(backend);
    // Partners entered without a mnemonic get one when the window opens.
    db().exec(QStringLiteral("update BasCp set fAss = case when fID = 2 then 'KEEP' else null end"));
    auto* w = new TfrmBasCustomer;
    w->show();
    QCOMPARE(w->windowTitle(), QStringLiteral("客户资料"));
    // Opening the window filled fAss for the partners whose fAss was NULL from their names, while
    // fID 2 kept its non-null value.
    QCOMPARE(str(QStringLiteral("select fAss from BasCp where fID = 1")), QStringLiteral("SHHX"));
    QCOMPARE(str(QStringLiteral("select fAss from BasCp where fID = 4")), QStringLiteral("SZTF"));
    QCOMPARE(str(QStringLiteral("select fAss from BasCp where fID = 2")), QStringLiteral("KEEP"));
    QCOMPARE(codes(*w->QBaseInfo),
             (QStringList{QStringLiteral("C001"), QStringLiteral("C002"), QStringLiteral("C003")}));
    // Tree nodes are keyed by the type's fID as text; node 2 is type 0101, whose only partner is
    // C002 through type 3 below it, while C001 under its parent and C003 beside it are left out.
    QVERIFY(w->kvTree->selectNode(QStringLiteral("2")));
    // Type 0101 and the type below it; partners of other types stay out.
    QCOMPARE(codes(*w->QBaseInfo), QStringList{QStringLiteral("C002")});
    // A new record under the chosen type takes the type's code as its code, the type's id in
    // fTypeID, and starts active with the first page shown.
    w->acNew->trigger();
    QCOMPARE(w->pgcInfo->currentIndex(), 0);
    QCOMPARE(w->edtCode->text(), QStringLiteral("0101"));
    // The cursor sits after the four prefilled characters, so typing continues the code rather
    // than replacing it.
    QCOMPARE(w->edtCode->cursorPosition(), 4);
    QCOMPARE(w->QBaseInfo->field(QStringLiteral("fTypeID")).asInteger(), 2);
    QCOMPARE(w->dblType->currentText(), QStringLiteral("0101 华东批发"));
    QVERIFY(w->chkStatus->isChecked());

    // A name of a provider is refused; the record stays in edit mode.
    test::typeText(w->edtName, QStringLiteral("苏州泰丰"));
    // The name belongs to provider P001; since names are unique across kinds, the customer save is
    // refused and the dataset stays in edit mode so the user can correct it.
    QVERIFY(!w->acSaveExecute());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("客户名称不能重复，请重新输入!"));
    QVERIFY(w->QBaseInfo->isEditing());
    test::typeText(w->edtName, QStringLiteral("无锡德隆"));
    // The mnemonic follows the name as it is typed.
    QCOMPARE(w->edtAss->text(), QStringLiteral("WXDL"));
    test::typeText(w->edtFullName, QStringLiteral("无锡德隆有限公司"));
    // Notes take several lines; Ctrl+Enter starts one.
    QTest::keyClicks(w->memNotes, QStringLiteral("a"));
    // Ctrl+Enter inserts a line break in the memo; the stored notes below read "a\nb".
    QTest::keyClick(w->memNotes, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(w->memNotes, QStringLiteral("b"));
    w->dblArea->setEntries({{7, QStringLiteral("华东")}});
    // The entry list is replaced and activation of row 1 is emitted directly, which the check on
    // fAreaID shows picks area 7.
    emit w->dblArea->activated(1);
    // On failure every dialog message shown so far is printed, joined by "|".
    QVERIFY2(w->acSaveExecute(), qPrintable(m_fx.dialogs.messages().join(QLatin1Char('|'))));
    // The code is still the type's code 0101, so the save succeeds but shows the same-code notice
    // last.
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("客户编号不能与客户分类编号相同!"));
    const QString id =
        str(QStringLiteral("select fID from BasCp where fName = ?"), {QStringLiteral("无锡德隆")});
    QVERIFY(!id.isEmpty());
    // The record is read straight from the table so the check sees what was written, not what the
    // dataset holds.
    const QList<QVariantList> row = db().rows(
        QStringLiteral(
            "select fCp, fCode, fTypeID, fAreaID, fOperatorID, fStatus, fIsComplex, fFullName, fFlag "
            "from BasCp where fID = ?"),
        {id.toInt()});
    QCOMPARE(row.first().value(0).toString(), QStringLiteral("C"));
    QCOMPARE(row.first().value(1).toString(), QStringLiteral("0101"));
    QCOMPARE(row.first().value(2).toInt(), 2);
    QCOMPARE(row.first().value(3).toInt(), 7);
    QCOMPARE(row.first().value(4).toInt(), 1); // the user who entered it
    QCOMPARE(row.first().value(5).toInt(), 1);
    QCOMPARE(row.first().value(6).toInt(), 0);
    QCOMPARE(row.first().value(7).toString(), QStringLiteral("无锡德隆有限公司"));
    // fFlag stays empty for a live partner; deleting sets it to "X".
    QCOMPARE(row.first().value(8).toString(), QString());
    QCOMPARE(str(QStringLiteral("select fNotes from BasCp where fID = ?"), {id.toInt()}),
             QStringLiteral("a\nb"));
    QVERIFY(w->close());
}

// A new partner's prices land on the key the partner was written with, even
// when another user took the foreseen key in the middle of the save.
void TestPartners::pricesFollowTheKeyThePartnerReceived()
{
    QFETCH(QString, backend);
    prepare(backend);
    db().exec(
        QStringLiteral("insert into BasItem (fID, fCode, fName, fSpec) values (1, 'A01', '电阻', '1K'), "
                       "(2, 'A02', '电容', '10uF')"));
    auto* w = new TfrmBasProvider;
    w->show();
    QVERIFY(w->kvTree->selectNode(QStringLiteral("5")));
    w->acNew->trigger();
    test::typeText(w->edtCode, QStringLiteral("P002"));
    test::typeText(w->edtName, QStringLiteral("宁波恒安"));
    // Price rows may be added while the partner itself is still new and unsaved, but there is
    // nothing yet to delete.
    QVERIFY(w->acPriceNew->isEnabled());
    QVERIFY(!w->acPriceDelete->isEnabled());
    w->acPriceNew->trigger();
    // Setting the item code looks up the item, filling sName from BasItem.
    w->QPrice->setValue(QStringLiteral("sCode"), QStringLiteral("A02"));
    QCOMPARE(w->QPrice->field(QStringLiteral("sName")).asString(), QStringLiteral("电容"));
    w->QPrice->setValue(QStringLiteral("fPrice"), 1.25);
    w->acPriceSave->trigger();
    // A row without an item is refused.
    w->acPriceNew->trigger();
    // A price row saved with no item is refused with the empty-item message.
    w->acPriceSave->trigger();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("货品不能为空"));
    w->QPrice->setValue(QStringLiteral("sCode"), QStringLiteral("A01"));
    w->QPrice->setValue(QStringLiteral("fPrice"), 0.5); // left being typed: goes with the partner

    // While the save runs its checks, another user saves a partner with the key foreseen.
    const int foreseen = str(QStringLiteral("select max(fID) + 1 from BasCp")).toInt();
    // After prepare the largest fID is 4, so the foreseen key is 5; a second connection from the
    // scratch database plays the other user.
    auto other = m_fx.scratch().connect();
    bool raced = false;
    // The insert fires once, on the first message about the code equalling the type code, which
    // the save shows after its checks and before writing the partner.
    m_fx.dialogs.onMessage = [&](const QString& m) {
        if (!raced && m.contains(QStringLiteral("分类编号相同"))) {
            raced = true;
            other->exec(QStringLiteral("insert into BasCp (fID, fCp, fCode, fName, fTypeID) "
                                       "values (?, 'P', 'P777', '别人的供应商', 5)"),
                        {foreseen});
        }
    };
    test::typeText(w->edtCode, QStringLiteral("01")); // the tree type's code: the notice comes mid-save
    // The save must still succeed although key 5 was taken meanwhile.
    QVERIFY2(w->acSaveExecute(), qPrintable(m_fx.dialogs.messages().join(QLatin1Char('|'))));
    QVERIFY(raced);
    const int id =
        str(QStringLiteral("select fID from BasCp where fName = ?"), {QStringLiteral("宁波恒安")}).toInt();
    // The partner got some other key, and the dataset's fID follows it so later price rows and
    // lookups use the real key.
    QVERIFY(id != foreseen);
    QCOMPARE(w->QBaseInfo->field(QStringLiteral("fID")).asInteger(), id);
    const QList<QVariantList> prices = db().rows(
        QStringLiteral("select fCpID, fItemID, fType, fPrice, fDate from BasItemPrice order by fItemID"));
    // Both the saved row and the row still being typed when the partner was saved are stored, each
    // under the partner's key, with type PUR and the login date.
    QCOMPARE(prices.size(), 2);
    for (const QVariantList& p : prices) {
        QCOMPARE(p.value(0).toInt(), id);
        QCOMPARE(p.value(2).toString(), QStringLiteral("PUR"));
        QCOMPARE(p.value(4).toString(), QStringLiteral("2026-05-04"));
    }
    // Rows come back ordered by item: item 1 holds the 0.5 typed last and item 2 the 1.25 saved
    // first.
    QCOMPARE(prices.at(0).value(3).toDouble(), 0.5);
    QCOMPARE(prices.at(1).value(3).toDouble(), 1.25);
    // Nothing was written under the key the other user took.
    QCOMPARE(str(QStringLiteral("select count(*) from BasItemPrice where fCpID = ?"), {foreseen}),
             QStringLiteral("0"));
    // The grid shows the partner's rows as stored.
    QCOMPARE(w->QPrice->recordCount(), 2);
    // After the save the grid is reloaded from the table, with no pending row left.
    QVERIFY(!w->QPrice->hasPendingUpdates());

    // Browsing: a price row is deleted at once.
    w->QPrice->first();
    // The queued Yes answers the delete confirmation; with the partner saved and browsing, the row
    // leaves the table at once instead of waiting for a partner save.
    m_fx.dialogs.answers = {DlgButton::Yes};
    w->acPriceDelete->trigger();
    QCOMPARE(str(QStringLiteral("select count(*) from BasItemPrice where fCpID = ?"), {id}),
             QStringLiteral("1"));
    QVERIFY(w->close());
}

// --- delete ------------------------------------------------------------------------------------

void TestPartners::deleteMarksRemoved()
{
    QFETCH(QString, backend);
    prepare(backend);
    // A partner on a bill is removed all the same: the bill keeps its reference.
    db().exec(QStringLiteral("insert into SalOrderMas (fID, fNo, fCpID) values (1, 'XD1', 1)"));
    auto* w = new TfrmBasCustomer;
    w->show();
    QVERIFY(w->QBaseInfo->locate(QStringLiteral("fCode"), QStringLiteral("C001")));
    // No at the confirmation leaves the record untouched: fFlag is still NULL.
    m_fx.dialogs.answers = {DlgButton::No};
    w->acDelete->trigger();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("您确定要删除当前记录吗?"));
    QCOMPARE(str(QStringLiteral("select fFlag from BasCp where fID = 1")), QString());
    m_fx.dialogs.answers = {DlgButton::Yes};
    w->acDelete->trigger();
    // Deleting only marks the row with fFlag "X", which is why the order in SalOrderMas referring
    // to it does not block it, and the list drops it right away.
    QCOMPARE(str(QStringLiteral("select fFlag from BasCp where fID = 1")), QStringLiteral("X"));
    QCOMPARE(codes(*w->QBaseInfo), (QStringList{QStringLiteral("C002"), QStringLiteral("C003")}));
    QVERIFY(w->close());
    // Reopened, the removed partner stays out; its code and name may be used again.
    w = new TfrmBasCustomer;
    w->show();
    QCOMPARE(codes(*w->QBaseInfo), (QStringList{QStringLiteral("C002"), QStringLiteral("C003")}));
    // Marked partners no longer count for duplicate checks, so a new partner may take C001 and its
    // name again.
    QVERIFY(partners::checkPartner(db(), partners::customers(), {}, QStringLiteral("C001"),
                                   QStringLiteral("上海华兴"), 1)
                .ok());
    QVERIFY(w->close());
}

// --- the list: types below the chosen one, own customers ---------------------------------------

void TestPartners::listUnderTypeAndOwnCustomers()
{
    QFETCH(QString, backend);
    prepare(backend);
    // Builds the list SQL with its parameters and runs it through codes; type 0 means no type
    // filter and user 0 no owner filter.
    auto list = [&](const partners::PartnerKind& k, qint64 type, qint64 user) {
        QVariantList params;
        const QString sql = partners::partnerListSql(db(), k, type, user, params);
        return codes(db(), sql, params);
    };
    const QStringList all{QStringLiteral("C001"), QStringLiteral("C002"), QStringLiteral("C003")};
    QCOMPARE(list(partners::customers(), 0, 0), all);
    // Type 1 takes C001 of type 1 and C002 of type 3, two levels below it; C003 of type 4 stays
    // out.
    QCOMPARE(list(partners::customers(), 1, 0),
             (QStringList{QStringLiteral("C001"), QStringLiteral("C002")}));
    QCOMPARE(list(partners::customers(), 3, 0), QStringList{QStringLiteral("C002")});
    QCOMPARE(list(partners::providers(), 0, 0), QStringList{QStringLiteral("P001")});
    // Affiliation: a salesman his own; the manager his department's.
    QCOMPARE(list(partners::customers(), 0, 10), QStringList{QStringLiteral("C001")});
    QCOMPARE(list(partners::customers(), 1, 11), QStringList{QStringLiteral("C002")});
    // Manager 12 sees every customer whose operator is in his department, here all three since 10,
    // 11 and 12 all belong to department 1.
    QCOMPARE(list(partners::customers(), 0, 12), all);
    // Providers are never restricted.
    QCOMPARE(list(partners::providers(), 0, 10), QStringList{QStringLiteral("P001")});

    // "Precision" decides, for users who are neither administrator nor manager.
    QVERIFY(!partners::ownCustomersOnly(db(), false, false));
    // With the Precision parameter set, only users who are neither administrator nor manager are
    // limited to their own customers.
    db().exec(QStringLiteral("update admParam set fValue = '是' where fCode = 'Precision'"));
    QVERIFY(partners::ownCustomersOnly(db(), false, false));
    QVERIFY(!partners::ownCustomersOnly(db(), true, false));
    QVERIFY(!partners::ownCustomersOnly(db(), false, true));

    // The window as salesman 10: his customers only, from the first list on
    // and under every type.
    login(10, false, false);
    auto* w = new TfrmBasCustomer;
    w->show();
    QCOMPARE(codes(*w->QBaseInfo), QStringList{QStringLiteral("C001")});
    // The operator drop-down is locked for such a user.
    QVERIFY(!w->dblOperator->isEnabled());
    QVERIFY(w->kvTree->selectNode(QStringLiteral("2")));
    // Type 0101 has only C002, which is not his, so the list is empty rather than falling back to
    // all partners.
    QCOMPARE(codes(*w->QBaseInfo), QStringList{});
    QVERIFY(w->kvTree->selectNode(QStringLiteral("1")));
    QCOMPARE(codes(*w->QBaseInfo), QStringList{QStringLiteral("C001")});
    QVERIFY(w->close());
    // The administrator sees them all.
    login(1, true, false);
    w = new TfrmBasCustomer;
    w->show();
    QCOMPARE(codes(*w->QBaseInfo), all);
    QVERIFY(w->dblOperator->isEnabled());
    QVERIFY(w->close());
}

// --- pickers -----------------------------------------------------------------------------------

void TestPartners::pickerListsItsKindWithBalances()
{
    QFETCH(QString, backend);
    prepare(backend);
    // Customer C001: an invoice of 300 and a receipt of 120, one of them long
    // ago; C002 and C003 have no entries at all. A removed customer and one
    // not in use stay out.
    db().execScript(QStringLiteral(
        "insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values "
        "(1, 'XF1', '2008-09-30 10:00:00', 1, 300, 1), (2, 'XF2', '2026-01-02 10:00:00', 1, 999, 0);\n"
        "insert into CasReceiptMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values "
        "(1, 'SK1', '2026-02-01 09:00:00', 1, 120, 1);\n"
        "insert into PurApmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values "
        "(1, 'CF1', '2026-03-01 09:00:00', 4, 80, 1);\n"
        "insert into BasCp (fID, fCp, fCode, fName, fTypeID, fStatus, fFlag) values "
        "(5, 'C', 'C005', '已删除', 1, 1, 'X'), (6, 'C', 'C006', '停用', 1, 0, '')"));
    // Wraps the picker SQL to read each code with the kind's balance column, formatted as
    // "code=balance".
    auto search = [&](const partners::PartnerKind& k, const partners::PartnerSearch& s) {
        QVariantList params;
        const QString sql = partners::pickerSql(db(), k, s, params);
        QStringList out;
        for (const QVariantList& r : db().rows(QStringLiteral("select fCode, ") + k.balanceName +
                                                   QStringLiteral(" from (") + sql + QStringLiteral(") x"),
                                               params))
            out << r.value(0).toString() + QLatin1Char('=') + QString::number(r.value(1).toDouble());
        return out;
    };
    // C001: opening sum 100 plus the checked invoice of 300 minus the checked receipt of 120 gives
    // 280; the unchecked invoice of 999 does not count. C005, marked removed, and C006, with
    // status 0, are not listed.
    QCOMPARE(search(partners::customers(), {}),
             (QStringList{QStringLiteral("C001=280"), QStringLiteral("C002=0"), QStringLiteral("C003=0")}));
    // P001: opening sum 50 plus the checked purchase entry of 80 gives 130.
    QCOMPARE(search(partners::providers(), {}), QStringList{QStringLiteral("P001=130")});
    // Filtering by type 4 leaves only C003.
    QCOMPARE(search(partners::customers(), {.typeId = 4}), QStringList{QStringLiteral("C003=0")});
    // A cut-off date leaves older entries out of the balance, not the partner out of the list.
    QCOMPARE(partners::balanceCutoff(db()), QString());
    db().exec(QStringLiteral("update admParam set fValue = '2008-09-30' where fCode = 'CpBalanceDate'"));
    // The invoice dated on the cut-off day drops out of the balance, so C001 becomes 100 - 120 =
    // -20, and C001 is still listed.
    QCOMPARE(search(partners::customers(), {}),
             (QStringList{QStringLiteral("C001=-20"), QStringLiteral("C002=0"), QStringLiteral("C003=0")}));

    // The windows: each picker its own kind.
    TfrmSelectCustomer customers;
    customers.show();
    QCOMPARE(customers.windowTitle(), QStringLiteral("选择客户"));
    QCOMPARE(codes(*customers.QCp),
             (QStringList{QStringLiteral("C001"), QStringLiteral("C002"), QStringLiteral("C003")}));
    // Column 2 of the customer grid is headed with the customer balance caption.
    QCOMPARE(customers.grdCp->model()->headerData(2, Qt::Horizontal).toString(),
             QStringLiteral("最新应收帐款"));
    // Lower-case "c00" still matches the upper-case codes, and the name field narrows the list
    // further to C002.
    test::typeText(customers.edtCode, QStringLiteral("c00"));
    test::typeText(customers.edtName, QStringLiteral("南京"));
    QCOMPARE(codes(*customers.QCp), QStringList{QStringLiteral("C002")});
    // Clearing empties the search fields and brings back all three customers.
    customers.btnClear->click();
    QCOMPARE(customers.edtName->text(), QString());
    QCOMPARE(customers.QCp->recordCount(), 3);
    TfrmSelectProvider providers;
    providers.show();
    QCOMPARE(providers.windowTitle(), QStringLiteral("选择供应商"));
    QCOMPARE(codes(*providers.QCp), QStringList{QStringLiteral("P001")});
    customers.hide();
    providers.hide();
}

void TestPartners::pickerFindsPatternCharactersLiterally_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("found");
    const struct {
        const char *tag, *code, *name;
        QStringList found;
    } cases[] = {
        {"percent", "", "100%", {QStringLiteral("X1")}},
        {"underscore", "", "A_B", {QStringLiteral("X2")}},
        {"quote", "", "O'Neil", {QStringLiteral("X3")}},
        {"escape character", "", "!", {QStringLiteral("X4")}},
        {"backslash", "", "\\", {QStringLiteral("X4")}},
        {"code with underscore", "X_", "", {QStringLiteral("X_5")}},
        {"mnemonic", "", "ab", {QStringLiteral("X2")}},
        {"plain",
         "",
         "公司",
         {QStringLiteral("X1"), QStringLiteral("X2"), QStringLiteral("X3"), QStringLiteral("X4"),
          QStringLiteral("X_5")}},
    };
    for (const QString& b : test::backends())
        for (const auto& c : cases)
            QTest::newRow(qPrintable(b + QLatin1Char('/') + QString::fromLatin1(c.tag)))
                << b << QString::fromUtf8(c.code) << QString::fromUtf8(c.name) << c.found;
}

// The seeded names include look-alikes such as "100x", "AxB" and "ONeil", which a pattern match
// treating %, _ or the quote specially would also find; each case lists the only codes that may
// come back.
void TestPartners::pickerFindsPatternCharactersLiterally()
{
    QFETCH(QString, backend);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QStringList, found);
    prepare(backend);
    // Names that a careless LIKE would match too: "100x" for "100%", "AxB" for "A_B".
    db().execScript(QStringLiteral("delete from BasCp;\n"
                                   "insert into BasCp (fID, fCp, fCode, fName, fAss, fTypeID) values "
                                   "(1, 'C', 'X1', '100%公司', '', 1), (2, 'C', 'X2', 'A_B公司', 'AB', 1), "
                                   "(3, 'C', 'X3', 'O''Neil公司', '', 1), "
                                   "(4, 'C', 'X4', '!\\公司', '', 1), (5, 'C', 'X_5', '中间公司', '', 1), "
                                   "(6, 'C', 'XX6', '100x', '', 1), "
                                   "(7, 'C', 'X7', 'AxB', '', 1), (8, 'C', 'X8', 'ONeil', '', 1)"));
    // Searching in the picker window covers both the SQL and how the typed text reaches it; the
    // "mnemonic" case finds X2 by its fAss value "AB".
    TfrmSelectCustomer picker;
    picker.show();
    test::typeText(picker.edtCode, code);
    test::typeText(picker.edtName, name);
    QCOMPARE(codes(*picker.QCp), found);
    picker.hide();
}

void TestPartners::pickerModalResult()
{
    QFETCH(QString, backend);
    prepare(backend);
    // Through the interface bill editors use.
    PartnerPicker* picker = customerPicker();
    // The same picker is reused for every pick below; the provider picker is a separate object.
    QVERIFY(picker);
    auto* w = dynamic_cast<TfrmSelectCustomer*>(picker);
    QVERIFY(w);
    // singleShot(0) runs the lambda once control returns to the event loop, which happens inside
    // pick's modal loop, so the window is already shown when the text is typed and OK is pressed.
    QTimer::singleShot(0, w, [w] {
        test::typeText(w->edtName, QStringLiteral("南京"));
        w->btnOK->click();
    });
    // pick returns the fID of the chosen partner, here 2 for C002, and -1 when cancelled by the
    // button or by Escape.
    QCOMPARE(picker->pick(nullptr), 2);
    QTimer::singleShot(0, w, [w] { w->btnCancel->click(); });
    QCOMPARE(picker->pick(nullptr), -1);
    QTimer::singleShot(0, w, [w] { QTest::keyClick(w, Qt::Key_Escape); });
    QCOMPARE(picker->pick(nullptr), -1);
    // OK on an empty list does not end the picker.
    QTimer::singleShot(0, w, [w] {
        // This lambda runs inside the modal loop too, so it can check that OK with no rows left
        // the window open before cancelling it.
        test::typeText(w->edtName, QStringLiteral("没有这个"));
        w->btnOK->click();
        QVERIFY(w->isVisible());
        w->btnCancel->click();
    });
    QCOMPARE(picker->pick(nullptr), -1);
    PartnerPicker* providers = providerPicker();
    QVERIFY(providers && providers != picker);
    auto* p = dynamic_cast<TfrmSelectProvider*>(providers);
    QVERIFY(p);
    // Double-clicking the first row of the provider grid chooses it; the only provider, P001, has
    // fID 4.
    QTimer::singleShot(0, p, [p] {
        p->grdCp->view()->setFocus();
        emit p->grdCp->view()->doubleClicked(p->grdCp->view()->model()->index(0, 0));
    });
    QCOMPARE(providers->pick(nullptr), 4);
}

// --- demo database -----------------------------------------------------------------------------

void TestPartners::openFromNavigationOnDemo()
{
    QFETCH(QString, backend);
    // The true opens the demo database instead of the seed used by prepare.
    m_fx.open(backend, true);
    login(1, true, true);
    for (const QString& form : {QStringLiteral("frmBasCustomer"), QStringLiteral("frmBasProvider")}) {
        const QString caption = str(QStringLiteral("select fName from admFunction where fForm = ?"), {form});
        // Forms are created by class name, "T" followed by the form name stored in admFunction,
        // and both must be partner windows.
        auto* w = qobject_cast<TfrmPartnerBase*>(createFormOfClass(QStringLiteral("T") + form));
        QVERIFY2(w, qPrintable(form));
        w->show();
        QCOMPARE(w->windowTitle(), caption);
        QVERIFY(w->kvTree->topLevelItemCount() > 0);
        QVERIFY(w->QBaseInfo->recordCount() >= 20);
        QVERIFY(w->dblType->count() > 1);
        QVERIFY(w->dblArea->count() > 1);
        QVERIFY(w->dblOperator->count() > 1);
        // Every demo partner has a type, an area and a responsible employee the drop-downs know.
        for (int i = 0; i < w->QBaseInfo->recordCount(); ++i) {
            w->QBaseInfo->moveTo(i);
            QVERIFY(!w->dblType->currentText().isEmpty());
            QVERIFY(!w->dblArea->currentText().isEmpty());
            QVERIFY(!w->dblOperator->currentText().isEmpty());
            // The mnemonic shown for each partner must equal what GetPinyinS gives for its name in
            // SQL, and never be empty.
            QCOMPARE(w->edtAss->text(),
                     str(QStringLiteral("select GetPinyinS(fName) from BasCp where fID = ?"),
                         {w->QBaseInfo->value(QStringLiteral("fID"))}));
            QVERIFY(!w->edtAss->text().isEmpty());
        }
        QVERIFY(w->close());
    }
    // Flushes deferred deletions so that the closed windows are destroyed, and any dialog raised
    // then is recorded, before the check that none was shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(m_fx.dialogs.shown.isEmpty(), qPrintable(m_fx.dialogs.messages().join(QLatin1Char('|'))));
}

// Generates main for this test class; the moc include below supplies its meta-object code.
QTEST_MAIN(TestPartners)
#include "tst_partners.moc"
