#pragma once
#include <QString>
#include <optional>

namespace sp {

class Database;

// What the signed-in user may do in one function (a form name such as
// "frmPurOrder" or a report code). Windows start with every switch on.
struct FormRights {
    bool run = true;
    bool add = true;
    bool edit = true;
    bool del = true;
    bool search = true;
    bool print = true;
    bool confirm = true;
    bool unconfirm = true;
    bool finish = true;
};

// The user's admUserRight row for the function, looked up by its fForm; every
// right for the administrator; nothing when a non-administrator has no row
// (callers keep what they had).
std::optional<FormRights> loadFormRights(Database& db, int userID, bool isAdmin, const QString& form);

} // namespace sp
