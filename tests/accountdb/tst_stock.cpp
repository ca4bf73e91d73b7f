#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "accountdb/Procedures.h"
#include "accountdb/StepBatch.h"
#include "accountdb/StockMovement.h"
#include "platform/Decimal.h"
#include "tests/support/RoundTripProxy.h"
#include "tests/support/TestDb.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace sp;
using accountdb::callProcedure;

// Stock-in and stock-out bills booked into the stock tables through the bill
// service's confirm and un-confirm, as the bill windows and suanpan-cli do.
class TestStock : public QObject {
    Q_OBJECT
private slots:
    void receiptKeepsLineAmounts_data() { backends(); }
    void receiptKeepsLineAmounts();
    void unconfirmRestoresStockExactly_data() { backends(); }
    void unconfirmRestoresStockExactly();
    void movingAverageAndEmptying_data() { backends(); }
    void movingAverageAndEmptying();
    void negativeStockSummedPerRow_data() { backends(); }
    void negativeStockSummedPerRow();
    void confirmTwiceBooksOnce_data() { backends(); }
    void confirmTwiceBooksOnce();
    void recomputeEqualsBookings_data() { backends(); }
    void recomputeEqualsBookings();
    void ledgerOfBookings_data() { backends(); }
    void ledgerOfBookings();
    void statementsDoNotGrowWithLines_data() { backends(); }
    void statementsDoNotGrowWithLines();
    void valuationThroughZero_data() { backends(); }
    void valuationThroughZero();
    void averageOfWholeNumbers_data() { backends(); }
    void averageOfWholeNumbers();
    void calledByHandOnlyForTheBillsState_data() { backends(); }
    void calledByHandOnlyForTheBillsState();
    void twoLegTransferBookedAndReversed_data() { backends(); }
    void twoLegTransferBookedAndReversed();
    void upgradeKeepsMovementsAsFirstLegs_data() { backends(); }
    void upgradeKeepsMovementsAsFirstLegs();
    void refusedConfirmLeavesNothing_data();
    void refusedConfirmLeavesNothing();
    void batchRunsInOrderAndStops_data() { backends(); }
    void batchRunsInOrderAndStops();
    void confirmIsOneRoundTripOnPostgres();
    // Not per backend: one run books the same bills on both and compares.
    void bothBackendsBookAlike();

private:
    static void backends()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
};

namespace {

const BillKind kIn{QStringLiteral("InvStockin")};
const BillKind kOut{QStringLiteral("InvStockout")};

BillUser admin()
{
    return BillUser{1, QStringLiteral("系统管理员"), QStringLiteral("2026-05-01"), true};
}

// Two units, two stores, four items (item 4 keeps no stock).
void masterData(Database& db)
{
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (1, '箱'), (3, '个')"));
    db.exec(QStringLiteral(
        "insert into BasStore (fID, fCode, fName) values (1, '01', '总仓'), (2, '02', '分仓')"));
    db.exec(QStringLiteral("insert into BasItemType (fID, fCode, fName) values (1, '01', '五金')"));
    db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fTypeID, fUnitID, fStoreID, fPM) values "
                           "(1, '0101', '螺丝', 1, 3, 1, ''), (2, '0102', '螺母', 1, 3, 1, ''), "
                           "(3, '0103', '垫片', 1, 3, 1, ''), (4, '0104', '运费', 1, 3, 1, 'NOS')"));
}

void setNegative(Database& db, const char* value)
{
    db.exec(QStringLiteral("update admParam set fValue = ? where fCode = 'Negative'"),
            {QString::fromUtf8(value)});
}

struct Line {
    int item;
    int store;
    double qty;
    double price = 0;
    const char* batch = "";
    int unit = 3;
};

// Saves a bill through the bill service; line amounts as the bill window
// computes them (quantity x price to 6 decimals, halves to even).
qint64 saveBill(Database& db, const BillKind& kind, const QList<Line>& lines, const char* date = "2026-05-01")
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QString::fromLatin1(date)}, {QStringLiteral("fOperatorID"), 1}};
    int seq = 0;
    for (const Line& l : lines) {
        b.lines << QVariantMap{{QStringLiteral("fSeq"), ++seq},
                               {QStringLiteral("fItemID"), l.item},
                               {QStringLiteral("fStoreID"), l.store},
                               {QStringLiteral("fUnitID"), l.unit},
                               {QStringLiteral("fBatchNo"), QString::fromLatin1(l.batch)},
                               {QStringLiteral("fQty"), l.qty},
                               {QStringLiteral("fPriceCost"), l.price},
                               {QStringLiteral("fAmount"), roundTo(l.qty * l.price, 6)}};
    }
    return billservice::saveBill(db, kind, b, admin()).id;
}

qint64 versionOf(Database& db, const BillKind& kind, qint64 id)
{
    return db.scalar(QStringLiteral("select fVersion from %1 where fID = ?").arg(kind.masterTable()), {id})
        .toLongLong();
}

bool isChecked(Database& db, const BillKind& kind, qint64 id)
{
    return db.scalar(QStringLiteral("select fCheckFlag from %1 where fID = ?").arg(kind.masterTable()), {id})
               .toInt() != 0;
}

void setChecked(Database& db, const BillKind& kind, qint64 id, bool checked)
{
    billservice::setChecked(db, kind, id, versionOf(db, kind, id), checked, admin(), 1,
                            billservice::procedureAfterCheck(QStringLiteral("sp") + kind.billName));
}

// Every stock row with its numbers as exact as the driver hands them over,
// so a difference in the last bit of a double shows.
QStringList stock(Database& db)
{
    QStringList out;
    for (const QVariantList& r :
         db.rows(QStringLiteral("select fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt from InvStorage "
                                "order by fItemID, fStoreID, fUnitID, fBatchNo")))
        out << QStringLiteral("%1/%2/%3/%4 %5 %6")
                   .arg(r.at(0).toInt())
                   .arg(r.at(1).toInt())
                   .arg(r.at(2).toInt())
                   .arg(r.at(3).toString(), QString::number(r.at(4).toDouble(), 'g', 17),
                        QString::number(r.at(5).toDouble(), 'g', 17));
    return out;
}

QString row(const char* key, double qty, double amt)
{
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(key), QString::number(qty, 'g', 17), QString::number(amt, 'g', 17));
}

