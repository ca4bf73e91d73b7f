/*
 * Keeps this process's row in admOnlineUser in step with its login. A process-wide State holds the
 * session key, the start time, the signed-in user and a cached backend pid. signIn replaces the
 * row and purges dead rows in one transaction. heartbeat then reports an end mark, refreshes the
 * heartbeat and pid, or writes the row again when it is gone, and signOff deletes it. Liveness is
 * tested the same way in purgeDead and liveSessionsSql: pg_stat_activity on PostgreSQL, heartbeat
 * age on other backends.
 */
#include "shell/OnlineSession.h"

#include "platform/Database.h"
#include "platform/Dialect.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QUuid>

namespace sp::online {
namespace {

struct State {
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString start = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    SignIn who;
    bool signedIn = false;
    // The backend process is asked once per server session.
    const Database* pidOf = nullptr;
    int pidGeneration = -1;
    int pid = 0;
};

State& state()
{
    static State s;
    return s;
}

// Asks the server only when db is another object or its generation has changed since the last ask;
// otherwise it returns the cached pid.
int backendPid(Database& db)
{
    State& s = state();
    if (s.pidOf != &db || s.pidGeneration != db.generation()) {
        s.pid = db.backendPid();
        s.pidOf = &db;
        s.pidGeneration = db.generation();
    }
    return s.pid;
}

// Shifts a 19-character server timestamp by the given seconds, so 10:00:00 shifted by -120 gives
// 09:58:00. Text that does not parse comes back unchanged and is compared as it is.
QString shifted(const QString& serverTime, int seconds)
{
    const QDateTime t = QDateTime::fromString(serverTime, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return t.isValid() ? t.addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : serverTime;
}

// The order here must match the q.value(0) to q.value(9) reads in liveSessions.
const QString kColumns =
    QStringLiteral("fSessionID, fUserCode, fUserName, fComputer, fIP, fLogTime, fStartTime, "
                   "fStatus, fBackendPid, fHeartbeat");

// Rows of sessions the server no longer has. A row an administrator ended
// stays for a day, so that its program learns it was ended when it
// reconnects instead of quietly writing its row again.
void purgeDead(Database& db, const QString& now)
{
    // coalesce turns a null heartbeat into the empty string, which sorts below any timestamp, so
    // an ended row with no heartbeat is purged at once.
    const QString dayAgo = shifted(now, -24 * 3600);
    db.exec(QStringLiteral("delete from admOnlineUser where fEnded = 1 and coalesce(fHeartbeat, '') < ?"),
            {dayAgo});
    // A live PostgreSQL row needs a server connection with its pid and the application name that
    // applicationName() builds. Other backends drop rows whose heartbeat is more than
    // kExpirySeconds old.
    if (db.isPostgres()) {
        db.exec(QStringLiteral("delete from admOnlineUser o where fEnded = 0 and not exists (select 1 from "
                               "pg_stat_activity a where a.pid = o.fBackendPid and a.application_name = "
                               "'suanpan/' || o.fSessionID)"));
    } else {
        db.exec(QStringLiteral("delete from admOnlineUser where fEnded = 0 and coalesce(fHeartbeat, '') < ?"),
                {shifted(now, -kExpirySeconds)});
    }
}

void insertRow(Database& db, const QString& now)
{
    const State& s = state();
    db.exec(QStringLiteral(
                "insert into admOnlineUser (fSessionID, fUserCode, fUserName, fStatus, fComputer, fIP, "
                "fAppPath, fLogTime, fStartTime, fBackendPid, fHeartbeat, fEnded) "
                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
            {s.id, s.who.userCode, s.who.userName, QStringLiteral("进入系统"), s.who.computer, s.who.ip,
             s.who.appPath, s.who.logTime, s.start, backendPid(db), now});
}

} // namespace

QString sessionId()
{
    return state().id;
}

QString programStart()
{
    return state().start;
}

QString applicationName()
{
    return QStringLiteral("suanpan/") + state().id;
}

// Keeps the first 19 characters so any fraction or zone is dropped, and stored heartbeats compare
// as plain text.
QString serverNow(Database& db)
{
    return db.scalar(QStringLiteral("select %1").arg(dialect::now(db.backend()))).toString().left(19);
}

// The server time is read once and shared by the purge and the insert. signedIn is set only after
// transact returns, so a failure that escapes it leaves heartbeat answering NoRow.
void signIn(Database& db, const SignIn& who)
{
    const QString now = serverNow(db);
    db.transact([&] {
        db.exec(QStringLiteral("delete from admOnlineUser where fSessionID = ?"), {sessionId()});
        purgeDead(db, now);
        State& s = state();
        s.who = who;
        insertRow(db, now);
    });
    state().signedIn = true;
}

Beat heartbeat(Database& db)
{
    State& s = state();
    if (!s.signedIn)
        return Beat::NoRow;
    const QString now = serverNow(db);
    // An invalid QVariant means this session has no row, and a row with an end mark is reported
    // without being touched.
    const QVariant ended =
        db.scalar(QStringLiteral("select fEnded from admOnlineUser where fSessionID = ?"), {s.id});
    if (ended.isValid() && ended.toInt() != 0)
        return Beat::Ended;
    if (ended.isValid()) {
        // The fEnded = 0 condition leaves a row ended after the select unrefreshed, so it still
        // ages toward the one-day purge.
        db.exec(
            QStringLiteral("update admOnlineUser set fHeartbeat = ?, fBackendPid = ? where fSessionID = ? "
                           "and fEnded = 0"),
            {now, backendPid(db), s.id});
    } else {
        // Another station's login cleared the row while this program had no
        // connection: it is written again.
        insertRow(db, now);
    }
    return Beat::Alive;
}

void signOff(Database& db)
{
    // signedIn is cleared before the delete, so heartbeat stops rebuilding the row even if the
    // delete fails.
    State& s = state();
    s.signedIn = false;
    db.exec(QStringLiteral("delete from admOnlineUser where fSessionID = ?"), {s.id});
}

void setStatus(Database& db, const QString& status)
{
    db.exec(QStringLiteral("update admOnlineUser set fStatus = ? where fSessionID = ?"),
            {status, sessionId()});
}

// The cut-off for non-PostgreSQL backends is embedded in the text instead of being bound, so the
// string can serve a grid's query with no parameters.
QString liveSessionsSql(Database& db)
{
    if (db.isPostgres())
        return QStringLiteral("select %1 from admOnlineUser o where fEnded = 0 and exists (select 1 from "
                              "pg_stat_activity a where a.pid = o.fBackendPid and a.application_name = "
                              "'suanpan/' || o.fSessionID) order by fUserCode, fStartTime")
            .arg(kColumns);
    // The cut-off is the server's time less the expiry, written as a literal
    // (digits, blanks, dashes and colons only).
    return QStringLiteral(
               "select %1 from admOnlineUser where fEnded = 0 and coalesce(fHeartbeat, '') >= '%2' "
               "order by fUserCode, fStartTime")
        .arg(kColumns, shifted(serverNow(db), -kExpirySeconds));
}

QList<Row> liveSessions(Database& db)
{
    QList<Row> out;
    QSqlQuery q = db.exec(liveSessionsSql(db));
    while (q.next()) {
        Row r;
        r.sessionId = q.value(0).toString();
        r.userCode = q.value(1).toString();
        r.userName = q.value(2).toString();
        r.computer = q.value(3).toString();
        r.ip = q.value(4).toString();
        r.logTime = q.value(5).toString();
        r.startTime = q.value(6).toString();
        r.status = q.value(7).toString();
        r.backendPid = q.value(8).toInt();
        r.heartbeat = q.value(9).toString();
        out << r;
    }
    return out;
}

// found is true only when a row not yet ended was marked, so a second call for the same id returns
// false.
bool endSession(Database& db, const QString& id)
{
    bool found = false;
    db.transact([&] {
        QSqlQuery q = db.exec(
            QStringLiteral("update admOnlineUser set fEnded = 1 where fSessionID = ? and fEnded = 0"), {id});
        found = q.numRowsAffected() > 0;
        // The terminate runs in the same transaction as the mark, so a refusal also undoes the
        // mark.
        if (found && db.isPostgres()) {
            // Refused by the server (another login role without the right
            // to signal it) rolls the mark back with the error.
            db.exec(QStringLiteral(
                        "select pg_terminate_backend(a.pid) from pg_stat_activity a join admOnlineUser o "
                        "on a.pid = o.fBackendPid and a.application_name = 'suanpan/' || o.fSessionID "
                        "where o.fSessionID = ?"),
                    {id});
        }
    });
    return found;
}

} // namespace sp::online
