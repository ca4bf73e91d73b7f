#include "platform/Database.h"

#include "platform/Pinyin.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>
#include <sys/vfs.h>

namespace sp {
namespace {

QAtomicInt g_connectionCounter;

constexpr int kMaxTransactionAttempts = 8;

} // namespace

void refuseNetworkFileSystem(const QString& path)
{
    QFileInfo fi(path);
    QString probe = fi.exists() ? fi.absoluteFilePath() : fi.absolutePath();
    struct statfs st {};
    if (statfs(QFile::encodeName(probe).constData(), &st) != 0)
        return;
    const auto type = static_cast<unsigned long>(st.f_type);
    const unsigned long networkTypes[] = {
        0x6969UL,     // NFS
        0x517BUL,     // SMB
        0xFF534D42UL, // CIFS
        0xFE534D42UL, // SMB2
        0x5346414FUL, // AFS
        0x01021997UL, // 9P
        0x65735546UL, // FUSE (sshfs and the like)
        0x47504653UL, // GPFS
        0x0BD00BD0UL, // Lustre
        0x73757245UL, // Coda
    };
    for (unsigned long t : networkTypes) {
        if (type == t)
            throw DbError(
                QStringLiteral("帐套文件位于网络文件系统上，无法安全使用: %1\n请把帐套文件放在本机磁盘上，"
                               "多用户使用请选择 PostgreSQL 服务器。")
                    .arg(path),
                DbError::Refused);
    }
}

Database::Database(QObject* parent)
    : QObject(parent), m_name(QStringLiteral("suanpan-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

Database::~Database()
{
    close();
}

QSqlDatabase Database::qdb() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_name) && qdb().isOpen();
}

void Database::close()
{
    m_kept.clear();
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_depth = 0;
}

void Database::open(const DbUri& uri)
{
    close();
    m_uri = uri;
    m_lostSignalled = false;
    m_lost = false;
    if (uri.backend == Backend::SQLite)
        openSqlite();
    else
        openPostgres();
    ++m_generation;
}

void Database::reconnect()
{
    if (!QSqlDatabase::contains(m_name)) {
        open(m_uri);
        emit reconnected();
        return;
    }
    m_depth = 0;
    m_kept.clear();
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        db.close();
    if (isPostgres())
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=%1").arg(m_appName));
    if (!db.open()) {
        const QString msg = db.lastError().text();
        throw DbError(isPostgres() ? QStringLiteral("无法连接数据库服务器 %1: %2").arg(m_uri.toString(), msg)
                                   : QStringLiteral("无法打开帐套文件 %1: %2").arg(m_uri.path, msg),
                      DbError::ConnectionLost);
    }
    try {
        if (isPostgres())
            setUpPostgres();
        else
            setUpSqlite();
    } catch (const DbError&) {
        db.close();
        throw;
    }
    m_lost = false;
    m_lostSignalled = false;
    ++m_generation;
    emit reconnected();
}

int Database::backendPid()
{
    if (!isPostgres())
        return 0;
    return scalar(QStringLiteral("select pg_backend_pid()")).toInt();
}

void Database::noteLost()
{
    // The transaction depth is left alone: the guards still unwind it (their
    // rollback fails quietly on a connection that is gone), and an error
    // taken for a lost connection on a connection that is still there must
    // still roll its transaction back. reconnect() starts from nothing.
    m_lost = true;
    if (!m_lostSignalled) {
        m_lostSignalled = true;
        emit connectionLost();
    }
}

void Database::openSqlite()
{
    refuseNetworkFileSystem(m_uri.path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(m_uri.path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_lockTimeoutMs));
    if (!db.open()) {
        const QString msg = db.lastError().text();
        close();
        throw DbError(QStringLiteral("无法打开帐套文件 %1: %2").arg(m_uri.path, msg),
                      DbError::ConnectionLost);
    }
    try {
        setUpSqlite();
    } catch (...) {
        close();
        throw;
    }
}

void Database::setUpSqlite()
{
    rawExec(QStringLiteral("PRAGMA journal_mode=WAL"));
    rawExec(QStringLiteral("PRAGMA synchronous=FULL"));
    rawExec(QStringLiteral("PRAGMA foreign_keys=ON"));
    registerSqliteFunctions();
}

// The account database's own SQL functions, which SQLite keeps per connection.
void Database::registerSqliteFunctions()
{
    const QVariant handle = qdb().driver()->handle();
    sqlite3* h = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        h = *static_cast<sqlite3* const*>(handle.constData());
    if (!pinyin::registerSqliteFunction(h))
        throw DbError(QStringLiteral("无法在帐套文件 %1 上登记函数 GetPinyinS").arg(m_uri.path),
                      DbError::Refused);
    sqlite3_busy_handler(h, &Database::sqliteBusy, this);
}

// SQLite's own busy handler backs off to 100 ms between tries. Under a steady
// stream of short write transactions from other clients (several users
// confirming bills) a waiting writer then misses every gap between them and
// gives up after the whole lock time-out. Trying again every millisecond or
// two gives it its share of the gaps.
int Database::sqliteBusy(void* self, int count)
{
    auto* db = static_cast<Database*>(self);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (count == 0)
        db->m_busySinceMs = now;
    if (now - db->m_busySinceMs >= db->m_lockTimeoutMs)
        return 0;
    QThread::usleep(count < 50 ? 500 : 2000);
    return 1;
}

void Database::openPostgres()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    db.setHostName(m_uri.host);
    db.setPort(m_uri.port);
    db.setDatabaseName(m_uri.database);
    db.setUserName(m_uri.user);
    db.setPassword(m_uri.password);
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=%1").arg(m_appName));
    if (!db.open()) {
        const QString msg = db.lastError().text();
        close();
        throw DbError(QStringLiteral("无法连接数据库服务器 %1: %2").arg(m_uri.toString(), msg),
                      DbError::ConnectionLost);
    }
    try {
        setUpPostgres();
    } catch (...) {
        close();
        throw;
    }
}

