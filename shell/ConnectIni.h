#pragma once
#include "platform/DbUri.h"

#include <QString>
#include <optional>

namespace sp {

// connect.ini of the per-installation directory, section "default". The keys
// and their meanings are the established ones; "数据库类型" and "端口" were
// added to choose the backend. With SQLite "主数据库" is the file path
// (relative paths are taken from the per-installation directory); with
// PostgreSQL it is the database name on the server "服务器".
struct ConnectSettings {
    QString accountDb;   // 主数据库
    QString server;      // 服务器
    QString systemDb;    // 系统数据
    QString connectMode; // 连接方式: "SQLServer" (login and password) or "Windows" (no password)
    QString loginName;   // 登录名
    QString password;    // 密码, scrambled; the scrambled text is the server password
    QString backupPath;  // 备份路径
    QString dbType;      // 数据库类型: "SQLite" or "PostgreSQL"
    QString port;        // 端口
};

namespace connectini {
inline const QString kSection = QStringLiteral("default");
inline const QString kAccountDb = QStringLiteral("主数据库");
inline const QString kServer = QStringLiteral("服务器");
inline const QString kSystemDb = QStringLiteral("系统数据");
inline const QString kConnectMode = QStringLiteral("连接方式");
inline const QString kLoginName = QStringLiteral("登录名");
inline const QString kPassword = QStringLiteral("密码");
inline const QString kBackupPath = QStringLiteral("备份路径");
inline const QString kDbType = QStringLiteral("数据库类型");
inline const QString kPort = QStringLiteral("端口");
} // namespace connectini

QString connectIniPath();
// Every key read with an empty default; a missing file gives empty settings.
ConnectSettings readConnectIni(const QString& path);
// Writes the keys the connection dialog owns (everything except 主数据库 and
// 备份路径, which installation puts there), keeping the other keys of an
// existing file. With withAccountDb the account database key is written too.
// The file holds a server credential: it is written readable by its owner only.
bool writeConnectIni(const QString& path, const ConnectSettings& s, bool withAccountDb = false);

// The backend the settings choose: "数据库类型" when given, otherwise SQLite
// when no server is named and PostgreSQL when one is.
Backend settingsBackend(const ConnectSettings& s);

// Why the port text cannot be used ("" when it can: empty means the
// server's usual 5432).
QString portProblem(const QString& port);

// The account database address, or nothing when no connection is to be
// attempted (no account database named, an unknown authentication mode for
// a server, or a port that is no port: see portProblem()). Authentication
// mode names are case-sensitive.
std::optional<DbUri> accountUri(const ConnectSettings& s, const QString& baseDir);

} // namespace sp
