/*
 * Backs up, checks and restores an account database on SQLite or PostgreSQL. A backup is written
 * under a hidden ".part" name, verified against row counts taken from the same read snapshot, and
 * only then renamed to the chosen name. SQLite files are copied page by page through the SQLite
 * backup API; PostgreSQL data goes through pg_dump and is verified by restoring it into a
 * throwaway database. A restore first verifies the file, refuses while other users are online and
 * keeps a verified safety backup of the current data through backupDatabase. On SQLite it copies
 * the pages over the live file and copies the safety backup back if the result fails its checks;
 * on PostgreSQL it restores into a fresh database and swaps the names in one transaction. Every
 * stage maps its own progress onto a sub-range of the caller's 0..100.
 */
#include "accountdb/Backup.h"

#include "accountdb/AccountDb.h"
#include "platform/Dialect.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace sp::backup {
namespace {

// Pages copied per step of the SQLite backup API: 1,024 pages of 4 KB, a few
// milliseconds each, so progress moves often and writers of other users get
// the lock between steps of a restore-free backup.
constexpr int kStepPages = 1024;

// Throws a refusal and never returns, so callers such as findTools and verifyFile can end with it
// where a value would otherwise be returned.
[[noreturn]] void refuse(const QString& message)
{
    throw DbError(message, DbError::Refused);
}

// The callback is optional. The percentage is clamped to 0..100 so that stage arithmetic that
// overshoots still reports a valid value.
void report(const Progress& progress, int percent, const QString& text)
{
    if (progress)
        progress(std::clamp(percent, 0, 100), text);
}

// --- SQLite -------------------------------------------------------------------------

// A connection of the SQLite library itself, for the backup files: they are
// opened read-only or written without the account connection's settings
// (no write-ahead log, so a backup is one self-contained file).
class RawSqlite {
public:
    // The error text is read before the handle is closed, because sqlite3_open_v2 can leave a
    // handle even when it fails; a null handle means the library could not allocate one. The busy
    // time-out matches the account connection's, so a locked file waits before failing.
    RawSqlite(const QString& path, int flags)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_h, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg =
                m_h ? QString::fromUtf8(sqlite3_errmsg(m_h)) : QStringLiteral("out of memory");
            sqlite3_close_v2(m_h);
            m_h = nullptr;
            refuse(QStringLiteral("无法打开文件 %1: %2").arg(path, msg));
        }
        sqlite3_busy_timeout(m_h, Database::kDefaultLockTimeoutMs);
    }
    // The handle may be null only if the constructor threw, and then this object never finished
    // being built.
    ~RawSqlite()
    {
        if (m_h)
            sqlite3_close_v2(m_h);
    }
    // The object owns the handle, so a copy would close the same handle twice.
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;
    sqlite3* handle() const { return m_h; }

    // All rows of a statement, every value as text (NULL as a null QString).
    QList<QStringList> rows(const QString& sql) const
    {
        // A statement that does not prepare throws through fail, which takes the error text from
        // this connection.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_h, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            fail(sql);
        QList<QStringList> out;
        int rc;
        // The statement is finalized before rc is checked, so it is released even when a step
        // failed. Only SQLITE_DONE means that every row was read.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            // Each value is read as UTF-8 text; a null pointer from sqlite3_column_text becomes a
            // null QString rather than an empty one.
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                row << (t ? QString::fromUtf8(t) : QString());
            }
            out << row;
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail(sql);
        return out;
    }
    // Returns the first column of the first row, or a null QString when the statement yields no
    // rows.
    QString text(const QString& sql) const
    {
        const auto r = rows(sql);
        return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first();
    }
    // Runs a statement for its effect; any rows it returns are read and discarded.
    void exec(const QString& sql) const { rows(sql); }

private:
    // The DbError carries the connection's message, its numeric error code as text and the
    // statement that failed.
    [[noreturn]] void fail(const QString& sql) const
    {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(m_h)), DbError::Refused,
                      QString::number(sqlite3_errcode(m_h)), sql);
    }
    sqlite3* m_h = nullptr;
};

// Calls tick about twice a second while a long statement (an integrity
// check, the counts of a large file) runs on the connection.
class Ticker {
public:
    // The handler is installed only when a tick is given. SQLite calls it every 20,000
    // virtual-machine instructions, and call() passes at most one tick per 500 ms on to m_tick.
    Ticker(sqlite3* h, std::function<void()> tick) : m_h(h), m_tick(std::move(tick))
    {
        m_clock.start();
        if (m_tick)
            sqlite3_progress_handler(m_h, 20000, &Ticker::call, this);
    }
    // Removes the handler again, so the ticker's scope bounds which statements it watches.
    ~Ticker() { sqlite3_progress_handler(m_h, 0, nullptr, nullptr); }
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

private:
    // Returning 0 lets the running statement go on; a nonzero value would make SQLite interrupt
    // it.
    static int call(void* self)
    {
        auto* t = static_cast<Ticker*>(self);
        if (t->m_clock.elapsed() >= 500) {
            t->m_clock.restart();
            t->m_tick();
        }
        return 0;
    }
    sqlite3* m_h;
    std::function<void()> m_tick;
    QElapsedTimer m_clock;
};

// Takes the raw handle from the Qt SQLite driver. The type name check refuses any connection whose
// driver does not hand out a sqlite3*, which includes a PostgreSQL connection.
sqlite3* handleOf(Database& db)
{
    const QVariant v = db.qdb().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        refuse(QStringLiteral("无法取得帐套文件的连接"));
    // The QVariant holds the pointer itself, so constData points at a sqlite3* and is dereferenced
    // once.
    return *static_cast<sqlite3* const*>(v.constData());
}

