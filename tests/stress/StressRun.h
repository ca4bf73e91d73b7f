#pragma once
#include "platform/DbUri.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace sp::test {

// Several client processes against one account database for a bounded time,
// then everything each one says it wrote is read back.
struct StressOutcome {
    QList<QMap<QString, QString>> results; // one RESULT line per worker, by key
    QStringList failures;                  // crashes, errors shown, lost or wrong writes
    qint64 elapsedMs = 0;
    long operations = 0; // watchdog ticks, saves, settings and password changes of all workers
};

// Prepares the database (account tables, one user per worker) and runs the
// workers. home is a writable directory for the workers' files.
StressOutcome runStress(const DbUri& uri, int workers, int millis, const QString& workerPath,
                        const QString& home);

} // namespace sp::test
