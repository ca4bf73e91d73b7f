#pragma once
#include <QList>
#include <QPair>
#include <QString>

namespace sp {

class Database;

// Protection against guessing sign-in passwords. Failures are counted per
// login in admLoginFail, in the database, so every station sees the same
// count and the same wait. From the kFreeTries-th failure in a row on,
// each failure makes the login wait before the next try: 5 seconds, then
// twice as long each time, at most 5 minutes. Every failure leaves a row in
// admAuditLog (fKind "Login"). A good password clears the count; so does an
// administrator.
namespace loginguard {

inline constexpr int kFreeTries = 5;
inline constexpr int kFirstWaitSeconds = 5;
inline constexpr int kMaxWaitSeconds = 300;

// The wait imposed after the n-th failure in a row (0 below kFreeTries).
int waitAfterFailures(int failures);

// Seconds the login must still wait before a password is checked (0: may try now).
int secondsToWait(Database& db, const QString& userCode);

// Counts a failed password of the user; returns the wait it imposes (0 none).
int recordFailure(Database& db, const QString& userCode, int userId, const QString& userName,
                  const QString& computer);

// A good password: the count starts again.
void clearFailures(Database& db, const QString& userCode);

// The administrator lifts the lock-out of a login (audited). Returns
// whether there was anything to lift.
bool lift(Database& db, const QString& userCode, const QString& byWhom);

// Logins that must wait now, with their seconds.
QList<QPair<QString, int>> lockedLogins(Database& db);

// What the user is told while the login must wait.
QString waitMessage(int seconds);

} // namespace loginguard
} // namespace sp
