// Purchase receipts on SQLite and (with SUANPAN_TEST_PG_URI set) PostgreSQL:
//  - the candidates of a provider with 2,000 open order lines while the
//    database holds 1,000,000 receipt lines (SUANPAN_BENCH_RECEIPT_LINES);
//  - the statements the open-quantity checks add to a save and a confirm,
//    and what a whole save and confirm send, for 1, 20 and 200 lines;
//  - confirm / un-confirm transactions per second of 20-line direct receipts
//    (compare bench_stockconfirm's stock-in figures);
//  - eight buyer processes drawing on 20 order lines until exhausted;
//  - the same for purchase invoices drawing on receipts: the candidates of
//    a provider with 2,000 open receipt lines while the database holds
//    1,000,000 invoice lines (SUANPAN_BENCH_INVOICE_LINES), and the
//    statements of an invoice's save and confirm for 1, 20 and 200 lines.
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "accountdb/OpenLines.h"
#include "platform/Database.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>

using namespace sp;
namespace ol = sp::accountdb::openlines;

namespace {

const BillKind kOrder{QStringLiteral("PurOrder")};
const BillKind kReceipt{QStringLiteral("PurOrderin")};
const BillKind kInvoice{QStringLiteral("PurApm")};
const BillUser kUser{1, QStringLiteral("bench"), QStringLiteral("2026-05-01"), true};

// Sets up 50 items, all in unit 3 and store 1, plus providers 11 to 14, which are the keys that
// the bulk fills and the bills refer to.
void masterData(Database& db)
{
    db.transact([&] {
        db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (3, '个')"));
        db.exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (1, '01', '总仓')"));
        for (int i = 1; i <= 50; ++i)
            db.exec(
                QStringLiteral(
                    "insert into BasItem (fID, fCode, fName, fUnitID, fStoreID) values (?, ?, ?, 3, 1)"),
                {i, QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("物料%1").arg(i)});
        for (int p = 11; p <= 14; ++p)
            db.exec(QStringLiteral("insert into BasCp (fID, fCp, fCode, fName) values (?, 'P', ?, ?)"),
                    {p, QStringLiteral("P%1").arg(p), QStringLiteral("供应商%1").arg(p)});
    });
}

// Orders and receipts written straight into the tables, in bulk: `orders`
// confirmed orders of 20 lines of 10 for `provider` from key `first`, and
// `receipts` receipts of 20 lines of `qty` drawing on those lines round robin.
void bulk(Database& db, int provider, qint64 first, int orders, qint64 firstReceipt, int receipts, double qty)
{
    // Each statement counts i up from 0 with a recursive CTE until it reaches the bound parameter,
    // so passing n - 1 produces n rows.
    db.transact([&] {
        // Orders are written already confirmed (fCheckFlag 1), numbered "B" plus their key.
        db.exec(QStringLiteral(
                    "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                    "insert into PurOrderMas (fID, fNo, fDate, fCpID, fCheckFlag, fOperatorID) "
                    "select ? + i, 'B' || cast(? + i as varchar(20)), '2026-04-01 09:00:00', ?, 1, 1 from n"),
                {orders - 1, first, first, provider});
        // Line i goes to order first + i / 20 at fSeq i % 20 + 1, with item i % 50 + 1 and
        // quantity 10. For example, i = 45 lands on order first + 2, seq 6, item 46.
        db.exec(QStringLiteral(
                    "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                    "insert into PurOrderDet (fID, fSeq, fItemID, fUnitID, fStoreID, fQty, fPrice, fTaxRate) "
                    "select ? + i / 20, i % 20 + 1, i % 50 + 1, 3, 1, 10, 11.3, 13 from n"),
                {orders * 20 - 1, first});
        // This returns from the lambda only, so the orders are still written when no receipts are
        // wanted.
        if (receipts == 0)
            return;
        // Receipts are written unconfirmed (fCheckFlag 0).
        db.exec(QStringLiteral(
                    "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                    "insert into PurOrderinMas (fID, fNo, fDate, fCpID, fCheckFlag, fOperatorID, fIOType) "
                    "select ? + i, 'R' || cast(? + i as varchar(20)), '2026-04-02 09:00:00', ?, 0, 1, '1' "
                    "from n"),
                {receipts - 1, firstReceipt, firstReceipt, provider});
        // Receipt line i draws on order line j = i % (orders * 20), that is, order first + j / 20
        // at seq j % 20 + 1, with the same item as that order line. With 100 orders and 100
        // receipts, each of the 2,000 receipt lines draws on a different order line.
        db.exec(
            QStringLiteral(
                "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                "insert into PurOrderinDet (fID, fSeq, fSel, fSrcID, fSrcSeq, fSrcNo, fItemID, fUnitID, "
                "fStoreID, fQty, fPrice, fTaxRate) "
                "select ? + i / 20, i % 20 + 1, 1, ? + (i % ?) / 20, (i % ?) % 20 + 1, "
                "'B' || cast(? + (i % ?) / 20 as varchar(20)), (i % ?) % 50 + 1, 3, 1, ?, 11.3, 13 from n"),
            {receipts * 20 - 1, firstReceipt, first, orders * 20, orders * 20, first, orders * 20,
             orders * 20, qty});
    });
}

// Builds a receipt for the provider from the first `lines` candidates, each with quantity 1. It
// gets fewer lines when there are fewer candidates.
BillData receipt(int provider, const QList<QVariantMap>& candidates, int lines)
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-01 09:00:00")},
                {QStringLiteral("fCpID"), provider},
                {QStringLiteral("fOperatorID"), 1},
                {QStringLiteral("fIOType"), QStringLiteral("1")}};
    for (int i = 0; i < lines && i < candidates.size(); ++i) {
        QVariantMap l = candidates.at(i);
        l.insert(QStringLiteral("fSeq"), i + 1);
        l.insert(QStringLiteral("fSel"), 1);
        l.insert(QStringLiteral("fQty"), 1);
        l.insert(QStringLiteral("fAmountNT"), 10);
        l.insert(QStringLiteral("fPriceNT"), 10);
        b.lines << l;
    }
    return b;
}

