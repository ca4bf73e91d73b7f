// "bill confirm" and "bill unconfirm": administrators confirm bills written by
// other programs. They go through the bill service like the bill window does
// (one transaction, the approval levels, the version check, the audit row and
// the bill kind's confirm procedure when there is one), so a bill
// confirmed here is booked exactly as if a user had pressed "审核".
#include "accountdb/BillService.h"
#include "cli/BillPrintCommand.h"
#include "cli/CliCommand.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

#include <QFileInfo>

namespace {

const char* kBillUsage = "bill confirm|unconfirm URI BILLNAME ID [--user CODE]\n"
                         "                                  confirm or un-confirm a bill as the user "
                         "(default Admin); books it through the bill's procedure";

int usageError(QTextStream& err)
{
    err << "usage: suanpan-cli " << kBillUsage << '\n';
    return 2;
}

// The refusal the window would show, on stderr, with a non-zero status.
int refuse(QTextStream& err, const QString& message, int status = 1)
{
    err << "suanpan-cli: " << message << '\n';
    return status;
}

sp::BillUser userOf(sp::Database& db, const QString& code)
{
    const QList<QVariantList> r = db.rows(
        QStringLiteral("select fID, fName from BasEmployee where fCode = ? and fFlag <> 'X'"), {code});
    if (r.isEmpty())
        throw sp::BillError(sp::BillError::Invalid, QStringLiteral("用户不存在: %1").arg(code));
    sp::BillUser u;
    u.id = r.first().value(0).toInt();
    u.name = r.first().value(1).toString();
    u.isAdmin = code == QLatin1String("Admin");
    u.loginDate =
        db.scalar(QStringLiteral("select %1").arg(sp::dialect::now(db.backend()))).toString().left(10);
    return u;
}

// The confirm rights of the bill window: a user's rights row for the bill's
// form decides; without a row the window allows, and so do we.
void checkRight(sp::Database& db, const sp::BillUser& user, const sp::BillKind& kind, bool confirm)
{
    if (user.isAdmin)
        return;
    const QList<QVariantList> r = db.rows(
        QStringLiteral("select fConfirm, fUnConfirm from admUserRight where fUserID = ? and fForm = ?"),
        {user.id, kind.form()});
    if (r.isEmpty())
        return;
    if (r.first().value(confirm ? 0 : 1).toInt() == 0)
        throw sp::BillError(sp::BillError::Approval,
                            confirm ? QStringLiteral("您没有审核权限!") : QStringLiteral("您没有反审权限!"));
}

int runBill(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (!args.isEmpty() && args.first() == QLatin1String("print"))
        return sp::cli::runBillPrint(args.mid(1), out, err);
    QStringList positional;
    QString userCode = QStringLiteral("Admin");
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--user")) {
            if (i + 1 >= args.size())
                return usageError(err);
            userCode = args.at(++i);
        } else if (args.at(i).startsWith(QLatin1String("--"))) {
            return usageError(err);
        } else {
            positional << args.at(i);
        }
    }
    if (positional.size() != 4)
        return usageError(err);
    const QString action = positional.at(0);
    if (action != QLatin1String("confirm") && action != QLatin1String("unconfirm"))
        return usageError(err);
    const bool confirm = action == QLatin1String("confirm");
    const QString billName = positional.at(2);
    bool ok = false;
    const qint64 id = positional.at(3).toLongLong(&ok);
    if (!ok || id <= 0)
        return refuse(err, QStringLiteral("单据号不正确: %1").arg(positional.at(3)), 2);
    if (!sp::isIdentifier(billName))
        return refuse(err, QStringLiteral("单据类型不正确: %1").arg(billName), 2);

    try {
        const sp::DbUri uri = sp::DbUri::parse(positional.at(1));
        if (uri.backend == sp::Backend::SQLite && !QFileInfo::exists(uri.path))
            return refuse(err, QStringLiteral("帐套文件不存在: %1").arg(uri.path));
        sp::Database db;
        db.open(uri);
        const sp::BillKind kind{billName};
        if (!db.tableNames().contains(kind.masterTable().toLower()))
            return refuse(err, QStringLiteral("单据类型不存在: %1").arg(billName), 2);
        const sp::BillUser user = userOf(db, userCode);
        checkRight(db, user, kind, confirm);
        const QList<QVariantList> h = db.rows(
            QStringLiteral("select fVersion, fNo from %1 where fID = ?").arg(kind.masterTable()), {id});
        if (h.isEmpty())
            return refuse(err, QStringLiteral("单据不存在: %1 %2").arg(billName).arg(id));
        const qint64 version = sp::billservice::setChecked(
            db, kind, id, h.first().value(0).toLongLong(), confirm, user,
            sp::billservice::approvalLevels(db, kind),
            sp::billservice::procedureAfterCheck(sp::billservice::checkProcedureOf(kind)));
        out << (confirm ? "confirmed " : "unconfirmed ") << billName << ' ' << id << ' '
            << h.first().value(1).toString() << " version " << version << '\n';
        return 0;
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
