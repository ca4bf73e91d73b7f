// The server side of the purchase request, order and contract: the last
// purchase prices their confirms record and restore, the contract a
// confirmed receipt draws from, the payables view and the demo bills.
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "accountdb/LastPrices.h"
#include "accountdb/Procedures.h"
#include "tests/support/TestDb.h"

#include <QtTest>

using namespace sp;
using namespace sp::test;

namespace {

const BillUser kBuyer{1, QStringLiteral("Admin"), QStringLiteral("2026-05-10"), true};
const BillKind kOrder{QStringLiteral("PurOrder")};
const BillKind kContract{QStringLiteral("PurContract")};
const BillKind kReceipt{QStringLiteral("PurOrderin")};
constexpr int kProvider = 11;

// Three items, two providers and a customer. Item 1 has a last price from
// provider 11 (with date, note and unit, all of which must come back); item 2
// only a quotation ("Pur"); item 3 nothing.
void makeBase(Database& db)
{
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (3, '个'), (4, '件')"));
    db.exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (1, '01', '原料仓')"));
    db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fUnitID, fStoreID) values "
                           "(1, 'A1', '电阻', 3, 1), (2, 'A2', '电容', 3, 1), (3, 'A3', '螺丝', 4, 1)"));
    db.exec(
        QStringLiteral("insert into BasCp (fID, fCp, fCode, fName) values "
                       "(11, 'P', 'P001', '甲厂'), (12, 'P', 'P002', '乙厂'), (13, 'C', 'C001', '丙公司')"));
    db.exec(QStringLiteral(
        "insert into BasItemPrice (fItemID, fType, fCpID, fPrice, fDate, fMemo, fUnitID) values "
        "(1, 'PurLastPrice', 11, 5.5, '2026-03-15 00:00:00', '手工', 4), "
        "(2, 'Pur', 11, 4.0, '2026-02-01 00:00:00', '', null), "
        "(1, 'PurLastPrice', 12, 5.1, '2026-03-15 00:00:00', '', 3)"));
}

struct PriceLine {
    int item;
    double price;
};

BillData purchaseBill(const BillKind& kind, const QList<PriceLine>& lines, int provider = kProvider,
                      const QString& date = QStringLiteral("2026-05-10 09:00:00"))
{
    const QString priceColumn = kind.billName == QLatin1String("PurContract") ? QStringLiteral("fPrePrice")
                                                                              : QStringLiteral("fPrice");
    BillData b;
    b.header = {{QStringLiteral("fDate"), date},
                {QStringLiteral("fCpID"), provider},
                {QStringLiteral("fOperatorID"), 1},
                {QStringLiteral("fCreatorID"), 1}};
    int seq = 0;
    for (const PriceLine& l : lines)
        b.lines << QVariantMap{{QStringLiteral("fSeq"), ++seq}, {QStringLiteral("fItemID"), l.item},
                               {QStringLiteral("fUnitID"), 3},  {QStringLiteral("fStoreID"), 1},
                               {QStringLiteral("fQty"), 10},    {priceColumn, l.price},
                               {QStringLiteral("fTaxRate"), 13}};
    return b;
}

struct Saved {
    qint64 id;
    qint64 version;
    QString no;
};

Saved save(Database& db, const BillKind& kind, const BillData& data)
{
    const SaveResult r = billservice::saveBill(db, kind, data, kBuyer);
    return {r.id, r.version, r.no};
}

