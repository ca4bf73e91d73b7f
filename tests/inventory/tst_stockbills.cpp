// The stock-in and stock-out windows and lists on the demo database, on both
// backends: line rules, save and confirm through the window with the real
// stock procedures, the refusal of stock going negative, opening from the
// navigation, and the booked stock in the item inquiry and picker.
#include "accountdb/AccountDb.h"
#include "accountdb/Procedures.h"
#include "basedata/SearchItem.h"
#include "basedata/SelectItem.h"
#include "inventory/InvStockin.h"
#include "inventory/InvStockout.h"
#include "inventory/ListInvStockin.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DialogHost.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Main.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;

namespace {

// Demo items: 1 and 2 are resistors in the raw material store (1); their bar
// codes end in the item key times seven.
constexpr int kItem = 1, kOtherItem = 2, kStore = 1;

double stockOf(Database& db, int item, int store)
{
    return db
        .scalar(QStringLiteral("select coalesce(sum(fQty), 0) from InvStorage where fItemID = ? and "
                               "fStoreID = ?"),
                {item, store})
        .toDouble();
}

// A line of the current bill: item, quantity and cost price typed in.
void addLine(TfrmInvStockBase& form, int item, double qty, double price)
{
    form.acAddLineExecute();
    form.QDetail->setValue(QStringLiteral("fItemID"), item);
    form.QDetail->setValue(QStringLiteral("fStoreID"), kStore);
    form.QDetail->setValue(QStringLiteral("fQty"), qty);
    form.QDetail->setValue(QStringLiteral("fPriceCost"), price);
    form.QDetail->post();
}

} // namespace

class TestStockBills : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lineRules_data() { rows(); }
    void lineRules();
    void storekeeperRequired_data() { rows(); }
    void storekeeperRequired();
    void confirmBooksAndUnconfirmRestores_data() { rows(); }
    void confirmBooksAndUnconfirmRestores();
    void stockOutLeftToTheServer_data() { rows(); }
    void stockOutLeftToTheServer();
    void inquiryAndPickerShowBookedStock_data() { rows(); }
    void inquiryAndPickerShowBookedStock();
    void openFromNavigation_data() { rows(); }
    void openFromNavigation();
    void costPriceOfEmptiedStock_data() { rows(); }
    void costPriceOfEmptiedStock();

private:
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void prepare();
    bool requireProcedures();
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<test::ScratchDb> m_scratch;
    std::unique_ptr<RecordingDialogHost> m_dialogs;
};

void TestStockBills::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
    m_dialogs = std::make_unique<RecordingDialogHost>();
    setDialogHost(m_dialogs.get());
}

void TestStockBills::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dm().close();
    m_scratch.reset();
    setDialogHost(nullptr);
}

