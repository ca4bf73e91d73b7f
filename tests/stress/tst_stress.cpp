#include "tests/stress/StressRun.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace sp;

// Four client processes on one account database for a few seconds: nobody
// sees "database is locked", nothing crashes, nothing written is lost.
class TestStress : public QObject {
    Q_OBJECT
private slots:
    void fourClientsOneDatabase_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void fourClientsOneDatabase()
    {
        QFETCH(QString, backend);
        test::ScratchDb scratch(backend);
        QTemporaryDir home;
        const int millis = qEnvironmentVariableIntValue("SUANPAN_STRESS_MS") > 0
                               ? qEnvironmentVariableIntValue("SUANPAN_STRESS_MS")
                               : 3000;
        const test::StressOutcome r =
            test::runStress(scratch.uri(), 4, millis, QStringLiteral(SUANPAN_STRESS_WORKER), home.path());
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
        QCOMPARE(r.results.size(), 4);
        qInfo("%s: %ld operations in %lld ms", qPrintable(backend), r.operations, r.elapsedMs);
    }
};

QTEST_GUILESS_MAIN(TestStress)
#include "tst_stress.moc"
