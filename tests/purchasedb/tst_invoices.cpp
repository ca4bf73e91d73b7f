// The purchase invoice on the server, on both backends: the receipt lines an
// invoice is offered, the save and the confirm that never invoice a receipt
// line beyond its quantity (two connections at once), the payable the
// confirm books and its exact reversal, the receipts an invoice holds on to,
// and the whole chain through the command line.
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "accountdb/OpenLines.h"
#include "accountdb/Procedures.h"
#include "platform/DbError.h"
#include "purchase/PurchaseOps.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QtTest>
#include <thread>

using namespace sp;
using namespace sp::test;
namespace ol = sp::accountdb::openlines;

namespace {

// Every save and confirm in this file runs as this one user.
const BillUser kUser{1, QStringLiteral("Admin"), QStringLiteral("2026-05-10"), true};
const BillKind kOrder{QStringLiteral("PurOrder")};
const BillKind kReceipt{QStringLiteral("PurOrderin")};
const BillKind kInvoice{QStringLiteral("PurApm")};
// These match the two provider rows makeBase inserts; receipts and invoices default to kProvider.
constexpr int kProvider = 11, kOther = 12;

// Every item uses unit 3 and store 1, which are the unit and store ids the bill lines below
// hard-code.
void makeBase(Database& db)
{
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (3, '个'), (4, '箱')"));
    db.exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (1, '01', '原料仓')"));
    db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fUnitID, fStoreID) values "
                           "(1, 'A1', '电阻', 3, 1), (2, 'A2', '电容', 3, 1)"));
    db.exec(QStringLiteral("insert into BasCp (fID, fCp, fCode, fName) values "
                           "(11, 'P', 'P001', '甲厂'), (12, 'P', 'P002', '乙厂')"));
}

// The version is carried from call to call because saveBill and setChecked both take the bill's
// current version and return the new one.
struct Saved {
    qint64 id = 0;
    qint64 version = 0;
    QString no;
};

Saved save(Database& db, const BillKind& kind, const BillData& data)
{
    const SaveResult r = billservice::saveBill(db, kind, data, kUser);
    return {r.id, r.version, r.no};
}

// Stores the version setChecked returns, so the next confirm or un-confirm of the same Saved is
// made against the bill's current version; the kind's registered procedure is run after the flag
// changes.
void check(Database& db, const BillKind& kind, Saved& bill, bool checked)
{
    bill.version =
        billservice::setChecked(db, kind, bill.id, bill.version, checked, kUser, 1,
                                billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
}

// Returns an empty string when fn completes, so a non-empty result means the call was refused;
// exceptions of any type other than BillError and DbError propagate to the test.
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
    return db.scalar(sql, params).toDouble();
}

