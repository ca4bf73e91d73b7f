/*
 * Finds the shared picker windows by form name. The main window's shared dialog is used when there
 * is one; otherwise a hidden dialog is built once from the registered form class and reused.
 * Either way the widget is cast to the interface the caller asks for.
 */
#include "framework/Pickers.h"

#include "shell/FormRegistry.h"
#include "shell/Main.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace sp {
namespace {

template <class T> T* sharedPicker(const QString& formName)
{
    QWidget* w = sharedDialog(formName);
    if (!w) {
        // Keyed by the lower-cased name; a QPointer slot empties itself when its window is
        // destroyed, so the next call builds a new one.
        static QHash<QString, QPointer<QWidget>> own;
        QPointer<QWidget>& slot = own[formName.toLower()];
        const QString cls = QLatin1Char('T') + formName;
        if (!slot && isFormClassRegistered(cls)) {
            slot = createFormOfClass(cls, nullptr);
            slot->setWindowFlags(Qt::Dialog);
            slot->hide();
        }
        w = slot.data();
    }
    return dynamic_cast<T*>(w);
}

} // namespace

ItemPicker* itemPicker()
{
    return sharedPicker<ItemPicker>(QStringLiteral("frmSelectItem"));
}

PartnerPicker* customerPicker()
{
    return sharedPicker<PartnerPicker>(QStringLiteral("frmSelectCustomer"));
}

PartnerPicker* providerPicker()
{
    return sharedPicker<PartnerPicker>(QStringLiteral("frmSelectProvider"));
}

} // namespace sp
