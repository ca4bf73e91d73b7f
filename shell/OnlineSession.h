#pragma once
#include <QList>
#include <QString>

namespace sp {

class Database;

// The online row of this running program in admOnlineUser: one row per
// program session, so one login working at two stations shows twice. A row
// whose program is gone is not shown: on PostgreSQL the server's own list of
// connections (pg_stat_activity, by application name and backend process)
// decides, on SQLite a heartbeat that expires.
namespace online {

// Written every kHeartbeatSeconds; a SQLite row older than kExpirySeconds
// belongs to a program that is gone.
inline constexpr int kHeartbeatSeconds = 30;
inline constexpr int kExpirySeconds = 120;

// This program's session key (made once per process) and its start time.
QString sessionId();
QString programStart();
// The application name the server shows for this program's connection.
QString applicationName();

struct SignIn {
    QString userCode;
    QString userName;
    QString computer;
    QString ip;
    QString appPath;
    QString logTime; // server time of the login
};

// Replaces this session's row (a re-login as another user keeps the same
// session) and drops rows of sessions that are gone. Runs on db inside the
// caller's transaction when there is one.
void signIn(Database& db, const SignIn& who);

enum class Beat {
    Alive, // the row is there (written again when it had gone)
    Ended, // an administrator ended this session
    NoRow, // nobody is signed in with this session
};
// Marks the session alive with the connection's current backend process;
// after a reconnect this is what rebuilds the row. A row marked ended is
// left as it is.
Beat heartbeat(Database& db);
// Deletes this session's row (the program ends or signs off).
void signOff(Database& db);
// Status text of this session ("正在操作:..." while a window is open).
void setStatus(Database& db, const QString& status);

struct Row {
    QString sessionId;
    QString userCode;
    QString userName;
    QString computer;
    QString ip;
    QString logTime;
    QString startTime;
    QString status;
    int backendPid = 0;
    QString heartbeat;
};
// The sessions that are alive, by login and start.
QList<Row> liveSessions(Database& db);
// The select behind liveSessions(), for a grid (same columns as Row).
QString liveSessionsSql(Database& db);
// Ends a session: marks its row ended and, on PostgreSQL, ends its server
// process; the program finds out at once (PostgreSQL) or at its next
// heartbeat (SQLite), tells its user and keeps their open windows. Returns
// whether a live session was found. Needs the right to signal the other
// connection's process (same login role, or an administrator's role).
bool endSession(Database& db, const QString& sessionId);

// The server's current time, "yyyy-mm-dd hh:mm:ss".
QString serverNow(Database& db);

} // namespace online
} // namespace sp