// A confirmed order of the given lines (item, qty) and a receipt of all of
// it in direct mode at 11.3 incl. 13 % tax, confirmed unless asked not to.
Saved receipt(Database& db, const QList<QPair<int, double>>& lines, int provider = kProvider,
              bool confirm = true, const QString& date = QStringLiteral("2026-05-10 09:00:00"))
{
    BillData o;
    o.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-01 09:00:00")},
                {QStringLiteral("fCpID"), provider},
                {QStringLiteral("fOperatorID"), 1}};
    // Order lines are numbered 1, 2, … in list order, and the receipt loop below numbers its lines
    // the same way so that receipt line i draws on order line i.
    int seq = 0;
    for (const auto& [item, qty] : lines)
        o.lines << QVariantMap{{QStringLiteral("fSeq"), ++seq}, {QStringLiteral("fItemID"), item},
                               {QStringLiteral("fUnitID"), 3},  {QStringLiteral("fStoreID"), 1},
                               {QStringLiteral("fQty"), qty},   {QStringLiteral("fPrice"), 11.3},
                               {QStringLiteral("fTaxRate"), 13}};
    // The order is confirmed before the receipt that draws on it is saved.
    Saved ord = save(db, kOrder, o);
    check(db, kOrder, ord, true);
    BillData r;
    r.header = {{QStringLiteral("fDate"), date},
                {QStringLiteral("fCpID"), provider},
                {QStringLiteral("fOperatorID"), 1},
                {QStringLiteral("fIOType"), QStringLiteral("1")}};
    seq = 0;
    for (const auto& [item, qty] : lines) {
        ++seq;
        // Gross 11.3, net 10 and tax 1.3 per unit; a line of 100 therefore carries 1130, 1000 and
        // 130.
        r.lines << QVariantMap{
            {QStringLiteral("fSeq"), seq},           {QStringLiteral("fSrcID"), ord.id},
            {QStringLiteral("fSrcSeq"), seq},        {QStringLiteral("fSrcNo"), ord.no},
            {QStringLiteral("fItemID"), item},       {QStringLiteral("fUnitID"), 3},
            {QStringLiteral("fStoreID"), 1},         {QStringLiteral("fQty"), qty},
            {QStringLiteral("fPrice"), 11.3},        {QStringLiteral("fPriceNT"), 10},
            {QStringLiteral("fTaxRate"), 13},        {QStringLiteral("fAmount"), 11.3 * qty},
            {QStringLiteral("fAmountNT"), 10 * qty}, {QStringLiteral("fTax"), 1.3 * qty}};
    }
    // With confirm false the receipt stays saved but unconfirmed, which the candidate and refusal
    // tests rely on.
    Saved rec = save(db, kReceipt, r);
    if (confirm)
        check(db, kReceipt, rec, true);
    return rec;
}

// An invoice line drawing `qty` on line `seq` of receipt `src` at `price`.
QVariantMap invoiced(const Saved& src, int seq, int item, double qty, double price = 11.3)
{
    // fQty and fQtyIV are both qty, and fPriceE stays at the receipt's 11.3 while fPrice can
    // differ; fAmount is price × qty, e.g. 60 × 11.5 = 690.
    return {{QStringLiteral("fSrcID"), src.id}, {QStringLiteral("fSrcSeq"), seq},
            {QStringLiteral("fSrcNo"), src.no}, {QStringLiteral("fItemID"), item},
            {QStringLiteral("fUnitID"), 3},     {QStringLiteral("fStoreID"), 1},
            {QStringLiteral("fQty"), qty},      {QStringLiteral("fQtyIV"), qty},
            {QStringLiteral("fPriceE"), 11.3},  {QStringLiteral("fPrice"), price},
            {QStringLiteral("fTaxRate"), 13},   {QStringLiteral("fAmount"), price * qty}};
}

// provider is a QVariant so that a test can pass a null or another partner; the header's other
// fields are the same for every invoice.
BillData invoiceData(const QList<QVariantMap>& lines, const QVariant& provider = kProvider)
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-20 09:00:00")},
                {QStringLiteral("fCpID"), provider},
                {QStringLiteral("fOperatorID"), 1},
                {QStringLiteral("fIType"), QStringLiteral("Z")},
                {QStringLiteral("fInvoiceNo"), QStringLiteral("No.0001")}};
    int seq = 0;
    // Each map is copied before fSeq is set, so the caller's maps stay unchanged and the sequence
    // follows list order from 1.
    for (QVariantMap l : lines) {
        l.insert(QStringLiteral("fSeq"), ++seq);
        b.lines << l;
    }
    return b;
}

// The open-lines source registered under the invoice's bill name; candidates() asks it which
// receipt lines can still be invoiced.
const ol::Source& invoiceSource()
{
    return *ol::find(QStringLiteral("PurApm"));
}

