/*
 * Drives the transfer, stocktaking, loss-and-gain, issue and return bills through save, confirm
 * and un-confirm on each test backend, and checks the stock rows (InvStorage) and stock movement
 * rows (InvStorageIO) they leave behind. Each test builds a Fixture that initializes the schema
 * and loads the master data, sets the negative-stock parameter, puts stock in with receive, then
 * saves bills with saveBill and toggles them with setChecked or refusalOf. Results are compared as
 * text: stock and dump print values through num, so they match at six decimals, while exactStock
 * prints 17 significant digits so that an un-confirm must restore the stock bit for bit. The last
 * test replays a random sequence of confirms and checks that a full recompute and the item-store
 * ledger agree with what the confirms booked.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "accountdb/Procedures.h"
#include "accountdb/WarehouseBills.h"
#include "platform/Decimal.h"
#include "tests/support/TestDb.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

using namespace sp;
using accountdb::callProcedure;

// The transfer, stocktaking, loss-and-gain, material issue and material
// return bills booked through the bill service's confirm and un-confirm, as
// the windows and suanpan-cli do.
class TestWarehouseBills : public QObject {
    Q_OBJECT
private slots:
    // Every slot is data-driven over the same backend column and rows, so each test runs once per
    // backend, and QFETCH(QString, backend) in the test body reads that column.
    void transferStockTestAndValue_data() { backends(); }
    void transferStockTestAndValue();
    void stocktakingEndsAtTheCount_data() { backends(); }
    void stocktakingEndsAtTheCount();
    void stocktakingReadsStockAtConfirm_data() { backends(); }
    void stocktakingReadsStockAtConfirm();
    void lossAndGainByDirection_data() { backends(); }
    void lossAndGainByDirection();
    void issueAndReturn_data() { backends(); }
    void issueAndReturn();
    void savesRefused_data() { backends(); }
    void savesRefused();
    void everyKindReversesExactly_data() { backends(); }
    void everyKindReversesExactly();
    void recomputeAfterRandomSequence_data() { backends(); }
    void recomputeAfterRandomSequence();

private:
    static void backends()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
};

namespace {

// Bill kinds keyed by bill name; masterTable() gives the table that fVersion and fCheckFlag are
// read from. kIn and kOut only put stock in and take it out around the bills under test.
const BillKind kIn{QStringLiteral("InvStockin")};
const BillKind kOut{QStringLiteral("InvStockout")};
const BillKind kTransfer{QStringLiteral("InvTransfer")};
const BillKind kCheck{QStringLiteral("InvCheck")};
const BillKind kAssemble{QStringLiteral("InvAssemble")};
const BillKind kTake{QStringLiteral("InvItemtake")};
const BillKind kBack{QStringLiteral("InvItemback")};

// The user every save and confirm runs as. Its id 1 is also the default fOperatorID that saveBill
// writes, and the id lossAndGainByDirection expects when a bill names no person in charge.
BillUser admin()
{
    return BillUser{1, QStringLiteral("系统管理员"), QStringLiteral("2026-05-01"), true};
}

// Two units, three stores, four items (item 4 keeps no stock).
void masterData(Database& db)
{
    // Unit 3 is the one every line uses, because line() hard-codes fUnitID 3. Unit 1 exists so
    // that bookFigures can be read for a unit that holds no stock.
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (1, '箱'), (3, '个')"));
    db.exec(QStringLiteral(
        "insert into BasStore (fID, fCode, fName) values (1, '01', '总仓'), (2, '02', '分仓'), "
        "(3, '03', '门店')"));
    db.exec(QStringLiteral("insert into BasItemType (fID, fCode, fName) values (1, '01', '五金')"));
    // Item 1's code 0101 and store 1's name are what the refusal messages are checked for. The
    // random test draws only items 1 to 3.
    db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fTypeID, fUnitID, fStoreID, fPM) values "
                           "(1, '0101', '螺丝', 1, 3, 1, ''), (2, '0102', '螺母', 1, 3, 1, ''), "
                           "(3, '0103', '垫片', 1, 3, 1, ''), (4, '0104', '运费', 1, 3, 1, 'NOS')"));
}

// Sets the admParam 'Negative' value, which decides whether a confirm may drive a stock row below
// zero: "是" lets it through and "否" refuses it, and the transfer cases also try an empty value.
void setNegative(Database& db, const char* value)
{
    db.exec(QStringLiteral("update admParam set fValue = ? where fCode = 'Negative'"),
            {QString::fromUtf8(value)});
}

// A line as column -> value; fSeq is numbered by saveBill.
using Cols = QVariantMap;

// The unit price is derived from the amount: line(1, 1, 3, 10) gives fPriceCost roundTo(10 / 3, 6)
// = 3.333333, and a zero quantity gives price 0 instead of a division by zero. The amount defaults
// to 0, so issuing lines carry no value of their own. The batch defaults to empty, which is a
// different stock key from "B1".
Cols line(int item, int store, double qty, double amount = 0, const char* batch = "")
{
    return {{QStringLiteral("fItemID"), item},
            {QStringLiteral("fStoreID"), store},
            {QStringLiteral("fUnitID"), 3},
            {QStringLiteral("fBatchNo"), QString::fromLatin1(batch)},
            {QStringLiteral("fQty"), qty},
            {QStringLiteral("fPriceCost"), qty == 0 ? 0 : roundTo(amount / qty, 6)},
            {QStringLiteral("fAmount"), amount}};
}

// Takes the map by value and returns the changed copy, so a base line such as counted can be
// varied while the original stays as it was.
Cols with(Cols c, const QString& column, const QVariant& value)
{
    c.insert(column, value);
    return c;
}

// The default date and operator are added only when the header lacks them, so a caller that passes
// fOperatorID 0 keeps the 0. Returns the saved bill's id. A refusal from the bill service
// propagates as an exception, which savesRefused relies on.
qint64 saveBill(Database& db, const BillKind& kind, const QList<Cols>& lines, Cols header = {})
{
    BillData b;
    b.header = header;
    if (!b.header.contains(QStringLiteral("fDate")))
        b.header.insert(QStringLiteral("fDate"), QStringLiteral("2026-05-01"));
    if (!b.header.contains(QStringLiteral("fOperatorID")))
        b.header.insert(QStringLiteral("fOperatorID"), 1);
    int seq = 0;
    // l is a fresh copy on each pass, so the caller's lines are left unchanged. fSeq runs from 1
    // in list order.
    for (Cols l : lines) {
        l.insert(QStringLiteral("fSeq"), ++seq);
        // A stocktaking line has counted figures, no quantity of its own.
        if (kind.billName == QLatin1String("InvCheck"))
            l.remove(QStringLiteral("fQty"));
        b.lines << l;
    }
    return billservice::saveBill(db, kind, b, admin()).id;
}

// Reads the version the bill row holds right now, so setChecked always passes the current fVersion
// even after earlier confirms have changed it.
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

// Through the kind's own confirm procedure, as the windows and the command line.
void setChecked(Database& db, const BillKind& kind, qint64 id, bool checked)
{
    // The procedure run after the check is derived from the kind's own check procedure, so every
    // kind goes through its own confirm logic.
    billservice::setChecked(db, kind, id, versionOf(db, kind, id), checked, admin(), 1,
                            billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
}

// The message of a refused confirm or un-confirm; empty when it went through.
QString refusalOf(Database& db, const BillKind& kind, qint64 id, bool checked)
{
    // BillError and DbError both come back as their message, so a refusal raised by the service
    // reads the same as one raised by a database procedure. Any other exception still escapes and
    // fails the test.
    try {
        setChecked(db, kind, id, checked);
    } catch (const BillError& e) {
        return e.message();
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

// Normalises a number to six decimals through Decimal, so a computed double and a stored figure
// give the same text. Anything whose conversion throws, such as a batch string, falls back to its
// plain text.
QString num(const QVariant& v)
{
    try {
        return Decimal::fromVariant(v).rounded(6).toString();
    } catch (const std::exception&) {
        return v.toString();
    }
}

// Each result row becomes one space-joined string of its cells, so a whole query can be compared
// with a QStringList literal.
QStringList dump(Database& db, const QString& sql, const QVariantList& params = {})
{
    QStringList out;
    for (const QVariantList& r : db.rows(sql, params)) {
        QStringList cells;
        for (const QVariant& v : r)
            cells << num(v);
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

// Every stock row as "item/store/unit/batch qty amount".
QStringList stock(Database& db)
{
    // Ordered by all four stock keys, so the list order is stable. An empty batch leaves nothing
    // between the last slash and the space, as in "1/1/3/ 8 20".
    QStringList out;
    for (const QVariantList& r :
         db.rows(QStringLiteral("select fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt from InvStorage "
                                "order by fItemID, fStoreID, fUnitID, fBatchNo")))
        out << QStringLiteral("%1/%2/%3/%4 %5 %6")
                   .arg(r.at(0).toInt())
                   .arg(r.at(1).toInt())
                   .arg(r.at(2).toInt())
                   .arg(r.at(3).toString(), num(r.at(4)), num(r.at(5)));
    return out;
}

// The stock rows' exact doubles, so a difference in the last bit shows.
QStringList exactStock(Database& db)
{
    // 17 significant digits are enough for any double to round-trip, so two lists are equal only
    // if every quantity and amount is the same double.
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

// Saves and confirms a stock-in, so the bills under test have stock to work on.
qint64 receive(Database& db, const QList<Cols>& lines)
{
    const qint64 id = saveBill(db, kIn, lines);
    setChecked(db, kIn, id, true);
    return id;
}

// fStoreID is the issuing store and fStoreInID the receiving one. The line carries no amount,
// because the value leaves at the issuing row's cost.
Cols transferLine(int item, int from, int to, double qty)
{
    return with(line(item, from, qty), QStringLiteral("fStoreInID"), to);
}

// scratch is declared before db, so it is constructed first and scratch.connect() can run in db's
// initializer. On destruction the connection goes first, then the scratch database.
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

void TestWarehouseBills::transferStockTestAndValue()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    // Starting stock: item 1 in store 1 holds 3 worth 10, and item 2 in store 2 holds 1 worth 4.
    receive(db, {line(1, 1, 3, 10), line(2, 2, 1, 4)});
    const QStringList before = stock(db);

    // The stock test sums the lines of one stock row over the whole bill
    // (each line alone fitting is not enough) and is done in the confirm.
    struct Case {
        const char* name;
        const char* negative;
        QList<Cols> lines;
        bool refused;
    };
    // Only the sum decides: two lines of 2 each fit the 3 on hand alone but need 4 together, so
    // the bill is refused. Lines of 1 and 2 need exactly 3, so that bill is allowed.
    const Case cases[] = {
        {"5 from 3, negative not allowed", "否", {transferLine(1, 1, 2, 5)}, true},
        {"two lines of 2 from 3", "否", {transferLine(1, 1, 2, 2), transferLine(1, 1, 3, 2)}, true},
        {"negative allowed", "是", {transferLine(1, 1, 2, 5)}, false},
        {"empty parameter allows it", "", {transferLine(1, 1, 2, 5)}, false},
        {"two lines of 1 from 3", "否", {transferLine(1, 1, 2, 1), transferLine(1, 1, 3, 2)}, false},
    };
    // The same database serves every case. A refused bill stays unconfirmed and an accepted one is
    // un-confirmed again, so each case starts from the same stock. The bills themselves stay
    // saved.
    for (const Case& c : cases) {
        setNegative(db, c.negative);
        const qint64 id = saveBill(db, kTransfer, c.lines);
        const QString refusal = refusalOf(db, kTransfer, id, true);
        if (c.refused) {
            // The message must name the item's code 0101 and the name of store 1, the row that
            // would go negative.
            QVERIFY2(refusal.contains(QStringLiteral("本单审核后会出现负库存!")) &&
                         refusal.contains(QStringLiteral("0101")) && refusal.contains(QStringLiteral("总仓")),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), refusal)));
            QVERIFY2(!isChecked(db, kTransfer, id), c.name);
            QCOMPARE(stock(db), before);
        } else {
            QVERIFY2(refusal.isEmpty(),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), refusal)));
            // An accepted case is reversed right away, and the stock must match the stock before
            // it.
            setChecked(db, kTransfer, id, false);
            QCOMPARE(stock(db), before);
        }
    }

    // The value leaves at the issuing row's moving average and arrives as it
    // left: 2 of 3 worth 10 take 6.666667, so the totals stay 3 and 10.
    setNegative(db, "否");
    // The snapshot is taken after the case loop, so the final un-confirms must bring the stock
    // back to exactly this.
    const QStringList exact = exactStock(db);
    // The second line moves item 2's only unit from store 2 to store 3. Its row in store 2 then
    // holds 0 and 0, and it is gone from the expected stock.
    const qint64 id = saveBill(db, kTransfer, {transferLine(1, 1, 2, 2), transferLine(2, 2, 3, 1)});
    setChecked(db, kTransfer, id, true);
    QCOMPARE(stock(db), (QStringList{QStringLiteral("1/1/3/ 1 3.333333"), QStringLiteral("1/2/3/ 2 6.666667"),
                                     QStringLiteral("2/3/3/ 1 4")}));
    // Each transfer line writes two movement legs: leg 1 out of the issuing store and leg 2 into
    // the receiving store, both with the same amount. For example, 10 × 2 / 3 rounded gives
    // 6.666667.
    QCOMPARE(
        dump(db,
             QStringLiteral("select fSeq, fLeg, fStoreID, fQtyIn, fQtyOut, fAmtIn, fAmtOut from InvStorageIO "
                            "where fBillName = 'InvTransfer' and fBillID = ? order by fSeq, fLeg"),
             {id}),
        (QStringList{QStringLiteral("1 1 1 0 2 0 6.666667"), QStringLiteral("1 2 2 2 0 6.666667 0"),
                     QStringLiteral("2 1 2 0 1 0 4"), QStringLiteral("2 2 3 1 0 4 0")}));
    // Un-confirming takes the goods out of the receiving store again: refused
    // once they have been issued from there.
    const qint64 out = saveBill(db, kOut, {line(1, 2, 2)});
    // This takes item 1's 2 units out of store 2, leaving store 2 with none. Reversing the
    // transfer would then need 2 out of store 2, which would go negative while "否" is set.
    setChecked(db, kOut, out, true);
    QVERIFY(refusalOf(db, kTransfer, id, false).contains(QStringLiteral("本单反审后会出现负库存!")));
    QVERIFY(isChecked(db, kTransfer, id));
    // Reversed in the opposite order of booking: first the stock-out, then the transfer. Only then
    // is the stock back to the exact snapshot.
    setChecked(db, kOut, out, false);
    setChecked(db, kTransfer, id, false);
    QCOMPARE(exactStock(db), exact);
}

void TestWarehouseBills::stocktakingEndsAtTheCount()
{
    QFETCH(QString, backend);
    // A stock row (none when qty and amount are both 0), the count, and what
    // the confirm writes into the line and leaves in the stock.
    struct Case {
        const char* name;
        double stockQty, stockAmt;
        double factQty, factAmt;
        // The expected adjustment is the count minus the stock. In "value only", 24.123456 − 25
        // gives −0.876544.
        double adjQty, adjAmt;
        QStringList after;
    };
    // In "counted at nothing keeps no value", the 7 entered as the counted amount is written back
    // as 0 (see the expected fFactAmount below). The adjustment takes the whole 10 / 25, so the
    // row is gone.
    const Case cases[] = {
        {"fewer, same value", 10, 25, 8, 25, -2, 0, {QStringLiteral("1/1/3/ 8 25")}},
        {"fewer, less value", 10, 25, 8, 20, -2, -5, {QStringLiteral("1/1/3/ 8 20")}},
        {"more", 10, 25, 12, 31, 2, 6, {QStringLiteral("1/1/3/ 12 31")}},
        {"value only", 10, 25, 10, 24.123456, 0, -0.876544, {QStringLiteral("1/1/3/ 10 24.123456")}},
        {"fewer, more value", 10, 25, 9, 27, -1, 2, {QStringLiteral("1/1/3/ 9 27")}},
        {"no stock, nothing counted", 0, 0, 0, 0, 0, 0, {}},
        {"no stock, found some", 0, 0, 5, 10, 5, 10, {QStringLiteral("1/1/3/ 5 10")}},
        {"counted at nothing keeps no value", 10, 25, 0, 7, -10, -25, {}},
        {"below zero, counted above", -3, -6, 5, 12, 8, 18, {QStringLiteral("1/1/3/ 5 12")}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh fixture, because each one needs a different starting stock.
        Fixture f(backend);
        Database& db = *f.db;
        setNegative(db, "是");
        // For a negative stock, 1 is bought at 2 and then 1 − (−3) = 4 are issued. At the moving
        // average of 2 this leaves −3 worth −6, which is checked just below.
        if (c.stockQty > 0) {
            receive(db, {line(1, 1, c.stockQty, c.stockAmt)});
        } else if (c.stockQty < 0) {
            // Bought at 2, then more issued than was there.
            receive(db, {line(1, 1, 1, 2)});
            const qint64 out = saveBill(db, kOut, {line(1, 1, 1 - c.stockQty)});
            setChecked(db, kOut, out, true);
        }
        const QStringList before = exactStock(db);
        if (c.stockQty < 0)
            QCOMPARE(stock(db), QStringList{QStringLiteral("1/1/3/ -3 -6")});
        // The line's book figures are set to what the stock holds. Its fQty is dropped by saveBill
        // in any case.
        Cols l = line(1, 1, 0);
        l.insert(QStringLiteral("fAccountQty"), c.stockQty);
        l.insert(QStringLiteral("fAccountAmount"), c.stockAmt);
        l.insert(QStringLiteral("fFactQty"), c.factQty);
        l.insert(QStringLiteral("fFactAmount"), c.factAmt);
        const qint64 id = saveBill(db, kCheck, {l});
        setChecked(db, kCheck, id, true);
        QVERIFY2(stock(db) == c.after, qPrintable(QStringLiteral("%1: %2").arg(
                                           QLatin1String(c.name), stock(db).join(QLatin1String("; ")))));
        const QString written =
            dump(db,
                 QStringLiteral("select fAccountQty, fAccountAmount, fFactAmount, fAdjustQty, fAdjustAmount "
                                "from InvCheckDet where fID = ?"),
                 {id})
                .join(QString());
        // The line must show the stock as its book figures. The counted amount is 0 when nothing
        // was counted, and the adjustments are as in the case table.
        QCOMPARE(written, QStringLiteral("%1 %2 %3 %4 %5")
                              .arg(num(c.stockQty), num(c.stockAmt), num(c.factQty == 0 ? 0 : c.factAmt),
                                   num(c.adjQty), num(c.adjAmt)));
        // Un-confirming must restore the stock bit for bit, including the cases whose row was
        // deleted or first created by the count.
        setChecked(db, kCheck, id, false);
        QVERIFY2(exactStock(db) == before, c.name);
    }
}

void TestWarehouseBills::stocktakingReadsStockAtConfirm()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "否");
    // Item 1 holds 10 worth 25 and item 2 holds 4 worth 8, so both lines' entered book figures
    // match the stock when the bill is saved.
    receive(db, {line(1, 1, 10, 25), line(2, 1, 4, 8)});
    // Entered while the books said 10 / 25; then 3 went out.
    Cols l = line(1, 1, 0);
    l.insert(QStringLiteral("fAccountQty"), 10);
    l.insert(QStringLiteral("fAccountAmount"), 25);
    l.insert(QStringLiteral("fFactQty"), 8);
    l.insert(QStringLiteral("fFactAmount"), 20);
    Cols same = line(2, 1, 0);
    same.insert(QStringLiteral("fAccountQty"), 4);
    same.insert(QStringLiteral("fAccountAmount"), 8);
    same.insert(QStringLiteral("fFactQty"), 4);
    same.insert(QStringLiteral("fFactAmount"), 8);
    const qint64 id = saveBill(db, kCheck, {l, same});
    // At save time the entered book figures match the stock, so no line is reported as changed.
    QVERIFY(accountdb::warehouse::changedBookFigures(db, id).isEmpty());
    // 3 go out at the moving average of 2.5, leaving 7 worth 17.5 for item 1.
    const qint64 out = saveBill(db, kOut, {line(1, 1, 3)});
    setChecked(db, kOut, out, true);

    // The window asks about the line whose book figures moved.
    const auto changes = accountdb::warehouse::changedBookFigures(db, id);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().seq, 1);
    QCOMPARE(changes.first().enteredQty, 10.0);
    QCOMPARE(changes.first().qty, 7.0);
    QCOMPARE(changes.first().amount, 17.5);
    QVERIFY(accountdb::warehouse::bookChangeQuestion(changes).contains(QStringLiteral("0101")));

    // The confirm books against what the stock holds then: the row ends at
    // the count, and the line says what was booked.
    setChecked(db, kCheck, id, true);
    QCOMPARE(stock(db), (QStringList{QStringLiteral("1/1/3/ 8 20"), QStringLiteral("2/1/3/ 4 8")}));
    QCOMPARE(dump(db,
                  QStringLiteral("select fSeq, fAccountQty, fAccountAmount, fAdjustQty, fAdjustAmount "
                                 "from InvCheckDet where fID = ? order by fSeq"),
                  {id}),
             (QStringList{QStringLiteral("1 7 17.5 1 2.5"), QStringLiteral("2 4 8 0 0")}));
    // Confirmed, the line holds the figures it was booked against and the
    // stock the count: only the line that moved differs.
    QCOMPARE(accountdb::warehouse::changedBookFigures(db, id).size(), 1);

    // The stock-out can no longer be un-confirmed without the count going
    // wrong; un-confirming the count first gives back exactly what it booked.
    setChecked(db, kCheck, id, false);
    // The row goes back to 7 / 17.5, the stock just before the confirm, and not to the 10 / 25
    // that was entered.
    QCOMPARE(stock(db), (QStringList{QStringLiteral("1/1/3/ 7 17.5"), QStringLiteral("2/1/3/ 4 8")}));
    // Book figures of one stock row, read with all four keys.
    const auto figures = accountdb::warehouse::bookFigures(db, 1, 1, 3, QString());
    QCOMPARE(figures.qty, 7.0);
    QCOMPARE(figures.amount, 17.5);
    // A different batch or a different unit is a different stock row, and a row that does not
    // exist reads as 0.
    QCOMPARE(accountdb::warehouse::bookFigures(db, 1, 1, 3, QStringLiteral("B1")).qty, 0.0);
    QCOMPARE(accountdb::warehouse::bookFigures(db, 1, 1, 1, QString()).qty, 0.0);
}

void TestWarehouseBills::lossAndGainByDirection()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "否");
    receive(db, {line(1, 1, 3, 10)});
    const QStringList exact = exactStock(db);
    // Sets the line's direction and price, and its amount to quantity × price rounded. An outgoing
    // line's amount is ignored: 1 of 3 worth 10 leaves at the average, so 2 worth 6.666667 remain.
    // An incoming line arrives at its own amount: 4 × 1.5 = 6.
    auto dir = [](Cols c, const char* type, double price) {
        c.insert(QStringLiteral("fType"), QString::fromUtf8(type));
        c.insert(QStringLiteral("fPrice"), price);
        c.insert(QStringLiteral("fAmount"), roundTo(c.value(QStringLiteral("fQty")).toDouble() * price, 6));
        return c;
    };
    // No person in charge: the confirming user is.
    const qint64 id =
        saveBill(db, kAssemble, {dir(line(1, 1, 1), "出库", 99), dir(line(2, 2, 4), "入库", 1.5)},
                 {{QStringLiteral("fOperatorID"), 0}});
    setChecked(db, kAssemble, id, true);
    QCOMPARE(db.scalar(QStringLiteral("select fOperatorID from InvAssembleMas where fID = ?"), {id}).toInt(),
             1);
    // Out at the moving average (not the line's price), in at the line's amount.
    QCOMPARE(stock(db), (QStringList{QStringLiteral("1/1/3/ 2 6.666667"), QStringLiteral("2/2/3/ 4 6")}));

    // More out than there is, where that is not allowed.
    const qint64 loss = saveBill(db, kAssemble, {dir(line(1, 1, 5), "出库", 0)});
    QVERIFY(refusalOf(db, kAssemble, loss, true).contains(QStringLiteral("本单审核后会出现负库存!")));
    // A person in charge given stays.
    const qint64 named =
        saveBill(db, kAssemble, {dir(line(3, 1, 1), "入库", 2)}, {{QStringLiteral("fOperatorID"), 7}});
    setChecked(db, kAssemble, named, true);
    QCOMPARE(
        db.scalar(QStringLiteral("select fOperatorID from InvAssembleMas where fID = ?"), {named}).toInt(),
        7);
    // The two confirmed bills are reversed in the opposite order of booking, and the stock must
    // return to the snapshot taken after the stock-in.
    setChecked(db, kAssemble, named, false);
    setChecked(db, kAssemble, id, false);
    QCOMPARE(exactStock(db), exact);
}

void TestWarehouseBills::issueAndReturn()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "否");
    // 10 worth 20 gives a moving average of 2, so issuing 6 takes 12 and leaves 4 worth 8. A
    // return of 4 worth 9 then makes 8 worth 17.
    receive(db, {line(1, 1, 10, 20)});
    // Issued at the moving average; returned at the line's amount.
    const qint64 take = saveBill(db, kTake, {line(1, 1, 6)});
    setChecked(db, kTake, take, true);
    QCOMPARE(stock(db), QStringList{QStringLiteral("1/1/3/ 4 8")});
    const qint64 back = saveBill(db, kBack, {line(1, 1, 4, 9)});
    QCOMPARE(refusalOf(db, kBack, back, true), QString());
    QCOMPARE(stock(db), QStringList{QStringLiteral("1/1/3/ 8 17")});
    // The returned 4 issued again: the return can no longer be un-confirmed.
    const qint64 again = saveBill(db, kTake, {line(1, 1, 8)});
    setChecked(db, kTake, again, true);
    QCOMPARE(stock(db), QStringList{});
    const QString refusal = refusalOf(db, kBack, back, false);
    QVERIFY2(refusal.contains(QStringLiteral("本单反审后会出现负库存!")), qPrintable(refusal));
    QVERIFY(isChecked(db, kBack, back));
    // A return into a store holding nothing is never refused on stock.
    const qint64 into = saveBill(db, kBack, {line(2, 3, 2, 3)});
    QCOMPARE(refusalOf(db, kBack, into, true), QString());
    // Issuing more than there is is refused, naming item and store.
    const qint64 over = saveBill(db, kTake, {line(2, 3, 3)});
    const QString over3 = refusalOf(db, kTake, over, true);
    QVERIFY2(over3.contains(QStringLiteral("本单审核后会出现负库存!")) &&
                 over3.contains(QStringLiteral("门店")),
             qPrintable(over3));
}

void TestWarehouseBills::savesRefused()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    // A stocktaking line with a count of 1 for item 1 in store 1, with an empty batch and unit 3.
    Cols counted = line(1, 1, 0);
    counted.insert(QStringLiteral("fFactQty"), 1);
    struct Case {
        const char* name;
        BillKind kind;
        QList<Cols> lines;
        const char* message;
    };
    // In order, the cases are: a transfer whose second line issues from store 2 into store 2; a
    // loss-and-gain line with "损耗", which is neither "入库" nor "出库"; and a stocktaking bill that
    // counts the same item, store, unit and batch twice.
    const Case cases[] = {
        {"transfer into its own store",
         kTransfer,
         {transferLine(1, 1, 2, 1), transferLine(1, 2, 2, 1)},
         "第2行的转出仓库与转入仓库相同"},
        // (A line sent without any takes the column's default, "入库"; the
        // window refuses it before.)
        {"loss and gain of another direction",
         kAssemble,
         {with(line(1, 1, 1), QStringLiteral("fType"), QStringLiteral("入库")),
          with(line(1, 1, 1), QStringLiteral("fType"), QStringLiteral("损耗"))},
         "第2行没有选择方向"},
        {"one stock row counted twice",
         kCheck,
         {counted, with(counted, QStringLiteral("fFactQty"), 2)},
         "第2行与第1行盘点的是同一库存"},
    };
    for (const Case& c : cases) {
        // QFAIL is reached only when the save did not throw.
        try {
            saveBill(db, c.kind, c.lines);
            QFAIL(c.name);
        } catch (const BillError& e) {
            QVERIFY2(e.message().contains(QString::fromUtf8(c.message)),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), e.message())));
        }
        // A refused save must leave no master row. Every case here is refused, so each kind's
        // master table must still be empty.
        QVERIFY2(!db.hasRows(QStringLiteral("select 1 from %1").arg(c.kind.masterTable())), c.name);
    }
    // The same stock row in another batch is another row.
    saveBill(db, kCheck, {counted, with(counted, QStringLiteral("fBatchNo"), QStringLiteral("B1"))});
}

void TestWarehouseBills::everyKindReversesExactly()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "是");
    // Odd figures such as 15.5555557 and 0.333333 make the averages inexact, so any drift in the
    // reversal shows in the last bits. Negative stock is allowed, because some lines (item 3 from
    // store 1, for one) issue from rows that hold nothing.
    receive(db, {line(1, 1, 3, 1), line(1, 2, 7, 15.5555557), line(2, 1, 0.333333, 3.33)});
    const QStringList before = exactStock(db);
    Cols counted = line(1, 2, 0);
    counted.insert(QStringLiteral("fFactQty"), 6.5);
    counted.insert(QStringLiteral("fFactAmount"), 14.1);
    const QList<std::pair<BillKind, QList<Cols>>> bills{
        {kTransfer, {transferLine(1, 1, 3, 1), transferLine(1, 2, 1, 2.5), transferLine(2, 1, 2, 0.2)}},
        {kCheck, {counted, with(line(2, 1, 0), QStringLiteral("fFactQty"), 1)}},
        {kAssemble,
         {with(line(1, 1, 0.7), QStringLiteral("fType"), QStringLiteral("出库")),
          with(line(2, 1, 1, 1.1111111), QStringLiteral("fType"), QStringLiteral("入库"))}},
        {kTake, {line(1, 2, 3), line(1, 2, 4), line(3, 1, 1)}},
        {kBack, {line(1, 2, 2, 1.2345678), line(3, 3, 1, 2)}},
    };
    // Each bill is confirmed and then un-confirmed on its own, so each starts from the same stock.
    // The confirm must change the stock, so a bill that booked nothing cannot pass. The un-confirm
    // must restore it exactly and leave no movement rows for that bill name.
    for (const auto& [kind, lines] : bills) {
        const qint64 id = saveBill(db, kind, lines);
        setChecked(db, kind, id, true);
        QVERIFY2(exactStock(db) != before, qPrintable(kind.billName));
        setChecked(db, kind, id, false);
        QVERIFY2(exactStock(db) == before, qPrintable(kind.billName));
        QVERIFY(
            !db.hasRows(QStringLiteral("select 1 from InvStorageIO where fBillName = ?"), {kind.billName}));
    }
}

void TestWarehouseBills::recomputeAfterRandomSequence()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    Database& db = *f.db;
    setNegative(db, "是");
    // A fixed seed makes the random sequence the same on every run and every backend.
    QRandomGenerator rng(20261213);
    // The empty batch is listed twice, so two picks in three use it and one in three uses "B1".
    const char* const batches[] = {"", "", "B1"};
    const BillKind kinds[] = {kIn, kOut, kTransfer, kCheck, kAssemble, kTake, kBack};
    struct Bill {
        BillKind kind;
        qint64 id;
        bool checked = false;
    };
    QList<Bill> bills;
    // 21 bills, the seven kinds taken in turn (b % 7), so each kind is saved three times.
    for (int b = 0; b < 21; ++b) {
        const BillKind& kind = kinds[b % 7];
        QList<Cols> lines;
        const int n = 1 + rng.bounded(4);
        for (int i = 0; i < n; ++i) {
            const int item = 1 + rng.bounded(3), store = 1 + rng.bounded(3);
            const char* batch = batches[rng.bounded(3)];
            // The quantity runs from 1 to 10.999998 in millionths, because bounded(9999999)
            // returns 0 to 9999998. The amount runs from 0 to 9.9999999.
            Cols l = line(item, store, 1 + rng.bounded(9999999) / 1e6, rng.bounded(100000000) / 1e7, batch);
            if (kind.billName == QLatin1String("InvTransfer"))
                l.insert(QStringLiteral("fStoreInID"), 1 + (store + rng.bounded(2)) % 3);
            if (kind.billName == QLatin1String("InvAssemble"))
                l.insert(QStringLiteral("fType"),
                         rng.bounded(2) ? QStringLiteral("入库") : QStringLiteral("出库"));
            if (kind.billName == QLatin1String("InvCheck")) {
                // Counts go up in steps of 0.25 from 0 to 12.25, so a count of nothing is
                // possible.
                l.insert(QStringLiteral("fFactQty"), rng.bounded(50) / 4.0);
                l.insert(QStringLiteral("fFactAmount"), rng.bounded(10000) / 100.0);
            }
            lines << l;
        }
        // saveBill refuses a stocktaking bill that counts one stock row twice, so duplicates are
        // dropped. The key leaves out the unit, because line() always uses unit 3.
        if (kind.billName == QLatin1String("InvCheck")) {
            // Keep the first count of each stock row.
            QList<Cols> once;
            QSet<QString> seen;
            for (const Cols& l : lines) {
                const QString key = QStringLiteral("%1/%2/%3")
                                        .arg(l.value(QStringLiteral("fItemID")).toInt())
                                        .arg(l.value(QStringLiteral("fStoreID")).toInt())
                                        .arg(l.value(QStringLiteral("fBatchNo")).toString());
                if (!seen.contains(key)) {
                    seen.insert(key);
                    once << l;
                }
            }
            lines = once;
        }
        bills << Bill{kind, saveBill(db, kind, lines)};
    }
    // b.checked tracks each bill's state, so every toggle alternates between confirm and
    // un-confirm. A refusal would throw from setChecked and fail the test.
    for (int step = 0; step < 90; ++step) {
        Bill& b = bills[rng.bounded(qsizetype(bills.size()))];
        setChecked(db, b.kind, b.id, !b.checked);
        b.checked = !b.checked;
    }
    const QStringList booked = exactStock(db);
    QVERIFY(!booked.isEmpty());
    // Checks that the warehouse kinds under test booked movement rows too, not only the stock-in
    // and stock-out.
    QVERIFY(db.hasRows(
        QStringLiteral("select 1 from InvStorageIO where fBillName in "
                       "('InvTransfer', 'InvCheck', 'InvAssemble', 'InvItemtake', 'InvItemback')")));
    // Running SppStorage with no arguments must leave the stock rows bit for bit as the confirms
    // left them.
    callProcedure(db, QStringLiteral("SppStorage"), {});
    QCOMPARE(exactStock(db), booked);
    // The ledger of an item in a store ends at what its stock rows hold.
    const QVariantList r =
        db.rows(
              QStringLiteral("select fItemID, fStoreID, sum(fQty) from InvStorage group by fItemID, fStoreID "
                             "order by 1, 2"))
            .value(0);
    QVERIFY(!r.isEmpty());
    callProcedure(db, QStringLiteral("RptItemStoreIO"),
                  {{QStringLiteral("@ItemID"), r.at(0)},
                   {QStringLiteral("@StoreID"), r.at(1)},
                   {QStringLiteral("@BegDate"), QStringLiteral("20260101")},
                   {QStringLiteral("@EndDate"), QStringLiteral("20261231")}});
    // scalar takes the first row, so with fSeq descending this is the ledger's last balance for
    // that item and store.
    const QVariant last = db.scalar(
        QStringLiteral(
            "select fQtyBal from TempItemStoreIO where fItemID = ? and fStoreID = ? order by fSeq desc"),
        {r.at(0), r.at(1)});
    // Both sides go through num, so a ledger balance and a stock sum that agree to six decimals
    // compare equal.
    QCOMPARE(num(last), num(r.at(2)));
}

// The test needs no GUI. The moc include is needed because the Q_OBJECT class is declared in this
// .cpp file.
QTEST_GUILESS_MAIN(TestWarehouseBills)
#include "tst_warehousebills.moc"
