// "bill print": a bill printed to a PDF file exactly as the bill window
// prints it (the same template choice, the same price rights, the same
// data), for mailing an order or checking a template without a desktop.
#include "cli/BillPrintCommand.h"

#include "accountdb/BillKinds.h"
#include "framework/BillPrintJob.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/DbUri.h"

#include <QFileInfo>

namespace sp::cli {
namespace {

const char* kUsage = "bill print URI KIND ID --out FILE.pdf [--template NAME] [--user CODE]\n"
                     "                                  print a bill as the user (default Admin) sees it, "
                     "with the named template or the kind's first";

// Writes the usage line and returns 2, the exit status this command uses for a malformed command
// line.
int usage(QTextStream& err)
{
    err << "usage: suanpan-cli " << kUsage << '\n';
    return 2;
}

// Prefixes the message with the program name; the status defaults to 1 for failures while running,
// and the argument checks below pass 2.
int refuse(QTextStream& err, const QString& message, int status = 1)
{
    err << "suanpan-cli: " << message << '\n';
    return status;
}

} // namespace

int runBillPrint(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QStringList positional;
    QString userCode = QStringLiteral("Admin");
    QString templateName;
    QString outPath;
    // Options may stand anywhere among the positionals, and each of the three takes the next
    // argument as its value, so "a --out x.pdf b c" and "a b c --out x.pdf" parse alike; a
    // repeated option keeps its last value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool option =
            a == QLatin1String("--user") || a == QLatin1String("--template") || a == QLatin1String("--out");
        if (option) {
            // An option given as the last argument has no value, which is a usage error.
            if (i + 1 >= args.size())
                return usage(err);
            const QString value = args.at(++i);
            if (a == QLatin1String("--user"))
                userCode = value;
            else if (a == QLatin1String("--template"))
                templateName = value;
            else
                outPath = value;
        } else if (a.startsWith(QLatin1String("--"))) {
            // Any other word starting with "--" is an unknown option and is refused rather than
            // taken as a positional.
            return usage(err);
        } else {
            positional << a;
        }
    }
    // Exactly three positionals, URI, KIND and ID, are needed, and --out is mandatory.
    if (positional.size() != 3 || outPath.isEmpty())
        return usage(err);
    // The suffix is compared lower-cased, so "Order.PDF" passes while "order" or "order.pdf.txt"
    // are refused with status 2.
    if (QFileInfo(outPath).suffix().toLower() != QLatin1String("pdf"))
        return refuse(err, QStringLiteral("输出文件须为 .pdf: %1").arg(outPath), 2);
    const billkinds::KindInfo* kind = billkinds::find(positional.at(1));
    if (!kind)
        return refuse(err, QStringLiteral("单据类型不正确: %1").arg(positional.at(1)), 2);
    bool ok = false;
    // toLongLong fails on anything but an integer; "0" and "-5" parse but are refused because an
    // id must be positive.
    const qint64 id = positional.at(2).toLongLong(&ok);
    if (!ok || id <= 0)
        return refuse(err, QStringLiteral("单据号不正确: %1").arg(positional.at(2)), 2);
    try {
        const DbUri uri = DbUri::parse(positional.at(0));
        // A SQLite file is checked before the connection is opened, so a mistyped path is reported
        // as a missing account file.
        if (uri.backend == Backend::SQLite && !QFileInfo::exists(uri.path))
            return refuse(err, QStringLiteral("帐套文件不存在: %1").arg(uri.path));
        Database db;
        db.open(uri);
        const std::optional<billprint::PrintUser> user = billprint::findUser(db, userCode);
        if (!user)
            return refuse(err, QStringLiteral("用户不存在: %1").arg(userCode));
        QString error;
        // A negative page count means failure, with the reason left in error; otherwise it is the
        // number of pages written.
        const int pages = printBillToPdf(db, *kind, id, *user, templateName, outPath, &error);
        if (pages < 0)
            return refuse(err, error);
        // The noun follows the count, e.g. "printed <bill name> 7: 1 page to x.pdf" but "2 pages".
        out << "printed " << kind->billName << ' ' << id << ": " << pages << (pages == 1 ? " page" : " pages")
            << " to " << outPath << '\n';
        return 0;
    } catch (const DbError& e) {
        return refuse(err, e.message());
    } catch (const std::exception& e) {
        return refuse(err, QString::fromUtf8(e.what()));
    }
}

} // namespace sp::cli