void TestStockBills::prepare()
{
    QFETCH(QString, backend);
    m_scratch = std::make_unique<test::ScratchDb>(backend);
    {
        auto db = m_scratch->connect();
        accountdb::initialize(*db, true);
    }
    dm().open(m_scratch->uri());
    Session& s = session();
    s.gUserCode = QStringLiteral("Admin");
    s.gUserName = QStringLiteral("系统管理员");
    s.gUserID = GetSqlValue(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")).toInt();
    s.gIsAdmin = true;
    s.gLoginDate = GetServerTime().left(10);
    s.gListDays = QStringLiteral("30");
}

bool TestStockBills::requireProcedures()
{
    return accountdb::procedureExists(QStringLiteral("spInvStockin")) &&
           accountdb::procedureExists(QStringLiteral("spInvStockout"));
}

// Item, bar code in the batch column, amount to 6 decimals, the header total;
// a cost price that cannot be read leaves the typed one.
void TestStockBills::lineRules()
{
    prepare();
    Database& db = dm().adoERP;
    db.exec(QStringLiteral("update admParam set fValue = '0' where fCode = 'CostPriceType'"));
    db.exec(QStringLiteral("update BasItem set fStoreID = 3, fTaxRate = 13 where fID = ?"), {kOtherItem});
    const double fixed2 =
        db.scalar(QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and fType = "
                                 "'CostPriceFixed'"),
                  {kOtherItem})
            .toDouble();
    QVERIFY(fixed2 > 0);
    // Item 1 carries a short code as a reader's label gives it.
    db.exec(QStringLiteral("update BasItem set fBarCode = 'K731' where fID = ?"), {kItem});
    auto& form = *new TfrmInvStockin; // frees itself when closed
    form.show();
    QCOMPARE(form.pnlAmount->isVisible(), false);
    form.acNew->trigger();
    form.acAddLineExecute();
    form.QDetail->setValue(QStringLiteral("fItemID"), kOtherItem);
    QCOMPARE(form.QDetail->value(QStringLiteral("fStoreID")).toInt(), 3);
    QCOMPARE(form.QDetail->value(QStringLiteral("fTaxRate")).toDouble(), 13.0);
    QCOMPARE(form.QDetail->value(QStringLiteral("fUnitID")),
             db.scalar(QStringLiteral("select fUnitID from BasItem where fID = ?"), {kOtherItem}));
    QCOMPARE(form.QDetail->value(QStringLiteral("fPriceCost")).toDouble(), fixed2);

    // A reader's code in the batch column: its last four characters are item
    // 1's bar code, which becomes the line's item with its own fill.
    form.QDetail->setValue(QStringLiteral("fBatchNo"), QStringLiteral("L2026K731"));
    QCOMPARE(form.QDetail->value(QStringLiteral("fItemID")).toInt(), kItem);
    QCOMPARE(form.QDetail->value(QStringLiteral("fPriceCost")).toDouble(),
             db.scalar(QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and fType = "
                                      "'CostPriceFixed'"),
                       {kItem})
                 .toDouble());
    // A batch number that is no bar code keeps the item.
    form.QDetail->setValue(QStringLiteral("fBatchNo"), QStringLiteral("L2026-ZZZZ"));
    QCOMPARE(form.QDetail->value(QStringLiteral("fItemID")).toInt(), kItem);

    form.QDetail->setValue(QStringLiteral("fQty"), 3);
    form.QDetail->setValue(QStringLiteral("fPriceCost"), 1.2345678);
    QCOMPARE(form.QDetail->value(QStringLiteral("fAmount")).toDouble(), 3.703703);
    form.QDetail->setValue(QStringLiteral("fStoreID"), kStore);
    form.QDetail->post();

    // The price list cannot be read: the item is taken, the typed price stays.
    db.exec(QStringLiteral("alter table BasItemPrice rename to BasItemPriceAway"));
    form.acAddLineExecute();
    form.QDetail->setValue(QStringLiteral("fPriceCost"), 2.5);
    form.QDetail->setValue(QStringLiteral("fQty"), 2);
    form.QDetail->setValue(QStringLiteral("fItemID"), kOtherItem);
    QCOMPARE(form.QDetail->value(QStringLiteral("fStoreID")).toInt(), 3);
    QCOMPARE(form.QDetail->value(QStringLiteral("fPriceCost")).toDouble(), 2.5);
    QCOMPARE(form.QDetail->value(QStringLiteral("fAmount")).toDouble(), 5.0);
    form.QDetail->post();
    db.exec(QStringLiteral("alter table BasItemPriceAway rename to BasItemPrice"));
    // The header total is the exact sum of the lines.
    QCOMPARE(form.QMaster->value(QStringLiteral("fAmount")).toDouble(), 8.703703);

    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = form.QMaster->value(QStringLiteral("fID")).toLongLong();
    QCOMPARE(db.rows(QStringLiteral("select fItemID, fAmount from InvStockinDet where fID = ? order by fSeq"),
                     {id}),
             (QList<QVariantList>{{kItem, 3.703703}, {kOtherItem, 5.0}}));
    QCOMPARE(db.scalar(QStringLiteral("select fAmount from InvStockinMas where fID = ?"), {id}).toDouble(),
             8.703703);
    form.close();
}

// Neither saved nor confirmed without a storekeeper.
void TestStockBills::storekeeperRequired()
{
    prepare();
    Database& db = dm().adoERP;
    const int bills = db.scalar(QStringLiteral("select count(*) from InvStockoutMas")).toInt();
    auto& form = *new TfrmInvStockout; // frees itself when closed
    form.show();
    form.acNew->trigger();
    form.QMaster->setValue(QStringLiteral("fOperatorID"), QVariant());
    addLine(form, kItem, 1, 1);
    QVERIFY(!form.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("仓管员不能为空！"));
    QVERIFY(form.editing());
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from InvStockoutMas")).toInt(), bills);
    form.QMaster->setValue(QStringLiteral("fOperatorID"), session().gUserID);
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    // A bill written elsewhere without one is not confirmed either.
    const qint64 id = form.QMaster->value(QStringLiteral("fID")).toLongLong();
    db.exec(QStringLiteral("update InvStockoutMas set fOperatorID = 0 where fID = ?"), {id});
    form.acRefreshExecute();
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmitExecute();
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("仓管员不能为空！"));
    QCOMPARE(db.scalar(QStringLiteral("select fCheckFlag from InvStockoutMas where fID = ?"), {id}).toInt(),
             0);
    // The storekeeper label and the "<编辑>" row of the stock-out bill.
    QVERIFY(form.dbcOperator->findText(QStringLiteral("<编辑>")) >= 0);
    bool labelled = false;
    for (QLabel* l : form.pnlBottom->findChildren<QLabel*>())
        labelled = labelled || l->text() == QStringLiteral("仓管员");
    QVERIFY(labelled);
    QCOMPARE(form.dblCp->itemText(0), QStringLiteral("<选择>"));
    form.close();
}

