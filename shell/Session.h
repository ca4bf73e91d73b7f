#pragma once
#include <QString>

// The session and connection variables of the running client. Filled by the
// login dialog and the start-up; read everywhere.
namespace sp {

struct Session {
    // Connection (from connect.ini)
    QString gServer, gConnectMode, gAccountDB, gSystemDB, gLoginName, gLoginPassword, gAccountConnStr;
    QString gComputerName;
    // User. gUserPassword stays empty: the stored password (a salted hash) is
    // not kept in memory; a typed password is checked against the database
    // with sp::login::checkUserPassword(db, gUserID, text).
    QString gUserCode, gUserName, gUserPassword, gLoginDate, gCompanyName, gListDays, gOpenArg;
    int gUserID = 0;
    int gUserDeptID = 0;
    bool gIsAdmin = false;
    bool gIsManager = false;
};

Session& session();

} // namespace sp
