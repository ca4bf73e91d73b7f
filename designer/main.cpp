// The template designer on its own: opens the .prt file named by the first
// argument, or an empty page.
#include "reportengine/prDesigner.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("suanpan"));
    QApplication::setOrganizationName(QStringLiteral("suanpan"));
    sp::report::TfrmDesigner designer;
    const QStringList args = QApplication::arguments().mid(1);
    if (!args.isEmpty())
        designer.openFile(args.first());
    designer.show();
    return app.exec();
}
