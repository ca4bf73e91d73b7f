// The purchase receipt and the inspection report on the server, on both
// backends: the open order lines a receipt is offered, the save and confirm
// that never receive an order line beyond its quantity (two connections,
// eight processes), the three receipt modes and their exact reversal, the
// inspection counts, and the command line.
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "accountdb/OpenLines.h"
#include "accountdb/Procedures.h"
#include "platform/DbError.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QProcess>
#include <QtTest>
#include <thread>

using namespace sp;
using namespace sp::test;
namespace ol = sp::accountdb::openlines;

namespace {

// The one user every save and confirm here acts as; its id 1 matches the fOperatorID on every bill
// and the @UserID passed to SpsDelBill.
const BillUser kUser{1, QStringLiteral("Admin"), QStringLiteral("2026-05-10"), true};
// A bill kind is named by its type string; modes() uses a kind's masterTable() and detailTable()
// to find the bill a receipt generates.
const BillKind kOrder{QStringLiteral("PurOrder")};
const BillKind kReceipt{QStringLiteral("PurOrderin")};
const BillKind kInspection{QStringLiteral("QuaPurin")};
const BillKind kStockin{QStringLiteral("InvStockin")};
// The fIDs of the two providers makeBase puts in BasCp; orders and receipts default to kProvider,
// and candidates are asked per provider, so kOther's order must never be offered to kProvider.
constexpr int kProvider = 11, kOther = 12;

// Units 个 (3) and 箱 (4); items A1 电阻 and A2 电容 in 个 in store 1, A3 螺丝 in 箱 in store 2.
void makeBase(Database& db)
{
    // Fixed ids let every bill below name units 3 and 4, stores 1 and 2 and items 1 to 3 by
    // number, with no lookups.
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (3, '个'), (4, '箱')"));
    db.exec(QStringLiteral(
        "insert into BasStore (fID, fCode, fName) values (1, '01', '原料仓'), (2, '02', '配件仓')"));
    db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fUnitID, fStoreID) values "
                           "(1, 'A1', '电阻', 3, 1), (2, 'A2', '电容', 3, 1), (3, 'A3', '螺丝', 4, 2)"));
    db.exec(QStringLiteral("insert into BasCp (fID, fCp, fCode, fName) values "
                           "(11, 'P', 'P001', '甲厂'), (12, 'P', 'P002', '乙厂')"));
}

// What a save hands back; version must be current for the next confirm or un-confirm, which is why
// check() overwrites it.
struct Saved {
    qint64 id = 0;
    qint64 version = 0;
    QString no;
};

// The defaults suit items A1 and A2 (unit 3, store 1); an A3 line names its box unit and second
// store, e.g. {3, 5, 20, 4, 2} is item 3, quantity 5, price 20, unit 4, store 2.
struct OrderLine {
    int item;
    double qty;
    double price = 11.3;
    int unit = 3;
    int store = 1;
};

Saved saveBill(Database& db, const BillKind& kind, const BillData& data)
{
    // Anything the bill service throws reaches the caller; refusal() turns a BillError or DbError
    // into its message.
    const SaveResult r = billservice::saveBill(db, kind, data, kUser);
    return {r.id, r.version, r.no};
}

void check(Database& db, const BillKind& kind, Saved& bill, bool checked)
{
    // Passes the version held in bill and stores the version that comes back, so confirm and
    // un-confirm can follow each other on the same Saved; the last argument is the procedure the
    // kind runs after its check.
    bill.version =
        billservice::setChecked(db, kind, bill.id, bill.version, checked, kUser, 1,
                                billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
}

// Lines are numbered from 1 in list order, so the seq given to drawn() is a line's position in
// `lines`; confirmed by default because only confirmed orders may be drawn on.
Saved order(Database& db, const QList<OrderLine>& lines, int provider = kProvider, bool confirm = true)
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-01 09:00:00")},
                {QStringLiteral("fCpID"), provider},
                {QStringLiteral("fOperatorID"), 1}};
    int seq = 0;
    for (const OrderLine& l : lines)
        b.lines << QVariantMap{{QStringLiteral("fSeq"), ++seq},     {QStringLiteral("fItemID"), l.item},
                               {QStringLiteral("fUnitID"), l.unit}, {QStringLiteral("fStoreID"), l.store},
                               {QStringLiteral("fQty"), l.qty},     {QStringLiteral("fPrice"), l.price},
                               {QStringLiteral("fTaxRate"), 13}};
    Saved s = saveBill(db, kOrder, b);
    if (confirm)
        check(db, kOrder, s, true);
    return s;
}

