/*
 * Exercises the bill service against a scratch database for each backend row supplied by the
 * shared test support: numbering, save checks, all-or-nothing saves, refusal of stale writers,
 * confirm and approval cycles, line re-sorting and the own-bills filter. Each test builds a fresh
 * scratch database, creates the test bill's tables through createTestBill, and then drives
 * billservice calls with one or two connections. Saves hand back an id, number and version, and
 * every later save, delete, confirm or approval must pass the version it last saw. Refusals are
 * compared by their BillError message through the refusal helper.
 */
#include "accountdb/BillService.h"
#include "tests/framework/TestBill.h"
#include "tests/support/TestDb.h"

#include <QtTest>
#include <thread>

using namespace sp;
using namespace sp::test;

namespace {

// Both users log in on 2026-03-15 as non-admins; the login year gives the 2026 key block and the
// login date is what an un-confirm writes back as the check date.
const BillUser kUser1{101, QStringLiteral("用户甲"), QStringLiteral("2026-03-15"), false};
const BillUser kUser2{102, QStringLiteral("用户乙"), QStringLiteral("2026-03-15"), false};

// The header amount is 10 per line, and item IDs cycle 1, 2, 3, so three lines give items 1, 2, 3
// and four lines start over at 1; sCreator is there to show that keys which are not columns must
// be left out of the write.
BillData newBill(const QString& no = {}, const QString& date = QStringLiteral("2026-03-15 09:00:00"),
                 int lines = 2)
{
    BillData b;
    b.header = {{QStringLiteral("fNo"), no},
                {QStringLiteral("fDate"), date},
                {QStringLiteral("fOperatorID"), 101},
                {QStringLiteral("fCreatorID"), 101},
                {QStringLiteral("fAmount"), 10.0 * lines},
                {QStringLiteral("sCreator"), QStringLiteral("look-up, not a column")}};
    // The memo carries both quote kinds so that a save which built its SQL by pasting text would
    // fail or store something else.
    for (int i = 1; i <= lines; ++i)
        b.lines << QVariantMap{
            {QStringLiteral("fSeq"), i},      {QStringLiteral("fItemID"), 1 + (i - 1) % 3},
            {QStringLiteral("fStoreID"), 1},  {QStringLiteral("fQty"), 1.0},
            {QStringLiteral("fPrice"), 10.0}, {QStringLiteral("fMemo"), QStringLiteral("it's \"quoted\"")}};
    return b;
}

int count(Database& db, const QString& sql, const QVariantList& params = {})
{
    // A NULL or missing result reads as 0 through toInt, which the flag and checker checks below
    // rely on.
    return db.scalar(sql, params).toInt();
}

// Returns the BillError message, or an empty string when fn finished; any other exception, such as
// DbError, is not caught and fails the test.
QString refusal(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const BillError& e) {
        return e.message();
    }
    return {};
}

} // namespace

// Each _data slot adds the backend column and its rows, so every test runs once per backend.
class TestBillService : public QObject {
    Q_OBJECT
private slots:
    // The comma operator just runs both calls in order.
    void numbering_data() { addBackendColumn(), addBackendRows(); }
    void numbering();
    void numberChecks_data() { addBackendColumn(), addBackendRows(); }
    void numberChecks();
    void saveIsAtomic_data() { addBackendColumn(), addBackendRows(); }
    void saveIsAtomic();
    void secondWriterRefused_data() { addBackendColumn(), addBackendRows(); }
    void secondWriterRefused();
    void confirmCycle_data() { addBackendColumn(), addBackendRows(); }
    void confirmCycle();
    void concurrentConfirm_data() { addBackendColumn(), addBackendRows(); }
    void concurrentConfirm();
    void approvals_data() { addBackendColumn(), addBackendRows(); }
    void approvals();
    void resort_data() { addBackendColumn(), addBackendRows(); }
    void resort();
    void ownBills_data() { addBackendColumn(), addBackendRows(); }
    void ownBills();
};

