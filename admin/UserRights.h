#pragma once
#include "framework/Rights.h"
#include "platform/DbError.h"

#include <QList>
#include <QString>
#include <array>

namespace sp {

class Database;

// The business side of the rights window: reading and writing a user's
// admUserRight rows and viewing flags, copying rights between users and
// resetting a password. Every write runs in one transaction on the given
// connection and leaves a row in admAuditLog; the window only asks and tells.
namespace userrights {

// Who makes the change (written to the audit trail).
struct Actor {
    int userID = 0;
    QString userName;
};

// The viewing flags of a user, as the flag panel edits them.
struct UserFlags {
    bool isManager = false;
    bool viewPurPrice = false;
    bool viewCstPrice = false;
    bool viewSalPrice = false;
    bool viewOthersBill = false;
    QString flag; // "标记", one character

    bool operator==(const UserFlags&) const = default;
};

struct User {
    int fID = 0;
    int fParentID = 0;
    QString fCode;
    QString fName;
    QString fCn; // name and position
    UserFlags flags;
};

struct Module {
    int fID = 0;
    QString fCode;
    QString fName;
};

// One function of a module with the user's rights in it.
struct FunctionRight {
    int fID = 0;
    int fParentID = 0;
    QString fCode;
    QString fName;
    QString fForm;
    FormRights rights;
};

// The users whose rights are kept here: live users, never the administrator.
QList<User> loadUsers(Database& db);
// Enabled modules in code order.
QList<Module> loadModules(Database& db);

// Creates the user's missing rows for the module's functions (with the
// table's defaults, so unchecked) and returns the functions in ascending
// code order. Functions without a form name get neither row nor entry.
QList<FunctionRight> loadModuleRights(Database& db, int userID, int moduleID);

// Writes the rights of `wanted` that differ from `loaded` (what the caller
// read with loadModuleRights). A row someone else changed since it was read
// is not overwritten: the whole save is refused with RightsChanged and
// nothing is written. Returns the number of rows written.
int saveModuleRights(Database& db, const Actor& actor, int userID, const QList<FunctionRight>& loaded,
                     const QList<FunctionRight>& wanted);

// Stores the viewing flags; refused with RightsChanged when the stored flags
// are no longer `loaded`. Nothing is written when they are unchanged.
void saveUserFlags(Database& db, const Actor& actor, int userID, const UserFlags& loaded,
                   const UserFlags& wanted);

// Gives `userID` exactly the rights rows of `sourceID` (rows of its own that
// the source lacks are removed). Refused (DbError Refused) for the same user
// or when either is not a user kept here.
void copyRights(Database& db, const Actor& actor, int userID, int sourceID);

// Sets the user's password to the empty one.
void resetPassword(Database& db, const Actor& actor, int userID);
// Sets the user's password (stored hashed; empty is allowed: the user then
// signs in without one).
void setPassword(Database& db, const Actor& actor, int userID, const QString& password);

// "返回根目录": the user's fParentID becomes 0.
void returnToRoot(Database& db, int userID);

// Thrown when the rights or flags were changed by someone else since they
// were read; the message is the one to show.
class RightsChanged : public DbError {
public:
    RightsChanged();
};

} // namespace userrights
} // namespace sp