// A receipt line drawn on line `seq` of `src` with the source's item and unit.
QVariantMap drawn(const Saved& src, int seq, int item, double qty, int unit = 3, int store = 1)
{
    // Amounts follow the quantity at net price 10 and tax 1.3 a unit: 60 gives fAmount 678,
    // fAmountNT 600 and fTax 78. fSrcNo is copied from the order, and refusals are expected to
    // name it.
    return {{QStringLiteral("fSrcID"), src.id},      {QStringLiteral("fSrcSeq"), seq},
            {QStringLiteral("fSrcNo"), src.no},      {QStringLiteral("fItemID"), item},
            {QStringLiteral("fUnitID"), unit},       {QStringLiteral("fStoreID"), store},
            {QStringLiteral("fQty"), qty},           {QStringLiteral("fPrice"), 11.3},
            {QStringLiteral("fPriceNT"), 10},        {QStringLiteral("fTaxRate"), 13},
            {QStringLiteral("fAmount"), 11.3 * qty}, {QStringLiteral("fAmountNT"), 10 * qty},
            {QStringLiteral("fTax"), 1.3 * qty}};
}

// mode goes into fIOType; modes() runs "1", "0" and "Q". Each line's fSeq is set here from 1,
// replacing any it carried.
BillData receiptData(const QList<QVariantMap>& lines, const QString& mode = QStringLiteral("1"),
                     int provider = kProvider)
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-10 09:00:00")},
                {QStringLiteral("fCpID"), provider},
                {QStringLiteral("fOperatorID"), 1},
                {QStringLiteral("fIOType"), mode}};
    int seq = 0;
    // Taken by value so adding fSeq leaves the caller's map untouched.
    for (QVariantMap l : lines) {
        l.insert(QStringLiteral("fSeq"), ++seq);
        b.lines << l;
    }
    return b;
}

// Returns the refusal message, or an empty string when fn completes; exceptions of any other type
// are not caught here.
QString refusal(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const BillError& e) {
        return e.message();
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

double num(Database& db, const QString& sql, const QVariantList& params = {})
{
    // A NULL result, such as a sum over no rows, converts to 0.
    return db.scalar(sql, params).toDouble();
}

QList<QVariantList> stock(Database& db)
{
    // Ordered on the whole key so two snapshots compare row for row, whatever order the rows were
    // written in.
    return db.rows(QStringLiteral("select fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt from InvStorage "
                                  "order by fItemID, fStoreID, fUnitID, fBatchNo"));
}

QList<QVariantList> executed(Database& db)
{
    // fIOQty is the quantity a confirmed receipt has booked against each order line; modes() needs
    // it to return to its earlier value after un-confirm.
    return db.rows(QStringLiteral("select fID, fSeq, fIOQty from PurOrderDet order by fID, fSeq"));
}

// (item, qty) of each candidate, in the order offered.
QList<QPair<int, double>> offered(const QList<QVariantMap>& c)
{
    QList<QPair<int, double>> out;
    for (const QVariantMap& l : c)
        out << qMakePair(l.value(QStringLiteral("fItemID")).toInt(),
                         l.value(QStringLiteral("fQty")).toDouble());
    return out;
}

const ol::Source& receiptSource()
{
    // The open-lines source for receipts, the first argument to every candidates() call below.
    return *ol::find(QStringLiteral("PurOrderin"));
}

} // namespace

// Each test's _data slot adds the backend column and one row per backend, so every test runs once
// per backend on its own scratch database.
class TestReceipts : public QObject {
    Q_OBJECT
private slots:
    // The comma operator calls both, column first, then rows.
    void candidatesOfferWhatIsOpen_data() { addBackendColumn(), addBackendRows(); }
    void candidatesOfferWhatIsOpen();
    void saveRefusals_data();
    void saveRefusals();
    void confirmRechecksBillsWrittenElsewhere_data() { addBackendColumn(), addBackendRows(); }
    void confirmRechecksBillsWrittenElsewhere();
    void modes_data();
    void modes();
    void inspectionCounts_data() { addBackendColumn(), addBackendRows(); }
    void inspectionCounts();
    void twoConnectionsSaveAtOnce_data() { addBackendColumn(), addBackendRows(); }
    void twoConnectionsSaveAtOnce();
    void eightProcessesUntilExhausted_data() { addBackendColumn(), addBackendRows(); }
    void eightProcessesUntilExhausted();
    void commandLine_data() { addBackendColumn(), addBackendRows(); }
    void commandLine();
    void clearingTellsOrderFromContract_data() { addBackendColumn(), addBackendRows(); }
    void clearingTellsOrderFromContract();

private:
    // Replacing m_scratch drops the previous test row's database; extra connections, the thread
    // and the child processes all reach this database through m_scratch, so prepare() must come
    // first.
    std::unique_ptr<Database> prepare(const QString& backend)
    {
        m_scratch = std::make_unique<ScratchDb>(backend);
        auto db = m_scratch->connect();
        accountdb::initialize(*db, false);
        makeBase(*db);
        return db;
    }
    std::unique_ptr<ScratchDb> m_scratch;
};

