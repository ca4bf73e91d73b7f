// Commands that work on an account database: init, upgrade, call, query.
#include "accountdb/AccountDb.h"
#include "accountdb/LoginGuard.h"
#include "accountdb/Password.h"
#include "accountdb/Procedures.h"
#include "cli/CliCommand.h"
#include "platform/Database.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

using sp::cli::CliCommand;
using sp::cli::CliRegistrar;

// Tab-separated output: tabs and line breaks inside a value would break the
// columns, so they are written as \t and \n (and a backslash as \\).
QString cell(const QVariant& v)
{
    // A SQL NULL gives an empty cell, so it cannot be told apart from an empty string in the
    // output.
    if (v.isNull())
        return {};
    // Binary values are written as lower-case hex, two characters per byte.
    QString s =
        v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString();
    // The backslash is escaped first; otherwise the backslashes inserted for tabs and breaks would
    // be doubled too. A real tab in "a<tab>b" becomes the four characters a\tb, while a literal
    // backslash-t becomes a\\tb, so the two stay distinct.
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    // Carriage returns are escaped as well, so a Windows line ending inside a value cannot split a
    // row.
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return s;
}

void writeRow(QTextStream& out, const QVariantList& row)
{
    QStringList cells;
    for (const QVariant& v : row)
        cells << cell(v);
    // One tab-joined line per row; a row with no values gives an empty line.
    out << cells.join(QLatin1Char('\t')) << '\n';
}

