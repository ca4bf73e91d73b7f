/*
 * Tests the shell's password dialog, its input-method choice, the online-user list and the about
 * box against each test backend. init gives every test its own temporary install directory and an
 * empty session. prepare then builds a scratch database with the account schema, inserts user 700
 * with a hashed password, opens the shared data module on it and signs that user in, which writes
 * this program's own admOnlineUser row. Messages go to a RecordingDialogHost, so tests read
 * exactly what the user would be told, and answers queued on it decide the Yes/No questions.
 * cleanup closes everything in reverse order.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/Password.h"
#include "framework/AboutMe.h"
#include "framework/SysChangePassword.h"
#include "framework/SysOnlineUser.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Login.h"
#include "shell/OnlineSession.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;

class TestShellForms : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void passwordChange_data();
    void passwordChange();
    // These slots all call rows(), so each of these tests runs once per row that addBackendRows
    // adds.
    void storeFailureChangesNothing_data() { rows(); }
    void storeFailureChangesNothing();
    void inputMethodChoice_data() { rows(); }
    void inputMethodChoice();
    void onlineUsers_data() { rows(); }
    void onlineUsers();
    void aboutBox_data() { rows(); }
    void aboutBox();

private:
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void prepare(const QString& backend);
    // fID of the user row that prepare inserts; the tests look up BasEmployee and check passwords
    // by it.
    static constexpr int kUser = 700;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<test::ScratchDb> m_scratch;
};

void TestShellForms::init()
{
    // A fresh directory per test keeps error.txt, found through installPath, from carrying over
    // between tests.
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
}

void TestShellForms::cleanup()
{
    // Objects queued for deleteLater are destroyed while the data module is still open, before the
    // connection is closed below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dm().close();
    m_scratch.reset();
    // The dialog hosts in the tests are locals that die when the test returns, so the global
    // pointer must not outlive them.
    setDialogHost(nullptr);
}

void TestShellForms::prepare(const QString& backend)
{
    m_scratch = std::make_unique<test::ScratchDb>(backend);
    {
        auto db = m_scratch->connect();
        accountdb::initialize(*db, false);
        // The stored hash is of "OLDPASS", yet the rows below accept "oldPass" and "oldpass" as
        // the old password, so the check ignores case.
        db->exec(
            QStringLiteral("insert into BasEmployee (fID, fCode, fName, fStatus, fIsUser, fPassword) values "
                           "(?, 'u7', '用户七', 1, 1, ?)"),
            {kUser, hashPassword(QStringLiteral("OLDPASS"))});
    }
    dm().open(m_scratch->uri());
    Session& s = session();
    s.gUserCode = QStringLiteral("u7");
    s.gUserName = QStringLiteral("用户七");
    s.gUserID = kUser;
    s.gCompanyName = QStringLiteral("算盘贸易有限公司");
    online::signIn(dm().adoERP, online::SignIn{s.gUserCode, s.gUserName, QStringLiteral("PC7"), {}, {}, {}});
}

void TestShellForms::passwordChange_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("validAfter"); // a password that signs in afterwards
    QTest::addColumn<QString>("invalidAfter");
    for (const QString& b : test::backends()) {
        const QByteArray p = b.toUtf8() + ": ";
        // Worked row: old typed in another case, new "Neu1", confirmation "NEU1"; the change
        // succeeds, afterwards "neu1" signs in and "oldpass" does not, so both the confirmation
        // and later sign-ins ignore case.
        QTest::newRow(QByteArray(p + "old in other case, new differs only in case").constData())
            << b << QStringLiteral("oldPass") << QStringLiteral("Neu1") << QStringLiteral("NEU1")
            << QStringLiteral("修改成功！") << QStringLiteral("neu1") << QStringLiteral("oldpass");
        // A wrong old password changes nothing, so "OLDPASS" still signs in and the typed "x" does
        // not.
        QTest::newRow(QByteArray(p + "wrong old").constData())
            << b << QStringLiteral("nope") << QStringLiteral("x") << QStringLiteral("x")
            << QStringLiteral("原密码不正确！") << QStringLiteral("OLDPASS") << QStringLiteral("x");
        // A differing confirmation is refused before anything is stored, so neither typed value
        // signs in afterwards.
        QTest::newRow(QByteArray(p + "confirmation differs").constData())
            << b << QStringLiteral("OLDPASS") << QStringLiteral("abc") << QStringLiteral("abd")
            << QStringLiteral("验证密码与新密码不同！") << QStringLiteral("OLDPASS") << QStringLiteral("abd");
        // An empty new password is accepted; afterwards the empty string signs in and the old
        // password no longer does.
        QTest::newRow(QByteArray(p + "empty new password").constData())
            << b << QStringLiteral("oldpass") << QString() << QString() << QStringLiteral("修改成功！")
            << QString() << QStringLiteral("OLDPASS");
    }
}

void TestShellForms::passwordChange()
{
    QFETCH(QString, backend);
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QFETCH(QString, validAfter);
    QFETCH(QString, invalidAfter);
    prepare(backend);
    RecordingDialogHost host;
    setDialogHost(&host);
    TfrmSysChangePassword dlg;
    dlg.show();
    dlg.edtOld->setText(oldText);
    dlg.edtNew->setText(newText);
    dlg.edtValidate->setText(confirm);
    // The old-password field masks what is typed.
    QCOMPARE(dlg.edtOld->echoMode(), QLineEdit::Password);
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
    // One click must show exactly one message, the expected one, and no other.
    QCOMPARE(host.messages(), QStringList{message});
    // In every row, including the empty new password, the column still holds a hash rather than
    // plain text.
    QVERIFY(isPasswordHash(
        GetSqlValue(QStringLiteral("select fPassword from BasEmployee where fID = ?"), {kUser})));
    QVERIFY(login::checkUserPassword(dm().adoERP, kUser, validAfter));
    QVERIFY(!login::checkUserPassword(dm().adoERP, kUser, invalidAfter));
    // The session must not keep the typed password.
    QVERIFY(session().gUserPassword.isEmpty());
}

void TestShellForms::storeFailureChangesNothing()
{
    QFETCH(QString, backend);
    prepare(backend);
    // The row refuses every change, as a lock or a vanished row would.
    if (backend == QLatin1String("postgresql")) {
        // A trigger raising on every update makes the password UPDATE fail inside the store,
        // whatever the typed values are.
        dm().adoERP.execScript(QStringLiteral(
            "create function refuse_change() returns trigger as $$ begin raise exception 'gesperrt'; end $$ "
            "language plpgsql;\n"
            "create trigger refuse before update on BasEmployee for each row execute function "
            "refuse_change();"));
    } else {
        dm().adoERP.exec(QStringLiteral("create trigger refuse before update on BasEmployee begin "
                                        "select raise(abort, 'gesperrt'); end"));
    }
    RecordingDialogHost host;
    setDialogHost(&host);
    TfrmSysChangePassword dlg;
    dlg.edtOld->setText(QStringLiteral("oldpass"));
    dlg.edtNew->setText(QStringLiteral("neu"));
    dlg.edtValidate->setText(QStringLiteral("neu"));
    // The slot is called directly; the dialog does not have to be shown for the change to run.
    dlg.changeClicked();
    // Exactly one message, not the success text, telling the user the old password still works;
    // the old one signs in and the new one does not.
    QCOMPARE(host.shown.size(), 1);
    QVERIFY(host.lastMessage() != QStringLiteral("修改成功！"));
    QVERIFY(host.lastMessage().contains(QStringLiteral("原密码仍然有效")));
    QVERIFY(login::checkUserPassword(dm().adoERP, kUser, QStringLiteral("OLDPASS")));
    QVERIFY(!login::checkUserPassword(dm().adoERP, kUser, QStringLiteral("neu")));
    QFile log(installPath(QStringLiteral("error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The failure is also logged to error.txt in the install directory.
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("修改密码失败")));

    // A user row that is gone is a failure too, not a success.
    QCOMPARE(changePassword(dm().adoERP, 4242, QString(), QString(), QString()), PasswordChange::WrongOld);
}

void TestShellForms::inputMethodChoice()
{
    QFETCH(QString, backend);
    prepare(backend);
    RecordingDialogHost host;
    setDialogHost(&host);
    // A freshly prepared user has no stored input method.
    QVERIFY(storedInputMethod(QStringLiteral("u7")).isEmpty());
    const QStringList methods = availableInputMethods();
    {
        TfrmSysChangePassword dlg;
        // With no input methods on this computer the combo is disabled, a note explains it, and
        // clicking save stores nothing.
        if (methods.isEmpty()) {
            QVERIFY(!dlg.cboIme->isEnabled());
            QVERIFY(!dlg.lblImeNote->text().isEmpty());
            dlg.imeClicked();
            QVERIFY(storedInputMethod(QStringLiteral("u7")).isEmpty());
        } else {
            // Otherwise the combo lists exactly the available methods, and saving the last one
            // stores its name.
            QCOMPARE(dlg.cboIme->count(), methods.size());
            dlg.cboIme->setCurrentIndex(methods.size() - 1);
            dlg.imeClicked();
            QCOMPARE(host.lastMessage(), QStringLiteral("保存成功"));
            QCOMPARE(storedInputMethod(QStringLiteral("u7")), methods.last());
        }
    }
    // A stored choice this computer does not offer is kept and shown.
    storeInputMethod(QStringLiteral("u7"), QStringLiteral("远方输入法"));
    // Storing the same value twice must leave a single admParam row for this user and 'ImeName',
    // so a second store updates rather than inserts.
    storeInputMethod(QStringLiteral("u7"), QStringLiteral("远方输入法"));
    QCOMPARE(GetSqlValue(QStringLiteral(
                 "select count(*) from admParam where fUserCode = 'u7' and fCode = 'ImeName'")),
             QStringLiteral("1"));
    // A new dialog shows the stored name as its current text even though this computer does not
    // offer it.
    TfrmSysChangePassword dlg;
    QCOMPARE(dlg.cboIme->currentText(), QStringLiteral("远方输入法"));
}

// One row per running program; ending another station's session marks it
// ended (and on PostgreSQL ends its server process); this program's own
// session is not ended from here.
void TestShellForms::onlineUsers()
{
    QFETCH(QString, backend);
    prepare(backend);
    // Two other stations: u8 and a second program of u7.
    std::vector<std::unique_ptr<Database>> stations;
    std::vector<int> pids;
    // Each station has its own connection and writes its own backend pid into its row, so ending
    // the session can reach that server process; with prepare's row the list holds three sessions,
    // u8's first in pids.
    for (const char* who : {"u8", "u7"}) {
        auto st = std::make_unique<Database>();
        const QString id = QStringLiteral("station-") + QString::fromLatin1(who);
        st->setApplicationName(QStringLiteral("suanpan/") + id);
        st->open(m_scratch->uri());
        const QString now = online::serverNow(*st);
        st->exec(QStringLiteral(
                     "insert into admOnlineUser (fSessionID, fUserCode, fUserName, fStatus, fComputer, "
                     "fStartTime, fBackendPid, fHeartbeat) values (?, ?, ?, '进入系统', 'PC8', ?, ?, ?)"),
                 {id, QString::fromLatin1(who), QStringLiteral("别人"), now, st->backendPid(), now});
        pids.push_back(st->backendPid());
        // The connections stay open to the end of the test, so their server processes live until
        // the window ends them.
        stations.push_back(std::move(st));
    }
    QVERIFY(isFormClassRegistered(QStringLiteral("tfrmsysonlineuser")));
    RecordingDialogHost host;
    setDialogHost(&host);
    // Allocated on the heap and watched by a QPointer, because the test later checks that closing
    // does not delete the window.
    auto* form = new TfrmSysOnlineUser;
    QPointer<TfrmSysOnlineUser> guard(form);
    form->show();
    DataSet* q = form->QOnlineUser();
    QCOMPARE(q->recordCount(), 3);
    QStringList titles;
    for (int c = 0; c < form->grid()->model()->columnCount(); ++c)
        titles << form->grid()->model()->headerData(c, Qt::Horizontal).toString();
    // Every title must appear among the grid's headers; their order is not checked.
    for (const char* t : {"用户编号", "用户姓名", "电脑名称", "IP地址", "登录时间", "程序启动", "当前状态"})
        QVERIFY2(titles.contains(QString::fromUtf8(t)), t);

    // The own session is not ended from here.
    QVERIFY(q->locate(QStringLiteral("fSessionID"), online::sessionId()));
    // With its own row current, endCurrent refuses with a message instead of asking.
    form->endCurrent();
    QVERIFY(host.lastMessage().startsWith(QStringLiteral("这是您自己的会话")));

    // 否 keeps the session; 是 ends it.
    QVERIFY(q->locate(QStringLiteral("fSessionID"), QStringLiteral("station-u8")));
    // The queued answer is used for the confirmation; No leaves all three rows listed.
    host.answers = {DlgButton::No};
    form->endCurrent();
    QCOMPARE(host.lastMessage(), QStringLiteral("您确定要终止当前用户程序吗?"));
    QCOMPARE(form->QOnlineUser()->recordCount(), 3);
    host.answers = {DlgButton::Yes};
    form->endCurrent();
    // Yes drops the row from the list but keeps it in the table, marked fEnded = 1.
    QCOMPARE(form->QOnlineUser()->recordCount(), 2);
    QCOMPARE(GetSqlValue(QStringLiteral("select fEnded from admOnlineUser where fSessionID = 'station-u8'")),
             QStringLiteral("1"));
    if (backend == QLatin1String("postgresql")) {
        // The station's connection was ended by the server.
        const int pid = pids.front();
        // Waits up to 60 seconds for the server process to go; that station's ping then fails.
        QTRY_VERIFY_WITH_TIMEOUT(
            !dm().adoERP.hasRows(QStringLiteral("select 1 from pg_stat_activity where pid = ?"), {pid}),
            60000);
        QVERIFY(!stations.front()->ping());
    } else {
        // The station learns it at its heartbeat.
        QVERIFY(stations.front()->hasRows(
            QStringLiteral("select 1 from admOnlineUser where fSessionID = 'station-u8' and fEnded = 1")));
    }

    // "终止全部" ends every other session; this program goes on.
    host.answers = {DlgButton::Yes};
    // One confirmation ends all the other sessions; only this program's own row is left, and it is
    // the current record.
    form->endAll();
    QCOMPARE(host.lastMessage(), QStringLiteral("您确定要终止所有用户程序吗?"));
    QCOMPARE(form->QOnlineUser()->recordCount(), 1);
    QCOMPARE(form->QOnlineUser()->value(QStringLiteral("fSessionID")).toString(), online::sessionId());

    // Closing only hides the window.
    form->close();
    // Flushing deferred deletes shows that close did not schedule a deletion; the window is only
    // hidden, its query stays active, and the test deletes it itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard);
    QVERIFY(!form->isVisible());
    QVERIFY(form->QOnlineUser()->isActive());
    delete form;
}

void TestShellForms::aboutBox()
{
    QFETCH(QString, backend);
    prepare(backend);
    // The class is registered under this name, so the shell can open it by name.
    QVERIFY(isFormClassRegistered(QStringLiteral("TfrmAboutMe")));
    TfrmAboutMe about;
    // Showing it as a module window writes the user's current status into admOnlineUser, which is
    // checked last.
    about.show();
    // The title comes from the session's company name set in prepare.
    QCOMPARE(about.lblTitle->text(), QStringLiteral("算盘贸易有限公司"));
    QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
    QVERIFY(about.findChild<QPushButton*>(QStringLiteral("btnOk"))->text() == QStringLiteral("确定(&O)"));
    // As a module window it marks the user's activity.
    QVERIFY(GetSqlValue(QStringLiteral("select fStatus from admOnlineUser where fUserCode = 'u7'"))
                .startsWith(QStringLiteral("正在操作:")));
}

QTEST_MAIN(TestShellForms)
#include "tst_shellforms.moc"