// An order line of 100 with 60 received is offered with 40, one fully
// received is not; the line's unit and store come with it; closed,
// unconfirmed and other providers' orders offer nothing; lines the window
// holds are not offered again; asking writes nothing, so a second receipt
// asking at the same time is offered the same lines.
void TestReceipts::candidatesOfferWhatIsOpen()
{
    QFETCH(QString, backend);
    auto db = prepare(backend);
    // Three lines: 100 of A1, 100 of A2, and 5 of A3 in boxes at price 20 in store 2.
    const Saved o1 = order(*db, {{1, 100}, {2, 100}, {3, 5, 20, 4, 2}});
    const Saved closed = order(*db, {{1, 7}});
    // Closed straight in the table, not through the service.
    db->exec(QStringLiteral("update PurOrderMas set fFinishFlag = 1 where fID = ?"), {closed.id});
    order(*db, {{1, 8}}, kProvider, false); // not confirmed
    order(*db, {{1, 9}}, kOther);
    // An order in 箱 of an item kept in 个 is received in 箱, into the order's store.
    const Saved boxes = order(*db, {{1, 2, 50, 4, 2}});
    saveBill(*db, kReceipt, receiptData({drawn(o1, 1, 1, 60), drawn(o1, 2, 2, 100)}));

    const int receiptsBefore = db->scalar(QStringLiteral("select count(*) from PurOrderinDet")).toInt();
    const QList<QVariantMap> c = ol::candidates(*db, receiptSource(), kProvider, 0);
    QCOMPARE(offered(c), (QList<QPair<int, double>>{{1, 40}, {3, 5}, {1, 2}}));
    QCOMPARE(c.at(0).value(QStringLiteral("fSrcNo")).toString(), o1.no);
    QCOMPARE(c.at(0).value(QStringLiteral("fSrcSeq")).toInt(), 1);
    QCOMPARE(c.at(0).value(QStringLiteral("fAmount")).toDouble(), 452.0); // 11.3 x 40
    QCOMPARE(c.at(2).value(QStringLiteral("fSrcID")).toLongLong(), boxes.id);
    QCOMPARE(c.at(2).value(QStringLiteral("fUnitID")).toInt(), 4);
    QCOMPARE(c.at(2).value(QStringLiteral("fStoreID")).toInt(), 2);
    // An unchanged count shows that asking for candidates writes no receipt lines.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from PurOrderinDet")).toInt(), receiptsBefore);
    // A second receipt opened meanwhile is offered the same.
    QCOMPARE(offered(ol::candidates(*db, receiptSource(), kProvider, 0)), offered(c));
    // Lines the window holds already are not repeated.
    QCOMPARE(offered(ol::candidates(*db, receiptSource(), kProvider, 0, {{o1.id, 1}, {boxes.id, 1}})),
             (QList<QPair<int, double>>{{3, 5}}));
    // The other provider sees only its own confirmed order.
    QCOMPARE(offered(ol::candidates(*db, receiptSource(), kOther, 0)), (QList<QPair<int, double>>{{1, 9}}));
    // The bill's own saved lines do not count against it: it holds them.
    const qint64 first = db->scalar(QStringLiteral("select min(fID) from PurOrderinMas")).toLongLong();
    // With the first receipt as the bill being edited and both of its lines held, only the lines
    // nobody holds are offered.
    QCOMPARE(offered(ol::candidates(*db, receiptSource(), kProvider, first, {{o1.id, 1}, {o1.id, 2}})),
             (QList<QPair<int, double>>{{3, 5}, {1, 2}}));
}

