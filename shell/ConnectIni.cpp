#include "shell/ConnectIni.h"

#include "shell/IniFile.h"
#include "shell/InstallDir.h"

#include <QDir>

namespace sp {

using namespace connectini;

QString connectIniPath()
{
    return installPath(QStringLiteral("connect.ini"));
}

ConnectSettings readConnectIni(const QString& path)
{
    IniFile ini;
    ini.load(path);
    ConnectSettings s;
    s.accountDb = ini.value(kSection, kAccountDb);
    s.server = ini.value(kSection, kServer);
    s.systemDb = ini.value(kSection, kSystemDb);
    s.connectMode = ini.value(kSection, kConnectMode);
    s.loginName = ini.value(kSection, kLoginName);
    s.password = ini.value(kSection, kPassword);
    s.backupPath = ini.value(kSection, kBackupPath);
    s.dbType = ini.value(kSection, kDbType);
    s.port = ini.value(kSection, kPort);
    return s;
}

bool writeConnectIni(const QString& path, const ConnectSettings& s, bool withAccountDb)
{
    IniFile ini;
    ini.load(path);
    if (withAccountDb)
        ini.setValue(kSection, kAccountDb, s.accountDb);
    ini.setValue(kSection, kDbType, s.dbType);
    ini.setValue(kSection, kServer, s.server);
    ini.setValue(kSection, kPort, s.port);
    ini.setValue(kSection, kSystemDb, s.systemDb);
    ini.setValue(kSection, kConnectMode, s.connectMode);
    ini.setValue(kSection, kLoginName, s.loginName);
    ini.setValue(kSection, kPassword, s.password);
    return ini.save(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

Backend settingsBackend(const ConnectSettings& s)
{
    const QString t = s.dbType.trimmed();
    if (t.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        return Backend::PostgreSQL;
    if (t.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return Backend::SQLite;
    return s.server.trimmed().isEmpty() ? Backend::SQLite : Backend::PostgreSQL;
}

QString portProblem(const QString& port)
{
    const QString t = port.trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok || n < 1 || n > 65535)
        return QStringLiteral("端口“%1”不是有效的端口号（1 到 65535 之间的数字，PostgreSQL 通常是 5432）")
            .arg(t);
    return {};
}

std::optional<DbUri> accountUri(const ConnectSettings& s, const QString& baseDir)
{
    if (s.accountDb.isEmpty())
        return std::nullopt;
    if (settingsBackend(s) == Backend::SQLite) {
        // One file on this computer: there is no server login to choose.
        return DbUri::sqlite(QDir::cleanPath(QDir(baseDir).absoluteFilePath(s.accountDb)));
    }
    DbUri u;
    u.backend = Backend::PostgreSQL;
    // "host\instance" named a SQL Server instance; a PostgreSQL server is
    // reached by host and port alone.
    u.host = s.server.section(QLatin1Char('\\'), 0, 0).trimmed();
    if (u.host.isEmpty())
        u.host = QStringLiteral("localhost");
    // A mistyped port is not replaced by another one: the connection would
    // go to a server the user did not name.
    if (!portProblem(s.port).isEmpty())
        return std::nullopt;
    u.port = s.port.trimmed().isEmpty() ? 5432 : s.port.trimmed().toInt();
    u.database = s.accountDb;
    if (s.connectMode == QLatin1String("SQLServer")) {
        u.user = s.loginName;
        u.password = s.password; // as stored: the server knows the scrambled form
    } else if (s.connectMode == QLatin1String("Windows")) {
        // Password-less authentication (peer/ident/trust): the operating
        // system user is the login, nothing from the file is sent.
    } else {
        return std::nullopt;
    }
    return u;
}

} // namespace sp
