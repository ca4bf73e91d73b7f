// A bill window across a lost connection: a server that stops and starts
// again, a commit whose answer never arrives, a session that an
// administrator ends. The window keeps its edit, the program keeps running,
// and what the user is told is what the database holds.
#include "framework/BillBase.h"
#include "framework/CommitCheck.h"
#include "framework/Pickers.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/DialogHost.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/OnlineSession.h"
#include "shell/Session.h"
#include "tests/framework/TestBill.h"
#include "tests/stockbattery/StockBattery.h"
#include "tests/support/RoundTripProxy.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;
using namespace sp::test;

namespace {

class TfrmFakeSelectItem : public QWidget, public ItemPicker {
public:
    explicit TfrmFakeSelectItem(QWidget* parent = nullptr) : QWidget(parent) {}
    void setSearchText(const QString&, const QString&, const QString&) override {}
    bool pick(QWidget*, QList<PickedItem>& rows) override
    {
        PickedItem p;
        p.fID = 2;
        p.fStoreID = 1;
        p.fQty = 3;
        rows = {p};
        return true;
    }
};
const FormRegistrar<TfrmFakeSelectItem> kPicker(QStringLiteral("TfrmSelectItem"));

class TfrmTestBill : public TfrmBillBase {
public:
    TfrmTestBill()
    {
        setObjectName(QStringLiteral("frmTstBill"));
        BillName = QStringLiteral("TstBill");
        MasterTable = QStringLiteral("TstBillMas");
        MasterSql = QStringLiteral("select * from TstBillMas");
        setWindowTitle(QStringLiteral("测试单"));
        FormCreate();
    }
    void AfterCheck(Database& db, qint64 id, bool checked) override
    {
        billservice::procedureAfterCheck(QStringLiteral("spTstBill"))(db, id, checked);
    }
};

const BillUser kUser{101, QStringLiteral("用户甲"), QStringLiteral("2026-03-15"), false};

BillData oneBill()
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-03-10 09:00:00")},
                {QStringLiteral("fOperatorID"), 101},
                {QStringLiteral("fCreatorID"), 101}};
    b.lines << QVariantMap{{QStringLiteral("fSeq"), 1},
                           {QStringLiteral("fItemID"), 1},
                           {QStringLiteral("fStoreID"), 1},
                           {QStringLiteral("fQty"), 1.0}};
    return b;
}

// A double click on the item column of the lines: the picker adds its line.
void doubleClickOn(TfrmBillBase& form)
{
    DataSetModel* m = form.DBGrid1->model();
    const int row = qMax(0, form.QDetail->currentRow());
    form.DBGrid1->view()->setCurrentIndex(m->index(row, m->columnOf(QStringLiteral("sCode"))));
    form.DBGrid1DblClick();
}

int port(const char* name, int fallback)
{
    bool ok = false;
    const int p = qEnvironmentVariableIntValue(name, &ok);
    return ok && p > 0 ? p : fallback;
}

} // namespace

class TestReconnect : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sameValueRules_data();
    void sameValueRules();
    void billWindowSurvivesServerRestart();
    void lostCommitAnswer_data();
    void lostCommitAnswer();
    void sessionList_data();
    void sessionList();
    void endedSessionKeepsEdit_data();
    void endedSessionKeepsEdit();

private:
    void signInAsU1();
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<RecordingDialogHost> m_dialogs;
    std::unique_ptr<ScratchDb> m_scratch;
};

void TestReconnect::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    setInstallDir(m_home->path());
    session() = Session{};
    m_dialogs = std::make_unique<RecordingDialogHost>();
    setDialogHost(m_dialogs.get());
    // Short waits between tries: the test waits for the state, not for a time.
    dm().keeper.setBackoff(50, 400);
}

void TestReconnect::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dm().close();
    m_scratch.reset();
    setDialogHost(nullptr);
}

void TestReconnect::signInAsU1()
{
    Session& s = session();
    s.gUserCode = QStringLiteral("U1");
    s.gUserName = QStringLiteral("用户甲");
    s.gUserID = 101;
    s.gLoginDate = QStringLiteral("2026-03-15");
    s.gListDays = QStringLiteral("3650");
    s.gComputerName = QStringLiteral("PC1");
    online::signIn(dm().adoERP,
                   online::SignIn{s.gUserCode, s.gUserName, s.gComputerName, QStringLiteral("10.0.0.1"),
                                  QStringLiteral("/opt/suanpan/"), GetServerTime()});
}

