#include "shell/Startup.h"

#include "shell/CommonFun.h"
#include "shell/ConnectIni.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Login.h"
#include "shell/Main.h"
#include "shell/Splash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace sp {
namespace {

// Prints the time from process start to the login dialog on screen with its
// user list, then ends the program.
void attachStartupProbe(TfrmLogin& dlg, const QElapsedTimer& clock)
{
    QObject::connect(&dlg, &TfrmLogin::shownAndPrepared, &dlg, [&dlg, &clock] {
        QTimer::singleShot(0, &dlg, [&dlg, &clock] {
            std::printf("login-dialog-shown-ms %.1f users %d\n", clock.nsecsElapsed() / 1e6,
                        dm().QUser.rowCount());
            std::fflush(stdout);
            requestTerminate();
            dlg.reject();
        });
    });
}

} // namespace

StartOptions parseStartOptions(const QStringList& args)
{
    StartOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--demo"))
            o.demo = true;
        else if (a == QLatin1String("--benchmark-startup"))
            o.benchmarkStartup = true;
        else if (a == QLatin1String("--home") && i + 1 < args.size())
            o.home = args.at(++i);
    }
    return o;
}

bool ensureDemoConnectIni()
{
    const QString path = connectIniPath();
    if (QFile::exists(path))
        return false;
    ConnectSettings s;
    s.dbType = QStringLiteral("SQLite");
    s.accountDb = QStringLiteral("demo.db");
    s.systemDb = QStringLiteral("Tamsel");
    s.connectMode = QStringLiteral("SQLServer");
    return writeConnectIni(path, s, true);
}

int runClient(QApplication& app, const StartOptions& options)
{
    QElapsedTimer clock;
    clock.start();
    if (!options.home.isEmpty())
        setInstallDir(options.home);
    QApplication::setApplicationDisplayName(QString());

    auto* splash = new TfrmSplash;
    splash->show();
    splash->paintNow();

    dm();
    if (options.demo)
        ensureDemoConnectIni();

    TfrmMain mainWindow;
    int result = 0;
    {
        TfrmLogin::Options lo;
        lo.createDemo = options.demo;
        // The splash stays on top while the login runs; the dialogs must stay above it.
        lo.stayOnTop = true;
        TfrmLogin login(lo, &mainWindow);
        QObject::connect(&login, &TfrmLogin::companyNameKnown, splash, &TfrmSplash::setCompanyName);
        if (options.benchmarkStartup)
            attachStartupProbe(login, clock);
        result = login.exec();
        if (result != QDialog::Accepted || terminationRequested()) {
            delete splash;
            return login.failedToOpen() ? 1 : 0;
        }
    }
    mainWindow.afterLogin();
    mainWindow.showMaximized();
    splash->paintNow();
    splash->hide();
    delete splash;
    if (terminationRequested())
        return 0;
    return app.exec();
}

} // namespace sp
