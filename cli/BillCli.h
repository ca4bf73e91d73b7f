#pragma once
#include "accountdb/BillKinds.h"
#include "accountdb/BillService.h"

#include <QStringList>
#include <QTextStream>

namespace sp {
class Database;
}

// What the bill commands of suanpan-cli share: the bill kind by name, the
// acting user and the rights of the bill window, checked the way the window
// checks them.
namespace sp::cli::billcli {

// Arguments or input the command cannot use (exit status 2), with where it is wrong.
struct BadInput {
    QString message;
};

// Splits a bill command's arguments into its words and the "--user CODE"
// option (default "Admin"); false for an option it does not know or a
// "--user" without its code.
bool splitArguments(const QStringList& args, QStringList* positional, QString* userCode);

// The refusal the window would show, on stderr, with the command's exit status.
int refuse(QTextStream& err, const QString& message, int status = 1);

// Opens the account database of URI; a SQLite file that does not exist is
// not created. Throws DbError or BillError.
void openAccount(Database& db, const QString& uriText);

// The kind named on the command line (any letter case) from the one list of
// bill kinds; throws BadInput with "单据类型不存在" for an unknown name or a
// database without the kind's tables.
const billkinds::KindInfo& kindNamed(Database& db, const QString& name);

// The user by code (default "Admin", the administrator), with the server's date as login date.
BillUser userOf(Database& db, const QString& code);

// A right of the bill window (a column of admUserRight: fAdd, fEdit, fDelete,
// fSearch, fConfirm, fUnConfirm) for the kind's form. The administrator has
// every right; without a rights row for the form the window allows, and so
// do we. Throws BillError(Approval) with the message when the right is off.
void requireRight(Database& db, const BillUser& user, const billkinds::KindInfo& kind, const char* column,
                  const QString& refusal);

} // namespace sp::cli::billcli
