// Backup with verification and restore of an account database of a given
// size, on SQLite and PostgreSQL: seconds, megabytes per second and the
// longest pause between two progress reports.
//
// usage: bench_backup [--mb N] [POSTGRESQL-URI]
// N defaults to 500. The URI names a server database the benchmark may
// connect to in order to create (and afterwards drop) a scratch database;
// without one it is taken from SUANPAN_BENCH_PG_URI or SUANPAN_TEST_PG_URI.
#include "accountdb/AccountDb.h"
#include "accountdb/Backup.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

using namespace sp;

namespace {

// Rows of report templates with incompressible contents, plus the demo, up
// to the size asked for.
void fill(Database& db, int megabytes)
{
    // Rows are sized at 64 KB. For example, 500 MB gives 500 × 1048576 / 65536 = 8000 rows.
    accountdb::initialize(db, true, true);
    const int rowBytes = 64 * 1024;
    const int rows = megabytes * 1024 * 1024 / rowBytes;
    // The fixed seed makes every run write the same bytes, and random bytes keep compression from
    // shrinking the backup.
    QRandomGenerator rng(42);
    QByteArray blob(rowBytes, '\0');
    db.begin();
    for (int i = 0; i < rows; ++i) {
        // The buffer is filled as 16384 32-bit words, which is exactly rowBytes.
        rng.fillRange(reinterpret_cast<quint32*>(blob.data()), rowBytes / 4);
        db.exec(
            QStringLiteral("insert into admReportFile (fForm, fDescription, fRptModule) values (?, ?, ?)"),
            {QStringLiteral("frmBench"), QString::number(i), blob});
        // The transaction is committed every 500 rows (after i = 499, 999, …), and a new one is
        // opened each time; the final commit closes whatever is left.
        if (i % 500 == 499) {
            db.commit();
            db.begin();
        }
    }
    db.commit();
}

struct Run {
    double seconds = 0;
    double longestPause = 0;
    QString error;
};

// Times one backup or restore call and measures the longest gap between progress callbacks,
// counting from the start to the first callback and from the last callback to the end.
template <class Fn> Run timed(Fn&& fn)
{
    Run r;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    const backup::Progress progress = [&](int, const QString&) {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    };
    // Only a DbError is recorded in the result; any other exception leaves the benchmark.
    try {
        fn(progress);
    } catch (const DbError& e) {
        r.error = e.message();
    }
    r.seconds = clock.elapsed() / 1000.0;
    r.longestPause = std::max(longest, clock.elapsed() - last) / 1000.0;
    return r;
}

void measure(const char* name, const DbUri& uri, int megabytes, const QString& dir)
{
    QElapsedTimer fillClock;
    fillClock.start();
    {
        Database db;
        db.open(uri);
        fill(db, megabytes);
    }
    std::printf("%-10s filled %d MB in %.1f s\n", name, megabytes, fillClock.elapsed() / 1000.0);
    const QString file = dir + QStringLiteral("/bench.bak");
    const Run b = timed([&](const backup::Progress& p) { backup::backupDatabase(uri, file, p); });
    // The throughput divides the requested size, not the file size, by the backup time.
    const double mb = QFileInfo(file).size() / 1048576.0;
    std::printf("%-10s backup + verification: %6.1f s  (%.1f MB file, %.1f MB/s), longest progress pause "
                "%.2f s%s%s\n",
                name, b.seconds, mb, b.seconds > 0 ? megabytes / b.seconds : 0.0, b.longestPause,
                b.error.isEmpty() ? "" : "  ERROR: ", qPrintable(b.error));
    backup::RestoreOptions o;
    o.safetyDir = dir;
    QString kept;
    // The restore makes its safety backup into the same temporary directory and may report a
    // database it kept aside.
    const Run r = timed(
        [&](const backup::Progress& p) { kept = backup::restoreDatabase(uri, file, o, p).keptDatabase; });
    std::printf("%-10s restore (with the safety backup first): %6.1f s, longest progress pause %.2f s%s%s\n",
                name, r.seconds, r.longestPause, r.error.isEmpty() ? "" : "  ERROR: ", qPrintable(r.error));
    // A kept database is dropped through the postgres maintenance database so that repeated runs
    // do not pile them up.
    if (!kept.isEmpty()) {
        Database admin;
        admin.open(uri.withDatabase(QStringLiteral("postgres")));
        admin.exec(QStringLiteral("drop database if exists %1 with (force)").arg(kept));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int megabytes = 500;
    // The benchmark variable takes precedence over the test variable.
    QString pgText =
        qEnvironmentVariable("SUANPAN_BENCH_PG_URI", qEnvironmentVariable("SUANPAN_TEST_PG_URI"));
    const QStringList args = app.arguments().mid(1);
    // "--mb N" sets the size; any other argument is taken as the server URI, and the last one
    // given wins.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--mb") && i + 1 < args.size())
            megabytes = args.at(++i).toInt();
        else
            pgText = args.at(i);
    }
    QTemporaryDir dir;
    std::printf("backup benchmark, %d MB account database\n", megabytes);
    // The SQLite case always runs, in a file inside the temporary directory.
    measure("sqlite", DbUri::sqlite(dir.filePath(QStringLiteral("account.db"))), megabytes, dir.path());
    if (pgText.isEmpty()) {
        std::printf("postgresql: no server given, skipped\n");
        return 0;
    }
    const DbUri admin = DbUri::parse(pgText);
    // The process id in the name keeps concurrent runs from using the same scratch database.
    const QString name = QStringLiteral("sp_bench_backup_%1").arg(QCoreApplication::applicationPid());
    {
        Database db;
        db.open(admin);
        // The scratch database is created from template0 with UTF8 encoding, then filled and
        // measured over its own URI.
        db.exec(QStringLiteral("create database %1 encoding 'UTF8' template template0").arg(name));
    }
    measure("postgresql", admin.withDatabase(name), megabytes, dir.path());
    Database db;
    db.open(admin);
    // The scratch database is dropped even if the measurement reported errors; "with (force)" ends
    // any connections still open to it.
    db.exec(QStringLiteral("drop database if exists %1 with (force)").arg(name));
    return 0;
}
