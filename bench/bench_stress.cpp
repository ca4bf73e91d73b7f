// Four client processes (sign-in, watchdog ticks, master-data saves, settings,
// password changes) on one account database, SQLite file and (with
// SUANPAN_TEST_PG_URI set) PostgreSQL, for SUANPAN_STRESS_MS (20 s) each.
// Prints the throughput and any failure.
#include "tests/stress/StressRun.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace sp;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An unset, non-numeric, zero or negative SUANPAN_STRESS_MS falls back to 20000 ms, because
    // qEnvironmentVariableIntValue returns 0 in those cases.
    const int millis = qEnvironmentVariableIntValue("SUANPAN_STRESS_MS") > 0
                           ? qEnvironmentVariableIntValue("SUANPAN_STRESS_MS")
                           : 20000;
    // Stays 0 unless some backend reports a failure; every backend still runs after a failure.
    int rc = 0;
    for (const QString& backend : test::backends()) {
        test::ScratchDb scratch(backend);
        // QTemporaryDir deletes its directory when each iteration ends, so every backend starts
        // with an empty home.
        QTemporaryDir home;
        const test::StressOutcome r =
            test::runStress(scratch.uri(), 4, millis, QStringLiteral(SUANPAN_STRESS_WORKER), home.path());
        long saves = 0, ticks = 0, passwords = 0;
        // The counters of all workers are added up; a key a worker did not report adds 0.
        for (const auto& w : r.results) {
            saves += w.value(QStringLiteral("inserted")).toLong() +
                     w.value(QStringLiteral("updated")).toLong() +
                     w.value(QStringLiteral("settings")).toLong();
            ticks += w.value(QStringLiteral("ticks")).toLong();
            passwords += w.value(QStringLiteral("passwords")).toLong();
        }
        // For example, 20150 ms gives 20.15 s, and 40300 operations then print as 2000.0/s.
        const double secs = double(r.elapsedMs) / 1000.0;
        std::printf("%-10s 4 clients %6.1f s: %7ld operations (%8.1f/s); saves %ld, watchdog ticks %ld, "
                    "password changes %ld; failures %lld\n",
                    qPrintable(backend), secs, r.operations, double(r.operations) / secs, saves, ticks,
                    passwords, qsizetype(r.failures.size()));
        for (const QString& f : r.failures)
            std::printf("  %s\n", qPrintable(f));
        if (!r.failures.isEmpty())
            rc = 1;
    }
    return rc;
}
