/*
 * Qt Test cases for the administrator windows: backup and restore, the SQL upgrade window, period
 * closing, and admin-only access. Each case runs on the demo account through WindowFixture, and
 * most cases run once per backend row. init prepares the fixture and installs a terminate handler
 * that only counts calls, and cleanup removes it in reverse order. Dialogs are scripted: a test
 * queues answers in m_fx.dialogs.answers and checks what was shown in m_fx.dialogs.shown. The
 * helpers in the anonymous namespace query the open account, or write and read an upgrade task
 * file through a short-lived SQLite connection named "tasks".
 */
#include "accountdb/Backup.h"
#include "admin/SpePost.h"
#include "admin/SqlExecute.h"
#include "admin/SysBackup.h"
#include "shell/CommonFun.h"
#include "shell/ConnectIni.h"
#include "shell/FormRegistry.h"
#include "shell/Main.h"
#include "tests/support/WindowFixture.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace sp;

// The backup and upgrade windows on the demo account: what the user sees and
// what is refused, on both backends.
class TestAdminWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void onlyForAdministrators();
    void backupPathBox_data();
    void backupPathBox();
    // Each _data slot that calls backendRows makes its test run once per row test::addBackendRows
    // adds, and the test fetches that row's backend name.
    void backupAndRestore_data() { backendRows(); }
    void backupAndRestore();
    void restoreRefusedWhileAnotherUserOnline_data() { backendRows(); }
    void restoreRefusedWhileAnotherUserOnline();
    void upgradeWindowRunsFromCurrentTask_data() { backendRows(); }
    void upgradeWindowRunsFromCurrentTask();
    void rangeClearPassesSixteenDigits();
    void periodClosingWindow_data() { backendRows(); }
    void periodClosingWindow();
    // With SUANPAN_ADMIN_SHOT=DIR: pictures of the backup, upgrade and closing windows after their work.
    void screenshot();

private:
    static void backendRows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // Opened again by each test with its own backend and seeding, and holding the scripted dialog
    // answers.
    test::WindowFixture<> m_fx;
    // Counts calls to the terminate handler installed in init. It is reset for every test, so a
    // non-zero value belongs to the current one.
    int m_terminations = 0;
};