// Runs body with an open connection; database errors go to err with status 1.
int withDatabase(const QString& uriText, QTextStream& err, const std::function<int(sp::Database&)>& body)
{
    // Parsing and opening both sit inside the try, so a malformed URI is reported with status 1 as
    // well. The body's own return value is passed through, and exceptions it throws are caught
    // here too.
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
    // Only parsing is guarded here; the URI text is parsed again inside withDatabase.
    try {
        const sp::DbUri uri = sp::DbUri::parse(uriText);
        // Only SQLite files are checked; whether a server database exists is left to the open.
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

// Status 2 marks a malformed command line, apart from the 1 used for database failures.
int usageError(QTextStream& err, const char* usage)
{
    err << "usage: suanpan-cli " << usage << '\n';
    return 2;
}

const char* kInitUsage =
    "init URI [--demo] [--force] [--app-login NAME [--app-password TEXT]]\n"
    "                                create and seed an account database (on a PostgreSQL server the\n"
    "                                database is created when missing; URI then names an administrator);\n"
    "                                an older one is upgraded, a current one left alone; --force drops\n"
    "                                what is there and starts over; --app-login creates or updates the\n"
    "                                server login the stations use, with the password typed at the\n"
    "                                stations (made up and printed when not given)";
const char* kUpgradeUsage =
    "upgrade URI                     bring an older account database to the current schema";
const char* kCallUsage = "call URI PROC [@Name=value ...] run a procedure; prints output parameters and rows";
const char* kQueryUsage = "query URI SQL                   run a statement; prints rows with a header line";

// A server role name as the stations' connection dialog takes it: no quoting needed anywhere.
bool plainName(const QString& name)
{
    // The first character must be a letter or underscore and the whole name at most 63 characters;
    // "station_1" matches, "1st" and "app-user" do not. The pattern is static, so it is compiled
    // once.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

// Names go quoted: the stations connect with the name exactly as written,
// which an unquoted name (folded to lower case) would not match.
QString quoted(const QString& name)
{
    QString n = name;
    // Embedded double quotes are doubled, so ab"c becomes "ab""c"; the copy is needed because
    // replace changes the string in place.
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString madeUpPassword()
{
    // Letters and digits that cannot be mistaken for each other when read out.
    static const char kChars[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    // Twelve characters are drawn from the table; sizeof counts the terminating NUL, hence the
    // minus one, so bounded never picks it.
    for (int i = 0; i < 12; ++i)
        out += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars) - 1)]);
    return out;
}

// On a PostgreSQL server: creates the database when it is missing, asking
// the server's maintenance database. True when it was created.
bool ensureDatabase(const sp::DbUri& uri, const QString& owner, QTextStream& out)
{
    // The maintenance database is opened because the account database may not exist yet.
    sp::Database maint;
    try {
        maint.open(uri.withDatabase(QStringLiteral("postgres")));
    } catch (const sp::DbError&) {
        // No way in to the maintenance database: the account database is
        // simply opened (and its absence reported by the server).
        return false;
    }
    // If the database already exists nothing is created and false is returned.
    if (maint.hasRows(QStringLiteral("select 1 from pg_database where datname = ?"), {uri.database}))
        return false;
    // The database is built from template0 with UTF8 encoding; the owner clause is added only when
    // a login was given. Both names go through quoted, so the database name keeps its case.
    maint.exec(QStringLiteral("create database %1 encoding 'UTF8' template template0%2")
                   .arg(quoted(uri.database),
                        owner.isEmpty() ? QString() : QStringLiteral(" owner ") + quoted(owner)));
    out << QStringLiteral("已创建数据库 %1").arg(uri.database) << '\n';
    return true;
}

// The stations' login: created or given the password, with the stored form
// of the password the stations type.
void ensureAppRole(const sp::DbUri& uri, const QString& name, const QString& typed, QTextStream& out)
{
    // Roles belong to the whole server, so any database will do: the maintenance database is tried
    // first, then the account database itself.
    sp::Database admin;
    try {
        admin.open(uri.withDatabase(QStringLiteral("postgres")));
    } catch (const sp::DbError&) {
        // If this open fails too, the DbError reaches the handler in runInit and the command ends
        // with status 1.
        admin.open(uri);
    }
    const bool exists = admin.hasRows(QStringLiteral("select 1 from pg_roles where rolname = ?"), {name});
    // The stored form from stationPasswordForm goes in the parameter list, not the typed text, and
    // it is not formatted into the statement; "alter" or "create" is chosen by the lookup just
    // before.
    admin.exec(QStringLiteral("%1 role %2 login password ?")
                   .arg(exists ? QStringLiteral("alter") : QStringLiteral("create"), quoted(name)),
               {sp::stationPasswordForm(typed)});
    out << (exists ? QStringLiteral("已更新登录角色 %1 的口令").arg(name)
                   : QStringLiteral("已创建登录角色 %1").arg(name))
        << '\n';
}

// What the stations' login needs: connect, temporary tables, the tables and
// sequences of the account database, and those that upgrades add later.
void grantAppRole(sp::Database& db, const QString& login)
{
    // The login is quoted once and used by every grant. runInit calls this only after the schema
    // is in place, so the grants on existing tables, sequences and functions cover what init or
    // upgrade has just made.
    const QString name = quoted(login);
    db.exec(
        QStringLiteral("grant connect, temporary on database %1 to %2").arg(quoted(db.uri().database), name));
    db.exec(QStringLiteral("grant usage, create on schema public to %1").arg(name));
    db.exec(QStringLiteral("grant all on all tables in schema public to %1").arg(name));
    db.exec(QStringLiteral("grant all on all sequences in schema public to %1").arg(name));
    db.exec(QStringLiteral("grant execute on all functions in schema public to %1").arg(name));
    // In PostgreSQL, default privileges without FOR ROLE apply to objects that the role running
    // this statement creates later.
    db.exec(QStringLiteral("alter default privileges in schema public grant all on tables to %1").arg(name));
    db.exec(
        QStringLiteral("alter default privileges in schema public grant all on sequences to %1").arg(name));
}

// Prints what the operator enters at each station; host, port and database come from the URI, and
// madeUp adds a note to write down the generated password.
void printStationSettings(QTextStream& out, const sp::DbUri& uri, const QString& name, const QString& typed,
                          bool madeUp)
{
    out << "\n"
        << QStringLiteral("在每台工作站的“数据库连接设置”中填写:") << "\n"
        << QStringLiteral("  数据库类型  PostgreSQL") << "\n"
        << QStringLiteral("  服务器      %1").arg(uri.host) << "\n"
        << QStringLiteral("  端口        %1").arg(uri.port) << "\n"
        << QStringLiteral("  帐套数据库  %1").arg(uri.database) << "\n"
        << QStringLiteral("  登录名      %1").arg(name) << "\n"
        << QStringLiteral("  密码        %1%2")
               .arg(typed, madeUp ? QStringLiteral("  (本命令生成，请记下)") : QString())
        << "\n"
        << QStringLiteral("工作站把这个密码换成存储形式发给服务器；角色 %1 的服务器口令已设为这个存储形式，"
                          "所以在工作站上输入上面的密码即可，不要输入存储形式。")
               .arg(name)
        << "\n";
}

// The steps run in this order: parse the arguments, create or update the login, create the server
// database, build or upgrade the schema, then grant and print the station settings.
int runInit(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString uriText;
    bool demo = false;
    bool force = false;
    QString appLogin;
    QString appPassword;
    bool passwordGiven = false;
    // Options come in any order. The first word without "--" is the URI; a second such word, an
    // unknown option, or --app-login or --app-password without a following value is a usage error.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--force"))
            force = true;
        else if (a == QLatin1String("--app-login") && i + 1 < args.size())
            appLogin = args.at(++i);
        else if (a == QLatin1String("--app-password") && i + 1 < args.size()) {
            // The password is trimmed, so one made only of spaces becomes empty and is refused
            // below.
            appPassword = args.at(++i).trimmed();
            passwordGiven = true;
        } else if (uriText.isEmpty() && !a.startsWith(QLatin1String("--")))
            uriText = a;
        else
            return usageError(err, kInitUsage);
    }
    // A password given without a login is a usage error.
    if (uriText.isEmpty() || (passwordGiven && appLogin.isEmpty()))
        return usageError(err, kInitUsage);
    if (passwordGiven && appPassword.isEmpty()) {
        err << "suanpan-cli: " << QStringLiteral("工作站的密码不能为空") << '\n';
        return 2;
    }
    try {
        const sp::DbUri uri = sp::DbUri::parse(uriText);
        if (!appLogin.isEmpty()) {
            if (uri.backend != sp::Backend::PostgreSQL) {
                err << "suanpan-cli: " << QStringLiteral("--app-login 只用于 PostgreSQL 服务器") << '\n';
                return 2;
            }
            if (!plainName(appLogin)) {
                err << "suanpan-cli: " << QStringLiteral("登录名只能由字母、数字和下划线组成，且不以数字开头")
                    << '\n';
                return 2;
            }
            // Without --app-password a twelve-character password is made up; it is printed later
            // with a note to write it down.
            if (!passwordGiven)
                appPassword = madeUpPassword();
            // The role is made before the database, so ensureDatabase can name it as owner.
            ensureAppRole(uri, appLogin, appPassword, out);
        }
        bool created = false;
        // Only a database on a PostgreSQL server is created here; for SQLite, created stays false.
        if (uri.backend == sp::Backend::PostgreSQL)
            created = ensureDatabase(uri, appLogin, out);
        sp::Database db;
        db.open(uri);
        // The tables of a new database belong to the stations' login, so
        // that a station running a newer program can upgrade them.
        bool asApp = false;
        // Only a database created in this run switches to the login's role, so an existing
        // database keeps its current owners. If set role fails, the schema is built as the
        // administrator.
        if (!appLogin.isEmpty() && created) {
            try {
                db.exec(QStringLiteral("set role %1").arg(quoted(appLogin)));
                asApp = true;
            } catch (const sp::DbError&) {
                asApp = false;
            }
        }
        // An account database of an older version is brought forward in place
        // (nothing is lost); a current one is left as it is; any other
        // non-empty database needs --force.
        const int stored = sp::accountdb::storedVersion(db);
        const int current = sp::accountdb::schemaVersion();
        if (!force && stored == current) {
            out << QStringLiteral("帐套数据库已是最新版本 (%1)，没有做任何修改。").arg(current) << '\n';
        } else if (!force && stored > 0) {
            sp::accountdb::upgrade(db);
            out << "schema version " << stored << " -> " << sp::accountdb::storedVersion(db) << '\n';
        } else {
            sp::accountdb::initialize(db, demo, force);
            out << "account database initialised, schema version " << current
                << (demo ? " (with demo data)" : "") << '\n';
        }
        if (!appLogin.isEmpty()) {
            // The role is reset first, so the grants run as the administrator in the URI, and the
            // default privileges then cover objects that the administrator creates later.
            if (asApp)
                db.exec(QStringLiteral("reset role"));
            grantAppRole(db, appLogin);
            printStationSettings(out, uri, appLogin, appPassword, !passwordGiven);
        }
        return 0;
    } catch (const sp::DbError& e) {
        err << "suanpan-cli: " << e.message() << '\n';
        return 1;
    } catch (const std::exception& e) {
        err << "suanpan-cli: " << e.what() << '\n';
        return 1;
    }
}

