// The bill service's rules beyond save, delete and confirm themselves: the
// kind description it reads, the after-write rule, closed periods, approvals
// tied to what the bill says, column defaults, closing ("结单"), numbering on
// a retried save, unique columns and the audit trail.
#include "accountdb/BillKinds.h"
#include "accountdb/BillService.h"
#include "accountdb/Procedures.h"
#include "tests/framework/TestBill.h"
#include "tests/support/TestDb.h"

#include <QtTest>
#include <atomic>
#include <thread>

using namespace sp;
using namespace sp::test;

namespace {

const BillUser kUser1{101, QStringLiteral("用户甲"), QStringLiteral("2026-03-15"), false};
const BillUser kUser2{102, QStringLiteral("用户乙"), QStringLiteral("2026-03-15"), false};
const BillUser kAdmin{1, QStringLiteral("Admin"), QStringLiteral("2026-03-15"), true};

BillData newBill(const QString& date = QStringLiteral("2026-03-15 09:00:00"), double qty = 1.0)
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), date},
                {QStringLiteral("fOperatorID"), 101},
                {QStringLiteral("fCreatorID"), 101},
                {QStringLiteral("fAmount"), 20.0}};
    for (int i = 1; i <= 2; ++i)
        b.lines << QVariantMap{{QStringLiteral("fSeq"), i},
                               {QStringLiteral("fItemID"), i},
                               {QStringLiteral("fStoreID"), 1},
                               {QStringLiteral("fQty"), qty},
                               {QStringLiteral("fPrice"), 10.0}};
    return b;
}

BillData edited(const BillData& b, const SaveResult& s)
{
    BillData e = b;
    e.id = s.id;
    e.version = s.version;
    return e;
}

int count(Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toInt();
}

qint64 versionOf(Database& db, const QString& table, qint64 id)
{
    return db.scalar(QStringLiteral("select fVersion from %1 where fID = ?").arg(table), {id}).toLongLong();
}

QString refusal(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const BillError& e) {
        return e.message();
    }
    return {};
}

// What the test procedures below do; set by a test, cleared after it.
enum class Hook { None, RefuseBigQty, RetryOnce, TakeTypedNumber };
std::atomic<Hook> g_hook{Hook::None};
QString g_drawnNo; // the number the failed attempt drew

struct HookScope {
    explicit HookScope(Hook h) { g_hook = h; }
    ~HookScope()
    {
        g_hook = Hook::None;
        g_drawnNo.clear();
    }
};

// pAfterSaveTstBill and pGuardTstBill, acting as g_hook says.
void registerHooks()
{
    accountdb::ProcRegistry reg;
    reg.add(QStringLiteral("pAfterSaveTstBill"), [](Database& db, const accountdb::ProcParams& p) {
        accountdb::ProcResult r;
        const qint64 id = p.integer(QStringLiteral("@ID"));
        if (g_hook == Hook::RefuseBigQty &&
            db.hasRows(QStringLiteral("select 1 from TstBillDet d join TstBillMas m on m.fID = d.fID "
                                      "where d.fID = ? and d.fQty > 100 and m.fDate >= '2026-01-01'"),
                       {id}))
            r.outputs.insert(QStringLiteral("@Refusal"), QStringLiteral("数量超过订单!"));
        if (g_hook == Hook::RetryOnce && g_drawnNo.isEmpty()) {
            // The first attempt fails as a deadlock would; its number is noted.
            g_drawnNo =
                db.scalar(QStringLiteral("select fNo from TstBillMas where fID = ?"), {id}).toString();
            throw DbError(QStringLiteral("deadlock detected"), DbError::SerializationFailure);
        }
        return r;
    });
    reg.add(QStringLiteral("pGuardTstBill"), [](Database& db, const accountdb::ProcParams& p) {
        if (p.text(QStringLiteral("@Action")) != QStringLiteral("保存"))
            return accountdb::ProcResult{};
        // Another user's bill takes the number the failed attempt drew
        // (RetryOnce), or the number typed on this bill (TakeTypedNumber),
        // after the service's own look-up found it free.
        // (Keys of another year's block, so the service's own keys go on.)
        QString taken;
        qint64 key = 0;
        if (g_hook == Hook::RetryOnce && !g_drawnNo.isEmpty()) {
            taken = g_drawnNo;
            key = 2025999999;
        }
        if (g_hook == Hook::TakeTypedNumber) {
            taken = QStringLiteral("R-1");
            key = 2025999998;
        }
        if (!taken.isEmpty() &&
            !db.hasRows(QStringLiteral("select 1 from TstBillMas where fNo = ?"), {taken}))
            db.exec(QStringLiteral("insert into TstBillMas (fID, fNo, fDate, fVersion) "
                                   "values (?, ?, '2026-03-01 08:00:00', 1)"),
                    {key, taken});
        return accountdb::ProcResult{};
    });
}