// Every row of the tables an invoice's chain touches, for before/after.
QList<QVariantList> touched(Database& db)
{
    QList<QVariantList> out;
    // Order lines' received quantity, the receipt lines' totals, non-zero stock, the two log
    // counts and the payables view; InvStorage rows brought back to zero are filtered out, so they
    // compare equal to rows that never existed.
    for (const char* sql : {"select fID, fSeq, coalesce(fIOQty, 0) from PurOrderDet order by fID, fSeq",
                            "select coalesce(sum(fQtyIO), 0), coalesce(sum(fQtyIV), 0) from PurOrderinDet",
                            "select fItemID, fStoreID, fQty, fAmt from InvStorage where fQty <> 0 or fAmt <> "
                            "0 order by fItemID, fStoreID",
                            "select count(*) from InvStorageIO", "select count(*) from BasItemPrice",
                            "select fCpID, fD, fC from vPurApm order by fCpID, fNo"}) {
        // Each query's own text is placed before its rows, so a failing comparison shows which
        // table differs.
        out << QVariantList{QString::fromLatin1(sql)};
        for (const QVariantList& r : db.rows(QString::fromLatin1(sql))) {
            QVariantList rounded;
            for (const QVariant& v : r)
                rounded << (v.typeId() == QMetaType::Double ? QVariant(qRound64(v.toDouble() * 1e6)) : v);
            out << rounded;
        }
    }
    return out;
}

} // namespace

class TestInvoices : public QObject {
    Q_OBJECT
private slots:
    void candidatesOfferWhatIsNotInvoiced_data() { addBackendColumn(), addBackendRows(); }
    void candidatesOfferWhatIsNotInvoiced();
    void saveRefusals_data();
    void saveRefusals();
    void confirmBooksThePayableOnce_data() { addBackendColumn(), addBackendRows(); }
    void confirmBooksThePayableOnce();
    void confirmRefusals_data() { addBackendColumn(), addBackendRows(); }
    void confirmRefusals();
    void twoConnectionsInvoiceAtOnce_data() { addBackendColumn(), addBackendRows(); }
    void twoConnectionsInvoiceAtOnce();
    void endToEndThroughTheCommandLine_data() { addBackendColumn(), addBackendRows(); }
    void endToEndThroughTheCommandLine();

private:
    // Each call replaces m_scratch, so every test row starts on a fresh database; initialize is
    // passed false here, whereas the command-line tests pass true.
    std::unique_ptr<Database> prepare(const QString& backend)
    {
        m_scratch = std::make_unique<ScratchDb>(backend);
        auto db = m_scratch->connect();
        accountdb::initialize(*db, false);
        makeBase(*db);
        return db;
    }
    // Kept as a member so that further connections (the second user) and the command line's
    // database address reach the same scratch database.
    std::unique_ptr<ScratchDb> m_scratch;
};

