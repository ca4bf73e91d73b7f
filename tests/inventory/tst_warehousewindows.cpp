// The transfer, stocktaking, loss-and-gain, material issue and return windows
// and their lists on the demo database, on both backends: opening from the
// navigation, the line rules a window adds (book figures of the stock row,
// the count, unit conversion per line, BOM lines for a batch), the checks
// before a save, and confirming through the window.
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "framework/BaseList.h"
#include "inventory/InvAssemble.h"
#include "inventory/InvCheck.h"
#include "inventory/InvItemtake.h"
#include "inventory/InvTransfer.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DialogHost.h"
#include "platform/GridData.h"
#include "platform/PagedGridData.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Main.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;

namespace {

// Demo items without demo stock (resistors and capacitors, unit 3, store 1).
constexpr int kItemA = 5, kItemB = 6, kItemC = 7, kItemD = 8, kStore = 1;

double stockOf(Database& db, int item, int store)
{
    return db
        .scalar(QStringLiteral(
                    "select coalesce(sum(fQty), 0) from InvStorage where fItemID = ? and fStoreID = ?"),
                {item, store})
        .toDouble();
}

QVariant line(TfrmBillBase& form, const char* column)
{
    return form.QDetail->value(QString::fromLatin1(column));
}

} // namespace

class TestWarehouseWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openFromNavigation_data() { rows(); }
    void openFromNavigation();
    void transferWindow_data() { rows(); }
    void transferWindow();
    void stocktakingLineRules_data() { rows(); }
    void stocktakingLineRules();
    void lossAndGainUnitsPerLine_data() { rows(); }
    void lossAndGainUnitsPerLine();
    void issueBomLinesForTheBatch_data() { rows(); }
    void issueBomLinesForTheBatch();
    // Not a check: with SUANPAN_STOCK_SHOTS=DIR, pictures of a transfer and
    // a stocktaking with lines (see the README).
    void screenshots();

private:
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void prepare(const QString& backend);
    // Receives qty worth amount into the store, confirmed.
    void receive(int item, double qty, double amount);
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<test::ScratchDb> m_scratch;
    std::unique_ptr<RecordingDialogHost> m_dialogs;
};

void TestWarehouseWindows::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
    m_dialogs = std::make_unique<RecordingDialogHost>();
    setDialogHost(m_dialogs.get());
}

void TestWarehouseWindows::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dm().close();
    m_scratch.reset();
    setDialogHost(nullptr);
}

void TestWarehouseWindows::prepare(const QString& backend)
{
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
    s.gUserDeptID = 1;
    s.gIsAdmin = true;
    s.gLoginDate = GetServerTime().left(10);
    s.gListDays = QStringLiteral("30");
}

void TestWarehouseWindows::receive(int item, double qty, double amount)
{
    Database& db = dm().adoERP;
    const BillKind in{QStringLiteral("InvStockin")};
    const BillUser u{session().gUserID, session().gUserName, session().gLoginDate, true};
    BillData b;
    b.header = {{QStringLiteral("fDate"), session().gLoginDate}, {QStringLiteral("fOperatorID"), u.id}};
    b.lines << QVariantMap{{QStringLiteral("fSeq"), 1},
                           {QStringLiteral("fItemID"), item},
                           {QStringLiteral("fStoreID"), kStore},
                           {QStringLiteral("fUnitID"),
                            db.scalar(QStringLiteral("select fUnitID from BasItem where fID = ?"), {item})},
                           {QStringLiteral("fBatchNo"), QString()},
                           {QStringLiteral("fQty"), qty},
                           {QStringLiteral("fPriceCost"), amount / qty},
                           {QStringLiteral("fAmount"), amount}};
    const SaveResult s = billservice::saveBill(db, in, b, u);
    billservice::setChecked(db, in, s.id, s.version, true, u, 1,
                            billservice::procedureAfterCheck(billservice::checkProcedureOf(in)));
}