// Embedded double quotes are doubled, so a table named a"b becomes "a""b".
QString quoted(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// One statement counting every table, so the counts come from one snapshot
// even without a transaction around them.
QString countSql(const QStringList& tables)
{
    // For tables A and B this gives: select 'A', count(*) from "A" union all select 'B', count(*)
    // from "B". Single quotes inside the name are doubled for the literal.
    QStringList parts;
    for (const QString& t : tables)
        parts << QStringLiteral("select '%1', count(*) from %2")
                     .arg(QString(t).replace(QLatin1Char('\''), QStringLiteral("''")), quoted(t));
    return parts.join(QStringLiteral(" union all "));
}

// Leaves out SQLite's internal sqlite_ tables, which the engine maintains and a copy may differ
// in.
QStringList sqliteTables(const RawSqlite& db)
{
    QStringList out;
    for (const QStringList& r : db.rows(QStringLiteral(
             "select name from sqlite_master where type = 'table' and name not like 'sqlite_%' "
             "order by name")))
        out << r.first();
    return out;
}

// With no tables the map stays empty, because countSql would otherwise build an empty statement.
// Names are lower-cased so they compare equal to the counts of a PostgreSQL copy, whose table
// names are lower case.
Counts countRaw(const RawSqlite& db)
{
    Counts c;
    const QStringList tables = sqliteTables(db);
    if (tables.isEmpty())
        return c;
    for (const QStringList& r : db.rows(countSql(tables)))
        c.insert(r.at(0).toLower(), r.at(1).toLongLong());
    return c;
}

// On PostgreSQL only the tables of the connection's current schema count.
QStringList tablesOf(Database& db)
{
    const QString sql =
        db.isPostgres()
            ? QStringLiteral("select tablename from pg_tables where schemaname = current_schema() "
                             "order by tablename")
            : QStringLiteral("select name from sqlite_master where type = 'table' and name not "
                             "like 'sqlite_%' order by name");
    QStringList out;
    for (const QVariantList& r : db.rows(sql))
        out << r.value(0).toString();
    return out;
}

// Same as countRaw, but through an account connection, so it works on either backend.
Counts countsOf(Database& db)
{
    Counts c;
    const QStringList tables = tablesOf(db);
    if (tables.isEmpty())
        return c;
    for (const QVariantList& r : db.rows(countSql(tables)))
        c.insert(r.value(0).toString().toLower(), r.value(1).toLongLong());
    return c;
}

// What differs between the counts of the snapshot and of the copy, in words.
void requireEqual(const Counts& expected, const Counts& actual, const QString& what)
{
    // Reports three kinds of difference: a table missing from the copy, a table with another row
    // count, and a table only the copy has.
    QStringList diff;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key()))
            diff << QStringLiteral("表 %1 缺失").arg(it.key());
        else if (actual.value(it.key()) != it.value())
            diff << QStringLiteral("表 %1 应有 %2 行，实有 %3 行")
                        .arg(it.key())
                        .arg(it.value())
                        .arg(actual.value(it.key()));
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        if (!expected.contains(it.key()))
            diff << QStringLiteral("多出表 %1").arg(it.key());
    // Only the first five differences go into the message, so a badly broken copy still yields a
    // short refusal.
    if (!diff.isEmpty())
        refuse(QStringLiteral("%1与原数据不符: %2").arg(what, diff.mid(0, 5).join(QStringLiteral("；"))));
}

// The temporary name a backup is written under until it is verified.
QString partName(const QString& file)
{
    // Turns /backups/a.bak into /backups/.a.bak.part. Because the part file lives in the same
    // folder, the final rename stays within one file system.
    const QFileInfo fi(file);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".part");
}

// Removes the temporary file unless the work reached its end.
class PartGuard {
public:
    // Removes any part file left behind by an earlier run that was cut off, before writing starts.
    explicit PartGuard(QString path) : m_path(std::move(path)) { QFile::remove(m_path); }
    // On every exit before keep(), including a thrown error, the unfinished file is removed.
    ~PartGuard()
    {
        if (!m_kept)
            QFile::remove(m_path);
    }
    void keep() { m_kept = true; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    bool m_kept = false;
};

// Flushes a file or a folder to disk. A path that cannot be opened is passed over without an
// error.
void syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Gives the verified temporary file the chosen name in one step (an older
// file of that name is replaced only now) and makes the name durable.
void publish(const QString& part, const QString& file)
{
    // The contents are flushed before the rename, so the final name never points at data still in
    // cache. The folder is flushed afterwards, so the rename itself persists.
    syncFile(part);
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) != 0)
        refuse(QStringLiteral("无法写入备份文件 %1: %2").arg(file, QString::fromLocal8Bit(strerror(errno))));
    syncFile(QFileInfo(file).absolutePath());
}

// Refuses a blank name, a folder that does not exist, and a path that is itself a folder.
void requireWritableTarget(const QString& file)
{
    if (file.trimmed().isEmpty())
        refuse(QStringLiteral("请选择备份文件"));
    const QFileInfo fi(file);
    if (!fi.absoluteDir().exists())
        refuse(QStringLiteral("备份文件夹不存在: %1").arg(fi.absolutePath()));
    if (fi.isDir())
        refuse(QStringLiteral("%1 是文件夹").arg(file));
}

