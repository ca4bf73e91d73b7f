#pragma once
#include "shell/FormRegistry.h"

#include <QMainWindow>

class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace sp {

class Database;

// The navigation of one user: enabled groups and their functions that have
// a form, filtered by the user's run rights unless the user is the
// administrator.
struct NavFunction {
    int fID = 0;
    QString fCode;
    QString fName;
    QString fForm; // as stored
};
struct NavGroup {
    int fID = 0;
    QString fCode;
    QString fName;
    QList<NavFunction> functions;
};
QList<NavGroup> loadNavigation(Database& db, bool isAdmin, int userId);
// The per-form display choice: config/<form>.ini, [单据显示] 列表显示.
bool listFirst(const QString& formName);

// A plain main window for after the login: navigation tree ("navBar") and
// the tab control whose pages host module windows. The full main window
// with menus, message ticker and shared dialogs replaces it.
class TfrmMain : public QMainWindow, public TabHost {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Fills the navigation from the database for the session's user and
    // starts the connection watchdog.
    void afterLogin();
    void buildNavigation();
    // What a navigation button does; false (after telling the user) when the
    // form cannot be opened.
    bool openFunction(const NavFunction& f);
    QTreeWidget* navBar() const { return m_nav; }
    QTabWidget* tabs() const { return m_tabs; }

    // TabHost
    int pageCount() const override;
    QWidget* page(int index) const override;
    QString pageCaption(int index) const override;
    QWidget* addPage(const QString& caption) override;
    void removePage(QWidget* page) override;
    void setCurrentPage(QWidget* page) override;
    QWidget* currentPage() const override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void onItemActivated(QTreeWidgetItem* item);
    void onCloseTab(int index);
    void relogin();

    QTreeWidget* m_nav = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTimer* m_watchdog = nullptr;
};

} // namespace sp