void prepare(Database& db, int submitTimes = 0)
{
    createTestBill(db, submitTimes);
    registerHooks();
}

} // namespace

class TestBillRules : public QObject {
    Q_OBJECT
private slots:
    void kinds_data() { addBackendColumn(), addBackendRows(); }
    void kinds();
    void afterSave_data() { addBackendColumn(), addBackendRows(); }
    void afterSave();
    void closedPeriods_data() { addBackendColumn(), addBackendRows(); }
    void closedPeriods();
    void approvalsFollowTheBill_data() { addBackendColumn(), addBackendRows(); }
    void approvalsFollowTheBill();
    void withdrawnApprovalSeen_data() { addBackendColumn(), addBackendRows(); }
    void withdrawnApprovalSeen();
    void defaultsKept_data() { addBackendColumn(), addBackendRows(); }
    void defaultsKept();
    void closing_data() { addBackendColumn(), addBackendRows(); }
    void closing();
    void numbers_data() { addBackendColumn(), addBackendRows(); }
    void numbers();
    void auditTrail_data() { addBackendColumn(), addBackendRows(); }
    void auditTrail();
};

// The service reads the kind's description: unknown kinds and kinds whose
// confirm procedure is not provided are refused with nothing written; a kind
// declared without procedure confirms.
void TestBillRules::kinds()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    prepare(*db);

    const BillKind unknown{QStringLiteral("NoSuchBill")};
    QCOMPARE(refusal([&] { billservice::saveBill(*db, unknown, newBill(), kUser1); }),
             QStringLiteral("没有这种单据: NoSuchBill"));
    QCOMPARE(refusal([&] { billservice::checkProcedureOf(unknown); }),
             QStringLiteral("没有这种单据: NoSuchBill"));
    QCOMPARE(refusal([&] { billservice::setChecked(*db, unknown, 1, 1, true, kUser1, 1); }),
             QStringLiteral("没有这种单据: NoSuchBill"));
    QCOMPARE(billservice::checkProcedureOf(BillKind{QStringLiteral("PurOrder")}),
             QStringLiteral("spPurOrder"));
    QCOMPARE(billservice::checkProcedureOf(BillKind{QStringLiteral("QuaPurin")}),
             QStringLiteral("pCheckQuaPurin"));
    QCOMPARE(billservice::guardProcedure(QStringLiteral("PurOrder")), QStringLiteral("pGuardPurOrder"));

    // A kind that declares a procedure nobody registered.
    billkinds::KindInfo info;
    info.billName = QStringLiteral("TstNoProc");
    info.caption = QStringLiteral("无过程单");
    info.checkProcedure = QStringLiteral("spTstNoProc");
    info.effects = billkinds::Stock;
    billkinds::registerKind(info);
    createBillTables(*db, QStringLiteral("TstNoProc"), QStringLiteral("NP"));
    const BillKind noProc{QStringLiteral("TstNoProc")};
    const SaveResult s = billservice::saveBill(*db, noProc, newBill(), kUser1);
    QCOMPARE(refusal([&] {
                 billservice::setChecked(
                     *db, noProc, s.id, s.version, true, kUser1, 1,
                     billservice::procedureAfterCheck(billservice::checkProcedureOf(noProc)));
             }),
             QStringLiteral("无过程单的审核过程尚未提供"));
    QCOMPARE(count(*db, QStringLiteral("select fCheckFlag from TstNoProcMas where fID = ?"), {s.id}), 0);
    QCOMPARE(versionOf(*db, QStringLiteral("TstNoProcMas"), s.id), s.version);
    // Nor is a bill of the kind un-confirmed (confirmed by other means).
    db->exec(QStringLiteral("update TstNoProcMas set fCheckFlag = 1 where fID = ?"), {s.id});
    QCOMPARE(refusal([&] { billservice::setChecked(*db, noProc, s.id, s.version, false, kUser1, 1); }),
             QStringLiteral("无过程单的审核过程尚未提供"));
    QCOMPARE(
        count(*db, QStringLiteral("select count(*) from admAuditLog where fKind = 'TstNoProc' and fAction "
                                  "in ('审核', '反审')")),
        0);

    // The system's transfer, as long as its procedure is not provided.
    const BillKind transfer{QStringLiteral("InvTransfer")};
    if (!accountdb::procedureExists(billservice::checkProcedureOf(transfer))) {
        const SaveResult ts = billservice::saveBill(*db, transfer, newBill(), kUser1);
        QCOMPARE(refusal([&] {
                     billservice::setChecked(
                         *db, transfer, ts.id, ts.version, true, kUser1, 1,
                         billservice::procedureAfterCheck(billservice::checkProcedureOf(transfer)));
                 }),
                 QStringLiteral("调拨单的审核过程尚未提供"));
        QCOMPARE(count(*db, QStringLiteral("select fCheckFlag from InvTransferMas where fID = ?"), {ts.id}),
                 0);
    }

    // The purchase request declares none: it confirms.
    const BillKind plan{QStringLiteral("PurPlan")};
    QVERIFY(billservice::checkProcedureOf(plan).isEmpty());
    const SaveResult p = billservice::saveBill(*db, plan, newBill(), kUser1);
    billservice::setChecked(*db, plan, p.id, p.version, true, kUser1, 1,
                            billservice::procedureAfterCheck(billservice::checkProcedureOf(plan)));
    QCOMPARE(count(*db, QStringLiteral("select fCheckFlag from PurPlanMas where fID = ?"), {p.id}), 1);
}