void TestReceipts::saveRefusals_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("message");
    for (const QString& b : backends()) {
        // Each row name starts with the backend, so the rows of the two backends stay distinct.
        const QByteArray p = b.toLatin1() + ": ";
        QTest::newRow(QByteArray(p + "beyond what is open").constData())
            << b << 0 << QStringLiteral("第1行 货品 A1 电阻 尚余 40, 本单引用 50");
        QTest::newRow(QByteArray(p + "unconfirmed order").constData())
            << b << 1 << QStringLiteral("没有审核,不能引用");
        QTest::newRow(QByteArray(p + "another provider's").constData())
            << b << 2 << QStringLiteral("不是本单往来单位的单据,不能引用");
        QTest::newRow(QByteArray(p + "item changed").constData())
            << b << 3 << QStringLiteral("第1行的货品或单位与采购订单");
        QTest::newRow(QByteArray(p + "unit changed").constData())
            << b << 4 << QStringLiteral("第1行的货品或单位与采购订单");
        QTest::newRow(QByteArray(p + "order line gone").constData())
            << b << 5 << QStringLiteral("第7行已不存在,不能引用");
    }
}

// Each refusal names the order, its line and what is wrong, and the save
// writes nothing; the same receipt within what is open saves.
void TestReceipts::saveRefusals()
{
    QFETCH(QString, backend);
    QFETCH(int, which);
    QFETCH(QString, message);
    auto db = prepare(backend);
    // 100 of A1 and 10 of A2.
    const Saved o1 = order(*db, {{1, 100}, {2, 10}});
    saveBill(*db, kReceipt, receiptData({drawn(o1, 1, 1, 60)}));
    // By default the line asks for exactly the 40 still open; each case below changes one thing.
    QVariantMap line = drawn(o1, 1, 1, 40);
    int provider = kProvider;
    switch (which) {
    case 0:
        line = drawn(o1, 1, 1, 50);
        break;
    case 1: {
        Saved open = o1;
        // Un-confirms o1, using its version as stored now, so the receipt draws on an unconfirmed
        // order.
        open.version = db->scalar(QStringLiteral("select fVersion from PurOrderMas where fID = ?"), {o1.id})
                           .toLongLong();
        check(*db, kOrder, open, false);
        break;
    }
    case 2:
        // The receipt header names kOther while its line still draws on kProvider's order.
        provider = kOther;
        break;
    case 3:
        line.insert(QStringLiteral("fItemID"), 2);
        break;
    case 4:
        line.insert(QStringLiteral("fUnitID"), 4);
        break;
    case 5:
        line.insert(QStringLiteral("fSrcSeq"), 7);
        break;
    }
    // Compared after the refusal: a refused save must leave no master row behind.
    const int before = db->scalar(QStringLiteral("select count(*) from PurOrderinMas")).toInt();
    const QString why =
        refusal([&] { saveBill(*db, kReceipt, receiptData({line}, QStringLiteral("1"), provider)); });
    QVERIFY2(why.contains(message), qPrintable(why));
    // Every refusal must name the order number, whatever the fault.
    QVERIFY2(why.contains(o1.no), qPrintable(why));
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from PurOrderinMas")).toInt(), before);
    // After refusing 50, exactly the 40 that is open saves, so the limit is the open quantity and
    // not a blanket refusal.
    if (which == 0)
        saveBill(*db, kReceipt, receiptData({drawn(o1, 1, 1, 40)}));
}

