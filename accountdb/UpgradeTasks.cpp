/*
 * Reads upgrade tasks from a SQLite task file and runs those not yet recorded in the account
 * database's admUpgradeTask. TaskFile gives readTaskFile and writeMemo a connection of their own
 * that is closed when they return. statusOf compares a task's stored checksum with its current
 * text. For each pending task, runTasks opens one transaction that first claims the task by
 * inserting its row and then runs the SQL through runBatch, and the run stops at the first
 * failure. runBatch sends PostgreSQL one statement at a time after splitStatements, and hands
 * SQLite the whole text at once.
 */
#include "accountdb/UpgradeTasks.h"

#include "platform/Dialect.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

namespace sp::upgrade {
namespace {

// Numbers every TaskFile so each gets its own connection name, and two files open at once never
// share one registered QSqlDatabase.
QAtomicInt g_files;

// The task file is opened by a connection of its own for each read or
// write, never through the account connection's settings (no write-ahead
// log is switched on in somebody's file).
class TaskFile {
public:
    explicit TaskFile(const QString& path)
        : m_name(QStringLiteral("suanpan-tasks-%1").arg(g_files.fetchAndAddRelaxed(1)))
    {
        // The checks run in this order: the file exists, it starts with the 16-byte SQLite header
        // (trailing NUL included), it opens, and it has a table Sqls; every failure is a Refused
        // DbError.
        if (!QFileInfo::exists(path))
            throw DbError(QStringLiteral("升级文件不存在: %1").arg(path), DbError::Refused);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.read(16) != QByteArray("SQLite format 3", 16))
            throw DbError(QStringLiteral("%1 不是升级文件（应为 SQLite 文件）").arg(path), DbError::Refused);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open())
            throw DbError(QStringLiteral("无法打开升级文件 %1: %2").arg(path, db.lastError().text()),
                          DbError::Refused);
        if (!db.tables().contains(QStringLiteral("Sqls"), Qt::CaseInsensitive))
            throw DbError(QStringLiteral("升级文件 %1 中没有表 Sqls").arg(path), DbError::Refused);
    }
    // The inner scope drops the local QSqlDatabase handle before removeDatabase, because Qt's
    // removeDatabase expects no handle to the connection to be alive.
    ~TaskFile()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Reports a failed query on the task file as Refused, carrying the driver's message and the
// statement text.
[[noreturn]] void fail(const QSqlQuery& q)
{
    throw DbError(q.lastError().text(), DbError::Refused, {}, q.lastQuery());
}

QString nowText(Database& db)
{
    return db.scalar(QStringLiteral("select %1").arg(dialect::now(db.backend()))).toString();
}

// The comparison is trimmed and case-insensitive; an empty backend applies to both, PostgreSQL
// also accepts "postgres", and any other word applies to neither backend.
bool applies(const Task& t, const Database& db)
{
    const QString b = t.backend.trimmed().toLower();
    if (b.isEmpty())
        return true;
    return db.isPostgres() ? b == QLatin1String("postgresql") || b == QLatin1String("postgres")
                           : b == QLatin1String("sqlite");
}

} // namespace

// Quoted strings, comments and dollar-quoted bodies are copied whole, so a semicolon inside them
// does not split; e.g. "a';'b; c" gives "a';'b" and "c".
QStringList splitStatements(const QString& sql)
{
    QStringList out;
    QString current;
    const qsizetype n = sql.size();
    auto flush = [&] {
        if (!current.trimmed().isEmpty())
            out << current.trimmed();
        current.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        qsizetype end = -1; // last index of a piece copied whole
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            end = i + 1;
            // A doubled quote ('' or "") is an escaped quote and is stepped over two characters at
            // a time; an unclosed quote runs to the end of the text.
            while (end < n && !(sql.at(end) == c && (end + 1 >= n || sql.at(end + 1) != c)))
                end += sql.at(end) == c ? 2 : 1;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // A line comment keeps its newline; with none it runs to the end.
            end = sql.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = n - 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            end = sql.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? n - 1 : end + 1;
        } else if (c == QLatin1Char('$')) {
            // A dollar-quoted body ($$ ... $$ or $tag$ ... $tag$) of a function.
            static const QRegularExpression tag(QStringLiteral("^\\$[A-Za-z_]*\\$"));
            // The tag may hold only letters and underscores, so "$1" stays a plain character; the
            // closing tag is searched for only after the opening one.
            const auto m = tag.match(QStringView(sql).mid(i));
            if (m.hasMatch()) {
                const qsizetype close = sql.indexOf(m.captured(), i + m.capturedLength());
                end = close < 0 ? n - 1 : close + m.capturedLength() - 1;
            }
        } else if (c == QLatin1Char(';')) {
            flush();
            continue;
        }
        // end >= i means a whole piece was found above; std::min clamps an unclosed quote, whose
        // end reaches n.
        if (end >= i) {
            current += sql.mid(i, std::min(end, n - 1) - i + 1);
            i = std::min(end, n - 1);
        } else {
            current += c;
        }
    }
    // Keeps the text after the last semicolon; blank pieces are dropped, so ";;" yields no
    // statement.
    flush();
    return out;
}