// Copies src into dst through the backup API, in steps; the destination is
// written in one transaction that commits with the last step.
void copyPages(sqlite3* dst, sqlite3* src, const Progress& progress, int from, int to, const QString& text)
{
    // Both connections are named by their "main" schema. Failing to set up the backup object is
    // refused with the destination's error text.
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b)
        refuse(QString::fromUtf8(sqlite3_errmsg(dst)));
    int rc = SQLITE_OK;
    int waits = 0;
    for (;;) {
        // Each step copies at most kStepPages pages; SQLITE_OK means pages are still left to copy.
        rc = sqlite3_backup_step(b, kStepPages);
        if (rc == SQLITE_DONE)
            break;
        // waits is never reset, so the limit covers all busy steps of one copy together: with a
        // time-out of 1,000 ms, the 51st busy step ends the loop.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // Another user holds the lock for a moment; give up after the lock time-out.
            if (++waits * 20 > Database::kDefaultLockTimeoutMs)
                break;
            QThread::msleep(20);
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        // The fraction of pages done is mapped onto from..to. For example, from 2 to 80 with 1,000
        // pages of which 250 are left gives 2 + 78 * 750 / 1000 = 60.
        const int total = sqlite3_backup_pagecount(b);
        const int left = sqlite3_backup_remaining(b);
        if (total > 0)
            report(progress, from + (to - from) * (total - left) / total, text);
    }
    // The backup object is released whatever the result. On success this commits the destination's
    // transaction.
    sqlite3_backup_finish(b);
    // A lock that was never given up is reported as Busy, a different kind from a refusal, so the
    // caller can tell a retry apart. Other failures carry SQLite's text for the code and the
    // destination's message.
    if (rc != SQLITE_DONE) {
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            throw DbError(QStringLiteral("数据正被其他用户使用，请稍后再试"), DbError::Busy);
        refuse(QString::fromUtf8(sqlite3_errstr(rc)) + QStringLiteral(": ") +
               QString::fromUtf8(sqlite3_errmsg(dst)));
    }
    report(progress, to, text);
}

// A file without the version table is not an account backup. A table with no rows gives a null
// text, which converts to version 0.
int schemaVersionOf(const RawSqlite& db)
{
    if (db.text(QStringLiteral("select count(*) from sqlite_master where type = 'table' and "
                               "lower(name) = 'admschemaversion'"))
            .toInt() == 0)
        refuse(QStringLiteral("这不是帐套的备份文件"));
    return db.text(QStringLiteral("select max(fVersion) from admSchemaVersion")).toInt();
}

// Versions up to the program's own are accepted, because an older file can be upgraded after it is
// restored.
void requireReadableVersion(int version)
{
    if (version > accountdb::schemaVersion())
        refuse(QStringLiteral("备份文件来自更新版本的程序（数据结构版本 %1），本程序只能读到版本 %2")
                   .arg(version)
                   .arg(accountdb::schemaVersion()));
}

// Opens the file read-only and runs a full integrity check. A sound file yields exactly one row,
// "ok"; otherwise up to three of the reported problems go into the refusal.
VerifyResult verifySqlite(const QString& file, const Progress& progress)
{
    VerifyResult v;
    v.kind = FileKind::SQLite;
    try {
        RawSqlite db(file, SQLITE_OPEN_READONLY);
        report(progress, 10, QStringLiteral("正在检查备份文件..."));
        // During the check, the ticker re-sends the 10 percent step so the window showing progress
        // keeps updating.
        const Ticker ticker(db.handle(), progress ? std::function<void()>([&] {
                                report(progress, 10, QStringLiteral("正在检查备份文件..."));
                            })
                                                  : std::function<void()>());
        const QList<QStringList> check = db.rows(QStringLiteral("pragma integrity_check"));
        if (check.size() != 1 || check.first().value(0) != QLatin1String("ok")) {
            QStringList lines;
            for (const QStringList& r : check.mid(0, 3))
                lines << r.value(0);
            refuse(QStringLiteral("备份文件已损坏: %1").arg(lines.join(QStringLiteral("；"))));
        }
        v.schemaVersion = schemaVersionOf(db);
        requireReadableVersion(v.schemaVersion);
        report(progress, 80, QStringLiteral("正在统计记录数..."));
        v.counts = countRaw(db);
    } catch (const DbError& e) {
        if (e.message().startsWith(QStringLiteral("备份文件")) ||
            e.message().startsWith(QStringLiteral("这不是")))
            throw;
        refuse(QStringLiteral("备份文件已损坏: %1").arg(e.message()));
    }
    report(progress, 100, QStringLiteral("备份文件完好"));
    return v;
}

