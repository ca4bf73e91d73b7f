// "backup", "verify" and "restore": scheduled backups and restores by the
// administrator, through the same service as the backup window, so a backup
// written here is verified exactly as one written there.
#include "accountdb/Backup.h"
#include "cli/CliCommand.h"
#include "platform/Database.h"

#include <QFileInfo>

namespace {

// These texts serve both as each command's registered help and as the text of its usage error,
// which exits with status 2.
const char* kBackupUsage = "backup URI FILE [--user CODE]  write a verified backup of the account database";
const char* kVerifyUsage = "verify FILE [--user CODE]      check a backup file and count its rows";
const char* kRestoreUsage = "restore URI FILE --yes [--user CODE] [--safety-dir DIR]\n"
                            "                                  replace the account's data with the backup's "
                            "(the current data is backed up first)";

// Writes the message after the program's prefix and hands the status back, so a caller can return
// it in one step: 1 for a failed operation, 2 for a usage mistake.
int refuse(QTextStream& err, const QString& message, int status = 1)
{
    err << "suanpan-cli: " << message << '\n';
    return status;
}

// ok turns false on an unknown option or an option missing its value; positional keeps the
// remaining words in order.
struct Args {
    QStringList positional;
    QString user;
    QString safetyDir;
    bool yes = false;
    bool ok = true;
};

Args parse(const QStringList& args)
{
    Args a;
    // "--user" and "--safety-dir" take the next word whatever it is, so "--user --yes" makes the
    // user "--yes"; either one at the end stops the scan with ok false, while any other unknown
    // "--" word marks ok false but the scan goes on.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& s = args.at(i);
        if (s == QLatin1String("--user") || s == QLatin1String("--safety-dir")) {
            if (i + 1 >= args.size()) {
                a.ok = false;
                break;
            }
            (s == QLatin1String("--user") ? a.user : a.safetyDir) = args.at(++i);
        } else if (s == QLatin1String("--yes")) {
            a.yes = true;
        } else if (s.startsWith(QLatin1String("--"))) {
            a.ok = false;
        } else {
            a.positional << s;
        }
    }
    return a;
}

// Backups and restores are the administrator's: a command run for another
// user is refused before anything is read.
bool refusedUser(const Args& a, QTextStream& err)
{
    // An absent --user counts as the administrator; the comparison is case-sensitive, so "--user
    // admin" is refused.
    if (a.user.isEmpty() || a.user == QLatin1String("Admin"))
        return false;
    refuse(err, QStringLiteral("只有系统管理员可以备份和恢复数据（用户 %1）").arg(a.user));
    return true;
}

void progressTo(QTextStream& out, int percent, const QString& text)
{
    out << percent << "% " << text << '\n';
    // Flushing after every line makes each step appear as it happens, even when output goes to a
    // pipe or file.
    out.flush();
}

void printCounts(QTextStream& out, const sp::backup::Counts& counts)
{
    // Sums the row counts of all tables; with two tables of 3 and 5 rows the line reads "2 tables,
    // 8 rows".
    qint64 total = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        total += it.value();
    out << counts.size() << " tables, " << total << " rows\n";
}

template <class Fn> int guarded(QTextStream& err, Fn&& fn)
{
    // A DbError or standard exception becomes exit status 1 with its message; anything else thrown
    // is not caught here.
    try {
        return fn();
    } catch (const sp::DbError& e) {
        return refuse(err, e.message());
    } catch (const std::exception& e) {
        return refuse(err, QString::fromUtf8(e.what()));
    }
}

int runBackup(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const Args a = parse(args);
    // --yes belongs only to restore, so here it is a usage error, as is any word count other than
    // URI and FILE.
    if (!a.ok || a.positional.size() != 2 || a.yes)
        return refuse(err, QStringLiteral("usage: suanpan-cli %1").arg(QLatin1String(kBackupUsage)), 2);
    if (refusedUser(a, err))
        return 1;
    // The URI is parsed inside guarded, so an error thrown while parsing it or while writing the
    // backup ends as status 1 on stderr.
    return guarded(err, [&] {
        const sp::DbUri uri = sp::DbUri::parse(a.positional.at(0));
        const auto r = sp::backup::backupDatabase(uri, a.positional.at(1),
                                                  [&](int p, const QString& t) { progressTo(out, p, t); });
        out << "backup " << r.file << ' ' << r.bytes << " bytes, ";
        printCounts(out, r.counts);
        return 0;
    });
}

int runVerify(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const Args a = parse(args);
    if (!a.ok || a.positional.size() != 1 || a.yes)
        return refuse(err, QStringLiteral("usage: suanpan-cli %1").arg(QLatin1String(kVerifyUsage)), 2);
    if (refusedUser(a, err))
        return 1;
    return guarded(err, [&] {
        const auto v = sp::backup::verifyFile(a.positional.at(0));
        out << "ok " << sp::backup::kindName(v.kind) << " schema " << v.schemaVersion << ", ";
        printCounts(out, v.counts);
        // After the summary line, one line per table: its name, a tab and its row count.
        for (auto it = v.counts.cbegin(); it != v.counts.cend(); ++it)
            out << it.key() << '\t' << it.value() << '\n';
        return 0;
    });
}

int runRestore(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const Args a = parse(args);
    if (!a.ok || a.positional.size() != 2)
        return refuse(err, QStringLiteral("usage: suanpan-cli %1").arg(QLatin1String(kRestoreUsage)), 2);
    if (refusedUser(a, err))
        return 1;
    // The user check runs before the --yes check, so another user is refused with status 1 even
    // without --yes, while a missing --yes alone gives status 2.
    if (!a.yes)
        return refuse(err, QStringLiteral("此操作将使上次备份以后的所有数据丢失；确认请加 --yes"), 2);
    return guarded(err, [&] {
        const sp::DbUri uri = sp::DbUri::parse(a.positional.at(0));
        sp::backup::RestoreOptions o;
        // Without --user every signed-in user counts as another.
        o.selfUserCode = a.user;
        o.safetyDir = a.safetyDir;
        const auto r = sp::backup::restoreDatabase(uri, a.positional.at(1), o,
                                                   [&](int p, const QString& t) { progressTo(out, p, t); });
        out << "restored from " << a.positional.at(1) << ", ";
        printCounts(out, r.counts);
        out << "previous data saved as " << r.safetyBackup << '\n';
        // A kept database is reported only when the service names one.
        if (!r.keptDatabase.isEmpty())
            out << "previous database kept as " << r.keptDatabase << '\n';
        return 0;
    });
}

// Each registrar is a namespace-scope object naming the command word, its help text and the
// function that runs it.
const sp::cli::CliRegistrar backupCommand({QStringLiteral("backup"), QString::fromLatin1(kBackupUsage),
                                           runBackup});
const sp::cli::CliRegistrar verifyCommand({QStringLiteral("verify"), QString::fromLatin1(kVerifyUsage),
                                           runVerify});
const sp::cli::CliRegistrar restoreCommand({QStringLiteral("restore"), QString::fromLatin1(kRestoreUsage),
                                            runRestore});

} // namespace