QList<QVariantList> movements(Database& db, const BillKind& kind, qint64 id)
{
    return db.rows(QStringLiteral("select fSeq, fQtyIn, fQtyOut, fPrice, fAmtIn, fAmtOut from InvStorageIO "
                                  "where fBillName = ? and fBillID = ? order by fSeq"),
                   {kind.billName, id});
}

QStringList dump(Database& db, const QString& sql, const QVariantList& params = {});

struct Fixture {
    explicit Fixture(const QString& backend) : scratch(backend), db(scratch.connect())
    {
        accountdb::initialize(*db, false);
        masterData(*db);
    }
    test::ScratchDb scratch;
    std::unique_ptr<Database> db;
};

} // namespace

void TestStock::receiptKeepsLineAmounts()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    // 3 x 1.2345678 = 3.7037034 -> 3.703703; 0.5 x 0.0000050 = 0.0000025 -> 0.000002
    // and 1.5 x 0.0000050 = 0.0000075 -> 0.000008 (halves to even).
    const qint64 id = saveBill(db, kIn, {{1, 1, 3, 1.2345678}, {2, 1, 0.5, 0.000005}, {3, 1, 1.5, 0.000005}});
    QCOMPARE(db.scalar(QStringLiteral("select fAmount from InvStockinDet where fID = ? and fSeq = 1"), {id})
                 .toDouble(),
             3.703703);
    setChecked(db, kIn, id, true);
    QVERIFY(isChecked(db, kIn, id));
    QCOMPARE(stock(db), (QStringList{row("1/1/3/", 3, 3.703703), row("2/1/3/", 0.5, 0.000002),
                                     row("3/1/3/", 1.5, 0.000008)}));
    const auto io = movements(db, kIn, id);
    QCOMPARE(io.size(), 3);
    QCOMPARE(io.at(0).at(1).toDouble(), 3.0);
    QCOMPARE(io.at(0).at(3).toDouble(), 1.234568);
    QCOMPARE(io.at(0).at(4).toDouble(), 3.703703);
    QCOMPARE(io.at(2).at(4).toDouble(), 0.000008);
}

void TestStock::unconfirmRestoresStockExactly()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "是");
    // Stock with values that do not divide evenly.
    const qint64 opening =
        saveBill(db, kIn, {{1, 1, 3, 1.0 / 3}, {1, 2, 7, 2.2222227}, {2, 1, 0.333333, 9.99}});
    setChecked(db, kIn, opening, true);
    const QStringList before = stock(db);

    // An issue that splits one stock row over three lines, leaves one of them
    // below zero and touches a row that did not exist; then a receipt into a
    // new batch and an existing row. Un-confirmed in the other order.
    const qint64 out = saveBill(db, kOut, {{1, 1, 1}, {1, 2, 2.5}, {1, 1, 0.7}, {2, 1, 1}, {3, 2, 4}});
    const qint64 in = saveBill(db, kIn, {{1, 1, 2, 0.1111111, "B1"}, {1, 2, 1, 3.3333333}});
    setChecked(db, kOut, out, true);
    const QStringList afterOut = stock(db);
    QVERIFY(afterOut != before);
    setChecked(db, kIn, in, true);
    setChecked(db, kOut, out, false);
    setChecked(db, kIn, in, false);
    QCOMPARE(stock(db), before);
    QVERIFY(movements(db, kOut, out).isEmpty());
    QVERIFY(movements(db, kIn, in).isEmpty());

    // Confirmed again the issue books what it booked the first time.
    setChecked(db, kOut, out, true);
    QCOMPARE(stock(db), afterOut);
    setChecked(db, kOut, out, false);
    setChecked(db, kIn, opening, false);
    QCOMPARE(stock(db), QStringList{});
}

void TestStock::movingAverageAndEmptying()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    const qint64 in = saveBill(db, kIn, {{1, 1, 3, 1.2345678}, {1, 1, 2, 2}});
    setChecked(db, kIn, in, true); // 5 worth 7.703703

    const qint64 out1 = saveBill(db, kOut, {{1, 1, 2}});
    setChecked(db, kOut, out1, true);
    auto io = movements(db, kOut, out1);
    QCOMPARE(io.at(0).at(2).toDouble(), 2.0);
    QCOMPARE(io.at(0).at(3).toDouble(), 1.540741); // 7.703703 / 5
    QCOMPARE(io.at(0).at(5).toDouble(), 3.081481); // 7.703703 x 2 / 5
    QCOMPARE(stock(db), QStringList{row("1/1/3/", 3, 4.622222)});

    // Two lines that together empty the row take its whole value: the first
    // its share at the average, the last what remains.
    const qint64 out2 = saveBill(db, kOut, {{1, 1, 1}, {1, 1, 2}});
    setChecked(db, kOut, out2, true);
    io = movements(db, kOut, out2);
    QCOMPARE(io.at(0).at(5).toDouble(), 1.540741);
    QCOMPARE(io.at(1).at(5).toDouble(), 3.081481);
    QCOMPARE(stock(db), QStringList{});

    // A value without quantity is no stock: a row at quantity 0 holds value
    // 0, so the receipt's value goes out again as its adjustment (quantity 0,
    // leg -1) instead of staying on an empty row.
    setNegative(db, "是");
    const qint64 costOnly = saveBill(db, kIn, {{2, 1, 0, 0}});
    db.exec(QStringLiteral("update InvStockinDet set fAmount = 5 where fID = ?"), {costOnly});
    setChecked(db, kIn, costOnly, true);
    QCOMPARE(dump(db,
                  QStringLiteral("select fLeg, fQtyIn, fAmtIn, fAmtOut from InvStorageIO where fBillName = "
                                 "'InvStockin' and fBillID = ? order by fLeg"),
                  {costOnly}),
             (QStringList{QStringLiteral("-1 0 0 5"), QStringLiteral("1 0 5 0")}));
    QCOMPARE(stock(db), QStringList{});

    // An issue from a row at zero has no average to take: it is valued at
    // nothing instead of failing on a division by zero, and below zero
    // without value there is still none.
    const qint64 out3 = saveBill(db, kOut, {{2, 1, 0.0000001}, {2, 1, 1}});
    setChecked(db, kOut, out3, true);
    io = movements(db, kOut, out3);
    QCOMPARE(io.at(0).at(2).toDouble(), 0.0); // below 6 decimals is nothing
    QCOMPARE(io.at(1).at(5).toDouble(), 0.0);
    QCOMPARE(stock(db), QStringList{row("2/1/3/", -1, 0)});
    const qint64 out4 = saveBill(db, kOut, {{2, 1, 1}});
    setChecked(db, kOut, out4, true);
    QCOMPARE(movements(db, kOut, out4).at(0).at(5).toDouble(), 0.0);
    QCOMPARE(stock(db), QStringList{row("2/1/3/", -2, 0)});
}