// The five bills from the navigation on the demo data, each with its list
// through "列表", and each list's "新增" opening its own bill.
void TestWarehouseWindows::openFromNavigation()
{
    QFETCH(QString, backend);
    prepare(backend);
    const QStringList forms{QStringLiteral("frmInvTransfer"), QStringLiteral("frmInvCheck"),
                            QStringLiteral("frmInvAssemble"), QStringLiteral("frmInvItemtake"),
                            QStringLiteral("frmInvItemback")};
    QList<NavFunction> wanted;
    for (const NavGroup& g : loadNavigation(dm().adoERP, true, session().gUserID))
        for (const NavFunction& f : g.functions)
            if (forms.contains(f.fForm.trimmed()))
                wanted << f;
    QCOMPARE(wanted.size(), forms.size());
    TfrmMain main;
    main.show();
    for (const NavFunction& f : wanted) {
        QVERIFY2(main.openFunction(f), qPrintable(f.fForm));
        QCoreApplication::processEvents();
        auto* bill = main.page(main.pageCount() - 1)->findChild<TfrmInvStockBase*>();
        QVERIFY2(bill, qPrintable(f.fForm));
        QCOMPARE(bill->objectName(), f.fForm.trimmed());
        // The demo has a bill of every kind waiting for its confirm: the
        // window shows one.
        QVERIFY2(bill->QMaster->isActive() && !bill->QMaster->isEmpty(), qPrintable(f.fForm));
        QVERIFY2(bill->QDetail->recordCount() > 0, qPrintable(f.fForm));
        bill->acList->trigger();
        auto* list = main.page(main.pageCount() - 1)->findChild<TfrmBaseList*>();
        QVERIFY2(list, qPrintable(f.fForm));
        QCOMPARE(list->BillName, bill->BillName);
        QCOMPARE(list->objectName(), QStringLiteral("frmList") + bill->BillName);
        // Its line view (the bill's own line select) opened.
        QCoreApplication::processEvents();
        QVERIFY2(list->aqDetail->isActive() || list->aqMaster->isActive(), qPrintable(f.fForm));
    }
    QCOMPARE(main.pageCount(), 1 + 2 * int(forms.size()));
    QVERIFY(main.closeModuleWindows());
}

