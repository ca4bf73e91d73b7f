// Closing a month: the seconds closePeriod takes (partner totals, stock
// totals, the closed flag, one transaction) for a month of movements and
// invoices among many older movements, and the statements it sends, on
// SQLite and, when a server is given, on PostgreSQL.
//
// usage: bench_closing [--movements TOTAL] [--month IN_MONTH] [--invoices N]
// (defaults 2,000,000, 100,000 and 20,000). PostgreSQL is measured when
// SUANPAN_TEST_PG_URI names a server database the benchmark may create (and
// afterwards drop) a scratch database from.
#include "accountdb/AccountDb.h"
#include "accountdb/PeriodClosing.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace sp;

namespace {

struct Size {
    int movements = 2000000;
    int month = 100000;
    int invoices = 20000;
};

constexpr int kItems = 500;
constexpr int kPartners = 2000;

// Every statement generates its rows on the server: a recursive count.
QString counting(int upTo)
{
    return QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < %1) ")
        .arg(upTo);
}

void fill(Database& db, const Size& size)
{
    db.transact([&] {
        db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (1, '个')"));
        db.exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (1, '01', '总仓')"));
        db.exec(counting(kItems) +
                QStringLiteral("insert into BasItem (fID, fCode, fName, fUnitID, fStoreID) "
                               "select n, 'A' || n, '货品' || n, 1, 1 from s"));
        db.exec(counting(kPartners) + QStringLiteral("insert into BasCp (fID, fCp, fCode, fName) "
                                                     "select n, 'C', 'C' || n, '客户' || n from s"));
        // One movement in every (movements / month) falls in May 2026, the
        // others in the autumn before.
        const int every = qMax(1, size.movements / qMax(1, size.month));
        db.exec(counting(size.movements) +
                QStringLiteral(
                    "insert into InvStorageIO (fBillName, fBillID, fSeq, fNo, fDate, fItemID, fStoreID, "
                    "fUnitID, fBatchNo, fQtyIn, fQtyOut, fAmtIn, fAmtOut) "
                    "select 'InvStockin', n, 1, 'SI' || n, case when n % %1 = 0 then "
                    "'2026-05-' || (10 + n % 19) || ' 10:00:00' else '2025-' || (10 + n % 3) || '-' || "
                    "(10 + n % 19) || ' 10:00:00' end, n % %2 + 1, 1, 1, '', "
                    "case when n % 3 = 0 then 0 else 2 end, case when n % 3 = 0 then 1 else 0 end, "
                    "case when n % 3 = 0 then 0 else 2.5 end, case when n % 3 = 0 then 1.25 else 0 end "
                    "from s")
                    .arg(every)
                    .arg(kItems));
        db.exec(counting(size.invoices) +
                QStringLiteral("insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) "
                               "select n, 'SA' || n, '2026-05-' || (10 + n % 19) || ' 09:00:00', n % %1 + 1, "
                               "100 + n % 7, 1 from s")
                    .arg(kPartners));
    });
}

void run(const QString& backend, const Size& size)
{
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    QElapsedTimer clock;
    clock.start();
    fill(*db, size);
    db->exec(QStringLiteral("analyze"));
    std::printf("%-10s  filled in %.1f s\n", qPrintable(backend), clock.elapsed() / 1000.0);
    accountdb::closing::postPeriods(*db);
    const quint64 before = db->statementsSent();
    clock.restart();
    accountdb::closing::closePeriod(*db, QStringLiteral("2026-05"), QStringLiteral("Admin"));
    const double seconds = clock.elapsed() / 1000.0;
    const quint64 statements = db->statementsSent() - before;
    std::printf("%-10s  close 2026-05: %d movements (%d in the month), %d invoices: %.2f s, %llu statements, "
                "%lld stock rows, %lld partner rows\n",
                qPrintable(backend), size.movements, size.month, size.invoices, seconds,
                static_cast<unsigned long long>(statements),
                db->scalar(QStringLiteral("select count(*) from SpeCstTotal")).toLongLong(),
                db->scalar(QStringLiteral("select count(*) from SpeFinTotal")).toLongLong());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Size size;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int v = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--movements"))
            size.movements = v;
        else if (args.at(i) == QLatin1String("--month"))
            size.month = v;
        else if (args.at(i) == QLatin1String("--invoices"))
            size.invoices = v;
    }
    if (size.movements <= 0 || size.month <= 0 || size.invoices <= 0) {
        std::fprintf(stderr, "usage: bench_closing [--movements TOTAL] [--month IN_MONTH] [--invoices N]\n");
        return 2;
    }
    for (const QString& backend : test::backends())
        run(backend, size);
    return 0;
}