// Confirms or un-confirms with the kind's registered procedure, as the
// windows and the command line do.
void check(Database& db, const BillKind& kind, Saved& bill, bool checked)
{
    bill.version =
        billservice::setChecked(db, kind, bill.id, bill.version, checked, kBuyer, 1,
                                billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
}

// Confirms a receipt without its own procedure: only its flag matters here.
// The bill service refuses to confirm a kind whose procedure is not provided,
// so until the receipt's own one is, a stand-in that books nothing is
// registered for these tests.
void flip(Database& db, const BillKind& kind, Saved& bill, bool checked)
{
    const QString proc = billservice::checkProcedureOf(kind);
    if (!proc.isEmpty() && !accountdb::procedureExists(proc)) {
        accountdb::ProcRegistry reg;
        reg.add(proc, [](Database&, const accountdb::ProcParams&) { return accountdb::ProcResult{}; });
    }
    bill.version = billservice::setChecked(db, kind, bill.id, bill.version, checked, kBuyer, 1);
}

QString refusal(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const BillError& e) {
        return e.message();
    }
    return {};
}

// Every column of every price row, in key order: what "exactly as before" means.
QList<QVariantList> priceTable(Database& db)
{
    return db.rows(QStringLiteral("select fID, fItemID, fType, fCpID, fPrice, fDate, fMemo, fUnitID "
                                  "from BasItemPrice order by fID"));
}

// What the windows read when an item is chosen (the provider's last price,
// else the quotation).
double purLastPrice(Database& db, int item, int provider = kProvider)
{
    for (const char* type : {"PurLastPrice", "Pur"}) {
        const double v = db.scalar(QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and "
                                                  "fCpID = ? and fType = ?"),
                                   {item, provider, QString::fromLatin1(type)})
                             .toDouble();
        if (v != 0)
            return v;
    }
    return 0;
}

int count(Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toInt();
}

} // namespace

class TestPurchaseDb : public QObject {
    Q_OBJECT
private slots:
    void confirmRecordsAndRestores_data() { addBackendColumn(), addBackendRows(); }
    void confirmRecordsAndRestores();
    void stackedConfirms_data();
    void stackedConfirms();
    void handEditOutlivesUnconfirm_data() { addBackendColumn(), addBackendRows(); }
    void handEditOutlivesUnconfirm();
    void salesLastPrices_data() { addBackendColumn(), addBackendRows(); }
    void salesLastPrices();
    void inUse_data();
    void inUse();
    void closedOrderStays_data() { addBackendColumn(), addBackendRows(); }
    void closedOrderStays();
    void payablesAndProviders_data() { addBackendColumn(), addBackendRows(); }
    void payablesAndProviders();
    void demoBillsConsistent_data() { addBackendColumn(), addBackendRows(); }
    void demoBillsConsistent();
};

void TestPurchaseDb::confirmRecordsAndRestores()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    const QList<QVariantList> before = priceTable(*db);

    // Item 1 twice: the last line's price is the last price; item 3 at 0 is
    // no price at all.
    Saved order = save(*db, kOrder, purchaseBill(kOrder, {{1, 6.6}, {2, 7.7}, {1, 6.8}, {3, 0}}));
    QCOMPARE(purLastPrice(*db, 1), 5.5);
    check(*db, kOrder, order, true);
    QCOMPARE(purLastPrice(*db, 1), 6.8);
    QCOMPARE(purLastPrice(*db, 2), 7.7); // a new row, before the quotation
    QCOMPARE(purLastPrice(*db, 3), 0.0);
    QCOMPARE(purLastPrice(*db, 1, 12), 5.1); // another provider's price stays
    const QList<QVariantList> row1 =
        db->rows(QStringLiteral("select fDate, fMemo, fUnitID from BasItemPrice where fItemID = 1 and fCpID "
                                "= 11 and fType = 'PurLastPrice'"));
    QCOMPARE(row1.size(), 1);
    QCOMPARE(row1.first().value(0).toString(), QStringLiteral("2026-05-10 09:00:00"));
    QCOMPARE(row1.first().value(1).toString(), order.no);
    QCOMPARE(row1.first().value(2).toInt(), 3);

    // Un-confirm: every column of every row as before, the created row gone.
    check(*db, kOrder, order, false);
    QCOMPARE(priceTable(*db), before);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from PurPriceLog")), 0);

    // A second round records the same again (nothing left over from the first).
    check(*db, kOrder, order, true);
    QCOMPARE(purLastPrice(*db, 1), 6.8);
    check(*db, kOrder, order, false);
    QCOMPARE(priceTable(*db), before);

    // The procedure called by hand on a bill in the other state records nothing.
    try {
        accountdb::callProcedure(*db, QStringLiteral("spPurOrder"),
                                 {{QStringLiteral("@ID"), order.id}, {QStringLiteral("@CheckFlag"), 1}});
        QFAIL("an unconfirmed order recorded prices");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("没有审核")), qPrintable(e.message()));
    }
    QCOMPARE(priceTable(*db), before);
}

