#pragma once
#include "platform/Database.h"

#include <QString>

// Month-end closing on the account database. A period is one SpePost row
// (fPeriod "yyyy-mm"); closing it writes the partners' and the stock rows'
// totals of the month (SpeFinTotal, SpeCstTotal) and marks it closed, after
// which the bill service refuses every bill with an effect on stock or money
// dated in it. The window, suanpan-cli and the tests call these functions.
namespace sp::accountdb::closing {

// One period row as the closing window shows it.
struct Period {
    qint64 id = 0;
    QString period;  // "2026-05"
    QString begin;   // "2026-05-01"
    QString end;     // "2026-05-31"
    QString procBeg; // "20260501"
    QString procEnd; // "20260531"
    bool closed = false;
};

// SppPostPeriod in its own transaction: one row per month from the month of
// the first bill to the current one; months already there are left alone.
void postPeriods(Database& db);

// The argument the closing procedures take: the period's two eight-character
// processing dates written one after the other ("2026050120260531").
QString procedureArgument(const Period& p);

// The period named "yyyy-mm"; throws DbError (Refused) when there is none.
Period periodNamed(Database& db, const QString& period);

// Closes the period in one transaction: SppFinTotal, SppCstTotal, SppPost
// and the fill of receipt totals left at zero. Any refusal or failure leaves
// the period open and without totals, and is thrown (DbError).
void closePeriod(Database& db, const QString& period, const QString& user);

// Reopens the last closed period, removing its totals, in one transaction.
void reopenPeriod(Database& db, const QString& period);

} // namespace sp::accountdb::closing