// New keys come from the login year's block, numbers from the bill's own date.
void TestBillService::numbering()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    createTestBill(*db);

    const SaveResult a =
        billservice::saveBill(*db, testKind(), newBill({}, QStringLiteral("2025-11-03 08:00:00")), kUser1);
    // The key comes from the login year 2026, not the bill's 2025 date, while the number's 2511
    // part follows the bill date.
    QCOMPARE(a.id, 2026000001LL);
    QCOMPARE(a.no, QStringLiteral("TB25110001"));
    QCOMPARE(a.version, 1LL);
    const SaveResult b = billservice::saveBill(*db, testKind(), newBill(), kUser1);
    QCOMPARE(b.id, 2026000002LL);
    // Numbers count per month of the bill's date, so a new month starts again at 0001.
    QCOMPARE(b.no, QStringLiteral("TB26030001"));
    // A key written by other means is stepped over, never reused.
    db->exec(
        QStringLiteral("insert into TstBillMas (fID, fNo, fDate) values (2026000040, 'X', '2026-01-01')"));
    // After a row with key 2026000040 is inserted by hand, the next key is 2026000041 rather than
    // 2026000003.
    QCOMPARE(billservice::saveBill(*db, testKind(), newBill(), kUser1).id, 2026000041LL);
    // Lines went under the header's key with their texts intact.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillDet where fID = ?"), {a.id}), 2);
    QCOMPARE(db->scalar(QStringLiteral("select fMemo from TstBillDet where fID = ? and fSeq = 2"), {a.id})
                 .toString(),
             QStringLiteral("it's \"quoted\""));
    // A new bill cannot be saved as confirmed.
    BillData sneaky = newBill();
    sneaky.header.insert(QStringLiteral("fCheckFlag"), 1);
    const SaveResult s = billservice::saveBill(*db, testKind(), sneaky, kUser1);
    // The flag read back is 0 even though the header asked for 1.
    QCOMPARE(count(*db, QStringLiteral("select fCheckFlag from TstBillMas where fID = ?"), {s.id}), 0);
}

void TestBillService::numberChecks()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    createTestBill(*db);
    // Saving "N-1" first gives the duplicate-number case below something to clash with.
    const SaveResult a = billservice::saveBill(*db, testKind(), newBill(QStringLiteral("N-1")), kUser1);
    const int before = count(*db, QStringLiteral("select count(*) from TstBillMas"));

    struct Case {
        const char* name;
        BillData bill;
        QString message;
    };
    // Same number, but with the first bill's id and version, so this is a re-save of that bill and
    // must pass.
    BillData own = newBill(QStringLiteral("N-1"));
    own.id = a.id;
    own.version = a.version;
    BillData undated = newBill();
    undated.header.insert(QStringLiteral("fDate"), QString());
    const QList<Case> cases{
        {"number of another bill", newBill(QStringLiteral("N-1")), QStringLiteral("该单号已经存在！")},
        {"blank number", newBill(QStringLiteral("   ")), QStringLiteral("单号不能为空！")},
        {"no date", undated, QStringLiteral("请输入日期")},
        {"own number", own, QString()},
    };
    // Only the own-number case is expected to save; each of the others must be refused with its
    // exact message.
    for (const Case& c : cases)
        QVERIFY2(refusal([&] { billservice::saveBill(*db, testKind(), c.bill, kUser1); }) == c.message,
                 c.name);
    // The re-save updates in place, so the header count does not move.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillMas")), before);

    // Numbering that fails stops the save; nothing is written.
    // (a date the procedure cannot take a month from)
    QCOMPARE(refusal([&] {
                 // The date has no month that numbering can use, so numbering itself fails.
                 billservice::saveBill(*db, testKind(), newBill({}, QStringLiteral("20XX-YY-01")), kUser1);
             }),
             QStringLiteral("取单据号失败!"));
    QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillMas")), before);
    // Two detail rows remain: those of bill "N-1", whose re-save replaced its lines with the same
    // two.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillDet")), 2);
}