// canonicalFilePath is empty for a target that does not exist yet, so such a target never matches
// the account file.
BackupResult backupSqlite(const DbUri& uri, const QString& file, const Progress& progress)
{
    if (!QFileInfo::exists(uri.path))
        refuse(QStringLiteral("帐套文件不存在: %1").arg(uri.path));
    if (QFileInfo(uri.path).canonicalFilePath() == QFileInfo(file).canonicalFilePath())
        refuse(QStringLiteral("备份文件不能是帐套文件本身"));
    // The part file is created now and removed again unless the backup reaches keep().
    PartGuard part(partName(file));
    BackupResult result;
    result.file = file;
    {
        // An ordinary account connection, so reads go through the write-ahead log like any other
        // user's.
        Database src;
        src.open(uri);
        // One read snapshot for the counts and every step of the copy; other
        // users go on writing meanwhile (write-ahead log), and their writes
        // are simply not part of this backup.
        src.exec(QStringLiteral("begin"));
        report(progress, 0, QStringLiteral("正在统计记录数..."));
        {
            const Ticker ticker(handleOf(src),
                                [&] { report(progress, 0, QStringLiteral("正在统计记录数...")); });
            result.counts = countsOf(src);
        }
        {
            // Opened without the account settings and closed at the end of this block, before the
            // copy is checked.
            RawSqlite dst(part.path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            copyPages(dst.handle(), handleOf(src), progress, 2, 80, QStringLiteral("数据备份中,请稍候..."));
        }
        // Ends the read transaction so the source's write-ahead log can be checkpointed again.
        src.exec(QStringLiteral("commit"));
    }
    report(progress, 82, QStringLiteral("正在校验备份文件..."));
    {
        // A backup is one file: no write-ahead log beside it.
        RawSqlite copy(part.path(), SQLITE_OPEN_READWRITE);
        // Setting the journal mode to delete on the copy means that opening it later leaves no
        // write-ahead log file beside it.
        copy.exec(QStringLiteral("pragma journal_mode = delete"));
    }
    // The verify stage's own percentages are ignored; progress stays at 85 while its texts still
    // show.
    const VerifyResult v = verifySqlite(part.path(), [&](int, const QString& t) { report(progress, 85, t); });
    // The row counts of the verified copy must equal those of the snapshot, table by table.
    requireEqual(result.counts, v.counts, QStringLiteral("备份文件"));
    publish(part.path(), file);
    part.keep();
    // The size is read from the published name after the rename.
    result.bytes = QFileInfo(file).size();
    report(progress, 100, QStringLiteral("数据备份成功！"));
    return result;
}

// --- PostgreSQL -----------------------------------------------------------------------

struct PgTools {
    // Paths of pg_dump and pg_restore from one folder, or plain names to look up on PATH.
    QString dump;
    QString restore;
    // A major version of 0 means it could not be read.
    int major = 0;
};

// For the sample output in the comment below, the digits after ")" and white space give 15. A tool
// that does not run, fails, or takes longer than 30 s yields 0.
int toolMajor(const QString& program)
{
    QProcess p;
    p.start(program, {QStringLiteral("--version")});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return 0;
    // "pg_dump (PostgreSQL) 15.18 (Debian 15.18-0+deb12u1)"
    const auto m = QRegularExpression(QStringLiteral("\\)\\s+(\\d+)"))
                       .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The newest client tools installed (Debian keeps each major version under
// /usr/lib/postgresql/N/bin); SUANPAN_PG_BINDIR names another folder.
PgTools findTools()
{
    // The environment variable replaces the search entirely. Otherwise the version folders are
    // sorted by numeric value, newest first, so 15 comes before 9; names that are not numbers
    // count as 0 and sort last.
    QStringList dirs;
    const QString own = qEnvironmentVariable("SUANPAN_PG_BINDIR");
    if (!own.isEmpty()) {
        dirs << own;
    } else {
        QDir base(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toDouble() > b.toDouble(); });
        for (const QString& v : versions)
            dirs << base.filePath(v + QStringLiteral("/bin"));
    }
    for (const QString& d : dirs) {
        const QString dump = QDir(d).filePath(QStringLiteral("pg_dump"));
        const QString restore = QDir(d).filePath(QStringLiteral("pg_restore"));
        // The first folder that holds both tools as executables wins.
        if (QFileInfo(dump).isExecutable() && QFileInfo(restore).isExecutable())
            return {dump, restore, toolMajor(dump)};
    }
    // The tools on PATH are tried only when no folder was named. When one was named but lacks the
    // tools, the search is refused instead.
    if (own.isEmpty()) {
        const int major = toolMajor(QStringLiteral("pg_dump"));
        if (major > 0)
            return {QStringLiteral("pg_dump"), QStringLiteral("pg_restore"), major};
    }
    refuse(QStringLiteral("找不到 pg_dump，请安装 postgresql-client"));
}

// The tools must be at least as new as the server: an older pg_dump refuses
// a newer server's catalogue or, worse, misses what it does not know.
PgTools toolsFor(Database& db)
{
    // server_version_num is, for example, 150004 for 15.4, so dividing by 10000 gives the major
    // version 15.
    const int serverMajor = db.scalar(QStringLiteral("show server_version_num")).toInt() / 10000;
    PgTools t = findTools();
    // A tool whose version could not be read (major 0) is refused against any server.
    if (t.major < serverMajor)
        refuse(QStringLiteral(
                   "pg_dump 的版本（%1）比数据库服务器（%2）旧，无法备份。请安装 postgresql-client-%2。")
                   .arg(t.major)
                   .arg(serverMajor));
    return t;
}

// Connection settings of the client tools come from the environment: the
// password never appears on a command line, where every user of the machine
// could read it.
QProcessEnvironment pgEnv(const DbUri& uri)
{
    // Starts from the program's own environment so PATH and locale settings reach the tool. The
    // user and password are set only when given, which leaves other PostgreSQL defaults in force.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), uri.host.isEmpty() ? QStringLiteral("localhost") : uri.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(uri.port));
    if (!uri.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), uri.user);
    if (!uri.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), uri.password);
    env.insert(QStringLiteral("PGDATABASE"), uri.database);
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("suanpan-backup"));
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    return env;
}

// A status of -1 means the tool did not exit normally, for example when it crashed.
struct ToolRun {
    int status = -1;
    QString errors; // what the tool wrote on stderr, verbose lines left out
};

// Runs a client tool; each line it writes on stderr goes to onLine, and
// stdout (when onOut is given) to onOut in chunks as it comes.
ToolRun runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                const std::function<void(const QString&)>& onLine,
                const std::function<void(const QByteArray&)>& onOut = {},
                const std::function<void()>& onTick = {})
{
    // Without onOut, stdout goes to the null device, so a tool that writes a lot there cannot
    // block on a full pipe.
    QProcess p;
    p.setProcessEnvironment(env);
    if (!onOut)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(30000))
        refuse(QStringLiteral("无法运行 %1: %2").arg(program, p.errorString()));
    ToolRun run;
    QByteArray pending;
    // stdout is passed on as whole chunks. stderr is gathered in pending and cut at newlines; a
    // last line without its newline waits there for the next drain.
    auto drain = [&] {
        if (onOut) {
            const QByteArray out = p.readAllStandardOutput();
            if (!out.isEmpty())
                onOut(out);
        }
        pending += p.readAllStandardError();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (onLine)
                onLine(line);
            // Verbose progress lines are not errors.
            if (!line.contains(QLatin1String(": dumping")) && !line.contains(QLatin1String(": processing")) &&
                !line.contains(QLatin1String(": creating")) && !line.contains(QLatin1String(": reading")) &&
                !line.contains(QLatin1String(": last built-in")) &&
                !line.contains(QLatin1String(": saving")) && !line.contains(QLatin1String(": identifying")) &&
                !line.contains(QLatin1String(": finding")) && !line.contains(QLatin1String(": flagging")) &&
                !line.contains(QLatin1String(": executing")) &&
                !line.contains(QLatin1String(": connecting")) && !line.contains(QLatin1String(": implied")) &&
                !line.contains(QLatin1String(": finished")) && !line.contains(QLatin1String(": launching")) &&
                !line.contains(QLatin1String(": setting")) && !line.contains(QLatin1String(": reducing")) &&
                !line.contains(QLatin1String(": fetching")) && !line.contains(QLatin1String(": started")) &&
                !line.isEmpty())
                run.errors += line + QLatin1Char('\n');
        }
    };
    // A table of many rows says nothing for a long while: the tick keeps
    // the progress (and the window showing it) alive meanwhile.
    int ticks = 0;
    // Polls every 100 ms, and every fifth poll, about twice a second, calls the tick.
    while (!p.waitForFinished(100)) {
        drain();
        if (onTick && ++ticks % 5 == 0)
            onTick();
    }
    drain();
    // Text left on stderr without a closing newline is kept as an error.
    if (!pending.isEmpty())
        run.errors += QString::fromUtf8(pending);
    // A normal exit reports the tool's exit code; anything else becomes -1.
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

