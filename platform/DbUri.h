#pragma once
#include "platform/DbError.h"

#include <QString>

namespace sp {

// Where an account database lives: "sqlite:PATH" or
// "postgresql://user:pass@host:port/db" (user, password and port optional).
struct DbUri {
    Backend backend = Backend::SQLite;
    QString path; // SQLite file
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString database;

    // Throws DbError(Refused) with a readable message on a malformed text.
    static DbUri parse(const QString& text);
    static DbUri sqlite(const QString& path);
    // The text with no part of a password in it, for messages.
    static QString redacted(const QString& text);
    QString toString(bool withPassword = false) const;
    // Same server, another database (used to create and drop databases).
    DbUri withDatabase(const QString& name) const;
};

} // namespace sp
