/*
 * Tests sign-in for the shell. They cover password checks and the upgrade of old clear-text
 * passwords, lock-out waits that are shared between connections, setting a password at the first
 * sign-in, and the login dialog's timer, timeout, remembered user and online and log rows. They
 * also cover navigation by user rights, reconnecting after a lost connection, a missing
 * connect.ini, the demo database, unusable account files and placement next to the splash. Most
 * tests run once per backend row. prepareAccount builds a scratch database seeded with kUsers and
 * writes a connect.ini that points to it. init gives each test a fresh install directory and
 * session, and cleanup closes the data module before dropping the scratch database.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/LoginGuard.h"
#include "accountdb/Password.h"
#include "platform/OutlookBar.h"
#include "shell/CommonFun.h"
#include "shell/ConnectIni.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Login.h"
#include "shell/Main.h"
#include "shell/Session.h"
#include "shell/Startup.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace sp;

namespace {

// One row of BasEmployee as written by prepareAccount; the seeded Admin with its empty password is
// not part of this list.
struct TestUser {
    int id;
    const char* code;
    const char* name;
    const char* password; // clear text; stored hashed unless legacy
    // When false, the stored value is hashPassword of the upper-cased text, which is why typed
    // passwords match in any letter case.
    bool legacy;
    // Written to fIsUser; the row with 0 is left out of the user list and cannot sign in.
    int isUser;
    // Written to fFlag; the row flagged "X" counts as removed, so it is not listed and its empty
    // password is refused.
    const char* flag;
};

// Admin (seeded, empty password) plus these.
const TestUser kUsers[] = {
    {101, "admin", "小写管理员", "SECRET", false, 1, ""}, {102, "u1", " 王'小明 ", "Abc", false, 1, ""},
    {103, "old", "老用户", "Pa55", true, 1, ""},          {104, "gone", "离职员工", "", false, 1, "X"},
    {105, "nouser", "非用户", "", false, 0, ""},
};

} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void waitsDouble();
    void lockOut_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void lockOut();
    void emptyPasswordMustBeSet_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void emptyPasswordMustBeSet();
    void init();
    void cleanup();

    void userListLeavesOutRemovedUsers_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void userListLeavesOutRemovedUsers();
    void passwordCheck_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void passwordCheck();
    void dialogLogin_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void dialogLogin();
    void reloginLogAndTitle_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void reloginLogAndTitle();
    void timeout_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void timeout();
    void unopenableAccount_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void unopenableAccount();
    void navigationFollowsRights_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void navigationFollowsRights();
    void connectionLossKeepsSession();
    void noConnectIniNoConnection();
    void demoStartCreatesDatabase();
    void missingOrDamagedAccountFile_data();
    void missingOrDamagedAccountFile();
    void messagesStayAboveTheSplash();
    void placedBesideTheSplash_data();
    void placedBesideTheSplash();

private:
    // A seeded account database with the test users, named in connect.ini.
    void prepareAccount(const QString& backend);
    // The connect dialog is turned off so that nothing waits for input; tickMs sets the dialog's
    // timer interval, and the timeout test uses 2 ms to reach the tick limit quickly.
    TfrmLogin::Options options(int tickMs = 1000)
    {
        TfrmLogin::Options o;
        o.showConnectDialog = false;
        o.tickIntervalMs = tickMs;
        return o;
    }
    // Chooses the user and types the password, then presses OK.
    void signIn(TfrmLogin& dlg, const QString& code, const QString& password)
    {
        auto* user = dlg.findChild<QComboBox*>(QStringLiteral("dblUser"));
        auto* pw = dlg.findChild<QLineEdit*>(QStringLiteral("edtPassWord"));
        QVERIFY(user && pw);
        // Assumes the combo box rows follow the order of dm().QUser, so the row index found by
        // code is also the combo index.
        const int row = dm().QUser.indexOfCode(code);
        QVERIFY2(row >= 0, qPrintable(code));
        user->setCurrentIndex(row);
        pw->setText(password);
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("btbOk")), Qt::LeftButton);
    }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<test::ScratchDb> m_scratch;
    // Counts calls to the terminate handler that initTestCase installs in place of ending the
    // process.
    int m_terminated = 0;
};

void TestLogin::initTestCase()
{
    // Termination only increments the counter, so a timed-out dialog can be checked without the
    // test process exiting.
    setTerminateHandler([this] { ++m_terminated; });
    // Users with an empty password set one at their first sign-in.
    TfrmLogin::setNewPasswordPrompt(
        [](QWidget*, const QString&) { return std::optional<QString>(QStringLiteral("Neu1")); });
}

void TestLogin::waitsDouble()
{
    // Failures 1 to 4 cost nothing, failure 5 waits 5 s, each later one doubles the wait, and 160
    // doubled to 320 is capped at 300 from failure 11 on; n = 1000 checks that the cap still holds
    // after so many doublings.
    const int expected[] = {0, 0, 0, 0, 5, 10, 20, 40, 80, 160, 300, 300, 300};
    for (int n = 1; n <= 13; ++n)
        QCOMPARE(loginguard::waitAfterFailures(n), expected[n - 1]);
    QCOMPARE(loginguard::waitAfterFailures(1000), 300);
}

// Wrong passwords for one login: free tries, then waits that double up to
// five minutes, seen by every station, an audit row per failure, lifted by
// the administrator. Time passing is played by moving the stored end of the
// wait into the past, so the test waits for nothing.
void TestLogin::lockOut()
{
    QFETCH(QString, backend);
    prepareAccount(backend);
    auto db = m_scratch->connect();
    // A second connection stands in for another station; alternating between the two with n % 2
    // shows that the count is kept in the database, not per connection.
    auto station2 = m_scratch->connect();
    // The user with an old clear-text password: a wrong try costs no hashing.
    const UserRow old{103, QStringLiteral("old"), QStringLiteral("老用户")};
    const UserRow u1{102, QStringLiteral("u1"), QStringLiteral(" 王'小明 ")};
    auto expire = [&] {
        // Moves every stored lock end into the past, so the next try is allowed again while the
        // failure count is kept.
        db->exec(QStringLiteral("update admLoginFail set fLockedUntil = '2001-01-01 00:00:00'"));
    };

    const int waits[] = {0, 0, 0, 0, 5, 10, 20, 40, 80, 160, 300, 300};
    for (int n = 1; n <= 12; ++n) {
        const login::Attempt a = login::tryPassword(n % 2 ? *db : *station2, old, QStringLiteral("wrong"));
        QCOMPARE(a.result, login::Attempt::Wrong);
        QCOMPARE(a.waitSeconds, waits[n - 1]);
        if (a.waitSeconds == 0) {
            QCOMPARE(a.message, QStringLiteral("密码验证失败，请输入正确的密码!"));
            continue;
        }
        QVERIFY2(a.message.contains(QStringLiteral("请在")), qPrintable(a.message));
        // Locked: even the right password is not looked at, on any station.
        const login::Attempt locked = login::tryPassword(*station2, old, QStringLiteral("pa55"));
        QCOMPARE(locked.result, login::Attempt::MustWait);
        // The remaining wait can be below the full wait, because time passes between the two
        // tries.
        QVERIFY(locked.waitSeconds > 0 && locked.waitSeconds <= a.waitSeconds);
        QVERIFY2(locked.message.startsWith(QStringLiteral("密码连续输错的次数太多")),
                 qPrintable(locked.message));
        expire();
    }
    // Exactly 12 audit rows, one per wrong password; the 8 refused tries made during locks add no
    // rows.
    QCOMPARE(db->scalar(QStringLiteral(
                            "select count(*) from admAuditLog where fKind = 'Login' and fAction = '口令错误' "
                            "and fUserID = 103"))
                 .toInt(),
             12);

    // Locked again; another login is not affected.
    login::tryPassword(*db, old, QStringLiteral("wrong"));
    // Locks are kept per login, so u1 still signs in.
    QCOMPARE(login::tryPassword(*db, u1, QStringLiteral("abc")).result, login::Attempt::Ok);
    // The administrator lifts the lock-out: the right password works at once.
    QCOMPARE(loginguard::lockedLogins(*db).size(), 1);
    QCOMPARE(loginguard::lockedLogins(*db).first().first, QStringLiteral("old"));
    QVERIFY(loginguard::lift(*station2, QStringLiteral("old"), QStringLiteral("Admin")));
    // A second lift of the same login returns false because nothing is locked any more; only one
    // audit row is written.
    QVERIFY(!loginguard::lift(*station2, QStringLiteral("old"), QStringLiteral("Admin")));
    QCOMPARE(
        db->scalar(QStringLiteral("select count(*) from admAuditLog where fAction = '解除锁定'")).toInt(), 1);
    QCOMPARE(login::tryPassword(*db, old, QStringLiteral("pa55")).result, login::Attempt::Ok);
    // The count starts from nothing, and a good password clears it.
    QCOMPARE(login::tryPassword(*db, old, QStringLiteral("wrong")).waitSeconds, 0);
    QVERIFY(db->hasRows(QStringLiteral("select 1 from admLoginFail where fUserCode = 'old'")));
    QCOMPARE(login::tryPassword(*db, old, QStringLiteral("PA55")).result, login::Attempt::Ok);
    // A correct password deletes the failure row that the previous try left behind.
    QVERIFY(!db->hasRows(QStringLiteral("select 1 from admLoginFail where fUserCode = 'old'")));
}

// An empty password is a first sign-in: a new one is set before the login
// completes, and the empty one no longer works.
void TestLogin::emptyPasswordMustBeSet()
{
    QFETCH(QString, backend);
    prepareAccount(backend);
    RecordingDialogHost host;
    {
        TfrmLogin dlg(options());
        dlg.show();
        // An empty optional means the user gives no new password: the sign-in is refused, the
        // dialog stays open and the session stays empty.
        TfrmLogin::setNewPasswordPrompt([](QWidget*, const QString&) { return std::optional<QString>(); });
        signIn(dlg, QStringLiteral("Admin"), QString());
        QVERIFY(dlg.isVisible());
        QVERIFY(session().gUserCode.isEmpty());
        QCOMPARE(host.lastMessage(), QStringLiteral("请先设置密码再登录。"));
        // Restores the default prompt, so the second attempt sets "Neu1" and the dialog is
        // accepted.
        TfrmLogin::setNewPasswordPrompt(
            [](QWidget*, const QString&) { return std::optional<QString>(QStringLiteral("Neu1")); });
        signIn(dlg, QStringLiteral("Admin"), QString());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    auto db = m_scratch->connect();
    const int admin = db->scalar(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")).toInt();
    QVERIFY(!login::checkUserPassword(*db, admin, QString()));
    // The new password is checked in any letter case, like all hashed passwords.
    QVERIFY(login::checkUserPassword(*db, admin, QStringLiteral("neu1")));
    // A password of blanks only is refused with a DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, login::setNewPassword(*db, admin, QStringLiteral("  ")));
}

void TestLogin::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    // Resets the global session and any pending termination left by an earlier test, such as the
    // timeout test.
    session() = Session{};
    m_terminated = 0;
    clearTerminationRequest();
}

void TestLogin::cleanup()
{
    // The data module's connection is closed before the scratch database it points at is dropped.
    dm().close();
    m_scratch.reset();
}

void TestLogin::prepareAccount(const QString& backend)
{
    m_scratch = std::make_unique<test::ScratchDb>(backend);
    {
        auto db = m_scratch->connect();
        accountdb::initialize(*db, false);
        for (const TestUser& u : kUsers) {
            const QString pw = QString::fromUtf8(u.password);
            db->exec(
                QStringLiteral("insert into BasEmployee (fID, fCode, fName, fStatus, fIsUser, fIsManager, "
                               "fPassword, fFlag) values (?, ?, ?, 1, ?, ?, ?, ?)"),
                {u.id, QString::fromUtf8(u.code), QString::fromUtf8(u.name), u.isUser, u.id == 102 ? 1 : 0,
                 u.legacy ? pw : hashPassword(pw.toUpper()), QString::fromUtf8(u.flag)});
        }
    }
    ConnectSettings s;
    const DbUri& uri = m_scratch->uri();
    // SQLite needs only the file path, while any other backend is written as PostgreSQL with the
    // server, port, database and credentials taken from the scratch database's address.
    if (uri.backend == Backend::SQLite) {
        s.dbType = QStringLiteral("SQLite");
        s.accountDb = uri.path;
    } else {
        s.dbType = QStringLiteral("PostgreSQL");
        s.server = uri.host;
        s.port = QString::number(uri.port);
        s.accountDb = uri.database;
        s.connectMode = QStringLiteral("SQLServer");
        s.loginName = uri.user;
        s.password = uri.password;
    }
    QVERIFY(writeConnectIni(connectIniPath(), s, true));
}

void TestLogin::userListLeavesOutRemovedUsers()
{
    QFETCH(QString, backend);
    prepareAccount(backend);
    TfrmLogin dlg(options());
    QVERIFY(dm().connected());
    QVERIFY(dlg.prepare());
    QStringList codes;
    for (const UserRow& r : dm().QUser.rows())
        codes << r.fCode;
    // Seeded Admin plus three of the five test users: "gone" (flag X) and "nouser" (fIsUser 0) are
    // left out.
    QCOMPARE(codes, (QStringList{QStringLiteral("Admin"), QStringLiteral("admin"), QStringLiteral("old"),
                                 QStringLiteral("u1")}));
    // The display text is the code, one space and the untrimmed name, giving "u1" + " " + " 王'小明 "
    // with two spaces in the middle.
    QCOMPARE(dm().QUser.rows().at(3).fCN, QStringLiteral("u1  王'小明 "));
    QVERIFY(dlg.findChild<QLineEdit*>(QStringLiteral("edtPassWord"))->isEnabled());
    QVERIFY(dlg.findChild<QPushButton*>(QStringLiteral("btbOk"))->isEnabled());
}

void TestLogin::passwordCheck()
{
    QFETCH(QString, backend);
    prepareAccount(backend);
    auto db = m_scratch->connect();
    const int adminId =
        db->scalar(QStringLiteral("select fID from BasEmployee where fCode = 'Admin'")).toInt();
    struct Case {
        int id;
        const char* typed;
        bool ok;
    };
    // The admin's empty password is accepted; 101 matches in any case but not with a trailing
    // space; removed user 104, non-user 105 and the unknown ID 999 are refused even with an empty
    // password.
    const QList<Case> cases = {
        {adminId, "", true},     {adminId, "x", false}, {101, "secret", true}, {101, "SeCrEt", true},
        {101, "secret ", false}, {101, "", false},      {102, "abc", true},    {102, "ABC", true},
        {102, "abd", false},     {104, "", false},      {105, "", false},      {999, "", false},
    };
    for (const Case& c : cases)
        QVERIFY2(login::checkUserPassword(*db, c.id, QString::fromUtf8(c.typed)) == c.ok,
                 qPrintable(QStringLiteral("user %1 typed '%2'").arg(c.id).arg(QString::fromUtf8(c.typed))));

    // The clear text of an older database: a wrong guess changes nothing, the
    // right one (any case) is accepted once and replaced by a hash.
    auto stored = [&] {
        return db->scalar(QStringLiteral("select fPassword from BasEmployee where fID = 103")).toString();
    };
    QVERIFY(!login::checkUserPassword(*db, 103, QStringLiteral("pa56")));
    QCOMPARE(stored(), QStringLiteral("Pa55"));
    // The right clear text in another case passes once and is replaced by a hash in the database.
    QVERIFY(login::checkUserPassword(*db, 103, QStringLiteral("pA55")));
    QVERIFY(isPasswordHash(stored()));
    // The stored hash must not contain the clear text, unless it is longer than 20 characters.
    QVERIFY(!stored().contains(QStringLiteral("55")) || stored().size() > 20);
    // After the upgrade the hash still matches in any case, while a shorter password fails.
    QVERIFY(login::checkUserPassword(*db, 103, QStringLiteral("PA55")));
    QVERIFY(!login::checkUserPassword(*db, 103, QStringLiteral("Pa5")));
}

void TestLogin::dialogLogin()
{
    QFETCH(QString, backend);
    prepareAccount(backend);
    RecordingDialogHost host;
    TfrmLogin dlg(options());
    dlg.show();
    QVERIFY(!dlg.failedToOpen());
    // The dialog's timeout timer, which must be running as soon as the dialog is shown.
    auto* timer = dlg.findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer->isActive());

    signIn(dlg, QStringLiteral("admin"), QStringLiteral("wrong"));
    QCOMPARE(host.messages(), QStringList{QStringLiteral("密码验证失败，请输入正确的密码!")});
    QVERIFY(dlg.findChild<QLineEdit*>(QStringLiteral("edtPassWord"))->text().isEmpty());
    QVERIFY(dlg.isVisible());
    QVERIFY(!timer->isActive()); // stopped for good, even after a refusal
    QVERIFY(session().gUserCode.isEmpty());

    // Enter in the password box acts as OK.
    auto* pw = dlg.findChild<QLineEdit*>(QStringLiteral("edtPassWord"));
    pw->setText(QStringLiteral("secret"));
    QTest::keyClick(pw, Qt::Key_Return);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const Session& g = session();
    QCOMPARE(g.gUserCode, QStringLiteral("admin"));
    QVERIFY(!g.gIsAdmin); // only the exact code "Admin" is the administrator
    QCOMPARE(g.gUserID, 101);
    // A 10-character date; the online row's log time below must start with it.
    QCOMPARE(g.gLoginDate.size(), 10);
    QVERIFY(g.gUserPassword.isEmpty());
    // admCompany is empty: the title is the user's name, gListDays untouched.
    QCOMPARE(login::applicationTitle(), QStringLiteral("小写管理员"));
    QVERIFY(g.gListDays.isEmpty());

    // The next start on this computer offers the user who signed in last,
    // not the first of the list.
    QCOMPARE(login::lastUserCode(), QStringLiteral("admin"));
    {
        session().gUserCode.clear(); // not a re-login
        TfrmLogin next(options());
        next.show();
        QCOMPARE(next.findChild<QComboBox*>(QStringLiteral("dblUser"))->currentIndex(),
                 dm().QUser.indexOfCode(QStringLiteral("admin")));
        // Makes the remembered-user check meaningful, since "admin" is not the first row of the
        // list.
        QVERIFY(dm().QUser.indexOfCode(QStringLiteral("admin")) != 0);
        next.reject();
    }

    auto db = m_scratch->connect();
    const auto online =
        db->rows(QStringLiteral("select fUserCode, fUserName, fStatus, fComputer, fLogTime from "
                                "admOnlineUser"));
    QCOMPARE(online.size(), 1);
    QCOMPARE(online.at(0).at(0).toString(), QStringLiteral("admin"));
    QCOMPARE(online.at(0).at(2).toString(), QStringLiteral("进入系统"));
    // The station is recorded with its computer name in upper case.
    QCOMPARE(online.at(0).at(3).toString(), GetComputerNameText().toUpper());
    QVERIFY(online.at(0).at(4).toString().startsWith(g.gLoginDate));
    // IsLog is "否" in a fresh account database.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from admLog")).toInt(), 0);
}

void TestLogin::reloginLogAndTitle()
{
    QFETCH(QString, backend);
    prepareAccount(backend);
    RecordingDialogHost host;
    {
        TfrmLogin dlg(options());
        dlg.show();
        signIn(dlg, QStringLiteral("Admin"), QString());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    QVERIFY(session().gIsAdmin);
    QCOMPARE(session().gUserName, QStringLiteral("系统管理员"));

    auto db = m_scratch->connect();
    // Turns on the login log and adds a company whose name holds a quote and a percent sign; the
    // name must reach the session and the title unchanged.
    db->exec(QStringLiteral("update admParam set fValue = ? where fCode = 'IsLog'"), {QStringLiteral("是")});
    db->exec(QStringLiteral("insert into admCompany (fID, fName) values (1, ?)"),
             {QStringLiteral("华强'贸易 100%")});
    // A row left behind by a client that crashed long ago.
    db->exec(
        QStringLiteral("insert into admOnlineUser (fSessionID, fUserCode, fUserName, fStatus, fLogTime, "
                       "fHeartbeat) values ('ghost-session', 'ghost', 'g', '进入系统', '2001-01-01 08:00', "
                       "'2001-01-01 08:00:00')"));

    TfrmLogin again(options());
    again.show();
    // The company name is read when the dialog is shown, before anyone signs in.
    QCOMPARE(session().gCompanyName, QStringLiteral("华强'贸易 100%"));
    signIn(again, QStringLiteral("u1"), QStringLiteral("aBc"));
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QCOMPARE(session().gUserCode, QStringLiteral("u1"));
    QCOMPARE(session().gUserName, QStringLiteral("王'小明")); // trimmed
    QVERIFY(session().gIsManager);
    QVERIFY(!session().gIsAdmin);
    QCOMPARE(login::applicationTitle(), QStringLiteral("华强'贸易 100%"));
    // With a company row present, gListDays is "30", while it stayed empty in dialogLogin.
    QCOMPARE(session().gListDays, QStringLiteral("30"));

    const auto online = db->rows(QStringLiteral("select fUserCode from admOnlineUser order by fUserCode"));
    // Only u1 is left online: both the earlier Admin row and the old ghost row are gone.
    QCOMPARE(online.size(), 1);
    QCOMPARE(online.at(0).at(0).toString(), QStringLiteral("u1"));
    const auto log = db->rows(QStringLiteral("select fUserName, fComputer, fDescription, fTime from admLog"));
    // One log row only, because logging was switched on after the Admin sign-in.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("王'小明"));
    QCOMPARE(log.at(0).at(2).toString(), QStringLiteral("进入系统"));
    QVERIFY(log.at(0).at(3).toString().startsWith(session().gLoginDate));
    QVERIFY(host.shown.isEmpty());
}

void TestLogin::timeout()
{
    QFETCH(QString, backend);
    prepareAccount(backend);
    RecordingDialogHost host;
    // With 2 ms ticks, kTimeoutTicks is reached well within the 5 s wait.
    TfrmLogin dlg(options(2));
    dlg.show();
    QTRY_VERIFY_WITH_TIMEOUT(dlg.timedOut(), 5000);
    QCOMPARE(dlg.timeoutTicks(), TfrmLogin::kTimeoutTicks);
    // The timeout asks for termination exactly once, through the counting handler.
    QCOMPARE(m_terminated, 1);
    QCOMPARE(host.messages(), QStringList{QStringLiteral("请及时登录系统")});
    QCOMPARE(host.shown.first().kind, DlgKind::Warning);
    QCOMPARE(host.shown.first().buttons, QList<DlgButton>{DlgButton::Ok});
    QCOMPARE(dlg.result(), int(QDialog::Rejected));

    // Pressing OK stops the clock, even when the password is refused.
    TfrmLogin second(options(2));
    second.show();
    signIn(second, QStringLiteral("u1"), QStringLiteral("nope"));
    // 200 ms is about 100 ticks at 2 ms, which is enough to time out if the clock were still
    // running.
    QTest::qWait(200);
    QVERIFY(!second.timedOut());
    QCOMPARE(m_terminated, 1);
}

void TestLogin::unopenableAccount()
{
    QFETCH(QString, backend);
    prepareAccount(backend);
    {
        auto db = m_scratch->connect();
        // Renaming the user table is enough to make opening the account fail.
        db->exec(QStringLiteral("alter table BasEmployee rename to BasEmployeeGone"));
    }
    RecordingDialogHost host;
    TfrmLogin dlg(options());
    QVERIFY(!dlg.prepare());
    QVERIFY(dlg.failedToOpen());
    QCOMPARE(host.messages(), QStringList{QStringLiteral("打开帐套失败!请确定当前帐套数据库是否存在!")});
}

void TestLogin::navigationFollowsRights()
{
    QFETCH(QString, backend);
    prepareAccount(backend);
    auto db = m_scratch->connect();
    // Pick one enabled function that has a form.
    const auto fn =
        db->rows(QStringLiteral("select fCode, fForm, fModuleID, fName from admFunction where fEnable = 1 "
                                "and fForm <> '' order by fCode limit 1"));
    QCOMPARE(fn.size(), 1);
    // Gives user 102 the right to run this one function.
    db->exec(QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fRun) values (102, ?, ?, 1)"),
             {fn.at(0).at(0), fn.at(0).at(1)});
    dm().open(m_scratch->uri());
    // User 102 sees only the group of the granted function, and the group's fID is the function's
    // module ID.
    const QList<NavGroup> mine = loadNavigation(dm().adoERP, false, 102);
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.at(0).fID, fn.at(0).at(2).toInt());
    QCOMPARE(mine.at(0).functions.size(), 1);
    QCOMPARE(mine.at(0).functions.at(0).fCode, fn.at(0).at(0).toString());
    // User 101 has no rights, so it gets no groups.
    QVERIFY(loadNavigation(dm().adoERP, false, 101).isEmpty());

    // The administrator sees every enabled group; blank forms get no button.
    db->exec(QStringLiteral("update admFunction set fForm = '  ' where fCode = ?"), {fn.at(0).at(0)});
    const QList<NavGroup> all = loadNavigation(dm().adoERP, true, 0);
    const int groups = db->scalar(QStringLiteral("select count(*) from AdmModule where fEnable = 1")).toInt();
    QCOMPARE(all.size(), groups);
    int buttons = 0;
    for (const NavGroup& g : all)
        for (const NavFunction& f : g.functions) {
            ++buttons;
            QVERIFY(!f.fForm.trimmed().isEmpty());
        }
    const int expected =
        db->scalar(QStringLiteral("select count(*) from admFunction f join AdmModule m on "
                                  "f.fModuleID = m.fID where f.fEnable = 1 and m.fEnable = 1 and "
                                  "trim(f.fForm) <> ''"))
            .toInt();
    QCOMPARE(buttons, expected);
}

void TestLogin::connectionLossKeepsSession()
{
    if (!test::backends().contains(QStringLiteral("postgresql")))
        QSKIP("needs the PostgreSQL test server");
    prepareAccount(QStringLiteral("postgresql"));
    RecordingDialogHost host;
    TfrmLogin dlg(options());
    dlg.show();
    signIn(dlg, QStringLiteral("u1"), QStringLiteral("abc"));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The server process behind the program's connection, which the second connection then ends.
    const int pid = GetSqlValue(QStringLiteral("select pg_backend_pid()")).toInt();
    QVERIFY(pid > 0);
    auto other = m_scratch->connect();
    other->exec(QStringLiteral("select pg_terminate_backend(?)"), {pid});
    QTRY_VERIFY_WITH_TIMEOUT(
        !other->hasRows(QStringLiteral("select 1 from pg_stat_activity where pid = ?"), {pid}), 60000);
    // The program stays signed in and opens the connection again by itself.
    dm().keeper.setBackoff(50, 400);
    // The first ping after the kill fails and puts the keeper in the Lost state.
    QVERIFY(!dm().adoERP.ping());
    QCOMPARE(dm().keeper.state(), ConnectionKeeper::State::Lost);
    QTRY_VERIFY_WITH_TIMEOUT(dm().keeper.state() == ConnectionKeeper::State::Connected, 60000);
    QCOMPARE(m_terminated, 0);
    QCOMPARE(session().gUserCode, QStringLiteral("u1"));
    const int now = GetSqlValue(QStringLiteral("select pg_backend_pid()")).toInt();
    // A different process ID shows that a new connection was opened, not the old one kept.
    QVERIFY(now != pid);
    // The online row names the new server process.
    QCOMPARE(
        other->scalar(QStringLiteral("select fBackendPid from admOnlineUser where fUserCode = 'u1'")).toInt(),
        now);
}

void TestLogin::noConnectIniNoConnection()
{
    RecordingDialogHost host;
    // init gave a fresh install directory, so no connect.ini exists.
    QVERIFY(!QFile::exists(connectIniPath()));
    TfrmLogin dlg(options());
    dlg.show();
    QVERIFY(!dm().connected());
    QCOMPARE(dm().QUser.rowCount(), 0);
    QVERIFY(!dlg.findChild<QLineEdit*>(QStringLiteral("edtPassWord"))->isEnabled());
    QVERIFY(!dlg.findChild<QPushButton*>(QStringLiteral("btbOk"))->isEnabled());
    // No connection and no users: the password box and OK stay disabled, and no message is shown.
    QVERIFY(host.shown.isEmpty());
}

void TestLogin::demoStartCreatesDatabase()
{
    RecordingDialogHost host;
    QVERIFY(ensureDemoConnectIni());
    TfrmLogin::Options o = options();
    // With a demo connect.ini and createDemo, the dialog creates demo.db when it is shown.
    o.createDemo = true;
    {
        TfrmLogin dlg(o);
        dlg.show();
        QVERIFY(QFile::exists(installPath(QStringLiteral("demo.db"))));
        QVERIFY(dm().QUser.indexOfCode(QStringLiteral("Admin")) >= 0);
        signIn(dlg, QStringLiteral("Admin"), QString());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    dm().close();
    // Second start: the same file is used, not created again.
    const qint64 size = QFileInfo(installPath(QStringLiteral("demo.db"))).size();
    TfrmLogin again(o);
    again.show();
    QVERIFY(dm().connected());
    // The file is reused and not created again, so its size can only stay the same or grow.
    QVERIFY(QFileInfo(installPath(QStringLiteral("demo.db"))).size() >= size);
    QVERIFY(host.shown.isEmpty());
}

void TestLogin::missingOrDamagedAccountFile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<bool>("demoStart");
    QTest::newRow("missing") << QByteArray() << false;
    // Only the demo database of the installation is ever created.
    QTest::newRow("missing, demo start") << QByteArray() << true;
    QTest::newRow("damaged") << QByteArray(4096, '\x5a') << false;
    // Begins with the SQLite header text but is not a valid database.
    QTest::newRow("not a database") << QByteArray("SQLite format 3\0 but not really") << false;
}

void TestLogin::missingOrDamagedAccountFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, demoStart);
    const QString path = installPath(QStringLiteral("account.db"));
    // Empty content means no file is written, which is the missing-file case.
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    ConnectSettings s;
    s.dbType = QStringLiteral("SQLite");
    s.accountDb = path;
    QVERIFY(writeConnectIni(connectIniPath(), s, true));
    RecordingDialogHost host;
    TfrmLogin::Options o = options();
    o.createDemo = demoStart;
    TfrmLogin dlg(o);
    dlg.show();
    // Told at once, in the system's words, with the reason; the start-up ends.
    QCOMPARE(host.shown.size(), 1);
    // The fixed message is followed by a newline and the reason.
    QVERIFY2(host.lastMessage().startsWith(QStringLiteral("打开帐套失败!请确定当前帐套数据库是否存在!\n")),
             qPrintable(host.lastMessage()));
    QVERIFY(dlg.failedToOpen());
    // The dialog closes by itself after the message.
    QTRY_VERIFY(!dlg.isVisible());
    QVERIFY(!dm().connected());
    // Nothing was made or changed under the account's name.
    if (content.isEmpty()) {
        QVERIFY(host.lastMessage().contains(QStringLiteral("帐套文件不存在")));
        // Not created even with a demo start, because only demo.db is ever created.
        QVERIFY(!QFile::exists(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

void TestLogin::messagesStayAboveTheSplash()
{
    // The real message box, not the recording host: while a window that stays
    // on top is up (the splash), the box must stay on top too or it opens
    // behind it and the user only sees "正在启动".
    QWidget splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash.resize(200, 100);
    splash.show();
    Qt::WindowFlags seen;
    bool found = false;
    // Runs inside ShowTip's modal loop: it finds the visible box, records its window flags and
    // closes it so that ShowTip returns.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                found = true;
                seen = box->windowFlags();
                const auto buttons = box->buttons();
                if (!buttons.isEmpty())
                    buttons.first()->click();
                else
                    box->done(0);
            }
    });
    ShowTip(QStringLiteral("打开帐套失败!请确定当前帐套数据库是否存在!"));
    QVERIFY(found);
    QVERIFY(seen.testFlag(Qt::WindowStaysOnTopHint));
}

void TestLogin::placedBesideTheSplash_data()
{
    QTest::addColumn<QSize>("dialog");
    QTest::addColumn<QRect>("company");
    QTest::addColumn<QPoint>("at");
    // On a 1280 x 800 screen a 400 x 200 dialog stands centred at (440, 300).
    const QSize small(400, 200), tall(400, 300);
    // (1280 - 400) / 2 = 440 and (800 - 200) / 2 = 300; an invalid rectangle means there is no
    // splash.
    QTest::newRow("no splash") << small << QRect() << QPoint(440, 300);
    // The name spans y 100 to 129, clear of the dialog's 300 to 499, so the centred spot is kept.
    QTest::newRow("name clear of the dialog") << small << QRect(440, 100, 400, 30) << QPoint(440, 300);
    // The name overlaps the centred dialog; 437 is the name's bottom() of 429 plus 8.
    QTest::newRow("name under the centre: below it") << small << QRect(431, 400, 418, 30) << QPoint(440, 437);
    // Below would run past 800, so the dialog goes above the name: 480 - 8 - 300 = 172.
    QTest::newRow("no room below: above it") << tall << QRect(431, 480, 418, 30) << QPoint(440, 172);
}

void TestLogin::placedBesideTheSplash()
{
    QFETCH(QSize, dialog);
    QFETCH(QRect, company);
    QFETCH(QPoint, at);
    const QRect screen(0, 0, 1280, 800);
    const QPoint p = login::placeBesideSplash(screen, dialog, company);
    QCOMPARE(p, at);
    // A default QRect is invalid and stands for no splash, so there is nothing to avoid.
    if (company.isValid())
        QVERIFY(!QRect(p, dialog).intersects(company));
    QVERIFY(screen.contains(QRect(p, dialog)));
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
