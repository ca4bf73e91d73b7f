/*
 * Keeps a process-wide map from form class name to factory. Keys are lower-cased, so look-up
 * ignores case, while the spelling given at registration is kept for listing. createFormOfClass
 * throws FormClassNotFound for an unknown name. A single TabHost pointer is also held here.
 */
#include "shell/FormRegistry.h"

#include <QHash>

namespace sp {
namespace {

struct Registered {
    QString name;
    FormFactory factory;
};

QHash<QString, Registered>& registry()
{
    // A function-local static is built on first use, whatever order the registration calls come
    // in.
    static QHash<QString, Registered> r;
    return r;
}

TabHost* g_tabHost = nullptr;

} // namespace

FormClassNotFound::FormClassNotFound(const QString& className)
    : std::runtime_error(QStringLiteral("找不到窗体类 %1").arg(className).toStdString()),
      m_className(className)
{
}

QString FormClassNotFound::message() const
{
    return QStringLiteral("找不到窗体类 %1").arg(m_className);
}

void registerFormClass(const QString& className, FormFactory factory)
{
    // Names differing only in case replace one another: "frmSale" then "FRMSALE" leave one entry,
    // listed as "FRMSALE".
    registry().insert(className.toLower(), Registered{className, std::move(factory)});
}

void unregisterFormClass(const QString& className)
{
    registry().remove(className.toLower());
}

bool isFormClassRegistered(const QString& className)
{
    return registry().contains(className.toLower());
}

QStringList registeredFormClasses()
{
    QStringList out;
    for (const Registered& r : std::as_const(registry()))
        out << r.name;
    // Sorted because the QHash iteration order is unspecified.
    out.sort();
    return out;
}

QWidget* createFormOfClass(const QString& className, QWidget* parent)
{
    const auto it = registry().constFind(className.toLower());
    if (it == registry().constEnd())
        throw FormClassNotFound(className);
    return it->factory(parent);
}

void setTabHost(TabHost* host)
{
    g_tabHost = host;
}

TabHost* tabHost()
{
    return g_tabHost;
}

} // namespace sp