// A connection to the server's maintenance database, for creating, dropping
// and renaming account databases.
void openMaintenance(Database& db, const DbUri& uri)
{
    // The postgres maintenance database is tried first; template1 is used when that one cannot be
    // opened.
    try {
        db.open(uri.withDatabase(QStringLiteral("postgres")));
    } catch (const DbError&) {
        db.open(uri.withDatabase(QStringLiteral("template1")));
    }
}

// For what = "verify", the tail is "_verify_" followed by 12 digits, 20 characters, so the base is
// cut to 43 characters. Two names made in the same second are equal.
QString uniqueName(const QString& base, const QString& what)
{
    // Names stay within PostgreSQL's 63 characters.
    const QString tail = QStringLiteral("_%1_%2").arg(
        what, QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss")));
    return base.left(63 - tail.size()) + tail;
}

// Creates a database, restores the archive into it and counts its rows; the
// database is dropped again unless keep is set (and always on failure).
Counts restoreInto(const DbUri& uri, const QString& archive, const QString& dbName, const QString& encoding,
                   const PgTools& tools, bool keep, const Progress& progress, int from, int to,
                   const QString& text, qint64 tables)
{
    // template0 gives a database without local additions, created in the source's encoding; both
    // names pass checkedIdentifier before they go into the statement.
    Database admin;
    openMaintenance(admin, uri);
    admin.exec(QStringLiteral("create database %1 template template0 encoding '%2'")
                   .arg(checkedIdentifier(dbName), checkedIdentifier(encoding)));
    // Stays true until the restore has been counted; only keep can clear it.
    bool dropIt = true;
    auto drop = [&] {
        try {
            // with (force) ends sessions still on the database. A failure is only logged, so it
            // does not hide the error that led here.
            admin.exec(QStringLiteral("drop database if exists %1 with (force)").arg(dbName));
        } catch (const DbError& e) {
            qWarning("could not drop %s: %s", qPrintable(dbName), qPrintable(e.message()));
        }
    };
    try {
        qint64 done = 0;
        int shown = from;
        QElapsedTimer clock;
        clock.start();
        // --no-owner and --no-privileges let the archive be restored under another role.
        // --exit-on-error turns any failure into a nonzero status, and -v prints the per-table
        // lines used for progress.
        const ToolRun r = runTool(
            tools.restore,
            {QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
             QStringLiteral("--exit-on-error"), QStringLiteral("-v"), QStringLiteral("-d"), dbName, archive},
            pgEnv(uri.withDatabase(dbName)),
            [&](const QString& line) {
                // Maps the tables done onto from..to; min caps the count when there are more lines
                // than tables. For example, from 50 to 98 with 40 tables, the 10th table gives 50
                // + 48 * 10 / 40 = 62.
                if (line.contains(QLatin1String("processing data for table")) && tables > 0)
                    report(progress, shown = from + int((to - from) * std::min(++done, tables) / tables),
                           text);
            },
            {},
            [&] {
                // Repeats the last percentage shown and adds the seconds since the restore began.
                report(progress, shown, QStringLiteral("%1 %2 秒").arg(text).arg(clock.elapsed() / 1000));
            });
        if (r.status != 0)
            refuse(QStringLiteral("备份文件无法恢复: %1").arg(r.errors.trimmed()));
        Database restored;
        // The counts are read over a connection to the restored database, closed again before the
        // database may be dropped.
        restored.open(uri.withDatabase(dbName));
        const Counts c = countsOf(restored);
        restored.close();
        // From here on nothing can throw, so a kept database survives and one not kept is dropped
        // here, once.
        dropIt = !keep;
        if (dropIt)
            drop();
        return c;
    } catch (...) {
        if (dropIt)
            drop();
        throw;
    }
}

// The encoding name of the connected database, used to create copies in the same encoding.
QString encodingOf(Database& db)
{
    return db
        .scalar(QStringLiteral("select pg_encoding_to_char(encoding) from pg_database where datname = "
                               "current_database()"))
        .toString();
}

// Reads row counts and runs pg_dump on one exported snapshot, then checks the archive by restoring
// it into a throwaway database and comparing the counts.
BackupResult backupPostgres(const DbUri& uri, const QString& file, const Progress& progress)
{
    PartGuard part(partName(file));
    BackupResult result;
    result.file = file;
    Database snap;
    snap.open(uri);
    // The tools are checked against the server before anything is written.
    const PgTools tools = toolsFor(snap);
    const QString encoding = encodingOf(snap);
    report(progress, 0, QStringLiteral("正在统计记录数..."));
    // The counts and pg_dump read one snapshot: pg_dump joins the exported
    // snapshot of this transaction, which stays open until it has finished.
    snap.exec(QStringLiteral("begin isolation level repeatable read read only"));
    const QString snapshot = snap.scalar(QStringLiteral("select pg_export_snapshot()")).toString();
    result.counts = countsOf(snap);
    // The number of tables sets the step size of the progress while the dump runs.
    const qint64 tables = result.counts.size();
    qint64 done = 0;
    int shown = 2;
    // -Fc writes the custom archive format, which pg_restore can list and which fileKind
    // recognises by its PGDMP start.
    const ToolRun r = runTool(
        tools.dump,
        {QStringLiteral("-Fc"), QStringLiteral("-v"), QStringLiteral("--snapshot=") + snapshot,
         QStringLiteral("-f"), part.path()},
        pgEnv(uri),
        [&](const QString& line) {
            // Each table whose data starts moves progress across 2..50.
            if (line.contains(QLatin1String("dumping contents of table")) && tables > 0)
                report(progress, shown = 2 + int(48 * std::min(++done, tables) / tables),
                       QStringLiteral("数据备份中,请稍候..."));
        },
        {},
        [&] {
            // While one table takes long, the tick shows how many MB of the part file are written
            // so far.
            report(progress, shown,
                   QStringLiteral("数据备份中,请稍候... 已写 %1 MB")
                       .arg(QFileInfo(part.path()).size() / 1048576));
        });
    // Commits only after pg_dump has finished, since the tool reads through the exported snapshot.
    snap.exec(QStringLiteral("commit"));
    snap.close();
    if (r.status != 0)
        refuse(QStringLiteral("pg_dump 失败: %1").arg(r.errors.trimmed()));
    report(progress, 50, QStringLiteral("正在校验备份文件..."));
    // The verify database is dropped after counting (keep is false), whatever the result; progress
    // covers 50..98.
    const Counts restored =
        restoreInto(uri, part.path(), uniqueName(uri.database, QStringLiteral("verify")), encoding, tools,
                    false, progress, 50, 98, QStringLiteral("正在校验备份文件..."), tables);
    requireEqual(result.counts, restored, QStringLiteral("备份文件"));
    publish(part.path(), file);
    part.keep();
    result.bytes = QFileInfo(file).size();
    report(progress, 100, QStringLiteral("数据备份成功！"));
    return result;
}

// The table a "COPY public.name (...) FROM stdin;" line fills.
QString copyTable(const QByteArray& line)
{
    // For COPY public."BasItem" (fID, ...) FROM stdin; the text after "COPY " up to the first
    // blank is public."BasItem"; the part after the last dot without its quotes, lower-cased,
    // gives basitem.
    QByteArray rest = line.mid(5);
    const qsizetype blank = rest.indexOf(' ');
    QByteArray name = rest.left(blank);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0)
        name = name.mid(dot + 1);
    if (name.startsWith('"') && name.endsWith('"'))
        name = name.mid(1, name.size() - 2);
    return QString::fromUtf8(name).toLower();
}

