/*
 * Runs report texts on a connection of their own and stores each run's rows in a temporary table
 * that the report code then reads. On SQLite the account file is reopened read-only, with an
 * authorizer and no attached databases. On PostgreSQL the connection may log in as the role stored
 * in admReportRole. fill checks that the bound text is one reading query, copies its rows into a
 * table named rpt_run_N, and records that name so dropTables or close can remove it. A timeout,
 * the cancel flag and the poll callback can stop a run. columns, rowCount and forEachRow read the
 * filled tables afterwards, and open must come before any of them.
 */
#include "reports/ReportSession.h"

#include "platform/Pinyin.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

namespace sp::reports {

// Wraps a reason into the message that both backends throw for every refused text, so the user
// always sees the same rule about a single reading query.
QString refusedMessage(const QString& why)
{
    return QStringLiteral("报表语句被拒绝: %1。报表只能是一条读取数据的查询语句。").arg(why);
}

namespace {

// Least time between two calls of the poll callback, in both the SQLite progress handler and the
// PostgreSQL wait loop.
constexpr int kPollIntervalMs = 100;

// Doubles embedded quotes and wraps the name in double quotes, so a"b becomes "a""b". Every table
// name, and every PostgreSQL column name that is built into SQL here, goes through this.
QString quoteName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString cancelledMessage()
{
    return QStringLiteral("报表已取消");
}

QString timeoutMessage(int ms)
{
    // Integer division, so 30500 ms shows as 30 seconds and any limit under 1000 ms shows as 0.
    return QStringLiteral("报表运行超过 %1 秒，已停止").arg(ms / 1000);
}

// The text without what may end it: white space and a final ";".
QString trimmedText(const QString& sql)
{
    // Removes repeated final semicolons with spaces between them, so " select 1 ; ; " becomes
    // "select 1". A semicolon inside the text stays, so the check for several statements still
    // sees it.
    QString s = sql.trimmed();
    while (s.endsWith(QLatin1Char(';')))
        s = s.left(s.size() - 1).trimmed();
    return s;
}

// --- SQLite -------------------------------------------------------------------

enum class AuthMode { Off, Check, Run };

// Shared with the authorizer through its user pointer. fillSqlite sets the mode, and denied keeps
// the action code of the first refusal so that the message can name its cause.
struct SqliteAuth {
    AuthMode mode = AuthMode::Off;
    int denied = 0; // the first action refused
};

// While a report text is checked only reading is allowed; while the run's
// table is filled, writes to the temporary database too. Everything else
// (PRAGMA, ATTACH, transaction control, writes to the account database) is
// refused before the statement exists.
int authorize(void* user, int action, const char*, const char*, const char* dbName, const char*)
{
    auto* a = static_cast<SqliteAuth*>(user);
    // In Off mode nothing is limited, so the session's own statements (drops, column and row-count
    // reads, forEachRow) pass unchecked.
    if (a->mode == AuthMode::Off)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        break;
    }
    // The run prepares "create temp table … as", which must create the table and insert into it.
    // Writes pass only when SQLite names the database "temp"; the same actions on main fall
    // through and are denied.
    if (a->mode == AuthMode::Run) {
        const bool temp = dbName && qstrcmp(dbName, "temp") == 0;
        switch (action) {
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_DROP_TEMP_TABLE:
            return SQLITE_OK;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            if (temp)
                return SQLITE_OK;
            break;
        default:
            break;
        }
    }
    // Only the first refusal of a prepare is kept, and later ones do not overwrite it. SQLITE_DENY
    // makes sqlite3_prepare_v2 fail, so the statement never exists.
    if (!a->denied)
        a->denied = action;
    return SQLITE_DENY;
}

// Names the refused action in the message. Any action not listed here is reported as changing the
// database.
QString actionName(int action)
{
    switch (action) {
    case SQLITE_PRAGMA:
        return QStringLiteral("PRAGMA");
    case SQLITE_ATTACH:
        return QStringLiteral("ATTACH");
    case SQLITE_DETACH:
        return QStringLiteral("DETACH");
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return QStringLiteral("事务控制");
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return QStringLiteral("修改数据");
    default:
        return QStringLiteral("修改数据库");
    }
}

// Lives on fillSqlite's stack for one run only. It points at the session's poll callback and
// cancel flag, and its two flags tell fillSqlite why stepping stopped.
struct SqliteProgress {
    QDeadlineTimer deadline;
    QElapsedTimer sincePoll;
    const std::function<bool()>* poll = nullptr;
    std::atomic<bool>* cancel = nullptr;
    bool timedOut = false;
    bool cancelled = false;
};

// SQLite calls this every 10000 virtual machine steps, and a non-zero return interrupts the
// statement. The cancel flag is checked first, then the deadline, then the poll callback, which
// runs at most every kPollIntervalMs; a false answer from it counts as a cancel.
int sqliteProgress(void* user)
{
    auto* p = static_cast<SqliteProgress*>(user);
    if (p->cancel->load()) {
        p->cancelled = true;
        return 1;
    }
    if (p->deadline.hasExpired()) {
        p->timedOut = true;
        return 1;
    }
    if (p->poll && *p->poll && p->sincePoll.elapsed() >= kPollIntervalMs) {
        p->sincePoll.restart();
        if (!(*p->poll)()) {
            p->cancelled = true;
            return 1;
        }
    }
    return 0;
}

// Qt's SQLite driver hands out the connection as a QVariant holding a sqlite3*. The type name is
// checked first, so any other driver gives null.
sqlite3* sqliteHandle(const Database& db)
{
    const QVariant h = db.qdb().driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(h.constData());
    return nullptr;
}

PGconn* pgHandle(const Database& db)
{
    const QVariant h = db.qdb().driver()->handle();
    // The driver names the type by libpq's own struct name.
    if (h.isValid() && (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0))
        return *static_cast<PGconn* const*>(h.constData());
    return nullptr;
}

// SQLite numbers parameters from 1, so value i binds to i + 1. Integers bind as int64 and doubles
// as double; everything else, dates included, binds as the UTF-8 text of toString.
// SQLITE_TRANSIENT makes SQLite take a copy, because t is destroyed when the iteration ends.
void bindSqlite(sqlite3_stmt* st, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant v = Database::normalise(values.at(i));
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(st, i + 1);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(st, i + 1, v.toDouble());
            break;
        default: {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
}

// --- PostgreSQL ---------------------------------------------------------------

struct PgResult {
    // Owns one PGresult and clears it once on destruction, which is why it cannot be copied. ok()
    // treats a null result as a fatal error, and state() gives the SQLSTATE that fillPostgres
    // compares against.
    PGresult* r = nullptr;
    explicit PgResult(PGresult* res = nullptr) : r(res) {}
    ~PgResult()
    {
        if (r)
            PQclear(r);
    }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    bool ok() const
    {
        const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    QString state() const
    {
        return r ? QString::fromUtf8(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
    }
};

// Primary message with the detail in parentheses. When the result has neither, for example a null
// result, it falls back to the connection's own error text.
QString pgMessage(PGconn* c, const PgResult& res)
{
    QString m;
    if (res.r) {
        m = QString::fromUtf8(PQresultErrorField(res.r, PG_DIAG_MESSAGE_PRIMARY));
        const QString detail = QString::fromUtf8(PQresultErrorField(res.r, PG_DIAG_MESSAGE_DETAIL));
        if (!detail.isEmpty())
            m += QStringLiteral(" (") + detail + QLatin1Char(')');
    }
    if (m.isEmpty())
        m = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    return m;
}

// Runs one command and throws with its SQLSTATE and text. It does not roll back; callers inside a
// transaction roll back through fail.
void pgCommand(PGconn* c, const QString& sql)
{
    PgResult r(PQexec(c, sql.toUtf8().constData()));
    if (!r.ok())
        throw DbError(pgMessage(c, r), DbError::Other, r.state(), sql);
}

// Values go as texts of a type the server infers from where they stand.
struct PgValues {
    // bytes keeps the UTF-8 texts alive while ptrs points into them, so the object must outlive
    // PQsendQueryParams. A null pointer sends SQL NULL.
    QList<QByteArray> bytes;
    std::vector<const char*> ptrs;
    explicit PgValues(const QVariantList& values)
    {
        for (const QVariant& raw : values) {
            const QVariant v = Database::normalise(raw);
            bytes.append(v.isNull() || !v.isValid() ? QByteArray() : v.toString().toUtf8());
        }
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QVariant v = values.at(i);
            ptrs.push_back(v.isNull() || !v.isValid() ? nullptr : bytes.at(i).constData());
        }
    }
};

} // namespace

struct ReportSession::Native {
    // Held behind a pointer so that its address, given to sqlite3_set_authorizer in open, stays
    // the same for as long as the connection exists.
    SqliteAuth auth;
};

ReportSession::ReportSession() : m_native(std::make_unique<Native>()) {}

ReportSession::~ReportSession()
{
    close();
}

void ReportSession::open(Database& main)
{
    // Closing first means a second open drops the previous run's tables.
    close();
    DbUri uri = main.uri();
    // The role is used only when the table exists and its first row names a user; otherwise the
    // main connection's login stays.
    if (main.isPostgres() && main.tableNames().contains(QStringLiteral("admreportrole"))) {
        const QList<QVariantList> role =
            main.rows(QStringLiteral("select fName, fPassword from admReportRole"));
        if (!role.isEmpty() && !role.first().value(0).toString().isEmpty()) {
            uri.user = role.first().value(0).toString();
            uri.password = role.first().value(1).toString();
        }
    }
    // Checked before opening, because SQLite's default open would create a new empty file at that
    // path.
    if (uri.backend == Backend::SQLite && !QFileInfo::exists(uri.path))
        throw DbError(QStringLiteral("帐套文件不存在: %1").arg(uri.path), DbError::ConnectionLost);
    m_db.open(uri);
    if (m_db.isPostgres())
        return;
    // The connection is opened again read-only: the file cannot be written
    // through it whatever a text does, while its temporary database can.
    QSqlDatabase q = m_db.qdb();
    // Reopened with the main connection's lock timeout as busy timeout and the read-only flag.
    q.close();
    q.setConnectOptions(
        QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_READONLY").arg(m_db.lockTimeout()));
    if (!q.open()) {
        const QString msg = q.lastError().text();
        m_db.close();
        throw DbError(QStringLiteral("无法打开帐套文件 %1: %2").arg(uri.path, msg), DbError::ConnectionLost);
    }
    sqlite3* h = sqliteHandle(m_db);
    // SQL functions are registered per connection, so the pinyin function must be added to this
    // reopened one.
    if (!h || !pinyin::registerSqliteFunction(h)) {
        m_db.close();
        throw DbError(QStringLiteral("无法取得报表连接"), DbError::ConnectionLost);
    }
    // A read-only connection could still attach another file and write it.
    sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
    // Installed in Off mode, so nothing is limited until fillSqlite switches the mode.
    sqlite3_set_authorizer(h, &authorize, &m_native->auth);
    // Only 1 means main is really read-only; 0 or -1 means the option did not take effect, and the
    // session refuses to run.
    if (sqlite3_db_readonly(h, "main") != 1) {
        m_db.close();
        throw DbError(QStringLiteral("报表连接无法以只读方式打开"), DbError::Refused);
    }
}

void ReportSession::close()
{
    // Errors from dropping are swallowed, and m_tables is cleared either way before the connection
    // closes.
    if (m_db.isOpen()) {
        try {
            dropTables();
        } catch (const DbError&) {
            // The connection goes away with its temporary tables anyway.
        }
    }
    m_tables.clear();
    m_db.close();
}

bool ReportSession::isOpen() const
{
    return m_db.isOpen();
}

void ReportSession::cancel()
{
    // The flag is set first, so a running fill stops even when the native request below is not
    // sent. PQcancel asks the server over a separate channel; sqlite3_interrupt stops the running
    // SQLite statement.
    m_cancel = true;
    if (!m_db.isOpen())
        return;
    if (m_db.isPostgres()) {
        if (PGconn* c = pgHandle(m_db)) {
            if (PGcancel* pc = PQgetCancel(c)) {
                char buf[256];
                PQcancel(pc, buf, sizeof buf);
                PQfreeCancel(pc);
            }
        }
    } else if (sqlite3* h = sqliteHandle(m_db)) {
        sqlite3_interrupt(h);
    }
}

void ReportSession::dropTables()
{
    for (const QString& t : std::as_const(m_tables))
        m_db.exec(QStringLiteral("drop table if exists %1").arg(quoteName(t)));
    m_tables.clear();
}

QString ReportSession::fill(const BoundText& text)
{
    if (!m_db.isOpen())
        throw DbError(QStringLiteral("报表连接没有打开"), DbError::ConnectionLost);
    // Reset so that an earlier cancel does not stop this run. m_serial only grows, so the names
    // rpt_run_1, rpt_run_2 and so on are never reused within a session.
    m_cancel = false;
    const QString table = QStringLiteral("rpt_run_%1").arg(++m_serial);
    const QString name = m_db.isPostgres() ? fillPostgres(table, text) : fillSqlite(table, text);
    // A name is recorded only when filling succeeded; a failed fill throws before this line.
    m_tables << name;
    return name;
}

QString ReportSession::fillSqlite(const QString& table, const BoundText& text)
{
    sqlite3* h = sqliteHandle(m_db);
    SqliteAuth& auth = m_native->auth;
    const QString sql = trimmedText(text.render(false));
    if (sql.isEmpty())
        throw DbError(refusedMessage(QStringLiteral("语句是空的")), DbError::Refused);

    // Check: one statement that only reads.
    {
        // A fresh state, so a refusal from an earlier run does not leak into this check.
        auth = SqliteAuth{AuthMode::Check, 0};
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &st, &tail);
        const QString err = QString::fromUtf8(sqlite3_errmsg(h));
        // Finalizes the statement and turns the authorizer off before throwing, so later session
        // statements are not limited by Check mode.
        const auto refuse = [&](const QString& why, DbError::Kind kind = DbError::Refused) {
            if (st)
                sqlite3_finalize(st);
            auth.mode = AuthMode::Off;
            throw DbError(why, kind, {}, text.display());
        };
        // A prepare that failed because of the authorizer is reported as a refusal naming the
        // action; any other failure passes SQLite's own message on.
        if (rc != SQLITE_OK) {
            if (auth.denied)
                refuse(refusedMessage(actionName(auth.denied)));
            refuse(err, DbError::Other);
        }
        // st is null when the text holds only comments or white space.
        if (!st)
            refuse(refusedMessage(QStringLiteral("语句是空的")));
        // The statement must both write nothing and return columns.
        if (!sqlite3_stmt_readonly(st) || sqlite3_column_count(st) == 0)
            refuse(refusedMessage(QStringLiteral("不是查询语句")));
        // The count of parameter markers must equal the bound values, so a ? typed into the text
        // by hand (three markers for two values) is refused.
        if (sqlite3_bind_parameter_count(st) != text.values.size())
            refuse(refusedMessage(QStringLiteral("语句里不能有参数记号 ?")));
        // prepare compiles only the first statement and tail points past it. A remainder that
        // prepares to a statement, or fails to prepare, means more than one statement; a remainder
        // of comments gives null and passes.
        sqlite3_stmt* more = nullptr;
        const int rc2 = tail && *tail ? sqlite3_prepare_v2(h, tail, -1, &more, nullptr) : SQLITE_OK;
        if (more)
            sqlite3_finalize(more);
        if (rc2 != SQLITE_OK || more)
            refuse(refusedMessage(QStringLiteral("含有多条语句")));
        sqlite3_finalize(st);
    }

    // Run: the checked text fills the run's temporary table.
    auth = SqliteAuth{AuthMode::Run, 0};
    const QByteArray create =
        (QStringLiteral("create temp table %1 as ").arg(quoteName(table)) + sql).toUtf8();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(h, create.constData(), int(create.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        const QString err = QString::fromUtf8(sqlite3_errmsg(h));
        auth.mode = AuthMode::Off;
        throw DbError(auth.denied ? refusedMessage(actionName(auth.denied)) : err, DbError::Other, {},
                      text.display());
    }
    bindSqlite(st, text.values);
    SqliteProgress progress;
    progress.deadline =
        m_timeoutMs > 0 ? QDeadlineTimer(m_timeoutMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    progress.sincePoll.start();
    progress.poll = &m_poll;
    progress.cancel = &m_cancel;
    // Removed right after stepping because progress lives on this stack; leaving it installed
    // would also slow the session's later statements.
    sqlite3_progress_handler(h, 10000, &sqliteProgress, &progress);
    do {
        rc = sqlite3_step(st);
    } while (rc == SQLITE_ROW);
    sqlite3_progress_handler(h, 0, nullptr, nullptr);
    // Read before finalize, while the connection still holds this statement's error.
    const QString err = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_finalize(st);
    auth.mode = AuthMode::Off;
    if (rc != SQLITE_DONE) {
        // m_cancel is checked too, because an interrupt from cancel() stops the step without the
        // handler having seen the flag.
        if (progress.cancelled || m_cancel)
            throw DbError(cancelledMessage(), DbError::Other, {}, text.display());
        if (progress.timedOut)
            throw DbError(timeoutMessage(m_timeoutMs), DbError::Other, {}, text.display());
        throw DbError(err, DbError::Other, {}, text.display());
    }
    return table;
}

QString ReportSession::fillPostgres(const QString& table, const BoundText& text)
{
    PGconn* c = pgHandle(m_db);
    if (!c)
        throw DbError(QStringLiteral("无法取得报表连接"), DbError::ConnectionLost);
    const QString sql = trimmedText(text.render(true));
    if (sql.isEmpty())
        throw DbError(refusedMessage(QStringLiteral("语句是空的")), DbError::Refused);
    const QByteArray utf8 = sql.toUtf8();
    const int n = int(text.values.size());
    PgValues values(text.values);
    const QString shown = text.display();
    // 0 means no limit. "set local" lasts only for the current transaction, which is why it is
    // repeated after each begin.
    const QString timeout =
        QStringLiteral("set local statement_timeout = %1").arg(m_timeoutMs > 0 ? m_timeoutMs : 0);

    // Rolls back the open transaction, ignoring its result, and throws.
    const auto fail = [&](const QString& message, const QString& state) {
        PgResult r(PQexec(c, "rollback"));
        throw DbError(message, DbError::Other, state, shown);
    };

    // Describe the text inside a read-only transaction. The server takes
    // one statement only; a value whose type the text does not fix (a
    // SELECT without FROM) is text.
    pgCommand(c, QStringLiteral("begin transaction read only"));
    pgCommand(c, timeout);
    std::vector<Oid> types(size_t(n), Oid(0));
    {
        PgResult prep(PQprepare(c, "", utf8.constData(), n, nullptr));
        // 42P18 means the server could not infer a parameter's type. The aborted transaction is
        // restarted and every parameter is typed as text; otherwise types stays 0 and the server
        // infers the types again in the insert.
        if (!prep.ok() && prep.state() == QLatin1String("42P18")) {
            pgCommand(c, QStringLiteral("rollback"));
            pgCommand(c, QStringLiteral("begin transaction read only"));
            pgCommand(c, timeout);
            std::fill(types.begin(), types.end(), Oid(25)); // text
            PgResult again(PQprepare(c, "", utf8.constData(), n, types.data()));
            if (!again.ok())
                fail(pgMessage(c, again), again.state());
        } else if (!prep.ok()) {
            fail(pgMessage(c, prep), prep.state());
        }
    }
    PgResult desc(PQdescribePrepared(c, ""));
    if (!desc.ok())
        fail(pgMessage(c, desc), desc.state());
    const int cols = PQnfields(desc.r);
    // A statement returning no columns, or one with more $n markers than bound values, is refused.
    if (cols == 0 || PQnparams(desc.r) != n)
        fail(refusedMessage(cols == 0 ? QStringLiteral("不是查询语句")
                                      : QStringLiteral("语句里不能有参数记号 $")),
             {});
    QStringList names;
    QStringList typeExprs;
    for (int i = 0; i < cols; ++i) {
        QString name = QString::fromUtf8(PQfname(desc.r, i));
        const QString base = name;
        // Duplicate names get _2, _3 and so on, so a, a, a become a, a_2, a_3; the table's columns
        // must be unique.
        for (int k = 2; names.contains(name); ++k)
            name = base + QStringLiteral("_%1").arg(k);
        names << name;
        // Each column's type oid, modifier and position. format_type turns them into declared
        // types such as numeric(12,2), and n keeps the rows in column order.
        typeExprs
            << QStringLiteral("(%1::oid, %2, %3)").arg(PQftype(desc.r, i)).arg(PQfmod(desc.r, i)).arg(i);
    }
    QStringList colTypes;
    {
        const QString q = QStringLiteral("select format_type(o, m) from (values %1) as x(o, m, n) order by n")
                              .arg(typeExprs.join(QStringLiteral(", ")));
        PgResult r(PQexec(c, q.toUtf8().constData()));
        if (!r.ok())
            fail(pgMessage(c, r), r.state());
        for (int i = 0; i < PQntuples(r.r); ++i)
            colTypes << QString::fromUtf8(PQgetvalue(r.r, i, 0));
    }
    pgCommand(c, QStringLiteral("commit"));

    // The run's table, from the described columns, outside the read-only
    // transaction (it refuses CREATE TABLE, even a temporary one).
    QStringList defs;
    for (int i = 0; i < cols; ++i)
        defs << quoteName(names.at(i)) + QLatin1Char(' ') + colTypes.value(i, QStringLiteral("text"));
    pgCommand(
        c,
        QStringLiteral("create temp table %1 (%2)").arg(quoteName(table), defs.join(QStringLiteral(", "))));
    // Listed now, so a failure in the begin or timeout commands below still leaves the table to
    // dropTables.
    m_tables << table; // dropped with the run even when filling fails

    // Fill it inside a read-only transaction: nothing but the temporary
    // table can change, and the statement can be cancelled.
    pgCommand(c, QStringLiteral("begin transaction read only"));
    pgCommand(c, timeout);
    // The text runs as a subquery, so its columns land in the described order. The parameter types
    // from the describe step are reused.
    const QByteArray insert = (QStringLiteral("insert into %1 select * from (\n").arg(quoteName(table)) +
                               sql + QStringLiteral("\n) as q"))
                                  .toUtf8();
    // Sent asynchronously so the loop below can watch the cancel flag and the poll callback while
    // the server works.
    if (!PQsendQueryParams(c, insert.constData(), n, types.data(), values.ptrs.data(), nullptr, nullptr, 0))
        fail(QString::fromUtf8(PQerrorMessage(c)).trimmed(), {});
    bool cancelSent = false;
    QElapsedTimer sincePoll;
    sincePoll.start();
    // Leaves when the result is ready or input fails. Each wait on the socket lasts up to 50 ms,
    // and the cancel request is sent only once.
    while (true) {
        if (!PQconsumeInput(c))
            break;
        if (!PQisBusy(c))
            break;
        pollfd pfd{PQsocket(c), POLLIN, 0};
        ::poll(&pfd, 1, 50);
        bool stop = m_cancel.load();
        if (!stop && m_poll && sincePoll.elapsed() >= kPollIntervalMs) {
            sincePoll.restart();
            stop = !m_poll();
        }
        if (stop && !cancelSent) {
            // Setting the flag here makes the server's cancel error read as "cancelled" rather
            // than "timed out".
            m_cancel = true;
            cancelSent = true;
            if (PGcancel* pc = PQgetCancel(c)) {
                char buf[256];
                PQcancel(pc, buf, sizeof buf);
                PQfreeCancel(pc);
            }
        }
    }
    QString error;
    QString state;
    // Every result is drained, as libpq needs before the connection can be used again; only the
    // first error is kept.
    while (PGresult* raw = PQgetResult(c)) {
        PgResult r(raw);
        if (!r.ok() && error.isEmpty()) {
            error = pgMessage(c, r);
            state = r.state();
        }
    }
    if (!error.isEmpty()) {
        m_tables.removeAll(table);
        // 57014 comes both from a cancel and from statement_timeout, so the flag tells them apart.
        if (state == QLatin1String("57014"))
            error = m_cancel ? cancelledMessage() : timeoutMessage(m_timeoutMs);
        // The table was created outside this transaction, so it survives the rollback and is
        // dropped explicitly. Drop errors are ignored so that the run's own error is thrown.
        PgResult r(PQexec(c, "rollback"));
        try {
            m_db.exec(QStringLiteral("drop table if exists %1").arg(quoteName(table)));
        } catch (const DbError&) {
        }
        throw DbError(error, DbError::Other, state, shown);
    }
    pgCommand(c, QStringLiteral("commit"));
    // fill appends the name again, so removing it here avoids a double entry.
    m_tables.removeAll(table);
    return table;
}

QStringList ReportSession::columns(const QString& table)
{
    // 1 = 0 returns no rows, but the record still carries the column names.
    QSqlQuery q = m_db.exec(QStringLiteral("select * from %1 where 1 = 0").arg(quoteName(table)));
    QStringList out;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        out << rec.fieldName(i);
    return out;
}

qint64 ReportSession::rowCount(const QString& table)
{
    return m_db.scalar(QStringLiteral("select count(*) from %1").arg(quoteName(table))).toLongLong();
}

// Stops when fn returns false. readAll sets more only when it reached the end, to whether the
// slice had rows, and SQLite ignores it.
void ReportSession::forEachRow(const QString& sql, const QVariantList& params,
                               const std::function<bool(const QVariantList&)>& fn)
{
    const auto readAll = [&fn](QSqlQuery& q, bool* more) {
        const int n = q.record().count();
        int got = 0;
        while (q.next()) {
            ++got;
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row.append(q.value(i));
            if (!fn(row))
                return false;
        }
        *more = got > 0;
        return true;
    };
    if (!m_db.isPostgres()) {
        QSqlQuery q = m_db.exec(sql, params);
        bool more = false;
        readAll(q, &more);
        return;
    }
    // The server's whole result would sit in memory; a cursor hands it out
    // in slices.
    TransactionGuard guard(m_db);
    m_db.exec(QStringLiteral("declare rpt_rows no scroll cursor for ") + sql, params);
    bool more = true;
    while (more) {
        QSqlQuery q = m_db.exec(QStringLiteral("fetch 5000 from rpt_rows"));
        if (!readAll(q, &more))
            break;
    }
    m_db.exec(QStringLiteral("close rpt_rows"));
    guard.commit();
}

} // namespace sp::reports