void TestReconnect::sameValueRules_data()
{
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("same");
    QTest::newRow("null and empty text") << QVariant() << QVariant(QString()) << 6 << true;
    QTest::newRow("null and a stored 0") << QVariant() << QVariant(0) << 6 << true;
    QTest::newRow("null and a number") << QVariant() << QVariant(1.5) << 6 << false;
    QTest::newRow("rounded to the column's scale") << QVariant(2.345) << QVariant(2.35) << 2 << true;
    QTest::newRow("a cent apart") << QVariant(2.34) << QVariant(2.35) << 2 << false;
    QTest::newRow("day and midnight")
        << QVariant(QDate(2026, 3, 10)) << QVariant(QStringLiteral("2026-03-10 00:00:00")) << 6 << true;
    QTest::newRow("another day") << QVariant(QDate(2026, 3, 10)) << QVariant(QStringLiteral("2026-03-11"))
                                 << 6 << false;
    QTest::newRow("text") << QVariant(QStringLiteral("mine")) << QVariant(QStringLiteral("theirs")) << 6
                          << false;
    QTest::newRow("bool as stored") << QVariant(true) << QVariant(1) << 6 << true;
}

void TestReconnect::sameValueRules()
{
    QFETCH(QVariant, sent);
    QFETCH(QVariant, stored);
    QFETCH(int, scale);
    QFETCH(bool, same);
    QCOMPARE(commitcheck::sameValue(sent, stored, scale), same);
}

