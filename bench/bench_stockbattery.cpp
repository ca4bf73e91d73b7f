// The stock battery in its full setting, on a throwaway PostgreSQL cluster of
// its own and on SQLite files, printing its figures:
//   1. 8 clients x 250 confirm/un-confirm cycles of 20-line stock-in and
//      stock-out bills over 50 hot items in 3 stores, then the checker;
//   2. 8 clients confirming (then un-confirming) one bill at the same moment;
//   3. 50 rounds of kill -9 in the middle of confirms on SQLite;
//   4. 5 rounds of pg_ctl stop -m immediate under the load of (1);
//   5. the naive booking, whose lost increments the checker must find;
//   6. confirm transactions per second from 8 clients against pgbench's
//      built-in tpcb-like script on the same cluster, and from one client on
//      SQLite.
// The counts can be lowered with SUANPAN_BATTERY_WORKERS, _CYCLES,
// _SQLITE_CRASHES, _PG_CRASHES and _SECONDS. Exit code 1 when a check failed.
#include "tests/stockbattery/StockBattery.h"

#include "platform/Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

using namespace sp;
using namespace sp::battery;

namespace {

int setting(const char* name, int full)
{
    // Unset, non-numeric, zero or negative values fall back to the full count; for example,
    // SUANPAN_BATTERY_WORKERS=3 gives 3 and =0 gives 8.
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : full;
}

// Number of report() calls that had faults; main's exit code and last line depend on it.
int failures = 0;

void report(const char* what, const QStringList& faults)
{
    if (faults.isEmpty()) {
        std::printf("  %s: ok\n", what);
        return;
    }
    ++failures;
    std::printf("  %s: FAILED\n", what);
    // At most the first 20 faults are printed, but any number of faults counts as one failure.
    for (const QString& f : faults.mid(0, 20))
        std::printf("    %s\n", qPrintable(f));
}

// Connects to the server's URI, drops any database of this name and recreates it empty in UTF8
// from template0. It returns the server URI pointed at the new database, so each part starts on
// fresh data.
DbUri freshDatabase(const DbUri& server, const QString& name)
{
    Database db;
    db.open(server);
    db.exec(QStringLiteral("drop database if exists %1").arg(name));
    db.exec(QStringLiteral("create database %1 encoding 'UTF8' template template0").arg(name));
    return server.withDatabase(name);
}

// 1: the concurrent cycles and the checker.
void cycles(const char* backend, const DbUri& uri, int workers, int cycleCount)
{
    // The workers' files go in home, and readAcks reads them back from there for the checker.
    QTemporaryDir home;
    RunConfig c;
    c.workerPath = QStringLiteral(SUANPAN_STOCKBATTERY_WORKER);
    c.dir = home.path();
    c.workers = workers;
    c.cycles = cycleCount;
    {
        Database db;
        db.open(uri);
        prepare(db, workers);
    }
    const RunOutcome r = runCycles(uri, c);
    Database db;
    db.open(uri);
    // The checker compares the database with the acknowledgements the workers recorded.
    const CheckReport k = check(db, readAcks(home.path()));
    // The rate divides by at least 1 ms, so a run that reports 0 ms elapsed does not divide by
    // zero.
    std::printf("%-10s %d clients x %d cycles: %ld confirms and un-confirms in %.1f s (%.0f/s), %ld retried "
                "after a deadlock or busy database\n           %s\n",
                backend, workers, cycleCount, r.operations, double(r.elapsedMs) / 1000.0,
                double(r.operations) * 1000.0 / double(qMax<qint64>(r.elapsedMs, 1)), r.retries,
                qPrintable(describe(k)));
    report("errors reaching a user", r.failures);
    report("checker", k.faults);
}

// 2: one bill, many hands.
void sameBill(const char* backend, const DbUri& uri)
{
    const int hands = 8;
    Database db;
    db.open(uri);
    prepare(db, hands);
    const SaveResult s =
        billservice::saveBill(db, kStockin, makeBill(kStockin, 20, 5, {}, 9001), workerUser(1));
    // The same bill is first raced to confirm, then raced to un-confirm.
    for (const bool checked : {true, false}) {
        const QStringList outcomes =
            race(uri, QStringLiteral(SUANPAN_STOCKBATTERY_WORKER), kStockin, s.id, checked, hands);
        // Exact text every client but the winner is expected to receive.
        const QString refusal =
            checked ? QStringLiteral("单据已被其他用户审核!") : QStringLiteral("单据已被其他用户反审!");
        const CheckReport k = check(db);
        std::printf("%-10s %d clients %s one bill at once: %lld succeeded, %lld told \"%s\"; %s\n", backend,
                    hands, checked ? "confirm" : "un-confirm",
                    qsizetype(outcomes.count(QStringLiteral("ok"))), qsizetype(outcomes.count(refusal)),
                    qPrintable(refusal), qPrintable(describe(k)));
        QStringList faults = k.faults;
        // Passes only with exactly one "ok" and hands - 1 refusals (1 and 7 for eight hands);
        // otherwise every outcome is added to the faults.
        if (outcomes.count(QStringLiteral("ok")) != 1 || outcomes.count(refusal) != hands - 1)
            faults << outcomes;
        // After the confirm race one bill must be confirmed; after the un-confirm race, none.
        if (k.confirmedBills != (checked ? 1 : 0))
            faults << QStringLiteral("the bill's flag is wrong");
        report("same bill", faults);
    }
}

// 6: pgbench's tpcb-like transactions per second on the same cluster.
double pgbenchTps(const PgCluster& cluster, int clients, int seconds)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes to pgbench through the environment rather than on its command line.
    env.insert(QStringLiteral("PGPASSWORD"), QStringLiteral("suanpan"));
    const QStringList conn{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                           QStringLiteral("-p"), QString::number(cluster.port()),
                           QStringLiteral("-U"), QStringLiteral("suanpan")};
    freshDatabase(cluster.uri(), QStringLiteral("pgbench"));
    QProcess init;
    init.setProcessEnvironment(env);
    // Initializes at a scale equal to the client count (8 clients give scale 8), waiting up to ten
    // minutes.
    init.start(QStringLiteral("pgbench"), QStringList{QStringLiteral("-i"), QStringLiteral("-q"),
                                                      QStringLiteral("-s"), QString::number(clients)} +
                                              conn + QStringList{QStringLiteral("pgbench")});
    init.waitForFinished(600000);
    QProcess run;
    run.setProcessEnvironment(env);
    // Output and errors are merged, so the tps line is found on either channel and the tail
    // printed on failure includes errors.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // -n skips vacuuming, -c sets the clients, -j runs them on 2 threads and -T sets the length.
    // The wait allows two minutes beyond the run.
    run.start(QStringLiteral("pgbench"),
              QStringList{QStringLiteral("-n"), QStringLiteral("-c"), QString::number(clients),
                          QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("-T"),
                          QString::number(seconds)} +
                  conn + QStringList{QStringLiteral("pgbench")});
    run.waitForFinished(seconds * 1000 + 120000);
    const QString out = QString::fromLocal8Bit(run.readAll());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("tps = ([0-9.]+)")).match(out);
    if (!m.hasMatch()) {
        std::printf("  pgbench gave no figure: %s\n", qPrintable(out.right(400)));
        // Returns 0 when no figure was found; main then prints a ratio of 0.
        return 0;
    }
    return m.captured(1).toDouble();
}