// A failing line write leaves neither header nor lines, and a failing
// re-save keeps the stored lines.
void TestBillService::saveIsAtomic()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    createTestBill(*db);
    BillData bad = newBill({}, QStringLiteral("2026-03-15 09:00:00"), 3);
    // The third line gets line key 1, which the first line already has, so the third line insert
    // fails at the database and the error comes out as DbError, not BillError.
    bad.lines[2].insert(QStringLiteral("fSeq"), 1); // the line key repeats
    QVERIFY_THROWS_EXCEPTION(DbError, billservice::saveBill(*db, testKind(), bad, kUser1));
    // The header insert before the failing line was rolled back as well.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillMas")), 0);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillDet")), 0);

    const SaveResult a = billservice::saveBill(*db, testKind(), newBill(), kUser1);
    bad.id = a.id;
    bad.version = a.version;
    bad.header.insert(QStringLiteral("fNo"), a.no);
    // Re-saving the stored bill with these three lines fails the same way.
    QVERIFY_THROWS_EXCEPTION(DbError, billservice::saveBill(*db, testKind(), bad, kUser1));
    QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillDet where fID = ?"), {a.id}), 2);
    // The version stays at 1 and the earlier two lines stay, so the replacement of lines was
    // undone along with the rest.
    QCOMPARE(count(*db, QStringLiteral("select fVersion from TstBillMas where fID = ?"), {a.id}), 1);
}

// Two users hold the same bill: the second save or delete is refused and
// the first user's work stays.
void TestBillService::secondWriterRefused()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto dbA = scratch.connect();
    createTestBill(*dbA);
    // The second connection stands in for another user's client on the same database.
    auto dbB = scratch.connect();
    const SaveResult s = billservice::saveBill(*dbA, testKind(), newBill(), kUser1);

    BillData a = newBill(s.no, QStringLiteral("2026-03-15 09:00:00"), 3);
    a.id = s.id;
    a.version = s.version;
    BillData b = newBill(s.no, QStringLiteral("2026-03-15 09:00:00"), 1);
    b.id = s.id;
    b.version = s.version;
    // User A saves three lines at version 1 and moves the bill to version 2.
    QCOMPARE(billservice::saveBill(*dbA, testKind(), a, kUser1).version, 2LL);
    // User B still holds version 1, so the save is refused with a message that starts with the
    // modified-by-another-user text.
    const QString msg = refusal([&] { billservice::saveBill(*dbB, testKind(), b, kUser2); });
    QVERIFY2(msg.startsWith(QStringLiteral("单据已被其他用户修改")), qPrintable(msg));
    QCOMPARE(count(*dbB, QStringLiteral("select count(*) from TstBillDet where fID = ?"), {s.id}), 3);
    // The delete at stale version 1 is refused too; only a non-empty message is required here.
    QVERIFY(!refusal([&] { billservice::deleteBill(*dbB, testKind(), s.id, 1, kUser2); }).isEmpty());

    // Confirmed meanwhile: neither a save nor a delete at the seen version passes.
    billservice::setChecked(*dbA, testKind(), s.id, 2, true, kUser1, 1);
    // Even at the current version 2, confirmation now blocks B's save, and the delete at version 3
    // is blocked too.
    b.version = 2;
    QCOMPARE(refusal([&] { billservice::saveBill(*dbB, testKind(), b, kUser2); }),
             QStringLiteral("单据已经审核,不能修改!"));
    QCOMPARE(refusal([&] { billservice::deleteBill(*dbB, testKind(), s.id, 3, kUser2); }),
             QStringLiteral("单据已经审核,不能删除!"));

    // Deleted meanwhile.
    const qint64 v = billservice::setChecked(*dbA, testKind(), s.id, 3, false, kUser1, 1);
    // Two messages carry the bill's number: one for this bill's form and one for another form.
    dbA->exec(
        QStringLiteral("insert into admMessage (fBillNo, fForm, fMessage) values (?, 'frmTstBill', 'x')"),
        {s.no});
    dbA->exec(QStringLiteral("insert into admMessage (fBillNo, fForm, fMessage) values (?, 'frmOther', 'y')"),
              {s.no});
    // Deleting the bill removes its lines and only the message tied to its own form, which leaves
    // a count of 1 below.
    billservice::deleteBill(*dbA, testKind(), s.id, v, kUser1);
    b.version = v;
    // B now holds the latest version, but the bill is gone, so the save gets the deleted message.
    QCOMPARE(refusal([&] { billservice::saveBill(*dbB, testKind(), b, kUser2); }),
             QStringLiteral("单据已被其他用户删除,不能修改!"));
    QCOMPARE(count(*dbA, QStringLiteral("select count(*) from TstBillDet")), 0);
    QCOMPARE(count(*dbA, QStringLiteral("select count(*) from admMessage where fBillNo = ?"), {s.no}), 1);
    // Only user 101's successful actions are logged, in order: two saves, confirm, un-confirm,
    // delete; none of B's refused calls left a row.
    QCOMPARE(
        dbA->rows(QStringLiteral("select fAction, fUserID from admAuditLog where fBillID = ? order by fID"),
                  {s.id}),
        (QList<QVariantList>{{QStringLiteral("保存"), 101},
                             {QStringLiteral("保存"), 101},
                             {QStringLiteral("审核"), 101},
                             {QStringLiteral("反审"), 101},
                             {QStringLiteral("删除"), 101}}));
}

