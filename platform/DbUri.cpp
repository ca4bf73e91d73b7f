#include "platform/DbUri.h"

#include <QUrl>

namespace sp {

DbUri DbUri::sqlite(const QString& path)
{
    DbUri u;
    u.backend = Backend::SQLite;
    u.path = path;
    return u;
}

DbUri DbUri::parse(const QString& text)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        QString path = t.mid(7);
        if (path.startsWith(QLatin1String("//")))
            path = path.mid(2); // sqlite:///abs/path
        if (path.isEmpty())
            throw DbError(QStringLiteral("数据库地址缺少文件路径: %1").arg(text), DbError::Refused);
        return sqlite(path);
    }
    if (t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        const QUrl url(t, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            throw DbError(QStringLiteral("数据库地址格式不正确: %1").arg(text), DbError::Refused);
        DbUri u;
        u.backend = Backend::PostgreSQL;
        u.host = url.host();
        u.port = url.port(5432);
        u.user = url.userName(QUrl::FullyDecoded);
        u.password = url.password(QUrl::FullyDecoded);
        u.database = url.path(QUrl::FullyDecoded).mid(1);
        if (u.database.isEmpty())
            throw DbError(QStringLiteral("数据库地址缺少数据库名: %1").arg(text), DbError::Refused);
        return u;
    }
    throw DbError(QStringLiteral("不支持的数据库地址: %1 (应为 sqlite:路径 或 postgresql://用户:密码@主机:端口/数据库)")
                      .arg(text),
                  DbError::Refused);
}

QString DbUri::toString(bool withPassword) const
{
    if (backend == Backend::SQLite)
        return QStringLiteral("sqlite:") + path;
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(host);
    url.setPort(port);
    if (!user.isEmpty())
        url.setUserName(user);
    if (withPassword && !password.isEmpty())
        url.setPassword(password);
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

DbUri DbUri::withDatabase(const QString& name) const
{
    DbUri u = *this;
    u.database = name;
    return u;
}

} // namespace sp
