/*
 * Drives the account database's backup, verify and restore functions, and the command-line tool
 * that wraps them, against each backend row the test support supplies. Each test creates a scratch
 * database, initializes it, writes a backup into a temporary directory, then changes, damages or
 * locks something. It then checks either the restored data or the refusal message, and that a
 * refused call left the data unchanged. The helpers in the anonymous namespace turn a database
 * into sorted text rows per table, compare two such snapshots, insert signed-in user rows stamped
 * with the server's own clock, and fold the item tables into one number.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/Backup.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using namespace sp;

// Backups and restores of the account database on both backends: what comes
// back is what was saved, table by table; what is refused leaves the data as
// it was.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    // Each data function shares the same backend rows, so the test after it runs once per backend.
    void roundTrip_data() { backendRows(); }
    void roundTrip();
    void refusedWhileOthersOnline_data() { backendRows(); }
    void refusedWhileOthersOnline();
    void damagedOrForeignFileRefused_data() { backendRows(); }
    void damagedOrForeignFileRefused();
    // Has no data rows; it needs a PostgreSQL server and skips itself without one.
    void oldPgDumpRefusedAndNothingLeft();
    void cliCommands_data() { backendRows(); }
    void cliCommands();
    // Runs on SQLite only, since refusal by user is checked before any database work.
    void cliRefusesOtherUsers();
    void killDuringSqliteRestore();

private:
    // Adds a string column named backend and one row per backend the support code reports; test
    // bodies read it with QFETCH(QString, backend).
    static void backendRows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
};

namespace {

// Every row of every table, as sorted texts: two databases with equal
// snapshots hold the same data.
QMap<QString, QStringList> contents(Database& db)
{
    QMap<QString, QStringList> out;
    for (const QString& t : db.tableNames()) {
        // Tables named sqlite_ belong to SQLite itself, so only account tables are compared.
        if (t.startsWith(QLatin1String("sqlite_")))
            continue;
        QStringList rows;
        QSqlQuery q = db.exec(QStringLiteral("select * from %1").arg(t));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // Numbers as numbers, whatever type the driver hands back.
                bool ok = false;
                // Converting through text and then double makes an integer 5 and a numeric "5.00"
                // both print as "5" with 'g' and 15 digits. Text that does not parse stays as it
                // is, and text that does parse, such as "004", compares as 4.
                const double d = v.toString().toDouble(&ok);
                cells << (v.isNull() ? QStringLiteral("<null>")
                          : ok       ? QString::number(d, 'g', 15)
                                     : v.toString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        // Sorting makes the snapshot independent of the order rows come back in, which differs
        // between backends and after a restore.
        rows.sort();
        // Keys are lowercased because PostgreSQL reports unquoted names in lower case while SQLite
        // keeps the declared case.
        out.insert(t.toLower(), rows);
    }
    return out;
}

void compareContents(const QMap<QString, QStringList>& a, const QMap<QString, QStringList>& b)
{
    // Table sets are compared first, so a missing table is reported as such rather than as
    // differing rows.
    QCOMPARE(a.keys(), b.keys());
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        QVERIFY2(it.value() == b.value(it.key()),
                 qPrintable(QStringLiteral("table %1 differs").arg(it.key())));
}

QString todayMoment(Database& db)
{
    // The timestamp comes from the database server, not the test process. It has the same
    // "YYYY-MM-DD HH:MM:SS" form on both backends, so the row counts as signed in today.
    return db
        .scalar(QStringLiteral("select %1")
                    .arg(db.isPostgres() ? QStringLiteral("to_char(now(), 'YYYY-MM-DD HH24:MI:SS')")
                                         : QStringLiteral("datetime('now', 'localtime')")))
        .toString();
}

void signIn(Database& db, const QString& code, const QString& name)
{
    // The session ID is "PC7-" plus the user code, so signing in two different codes gives
    // distinct sessions.
    db.exec(QStringLiteral("insert into admOnlineUser (fSessionID, fUserCode, fUserName, fStatus, fComputer, "
                           "fLogTime) values (?, ?, ?, '进入系统', 'PC7', ?)"),
            {QString(QStringLiteral("PC7-") + code), code, name, todayMoment(db)});
}

// Item types and items: what a wrongly done restore would change.
qint64 itemCount(const test::ScratchDb& s)
{
    auto db = s.connect();
    // Folds both counts into one number. For example, 300 items and 5 types give 300005. Any
    // change to either count shows, as long as there are fewer than 1000 types.
    return db
        ->scalar(QStringLiteral("select (select count(*) from BasItem) * 1000 + count(*) from BasItemType"))
        .toLongLong();
}

bool pgAvailable()
{
    return test::backends().contains(QStringLiteral("postgresql"));
}

} // namespace

void TestBackup::roundTrip()
{
    QFETCH(QString, backend);
    test::ScratchDb s(backend);
    QMap<QString, QStringList> before;
    {
        auto db = s.connect();
        // The snapshot is taken right after initialization, so it is exactly what the backup below
        // must bring back.
        accountdb::initialize(*db, true);
        before = contents(*db);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("store20260501.bak"));
    QList<int> steps;
    const backup::BackupResult b =
        backup::backupDatabase(s.uri(), file, [&](int p, const QString&) { steps << p; });
    QVERIFY(QFileInfo::exists(file));
    // Progress must end at 100 and never go backwards.
    QVERIFY2(!steps.isEmpty() && steps.last() == 100, "progress reaches 100");
    QVERIFY(std::is_sorted(steps.cbegin(), steps.cend()));
    // Count keys are lowercase table names; 300 is the item count initialization writes here.
    QCOMPARE(b.counts.value(QStringLiteral("basitem")), 300);
    const backup::VerifyResult v = backup::verifyFile(file);
    QCOMPARE(v.kind,
             backend == QLatin1String("sqlite") ? backup::FileKind::SQLite : backup::FileKind::PgDump);
    // Counts read back from the file must match those reported while writing it.
    QCOMPARE(v.counts, b.counts);
    QCOMPARE(v.schemaVersion, accountdb::schemaVersion());

    // Work after the backup, which the restore takes back.
    {
        auto db = s.connect();
        // Three kinds of change after the backup: rows deleted, rows updated, and a row added.
        db->exec(QStringLiteral("delete from BasItemPrice"));
        db->exec(QStringLiteral("update BasItem set fName = fName || '改' where fID < 50"));
        db->exec(QStringLiteral("insert into BasUnit (fID, fName) values (99, '吨')"));
        // The user restoring is signed in; that is not somebody else.
        signIn(*db, QStringLiteral("Admin"), QStringLiteral("系统管理员"));
    }
    QMap<QString, QStringList> changed;
    {
        auto db = s.connect();
        changed = contents(*db);
    }
    backup::RestoreOptions o;
    o.selfUserCode = QStringLiteral("Admin");
    o.safetyDir = dir.filePath(QStringLiteral("safety"));
    QDir().mkpath(o.safetyDir);
    const backup::RestoreResult r = backup::restoreDatabase(s.uri(), file, o);
    // The prefix is six characters including the dash; left(6) takes exactly those.
    QCOMPARE(QFileInfo(r.safetyBackup).fileName().left(6), QStringLiteral("恢复前备份-"));
    QVERIFY(r.safetyBackup.endsWith(QLatin1String(".bak")));
    {
        auto db = s.connect();
        compareContents(before, contents(*db));
    }
    // The replaced data is in the safety backup, whole.
    QCOMPARE(backup::verifyFile(r.safetyBackup).counts.value(QStringLiteral("basunit")),
             changed.value(QStringLiteral("basunit")).size());
    // On PostgreSQL the replaced database is kept under its own name and must hold the changed
    // data. It is closed and then dropped from the maintenance database "postgres", because a
    // database cannot be dropped while connected to it.
    if (backend == QLatin1String("postgresql")) {
        QVERIFY(!r.keptDatabase.isEmpty());
        Database kept;
        kept.open(s.uri().withDatabase(r.keptDatabase));
        compareContents(changed, contents(kept));
        kept.exec(QStringLiteral("select 1"));
        kept.close();
        Database admin;
        admin.open(s.uri().withDatabase(QStringLiteral("postgres")));
        admin.exec(QStringLiteral("drop database %1 with (force)").arg(r.keptDatabase));
    }
}

void TestBackup::refusedWhileOthersOnline()
{
    QFETCH(QString, backend);
    test::ScratchDb s(backend);
    {
        auto db = s.connect();
        accountdb::initialize(*db, true);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.bak"));
    // The backup is taken before the extra item type exists, so a restore that went ahead would
    // change itemCount.
    backup::backupDatabase(s.uri(), file);
    {
        auto db = s.connect();
        db->exec(QStringLiteral("insert into BasItemType (fID, fCode, fName) values (999, '99', '新类')"));
        signIn(*db, QStringLiteral("004"), QStringLiteral("刘洋"));
        // A row of an earlier day was left by a client that ended without signing off.
        db->exec(
            QStringLiteral("insert into admOnlineUser (fSessionID, fUserCode, fUserName, fLogTime) values "
                           "('old-005', '005', '旧', '2001-01-01 08:00:00')"));
    }
    const qint64 items = itemCount(s);
    backup::RestoreOptions o;
    o.selfUserCode = QStringLiteral("Admin");
    try {
        backup::restoreDatabase(s.uri(), file, o);
        QFAIL("restore went on while another user was signed in");
    } catch (const DbError& e) {
        // The message must name today's signed-in user and must leave out the stale user from
        // 2001.
        QVERIFY2(e.message().contains(QStringLiteral("004 刘洋")), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("005")), qPrintable(e.message()));
    }
    QCOMPARE(itemCount(s), items);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no safety backup either

    if (backend == QLatin1String("postgresql")) {
        // A client connected without a signed-in user would keep the
        // database from being swapped: refused before anything is done.
        auto db = s.connect();
        // With no signed-in users left, the only obstacle is the open connection held by db.
        db->exec(QStringLiteral("delete from admOnlineUser"));
        try {
            backup::restoreDatabase(s.uri(), file, o);
            QFAIL("restore went on with another connection open");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("其他连接")), qPrintable(e.message()));
        }
        // The connection is closed before counting, so itemCount reads through a fresh connection.
        db->close();
        QCOMPARE(itemCount(s), items);
    }
}

void TestBackup::damagedOrForeignFileRefused()
{
    QFETCH(QString, backend);
    test::ScratchDb s(backend);
    {
        auto db = s.connect();
        accountdb::initialize(*db, true);
    }
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.bak"));
    backup::backupDatabase(s.uri(), good);
    QFile in(good);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    in.close();

    // A file cut short and a file with garbage in the middle of its data.
    QByteArray garbled = bytes;
    // Flips 4096 bytes starting a third of the way in; XOR with the non-zero 0x5a changes every
    // one of them. For a 30000-byte file, bytes 10000 to 14095 change. The backup must be longer
    // than a third plus 4096 bytes.
    for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 4096; ++i)
        garbled[i] = char(0x5a ^ garbled[i]);
    // A file cut to two thirds, a file garbled in the middle, and a file that is plain text.
    const QList<QPair<QString, QByteArray>> bad = {
        {QStringLiteral("cut.bak"), bytes.left(bytes.size() * 2 / 3)},
        {QStringLiteral("garbled.bak"), garbled},
        {QStringLiteral("text.bak"), QByteArray("not a backup\n")}};
    const qint64 items = itemCount(s);
    for (const auto& [name, content] : bad) {
        const QString path = dir.filePath(name);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        QVERIFY_THROWS_EXCEPTION(DbError, backup::verifyFile(path));
        try {
            // Default options are used; the message must carry one of the two expected refusal
            // phrases.
            backup::restoreDatabase(s.uri(), path, {});
            QFAIL(qPrintable(QStringLiteral("a damaged file was restored: %1").arg(name)));
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("损坏")) ||
                         e.message().contains(QStringLiteral("不是帐套")),
                     qPrintable(name + QStringLiteral(": ") + e.message()));
        }
        // Checked after each bad file, so a partial restore from any one of them is caught.
        QCOMPARE(itemCount(s), items);
    }

    // The other backend's backup.
    if (backend == QLatin1String("postgresql")) {
        test::ScratchDb lite(QStringLiteral("sqlite"));
        {
            auto db = lite.connect();
            accountdb::initialize(*db, false);
        }
        const QString liteFile = dir.filePath(QStringLiteral("lite.bak"));
        backup::backupDatabase(lite.uri(), liteFile);
        try {
            // A SQLite backup restored into PostgreSQL, and the PostgreSQL backup into SQLite,
            // must each be refused with a message naming the matching backend.
            backup::restoreDatabase(s.uri(), liteFile, {});
            QFAIL("a SQLite backup was restored into PostgreSQL");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("SQLite")), qPrintable(e.message()));
        }
        try {
            backup::restoreDatabase(lite.uri(), good, {});
            QFAIL("a PostgreSQL backup was restored into SQLite");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("PostgreSQL")), qPrintable(e.message()));
        }
        QCOMPARE(itemCount(s), items);
    }
}

void TestBackup::oldPgDumpRefusedAndNothingLeft()
{
    if (!pgAvailable())
        QSKIP("no PostgreSQL server");
    test::ScratchDb s(QStringLiteral("postgresql"));
    {
        auto db = s.connect();
        accountdb::initialize(*db, false);
    }
    QTemporaryDir tools;
    // Fake tools that only print a version line, so the backup's version check sees clients older
    // than the server.
    for (const char* name : {"pg_dump", "pg_restore"}) {
        QFile f(tools.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("#!/bin/sh\necho '") + name + " (PostgreSQL) 9.6.24'\n");
        f.close();
        // Without the owner execute bit the scripts could not be run as tools.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.bak"));
    // An existing file at the target path, which a failed backup must not touch.
    QFile older(file);
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("yesterday's backup");
    older.close();
    qputenv("SUANPAN_PG_BINDIR", tools.path().toLocal8Bit());
    try {
        backup::backupDatabase(s.uri(), file);
        // The variable is cleared on both paths before QFAIL or QVERIFY2, since those return from
        // the test and would leave it set for later tests.
        qunsetenv("SUANPAN_PG_BINDIR");
        QFAIL("an old pg_dump was used");
    } catch (const DbError& e) {
        qunsetenv("SUANPAN_PG_BINDIR");
        QVERIFY2(e.message().contains(QStringLiteral("比数据库服务器")), qPrintable(e.message()));
    }
    // The file that was there stays as it was; no half-written file is left.
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), QByteArray("yesterday's backup"));
    // Hidden is included so a leftover dot-named temporary file would also be counted; only
    // old.bak may remain.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestBackup::cliCommands()
{
    QFETCH(QString, backend);
    test::ScratchDb s(backend);
    {
        auto db = s.connect();
        accountdb::initialize(*db, true);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cli.bak"));
    test::CliRun r = test::runCli(
        {QStringLiteral("backup"), s.uriText(), file, QStringLiteral("--user"), QStringLiteral("Admin")});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("100% 数据备份成功！")), qPrintable(r.out));
    // verify prints one line per table, holding the table name, a tab, and the row count.
    r = test::runCli({QStringLiteral("verify"), file});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("basitem\t300")), qPrintable(r.out));
    {
        auto db = s.connect();
        db->exec(QStringLiteral("delete from BasItemPrice"));
    }
    r = test::runCli({QStringLiteral("restore"), s.uriText(), file});
    // Without --yes the restore stops at its question and exits with status 2.
    QCOMPARE(r.status, 2); // the question is answered with --yes only
    r = test::runCli({QStringLiteral("restore"), s.uriText(), file, QStringLiteral("--yes"),
                      QStringLiteral("--safety-dir"), dir.path()});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    auto db = s.connect();
    QVERIFY(db->scalar(QStringLiteral("select count(*) from BasItemPrice")).toInt() > 0);
    // Takes the text after this phrase. It is empty on SQLite, where no database is kept, so the
    // drop below runs only on PostgreSQL.
    const QString kept = r.out.section(QStringLiteral("previous database kept as "), 1).trimmed();
    // Closed before dropping, so the kept database is not touched through this connection.
    db->close();
    if (!kept.isEmpty()) {
        Database admin;
        admin.open(s.uri().withDatabase(QStringLiteral("postgres")));
        admin.exec(QStringLiteral("drop database %1 with (force)").arg(kept));
    }
}

void TestBackup::cliRefusesOtherUsers()
{
    test::ScratchDb s(QStringLiteral("sqlite"));
    {
        auto db = s.connect();
        accountdb::initialize(*db, false);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.bak"));
    const QList<QStringList> commands = {
        {QStringLiteral("backup"), s.uriText(), file},
        {QStringLiteral("verify"), file},
        {QStringLiteral("restore"), s.uriText(), file, QStringLiteral("--yes")},
    };
    // args is a copy, so appending --user leaves the list unchanged.
    for (QStringList args : commands) {
        args << QStringLiteral("--user") << QStringLiteral("004");
        const test::CliRun r = test::runCli(args);
        // Every command must exit with status 1 when run by user 004, whatever its other arguments
        // are.
        QVERIFY2(r.status == 1, qPrintable(args.first() + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("只有系统管理员")), qPrintable(r.err));
    }
    // The backup command, refused, created no file.
    QVERIFY(!QFileInfo::exists(file));
}

// A restore killed in the middle leaves the old data or the new, in a file
// that passes its check: the backup API writes the account in one
// transaction.
void TestBackup::killDuringSqliteRestore()
{
    test::ScratchDb s(QStringLiteral("sqlite"));
    {
        auto db = s.connect();
        accountdb::initialize(*db, true);
        // Enough pages that the copy takes many steps.
        db->begin();
        // 3000 rows of 8000 bytes each, roughly 24 MB, in one transaction, so the restore copy
        // takes long enough to be killed partway.
        for (int i = 0; i < 3000; ++i)
            db->exec(QStringLiteral(
                         "insert into admReportFile (fForm, fDescription, fRptModule) values (?, ?, ?)"),
                     {QStringLiteral("frmKill"), QString::number(i), QByteArray(8000, char('a' + i % 26))});
        db->commit();
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.bak"));
    backup::backupDatabase(s.uri(), file);
    qint64 newItems = 0;
    {
        auto db = s.connect();
        // Rows at backup time, which a finished restore brings back.
        newItems = db->scalar(QStringLiteral("select count(*) from admReportFile")).toLongLong();
        db->exec(QStringLiteral("delete from admReportFile where fID % 2 = 0"));
    }
    // Rows left after deleting even IDs. For example, with IDs 1 to 3000, 1500 are deleted and
    // 3000 - 1500 = 1500 remain.
    const qint64 oldItems = newItems - newItems / 2;
    for (int round = 0; round < 3; ++round) {
        QProcess p;
        p.start(QStringLiteral(SUANPAN_CLI_PATH),
                {QStringLiteral("restore"), s.uriText(), file, QStringLiteral("--yes"),
                 QStringLiteral("--safety-dir"), dir.path()});
        QVERIFY(p.waitForStarted());
        // Kill it once it is writing the account (at different points each round).
        QByteArray seen;
        // Reads output until the restore announces it is writing, or the process has ended.
        while (!seen.contains("正在数据恢复中") && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            seen += p.readAllStandardOutput();
        }
        // Rounds 1 and 2 wait a further 20 and 40 ms, so the kill lands at a later point in the
        // copy.
        if (round > 0)
            QThread::msleep(round * 20);
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished();
        auto db = s.connect();
        // The file must pass SQLite's own integrity check after every kill.
        QCOMPARE(db->scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
        const qint64 n = db->scalar(QStringLiteral("select count(*) from admReportFile")).toLongLong();
        QVERIFY2(n == oldItems || n == newItems, qPrintable(QStringLiteral("%1 rows after kill").arg(n)));
        // If the restore had finished, the even rows are deleted again so the next round starts
        // from the same old state.
        if (n == newItems) {
            db->exec(QStringLiteral("delete from admReportFile where fID % 2 = 0"));
        }
    }
}

// Runs the tests under a QCoreApplication with no GUI. The moc include below is needed because
// TestBackup declares Q_OBJECT inside this .cpp file.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