// The after-write rule sees the new lines and date inside the save
// transaction; its refusal leaves nothing of the save.
void TestBillRules::afterSave()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    prepare(*db);
    HookScope hook(Hook::RefuseBigQty);

    // A new bill: nothing of it stays.
    try {
        billservice::saveBill(*db, testKind(), newBill(QStringLiteral("2026-03-15 09:00:00"), 500), kUser1);
        QFAIL("the after-write rule did not refuse");
    } catch (const BillError& e) {
        QCOMPARE(e.kind(), BillError::Invalid);
        QCOMPARE(e.message(), QStringLiteral("数量超过订单!"));
    }
    QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillMas")), 0);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillDet")), 0);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from admAuditLog")), 0);

    // The rule reads the date written by this save: an old date passes.
    QVERIFY(
        billservice::saveBill(*db, testKind(), newBill(QStringLiteral("2025-12-30 09:00:00"), 500), kUser1)
            .id > 0);

    // A stored bill keeps its lines and version when the edit is refused.
    const BillData ok = newBill();
    const SaveResult s = billservice::saveBill(*db, testKind(), ok, kUser1);
    BillData big = edited(ok, s);
    big.lines[1].insert(QStringLiteral("fQty"), 101.0);
    QCOMPARE(refusal([&] { billservice::saveBill(*db, testKind(), big, kUser1); }),
             QStringLiteral("数量超过订单!"));
    QCOMPARE(
        db->rows(QStringLiteral("select fSeq, fQty from TstBillDet where fID = ? order by fSeq"), {s.id}),
        (QList<QVariantList>{{1, 1.0}, {2, 1.0}}));
    QCOMPARE(versionOf(*db, QStringLiteral("TstBillMas"), s.id), s.version);
}

