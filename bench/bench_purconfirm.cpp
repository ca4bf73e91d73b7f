// Confirming and un-confirming a purchase order through the bill service,
// with its last-price bookkeeping and, for comparison, without it: transactions per second for orders of 1,
// 20 and 200 lines (half the items with a last price of the provider, half
// without), on SQLite and, when a server is given, on PostgreSQL.
//
// usage: bench_purconfirm [--seconds S]
// PostgreSQL is measured when SUANPAN_TEST_PG_URI names a server database
// the benchmark may create (and afterwards drop) a scratch database from.
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace sp;

namespace {

const BillUser kUser{1, QStringLiteral("Admin"), QStringLiteral("2026-05-10"), true};
const BillKind kOrder{QStringLiteral("PurOrder")};
constexpr int kItems = 200;

void makeBase(Database& db)
{
    db.transact([&] {
        db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (1, '个')"));
        db.exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (1, '01', '原料仓')"));
        db.exec(QStringLiteral("insert into BasCp (fID, fCp, fCode, fName) values (1, 'P', 'P001', '甲厂')"));
        for (int i = 1; i <= kItems; ++i) {
            db.exec(
                QStringLiteral(
                    "insert into BasItem (fID, fCode, fName, fUnitID, fStoreID) values (?, ?, ?, 1, 1)"),
                {i, QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("货品%1").arg(i)});
            if (i % 2 == 0)
                db.exec(QStringLiteral("insert into BasItemPrice (fItemID, fType, fCpID, fPrice, fDate) "
                                       "values (?, 'PurLastPrice', 1, 5, '2026-03-15 00:00:00')"),
                        {i});
        }
    });
}

struct Figure {
    int lines;
    int rounds;
    double seconds;
};

Figure measure(Database& db, int lines, double seconds, bool withPrices)
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-10 09:00:00")},
                {QStringLiteral("fCpID"), 1},
                {QStringLiteral("fOperatorID"), 1}};
    for (int i = 1; i <= lines; ++i)
        b.lines << QVariantMap{{QStringLiteral("fSeq"), i},     {QStringLiteral("fItemID"), i},
                               {QStringLiteral("fUnitID"), 1},  {QStringLiteral("fStoreID"), 1},
                               {QStringLiteral("fQty"), 10},    {QStringLiteral("fPrice"), 6.0 + i / 100.0},
                               {QStringLiteral("fTaxRate"), 13}};
    const SaveResult saved = billservice::saveBill(db, kOrder, b, kUser);
    const AfterCheckFn proc =
        withPrices ? billservice::procedureAfterCheck(billservice::checkProcedureOf(kOrder)) : AfterCheckFn{};
    qint64 version = saved.version;
    bool checked = false;
    int rounds = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000 || checked) {
        checked = !checked;
        version = billservice::setChecked(db, kOrder, saved.id, version, checked, kUser, 1, proc);
        ++rounds;
    }
    return {lines, rounds, clock.elapsed() / 1000.0};
}

void run(const QString& backend, double seconds)
{
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    for (int lines : {1, 20, 200}) {
        for (bool withPrices : {false, true}) {
            const Figure f = measure(*db, lines, seconds, withPrices);
            std::printf(
                "%-10s %4d lines %-16s %6d confirms+un-confirms in %.2f s = %8.1f /s (%.2f ms each)\n",
                qPrintable(backend), f.lines, withPrices ? "with prices:" : "flag only:", f.rounds, f.seconds,
                f.rounds / f.seconds, 1000.0 * f.seconds / f.rounds);
        }
    }
    // Every price row back as it was: the bookkeeping leaves nothing behind.
    const int log = db->scalar(QStringLiteral("select count(*) from PurPriceLog")).toInt();
    const int rows = db->scalar(QStringLiteral("select count(*) from BasItemPrice")).toInt();
    std::printf("%-10s left behind: %d log rows, %d price rows (expected 0 and %d)\n", qPrintable(backend),
                log, rows, kItems / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 2;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--seconds"));
    if (at > 0 && at + 1 < args.size())
        seconds = args.at(at + 1).toDouble();
    for (const QString& backend : test::backends())
        run(backend, seconds);
    return 0;
}
