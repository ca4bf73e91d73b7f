#include "accountdb/AccountDb.h"
#include "accountdb/Password.h"
#include "platform/Database.h"
#include "platform/DialogHost.h"
#include "platform/GbkCodec.h"
#include "shell/CommonFun.h"
#include "shell/ConnectIni.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "shell/Login.h"
#include "shell/Session.h"
#include "shell/Startup.h"
#include "shell/SysDataConnect.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace sp;

namespace {
// The mode bits as the operating system keeps them.
int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 0777);
}
} // namespace

class TestConnectIni : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void readsEitherEncoding_data();
    void readsEitherEncoding();
    void writtenForOwnerOnlyAndKeepsOtherKeys();
    void accountAddress_data();
    void accountAddress();
    void demoIniPointsToDemoDb();
    void encryptText_data();
    void encryptText();
    void connectionDialogWrites_data();
    void connectionDialogWrites();
    void connectionDialogTests();
    void loginSaysWhyListIsEmpty();

private:
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

void TestConnectIni::readsEitherEncoding_data()
{
    QTest::addColumn<bool>("gbk");
    QTest::newRow("gbk") << true;
    QTest::newRow("utf8") << false;
}

void TestConnectIni::readsEitherEncoding()
{
    QFETCH(bool, gbk);
    const QString text =
        QStringLiteral("[default]\r\n主数据库=帐套一\r\n服务器=dbhost\\inst\r\n系统数据=Tamsel\r\n"
                       "连接方式=SQLServer\r\n登录名=王小明\r\n密码=FDGH\r\n备份路径=D:\\备份\r\n");
    const QString path = writeBytes(gbk ? QStringLiteral("gbk.ini") : QStringLiteral("utf8.ini"),
                                    gbk ? toGbk(text) : text.toUtf8());
    const ConnectSettings s = readConnectIni(path);
    QCOMPARE(s.accountDb, QStringLiteral("帐套一"));
    QCOMPARE(s.server, QStringLiteral("dbhost\\inst"));
    QCOMPARE(s.systemDb, QStringLiteral("Tamsel"));
    QCOMPARE(s.connectMode, QStringLiteral("SQLServer"));
    QCOMPARE(s.loginName, QStringLiteral("王小明"));
    QCOMPARE(s.password, QStringLiteral("FDGH"));
    QCOMPARE(s.backupPath, QStringLiteral("D:\\备份"));
    QVERIFY(s.dbType.isEmpty());
    IniFile ini;
    QVERIFY(ini.load(path));
    QCOMPARE(ini.wasGbk(), gbk);
}

void TestConnectIni::writtenForOwnerOnlyAndKeepsOtherKeys()
{
    const QString path =
        writeBytes(QStringLiteral("keep.ini"),
                   toGbk(QStringLiteral("[default]\n主数据库=acct\n备份路径=/srv/backup\n")));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ConnectSettings s;
    s.dbType = QStringLiteral("PostgreSQL");
    s.server = QStringLiteral("db1");
    s.port = QStringLiteral("5433");
    s.systemDb = QStringLiteral("Tamsel");
    s.connectMode = QStringLiteral("SQLServer");
    s.loginName = QStringLiteral("sa");
    s.password = EncryptText(QStringLiteral("pw"), 2938);
    QVERIFY(writeConnectIni(path, s));
    QCOMPARE(modeOf(path), 0600);
    const ConnectSettings back = readConnectIni(path);
    QCOMPARE(back.accountDb, QStringLiteral("acct")); // not the dialog's to write
    QCOMPARE(back.backupPath, QStringLiteral("/srv/backup"));
    QCOMPARE(back.server, QStringLiteral("db1"));
    QCOMPARE(back.port, QStringLiteral("5433"));
    QCOMPARE(back.password, s.password);
    QCOMPARE(back.dbType, QStringLiteral("PostgreSQL"));

    const QString fresh = m_dir.filePath(QStringLiteral("fresh.ini"));
    QVERIFY(writeConnectIni(fresh, s));
    QCOMPARE(modeOf(fresh), 0600);
    QVERIFY(readConnectIni(fresh).accountDb.isEmpty());
}