// Bills of a kind with an effect stay out of closed periods: save, a move
// into one, delete, confirm and un-confirm are refused; the month after is
// open; a kind without effect is not concerned.
void TestBillRules::closedPeriods()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    prepare(*db);
    db->exec(
        QStringLiteral("insert into SpePost (fPeriod, fPeriodBeg, fPeriodEnd, fProcBeg, fProcEnd, fProcFlag) "
                       "values ('2026-02', '2026-02-01', '2026-02-28', '20260201', '20260228', 0), "
                       "('2026-03', '2026-03-01', '2026-03-31', '20260301', '20260331', 0)"));
    const QString feb = QStringLiteral("2026-02-15 10:00:00");
    // Written while February was open: one unconfirmed, one confirmed.
    const SaveResult open = billservice::saveBill(*db, testKind(), newBill(feb), kUser1);
    SaveResult done = billservice::saveBill(*db, testKind(), newBill(feb), kUser1);
    done.version = billservice::setChecked(*db, testKind(), done.id, done.version, true, kUser1, 1);
    const SaveResult march = billservice::saveBill(*db, testKind(), newBill(), kUser1);
    db->exec(QStringLiteral("update SpePost set fProcFlag = 1 where fPeriod = '2026-02'"));
    const int bills = count(*db, QStringLiteral("select count(*) from TstBillMas"));
    const int audit = count(*db, QStringLiteral("select count(*) from admAuditLog"));

    const QString closed = QStringLiteral("单据日期所在期间已结帐! 期间 2026-02 (20260201 - 20260228)");
    BillData moveIn = edited(newBill(QStringLiteral("2026-02-27 18:00:00")), march);
    BillData moveOut = edited(newBill(), open);
    struct Case {
        const char* name;
        std::function<void()> op;
    };
    const QList<Case> cases{
        {"new bill", [&] { billservice::saveBill(*db, testKind(), newBill(feb), kUser1); }},
        {"edit in place",
         [&] { billservice::saveBill(*db, testKind(), edited(newBill(feb), open), kUser1); }},
        {"move out of it", [&] { billservice::saveBill(*db, testKind(), moveOut, kUser1); }},
        {"move into it", [&] { billservice::saveBill(*db, testKind(), moveIn, kUser1); }},
        {"delete", [&] { billservice::deleteBill(*db, testKind(), open.id, open.version, kUser1); }},
        {"confirm",
         [&] { billservice::setChecked(*db, testKind(), open.id, open.version, true, kUser1, 1); }},
        {"un-confirm",
         [&] { billservice::setChecked(*db, testKind(), done.id, done.version, false, kUser1, 1); }},
    };
    for (const Case& c : cases) {
        try {
            c.op();
            QFAIL(qPrintable(QStringLiteral("%1: not refused").arg(QLatin1String(c.name))));
        } catch (const BillError& e) {
            QVERIFY2(e.kind() == BillError::ClosedPeriod && e.message() == closed,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), e.message())));
        }
    }
    // Nothing of the refused operations stayed.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillMas")), bills);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from admAuditLog")), audit);
    QCOMPARE(versionOf(*db, QStringLiteral("TstBillMas"), open.id), open.version);
    QCOMPARE(versionOf(*db, QStringLiteral("TstBillMas"), march.id), march.version);
    QCOMPARE(db->scalar(QStringLiteral("select fDate from TstBillMas where fID = ?"), {march.id}).toString(),
             QStringLiteral("2026-03-15 09:00:00"));
    QCOMPARE(count(*db, QStringLiteral("select fCheckFlag from TstBillMas where fID = ?"), {done.id}), 1);

    // March stays open: its bill is changed, confirmed, un-confirmed and deleted.
    BillData again = edited(newBill(QStringLiteral("2026-03-31 23:59:59")), march);
    qint64 v = billservice::saveBill(*db, testKind(), again, kUser1).version;
    v = billservice::setChecked(*db, testKind(), march.id, v, true, kUser1, 1);
    v = billservice::setChecked(*db, testKind(), march.id, v, false, kUser1, 1);
    billservice::deleteBill(*db, testKind(), march.id, v, kUser1);
    // A kind without effect on stock or money is not concerned.
    const BillKind plan{QStringLiteral("PurPlan")};
    const SaveResult p = billservice::saveBill(*db, plan, newBill(feb), kUser1);
    billservice::setChecked(*db, plan, p.id, p.version, true, kUser1, 1);
    // Reopened, February takes bills again.
    db->exec(QStringLiteral("update SpePost set fProcFlag = 0 where fPeriod = '2026-02'"));
    billservice::deleteBill(*db, testKind(), open.id, open.version, kUser1);
}

