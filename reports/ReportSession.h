#pragma once
#include "platform/Database.h"
#include "reports/ReportText.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace sp::reports {

// The connection report texts run on, one per report window (or command),
// so two windows never see each other's rows. A text is run into a
// temporary table of its own ("the run's table"), which the window then
// reads, sums, filters and exports; the tables of a run are dropped by the
// next run and when the session closes.
//
// Nothing a report text says can change the account database:
// - SQLite: the file is opened read-only with ATTACH disabled (a read-only
//   connection could still attach and so create or write another file);
//   temporary tables remain possible. A text is
//   accepted only as one statement that SQLite calls read-only and that reads
//   and nothing else (no PRAGMA, no transaction control).
// - PostgreSQL: the session signs in as the database's report role (SELECT
//   and TEMP only) where the setup created one, and every text runs inside a
//   READ ONLY transaction, as one statement with its values bound. The run's
//   table is created from the columns the server describes, outside that
//   transaction, and filled inside it.
class ReportSession {
public:
    ReportSession();
    ~ReportSession();
    ReportSession(const ReportSession&) = delete;
    ReportSession& operator=(const ReportSession&) = delete;

    // Opens the report connection to the database main is connected to
    // (PostgreSQL: as the report role when the database has one). Throws DbError.
    void open(Database& main);
    void close();
    bool isOpen() const;
    Database& db() { return m_db; }

    // How long one text may run before it is stopped (0: no limit).
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }
    // Called now and then while a text runs (a window keeps its screen alive
    // and offers "取消" there); returning false cancels the run.
    void setPoll(std::function<bool()> poll) { m_poll = std::move(poll); }
    // Stops the running text from any thread.
    void cancel();

    // Drops the tables of the previous run.
    void dropTables();
    // Runs the text into a new table and returns its name. The text must be
    // one statement that only reads. Refusals and the database's own errors
    // are thrown as DbError with the database's message; a cancelled or
    // timed-out run throws too. The tables of the run are kept until
    // dropTables().
    QString fill(const BoundText& text);
    QStringList tables() const { return m_tables; }

    // The column names of a run table, in order.
    QStringList columns(const QString& table);
    qint64 rowCount(const QString& table);
    // Reads the rows of a select over run tables in batches without holding
    // them all (PostgreSQL: through a cursor). fn returns false to stop.
    void forEachRow(const QString& sql, const QVariantList& params,
                    const std::function<bool(const QVariantList& row)>& fn);

    static constexpr int kDefaultTimeoutMs = 300000;

private:
    QString fillSqlite(const QString& table, const BoundText& text);
    QString fillPostgres(const QString& table, const BoundText& text);

    Database m_db;
    QStringList m_tables;
    int m_serial = 0;
    int m_timeoutMs = kDefaultTimeoutMs;
    std::function<bool()> m_poll;
    std::atomic<bool> m_cancel{false};
    struct Native;
    std::unique_ptr<Native> m_native;
};

// The message of a refused report text (the run never reached the data).
QString refusedMessage(const QString& why);

} // namespace sp::reports