// Bills written around the save (another program, straight into the
// tables) meet the confirm: the confirmed lines of all receipts, this one
// included, stay within the order line; nothing is booked when refused.
void TestReceipts::confirmRechecksBillsWrittenElsewhere()
{
    QFETCH(QString, backend);
    auto db = prepare(backend);
    const Saved o1 = order(*db, {{1, 100}});
    // Each save on its own fits: 60 and 40 make exactly the 100 ordered.
    Saved r1 = saveBill(*db, kReceipt, receiptData({drawn(o1, 1, 1, 60)}));
    Saved r2 = saveBill(*db, kReceipt, receiptData({drawn(o1, 1, 1, 40)}));
    // Written straight into the table past the service: r2 becomes 60 at net 600 = 10 × 60, so the
    // saved lines now total 120 against 100.
    db->exec(QStringLiteral("update PurOrderinDet set fQty = 60, fAmountNT = 600 where fID = ?"), {r2.id});
    // r1 confirms first and takes 60 of the 100.
    check(*db, kReceipt, r1, true);
    const auto before = stock(*db);
    // r2's confirm must count again from the tables: 40 left against its 60.
    const QString why = refusal([&] { check(*db, kReceipt, r2, true); });
    QVERIFY2(why.contains(QStringLiteral("尚余 40, 本单引用 60")) && why.contains(o1.no), qPrintable(why));
    // Nothing is booked for r2: stock as before, its flag still 0, and fIOQty holds only r1's 60.
    QCOMPARE(stock(*db), before);
    QCOMPARE(
        db->scalar(QStringLiteral("select fCheckFlag from PurOrderinMas where fID = ?"), {r2.id}).toInt(), 0);
    QCOMPARE(num(*db, QStringLiteral("select fIOQty from PurOrderDet where fID = ?"), {o1.id}), 60.0);
    // The order a confirmed receipt draws on stays confirmed.
    Saved o = o1;
    // The order's version is read back from the table before the un-confirm is tried.
    o.version =
        db->scalar(QStringLiteral("select fVersion from PurOrderMas where fID = ?"), {o1.id}).toLongLong();
    QCOMPARE(refusal([&] { check(*db, kOrder, o, false); }),
             QStringLiteral("相关联 采购收货 已经审核,不能反审"));
}

void TestReceipts::modes_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("mode");
    for (const QString& b : backends())
        for (const char* m : {"1", "0", "Q"})
            QTest::newRow(qPrintable(b + QStringLiteral(": mode ") + QLatin1String(m)))
                << b << QString::fromLatin1(m);
}

