#include "platform/DbError.h"

#include <QSqlError>

namespace sp {

DbError::DbError(const QString& message, Kind kind, const QString& nativeCode, const QString& statement)
    : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind), m_native(nativeCode),
      m_statement(statement)
{
}

DbError DbError::fromSqlError(const QSqlError& error, Backend backend, const QString& statement)
{
    const QString code = error.nativeErrorCode();
    const QString db = error.databaseText();
    const QString text = db.isEmpty() ? error.text() : db;
    Kind kind = Other;
    if (backend == Backend::PostgreSQL) {
        // nativeErrorCode is the SQLSTATE.
        if (code == QLatin1String("23505"))
            kind = UniqueViolation;
        else if (code == QLatin1String("23503"))
            kind = ForeignKeyViolation;
        else if (code == QLatin1String("23502"))
            kind = NotNullViolation;
        else if (code == QLatin1String("23514"))
            kind = CheckViolation;
        else if (code == QLatin1String("40001") || code == QLatin1String("40P01"))
            kind = SerializationFailure;
        else if (code == QLatin1String("55P03"))
            kind = LockTimeout;
        else if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
                 code == QLatin1String("57P02") || code == QLatin1String("57P03") ||
                 error.type() == QSqlError::ConnectionError ||
                 text.contains(QLatin1String("server closed the connection")) ||
                 text.contains(QLatin1String("no connection to the server")) ||
                 text.contains(QLatin1String("terminating connection")))
            kind = ConnectionLost;
    } else {
        // The SQLite driver reports the primary result code; the kind of
        // constraint is only in the message.
        if (text.contains(QLatin1String("UNIQUE constraint failed")) ||
            text.contains(QLatin1String("PRIMARY KEY must be unique")))
            kind = UniqueViolation;
        else if (text.contains(QLatin1String("FOREIGN KEY constraint failed")))
            kind = ForeignKeyViolation;
        else if (text.contains(QLatin1String("NOT NULL constraint failed")))
            kind = NotNullViolation;
        else if (text.contains(QLatin1String("CHECK constraint failed")))
            kind = CheckViolation;
        else if (code == QLatin1String("5") || code == QLatin1String("6") ||
                 text.contains(QLatin1String("database is locked")))
            kind = Busy;
        // The SQLite driver reports every failed step as a connection error
        // ("Unable to fetch row"), a refusing trigger as much as anything:
        // a file has no connection to lose. A closed database is told before
        // any statement is sent (Database::execOn).
    }
    // The user learns what to do; the server's words stay in the log's statement.
    if (kind == LockTimeout || kind == Busy)
        return DbError(QStringLiteral("数据正被其他用户使用，请稍后再试"), kind, code,
                       statement + QStringLiteral(" -- ") + text.trimmed());
    return DbError(text.trimmed(), kind, code, statement);
}

} // namespace sp