void TestPurchaseDb::stackedConfirms_data()
{
    addBackendColumn();
    QTest::addColumn<bool>("earlierFirst");
    for (const QString& b : backends()) {
        QTest::newRow(qPrintable(b + QStringLiteral("/earlier un-confirmed first"))) << b << true;
        QTest::newRow(qPrintable(b + QStringLiteral("/later un-confirmed first"))) << b << false;
    }
}

// An order and then a contract of the same provider and items. The price
// stands for the latest confirm that is still confirmed; un-confirming the
// earlier bill first changes nothing, and whichever order the two go back
// in, the end is the table as it was, down to the row that did not exist.
void TestPurchaseDb::stackedConfirms()
{
    QFETCH(QString, backend);
    QFETCH(bool, earlierFirst);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    const QList<QVariantList> before = priceTable(*db);

    Saved order = save(*db, kOrder, purchaseBill(kOrder, {{1, 6.0}, {2, 7.0}}));
    Saved contract = save(*db, kContract, purchaseBill(kContract, {{1, 6.5}, {2, 7.5}}));
    check(*db, kOrder, order, true);
    check(*db, kContract, contract, true);
    QCOMPARE(purLastPrice(*db, 1), 6.5);
    QCOMPARE(purLastPrice(*db, 2), 7.5);

    if (earlierFirst) {
        check(*db, kOrder, order, false);
        QCOMPARE(purLastPrice(*db, 1), 6.5);
        QCOMPARE(purLastPrice(*db, 2), 7.5);
        check(*db, kContract, contract, false);
    } else {
        check(*db, kContract, contract, false);
        QCOMPARE(purLastPrice(*db, 1), 6.0);
        QCOMPARE(purLastPrice(*db, 2), 7.0);
        check(*db, kOrder, order, false);
    }
    QCOMPARE(priceTable(*db), before);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from PurPriceLog")), 0);
}

// A price typed in the item window after the confirm is newer than both the
// bill's and the one before it: un-confirming leaves it.
void TestPurchaseDb::handEditOutlivesUnconfirm()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    Saved order = save(*db, kOrder, purchaseBill(kOrder, {{1, 6.0}, {2, 7.0}}));
    check(*db, kOrder, order, true);
    db->exec(QStringLiteral("update BasItemPrice set fPrice = 9.9 where fItemID = 1 and fCpID = 11 "
                            "and fType = 'PurLastPrice'"));
    check(*db, kOrder, order, false);
    QCOMPARE(purLastPrice(*db, 1), 9.9);
    QCOMPARE(purLastPrice(*db, 2), 4.0); // the row the order created is gone, the quotation shows again
    QCOMPARE(count(*db, QStringLiteral("select count(*) from PurPriceLog")), 0);
}

