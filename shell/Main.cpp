/*
 * Builds the shell's main window: a navigation bar filled from the module and function tables
 * according to the user's rights, a tab area whose first page is a scrolling message ticker,
 * menus, a status line and a connection banner. After a login, afterLogin loads the messages,
 * creates the shared pick dialogs, purges old messages, builds the navigation and starts a
 * watchdog that polls the database and sends the online heartbeat; relogin and refreshAfterSignIn
 * redo only the user-dependent parts. Shared dialogs sit in one file-level table keyed by
 * lower-case form name and are deleted with the window. An application-wide event filter turns
 * Enter in edit controls of docked forms into a move to the next control.
 */
#include "shell/Main.h"

#include "platform/TabControl.h"

#include "platform/DataSet.h"
#include "platform/OutlookBar.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "shell/Login.h"
#include "shell/OnlineSession.h"
#include "shell/Session.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {
namespace {

// Navigation images are handed out in turn from 0 up to this index, then start again at 0.
constexpr int kLastImage = 21;
// Every function whose form is frmReports gets this image instead of its turn in the sequence.
constexpr int kReportImage = 11;

// Pick and search dialogs made once and kept hidden for reuse; a 'T' is put before each name to
// find its form class.
const char* const kSharedDialogs[] = {"frmSelectItem",     "frmSearchItem", "frmSelectCustomer",
                                      "frmSelectProvider", "frmSearch",     "frmSearchRpt",
                                      "frmSetRange",       "frmStpParam"};
// A re-login renews the pickers whose contents depend on the user.
const char* const kReloginDialogs[] = {"frmSelectItem", "frmSelectCustomer", "frmSelectProvider"};

// Keyed by lower-case form name; the QPointer turns an entry null once its dialog is deleted, so
// lookups never hand out a dangling pointer.
QHash<QString, QPointer<QWidget>>& sharedDialogs()
{
    static QHash<QString, QPointer<QWidget>> d;
    return d;
}

// The per-computer settings file that readSettings and writeSettings both load and save.
QString settingIniPath()
{
    return GetSystemDir() + QStringLiteral("Column/setting.ini");
}

const QString kSoftware = QStringLiteral("软件设置");

} // namespace

// Administrators get every enabled module and function; other users get only the modules holding
// at least one function they may run (fRun = 1), and inside each only those functions. Groups and
// their functions are both ordered by fCode.
QList<NavGroup> loadNavigation(Database& db, bool isAdmin, int userId)
{
    QList<NavGroup> groups;
    QSqlQuery g =
        isAdmin
            ? db.exec(
                  QStringLiteral("select fID, fCode, fName from AdmModule where fEnable = 1 order by fCode"))
            : db.exec(QStringLiteral("select fID, fCode, fName from AdmModule where fEnable = 1 and fID in "
                                     "(select a.fModuleID from admFunction a, admUserRight b where "
                                     "a.fForm = b.fForm and b.fRun = 1 and b.fUserID = ?) order by fCode"),
                      {userId});
    // Each group's function list stays empty here and is filled by the second pass, which runs one
    // query per group.
    while (g.next())
        groups << NavGroup{g.value(0).toInt(), g.value(1).toString(), g.value(2).toString(), {}};
    int image = 0;
    for (NavGroup& group : groups) {
        QSqlQuery f =
            isAdmin ? db.exec(QStringLiteral(
                                  "select fID, fCode, fName, fForm from admFunction where fEnable = 1 and "
                                  "fModuleID = ? order by fCode"),
                              {group.fID})
                    : db.exec(QStringLiteral(
                                  "select fID, fCode, fName, fForm from admFunction where fEnable = 1 and "
                                  "fModuleID = ? and fCode in (select fCode from admUserRight where "
                                  "fRun = 1 and fUserID = ?) order by fCode"),
                              {group.fID, userId});
        while (f.next()) {
            const QString form = f.value(3).toString();
            // The counter moves on for every row, including rows skipped below for an empty form,
            // so a skipped row still uses up an image; with the counter at 21 a row gets 21 and
            // the next gets 0.
            const int thisImage = image;
            image = image >= kLastImage ? 0 : image + 1;
            // A function without a form cannot be opened, so it is left out of the navigation.
            if (form.trimmed().isEmpty())
                continue;
            NavFunction fn{f.value(0).toInt(), f.value(1).toString(), f.value(2).toString(), form, thisImage};
            if (form.trimmed().compare(QLatin1String("frmReports"), Qt::CaseInsensitive) == 0)
                fn.image = kReportImage;
            group.functions << fn;
        }
    }
    return groups;
}