// "出库人不能为空！"; the stores of each line; the confirm moves the goods
// between the stores at the issuing store's average.
void TestWarehouseWindows::transferWindow()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    receive(kItemA, 4, 10);
    auto& form = *new TfrmInvTransfer; // frees itself when closed
    form.show();
    form.acNew->trigger();
    form.QMaster->setValue(QStringLiteral("fOperatorID"), 0);
    form.acAddLineExecute();
    form.QDetail->setValue(QStringLiteral("fItemID"), kItemA);
    QCOMPARE(line(form, "fStoreID").toInt(), kStore);
    form.QDetail->setValue(QStringLiteral("sStoreIn"), QStringLiteral("成品仓"));
    QCOMPARE(line(form, "fStoreInID").toInt(), 2);
    form.QDetail->setValue(QStringLiteral("fQty"), 3);
    form.QDetail->post();
    QVERIFY(!form.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("出库人不能为空！"));
    form.QMaster->setValue(QStringLiteral("fOperatorID"), session().gUserID);
    form.QMaster->setValue(QStringLiteral("fReceiverID"), session().gUserID);
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmitExecute();
    QVERIFY2(form.confirmed(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    QCOMPARE(stockOf(db, kItemA, kStore), 1.0);
    QCOMPARE(stockOf(db, kItemA, 2), 3.0);
    QCOMPARE(
        db.scalar(QStringLiteral("select fAmt from InvStorage where fItemID = ? and fStoreID = 2"), {kItemA})
            .toDouble(),
        7.5);
    form.close();
}

// Book figures read with all four keys, again for another batch; the count's
// rules; a stock-out between entry and confirm is asked about and the
// confirm still ends at the count.
void TestWarehouseWindows::stocktakingLineRules()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    receive(kItemA, 10, 25);
    auto& form = *new TfrmInvCheck; // frees itself when closed
    form.show();
    form.acNew->trigger();
    QCOMPARE(form.QMaster->value(QStringLiteral("fAdjustDate")).toString(),
             QDate::currentDate().toString(Qt::ISODate));
    form.acAddLineExecute();
    form.QDetail->setValue(QStringLiteral("fItemID"), kItemA);
    const auto figures = [&] {
        QStringList out;
        for (const char* c : {"fAccountQty", "fAccountAmount", "fFactQty", "fFactAmount", "fAdjustQty",
                              "fAdjustAmount", "fPriceCost", "fAmount"})
            out << QString::number(line(form, c).toDouble(), 'g', 10);
        return out.join(QLatin1Char(' '));
    };
    // Each step of the count, with what the line shows after it.
    const struct {
        const char* column;
        QVariant value;
        const char* after;
    } steps[] = {
        {"", QVariant(), "10 25 10 25 0 0 2.5 25"},
        {"fFactQty", 8, "10 25 8 25 -2 0 3.125 25"},
        {"fFactAmount", 20, "10 25 8 20 -2 -5 2.5 20"},
        {"fPriceCost", 2.4, "10 25 8 20 -2 -5 2.4 19.2"},
        // Another batch is another stock row: none here.
        {"fBatchNo", QStringLiteral("B1"), "0 0 0 0 0 0 2.4 0"},
        {"fBatchNo", QString(), "10 25 10 25 0 0 2.5 25"},
        // Counted at nothing: no value stays.
        {"fFactQty", 0, "10 25 0 0 -10 -25 2.5 0"},
        {"fFactQty", 8, "10 25 8 0 -2 -25 2.5 20"},
        {"fFactAmount", 20, "10 25 8 20 -2 -5 2.5 20"},
    };
    for (const auto& s : steps) {
        if (*s.column)
            form.QDetail->setValue(QString::fromLatin1(s.column), s.value);
        QVERIFY2(figures() == QLatin1String(s.after),
                 qPrintable(QStringLiteral("after %1 = %2: %3")
                                .arg(QLatin1String(s.column), s.value.toString(), figures())));
    }
    form.QDetail->post();
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = form.QMaster->value(QStringLiteral("fID")).toLongLong();

    // 3 go out meanwhile: the window names the line and asks; "No" confirms nothing.
    const BillKind out{QStringLiteral("InvStockout")};
    const BillUser u{session().gUserID, session().gUserName, session().gLoginDate, true};
    BillData b;
    b.header = {{QStringLiteral("fDate"), session().gLoginDate}, {QStringLiteral("fOperatorID"), u.id}};
    b.lines << QVariantMap{{QStringLiteral("fSeq"), 1},
                           {QStringLiteral("fItemID"), kItemA},
                           {QStringLiteral("fStoreID"), kStore},
                           {QStringLiteral("fUnitID"), line(form, "fUnitID")},
                           {QStringLiteral("fBatchNo"), QString()},
                           {QStringLiteral("fQty"), 3}};
    const SaveResult o = billservice::saveBill(db, out, b, u);
    billservice::setChecked(db, out, o.id, o.version, true, u, 1,
                            billservice::procedureAfterCheck(billservice::checkProcedureOf(out)));
    m_dialogs->shown.clear();
    m_dialogs->answers = {DlgButton::No};
    form.acSubmit->trigger();
    QVERIFY(!form.confirmed());
    QVERIFY2(m_dialogs->lastMessage().contains(QStringLiteral("第1行")),
             qPrintable(m_dialogs->lastMessage()));
    m_dialogs->answers = {DlgButton::Yes, DlgButton::Yes};
    form.acSubmit->trigger();
    QVERIFY2(form.confirmed(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    QCOMPARE(stockOf(db, kItemA, kStore), 8.0);
    QCOMPARE(db.scalar(QStringLiteral("select fAmt from InvStorage where fItemID = ? and fStoreID = ?"),
                       {kItemA, kStore})
                 .toDouble(),
             20.0);
    // The bill shows what was booked.
    QCOMPARE(db.scalar(QStringLiteral("select fAccountQty from InvCheckDet where fID = ?"), {id}).toDouble(),
             7.0);
    QCOMPARE(line(form, "fAdjustQty").toDouble(), 1.0);
    form.close();
}

// 24 in the base unit changed to unit 1 of 12 gives 2 at twelve times the
// price; choosing an item sets its unit without
// converting; a unit of size 0 changes nothing. The confirm names the user
// as person in charge.
void TestWarehouseWindows::lossAndGainUnitsPerLine()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    db.exec(QStringLiteral("update BasItem set fQtyX = 12, fQtyT = 0 where fID = ?"), {kItemA});
    db.exec(QStringLiteral("update BasItem set fQtyX = 0 where fID = ?"), {kItemC});
    // An item kept in cases of 12.
    db.exec(QStringLiteral("update BasItem set fUnitID = 1, fQtyX = 12 where fID = ?"), {kItemD});
    db.exec(QStringLiteral("delete from BasItemPrice where fItemID = ? and fType = 'PurPrice'"), {kItemD});
    db.exec(QStringLiteral("insert into BasItemPrice (fItemID, fType, fCpID, fUnitID, fPrice, fDate) "
                           "values (?, 'PurPrice', 0, 3, 30, '2026-01-01 00:00:00')"),
            {kItemD});
    auto& form = *new TfrmInvAssemble; // frees itself when closed
    form.show();
    form.acNew->trigger();
    struct Step {
        const char* column;
        QVariant value;
        double qty, price;
    };
    const struct {
        const char* name;
        int item;
        QList<Step> steps;
    } lines[] = {
        {"24 pieces to a case of 12", kItemA, {{"fUnitID", 1, 2, 12}, {"fUnitID", 3, 24, 1}}},
        {"unit 2 of size 0 and back", kItemA, {{"fUnitID", 2, 24, 1}, {"fUnitID", 3, 24, 1}}},
        // Choosing the item sets its unit (cases) and leaves the 24 as
        // typed; the price is the new item's purchase price (of any unit
        // when it has none in its own).
        {"an item in cases chosen on a line in pieces", kItemB, {{"fItemID", kItemD, 24, 30}}},
        {"a case of size 0", kItemC, {{"fUnitID", 1, 24, 1}}},
    };
    for (const auto& l : lines) {
        form.acAddLineExecute();
        form.QDetail->setValue(QStringLiteral("fItemID"), l.item);
        form.QDetail->setValue(QStringLiteral("sType"), QStringLiteral("入库"));
        form.QDetail->setValue(QStringLiteral("fQty"), 24);
        form.QDetail->setValue(QStringLiteral("fPrice"), 1);
        for (const Step& s : l.steps) {
            form.QDetail->setValue(QString::fromLatin1(s.column), s.value);
            QVERIFY2(line(form, "fQty").toDouble() == s.qty && line(form, "fPrice").toDouble() == s.price,
                     qPrintable(QStringLiteral("%1, %2 = %3: %4 at %5")
                                    .arg(QLatin1String(l.name), QLatin1String(s.column), s.value.toString())
                                    .arg(line(form, "fQty").toDouble())
                                    .arg(line(form, "fPrice").toDouble())));
            QCOMPARE(line(form, "fAmount").toDouble(), s.qty * s.price);
        }
        form.QDetail->post();
    }
    // A line without direction is not saved.
    form.acAddLineExecute();
    form.QDetail->setValue(QStringLiteral("fItemID"), kItemB);
    form.QDetail->setValue(QStringLiteral("fQty"), 1);
    form.QDetail->setValue(QStringLiteral("fType"), QString());
    form.QDetail->post();
    QVERIFY(!form.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("第5行没有选择方向(出库/入库)!"));
    form.QDetail->moveTo(4);
    form.QDetail->edit();
    form.QDetail->setValue(QStringLiteral("sType"), QStringLiteral("入库"));
    form.QDetail->post();
    form.QMaster->setValue(QStringLiteral("fOperatorID"), 0);
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    const qint64 id = form.QMaster->value(QStringLiteral("fID")).toLongLong();
    m_dialogs->answers = {DlgButton::Yes};
    form.acSubmitExecute();
    QVERIFY2(form.confirmed(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    QCOMPARE(db.scalar(QStringLiteral("select fOperatorID from InvAssembleMas where fID = ?"), {id}).toInt(),
             session().gUserID);
    QCOMPARE(form.QMaster->value(QStringLiteral("fOperatorID")).toInt(), session().gUserID);
    form.close();
}

// A BOM of A (2 per unit) and B (0.5): for a batch of 10 the issue gets
// lines of 20 and 5 with unit, store and standard, in the window until the
// save; the batch box sets the BOM lines alone, the same however often.
void TestWarehouseWindows::issueBomLinesForTheBatch()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    const int product = db.scalar(QStringLiteral("select min(fID) from BasItem where fIsBom = 1")).toInt();
    db.exec(QStringLiteral("delete from BasBom where fParentID = ?"), {product});
    db.exec(QStringLiteral("insert into BasBom (fParentID, fPartID, fQty) values (?, ?, 2), (?, ?, 0.5)"),
            {product, kItemA, product, kItemB});
    auto& form = *new TfrmInvItemtake; // frees itself when closed
    form.show();
    form.acNew->trigger();
    QVERIFY(form.dbcIsbom->isEnabled());
    form.QMaster->setValue(QStringLiteral("fIsbom"), 1);
    form.QMaster->setValue(QStringLiteral("fQty"), 10);
    form.QMaster->setValue(QStringLiteral("fItemID"), product);
    // What the BOM import hands over when no part is selected: all of them.
    form.addBomLines(bom::components(db, product));
    form.acAddLineExecute();
    form.QDetail->setValue(QStringLiteral("fItemID"), kItemC);
    form.QDetail->setValue(QStringLiteral("fQty"), 7);
    form.QDetail->post();
    const auto quantities = [&] {
        QStringList out;
        for (int r = 0; r < form.QDetail->recordCount(); ++r)
            out << QStringLiteral("%1:%2")
                       .arg(form.QDetail->valueAt(r, QStringLiteral("fItemID")).toInt())
                       .arg(form.QDetail->valueAt(r, QStringLiteral("fQty")).toDouble());
        return out.join(QLatin1Char(' '));
    };
    const QString a = QString::number(kItemA), b = QString::number(kItemB), c = QString::number(kItemC);
    QCOMPARE(quantities(), QStringLiteral("%1:20 %2:5 %3:7").arg(a, b, c));
    QCOMPARE(form.QDetail->valueAt(0, QStringLiteral("fQtyStandard")).toDouble(), 2.0);
    QCOMPARE(form.QDetail->valueAt(1, QStringLiteral("fUnitID")),
             db.scalar(QStringLiteral("select fUnitID from BasItem where fID = ?"), {kItemB}));
    QCOMPARE(form.QDetail->valueAt(1, QStringLiteral("fStoreID")).toInt(), kStore);
    QVERIFY(!db.hasRows(QStringLiteral("select 1 from InvItemtakeDet where fItemID = ?"), {kItemA}));
    const struct {
        double batch;
        const char* quantities;
    } batches[] = {
        {4, "%1:8 %2:2 %3:7"}, {4, "%1:8 %2:2 %3:7"}, {0, "%1:2 %2:0.5 %3:7"}, {10, "%1:20 %2:5 %3:7"}};
    for (const auto& s : batches) {
        form.QMaster->setValue(QStringLiteral("fQty"), s.batch);
        form.applyBatch();
        QCOMPARE(quantities(), QString::fromLatin1(s.quantities).arg(a, b, c));
    }
    // What refuses the save, in its order.
    form.QMaster->setValue(QStringLiteral("fDeptID"), QVariant());
    QVERIFY(!form.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("领料部门不能为空"));
    form.QMaster->setValue(QStringLiteral("fDeptID"), 1);
    QVERIFY(!form.acSaveExecute());
    QCOMPARE(m_dialogs->lastMessage(), QStringLiteral("领料人不能为空！"));
    form.QMaster->setValue(QStringLiteral("fWHMID"),
                           db.scalar(QStringLiteral("select min(fID) from vStorageManager")));
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    QCOMPARE(db.rows(QStringLiteral("select fItemID, fQtyStandard, fQty from InvItemtakeDet where fID = ? "
                                    "order by fSeq"),
                     {form.QMaster->value(QStringLiteral("fID"))})
                 .size(),
             3);
    // Numbered, the BOM choice is fixed.
    form.acModifyExecute();
    QVERIFY(!form.dbcIsbom->isEnabled());
    form.acCancelExecute();
    form.close();
}

void TestWarehouseWindows::screenshots()
{
    const QString dir = qEnvironmentVariable("SUANPAN_STOCK_SHOTS");
    if (dir.isEmpty())
        QSKIP("SUANPAN_STOCK_SHOTS not set");
    prepare(QStringLiteral("sqlite"));
    // The demo's transfer and stocktaking, each with its lines.
    const struct {
        TfrmBillBase* form;
        const char* no;
        const char* file;
    } shots[] = {
        {new TfrmInvTransfer, "select min(fNo) from InvTransferMas", "transfer-window.png"},
        {new TfrmInvCheck, "select min(fNo) from InvCheckMas", "stocktaking-window.png"},
    };
    for (const auto& s : shots) {
        session().gOpenArg = GetSqlValue(QString::fromLatin1(s.no));
        s.form->resize(1150, 560);
        s.form->show();
        s.form->acRefreshExecute();
        QCoreApplication::processEvents();
        QVERIFY(s.form->QDetail->recordCount() > 0);
        QVERIFY(s.form->grab().save(QDir(dir).filePath(QString::fromLatin1(s.file))));
        s.form->close();
    }
}

QTEST_MAIN(TestWarehouseWindows)
#include "tst_warehousewindows.moc"