// Save and confirm through the window books the stock; un-confirm takes it
// back to the last digit; a list that is open follows the window.
void TestStockBills::confirmBooksAndUnconfirmRestores()
{
    prepare();
    if (!requireProcedures())
        QSKIP("the stock procedures spInvStockin/spInvStockout are not in this build");
    Database& db = dm().adoERP;
    auto& list = *new TfrmListInvStockin; // frees itself when closed
    list.show();
    const double before = stockOf(db, kItem, kStore);
    auto& form = *new TfrmInvStockin; // frees itself when closed
    form.show();
    form.acNew->trigger();
    addLine(form, kItem, 3, 1.2345678);
    addLine(form, kItem, 2, 0.5);
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = form.QMaster->value(QStringLiteral("fID")).toLongLong();
    QCOMPARE(stockOf(db, kItem, kStore), before); // saving books nothing

    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmitExecute();
    QVERIFY2(form.confirmed(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    QCOMPARE(stockOf(db, kItem, kStore), before + 5);
    QCOMPARE(db.scalar(QStringLiteral("select fAmt from InvStorage where fItemID = ? and fStoreID = ?"),
                       {kItem, kStore})
                 .toDouble(),
             4.703703);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from InvStorageIO where fBillID = ?"), {id}).toInt(),
             2);

    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmitExecute();
    QVERIFY(!form.confirmed());
    QCOMPARE(stockOf(db, kItem, kStore), before);
    QCOMPARE(
        db.scalar(QStringLiteral("select coalesce(sum(fAmt), 0) from InvStorage where fItemID = ?"), {kItem})
            .toDouble(),
        0.0);

    // Closing the bill refreshes the open list and stands it on the bill.
    list.acList->setChecked(true);
    list.edtNo->setText(form.QMaster->value(QStringLiteral("fNo")).toString());
    list.edtNoKeyPress();
    form.close();
    QVERIFY(list.aqMaster->isActive());
    QCOMPARE(list.aqMaster->value(QStringLiteral("fID")).toLongLong(), id);
    QCOMPARE(list.aqMaster->value(QStringLiteral("sOperator")).toString(), QStringLiteral("系统管理员"));
    list.close();
}

// With negative stock not allowed, the stock-out of more than is on hand is
// refused by the procedure, summed over both lines of the stock row, inside
// the confirm: the bill stays unconfirmed and the user reads why. With it
// allowed, the same bill is confirmed; the window tests nothing itself.
void TestStockBills::stockOutLeftToTheServer()
{
    prepare();
    if (!requireProcedures())
        QSKIP("the stock procedures spInvStockin/spInvStockout are not in this build");
    Database& db = dm().adoERP;
    const double onHand = stockOf(db, kItem, kStore);
    auto& form = *new TfrmInvStockout; // frees itself when closed
    form.show();
    form.acNew->trigger();
    // Each line alone fits in what a stock-in books below; together they do not.
    addLine(form, kItem, onHand + 4, 0);
    addLine(form, kItem, 4, 0);
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = form.QMaster->value(QStringLiteral("fID")).toLongLong();
    {
        auto& in = *new TfrmInvStockin; // frees itself when closed
        in.show();
        in.acNew->trigger();
        addLine(in, kItem, 7, 1);
        QVERIFY2(in.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
        m_dialogs->answers = {DlgButton::Yes};
        in.acSubmitExecute();
        QVERIFY(in.confirmed());
        in.close();
    }
    QCOMPARE(stockOf(db, kItem, kStore), onHand + 7);
    form.acRefreshExecute();
    m_dialogs->shown.clear();
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmitExecute();
    QVERIFY(!form.confirmed());
    QCOMPARE(db.scalar(QStringLiteral("select fCheckFlag from InvStockoutMas where fID = ?"), {id}).toInt(),
             0);
    QCOMPARE(stockOf(db, kItem, kStore), onHand + 7);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from InvStorageIO where fBillID = ? and fBillName = "
                                      "'InvStockout'"),
                       {id})
                 .toInt(),
             0);
    const QString said = m_dialogs->lastMessage();
    QVERIFY2(said.startsWith(QStringLiteral("审核失败")), qPrintable(said));
    const QString itemName =
        db.scalar(QStringLiteral("select fName from BasItem where fID = ?"), {kItem}).toString();
    QVERIFY2(said.contains(itemName), qPrintable(said));

    db.exec(QStringLiteral("update admParam set fValue = '是' where fCode = 'Negative'"));
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmitExecute();
    QVERIFY2(form.confirmed(), qPrintable(m_dialogs->lastMessage()));
    QCOMPARE(stockOf(db, kItem, kStore), onHand + 7 - (onHand + 8));
    form.close();
}

