#include "shell/Application.h"
#include "shell/Startup.h"

int main(int argc, char** argv)
{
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
