#include "shell/Application.h"
#include "shell/Startup.h"

#include <cstdio>
#include <cstring>

namespace {

// Answered before any window system is needed, so they work over ssh and in scripts.
bool printInfo(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("suanpan %s\n", SUANPAN_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: suanpan [OPTIONS]\n"
                "  --home DIR          per-installation directory (connect.ini, error.txt, settings)\n"
                "  --demo              use the demo account database demo.db there, created when missing\n"
                "  --open FORM         open a window (e.g. frmPurOrder) after signing in; repeatable\n"
                "  --screenshot OUT    save a picture of the main window after signing in, then end\n"
                "  --benchmark-startup print the time until the login dialog shows, then end\n"
                "  --version           print the version and end\n"
                "  --help              print this text and end\n"
                "The server connection is set in connect.ini (written by the connection dialog);\n"
                "an account database on a PostgreSQL server is set up with suanpan-cli init.\n");
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (printInfo(argc, argv))
        return 0;
    sp::TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("suanpan"));
    QApplication::setOrganizationName(QStringLiteral("suanpan"));
    sp::installChineseTranslations(app);
    try {
        return sp::runClient(app, sp::parseStartOptions(QApplication::arguments()));
    } catch (...) {
        // A failure of the start sequence outside any event (the navigation
        // cannot be read after the login): told like any other, then the end.
        sp::HandleException(std::current_exception(), QStringLiteral("start-up"));
        return 1;
    }
}