// The same bookkeeping for another price type: sales orders keep the
// customers' "SalLastPrice". Two orders of one customer confirmed and
// un-confirmed in turn, with a purchase order of the same item confirmed in
// between: each step shows the latest confirmed price, the other types and
// partners are never touched, and the end is the table as it was.
void TestPurchaseDb::salesLastPrices()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    constexpr int kCustomer = 13;
    db->exec(
        QStringLiteral("insert into BasCp (fID, fCp, fCode, fName) values (14, 'C', 'C002', '丁公司');"));
    db->exec(QStringLiteral(
        "insert into BasItemPrice (fItemID, fType, fCpID, fPrice, fDate, fMemo, fUnitID) values "
        "(1, 'SalLastPrice', 13, 8.25, '2026-03-20 00:00:00', '旧价', 4), "
        "(2, 'SalLastPrice', 14, 9.0, '2026-03-20 00:00:00', '', 3)"));
    const QList<QVariantList> before = priceTable(*db);

    const BillKind salOrder{QStringLiteral("SalOrder")};
    auto salesOrder = [&](const QList<PriceLine>& lines) {
        BillData b = purchaseBill(kOrder, lines, kCustomer);
        return save(*db, salOrder, b);
    };
    const accountdb::LastPriceSpec spec{QStringLiteral("SalOrder"), QStringLiteral("SalLastPrice"),
                                        QStringLiteral("fPrice"), QStringLiteral("fCpID"),
                                        QStringLiteral("售价")};
    auto confirm = [&](const Saved& bill, bool checked) {
        db->transact([&] {
            db->exec(QStringLiteral("update SalOrderMas set fCheckFlag = ? where fID = ?"),
                     {checked ? 1 : 0, bill.id});
            accountdb::recordLastPrices(*db, spec, bill.id, checked);
        });
    };
    auto salPrice = [&](int item) {
        return db->scalar(QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and fCpID = ? "
                                         "and fType = 'SalLastPrice'"),
                          {item, kCustomer});
    };
    const Saved a = salesOrder({{1, 10.0}, {2, 11.0}});
    const Saved b = salesOrder({{1, 12.0}, {3, 13.0}});
    Saved purchase = save(*db, kOrder, purchaseBill(kOrder, {{1, 6.0}}));

    confirm(a, true);
    check(*db, kOrder, purchase, true);
    confirm(b, true);
    QCOMPARE(salPrice(1).toDouble(), 12.0);
    QCOMPARE(salPrice(2).toDouble(), 11.0);
    QCOMPARE(salPrice(3).toDouble(), 13.0);
    QCOMPARE(purLastPrice(*db, 1), 6.0);
    confirm(a, false); // b stands over a: nothing changes, b inherits what a found
    QCOMPARE(salPrice(1).toDouble(), 12.0);
    QVERIFY(salPrice(2).isNull());
    confirm(a, true); // now a stands over b
    QCOMPARE(salPrice(1).toDouble(), 10.0);
    check(*db, kOrder, purchase, false);
    confirm(b, false);
    QCOMPARE(salPrice(1).toDouble(), 10.0);
    QVERIFY(salPrice(3).isNull());
    confirm(a, false);
    QCOMPARE(priceTable(*db), before);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from PurPriceLog")), 0);

    // A call that does not match the bill's flag is refused in the price's own word.
    try {
        db->transact([&] { accountdb::recordLastPrices(*db, spec, a.id, true); });
        QFAIL("recorded the prices of an unconfirmed bill");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("不能记录售价")), qPrintable(e.message()));
    }
}

void TestPurchaseDb::inUse_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("bill");
    QTest::addColumn<bool>("byLine");
    for (const QString& b : backends()) {
        QTest::newRow(qPrintable(b + QStringLiteral("/receipt names the contract")))
            << b << QStringLiteral("PurContract") << false;
        QTest::newRow(qPrintable(b + QStringLiteral("/receipt line draws from the contract")))
            << b << QStringLiteral("PurContract") << true;
        QTest::newRow(qPrintable(b + QStringLiteral("/receipt line draws from the order")))
            << b << QStringLiteral("PurOrder") << true;
    }
}

