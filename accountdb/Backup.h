#pragma once
#include "platform/Database.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

// Backups of the account database and restores from them, verified at every
// step, for the backup window and `suanpan-cli backup|verify|restore`.
//
// A SQLite account is backed up as a SQLite file (the online backup API, in
// steps, from one read snapshot), a PostgreSQL account as a pg_dump archive
// (-Fc) taken from an exported REPEATABLE READ snapshot. A backup is checked
// before it gets the chosen name: the copy's integrity and its row count of
// every table against the counts of the snapshot it was taken from (on
// PostgreSQL by restoring the archive into a scratch database). A backup that
// fails leaves nothing under the chosen name.
//
// Every function throws DbError with the reason in the system's words. The
// functions open connections of their own, so they may run on a worker
// thread while the window stays responsive.
namespace sp::backup {

enum class FileKind { Missing, Unknown, SQLite, PgDump };

// What the file holds, by its first bytes.
FileKind fileKind(const QString& path);
QString kindName(FileKind kind);

// Row counts by table name (lower case).
using Counts = QMap<QString, qint64>;

// Called with 0..100 and a short text; may be called from a worker thread.
using Progress = std::function<void(int percent, const QString& text)>;

struct BackupResult {
    QString file;
    Counts counts; // of the snapshot, equal to the copy's
    qint64 bytes = 0;
};

// Writes a verified backup of the account database to file (replacing an
// older file of that name only once the new one is verified).
BackupResult backupDatabase(const DbUri& uri, const QString& file, const Progress& progress = {});

struct VerifyResult {
    FileKind kind = FileKind::Unknown;
    int schemaVersion = 0;
    Counts counts;
};

// Checks a backup file without a server: SQLite: integrity_check, an account
// database of a version this program reads, the row counts; pg_dump archive:
// the whole archive read back through pg_restore, the account tables present,
// the rows of every table counted. Throws DbError (Refused) on a damaged file.
VerifyResult verifyFile(const QString& file, const Progress& progress = {});

// Users signed in on other clients (admOnlineUser rows of today other than
// selfCode), as "code name (computer)".
QStringList otherUsersOnline(Database& db, const QString& selfCode);

struct RestoreOptions {
    QString selfUserCode; // the user who restores: not counted as another user
    QString safetyDir;    // where the backup of the current data goes (default: the file's folder)
};

struct RestoreResult {
    QString safetyBackup; // "恢复前备份-yyyyMMddhhmm.bak" of the data that was replaced
    QString keptDatabase; // PostgreSQL: the replaced database, kept under this name
    Counts counts;        // the restored rows, equal to the file's
};

// Replaces the account database's data with the backup's. The caller's own
// connections to the account database must be closed. Refused while other
// users are signed in (named), for a file of the other backend and for a
// damaged file; the current data is first saved as a verified backup. SQLite
// is restored through the backup API in one write transaction (a crash leaves
// the old data or the new); PostgreSQL into a new database, verified, then
// swapped with the old one by two renames in one transaction, the old one
// kept. A failure leaves the old data in place.
RestoreResult restoreDatabase(const DbUri& uri, const QString& file, const RestoreOptions& options,
                              const Progress& progress = {});

// The name a restore gives the backup of the data it replaces.
QString safetyBackupName(const QDateTime& when);

} // namespace sp::backup
