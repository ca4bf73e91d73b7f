#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class QWidget;

namespace sp {

// Module windows are opened by name: every module registers its form classes
// at start ("TfrmBasItem" -> factory), and the navigation finds them as "T" +
// form name. Names are looked up case-insensitively.
using FormFactory = std::function<QWidget*(QWidget* parent)>;

class FormClassNotFound : public std::runtime_error {
public:
    explicit FormClassNotFound(const QString& className);
    const QString& className() const { return m_className; }
    QString message() const;

private:
    QString m_className;
};

void registerFormClass(const QString& className, FormFactory factory);
void unregisterFormClass(const QString& className);
bool isFormClassRegistered(const QString& className);
QStringList registeredFormClasses();
// Creates an instance; throws FormClassNotFound for an unknown name.
QWidget* createFormOfClass(const QString& className, QWidget* parent = nullptr);

// Registers T at static-initialisation time:
//   static sp::FormRegistrar<TfrmBasItem> reg(QStringLiteral("TfrmBasItem"));
template <class T> struct FormRegistrar {
    explicit FormRegistrar(const QString& className)
    {
        registerFormClass(className, [](QWidget* parent) -> QWidget* { return new T(parent); });
    }
};

// The main window's tab control as the function library sees it, so the
// main window (whichever implementation) plugs in with setTabHost().
class TabHost {
public:
    virtual ~TabHost() = default;
    virtual int pageCount() const = 0;
    virtual QWidget* page(int index) const = 0;
    virtual QString pageCaption(int index) const = 0;
    // Appends a page with the caption (window colour) and returns it.
    virtual QWidget* addPage(const QString& caption) = 0;
    // Removes and frees a page (an empty one whose form could not be made).
    virtual void removePage(QWidget* page) = 0;
    virtual void setCurrentPage(QWidget* page) = 0;
    virtual QWidget* currentPage() const = 0;
};

void setTabHost(TabHost* host); // not owned; nullptr when the main window goes
TabHost* tabHost();

} // namespace sp