void TestStock::negativeStockSummedPerRow()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "否");
    const qint64 in = saveBill(db, kIn, {{1, 1, 5, 2}, {2, 2, 1, 1}});
    setChecked(db, kIn, in, true);
    const QStringList before = stock(db);

    // Each line alone fits the stock of 5; together they do not. The issue is
    // tested inside the confirm, with no test of the stock before it.
    const qint64 out = saveBill(db, kOut, {{1, 1, 3}, {2, 2, 1}, {1, 1, 3}});
    const qint64 saved = versionOf(db, kOut, out);
    try {
        setChecked(db, kOut, out, true);
        QFAIL("the issue was booked");
    } catch (const BillError& e) {
        QCOMPARE(e.kind(), BillError::ProcedureFailed);
        QVERIFY2(e.message().contains(QStringLiteral("负库存")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("0101")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("总仓")), qPrintable(e.message()));
    }
    // Nothing of the confirm stayed: flag, version, stock, movements, audit.
    QVERIFY(!isChecked(db, kOut, out));
    QCOMPARE(versionOf(db, kOut, out), saved);
    QCOMPARE(stock(db), before);
    QVERIFY(movements(db, kOut, out).isEmpty());
    QVERIFY(!db.hasRows(
        QStringLiteral("select 1 from admAuditLog where fKind = 'InvStockout' and fAction = '审核'")));

    // Items that keep no stock are left out of the test; the row that does
    // fit goes through.
    const qint64 fee = saveBill(db, kOut, {{4, 1, 10}, {1, 1, 5}});
    setChecked(db, kOut, fee, true);
    QCOMPARE(stock(db), (QStringList{row("2/2/3/", 1, 1), row("4/1/3/", -10, 0)}));

    // Un-confirming the receipt would take away goods already issued; the
    // message says it is the un-confirm.
    try {
        setChecked(db, kIn, in, false);
        QFAIL("the receipt was un-confirmed into negative stock");
    } catch (const BillError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("本单反审后会出现负库存!")), qPrintable(e.message()));
    }
    QVERIFY(isChecked(db, kIn, in));

    // A row already below zero does not stop a receipt into it.
    const qint64 more = saveBill(db, kIn, {{4, 1, 3, 1}});
    setChecked(db, kIn, more, true);

    // Allowed, the same issue books: the emptied row goes below zero at no
    // value (there is no average of nothing) and the other row empties.
    setNegative(db, "是");
    setChecked(db, kOut, out, true);
    QCOMPARE(stock(db), (QStringList{row("1/1/3/", -6, 0), row("4/1/3/", -7, 3)}));

    // A line that names no store cannot be booked.
    const qint64 bad = saveBill(db, kIn, {{1, 1, 1, 1}, {2, 1, 1, 1}});
    db.exec(QStringLiteral("update InvStockinDet set fStoreID = null where fID = ? and fSeq = 2"), {bad});
    try {
        setChecked(db, kIn, bad, true);
        QFAIL("a line without store was booked");
    } catch (const BillError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("第2行")), qPrintable(e.message()));
    }
    QVERIFY(!isChecked(db, kIn, bad));
}

void TestStock::confirmTwiceBooksOnce()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    auto other = f.scratch.connect();
    const qint64 in = saveBill(db, kIn, {{1, 1, 4, 1.5}});
    // Both users see the unconfirmed bill at the same version.
    const qint64 seen = versionOf(db, kIn, in);
    const auto procedure = billservice::procedureAfterCheck(QStringLiteral("spInvStockin"));
    billservice::setChecked(db, kIn, in, seen, true, admin(), 1, procedure);
    try {
        billservice::setChecked(*other, kIn, in, seen, true, admin(), 1, procedure);
        QFAIL("confirmed twice");
    } catch (const BillError& e) {
        QCOMPARE(e.kind(), BillError::Confirmed);
    }
    QCOMPARE(stock(db), QStringList{row("1/1/3/", 4, 6)});

    // Called directly a second time, the procedure refuses instead of booking again.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             callProcedure(*other, QStringLiteral("spInvStockin"),
                                           {{QStringLiteral("@ID"), in}, {QStringLiteral("@CheckFlag"), 1}}));
    QCOMPARE(stock(db), QStringList{row("1/1/3/", 4, 6)});

    // The same for the un-confirm.
    const qint64 now = versionOf(db, kIn, in);
    billservice::setChecked(*other, kIn, in, now, false, admin(), 1, procedure);
    try {
        billservice::setChecked(db, kIn, in, now, false, admin(), 1, procedure);
        QFAIL("un-confirmed twice");
    } catch (const BillError& e) {
        QCOMPARE(e.kind(), BillError::NotConfirmed);
    }
    QCOMPARE(stock(db), QStringList{});
}

