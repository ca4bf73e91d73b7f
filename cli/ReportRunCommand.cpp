// suanpan-cli report-run: runs a report of the catalogue as its window does
// (the read-only report connection, the conditions bound as values, the
// user's rights for the report) and writes the result for scheduled exports.
#include "cli/CliCommand.h"
#include "platform/Database.h"
#include "platform/DbUri.h"
#include "reports/ReportExport.h"
#include "reports/ReportService.h"

#include <QDate>

namespace {

using namespace sp::reports;

// Holds Chinese condition names, so registration reads it as UTF-8. usageError prints it after
// every argument error.
const char* kUsage =
    "report-run URI CODE [--variant N] [--param NAME=VALUE]... [--user CODE] --out FILE.xlsx|FILE.csv\n"
    "                                  run a report of the catalogue and write its result; NAME is a\n"
    "                                  condition (开始日期, 截止日期, 日期范围=全部|截至, 期间, 客户,\n"
    "                                  供应商, 品号, 品名, 型号, or the free condition's label) or a\n"
    "                                  procedure report's parameter; N counts the variants from 1";

// Prints the reason, then the usage, and returns 2. Failures after parsing return 1 instead.
int usageError(QTextStream& err, const QString& message)
{
    err << "suanpan-cli report-run: " << message << "\n"
        << "usage: " << kUsage << "\n";
    return 2;
}

// Tries yyyy-MM-dd first, then yyyyMMdd, on the trimmed text. Anything else yields an invalid
// date, which callers test with isValid.
QDate parseDate(const QString& s)
{
    QDate d = QDate::fromString(s.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(s.trimmed(), QStringLiteral("yyyyMMdd"));
    return d;
}

int runReportRun(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QStringList positional;
    QString outPath;
    // Admin is used when --user is absent. Passing "--user Admin" also turns on the Admin flag for
    // the rights check.
    QString userCode = QStringLiteral("Admin");
    int variant = 1;
    QList<QPair<QString, QString>> params;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Computed before i may advance, so each option checks that one more argument exists.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--out")) {
            if (!hasValue)
                return usageError(err, QStringLiteral("--out needs a file"));
            outPath = args.at(++i);
        } else if (a == QLatin1String("--user")) {
            if (!hasValue)
                return usageError(err, QStringLiteral("--user needs a user code"));
            userCode = args.at(++i);
        } else if (a == QLatin1String("--variant")) {
            bool ok = false;
            // A missing value leaves ok false, so a trailing "--variant", "0" or "x" all fail. The
            // count from 1 is made zero-based in the request.
            variant = hasValue ? args.at(++i).toInt(&ok) : 0;
            if (!ok || variant < 1)
                return usageError(err, QStringLiteral("--variant needs a number from 1"));
        } else if (a == QLatin1String("--param")) {
            const QString p = hasValue ? args.at(++i) : QString();
            // eq <= 0 refuses both a missing '=' and an empty name such as "=x". The name is
            // trimmed; the value is kept as written and may be empty.
            const qsizetype eq = p.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return usageError(err, QStringLiteral("--param needs NAME=VALUE"));
            params.append({p.left(eq).trimmed(), p.mid(eq + 1)});
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(err, QStringLiteral("unknown option %1").arg(a));
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2)
        return usageError(err, QStringLiteral("URI and CODE are required"));
    if (outPath.isEmpty())
        return usageError(err, QStringLiteral("--out is required"));
    // The suffix test ignores case, so "OUT.CSV" is accepted.
    if (!outPath.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) &&
        !outPath.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return usageError(err, QStringLiteral("--out must name a .xlsx or .csv file"));

    RunRequest request;
    request.variant = variant - 1;
    Conditions& c = request.conditions;
    // Each recognised name fills its condition field, with a check where it has a form. Every
    // pair, recognised or not, is also stored by name in request.arguments, so a procedure
    // report's parameters reach it without a field of their own.
    for (const auto& [name, value] : params) {
        // Parses the value into *into and reports whether the result is a valid date.
        const auto date = [&](QDate* into) {
            *into = parseDate(value);
            return into->isValid();
        };
        bool ok = true;
        if (name == QStringLiteral("开始日期"))
            ok = date(&c.begin);
        else if (name == QStringLiteral("截止日期"))
            ok = date(&c.end);
        else if (name == QStringLiteral("日期范围")) {
            if (value == QStringLiteral("全部"))
                c.dateChoice = DateChoice::All;
            else if (value == QStringLiteral("截至"))
                c.dateChoice = DateChoice::UpTo;
            else
                ok = false;
        } else if (name == QStringLiteral("期间")) {
            // Accepts yyyyMM or yyyy-MM. QDate sets the day to the 1st when the format has no day.
            c.period = QDate::fromString(value.trimmed(), QStringLiteral("yyyyMM"));
            if (!c.period.isValid())
                c.period = QDate::fromString(value.trimmed(), QStringLiteral("yyyy-MM"));
            ok = c.period.isValid();
        } else if (name == QStringLiteral("客户") || name == QStringLiteral("供应商"))
            c.partner = value;
        else if (name == QStringLiteral("品号"))
            c.itemCode = value;
        else if (name == QStringLiteral("品名"))
            c.itemName = value;
        else if (name == QStringLiteral("型号"))
            c.itemSpec = value;
        else
            c.free = value; // the free condition, whatever its label
        // Every unrecognised name writes the same free field, so with two of them the last value
        // is kept. A bad value stops here, before the database is opened.
        if (!ok)
            return usageError(err, QStringLiteral("bad value for %1: %2").arg(name, value));
        request.arguments.insert(name, value);
    }

    try {
        sp::Database db;
        db.open(sp::DbUri::parse(positional.at(0)));
        const QString code = positional.at(1);
        const std::optional<ReportDef> def = findReport(db, code);
        if (!def) {
            err << "suanpan-cli: 报表不存在: " << code << "\n";
            return 1;
        }
        // The user is looked up by code among rows whose fFlag is not 'X'. Its fID is passed to
        // reportRights.
        const QList<QVariantList> user = db.rows(
            QStringLiteral("select fID from BasEmployee where fCode = ? and fFlag <> 'X'"), {userCode});
        if (user.isEmpty()) {
            err << "suanpan-cli: 用户不存在: " << userCode << "\n";
            return 1;
        }
        const ReportRights rights =
            reportRights(db, user.first().value(0).toInt(), userCode == QLatin1String("Admin"), def->code);
        // Both the query right and the print right are required.
        if (!rights.search || !rights.print) {
            err << "suanpan-cli: 用户 " << userCode << " 没有报表 " << def->name << " 的查询和打印权限\n";
            return 1;
        }
        const QList<ReportVariant> variants = reportVariants(db, def->id);
        // The variant is checked only for total reports. With 2 variants, --variant 3 becomes
        // index 2 and is refused.
        if (def->total && request.variant >= variants.size()) {
            err << "suanpan-cli: 报表 " << def->name << " 只有 " << variants.size() << " 种统计方式\n";
            return 1;
        }
        // The session opens on db and holds the result table that exportRunTable writes and
        // rowCount counts.
        ReportSession session;
        session.open(db);
        const RunResult result = runReport(session, *def, variants, reportParams(db, def->id), request);
        QString error;
        ReportExportOptions options;
        // Total reports take their title from the run; other reports use the catalogue name. The
        // condition text becomes the subtitle.
        options.title = def->total ? result.title : def->name;
        options.subtitle = result.conditions;
        if (!exportRunTable(session, result.table, outPath, options, &error)) {
            err << "suanpan-cli: " << error << "\n";
            return 1;
        }
        out << session.rowCount(result.table) << " rows written to " << outPath << "\n";
        return 0;
    } catch (const sp::DbError& e) {
        err << "suanpan-cli: " << e.message() << "\n";
        return 1;
    }
}

const sp::cli::CliRegistrar reportRunCommand({QStringLiteral("report-run"), QString::fromUtf8(kUsage),
                                              runReportRun});

} // namespace
