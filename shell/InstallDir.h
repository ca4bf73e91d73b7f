#pragma once
#include <QString>

namespace sp {

// The per-installation directory that holds connect.ini, config/, Column/,
// error.txt and the demo account database: the program's own directory when
// we may write there, otherwise the per-user application data directory (a
// system-wide installation under /usr is read-only for its users).
QString installDir();
// Overrides the directory (the --home switch and tests). Created when missing.
void setInstallDir(const QString& dir);
// A path inside the per-installation directory.
QString installPath(const QString& relative);

} // namespace sp
