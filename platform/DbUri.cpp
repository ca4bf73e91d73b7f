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

QString DbUri::redacted(const QString& text)
{
    // Everything between "//" and the last "@" is the user and password as
    // typed; only the user name (before the first ":") is shown.
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (scheme < 0 || at < scheme)
        return text;
    const QString userInfo = text.mid(scheme + 3, at - scheme - 3);
    const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return text;
    // The host and database after the last "@" may hold the tail of a
    // password with a stray "@" or "/": they are left out as well.
    return text.left(scheme + 3) + userInfo.left(colon) + QStringLiteral(":***@…");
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
        // A password with "@", "/", ":" or "%" not written %-encoded splits the
        // address in the wrong places: it is refused as a whole, and nothing
        // of the password goes into the message (the wrong split may have
        // put parts of it into the host or the database name).
        const qsizetype schemeEnd = t.indexOf(QLatin1String("://")) + 3;
        const QString rest = t.mid(schemeEnd);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString authority = slash < 0 ? rest : rest.left(slash);
        const bool strayAt = authority.count(QLatin1Char('@')) > 1 ||
                             (slash >= 0 && rest.indexOf(QLatin1Char('@'), slash) >= 0);
        const QUrl url(t, QUrl::StrictMode);
        if (strayAt || !url.isValid() || url.host().isEmpty())
            throw DbError(QStringLiteral("数据库地址格式不正确: ") + redacted(text) +
                              QStringLiteral("\n口令中的 @ / : % 等字符要写成 %40 %2F %3A %25。"),
                          DbError::Refused);
        DbUri u;
        u.backend = Backend::PostgreSQL;
        u.host = url.host();
        u.port = url.port(5432);
        u.user = url.userName(QUrl::FullyDecoded);
        u.password = url.password(QUrl::FullyDecoded);
        u.database = url.path(QUrl::FullyDecoded).mid(1);
        if (u.database.isEmpty())
            throw DbError(QStringLiteral("数据库地址缺少数据库名: %1").arg(redacted(text)), DbError::Refused);
        return u;
    }
    throw DbError(
        QStringLiteral("不支持的数据库地址: %1 (应为 sqlite:路径 或 postgresql://用户:密码@主机:端口/数据库)")
            .arg(redacted(text)),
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