// Confirm and un-confirm: values stored, the procedure in the same
// transaction, a failing procedure leaves the flag unset.
void TestBillService::confirmCycle()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    createTestBill(*db);
    // The procedure is run as part of each confirm and un-confirm below.
    const auto proc = billservice::procedureAfterCheck(QStringLiteral("spTstBill"));
    const SaveResult s = billservice::saveBill(*db, testKind(), newBill(), kUser1);

    qint64 v = billservice::setChecked(*db, testKind(), s.id, s.version, true, kUser2, 1, proc);
    QList<QVariantList> r = db->rows(
        QStringLiteral("select fCheckFlag, fCheckerID, length(fCheckDate) from TstBillMas where fID = ?"),
        {s.id});
    // Confirming stores flag 1, checker 102, and a 19-character date, a full date and time.
    QCOMPARE(r.first(), (QVariantList{1, 102, 19}));
    v = billservice::setChecked(*db, testKind(), s.id, v, false, kUser2, 1, proc);
    r = db->rows(QStringLiteral("select fCheckFlag, fCheckerID, fCheckDate from TstBillMas where fID = ?"),
                 {s.id});
    // Un-confirming clears the checker to 0 and puts the login date in place of the check time.
    QCOMPARE(r.first(), (QVariantList{0, 0, QStringLiteral("2026-03-15")}));
    // The procedure ran on both steps and left one book row with flag 1 and one with flag 0.
    QCOMPARE(db->rows(QStringLiteral("select fCheckFlag from TstBillBook order by fCheckFlag desc")),
             (QList<QVariantList>{{1}, {0}}));
    // Un-confirming an unconfirmed bill is told, not done twice.
    QCOMPARE(refusal([&] { billservice::setChecked(*db, testKind(), s.id, v, false, kUser2, 1, proc); }),
             QStringLiteral("单据已被其他用户反审!"));

    BillData neg = newBill();
    // The procedure is expected to reject a negative amount, which makes the confirm fail.
    neg.header.insert(QStringLiteral("fAmount"), -5.0);
    const SaveResult n = billservice::saveBill(*db, testKind(), neg, kUser1);
    try {
        billservice::setChecked(*db, testKind(), n.id, n.version, true, kUser2, 1, proc);
        QFAIL("a failing procedure must refuse the confirm");
    } catch (const BillError& e) {
        QCOMPARE(e.kind(), BillError::ProcedureFailed);
        QVERIFY(e.message().contains(QStringLiteral("金额不能为负")));
    }
    // Flag, audit log and book all show nothing of the failed confirm, because it was undone
    // together with the procedure's work.
    QCOMPARE(count(*db, QStringLiteral("select fCheckFlag from TstBillMas where fID = ?"), {n.id}), 0);
    QCOMPARE(count(*db,
                   QStringLiteral("select count(*) from admAuditLog where fBillID = ? and fAction <> '保存'"),
                   {n.id}),
             0);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillBook where fBillID = ?"), {n.id}), 0);
}

// Two users confirm the same bill at the same moment: the second waits for
// the first's transaction, then finds the bill confirmed.
void TestBillService::concurrentConfirm()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto dbA = scratch.connect();
    createTestBill(*dbA);
    const auto proc = billservice::procedureAfterCheck(QStringLiteral("spTstBill"));
    const SaveResult s = billservice::saveBill(*dbA, testKind(), newBill(), kUser1);

    // A's outer transaction holds the confirm uncommitted while the second thread tries the same
    // bill.
    dbA->begin();
    billservice::setChecked(*dbA, testKind(), s.id, s.version, true, kUser1, 1, proc);
    QString secondResult = QStringLiteral("not run");
    std::thread other([&] {
        // The thread opens its own Database on the scratch URI instead of sharing dbA.
        Database dbB;
        dbB.open(scratch.uri());
        secondResult = refusal(
            [&] { billservice::setChecked(dbB, testKind(), s.id, s.version, true, kUser2, 1, proc); });
    });
    // The pause gives the thread time to reach the bill and wait on A's lock before A commits.
    QThread::msleep(300);
    dbA->commit();
    other.join();
    // B waited and then found the bill already confirmed, rather than confirming it a second time.
    QCOMPARE(secondResult, QStringLiteral("单据已被其他用户审核!"));
    QCOMPARE(count(*dbA, QStringLiteral("select count(*) from TstBillBook")), 1);
    // The checker stays 101 and there is one book row, so only A's confirm took effect.
    QCOMPARE(count(*dbA, QStringLiteral("select fCheckerID from TstBillMas where fID = ?"), {s.id}), 101);
}

