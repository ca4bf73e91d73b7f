/*
 * Exercises the account database's clearing procedures and its upgrade-task runner, once for each
 * backend row that test::addBackendRows supplies. Procedures are called by name through
 * callProcedure with named parameters and output values. Refusals arrive as DbError. Most clearing
 * tests start from a Demo database, which is initialized with true and holds the bills they count.
 * The helpers count rows and render stock as text, so checkStock can compare InvStorage against
 * the net of InvStorageIO after each clear. Upgrade tests build Task lists, run them with
 * runTasks, then check the ran, skipped and flagged lists, the admUpgradeTask records and the
 * tables the tasks wrote.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/Procedures.h"
#include "accountdb/UpgradeTasks.h"
#include "tests/support/TestDb.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using namespace sp;
using accountdb::callProcedure;

// The clearing procedures and the upgrade tasks on both backends: what goes,
// what stays, what is refused with nothing done, and tasks that run once.
class TestMaintenance : public QObject {
    Q_OBJECT
private slots:
    // This data function adds only a period column, not the backend column, so badPeriodRefused
    // runs once per period on SQLite alone.
    void badPeriodRefused_data();
    void badPeriodRefused();
    // Each per-backend test gets its rows from backendRows, so QFETCH(QString, backend) in the
    // test body finds the column it needs.
    void rangeClearRefusedWhenStayingBillDrawsOnIt_data() { backendRows(); }
    void rangeClearRefusedWhenStayingBillDrawsOnIt();
    void rangeClearRebuildsStockFromTheRest_data() { backendRows(); }
    void rangeClearRebuildsStockFromTheRest();
    void clearAllThenMasterData_data() { backendRows(); }
    void clearAllThenMasterData();
    void refreshStockCountsCorrections_data() { backendRows(); }
    void refreshStockCountsCorrections();

    void tasksRunInTextOrderOnce_data() { backendRows(); }
    void tasksRunInTextOrderOnce();
    void failingTaskRolledBackAndStops_data() { backendRows(); }
    void failingTaskRolledBackAndStops();
    void twoAdministratorsRunEachTaskOnce_data() { backendRows(); }
    void twoAdministratorsRunEachTaskOnce();

private:
    // Shared by every _data slot that runs a test on each backend: it adds the backend column and
    // then one row per backend.
    static void backendRows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
};

namespace {

// Scratch database for one backend, connected and initialized with demo data. scratch is declared
// before db, so it is built first and destroyed last, and the connection closes before the scratch
// database goes.
struct Demo {
    explicit Demo(const QString& backend) : scratch(backend)
    {
        db = scratch.connect();
        accountdb::initialize(*db, true);
    }
    test::ScratchDb scratch;
    std::unique_ptr<Database> db;
};

// Reads the first column of the first row as a 64-bit integer. params bind in order to the ?
// placeholders.
qint64 count(Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toLongLong();
}

// Runs SpsDelBill;1 for a 16-digit period, begin then end as yyyyMMdd, so "2026011020260131"
// covers 10 to 31 January 2026. It returns the procedure's @Notes output. A refused period or
// clear comes back as a thrown DbError, which the callers catch.
QString clearRange(Database& db, const QString& period)
{
    return callProcedure(db, QStringLiteral("SpsDelBill;1"),
                         {{QStringLiteral("@Period"), period},
                          {QStringLiteral("@UserName"), QStringLiteral("系统管理员")}})
        .outputs.value(QStringLiteral("@Notes"))
        .toString();
}

// The stock rows as text, and the stock the movements give: equal after every
// clear, with nothing below zero.
QStringList stockRows(Database& db, bool fromMovements)
{
    // The movement side groups by item, store, unit and batch, and keeps only groups whose net
    // quantity or amount is nonzero after rounding to six places. The cast to numeric lets the
    // two-argument round work on PostgreSQL too. The stored side lists every InvStorage row.
    const QString sql =
        fromMovements ? QStringLiteral(
                            "select fItemID, fStoreID, round(cast(sum(fQtyIn - fQtyOut) as numeric), 6) from "
                            "InvStorageIO group by fItemID, fStoreID, fUnitID, fBatchNo having "
                            "round(cast(sum(fQtyIn - fQtyOut) as numeric), 6) <> 0 or "
                            "round(cast(sum(fAmtIn - fAmtOut) as numeric), 6) <> 0 order by 1, 2")
                      : QStringLiteral("select fItemID, fStoreID, fQty from InvStorage order by 1, 2");
    QStringList out;
    for (const QVariantList& r : db.rows(sql))
        out << QStringLiteral("%1/%2:%3")
                   .arg(r.value(0).toInt())
                   .arg(r.value(1).toInt())
                   .arg(r.value(2).toDouble());
    return out;
}

// Because the movement side drops zero groups while the stored side does not, a zero InvStorage
// row left behind by a clear would also make the lists differ.
void checkStock(Database& db)
{
    QCOMPARE(stockRows(db, false), stockRows(db, true));
    QCOMPARE(count(db, QStringLiteral("select count(*) from InvStorage where fQty < 0")), 0);
}

// Task files as an administrator writes them: a SQLite file with table Sqls.
void writeTaskFile(const QString& path, const QList<upgrade::Task>& tasks)
{
    // Fixed connection name. The inner block destroys the QSqlDatabase and QSqlQuery handles
    // before removeDatabase is called, as Qt requires.
    const QString name = QStringLiteral("taskwriter");
    {
        QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        f.setDatabaseName(path);
        QVERIFY(f.open());
        QSqlQuery q(f);
        // Dropping first lets the same path be written again from scratch. The result of this
        // statement is not checked.
        q.exec(QStringLiteral("drop table if exists Sqls"));
        // Five text columns, in the same order as the Task fields bound below.
        QVERIFY(q.exec(QStringLiteral("create table Sqls (fOrd varchar(10), fName varchar(50), fSql text, "
                                      "fMemo varchar(250), fBackend varchar(20))")));
        for (const upgrade::Task& t : tasks) {
            q.prepare(QStringLiteral("insert into Sqls values (?, ?, ?, ?, ?)"));
            q.addBindValue(t.ord);
            q.addBindValue(t.name);
            q.addBindValue(t.sql);
            q.addBindValue(t.memo);
            q.addBindValue(t.backend);
            // On failure the driver's message is printed with the row that failed.
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        f.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Administrator for the task runs. Its second field is what tasksRunInTextOrderOnce finds in
// admUpgradeTask.fUserCode.
const upgrade::User kAdmin{1, QStringLiteral("Admin"), QStringLiteral("系统管理员")};

} // namespace

// Each row must be refused with a message naming the date: too short, end before begin, 30
// February, non-digits within 16 characters, and 17 digits.
void TestMaintenance::badPeriodRefused_data()
{
    QTest::addColumn<QString>("period");
    QTest::newRow("eight digits") << "20240301";
    QTest::newRow("end before begin") << "2024033120240301";
    QTest::newRow("no such day") << "2024023020240301";
    QTest::newRow("letters") << "2024-03-012024-0";
    QTest::newRow("seventeen digits") << "20240301202403311";
}

void TestMaintenance::badPeriodRefused()
{
    QFETCH(QString, period);
    test::ScratchDb s(QStringLiteral("sqlite"));
    auto db = s.connect();
    // An empty database is enough here, because the period is refused before any bill is looked
    // at.
    accountdb::initialize(*db, false);
    try {
        clearRange(*db, period);
        QFAIL("a bad period was taken");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("日期")), qPrintable(e.message()));
    }
    // A refused clear writes no audit row of kind Clear.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from admAuditLog where fKind = 'Clear'")), 0);
}

void TestMaintenance::rangeClearRefusedWhenStayingBillDrawsOnIt()
{
    QFETCH(QString, backend);
    Demo d(backend);
    Database& db = *d.db;
    // Bill count and stock taken before the refused clears, to show afterwards that nothing
    // changed.
    const qint64 bills = count(db, QStringLiteral("select count(*) from InvStockinMas"));
    const QStringList stock = stockRows(db, false);
    // The stock-in of 5 January received the 2,000 capacitors of which the
    // stock-out of 20 January issued 600: without it the stock would go below zero.
    try {
        // The range is the single day of 5 January, which holds the receipt but not the issue that
        // drew on it.
        clearRange(db, QStringLiteral("2026010520260105"));
        QFAIL("a receipt that a staying issue drew on was cleared");
    } catch (const DbError& e) {
        // The refusal must name both bills, with their kinds and dates.
        QVERIFY2(e.message().contains(QStringLiteral("出库单")) &&
                     e.message().contains(QStringLiteral("2026-01-20")) &&
                     e.message().contains(QStringLiteral("入库单")) &&
                     e.message().contains(QStringLiteral("2026-01-05")),
                 qPrintable(e.message()));
    }
    // A purchase order drawn from a request: the request cannot go alone.
    db.exec(
        QStringLiteral("insert into PurPlanMas (fID, fNo, fDate) values (900001, 'QG-T1', '2025-06-01')"));
    // A request line for item 20, quantity 5. The order line below points back to it through
    // fSrcID and fSrcSeq.
    db.exec(QStringLiteral("insert into PurPlanDet (fID, fSeq, fItemID, fQty) values (900001, 1, 20, 5)"));
    // The supplier is the lowest-id BasCp row with fCp 'P'.
    db.exec(QStringLiteral(
        "insert into PurOrderMas (fID, fNo, fDate, fCpID) values (900002, 'CG-T1', '2025-07-01', "
        "(select min(fID) from BasCp where fCp = 'P'))"));
    db.exec(QStringLiteral("insert into PurOrderDet (fID, fSeq, fItemID, fQty, fSrcID, fSrcSeq, fSrcNo) "
                           "values (900002, 1, 20, 5, 900001, 1, 'QG-T1')"));
    try {
        // June alone holds the request but not the July order drawn from it, so the clear must be
        // refused.
        clearRange(db, QStringLiteral("2025060120250630"));
        QFAIL("a request that a staying order drew on was cleared");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("采购订单 CG-T1")) &&
                     e.message().contains(QStringLiteral("请购单 QG-T1")),
                 qPrintable(e.message()));
    }
    // Nothing was done by either.
    QCOMPARE(count(db, QStringLiteral("select count(*) from InvStockinMas")), bills);
    // The request is still there after the refusal.
    QCOMPARE(count(db, QStringLiteral("select count(*) from PurPlanMas where fID = 900001")), 1);
    QCOMPARE(stockRows(db, false), stock);
    QCOMPARE(count(db, QStringLiteral("select count(*) from admAuditLog where fKind = 'Clear'")), 0);
    // Both in the range: both go.
    clearRange(db, QStringLiteral("2025060120250731"));
    QCOMPARE(count(db, QStringLiteral("select count(*) from PurOrderDet where fID = 900002")), 0);
}

void TestMaintenance::rangeClearRebuildsStockFromTheRest()
{
    QFETCH(QString, backend);
    Demo d(backend);
    Database& db = *d.db;
    // The second receipt and the issue of January (item 101: 500 + 200 - 150)
    // go; the first receipt stays and is the stock.
    const QString notes = clearRange(db, QStringLiteral("2026011020260131"));
    QVERIFY2(notes.contains(QStringLiteral("入库单 1 张")) && notes.contains(QStringLiteral("出库单 1 张")),
             qPrintable(notes));
    checkStock(db);
    // Only the first receipt's 500 remains for item 101 in store 1.
    QCOMPARE(db.scalar(QStringLiteral("select fQty from InvStorage where fItemID = 101 and fStoreID = 1"))
                 .toDouble(),
             500.0);
    // Item 103's stock came only from cleared bills. Its row is gone rather than left at zero.
    QCOMPARE(count(db, QStringLiteral("select count(*) from InvStorage where fItemID = 103")), 0);
    // substr takes the date part, so the range test holds whether or not fDate carries a time.
    QCOMPARE(count(db, QStringLiteral("select count(*) from InvStorageIO where substr(fDate, 1, 10) between "
                                      "'2026-01-10' and '2026-01-31'")),
             0);

    // Purchase prices: the orders and contracts of the second half of April
    // go, and with them every last price they set; those of the first half stand.
    QStringList cleared;
    // Numbers of orders and contracts dated from 16 April, collected before the clear removes
    // them. union all keeps both kinds.
    for (const QVariantList& r :
         db.rows(QStringLiteral("select fNo from PurOrderMas where substr(fDate, 1, 10) >= "
                                "'2026-04-16' union all select fNo from PurContractMas where "
                                "substr(fDate, 1, 10) >= '2026-04-16'")))
        cleared << r.value(0).toString();
    // Without at least one number the checks below would pass with nothing tested.
    QVERIFY(!cleared.isEmpty());
    clearRange(db, QStringLiteral("2026041620260430"));
    // Last prices name their bill in fMemo. None may remain for a cleared bill.
    for (const QString& no : cleared)
        QCOMPARE(count(db,
                       QStringLiteral(
                           "select count(*) from BasItemPrice where fType = 'PurLastPrice' and fMemo = ?"),
                       {no}),
                 0);
    // Last prices set by orders that stay must survive the clear.
    QVERIFY(
        count(db, QStringLiteral("select count(*) from BasItemPrice p join PurOrderMas m on m.fNo = p.fMemo "
                                 "where p.fType = 'PurLastPrice'")) > 0);
    // No price log row may be left pointing at a removed order or contract.
    QCOMPARE(count(db, QStringLiteral(
                           "select count(*) from PurPriceLog l where not exists (select 1 from PurOrderMas m "
                           "where m.fID = l.fBillID) and not exists (select 1 from PurContractMas c where "
                           "c.fID = l.fBillID)")),
             0);
    // Two clears succeeded in this test, so there are two Clear audit rows.
    QCOMPARE(count(db, QStringLiteral(
                           "select count(*) from admAuditLog where fKind = 'Clear' and fAction = '清除'")),
             2);
    checkStock(db);
}

void TestMaintenance::clearAllThenMasterData()
{
    QFETCH(QString, backend);
    Demo d(backend);
    Database& db = *d.db;
    const qint64 items = count(db, QStringLiteral("select count(*) from BasItem"));
    const qint64 users = count(db, QStringLiteral("select count(*) from BasEmployee"));
    const qint64 rights = count(db, QStringLiteral("select count(*) from admUserRight"));
    try {
        // Master data may not be cleared while bills exist, and the message must be exactly this
        // one.
        callProcedure(db, QStringLiteral("SpsDelInfo;1"), {});
        QFAIL("master data cleared under bills");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QStringLiteral("请先清除业务数据"));
    }
    QCOMPARE(count(db, QStringLiteral("select count(*) from BasItem")), items);

    // sysDelBill;1 with a period from 1 January 1900 to today covers every bill dated up to today.
    // No user name is passed.
    callProcedure(
        db, QStringLiteral("sysDelBill;1"),
        {{QStringLiteral("@Period"),
          QString(QStringLiteral("19000101") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))}});
    // Each listed table must be empty. QVERIFY2 prints the name of a table that is not.
    for (const char* t :
         {"PurPlanMas", "PurOrderMas", "PurOrderDet", "PurContractMas", "InvStockinMas", "InvStockoutDet",
          "InvStorage", "InvStorageIO", "PurPriceLog", "PubCheckLog", "CasAccountIO"})
        QVERIFY2(count(db, QStringLiteral("select count(*) from %1").arg(QLatin1String(t))) == 0, t);
    // Bill-number counters for these tables go too. The names are compared lower-cased, so a row
    // stored in either case is caught.
    QCOMPARE(count(db, QStringLiteral("select count(*) from admBillNo where lower(fTable) in ('purordermas', "
                                      "'invstockinmas')")),
             0);
    // Last prices whose memo starts with CG must also be gone.
    QCOMPARE(
        count(db, QStringLiteral("select count(*) from BasItemPrice p where p.fType = 'PurLastPrice' and "
                                 "p.fMemo like 'CG%'")),
        0);
    // Master data, users and rights stay; the audit keeps its rows.
    QCOMPARE(count(db, QStringLiteral("select count(*) from BasItem")), items);
    QCOMPARE(count(db, QStringLiteral("select count(*) from BasEmployee")), users);
    QCOMPARE(count(db, QStringLiteral("select count(*) from admUserRight")), rights);
    // Audit rows of other kinds survive the clear.
    QVERIFY(count(db, QStringLiteral("select count(*) from admAuditLog where fKind <> 'Clear'")) > 0);

    // Now that the bills are gone, the master clear runs and its notes name BasItem.
    const QString notes = callProcedure(db, QStringLiteral("SpsDelInfo"), {})
                              .outputs.value(QStringLiteral("@Notes"))
                              .toString();
    QVERIFY2(notes.contains(QStringLiteral("BasItem")), qPrintable(notes));
    QCOMPARE(count(db, QStringLiteral("select count(*) from BasItem")), 0);
    QCOMPARE(count(db, QStringLiteral("select count(*) from BasCp")), 0);
    // Employees stay. The Clear audit rows are the bill clear and this master clear; the refused
    // call wrote none.
    QCOMPARE(count(db, QStringLiteral("select count(*) from BasEmployee")), users);
    QCOMPARE(count(db, QStringLiteral("select count(*) from admAuditLog where fKind = 'Clear'")), 2);
}

void TestMaintenance::refreshStockCountsCorrections()
{
    QFETCH(QString, backend);
    Demo d(backend);
    Database& db = *d.db;
    // Demo stock already agrees with its movements, so there is nothing to correct.
    QCOMPARE(callProcedure(db, QStringLiteral("sysRefreshStock"), {})
                 .outputs.value(QStringLiteral("@Count"))
                 .toLongLong(),
             0);
    // Three kinds of damage: a wrong quantity, a missing row, and a row for item 5 in store 1,
    // which the expected count treats as having no movements. Together they make three
    // corrections.
    db.exec(QStringLiteral("update InvStorage set fQty = fQty + 1 where fItemID = 101"));
    db.exec(QStringLiteral("delete from InvStorage where fItemID = 142"));
    db.exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) "
                           "select 5, 1, fUnitID, '', 7, 7 from BasItem where fID = 5"));
    QCOMPARE(callProcedure(db, QStringLiteral("sysRefreshStock"), {})
                 .outputs.value(QStringLiteral("@Count"))
                 .toLongLong(),
             3);
    // After the refresh the stored stock matches the movements again.
    checkStock(db);
}

void TestMaintenance::tasksRunInTextOrderOnce()
{
    QFETCH(QString, backend);
    test::ScratchDb s(backend);
    auto db = s.connect();
    accountdb::initialize(*db, false);
    // The backend this run is not using. Task "3" is meant for that backend, so it must be skipped
    // here, and its text is never run.
    const QString other =
        backend == QLatin1String("sqlite") ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("升级.db"));
    // Task "10" holds two statements. Every insert stores the current row count, so fSeq records
    // the order in which the inserts ran.
    writeTaskFile(file, {
                            {QStringLiteral("1"),
                             QStringLiteral("建表"),
                             QStringLiteral("create table tLog (fStep varchar(10), fSeq integer)"),
                             {},
                             {}},
                            {QStringLiteral("2"),
                             QStringLiteral("二"),
                             QStringLiteral("insert into tLog select '2', count(*) from tLog"),
                             {},
                             {}},
                            {QStringLiteral("10"),
                             QStringLiteral("十"),
                             QStringLiteral("insert into tLog select '10', count(*) from tLog; insert into "
                                            "tLog select '10b', count(*) from tLog"),
                             {},
                             {}},
                            {QStringLiteral("3"),
                             QStringLiteral("另一种数据库"),
                             QStringLiteral("this is not sql"),
                             {},
                             other},
                        });
    // Tasks come back sorted by fOrd as text, so "10" sorts before "2".
    const QList<upgrade::Task> tasks = upgrade::readTaskFile(file);
    QStringList ords;
    for (const upgrade::Task& t : tasks)
        ords << t.ord;
    QCOMPARE(ords, (QStringList{"1", "10", "2", "3"}));
    // Mixed digit widths in the order values produce a warning about the number of digits.
    QVERIFY(upgrade::orderWarning(tasks).contains(QStringLiteral("位数")));

    // Started on the third task: the third and what follows only.
    upgrade::RunResult r = upgrade::runTasks(*db, tasks, 2, kAdmin);
    QVERIFY2(!r.ok(), "the third task needs the table of the first");
    QCOMPARE(r.failedTask, QStringLiteral("二"));
    QVERIFY(!r.error.isEmpty());

    QStringList memos;
    // The callback gets each task's index and its memo. Only the memo's first three characters are
    // kept.
    r = upgrade::runTasks(*db, tasks, 0, kAdmin,
                          [&](int i, const QString& memo) { memos << tasks.at(i).ord + memo.left(3); });
    QVERIFY2(r.ok(), qPrintable(r.error));
    // Tasks run in sorted order: 1, then 10, then 2. Task 3 is skipped as belonging to the other
    // backend.
    QCOMPARE(r.ran, (QStringList{"建表", "十", "二"}));
    QCOMPARE(r.skipped, QStringList{"另一种数据库"});
    QCOMPARE(memos, (QStringList{"1成功 ", "10成功 ", "2成功 "}));
    QStringList steps;
    for (const QVariantList& row : db->rows(QStringLiteral("select fStep from tLog order by fSeq")))
        steps << row.value(0).toString();
    // Task 10 inserted with 0 rows present and then with 1, and task 2 with 2, so ordering by fSeq
    // gives 10, 10b, 2.
    QCOMPARE(steps, (QStringList{"10", "10b", "2"}));
    // tasks.at(1) is task "10" in the sorted list.
    QCOMPARE(upgrade::statusOf(*db, tasks.at(1)).state, upgrade::State::Done);
    QCOMPARE(db->scalar(QStringLiteral("select fUserCode from admUpgradeTask where fOrd = '10'")).toString(),
             QStringLiteral("Admin"));

    // A second run does nothing; a done task whose text changed is flagged, not run.
    QList<upgrade::Task> changed = tasks;
    // changed[2] is task "2". Its stored record no longer matches the new text.
    changed[2].sql += QStringLiteral(" where 1 = 1");
    r = upgrade::runTasks(*db, changed, 0, kAdmin);
    QVERIFY(r.ok());
    QVERIFY(r.ran.isEmpty());
    QCOMPARE(r.flagged, QStringList{"二"});
    QCOMPARE(upgrade::statusOf(*db, changed.at(2)).state, upgrade::State::Changed);
    // Still three rows: the changed task was flagged, not run again.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from tLog")), 3);
}

void TestMaintenance::failingTaskRolledBackAndStops()
{
    QFETCH(QString, backend);
    test::ScratchDb s(backend);
    auto db = s.connect();
    accountdb::initialize(*db, false);
    // tLog is created outside the tasks, so the first task can succeed.
    db->exec(QStringLiteral("create table tLog (fStep varchar(10))"));
    // Task 02's second statement names a table that does not exist, which makes the whole task
    // fail.
    QList<upgrade::Task> tasks{
        {QStringLiteral("01"), QStringLiteral("甲"), QStringLiteral("insert into tLog values ('a')"), {}, {}},
        {QStringLiteral("02"),
         QStringLiteral("乙"),
         QStringLiteral("insert into tLog values ('b'); insert into tNone values (1)"),
         QStringLiteral("旧备注"),
         {}},
        {QStringLiteral("03"), QStringLiteral("丙"), QStringLiteral("insert into tLog values ('c')"), {}, {}},
    };
    upgrade::RunResult r = upgrade::runTasks(*db, tasks, 0, kAdmin);
    QCOMPARE(r.ran, QStringList{"甲"});
    QCOMPARE(r.failedTask, QStringLiteral("乙"));
    // The table name is matched in either case, since backends report identifier case differently.
    QVERIFY2(r.error.contains(QStringLiteral("tnone"), Qt::CaseInsensitive), qPrintable(r.error));
    // The failing task's first statement is undone, and it is not recorded.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from tLog")), 1);
    QCOMPARE(upgrade::statusOf(*db, tasks.at(1)).state, upgrade::State::Pending);
    // Only the task that succeeded has a record.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from admUpgradeTask")), 1);

    // Mended, the next run skips what was done and goes on from there.
    tasks[1].sql = QStringLiteral("insert into tLog values ('b')");
    // With task 02 mended, 甲 is skipped as done and the run continues with 乙 and 丙.
    r = upgrade::runTasks(*db, tasks, 0, kAdmin);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.skipped, QStringList{"甲"});
    QCOMPARE(r.ran, (QStringList{"乙", "丙"}));
    QCOMPARE(count(*db, QStringLiteral("select count(*) from tLog")), 3);

    // The manual run: rows affected, or the database's message.
    QCOMPARE(upgrade::runBatch(*db, QStringLiteral("update tLog set fStep = fStep || 'x'")), 3);
    // The failing second statement undoes the first update, shown by no row being 'y' afterwards.
    QVERIFY_THROWS_EXCEPTION(
        DbError, upgrade::runBatch(*db, QStringLiteral("update tLog set fStep = 'y'; select * from tNone")));
    QCOMPARE(count(*db, QStringLiteral("select count(*) from tLog where fStep = 'y'")), 0);

    // Semicolons inside texts, names, comments and function bodies do not end a statement.
    QCOMPARE(
        upgrade::splitStatements(QStringLiteral(
            "insert into t values ('a;b', 'it''s;'); -- c;d\nupdate \"x;y\" set a = 1 /* e;f */;\n"
            "create function f() returns int as $body$ begin return 1; end $body$ language plpgsql;;")),
        (QStringList{
            QStringLiteral("insert into t values ('a;b', 'it''s;')"),
            QStringLiteral("-- c;d\nupdate \"x;y\" set a = 1 /* e;f */"),
            QStringLiteral(
                "create function f() returns int as $body$ begin return 1; end $body$ language plpgsql")}));
}