void Database::setUpPostgres()
{
    QSqlDatabase db = qdb();
    {
        rawExec(QStringLiteral("SET client_encoding TO 'UTF8'"));
        rawExec(QStringLiteral("SET client_min_messages TO warning"));
        // A row another user holds must not freeze the window for good.
        rawExec(QStringLiteral("SET lock_timeout = %1").arg(m_lockTimeoutMs));
        // The driver sends bound values as escaped literals; that escaping is
        // only correct when backslashes in plain strings are ordinary text.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SHOW standard_conforming_strings")) || !q.next() ||
            q.value(0).toString().toLower() != QLatin1String("on")) {
            throw DbError(
                QStringLiteral("数据库服务器的 standard_conforming_strings 没有打开，为保证数据安全拒绝连接。"
                               "请在服务器上设置 standard_conforming_strings = on。"),
                DbError::Refused);
        }
    }
}

void Database::rawExec(const QString& sql)
{
    if (!isOpen())
        throw DbError(QStringLiteral("数据库没有连接"), DbError::ConnectionLost, {}, sql);
    ++m_statements;
    QSqlQuery q(qdb());
    if (!q.exec(sql))
        fail(q.lastError(), sql);
}

void Database::fail(const QSqlError& error, const QString& sql)
{
    DbError e = DbError::fromSqlError(error, m_uri.backend, sql);
    if (e.kind() == DbError::ConnectionLost)
        noteLost();
    throw e;
}

QVariant Database::normalise(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().isValid() ? QVariant(v.toDate().toString(QStringLiteral("yyyy-MM-dd")))
                                    : QVariant(QMetaType(QMetaType::QString));
    case QMetaType::QDateTime:
        return v.toDateTime().isValid()
                   ? QVariant(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                   : QVariant(QMetaType(QMetaType::QString));
    case QMetaType::Bool:
        return QVariant(v.toBool() ? 1 : 0);
    case QMetaType::QString:
        // A NUL fails the statement on PostgreSQL and cuts texts elsewhere:
        // it is dropped on both backends alike.
        if (v.toString().contains(QChar(0)))
            return QVariant(v.toString().remove(QChar(0)));
        return v;
    default:
        return v;
    }
}