// A save of a bill with approvals clears them: what was approved is not
// what the bill says any more. Approvals name the state the user saw.
void TestBillRules::approvalsFollowTheBill()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    prepare(*db, 2);
    db->exec(QStringLiteral("insert into PubChecker (fForm, fUserID, fCheckSeq) values "
                            "('frmTstBill', 101, 1), ('frmTstBill', 102, 2)"));
    const BillData b = newBill();
    const SaveResult s = billservice::saveBill(*db, testKind(), b, kUser1);
    qint64 v = billservice::setApproval(*db, testKind(), s.id, s.version, 1, true, kUser1, 2);

    // What the user saw: approving twice, withdrawing what is not approved,
    // or acting on an older version is refused.
    QCOMPARE(refusal([&] { billservice::setApproval(*db, testKind(), s.id, v, 1, true, kUser1, 2); }),
             QStringLiteral("第 1 级已经审批!"));
    QCOMPARE(
        refusal([&] { billservice::setApproval(*db, testKind(), s.id, s.version, 1, false, kUser1, 2); }),
        QStringLiteral("单据已被其他用户修改,请刷新后再审批!"));
    QCOMPARE(versionOf(*db, QStringLiteral("TstBillMas"), s.id), v);

    // The creator changes the quantity from 1 to 1000 and saves.
    BillData more = edited(b, s);
    more.version = v;
    more.lines[0].insert(QStringLiteral("fQty"), 1000.0);
    v = billservice::saveBill(*db, testKind(), more, kUser1).version;
    QCOMPARE(count(*db, QStringLiteral("select count(*) from PubCheckLog where fBillID = ?"), {s.id}), 0);
    QCOMPARE(db->scalar(QStringLiteral("select fNotes from admAuditLog where fBillID = ? order by fID desc"),
                        {s.id})
                 .toString(),
             QStringLiteral("审批已清除"));
    QCOMPARE(refusal([&] { billservice::setChecked(*db, testKind(), s.id, v, true, kUser2, 2); }),
             QStringLiteral("第 1 级审批没完成"));
    QCOMPARE(refusal([&] { billservice::setApproval(*db, testKind(), s.id, v, 1, false, kUser1, 2); }),
             QStringLiteral("第 1 级尚未审批!"));
    // Approved again, the bill confirms.
    v = billservice::setApproval(*db, testKind(), s.id, v, 1, true, kUser1, 2);
    billservice::setChecked(*db, testKind(), s.id, v, true, kUser2, 2);
    QCOMPARE(count(*db, QStringLiteral("select fCheckFlag from TstBillMas where fID = ?"), {s.id}), 1);
}