// The refusal is made inside the writing transaction of the bill service, so
// the command line and any other caller meet it as the window does.
void TestPurchaseDb::inUse()
{
    QFETCH(QString, backend);
    QFETCH(QString, bill);
    QFETCH(bool, byLine);
    const BillKind kind{bill};
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    Saved source = save(*db, kind, purchaseBill(kind, {{1, 6.5}}));
    check(*db, kind, source, true);

    BillData receiptData = purchaseBill(kReceipt, {{1, 6.5}});
    if (byLine) {
        receiptData.lines[0].insert(QStringLiteral("fSrcNo"), source.no);
        receiptData.lines[0].insert(QStringLiteral("fSrcID"), source.id);
        receiptData.lines[0].insert(QStringLiteral("fSrcSeq"), 1);
    } else {
        receiptData.header.insert(QStringLiteral("fSourceNo"), source.no);
    }
    Saved receipt = save(*db, kReceipt, receiptData);

    // An unconfirmed receipt holds nothing back.
    check(*db, kind, source, false);
    check(*db, kind, source, true);

    flip(*db, kReceipt, receipt, true);
    QCOMPARE(refusal([&] { check(*db, kind, source, false); }),
             QStringLiteral("相关联 采购收货 已经审核,不能反审"));
    QCOMPARE(count(*db, QStringLiteral("select fCheckFlag from %1 where fID = ?").arg(kind.masterTable()),
                   {source.id}),
             1);
    QCOMPARE(purLastPrice(*db, 1), 6.5); // the prices stay recorded

    // A bill un-confirmed while the receipt was not yet confirmed can be
    // neither saved, confirmed nor deleted once it is.
    flip(*db, kReceipt, receipt, false);
    check(*db, kind, source, false);
    flip(*db, kReceipt, receipt, true);
    BillData changed = purchaseBill(kind, {{1, 1.0}});
    changed.id = source.id;
    changed.version = source.version;
    changed.header.insert(QStringLiteral("fNo"), QStringLiteral("HT-NEW"));
    QCOMPARE(refusal([&] { billservice::saveBill(*db, kind, changed, kBuyer); }),
             QStringLiteral("相关联 采购收货 已经审核,不能审核"));
    QCOMPARE(
        db->scalar(QStringLiteral("select fNo from %1 where fID = ?").arg(kind.masterTable()), {source.id})
            .toString(),
        source.no);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from %1 where fID = ?").arg(kind.detailTable()),
                   {source.id}),
             1);
    QCOMPARE(refusal([&] { check(*db, kind, source, true); }),
             QStringLiteral("相关联 采购收货 已经审核,不能审核"));
    QCOMPARE(refusal([&] { billservice::deleteBill(*db, kind, source.id, source.version, kBuyer); }),
             QStringLiteral("相关联 采购收货 已经审核,不能删除"));
    QCOMPARE(count(*db,
                   QStringLiteral("select count(*) from %1 where fID = ? and fCheckFlag = 0")
                       .arg(kind.masterTable()),
                   {source.id}),
             1);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from PurPriceLog")), 0);

    // Another bill of the same provider is not concerned.
    Saved other = save(*db, kind, purchaseBill(kind, {{2, 3.0}}));
    check(*db, kind, other, true);
    check(*db, kind, other, false);
}

// "审核" is disabled on a closed order in the window; the service refuses it
// to every other caller too.
void TestPurchaseDb::closedOrderStays()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    Saved order = save(*db, kOrder, purchaseBill(kOrder, {{1, 6.0}}));
    check(*db, kOrder, order, true);
    db->exec(QStringLiteral("update PurOrderMas set fFinishFlag = 1, fFinishDate = '2026-05-10', "
                            "fFinishUser = 'Admin' where fID = ?"),
             {order.id});
    QCOMPARE(refusal([&] { check(*db, kOrder, order, false); }), QStringLiteral("单据已经结单,不能反审"));
    QCOMPARE(purLastPrice(*db, 1), 6.0);
    QCOMPARE(count(*db, QStringLiteral("select fCheckFlag from PurOrderMas where fID = ?"), {order.id}), 1);
}