// After a confirm the item inquiry and the item picker show the booked stock.
void TestStockBills::inquiryAndPickerShowBookedStock()
{
    prepare();
    if (!requireProcedures())
        QSKIP("the stock procedures spInvStockin/spInvStockout are not in this build");
    Database& db = dm().adoERP;
    const double before = stockOf(db, kOtherItem, kStore);
    {
        auto& form = *new TfrmInvStockin; // frees itself when closed
        form.show();
        form.acNew->trigger();
        addLine(form, kOtherItem, 12.5, 2);
        QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
        m_dialogs->answers = {DlgButton::Yes};
        form.acSubmitExecute();
        QVERIFY(form.confirmed());
        form.close();
    }
    const QString code =
        db.scalar(QStringLiteral("select fCode from BasItem where fID = ?"), {kOtherItem}).toString();
    TfrmSelectItem picker;
    static_cast<ItemPicker&>(picker).setSearchText(code, QString(), QString());
    const QVariant storeName =
        db.scalar(QStringLiteral("select fName from BasStore where fID = ?"), {kStore});
    const int row = picker.QItem->find(QStringLiteral("fStore"), storeName);
    QVERIFY(row >= 0);
    QCOMPARE(picker.QItem->valueAt(row, QStringLiteral("fQty")).toDouble(), before + 12.5);

    TfrmSearchItem inquiry;
    inquiry.LocateItemID = QString::number(kOtherItem);
    inquiry.show();
    QVERIFY(inquiry.QBasItem->locate(QStringLiteral("fID;fStoreID2"), QVariantList{kOtherItem, kStore}));
    QCOMPARE(inquiry.QBasItem->value(QStringLiteral("fQty")).toDouble(), before + 12.5);
    inquiry.hide();
}

// Both bills and their lists open from the navigation of the demo database.
void TestStockBills::openFromNavigation()
{
    prepare();
    const QList<NavGroup> nav = loadNavigation(dm().adoERP, true, session().gUserID);
    QList<NavFunction> wanted;
    for (const NavGroup& g : nav)
        for (const NavFunction& f : g.functions)
            if (f.fForm.trimmed() == QStringLiteral("frmInvStockin") ||
                f.fForm.trimmed() == QStringLiteral("frmInvStockout"))
                wanted << f;
    QCOMPARE(wanted.size(), 2);
    TfrmMain main;
    for (const NavFunction& f : wanted) {
        QVERIFY2(main.openFunction(f), qPrintable(f.fForm));
        QWidget* page = main.page(main.pageCount() - 1);
        auto* bill = page->findChild<TfrmInvStockBase*>();
        QVERIFY2(bill, qPrintable(f.fForm));
        QCOMPARE(bill->objectName(), f.fForm.trimmed());
        QVERIFY(bill->acList->isEnabled());
        // The list through the bill's own "列表".
        bill->acList->trigger();
        QVERIFY2(main.page(main.pageCount() - 1)->findChild<TfrmBaseList*>(), qPrintable(f.fForm));
    }
    QCOMPARE(main.pageCount(), 5);
    QVERIFY(main.closeModuleWindows());
}

// Stock rows whose quantities add up to zero (0.1 + 0.2 - 0.3, which leaves
// dust in a double) have no moving average: mode 1 gives 0 and mode 2 the
// fixed price, never their value divided by the dust.
void TestStockBills::costPriceOfEmptiedStock()
{
    prepare();
    Database& db = dm().adoERP;
    const QVariant unit =
        db.scalar(QStringLiteral("select fUnitID from BasItem where fID = ?"), {kOtherItem});
    db.exec(QStringLiteral("delete from InvStorage where fItemID = ?"), {kOtherItem});
    db.exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) values "
                           "(?, 1, ?, '', 0.1, 1), (?, 2, ?, '', 0.2, 2), (?, 3, ?, '', -0.3, -2.9)"),
            {kOtherItem, unit, kOtherItem, unit, kOtherItem, unit});
    const double fixed =
        db.scalar(QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and fType = "
                                 "'CostPriceFixed'"),
                  {kOtherItem})
            .toDouble();
    QCOMPARE(GetCostPrice(kOtherItem, 1), 0.0);
    QCOMPARE(GetCostPrice(kOtherItem, 2), fixed);
    // A quantity that is there keeps its average.
    db.exec(QStringLiteral("update InvStorage set fQty = 0.000001, fAmt = 0.000003 where fItemID = ? and "
                           "fStoreID = 3"),
            {kOtherItem});
    db.exec(QStringLiteral("delete from InvStorage where fItemID = ? and fStoreID <> 3"), {kOtherItem});
    QCOMPARE(GetCostPrice(kOtherItem, 1), 3.0);
}

QTEST_MAIN(TestStockBills)
#include "tst_stockbills.moc"
