// spGetBillNo from several clients at once: calls per second and a check
// that no number was handed out twice.
//
// usage: bench_billno [POSTGRESQL-URI] [--clients N] [--seconds S]
// The URI names a server database the benchmark may connect to in order to
// create (and afterwards drop) a scratch database; without one it is taken
// from SUANPAN_BENCH_PG_URI or SUANPAN_TEST_PG_URI. An SQLite file is
// measured as well, for comparison.
#include "accountdb/AccountDb.h"
#include "accountdb/Procedures.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>

using namespace sp;

namespace {

// Totals for one race. duplicates counts every number already seen from any client, so a number
// handed out three times adds 2.
struct Figures {
    qint64 calls = 0;
    qint64 duplicates = 0;
    double seconds = 0;
    QStringList errors;
};

// Starts one thread per client, each with its own Database connection, and holds all of them on
// the go flag until every client has connected or failed, which keeps connection time outside the
// measured interval. Each thread calls spGetBillNo until the shared clock passes the limit. After
// all threads are joined, the per-client lists are merged and checked for repeats.
Figures race(const DbUri& uri, int clients, double seconds)
{
    // One list per client, indexed by c, so threads append to their own list without a lock. Only
    // errors shares the mutex.
    QList<QStringList> numbers(clients);
    QStringList errors;
    QMutex errorLock;
    std::atomic<bool> go{false};
    std::atomic<int> ready{0};
    QList<QThread*> threads;
    QElapsedTimer clock;
    for (int c = 0; c < clients; ++c) {
        // c is captured by value because the loop variable keeps changing. Everything else is
        // captured by reference, which holds because race waits for every thread before it
        // returns.
        threads << QThread::create([&, c] {
            try {
                Database db;
                db.open(uri);
                // A client whose open throws never increments ready; it adds an error instead, and
                // the wait loop below counts errors as well.
                ++ready;
                while (!go.load())
                    QThread::yieldCurrentThread();
                // The clock is checked before each call, so the last call can end after the limit.
                // A call that throws ends that client, but the numbers it already received still
                // count.
                while (clock.elapsed() < seconds * 1000) {
                    const auto r = accountdb::callProcedure(
                        db, QStringLiteral("spGetBillNo"),
                        {{QStringLiteral("@MasterTable"), QStringLiteral("PurOrderMas")},
                         {QStringLiteral("@yyMM"), QStringLiteral("2605")}});
                    // A missing @NewBillNo output converts to an empty string, and repeated empty
                    // strings are counted as duplicates like any other value.
                    numbers[c] << r.outputs.value(QStringLiteral("@NewBillNo")).toString();
                }
            } catch (const DbError& e) {
                QMutexLocker lock(&errorLock);
                errors << e.message();
            }
        });
        threads.last()->start();
    }
    // Polls every 5 ms until each client has either connected or recorded an error.
    while (ready.load() + errors.size() < clients)
        QThread::msleep(5);
    // The clock is started before go is set, so no thread reads it before it runs.
    clock.start();
    go = true;
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    Figures f;
    // Read after all joins, so seconds includes calls that ran past the limit.
    f.seconds = clock.elapsed() / 1000.0;
    f.errors = errors;
    QSet<QString> seen;
    for (const QStringList& l : numbers) {
        for (const QString& n : l) {
            ++f.calls;
            // For example, numbers A, B, A, A give 4 calls and 2 duplicates.
            if (seen.contains(n))
                ++f.duplicates;
            seen.insert(n);
        }
    }
    return f;
}

void report(const char* backend, int clients, const Figures& f)
{
    // calls/s prints 0 when no time was measured, which avoids dividing by zero.
    std::printf("%-10s clients=%d calls=%lld seconds=%.2f calls/s=%.0f duplicates=%lld\n", backend, clients,
                static_cast<long long>(f.calls), f.seconds, f.seconds > 0 ? f.calls / f.seconds : 0.0,
                static_cast<long long>(f.duplicates));
    for (const QString& e : f.errors)
        std::printf("  error: %s\n", qPrintable(e));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int clients = 4;
    double seconds = 5;
    QString pgText;
    // Each flag consumes the following argument. Anything else is taken as the PostgreSQL URI, and
    // the last such argument wins.
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--clients") && i + 1 < args.size())
            clients = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args.at(++i).toDouble();
        else
            pgText = args.at(i);
    }
    if (pgText.isEmpty())
        pgText = qEnvironmentVariable("SUANPAN_BENCH_PG_URI", qEnvironmentVariable("SUANPAN_TEST_PG_URI"));
    int status = 0;

    if (!pgText.isEmpty()) {
        const DbUri admin = DbUri::parse(pgText);
        // The process id in the name keeps concurrent benchmarks on one server apart. Dropping
        // first clears a database left under the same name.
        const QString scratch = QStringLiteral("sp_bench_billno_%1").arg(QCoreApplication::applicationPid());
        try {
            {
                Database db;
                db.open(admin);
                db.exec(QStringLiteral("drop database if exists %1").arg(scratch));
                // template0 with an explicit UTF8 encoding gives an empty database whatever the
                // server's default template holds.
                db.exec(QStringLiteral("create database %1 encoding 'UTF8' template template0").arg(scratch));
            }
            const DbUri uri = admin.withDatabase(scratch);
            {
                Database db;
                db.open(uri);
                accountdb::initialize(db, false);
            }
            const Figures f = race(uri, clients, seconds);
            report("postgresql", clients, f);
            // Any duplicate or any error sets the exit status to 1.
            if (f.duplicates > 0 || !f.errors.isEmpty())
                status = 1;
            Database db;
            db.open(admin);
            // "with (force)" ends any sessions still attached to the scratch database before it is
            // dropped.
            db.exec(QStringLiteral("drop database if exists %1 with (force)").arg(scratch));
        } catch (const DbError& e) {
            std::printf("postgresql: %s\n", qPrintable(e.message()));
            status = 1;
        }
    } else {
        std::printf("postgresql: no server given (argument, SUANPAN_BENCH_PG_URI or SUANPAN_TEST_PG_URI)\n");
    }

    // The SQLite race always runs, on a file inside a temporary directory that is removed when
    // main returns.
    QTemporaryDir dir;
    try {
        const DbUri uri = DbUri::sqlite(dir.filePath(QStringLiteral("bench.db")));
        {
            Database db;
            db.open(uri);
            accountdb::initialize(db, false);
        }
        const Figures f = race(uri, clients, seconds);
        report("sqlite", clients, f);
        if (f.duplicates > 0 || !f.errors.isEmpty())
            status = 1;
    } catch (const DbError& e) {
        std::printf("sqlite: %s\n", qPrintable(e.message()));
        status = 1;
    }
    return status;
}