// A withdrawal committing while a confirm waits for the header is seen: the
// confirm is refused, never passed on the approval it read before.
void TestBillRules::withdrawnApprovalSeen()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto dbA = scratch.connect();
    prepare(*dbA, 2);
    dbA->exec(QStringLiteral("insert into PubChecker (fForm, fUserID, fCheckSeq) values "
                             "('frmTstBill', 101, 1), ('frmTstBill', 102, 2)"));
    const SaveResult s = billservice::saveBill(*dbA, testKind(), newBill(), kUser1);
    const qint64 seen = billservice::setApproval(*dbA, testKind(), s.id, s.version, 1, true, kUser1, 2);

    dbA->begin();
    billservice::setApproval(*dbA, testKind(), s.id, seen, 1, false, kUser1, 2);
    QString confirm = QStringLiteral("not run");
    std::thread other([&] {
        Database dbB;
        dbB.open(scratch.uri());
        confirm = refusal([&] { billservice::setChecked(dbB, testKind(), s.id, seen, true, kUser2, 2); });
    });
    QThread::msleep(300);
    dbA->commit();
    other.join();
    QCOMPARE(confirm, QStringLiteral("单据已被其他用户修改,请刷新后再审核!"));
    QCOMPARE(count(*dbA, QStringLiteral("select fCheckFlag from TstBillMas where fID = ?"), {s.id}), 0);
    // Even at the version that includes the withdrawal, the level is missing.
    QCOMPARE(refusal([&] {
                 billservice::setChecked(*dbA, testKind(), s.id,
                                         versionOf(*dbA, QStringLiteral("TstBillMas"), s.id), true, kUser2,
                                         2);
             }),
             QStringLiteral("第 1 级审批没完成"));
}

// Columns the caller did not set take the table's default, in the header and
// in the lines, on insert and on update.
void TestBillRules::defaultsKept()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    prepare(*db);
    const BillKind order{QStringLiteral("PurOrder")};
    BillData b = newBill();
    b.header.insert(QStringLiteral("fRemarks"),
                    QVariant(QMetaType(QMetaType::QString))); // null from the window
    b.header.insert(QStringLiteral("fAmount"), QVariant(QMetaType(QMetaType::Double)));
    // Line 1 sets neither fSel nor fDiscount, line 2 sends them as null, line 3 sets them.
    b.lines[1].insert(QStringLiteral("fSel"), QVariant(QMetaType(QMetaType::Int)));
    b.lines[1].insert(QStringLiteral("fDiscount"), QVariant(QMetaType(QMetaType::Double)));
    b.lines << QVariantMap{{QStringLiteral("fSeq"), 3},         {QStringLiteral("fItemID"), 3},
                           {QStringLiteral("fStoreID"), 1},     {QStringLiteral("fQty"), 2.0},
                           {QStringLiteral("fSel"), 0},         {QStringLiteral("fDiscount"), 90.0},
                           {QStringLiteral("fMemo"), QString()}};
    const SaveResult s = billservice::saveBill(*db, order, b, kUser1);
    // (NULL shows as "null": an empty text and NULL compare alike in Qt.)
    const QString e(QLatin1String(""));
    const QList<QVariantList> expected{{1, 1, 100.0, e}, {2, 1, 100.0, e}, {3, 0, 90.0, e}};
    const QString lines =
        QStringLiteral("select fSeq, fSel, fDiscount, coalesce(fMemo, 'null') from PurOrderDet "
                       "where fID = ? order by fSeq");
    QCOMPARE(db->rows(lines, {s.id}), expected);
    const QString head =
        QStringLiteral("select coalesce(fRemarks, 'null'), coalesce(fAmount, -1), fFinishFlag "
                       "from PurOrderMas where fID = ?");
    QCOMPARE(db->rows(head, {s.id}), (QList<QVariantList>{{e, 0.0, 0}}));

    // Saved again as the window sends it: the same.
    BillData again = edited(b, s);
    again.header.insert(QStringLiteral("fRemarks"), QStringLiteral("急"));
    const SaveResult s2 = billservice::saveBill(*db, order, again, kUser1);
    QCOMPARE(db->rows(lines, {s.id}), expected);
    again.version = s2.version;
    again.header.insert(QStringLiteral("fRemarks"), QVariant(QMetaType(QMetaType::QString)));
    billservice::saveBill(*db, order, again, kUser1);
    QCOMPARE(db->rows(head, {s.id}), (QList<QVariantList>{{e, 0.0, 0}}));
}