// Each mode's effects, and confirm then un-confirm leaving stock and the
// orders' executed quantities exactly as they were.
void TestReceipts::modes()
{
    QFETCH(QString, backend);
    QFETCH(QString, mode);
    auto db = prepare(backend);
    // 100 of A1, and 10 of A3 in boxes at price 20 in store 2.
    const Saved o1 = order(*db, {{1, 100}, {3, 10, 20, 4, 2}});
    // Stock before, at another price, so the reversal has something to get wrong.
    db->exec(
        QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) values "
                       "(1, 1, 3, '', 3, 29.999999)"));
    // Snapshots that the final un-confirm must restore exactly.
    const auto stockBefore = stock(*db);
    const auto executedBefore = executed(*db);
    Saved r = saveBill(*db, kReceipt, receiptData({drawn(o1, 1, 1, 60), drawn(o1, 2, 3, 10, 4, 2)}, mode));
    check(*db, kReceipt, r, true);
    // In every mode the confirm books the executed quantity on the order at once, whether or not
    // stock has moved yet.
    QCOMPARE(num(*db, QStringLiteral("select fIOQty from PurOrderDet where fID = ? and fSeq = 1"), {o1.id}),
             60.0);
    QCOMPARE(num(*db, QStringLiteral("select fIOQty from PurOrderDet where fID = ? and fSeq = 2"), {o1.id}),
             10.0);
    // fQtyIO on the receipt line is the part of it that has reached stock.
    const QString stocked = QStringLiteral("select fQtyIO from PurOrderinDet where fID = ? and fSeq = 1");
    const QString onHand = QStringLiteral("select coalesce(sum(fQty), 0) from InvStorage where fItemID = 1");
    const QString value = QStringLiteral("select coalesce(sum(fAmt), 0) from InvStorage where fItemID = 1");
    if (mode == QLatin1String("1")) {
        // Mode "1" books stock on confirm: 3 + 60 = 63, valued at 29.999999 + 600.
        QCOMPARE(num(*db, onHand), 63.0);
        QCOMPARE(num(*db, value), 629.999999); // at the net amount, 600
        QCOMPARE(num(*db, stocked, {r.id}), 60.0);
    } else {
        // Mode "0" generates a stock-in bill and "Q" an inspection report; nothing reaches stock
        // yet, so on hand stays 3.
        const BillKind& made = mode == QLatin1String("0") ? kStockin : kInspection;
        QCOMPARE(num(*db, onHand), 3.0);
        // The generated bill is found by source type 'POI' and the receipt's id; its fID and
        // fVersion are read so it can be confirmed below.
        const QList<QVariantList> gen = db->rows(
            QStringLiteral(
                "select fID, fVersion, fCheckFlag, fSrcNo from %1 where fSourceType = 'POI' and fSrcID = ?")
                .arg(made.masterTable()),
            {r.id});
        // Exactly one bill, unconfirmed, carrying the receipt's number as fSrcNo.
        QCOMPARE(gen.size(), 1);
        QCOMPARE(gen.first().at(2).toInt(), 0);
        QCOMPARE(gen.first().at(3).toString(), r.no);
        Saved g{gen.first().at(0).toLongLong(), gen.first().at(1).toLongLong(), {}};
        // Both receipt lines are carried over, each still pointing at the receipt and its line.
        QCOMPARE(db->scalar(QStringLiteral(
                                "select count(*) from %1 where fID = ? and fSrcID = ? and fSrcSeq in (1, 2)")
                                .arg(made.detailTable()),
                            {g.id, r.id})
                     .toInt(),
                 2);
        if (mode == QLatin1String("Q")) {
            // The report is offered the whole 60 received.
            QCOMPARE(num(*db, QStringLiteral("select fQtyToQca from QuaPurinDet where fID = ? and fSeq = 1"),
                         {g.id}),
                     60.0);
            // The inspector passes 50 of the 60.
            db->exec(QStringLiteral(
                         "update QuaPurinDet set fQty = 50, fQtyDisQCA = 10, fAmount = 500 where fID = ? "
                         "and fSeq = 1"),
                     {g.id});
        }
        // Confirming the generated bill is what books stock: 60 for the stock-in, only the 50
        // passed for the report.
        check(*db, made, g, true);
        const double in = mode == QLatin1String("Q") ? 50 : 60;
        QCOMPARE(num(*db, onHand), 3 + in);
        QCOMPARE(num(*db, stocked, {r.id}), in);
        // The receipt cannot be un-confirmed while the bill it generated is confirmed.
        QCOMPARE(refusal([&] { check(*db, kReceipt, r, false); }),
                 QString(mode == QLatin1String("0") ? QStringLiteral("产生的入库单已经审核!")
                                                    : QStringLiteral("产生的报检单已经审核!")));
        // Un-confirming the generated bill takes its stock out again and sets fQtyIO back to 0.
        check(*db, made, g, false);
        QCOMPARE(num(*db, stocked, {r.id}), 0.0);
    }
    // Un-confirming the receipt returns the orders' executed quantities, removes any generated
    // bill and, in mode "1", takes its stock out.
    check(*db, kReceipt, r, false);
    // Whole snapshots, fAmt 29.999999 included, so a reversal at any other price fails here.
    QCOMPARE(stock(*db), stockBefore);
    QCOMPARE(executed(*db), executedBefore);
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from InvStockinMas")).toInt() +
                 db->scalar(QStringLiteral("select count(*) from QuaPurinMas")).toInt(),
             0);
    // Confirmed again, it books again.
    check(*db, kReceipt, r, true);
    // A second confirm books 60 again, not 120: the un-confirm left nothing behind.
    QCOMPARE(num(*db, QStringLiteral("select fIOQty from PurOrderDet where fID = ? and fSeq = 1"), {o1.id}),
             60.0);
}

// A report typed by hand: passed beyond submitted or negative counts are
// refused; a valid one records the inspection and books nothing.
void TestReceipts::inspectionCounts()
{
    QFETCH(QString, backend);
    auto db = prepare(backend);
    // The report's header names department 1.
    db->exec(QStringLiteral("insert into BasDept (fID, fCode, fName) values (1, '01', '质检部')"));
    // The rejected count is always submitted − passed, so (10, 8) gives the 2 checked below.
    auto report = [](double submitted, double passed) {
        BillData b;
        b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-10 09:00:00")},
                    {QStringLiteral("fDeptID"), 1},
                    {QStringLiteral("fOperatorID"), 1}};
        b.lines << QVariantMap{{QStringLiteral("fSeq"), 1},
                               {QStringLiteral("fItemID"), 1},
                               {QStringLiteral("fUnitID"), 3},
                               {QStringLiteral("fStoreID"), 1},
                               {QStringLiteral("fQtyToQca"), submitted},
                               {QStringLiteral("fQty"), passed},
                               {QStringLiteral("fQtyDisQCA"), submitted - passed}};
        return b;
    };
    // Passed 11 against 10 submitted.
    QCOMPARE(refusal([&] { saveBill(*db, kInspection, report(10, 11)); }),
             QStringLiteral("第1行的合格数量不能大于报检数"));
    // Passed −1, which makes the rejected count 11.
    QCOMPARE(refusal([&] { saveBill(*db, kInspection, report(10, -1)); }),
             QStringLiteral("第1行的数量不能为负数"));
    // Neither refused save left a report.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from QuaPurinMas")).toInt(), 0);
    Saved ok = saveBill(*db, kInspection, report(10, 8));
    check(*db, kInspection, ok, true);
    QCOMPARE(num(*db, QStringLiteral("select fQtyDisQCA from QuaPurinDet where fID = ?"), {ok.id}), 2.0);
    // A report typed by hand books no stock when confirmed, unlike the one generated in mode "Q".
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from InvStorage")).toInt(), 0);
    check(*db, kInspection, ok, false);
}

