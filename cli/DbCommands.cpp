// Commands that work on an account database: init, upgrade, call, query.
#include "accountdb/AccountDb.h"
#include "accountdb/Procedures.h"
#include "cli/CliCommand.h"
#include "platform/Database.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

using sp::cli::CliCommand;
using sp::cli::CliRegistrar;

// Tab-separated output: tabs and line breaks inside a value would break the
// columns, so they are written as \t and \n (and a backslash as \\).
QString cell(const QVariant& v)
{
    if (v.isNull())
        return {};
    QString s =
        v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString();
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return s;
}

void writeRow(QTextStream& out, const QVariantList& row)
{
    QStringList cells;
    for (const QVariant& v : row)
        cells << cell(v);
    out << cells.join(QLatin1Char('\t')) << '\n';
}

// Runs body with an open connection; database errors go to err with status 1.
int withDatabase(const QString& uriText, QTextStream& err, const std::function<int(sp::Database&)>& body)
{
    try {
        sp::Database db;
        db.open(sp::DbUri::parse(uriText));
        return body(db);
    } catch (const sp::DbError& e) {
        err << "suanpan-cli: " << e.message() << '\n';
        return 1;
    } catch (const std::exception& e) {
        err << "suanpan-cli: " << e.what() << '\n';
        return 1;
    }
}

// The commands other than init work on an account database that exists:
// opening a mistyped SQLite path must not leave an empty file behind.
int withExistingDatabase(const QString& uriText, QTextStream& err,
                         const std::function<int(sp::Database&)>& body)
{
    try {
        const sp::DbUri uri = sp::DbUri::parse(uriText);
        if (uri.backend == sp::Backend::SQLite && !QFileInfo::exists(uri.path)) {
            err << "suanpan-cli: " << QStringLiteral("帐套文件不存在: %1").arg(uri.path) << '\n';
            return 1;
        }
    } catch (const sp::DbError& e) {
        err << "suanpan-cli: " << e.message() << '\n';
        return 1;
    }
    return withDatabase(uriText, err, body);
}

int usageError(QTextStream& err, const char* usage)
{
    err << "usage: suanpan-cli " << usage << '\n';
    return 2;
}

const char* kInitUsage = "init URI [--demo] [--force]   create and seed an account database; an older "
                         "one is upgraded (--force drops what is there and starts over)";
const char* kUpgradeUsage =
    "upgrade URI                     bring an older account database to the current schema";
const char* kCallUsage = "call URI PROC [@Name=value ...] run a procedure; prints output parameters and rows";
const char* kQueryUsage = "query URI SQL                   run a statement; prints rows with a header line";

int runInit(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString uri;
    bool demo = false;
    bool force = false;
    for (const QString& a : args) {
        if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--force"))
            force = true;
        else if (uri.isEmpty() && !a.startsWith(QLatin1String("--")))
            uri = a;
        else
            return usageError(err, kInitUsage);
    }
    if (uri.isEmpty())
        return usageError(err, kInitUsage);
    return withDatabase(uri, err, [&](sp::Database& db) {
        // An account database of an older version is brought forward in place
        // (nothing is lost); any other non-empty database needs --force.
        const int stored = sp::accountdb::storedVersion(db);
        if (!force && stored > 0 && stored < sp::accountdb::schemaVersion()) {
            sp::accountdb::upgrade(db);
            out << "schema version " << stored << " -> " << sp::accountdb::storedVersion(db) << '\n';
            return 0;
        }
        sp::accountdb::initialize(db, demo, force);
        out << "account database initialised, schema version " << sp::accountdb::schemaVersion()
            << (demo ? " (with demo data)" : "") << '\n';
        return 0;
    });
}

int runUpgrade(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() != 1)
        return usageError(err, kUpgradeUsage);
    return withExistingDatabase(args.first(), err, [&](sp::Database& db) {
        const int before = sp::accountdb::storedVersion(db);
        if (before == 0) {
            err << "suanpan-cli: the database is empty; use init\n";
            return 1;
        }
        sp::accountdb::upgrade(db);
        out << "schema version " << before << " -> " << sp::accountdb::storedVersion(db) << '\n';
        return 0;
    });
}

int runCall(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() < 2)
        return usageError(err, kCallUsage);
    QVariantMap params;
    for (const QString& a : args.mid(2)) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return usageError(err, kCallUsage);
        QString name = a.left(eq);
        if (!name.startsWith(QLatin1Char('@')))
            name.prepend(QLatin1Char('@'));
        params.insert(name, a.mid(eq + 1));
    }
    return withExistingDatabase(args.at(0), err, [&](sp::Database& db) {
        const sp::accountdb::ProcResult r = sp::accountdb::callProcedure(db, args.at(1), params);
        for (auto it = r.outputs.cbegin(); it != r.outputs.cend(); ++it)
            out << it.key() << '\t' << cell(it.value()) << '\n';
        if (!r.columns.isEmpty()) {
            if (!r.outputs.isEmpty())
                out << '\n';
            out << r.columns.join(QLatin1Char('\t')) << '\n';
            for (const QVariantList& row : r.rows)
                writeRow(out, row);
        }
        return 0;
    });
}

int runQuery(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() != 2)
        return usageError(err, kQueryUsage);
    return withExistingDatabase(args.at(0), err, [&](sp::Database& db) {
        QSqlQuery q = db.exec(args.at(1));
        const QSqlRecord rec = q.record();
        if (rec.count() == 0) {
            out << q.numRowsAffected() << " row(s) affected\n";
            return 0;
        }
        QStringList header;
        for (int i = 0; i < rec.count(); ++i)
            header << rec.fieldName(i);
        out << header.join(QLatin1Char('\t')) << '\n';
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < rec.count(); ++i)
                row << q.value(i);
            writeRow(out, row);
        }
        return 0;
    });
}

const CliRegistrar initCommand({QStringLiteral("init"), QString::fromLatin1(kInitUsage), runInit});
const CliRegistrar upgradeCommand({QStringLiteral("upgrade"), QString::fromLatin1(kUpgradeUsage),
                                   runUpgrade});
const CliRegistrar callCommand({QStringLiteral("call"), QString::fromLatin1(kCallUsage), runCall});
const CliRegistrar queryCommand({QStringLiteral("query"), QString::fromLatin1(kQueryUsage), runQuery});

} // namespace