QList<Task> readTaskFile(const QString& path)
{
    TaskFile f(path);
    // A task file without fBackend selects '' instead, so every task in it applies to both
    // backends.
    const bool hasBackend = f.db().record(QStringLiteral("Sqls")).indexOf(QStringLiteral("fBackend")) >= 0;
    QSqlQuery q(f.db());
    // The text order of the key, whatever type its column was given.
    if (!q.exec(QStringLiteral("select cast(fOrd as text), fName, fSql, fMemo, %1 from Sqls "
                               "order by cast(fOrd as text)")
                    .arg(hasBackend ? QStringLiteral("fBackend") : QStringLiteral("''"))))
        fail(q);
    QList<Task> out;
    while (q.next())
        out << Task{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toString()};
    return out;
}

void writeMemo(const QString& path, const QString& ord, const QString& memo)
{
    TaskFile f(path);
    QSqlQuery q(f.db());
    // Matches on the text of fOrd, as readTaskFile does, so an integer-typed key still matches the
    // ord it returned; a key that matches nothing updates no row and raises no error.
    q.prepare(QStringLiteral("update Sqls set fMemo = ? where cast(fOrd as text) = ?"));
    q.addBindValue(memo);
    q.addBindValue(ord);
    if (!q.exec())
        fail(q);
}

// Only keys made wholly of digits count; e.g. "1", "2", "10" give widths 1 and 2, so the warning
// lists the keys in run order, at most ten of them.
QString orderWarning(const QList<Task>& tasks)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    QSet<qsizetype> widths;
    for (const Task& t : tasks)
        if (digits.match(t.ord.trimmed()).hasMatch())
            widths.insert(t.ord.trimmed().size());
    if (widths.size() < 2)
        return {};
    QStringList order;
    for (const Task& t : tasks)
        order << t.ord;
    return QStringLiteral("序号的位数不同，任务按文字顺序执行: "
                          "%1。如需按数字顺序，请把序号补齐为相同位数（如 01, 02, 10）。")
        .arg(order.mid(0, 10).join(QStringLiteral(", ")));
}

