/*
 * Runs the database command-line tool as a separate process through runCli, and checks its exit
 * status, stdout and stderr. init creates an account database, with demo data or not. It leaves a
 * current database alone, starts over with --force and upgrades an older one. query prints a
 * header and tab-separated rows, and call runs a stored procedure with named parameters. Further
 * tests check that failures write only to stderr, that a missing SQLite file is not created, and
 * that a malformed PostgreSQL address never echoes its password. On PostgreSQL, init also creates
 * the database and a login role that a station can connect with.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/Password.h"
#include "platform/Database.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;

// Some slots run once per configured backend through their _data functions. The rest run once.
class TestDbCli : public QObject {
    Q_OBJECT
private slots:
    void initQueryCall_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void initQueryCall();
    void errorsGoToStderr_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void errorsGoToStderr();
    void missingFileIsNotCreated();
    void stderrCarriesOnlyOwnMessages();
    void malformedAddressHidesPassword_data();
    void malformedAddressHidesPassword();
    void initCreatesDatabaseAndStationLogin();
};

namespace {

using Run = test::CliRun;

} // namespace

void TestDbCli::initQueryCall()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    const QString uri = scratch.uriText();

    // --demo loads sample rows, which the later BasItem count relies on.
    Run r = test::runCli({QStringLiteral("init"), uri, QStringLiteral("--demo")});
    QVERIFY2(r.status == 0, qPrintable(r.err));

    r = test::runCli({QStringLiteral("query"), uri, QStringLiteral("select count(*) as n from admFunction")});
    QCOMPARE(r.status, 0);
    // The output is one header line followed by one line per row, so a single count gives exactly
    // two lines.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).toLower(), QStringLiteral("n"));
    QVERIFY(lines.at(1).toInt() > 40);

    // Tab-separated rows with a header; a tab inside a value cannot split the row.
    r = test::runCli({QStringLiteral("query"), uri,
                      QStringLiteral("select fCode, fName, 'a' || char_tab as t from BasEmployee, "
                                     "(select '\t' as char_tab) x where fCode = 'Admin'")});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).at(1), QStringLiteral("Admin\t系统管理员\ta\\t"));

    // The procedure's output parameter is printed as its name, a tab and its value.
    r = test::runCli({QStringLiteral("call"), uri, QStringLiteral("spGetBillNo"),
                      QStringLiteral("@MasterTable=PurOrderMas"), QStringLiteral("@yyMM=2605")});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QStringLiteral("@NewBillNo\tCG26050001\n"));
    // A procedure name in lower case and parameters without the @ are still accepted. The number
    // goes up to 0002, which shows the first call's counter was stored.
    r = test::runCli({QStringLiteral("call"), uri, QStringLiteral("spgetbillno"),
                      QStringLiteral("MasterTable=PurOrderMas"), QStringLiteral("yyMM=2605")});
    QCOMPARE(r.out, QStringLiteral("@NewBillNo\tCG26050002\n"));

    // A procedure that returns rows prints them the way query does, with a header line first.
    r = test::runCli(
        {QStringLiteral("call"), uri, QStringLiteral("pGetUsersAffiliated"), QStringLiteral("@UserID=1")});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.toLower(), QStringLiteral("fuserid\n1\n"));

    r = test::runCli({QStringLiteral("upgrade"), uri});
    QCOMPARE(r.status, 0);

    // A second init finds the database current and leaves it; with --force it starts over.
    r = test::runCli({QStringLiteral("init"), uri});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("已是最新版本")), qPrintable(r.out));
    r = test::runCli({QStringLiteral("query"), uri, QStringLiteral("select count(*) from BasItem")});
    QVERIFY(r.out.split('\n', Qt::SkipEmptyParts).at(1).toInt() > 0);
    // After --force, BasItem is empty, because this init was run without --demo.
    r = test::runCli({QStringLiteral("init"), uri, QStringLiteral("--force")});
    QCOMPARE(r.status, 0);
    r = test::runCli({QStringLiteral("query"), uri, QStringLiteral("select count(*) from BasItem")});
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).at(1), QStringLiteral("0"));

    // init on an account database of an older version upgrades it in place.
    QCOMPARE(test::runCli(
                 {QStringLiteral("query"), uri, QStringLiteral("update admSchemaVersion set fVersion = 1")})
                 .status,
             0);
    QCOMPARE(test::runCli({QStringLiteral("query"), uri,
                           QStringLiteral("delete from admBillType where fForm = 'frmPurOrder'")})
                 .status,
             0);
    r = test::runCli({QStringLiteral("init"), uri});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("-> ")));
    r = test::runCli({QStringLiteral("query"), uri,
                      QStringLiteral("select count(*) from admBillType where fForm = 'frmPurOrder'")});
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).at(1), QStringLiteral("1"));
}

void TestDbCli::errorsGoToStderr()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    const QString uri = scratch.uriText();
    QCOMPARE(test::runCli({QStringLiteral("init"), uri}).status, 0);
    // The cases are an unknown table, an unknown procedure, a bad parameter value, an unsupported
    // address scheme, init with no address, and a parameter with no '='.
    const QList<QStringList> failing = {
        {QStringLiteral("query"), uri, QStringLiteral("select * from NoSuchTable")},
        {QStringLiteral("call"), uri, QStringLiteral("spNothing")},
        {QStringLiteral("call"), uri, QStringLiteral("spGetBillNo"), QStringLiteral("@MasterTable=Nope"),
         QStringLiteral("@yyMM=2605")},
        {QStringLiteral("query"), QStringLiteral("mysql://x"), QStringLiteral("select 1")},
        {QStringLiteral("init")},
        {QStringLiteral("call"), uri, QStringLiteral("spGetBillNo"), QStringLiteral("novalue")},
    };
    for (const QStringList& args : failing) {
        const Run r = test::runCli(args);
        // Any status above zero counts as a failure. The message must go to stderr, and stdout
        // must stay empty.
        QVERIFY2(r.status > 0, qPrintable(args.join(' ')));
        QVERIFY2(!r.err.trimmed().isEmpty(), qPrintable(args.join(' ')));
        QVERIFY2(r.out.isEmpty(), qPrintable(args.join(' ')));
    }
    const Run r = test::runCli({QStringLiteral("call"), uri, QStringLiteral("spNothing")});
    QVERIFY(r.err.contains(QStringLiteral("存储过程不存在: spNothing")));
}

void TestDbCli::missingFileIsNotCreated()
{
    // A mistyped path must not leave an empty account database behind; only
    // init brings a new file into being.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nope.db"));
    const QString uri = QStringLiteral("sqlite:") + path;
    const QList<QStringList> refused = {
        {QStringLiteral("query"), uri, QStringLiteral("select 1")},
        {QStringLiteral("call"), uri, QStringLiteral("spSysInitialize")},
        {QStringLiteral("upgrade"), uri},
    };
    // Each command that only opens the database fails with status 1 and leaves no file at the
    // path.
    for (const QStringList& args : refused) {
        const Run r = test::runCli(args);
        QVERIFY2(r.status == 1, qPrintable(args.join(' ') + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("帐套文件不存在")), qPrintable(r.err));
        QVERIFY2(!QFile::exists(path), qPrintable(args.join(' ')));
    }
    QCOMPARE(test::runCli({QStringLiteral("init"), uri}).status, 0);
    QVERIFY(QFile::exists(path));
    // Once init has created the file, the same query is accepted.
    QCOMPARE(test::runCli({QStringLiteral("query"), uri, QStringLiteral("select 1 as one")}).status, 0);
}

void TestDbCli::malformedAddressHidesPassword_data()
{
    // secret is the tail of the password that a split at the wrong '@', '/' or ':' would treat as
    // the host or the database.
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("secret");
    QTest::newRow("@ in the password")
        << QStringLiteral("postgresql://admin:se@cr3t@127.0.0.1:5432/acct") << QStringLiteral("cr3t");
    QTest::newRow("/ in the password")
        << QStringLiteral("postgresql://admin:pa/ss99@127.0.0.1/acct") << QStringLiteral("ss99");
    QTest::newRow(": and @ in the password")
        << QStringLiteral("postgres://admin:a:b@c9@host/acct") << QStringLiteral("c9");
}

// A password typed with characters that break the address is never echoed,
// not even the part that the wrong split would take for host or database.
void TestDbCli::malformedAddressHidesPassword()
{
    QFETCH(QString, uri);
    QFETCH(QString, secret);
    // query needs a statement after the address. init and upgrade need nothing more.
    for (const char* cmd : {"init", "upgrade", "query"}) {
        QStringList args{QString::fromLatin1(cmd), uri};
        if (qstrcmp(cmd, "query") == 0)
            args << QStringLiteral("select 1");
        const Run r = test::runCli(args);
        QVERIFY2(r.status > 0, cmd);
        QVERIFY2(r.err.contains(QStringLiteral("格式不正确")), qPrintable(r.err));
        QVERIFY2(!r.err.contains(secret) && !r.out.contains(secret), qPrintable(r.err));
    }
}

// init with an administrator's address on a server without the database:
// the database and the stations' login are made, and a station connects
// with the password typed in its connection dialog.
void TestDbCli::initCreatesDatabaseAndStationLogin()
{
    // This test needs an administrator address for a PostgreSQL server and is skipped without one.
    if (!test::backends().contains(QStringLiteral("postgresql")))
        QSKIP("needs SUANPAN_TEST_PG_URI");
    const DbUri admin = DbUri::parse(qEnvironmentVariable("SUANPAN_TEST_PG_URI"));
    // The database and role names carry the process id, so concurrent runs cannot collide.
    const QString dbName = QStringLiteral("sp_t_init_%1").arg(QCoreApplication::applicationPid());
    const QString role = QStringLiteral("Station_%1").arg(QCoreApplication::applicationPid());
    // Connects with the administrator's address and drops the test database, forcing off any open
    // sessions, and then the role. It runs both before the test and after it.
    auto dropAll = [&] {
        Database db;
        db.open(admin);
        db.exec(QStringLiteral("drop database if exists %1 with (force)").arg(dbName));
        db.exec(QStringLiteral("drop role if exists \"%1\"").arg(role));
    };
    dropAll();
    const QString uri = admin.withDatabase(dbName).toString(true);
    // --app-login and --app-password name the stations' login role and the password typed for it.
    Run r =
        test::runCli({QStringLiteral("init"), uri, QStringLiteral("--demo"), QStringLiteral("--app-login"),
                      role, QStringLiteral("--app-password"), QStringLiteral("Zhan-7")});
    QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
    QVERIFY2(r.out.contains(QStringLiteral("已创建数据库 %1").arg(dbName)), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("已创建登录角色 %1").arg(role)), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("密码        Zhan-7")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("帐套数据库  %1").arg(dbName)), qPrintable(r.out));

    // The station: what its connection dialog stores and sends.
    DbUri station = admin.withDatabase(dbName);
    station.user = role;
    // The typed password is given with spaces around it, yet the connection succeeds. The
    // station's stored form of " Zhan-7 " must therefore match what init set for the text passed
    // to --app-password.
    station.password = stationPasswordForm(QStringLiteral(" Zhan-7 "));
    {
        Database db;
        db.open(station);
        QCOMPARE(accountdb::storedVersion(db), accountdb::schemaVersion());
        QVERIFY(db.scalar(QStringLiteral("select count(*) from BasItem")).toInt() > 0);
        // What the program does as it works: writes, temporary tables, and
        // (as owner of the tables) a later upgrade's changes.
        db.exec(QStringLiteral("insert into admLog (fUserName, fDescription) values ('x', 'y')"));
        db.exec(QStringLiteral("create temporary table if not exists TempUser (fUserID integer not null)"));
        db.exec(QStringLiteral("alter table admLog add column fProbe integer"));
    }
    // The typed text itself is not the server password.
    {
        // Sending the typed text as it is, without converting it to the station form, must be
        // rejected by the server.
        DbUri wrong = station;
        wrong.password = QStringLiteral("Zhan-7");
        Database db;
        QVERIFY_THROWS_EXCEPTION(DbError, db.open(wrong));
    }

    // Again: the database is current, the login's password is set anew.
    r = test::runCli({QStringLiteral("init"), uri, QStringLiteral("--app-login"), role});
    QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
    QVERIFY2(r.out.contains(QStringLiteral("已是最新版本")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("已更新登录角色")), qPrintable(r.out));
    // The password is read from the text after the label, up to the next space. It must be at
    // least ten characters long.
    const QString made =
        r.out.section(QStringLiteral("密码        "), 1).section(QLatin1Char(' '), 0, 0).trimmed();
    QVERIFY2(made.size() >= 10, qPrintable(r.out));
    station.password = stationPasswordForm(made);
    {
        Database db;
        // The new password connects, and the row written earlier by the station is still there.
        db.open(station);
        QVERIFY(db.scalar(QStringLiteral("select count(*) from admLog where fDescription = 'y'")).toInt() ==
                1);
    }
    dropAll();
}

QTEST_GUILESS_MAIN(TestDbCli)
#include "tst_dbcli.moc"

// Run from a service or a root shell (no XDG_RUNTIME_DIR, no display), the
// tool writes nothing to stderr but its own messages.
void TestDbCli::stderrCarriesOnlyOwnMessages()
{
    QTemporaryDir dir;
    // The environment is copied with the runtime directory and display variables removed, the way
    // it looks when the tool runs from a service or a root shell.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    const QString uri = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("a.db"));
    // init, query and version must each leave stderr completely empty.
    Run r = test::runCli({QStringLiteral("init"), uri}, env);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QString());
    r = test::runCli({QStringLiteral("query"), uri, QStringLiteral("select count(*) as n from admFunction")},
                     env);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QString());
    r = test::runCli({QStringLiteral("version")}, env);
    QCOMPARE(r.err, QString());
}
