#include "shell/Startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("suanpan"));
    QApplication::setOrganizationName(QStringLiteral("suanpan"));
    return sp::runClient(app, sp::parseStartOptions(QApplication::arguments()));
}