void TestBillService::approvals()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    // The third argument asks for three approval levels, which approvalLevels then reports.
    createTestBill(*db, 3);
    QCOMPARE(billservice::approvalLevels(*db, testKind()), 3);
    const SaveResult s = billservice::saveBill(*db, testKind(), newBill(), kUser1);
    const SaveResult other = billservice::saveBill(*db, testKind(), newBill(), kUser1);
    // User 101 is granted level 1 only.
    db->exec(
        QStringLiteral("insert into PubChecker (fForm, fUserID, fCheckSeq) values ('frmTstBill', 101, 1)"));

    // Confirming with three levels needs levels 1 and 2 done first, so the first confirm names
    // level 1.
    QCOMPARE(refusal([&] { billservice::setChecked(*db, testKind(), s.id, 1, true, kUser1, 3); }),
             QStringLiteral("第 1 级审批没完成"));
    // Level 2 is refused because 101 holds only level 1.
    QCOMPARE(refusal([&] { billservice::setApproval(*db, testKind(), s.id, 1, 2, true, kUser1, 3); }),
             QStringLiteral("您没有第二级审批权限"));
    // Each approval raises the bill's version.
    qint64 v = billservice::setApproval(*db, testKind(), s.id, 1, 1, true, kUser1, 3);
    QCOMPARE(v, 2LL);
    QCOMPARE(refusal([&] { billservice::setChecked(*db, testKind(), s.id, v, true, kUser1, 3); }),
             QStringLiteral("第 2 级审批没完成"));
    db->exec(
        QStringLiteral("insert into PubChecker (fForm, fUserID, fCheckSeq) values ('frmTstBill', 102, 2)"));
    // Level 2 is given by 102 at the version left by level 1, which raises the version again.
    v = billservice::setApproval(*db, testKind(), s.id, v, 2, true, kUser2, 3);
    // Both approvals are done, but 101 has no level-3 grant yet.
    QCOMPARE(refusal([&] { billservice::setChecked(*db, testKind(), s.id, v, true, kUser1, 3); }),
             QStringLiteral("您没有第3级审批权限"));
    // The approvals are the bill's own: the other bill has none.
    QCOMPARE(db->rows(QStringLiteral("select fBillID, fCheckerID1, fCheckerID2, fCheckFlag3 from PubCheckLog "
                                     "where fForm = 'frmTstBill'")),
             (QList<QVariantList>{{s.id, 101, 102, 0}}));
    // The other bill still waits on level 1 after the first bill's approvals.
    QCOMPARE(refusal([&] { billservice::setChecked(*db, testKind(), other.id, 1, true, kUser2, 3); }),
             QStringLiteral("第 1 级审批没完成"));
    db->exec(
        QStringLiteral("insert into PubChecker (fForm, fUserID, fCheckSeq) values ('frmTstBill', 101, 3)"));
    // With the level-3 grant in place, 101 can confirm the bill.
    v = billservice::setChecked(*db, testKind(), s.id, v, true, kUser1, 3);
    // A confirmed bill's approvals stay as they were.
    QCOMPARE(refusal([&] { billservice::setApproval(*db, testKind(), s.id, v, 1, false, kUser1, 3); }),
             QStringLiteral("单据已经审核,不能再改审批!"));
    // Taking an approval back clears its approver.
    const qint64 w = billservice::setApproval(*db, testKind(), other.id, 1, 1, true, kUser1, 3);
    // Withdrawing level 1 on the other bill sets its approver back to 0.
    billservice::setApproval(*db, testKind(), other.id, w, 1, false, kUser1, 3);
    QCOMPARE(count(*db, QStringLiteral("select fCheckerID1 from PubCheckLog where fBillID = ?"), {other.id}),
             0);

    // With fSubmitTimes cleared, approvalLevels falls back to 1.
    db->exec(QStringLiteral("update admBillType set fSubmitTimes = null where fForm = 'frmTstBill'"));
    QCOMPARE(billservice::approvalLevels(*db, testKind()), 1);
}