void TestPurchaseDb::payablesAndProviders()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    db->exec(QStringLiteral(
        "insert into PurApmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values "
        "(1, 'CF1', '2026-05-01 10:00:00', 11, 1000.5, 1), (2, 'CF2', '2026-05-02 10:00:00', 11, 70, 0), "
        "(3, 'CF3', '2026-05-03 10:00:00', 11, null, 1), (4, 'CF4', '2026-05-03 10:00:00', 12, 300, 1)"));
    db->exec(QStringLiteral("insert into CasPaymentMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values "
                            "(1, 'FK1', '2026-05-04 10:00:00', 11, 400.25, 1), "
                            "(2, 'FK2', '2026-05-05 10:00:00', 11, 50, 0), "
                            "(3, 'FK3', '2026-05-05 10:00:00', null, 99, 1)"));
    // The balance the purchase bills show when the provider is chosen.
    const QString balance =
        QStringLiteral("select sum(coalesce(fD,0))-sum(coalesce(fC,0)) from vPurApm where fCpID = ?");
    QCOMPARE(db->scalar(balance, {11}).toDouble(), 600.25);
    QCOMPARE(db->scalar(balance, {12}).toDouble(), 300.0);
    QCOMPARE(db->scalar(balance, {13}).isNull(), true); // no movements at all
    // One row per confirmed bill, dated, never a null amount; a payment
    // without provider is nobody's.
    const QList<QVariantList> rows = db->rows(
        QStringLiteral("select fBillName, fNo, fDate, fD, fC from vPurApm where fCpID = 11 order by fDate"));
    const QStringList expected{QStringLiteral("PurApm CF1 2026-05-01 10:00:00 1000.5 0"),
                               QStringLiteral("PurApm CF3 2026-05-03 10:00:00 0 0"),
                               QStringLiteral("CasPayment FK1 2026-05-04 10:00:00 0 400.25")};
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList& r = rows.at(i);
        QVERIFY(!r.value(3).isNull() && !r.value(4).isNull());
        QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString())
                     .arg(r.value(3).toDouble())
                     .arg(r.value(4).toDouble()),
                 expected.at(i));
    }
    QCOMPARE(count(*db, QStringLiteral("select count(*) from vPurApm")), 4);

    // Providers, and partners that are customer and provider at once; not
    // plain customers, not removed providers.
    db->exec(QStringLiteral("insert into BasCp (fID, fCp, fCode, fName, fIsComplex, fFlag) values "
                            "(14, 'C', 'C002', '丁公司', 1, ''), (15, 'P', 'P003', '戊厂', 0, 'X')"));
    QList<QVariantList> providers =
        db->rows(QStringLiteral("select fID from vBasProvider order by fCode, fID"));
    QCOMPARE(providers, (QList<QVariantList>{{14}, {11}, {12}}));
    const QList<QVariantList> columns =
        db->rows(QStringLiteral("select fID, fCode, fName, fAddress, fTel, fRelation, fMobile, fFax from "
                                "vBasProvider where fID = 11"));
    QCOMPARE(columns.size(), 1);
}