namespace {

// The current local time as "YYYY-MM-DD HH:MM:SS" text, taken from the database's own clock.
// PostgreSQL uses to_char(now()) and SQLite uses datetime('now', 'localtime').
QString todayMoment()
{
    return dm()
        .adoERP
        .scalar(QStringLiteral("select %1")
                    .arg(dm().adoERP.isPostgres() ? QStringLiteral("to_char(now(), 'YYYY-MM-DD HH24:MI:SS')")
                                                  : QStringLiteral("datetime('now', 'localtime')")))
        .toString();
}

// The first column of the first result row as an integer. It is used both for counts and for
// single flag values.
qint64 count(const QString& sql)
{
    return dm().adoERP.scalar(sql).toLongLong();
}

// Creates a SQLite task file whose Sqls table holds one row per list, in the order fOrd, fName,
// fSql, fMemo, with fBackend left empty. Each list needs exactly four values to fill the four
// placeholders.
void writeTasks(const QString& path, const QList<QStringList>& rows)
{
    {
        // The inner scope destroys the database handle and the query before removeDatabase, which
        // Qt requires of a named connection that is to be removed.
        QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tasks"));
        f.setDatabaseName(path);
        QVERIFY(f.open());
        QSqlQuery q(f);
        // fOrd is a text column, so "10" sorts between "1" and "2".
        QVERIFY(q.exec(QStringLiteral("create table Sqls (fOrd varchar(10), fName varchar(50), fSql text, "
                                      "fMemo varchar(250), fBackend varchar(20))")));
        for (const QStringList& r : rows) {
            q.prepare(QStringLiteral("insert into Sqls values (?, ?, ?, ?, '')"));
            for (const QString& v : r)
                q.addBindValue(v);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        f.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tasks"));
}

// Returns the fMemo of the task whose fOrd is ord, or an empty string if there is none. It reuses
// the connection name "tasks", so it must not run while writeTasks holds that name.
QString memoOf(const QString& path, const QString& ord)
{
    QString memo;
    {
        QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tasks"));
        f.setDatabaseName(path);
        f.open();
        QSqlQuery q(f);
        q.exec(QStringLiteral("select fMemo from Sqls where fOrd = '%1'").arg(ord));
        if (q.next())
            memo = q.value(0).toString();
        f.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tasks"));
    return memo;
}

} // namespace

void TestAdminWindows::init()
{
    m_fx.init();
    m_terminations = 0;
    // The handler only counts, so a test can check that nothing asked the application to end.
    setTerminateHandler([this] { ++m_terminations; });
}

void TestAdminWindows::cleanup()
{
    setTerminateHandler({});
    // Clears any termination request the test raised, so it does not carry into the next test,
    // before the fixture is torn down.
    clearTerminationRequest();
    m_fx.cleanup();
}

// With a non-admin user, creating any of the three forms throws DbError and their menu actions
// stay hidden. After admin rights are restored, each form is created and the backup action shows.
void TestAdminWindows::onlyForAdministrators()
{
    m_fx.open(QStringLiteral("sqlite"), false);
    m_fx.loginAdmin();
    TfrmMain main;
    session().gIsAdmin = false;
    session().gUserCode = QStringLiteral("004");
    for (const char* cls : {"TfrmSysBackup", "TfrmSqlExecute", "TfrmExcelImport"})
        QVERIFY_THROWS_EXCEPTION(DbError, delete createFormOfClass(QString::fromLatin1(cls), &main));
    main.showAdminMenus();
    for (const char* name : {"mnuBackup", "mnuSqlExecute", "mnuExcelImport"}) {
        auto* a = main.findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY2(a && !a->isVisible(), name);
    }
    QCOMPARE(main.findChild<QAction*>(QStringLiteral("mnuExcelImport"))->text(), QStringLiteral("Excel导入"));
    session().gIsAdmin = true;
    session().gUserCode = QStringLiteral("Admin");
    for (const char* cls : {"TfrmSysBackup", "TfrmSqlExecute", "TfrmExcelImport"}) {
        QWidget* w = createFormOfClass(QString::fromLatin1(cls), &main);
        QVERIFY(w);
        delete w;
    }
    main.showAdminMenus();
    QVERIFY(main.findChild<QAction*>(QStringLiteral("mnuBackup"))->isVisible());
}

void TestAdminWindows::backupPathBox_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("shown");
    // A null ini writes no connect.ini. The marker "<proposal>" is replaced at run time by the
    // expected proposed file name.
    QTest::newRow("no connect.ini") << QString() << QStringLiteral("<proposal>");
    QTest::newRow("no 备份路径") << QStringLiteral("[default]\n主数据库=account.db\n") << QString();
    QTest::newRow("备份路径") << QStringLiteral("[default]\n备份路径=/srv/backup/erp.bak\n")
                              << QStringLiteral("/srv/backup/erp.bak");
}

void TestAdminWindows::backupPathBox()
{
    QFETCH(QString, ini);
    QFETCH(QString, shown);
    m_fx.open(QStringLiteral("sqlite"), false);
    m_fx.loginAdmin();
    if (!ini.isNull()) {
        QFile f(connectIniPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
    }
    TfrmSysBackup w;
    w.show();
    QCoreApplication::processEvents();
    // The expected proposal is the home directory plus Orvik, today as yyyyMMdd and 0000. For
    // example, on 2026-05-04 it is Orvik202605040000.bak.
    if (shown == QLatin1String("<proposal>"))
        shown = QDir(m_fx.home())
                    .filePath(QStringLiteral("Orvik%1.bak")
                                  .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                       QStringLiteral("0000")));
    QCOMPARE(w.edtPathName->text(), shown);
    QVERIFY(w.pnlInfo->text().isEmpty());
}

void TestAdminWindows::backupAndRestore()
{
    QFETCH(QString, backend);
    m_fx.open(backend, true);
    m_fx.loginAdmin();
    QTemporaryDir dir;
    TfrmMain main;
    main.watchdog()->start();
    TfrmSysBackup w(&main);
    w.show();

    // A target inside a directory that does not exist fails, and the info panel says why.
    QVERIFY(!w.backupTo(dir.filePath(QStringLiteral("missing/x.bak"))));
    QVERIFY2(w.pnlInfo->text().startsWith(QStringLiteral("数据备份失败！")) &&
                 w.pnlInfo->text().contains(QStringLiteral("不存在")),
             qPrintable(w.pnlInfo->text()));

    const QString file = dir.filePath(QStringLiteral("store.bak"));
    QVERIFY(w.backupTo(file));
    QCOMPARE(w.pnlInfo->text(), QStringLiteral("数据备份成功！"));
    QCOMPARE(w.progress->value(), 100);
    QCOMPARE(w.edtPathName->text(), file);
    // The prices are counted and then deleted, so a restore is proven by the count coming back.
    const qint64 prices = count(QStringLiteral("select count(*) from BasItemPrice"));
    dm().adoERP.exec(QStringLiteral("delete from BasItemPrice"));

    // Cancelled at the question: the session goes on as it was.
    m_fx.dialogs.answers << DlgButton::Cancel;
    QVERIFY(!w.restoreFrom(file));
    QCOMPARE(m_fx.dialogs.shown.last().caption, QStringLiteral("恢复数据"));
    QCOMPARE(m_fx.dialogs.shown.last().message,
             QStringLiteral("此操作将使上次备份以后的所有数据丢失,是否继续?"));
    QVERIFY(dm().connected());
    QCOMPARE(count(QStringLiteral("select count(*) from BasItemPrice")), 0);

    // Restored: signed out, restored, connected again, then the login.
    dm().adoERP.exec(
        QStringLiteral(
            "insert into admOnlineUser (fSessionID, fUserCode, fUserName, fLogTime) values ('self', 'Admin', "
            "'系统管理员', ?)"),
        {todayMoment()});
    bool connectedAtLogin = false;
    // Stands in for the login shown after the restore. It records whether the database was
    // connected at that point and reports a successful login.
    w.signIn = [&] {
        connectedAtLogin = dm().connected();
        return true;
    };
    m_fx.dialogs.answers << DlgButton::Ok;
    QVERIFY2(w.restoreFrom(file), qPrintable(w.pnlInfo->text() + m_fx.dialogs.lastMessage()));
    QVERIFY(connectedAtLogin);
    // No termination was requested and the watchdog still runs, so the restore did not end the
    // session of the main window.
    QCOMPARE(m_terminations, 0);
    QVERIFY(main.watchdog()->isActive());
    QCOMPARE(count(QStringLiteral("select count(*) from BasItemPrice")), prices);
    QVERIFY2(w.pnlInfo->text().contains(QStringLiteral("恢复前备份-")), qPrintable(w.pnlInfo->text()));
    // Exactly one backup from before the restore is left beside the restored file.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("恢复前备份-*.bak")}).size(), 1);
    // On PostgreSQL the replaced database stays under the account's name plus _old_. It is dropped
    // with force from the postgres database so that such copies do not build up.
    if (backend == QLatin1String("postgresql")) {
        // The replaced database is kept beside the account.
        const QString like = dm().adoERP.uri().database + QStringLiteral("_old_%");
        const QString kept =
            dm().adoERP.scalar(QStringLiteral("select datname from pg_database where datname like ?"), {like})
                .toString();
        QVERIFY(!kept.isEmpty());
        Database admin;
        admin.open(dm().adoERP.uri().withDatabase(QStringLiteral("postgres")));
        admin.exec(QStringLiteral("drop database %1 with (force)").arg(kept));
    }
}

// The backup is taken before another user is marked online and unit 77 is added. The restore must
// be refused with that user's code, name and computer in the message. It must never call signIn,
// and it must leave unit 77 in place, which shows nothing was restored.
void TestAdminWindows::restoreRefusedWhileAnotherUserOnline()
{
    QFETCH(QString, backend);
    m_fx.open(backend, false);
    m_fx.loginAdmin();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.bak"));
    backup::backupDatabase(dm().adoERP.uri(), file);
    dm().adoERP.exec(
        QStringLiteral("insert into admOnlineUser (fSessionID, fUserCode, fUserName, fComputer, fLogTime) "
                       "values ('PC9-004', '004', '刘洋', 'PC9', ?)"),
        {todayMoment()});
    dm().adoERP.exec(QStringLiteral("insert into BasUnit (fID, fName) values (77, '吨')"));
    TfrmSysBackup w;
    bool signedIn = false;
    w.signIn = [&] { return signedIn = true; };
    m_fx.dialogs.answers << DlgButton::Ok;
    QVERIFY(!w.restoreFrom(file));
    QVERIFY2(m_fx.dialogs.lastMessage().contains(QStringLiteral("004 刘洋（PC9）")),
             qPrintable(m_fx.dialogs.lastMessage()));
    QVERIFY(!signedIn);
    QVERIFY(dm().connected());
    QCOMPARE(count(QStringLiteral("select count(*) from BasUnit where fID = 77")), 1);
}

void TestAdminWindows::upgradeWindowRunsFromCurrentTask()
{
    QFETCH(QString, backend);
    m_fx.open(backend, false);
    m_fx.loginAdmin();
    dm().adoERP.exec(QStringLiteral("create table tLog (fStep varchar(10))"));
    const QString file = installPath(QStringLiteral("升级.db"));
    // The file is written where the window looks for its tasks, which taskFile confirms. Task 2
    // fails on its second statement.
    writeTasks(file, {{"1", "一", "insert into tLog values ('1')", ""},
                      {"2", "二", "insert into tLog values ('2'); insert into tNone values (2)", "旧备注"},
                      {"10", "十", "insert into tLog values ('10')", ""}});
    TfrmSqlExecute w;
    QCOMPARE(w.taskFile(), file);
    QCOMPARE(w.grdTask->rowCount(), 3);
    // The grid lists tasks in text order of fOrd ("1", "10", "2"), so row 1 holds task 10.
    QCOMPARE(w.grdTask->item(1, 0)->text(), QStringLiteral("10"));
    QVERIFY(w.lblWarning->text().contains(QStringLiteral("位数")));
    // Moving to a task puts its SQL into the manual memo.
    w.setCurrentTask(1);
    QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("insert into tLog values ('10')"));
    QCOMPARE(w.memSql->toPlainText(), QStringLiteral("insert into tLog values ('10')"));

    // The run starts at the current row: task 10 succeeds, then task 2 fails and stops the run,
    // and task 1 before it never runs. A tLog count of 1 shows that task 2's first insert did not
    // stay. Task 2 keeps its old memo, while task 10's memo starts with 成功.
    const upgrade::RunResult r = w.runAutomatic();
    QCOMPARE(r.ran, QStringList{"十"});
    QCOMPARE(r.failedTask, QStringLiteral("二"));
    QVERIFY2(m_fx.dialogs.lastMessage().contains(QStringLiteral("任务“二”执行失败")),
             qPrintable(m_fx.dialogs.lastMessage()));
    QVERIFY(memoOf(file, QStringLiteral("10")).startsWith(QStringLiteral("成功 ")));
    QCOMPARE(memoOf(file, QStringLiteral("2")), QStringLiteral("旧备注"));
    QCOMPARE(memoOf(file, QStringLiteral("1")), QString());
    QCOMPARE(count(QStringLiteral("select count(*) from tLog")), 1);
    QCOMPARE(w.currentTask(), 2); // on the failing task
    QVERIFY(w.grdTask->item(1, 3)->text().startsWith(QStringLiteral("已执行")));

    // The manual run: rows affected, or the database's message.
    w.Memo1->setPlainText(QStringLiteral("update tLog set fStep = 'x'"));
    QVERIFY(w.runManual());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("数据升级完毕，1 行受影响"));
    w.Memo1->setPlainText(QStringLiteral("update tNone set a = 1"));
    QVERIFY(!w.runManual());
    QVERIFY2(m_fx.dialogs.lastMessage().startsWith(QStringLiteral("数据更新失败：")) &&
                 m_fx.dialogs.lastMessage().contains(QStringLiteral("tnone"), Qt::CaseInsensitive),
             qPrintable(m_fx.dialogs.lastMessage()));
}