// Lines of the same item keep distinct numbers while they are re-sorted.
void TestBillService::resort()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    createTestBill(*db);
    // The bill starts with no lines; the five lines below give items 1, 2, 1, 3, 2 with quantities
    // 1 to 5.
    BillData b = newBill({}, QStringLiteral("2026-03-15 09:00:00"), 0);
    const QList<int> items{1, 2, 1, 3, 2}; // C03, A01, C03, B02, A01
    for (int i = 0; i < items.size(); ++i)
        b.lines << QVariantMap{{QStringLiteral("fSeq"), i + 1},
                               {QStringLiteral("fItemID"), items.at(i)},
                               {QStringLiteral("fStoreID"), 1},
                               {QStringLiteral("fQty"), double(i + 1)}};
    const SaveResult s = billservice::saveBill(*db, testKind(), b, kUser1);
    const qint64 v = billservice::resortLines(*db, testKind(), s.id, s.version);
    // Re-sorting is a write, so the version goes from 1 to 2.
    QCOMPARE(v, 2LL);
    // Lines are ordered by item code A01, B02, C03, which are items 2, 3, 1; lines with the same
    // item keep their saved order, for example item 2 with quantities 2 then 5, and are numbered 1
    // to 5 again.
    QCOMPARE(
        db->rows(QStringLiteral("select fSeq, fItemID, fQty from TstBillDet where fID = ? order by fSeq"),
                 {s.id}),
        (QList<QVariantList>{{1, 2, 2.0}, {2, 2, 5.0}, {3, 3, 4.0}, {4, 1, 1.0}, {5, 1, 3.0}}));
    billservice::setChecked(*db, testKind(), s.id, v, true, kUser1, 1);
    // A confirmed bill is refused before its version is even looked at.
    QCOMPARE(refusal([&] { billservice::resortLines(*db, testKind(), s.id, v + 1); }),
             QStringLiteral("单据已经审核,不能再排序"));
}

// The own-bills list is per connection: a second user's list does not
// replace the first's.
void TestBillService::ownBills()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto dbA = scratch.connect();
    createTestBill(*dbA);
    auto dbB = scratch.connect();
    // The parameter row is changed before either condition is built.
    dbA->exec(QStringLiteral("update admParam set fValue = '是' where fCode = 'Precision'"));
    BillData b1 = newBill();
    BillData b2 = newBill();
    // The second bill has operator 102 and is saved by user 102, so each user owns exactly one
    // bill.
    b2.header.insert(QStringLiteral("fOperatorID"), 102);
    billservice::saveBill(*dbA, testKind(), b1, kUser1);
    billservice::saveBill(*dbA, testKind(), b2, kUser2);

    const QString condA = billservice::ownBillsCondition(*dbA, kUser1);
    const QString condB = billservice::ownBillsCondition(*dbB, kUser2);
    QVERIFY(!condA.isEmpty());
    const QString sql = QStringLiteral("select fOperatorID from TstBillMas where %1");
    // Each condition is built and run on its own connection, so B building a list for 102 does not
    // change what A's condition matches.
    QCOMPARE(dbA->rows(sql.arg(condA)), (QList<QVariantList>{{101}}));
    QCOMPARE(dbB->rows(sql.arg(condB)), (QList<QVariantList>{{102}}));
    BillUser admin = kUser1;
    admin.isAdmin = true;
    // Admins get no condition, and so do employees with fViewOthersBill set.
    QVERIFY(billservice::ownBillsCondition(*dbA, admin).isEmpty());
    dbA->exec(QStringLiteral("update BasEmployee set fViewOthersBill = 1 where fID = 101"));
    QVERIFY(billservice::ownBillsCondition(*dbA, kUser1).isEmpty());
}

QTEST_GUILESS_MAIN(TestBillService)
#include "tst_billservice.moc"