// A missing or unreadable config/<form>.ini, or an absent key, means the form opens in its normal
// view rather than as a list.
bool listFirst(const QString& formName)
{
    IniFile ini;
    if (!ini.load(installPath(QStringLiteral("config/") + formName + QStringLiteral(".ini"))))
        return false;
    return iniBool(ini.value(QStringLiteral("单据显示"), QStringLiteral("列表显示")), false);
}

// Newest first; each line is indented and shows the first ten characters of fTimeSend, the same
// slice the purge compares as a date, then the message text.
QStringList loadMessageLines(Database& db)
{
    QStringList lines;
    QSqlQuery q =
        db.exec(QStringLiteral("select fTimeSend, fMessage from admMessage order by fTimeSend desc"));
    while (q.next())
        lines << QStringLiteral("       ") + q.value(0).toString().left(10) + QLatin1Char(' ') +
                     q.value(1).toString();
    return lines;
}

// An unparsable login date purges nothing. Received messages still unread (fType 'Receive' and
// fRead '0') are never purged; a null fType or fRead counts as empty, so such rows fall outside
// that exception.
void purgeOldMessages(Database& db, const QString& loginDate)
{
    const QDate login = QDate::fromString(loginDate, QStringLiteral("yyyy-MM-dd"));
    if (!login.isValid())
        return;
    // A message sent on day d is kept through day d + 7.
    const QString cutoff = login.addDays(-7).toString(QStringLiteral("yyyy-MM-dd"));
    // The cutoff is compared as text, which orders yyyy-MM-dd values like dates: a login on day 10
    // gives cutoff day 3, so a message from day 3 stays and one from day 2 is deleted.
    db.exec(QStringLiteral("delete from admMessage where not (coalesce(fType, '') = 'Receive' and "
                           "coalesce(fRead, '') = '0') and substr(fTimeSend, 1, 10) < ?"),
            {cutoff});
}

QWidget* sharedDialog(const QString& formName)
{
    // Case-insensitive; null when the dialog was never made or has since been deleted.
    return sharedDialogs().value(formName.toLower()).data();
}

// --- message ticker -----------------------------------------------------------

MessageTicker::MessageTicker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("msgTicker"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF8, 0xFF));
    setPalette(pal);
    // Each 60 ms tick raises the offset by one and repaints, so the text climbs one pixel per
    // tick.
    m_timer = new QTimer(this);
    m_timer->setInterval(60);
    connect(m_timer, &QTimer::timeout, this, [this] {
        ++m_offset;
        update();
    });
}

// New lines restart from the bottom; scrolling starts only when there is text, and an empty list
// leaves the timer as it was and paints nothing.
void MessageTicker::setLines(const QStringList& lines)
{
    m_lines = lines;
    m_offset = 0;
    update();
    if (!m_lines.isEmpty())
        setScrolling(true);
}

bool MessageTicker::isScrolling() const
{
    return m_timer->isActive();
}

void MessageTicker::setScrolling(bool on)
{
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

void MessageTicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_lines.isEmpty())
        return;
    const int lineH = fontMetrics().height() + 4;
    // One cycle covers the text's height plus the widget's, so the text leaves fully before it
    // starts over; three lines of 20 pixels in a 100-pixel widget give 160, and at offset 170 the
    // first line sits at 100 - 10 = 90.
    const int total = int(m_lines.size()) * lineH + height();
    // The text enters at the bottom and leaves at the top, then starts over.
    const int y0 = height() - (m_offset % total);
    p.setPen(QColor(0x20, 0x30, 0x80));
    for (int i = 0; i < m_lines.size(); ++i) {
        const int y = y0 + i * lineH;
        // Only lines at least partly inside the widget are drawn.
        if (y + lineH < 0 || y > height())
            continue;
        p.drawText(QRect(8, y, width() - 16, lineH), Qt::AlignLeft | Qt::AlignVCenter, m_lines.at(i));
    }
}

void MessageTicker::mousePressEvent(QMouseEvent*)
{
    // A click pauses a running ticker or resumes a stopped one.
    setScrolling(!isScrolling());
}