// SHA-256 in hex of the UTF-8 text, so any change to the SQL, whitespace included, turns a done
// task into Changed.
QString checksum(const QString& sql)
{
    return QString::fromLatin1(QCryptographicHash::hash(sql.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A task for the other backend is answered without reading the table; no row means Pending.
Status statusOf(Database& db, const Task& task)
{
    Status s;
    if (!applies(task, db)) {
        s.state = State::OtherServer;
        return s;
    }
    const QList<QVariantList> r = db.rows(
        QStringLiteral("select fChecksum, fUserName, fTime from admUpgradeTask where fOrd = ?"), {task.ord});
    if (r.isEmpty())
        return s;
    s.user = r.first().value(1).toString();
    s.time = r.first().value(2).toString();
    s.state = r.first().value(0).toString() == checksum(task.sql) ? State::Done : State::Changed;
    return s;
}

QString stateText(const Status& s)
{
    switch (s.state) {
    case State::Pending:
        return QStringLiteral("未执行");
    case State::Done:
        return QStringLiteral("已执行（%1 %2）").arg(s.user, s.time);
    case State::Changed:
        return QStringLiteral("已执行，但内容已改变（%1 %2），不再执行").arg(s.user, s.time);
    case State::OtherServer:
        return QStringLiteral("不适用于本数据库");
    }
    return {};
}

qint64 runBatch(Database& db, const QString& sql)
{
    qint64 changed = 0;
    db.transact([&] {
        if (db.isPostgres()) {
            // The driver sends a text of several statements in one go but
            // reports only the first one's outcome: a later statement that
            // fails would pass for a success. Each statement goes on its own.
            for (const QString& statement : splitStatements(sql)) {
                QSqlQuery q = db.exec(statement);
                // numRowsAffected is -1 for statements that change no rows, so it is clamped to 0.
                changed += std::max(0, q.numRowsAffected());
            }
            return;
        }
        // The driver handle is a QVariant holding the sqlite3 pointer. sqlite3_exec runs every
        // statement of the text and stops at the first error. The count is the growth of the
        // connection's total changes, so it covers all statements, and SQLITE_BUSY becomes
        // DbError::Busy.
        const QVariant v = db.qdb().driver()->handle();
        sqlite3* h = *static_cast<sqlite3* const*>(v.constData());
        const sqlite3_int64 before = sqlite3_total_changes64(h);
        char* err = nullptr;
        if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString msg = err ? QString::fromUtf8(err) : QStringLiteral("SQL 错误");
            sqlite3_free(err);
            throw DbError(msg, sqlite3_errcode(h) == SQLITE_BUSY ? DbError::Busy : DbError::Other, {}, sql);
        }
        changed = sqlite3_total_changes64(h) - before;
    });
    return changed;
}

RunResult runTasks(Database& db, const QList<Task>& tasks, int from, const User& user,
                   const std::function<void(int, const QString&)>& afterTask)
{
    RunResult result;
    for (int i = std::max(0, from); i < tasks.size(); ++i) {
        const Task& t = tasks.at(i);
        const Status before = statusOf(db, t);
        if (before.state == State::Done || before.state == State::OtherServer) {
            result.skipped << t.name;
            continue;
        }
        if (before.state == State::Changed) {
            result.flagged << t.name;
            continue;
        }
        bool ran = false;
        try {
            db.transact([&] {
                // Reset at the start of the body, so ran reflects only the attempt that committed
                // if transact runs the body more than once.
                ran = false;
                // Claimed first: a second administrator running the same task
                // waits here (PostgreSQL: on the key; SQLite: for the write
                // lock) and then finds it done.
                if (db.hasRows(QStringLiteral("select 1 from admUpgradeTask where fOrd = ?"), {t.ord}))
                    return;
                db.exec(
                    QStringLiteral("insert into admUpgradeTask (fOrd, fName, fChecksum, fUserID, fUserCode, "
                                   "fUserName, fTime) values (?, ?, ?, ?, ?, ?, %1)")
                        .arg(dialect::now(db.backend())),
                    {t.ord, t.name, checksum(t.sql), user.id, user.code, user.name});
                runBatch(db, t.sql);
                ran = true;
            });
        } catch (const DbError& e) {
            // A unique violation means another run inserted the same fOrd first; that task counts
            // as skipped, not failed.
            if (e.kind() == DbError::UniqueViolation) {
                result.skipped << t.name;
                continue;
            }
            result.failedTask = t.name;
            result.error = e.message();
            return result;
        }
        // The claim found the task's row already there, so another run did it after statusOf read.
        if (!ran) {
            result.skipped << t.name;
            continue;
        }
        result.ran << t.name;
        if (afterTask) {
            // The database time is cut by position: characters 0-3, 5-6 and 8-9 give yyyyMMdd and
            // 11-15 give hh:mm, which assumes the now() text has the form "yyyy-MM-dd hh:mm".
            const QString when = nowText(db);
            afterTask(i, QStringLiteral("成功 %1%2%3 %4")
                             .arg(when.left(4), when.mid(5, 2), when.mid(8, 2), when.mid(11, 5)));
        }
    }
    return result;
}

} // namespace sp::upgrade