// The server stops while a bill is being edited and starts again: the
// program stays, the edit stays, the failed save is found not done (the
// server never had it), and saving works once the server is back.
void TestReconnect::billWindowSurvivesServerRestart()
{
    QString why;
    if (!battery::PgCluster::available(&why)) {
        if (qEnvironmentVariable("SUANPAN_REQUIRE_PG") == QLatin1String("1"))
            QFAIL(qPrintable(why));
        QSKIP(qPrintable(why));
    }
    battery::PgCluster cluster(
        QStringLiteral(SUANPAN_PG_CLUSTER_SCRIPT),
        port("SUANPAN_TEST_PG_RESTART_PORT", 41000 + int(QCoreApplication::applicationPid() % 20000)));
    QString error;
    QVERIFY2(cluster.start(&error), qPrintable(error));
    const DbUri account = cluster.uri().withDatabase(QStringLiteral("acct"));
    {
        Database admin;
        admin.open(cluster.uri());
        admin.exec(QStringLiteral("create database acct encoding 'UTF8' template template0"));
        Database db;
        db.open(account);
        createTestBill(db);
        billservice::saveBill(db, testKind(), oneBill(), kUser);
    }
    dm().open(account);
    signInAsU1();
    const int pidBefore = dm().adoERP.backendPid();
    // The list of users whose bills U1 sees lives in a temporary table of the server session.
    accountdb::callProcedure(dm().adoERP, QStringLiteral("pGetUsersAffiliated"),
                             {{QStringLiteral("@UserID"), 101}});

    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    QCOMPARE(form.QMaster->recordCount(), 1);
    form.acModify->trigger();
    form.QMaster->setValue(QStringLiteral("fNotes"), QStringLiteral("重启前的修改"));
    doubleClickOn(form); // a second line through the picker
    QCOMPARE(form.QDetail->recordCount(), 2);

    QVERIFY2(cluster.stopImmediate(&error), qPrintable(error));
    QVERIFY(!form.acSaveExecute());
    QVERIFY2(m_dialogs->lastMessage().startsWith(QStringLiteral("与服务器的连接已断开，正在重新连接…")),
             qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    QCOMPARE(dm().keeper.state(), ConnectionKeeper::State::Lost);
    QCOMPARE(dm().keeper.pendingCount(), 1);
    QVERIFY(form.editing());
    QCOMPARE(form.QMaster->value(QStringLiteral("fNotes")).toString(), QStringLiteral("重启前的修改"));

    QVERIFY2(cluster.resume(&error), qPrintable(error));
    // The keeper's timer opens the connection again; the pending check then tells the truth.
    QTRY_VERIFY_WITH_TIMEOUT(dm().keeper.state() == ConnectionKeeper::State::Connected, 180000);
    QCOMPARE(dm().keeper.pendingCount(), 0);
    QVERIFY2(m_dialogs->lastMessage().startsWith(QStringLiteral("连接断开时保存没有完成")),
             qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    QVERIFY(form.editing());
    QCOMPARE(form.QDetail->recordCount(), 2);
    // The session's row names the new server process, whose temporary table is there again.
    QVERIFY(dm().adoERP.backendPid() != pidBefore);
    QCOMPARE(dm().adoERP.scalar(QStringLiteral("select count(*) from TempUser where fUserID = 101")).toInt(),
             1);
    QCOMPARE(dm().adoERP
                 .scalar(QStringLiteral("select fBackendPid from admOnlineUser where fSessionID = ?"),
                         {online::sessionId()})
                 .toInt(),
             dm().adoERP.backendPid());

    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    QVERIFY(!form.editing());
    Database check;
    check.open(account);
    QCOMPARE(check.scalar(QStringLiteral("select fNotes from TstBillMas")).toString(),
             QStringLiteral("重启前的修改"));
    QCOMPARE(check.scalar(QStringLiteral("select count(*) from TstBillDet")).toInt(), 2);
    QCOMPARE(check.scalar(QStringLiteral("select count(*) from TstBillMas")).toInt(), 1);
    form.close();
    dm().close();
}

// The connection breaks at COMMIT: after it (the server committed, the
// answer is lost) or before it (nothing committed). The window is told what
// really happened, and a save that did happen is not made twice.
void TestReconnect::lostCommitAnswer_data()
{
    QTest::addColumn<bool>("newBill");
    QTest::addColumn<bool>("forwardCommit");
    QTest::newRow("new bill, committed, answer lost") << true << true;
    QTest::newRow("new bill, commit never arrived") << true << false;
    QTest::newRow("changed bill, committed, answer lost") << false << true;
    QTest::newRow("changed bill, commit never arrived") << false << false;
}

void TestReconnect::lostCommitAnswer()
{
    QFETCH(bool, newBill);
    QFETCH(bool, forwardCommit);
    if (!backends().contains(QStringLiteral("postgresql")))
        QSKIP("needs SUANPAN_TEST_PG_URI");
    m_scratch = std::make_unique<ScratchDb>(QStringLiteral("postgresql"));
    {
        auto db = m_scratch->connect();
        createTestBill(*db);
        billservice::saveBill(*db, testKind(), oneBill(), kUser);
    }
    RoundTripProxy relay(m_scratch->uri());
    dm().open(relay.uri());
    signInAsU1();

    if (newBill)
        session().gOpenArg = QStringLiteral("New");
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    if (!newBill)
        form.acModify->trigger();
    QVERIFY(form.editing());
    form.QMaster->setValue(QStringLiteral("fNotes"), QStringLiteral("断线时保存"));
    doubleClickOn(form);

    relay.cutAtCommit(forwardCommit);
    QVERIFY(!form.acSaveExecute());
    QVERIFY(relay.cutDone());
    // The relay takes new connections at once: the check ran straight away.
    QCOMPARE(dm().keeper.state(), ConnectionKeeper::State::Connected);
    auto other = m_scratch->connect();
    const int bills = other->scalar(QStringLiteral("select count(*) from TstBillMas")).toInt();
    if (forwardCommit) {
        QVERIFY2(m_dialogs->lastMessage().startsWith(QStringLiteral("连接断开前单据")),
                 qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
        QVERIFY(!form.editing()); // the window shows the stored bill
        QCOMPARE(bills, newBill ? 2 : 1);
        QCOMPARE(form.QMaster->value(QStringLiteral("fNotes")).toString(), QStringLiteral("断线时保存"));
        QCOMPARE(other->scalar(QStringLiteral("select count(*) from TstBillMas where fNotes = '断线时保存'"))
                     .toInt(),
                 1);
    } else {
        QVERIFY2(m_dialogs->lastMessage().contains(QStringLiteral("没有保存")) ||
                     m_dialogs->lastMessage().contains(QStringLiteral("没有完成")),
                 qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
        QVERIFY(form.editing());
        QCOMPARE(bills, 1);
        QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
        QCOMPARE(other->scalar(QStringLiteral("select count(*) from TstBillMas where fNotes = '断线时保存'"))
                     .toInt(),
                 1);
    }
    form.close();
}

// One row per running program; programs that are gone are not listed.
void TestReconnect::sessionList_data()
{
    addBackendColumn();
    addBackendRows();
}

void TestReconnect::sessionList()
{
    QFETCH(QString, backend);
    m_scratch = std::make_unique<ScratchDb>(backend);
    {
        auto db = m_scratch->connect();
        createTestBill(*db);
    }
    dm().open(m_scratch->uri());
    signInAsU1();

    // A second station with the same login: its own connection, its own row.
    const QString second = QStringLiteral("station-two");
    Database station2;
    station2.setApplicationName(QStringLiteral("suanpan/") + second);
    station2.open(m_scratch->uri());
    const QString now = online::serverNow(station2);
    station2.exec(
        QStringLiteral("insert into admOnlineUser (fSessionID, fUserCode, fUserName, fComputer, fStartTime, "
                       "fBackendPid, fHeartbeat) values (?, 'U1', '用户甲', 'PC2', ?, ?, ?)"),
        {second, now, station2.backendPid(), now});
    QList<online::Row> live = online::liveSessions(dm().adoERP);
    QCOMPARE(live.size(), 2);
    QCOMPARE(live.at(0).userCode, QStringLiteral("U1"));
    QCOMPARE(live.at(1).userCode, QStringLiteral("U1"));

    // The second station dies: on PostgreSQL its server process is gone, on
    // SQLite its heartbeat stops and grows old.
    if (backend == QLatin1String("postgresql")) {
        const int pid = station2.backendPid();
        station2.close();
        QTRY_VERIFY_WITH_TIMEOUT(
            !dm().adoERP.hasRows(QStringLiteral("select 1 from pg_stat_activity where pid = ?"), {pid}),
            60000);
    } else {
        station2.exec(QStringLiteral("update admOnlineUser set fHeartbeat = ? where fSessionID = ?"),
                      {QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                           .addSecs(-online::kExpirySeconds - 1)
                           .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                       second});
        station2.close();
    }
    live = online::liveSessions(dm().adoERP);
    QCOMPARE(live.size(), 1);
    QCOMPARE(live.first().sessionId, online::sessionId());
    QCOMPARE(live.first().computer, QStringLiteral("PC1"));
    // The next sign-in clears the dead row away.
    signInAsU1();
    QCOMPARE(dm().adoERP.scalar(QStringLiteral("select count(*) from admOnlineUser")).toInt(), 1);
}

// An administrator ends this program's session: the program learns it
// (PostgreSQL: its connection is cut; SQLite: at its heartbeat), says so,
// keeps the window's edit, and after signing in again the save works.
void TestReconnect::endedSessionKeepsEdit_data()
{
    addBackendColumn();
    addBackendRows();
}

void TestReconnect::endedSessionKeepsEdit()
{
    QFETCH(QString, backend);
    m_scratch = std::make_unique<ScratchDb>(backend);
    {
        auto db = m_scratch->connect();
        createTestBill(*db);
        billservice::saveBill(*db, testKind(), oneBill(), kUser);
    }
    dm().open(m_scratch->uri());
    signInAsU1();
    auto& form = *new TfrmTestBill; // frees itself when closed
    form.show();
    form.acModify->trigger();
    form.QMaster->setValue(QStringLiteral("fNotes"), QStringLiteral("被签退前的修改"));

    const int pidBefore = dm().adoERP.backendPid();
    // The administrator, at another station.
    auto admin = m_scratch->connect();
    QCOMPARE(online::liveSessions(*admin).size(), 1);
    QVERIFY(online::endSession(*admin, online::sessionId()));
    QVERIFY(online::liveSessions(*admin).isEmpty());
    QVERIFY(!online::endSession(*admin, online::sessionId())); // ended once

    if (backend == QLatin1String("postgresql")) {
        // The server process goes (the signal takes its moment); the next
        // statement finds the connection cut, the keeper reconnects and finds the mark.
        QTRY_VERIFY_WITH_TIMEOUT(
            !admin->hasRows(QStringLiteral("select 1 from pg_stat_activity where pid = ?"), {pidBefore}),
            60000);
        QVERIFY(!form.acSaveExecute());
    } else {
        QCOMPARE(online::heartbeat(dm().adoERP), online::Beat::Ended);
        dm().keeper.endedByAdministrator();
        QVERIFY(!form.acSaveExecute());
    }
    QCOMPARE(dm().keeper.state(), ConnectionKeeper::State::SignedOut);
    QVERIFY(!dm().connected());
    QVERIFY2(m_dialogs->messages().join(QLatin1Char('|')).contains(QStringLiteral("管理员已结束您的会话")),
             qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    QVERIFY(form.editing());
    QCOMPARE(form.QMaster->value(QStringLiteral("fNotes")).toString(), QStringLiteral("被签退前的修改"));
    QCOMPARE(admin->scalar(QStringLiteral("select count(*) from TstBillMas where fNotes = '被签退前的修改'"))
                 .toInt(),
             0);

    // Signing in again (what the login dialog does), then the pending check and a save.
    dm().open(m_scratch->uri());
    signInAsU1();
    QVERIFY(dm().keeper.tryNow());
    QVERIFY2(m_dialogs->lastMessage().startsWith(QStringLiteral("连接断开时保存没有完成")),
             qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    QVERIFY2(form.acSaveExecute(), qPrintable(m_dialogs->lastMessage()));
    QCOMPARE(admin->scalar(QStringLiteral("select count(*) from TstBillMas where fNotes = '被签退前的修改'"))
                 .toInt(),
             1);
    QCOMPARE(online::liveSessions(*admin).size(), 1);
    form.close();
}

QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