// --- main window ----------------------------------------------------------------

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    resize(966, 615);

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_strip = new QLabel(central);
    m_strip->setObjectName(QStringLiteral("imgTop"));
    m_strip->setFixedHeight(26);
    m_strip->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; padding-left: 12px;"
                                          " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 "
                                          "#1f4e8c, stop:0.6 #3b7dc4, stop:1 #a9c8ec); }"));
    outer->addWidget(m_strip);
    m_connBanner = new QLabel(central);
    m_connBanner->setObjectName(QStringLiteral("lblConnection"));
    m_connBanner->setWordWrap(true);
    m_connBanner->hide();
    outer->addWidget(m_connBanner);

    auto* splitter = new QSplitter(central);
    m_nav = new OutlookBar(splitter);
    m_nav->setObjectName(QStringLiteral("navBar"));
    m_nav->setMinimumWidth(110);
    // Tabs wrap into several rows rather than scroll out of sight.
    m_tabControl = new TabControl(splitter);
    m_tabControl->setObjectName(QStringLiteral("tabControl"));
    // The tabs themselves belong to the TabControl; every page operation below goes through this
    // pointer.
    m_tabs = m_tabControl->pages();
    m_tabs->setObjectName(QStringLiteral("pgcMain"));
    m_tabs->setTabsClosable(true);
    // The ticker is always tab 0; closeTab, removePage and closeModuleWindows all count on that
    // index never being removed.
    m_ticker = new MessageTicker(m_tabs);
    m_tabs->addTab(m_ticker, QStringLiteral("信息中心"));
    // The information centre cannot be closed.
    m_tabs->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    m_tabs->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    m_tabControl->rebuild();
    splitter->addWidget(m_nav);
    splitter->addWidget(m_tabControl);
    splitter->setStretchFactor(1, 1);
    // The two starting widths add up to the window's width of 966.
    splitter->setSizes({170, 796});
    outer->addWidget(splitter, 1);
    setCentralWidget(central);

    buildMenus();
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    m_sessionStatus = new QLabel(this);
    m_sessionStatus->setObjectName(QStringLiteral("lblSessionStatus"));
    statusBar()->addWidget(m_sessionStatus, 1);
    // Hidden until showSessionStatus runs after a login.
    statusBar()->hide();

    // Each button carries [fID, fCode, fName, fForm] as buildNavigation stores it; any other
    // payload is ignored, and the NavFunction keeps its default image.
    connect(m_nav, &OutlookBar::buttonClicked, this, [this](const QVariant& v) {
        const QVariantList l = v.toList();
        if (l.size() == 4)
            openFunction(
                NavFunction{l.at(0).toInt(), l.at(1).toString(), l.at(2).toString(), l.at(3).toString()});
    });
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, [this](int index) { closeTab(index); });

    // Started only after a login and again after each re-login.
    m_watchdog = new QTimer(this);
    m_watchdog->setObjectName(QStringLiteral("tmrWatchdog"));
    m_watchdog->setInterval(3000);
    connect(m_watchdog, &QTimer::timeout, this, &TfrmMain::watchdogTick);
    connect(&dm().keeper, &ConnectionKeeper::stateChanged, this,
            [this](ConnectionKeeper::State st, const QString& text) { showConnectionState(int(st), text); });
    connect(&dm().keeper, &ConnectionKeeper::signedOut, this, [this] {
        // Told once, after the statement that found out has unwound.
        QTimer::singleShot(0, this, [] { ShowTip(ConnectionKeeper::signedOutText()); });
    });

    // Keys reach the main window first: Enter in an edit control of a docked
    // form moves on to the next control.
    qApp->installEventFilter(this);
    // Filter and tab host are undone in the destructor; the host is cleared only if it is still
    // this window.
    readSettings();
    setTabHost(this);
}

TfrmMain::~TfrmMain()
{
    qApp->removeEventFilter(this);
    if (tabHost() == this)
        setTabHost(nullptr);
    // Entries whose dialog is already gone are null, and deleting null does nothing.
    for (const QPointer<QWidget>& d : std::as_const(sharedDialogs()))
        delete d.data();
    sharedDialogs().clear();
}