void TestConnectIni::accountAddress_data()
{
    QTest::addColumn<QString>("dbType");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("accountDb");
    QTest::addColumn<QString>("expected"); // "" = no connection attempted
    QTest::newRow("sql login sends the scrambled password as stored") << "PostgreSQL"
                                                                      << "db1\\inst"
                                                                      << "5433"
                                                                      << "SQLServer"
                                                                      << "acct"
                                                                      << "postgresql://sa:BCDE@db1:5433/acct";
    QTest::newRow("windows mode sends no login and no password") << "PostgreSQL"
                                                                 << "db1"
                                                                 << ""
                                                                 << "Windows"
                                                                 << "acct"
                                                                 << "postgresql://db1:5432/acct";
    QTest::newRow("mode names are case-sensitive") << "PostgreSQL"
                                                   << "db1"
                                                   << ""
                                                   << "windows"
                                                   << "acct"
                                                   << "";
    QTest::newRow("empty mode builds nothing") << "PostgreSQL"
                                               << "db1"
                                               << ""
                                               << ""
                                               << "acct"
                                               << "";
    QTest::newRow("no account database, no connection") << "PostgreSQL"
                                                        << "db1"
                                                        << ""
                                                        << "SQLServer"
                                                        << ""
                                                        << "";
    QTest::newRow("sqlite relative path from the installation dir") << "SQLite"
                                                                    << ""
                                                                    << ""
                                                                    << ""
                                                                    << "demo.db"
                                                                    << "sqlite:/inst/demo.db";
    QTest::newRow("sqlite absolute path") << "SQLite"
                                          << ""
                                          << ""
                                          << "SQLServer"
                                          << "/data/a.db"
                                          << "sqlite:/data/a.db";
    QTest::newRow("no type and no server means sqlite") << ""
                                                        << ""
                                                        << ""
                                                        << ""
                                                        << "x.db"
                                                        << "sqlite:/inst/x.db";
    QTest::newRow("a port that is no port is not replaced by 5432") << "PostgreSQL"
                                                                    << "db1"
                                                                    << "abc99999"
                                                                    << "SQLServer"
                                                                    << "acct"
                                                                    << "";
    QTest::newRow("a port out of range") << "PostgreSQL"
                                         << "db1"
                                         << "70000"
                                         << "SQLServer"
                                         << "acct"
                                         << "";
    QTest::newRow("no type with a server means postgresql") << ""
                                                            << "srv"
                                                            << ""
                                                            << "Windows"
                                                            << "acct"
                                                            << "postgresql://srv:5432/acct";
}

void TestConnectIni::accountAddress()
{
    QFETCH(QString, dbType);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, mode);
    QFETCH(QString, accountDb);
    QFETCH(QString, expected);
    ConnectSettings s;
    s.dbType = dbType;
    s.server = server;
    s.port = port;
    s.connectMode = mode;
    s.accountDb = accountDb;
    s.loginName = QStringLiteral("sa");
    s.password = QStringLiteral("BCDE");
    const std::optional<DbUri> uri = accountUri(s, QStringLiteral("/inst"));
    if (expected.isEmpty()) {
        QVERIFY(!uri);
        return;
    }
    QVERIFY(uri);
    QCOMPARE(uri->toString(true), expected);
    if (mode == QLatin1String("Windows")) {
        QVERIFY(uri->user.isEmpty());
        QVERIFY(uri->password.isEmpty());
    }
}

void TestConnectIni::demoIniPointsToDemoDb()
{
    QTemporaryDir home;
    setInstallDir(home.path());
    QVERIFY(ensureDemoConnectIni());
    QVERIFY(!ensureDemoConnectIni()); // an existing file is left alone
    const ConnectSettings s = readConnectIni(connectIniPath());
    const auto uri = accountUri(s, installDir());
    QVERIFY(uri);
    QCOMPARE(uri->backend, Backend::SQLite);
    QCOMPARE(uri->path, home.filePath(QStringLiteral("demo.db")));
    QCOMPARE(modeOf(connectIniPath()), 0600);
}

void TestConnectIni::encryptText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one character") << QStringLiteral("a");
    QTest::newRow("word") << QStringLiteral("sa123");
    QTest::newRow("chinese is scrambled byte by byte") << QStringLiteral("密码");
}

void TestConnectIni::encryptText()
{
    QFETCH(QString, text);
    const QString out = EncryptText(text, 2938);
    QCOMPARE(out.size(), toGbk(text).size() * 2);
    for (qsizetype i = 0; i < out.size(); i += 2) {
        QVERIFY2(out.at(i) >= QLatin1Char('A') && out.at(i) <= QLatin1Char('J'), qPrintable(out));
        QVERIFY2(out.at(i + 1) >= QLatin1Char('A') && out.at(i + 1) <= QLatin1Char('Z'), qPrintable(out));
    }
    QCOMPARE(EncryptText(text, 2938), out); // no salt: the same text gives the same form
    if (text == QLatin1String("a"))
        QCOMPARE(out, QStringLiteral("EC")); // 'a' xor (2938 >> 8) = 106 = 4 * 26 + 2
    if (text == QLatin1String("sa123"))
        QCOMPARE(out, QStringLiteral("EQCBEREXHR")); // the key walks on from byte to byte
}

