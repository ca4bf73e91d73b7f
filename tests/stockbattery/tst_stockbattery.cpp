// The stock battery in its short setting: a few client processes confirming
// and un-confirming 20-line bills over 50 hot items in 3 stores, the same bill
// confirmed by many at once, processes killed and the server stopped in the
// middle of confirms, and the checker shown to catch a careless booking and a
// damaged stock. bench_stockbattery runs the full setting.
#include "tests/stockbattery/StockBattery.h"
#include "tests/support/TestDb.h"

#include "platform/Database.h"
#include "platform/Decimal.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;
using namespace sp::battery;

namespace {

int setting(const char* name, int shortValue)
{
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : shortValue;
}

QString workerPath()
{
    return QStringLiteral(SUANPAN_STOCKBATTERY_WORKER);
}

Decimal stockTotal(Database& db)
{
    return Decimal::fromVariant(db.scalar(QStringLiteral("select coalesce(sum(fQty), 0) from InvStorage")))
        .rounded(6);
}

} // namespace

class TestStockBattery : public QObject {
    Q_OBJECT
private slots:
    void concurrentCycles_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // N clients x M confirm/un-confirm cycles; nothing lost, nothing invented,
    // no deadlock or busy database reaching a user.
    void concurrentCycles()
    {
        QFETCH(QString, backend);
        test::ScratchDb scratch(backend);
        QTemporaryDir home;
        RunConfig c;
        c.workerPath = workerPath();
        c.dir = home.path();
        c.workers = setting("SUANPAN_BATTERY_WORKERS", 4);
        c.cycles = setting("SUANPAN_BATTERY_CYCLES", 40);
        {
            auto db = scratch.connect();
            prepare(*db, c.workers);
        }
        const RunOutcome r = runCycles(scratch.uri(), c);
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
        QVERIFY2(r.operations == long(c.workers) * c.cycles * 2,
                 qPrintable(QStringLiteral("%1 confirms and un-confirms acknowledged, %2 expected")
                                .arg(r.operations)
                                .arg(long(c.workers) * c.cycles * 2)));
        auto db = scratch.connect();
        const CheckReport k = check(*db, readAcks(home.path()));
        qInfo("%s: %ld confirms and un-confirms in %lld ms, %ld retried, %ld tried again after the lock "
              "time-out; %s",
              qPrintable(backend), r.operations, r.elapsedMs, r.retries, r.lockWaits,
              qPrintable(describe(k)));
        QVERIFY2(k.faults.isEmpty(), qPrintable(k.faults.join(QLatin1Char('\n'))));
        QVERIFY2(k.bills == c.workers * int(kCycleKinds.size()) * c.billsPerKind, qPrintable(describe(k)));
        QVERIFY2(db->hasRows(QStringLiteral("select 1 from InvStorageIO where fBillName = 'InvTransfer'")) ||
                     k.confirmedBills == 0,
                 "no transfer was booked in the cycles");
        QVERIFY(k.movementRows > 0 || k.confirmedBills == 0);
    }