void TestStock::recomputeEqualsBookings()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "是");
    QRandomGenerator rng(20260501);
    const char* const batches[] = {"", "", "B1", "B2"};
    struct Bill {
        BillKind kind;
        qint64 id;
        bool checked = false;
    };
    QList<Bill> bills;
    for (int b = 0; b < 16; ++b) {
        QList<Line> lines;
        const int n = 1 + rng.bounded(6);
        for (int i = 0; i < n; ++i) {
            // Quantities and prices with up to 7 decimals, so that rounding
            // and averages leave long fractions.
            lines << Line{1 + rng.bounded(3), 1 + rng.bounded(2), 1 + rng.bounded(9999999) / 1e6,
                          rng.bounded(100000000) / 1e7, batches[rng.bounded(4)]};
        }
        const BillKind& kind = b % 3 == 2 ? kOut : kIn;
        bills << Bill{kind, saveBill(db, kind, lines)};
    }
    for (int step = 0; step < 80; ++step) {
        Bill& b = bills[rng.bounded(qsizetype(bills.size()))];
        setChecked(db, b.kind, b.id, !b.checked);
        b.checked = !b.checked;
    }
    const QStringList booked = stock(db);
    QVERIFY(!booked.isEmpty());
    // Every stock row is the sum of its movement rows.
    QCOMPARE(db.rows(QStringLiteral(
                         "select count(*) from InvStorage s where abs(s.fQty - (select sum(fQtyIn - fQtyOut) "
                         "from InvStorageIO io where io.fItemID = s.fItemID and io.fStoreID = s.fStoreID and "
                         "io.fUnitID = s.fUnitID and io.fBatchNo = s.fBatchNo)) > 0.0000005"))
                 .first()
                 .first()
                 .toInt(),
             0);
    callProcedure(db, QStringLiteral("SppStorage"), {});
    QCOMPARE(stock(db), booked);
    // Even from nothing.
    db.exec(QStringLiteral("delete from InvStorage"));
    callProcedure(db, QStringLiteral("SppStorage"), {});
    QCOMPARE(stock(db), booked);
    // And the bookings go on from the recomputed rows as from their own.
    for (Bill& b : bills)
        if (b.checked)
            setChecked(db, b.kind, b.id, false);
    QCOMPARE(stock(db), QStringList{});
}

void TestStock::ledgerOfBookings()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    const qint64 in1 = saveBill(db, kIn, {{1, 1, 10, 2}, {1, 2, 50, 1}}, "2026-01-05 09:00:00");
    const qint64 out1 = saveBill(db, kOut, {{1, 1, 3}}, "2026-02-01 10:00:00");
    const qint64 in2 = saveBill(db, kIn, {{1, 1, 5, 3.1}}, "2026-02-03 11:00:00");
    const qint64 out2 = saveBill(db, kOut, {{1, 1, 12}}, "2026-03-01 08:00:00");
    const QList<std::pair<BillKind, qint64>> bills{{kIn, in1}, {kOut, out1}, {kIn, in2}, {kOut, out2}};
    for (const auto& [kind, id] : bills)
        setChecked(db, kind, id, true);
    callProcedure(db, QStringLiteral("RptItemStoreIO"),
                  {{QStringLiteral("@ItemID"), 1},
                   {QStringLiteral("@StoreID"), 1},
                   {QStringLiteral("@BegDate"), QStringLiteral("20260201")},
                   {QStringLiteral("@EndDate"), QStringLiteral("20260228")}});
    const auto rows =
        db.rows(QStringLiteral("select fSeq, fDate, fQtyIn, fQtyOut, fQtyBal, fAmount from "
                               "TempItemStoreIO where fItemID = 1 and fStoreID = 1 order by fSeq"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).at(4).toDouble(), 10.0); // carried in
    QCOMPARE(rows.at(0).at(5).toDouble(), 20.0);
    QCOMPARE(rows.at(1).at(1).toString(), QStringLiteral("2026-02-01"));
    QCOMPARE(rows.at(1).at(3).toDouble(), 3.0);
    QCOMPARE(rows.at(1).at(4).toDouble(), 7.0);
    QCOMPARE(rows.at(1).at(5).toDouble(), 6.0); // at the average of 2
    QCOMPARE(rows.at(2).at(2).toDouble(), 5.0);
    QCOMPARE(rows.at(2).at(4).toDouble(), 12.0);
    QCOMPARE(rows.at(2).at(5).toDouble(), 15.5);

    // An un-confirmed bill leaves the ledger.
    setChecked(db, kOut, out2, false);
    setChecked(db, kOut, out1, false);
    callProcedure(db, QStringLiteral("RptItemStoreIO"),
                  {{QStringLiteral("@ItemID"), 1},
                   {QStringLiteral("@StoreID"), 1},
                   {QStringLiteral("@BegDate"), QStringLiteral("20260201")},
                   {QStringLiteral("@EndDate"), QStringLiteral("20260228")}});
    const auto after = db.rows(QStringLiteral("select fQtyBal from TempItemStoreIO where fItemID = 1 and "
                                              "fStoreID = 1 order by fSeq"));
    QCOMPARE(after.size(), 2);
    QCOMPARE(after.at(1).at(0).toDouble(), 15.0);
}

void TestStock::statementsDoNotGrowWithLines()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "是");
    QList<quint64> counts;
    for (int n : {1, 20, 200}) {
        QList<Line> lines;
        for (int i = 0; i < n; ++i)
            lines << Line{1 + i % 3, 1 + i % 2, 1.5, 2.25, i % 5 == 0 ? "B1" : ""};
        for (const BillKind& kind : {kIn, kOut}) {
            const qint64 id = saveBill(db, kind, lines);
            for (bool checked : {true, false}) {
                const qint64 version = versionOf(db, kind, id);
                const quint64 before = db.statementsSent();
                billservice::setChecked(
                    db, kind, id, version, checked, admin(), 1,
                    billservice::procedureAfterCheck(QStringLiteral("sp") + kind.billName));
                counts << db.statementsSent() - before;
            }
        }
    }
    // Receipt confirm, receipt un-confirm, issue confirm, issue un-confirm.
    for (int i = 4; i < counts.size(); ++i)
        QCOMPARE(counts.at(i), counts.at(i % 4));
}

