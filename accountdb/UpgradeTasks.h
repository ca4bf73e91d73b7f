#pragma once
#include "platform/Database.h"

#include <QList>
#include <QString>
#include <functional>

// Upgrade tasks: SQL batches kept in a task file ("升级.db", a SQLite file
// with the table Sqls: fOrd, fName, fSql, fMemo, fBackend) and run against the
// account database. Each task runs in one transaction that also records it as
// done in admUpgradeTask (order key, name, checksum of its SQL, user, time),
// so a task runs once per account database, even when two administrators
// start the run at the same moment.
namespace sp::upgrade {

struct Task {
    QString ord; // order key; tasks run in the text order of it (1, 10, 2)
    QString name;
    QString sql;
    QString memo;
    QString backend; // "sqlite", "postgresql" or empty for both
};

// Reads the tasks in the text order of fOrd. Throws DbError with the reason
// when the file is missing, not a SQLite file or has no table Sqls.
QList<Task> readTaskFile(const QString& path);
// Writes a task's remark back into the file.
void writeMemo(const QString& path, const QString& ord, const QString& memo);
// The file's own order is the text order: "1, 10, 2" when numbers differ in
// width. A warning in words when they do; empty otherwise.
QString orderWarning(const QList<Task>& tasks);

QString checksum(const QString& sql);

enum class State {
    Pending,    // not run on this database
    Done,       // run, with the same text
    Changed,    // run, but its text has changed since: flagged, never run again
    OtherServer // written for the other backend
};
struct Status {
    State state = State::Pending;
    QString user; // who ran it, when it was run
    QString time;
};
Status statusOf(Database& db, const Task& task);
QString stateText(const Status& s);

struct User {
    int id = 0;
    QString code;
    QString name;
};

struct RunResult {
    QStringList ran;     // names of the tasks run now
    QStringList skipped; // done before (by anybody) or for the other backend
    QStringList flagged; // done before with another text
    QString failedTask;  // the task that failed; empty when none did
    QString error;       // the database's message
    bool ok() const { return failedTask.isEmpty(); }
};

// Runs the tasks from index `from` to the end. A task that fails is rolled
// back and stops the run. afterTask(index, memo) is told of every task that
// ran ("成功 yyyyMMdd hh:mm").
RunResult runTasks(Database& db, const QList<Task>& tasks, int from, const User& user,
                   const std::function<void(int, const QString&)>& afterTask = {});

// Runs one batch (several statements allowed) in one transaction; returns the
// rows its statements changed. Throws DbError with the database's message.
qint64 runBatch(Database& db, const QString& sql);

// The statements of a batch, split at semicolons outside quotes, comments
// and dollar-quoted bodies.
QStringList splitStatements(const QString& sql);

} // namespace sp::upgrade
