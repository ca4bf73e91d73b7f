#pragma once
#include "platform/DbError.h"
#include "platform/DbUri.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

namespace sp {

// One connection to an account database, SQLite or PostgreSQL, with the
// settings each backend needs to be safe for several users. Every statement
// goes through exec() with positional "?" parameters; values are never pasted
// into SQL text. Errors are thrown as DbError.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    // Opens the connection (closing an earlier one). Throws DbError.
    void open(const DbUri& uri);
    void close();
    bool isOpen() const;

    Backend backend() const { return m_uri.backend; }
    bool isPostgres() const { return m_uri.backend == Backend::PostgreSQL; }
    const DbUri& uri() const { return m_uri; }
    QSqlDatabase qdb() const;
    QString connectionName() const { return m_name; }

    // A query bound to this connection (forward-only, doubles for numerics).
    QSqlQuery newQuery() const;
    // Prepares, binds and executes. QDate and QDateTime parameters are sent as
    // "yyyy-MM-dd" and "yyyy-MM-dd hh:mm:ss" texts, the form dates are stored in.
    QSqlQuery exec(const QString& sql, const QVariantList& params = {});
    // Runs the statement on an existing query object (so its result stays there).
    void execOn(QSqlQuery& query, const QString& sql, const QVariantList& params = {});
    // Several statements separated by ";" at line ends; no parameters.
    void execScript(const QString& script);
    // First column of the first row; an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // All rows as lists of values, in result order.
    QList<QVariantList> rows(const QString& sql, const QVariantList& params = {});
    // rows(), with the statement kept prepared on SQLite for the next call of
    // the same text: statements that run at every confirm cost more to
    // prepare than to run. The rows are read to the end and the statement
    // reset, so it keeps no read open between calls.
    QList<QVariantList> rowsKept(const QString& sql, const QVariantList& params = {});
    bool hasRows(const QString& sql, const QVariantList& params = {});
    // Names of the tables of the database (lower case).
    QStringList tableNames();

    // Transactions. Nested begin() calls open savepoints, so a procedure runs
    // inside its caller's transaction when there is one. SQLite write
    // transactions start with BEGIN IMMEDIATE so a second writer waits for the
    // lock (up to the lock time-out) instead of failing at its first write;
    // this holds because no statement of ours keeps a read open between calls
    // (a stale read snapshot could never be upgraded to the write lock).
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    // Statements sent on this connection so far, transaction control
    // included; benchmarks read it to show what an operation costs.
    quint64 statementsSent() const { return m_statements; }

    // Runs fn inside a transaction and commits; on a serialization failure,
    // deadlock or busy database the whole transaction is rolled back and run
    // again (a bounded number of times). Any other error rolls back and
    // propagates. Inside an open transaction fn simply runs in a savepoint.
    void transact(const std::function<void()>& fn);

    // A cheap round trip; false (and connectionLost emitted) when the server is gone.
    bool ping();

    // After the connection went (server restarted, backend ended): opens it
    // again to the same address under the same name, so data sets and
    // queries made from this object keep working, and sets the session up as
    // open() does. What lived in the old server session (an open
    // transaction, temporary tables) is gone. Throws DbError when the server
    // cannot be reached yet; on success emits reconnected().
    void reconnect();
    // True from a statement failing for a lost connection until reconnect()
    // or open() succeeds.
    bool isLost() const { return m_lost; }
    // Raised by every successful open() and reconnect(): a different number
    // means a different server session.
    int generation() const { return m_generation; }
    // PostgreSQL: the server process of this connection (0 for SQLite).
    int backendPid();
    // The name the server shows for this connection (PostgreSQL
    // application_name, at most 63 characters); applies at the next open.
    void setApplicationName(const QString& name) { m_appName = name; }
    const QString& applicationName() const { return m_appName; }

    // How long a statement waits for a row or the database another user has
    // locked before it fails with DbError::LockTimeout (PostgreSQL) or
    // DbError::Busy (SQLite), both told as "数据正被其他用户使用，请稍后再试".
    // Applies at once and to later opens.
    void setLockTimeout(int ms);
    int lockTimeout() const { return m_lockTimeoutMs; }
    static constexpr int kDefaultLockTimeoutMs = 10000;

    // Converts a parameter to what is stored (dates as text).
    static QVariant normalise(const QVariant& v);
    // PostgreSQL: the statement with each "?" outside quotes and comments
    // replaced by the value as a quoted literal. Throws DbError (Refused) when
    // the number of values does not match.
    static QString inlineParameters(const QString& sql, const QVariantList& params);

signals:
    // Emitted once when a statement fails because the connection is gone.
    void connectionLost();
    // Emitted when reconnect() has opened a new server session.
    void reconnected();

private:
    [[noreturn]] void fail(const QSqlError& error, const QString& sql);
    void openSqlite();
    void openPostgres();
    void setUpSqlite();
    void setUpPostgres();
    void noteLost();
    void registerSqliteFunctions();
    static int sqliteBusy(void* self, int count);
    void rawExec(const QString& sql);

    DbUri m_uri;
    QString m_name;
    int m_depth = 0;
    quint64 m_statements = 0;
    bool m_lostSignalled = false;
    bool m_lost = false;
    int m_generation = 0;
    QString m_appName = QStringLiteral("suanpan");
    int m_lockTimeoutMs = kDefaultLockTimeoutMs;
    qint64 m_busySinceMs = 0;
    QHash<QString, QSqlQuery> m_kept;
};

// Commits explicitly; rolls back in its destructor when commit() was not reached.
class TransactionGuard {
public:
    explicit TransactionGuard(Database& db);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

// Raises DbError(Refused) when the file lies on a network file system, where
// SQLite's write-ahead log is unsafe.
void refuseNetworkFileSystem(const QString& path);

} // namespace sp