namespace {

// Rows as texts, numbers as exact decimals to 6 places, so that SQLite's
// doubles and PostgreSQL's numerics compare by value.
QStringList dump(Database& db, const QString& sql, const QVariantList& params)
{
    QStringList out;
    for (const QVariantList& r : db.rows(sql, params)) {
        QStringList cells;
        for (const QVariant& v : r) {
            try {
                cells << Decimal::fromVariant(v).rounded(6).toString();
            } catch (const std::exception&) {
                cells << v.toString();
            }
        }
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

// Every movement row the bookings wrote (bill by its number, so that the keys
// each backend hands out do not matter) and every stock row.
QStringList ledger(Database& db)
{
    return dump(db, QStringLiteral("select 'n:' || fNo, fSeq, fLeg, fItemID, fStoreID, fUnitID, "
                                   "'b:' || fBatchNo, fQtyIn, fQtyOut, fPrice, fAmtIn, fAmtOut "
                                   "from InvStorageIO order by fNo, fSeq, fLeg")) +
           dump(db, QStringLiteral("select fItemID, fStoreID, fUnitID, 'b:' || fBatchNo, fQty, fAmt "
                                   "from InvStorage order by fItemID, fStoreID, fUnitID, fBatchNo"));
}

// Sum of the value adjustments (legs below 1) a bill booked, positive when
// value went out.
QString adjustment(Database& db, const BillKind& kind, qint64 id)
{
    return Decimal::fromVariant(db.scalar(QStringLiteral("select coalesce(sum(fAmtOut - fAmtIn), 0) from "
                                                         "InvStorageIO where fBillName = ? and fBillID = ? "
                                                         "and fLeg < 1"),
                                          {kind.billName, id}))
        .rounded(6)
        .toString();
}

QString issued(Database& db, const BillKind& kind, qint64 id)
{
    return Decimal::fromVariant(db.scalar(QStringLiteral("select coalesce(sum(fAmtOut), 0) from InvStorageIO "
                                                         "where fBillName = ? and fBillID = ? and fLeg >= 1"),
                                          {kind.billName, id}))
        .rounded(6)
        .toString();
}

QString stockRow(Database& db, int item, int store)
{
    const QStringList r = dump(db,
                               QStringLiteral("select fQty, fAmt from InvStorage where fItemID = ? and "
                                              "fStoreID = ? and fUnitID = 3 and fBatchNo = ''"),
                               {item, store});
    return r.isEmpty() ? QStringLiteral("-") : r.first();
}

} // namespace

void TestStock::valuationThroughZero()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "是");
    // One stock row; after each bill: the row (quantity value, "-" when gone),
    // what the bill's issue took out, and its value adjustment (out positive).
    const struct {
        const char* what;
        bool in;
        double qty, price;
        const char* row;
        const char* issuedValue;
        const char* adjusted;
    } steps[] = {
        // Every unit bought at 10: the overdrawn units go at the last average,
        // so the row comes back to 0 worth 0 and the next issue is at 10.
        {"2 in at 10", true, 2, 10, "2 20", "0", "0"},
        {"5 out, 3 beyond the stock", false, 5, 0, "-3 -30", "50", "0"},
        {"3 in at 10 back to zero", true, 3, 10, "-", "0", "0"},
        {"5 in at 10", true, 5, 10, "5 50", "0", "0"},
        {"5 out at 10", false, 5, 0, "-", "50", "0"},
        // From an empty row there is no average: out at nothing; the value the
        // receipts bring until the row is back at zero goes out as adjustment.
        {"3 out of nothing", false, 3, 0, "-3 0", "0", "0"},
        {"1 in at 12, still below", true, 1, 12, "-2 12", "0", "0"},
        {"2 in at 12 back to zero", true, 2, 12, "-", "0", "36"},
        // Crossing zero: the units left hold what the receipt cost per unit.
        {"4 in at 10", true, 4, 10, "4 40", "0", "0"},
        {"6 out", false, 6, 0, "-2 -20", "60", "0"},
        {"5 in at 13 across zero", true, 5, 13, "3 39", "0", "6"},
        {"3 out empties it", false, 3, 0, "-", "39", "0"},
    };
    QList<std::pair<BillKind, qint64>> booked;
    QStringList before;
    for (const auto& step : steps) {
        const BillKind& kind = step.in ? kIn : kOut;
        before << stockRow(db, 1, 1);
        const qint64 id = saveBill(db, kind, {{1, 1, step.qty, step.price}});
        setChecked(db, kind, id, true);
        booked << std::pair{kind, id};
        const QString what = QString::fromUtf8(step.what);
        QCOMPARE(what + QLatin1Char(' ') + stockRow(db, 1, 1),
                 what + QLatin1Char(' ') + QLatin1String(step.row));
        QCOMPARE(what + QLatin1Char(' ') + issued(db, kind, id),
                 what + QLatin1Char(' ') + QLatin1String(step.issuedValue));
        QCOMPARE(what + QLatin1Char(' ') + adjustment(db, kind, id),
                 what + QLatin1Char(' ') + QLatin1String(step.adjusted));
    }
    // The ledger shows the adjustments as rows of their own.
    callProcedure(db, QStringLiteral("RptItemStoreIO"),
                  {{QStringLiteral("@ItemID"), 1},
                   {QStringLiteral("@StoreID"), 1},
                   {QStringLiteral("@BegDate"), QStringLiteral("20260101")},
                   {QStringLiteral("@EndDate"), QStringLiteral("20261231")}});
    QCOMPARE(
        db.scalar(QStringLiteral("select count(*) from TempItemStoreIO where fSeq > 0 and fQtyIn = 0 and "
                                 "fQtyOut = 0 and fAmount <> 0"))
            .toInt(),
        2);
    // Un-confirmed from the last, each step gives back exactly the row it found.
    for (qsizetype i = booked.size() - 1; i >= 0; --i) {
        setChecked(db, booked.at(i).first, booked.at(i).second, false);
        QCOMPARE(QString::fromUtf8(steps[i].what) + QLatin1Char(' ') + stockRow(db, 1, 1),
                 QString::fromUtf8(steps[i].what) + QLatin1Char(' ') + before.at(i));
    }
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from InvStorageIO")).toInt(), 0);
}

void TestStock::averageOfWholeNumbers()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    // 3 units worth exactly 20: SQLite keeps both as whole numbers, and the
    // average must not be 20 / 3 = 6 there.
    const qint64 in = saveBill(db, kIn, {{1, 1, 3, 0}});
    db.exec(QStringLiteral("update InvStockinDet set fAmount = 20 where fID = ?"), {in});
    setChecked(db, kIn, in, true);
    const qint64 out = saveBill(db, kOut, {{1, 1, 1}});
    setChecked(db, kOut, out, true);
    QCOMPARE(dump(db,
                  QStringLiteral("select fQtyOut, fPrice, fAmtOut from InvStorageIO where fBillName = "
                                 "'InvStockout' and fBillID = ?"),
                  {out}),
             QStringList{QStringLiteral("1 6.666667 6.666667")});
    QCOMPARE(stockRow(db, 1, 1), QStringLiteral("2 13.333333"));
}