// A receipt line of 100 invoiced 60 is offered with 40 left to invoice (and
// proposed to invoice all of it), at the receipt's price as estimate and
// price, with the receipt's date; a fully invoiced line is not offered;
// unconfirmed and other providers' receipts offer nothing; the order is by
// receipt number and line.
void TestInvoices::candidatesOfferWhatIsNotInvoiced()
{
    QFETCH(QString, backend);
    auto db = prepare(backend);
    const Saved r1 = receipt(*db, {{1, 100}, {2, 5}}, kProvider, true, QStringLiteral("2026-05-10 09:00:00"));
    const Saved r2 = receipt(*db, {{2, 7}}, kProvider, true, QStringLiteral("2026-05-11 10:00:00"));
    receipt(*db, {{1, 9}}, kProvider, false);
    receipt(*db, {{1, 8}}, kOther);
    // 60 × 11.3 + 5 × 11.3 = 678 + 56.5 = 734.5.
    const Saved inv = save(*db, kInvoice, invoiceData({invoiced(r1, 1, 1, 60), invoiced(r1, 2, 2, 5)}));
    QCOMPARE(num(*db, QStringLiteral("select fAmount from PurApmMas where fID = ?"), {inv.id}), 734.5);

    // An invoice id of 0 means no invoice's own lines are excluded from what is counted as already
    // invoiced.
    const QList<QVariantMap> c = ol::candidates(*db, invoiceSource(), kProvider, 0);
    QCOMPARE(c.size(), 2);
    const QVariantMap& first = c.at(0);
    QCOMPARE(first.value(QStringLiteral("fSrcNo")).toString(), r1.no);
    QCOMPARE(first.value(QStringLiteral("fSrcSeq")).toInt(), 1);
    // 100 received − 60 saved on the invoice = 40, and the proposed quantity to invoice equals
    // what is left.
    QCOMPARE(first.value(QStringLiteral("fQty")).toDouble(), 40.0);
    QCOMPARE(first.value(QStringLiteral("fQtyIV")).toDouble(), 40.0);
    QCOMPARE(first.value(QStringLiteral("fPriceE")).toDouble(), 11.3);
    QCOMPARE(first.value(QStringLiteral("fPrice")).toDouble(), 11.3);
    // 40 × 11.3 = 452.
    QCOMPARE(first.value(QStringLiteral("fAmount")).toDouble(), 452.0);
    QVERIFY2(first.value(QStringLiteral("fDate")).toString().startsWith(QStringLiteral("2026-05-10")),
             qPrintable(first.value(QStringLiteral("fDate")).toString()));
    QCOMPARE(c.at(1).value(QStringLiteral("fSrcNo")).toString(), r2.no);
    QCOMPARE(c.at(1).value(QStringLiteral("fQtyIV")).toDouble(), 7.0);
    // The invoice itself, asking again, sees its own lines as its own.
    QCOMPARE(ol::candidates(*db, invoiceSource(), kProvider, inv.id).size(), 3);
    // Only the receipt of 8 was made for kOther.
    QCOMPARE(ol::candidates(*db, invoiceSource(), kOther, 0).size(), 1);
}

void TestInvoices::saveRefusals_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    for (const QString& b : backends()) {
        // Row names are prefixed with the backend so that each row name is unique across backends.
        const QByteArray p = b.toLatin1() + ':';
        QTest::newRow(QByteArray(p + "no provider").constData())
            << b << QStringLiteral("noProvider") << QStringLiteral("供应商名称不能为空");
        QTest::newRow(QByteArray(p + "unconfirmed receipt").constData())
            << b << QStringLiteral("unconfirmed") << QStringLiteral("没有审核,不能引用");
        QTest::newRow(QByteArray(p + "other provider").constData())
            << b << QStringLiteral("other") << QStringLiteral("不是本单往来单位的单据");
        QTest::newRow(QByteArray(p + "beyond the receipt").constData())
            << b << QStringLiteral("over") << QStringLiteral("尚余 40, 本单引用 41");
        QTest::newRow(QByteArray(p + "other item").constData())
            << b << QStringLiteral("item") << QStringLiteral("货品或单位");
    }
}

// Each refusal leaves nothing written and names what is wrong.
void TestInvoices::saveRefusals()
{
    QFETCH(QString, backend);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    auto db = prepare(backend);
    const Saved r1 = receipt(*db, {{1, 100}});
    save(*db, kInvoice, invoiceData({invoiced(r1, 1, 1, 60)}));
    BillData b = invoiceData({invoiced(r1, 1, 1, 40)});
    if (kind == QLatin1String("noProvider"))
        b.header.insert(QStringLiteral("fCpID"), QVariant());
    else if (kind == QLatin1String("unconfirmed"))
        b = invoiceData({invoiced(receipt(*db, {{1, 5}}, kProvider, false), 1, 1, 5)});
    else if (kind == QLatin1String("other"))
        b = invoiceData({invoiced(receipt(*db, {{1, 5}}, kOther), 1, 1, 5)});
    else if (kind == QLatin1String("over"))
        b = invoiceData({invoiced(r1, 1, 1, 41)});
    else
        b = invoiceData({invoiced(r1, 1, 2, 40)});
    // Counted after any extra receipt has been made, since receipts write no PurApmDet rows.
    const int before = db->scalar(QStringLiteral("select count(*) from PurApmDet")).toInt();
    const QString msg = refusal([&] { save(*db, kInvoice, b); });
    QVERIFY2(msg.contains(expected), qPrintable(msg));
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from PurApmDet")).toInt(), before);
    // Only the invoice of 60 saved above exists.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from PurApmMas")).toInt(), 1);
}

