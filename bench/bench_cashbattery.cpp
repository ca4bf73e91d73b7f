// The cash battery in its full setting, printing its figures:
//   1. 8 clients (SQLite: 4) x 200 confirm/un-confirm cycles of receipts,
//      payments, expenses and revenues over 20 partners and 3 accounts, the
//      checker, then everything un-confirmed back to the starting figures;
//   2. 8 clients confirming (then un-confirming) one bill at the same moment;
//   3. rounds of kill -9 in the middle of confirms on SQLite.
// PostgreSQL runs with SUANPAN_TEST_PG_URI set. The counts can be lowered with
// SUANPAN_CASHBATTERY_WORKERS, _CYCLES and _KILLS. Exit code 1 when a check failed.
#include "tests/cashbattery/CashBattery.h"
#include "tests/support/TestDb.h"

#include "platform/Database.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace sp;
using namespace sp::cashbattery;

namespace {

// A positive integer in the named variable overrides the full count. An unset, zero, negative or
// non-numeric value keeps the full count, because qEnvironmentVariableIntValue returns 0 for
// those.
int setting(const char* name, int full)
{
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : full;
}

// Counts failed checks across all runs; main turns any failure into exit code 1.
int failures = 0;

// Prints "ok" for an empty fault list. Otherwise it adds one failure and prints at most the first
// 20 faults.
void report(const char* what, const QStringList& faults)
{
    if (faults.isEmpty()) {
        std::printf("  %s: ok\n", what);
        return;
    }
    ++failures;
    std::printf("  %s: FAILED\n", what);
    for (const QString& f : faults.mid(0, 20))
        std::printf("    %s\n", qPrintable(f));
}

// The worker program's path, fixed at build time by the SUANPAN_CASHBATTERY_WORKER macro. It is
// handed to every run as its workerPath.
const QString kWorker = QStringLiteral(SUANPAN_CASHBATTERY_WORKER);

// Records the starting figures, runs the confirm cycles and checks the database against the
// acknowledgements the run left in home. It then un-confirms everything and compares each figure
// with its starting value.
void cycles(const QString& backend)
{
    test::ScratchDb scratch(backend);
    QTemporaryDir home;
    RunConfig c;
    c.workerPath = kWorker;
    c.dir = home.path();
    c.workers = setting("SUANPAN_CASHBATTERY_WORKERS", backend == QLatin1String("sqlite") ? 4 : 8);
    c.cycles = setting("SUANPAN_CASHBATTERY_CYCLES", 200);
    // The starting figures are read in their own connection block, which is closed before
    // runCycles begins.
    QMap<QString, qint64> start;
    {
        auto db = scratch.connect();
        prepare(*db, c.workers);
        start = figures(*db);
    }
    const RunOutcome r = runCycles(scratch.uri(), c);
    auto db = scratch.connect();
    const CheckReport k = check(*db, readAcks(home.path()));
    std::printf(
        "%s: %d clients x %d cycles: %ld confirms and un-confirms in %.1f s (%.0f per second), %ld "
        "retried after a deadlock or serialization failure, %ld tried again after the lock time-out\n",
        qPrintable(backend), c.workers, c.cycles, r.operations, r.elapsedMs / 1000.0,
        r.operations * 1000.0 / qMax<qint64>(1, r.elapsedMs), r.retries, r.lockWaits);
    std::printf("  %s\n", qPrintable(describe(k)));
    report("errors shown to users", r.failures);
    report("checker", k.faults);
    // After everything is un-confirmed, each key whose value differs from its start is listed as
    // "key: start -> end"; for example, "x: 1000 -> 999".
    unconfirmAll(*db);
    QStringList diff;
    const QMap<QString, qint64> end = figures(*db);
    for (auto it = start.begin(); it != start.end(); ++it)
        if (end.value(it.key()) != it.value())
            diff << QStringLiteral("%1: %2 -> %3").arg(it.key()).arg(it.value()).arg(end.value(it.key()));
    report("every starting figure restored to the cent", diff);
}

// Saves one revenue bill, then races 8 clients to confirm it and then 8 to un-confirm it. Each
// race passes only when exactly one outcome is "ok".
void hands(const QString& backend)
{
    test::ScratchDb scratch(backend);
    qint64 id = 0;
    {
        auto db = scratch.connect();
        prepare(*db, 8);
        const BillUser u = workerUser(1);
        id = billservice::saveBill(*db, BillKind{QStringLiteral("CasRevenue")},
                                   makeBill(QStringLiteral("CasRevenue"), 9, {}, u.id), u)
                 .id;
    }
    // The confirm race runs first, so the un-confirm race acts on the bill the first race
    // confirmed.
    for (bool checked : {true, false}) {
        const QStringList o = race(scratch.uri(), kWorker, QStringLiteral("CasRevenue"), id, checked, 8);
        std::printf("  8 hands %s one bill: %lld succeeded\n", checked ? "confirming" : "un-confirming",
                    static_cast<long long>(o.count(QStringLiteral("ok"))));
        // On failure, the whole list of outcomes is printed as the faults.
        report("exactly one", o.count(QStringLiteral("ok")) == 1 ? QStringList() : o);
    }
}

// SQLite only. Each round starts four workers with a very large cycle count under runKilled and
// checks the database against the acknowledgements after the round. Faults from all rounds are
// gathered into one report.
void kills()
{
    test::ScratchDb scratch(QStringLiteral("sqlite"));
    QTemporaryDir home;
    RunConfig c;
    c.workerPath = kWorker;
    c.dir = home.path();
    c.workers = 4;
    c.cycles = 1000000;
    {
        auto db = scratch.connect();
        prepare(*db, c.workers);
    }
    const int rounds = setting("SUANPAN_CASHBATTERY_KILLS", 20);
    long acknowledged = 0;
    QStringList faults;
    for (int round = 1; round <= rounds; ++round) {
        // The third argument varies with the round over 3..9: round 1 gives 4, round 6 gives 9 and
        // round 7 gives 3.
        acknowledged += runKilled(scratch.uri(), c, 3 + round % 7).operations;
        auto db = scratch.connect();
        const CheckReport k = check(*db, readAcks(home.path()));
        // Each fault is prefixed with its round, so a failure can be traced to the round that
        // produced it.
        for (const QString& f : k.faults)
            faults << QStringLiteral("round %1: %2").arg(round).arg(f);
    }
    std::printf("sqlite: %d rounds of kill -9, %ld operations acknowledged before the kills\n", rounds,
                acknowledged);
    report("every bill all-or-nothing, every acknowledgement held", faults);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each backend gets the cycles and the one-bill races; the kill rounds run once, on SQLite
    // only.
    for (const QString& backend : test::backends()) {
        cycles(backend);
        hands(backend);
    }
    kills();
    std::fflush(stdout);
    return failures ? 1 : 0;
}