// Two users save 60 each on one order line of 100 at the same moment: the
// one whose save comes second waits for the first and is refused.
void TestReceipts::twoConnectionsSaveAtOnce()
{
    // The scratch database is prepared on its own connection before the two competing ones are
    // opened.
    QFETCH(QString, backend);
    auto db = prepare(backend);
    const Saved o1 = order(*db, {{1, 100}});
    // A separate connection inside an explicit transaction: its save stays uncommitted until the
    // commit below.
    auto first = m_scratch->connect();
    first->begin();
    saveBill(*first, kReceipt, receiptData({drawn(o1, 1, 1, 60)}));
    QString secondRefusal;
    bool secondDone = false;
    // The thread opens its own connection instead of sharing one across threads.
    std::thread other([&] {
        auto second = m_scratch->connect();
        secondRefusal = refusal([&] { saveBill(*second, kReceipt, receiptData({drawn(o1, 1, 1, 60)})); });
        secondDone = true;
        second->close();
    });
    // Held while the first is open (on PostgreSQL on the order line, on
    // SQLite on the database); give it time to reach the lock.
    QTest::qWait(500);
    // The commit releases the lock; the second save then finds 60 received and 40 left, and is
    // refused.
    first->commit();
    other.join();
    // secondDone is written in the thread and read only after join().
    QVERIFY(secondDone);
    QVERIFY2(secondRefusal.contains(QStringLiteral("尚余 40, 本单引用 60")), qPrintable(secondRefusal));
    // Only the first save's 60 is stored.
    QCOMPARE(num(*db, QStringLiteral("select sum(fQty) from PurOrderinDet")), 60.0);
}

// Eight buyers (processes of their own) draw on twenty order lines until
// nothing is open: every line is received exactly, none beyond.
void TestReceipts::eightProcessesUntilExhausted()
{
    QFETCH(QString, backend);
    auto db = prepare(backend);
    QList<OrderLine> lines;
    // Twenty lines of 6, items cycling 1, 2, 3; each third line (i % 3 == 2) is A3 in boxes in
    // store 2, 120 in all.
    for (int i = 0; i < 20; ++i)
        lines << OrderLine{1 + i % 3, 6, 11.3, i % 3 == 2 ? 4 : 3, i % 3 == 2 ? 2 : 1};
    order(*db, lines);
    QList<QProcess*> buyers;
    for (int i = 0; i < 8; ++i) {
        auto* p = new QProcess(this);
        // Each process gets the database URI, the provider and its own number from 1000.
        p->start(QStringLiteral(RECEIPT_DRAWER_PATH),
                 {m_scratch->uriText(), QString::number(kProvider), QString::number(1000 + i)});
        buyers << p;
    }
    int saved = 0;
    for (QProcess* p : buyers) {
        // Each buyer may take up to 600000 ms, ten minutes.
        QVERIFY2(p->waitForFinished(600000), "a buyer did not finish");
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        // The first space-separated word of a buyer's output is added to the total saved.
        saved += QString::fromLatin1(p->readAllStandardOutput()).split(QLatin1Char(' ')).value(0).toInt();
        delete p;
    }
    QVERIFY(saved > 0);
    // Per order line: its ordered quantity and the sum received against it; a line no one received
    // gives NULL, which reads as 0 and fails the check.
    const QList<QVariantList> over =
        db->rows(QStringLiteral("select n.fSeq, n.fQty, (select sum(d.fQty) from PurOrderinDet d where "
                                "d.fSrcID = n.fID and d.fSrcSeq = n.fSeq) "
                                "from PurOrderDet n order by n.fSeq"));
    // All twenty lines must be there, each received in full and no more.
    QCOMPARE(over.size(), 20);
    for (const QVariantList& r : over)
        QVERIFY2(r.at(2).toDouble() == r.at(1).toDouble(),
                 qPrintable(QStringLiteral("line %1: %2 of %3 received")
                                .arg(r.at(0).toInt())
                                .arg(r.at(2).toDouble())
                                .arg(r.at(1).toDouble())));
}

