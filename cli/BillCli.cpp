/*
 * Helpers shared by the bill commands of the command-line tool: splitting arguments, reporting a
 * refusal on stderr, opening the account database, finding the bill kind and acting user, and
 * checking a right. A command calls them in that order: openAccount before kindNamed and userOf,
 * and requireRight with the user and kind they returned.
 */
#include "cli/BillCli.h"

#include "platform/Database.h"
#include "platform/Dialect.h"

#include <QFileInfo>

namespace sp::cli::billcli {

// The user code is set to "Admin" before the scan, so it holds even when false is returned; a
// later "--user" overrides an earlier one, and an unknown "--" option stops the scan at once.
bool splitArguments(const QStringList& args, QStringList* positional, QString* userCode)
{
    *userCode = QStringLiteral("Admin");
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--user")) {
            if (i + 1 >= args.size())
                return false;
            *userCode = args.at(++i);
        } else if (args.at(i).startsWith(QLatin1String("--"))) {
            return false;
        } else {
            *positional << args.at(i);
        }
    }
    return true;
}

int refuse(QTextStream& err, const QString& message, int status)
{
    err << "suanpan-cli: " << message << '\n';
    return status;
}

void openAccount(Database& db, const QString& uriText)
{
    const DbUri uri = DbUri::parse(uriText);
    // Only a SQLite path is checked for existence; other backends go straight to open, which may
    // fail with its own error.
    if (uri.backend == Backend::SQLite && !QFileInfo::exists(uri.path))
        throw BillError(BillError::Invalid, QStringLiteral("帐套文件不存在: %1").arg(uri.path));
    db.open(uri);
}

const billkinds::KindInfo& kindNamed(Database& db, const QString& name)
{
    const billkinds::KindInfo* kind = billkinds::find(name);
    if (!kind)
        throw BadInput{QStringLiteral("单据类型不存在: %1").arg(name)};
    const QStringList tables = db.tableNames();
    // The kind's tables are matched by their lower-case names against the database's list of table
    // names, so a kind whose tables are absent from this account is reported as unknown.
    if (!tables.contains(kind->masterTable().toLower()) || !tables.contains(kind->detailTable().toLower()))
        throw BadInput{QStringLiteral("单据类型不存在: %1 (帐套中没有%2的表)").arg(name, kind->caption)};
    return *kind;
}

BillUser userOf(Database& db, const QString& code)
{
    // An employee whose fFlag is 'X' is not found, just as if the code did not exist.
    const QList<QVariantList> r = db.rows(
        QStringLiteral("select fID, fName from BasEmployee where fCode = ? and fFlag <> 'X'"), {code});
    if (r.isEmpty())
        throw BillError(BillError::Invalid, QStringLiteral("用户不存在: %1").arg(code));
    BillUser u;
    u.id = r.first().value(0).toInt();
    u.name = r.first().value(1).toString();
    // Only the exact code "Admin" (case-sensitive) counts as the administrator, and requireRight
    // never reads rights for it.
    u.isAdmin = code == QLatin1String("Admin");
    // The login date is the first ten characters of the database's current time as text, so it
    // follows the server's clock, not the client's.
    u.loginDate = db.scalar(QStringLiteral("select %1").arg(dialect::now(db.backend()))).toString().left(10);
    return u;
}

void requireRight(Database& db, const BillUser& user, const billkinds::KindInfo& kind, const char* column,
                  const QString& refusal)
{
    if (user.isAdmin)
        return;
    const QList<QVariantList> r =
        db.rows(QStringLiteral("select %1 from admUserRight where fUserID = ? and fForm = ?")
                    .arg(QLatin1String(column)),
                {user.id, kind.form()});
    // Only an existing row whose first value reads as 0 refuses; a NULL also reads as 0 and
    // refuses, while no row at all allows.
    if (!r.isEmpty() && r.first().value(0).toInt() == 0)
        throw BillError(BillError::Approval, refusal);
}

} // namespace sp::cli::billcli