void TestMaintenance::twoAdministratorsRunEachTaskOnce()
{
    QFETCH(QString, backend);
    test::ScratchDb s(backend);
    {
        auto db = s.connect();
        accountdb::initialize(*db, false);
        // One counter row per task. Each task adds one to its own row, so a task run twice would
        // show 2.
        db->exec(QStringLiteral("create table tCount (fOrd varchar(10), fRuns integer)"));
        db->exec(QStringLiteral("insert into tCount values ('1', 0), ('2', 0), ('3', 0), ('4', 0)"));
    }
    QList<upgrade::Task> tasks;
    for (int i = 1; i <= 4; ++i)
        tasks << upgrade::Task{QString::number(i),
                               QStringLiteral("任务%1").arg(i),
                               QStringLiteral("update tCount set fRuns = fRuns + 1 where fOrd = '%1'").arg(i),
                               {},
                               {}};
    // Each thread writes only its own slot, and the slots are read only after both joins.
    upgrade::RunResult results[2];
    QString errors[2];
    auto run = [&](int who) {
        try {
            // Each thread opens its own Database on the same scratch URI rather than sharing a
            // connection.
            Database db;
            db.open(s.uri());
            results[who] = upgrade::runTasks(db, tasks, 0, kAdmin);
        } catch (const DbError& e) {
            errors[who] = e.message();
        }
    };
    std::thread a(run, 0);
    std::thread b(run, 1);
    a.join();
    b.join();
    QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(), qPrintable(errors[0] + errors[1]));
    QVERIFY2(results[0].ok() && results[1].ok(), qPrintable(results[0].error + results[1].error));
    // Between them the two runs ran four tasks, and every counter is exactly 1, so each task ran
    // once.
    QCOMPARE(results[0].ran.size() + results[1].ran.size(), 4);
    auto db = s.connect();
    QCOMPARE(count(*db, QStringLiteral("select count(*) from tCount where fRuns = 1")), 4);
}

QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