// The demo bills went through the bill service: the last price of every item
// of a confirmed order or contract is that of the latest confirm naming it,
// the log holds exactly the confirmed bills, and un-confirming all of them
// gives back the price table the demo had before its bills.
void TestPurchaseDb::demoBillsConsistent()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, true);

    QCOMPARE(count(*db, QStringLiteral("select count(*) from PurPlanMas")), 3);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from PurOrderMas")), 6);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from PurContractMas")), 3);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from PurOrderMas where fCheckFlag = 1")), 4);
    QCOMPARE(
        count(*db, QStringLiteral("select count(*) from PurOrderMas where fFinishFlag = 1 and fCheckFlag = 1 "
                                  "and fFinishUser <> ''")),
        1);
    // Header totals are the sums of the lines.
    for (const char* bill : {"PurOrder", "PurContract"})
        QCOMPARE(count(*db, QStringLiteral(
                                "select count(*) from %1Mas m where abs(m.fAmount - (select sum(d.fAmount) "
                                "from %1Det d where d.fID = m.fID)) > 0.000001")
                                .arg(QLatin1String(bill))),
                 0);

    // Each confirmed bill's item prices went into the log, no unconfirmed one's did.
    const QString billItems = QStringLiteral(
        "select 'PurOrder' as fBillName, m.fID, m.fCheckFlag, m.fCpID, d.fItemID from PurOrderMas m "
        "join PurOrderDet d on d.fID = m.fID where d.fPrice > 0 "
        "union select 'PurContract', m.fID, m.fCheckFlag, m.fCpID, d.fItemID from PurContractMas m "
        "join PurContractDet d on d.fID = m.fID where d.fPrePrice > 0");
    const QList<QVariantList> items = db->rows(billItems);
    QVERIFY(items.size() > 10);
    for (const QVariantList& r : items) {
        const int logged =
            count(*db,
                  QStringLiteral("select count(*) from PurPriceLog where fBillName = ? and fBillID = ? "
                                 "and fItemID = ? and fCpID = ?"),
                  {r.value(0), r.value(1), r.value(4), r.value(3)});
        QCOMPARE(logged, r.value(2).toInt());
    }
    // The price row shows the top of its stack, which is the confirmed
    // bill's own line price.
    QCOMPARE(count(*db, QStringLiteral(
                            "select count(*) from PurPriceLog l join BasItemPrice p on p.fID = l.fPriceID "
                            "where p.fPrice <> l.fPrice and not exists (select 1 from PurPriceLog n "
                            "where n.fPriceID = l.fPriceID and n.fID > l.fID)")),
             0);
    QVERIFY(count(*db, QStringLiteral(
                           "select count(*) from PurPriceLog l where exists (select 1 from PurPriceLog n "
                           "where n.fPriceID = l.fPriceID and n.fID > l.fID)")) >= 2);
    const QVariantList last =
        db->rows(QStringLiteral(
                     "select p.fPrice, d.fPrePrice from BasItemPrice p, PurContractDet d join PurContractMas "
                     "m on m.fID = d.fID "
                     "where m.fRemarks = '电容年度价' and p.fItemID = d.fItemID and p.fCpID = m.fCpID "
                     "and p.fType = 'PurLastPrice'"))
            .value(0);
    QCOMPARE(last.value(0).toDouble(), last.value(1).toDouble());

    // Going back bill by bill, some from under a later confirm, leaves the
    // demo's own last prices only (the closed order is reopened first).
    db->exec(QStringLiteral("update PurOrderMas set fFinishFlag = 0"));
    // The demo's receipts go back first: an order a confirmed receipt draws
    // on stays confirmed.
    for (const QVariantList& r : db->rows(QStringLiteral(
             "select fID, fVersion from PurOrderinMas where fCheckFlag = 1 order by fID desc"))) {
        Saved receipt{r.value(0).toLongLong(), r.value(1).toLongLong(), {}};
        check(*db, kReceipt, receipt, false);
    }
    const QList<QVariantList> confirmed = db->rows(QStringLiteral(
        "select 'PurOrder', fID, fVersion from PurOrderMas where fCheckFlag = 1 union all "
        "select 'PurContract', fID, fVersion from PurContractMas where fCheckFlag = 1 order by 2"));
    for (const QVariantList& r : confirmed) {
        Saved bill{r.value(1).toLongLong(), r.value(2).toLongLong(), {}};
        check(*db, BillKind{r.value(0).toString()}, bill, false);
    }
    QCOMPARE(count(*db, QStringLiteral("select count(*) from PurPriceLog")), 0);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from BasItemPrice where fType = 'PurLastPrice'")),
             count(*db, QStringLiteral("select count(*) from BasItem")));
    QCOMPARE(count(*db, QStringLiteral("select count(*) from BasItemPrice where fType = 'PurLastPrice' "
                                       "and (fMemo <> '' or fDate <> '2026-03-15 00:00:00')")),
             0);
}

QTEST_GUILESS_MAIN(TestPurchaseDb)
#include "tst_purchasedb.moc"