void TestStock::calledByHandOnlyForTheBillsState()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    auto call = [&](const char* procedure, qint64 id, int flag) {
        callProcedure(db, QString::fromLatin1(procedure),
                      {{QStringLiteral("@ID"), id}, {QStringLiteral("@CheckFlag"), flag}});
    };
    const qint64 in = saveBill(db, kIn, {{1, 1, 4, 1.5}});
    const qint64 out = saveBill(db, kOut, {{1, 1, 1}});
    // Booking a bill that is not confirmed, as `suanpan-cli call` would.
    for (const auto& [procedure, id] : {std::pair{"spInvStockin", in}, std::pair{"spInvStockout", out}}) {
        try {
            call(procedure, id, 1);
            QFAIL("an unconfirmed bill was booked");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::Refused);
            QVERIFY2(e.message().contains(QStringLiteral("没有审核")), qPrintable(e.message()));
        }
    }
    QCOMPARE(stock(db), QStringList{});
    QVERIFY(!db.hasRows(QStringLiteral("select 1 from InvStorageIO")));

    // Un-booking one that is still confirmed, or booking it a second time.
    setChecked(db, kIn, in, true);
    try {
        call("spInvStockin", in, 0);
        QFAIL("a confirmed bill was reversed");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("仍是已审核")), qPrintable(e.message()));
    }
    try {
        call("spInvStockin", in, 1);
        QFAIL("a bill was booked twice");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("重复记账")), qPrintable(e.message()));
    }
    QCOMPARE(stock(db), QStringList{row("1/1/3/", 4, 6)});
    QCOMPARE(movements(db, kIn, in).size(), 1);
}

namespace {

// The transfer: each line leaves fStoreID at the moving average and enters
// fStoreInID with the value it took out.
const BillKind kTransfer{QStringLiteral("InvTransfer")};

} // namespace

void TestStock::twoLegTransferBookedAndReversed()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "否");
    const qint64 in = saveBill(db, kIn, {{1, 1, 3, 0}, {2, 1, 4, 2.5}, {2, 2, 1, 7}});
    db.exec(QStringLiteral("update InvStockinDet set fAmount = 20 where fID = ? and fSeq = 1"), {in});
    setChecked(db, kIn, in, true);
    const QStringList before = stock(db);

    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-02")}, {QStringLiteral("fOperatorID"), 1}};
    // Item 1: one unit from store 1 to 2. Item 2: two lines that together
    // empty store 1 into store 2, and one that sends store 2's unit the
    // other way. Each leg is valued at the average its issuing row had
    // before the bill, whatever else the bill brings into that row.
    const int lines[][4] = {{1, 1, 2, 1}, {2, 1, 2, 1}, {2, 1, 2, 3}, {2, 2, 1, 1}};
    int seq = 0;
    for (const auto& l : lines)
        b.lines << QVariantMap{{QStringLiteral("fSeq"), ++seq},        {QStringLiteral("fItemID"), l[0]},
                               {QStringLiteral("fStoreID"), l[1]},     {QStringLiteral("fStoreInID"), l[2]},
                               {QStringLiteral("fUnitID"), 3},         {QStringLiteral("fQty"), l[3]},
                               {QStringLiteral("fBatchNo"), QString()}};
    const qint64 id = billservice::saveBill(db, kTransfer, b, admin()).id;
    const auto procedure = billservice::procedureAfterCheck(billservice::checkProcedureOf(kTransfer));
    billservice::setChecked(db, kTransfer, id, versionOf(db, kTransfer, id), true, admin(), 1, procedure);

    // Each leg valued at the average its issuing row had before the bill;
    // the receiving leg carries what its line took out.
    QCOMPARE(
        dump(db,
             QStringLiteral("select fSeq, fLeg, fItemID, fStoreID, fQtyIn, fQtyOut, fPrice, fAmtIn, fAmtOut "
                            "from InvStorageIO where fBillName = 'InvTransfer' and fBillID = ? "
                            "order by fSeq, fLeg"),
             {id}),
        (QStringList{
            QStringLiteral("1 1 1 1 0 1 6.666667 0 6.666667"),
            QStringLiteral("1 2 1 2 1 0 6.666667 6.666667 0"),
            QStringLiteral("2 1 2 1 0 1 2.5 0 2.5"),
            QStringLiteral("2 2 2 2 1 0 2.5 2.5 0"),
            QStringLiteral("3 1 2 1 0 3 2.5 0 7.5"),
            QStringLiteral("3 2 2 2 3 0 2.5 7.5 0"),
            QStringLiteral("4 1 2 2 0 1 7 0 7"),
            QStringLiteral("4 2 2 1 1 0 7 7 0"),
        }));
    QCOMPARE(stock(db), (QStringList{row("1/1/3/", 2, 13.333333), row("1/2/3/", 1, 6.666667),
                                     row("2/1/3/", 1, 7), row("2/2/3/", 4, 10)}));

    // Goods that arrived by the transfer are issued; taking the transfer
    // back would leave store 2 below zero: refused with the un-confirm's word.
    const qint64 out = saveBill(db, kOut, {{1, 2, 1}});
    setChecked(db, kOut, out, true);
    try {
        billservice::setChecked(db, kTransfer, id, versionOf(db, kTransfer, id), false, admin(), 1,
                                procedure);
        QFAIL("the transfer was taken back into negative stock");
    } catch (const BillError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("本单反审后会出现负库存!")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("分仓")), qPrintable(e.message()));
    }
    setChecked(db, kOut, out, false);
    billservice::setChecked(db, kTransfer, id, versionOf(db, kTransfer, id), false, admin(), 1, procedure);
    QCOMPARE(stock(db), before);
    QVERIFY(!db.hasRows(QStringLiteral("select 1 from InvStorageIO where fBillName = 'InvTransfer'")));

    // Confirmed again it books the same legs.
    billservice::setChecked(db, kTransfer, id, versionOf(db, kTransfer, id), true, admin(), 1, procedure);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from InvStorageIO where fBillName = 'InvTransfer'"))
                 .toInt(),
             8);
}