// Closing ("结单") goes through the service: confirmed bills only, at the
// version seen, audited; a closed bill is not un-confirmed; opened again it is.
void TestBillRules::closing()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    prepare(*db);
    const BillKind plan{QStringLiteral("PurPlan")};
    const SaveResult s = billservice::saveBill(*db, plan, newBill(), kUser1);
    QCOMPARE(refusal([&] { billservice::setFinished(*db, plan, s.id, s.version, true, kUser1); }),
             QStringLiteral("单据未审核,不能结单!"));
    qint64 v = billservice::setChecked(*db, plan, s.id, s.version, true, kUser1, 1);
    QCOMPARE(refusal([&] { billservice::setFinished(*db, plan, s.id, s.version, true, kUser1); }),
             QStringLiteral("单据已被其他用户修改,请刷新后再操作!"));
    QCOMPARE(refusal([&] { billservice::setFinished(*db, plan, s.id, v, false, kUser1); }),
             QStringLiteral("单据没有结单!"));
    v = billservice::setFinished(*db, plan, s.id, v, true, kUser1);
    QCOMPARE(
        db->rows(QStringLiteral("select fFinishFlag, fFinishDate, fFinishUser from PurPlanMas where fID = ?"),
                 {s.id}),
        (QList<QVariantList>{{1, QStringLiteral("2026-03-15"), QStringLiteral("用户甲")}}));
    QCOMPARE(refusal([&] { billservice::setFinished(*db, plan, s.id, v, true, kUser1); }),
             QStringLiteral("单据已经结单!"));
    // The request has no guard of its own: the rule is the service's.
    QCOMPARE(refusal([&] { billservice::setChecked(*db, plan, s.id, v, false, kUser1, 1); }),
             QStringLiteral("单据已经结单,不能反审"));
    QCOMPARE(count(*db, QStringLiteral("select fCheckFlag from PurPlanMas where fID = ?"), {s.id}), 1);
    v = billservice::setFinished(*db, plan, s.id, v, false, kUser1);
    billservice::setChecked(*db, plan, s.id, v, false, kUser1, 1);
    QCOMPARE(
        db->rows(QStringLiteral("select fAction from admAuditLog where fBillID = ? order by fID"), {s.id}),
        (QList<QVariantList>{{QStringLiteral("保存")},
                             {QStringLiteral("审核")},
                             {QStringLiteral("结单")},
                             {QStringLiteral("取消结单")},
                             {QStringLiteral("反审")}}));
    // A kind that does not close.
    QCOMPARE(refusal([&] { billservice::setFinished(*db, testKind(), s.id, 1, true, kUser1); }),
             QStringLiteral("测试单不能结单"));
}