// Confirm: the amount is the provider's debit in vPurApm and in the balance
// a new bill shows, the receipt line's invoiced quantity is raised; a second
// confirm is refused and books nothing; un-confirm puts everything back; a
// receipt under a confirmed invoice keeps its confirmation.
void TestInvoices::confirmBooksThePayableOnce()
{
    QFETCH(QString, backend);
    auto db = prepare(backend);
    const Saved r1 = receipt(*db, {{1, 100}});
    // Taken before either invoice exists, so the final comparison also proves that saved but
    // unconfirmed invoices leave no trace in these tables.
    const QList<QVariantList> before = touched(*db);
    // a draws 60 at 11.5 and b the remaining 40 at 11.3; both fit because together they equal the
    // 100 received.
    Saved a = save(*db, kInvoice, invoiceData({invoiced(r1, 1, 1, 60, 11.5)}));
    Saved b = save(*db, kInvoice, invoiceData({invoiced(r1, 1, 1, 40)}));
    check(*db, kInvoice, a, true);
    // 60 × 11.5 = 690; only a is confirmed.
    QCOMPARE(purchase::payablesBalance(*db, kProvider), 690.0);
    QCOMPARE(num(*db, QStringLiteral("select sum(fD) from vPurApm where fCpID = ?"), {kProvider}), 690.0);
    // The receipt line's invoiced quantity is raised by the confirm, not by the save.
    QCOMPARE(num(*db, QStringLiteral("select fQtyIV from PurOrderinDet where fID = ?"), {r1.id}), 60.0);
    // Stock keeps the receipt's net value whatever the invoice's price.
    QCOMPARE(num(*db, QStringLiteral("select fAmt from InvStorage")), 1000.0);
    // After the refused call, a.version keeps its previous value because setChecked threw before
    // check could assign it.
    QVERIFY(!refusal([&] { check(*db, kInvoice, a, true); }).isEmpty());
    QCOMPARE(purchase::payablesBalance(*db, kProvider), 690.0);
    check(*db, kInvoice, b, true);
    QCOMPARE(num(*db, QStringLiteral("select fQtyIV from PurOrderinDet where fID = ?"), {r1.id}), 100.0);
    // 690 + 40 × 11.3 = 690 + 452 = 1142.
    QCOMPARE(purchase::payablesBalance(*db, kProvider), 1142.0);

    // The version is re-read from the table instead of taken from r1 before the receipt is
    // un-confirmed.
    Saved rec = r1;
    rec.version =
        db->scalar(QStringLiteral("select fVersion from PurOrderinMas where fID = ?"), {r1.id}).toLongLong();
    const QString msg = refusal([&] { check(*db, kReceipt, rec, false); });
    // The refusal names one of the confirmed invoices that holds the receipt.
    QVERIFY2(msg.contains(a.no) || msg.contains(b.no), qPrintable(msg));
    QCOMPARE(
        db->scalar(QStringLiteral("select fCheckFlag from PurOrderinMas where fID = ?"), {r1.id}).toInt(), 1);

    check(*db, kInvoice, a, false);
    QCOMPARE(num(*db, QStringLiteral("select fQtyIV from PurOrderinDet where fID = ?"), {r1.id}), 40.0);
    QCOMPARE(purchase::payablesBalance(*db, kProvider), 452.0);
    check(*db, kInvoice, b, false);
    // With both invoices un-confirmed, every watched table matches its state before the invoices,
    // even though both invoices are still saved.
    QCOMPARE(touched(*db), before);
    check(*db, kReceipt, rec, false);
    QCOMPARE(
        db->scalar(QStringLiteral("select fCheckFlag from PurOrderinMas where fID = ?"), {r1.id}).toInt(), 0);
}