void TestStock::upgradeKeepsMovementsAsFirstLegs()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    const qint64 in = saveBill(db, kIn, {{1, 1, 2, 5}});
    setChecked(db, kIn, in, true);
    // The database as the previous version left it: one movement row per
    // line, unique by bill and line.
    db.exec(QStringLiteral("drop index ux_InvStorageIO_leg"));
    db.exec(QStringLiteral("alter table InvStorageIO drop column fLeg"));
    db.exec(QStringLiteral(
        "create unique index ux_InvStorageIO_line on InvStorageIO (fBillName, fBillID, fSeq)"));
    db.exec(QStringLiteral("update admSchemaVersion set fVersion = 4"));
    accountdb::upgrade(db);
    QCOMPARE(accountdb::storedVersion(db), accountdb::schemaVersion());
    QCOMPARE(db.scalar(QStringLiteral("select fLeg from InvStorageIO where fBillID = ?"), {in}).toInt(), 1);

    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-02")}, {QStringLiteral("fOperatorID"), 1}};
    b.lines << QVariantMap{{QStringLiteral("fSeq"), 1},
                           {QStringLiteral("fItemID"), 1},
                           {QStringLiteral("fStoreID"), 1},
                           {QStringLiteral("fStoreInID"), 2},
                           {QStringLiteral("fUnitID"), 3},
                           {QStringLiteral("fQty"), 2},
                           {QStringLiteral("fBatchNo"), QString()}};
    const qint64 id = billservice::saveBill(db, kTransfer, b, admin()).id;
    billservice::setChecked(db, kTransfer, id, versionOf(db, kTransfer, id), true, admin(), 1,
                            billservice::procedureAfterCheck(billservice::checkProcedureOf(kTransfer)));
    QCOMPARE(stock(db), QStringList{row("1/2/3/", 2, 10)});
    // The bill is still booked once.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             callProcedure(db, QStringLiteral("spInvStockin"),
                                           {{QStringLiteral("@ID"), in}, {QStringLiteral("@CheckFlag"), 1}}));
}

void TestStock::bothBackendsBookAlike()
{
    if (!test::backends().contains(QStringLiteral("postgresql")))
        QSKIP("SUANPAN_TEST_PG_URI is not set");
    Fixture sqlite(QStringLiteral("sqlite"));
    Fixture pg(QStringLiteral("postgresql"));
    QRandomGenerator rng(20261213);
    struct Bill {
        BillKind kind;
        qint64 ids[2];
        bool checked = false;
    };
    QList<Bill> bills;
    Database* dbs[] = {sqlite.db.get(), pg.db.get()};
    for (Database* db : dbs)
        setNegative(*db, "是");
    for (int b = 0; b < 14; ++b) {
        QList<Line> lines;
        const int n = 1 + rng.bounded(5);
        for (int i = 0; i < n; ++i) {
            // Mostly whole quantities (SQLite keeps them as integers), some
            // with decimals; prices with up to 7 decimals, some whole.
            const double qty = rng.bounded(4) ? 1 + rng.bounded(9) : 1 + rng.bounded(99999) / 1e4;
            const double price = rng.bounded(3) ? rng.bounded(100000000) / 1e7 : 1 + rng.bounded(30);
            lines << Line{1 + rng.bounded(3), 1 + rng.bounded(2), qty, price, rng.bounded(4) ? "" : "B1"};
        }
        const BillKind& kind = b % 2 ? kOut : kIn;
        Bill bill{kind, {saveBill(*dbs[0], kind, lines), saveBill(*dbs[1], kind, lines)}};
        bills << bill;
    }
    for (int step = 0; step < 70; ++step) {
        Bill& b = bills[rng.bounded(qsizetype(bills.size()))];
        for (int i = 0; i < 2; ++i)
            setChecked(*dbs[i], b.kind, b.ids[i], !b.checked);
        b.checked = !b.checked;
        const QStringList a = ledger(*dbs[0]), p = ledger(*dbs[1]);
        if (a != p) {
            QStringList diff;
            for (qsizetype i = 0; i < qMax(a.size(), p.size()); ++i)
                if (a.value(i) != p.value(i))
                    diff << QStringLiteral("  sqlite: %1\n  postgresql: %2").arg(a.value(i), p.value(i));
            QFAIL(qPrintable(QStringLiteral("step %1 (%2 %3 %4): the backends differ\n%5")
                                 .arg(step)
                                 .arg(b.checked ? QStringLiteral("confirm") : QStringLiteral("un-confirm"),
                                      b.kind.billName)
                                 .arg(b.ids[0])
                                 .arg(diff.join(QLatin1Char('\n')))));
        }
    }
    QVERIFY(!ledger(*dbs[0]).isEmpty());
}

namespace {

// What a refused confirm or un-confirm must leave as it found: the bill's
// flag and version, stock, movement rows and audit rows.
QStringList everything(Database& db, const BillKind& kind, qint64 id)
{
    return QStringList{QStringLiteral("flag %1 version %2")
                           .arg(isChecked(db, kind, id))
                           .arg(versionOf(db, kind, id))} +
           ledger(db) +
           dump(db, QStringLiteral("select fKind, fBillID, fAction from admAuditLog order by fID"));
}

} // namespace

void TestStock::refusedConfirmLeavesNothing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("refusal");
    for (const QString& b : test::backends())
        for (const char* r : {"closed period", "closed period on un-confirm", "approval missing",
                              "no right to the last level", "changed meanwhile", "confirmed meanwhile"})
            QTest::newRow(qPrintable(b + QLatin1Char('/') + QLatin1String(r))) << b << QString::fromLatin1(r);
}