void run(const QString& backend, int receiptLines)
{
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    masterData(*db);
    const ol::Source& source = *ol::find(QStringLiteral("PurOrderin"));
    std::printf("%s\n", qPrintable(backend));

    // 1. Candidates.
    QElapsedTimer t;
    t.start();
    const int otherOrders = 2500;
    // With the default 1,000,000 receipt lines, provider 12's 2,500 orders hold 50,000 lines, and
    // each line is drawn 20 times at 0.5, which is 10 in all.
    bulk(*db, 12, 100000000, otherOrders, 300000000, receiptLines / 20, 0.5);
    // The order and receipt keys of the two fills sit in separate ranges, so neither fill collides
    // with the other.
    bulk(*db, 11, 200000000, 100, 400000000, 100, 3); // 2,000 lines, each drawn 3 of 10
    if (db->isPostgres())
        db->exec(QStringLiteral("analyze"));
    std::printf("  filled: %d receipt lines, %d order lines in %.1f s\n",
                db->scalar(QStringLiteral("select count(*) from PurOrderinDet")).toInt(),
                db->scalar(QStringLiteral("select count(*) from PurOrderDet")).toInt(),
                t.nsecsElapsed() / 1e9);
    QList<double> ms;
    int offered = 0;
    // Seven runs; once sorted, index 3 is the median, and the first and last entries are the best
    // and worst.
    for (int i = 0; i < 7; ++i) {
        t.restart();
        offered = int(ol::candidates(*db, source, 11, 0).size());
        ms << t.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "  candidates of a provider with %d open lines: median %.1f ms, best %.1f ms, worst %.1f ms\n",
        offered, ms.at(ms.size() / 2), ms.first(), ms.last());

    // 2. Statements.
    std::printf(
        "  statements           checks-save  checks-confirm  whole-save  whole-confirm  whole-unconfirm\n");
    qint64 next = 500000000;
    for (int lines : {1, 20, 200}) {
        // Orders needed for the wanted lines: one for 1 or 20 lines, ten for 200.
        const int orders = (lines + 19) / 20;
        bulk(*db, 13, next, orders, 0, 0, 0);
        // Steps the key by 1,000 so each round's orders get fresh keys; no round uses more than
        // ten.
        next += 1000;
        BillData b = receipt(13, ol::candidates(*db, source, 13, 0), lines);
        // Each figure is the difference of the statement counter before and after. The checks are
        // run again on their own inside a transaction and counted from inside it, so what transact
        // itself sends is left out.
        quint64 before = db->statementsSent();
        const SaveResult saved = billservice::saveBill(*db, kReceipt, b, kUser);
        const quint64 wholeSave = db->statementsSent() - before;
        quint64 checksSave = 0, checksConfirm = 0;
        db->transact([&] {
            before = db->statementsSent();
            ol::checkSave(*db, source, saved.id);
            checksSave = db->statementsSent() - before;
        });
        before = db->statementsSent();
        // The returned version is needed by the un-confirm below.
        qint64 v = billservice::setChecked(*db, kReceipt, saved.id, saved.version, true, kUser, 1,
                                           billservice::procedureAfterCheck(QStringLiteral("spPurOrderin")));
        const quint64 wholeConfirm = db->statementsSent() - before;
        db->transact([&] {
            before = db->statementsSent();
            ol::checkConfirm(*db, source, saved.id, true);
            checksConfirm = db->statementsSent() - before;
        });
        before = db->statementsSent();
        billservice::setChecked(*db, kReceipt, saved.id, v, false, kUser, 1,
                                billservice::procedureAfterCheck(QStringLiteral("spPurOrderin")));
        const quint64 wholeUnconfirm = db->statementsSent() - before;
        std::printf("  %3d lines            %11llu  %14llu  %10llu  %13llu  %15llu\n", lines,
                    static_cast<unsigned long long>(checksSave),
                    static_cast<unsigned long long>(checksConfirm),
                    static_cast<unsigned long long>(wholeSave), static_cast<unsigned long long>(wholeConfirm),
                    static_cast<unsigned long long>(wholeUnconfirm));
    }

    // 3. Confirm rate of 20-line direct receipts.
    bulk(*db, 14, next, 8, 0, 0, 0);
    // Eight orders for provider 14 give 160 candidate lines, which c.mid(i * 20, 20) splits into
    // eight 20-line receipts.
    const QList<QVariantMap> c = ol::candidates(*db, source, 14, 0);
    struct Bill {
        qint64 id, version;
        bool checked;
    };
    QList<Bill> bills;
    for (int i = 0; i < 8; ++i) {
        const SaveResult s = billservice::saveBill(*db, kReceipt, receipt(14, c.mid(i * 20, 20), 20), kUser);
        bills << Bill{s.id, s.version, false};
    }
    // SUANPAN_BENCH_STOCK_OPS sets the number of operations, 1,000 when it is unset.
    const int ops = qEnvironmentVariableIsSet("SUANPAN_BENCH_STOCK_OPS")
                        ? qEnvironmentVariableIntValue("SUANPAN_BENCH_STOCK_OPS")
                        : 1000;
    t.restart();
    for (int i = 0; i < ops; ++i) {
        // (i*5 + i/8) % 8 visits each of the eight bills once in every block of eight operations:
        // 0, 5, 2, 7, 4, 1, 6, 3, then the same order shifted by one per block. Each call flips
        // that bill's state and carries its new version forward.
        Bill& b = bills[(i * 5 + i / 8) % 8];
        b.version = billservice::setChecked(*db, kReceipt, b.id, b.version, !b.checked, kUser, 1,
                                            billservice::procedureAfterCheck(QStringLiteral("spPurOrderin")));
        b.checked = !b.checked;
    }
    const double secs = t.nsecsElapsed() / 1e9;
    std::printf("  %d confirm/un-confirm transactions of 20-line direct receipts: %.2f s, %.0f per second\n",
                ops, secs, ops / secs);

    // 4. Eight buyers until exhausted.
    db->exec(QStringLiteral("delete from PurOrderinDet"));
    // Together with the line deletion just before, this removes every receipt, so the fresh
    // order's lines start with nothing drawn.
    db->exec(QStringLiteral("delete from PurOrderinMas"));
    // One order of 20 lines for provider 11, which is then raised to 100 per line.
    bulk(*db, 11, 700000000, 1, 0, 0, 0);
    db->exec(QStringLiteral("update PurOrderDet set fQty = 100 where fID = 700000000"));
    // Moves provider 11's other orders to provider 12, so the buyers see only this order.
    db->exec(QStringLiteral("update PurOrderMas set fCpID = 12 where fCpID = 11 and fID <> 700000000"));
    t.restart();
    QList<QProcess*> buyers;
    for (int i = 0; i < 8; ++i) {
        auto* p = new QProcess;
        // Each buyer gets the database, provider 11 and its own number from 1 to 8. All eight are
        // started before any is waited on, so they run at the same time.
        p->start(QStringLiteral(RECEIPT_DRAWER_PATH),
                 {scratch.uriText(), QStringLiteral("11"), QString::number(i + 1)});
        buyers << p;
    }
    int saved = 0, refused = 0;
    for (QProcess* p : buyers) {
        p->waitForFinished(-1);
        // A buyer's output is read as two numbers, saved then refused. A missing field counts as 0
        // through value() and toInt().
        const QStringList n =
            QString::fromLatin1(p->readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        saved += n.value(0).toInt();
        refused += n.value(1).toInt();
        if (p->exitCode() != 0)
            std::printf("  a buyer failed: %s\n", p->readAllStandardError().constData());
        delete p;
    }
    // Counts lines whose receipts add up to more than the order quantity; coalesce makes a line
    // with no receipts count as 0.
    const int over =
        db->scalar(QStringLiteral("select count(*) from PurOrderDet n where n.fID = 700000000 and "
                                  "n.fQty < (select coalesce(sum(d.fQty), 0) from PurOrderinDet d where "
                                  "d.fSrcID = n.fID and d.fSrcSeq = n.fSeq)"))
            .toInt();
    // Counts lines whose receipts add up to exactly their quantity of 100.
    const int exact =
        db->scalar(QStringLiteral("select count(*) from PurOrderDet n where n.fID = 700000000 and "
                                  "n.fQty = (select coalesce(sum(d.fQty), 0) from PurOrderinDet d where "
                                  "d.fSrcID = n.fID and d.fSrcSeq = n.fSeq)"))
            .toInt();
    std::printf(
        "  8 buyers on 20 order lines of 100: %.1f s, %d receipts saved, %d refused, %d lines over-received, "
        "%d of 20 exactly received\n",
        t.nsecsElapsed() / 1e9, saved, refused, over, exact);
    std::fflush(stdout);
}

// Confirmed receipts of 20 lines of 10 for `provider` from key `first`, and
// `invoices` invoices of 20 lines of `qty` drawing on those lines round robin.
void bulkInvoiced(Database& db, int provider, qint64 first, int receipts, qint64 firstInvoice, int invoices,
                  double qty)
{
    db.transact([&] {
        // Receipts here are written confirmed (fCheckFlag 1), carry no source order, and have
        // lines of 10.
        db.exec(QStringLiteral(
                    "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                    "insert into PurOrderinMas (fID, fNo, fDate, fCpID, fCheckFlag, fOperatorID, fIOType) "
                    "select ? + i, 'R' || cast(? + i as varchar(20)), '2026-04-02 09:00:00', ?, 1, 1, '1' "
                    "from n"),
                {receipts - 1, first, first, provider});
        db.exec(QStringLiteral(
                    "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                    "insert into PurOrderinDet (fID, fSeq, fSel, fItemID, fUnitID, fStoreID, fQty, fPrice, "
                    "fTaxRate) select ? + i / 20, i % 20 + 1, 1, i % 50 + 1, 3, 1, 10, 11.3, 13 from n"),
                {receipts * 20 - 1, first});
        if (invoices == 0)
            return;
        // Invoices are written unconfirmed (fCheckFlag 0).
        db.exec(QStringLiteral(
                    "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                    "insert into PurApmMas (fID, fNo, fDate, fCpID, fCheckFlag, fOperatorID) "
                    "select ? + i, 'F' || cast(? + i as varchar(20)), '2026-04-03 09:00:00', ?, 0, 1 from n"),
                {invoices - 1, firstInvoice, firstInvoice, provider});
        // Invoice line i draws on receipt line j = i % (receipts * 20) with the same mapping as in
        // bulk, and qty is written to both fQty and fQtyIV.
        db.exec(QStringLiteral(
                    "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                    "insert into PurApmDet (fID, fSeq, fSel, fSrcID, fSrcSeq, fSrcNo, fItemID, fUnitID, "
                    "fStoreID, fQty, fQtyIV, fPrice, fTaxRate) "
                    "select ? + i / 20, i % 20 + 1, 1, ? + (i % ?) / 20, (i % ?) % 20 + 1, "
                    "'R' || cast(? + (i % ?) / 20 as varchar(20)), (i % ?) % 50 + 1, 3, 1, ?, ?, 11.3, 13 "
                    "from n"),
                {invoices * 20 - 1, firstInvoice, first, receipts * 20, receipts * 20, first, receipts * 20,
                 receipts * 20, qty, qty});
    });
}

// Builds an invoice for the provider from the first `lines` candidates, each invoicing 1 for an
// amount of 11.3.
BillData invoice(int provider, const QList<QVariantMap>& candidates, int lines)
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-01 09:00:00")},
                {QStringLiteral("fCpID"), provider},
                {QStringLiteral("fOperatorID"), 1}};
    for (int i = 0; i < lines && i < candidates.size(); ++i) {
        QVariantMap l = candidates.at(i);
        l.insert(QStringLiteral("fSeq"), i + 1);
        l.insert(QStringLiteral("fSel"), 1);
        l.insert(QStringLiteral("fQtyIV"), 1);
        l.insert(QStringLiteral("fAmount"), 11.3);
        b.lines << l;
    }
    return b;
}

void runInvoices(const QString& backend, int invoiceLines)
{
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    masterData(*db);
    const ol::Source& source = *ol::find(QStringLiteral("PurApm"));
    std::printf("%s, purchase invoices\n", qPrintable(backend));
    QElapsedTimer t;
    t.start();
    // With the default 1,000,000 invoice lines spread over 50,000 receipt lines, each receipt line
    // is invoiced 20 times at 0.5, which is 10 in all.
    bulkInvoiced(*db, 12, 100000000, 2500, 300000000, invoiceLines / 20, 0.5);
    bulkInvoiced(*db, 11, 200000000, 100, 400000000, 100, 3); // 2,000 lines, each invoiced 3 of 10
    if (db->isPostgres())
        db->exec(QStringLiteral("analyze"));
    std::printf("  filled: %d invoice lines, %d receipt lines in %.1f s\n",
                db->scalar(QStringLiteral("select count(*) from PurApmDet")).toInt(),
                db->scalar(QStringLiteral("select count(*) from PurOrderinDet")).toInt(),
                t.nsecsElapsed() / 1e9);
    QList<double> ms;
    int offered = 0;
    for (int i = 0; i < 7; ++i) {
        t.restart();
        offered = int(ol::candidates(*db, source, 11, 0).size());
        ms << t.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  candidates of a provider with %d open receipt lines: median %.1f ms, best %.1f ms, worst "
                "%.1f ms\n",
                offered, ms.at(ms.size() / 2), ms.first(), ms.last());
    std::printf("  statements           whole-save  whole-confirm  whole-unconfirm\n");
    qint64 next = 500000000;
    for (int lines : {1, 20, 200}) {
        // Only receipts are added here, one per started 20 lines, with no invoices.
        bulkInvoiced(*db, 13, next, (lines + 19) / 20, 0, 0, 0);
        next += 1000;
        const BillData b = invoice(13, ol::candidates(*db, source, 13, 0), lines);
        quint64 before = db->statementsSent();
        const SaveResult saved = billservice::saveBill(*db, kInvoice, b, kUser);
        const quint64 wholeSave = db->statementsSent() - before;
        before = db->statementsSent();
        const qint64 v =
            billservice::setChecked(*db, kInvoice, saved.id, saved.version, true, kUser, 1,
                                    billservice::procedureAfterCheck(QStringLiteral("spPurApm")));
        const quint64 wholeConfirm = db->statementsSent() - before;
        before = db->statementsSent();
        billservice::setChecked(*db, kInvoice, saved.id, v, false, kUser, 1,
                                billservice::procedureAfterCheck(QStringLiteral("spPurApm")));
        const quint64 wholeUnconfirm = db->statementsSent() - before;
        std::printf("  %3d lines            %10llu  %13llu  %15llu\n", lines,
                    static_cast<unsigned long long>(wholeSave), static_cast<unsigned long long>(wholeConfirm),
                    static_cast<unsigned long long>(wholeUnconfirm));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Both line counts can be overridden from the environment and default to 1,000,000.
    const int lines = qEnvironmentVariableIsSet("SUANPAN_BENCH_RECEIPT_LINES")
                          ? qEnvironmentVariableIntValue("SUANPAN_BENCH_RECEIPT_LINES")
                          : 1000000;
    const int invoiceLines = qEnvironmentVariableIsSet("SUANPAN_BENCH_INVOICE_LINES")
                                 ? qEnvironmentVariableIntValue("SUANPAN_BENCH_INVOICE_LINES")
                                 : 1000000;
    // SUANPAN_BENCH_ONLY=invoices runs the invoices' part alone.
    const bool receipts = qEnvironmentVariable("SUANPAN_BENCH_ONLY") != QLatin1String("invoices");
    // The receipt part runs unless SUANPAN_BENCH_ONLY is "invoices"; the invoice part always runs.
    if (receipts)
        run(QStringLiteral("sqlite"), lines);
    runInvoices(QStringLiteral("sqlite"), invoiceLines);
    // PostgreSQL is measured only when SUANPAN_TEST_PG_URI is non-empty.
    if (!qEnvironmentVariableIsEmpty("SUANPAN_TEST_PG_URI")) {
        if (receipts)
            run(QStringLiteral("postgresql"), lines);
        runInvoices(QStringLiteral("postgresql"), invoiceLines);
    }
    return 0;
}
