#pragma once
#include <QString>
#include <stdexcept>

class QSqlError;

namespace sp {

enum class Backend { SQLite, PostgreSQL };

// A database failure, classified so that callers can react to what the
// database refused (a duplicate key, a row in use) without parsing texts.
class DbError : public std::runtime_error {
public:
    enum Kind {
        Other,
        UniqueViolation,
        ForeignKeyViolation,
        NotNullViolation,
        CheckViolation,
        SerializationFailure, // also deadlocks: the whole transaction may be retried
        Busy,                 // SQLite: another process holds the write lock past the timeout
        ConnectionLost,
        Refused,     // our own refusal before reaching the database (bad URI, unsafe setting)
        Conflict,    // the row was changed or removed by another user since it was read
        LockTimeout, // a row or table stayed locked by another user past the lock time-out
    };

    explicit DbError(const QString& message, Kind kind = Other, const QString& nativeCode = {},
                     const QString& statement = {});
    static DbError fromSqlError(const QSqlError& error, Backend backend, const QString& statement = {});

    const QString& message() const { return m_message; }
    Kind kind() const { return m_kind; }
    const QString& nativeCode() const { return m_native; }
    const QString& statement() const { return m_statement; }
    bool isRetryable() const { return m_kind == SerializationFailure || m_kind == Busy; }

private:
    QString m_message;
    Kind m_kind;
    QString m_native;
    QString m_statement;
};

} // namespace sp