// Numbers: a retried save draws its number again; a clash on the number at
// the last moment and a clash on another unique column are told apart; a
// stored bill saved without fNo keeps its number.
void TestBillRules::numbers()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    prepare(*db);
    {
        // The first attempt fails as a deadlock would; before the second one
        // another user's bill has taken the number it drew.
        HookScope hook(Hook::RetryOnce);
        const SaveResult s = billservice::saveBill(*db, testKind(), newBill(), kUser1);
        QCOMPARE(g_drawnNo, QStringLiteral("TB26030001"));
        QCOMPARE(s.no, QStringLiteral("TB26030002"));
        QCOMPARE(db->scalar(QStringLiteral("select fNo from TstBillMas where fID = ?"), {s.id}).toString(),
                 s.no);
    }
    {
        // The typed number is taken between the service's look-up and its write.
        HookScope hook(Hook::TakeTypedNumber);
        BillData typed = newBill();
        typed.header.insert(QStringLiteral("fNo"), QStringLiteral("R-1"));
        const int before = count(*db, QStringLiteral("select count(*) from TstBillMas"));
        QCOMPARE(refusal([&] { billservice::saveBill(*db, testKind(), typed, kUser1); }),
                 QStringLiteral("该单号已经存在！"));
        QCOMPARE(count(*db, QStringLiteral("select count(*) from TstBillMas")), before);
    }
    // Another unique column is named.
    db->exec(QStringLiteral("create unique index ux_TstBillMas_fAmount on TstBillMas (fAmount)"));
    QCOMPARE(refusal([&] { billservice::saveBill(*db, testKind(), newBill(), kUser1); }),
             QStringLiteral("fAmount 的值已经存在！"));
    db->exec(QStringLiteral("drop index ux_TstBillMas_fAmount"));

    // A stored bill saved without its number keeps it.
    BillData b = newBill();
    const SaveResult s = billservice::saveBill(*db, testKind(), b, kUser1);
    const SaveResult s2 = billservice::saveBill(*db, testKind(), edited(b, s), kUser1);
    QCOMPARE(s2.no, s.no);
    QCOMPARE(db->scalar(QStringLiteral("select fNo from TstBillMas where fID = ?"), {s.id}).toString(), s.no);
    BillData renamed = edited(b, s2);
    renamed.header.insert(QStringLiteral("fNo"), QStringLiteral("N-9"));
    QCOMPARE(billservice::saveBill(*db, testKind(), renamed, kUser1).no, QStringLiteral("N-9"));
}

// Every operation leaves its audit row in its own transaction.
void TestBillRules::auditTrail()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    prepare(*db, 2);
    db->exec(QStringLiteral("insert into PubChecker (fForm, fUserID, fCheckSeq) values "
                            "('frmTstBill', 101, 1), ('frmTstBill', 102, 2)"));
    const BillData b = newBill();
    const SaveResult s = billservice::saveBill(*db, testKind(), b, kUser1);
    qint64 v = billservice::setApproval(*db, testKind(), s.id, s.version, 1, true, kUser1, 2);
    v = billservice::setApproval(*db, testKind(), s.id, v, 1, false, kUser1, 2);
    v = billservice::resortLines(*db, testKind(), s.id, v, kUser1);
    BillData again = edited(b, s);
    again.version = v;
    v = billservice::saveBill(*db, testKind(), again, kUser1).version;
    v = billservice::setApproval(*db, testKind(), s.id, v, 1, true, kUser1, 2);
    v = billservice::setChecked(*db, testKind(), s.id, v, true, kUser2, 2);
    v = billservice::setChecked(*db, testKind(), s.id, v, false, kUser2, 2);
    billservice::deleteBill(*db, testKind(), s.id, v, kUser1);
    QCOMPARE(
        db->rows(QStringLiteral("select fAction, fUserID, fNo, fNotes from admAuditLog where fBillID = ? "
                                "and fKind = 'TstBill' order by fID"),
                 {s.id}),
        (QList<QVariantList>{{QStringLiteral("保存"), 101, s.no, QString()},
                             {QStringLiteral("审批"), 101, s.no, QStringLiteral("第 1 级")},
                             {QStringLiteral("取消审批"), 101, s.no, QStringLiteral("第 1 级")},
                             {QStringLiteral("排序"), 101, s.no, QString()},
                             {QStringLiteral("保存"), 101, s.no, QString()},
                             {QStringLiteral("审批"), 101, s.no, QStringLiteral("第 1 级")},
                             {QStringLiteral("审核"), 102, s.no, QString()},
                             {QStringLiteral("反审"), 102, s.no, QString()},
                             {QStringLiteral("删除"), 101, s.no, QString()}}));
    // A refused operation leaves none.
    const int rows = count(*db, QStringLiteral("select count(*) from admAuditLog"));
    QVERIFY(!refusal([&] { billservice::resortLines(*db, testKind(), s.id, v, kUser1); }).isEmpty());
    QCOMPARE(count(*db, QStringLiteral("select count(*) from admAuditLog")), rows);
}

QTEST_GUILESS_MAIN(TestBillRules)
#include "tst_billrules.moc"