    void sameBillManyHands_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // Eight windows showing the same unconfirmed bill press 审核 at the same
    // moment: one confirm books, seven are told; then the same for 反审.
    void sameBillManyHands()
    {
        QFETCH(QString, backend);
        test::ScratchDb scratch(backend);
        const int hands = 8;
        auto db = scratch.connect();
        prepare(*db, hands);
        const SaveResult s =
            billservice::saveBill(*db, kStockin, makeBill(kStockin, 20, 7, {}, 9001), workerUser(1));
        Decimal lines;
        for (const QVariantList& r :
             db->rows(QStringLiteral("select fQty from InvStockinDet where fID = ?"), {s.id}))
            lines += Decimal::fromVariant(r.value(0)).rounded(6);

        const struct {
            bool checked;
            const char* refusal;
            Decimal stock;
        } steps[] = {{true, "单据已被其他用户审核!", lines}, {false, "单据已被其他用户反审!", Decimal()}};
        for (const auto& step : steps) {
            const QStringList outcomes =
                race(scratch.uri(), workerPath(), kStockin, s.id, step.checked, hands);
            const QString seen =
                QStringLiteral("%1: %2").arg(step.checked ? QStringLiteral("审核") : QStringLiteral("反审"),
                                             outcomes.join(QStringLiteral(" | ")));
            QVERIFY2(outcomes.size() == hands, qPrintable(seen));
            QVERIFY2(outcomes.count(QStringLiteral("ok")) == 1, qPrintable(seen));
            QVERIFY2(outcomes.count(QString::fromUtf8(step.refusal)) == hands - 1, qPrintable(seen));
            const CheckReport k = check(*db);
            QVERIFY2(k.faults.isEmpty(), qPrintable(k.faults.join(QLatin1Char('\n'))));
            QVERIFY2(k.confirmedBills == (step.checked ? 1 : 0), qPrintable(describe(k)));
            QVERIFY2(stockTotal(*db) == step.stock,
                     qPrintable(QStringLiteral("stock total %1, the bill's lines add up to %2")
                                    .arg(stockTotal(*db).toString(), step.stock.toString())));
        }
    }

    void sameBillFromTheCommandLine_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // The administrators' command, started eight times at once on one bill.
    void sameBillFromTheCommandLine()
    {
        QFETCH(QString, backend);
        test::ScratchDb scratch(backend);
        const int hands = 8;
        auto db = scratch.connect();
        prepare(*db, hands);
        const SaveResult s =
            billservice::saveBill(*db, kStockin, makeBill(kStockin, 20, 8, {}, 9001), workerUser(1));
        Decimal lines;
        for (const QVariantList& r :
             db->rows(QStringLiteral("select fQty from InvStockinDet where fID = ?"), {s.id}))
            lines += Decimal::fromVariant(r.value(0)).rounded(6);
        const struct {
            bool checked;
            const char* refusal;
            Decimal stock;
        } steps[] = {{true, "单据已被其他用户审核!", lines}, {false, "单据已被其他用户反审!", Decimal()}};
        for (const auto& step : steps) {
            const QStringList outcomes =
                raceCli(scratch.uri(), QStringLiteral(SUANPAN_CLI), kStockin, s.id, step.checked, hands);
            const QString seen =
                QStringLiteral("%1: %2").arg(step.checked ? QStringLiteral("审核") : QStringLiteral("反审"),
                                             outcomes.join(QStringLiteral(" | ")));
            QVERIFY2(outcomes.size() == hands, qPrintable(seen));
            QVERIFY2(outcomes.count(QStringLiteral("ok")) == 1, qPrintable(seen));
            QVERIFY2(outcomes.count(QString::fromUtf8(step.refusal)) == hands - 1, qPrintable(seen));
            const CheckReport k = check(*db);
            QVERIFY2(k.faults.isEmpty(), qPrintable(k.faults.join(QLatin1Char('\n'))));
            QVERIFY2(k.confirmedBills == (step.checked ? 1 : 0), qPrintable(describe(k)));
            QVERIFY2(stockTotal(*db) == step.stock,
                     qPrintable(QStringLiteral("stock total %1, the bill's lines add up to %2")
                                    .arg(stockTotal(*db).toString(), step.stock.toString())));
        }
    }

    // kill -9 in the middle of confirms on a SQLite file: the file stays
    // sound and every bill is booked entirely or not at all.
    void sqliteKilledWorkers()
    {
        const CrashOutcome o =
            sqliteCrashRounds(workerPath(), setting("SUANPAN_BATTERY_SQLITE_CRASHES", 3), 2);
        qInfo("%d rounds, %ld acknowledged; %s", o.rounds, o.operations, qPrintable(describe(o.last)));
        for (const QString& n : o.notes)
            qInfo("%s", qPrintable(n));
        QVERIFY2(o.faults.isEmpty(), qPrintable(o.faults.join(QLatin1Char('\n'))));
        QVERIFY(o.operations > 0);
    }

