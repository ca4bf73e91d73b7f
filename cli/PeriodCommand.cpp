// "period close" and "period reopen": month-end scripts close a month the
// way the closing window does (the period rows brought up to date first,
// then totals and the closed flag in one transaction) and reopen the last
// closed one.
#include "accountdb/PeriodClosing.h"
#include "cli/BillCli.h"
#include "cli/CliCommand.h"
#include "platform/Database.h"

#include <QRegularExpression>

namespace {

// One text serves two places: the usage error printed by usageError and the listing built from the
// registrar. The continuation lines are padded with spaces.
const char* kPeriodUsage = "period close|reopen URI YYYYMM [--user CODE]\n"
                           "                                  close a month (its totals and the closed flag, "
                           "as the user, default Admin) or reopen the last closed one";

using namespace sp::cli::billcli;

// Prints the usage line and returns 2, the exit code for malformed arguments here.
int usageError(QTextStream& err)
{
    err << "usage: suanpan-cli " << kPeriodUsage << '\n';
    return 2;
}

int runPeriod(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QStringList positional;
    QString userCode;
    // splitArguments separates the plain words from the --user value. Exactly three plain words
    // are needed, in order: action, account URI and month.
    if (!splitArguments(args, &positional, &userCode) || positional.size() != 3)
        return usageError(err);
    const QString action = positional.at(0);
    if (action != QLatin1String("close") && action != QLatin1String("reopen"))
        return usageError(err);
    // Only a four-digit year followed by a month from 01 to 12 matches, so "202413" or "2024-03"
    // is refused with exit code 2.
    static const QRegularExpression month(QStringLiteral("^(\\d{4})(0[1-9]|1[0-2])$"));
    const QRegularExpressionMatch m = month.match(positional.at(2));
    if (!m.hasMatch())
        return refuse(err, QStringLiteral("期间不正确: %1 (应为 YYYYMM)").arg(positional.at(2)), 2);
    // Rebuilds the month in dashed form for the closing calls, so "202403" becomes "2024-03".
    const QString period = m.captured(1) + QLatin1Char('-') + m.captured(2);
    try {
        sp::Database db;
        openAccount(db, positional.at(1));
        const sp::BillUser user = userOf(db, userCode);
        // Runs for reopen as well as close, so both act on period rows that are already brought up
        // to date.
        sp::accountdb::closing::postPeriods(db);
        if (action == QLatin1String("close")) {
            sp::accountdb::closing::closePeriod(db, period, user.name);
            out << "closed " << period << '\n';
        } else {
            sp::accountdb::closing::reopenPeriod(db, period);
            out << "reopened " << period << '\n';
        }
        return 0;
    } catch (const sp::BillError& e) {
        return refuse(err, e.message());
    } catch (const sp::DbError& e) {
        return refuse(err, e.message());
    } catch (const std::exception& e) {
        return refuse(err, QString::fromUtf8(e.what()));
    }
}

// Registers "period" at static initialization. The ASCII usage text is converted as Latin-1.
const sp::cli::CliRegistrar periodCommand({QStringLiteral("period"), QString::fromLatin1(kPeriodUsage),
                                           runPeriod});

} // namespace
