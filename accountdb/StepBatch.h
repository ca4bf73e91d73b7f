#pragma once
#include "platform/Database.h"

#include <QList>
#include <QString>
#include <QVariantList>

// Statements that belong together (a confirm: the header, the period, the
// stock, the audit row) sent in order on the caller's transaction. SQLite
// runs them one by one; PostgreSQL receives them all in one round trip and
// runs them in the server function spRunSteps (created with the schema), so
// the rows they lock stay locked for one round trip instead of one per
// statement. The texts are the same for both: values are bound on SQLite and
// written as literals on PostgreSQL, as Database::exec does.
namespace sp::accountdb {

struct Step {
    enum Mode {
        Write,      // rows, if any, are not wanted
        Read,       // its rows are handed back
        ReadOrStop, // its rows are handed back; without a row the steps after it do not run
    };
    QString sql;
    QVariantList params;
    Mode mode = Write;
};

struct StepResults {
    // The rows of each Read or ReadOrStop step, by the step's index (empty for
    // the others and for those that did not run).
    QList<QList<QVariantList>> rows;
    // The index of the ReadOrStop step that found nothing, -1 when all ran.
    int stoppedAt = -1;
    bool ran(int step) const { return stoppedAt < 0 || step <= stoppedAt; }
};

// Runs the steps; an error of any of them throws DbError as exec() does and
// leaves the caller's transaction to be rolled back.
StepResults runSteps(Database& db, const QList<Step>& steps);

// PostgreSQL: the statement that creates (or replaces) spRunSteps.
QString stepFunctionSql();

} // namespace sp::accountdb
