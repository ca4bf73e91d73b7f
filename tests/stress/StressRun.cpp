/*
 * Seeds one database for a multi-process stress run, starts one worker process per user and checks
 * what each worker reports against the stored rows. The setup block runs first and ends its
 * connection's lifetime before any worker starts. The workers run at the same time, are waited on
 * in start order, and their output is read only after all have finished or been killed. Each
 * worker's RESULT line becomes a key/value map that is checked for nonzero error counters, the
 * stored row count, its last password and whether it did any work. Every mismatch is appended to
 * failures as text rather than stopping the run.
 */
#include "tests/stress/StressRun.h"

#include "accountdb/AccountDb.h"
#include "accountdb/Password.h"
#include "platform/Database.h"
#include "shell/Login.h"

#include <QElapsedTimer>
#include <QProcess>
#include <memory>
#include <vector>

namespace sp::test {

// User i (1..workers) gets fID 9000+i, code S<i> and password PW<i>, and owns the BasUnit rows
// named W<i>-…; with workers 0 nothing is seeded or started and an empty outcome comes back.
StressOutcome runStress(const DbUri& uri, int workers, int millis, const QString& workerPath,
                        const QString& home)
{
    StressOutcome out;
    {
        Database db;
        db.open(uri);
        // Account tables are created only on an empty database; an existing one is reused and only
        // the per-worker rows below are reset.
        if (accountdb::isEmpty(db))
            accountdb::initialize(db, false);
        // All resets run in one transaction. Old W<i>-% rows are deleted so the later count sees
        // only this run's inserts; W1-% does not match W10-3 because the hyphen follows the index
        // directly. Each user is deleted and inserted again so its password is back to PW<i>, the
        // one the worker signs in with.
        db.transact([&] {
            for (int i = 1; i <= workers; ++i) {
                const QString code = QStringLiteral("S%1").arg(i);
                db.exec(QStringLiteral("delete from BasUnit where fName like ?"),
                        {QString(QStringLiteral("W%1-%").arg(i))});
                db.exec(QStringLiteral("delete from BasEmployee where fID = ?"), {9000 + i});
                db.exec(
                    QStringLiteral("insert into BasEmployee (fID, fCode, fName, fIsUser, fStatus, fPassword) "
                                   "values (?, ?, ?, 1, 1, ?)"),
                    {9000 + i, code, QStringLiteral("压力%1").arg(i),
                     hashPassword(QStringLiteral("PW%1").arg(i))});
            }
        });
    }

    std::vector<std::unique_ptr<QProcess>> procs;
    // The clock starts before the first launch, so elapsedMs covers every worker's startup as well
    // as its run.
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= workers; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProgram(workerPath);
        p->setArguments({uri.toString(true), QString::number(i), QString::number(millis), home});
        p->start();
        procs.push_back(std::move(p));
    }
    // Each wait allows the run time plus 180000 ms (three minutes), counted from when that wait
    // begins, so the total can exceed that bound.
    for (int i = 0; i < workers; ++i) {
        QProcess& p = *procs[size_t(i)];
        // A killed worker is still checked below, so its crash status and missing output are
        // reported as well.
        if (!p.waitForFinished(millis + 180000)) {
            p.kill();
            p.waitForFinished();
            out.failures << QStringLiteral("worker %1 did not finish").arg(i + 1);
        }
    }
    out.elapsedMs = clock.elapsed();

    // A new connection, opened after every worker has ended, reads back what they stored.
    Database db;
    db.open(uri);
    for (int i = 1; i <= workers; ++i) {
        QProcess& p = *procs[size_t(i - 1)];
        // Standard error is attached to this worker's failure messages as context.
        const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            out.failures << QStringLiteral("worker %1 ended with %2 (%3): %4")
                                .arg(i)
                                .arg(p.exitCode())
                                .arg(p.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit")
                                                                            : QStringLiteral("crash"))
                                .arg(err);
        // Lines starting with "RESULT " are split into key=value pairs after the 7-character
        // prefix; "RESULT inserted=5 wrong=0" gives {inserted: 5, wrong: 0}. A later RESULT line
        // overwrites equal keys.
        QMap<QString, QString> r;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("RESULT ")))
                for (const QString& kv : line.mid(7).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    r.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        // The map is appended even when empty, so results keeps one entry per worker in index
        // order.
        out.results << r;
        if (r.isEmpty()) {
            out.failures << QStringLiteral("worker %1 reported nothing: %2").arg(i).arg(err);
            continue;
        }
        // A nonzero count of lock errors, other errors, dialogs shown or mismatched notes is a
        // failure; a missing key reads as 0.
        for (const char* key : {"locked", "errors", "shown", "wrong"})
            if (r.value(QString::fromLatin1(key)).toInt() != 0)
                out.failures << QStringLiteral("worker %1: %2=%3 %4")
                                    .arg(i)
                                    .arg(QString::fromLatin1(key), r.value(QString::fromLatin1(key)), err);
        // The rows stored under the worker's name prefix must equal its own inserted count, so
        // lost or extra inserts show up here.
        const int stored = db.scalar(QStringLiteral("select count(*) from BasUnit where fName like ?"),
                                     {QString(QStringLiteral("W%1-%").arg(i))})
                               .toInt();
        if (stored != r.value(QStringLiteral("inserted")).toInt())
            out.failures << QStringLiteral("worker %1 wrote %2 rows, %3 are stored")
                                .arg(i)
                                .arg(r.value(QStringLiteral("inserted")))
                                .arg(stored);
        // The worker prints its final password, and it must match the stored one, which shows that
        // its last change was kept.
        if (!login::checkUserPassword(db, 9000 + i, r.value(QStringLiteral("password"))))
            out.failures << QStringLiteral("worker %1: its last password is not the stored one").arg(i);
        if (r.value(QStringLiteral("inserted")).toInt() == 0 || r.value(QStringLiteral("ticks")).toInt() == 0)
            out.failures << QStringLiteral("worker %1 did no work").arg(i);
        // Only workers that reported something add to operations, because an empty report skips
        // this step.
        for (const char* key : {"inserted", "updated", "passwords", "settings", "ticks"})
            out.operations += r.value(QString::fromLatin1(key)).toLong();
    }
    return out;
}

} // namespace sp::test
