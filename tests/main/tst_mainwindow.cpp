/*
 * Checks the main window's shell behaviour on each database backend: the navigation bar built from
 * the function and rights tables, how functions open into tabs, closing tabs and the program, the
 * connection watchdog, re-login, the message ticker and Enter as a focus key. Functions whose form
 * is frmSalOrder are routed, through class names registered once for the whole run, to small probe
 * windows whose static counters record how many are alive and how many ran their close handling.
 * Each test starts from a fresh install directory and session in init and builds a new account
 * database with the administrator signed in through prepare. cleanup frees deferred deletions
 * before the data module closes and unsets any dialog host a test installed.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/Password.h"
#include "framework/Base.h"
#include "platform/OutlookBar.h"
#include "platform/TabControl.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "shell/Main.h"
#include "shell/OnlineSession.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace sp;

namespace {

// A module window with two edit boxes and a counter of close handlings.
class TfrmProbe : public TfrmBase {
    Q_OBJECT
public:
    // Both edits are direct children at fixed places, one above the other, so enterMovesFocus can
    // check that Return moves focus from edtA to edtB; the constructor raises alive and the
    // destructor lowers it, so alive counts probes not yet deleted.
    explicit TfrmProbe(QWidget* parent = nullptr) : TfrmBase(parent)
    {
        edtA = new QLineEdit(this);
        edtA->setObjectName(QStringLiteral("edtA"));
        edtA->setGeometry(10, 10, 120, 24);
        edtB = new QLineEdit(this);
        edtB->setObjectName(QStringLiteral("edtB"));
        edtB->setGeometry(10, 40, 120, 24);
        ++alive;
    }
    ~TfrmProbe() override { --alive; }
    QLineEdit* edtA;
    QLineEdit* edtB;
    // These counters are static and never reset by init, so tests compare against a value taken
    // before they act rather than against zero.
    static inline int alive = 0;
    static inline int closed = 0;
    // Stands for a window whose user keeps a pending change when asked.
    static inline bool keepOpen = false;

protected:
    // Refusing the close query is how reloginClosesModuleWindows makes the re-login stop before
    // its login dialog; the flag is shared by every probe, so that test sets it back to false
    // right after.
    bool formCloseQuery() override { return !keepOpen; }
    void formClose() override
    {
        // Counted here, then passed on to the base handling so a probe closes like a real module
        // window; each window closed must add exactly one.
        ++closed;
        TfrmBase::formClose();
    }
};

// The list window of the same bill.
class TfrmListProbe : public TfrmProbe {
    Q_OBJECT
public:
    using TfrmProbe::TfrmProbe;
};

} // namespace

// Each slot with a _data twin runs once per backend row from the test support; prepare fetches
// that row, so every data-driven slot calls it before touching the database.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nonAdminSeesOneButton_data() { rows(); }
    void nonAdminSeesOneButton();
    void imageCounter_data() { rows(); }
    void imageCounter();
    void openTwiceDocksTwo_data() { rows(); }
    void openTwiceDocksTwo();
    void listFirstOpensList_data() { rows(); }
    void listFirstOpensList();
    void unknownFormNoPageLeft_data() { rows(); }
    void unknownFormNoPageLeft();
    void closeTabRules_data() { rows(); }
    void closeTabRules();
    void exitQuestion_data() { rows(); }
    void exitQuestion();
    void watchdogKeepsProgram_data() { rows(); }
    void watchdogKeepsProgram();
    void reloginReloadsRights_data() { rows(); }
    void reloginReloadsRights();
    void messagesAndPurge_data() { rows(); }
    void messagesAndPurge();
    void enterMovesFocus_data() { rows(); }
    void enterMovesFocus();
    void reloginClosesModuleWindows_data() { rows(); }
    void reloginClosesModuleWindows();

private:
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // A fresh account database on the backend, opened by the data module,
    // with the administrator signed in.
    void prepare();
    int adminId()
    {
        return GetSqlValue(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")).toInt();
    }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<test::ScratchDb> m_scratch;
    // Incremented by the terminate handler set in initTestCase and zeroed in init; a nonzero value
    // means the program would have ended.
    int m_terminated = 0;
};

void TestMainWindow::initTestCase()
{
    // Program termination is counted instead of ending the test run, and both registrations hold
    // for all tests: opening a function whose form is frmSalOrder gives a TfrmProbe, and its list
    // form gives a TfrmListProbe.
    setTerminateHandler([this] { ++m_terminated; });
    registerFormClass(QStringLiteral("TfrmSalOrder"),
                      [](QWidget* p) -> QWidget* { return new TfrmProbe(p); });
    registerFormClass(QStringLiteral("TfrmListSalOrder"),
                      [](QWidget* p) -> QWidget* { return new TfrmListProbe(p); });
}

void TestMainWindow::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    // Each test gets its own install directory, so config and setting files written by one test,
    // as in listFirstOpensList and exitQuestion, never reach the next.
    setInstallDir(m_home->path());
    session() = Session{};
    m_terminated = 0;
    clearTerminationRequest();
}

void TestMainWindow::cleanup()
{
    // Deferred deletions are flushed first so windows closed during the test are freed while the
    // database is still open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dm().close();
    m_scratch.reset();
    // Several tests install a RecordingDialogHost that lives on their stack, so the pointer must
    // not outlive the test.
    setDialogHost(nullptr);
}

void TestMainWindow::prepare()
{
    // The QFETCH ties prepare to a data-driven slot; called from a slot without the backend
    // column, the fetch fails the test.
    QFETCH(QString, backend);
    m_scratch = std::make_unique<test::ScratchDb>(backend);
    {
        auto db = m_scratch->connect();
        accountdb::initialize(*db, false);
    }
    dm().open(m_scratch->uri());
    Session& s = session();
    s.gUserCode = QStringLiteral("Admin");
    s.gUserName = QStringLiteral("系统管理员");
    s.gUserID = adminId();
    s.gIsAdmin = true;
    s.gLoginDate = GetServerTime().left(10);
    // Registers the administrator as online from PC1, giving closeTabRules an admOnlineUser row
    // whose status the close handling changes.
    online::signIn(dm().adoERP, online::SignIn{s.gUserCode, s.gUserName, QStringLiteral("PC1"), {}, {}, {}});
}

void TestMainWindow::nonAdminSeesOneButton()
{
    prepare();
    // User 900 is an ordinary user with exactly two right rows, one running the sales order and
    // one on frmBasItem.
    ExecSql(QStringLiteral("insert into BasEmployee (fID, fCode, fName, fStatus, fIsUser) values (900, 'u9', "
                           "'用户九', 1, 1)"));
    const QList<QVariantList> fn = dm().adoERP.rows(
        QStringLiteral("select fCode, fForm, fName, fModuleID from admFunction where fForm = 'frmSalOrder'"));
    // The function row must be unique, since its code, form, name and module are reused below
    // through fn.at(0).
    QCOMPARE(fn.size(), 1);
    ExecSql(QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fRun) values (900, ?, ?, 1)"),
            {fn.at(0).at(0), fn.at(0).at(1)});
    // A right without fRun shows nothing.
    ExecSql(
        QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fRun) select 900, fCode, fForm, 0 "
                       "from admFunction where fForm = 'frmBasItem'"));
    session().gUserCode = QStringLiteral("u9");
    session().gUserID = 900;
    session().gIsAdmin = false;

    // The bar is built straight from the rights rows; the expected result is one collapsed group,
    // under its module's name, holding only the sales order button.
    TfrmMain main;
    main.buildNavigation();
    OutlookBar* bar = main.navBar();
    QCOMPARE(bar->groupCount(), 1);
    const QString group =
        GetSqlValue(QStringLiteral("select fName from AdmModule where fID = ?"), {fn.at(0).at(3)});
    QCOMPARE(bar->groupCaption(0), group);
    QVERIFY(!bar->isExpanded(0));
    QCOMPARE(bar->buttonCount(0), 1);
    QCOMPARE(bar->button(0, 0)->text(), fn.at(0).at(2).toString());

    // The button opens its form in the tab of the function's name.
    bar->button(0, 0)->click();
    // The click adds a second page after the information centre, captions it with the function's
    // name and leaves the function's code in gOpenArg.
    QCOMPARE(main.pageCount(), 2);
    QCOMPARE(main.pageCaption(1), fn.at(0).at(2).toString());
    QCOMPARE(main.page(1)->findChildren<TfrmProbe*>().size(), 1);
    QCOMPARE(session().gOpenArg, fn.at(0).at(0).toString());
}

void TestMainWindow::imageCounter()
{
    prepare();
    // Module 01 (base data) holds 17 functions: blank the form of the second.
    const QString second =
        dm().adoERP
            .rows(QStringLiteral("select fCode from admFunction where fModuleID = (select fID from "
                                 "AdmModule where fCode = '01') order by fCode"))
            .at(1)
            .at(0)
            .toString();
    // A form of blanks still counts as a row: in the first group buttons 0, 1 and 2 carry images
    // 0, 2 and 3, because the blank row used image 1.
    ExecSql(QStringLiteral("update admFunction set fForm = '  ' where fCode = ?"), {second});
    // Renamed so that report rows can be told apart by their form value below.
    ExecSql(QStringLiteral("update admFunction set fForm = 'frmReports' where fForm = 'frmReportCenter'"));
    const int rowsInFirst =
        GetSqlValue(QStringLiteral("select count(*) from admFunction where fModuleID = (select "
                                   "fID from AdmModule where fCode = '01')"))
            .toInt();

    TfrmMain main;
    main.buildNavigation();
    OutlookBar* bar = main.navBar();
    // One group per enabled module, and each group's image is its own index.
    QCOMPARE(bar->groupCount(),
             GetSqlValue(QStringLiteral("select count(*) from AdmModule where fEnable = 1")).toInt());
    for (int g = 0; g < bar->groupCount(); ++g)
        QCOMPARE(bar->groupImage(g), g);
    // The blank row has no button but took image 1.
    QCOMPARE(bar->buttonCount(0), rowsInFirst - 1);
    QCOMPARE(bar->buttonImage(0, 0), 0);
    QCOMPARE(bar->buttonImage(0, 1), 2);
    QCOMPARE(bar->buttonImage(0, 2), 3);
    // The counter runs on into the next group and falls back to 0 after 21.
    QList<int> all;
    for (int g = 0; g < bar->groupCount(); ++g)
        for (int b = 0; b < bar->buttonCount(g); ++b) {
            // Element 3 of a button's data holds the form name; report buttons must carry the
            // fixed image 11 and are left out of the running counter.
            const QVariantList data = bar->buttonData(g, b).toList();
            if (data.at(3).toString() == QLatin1String("frmReports"))
                QCOMPARE(bar->buttonImage(g, b), 11);
            else
                all << bar->buttonImage(g, b);
        }
    QVERIFY(all.contains(21));
    // The button after the one that took 21 takes 0, and no image lies outside 0 to 21.
    QCOMPARE(all.at(all.indexOf(21) + 1), 0);
    for (int i : all)
        QVERIFY(i >= 0 && i <= 21);
}

void TestMainWindow::openTwiceDocksTwo()
{
    prepare();
    TfrmMain main;
    // Same function and caption twice gives one tab holding two separate probes as direct children
    // of that page.
    const NavFunction f{1, QStringLiteral("0302"), QStringLiteral("销售订单"), QStringLiteral("frmSalOrder")};
    QVERIFY(main.openFunction(f));
    QVERIFY(main.openFunction(f));
    QCOMPARE(main.pageCount(), 2);
    const auto forms = main.page(1)->findChildren<TfrmProbe*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(forms.size(), 2);
    QVERIFY(forms.at(0) != forms.at(1));
}

void TestMainWindow::listFirstOpensList()
{
    prepare();
    // The per-form ini lives in the config folder under the install directory, which a fresh
    // install directory does not have yet.
    QDir().mkpath(installPath(QStringLiteral("config")));
    IniFile ini;
    // 列表显示 set to 1 under 单据显示 makes the function open its list form first.
    ini.setValue(QStringLiteral("单据显示"), QStringLiteral("列表显示"), QStringLiteral("1"));
    QVERIFY(ini.save(installPath(QStringLiteral("config/frmSalOrder.ini"))));

    TfrmMain main;
    // Stored with blanks, as a registry row may be.
    QVERIFY(main.openFunction(
        NavFunction{1, QStringLiteral("0302"), QStringLiteral("销售订单"), QStringLiteral(" frmSalOrder ")}));
    QCOMPARE(main.pageCount(), 2);
    // The list tab is captioned with the function name plus 列表 and holds the list probe; the
    // blanks around the form name were ignored.
    QCOMPARE(main.pageCaption(1), QStringLiteral("销售订单列表"));
    QCOMPARE(main.page(1)->findChildren<TfrmListProbe*>().size(), 1);

    ini.setValue(QStringLiteral("单据显示"), QStringLiteral("列表显示"), QStringLiteral("0"));
    QVERIFY(ini.save(installPath(QStringLiteral("config/frmSalOrder.ini"))));
    // With the setting back at 0 the bill itself opens, on a new page 2 captioned with the plain
    // name.
    QVERIFY(main.openFunction(
        NavFunction{1, QStringLiteral("0302"), QStringLiteral("销售订单"), QStringLiteral("frmSalOrder")}));
    QCOMPARE(main.pageCaption(2), QStringLiteral("销售订单"));
}

void TestMainWindow::unknownFormNoPageLeft()
{
    prepare();
    TfrmMain main;
    RecordingDialogHost host;
    setDialogHost(&host);
    // An unregistered form name fails the open with exactly one message and adds no page.
    QVERIFY(!main.openFunction(
        NavFunction{1, QStringLiteral("9901"), QStringLiteral("未知"), QStringLiteral("FRMNOSUCH")}));
    QCOMPARE(host.shown.size(), 1);
    // The user is told the function is not there yet, by its name; the class
    // name is for error.txt only.
    QVERIFY2(host.lastMessage().contains(QStringLiteral("该功能尚未提供")) &&
                 host.lastMessage().contains(QStringLiteral("未知")),
             qPrintable(host.lastMessage()));
    QCOMPARE(main.pageCount(), 1);
    // Names are found in any letter case.
    QVERIFY(main.openFunction(
        NavFunction{1, QStringLiteral("0302"), QStringLiteral("销售订单"), QStringLiteral("FRMSALORDER")}));
    // FRMSALORDER reaches the probe registered as TfrmSalOrder, so the lookup ignores letter case.
    QCOMPARE(main.pageCount(), 2);
}

void TestMainWindow::closeTabRules()
{
    prepare();
    TfrmMain main;
    main.show();
    // With only the information centre open, nothing can close.
    QVERIFY(!main.closeTab(0)); // the only tab
    QCOMPARE(main.pageCount(), 1);

    QVERIFY(main.openFunction(
        NavFunction{1, QStringLiteral("0302"), QStringLiteral("销售订单"), QStringLiteral("frmSalOrder")}));
    QCOMPARE(main.pageCount(), 2);
    QVERIFY(!main.closeTab(0)); // the information centre
    QCOMPARE(main.pageCount(), 2);
    // The information centre's tab also has no close button on the tab bar.
    QVERIFY(main.tabs()->tabBar()->tabButton(0, QTabBar::RightSide) == nullptr);

    const int closedBefore = TfrmProbe::closed;
    // A guarded pointer, so the form's deletion shows as null.
    QPointer<TfrmProbe> form = main.page(1)->findChild<TfrmProbe*>();
    QVERIFY(form);
    QVERIFY(main.closeTab(1));
    QCOMPARE(main.pageCount(), 1);
    QCOMPARE(TfrmProbe::closed, closedBefore + 1);
    // The form is gone at the latest once deferred deletions are flushed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!form);
    // The form's close handling reached the online row.
    QVERIFY(GetSqlValue(QStringLiteral("select fStatus from admOnlineUser where fUserCode = 'Admin'"))
                .startsWith(QStringLiteral("已退出:")));

    // Many tabs wrap into rows; the strip's buttons switch and close as the bar's would.
    TabControl* strip = main.tabControl();
    // A narrow window plus 12 more tabs with distinct captions, 13 pages in all, force the tab
    // strip into more than one row.
    main.resize(640, 480);
    for (int i = 0; i < 12; ++i)
        QVERIFY(main.openFunction(NavFunction{1, QStringLiteral("0302"),
                                              QStringLiteral("销售订单") + QString::number(i),
                                              QStringLiteral("frmSalOrder")}));
    QCOMPARE(main.pageCount(), 13);
    QVERIFY2(strip->rowCount() > 1, qPrintable(QString::number(strip->rowCount())));
    QVERIFY(!strip->closeButton(0)); // the information centre keeps its tab
    // Strip buttons mirror the tab bar: same text, clicking one selects that tab, and only that
    // button stays checked.
    QCOMPARE(strip->tabButton(5)->text(), main.tabs()->tabText(5));
    strip->tabButton(3)->click();
    QCOMPARE(main.tabs()->currentIndex(), 3);
    QVERIFY(strip->tabButton(3)->isChecked() && !strip->tabButton(5)->isChecked());
    const QString third = main.tabs()->tabText(3);
    // Closing tab 3 through the strip removes that page, and the strip relabels its button 3 with
    // the tab that moved into its place.
    strip->closeButton(3)->click();
    QCOMPARE(main.pageCount(), 12);
    QVERIFY(main.tabs()->tabText(3) != third);
    QCOMPARE(strip->tabButton(3)->text(), main.tabs()->tabText(3));
}

void TestMainWindow::exitQuestion()
{
    prepare();
    RecordingDialogHost host;
    setDialogHost(&host);
    // setting.ini is seeded before the main window exists so its start-up reading can be checked:
    // a picture path and an 界面模式 value of x, but no 列表天数.
    IniFile seed;
    QDir().mkpath(GetSystemDir() + QStringLiteral("Column"));
    seed.setValue(QStringLiteral("软件设置"), QStringLiteral("背景图片"), QStringLiteral("/tmp/bild.png"));
    seed.setValue(QStringLiteral("软件设置"), QStringLiteral("界面模式"), QStringLiteral("x"));
    QVERIFY(seed.save(GetSystemDir() + QStringLiteral("Column/setting.ini")));

    auto* main = new TfrmMain;
    // Kept alive after close so its state can be checked after a refused and an accepted close; it
    // is deleted by hand at the end.
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    main->show();
    const NavFunction f{1, QStringLiteral("0302"), QStringLiteral("销售订单"), QStringLiteral("frmSalOrder")};
    QVERIFY(main->openFunction(f));
    QVERIFY(main->openFunction(f));
    const int closedBefore = TfrmProbe::closed;

    // Read at start: the list days are filled in, the picture kept.
    IniFile ini;
    QVERIFY(ini.load(GetSystemDir() + QStringLiteral("Column/setting.ini")));
    // Start-up wrote the missing list days as 60 into the file and took the background picture
    // from it.
    QCOMPARE(ini.value(QStringLiteral("软件设置"), QStringLiteral("列表天数")), QStringLiteral("60"));
    QCOMPARE(main->backgroundPicture(), QStringLiteral("/tmp/bild.png"));

    // Answering No: close returns false, the window stays shown, and no probe runs its close
    // handling.
    host.answers = {DlgButton::No};
    QVERIFY(!main->close());
    QCOMPARE(host.lastMessage(), QStringLiteral("您确定退出系统吗?"));
    QVERIFY(main->isVisible());
    QCOMPARE(main->pageCount(), 2);
    QCOMPARE(main->page(1)->findChildren<TfrmProbe*>().size(), 2);
    QCOMPARE(TfrmProbe::closed, closedBefore);

    // The menu's exit asks the same question.
    host.answers = {DlgButton::No};
    // mnuExit shows the same question, making two dialogs in total, and a No again keeps both
    // pages.
    main->findChild<QAction*>(QStringLiteral("mnuExit"))->trigger();
    QCOMPARE(host.shown.size(), 2);
    QCOMPARE(main->pageCount(), 2);

    host.answers = {DlgButton::Yes};
    // Yes closes each of the two probes once, then rewrites setting.ini with 界面模式 emptied and the
    // picture path kept.
    QVERIFY(main->close());
    QCOMPARE(TfrmProbe::closed, closedBefore + 2);
    QVERIFY(ini.load(GetSystemDir() + QStringLiteral("Column/setting.ini")));
    QCOMPARE(ini.value(QStringLiteral("软件设置"), QStringLiteral("界面模式")), QString());
    QCOMPARE(ini.value(QStringLiteral("软件设置"), QStringLiteral("背景图片")),
             QStringLiteral("/tmp/bild.png"));
    delete main;
}

// A connection that goes does not end the program: the line under the
// strip says so, the connection comes back by itself, the watchdog goes on.
void TestMainWindow::watchdogKeepsProgram()
{
    prepare();
    dm().keeper.setBackoff(50, 400);
    TfrmMain main;
    // afterLogin starts the watchdog at an interval of 3000; a tick on a healthy connection
    // neither terminates nor shows the banner.
    main.afterLogin();
    QVERIFY(main.watchdog()->isActive());
    QCOMPARE(main.watchdog()->interval(), 3000);
    main.watchdogTick();
    QCOMPARE(m_terminated, 0);
    QVERIFY(main.connectionBanner()->isHidden());

    QFETCH(QString, backend);
    if (backend == QLatin1String("postgresql")) {
        // The server ends the connection.
        const int pid = GetSqlValue(QStringLiteral("select pg_backend_pid()")).toInt();
        auto other = m_scratch->connect();
        other->exec(QStringLiteral("select pg_terminate_backend(?)"), {pid});
        QTRY_VERIFY_WITH_TIMEOUT(
            !other->hasRows(QStringLiteral("select 1 from pg_stat_activity where pid = ?"), {pid}), 60000);
        // That tick marks the keeper Lost and shows the banner; the keeper then reconnects by
        // itself to a new backend process and the banner text changes.
        main.watchdogTick();
        QCOMPARE(dm().keeper.state(), ConnectionKeeper::State::Lost);
        QVERIFY(!main.connectionBanner()->isHidden());
        QCOMPARE(main.connectionBanner()->text(), QStringLiteral("与服务器的连接已断开，正在重新连接…"));
        QTRY_VERIFY_WITH_TIMEOUT(dm().keeper.state() == ConnectionKeeper::State::Connected, 60000);
        QCOMPARE(main.connectionBanner()->text(), QStringLiteral("已重新连接到服务器"));
        QVERIFY(GetSqlValue(QStringLiteral("select pg_backend_pid()")).toInt() != pid);
    } else {
        // On other backends the connection is simply closed before one tick.
        dm().adoERP.close();
        main.watchdogTick();
    }
    // Either way the terminate handler never ran and the watchdog is still running.
    QCOMPARE(m_terminated, 0);
    QVERIFY(main.watchdog()->isActive());
}

// "重新登陆" as the same user reads the rights again: a function granted
// meanwhile appears at once, one taken away goes.
void TestMainWindow::reloginReloadsRights()
{
    prepare();
    // User 900 gets a real password hash, since relogin goes through the login dialog.
    ExecSql(QStringLiteral("insert into BasEmployee (fID, fCode, fName, fStatus, fIsUser, fPassword) values "
                           "(900, 'u9', '用户九', 1, 1, ?)"),
            {hashPassword(QStringLiteral("PW9"))});
    // Deleting first makes each grant replace the user's row for that form, so flipping fRun never
    // leaves duplicates.
    auto grant = [](const char* form, int run) {
        ExecSql(QStringLiteral("delete from admUserRight where fUserID = 900 and fForm = ?"),
                {QString::fromLatin1(form)});
        ExecSql(QStringLiteral(
                    "insert into admUserRight (fUserID, fCode, fForm, fRun) select 900, fCode, fForm, ? "
                    "from admFunction where fForm = ?"),
                {run, QString::fromLatin1(form)});
    };
    grant("frmSalOrder", 1);
    Session& s = session();
    s.gUserCode = QStringLiteral("u9");
    s.gUserName = QStringLiteral("用户九");
    s.gUserID = 900;
    s.gIsAdmin = false;
    RecordingDialogHost host;
    setDialogHost(&host);
    TfrmMain main;
    // afterLogin builds the bar from the current rights, which show only the sales order button.
    main.afterLogin();
    auto buttons = [&main] {
        int n = 0;
        for (int g = 0; g < main.navBar()->groupCount(); ++g)
            n += main.navBar()->buttonCount(g);
        return n;
    };
    QCOMPARE(buttons(), 1);

    grant("frmBasItem", 1);
    grant("frmSalOrder", 0);
    auto signInAgain = [] {
        // Queued before relogin, the zero timer runs inside the login dialog's own event loop,
        // picks user u9 in the visible frmLogin, types the password and confirms.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("frmLogin") || !w->isVisible())
                    continue;
                auto* user = w->findChild<QComboBox*>(QStringLiteral("dblUser"));
                user->setCurrentIndex(dm().QUser.indexOfCode(QStringLiteral("u9")));
                w->findChild<QLineEdit*>(QStringLiteral("edtPassWord"))->setText(QStringLiteral("pw9"));
                w->findChild<QPushButton*>(QStringLiteral("btbOk"))->click();
            }
        });
    };
    signInAgain();
    // After the new sign-in the rights are read again, so the one button is now the item function
    // instead of the sales order.
    main.relogin();
    QCOMPARE(session().gUserCode, QStringLiteral("u9"));
    QCOMPARE(buttons(), 1);
    QCOMPARE(main.navBar()->button(0, 0)->text(),
             GetSqlValue(QStringLiteral("select fName from admFunction where fForm = 'frmBasItem'")));
}

void TestMainWindow::messagesAndPurge()
{
    prepare();
    const QDate today = QDate::fromString(session().gLoginDate, QStringLiteral("yyyy-MM-dd"));
    // Each timestamp is 09:30 on a day counted back from the login date, so ages are whole days.
    auto at = [&](int days) -> QString {
        return today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 09:30:00");
    };
    const int me = session().gUserID;
    // (type, read, age in days, text)
    const struct {
        const char* type;
        const char* read;
        int age;
        const char* text;
    } msgs[] = {
        {"Receive", "0", 30, "旧的未读"}, {"Receive", "1", 30, "旧的已读"}, {"Send", "0", 8, "八天前发出"},
        {"", "0", 7, "七天前系统"},       {"Receive", "1", 1, "昨天已读"},
    };
    // Five messages, all sent from and to the administrator.
    for (const auto& m : msgs)
        ExecSql(QStringLiteral(
                    "insert into admMessage (fSenderID, fReceiverID, fType, fRead, fMessage, fTimeSend) "
                    "values (?, ?, ?, ?, ?, ?)"),
                {me, me, QString::fromLatin1(m.type), QString::fromLatin1(m.read), QString::fromUtf8(m.text),
                 at(m.age)});
    TfrmMain main;
    main.afterLogin();
    // The ticker shows what was there at login, newest first.
    const QStringList lines = main.ticker()->lines();
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.first(), QStringLiteral("       ") + at(1).left(10) + QStringLiteral(" 昨天已读"));
    QVERIFY(main.ticker()->isScrolling());
    // A click on the ticker stops its scrolling.
    QTest::mouseClick(main.ticker(), Qt::LeftButton);
    QVERIFY(!main.ticker()->isScrolling());

    QStringList left;
    // After login the read Receive message 30 days old and the Send message 8 days old are gone,
    // while the unread old one, the 7-day system one and yesterday's read one stay; both lists are
    // sorted so order does not matter.
    FillItemsFromSql(left, QStringLiteral("select fMessage from admMessage order by fMessage"));
    QStringList expected{QStringLiteral("旧的未读"), QStringLiteral("七天前系统"),
                         QStringLiteral("昨天已读")};
    expected.sort();
    left.sort();
    QCOMPARE(left, expected);
}

void TestMainWindow::enterMovesFocus()
{
    prepare();
    TfrmMain main;
    main.show();
    // The window must be active for setFocus and key clicks to move real focus.
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QVERIFY(main.openFunction(
        NavFunction{1, QStringLiteral("0302"), QStringLiteral("销售订单"), QStringLiteral("frmSalOrder")}));
    auto* form = main.page(1)->findChild<TfrmProbe*>();
    QVERIFY(form);
    form->edtA->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form->edtA);
    // Return in a module window moves focus to the next edit.
    QTest::keyClick(form->edtA, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form->edtB);
    // Shift+Enter keeps its own meaning.
    QTest::keyClick(form->edtB, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form->edtB);
}

void TestMainWindow::reloginClosesModuleWindows()
{
    prepare();
    RecordingDialogHost host;
    setDialogHost(&host);
    TfrmMain main;
    main.show();
    const int aliveBefore = TfrmProbe::alive;
    const NavFunction f{1, QStringLiteral("0302"), QStringLiteral("销售订单"), QStringLiteral("frmSalOrder")};
    QVERIFY(main.openFunction(f));
    QVERIFY(main.openFunction(
        NavFunction{1, QStringLiteral("0302"), QStringLiteral("销售订单二"), QStringLiteral("frmSalOrder")}));
    // A third probe shown as a loose window under the main window, outside the tabs; with the two
    // tabs that makes three alive.
    QPointer<QWidget> loose = ShowFormOf(QStringLiteral("TfrmSalOrder"), &main);
    QVERIFY(loose && loose->isVisible());
    QCOMPARE(TfrmProbe::alive, aliveBefore + 3);

    // The login dialog is cancelled as soon as it shows; that it showed is noted.
    int loginsShown = 0;
    // The timer runs inside relogin's dialog loop, counts each visible frmLogin and rejects it;
    // loginsShown is taken by reference and read right after relogin returns.
    auto cancelLogin = [&loginsShown] {
        QTimer::singleShot(0, [&loginsShown] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("frmLogin") && w->isVisible()) {
                    ++loginsShown;
                    static_cast<QDialog*>(w)->reject();
                }
        });
    };

    // A window whose change the user keeps stops the re-login before the dialog.
    TfrmProbe::keepOpen = true;
    // No timer is queued here: with the close refused the dialog must not show at all, and all
    // three pages stay.
    main.relogin();
    TfrmProbe::keepOpen = false;
    QCoreApplication::processEvents();
    QCOMPARE(loginsShown, 0);
    QCOMPARE(main.pageCount(), 3);

    // Otherwise every module window is closed (with its close handling) first.
    const int closedBefore = TfrmProbe::closed;
    cancelLogin();
    // Now the three probes, both tabs' and the loose one, each run their close handling once, and
    // only the information centre page is left; after the flush the loose window is deleted and
    // alive is back where it started.
    main.relogin();
    QCOMPARE(loginsShown, 1);
    QCOMPARE(main.pageCount(), 1);
    QCOMPARE(TfrmProbe::closed, closedBefore + 3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!loose);
    QCOMPARE(TfrmProbe::alive, aliveBefore);
    // The information centre stays.
    QCOMPARE(main.tabs()->widget(0), static_cast<QWidget*>(main.ticker()));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
