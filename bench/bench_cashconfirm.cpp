// The cash bills on SQLite and (with SUANPAN_TEST_PG_URI set) PostgreSQL,
// from one process, printing:
//   1. the partner balance a bill shows when the partner is chosen
//      (trade::partnerBalance over vSalArm), median and 95th percentile, with
//      SUANPAN_BENCH_CASH_INVOICES confirmed invoices and receipts (default
//      1,000,000) over SUANPAN_BENCH_CASH_PARTNERS partners (default 10,000);
//   2. the statements one confirm and one un-confirm of an expense bill send
//      for 1, 20 and 200 lines;
//   3. confirm/un-confirm transactions per second of a 20-line expense bill
//      against one-row transactions on the same database in the same run.
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "framework/TradeOps.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace sp;

namespace {

// The bill kind that every save, confirm and un-confirm below uses, together with the user they
// act as.
const BillKind kExpense{QStringLiteral("CasExpense")};
const BillUser kUser{1, QStringLiteral("bench"), QStringLiteral("2026-05-01"), true};

int setting(const char* name, int dflt)
{
    // A positive value in the variable replaces the default. Unset, zero, negative or non-numeric
    // values keep the default, because qEnvironmentVariableIntValue returns 0 for them.
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : dflt;
}

// Partners, and confirmed invoices and receipts spread over them, written
// set-based (generate_series on PostgreSQL, a recursive count on SQLite).
void ledger(Database& db, int partners, int rows)
{
    db.transact([&] {
        // A recursive count up to %1. Each statement fills in its own row count and appends an
        // insert that selects from n.
        const QString series =
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                           "where i < %1) ");
        // Partners get ids 100001 to 100000 + partners, codes B1 upward, and an opening sum that
        // cycles over 0..99.
        db.exec(
            series.arg(partners) +
            QStringLiteral("insert into BasCp (fID, fCp, fCode, fName, fOriginSum) select 100000 + i, 'C', "
                           "'B' || i, '客户' || i, i % 100 from n"));
        // Three quarters of the rows are invoices and the rest are receipts: 1,000,000 rows give
        // 750,000 invoices and 250,000 receipts.
        const int invoices = rows * 3 / 4;
        // Invoice i goes to partner 100001 + i % partners. With the defaults, each of the 10,000
        // partners gets 75 invoices, with amounts (i % 1000) + 0.5.
        db.exec(
            series.arg(invoices) +
            QStringLiteral("insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) select i, "
                           "'XS' || i, '2026-01-01 00:00:00', 100001 + i % %1, (i % 1000) + 0.5, 1 from n")
                .arg(partners));
        // Receipts are spread over the partners in the same way, 25 per partner with the defaults,
        // with amounts (i % 700) + 0.25.
        db.exec(
            series.arg(rows - invoices) +
            QStringLiteral("insert into CasReceiptMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) select "
                           "i, 'SK' || i, '2026-02-01 00:00:00', 100001 + i % %1, (i % 700) + 0.25, 1 from n")
                .arg(partners));
    });
    // Statistics are gathered right after the load, so the balance queries are planned with the
    // new rows counted.
    if (db.isPostgres())
        db.exec(QStringLiteral("analyze"));
    else
        db.exec(QStringLiteral("analyze"));
}

// Writes the ledger, then times 400 partnerBalance calls for customers picked by a fixed stride.
// The sorted times give the median, the 95th percentile and the maximum.
void balances(const QString& backend, Database& db, int partners, int rows)
{
    QElapsedTimer t;
    t.start();
    ledger(db, partners, rows);
    std::printf("  %d invoices and receipts over %d customers written in %.1f s\n", rows, partners,
                t.nsecsElapsed() / 1e9);
    QList<double> ms;
    for (int i = 0; i < 400; ++i) {
        // With 10,000 partners, i = 2 gives 100001 + 15838 % 10000 = 105839.
        const qint64 cp = 100001 + (i * 7919) % partners;
        t.restart();
        trade::partnerBalance(db, trade::PartnerKind::Customer, cp);
        ms << t.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    // With 400 samples, the median is element 200 of the sorted list and the 95th percentile is
    // element 380.
    std::printf("  %s: balance of a chosen customer: median %.3f ms, 95th percentile %.3f ms, max %.3f ms\n",
                qPrintable(backend), ms.at(ms.size() / 2), ms.at(ms.size() * 95 / 100), ms.last());
}

// Account 1 is the bank account that expense puts in the header, and accounts 2 and 3 are the
// items its lines alternate between.
void accounts(Database& db)
{
    db.transact([&] {
        db.exec(QStringLiteral(
            "insert into BasAccount (fID, fCode, fName, fType) values (1, '100201', '银行', "
            "'银行类'), (2, '660201', '差旅费', '费用开支'), (3, '660202', '办公费', '费用开支')"));
    });
}

// Builds a bill with the given number of lines, each with sequence i + 1, item 2 or 3 in turn and
// amount 10.01 + i. It saves the bill as kUser and returns the new id.
qint64 expense(Database& db, int lines)
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-01 09:00:00")},
                {QStringLiteral("fOperatorID"), 1},
                {QStringLiteral("fAccountID"), 1}};
    for (int i = 0; i < lines; ++i)
        b.lines << QVariantMap{{QStringLiteral("fSeq"), i + 1},
                               {QStringLiteral("fItemID"), 2 + i % 2},
                               {QStringLiteral("fAmount"), 10.01 + i}};
    return billservice::saveBill(db, kExpense, b, kUser).id;
}