// The closing window as the navigation opens it: the periods from the first
// bill's month, the last one current; "结账预处理" closes the current period
// after its question, a refusal is shown and changes nothing, and a double
// click on a closed period reopens it after its question.
void TestAdminWindows::periodClosingWindow()
{
    QFETCH(QString, backend);
    // The seeding callback adds one company and two checked bills, in April and May 2026, so the
    // periods start at 2026-04.
    m_fx.open(backend, false, [](Database& db) {
        db.exec(
            QStringLiteral("insert into BasCp (fID, fCp, fCode, fName) values (21, 'C', 'C001', '甲公司')"));
        db.exec(QStringLiteral("insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values "
                               "(1, 'SA1', '2026-04-05 10:00:00', 21, 100, 1), "
                               "(2, 'SA2', '2026-05-06 10:00:00', 21, 40, 1)"));
    });
    m_fx.loginAdmin();
    QCOMPARE(count(QStringLiteral("select count(*) from admFunction where fForm = 'frmSpePost'")), 1);
    // The form is made the way the navigation makes it, by class name and without a parent, and
    // unique_ptr owns it.
    std::unique_ptr<QWidget> w(createFormOfClass(QStringLiteral("TfrmSpePost")));
    auto* f = qobject_cast<TfrmSpePost*>(w.get());
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), QStringLiteral("结帐处理"));
    for (QPushButton* b : f->findChildren<QPushButton*>())
        QVERIFY2(!b->text().contains(QStringLiteral("结账处理")), "the button without an action is shown");
    const int rows = f->grdMain->rowCount();
    // The grid has one row per SpePost row, starts at the first bill's month, and selects the last
    // row, which is the current month.
    QCOMPARE(qint64(rows), count(QStringLiteral("select count(*) from SpePost")));
    QCOMPARE(f->grdMain->item(0, 0)->text(), QStringLiteral("2026-04"));
    QCOMPARE(f->grdMain->currentRow(), rows - 1);
    QCOMPARE(f->currentPeriod(), QDate::currentDate().toString(QStringLiteral("yyyy-MM")));

    const auto closedFlag = [](const char* period) {
        return count(
            QStringLiteral("select fProcFlag from SpePost where fPeriod = '%1'").arg(QLatin1String(period)));
    };
    // Out of order: refused with the reason, nothing written.
    f->grdMain->setCurrentCell(1, 0);
    m_fx.dialogs.answers = {DlgButton::Yes};
    QVERIFY(!f->closeCurrent());
    QVERIFY2(m_fx.dialogs.lastMessage().startsWith(QStringLiteral("上一期间尚未结帐!")),
             qPrintable(m_fx.dialogs.lastMessage()));
    QCOMPARE(closedFlag("2026-05"), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from SpeFinTotal")), 0);
    QVERIFY(f->lblInfo->text().isEmpty());
    // "No" to the question does nothing.
    f->grdMain->setCurrentCell(0, 0);
    m_fx.dialogs.answers = {DlgButton::No};
    QVERIFY(!f->closeCurrent());
    QCOMPARE(closedFlag("2026-04"), 0);
    // Clearing shown makes messages() below hold only this run's dialogs: the single question,
    // with no further message.
    m_fx.dialogs.shown.clear();
    m_fx.dialogs.answers = {DlgButton::Yes};
    QVERIFY(f->closeCurrent());
    QCOMPARE(m_fx.dialogs.messages(), QStringList{QStringLiteral("您确定要做预处理吗?")});
    QCOMPARE(f->lblInfo->text(), QStringLiteral("预处理完毕"));
    QCOMPARE(closedFlag("2026-04"), 1);
    // Column 4 shows the closed state as a check box, and column 8 shows the name of the user who
    // closed the period.
    QCOMPARE(f->grdMain->item(0, 4)->checkState(), Qt::Checked);
    QCOMPARE(f->grdMain->item(0, 8)->text(), QStringLiteral("系统管理员"));
    QCOMPARE(f->currentPeriod(), QStringLiteral("2026-04"));
    QCOMPARE(count(QStringLiteral("select count(*) from SpeFinTotal where fPeriod = '2026-04'")), 1);

    // A double click on an open period asks nothing; on the closed one it reopens after "yes".
    m_fx.dialogs.shown.clear();
    // An open period cannot be reopened, and the window asks nothing about it.
    QVERIFY(!f->reopenRow(1));
    QVERIFY(m_fx.dialogs.shown.isEmpty());
    m_fx.dialogs.answers = {DlgButton::No};
    QVERIFY(!f->reopenRow(0));
    QCOMPARE(closedFlag("2026-04"), 1);
    m_fx.dialogs.answers = {DlgButton::Yes};
    // The signal is emitted directly to reach the slot the form connects. Column 2 shows that the
    // double click need not be on the first column.
    emit f->grdMain->cellDoubleClicked(0, 2);
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("您确定要反结账吗?"));
    QCOMPARE(closedFlag("2026-04"), 0);
    QCOMPARE(f->grdMain->item(0, 4)->checkState(), Qt::Unchecked);
    QCOMPARE(count(QStringLiteral("select count(*) from SpeFinTotal")), 0);
}