// Checks a custom archive without a server: its table of contents must list the version table's
// data, and every data block must read back in full.
VerifyResult verifyPgArchive(const QString& file, const Progress& progress)
{
    VerifyResult v;
    v.kind = FileKind::PgDump;
    const PgTools tools = findTools();
    report(progress, 5, QStringLiteral("正在检查备份文件..."));
    // The table of contents first: a cut or foreign archive fails here.
    QByteArray toc;
    // pg_restore -l writes the table of contents to stdout and fails on a cut or foreign file.
    ToolRun r = runTool(tools.restore, {QStringLiteral("-l"), file}, QProcessEnvironment::systemEnvironment(),
                        {}, [&](const QByteArray& out) { toc += out; });
    if (r.status != 0)
        refuse(QStringLiteral("备份文件已损坏: %1").arg(r.errors.trimmed()));
    // Only an archive holding data for admschemaversion in the public schema counts as an account
    // backup.
    if (!toc.contains("TABLE DATA public admschemaversion"))
        refuse(QStringLiteral("这不是帐套的备份文件"));
    // The number of data entries sets the progress steps of the read-back.
    qint64 tables = toc.count("TABLE DATA ");
    // Then every row read back: a damaged data block fails, and each table's
    // rows are counted from its COPY block (one line per row).
    QByteArray pending;
    QString table;
    bool inCopy = false;
    bool versionNext = false;
    qint64 seen = 0;
    int shown = 10;
    qint64 rows = 0;
    // Outside a COPY block, only its header line matters and starts a count of 0, so empty tables
    // are listed too. Inside a block, every line is one row until the "\." line. The row text of
    // admschemaversion is read as one integer, and the largest value is kept.
    auto onLine = [&](const QByteArray& line) {
        if (!inCopy) {
            if (line.startsWith("COPY ") && line.endsWith("FROM stdin;")) {
                table = copyTable(line);
                inCopy = true;
                v.counts.insert(table, 0);
                versionNext = table == QLatin1String("admschemaversion");
                if (tables > 0)
                    report(progress, shown = 10 + int(85 * std::min(++seen, tables) / tables),
                           QStringLiteral("正在检查备份文件..."));
            }
            return;
        }
        if (line == "\\.") {
            inCopy = false;
            return;
        }
        ++v.counts[table];
        ++rows;
        if (versionNext)
            v.schemaVersion = std::max(v.schemaVersion, line.trimmed().toInt());
    };
    // --data-only with -f - writes the data as SQL text to stdout, which is cut into lines here.
    // fromRawData avoids a copy but is valid only until pending changes, so onLine copies what it
    // keeps.
    r = runTool(
        tools.restore, {QStringLiteral("--data-only"), QStringLiteral("-f"), QStringLiteral("-"), file},
        QProcessEnvironment::systemEnvironment(), {},
        [&](const QByteArray& out) {
            pending += out;
            qsizetype start = 0;
            qsizetype nl;
            while ((nl = pending.indexOf('\n', start)) >= 0) {
                onLine(QByteArray::fromRawData(pending.constData() + start, nl - start));
                start = nl + 1;
            }
            // Drops the lines already handled; an unfinished last line stays for the next chunk.
            pending.remove(0, start);
        },
        [&] { report(progress, shown, QStringLiteral("正在检查备份文件... %1 行").arg(rows)); });
    // Output that ends while a COPY block is still open means the data was cut short, even when
    // the tool reported no error.
    if (r.status != 0 || inCopy)
        refuse(QStringLiteral("备份文件已损坏: %1")
                   .arg(r.errors.trimmed().isEmpty() ? QStringLiteral("数据不完整") : r.errors.trimmed()));
    // An archive whose version rows yield no number keeps version 0 and passes this check.
    requireReadableVersion(v.schemaVersion);
    report(progress, 100, QStringLiteral("备份文件完好"));
    return v;
}