// Carries the version that setChecked last returned and whether the bill is now confirmed. Each
// toggle passes the version in and stores the next one.
struct Toggled {
    qint64 version = 0;
    bool checked = false;
};

// Flips the bill's confirmation once and returns the statements that cost, as the change in the
// connection's statement counter.
quint64 toggle(Database& db, qint64 id, Toggled& s)
{
    const quint64 before = db.statementsSent();
    s.version = billservice::setChecked(db, kExpense, id, s.version, !s.checked, kUser, 1,
                                        billservice::procedureAfterCheck(QStringLiteral("pCheckCasExpense")));
    // The flag flips only after setChecked returns, so a throw leaves s as it was.
    s.checked = !s.checked;
    return db.statementsSent() - before;
}

void confirms(const QString& backend, Database& db, int ops)
{
    accounts(db);
    std::printf("  %s: statements per transaction   confirm  unconfirm\n", qPrintable(backend));
    for (int lines : {1, 20, 200}) {
        const qint64 id = expense(db, lines);
        // The starting version is read from the master row, so the first toggle passes the version
        // the save left.
        Toggled s{
            db.scalar(QStringLiteral("select fVersion from CasExpenseMas where fID = ?"), {id}).toLongLong()};
        // a counts the confirm and b the un-confirm, which leaves each of these bills unconfirmed.
        const quint64 a = toggle(db, id, s);
        const quint64 b = toggle(db, id, s);
        std::printf("    %3d lines                     %7llu  %9llu\n", lines,
                    static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    }
    // A fresh 20-line bill for the rate. With an even ops count, the loop ends with the bill
    // unconfirmed.
    const qint64 id = expense(db, 20);
    Toggled s{
        db.scalar(QStringLiteral("select fVersion from CasExpenseMas where fID = ?"), {id}).toLongLong()};
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < ops; ++i)
        toggle(db, id, s);
    const double rate = ops / (t.nsecsElapsed() / 1e9);
    t.restart();
    // Baseline: a one-row update per transaction on the same connection, writing i so each update
    // stores a new value.
    for (int i = 0; i < ops; ++i)
        db.transact([&] {
            db.exec(QStringLiteral("update admParam set fMemo = ? where fCode = 'IsLog'"),
                    {QString::number(i)});
        });
    const double plain = ops / (t.nsecsElapsed() / 1e9);
    // The percentage compares the two rates; for example, 400 per second against 2000 per second
    // prints 20 %.
    std::printf("  %s: %d confirm/un-confirm transactions of a 20-line expense: %.0f per second; one-row "
                "transactions %.0f per second (%.0f %%)\n",
                qPrintable(backend), ops, rate, plain, 100 * rate / plain);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int partners = setting("SUANPAN_BENCH_CASH_PARTNERS", 10000);
    const int rows = setting("SUANPAN_BENCH_CASH_INVOICES", 1000000);
    const int ops = setting("SUANPAN_BENCH_CASH_OPS", 500);
    // Each backend gets a fresh scratch database. confirms runs on it before balances loads the
    // large ledger.
    for (const QString& backend : test::backends()) {
        test::ScratchDb scratch(backend);
        auto db = scratch.connect();
        accountdb::initialize(*db, false);
        std::printf("%s\n", qPrintable(backend));
        confirms(backend, *db, ops);
        balances(backend, *db, partners, rows);
        std::fflush(stdout);
    }
    return 0;
}