void TestAdminWindows::rangeClearPassesSixteenDigits()
{
    m_fx.open(QStringLiteral("sqlite"), true);
    m_fx.loginAdmin();
    TfrmSqlExecute w;
    w.dtpBegDate->setDate(QDate(2024, 3, 1));
    w.dtpEndDate->setDate(QDate(2024, 3, 31));
    // rangePeriod joins the begin and end dates as yyyyMMdd into 16 digits. allPeriod joins
    // 1900-01-01 with the given date the same way.
    QCOMPARE(w.rangePeriod(), QStringLiteral("2024030120240331"));
    QCOMPARE(TfrmSqlExecute::allPeriod(QDate(2026, 5, 4)), QStringLiteral("1900010120260504"));

    // Refused at the question: nothing happens.
    m_fx.dialogs.answers << DlgButton::No;
    QVERIFY(!w.clearRange());
    QVERIFY(m_fx.dialogs.shown.last().message.contains(QStringLiteral("2024年03月01日 至 2024年03月31日")));
    QCOMPARE(count(QStringLiteral("select count(*) from admAuditLog where fKind = 'Clear'")), 0);
    // Yes, and no backup first.
    m_fx.dialogs.answers << DlgButton::Yes << DlgButton::No;
    QVERIFY(w.clearRange());
    QVERIFY(m_fx.dialogs.lastMessage().startsWith(QStringLiteral("操作完毕")));
    // Only the first 27 characters are compared, which covers "清除", both dates and "至" with their
    // spaces and leaves the rest of the note free.
    QCOMPARE(dm().adoERP.scalar(QStringLiteral("select fNotes from admAuditLog where fKind = 'Clear'"))
                 .toString()
                 .left(27),
             QStringLiteral("清除 2024-03-01 至 2024-03-31 的业务数据: 没有单据").left(27));

    // "清除基础资料" with bills present, after a backup was taken first.
    m_fx.dialogs.answers << DlgButton::Yes << DlgButton::Yes;
    QVERIFY(!w.clearBaseData());
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("请先清除业务数据"));
    QCOMPARE(QDir(m_fx.home()).entryList({QStringLiteral("清除前备份-*.bak")}).size(), 1);

    QVERIFY(w.refreshStock());
    // On the demo data no stock rows need correcting.
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("操作完毕：更正了 0 行库存"));
}

