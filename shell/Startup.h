#pragma once
#include <QString>
#include <QStringList>

class QApplication;

namespace sp {

struct StartOptions {
    bool demo = false;             // --demo: use (and create) the demo account database
    bool benchmarkStartup = false; // --benchmark-startup: print the time to the login dialog and end
    QString home;                  // --home DIR: the per-installation directory
    QStringList open;              // --open FORM (repeatable): forms opened in tabs after signing in
    QString screenshot; // --screenshot OUT.png: picture of the main window after signing in, then end
};

// Parses the command line; unknown arguments are ignored.
StartOptions parseStartOptions(const QStringList& args);

// With no connect.ini in the per-installation directory, writes one that
// points to the SQLite file "demo.db" there. True when it wrote the file.
bool ensureDemoConnectIni();

// The start sequence: splash, data module, main window with the login, the
// message loop. Returns the process exit code.
int runClient(QApplication& app, const StartOptions& options);

} // namespace sp