void TestConnectIni::connectionDialogWrites_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<bool>("ok");
    QTest::newRow("server login") << false << true;
    QTest::newRow("password-less authentication") << true << true;
    QTest::newRow("cancel writes nothing") << false << false;
}

// The dialog writes connect.ini whole, the account database included; a
// port that is no port is refused with a message, not replaced.
void TestConnectIni::connectionDialogWrites()
{
    QFETCH(bool, windows);
    QFETCH(bool, ok);
    QTemporaryDir home;
    setInstallDir(home.path());
    RecordingDialogHost host;
    setDialogHost(&host);
    TfrmSysDataConnect dlg;
    dlg.show();
    QVERIFY(!dlg.windowTitle().contains(QStringLiteral("SQL Server")));
    auto* type = dlg.findChild<QComboBox*>(QStringLiteral("cboDbType"));
    auto* server = dlg.findChild<QComboBox*>(QStringLiteral("cboServer"));
    auto* port = dlg.findChild<QLineEdit*>(QStringLiteral("edtPort"));
    auto* database = dlg.findChild<QComboBox*>(QStringLiteral("cboDatabase"));
    auto* user = dlg.findChild<QLineEdit*>(QStringLiteral("edtUser"));
    auto* password = dlg.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
    QVERIFY(type && server && port && database && user && password);
    QVERIFY(dlg.findChild<QLabel*>(QStringLiteral("lblKind"))->text().contains(QStringLiteral("PostgreSQL")));
    QVERIFY(
        dlg.findChild<QLabel*>(QStringLiteral("lblHelp"))->text().contains(QStringLiteral("--app-login")));
    QVERIFY(user->text().isEmpty()); // no "sa" of another server kind
    QVERIFY(dlg.findChild<QRadioButton*>(QStringLiteral("rbtSqlserver"))->isChecked());
    QCOMPARE(server->currentText(), GetComputerNameText().toUpper());
    type->setCurrentText(QStringLiteral("PostgreSQL"));
    server->setEditText(QStringLiteral("  db1  "));
    user->setText(QStringLiteral("station"));
    password->setText(QStringLiteral(" pw "));
    database->setEditText(QStringLiteral("acct"));
    if (windows) {
        dlg.findChild<QRadioButton*>(QStringLiteral("rbtWindows"))->click();
        QVERIFY(!user->isEnabled());
        QVERIFY(!password->isEnabled());
    }
    if (ok) {
        port->setText(QStringLiteral("abc99999"));
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QVERIFY2(host.lastMessage().contains(QStringLiteral("不是有效的端口号")),
                 qPrintable(host.lastMessage()));
        QVERIFY(!QFile::exists(connectIniPath()));
        port->setText(QStringLiteral("5433"));
    }
    QTest::mouseClick(dlg.findChild<QPushButton*>(ok ? QStringLiteral("btnOK") : QStringLiteral("btnCancel")),
                      Qt::LeftButton);
    QCOMPARE(dlg.result(), int(ok ? QDialog::Accepted : QDialog::Rejected));
    setDialogHost(nullptr);
    if (!ok) {
        QVERIFY(!QFile::exists(connectIniPath()));
        return;
    }
    QCOMPARE(modeOf(connectIniPath()), 0600);
    const ConnectSettings s = readConnectIni(connectIniPath());
    QCOMPARE(s.accountDb, QStringLiteral("acct"));
    QCOMPARE(s.server, QStringLiteral("db1"));
    QCOMPARE(s.port, QStringLiteral("5433"));
    QCOMPARE(s.systemDb, QStringLiteral("Tamsel"));
    QCOMPARE(s.dbType, QStringLiteral("PostgreSQL"));
    QCOMPARE(s.connectMode, windows ? QStringLiteral("Windows") : QStringLiteral("SQLServer"));
    QCOMPARE(s.loginName, QStringLiteral("station"));
    QCOMPARE(s.password, EncryptText(QStringLiteral("pw"), 2938)); // trimmed, scrambled
    QCOMPARE(s.password, stationPasswordForm(QStringLiteral("pw")));
    const auto uri = accountUri(s, home.path());
    QVERIFY(uri);
    QCOMPARE(uri->port, 5433);
    QCOMPARE(uri->database, QStringLiteral("acct"));
}

