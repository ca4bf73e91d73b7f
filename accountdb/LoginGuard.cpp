/*
 * Throttles password guessing per login name with the admLoginFail table. recordFailure counts a
 * failed attempt and sets a lock-until time that grows with the count; secondsToWait and
 * lockedLogins read how much of it is left; clearFailures and lift remove the row. All times come
 * from the database server's clock through serverNow and are stored as "yyyy-MM-dd hh:mm:ss" text,
 * so stations with different clocks agree. Failures and lifts also leave 'Login' rows in
 * admAuditLog.
 */
#include "accountdb/LoginGuard.h"

#include "platform/Database.h"
#include "platform/Dialect.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <algorithm>

namespace sp::loginguard {
namespace {

const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QDateTime serverNow(Database& db)
{
    return QDateTime::fromString(
        db.scalar(QStringLiteral("select %1").arg(dialect::now(db.backend()))).toString().left(19), kFormat);
}

int secondsUntil(const QDateTime& now, const QString& until)
{
    const QDateTime u = QDateTime::fromString(until.left(19), kFormat);
    // An unparsable, empty or past time gives 0, which callers read as no lock.
    if (!u.isValid() || !now.isValid() || u <= now)
        return 0;
    return int(now.secsTo(u));
}

void audit(Database& db, const QString& action, int userId, const QString& userName, const QString& notes,
           const QDateTime& now)
{
    db.exec(
        QStringLiteral("insert into admAuditLog (fKind, fBillID, fNo, fAction, fUserID, fUserName, fTime, "
                       "fNotes) values ('Login', 0, '', ?, ?, ?, ?, ?)"),
        {action, userId, userName, now.toString(kFormat), notes});
}

} // namespace

int waitAfterFailures(int failures)
{
    if (failures < kFreeTries)
        return 0;
    // Each failure beyond kFreeTries doubles the wait: at kFreeTries failures it is
    // kFirstWaitSeconds, and two more make it four times that. The early return at seven doublings
    // keeps the shift small for any count, and the result never exceeds kMaxWaitSeconds.
    const int doublings = failures - kFreeTries;
    if (doublings >= 7)
        return kMaxWaitSeconds;
    return std::min(kFirstWaitSeconds << doublings, kMaxWaitSeconds);
}

int secondsToWait(Database& db, const QString& userCode)
{
    const QVariant until =
        db.scalar(QStringLiteral("select fLockedUntil from admLoginFail where fUserCode = ?"), {userCode});
    if (!until.isValid() || until.toString().isEmpty())
        return 0;
    return secondsUntil(serverNow(db), until.toString());
}

int recordFailure(Database& db, const QString& userCode, int userId, const QString& userName,
                  const QString& computer)
{
    int wait = 0;
    db.transact([&] {
        const QDateTime now = serverNow(db);
        // The count goes up in the row itself, so two stations failing at
        // the same moment count twice.
        db.exec(QStringLiteral("insert into admLoginFail (fUserCode, fFailures) values (?, 0) "
                               "on conflict (fUserCode) do nothing"),
                {userCode});
        const int failures =
            db.rows(QStringLiteral("update admLoginFail set fFailures = fFailures + 1, fLastFail = ? "
                                   "where fUserCode = ? returning fFailures"),
                    {now.toString(kFormat), userCode})
                .value(0)
                .value(0)
                .toInt();
        wait = waitAfterFailures(failures);
        // A failure that brings no wait writes an empty string, which secondsToWait and
        // lockedLogins both read as unlocked.
        db.exec(QStringLiteral("update admLoginFail set fLockedUntil = ? where fUserCode = ?"),
                {wait > 0 ? now.addSecs(wait).toString(kFormat) : QString(), userCode});
        audit(db, QStringLiteral("口令错误"), userId, userName,
              QStringLiteral("登录名 %1，电脑 %2，连续第 %3 次%4")
                  .arg(userCode, computer)
                  .arg(failures)
                  .arg(wait > 0 ? QStringLiteral("，等待 %1 秒").arg(wait) : QString()),
              now);
    });
    return wait;
}

void clearFailures(Database& db, const QString& userCode)
{
    db.exec(QStringLiteral("delete from admLoginFail where fUserCode = ?"), {userCode});
}

bool lift(Database& db, const QString& userCode, const QString& byWhom)
{
    bool lifted = false;
    db.transact([&] {
        const QList<QVariantList> r =
            db.rows(QStringLiteral("select fFailures from admLoginFail where fUserCode = ?"), {userCode});
        // A login with no failure row is reported as not lifted and leaves no audit entry.
        if (r.isEmpty())
            return;
        lifted = true;
        clearFailures(db, userCode);
        // The audit's user key is the key of the BasEmployee with this code.
        const QVariant id =
            db.scalar(QStringLiteral("select fID from BasEmployee where fCode = ?"), {userCode});
        audit(db, QStringLiteral("解除锁定"), id.toInt(), userCode,
              QStringLiteral("由 %1 解除，之前连续失败 %2 次").arg(byWhom).arg(r.first().value(0).toInt()),
              serverNow(db));
    });
    return lifted;
}

QList<QPair<QString, int>> lockedLogins(Database& db)
{
    const QDateTime now = serverNow(db);
    QList<QPair<QString, int>> out;
    for (const QVariantList& r : db.rows(QStringLiteral(
             "select fUserCode, fLockedUntil from admLoginFail where coalesce(fLockedUntil, '') <> '' "
             "order by fUserCode"))) {
        const int s = secondsUntil(now, r.value(1).toString());
        // Rows whose lock has already run out stay in the table but are left out of the list.
        if (s > 0)
            out.append({r.value(0).toString(), s});
    }
    return out;
}

QString waitMessage(int seconds)
{
    // 125 seconds reads "2 分 5 秒"; under a minute only seconds are shown.
    const QString time = seconds >= 60 ? QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60)
                                       : QStringLiteral("%1 秒").arg(seconds);
    return QStringLiteral("密码连续输错的次数太多，请在 %1 后再试。如需立即登录，请管理员解除锁定。")
        .arg(time);
}

} // namespace sp::loginguard