// --- restore ----------------------------------------------------------------------------

void refuseOthersOnline(Database& db, const QString& self)
{
    // Lists the other users by code, name and computer in the refusal.
    const QStringList others = otherUsersOnline(db, self);
    if (!others.isEmpty())
        refuse(QStringLiteral("以下用户正在使用系统，请他们退出后再恢复数据: %1")
                   .arg(others.join(QStringLiteral("、"))));
}

// The safety backup goes into options.safetyDir, or into the backup file's folder when none is
// given.
QString safetyPath(const QString& file, const RestoreOptions& options)
{
    const QString dir = options.safetyDir.isEmpty() ? QFileInfo(file).absolutePath() : options.safetyDir;
    return QDir(dir).filePath(safetyBackupName(QDateTime::currentDateTime()));
}

// The file's own checks map into 0..10 of the progress; a PostgreSQL archive is refused before
// anything is opened.
RestoreResult restoreSqlite(const DbUri& uri, const QString& file, const RestoreOptions& options,
                            const Progress& progress)
{
    if (fileKind(file) == FileKind::PgDump)
        refuse(QStringLiteral("这是 PostgreSQL 帐套的备份，不能恢复到 SQLite 帐套"));
    const VerifyResult v = verifySqlite(file, [&](int p, const QString& t) { report(progress, p / 10, t); });
    if (!QFileInfo::exists(uri.path))
        refuse(QStringLiteral("帐套文件不存在: %1").arg(uri.path));
    RestoreResult result;
    Database target;
    target.open(uri);
    // Databases without the online table have no sessions to check.
    if (target.tableNames().contains(QStringLiteral("admonlineuser")))
        refuseOthersOnline(target, options.selfUserCode);
    // The data that is about to be replaced, kept and verified first.
    result.safetyBackup = safetyPath(file, options);
    // Goes through backupDatabase, so the safety backup is verified like any backup before the
    // data is touched; it fills 10..40 of the progress.
    backupDatabase(uri, result.safetyBackup, [&](int p, const QString&) {
        report(progress, 10 + p * 30 / 100, QStringLiteral("正在备份当前数据..."));
    });
    {
        // Pages are copied into the live account connection, and they become visible to that
        // connection once the last step commits.
        RawSqlite src(file, SQLITE_OPEN_READONLY);
        copyPages(handleOf(target), src.handle(), progress, 40, 90, QStringLiteral("正在数据恢复中..."));
    }
    report(progress, 92, QStringLiteral("正在校验恢复的数据..."));
    // A quick check of the replaced file, then its counts must equal those of the verified backup.
    try {
        const Ticker ticker(handleOf(target),
                            [&] { report(progress, 92, QStringLiteral("正在校验恢复的数据...")); });
        if (target.scalar(QStringLiteral("pragma quick_check")).toString() != QLatin1String("ok"))
            refuse(QStringLiteral("恢复后的帐套文件检查未通过"));
        result.counts = countsOf(target);
        requireEqual(v.counts, result.counts, QStringLiteral("恢复的数据"));
    } catch (const DbError& e) {
        // Put back what was there before, from the backup just made.
        RawSqlite back(result.safetyBackup, SQLITE_OPEN_READONLY);
        copyPages(handleOf(target), back.handle(), {}, 0, 0, {});
        refuse(QStringLiteral("%1；已恢复原来的数据").arg(e.message()));
    }
    report(progress, 100, QStringLiteral("数据恢复成功"));
    return result;
}