// What the confirm finds changed since the save: a receipt un-confirmed in
// between, a header that lost its provider elsewhere.
void TestInvoices::confirmRefusals()
{
    QFETCH(QString, backend);
    auto db = prepare(backend);
    Saved r1 = receipt(*db, {{1, 100}});
    // The invoice is saved while the receipt is confirmed; only then is the receipt un-confirmed
    // under it.
    Saved a = save(*db, kInvoice, invoiceData({invoiced(r1, 1, 1, 60)}));
    check(*db, kReceipt, r1, false);
    QString msg = refusal([&] { check(*db, kInvoice, a, true); });
    QVERIFY2(msg.contains(QStringLiteral("没有审核,不能引用")), qPrintable(msg));
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from PurApmMas where fID = ?"), {a.id}).toInt(), 0);
    QCOMPARE(purchase::payablesBalance(*db, kProvider), 0.0);

    // A line with no source receipt, typed directly: 2 at 5 = 10.
    Saved typed = save(*db, kInvoice,
                       invoiceData({QVariantMap{{QStringLiteral("fItemID"), 2},
                                                {QStringLiteral("fQtyIV"), 2},
                                                {QStringLiteral("fPrice"), 5},
                                                {QStringLiteral("fAmount"), 10}}}));
    // Written straight to the table so that the provider goes missing without passing through the
    // save's own check.
    db->exec(QStringLiteral("update PurApmMas set fCpID = null where fID = ?"), {typed.id});
    msg = refusal([&] { check(*db, kInvoice, typed, true); });
    QVERIFY2(msg.contains(QStringLiteral("供应商名称不能为空")), qPrintable(msg));
    QCOMPARE(db->scalar(QStringLiteral("select fCheckFlag from PurApmMas where fID = ?"), {typed.id}).toInt(),
             0);
}

// Two users invoice 60 each on one receipt line of 100 at the same moment:
// the second save waits for the first and is refused with what is left.
void TestInvoices::twoConnectionsInvoiceAtOnce()
{
    QFETCH(QString, backend);
    auto db = prepare(backend);
    const Saved r1 = receipt(*db, {{1, 100}});
    // A separate connection holds its transaction open across the save, so its 60 is not yet
    // committed when the second user saves.
    auto first = m_scratch->connect();
    first->begin();
    save(*first, kInvoice, invoiceData({invoiced(r1, 1, 1, 60)}));
    QString secondRefusal;
    bool secondDone = false;
    // The second user runs on its own thread with its own connection; secondDone and secondRefusal
    // are read only after join.
    std::thread other([&] {
        auto second = m_scratch->connect();
        secondRefusal = refusal([&] { save(*second, kInvoice, invoiceData({invoiced(r1, 1, 1, 60)})); });
        secondDone = true;
        second->close();
    });
    // Gives the thread time to reach its save and wait behind the open transaction before the
    // commit releases it.
    QTest::qWait(500);
    first->commit();
    other.join();
    QVERIFY(secondDone);
    // After the first user's 60 is committed, 100 − 60 = 40 is left, against the 60 the second
    // invoice asks for.
    QVERIFY2(secondRefusal.contains(QStringLiteral("尚余 40, 本单引用 60")), qPrintable(secondRefusal));
    // Only the first user's line was written.
    QCOMPARE(num(*db, QStringLiteral("select sum(fQtyIV) from PurApmDet")), 60.0);
}