// "测试连接" and "读取列表" against a real server: the server's own answer for
// a wrong password, the list of databases, and success for the right one.
void TestConnectIni::connectionDialogTests()
{
    const QString admin = qEnvironmentVariable("SUANPAN_TEST_PG_URI");
    if (admin.isEmpty())
        QSKIP("needs SUANPAN_TEST_PG_URI");
    test::ScratchDb scratch(QStringLiteral("postgresql"));
    {
        auto db = scratch.connect();
        accountdb::initialize(*db, false);
    }
    const DbUri uri = scratch.uri();
    QTemporaryDir home;
    setInstallDir(home.path());
    TfrmSysDataConnect dlg;
    dlg.show();
    dlg.findChild<QComboBox*>(QStringLiteral("cboServer"))->setEditText(uri.host);
    dlg.findChild<QLineEdit*>(QStringLiteral("edtPort"))->setText(QString::number(uri.port));
    dlg.findChild<QLineEdit*>(QStringLiteral("edtUser"))->setText(uri.user);
    // The test server's role has the typed text as its password; a station's
    // role has the stored form (see suanpan-cli init): this one is refused.
    dlg.findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(uri.password);
    dlg.findChild<QComboBox*>(QStringLiteral("cboDatabase"))->setEditText(uri.database);
    QVERIFY(!dlg.testConnection());
    QVERIFY2(dlg.lastMessage().startsWith(QStringLiteral("连接失败")) && dlg.lastMessage().contains(uri.user),
             qPrintable(dlg.lastMessage()));
    QVERIFY(!dlg.listDatabases());
    QVERIFY2(dlg.lastMessage().contains(QStringLiteral("可直接输入数据库名")), qPrintable(dlg.lastMessage()));

    // A role whose password is the stored form of what is typed.
    Database server;
    server.open(DbUri::parse(admin));
    const QString role = QStringLiteral("sp_dlg_%1").arg(QCoreApplication::applicationPid());
    server.exec(QStringLiteral("drop role if exists %1").arg(role));
    server.exec(QStringLiteral("create role %1 login password ?").arg(role),
                {stationPasswordForm(QStringLiteral("typed"))});
    {
        auto db = scratch.connect();
        db->exec(QStringLiteral("grant all on all tables in schema public to %1").arg(role));
    }
    dlg.findChild<QLineEdit*>(QStringLiteral("edtUser"))->setText(role);
    dlg.findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(QStringLiteral("typed"));
    QVERIFY2(dlg.listDatabases(), qPrintable(dlg.lastMessage()));
    QVERIFY(dlg.findChild<QComboBox*>(QStringLiteral("cboDatabase"))->findText(uri.database) >= 0);
    QVERIFY2(dlg.testConnection(), qPrintable(dlg.lastMessage()));
    QVERIFY2(dlg.lastMessage().contains(QStringLiteral("连接成功")), qPrintable(dlg.lastMessage()));
    // With SUANPAN_CONNECT_SHOT=DIR: the picture of the dialog for the README.
    const QString shots = qEnvironmentVariable("SUANPAN_CONNECT_SHOT");
    if (!shots.isEmpty()) {
        dlg.findChild<QComboBox*>(QStringLiteral("cboServer"))->setEditText(QStringLiteral("192.168.1.10"));
        dlg.adjustSize();
        QVERIFY(dlg.grab().save(shots + QStringLiteral("/connect-dialog.png")));
    }
    dlg.reject();
    {
        auto db = scratch.connect();
        db->exec(QStringLiteral("revoke all on all tables in schema public from %1").arg(role));
    }
    server.exec(QStringLiteral("drop role %1").arg(role));
}

// Cancelling the connection dialog leaves the login dialog saying why its
// list is empty, with the way to set the connection up.
void TestConnectIni::loginSaysWhyListIsEmpty()
{
    QTemporaryDir home;
    setInstallDir(home.path());
    session() = Session{};
    TfrmLogin::Options o;
    o.showConnectDialog = false; // as after 取消
    TfrmLogin dlg(o);
    dlg.show();
    QVERIFY(dlg.emptyReason().contains(QStringLiteral("连接对话框被取消")));
    auto* reason = dlg.findChild<QLabel*>(QStringLiteral("lblReason"));
    QVERIFY(reason && !reason->isHidden());
    QCOMPARE(reason->text(), dlg.emptyReason());
    QVERIFY(dlg.findChild<QPushButton*>(QStringLiteral("btnSetup"))->isVisibleTo(&dlg));
    const QString shots = qEnvironmentVariable("SUANPAN_CONNECT_SHOT");
    if (!shots.isEmpty())
        QVERIFY(dlg.grab().save(shots + QStringLiteral("/login-no-connection.png")));
    dlg.reject();
}

QTEST_MAIN(TestConnectIni)
#include "tst_connectini.moc"
