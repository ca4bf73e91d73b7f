/*
 * Runs the client's start: splash, data module, the login dialog parented to a hidden main window,
 * then the main window, the requested start forms and the event loop. Two test aids hook in here:
 * a probe that prints the time to the login dialog and ends the program, and a timer that saves a
 * picture of the main window and exits. The splash is deleted on both paths that return after the
 * login.
 */
#include "shell/Startup.h"

#include "shell/CommonFun.h"
#include "shell/ConnectIni.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Login.h"
#include "shell/Main.h"
#include "shell/Splash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace sp {
namespace {

// Prints the time from process start to the login dialog on screen with its
// user list, then ends the program.
void attachStartupProbe(TfrmLogin& dlg, const QElapsedTimer& clock)
{
    // Both lambdas hold dlg and clock by reference, which stay alive because runClient keeps them
    // until exec returns. The zero-delay timer lets pending events run before the time is printed.
    QObject::connect(&dlg, &TfrmLogin::shownAndPrepared, &dlg, [&dlg, &clock] {
        QTimer::singleShot(0, &dlg, [&dlg, &clock] {
            std::printf("login-dialog-shown-ms %.1f users %d\n", clock.nsecsElapsed() / 1e6,
                        dm().QUser.rowCount());
            std::fflush(stdout);
            // requestTerminate comes first so that runClient, on seeing terminationRequested,
            // leaves without showing the main window.
            requestTerminate();
            dlg.reject();
        });
    });
}

// Opens each form as its navigation button would, with the function's caption and code.
void openStartForms(const QStringList& forms)
{
    // Caption and code are looked up by fForm, and a form with no function row uses its own name
    // as caption. A form class that cannot be found is shown as a tip and the loop goes on.
    for (const QString& form : forms) {
        const QString caption =
            GetSqlValue(QStringLiteral("select fName from admFunction where fForm = ?"), {form});
        const QString code =
            GetSqlValue(QStringLiteral("select fCode from admFunction where fForm = ?"), {form});
        try {
            OpenFormInTab(form, caption.isEmpty() ? form : caption, code);
        } catch (const FormClassNotFound& e) {
            ShowTip(e.message());
        }
    }
}

} // namespace

StartOptions parseStartOptions(const QStringList& args)
{
    StartOptions o;
    // Starts at 1 to skip the program name. An option that takes a value consumes the next
    // argument and is ignored when it comes last.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--demo"))
            o.demo = true;
        else if (a == QLatin1String("--benchmark-startup"))
            o.benchmarkStartup = true;
        else if (a == QLatin1String("--home") && i + 1 < args.size())
            o.home = args.at(++i);
        else if (a == QLatin1String("--open") && i + 1 < args.size())
            o.open << args.at(++i);
        else if (a == QLatin1String("--screenshot") && i + 1 < args.size())
            o.screenshot = args.at(++i);
    }
    return o;
}

// An existing connect.ini is left alone and false is returned. Otherwise the result is whatever
// writeConnectIni reports.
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

    // Created before the login so it can parent the dialog; it is shown only after a successful
    // login.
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
        // A refused login or a termination request ends here, with exit code 1 only when the login
        // reports failedToOpen.
        if (result != QDialog::Accepted || terminationRequested()) {
            delete splash;
            return login.failedToOpen() ? 1 : 0;
        }
    }
    mainWindow.afterLogin();
    // Without a window manager (a bare X server) maximising does nothing: start at the screen's size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        mainWindow.setGeometry(screen->availableGeometry());
    mainWindow.showMaximized();
    splash->paintNow();
    splash->hide();
    delete splash;
    if (terminationRequested())
        return 0;
    openStartForms(options.open);
    if (!options.screenshot.isEmpty()) {
        // Time for the tabs to lay out and the ticker to fill.
        QTimer::singleShot(1500, &mainWindow, [&mainWindow, out = options.screenshot] {
            const bool ok = mainWindow.grab().save(out);
            std::printf("%s %s\n", ok ? "screenshot" : "screenshot-failed", qPrintable(out));
            std::fflush(stdout);
            QApplication::exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}

} // namespace sp