// suanpan-cli bill confirm|unconfirm for the receipt and the report.
void TestReceipts::commandLine()
{
    QFETCH(QString, backend);
    auto db = prepare(backend);
    const Saved o1 = order(*db, {{1, 10}});
    // Mode "Q", so confirming the receipt generates a report.
    const Saved r = saveBill(*db, kReceipt, receiptData({drawn(o1, 1, 1, 10)}, QStringLiteral("Q")));
    // Builds the argument list: "bill", the verb, the database URI, the bill kind and the id.
    auto cli = [&](const char* verb, const char* bill, qint64 id) {
        return runCli({QStringLiteral("bill"), QString::fromLatin1(verb), m_scratch->uriText(),
                       QString::fromLatin1(bill), QString::number(id)});
    };
    CliRun run = cli("confirm", "PurOrderin", r.id);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // The generated report is found through its fSrcID.
    const qint64 report =
        db->scalar(QStringLiteral("select fID from QuaPurinMas where fSrcID = ?"), {r.id}).toLongLong();
    QVERIFY(report > 0);
    run = cli("confirm", "QuaPurin", report);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // Left as generated, the report passes all 10 into stock.
    QCOMPARE(num(*db, QStringLiteral("select sum(fQty) from InvStorage")), 10.0);
    run = cli("unconfirm", "PurOrderin", r.id);
    // A refused command exits with status 1 and writes the reason to its error output.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("产生的报检单已经审核!")), qPrintable(run.err));
    QVERIFY2(cli("unconfirm", "QuaPurin", report).status == 0, "report un-confirm");
    run = cli("unconfirm", "PurOrderin", r.id);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // The receipt's un-confirm removes the report it generated and returns the order's executed
    // quantity to 0.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from QuaPurinMas")).toInt(), 0);
    QCOMPARE(num(*db, QStringLiteral("select fIOQty from PurOrderDet")), 0.0);
}

// Orders and contracts number their keys apart, so a receipt line's fSrcID
// alone may name both: clearing the contract's month is not refused for a
// receipt that drew on the order of the same key.
void TestReceipts::clearingTellsOrderFromContract()
{
    QFETCH(QString, backend);
    auto db = prepare(backend);
    const Saved o1 = order(*db, {{1, 10}});
    BillData c;
    // Its date lies in the period SpsDelBill is asked to clear below; the order's and the
    // receipt's do not.
    c.header = {{QStringLiteral("fDate"), QStringLiteral("2026-03-01 09:00:00")},
                {QStringLiteral("fCpID"), kProvider},
                {QStringLiteral("fOperatorID"), 1}};
    // A contract line carries fPrePrice where an order line carries fPrice.
    c.lines << QVariantMap{{QStringLiteral("fSeq"), 1},    {QStringLiteral("fItemID"), 1},
                           {QStringLiteral("fUnitID"), 3}, {QStringLiteral("fStoreID"), 1},
                           {QStringLiteral("fQty"), 5},    {QStringLiteral("fPrePrice"), 2}};
    const Saved contract = saveBill(*db, BillKind{QStringLiteral("PurContract")}, c);
    // The premise: the first order and the first contract get the same key, so the receipt's
    // fSrcID matches both.
    QCOMPARE(contract.id, o1.id);
    // The receipt draws on the order, but by fSrcID alone it could be taken for a draw on the
    // contract.
    saveBill(*db, kReceipt, receiptData({drawn(o1, 1, 1, 10)}));
    const QString why = refusal([&] {
        // The clearing procedure is called with the period, user id and user name; refusal()
        // catches whatever it raises.
        accountdb::callProcedure(*db, QStringLiteral("SpsDelBill"),
                                 {{QStringLiteral("@Period"), QStringLiteral("2026030120260331")},
                                  {QStringLiteral("@UserID"), 1},
                                  {QStringLiteral("@UserName"), QStringLiteral("Admin")}});
    });
    // An empty message means the clearing was not refused.
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The contract is cleared while the receipt line drawn on the order stays.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from PurContractMas")).toInt(), 0);
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from PurOrderinDet")).toInt(), 1);
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestReceipts)
#include "tst_receipts.moc"