QSqlQuery Database::newQuery() const
{
    QSqlQuery q(qdb());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    return q;
}

namespace {

QString pgLiteral(const QVariant& raw)
{
    const QVariant v = Database::normalise(raw);
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    QString text;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d))
            return QStringLiteral("'NaN'");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("'Infinity'") : QStringLiteral("'-Infinity'");
        text = QString::number(d, 'g', QLocale::FloatingPointShortest);
        break;
    }
    case QMetaType::QByteArray:
        // Hex input of bytea; the E-string reads the backslash the same
        // whatever the server's string settings are.
        return QStringLiteral("E'\\\\x") + QString::fromLatin1(v.toByteArray().toHex()) + QLatin1Char('\'');
    default:
        text = v.toString();
    }
    // Every value goes as a quoted literal of unknown type, so the server gives
    // it the type the context asks for, exactly as it types a parameter.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (text.contains(QLatin1Char('\\'))) {
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        return QStringLiteral("E'") + text + QLatin1Char('\'');
    }
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

QString Database::inlineParameters(const QString& sql, const QVariantList& params)
{
    QString out;
    out.reserve(sql.size() + params.size() * 8);
    qsizetype next = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        const QChar la = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted text or name, with its doubled quotes, is copied as it is.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && la == QLatin1Char('-')) {
            const qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype end = j < 0 ? n : j;
            out += sql.mid(i, end - i);
            i = end - 1;
        } else if (c == QLatin1Char('/') && la == QLatin1Char('*')) {
            const qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype end = j < 0 ? n : j + 2;
            out += sql.mid(i, end - i);
            i = end - 1;
        } else if (c == QLatin1Char('?')) {
            if (next >= params.size())
                throw DbError(QStringLiteral("参数个数与语句不符"), DbError::Refused, {}, sql);
            out += pgLiteral(params.at(next++));
        } else {
            out += c;
        }
    }
    if (next != params.size())
        throw DbError(QStringLiteral("参数个数与语句不符"), DbError::Refused, {}, sql);
    return out;
}

void Database::execOn(QSqlQuery& q, const QString& sql, const QVariantList& params)
{
    if (!isOpen())
        throw DbError(QStringLiteral("数据库没有连接"), DbError::ConnectionLost, {}, sql);
    ++m_statements;
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (params.isEmpty()) {
        if (!q.exec(sql))
            fail(q.lastError(), sql);
        return;
    }
    if (isPostgres()) {
        // The driver's prepared statements cost three round trips each
        // (prepare, execute, deallocate), and a failed one inside a
        // transaction is never freed. Values go as literals instead, in one
        // round trip.
        if (!q.exec(inlineParameters(sql, params)))
            fail(q.lastError(), sql);
        return;
    }
    if (!q.prepare(sql))
        fail(q.lastError(), sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, normalise(params.at(i)));
    if (!q.exec())
        fail(q.lastError(), sql);
}

QSqlQuery Database::exec(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = newQuery();
    execOn(q, sql, params);
    return q;
}

void Database::execScript(const QString& script)
{
    // Statements end with ";" at the end of a line; procedure-free DDL only.
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("--")))
            continue;
        current += line + QLatin1Char('\n');
        if (trimmed.endsWith(QLatin1Char(';'))) {
            const QString stmt = current.trimmed();
            current.clear();
            if (stmt != QLatin1String(";"))
                exec(stmt.left(stmt.size() - 1));
        }
    }
    if (!current.trimmed().isEmpty())
        exec(current.trimmed());
}

QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = exec(sql, params);
    if (q.next())
        return q.value(0);
    return {};
}

