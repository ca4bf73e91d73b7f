#pragma once
#include <QString>
#include <QVariant>

namespace sp {
class Database;

// The business rules of the employee, account and dictionary windows as
// functions over the database, so the windows, the command-line tool and the
// tests apply them alike. Each writing function runs in one transaction.
namespace basedata {

// --- employees ---------------------------------------------------------------

struct EmployeeInput {
    QVariant id; // null for a new employee
    QString code;
    QString name;
    QVariant deptId; // null or 0: none chosen
    QString sex;
};

// The first refusal of saving the employee, in the order the user is told:
// code, name, code used by another live employee, department, sex. Empty
// when the employee may be saved.
QString employeeRefusal(Database& db, const EmployeeInput& e);

// Marks the employee removed ("X"). A removed employee no longer signs in,
// also from a login list that still shows him.
void removeEmployee(Database& db, qint64 id);

// Sets the user's password back to the empty text (stored as its hash) and
// writes an audit row. Only the administrator may do it: anyone else is
// refused with DbError(Refused).
void resetEmployeePassword(Database& db, qint64 id, int byUserId, const QString& byUserName);

// --- cash and bank accounts, income and expense items --------------------------

enum class AccountDeleteCheck {
    Free,         // no balance, no movement
    HasBalance,   // an opening balance or a change, but no movement: ask first
    HasMovements, // movements booked: refused
};
AccountDeleteCheck accountDeleteCheck(Database& db, qint64 id);

// Deletes the account or item with its balance row and brings the balance
// table in line (pBasAccountUpdate), all in one transaction. An account with
// movements is refused with DbError(Refused) "已有收支记录，不能删除"; one
// still used by bills is refused by the database (ForeignKeyViolation).
void deleteAccount(Database& db, qint64 id, int userId);

// Runs pBasAccountUpdate for the account just saved.
void accountSaved(Database& db, qint64 id, int userId);

// --- dictionaries -----------------------------------------------------------------

bool dictionaryHasEntries(Database& db, qint64 id);

// --- company ----------------------------------------------------------------------

// The company name as the places that show it read it.
QString companyName(Database& db);

} // namespace basedata
} // namespace sp