// Exactly one argument, the URI, is accepted.
int runUpgrade(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() != 1)
        return usageError(err, kUpgradeUsage);
    return withExistingDatabase(args.first(), err, [&](sp::Database& db) {
        const int before = sp::accountdb::storedVersion(db);
        // Version 0 means there is no schema at all, so upgrade refuses and points to init.
        if (before == 0) {
            err << "suanpan-cli: the database is empty; use init\n";
            return 1;
        }
        sp::accountdb::upgrade(db);
        // The version is read again after the upgrade for the report, e.g. "schema version 3 ->
        // 5".
        out << "schema version " << before << " -> " << sp::accountdb::storedVersion(db) << '\n';
        return 0;
    });
}

int runCall(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() < 2)
        return usageError(err, kCallUsage);
    QVariantMap params;
    // Each parameter must be name=value with a non-empty name. "@Id=7" and "Id=7" both set @Id,
    // while "=7" or "Id" is a usage error. The value is everything after the first '=', so
    // "@Note=a=b" gives "a=b", and a repeated name keeps its last value.
    for (const QString& a : args.mid(2)) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return usageError(err, kCallUsage);
        QString name = a.left(eq);
        if (!name.startsWith(QLatin1Char('@')))
            name.prepend(QLatin1Char('@'));
        // Values are passed as strings; any conversion is left to callProcedure.
        params.insert(name, a.mid(eq + 1));
    }
    return withExistingDatabase(args.at(0), err, [&](sp::Database& db) {
        const sp::accountdb::ProcResult r = sp::accountdb::callProcedure(db, args.at(1), params);
        // Output parameters are printed first, one name, tab, value line each, escaped like the
        // row cells.
        for (auto it = r.outputs.cbegin(); it != r.outputs.cend(); ++it)
            out << it.key() << '\t' << cell(it.value()) << '\n';
        if (!r.columns.isEmpty()) {
            // The blank line is written only when both output parameters and a result set exist.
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
        // The statement runs exactly as typed, with no bound values.
        QSqlQuery q = db.exec(args.at(1));
        const QSqlRecord rec = q.record();
        // No columns means the statement returned no result set, as with an update; Qt reports -1
        // as the affected count when the driver cannot tell.
        if (rec.count() == 0) {
            out << q.numRowsAffected() << " row(s) affected\n";
            return 0;
        }
        QStringList header;
        for (int i = 0; i < rec.count(); ++i)
            header << rec.fieldName(i);
        out << header.join(QLatin1Char('\t')) << '\n';
        // The column count is taken from the record once, and each row is escaped by writeRow
        // under the header line.
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < rec.count(); ++i)
                row << q.value(i);
            writeRow(out, row);
        }
        return 0;
    });
}