void TfrmMain::buildMenus()
{
    QMenu* sys = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    sys->setObjectName(QStringLiteral("mnuSystem"));
    sys->addAction(QStringLiteral("更改密码"), this,
                   [this] { openByName(QStringLiteral("TfrmSysChangePassword"), true); })
        ->setObjectName(QStringLiteral("mnuChangePassword"));
    sys->addAction(QStringLiteral("重新登陆"), QKeySequence(Qt::CTRL | Qt::Key_O), this, &TfrmMain::relogin)
        ->setObjectName(QStringLiteral("mnuRelogin"));
    sys->addSeparator();
    sys->addAction(QStringLiteral("数据备份"), this,
                   [this] { openByName(QStringLiteral("TfrmSysBackup"), true); })
        ->setObjectName(QStringLiteral("mnuBackup"));
    sys->addAction(QStringLiteral("数据清除"), this,
                   [this] { openByName(QStringLiteral("TfrmSqlExecute"), false); })
        ->setObjectName(QStringLiteral("mnuSqlExecute"));
    sys->addAction(QStringLiteral("自定义报表"))->setObjectName(QStringLiteral("mnuCustomReport"));
    sys->addAction(QStringLiteral("计算器"), QKeySequence(Qt::Key_F5), this, [] {})
        ->setObjectName(QStringLiteral("mnuCalculator"));
    // Named for what it opens; it was a developer's "test" entry.
    sys->addAction(
           QStringLiteral("Excel导入"), this,
           [this] { openByName(QStringLiteral("TfrmExcelImport"), true, QStringLiteral("Excel导入")); })
        ->setObjectName(QStringLiteral("mnuExcelImport"));
    sys->addSeparator();
    // Exit is the window's close: the question comes first, so 否 keeps every tab.
    sys->addAction(QStringLiteral("退出(&X)"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, &QWidget::close)
        ->setObjectName(QStringLiteral("mnuExit"));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    tools->addAction(QStringLiteral("计算器"));
    tools->addAction(QStringLiteral("记事本"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addAction(QStringLiteral("关于..."), this,
                    [this] { openByName(QStringLiteral("TfrmAboutMe"), true); })
        ->setObjectName(QStringLiteral("mnuAbout"));

    m_toolBar = addToolBar(QStringLiteral("ToolBar1"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->addAction(QStringLiteral("个人设置"), this,
                         [this] { openByName(QStringLiteral("TfrmSysChangePassword"), true); });
    m_toolBar->addAction(QStringLiteral("重新登陆"), this, &TfrmMain::relogin);
    // Does nothing until createSharedDialogs has made the search dialog after a login.
    m_toolBar->addAction(QStringLiteral("单品查询"), this, [] {
        if (QWidget* d = sharedDialog(QStringLiteral("frmSearchItem")))
            d->show();
    });
    m_toolBar->addAction(QStringLiteral("报表中心"));
    m_toolBar->hide();
}

// A missing form class is logged and the user gets a tip naming the caption when one is given; a
// DbError shows its message; any other exception leaves this method.
void TfrmMain::openByName(const QString& className, bool modal, const QString& caption)
{
    try {
        if (modal)
            ShowModalFormOf(className, this);
        else
            ShowFormOf(className, this);
    } catch (const FormClassNotFound& e) {
        // Users are told what is missing in their words; the class goes to the log.
        WriteLog(e.message());
        ShowTip(caption.isEmpty() ? QStringLiteral("该功能尚未提供")
                                  : QStringLiteral("该功能尚未提供：%1").arg(caption));
    } catch (const DbError& e) {
        ShowTip(e.message());
    }
}

void TfrmMain::readSettings()
{
    // The Column folder is created first so the default can be saved.
    QDir().mkpath(GetSystemDir() + QStringLiteral("Column"));
    IniFile ini;
    ini.load(settingIniPath());
    m_background = ini.value(kSoftware, QStringLiteral("背景图片"));
    // A missing or blank days value is set to 60 and written back at once; other keys are only
    // read.
    if (ini.value(kSoftware, QStringLiteral("列表天数")).trimmed().isEmpty()) {
        ini.setValue(kSoftware, QStringLiteral("列表天数"), QStringLiteral("60"));
        SaveIniFile(ini, settingIniPath());
    }
}

void TfrmMain::writeSettings()
{
    IniFile ini;
    // The file is loaded first so keys this method does not touch are kept; the interface-mode key
    // is written empty.
    ini.load(settingIniPath());
    ini.setValue(kSoftware, QStringLiteral("界面模式"), QString());
    ini.setValue(kSoftware, QStringLiteral("背景图片"), m_background);
    SaveIniFile(ini, settingIniPath());
}

void TfrmMain::afterLogin()
{
    setWindowTitle(login::applicationTitle());
    m_strip->setText(session().gCompanyName);
    // The ticker is filled before the purge below, so this call's ticker still lists messages the
    // purge deletes.
    fillMessages();
    createSharedDialogs(false);
    purgeOldMessages(dm().adoERP, session().gLoginDate);
    buildNavigation();
    showSessionStatus();
    // Marks the navigation as built so relogin and refreshAfterSignIn rebuild it for the new
    // rights.
    m_builtOnce = true;
    showAdminMenus();
    m_watchdog->start();
}

// Backup, upgrade and import are the administrator's; the menus are built
// before anybody signs in, so each login sets what the user sees.
void TfrmMain::showAdminMenus()
{
    // The actions are found by the object names set in buildMenus; a name changed there is no
    // longer shown or hidden here.
    for (const char* name : {"mnuBackup", "mnuSqlExecute", "mnuExcelImport"})
        if (auto* a = findChild<QAction*>(QString::fromLatin1(name)))
            a->setVisible(session().gIsAdmin);
}

void TfrmMain::showSessionStatus()
{
    // Who works in which account and on which day, always in sight.
    const Session& s = session();
    m_sessionStatus->setText(QStringLiteral("用户：%1 %2    帐套：%3    登录日期：%4")
                                 .arg(s.gUserCode, s.gUserName, s.gAccountDB, s.gLoginDate));
    statusBar()->show();
}

void TfrmMain::fillMessages()
{
    m_ticker->setLines(loadMessageLines(dm().adoERP));
}

void TfrmMain::createSharedDialogs(bool afterRelogin)
{
    // Only registered classes are made; an existing dialog of that name is deleted before its
    // replacement, which becomes a hidden separate dialog window owned by the main window.
    auto make = [this](const QString& name) {
        const QString cls = QLatin1Char('T') + name;
        if (!isFormClassRegistered(cls))
            return;
        delete sharedDialogs().value(name.toLower()).data();
        QWidget* w = createFormOfClass(cls, this);
        w->setWindowFlags(Qt::Dialog);
        w->hide();
        sharedDialogs().insert(name.toLower(), w);
    };
    // After a re-login only the user-dependent pickers are renewed; otherwise only dialogs not yet
    // present are made.
    if (afterRelogin) {
        for (const char* n : kReloginDialogs)
            make(QString::fromLatin1(n));
    } else {
        for (const char* n : kSharedDialogs)
            if (!sharedDialog(QString::fromLatin1(n)))
                make(QString::fromLatin1(n));
    }
}

void TfrmMain::buildNavigation()
{
    // Cleared first so a rebuild does not stack groups on the old ones.
    m_nav->clear();
    const QList<NavGroup> groups = loadNavigation(dm().adoERP, session().gIsAdmin, session().gUserID);
    int ordinal = 0;
    for (const NavGroup& g : groups) {
        // The index addGroup returns is where this group's buttons go.
        const int gi = m_nav->addGroup(g.fName, ordinal++);
        for (const NavFunction& f : g.functions)
            m_nav->addButton(gi, f.fName, f.image, QVariantList{f.fID, f.fCode, f.fName, f.fForm});
    }
}

bool TfrmMain::openFunction(const NavFunction& f)
{
    const QString form = f.fForm.trimmed();
    try {
        // The form opens as a list when its config file asks for it; each failure is shown to the
        // user and gives false.
        OpenFormInTab(form, f.fName, f.fCode, listFirst(form) ? QStringLiteral("list") : QString());
    } catch (const FormClassNotFound& e) {
        WriteLog(e.message());
        ShowTip(QStringLiteral("该功能尚未提供：%1").arg(f.fName));
        return false;
    } catch (const DbError& e) {
        ShowTip(e.message());
        return false;
    } catch (const std::exception& e) {
        ShowTip(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool TfrmMain::closePageForms(QWidget* page)
{
    // Direct child forms close first and the first refusal stops the whole close; forms already
    // closed stay closed.
    const auto forms = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : forms)
        if (!w->close())
            return false;
    try {
        // Data sets anywhere below the page are closed next; a DataSetError is shown and keeps the
        // page.
        for (DataSet* ds : page->findChildren<DataSet*>())
            ds->close();
    } catch (const DataSetError& e) {
        ShowTip(e.message());
        return false;
    }
    return true;
}

bool TfrmMain::closeTab(int index)
{
    // Tab 0 (the ticker), out-of-range indexes and a lone tab are never closed.
    if (index <= 0 || index >= m_tabs->count() || m_tabs->count() <= 1)
        return false;
    QWidget* page = m_tabs->widget(index);
    // A form that refuses to close (unsaved work) keeps its tab.
    if (!closePageForms(page))
        return false;
    m_tabs->removeTab(index);
    // deleteLater lets whatever is running in the page's forms finish before the page is
    // destroyed.
    page->deleteLater();
    return true;
}

// The result is thrown away; the round only runs one statement on the session's connection.
void watchdogRound()
{
    SqlHasRows(QStringLiteral("select 1 from admMessage where fRead = '1' and fType = 'Receive' and "
                              "fReceiverID = ? and fForm is not null"),
               {session().gUserID});
}

void TfrmMain::watchdogTick()
{
    ConnectionKeeper& keeper = dm().keeper;
    // Nothing is polled while the keeper is not Connected or the data module has no connection.
    if (keeper.state() != ConnectionKeeper::State::Connected || !dm().connected())
        return; // the keeper is opening the connection again, or the user must sign in
    try {
        watchdogRound();
        // Ticks times the interval in milliseconds is compared with the heartbeat period; the
        // count resets each time a beat is sent.
        if (++m_beatTicks * m_watchdog->interval() >= online::kHeartbeatSeconds * 1000) {
            m_beatTicks = 0;
            // A heartbeat answered with Ended hands the ended session to the keeper.
            if (online::heartbeat(dm().adoERP) == online::Beat::Ended)
                keeper.endedByAdministrator();
        }
    } catch (const std::exception& e) {
        // A lost connection has reached the keeper through the database;
        // anything else is noted and the program goes on.
        WriteLog(QStringLiteral("watchdog: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TfrmMain::showConnectionState(int state, const QString& text)
{
    // The state arrives as an int from the keeper's signal and is cast back here.
    const auto st = ConnectionKeeper::State(state);
    m_connBanner->setText(text);
    m_connBanner->setStyleSheet(
        st == ConnectionKeeper::State::Connected
            ? QStringLiteral("QLabel { background: #dff0d8; color: #1e5d1e; padding: 4px; }")
            : QStringLiteral("QLabel { background: #f2dede; color: #8a1f1f; padding: 4px; "
                             "font-weight: bold; }"));
    m_connBanner->show();
    if (st == ConnectionKeeper::State::Connected) {
        // "Back" stays a moment, then the line goes unless the connection went again.
        QTimer::singleShot(5000, this, [this] {
            if (dm().keeper.state() == ConnectionKeeper::State::Connected)
                m_connBanner->hide();
        });
    }
}

bool TfrmMain::closeModuleWindows(const QWidget* keep)
{
    // Tabs close from last to first so the remaining indexes stay valid; the first refusal stops
    // and leaves the tabs closed so far closed.
    for (int i = m_tabs->count() - 1; i >= 1; --i)
        if (!closeTab(i))
            return false;
    // Module windows opened on their own (not docked) belong to the session too;
    // the shared pick dialogs stay, the re-login renews them.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        // The main window, the window to keep, hidden windows and popup menus are passed over.
        if (w == this || w == keep || !w->isVisible() || qobject_cast<QMenu*>(w))
            continue;
        bool shared = false;
        for (const QPointer<QWidget>& d : std::as_const(sharedDialogs()))
            shared = shared || d.data() == w;
        if (!shared && !w->close())
            return false;
    }
    return true;
}

void TfrmMain::relogin()
{
    // After an administrator ended the session the open windows hold the
    // user's unsaved work: they stay for the same user to save.
    const bool signedOut = dm().keeper.state() == ConnectionKeeper::State::SignedOut;
    // The next user must not inherit the windows (and rights) of this one; a
    // window whose pending change the user wants to keep stops the re-login.
    if (!signedOut && !closeModuleWindows())
        return;
    const QString before = session().gUserCode;
    TfrmLogin::Options opts;
    opts.showConnectDialog = false;
    // The login dialog never offers the connection dialog here; a cancel leaves things as they
    // are, with the windows already closed in the normal case.
    TfrmLogin dlg(opts, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (signedOut && session().gUserCode != before)
        closeModuleWindows();
    // The keeper is reset before the title, status and menus are refreshed for the new session.
    dm().keeper.reset();
    setWindowTitle(login::applicationTitle());
    m_strip->setText(session().gCompanyName);
    m_connBanner->hide();
    showSessionStatus();
    createSharedDialogs(true);
    showAdminMenus();
    // Rights may have changed since the last sign-in, for this user too.
    if (m_builtOnce)
        buildNavigation();
    m_watchdog->start();
    // Work that failed while the session was ended is checked now.
    dm().keeper.tryNow();
}

// Does the user-dependent refresh of relogin without resetting the keeper, hiding the banner or
// restarting the watchdog.
void TfrmMain::refreshAfterSignIn()
{
    setWindowTitle(login::applicationTitle());
    m_strip->setText(session().gCompanyName);
    showSessionStatus();
    createSharedDialogs(true);
    showAdminMenus();
    if (m_builtOnce)
        buildNavigation();
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    // The question comes before anything else, so a No changes nothing.
    if (!AskYesNo(QStringLiteral("您确定退出系统吗?"))) {
        e->ignore();
        return;
    }
    // Settings are saved before the tabs close, so they are saved even when a form then refuses
    // and the window stays open.
    writeSettings();
    // Only the pages' forms and data sets are closed; the tabs themselves stay, as the window is
    // going.
    for (int i = m_tabs->count() - 1; i >= 1; --i) {
        if (!closePageForms(m_tabs->widget(i))) {
            e->ignore();
            return;
        }
    }
    m_watchdog->stop();
    // The online row goes with the program; a server that is away cannot
    // take it, and the row then expires by itself.
    if (dm().connected() && dm().keeper.state() == ConnectionKeeper::State::Connected) {
        try {
            online::signOff(dm().adoERP);
        } catch (const std::exception& err) {
            WriteLog(QStringLiteral("sign off: %1").arg(QString::fromUtf8(err.what())));
        }
    }
    e->accept();
}

bool TfrmMain::enterMovesFocus(QWidget* w)
{
    // Only controls inside docked pages count; the ticker page and anything inside an item view,
    // such as grid cell editors, are left alone.
    if (!w || !m_tabs->isAncestorOf(w) || m_ticker->isAncestorOf(w))
        return false;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<QAbstractItemView*>(p))
            return false; // grid cell editors have their own Enter
    const bool edit = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                      qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QCheckBox*>(w);
    if (!edit)
        return false;
    QWidget* page = w;
    // Climbs to the page widget that sits directly in the tabs, which limits the search to the
    // same form page.
    while (page->parentWidget() && m_tabs->indexOf(page) < 0)
        page = page->parentWidget();
    QWidget* next = w->nextInFocusChain();
    // Walks the focus chain once around and takes the first enabled, visible, tab-focusable widget
    // on the same page that has no focus proxy and is not inside w itself, such as a combo box's
    // own line edit.
    while (next && next != w) {
        if (page->isAncestorOf(next) && !w->isAncestorOf(next) && !next->focusProxy() && next->isEnabled() &&
            next->isVisible() && (next->focusPolicy() & Qt::TabFocus))
            break;
        next = next->nextInFocusChain();
    }
    if (next && next != w)
        next->setFocus(Qt::TabFocusReason);
    // The key counts as handled for any qualifying edit control, even when no next control was
    // found.
    return true;
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Only plain Return or keypad Enter with no other modifier, and only as delivered to the
        // focus widget itself.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
            !(ke->modifiers() & ~Qt::KeypadModifier) && watched == QApplication::focusWidget() &&
            enterMovesFocus(qobject_cast<QWidget*>(watched)))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

int TfrmMain::pageCount() const
{
    return m_tabs->count();
}

QWidget* TfrmMain::page(int index) const
{
    return m_tabs->widget(index);
}

QString TfrmMain::pageCaption(int index) const
{
    return m_tabs->tabText(index);
}

QWidget* TfrmMain::addPage(const QString& caption)
{
    // The new page fills with the window background and is appended as the last tab.
    auto* page = new QWidget(m_tabs);
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Window);
    m_tabs->addTab(page, caption);
    return page;
}

void TfrmMain::removePage(QWidget* page)
{
    const int index = m_tabs->indexOf(page);
    // The ticker at index 0 and widgets that are not tab pages are ignored.
    if (index <= 0)
        return;
    m_tabs->removeTab(index);
    page->deleteLater();
}

void TfrmMain::setCurrentPage(QWidget* page)
{
    m_tabs->setCurrentWidget(page);
}

QWidget* TfrmMain::currentPage() const
{
    return m_tabs->currentWidget();
}

} // namespace sp