// The booking of a stock bill goes with the confirm's own statements and is
// judged after them; whatever refuses, nothing of it may stay.
void TestStock::refusedConfirmLeavesNothing()
{
    QFETCH(QString, backend);
    QFETCH(QString, refusal);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "是");
    const qint64 in = saveBill(db, kIn, {{1, 1, 5, 2}, {2, 2, 3, 1.5}});
    const qint64 out = saveBill(db, kOut, {{1, 1, 2}, {3, 1, 1}});
    setChecked(db, kIn, in, true);
    const BillUser clerk{2, QStringLiteral("库管"), QStringLiteral("2026-05-01"), false};
    auto closeMay = [&] {
        db.exec(QStringLiteral("insert into SpePost (fPeriod, fPeriodBeg, fPeriodEnd, fProcBeg, fProcEnd, "
                               "fProcFlag) values ('2026-05', '2026-05-01', '2026-05-31', '20260501', "
                               "'20260531', 1)"));
    };

    BillKind kind = kOut;
    qint64 id = out;
    qint64 version = versionOf(db, kOut, out);
    bool checked = true;
    BillUser user = admin();
    int levels = 1;
    BillError::Kind expected = BillError::ClosedPeriod;
    QString message = QStringLiteral("单据日期所在期间已结帐! 期间 2026-05 (20260501 - 20260531)");
    if (refusal == QLatin1String("closed period")) {
        closeMay();
    } else if (refusal == QLatin1String("closed period on un-confirm")) {
        kind = kIn;
        id = in;
        version = versionOf(db, kIn, in);
        checked = false;
        closeMay();
    } else if (refusal == QLatin1String("approval missing")) {
        levels = 2;
        expected = BillError::Approval;
        message = QStringLiteral("第 1 级审批没完成");
    } else if (refusal == QLatin1String("no right to the last level")) {
        levels = 2;
        version = billservice::setApproval(db, kOut, out, version, 1, true, admin(), 2);
        user = clerk;
        expected = BillError::Approval;
        message = QStringLiteral("您没有第2级审批权限");
    } else if (refusal == QLatin1String("changed meanwhile")) {
        db.exec(QStringLiteral("update InvStockoutMas set fVersion = fVersion + 1 where fID = ?"), {out});
        expected = BillError::Changed;
        message = QStringLiteral("单据已被其他用户修改,请刷新后再审核!");
    } else if (refusal == QLatin1String("confirmed meanwhile")) {
        setChecked(db, kOut, out, true);
        expected = BillError::Confirmed;
        message = QStringLiteral("单据已被其他用户审核!");
    }
    const QStringList before = everything(db, kind, id);
    try {
        billservice::setChecked(db, kind, id, version, checked, user, levels,
                                billservice::procedureAfterCheck(QStringLiteral("sp") + kind.billName));
        QFAIL("the confirm went through");
    } catch (const BillError& e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.kind(), expected);
    }
    QCOMPARE(everything(db, kind, id), before);
    QCOMPARE(db.transactionDepth(), 0);
}

// The batch behind the confirm: steps in order, each seeing what the earlier
// ones wrote; reads handed back with their values as written (quotes,
// backslashes, nulls, decimals); a read that finds nothing where a row is
// needed stops the rest; an error keeps its kind.
void TestStock::batchRunsInOrderAndStops()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    using accountdb::Step;
    const QString odd = QStringLiteral("O'B \\ 仓 ?");
    db.transact([&] {
        const accountdb::StepResults r = accountdb::runSteps(
            db,
            {Step{QStringLiteral("insert into BasUnit (fID, fName) values (?, ?)"), {7, odd}},
             Step{QStringLiteral("select fID, fName, null, 2.5 from BasUnit where fID = ?"), {7}, Step::Read},
             Step{QStringLiteral("update BasUnit set fName = 'x' where fID = ? returning fID"),
                  {8},
                  Step::ReadOrStop},
             Step{QStringLiteral("delete from BasUnit where fID = ?"), {7}}});
        QCOMPARE(r.stoppedAt, 2);
        QVERIFY(!r.ran(3));
        QCOMPARE(r.rows.at(1).size(), 1);
        const QVariantList& row = r.rows.at(1).first();
        QCOMPARE(row.value(0).toInt(), 7);
        QCOMPARE(row.value(1).toString(), odd);
        QVERIFY(row.value(2).isNull());
        QCOMPARE(row.value(3).toDouble(), 2.5);
    });
    // The step after the stop did not run: the unit is still there.
    QCOMPARE(db.scalar(QStringLiteral("select fName from BasUnit where fID = 7")).toString(), odd);

    try {
        db.transact([&] {
            accountdb::runSteps(db, {Step{QStringLiteral("insert into BasUnit (fID, fName) values (?, ?)"),
                                          {9, QStringLiteral("a")}},
                                     Step{QStringLiteral("insert into BasUnit (fID, fName) values (?, ?)"),
                                          {7, QStringLiteral("b")}}});
        });
        QFAIL("a second unit 7 was written");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::UniqueViolation);
    }
    QVERIFY(!db.hasRows(QStringLiteral("select 1 from BasUnit where fID = 9")));
}

// On PostgreSQL a confirm and an un-confirm of a stock bill are BEGIN, one
// statement and COMMIT, whatever the number of lines; an account database
// upgraded from before the batch function has it afterwards.
void TestStock::confirmIsOneRoundTripOnPostgres()
{
    if (!test::backends().contains(QStringLiteral("postgresql")))
        QSKIP("SUANPAN_TEST_PG_URI is not set");
    test::ScratchDb scratch(QStringLiteral("postgresql"));
    {
        auto db = scratch.connect();
        accountdb::initialize(*db, false);
        masterData(*db);
        setNegative(*db, "是");
        // As a database of the version before: no function yet.
        db->exec(QStringLiteral("drop function spRunSteps(text[], text[], integer[])"));
        db->exec(QStringLiteral("update admSchemaVersion set fVersion = 8"));
        accountdb::upgrade(*db);
    }
    test::RoundTripProxy relay(scratch.uri());
    Database db;
    db.open(relay.uri());
    for (int n : {1, 60}) {
        QList<Line> lines;
        for (int i = 0; i < n; ++i)
            lines << Line{1 + i % 3, 1 + i % 2, 1.5, 2.25};
        for (const BillKind& kind : {kIn, kOut}) {
            const qint64 id = saveBill(db, kind, lines);
            for (bool checked : {true, false}) {
                const qint64 version = versionOf(db, kind, id);
                relay.reset();
                billservice::setChecked(
                    db, kind, id, version, checked, admin(), 1,
                    billservice::procedureAfterCheck(QStringLiteral("sp") + kind.billName));
                QVERIFY2(relay.roundTrips() <= 3,
                         qPrintable(QStringLiteral("%1 %2 of %3 lines took %4 round trips")
                                        .arg(kind.billName, checked ? QStringLiteral("confirm")
                                                                    : QStringLiteral("un-confirm"))
                                        .arg(n)
                                        .arg(relay.roundTrips())));
                QCOMPARE(isChecked(db, kind, id), checked);
            }
        }
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from InvStorageIO")).toInt(), 0);
    }
}

QTEST_GUILESS_MAIN(TestStock)
#include "tst_stock.moc"
