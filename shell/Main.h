#pragma once
#include "shell/FormRegistry.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QLabel;
class QTabWidget;
class QTimer;
class QToolBar;

namespace sp {

class Database;
class OutlookBar;
class TabControl;

// The navigation of one user: enabled groups and their functions that have
// a form, filtered by the user's run rights unless the user is the
// administrator.
struct NavFunction {
    int fID = 0;
    QString fCode;
    QString fName;
    QString fForm; // as stored
    int image = 0; // image of the button
};
struct NavGroup {
    int fID = 0;
    QString fCode;
    QString fName;
    QList<NavFunction> functions;
};
// Button images: a counter over every function row of every group shown
// (rows without a form too), 0 to 21 and round again; report runners always
// use image 11.
QList<NavGroup> loadNavigation(Database& db, bool isAdmin, int userId);
// The per-form display choice: config/<form>.ini, [单据显示] 列表显示.
bool listFirst(const QString& formName);

// The lines of the message ticker, newest first.
QStringList loadMessageLines(Database& db);
// Deletes messages older than seven days before the login date, except
// received messages not yet read.
void purgeOldMessages(Database& db, const QString& loginDate);

// The scrolling text of the information centre; a click starts or stops it.
class MessageTicker : public QWidget {
    Q_OBJECT
public:
    explicit MessageTicker(QWidget* parent = nullptr);
    void setLines(const QStringList& lines);
    const QStringList& lines() const { return m_lines; }
    bool isScrolling() const;
    void setScrolling(bool on);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QStringList m_lines;
    QTimer* m_timer;
    int m_offset = 0;
};

// The shared pick and search dialogs, created once after the first login
// (when their modules are part of the program); nullptr otherwise.
QWidget* sharedDialog(const QString& formName);

// One round of the watchdog's query on the shared connection (the user's
// unread form messages). Throws DbError when the database cannot be asked.
void watchdogRound();

// The main window: picture strip, navigation bar, tabs with module windows,
// the information centre with the message ticker, the system menus and the
// connection watchdog.
class TfrmMain : public QMainWindow, public TabHost {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // After the first login: messages, shared dialogs, purge of old messages,
    // navigation, watchdog.
    void afterLogin();
    void buildNavigation();
    void showSessionStatus();
    // What a navigation button does; false (after telling the user) when the
    // form cannot be opened.
    bool openFunction(const NavFunction& f);
    // The close button of a tab; false when closing is refused (the first
    // tab, the last tab, or a form that would not close).
    bool closeTab(int index);
    // One round of the connection watchdog: the user's form messages and,
    // every few rounds, the session's heartbeat. A connection that went is
    // left to the data module's keeper (the program stays up); a session an
    // administrator ended is signed out.
    void watchdogTick();
    // The line under the picture strip that tells about the connection.
    QLabel* connectionBanner() const { return m_connBanner; }
    // Closes every module window (tabs and windows of their own), asking to
    // save pending changes as closing does; false when one stays open.
    // keep (the window asking, such as the restore) stays.
    bool closeModuleWindows(const QWidget* keep = nullptr);
    // Closes the module windows, then signs in again; rights and the
    // navigation are read again whoever signs in. After an administrator
    // ended the session the windows stay open for the same user.
    void relogin();
    void fillMessages();
    // The administrator's menu items shown to the administrator only.
    void showAdminMenus();
    // After a sign-in to data that may have changed underneath (a restore):
    // title, shared dialogs, menus and navigation read afresh.
    void refreshAfterSignIn();

    OutlookBar* navBar() const { return m_nav; }
    QTabWidget* tabs() const { return m_tabs; }
    TabControl* tabControl() const { return m_tabControl; }
    MessageTicker* ticker() const { return m_ticker; }
    QTimer* watchdog() const { return m_watchdog; }
    // The "背景图片" setting as read at start.
    const QString& backgroundPicture() const { return m_background; }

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void readSettings();
    void writeSettings();
    void createSharedDialogs(bool afterRelogin);
    bool closePageForms(QWidget* page);
    void openByName(const QString& className, bool modal, const QString& caption = {});
    bool enterMovesFocus(QWidget* w);
    void showConnectionState(int state, const QString& text);

    QLabel* m_strip = nullptr;
    QLabel* m_sessionStatus = nullptr; // user, account database, login date
    OutlookBar* m_nav = nullptr;
    TabControl* m_tabControl = nullptr;
    QTabWidget* m_tabs = nullptr; // the pages of m_tabControl
    MessageTicker* m_ticker = nullptr;
    QToolBar* m_toolBar = nullptr;
    QTimer* m_watchdog = nullptr;
    QLabel* m_connBanner = nullptr;
    int m_beatTicks = 0;
    QString m_background;
    bool m_builtOnce = false;
};

} // namespace sp