// Order -> receipt (direct) -> invoice, each confirmed by suanpan-cli; the
// provider owes the invoice; un-confirming in reverse order restores every
// table the chain touched.
void TestInvoices::endToEndThroughTheCommandLine()
{
    QFETCH(QString, backend);
    auto db = prepare(backend);
    // Runs "bill <verb> <database address> <bill name> <id>" and returns the process's status and
    // output.
    auto cli = [&](const char* verb, const char* bill, qint64 id) {
        return runCli({QStringLiteral("bill"), QString::fromLatin1(verb), m_scratch->uriText(),
                       QString::fromLatin1(bill), QString::number(id)});
    };
    BillData o;
    o.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-01 09:00:00")},
                {QStringLiteral("fCpID"), kProvider},
                {QStringLiteral("fOperatorID"), 1}};
    o.lines << QVariantMap{{QStringLiteral("fSeq"), 1},     {QStringLiteral("fItemID"), 1},
                           {QStringLiteral("fUnitID"), 3},  {QStringLiteral("fStoreID"), 1},
                           {QStringLiteral("fQty"), 3},     {QStringLiteral("fPrice"), 11.3},
                           {QStringLiteral("fTaxRate"), 13}};
    const Saved ord = save(*db, kOrder, o);
    // Taken after the order is saved but before any confirm, so the later comparison covers every
    // confirm made through the command line.
    const QList<QVariantList> before = touched(*db);
    QVERIFY2(cli("confirm", "PurOrder", ord.id).status == 0, "order confirm");
    BillData r;
    r.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-10 09:00:00")},
                {QStringLiteral("fCpID"), kProvider},
                {QStringLiteral("fOperatorID"), 1},
                {QStringLiteral("fIOType"), QStringLiteral("1")}};
    r.lines << QVariantMap{{QStringLiteral("fSeq"), 1},       {QStringLiteral("fSrcID"), ord.id},
                           {QStringLiteral("fSrcSeq"), 1},    {QStringLiteral("fSrcNo"), ord.no},
                           {QStringLiteral("fItemID"), 1},    {QStringLiteral("fUnitID"), 3},
                           {QStringLiteral("fStoreID"), 1},   {QStringLiteral("fQty"), 3},
                           {QStringLiteral("fPrice"), 11.3},  {QStringLiteral("fPriceNT"), 10},
                           {QStringLiteral("fTaxRate"), 13},  {QStringLiteral("fAmount"), 33.9},
                           {QStringLiteral("fAmountNT"), 30}, {QStringLiteral("fTax"), 3.9}};
    const Saved rec = save(*db, kReceipt, r);
    CliRun run = cli("confirm", "PurOrderin", rec.id);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const Saved inv = save(*db, kInvoice, invoiceData({invoiced(rec, 1, 1, 3)}));
    run = cli("confirm", "PurApm", inv.id);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // 3 × 11.3 = 33.9 owed to the provider.
    QCOMPARE(purchase::payablesBalance(*db, kProvider), 33.9);
    QCOMPARE(num(*db, QStringLiteral("select fQtyIV from PurOrderinDet")), 3.0);
    QCOMPARE(num(*db, QStringLiteral("select sum(fQty) from InvStorage")), 3.0);

    // Un-confirming the receipt while the confirmed invoice still holds it exits with status 1 and
    // names the invoice.
    run = cli("unconfirm", "PurOrderin", rec.id);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(inv.no), qPrintable(run.err));
    // Un-confirmed in the reverse of the order they were confirmed in: invoice, then receipt, then
    // order.
    for (const auto& [bill, id] :
         {std::pair{"PurApm", inv.id}, std::pair{"PurOrderin", rec.id}, std::pair{"PurOrder", ord.id}}) {
        run = cli("unconfirm", bill, id);
        QVERIFY2(run.status == 0, qPrintable(QString::fromLatin1(bill) + QLatin1Char(' ') + run.err));
    }
    QCOMPARE(touched(*db), before);
    QCOMPARE(purchase::payablesBalance(*db, kProvider), 0.0);
}

QTEST_GUILESS_MAIN(TestInvoices)
#include "tst_invoices.moc"