const char* kUnlockUsage =
    "unlock URI LOGIN                lift the sign-in lock-out of a login after repeated wrong "
    "passwords";

int runUnlock(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // Exactly the URI and the login are accepted.
    if (args.size() != 2)
        return usageError(err, kUnlockUsage);
    return withExistingDatabase(args.at(0), err, [&](sp::Database& db) {
        const QString login = args.at(1);
        // The login is checked against BasEmployee.fCode first, so a typo is reported as an
        // unknown user rather than as "not locked".
        if (!db.hasRows(QStringLiteral("select 1 from BasEmployee where fCode = ?"), {login})) {
            err << "suanpan-cli: " << QStringLiteral("没有登录名为 %1 的用户").arg(login) << '\n';
            return 1;
        }
        // lift's result chooses the message: true prints that the lock-out was lifted, false that
        // the login was not locked.
        if (sp::loginguard::lift(db, login, QStringLiteral("suanpan-cli")))
            out << QStringLiteral("已解除 %1 的登录锁定").arg(login) << '\n';
        else
            out << QStringLiteral("%1 没有被锁定").arg(login) << '\n';
        return 0;
    });
}

// These static objects register the commands when the program starts; none gives actions, so each
// answers for every first argument under its name.
const CliRegistrar unlockCommand({QStringLiteral("unlock"), QString::fromLatin1(kUnlockUsage), runUnlock});
const CliRegistrar initCommand({QStringLiteral("init"), QString::fromLatin1(kInitUsage), runInit});
const CliRegistrar upgradeCommand({QStringLiteral("upgrade"), QString::fromLatin1(kUpgradeUsage),
                                   runUpgrade});
const CliRegistrar callCommand({QStringLiteral("call"), QString::fromLatin1(kCallUsage), runCall});
const CliRegistrar queryCommand({QStringLiteral("query"), QString::fromLatin1(kQueryUsage), runQuery});

} // namespace
