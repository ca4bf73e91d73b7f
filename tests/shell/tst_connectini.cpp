#include "platform/GbkCodec.h"
#include "shell/CommonFun.h"
#include "shell/ConnectIni.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "shell/Startup.h"
#include "shell/SysDataConnect.h"

#include <QComboBox>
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
    QTest::newRow("windows authentication") << true << true;
    QTest::newRow("cancel writes nothing") << false << false;
}

void TestConnectIni::connectionDialogWrites()
{
    QFETCH(bool, windows);
    QFETCH(bool, ok);
    QTemporaryDir home;
    setInstallDir(home.path());
    TfrmSysDataConnect dlg;
    dlg.show();
    auto* type = dlg.findChild<QComboBox*>(QStringLiteral("cboDbType"));
    auto* server = dlg.findChild<QComboBox*>(QStringLiteral("cboServer"));
    auto* user = dlg.findChild<QLineEdit*>(QStringLiteral("edtUser"));
    auto* password = dlg.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
    QVERIFY(type && server && user && password);
    QCOMPARE(user->text(), QStringLiteral("sa"));
    QVERIFY(dlg.findChild<QRadioButton*>(QStringLiteral("rbtSqlserver"))->isChecked());
    QCOMPARE(server->currentText(), GetComputerNameText().toUpper());
    type->setCurrentText(QStringLiteral("PostgreSQL"));
    server->setEditText(QStringLiteral("  db1  "));
    password->setText(QStringLiteral(" pw "));
    if (windows) {
        dlg.findChild<QRadioButton*>(QStringLiteral("rbtWindows"))->click();
        QVERIFY(!user->isEnabled());
        QVERIFY(!password->isEnabled());
    }
    QTest::mouseClick(dlg.findChild<QPushButton*>(ok ? QStringLiteral("btnOK") : QStringLiteral("btnCancel")),
                      Qt::LeftButton);
    QCOMPARE(dlg.result(), int(ok ? QDialog::Accepted : QDialog::Rejected));
    if (!ok) {
        QVERIFY(!QFile::exists(connectIniPath()));
        return;
    }
    QCOMPARE(modeOf(connectIniPath()), 0600);
    IniFile ini;
    QVERIFY(ini.load(connectIniPath()));
    QVERIFY(!ini.contains(QStringLiteral("default"), QStringLiteral("主数据库")));
    const ConnectSettings s = readConnectIni(connectIniPath());
    QCOMPARE(s.server, QStringLiteral("db1"));
    QCOMPARE(s.systemDb, QStringLiteral("Tamsel"));
    QCOMPARE(s.dbType, QStringLiteral("PostgreSQL"));
    QCOMPARE(s.connectMode, windows ? QStringLiteral("Windows") : QStringLiteral("SQLServer"));
    QCOMPARE(s.loginName, QStringLiteral("sa"));
    QCOMPARE(s.password, EncryptText(QStringLiteral("pw"), 2938)); // trimmed, scrambled
}

QTEST_MAIN(TestConnectIni)
#include "tst_connectini.moc"