double confirmTps(const DbUri& uri, int clients, int seconds, const Layout& layout = {})
{
    QTemporaryDir home;
    {
        Database db;
        db.open(uri);
        prepare(db, clients, layout);
    }
    RunConfig c;
    c.workerPath = QStringLiteral(SUANPAN_STOCKBATTERY_WORKER);
    c.dir = home.path();
    c.workers = clients;
    // Unlike cycles(), this run sets no cycle count and gives a length in milliseconds.
    c.cycles = 0;
    c.millis = seconds * 1000;
    c.layout = layout;
    // Bills are written first; the clock starts when all begin together.
    c.startAt = QDateTime::currentMSecsSinceEpoch() + 3000 + 500 * clients;
    const RunOutcome r = runCycles(uri, c);
    report("confirm run", r.failures);
    // Divides by the requested seconds, not by the measured elapsed time.
    return double(r.operations) / double(seconds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Line-buffered, so output appears as it comes even when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures appear as they come
    const int workers = setting("SUANPAN_BATTERY_WORKERS", 8);
    const int cycleCount = setting("SUANPAN_BATTERY_CYCLES", 250);
    const int sqliteCrashes = setting("SUANPAN_BATTERY_SQLITE_CRASHES", 50);
    const int pgCrashes = setting("SUANPAN_BATTERY_PG_CRASHES", 5);
    const int seconds = setting("SUANPAN_BATTERY_SECONDS", 20);
    const QString worker = QStringLiteral(SUANPAN_STOCKBATTERY_WORKER);

    QString why;
    std::unique_ptr<PgCluster> cluster;
    if (PgCluster::available(&why)) {
        cluster = std::make_unique<PgCluster>(
            QStringLiteral(SUANPAN_PG_CLUSTER_SCRIPT),
            setting("SUANPAN_BATTERY_PG_PORT", 40000 + int(QCoreApplication::applicationPid() % 20000)));
        // A cluster that fails to start is dropped, so every PostgreSQL part is skipped and why
        // explains it.
        if (!cluster->start(&why))
            cluster.reset();
    }
    if (!cluster)
        std::printf("PostgreSQL parts left out: %s\n", qPrintable(why));

    std::printf("1. concurrent confirm/un-confirm cycles (20-line bills, 50 items, 3 stores)\n");
    {
        QTemporaryDir dir;
        // Each SQLite part gets its own temporary directory, deleted at the closing brace.
        cycles("sqlite", DbUri::sqlite(dir.filePath(QStringLiteral("account.db"))), workers, cycleCount);
    }
    if (cluster)
        cycles("postgresql", freshDatabase(cluster->uri(), QStringLiteral("battery1")), workers, cycleCount);

    std::printf("2. same bill, many hands\n");
    {
        QTemporaryDir dir;
        sameBill("sqlite", DbUri::sqlite(dir.filePath(QStringLiteral("account.db"))));
    }
    if (cluster)
        sameBill("postgresql", freshDatabase(cluster->uri(), QStringLiteral("battery2")));

    std::printf("3. kill -9 in the middle of confirms, SQLite\n");
    {
        const CrashOutcome o = sqliteCrashRounds(worker, sqliteCrashes, 2);
        std::printf(
            "  %d rounds, %ld confirms and un-confirms acknowledged before the kills; last check: %s\n",
            o.rounds, o.operations, qPrintable(describe(o.last)));
        report("after the kills", o.faults);
        for (const QString& n : o.notes)
            std::printf("  note: %s\n", qPrintable(n));
    }

    if (cluster) {
        std::printf("4. pg_ctl stop -m immediate under load, PostgreSQL\n");
        // A cluster of its own: the others keep running meanwhile.
        PgCluster crashing(QStringLiteral(SUANPAN_PG_CLUSTER_SCRIPT), cluster->port() + 1);
        QString error;
        if (!crashing.start(&error)) {
            report("cluster", {error});
        } else {
            const CrashOutcome o = pgCrashRounds(crashing, worker, pgCrashes, workers);
            std::printf(
                "  %d rounds, %ld confirms and un-confirms acknowledged before the stops; last check: %s\n",
                o.rounds, o.operations, qPrintable(describe(o.last)));
            report("after the stops", o.faults);
            for (const QString& n : o.notes)
                std::printf("  note: %s\n", qPrintable(n));
        }

        std::printf("5. the checker against a naive booking (read, add in the client, write back)\n");
        {
            const DbUri uri = freshDatabase(cluster->uri(), QStringLiteral("battery5"));
            QTemporaryDir home;
            RunConfig c;
            c.workerPath = worker;
            c.dir = home.path();
            c.workers = workers;
            // A short naive run is enough; it needs only to lose some increments.
            c.cycles = 25;
            c.naive = true;
            {
                Database db;
                db.open(uri);
                prepare(db, workers, {}, true);
            }
            runCycles(uri, c);
            Database db;
            db.open(uri);
            const CheckReport k = check(db, readAcks(home.path()), false);
            std::printf("  %s\n", qPrintable(describe(k)));
            // Inverted check: mismatches here are the expected outcome, and an empty fault list
            // means the checker did find the lost increments.
            report("lost increments found", k.rowMismatches > 0
                                                ? QStringList()
                                                : QStringList{QStringLiteral("the checker found nothing")});
        }

        std::printf("6. throughput from %d clients, %d s each\n", workers, seconds);
        // pgbench runs first on the same cluster, so both figures come from the same server in the
        // same run.
        const double pgbench = pgbenchTps(*cluster, workers, seconds);
        const double confirms =
            confirmTps(freshDatabase(cluster->uri(), QStringLiteral("battery6")), workers, seconds);
        std::printf(
            "  pgbench tpcb-like: %.0f tx/s; 20-line confirm or un-confirm over 50 hot items: %.0f tx/s; "
            "ratio %.2f (target >= 0.5)\n",
            pgbench, confirms, pgbench > 0 ? confirms / pgbench : 0.0);
        // The same over 5000 items, where two bills rarely share a stock row:
        // what the confirm costs without waiting for another's row locks.
        const double spread = confirmTps(freshDatabase(cluster->uri(), QStringLiteral("battery7")), workers,
                                         seconds, Layout{5000, 3});
        std::printf("  20-line confirm or un-confirm over 5000 items: %.0f tx/s; ratio %.2f\n", spread,
                    pgbench > 0 ? spread / pgbench : 0.0);
    }
    {
        QTemporaryDir dir;
        // SQLite gets one client for half the length: 20 s gives a 10 s run.
        const double sqlite =
            confirmTps(DbUri::sqlite(dir.filePath(QStringLiteral("account.db"))), 1, seconds / 2);
        std::printf("  SQLite, one client: 20-line confirm or un-confirm: %.0f tx/s (target >= 1000)\n",
                    sqlite);
    }
    std::printf("%s\n", failures ? "SOME CHECKS FAILED" : "all checks passed");
    // Exit code 1 when any report failed.
    return failures ? 1 : 0;
}
