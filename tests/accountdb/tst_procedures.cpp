/*
 * Exercises the stored procedures that callProcedure runs by name, each slot once per backend on a
 * scratch database built by accountdb::initialize. Name lookup is checked first. Most of the tests
 * cover spGetBillNo: the number format, the counter per prefix and month, refused input, taking
 * part in the caller's transaction, and unique numbers without gaps from concurrent connections.
 * pGetUsersAffiliated fills a per-connection TempUser list that later queries filter on.
 * spSysInitialize restores missing parameters and keeps the values users changed.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/Procedures.h"
#include "tests/support/TestDb.h"

#include <QSet>
#include <QThread>
#include <QtTest>

using namespace sp;
using accountdb::callProcedure;

class TestProcedures : public QObject {
    Q_OBJECT
private slots:
    void lookupByName_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void lookupByName();
    void billNumbers_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void billNumbers();
    void billNumberRejectsBadInput_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void billNumberRejectsBadInput();
    void billNumberFollowsCallerTransaction_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void billNumberFollowsCallerTransaction();
    void billNumbersFromRacingClients_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void billNumbersFromRacingClients();
    void usersAffiliated_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void usersAffiliated();
    void sysInitialize_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void sysInitialize();
};

namespace {

// Passes the master table and the four-digit year-month to spGetBillNo and returns the generated
// number from the @NewBillNo output.
QString billNo(Database& db, const QString& table, const QString& yyMM)
{
    return callProcedure(db, QStringLiteral("spGetBillNo"),
                         {{QStringLiteral("@MasterTable"), table}, {QStringLiteral("@yyMM"), yyMM}})
        .outputs.value(QStringLiteral("@NewBillNo"))
        .toString();
}

} // namespace

void TestProcedures::lookupByName()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    // The lookup ignores letter case and accepts a 'dbo.' prefix before the name.
    QVERIFY(accountdb::procedureExists(QStringLiteral("SPGETBILLNO")));
    QVERIFY(accountdb::procedureExists(QStringLiteral("dbo.spSysInitialize")));
    // Parameter names ignore the letter case too.
    const auto r = callProcedure(*db, QStringLiteral("spgetbillno"),
                                 {{QStringLiteral("@mastertable"), QStringLiteral("PurOrderMas")},
                                  {QStringLiteral("@YYMM"), QStringLiteral("2605")}});
    // The PurOrderMas prefix 'CG', then yyMM, then a four-digit running number: CG + 2605 + 0001.
    QCOMPARE(r.outputs.value(QStringLiteral("@NewBillNo")).toString(), QStringLiteral("CG26050001"));
    try {
        callProcedure(*db, QStringLiteral("spNoSuchThing"), {});
        QFAIL("unknown procedure ran");
    } catch (const DbError& e) {
        // An unknown name raises DbError whose message carries the name exactly as it was passed.
        QCOMPARE(e.message(), QStringLiteral("存储过程不存在: spNoSuchThing"));
    }
}

void TestProcedures::billNumbers()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    const QString order = QStringLiteral("PurOrderMas");
    QCOMPARE(billNo(*db, order, QStringLiteral("2605")), QStringLiteral("CG26050001"));
    QCOMPARE(billNo(*db, order, QStringLiteral("2605")), QStringLiteral("CG26050002"));
    // Another month starts again at 1, another bill kind has its own prefix
    // and its own running number.
    QCOMPARE(billNo(*db, order, QStringLiteral("2606")), QStringLiteral("CG26060001"));
    QCOMPARE(billNo(*db, QStringLiteral("SalOrderMas"), QStringLiteral("2605")),
             QStringLiteral("XD26050001"));

    // A number typed by hand into a bill is never handed out again.
    db->exec(
        QStringLiteral("insert into PurOrderMas (fID, fNo, fDate) values (1, 'CG26050003', '2026-05-03')"));
    // The counter stood at 2 and the table holds 0003, so the next number skips to 0004.
    QCOMPARE(billNo(*db, order, QStringLiteral("2605")), QStringLiteral("CG26050004"));

    // Numbers already in the table from before the counter existed (an old
    // database) are skipped: the first number is above the highest one.
    db->exec(
        QStringLiteral("insert into PurOrderMas (fID, fNo, fDate) values (2, 'CG26070041', '2026-07-03')"));
    db->exec(
        QStringLiteral("insert into PurOrderMas (fID, fNo, fDate) values (3, 'CG2607XY12', '2026-07-03')"));
    // The non-numeric suffix 'XY12' is ignored; the highest numeric suffix is 0041, so 0042
    // follows.
    QCOMPARE(billNo(*db, order, QStringLiteral("2607")), QStringLiteral("CG26070042"));

    // The bill type's prefix and suffix length are read at every call.
    db->exec(QStringLiteral("update admBillType set fCode = 'PO-', fLength = 6 where fForm = 'frmPurOrder'"));
    // Under the new prefix the count starts again at 1 for 2605, padded to six digits. The earlier
    // CG numbers do not count toward it.
    QCOMPARE(billNo(*db, order, QStringLiteral("2605")), QStringLiteral("PO-2605000001"));
    // Past the suffix length the number grows instead of wrapping round.
    db->exec(QStringLiteral("update admBillType set fCode = 'Q', fLength = 1 where fForm = 'frmPurOrder'"));
    for (int i = 1; i <= 9; ++i)
        QCOMPARE(billNo(*db, order, QStringLiteral("2605")), QStringLiteral("Q2605%1").arg(i));
    // After Q26051 to Q26059 the tenth number needs two digits: Q260510.
    QCOMPARE(billNo(*db, order, QStringLiteral("2605")), QStringLiteral("Q260510"));
    // Without a bill type row: no prefix, four digits.
    db->exec(QStringLiteral("delete from admBillType where fForm = 'frmInvCheck'"));
    // InvCheckMas then gets the bare month followed by 0001.
    QCOMPARE(billNo(*db, QStringLiteral("InvCheckMas"), QStringLiteral("2605")), QStringLiteral("26050001"));
}

void TestProcedures::billNumberRejectsBadInput()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    // Each pair must be refused: a table name with a statement appended, an unknown table, a table
    // without fNo, a month with a dash, a five-digit month, and an empty table name.
    const QList<std::pair<QString, QString>> bad = {
        {QStringLiteral("PurOrderMas; drop table BasItem"), QStringLiteral("2605")},
        {QStringLiteral("NoSuchMas"), QStringLiteral("2605")},
        {QStringLiteral("BasItem"), QStringLiteral("2605")}, // no fNo column
        {QStringLiteral("PurOrderMas"), QStringLiteral("26-5")},
        {QStringLiteral("PurOrderMas"), QStringLiteral("26051")},
        {QString(), QStringLiteral("2605")},
    };
    for (const auto& [table, yyMM] : bad) {
        bool refused = false;
        try {
            billNo(*db, table, yyMM);
        } catch (const DbError&) {
            refused = true;
        }
        QVERIFY2(refused, qPrintable(table + QLatin1Char('/') + yyMM));
    }
    // The table still exists, so the appended drop statement never ran. The name is checked in
    // lower case as tableNames reports it.
    QVERIFY(db->tableNames().contains(QStringLiteral("basitem")));
    // Nothing was counted for the refused calls.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from admBillNo")).toInt(), 0);
}

void TestProcedures::billNumberFollowsCallerTransaction()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    // The procedure runs inside the caller's transaction: when the caller's
    // save fails and rolls back, the number is free for the next save.
    db->begin();
    QCOMPARE(billNo(*db, QStringLiteral("PurOrderMas"), QStringLiteral("2605")),
             QStringLiteral("CG26050001"));
    // The procedure left the depth at the caller's single level. It did not commit or end the
    // caller's transaction.
    QCOMPARE(db->transactionDepth(), 1);
    db->rollback();
    // The rollback also undid the counter step, so 0001 is handed out again.
    QCOMPARE(billNo(*db, QStringLiteral("PurOrderMas"), QStringLiteral("2605")),
             QStringLiteral("CG26050001"));
    {
        TransactionGuard guard(*db);
        QCOMPARE(billNo(*db, QStringLiteral("PurOrderMas"), QStringLiteral("2605")),
                 QStringLiteral("CG26050002"));
        // Committing keeps 0002, so the call after the block gets 0003.
        guard.commit();
    }
    QCOMPARE(billNo(*db, QStringLiteral("PurOrderMas"), QStringLiteral("2605")),
             QStringLiteral("CG26050003"));
}

void TestProcedures::billNumbersFromRacingClients()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    {
        auto db = scratch.connect();
        accountdb::initialize(*db, false);
    }
    // 4 clients times 60 calls gives 240 numbers, expected as CG26050001 to CG26050240.
    constexpr int kClients = 4;
    constexpr int kCalls = 60;
    QList<QStringList> got(kClients);
    QStringList errors;
    QMutex errorLock;
    QList<QThread*> threads;
    for (int c = 0; c < kClients; ++c) {
        // Captures the shared lists by reference and the client index by value. Each thread
        // appends only to its own entry of got.
        threads << QThread::create([&, c] {
            try {
                Database db; // opened in this thread, used only here
                db.open(scratch.uri());
                for (int i = 0; i < kCalls; ++i) {
                    // Every client also saves its bill, as the bill window does.
                    QString no;
                    // Takes the number and inserts the bill in one transaction. The key c * 1000 +
                    // i + 1 stays distinct across clients because i stays below 60; client 1 uses
                    // keys 1001 to 1060.
                    db.transact([&] {
                        no = billNo(db, QStringLiteral("PurOrderMas"), QStringLiteral("2605"));
                        db.exec(QStringLiteral(
                                    "insert into PurOrderMas (fID, fNo, fDate) values (?, ?, '2026-05-01')"),
                                {c * 1000 + i + 1, no});
                    });
                    got[c] << no;
                }
            } catch (const DbError& e) {
                // Several threads may fail at once, so errors is only changed under the lock.
                QMutexLocker lock(&errorLock);
                errors << e.message();
            }
        });
    }
    for (QThread* t : threads)
        t->start();
    // Waits for each thread before deleting it.
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QSet<QString> all;
    for (const QStringList& l : got)
        for (const QString& no : l)
            all.insert(no);
    // A set of 240 entries means no number was handed out twice.
    QCOMPARE(all.size(), kClients * kCalls);
    // No gaps either: exactly the numbers 1 .. clients * calls.
    for (int n = 1; n <= kClients * kCalls; ++n)
        QVERIFY(all.contains(QStringLiteral("CG2605%1").arg(n, 4, 10, QLatin1Char('0'))));
}

void TestProcedures::usersAffiliated()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    // 销售部 (10) with the office 华东 (11) below it, and 采购部 (20).
    db->execScript(QStringLiteral(
        "insert into BasDept (fID, fParentID, fCode, fName) values (10, 0, '10', '销售部');\n"
        "insert into BasDept (fID, fParentID, fCode, fName) values (11, 10, '1001', '华东');\n"
        "insert into BasDept (fID, fParentID, fCode, fName) values (20, 0, '20', '采购部');\n"
        "insert into BasEmployee (fID, fCode, fName, fDeptID, fIsManager) values (100, 'm', '经理', 10, 1);\n"
        "insert into BasEmployee (fID, fCode, fName, fDeptID, fIsManager) values (101, 's1', '甲', 10, 0);\n"
        "insert into BasEmployee (fID, fCode, fName, fDeptID, fIsManager) values (102, 's2', '乙', 11, 0);\n"
        "insert into BasEmployee (fID, fCode, fName, fDeptID, fIsManager) values (200, 'b', '丙', 20, "
        "0);\n"));
    // Runs the procedure for one user on db, then reads that connection's TempUser in key order.
    const auto affiliated = [&](int user) {
        callProcedure(*db, QStringLiteral("pGetUsersAffiliated"), {{QStringLiteral("@UserID"), user}});
        QList<int> ids;
        for (const QVariantList& r :
             db->rows(QStringLiteral("select fUserID from TempUser order by fUserID")))
            ids << r.at(0).toInt();
        return ids;
    };
    // Manager 100 of department 10 sees himself, 101 in the same department and 102 in the
    // department below it. Non-managers see only themselves.
    QCOMPARE(affiliated(100), (QList<int>{100, 101, 102}));
    QCOMPARE(affiliated(102), (QList<int>{102}));
    QCOMPARE(affiliated(200), (QList<int>{200}));
    // Each connection has its own list.
    auto other = scratch.connect();
    callProcedure(*other, QStringLiteral("pGetUsersAffiliated"), {{QStringLiteral("@UserID"), 100}});
    // Filling the list for 100 on the other connection does not touch db's list. db's earlier list
    // of three was replaced by the single row for 200, not added to.
    QCOMPARE(affiliated(200), (QList<int>{200}));
    // The other connection still holds its own three rows for user 100.
    QCOMPARE(other->scalar(QStringLiteral("select count(*) from TempUser")).toInt(), 3);
    // The filter the bill list appends works against it.
    db->exec(QStringLiteral(
        "insert into PurOrderMas (fID, fNo, fDate, fOperatorID) values (1, 'a', '2026-05-01', 200)"));
    db->exec(QStringLiteral(
        "insert into PurOrderMas (fID, fNo, fDate, fOperatorID) values (2, 'b', '2026-05-01', 101)"));
    // db's TempUser holds only 200, so only bill 1 passes the filter.
    QCOMPARE(db
                 ->scalar(QStringLiteral(
                     "select count(*) from PurOrderMas where fOperatorID in (select fUserID from TempUser)"))
                 .toInt(),
             1);
}

void TestProcedures::sysInitialize()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    // Removes one default parameter and changes another, so the call must restore the first and
    // keep the second.
    db->exec(QStringLiteral("delete from admParam where fCode = 'ListDays'"));
    db->exec(QStringLiteral("update admParam set fValue = '是' where fCode = 'IsLog'"));
    const auto r = callProcedure(*db, QStringLiteral("spSysInitialize"), {});
    // The procedure returns no result columns.
    QVERIFY(r.columns.isEmpty());
    // The deleted ListDays row is back after the call.
    QVERIFY(db->hasRows(QStringLiteral("select 1 from admParam where fCode = 'ListDays'")));
    // What the users set stays.
    QCOMPARE(db->scalar(QStringLiteral("select fValue from admParam where fCode = 'IsLog'")).toString(),
             QStringLiteral("是"));
}

QTEST_GUILESS_MAIN(TestProcedures)
#include "tst_procedures.moc"
