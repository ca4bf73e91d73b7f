// The cash battery in its short setting: client processes confirming and
// un-confirming receipts, payments, expenses and revenues over 20 partners
// and 3 accounts, everything un-confirmed again back to the starting figures,
// one bill confirmed by many at once, workers killed in the middle of
// confirms, and the checker shown to catch a damaged account and a torn bill.
// bench_cashbattery runs the full setting.
#include "tests/cashbattery/CashBattery.h"
#include "tests/support/TestDb.h"

#include "platform/Database.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace sp;
using namespace sp::cashbattery;

namespace {

int setting(const char* name, int shortValue)
{
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : shortValue;
}

QString workerPath()
{
    return QStringLiteral(SUANPAN_CASHBATTERY_WORKER);
}

QStringList differences(const QMap<QString, qint64>& before, const QMap<QString, qint64>& after)
{
    QStringList out;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value())
            out << QStringLiteral("%1: %2 -> %3").arg(it.key()).arg(it.value()).arg(after.value(it.key()));
    return out;
}

} // namespace

class TestCashBattery : public QObject {
    Q_OBJECT
private slots:
    void concurrentCycles_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // N clients x M cycles; every account and balance adds up, no error or
    // deadlock reaches a user, and un-confirming everything restores every
    // starting figure to the cent.
    void concurrentCycles()
    {
        QFETCH(QString, backend);
        test::ScratchDb scratch(backend);
        QTemporaryDir home;
        RunConfig c;
        c.workerPath = workerPath();
        c.dir = home.path();
        c.workers = setting("SUANPAN_CASHBATTERY_WORKERS", backend == QLatin1String("sqlite") ? 4 : 8);
        c.cycles = setting("SUANPAN_CASHBATTERY_CYCLES", 15);
        QMap<QString, qint64> start;
        {
            auto db = scratch.connect();
            prepare(*db, c.workers);
            start = figures(*db);
        }
        const RunOutcome r = runCycles(scratch.uri(), c);
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
        QCOMPARE(r.operations, long(c.workers) * c.cycles * 2);
        auto db = scratch.connect();
        const CheckReport k = check(*db, readAcks(home.path()));
        qInfo("%s: %ld confirms and un-confirms in %lld ms, %ld retried, %ld tried again after the lock "
              "time-out; %s",
              qPrintable(backend), r.operations, r.elapsedMs, r.retries, r.lockWaits,
              qPrintable(describe(k)));
        QVERIFY2(k.faults.isEmpty(), qPrintable(k.faults.join(QLatin1Char('\n'))));
        QCOMPARE(k.bills, c.workers * 4 * c.billsPerKind);
        unconfirmAll(*db);
        QCOMPARE(differences(start, figures(*db)), QStringList());
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from CasAccountIO")).toInt(), 0);
        QVERIFY2(check(*db).faults.isEmpty(), "after un-confirming everything");
    }

    void oneBillManyHands_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // Eight users confirm the same bill at once: one succeeds, the others
    // are told the bill moved on; the same for un-confirming.
    void oneBillManyHands()
    {
        QFETCH(QString, backend);
        test::ScratchDb scratch(backend);
        const int hands = 8;
        qint64 id = 0;
        {
            auto db = scratch.connect();
            prepare(*db, hands);
            const BillUser u = workerUser(1);
            id = billservice::saveBill(*db, BillKind{QStringLiteral("CasExpense")},
                                       makeBill(QStringLiteral("CasExpense"), 42, {}, u.id), u)
                     .id;
        }
        for (bool checked : {true, false}) {
            const QStringList outcomes =
                race(scratch.uri(), workerPath(), QStringLiteral("CasExpense"), id, checked, hands);
            QCOMPARE(outcomes.count(QStringLiteral("ok")), 1);
            for (const QString& o : outcomes)
                QVERIFY2(o == QLatin1String("ok") || o.contains(QStringLiteral("审核")) ||
                             o.contains(QStringLiteral("修改")) || o.contains(QStringLiteral("反审")),
                         qPrintable(o));
            auto db = scratch.connect();
            const CheckReport k = check(*db);
            QVERIFY2(k.faults.isEmpty(), qPrintable(k.faults.join(QLatin1Char('\n'))));
            QCOMPARE(k.confirmedBills, checked ? 1 : 0);
        }
    }

    // kill -9 of every SQLite worker in the middle of its confirms: every
    // bill booked fully or not at all, every acknowledged state held.
    void killedWorkers()
    {
        test::ScratchDb scratch(QStringLiteral("sqlite"));
        QTemporaryDir home;
        RunConfig c;
        c.workerPath = workerPath();
        c.dir = home.path();
        c.workers = 4;
        c.cycles = 100000; // until killed
        {
            auto db = scratch.connect();
            prepare(*db, c.workers);
        }
        for (int round = 1; round <= setting("SUANPAN_CASHBATTERY_KILLS", 2); ++round) {
            const RunOutcome r = runKilled(scratch.uri(), c, 5 * round);
            QVERIFY2(r.operations > 0, "the workers acknowledged nothing before they were killed");
            auto db = scratch.connect();
            const CheckReport k = check(*db, readAcks(home.path()));
            qInfo("round %d: %ld acknowledged before the kill; %s", round, r.operations,
                  qPrintable(describe(k)));
            QVERIFY2(k.faults.isEmpty(),
                     qPrintable(QStringLiteral("round %1: ").arg(round) + k.faults.join(QLatin1Char('\n'))));
        }
    }

    void checkerFindsFaults_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // The checker is no rubber stamp: an account moved by hand and a bill
    // that lost one of its movement rows are both reported.
    void checkerFindsFaults()
    {
        QFETCH(QString, backend);
        test::ScratchDb scratch(backend);
        auto db = scratch.connect();
        prepare(*db, 1);
        const BillUser u = workerUser(1);
        for (const QString& kind : kKinds) {
            const qint64 id = billservice::saveBill(*db, BillKind{kind}, makeBill(kind, 7, {}, u.id), u).id;
            toggle(*db, kind, id, true, u);
        }
        QVERIFY2(check(*db).faults.isEmpty(), qPrintable(check(*db).faults.join(QLatin1Char('\n'))));
        db->exec(QStringLiteral("update CasAccount set fChange = fChange + 0.01 where fAccountID = "
                                "(select min(fAccountID) from CasAccountIO)"));
        CheckReport k = check(*db);
        QCOMPARE(k.accountMismatches, 1);
        db->exec(QStringLiteral("update CasAccount set fChange = fChange - 0.01 where fAccountID = "
                                "(select min(fAccountID) from CasAccountIO)"));
        db->exec(QStringLiteral("delete from CasAccountIO where fID = (select max(fID) from CasAccountIO)"));
        k = check(*db);
        QCOMPARE(k.tornBills, 1);
        QVERIFY(k.accountMismatches >= 1);
        // A receipt confirmed by a flag alone (no booking) is seen too when it names an account.
        db->exec(QStringLiteral("update CasReceiptMas set fCheckFlag = 0"));
        QVERIFY(check(*db).tornBills >= 2);
    }
};

QTEST_GUILESS_MAIN(TestCashBattery)
#include "tst_cashbattery.moc"