    // The server stopped at once under the load: after its recovery the same
    // checks hold and every acknowledged confirm is still there.
    void postgresStoppedUnderLoad()
    {
        QString why;
        if (!PgCluster::available(&why)) {
            if (qEnvironmentVariable("SUANPAN_REQUIRE_PG") == QLatin1String("1"))
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        PgCluster cluster(
            QStringLiteral(SUANPAN_PG_CLUSTER_SCRIPT),
            setting("SUANPAN_BATTERY_PG_PORT", 40000 + int(QCoreApplication::applicationPid() % 20000)));
        QString error;
        QVERIFY2(cluster.start(&error), qPrintable(error));
        const CrashOutcome o =
            pgCrashRounds(cluster, workerPath(), setting("SUANPAN_BATTERY_PG_CRASHES", 1), 4);
        qInfo("%d rounds, %ld acknowledged; %s", o.rounds, o.operations, qPrintable(describe(o.last)));
        for (const QString& n : o.notes)
            qInfo("%s", qPrintable(n));
        QVERIFY2(o.faults.isEmpty(), qPrintable(o.faults.join(QLatin1Char('\n'))));
        QVERIFY(o.operations > 0);
    }

    void naiveBooking_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // The checker can fail: a booking that reads the stock, adds in the
    // client and writes back loses increments under concurrent confirms on
    // PostgreSQL, and the checker finds the stock rows that no longer add up.
    // On SQLite the write lock serialises whole confirms, so even this
    // booking loses nothing there.
    void naiveBooking()
    {
        QFETCH(QString, backend);
        test::ScratchDb scratch(backend);
        QTemporaryDir home;
        RunConfig c;
        c.workerPath = workerPath();
        c.dir = home.path();
        c.workers = 6;
        c.cycles = 15;
        c.naive = true;
        {
            auto db = scratch.connect();
            prepare(*db, c.workers, {}, true);
        }
        const RunOutcome r = runCycles(scratch.uri(), c);
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
        auto db = scratch.connect();
        const CheckReport k = check(*db, readAcks(home.path()), false);
        qInfo("%s, naive booking: %s", qPrintable(backend), qPrintable(describe(k)));
        if (db->isPostgres()) {
            QVERIFY2(k.rowMismatches > 0, "the lost increments of the naive booking went unnoticed");
            // The transfers among them moved stock that is then missing from
            // the items' totals.
            QVERIFY2(k.conservationFaults > 0, "the naive transfers' lost stock went unnoticed");
            QVERIFY(!k.faults.isEmpty());
        } else {
            QVERIFY2(k.faults.isEmpty(), qPrintable(k.faults.join(QLatin1Char('\n'))));
        }
    }

    void stocktakingsRacingStockouts_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // Stocktakings confirmed while stock-outs of their rows are confirmed by
    // others: each leaves its rows at exactly its count at its commit (the
    // movements replayed in booking order say so), and the checker finds
    // nothing else wrong.
    void stocktakingsRacingStockouts()
    {
        QFETCH(QString, backend);
        test::ScratchDb scratch(backend);
        QTemporaryDir home;
        const int counts = setting("SUANPAN_BATTERY_COUNTS", 12);
        const CountRace r =
            battery::stocktakingsRacingStockouts(scratch.uri(), workerPath(), home.path(), 3, counts);
        QVERIFY2(r.run.failures.isEmpty(), qPrintable(r.run.failures.join(QLatin1Char('\n'))));
        QVERIFY2(r.stocktakings == counts,
                 qPrintable(QStringLiteral("%1 stocktakings confirmed").arg(r.stocktakings)));
        auto db = scratch.connect();
        const CheckReport k = check(*db);
        qInfo("%s: %d stocktakings among %ld confirms in %lld ms; %s", qPrintable(backend), r.stocktakings,
              r.run.operations, r.run.elapsedMs, qPrintable(describe(k)));
        QVERIFY2(r.faults.isEmpty(), qPrintable(r.faults.join(QLatin1Char('\n'))));
        QVERIFY2(k.faults.isEmpty(), qPrintable(k.faults.join(QLatin1Char('\n'))));
        // The replay can fail: a count booked against figures read before a
        // stock-out went through is caught.
        db->exec(QStringLiteral("update InvCheckDet set fFactQty = fFactQty + 1 where fSeq = 1"));
        QVERIFY(!replayStocktakings(*db).isEmpty());
    }

    void deadlockInBookingIsRetried_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // A deadlock or busy database met by the booking is the server's business,
    // not the user's: the whole confirm runs again and succeeds, booked once.
    void deadlockInBookingIsRetried()
    {
        QFETCH(QString, backend);
        test::ScratchDb scratch(backend);
        auto db = scratch.connect();
        prepare(*db, 1);
        const BillUser user = workerUser(1);
        const SaveResult s =
            billservice::saveBill(*db, kStockin, makeBill(kStockin, 20, 3, {}, user.id), user);
        const AfterCheckFn book = booking(kStockin, false);
        for (const DbError::Kind kind : {DbError::SerializationFailure, DbError::Busy}) {
            int runs = 0;
            const bool checked = kind == DbError::SerializationFailure;
            const qint64 version =
                db->scalar(QStringLiteral("select fVersion from InvStockinMas where fID = ?"), {s.id})
                    .toLongLong();
            billservice::setChecked(*db, kStockin, s.id, version, checked, user, 1,
                                    [&](Database& d, qint64 id, bool c) {
                                        book(d, id, c);
                                        if (++runs == 1)
                                            throw DbError(QStringLiteral("deadlock detected"), kind);
                                    });
            QCOMPARE(runs, 2);
            const CheckReport k = check(*db);
            QVERIFY2(k.faults.isEmpty(), qPrintable(k.faults.join(QLatin1Char('\n'))));
            QCOMPARE(k.confirmedBills, checked ? 1 : 0);
            QCOMPARE(k.movementRows, checked ? 20 : 0);
        }
    }

    void issuesFromNegativeStockStayBounded_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // With negative stock allowed, issues beyond the stock on hand and from a
    // row already below zero are valued at the row's last average, so the
    // value stays quantity x price however often (the cycles of the battery
    // once ran into "numeric field overflow"); the receipt that brings the row
    // back above zero settles the difference as its value adjustment.
    void issuesFromNegativeStockStayBounded()
    {
        QFETCH(QString, backend);
        test::ScratchDb scratch(backend);
        auto db = scratch.connect();
        prepare(*db, 1);
        const BillUser user = workerUser(1);
        auto bill = [&](const BillKind& kind, const QList<double>& qtys, double price) {
            BillData b = makeBill(kind, 0, 1, {}, user.id);
            int seq = 0;
            for (double q : qtys)
                b.lines << QVariantMap{{QStringLiteral("fSeq"), ++seq},
                                       {QStringLiteral("fItemID"), 9001},
                                       {QStringLiteral("fStoreID"), 901},
                                       {QStringLiteral("fUnitID"), 900},
                                       {QStringLiteral("fBatchNo"), QString()},
                                       {QStringLiteral("fQty"), q},
                                       {QStringLiteral("fPriceCost"), price},
                                       {QStringLiteral("fAmount"), roundTo(q * price, 6)}};
            const SaveResult s = billservice::saveBill(*db, kind, b, user);
            toggle(*db, kind, s.id, true, user, false);
            const QList<QVariantList> r = db->rows(QStringLiteral("select fQty, fAmt from InvStorage"));
            return r.isEmpty() ? QVariantList{0, 0} : r.first();
        };
        QVariantList row = bill(kStockin, {1}, 100);
        QCOMPARE(row.value(1).toDouble(), 100.0);
        // Overdrawn in two lines: the unit on hand and the eighth beyond it,
        // all at 100.
        row = bill(kStockout, {0.5, 0.625}, 0);
        QCOMPARE(row.value(0).toDouble(), -0.125);
        QCOMPARE(row.value(1).toDouble(), -12.5);
        const QList<QVariantList> lines = db->rows(
            QStringLiteral("select fAmtOut from InvStorageIO where fBillName = 'InvStockout' order by fSeq"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).value(0).toDouble(), 50.0);
        QCOMPARE(lines.at(1).value(0).toDouble(), 62.5);
        // From below zero: at the same average, however often.
        for (int i = 0; i < 12; ++i)
            row = bill(kStockout, {10}, 0);
        QCOMPARE(row.value(0).toDouble(), -120.125);
        QCOMPARE(row.value(1).toDouble(), -12012.5);
        // A receipt at 2 that leaves the row just above zero: the eighth left
        // holds what it cost, the rest of the difference is the adjustment.
        row = bill(kStockin, {120.25}, 2);
        QCOMPARE(row.value(0).toDouble(), 0.125);
        QCOMPARE(row.value(1).toDouble(), 0.25);
        QCOMPARE(db->scalar(QStringLiteral("select fAmtIn from InvStorageIO where fLeg = -1")).toDouble(),
                 11772.25);
        // Then an issue far beyond it, at the new average.
        row = bill(kStockout, {49}, 0);
        QCOMPARE(row.value(0).toDouble(), -48.875);
        QCOMPARE(row.value(1).toDouble(), -97.75);
        const CheckReport k = check(*db);
        QVERIFY2(k.faults.isEmpty(), qPrintable(k.faults.join(QLatin1Char('\n'))));
    }

    void checkerFindsDamage_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("finding");
        const char* const cases[][3] = {
            {"none", "", ""},
            {"stock row raised",
             "update InvStorage set fQty = fQty + 0.000001 where fItemID = "
             "(select min(fItemID) from InvStorageIO)",
             "rowMismatches"},
            {"movement row lost", "delete from InvStorageIO where fID = (select max(fID) from InvStorageIO)",
             "rowMismatches tornBills"},
            {"flag without booking", "update InvStockinMas set fCheckFlag = 0 where fCheckFlag = 1",
             "tornBills"},
            {"value drifted",
             "update InvStorageIO set fAmtIn = fAmtIn + 0.000001 where fID = "
             "(select min(fID) from InvStorageIO where fAmtIn <> 0)",
             "rowMismatches rebuildMismatches"},
            {"acknowledged but gone", "", "lostAcks"},
        };
        for (const QString& b : test::backends())
            for (const auto& c : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(QLatin1String(c[0]), b)))
                    << b << QString::fromUtf8(c[1]) << QString::fromLatin1(c[2]);
    }
    // Each kind of damage the battery looks for is found, and a sound stock
    // is passed.
    void checkerFindsDamage()
    {
        QFETCH(QString, backend);
        QFETCH(QString, damage);
        QFETCH(QString, finding);
        test::ScratchDb scratch(backend);
        auto db = scratch.connect();
        prepare(*db, 1, {}, true);
        const BillUser user = workerUser(1);
        QList<Ack> acks;
        for (const BillKind& kind : {kStockin, kStockout}) {
            const SaveResult s = billservice::saveBill(*db, kind, makeBill(kind, 20, 11, {}, user.id), user);
            acks << Ack{kind.billName, s.id, true, toggle(*db, kind, s.id, true, user, true)};
        }
        if (!damage.isEmpty())
            db->exec(damage);
        if (finding == QLatin1String("lostAcks"))
            acks << Ack{kStockin.billName, acks.first().id, false, acks.first().version + 1};
        const CheckReport k = check(*db, acks);
        const QMap<QString, int> found{{QStringLiteral("rowMismatches"), k.rowMismatches},
                                       {QStringLiteral("tornBills"), k.tornBills},
                                       {QStringLiteral("rebuildMismatches"), k.rebuildMismatches},
                                       {QStringLiteral("lostAcks"), k.lostAcks}};
        const QStringList expected = finding.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            if (expected.contains(it.key()))
                QVERIFY2(it.value() > 0, qPrintable(it.key() + QLatin1String(": ") + describe(k)));
        if (expected.isEmpty())
            QVERIFY2(k.faults.isEmpty(), qPrintable(k.faults.join(QLatin1Char('\n'))));
        else
            QVERIFY(!k.faults.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStockBattery)
#include "tst_stockbattery.moc"
