#include "shell/Main.h"

#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "shell/Login.h"
#include "shell/Session.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace sp {
namespace {

constexpr int kFunctionRole = Qt::UserRole + 1;

} // namespace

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
    while (g.next())
        groups << NavGroup{g.value(0).toInt(), g.value(1).toString(), g.value(2).toString(), {}};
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
            if (form.trimmed().isEmpty())
                continue;
            group.functions << NavFunction{f.value(0).toInt(), f.value(1).toString(), f.value(2).toString(),
                                           form};
        }
    }
    return groups;
}

bool listFirst(const QString& formName)
{
    IniFile ini;
    if (!ini.load(installPath(QStringLiteral("config/") + formName + QStringLiteral(".ini"))))
        return false;
    return iniBool(ini.value(QStringLiteral("单据显示"), QStringLiteral("列表显示")), false);
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    resize(966, 615);
    auto* splitter = new QSplitter(this);
    m_nav = new QTreeWidget(splitter);
    m_nav->setObjectName(QStringLiteral("navBar"));
    m_nav->setHeaderHidden(true);
    m_nav->setMinimumWidth(160);
    m_tabs = new QTabWidget(splitter);
    m_tabs->setObjectName(QStringLiteral("pgcMain"));
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    auto* info = new QLabel(QStringLiteral("信息中心"), m_tabs);
    info->setAlignment(Qt::AlignCenter);
    m_tabs->addTab(info, QStringLiteral("信息中心"));
    // The information centre cannot be closed.
    m_tabs->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    m_tabs->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    QMenu* sys = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    sys->addAction(QStringLiteral("重新登陆"), QKeySequence(Qt::CTRL | Qt::Key_O), this, &TfrmMain::relogin);
    sys->addSeparator();
    sys->addAction(QStringLiteral("退出(&X)"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, &QWidget::close);

    connect(m_nav, &QTreeWidget::itemClicked, this, &TfrmMain::onItemActivated);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &TfrmMain::onCloseTab);

    m_watchdog = new QTimer(this);
    m_watchdog->setObjectName(QStringLiteral("tmrWatchdog"));
    m_watchdog->setInterval(3000);
    // A failing round trip emits connectionLost, which ends a signed-in session.
    connect(m_watchdog, &QTimer::timeout, this, [] { dm().adoERP.ping(); });
    setTabHost(this);
}

TfrmMain::~TfrmMain()
{
    if (tabHost() == this)
        setTabHost(nullptr);
}

void TfrmMain::afterLogin()
{
    setWindowTitle(login::applicationTitle());
    buildNavigation();
    m_watchdog->start();
}

void TfrmMain::buildNavigation()
{
    m_nav->clear();
    const QList<NavGroup> groups = loadNavigation(dm().adoERP, session().gIsAdmin, session().gUserID);
    for (const NavGroup& g : groups) {
        auto* header = new QTreeWidgetItem(m_nav, {g.fName});
        header->setFlags(Qt::ItemIsEnabled);
        for (const NavFunction& f : g.functions) {
            auto* item = new QTreeWidgetItem(header, {f.fName});
            item->setData(0, kFunctionRole, QVariantList{f.fID, f.fCode, f.fName, f.fForm});
        }
    }
}

void TfrmMain::onItemActivated(QTreeWidgetItem* item)
{
    const QVariantList v = item->data(0, kFunctionRole).toList();
    if (v.size() != 4)
        return;
    openFunction(NavFunction{v.at(0).toInt(), v.at(1).toString(), v.at(2).toString(), v.at(3).toString()});
}

bool TfrmMain::openFunction(const NavFunction& f)
{
    const QString form = f.fForm.trimmed();
    try {
        OpenFormInTab(form, f.fName, f.fCode, listFirst(form) ? QStringLiteral("list") : QString());
    } catch (const FormClassNotFound& e) {
        ShowTip(QStringLiteral("“%1”的窗口尚未提供（%2）。").arg(f.fName, e.message()));
        return false;
    } catch (const std::exception& e) {
        ShowTip(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TfrmMain::onCloseTab(int index)
{
    if (index <= 0 || m_tabs->count() <= 1)
        return;
    QWidget* page = m_tabs->widget(index);
    const auto forms = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : forms)
        w->close();
    m_tabs->removeTab(index);
    page->deleteLater();
}

void TfrmMain::relogin()
{
    TfrmLogin::Options opts;
    opts.showConnectDialog = false;
    TfrmLogin dlg(opts, this);
    if (dlg.exec() == QDialog::Accepted)
        setWindowTitle(login::applicationTitle());
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    if (!AskYesNo(QStringLiteral("您确定退出系统吗?"))) {
        e->ignore();
        return;
    }
    m_watchdog->stop();
    e->accept();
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
    auto* page = new QWidget(m_tabs);
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Window);
    m_tabs->addTab(page, caption);
    return page;
}

void TfrmMain::removePage(QWidget* page)
{
    const int index = m_tabs->indexOf(page);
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
