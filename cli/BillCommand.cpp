// "bill confirm" and "bill unconfirm": administrators confirm bills written by
// other programs. They go through the bill service like the bill window does
// (one transaction, the approval levels, the version check, the audit row and
// the bill kind's confirm procedure when there is one), so a bill
// confirmed here is booked exactly as if a user had pressed "审核".
#include "accountdb/BillService.h"
#include "cli/BillCli.h"
#include "cli/BillPrintCommand.h"
#include "cli/CliCommand.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

namespace {

// The help also describes "bill print", because runBill passes that word on to the print command.
const char* kBillUsage = "bill confirm|unconfirm URI BILLNAME ID [--user CODE]\n"
                         "                                  confirm or un-confirm a bill as the user "
                         "(default Admin); books it through the bill's procedure\n"
                         "  bill print URI KIND ID --out FILE.pdf [--template NAME] [--user CODE]\n"
                         "                                  print a bill as the bill window prints it";

using namespace sp::cli::billcli;

int usageError(QTextStream& err)
{
    err << "usage: suanpan-cli " << kBillUsage << '\n';
    return 2;
}

int runBill(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // "print" is dispatched before splitArguments, which would refuse the print command's own
    // options such as --out and --template.
    if (!args.isEmpty() && args.first() == QLatin1String("print"))
        return sp::cli::runBillPrint(args.mid(1), out, err);
    QStringList positional;
    QString userCode;
    if (!splitArguments(args, &positional, &userCode))
        return usageError(err);
    // Exactly four words: action, URI, bill name and id.
    if (positional.size() != 4)
        return usageError(err);
    const QString action = positional.at(0);
    if (action != QLatin1String("confirm") && action != QLatin1String("unconfirm"))
        return usageError(err);
    const bool confirm = action == QLatin1String("confirm");
    const QString billName = positional.at(2);
    bool ok = false;
    // The id must be a positive whole number; "0" or "12a" ends with status 2 before any database
    // is opened.
    const qint64 id = positional.at(3).toLongLong(&ok);
    if (!ok || id <= 0)
        return refuse(err, QStringLiteral("单据号不正确: %1").arg(positional.at(3)), 2);
    // The bill name is checked as an identifier before the database is opened and before kindNamed
    // looks it up.
    if (!sp::isIdentifier(billName))
        return refuse(err, QStringLiteral("单据类型不正确: %1").arg(billName), 2);

    try {
        sp::Database db;
        openAccount(db, positional.at(1));
        const sp::billkinds::KindInfo& info = kindNamed(db, billName);
        const sp::BillKind kind{info.billName};
        const sp::BillUser user = userOf(db, userCode);
        // Rights are checked before the bill is read, so a user without the right is refused even
        // for an id that does not exist.
        if (confirm)
            requireRight(db, user, info, "fConfirm", QStringLiteral("您没有审核权限!"));
        else
            requireRight(db, user, info, "fUnConfirm", QStringLiteral("您没有反审权限!"));
        // The bill's current fVersion is handed to setChecked as the version seen, and fNo is read
        // only so it can be echoed in the output line.
        const QList<QVariantList> h = db.rows(
            QStringLiteral("select fVersion, fNo from %1 where fID = ?").arg(kind.masterTable()), {id});
        // A missing bill exits with status 1, unlike the malformed arguments above.
        if (h.isEmpty())
            return refuse(err, QStringLiteral("单据不存在: %1 %2").arg(billName).arg(id));
        const qint64 version =
            sp::billservice::setChecked(db, kind, id, h.first().value(0).toLongLong(), confirm, user,
                                        sp::billservice::approvalLevels(db, kind),
                                        sp::billservice::procedureAfterCheck(info.checkProcedure));
        // The version printed is the one setChecked returns, not the one read before the change.
        out << (confirm ? "confirmed " : "unconfirmed ") << billName << ' ' << id << ' '
            << h.first().value(1).toString() << " version " << version << '\n';
        return 0;
    } catch (const BadInput& e) {
        return refuse(err, e.message, 2);
    } catch (const sp::BillError& e) {
        return refuse(err, e.message());
    } catch (const sp::DbError& e) {
        return refuse(err, e.message());
    } catch (const std::exception& e) {
        return refuse(err, QString::fromUtf8(e.what()));
    }
}

const sp::cli::CliRegistrar billCommand({QStringLiteral("bill"), QString::fromLatin1(kBillUsage), runBill});

} // namespace