RestoreResult restorePostgres(const DbUri& uri, const QString& file, const RestoreOptions& options,
                              const Progress& progress)
{
    // A SQLite file is refused before any server work starts.
    if (fileKind(file) == FileKind::SQLite)
        refuse(QStringLiteral("这是 SQLite 帐套的备份，不能恢复到 PostgreSQL 帐套"));
    const VerifyResult v =
        verifyPgArchive(file, [&](int p, const QString& t) { report(progress, p / 10, t); });
    RestoreResult result;
    PgTools tools;
    QString encoding;
    {
        Database target;
        target.open(uri);
        tools = toolsFor(target);
        encoding = encodingOf(target);
        if (target.tableNames().contains(QStringLiteral("admonlineuser")))
            refuseOthersOnline(target, options.selfUserCode);
        // Connections without a signed-in user (another program, a client at
        // its login dialog) would keep the database from being renamed.
        QStringList others;
        // Lists every other connection to this database by application name and address; any of
        // them refuses the restore, because a database cannot be renamed while it is in use.
        for (const QVariantList& r :
             target.rows(QStringLiteral("select coalesce(nullif(application_name, ''), '?') || '@' || "
                                        "coalesce(host(client_addr), 'local') from pg_stat_activity "
                                        "where datname = current_database() and pid <> pg_backend_pid()")))
            others << r.value(0).toString();
        if (!others.isEmpty())
            refuse(QStringLiteral("帐套正被其他连接使用，请先关闭它们: %1")
                       .arg(others.join(QStringLiteral("、"))));
    }
    result.safetyBackup = safetyPath(file, options);
    // The safety backup is a verified pg_dump archive, made before the new database exists.
    backupDatabase(uri, result.safetyBackup, [&](int p, const QString&) {
        report(progress, 10 + p * 30 / 100, QStringLiteral("正在备份当前数据..."));
    });
    // Restored beside the account database and verified; the old one keeps
    // serving until the two names are swapped in one transaction.
    const QString fresh = uniqueName(uri.database, QStringLiteral("restore"));
    result.counts = restoreInto(uri, file, fresh, encoding, tools, true, progress, 40, 90,
                                QStringLiteral("正在数据恢复中..."), v.counts.size());
    Database admin;
    openMaintenance(admin, uri);
    auto dropFresh = [&] {
        try {
            admin.exec(QStringLiteral("drop database if exists %1 with (force)").arg(fresh));
        } catch (const DbError&) {
        }
    };
    // On a count mismatch the restored database is dropped, and the account database stays as it
    // was.
    try {
        requireEqual(v.counts, result.counts, QStringLiteral("恢复的数据"));
    } catch (...) {
        dropFresh();
        throw;
    }
    // The old database is renamed rather than dropped; its new name is returned in the result.
    result.keptDatabase = uniqueName(uri.database, QStringLiteral("old"));
    report(progress, 95, QStringLiteral("正在切换帐套..."));
    try {
        // Both renames run in one transaction on the maintenance connection, so either both names
        // change or neither does.
        admin.transact([&] {
            admin.exec(QStringLiteral("alter database %1 rename to %2")
                           .arg(checkedIdentifier(uri.database), result.keptDatabase));
            admin.exec(QStringLiteral("alter database %1 rename to %2").arg(fresh, uri.database));
        });
    } catch (const DbError& e) {
        // If the swap fails, the restored copy is dropped and the account keeps its data.
        dropFresh();
        refuse(QStringLiteral("无法切换到恢复的帐套（原数据未变）: %1").arg(e.message()));
    }
    report(progress, 100, QStringLiteral("数据恢复成功"));
    return result;
}

} // namespace

// Only the first 16 bytes are read. The SQLite header is "SQLite format 3" with its closing NUL,
// which is why the literal is sized 16; custom PostgreSQL archives start with PGDMP.
FileKind fileKind(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return FileKind::Missing;
    if (!f.open(QIODevice::ReadOnly))
        return FileKind::Unknown;
    const QByteArray head = f.read(16);
    if (head == QByteArray("SQLite format 3", 16))
        return FileKind::SQLite;
    if (head.startsWith("PGDMP"))
        return FileKind::PgDump;
    return FileKind::Unknown;
}

// Names shown to the user; Unknown falls through to the default text after the switch.
QString kindName(FileKind kind)
{
    switch (kind) {
    case FileKind::SQLite:
        return QStringLiteral("SQLite");
    case FileKind::PgDump:
        return QStringLiteral("PostgreSQL");
    case FileKind::Missing:
        return QStringLiteral("文件不存在");
    case FileKind::Unknown:
        break;
    }
    return QStringLiteral("未知");
}

// The name changes only by the minute, so a second restore in the same minute writes to the same
// name, and publishing replaces the earlier file.
QString safetyBackupName(const QDateTime& when)
{
    return QStringLiteral("恢复前备份-%1.bak").arg(when.toString(QStringLiteral("yyyyMMddhhmm")));
}

// The target is checked once for both backends; any backend other than SQLite goes to PostgreSQL.
BackupResult backupDatabase(const DbUri& uri, const QString& file, const Progress& progress)
{
    requireWritableTarget(file);
    return uri.backend == Backend::SQLite ? backupSqlite(uri, file, progress)
                                          : backupPostgres(uri, file, progress);
}

// The Missing case refuses and never returns, so it does not fall through.
VerifyResult verifyFile(const QString& file, const Progress& progress)
{
    switch (fileKind(file)) {
    case FileKind::Missing:
        refuse(QStringLiteral("备份文件不存在: %1").arg(file));
    case FileKind::SQLite:
        return verifySqlite(file, progress);
    case FileKind::PgDump:
        return verifyPgArchive(file, progress);
    case FileKind::Unknown:
        break;
    }
    refuse(QStringLiteral("这不是帐套的备份文件: %1").arg(file));
}

// The date comes from the database server's clock (the first 10 characters of its current time)
// and is compared as text against the start of fLogTime. Every row with the caller's code is left
// out, including the caller's other sessions.
QStringList otherUsersOnline(Database& db, const QString& selfCode)
{
    const QString today =
        db.scalar(QStringLiteral("select %1").arg(dialect::now(db.backend()))).toString().left(10);
    QStringList out;
    // Rows of earlier days are left by clients that ended without signing off.
    for (const QVariantList& r :
         db.rows(QStringLiteral("select fUserCode, fUserName, fComputer from admOnlineUser "
                                "where fUserCode <> ? and substr(fLogTime, 1, 10) >= ? order by fUserCode"),
                 {selfCode, today}))
        out << QStringLiteral("%1 %2（%3）")
                   .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString());
    return out;
}

// The file must exist and be a known kind; a backup from the other backend is refused inside the
// per-backend restore.
RestoreResult restoreDatabase(const DbUri& uri, const QString& file, const RestoreOptions& options,
                              const Progress& progress)
{
    const FileKind kind = fileKind(file);
    if (kind == FileKind::Missing)
        refuse(QStringLiteral("备份文件不存在: %1").arg(file));
    if (kind == FileKind::Unknown)
        refuse(QStringLiteral("这不是帐套的备份文件: %1").arg(file));
    return uri.backend == Backend::SQLite ? restoreSqlite(uri, file, options, progress)
                                          : restorePostgres(uri, file, options, progress);
}

} // namespace sp::backup