void TestAdminWindows::screenshot()
{
    // Without the variable the test is skipped, so normal runs write no images.
    const QString dir = qEnvironmentVariable("SUANPAN_ADMIN_SHOT");
    if (dir.isEmpty())
        QSKIP("SUANPAN_ADMIN_SHOT not set");
    m_fx.open(QStringLiteral("sqlite"), true);
    m_fx.loginAdmin();
    session().gLoginDate = QDate::currentDate().toString(Qt::ISODate);
    {
        TfrmSysBackup w;
        w.show();
        QVERIFY(w.backupTo(QDir(m_fx.home()).filePath(TfrmSysBackup::proposedName())));
        QCoreApplication::processEvents();
        QVERIFY(w.grab().save(QDir(dir).filePath(QStringLiteral("backup-window.png"))));
    }
    dm().adoERP.exec(QStringLiteral("create table tLog (fStep varchar(10))"));
    writeTasks(
        installPath(QStringLiteral("升级.db")),
        {{"1", "单位表加备注", "insert into tLog values ('1')", ""},
         {"2", "修正旧单据", "update tLog set fStep = fStep; insert into tNone values (2)", "上次未执行"},
         {"10", "新增报表", "insert into tLog values ('10')", ""}});
    TfrmSqlExecute w;
    w.resize(1100, 560);
    w.show();
    w.runAutomatic();
    // Row 2 is task 2 in the grid's text order, the task the automatic run stopped on.
    w.setCurrentTask(2);
    QCoreApplication::processEvents();
    QVERIFY(w.grab().save(QDir(dir).filePath(QStringLiteral("upgrade-window.png"))));
    // The closing window after closing the demo's first month (or showing why not).
    TfrmSpePost post;
    post.show();
    post.grdMain->setCurrentCell(0, 0);
    m_fx.dialogs.answers = {DlgButton::Yes};
    // The result is not checked: the picture shows either the closed month or the refusal message.
    post.closeCurrent();
    QCoreApplication::processEvents();
    QVERIFY(post.grab().save(QDir(dir).filePath(QStringLiteral("closing-window.png"))));
}

QTEST_MAIN(TestAdminWindows)
#include "tst_adminwindows.moc"