QList<QVariantList> Database::rowsKept(const QString& sql, const QVariantList& params)
{
    if (isPostgres() || !isOpen())
        return rows(sql, params);
    // A handful of texts per bill kind; a program that sends many more
    // starts over rather than growing without end.
    constexpr qsizetype kMaxKept = 200;
    auto it = m_kept.find(sql);
    if (it == m_kept.end()) {
        if (m_kept.size() >= kMaxKept)
            m_kept.clear();
        QSqlQuery q = newQuery();
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!q.prepare(sql))
            fail(q.lastError(), sql);
        it = m_kept.insert(sql, q);
    }
    QSqlQuery& q = it.value();
    ++m_statements;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, normalise(params.at(i)));
    if (!q.exec()) {
        const QSqlError e = q.lastError();
        q.finish();
        fail(e, sql);
    }
    QList<QVariantList> out;
    const int n = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        out.append(row);
    }
    q.finish();
    return out;
}

QList<QVariantList> Database::rows(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = exec(sql, params);
    QList<QVariantList> out;
    const int n = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        out.append(row);
    }
    return out;
}

bool Database::hasRows(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = exec(sql, params);
    return q.next();
}

QStringList Database::tableNames()
{
    QStringList names;
    const QString sql =
        isPostgres() ? QStringLiteral("select table_name from information_schema.tables "
                                      "where table_schema = current_schema() and table_type = 'BASE TABLE'")
                     : QStringLiteral("select name from sqlite_master where type = 'table' "
                                      "and name not like 'sqlite_%'");
    for (const QVariantList& r : rows(sql))
        names.append(r.value(0).toString().toLower());
    return names;
}

void Database::begin()
{
    if (m_depth == 0) {
        rawExec(isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        rawExec(QStringLiteral("SAVEPOINT sp_%1").arg(m_depth));
    }
    ++m_depth;
}

void Database::commit()
{
    if (m_depth <= 0)
        throw DbError(QStringLiteral("没有打开的事务可以提交"));
    if (m_depth == 1) {
        rawExec(QStringLiteral("COMMIT"));
    } else {
        rawExec(QStringLiteral("RELEASE SAVEPOINT sp_%1").arg(m_depth - 1));
    }
    --m_depth;
}

void Database::rollback()
{
    if (m_depth <= 0)
        return;
    --m_depth;
    QSqlQuery q(qdb());
    // A failed rollback (connection gone) leaves nothing to undo on our side.
    if (m_depth == 0) {
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT sp_%1").arg(m_depth));
        q.exec(QStringLiteral("RELEASE SAVEPOINT sp_%1").arg(m_depth));
    }
}

void Database::transact(const std::function<void()>& fn)
{
    if (m_depth > 0) {
        TransactionGuard guard(*this);
        fn();
        guard.commit();
        return;
    }
    QElapsedTimer waited;
    waited.start();
    for (int attempt = 1;; ++attempt) {
        try {
            // Each attempt is a transaction of its own, begun afresh: the
            // guard has rolled the failed one back before the next begins.
            TransactionGuard guard(*this);
            fn();
            guard.commit();
            return;
        } catch (const DbError& e) {
            if (!e.isRetryable() || attempt >= kMaxTransactionAttempts)
                throw;
            // A busy database has already been waited for up to the lock
            // time-out; waiting that long again and again would freeze the window.
            if (e.kind() == DbError::Busy && waited.elapsed() >= m_lockTimeoutMs)
                throw;
            QThread::msleep(static_cast<unsigned long>(5 * attempt * attempt));
        }
    }
}

void Database::setLockTimeout(int ms)
{
    m_lockTimeoutMs = std::max(ms, 1);
    if (!isOpen())
        return;
    // SQLite's busy handler (sqliteBusy) reads the time-out as it waits.
    if (isPostgres())
        rawExec(QStringLiteral("SET lock_timeout = %1").arg(m_lockTimeoutMs));
}

bool Database::ping()
{
    try {
        exec(QStringLiteral("select 1"));
        return true;
    } catch (const DbError&) {
        // Whatever kept the round trip from coming back, the connection
        // cannot be trusted any more.
        noteLost();
        return false;
    }
}

TransactionGuard::TransactionGuard(Database& db) : m_db(db)
{
    m_db.begin();
}

TransactionGuard::~TransactionGuard()
{
    if (!m_done)
        m_db.rollback();
}

void TransactionGuard::commit()
{
    m_db.commit();
    m_done = true;
}

} // namespace sp
