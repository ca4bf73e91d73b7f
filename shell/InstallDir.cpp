#include "shell/InstallDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace sp {
namespace {

QString g_dir;

bool canWriteIn(const QString& dir)
{
    // QFileInfo::isWritable only looks at permission bits; a read-only mount
    // or an ACL only shows when we actually try.
    QTemporaryFile probe(dir + QStringLiteral("/.suanpan-probe-XXXXXX"));
    return probe.open();
}

} // namespace

QString installDir()
{
    if (!g_dir.isEmpty())
        return g_dir;
    const QString programDir = QCoreApplication::applicationDirPath();
    // A program installed by the package lives among the system's programs:
    // root could write there, but per-installation files (connect.ini with its
    // credential, the demo database) do not belong in /usr/bin.
    const bool systemInstall = programDir.startsWith(QLatin1String("/usr/"));
    if (!programDir.isEmpty() && !systemInstall && canWriteIn(programDir)) {
        g_dir = programDir;
    } else {
        g_dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(g_dir);
    }
    return g_dir;
}

void setInstallDir(const QString& dir)
{
    QDir().mkpath(dir);
    g_dir = QDir(dir).absolutePath();
}

QString installPath(const QString& relative)
{
    return QDir(installDir()).filePath(relative);
}

} // namespace sp
