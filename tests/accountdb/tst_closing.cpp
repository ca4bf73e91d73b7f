// Closing a month: the period rows, the partners' and stock rows' totals
// against the movements and the one partner balance, closing in order and
// all or nothing, reopening the last closed month, bills kept out of a
// closed month, and the command line.
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "accountdb/PeriodClosing.h"
#include "accountdb/Procedures.h"
#include "framework/TradeOps.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QtTest>
#include <atomic>
#include <thread>

using namespace sp;
using namespace sp::test;
namespace closing = sp::accountdb::closing;

namespace {

const BillUser kAdmin{1, QStringLiteral("Admin"), QStringLiteral("2026-05-10"), true};

// Items, stores and partners; stock movements and ledger entries from April
// to June 2026 with the edges of May on both sides.
void makeFixture(Database& db)
{
    // The unit id 3 made here is the one every item row and every stock movement below refers to.
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (3, '个')"));
    db.exec(QStringLiteral(
        "insert into BasStore (fID, fCode, fName) values (1, '01', '总仓'), (2, '02', '分仓')"));
    db.exec(QStringLiteral("insert into BasItemType (fID, fCode, fName) values (1, '01', '五金')"));
    db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fTypeID, fUnitID, fStoreID, fPM) values "
                           "(1, '0101', '螺丝', 1, 3, 1, ''), (2, '0102', '螺母', 1, 3, 1, ''), "
                           "(3, '0103', '垫片', 1, 3, 1, '')"));
    // Partners 21 and 22 are customers and 31 and 32 are providers. Partners 22 and 32 have no
    // ledger entries, so their original sums of 150.50 and -20.00 come through unchanged as their
    // May opening and closing balances.
    db.exec(QStringLiteral("insert into BasCp (fID, fCp, fCode, fName, fOriginSum) values "
                           "(21, 'C', 'C001', '甲公司', 0), (22, 'C', 'C002', '乙公司', 150.5), "
                           "(31, 'P', 'P001', '丙厂', 0), (32, 'P', 'P002', '丁厂', -20)"));
    // Quantities and amounts are kept as text, so the exact six-decimal values reach both backends
    // without passing through a double. Item 1 is moved on the first and last second of May, with
    // one movement before May and one after it. Item 2 exists only in May, with batch B1 in store
    // 2. Item 3 comes in and goes out again within April.
    const struct {
        int item, store;
        const char* batch;
        const char* date;
        const char* qtyIn;
        const char* qtyOut;
        const char* amtIn;
        const char* amtOut;
    } moves[] = {
        {1, 1, "", "2026-04-10 08:00:00", "10", "0", "12.345678", "0"},
        {1, 1, "", "2026-05-01 00:00:00", "0", "4", "0", "4.938271"},
        {1, 1, "", "2026-05-31 23:59:59", "1.5", "0", "2.000001", "0"},
        {1, 1, "", "2026-06-01 00:00:00", "0", "2", "0", "2.5"},
        {2, 2, "B1", "2026-05-15 10:00:00", "3.333333", "0", "9.999999", "0"},
        {3, 1, "", "2026-04-02 09:00:00", "5", "0", "5", "0"},
        {3, 1, "", "2026-04-20 09:00:00", "0", "5", "0", "5"},
    };
    // The counter gives each movement its own bill id and number, SI1 to SI7, and every one of
    // them is booked as an InvStockin line.
    int seq = 0;
    for (const auto& m : moves) {
        ++seq;
        db.exec(QStringLiteral("insert into InvStorageIO (fBillName, fBillID, fSeq, fNo, fDate, fItemID, "
                               "fStoreID, fUnitID, fBatchNo, fQtyIn, fQtyOut, fAmtIn, fAmtOut) "
                               "values ('InvStockin', ?, 1, ?, ?, ?, ?, 3, ?, ?, ?, ?, ?)"),
                {seq, QStringLiteral("SI%1").arg(seq), QLatin1String(m.date), m.item, m.store,
                 QLatin1String(m.batch), QLatin1String(m.qtyIn), QLatin1String(m.qtyOut),
                 QLatin1String(m.amtIn), QLatin1String(m.amtOut)});
    }
    // The amounts are chosen so May's partner totals are easy to trace. Customer 21 opens May at
    // 100.10, takes a 250.25 invoice and a 50.05 receipt, and closes at 300.30. Its June invoice
    // stays out. Provider 31 opens at -100 after the April 30 payment, takes a 300 purchase
    // invoice on May's first second, and closes at 200.
    const struct {
        const char* table;
        int id;
        const char* date;
        int partner;
        double amount;
    } ledger[] = {
        {"SalArmMas", 1, "2026-04-05 10:00:00", 21, 100.10},
        {"SalArmMas", 2, "2026-05-10 10:00:00", 21, 250.25},
        {"SalArmMas", 3, "2026-06-02 10:00:00", 21, 99},
        {"CasReceiptMas", 1, "2026-05-31 18:00:00", 21, 50.05},
        {"PurApmMas", 1, "2026-05-01 00:00:00", 31, 300},
        {"CasPaymentMas", 1, "2026-04-30 23:00:00", 31, 100},
    };
    // Every ledger row is inserted with fCheckFlag 1, so none of them holds up a closing. Its
    // number is the first three letters of the table and the id, for example "Sal-2".
    for (const auto& l : ledger)
        db.exec(QStringLiteral(
                    "insert into %1 (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values (?, ?, ?, ?, ?, 1)")
                    .arg(QLatin1String(l.table)),
                {l.id, QStringLiteral("%1-%2").arg(QLatin1String(l.table).left(3)).arg(l.id),
                 QLatin1String(l.date), l.partner, l.amount});
    // The period rows are built only after all the bills exist, so they run from April, the month
    // of the earliest movement.
    closing::postPeriods(db);
}

// fPeriod -> closed flag, and the number of total rows of each table by period.
QStringList state(Database& db)
{
    // Each line looks like "2026-05 closed 1 fin 4 cst 2 by Admin". Periods after 2026-07 are left
    // out, so months that the current date adds beyond it do not enter any comparison.
    QStringList s;
    for (const QVariantList& r : db.rows(QStringLiteral(
             "select p.fPeriod, p.fProcFlag, (select count(*) from SpeFinTotal f where f.fPeriod = "
             "p.fPeriod), "
             "(select count(*) from SpeCstTotal t where t.fPeriod = p.fPeriod), p.fPostUser from SpePost p "
             "where p.fPeriod <= '2026-07' order by p.fPeriod")))
        s << QStringLiteral("%1 closed %2 fin %3 cst %4 by %5")
                 .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                      r.value(3).toString(), r.value(4).toString());
    return s;
}

// Runs fn and returns the message of a BillError or DbError it throws, or an empty string when it
// returns normally. Any other exception passes through to the test.
QString failure(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const BillError& e) {
        return e.message();
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

// Makes every insert into SpeCstTotal fail, as a failing statement of the
// stock totals would.
void breakStockTotals(Database& db)
{
    // PostgreSQL needs a trigger function and a trigger that calls it. SQLite raises the abort
    // inside the trigger body. In both cases the message "injected failure" reaches the caller.
    if (db.isPostgres()) {
        db.exec(QStringLiteral("create function tst_fail() returns trigger language plpgsql as "
                               "$$ begin raise exception 'injected failure'; end $$"));
        db.exec(QStringLiteral("create trigger tst_fail before insert on SpeCstTotal for each row "
                               "execute function tst_fail()"));
    } else {
        db.exec(QStringLiteral("create trigger tst_fail before insert on SpeCstTotal begin "
                               "select raise(abort, 'injected failure'); end"));
    }
}

// On PostgreSQL the trigger is dropped before the function it depends on.
void mendStockTotals(Database& db)
{
    if (db.isPostgres()) {
        db.exec(QStringLiteral("drop trigger tst_fail on SpeCstTotal"));
        db.exec(QStringLiteral("drop function tst_fail()"));
    } else {
        db.exec(QStringLiteral("drop trigger tst_fail"));
    }
}

} // namespace

class TestClosing : public QObject {
    Q_OBJECT
private slots:
    // Every _data slot adds the backend column and one row per configured backend, so each test
    // runs once against each database.
    void periodsFromFirstBill_data() { addBackendColumn(), addBackendRows(); }
    void periodsFromFirstBill();
    void totalsEqualMovementsAndLedgers_data() { addBackendColumn(), addBackendRows(); }
    void totalsEqualMovementsAndLedgers();
    void refusalsLeaveNothing_data() { addBackendColumn(), addBackendRows(); }
    void refusalsLeaveNothing();
    void reopenLastClosed_data() { addBackendColumn(), addBackendRows(); }
    void reopenLastClosed();
    void closedMonthRefusesBills_data() { addBackendColumn(), addBackendRows(); }
    void closedMonthRefusesBills();
    void confirmsRacingClose_data() { addBackendColumn(), addBackendRows(); }
    void confirmsRacingClose();
    void commandLine_data() { addBackendColumn(), addBackendRows(); }
    void commandLine();
};

// One row per month from the first bill's month to the current one, with its
// boundaries; a second run adds nothing and keeps a closed month closed.
void TestClosing::periodsFromFirstBill()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeFixture(*db);
    const QDate today = QDate::currentDate();
    // This counts the months from April 2026 through the current month inclusive. For example, on
    // a date in June 2026 it gives 0 + 6 - 4 + 1 = 3, for April, May and June.
    const int months = (today.year() - 2026) * 12 + today.month() - 4 + 1;
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from SpePost")).toInt(), months);
    QCOMPARE(
        db->rows(QStringLiteral("select fPeriod, fPeriodBeg, fPeriodEnd, fProcBeg, fProcEnd, fProcFlag "
                                "from SpePost where fPeriod in ('2026-04', '2026-05') order by fPeriod")),
        (QList<QVariantList>{
            {QStringLiteral("2026-04"), QStringLiteral("2026-04-01"), QStringLiteral("2026-04-30"),
             QStringLiteral("20260401"), QStringLiteral("20260430"), 0},
            {QStringLiteral("2026-05"), QStringLiteral("2026-05-01"), QStringLiteral("2026-05-31"),
             QStringLiteral("20260501"), QStringLiteral("20260531"), 0}}));
    // The procedure argument is fProcBeg followed by fProcEnd, the first and last day of the
    // period as eight digits each.
    QCOMPARE(closing::procedureArgument(closing::periodNamed(*db, QStringLiteral("2026-05"))),
             QStringLiteral("2026050120260531"));
    // April is closed before the earlier bill arrives, so the check further down shows that adding
    // periods leaves an existing closed flag alone.
    closing::closePeriod(*db, QStringLiteral("2026-04"), QStringLiteral("Admin"));
    // A bill earlier than every period brings its months in front.
    db->exec(QStringLiteral("insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount) "
                            "values (9, 'X9', '2026-02-27 10:00:00', 21, 1)"));
    // The first call adds February and March in front of April. The second call finds every month
    // present and adds nothing, so the count grows by exactly two.
    closing::postPeriods(*db);
    closing::postPeriods(*db);
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from SpePost")).toInt(), months + 2);
    // The row for February 2026 ends on the 28th, because 2026 is not a leap year.
    QCOMPARE(db->scalar(QStringLiteral("select fProcEnd from SpePost where fPeriod = '2026-02'")).toString(),
             QStringLiteral("20260228"));
    QCOMPARE(db->scalar(QStringLiteral("select fProcFlag from SpePost where fPeriod = '2026-04'")).toInt(),
             1);
}

// May's totals: each stock row's opening, in, out and closing from the
// movements (the June movement and the April-only row stay out), and each
// partner's from the ledgers, closing at the balance every window shows.
void TestClosing::totalsEqualMovementsAndLedgers()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeFixture(*db);
    // This unconfirmed receipt is dated in March, before both periods being closed, so it does not
    // stop April or May from closing. Its zero total is checked at the end of the test.
    db->exec(QStringLiteral("insert into PurOrderinMas (fID, fNo, fDate, fAmount, fCheckFlag) "
                            "values (1, 'PI1', '2026-03-01', 0, 0)"));
    closing::closePeriod(*db, QStringLiteral("2026-04"), QStringLiteral("Admin"));
    // May is closed under a second user name, which the state check below expects to see as May's
    // poster.
    closing::closePeriod(*db, QStringLiteral("2026-05"), QStringLiteral("张三"));

    QList<QVariantList> stock;
    for (const QVariantList& r : db->rows(QStringLiteral(
             "select fItemID, fStoreID, fBatchNo, fQtyOpen, fQtyIn, fQtyOut, fQtyClose, fAmtOpen, fAmtIn, "
             "fAmtOut, "
             "fAmtClose from SpeCstTotal where fPeriod = '2026-05' order by fItemID, fStoreID"))) {
        // Every numeric column is formatted to six decimals, so the comparison does not depend on
        // how each backend returns decimals. Item 1's amounts trace as 12.345678 + 2.000001 -
        // 4.938271 = 9.407408. Item 3 has no row for May, because it had no balance and no
        // movement there.
        QVariantList row{r.value(0).toInt(), r.value(1).toInt(), r.value(2).toString()};
        for (int i = 3; i < 11; ++i)
            row << QString::number(r.value(i).toDouble(), 'f', 6);
        stock << row;
    }
    const auto six = [](const char* v) { return QVariant(QString::fromLatin1(v)); };
    QCOMPARE(stock,
             (QList<QVariantList>{
                 {1, 1, QString(), six("10.000000"), six("1.500000"), six("4.000000"), six("7.500000"),
                  six("12.345678"), six("2.000001"), six("4.938271"), six("9.407408")},
                 {2, 2, QStringLiteral("B1"), six("0.000000"), six("3.333333"), six("0.000000"),
                  six("3.333333"), six("0.000000"), six("9.999999"), six("0.000000"), six("9.999999")}}));
    // April holds the row that went in and out again.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from SpeCstTotal where fPeriod = '2026-04' and "
                                       "fItemID = 3 and fQtyIn = 5 and fQtyOut = 5 and fQtyClose = 0"))
                 .toInt(),
             1);

    QList<QVariantList> fin;
    for (const QVariantList& r :
         db->rows(QStringLiteral("select fKind, fCpID, fOpen, fDebit, fCredit, fClose "
                                 "from SpeFinTotal where fPeriod = '2026-05' "
                                 "order by fKind, fCpID"))) {
        // Balances are compared as whole cents, rounded with qRound64, so floating-point residue
        // cannot fail the comparison.
        QVariantList row{r.value(0).toString(), r.value(1).toInt()};
        for (int i = 2; i < 6; ++i)
            row << qRound64(r.value(i).toDouble() * 100);
        fin << row;
    }
    QCOMPARE(fin, (QList<QVariantList>{{QStringLiteral("AP"), 31, -10000, 30000, 0, 20000},
                                       {QStringLiteral("AP"), 32, -2000, 0, 0, -2000},
                                       {QStringLiteral("AR"), 21, 10010, 25025, 5005, 30030},
                                       {QStringLiteral("AR"), 22, 15050, 0, 0, 15050}}));
    // For each closed month, every partner's stored closing balance must equal the balance that
    // trade::partnerBalance computes on the period's end date. AR rows are checked as customers
    // and every other kind as providers.
    for (const QString& period : {QStringLiteral("2026-04"), QStringLiteral("2026-05")}) {
        const QString end = closing::periodNamed(*db, period).end;
        for (const QVariantList& r :
             db->rows(QStringLiteral("select fKind, fCpID, fClose from SpeFinTotal where fPeriod = ?"),
                      {period})) {
            const auto kind = r.value(0).toString() == QLatin1String("AR") ? trade::PartnerKind::Customer
                                                                           : trade::PartnerKind::Provider;
            QVERIFY2(
                qRound64(r.value(2).toDouble() * 100) ==
                    qRound64(trade::partnerBalance(*db, kind, r.value(1).toLongLong(), end) * 100),
                qPrintable(
                    QStringLiteral("%1 %2 %3").arg(period, r.value(0).toString(), r.value(1).toString())));
        }
    }
    // A cut-off date moves the opening balances to it: entries up to it are no longer counted.
    closing::reopenPeriod(*db, QStringLiteral("2026-05"));
    // The cut-off date is written while May is open, so that closing May again picks it up.
    db->exec(QStringLiteral("update admParam set fValue = '2026-04-30' where fCode = 'CpBalanceDate'"));
    closing::closePeriod(*db, QStringLiteral("2026-05"), QStringLiteral("张三"));
    // Customer 21's April 5 invoice of 100.10 falls on or before the 2026-04-30 cut-off and no
    // longer counts. May therefore closes at 300.30 - 100.10 = 200.20, and the shared balance
    // function gives the same result.
    QCOMPARE(
        qRound64(db->scalar(QStringLiteral("select fClose from SpeFinTotal where fPeriod = '2026-05' and "
                                           "fKind = 'AR' and fCpID = 21"))
                     .toDouble() *
                 100),
        qRound64(trade::partnerBalance(*db, trade::PartnerKind::Customer, 21, QStringLiteral("2026-05-31")) *
                 100));
    QCOMPARE(
        qRound64(db->scalar(QStringLiteral("select fClose from SpeFinTotal where fPeriod = '2026-05' and "
                                           "fKind = 'AR' and fCpID = 21"))
                     .toDouble() *
                 100),
        20020);

    QStringList s = state(*db);
    // April holds two stock rows, item 1 and item 3 in store 1. Both closed months hold four
    // partner rows. June stays open, with no totals and no poster.
    QCOMPARE(s.mid(0, 3), (QStringList{QStringLiteral("2026-04 closed 1 fin 4 cst 2 by Admin"),
                                       QStringLiteral("2026-05 closed 1 fin 4 cst 2 by 张三"),
                                       QStringLiteral("2026-06 closed 0 fin 0 cst 0 by ")}));
    // Closing stamps the period with a post time, as well as the poster's name.
    QVERIFY(!db->scalar(QStringLiteral("select fPostTime from SpePost where fPeriod = '2026-05'"))
                 .toString()
                 .isEmpty());
    // The receipt total left at zero stays at zero without lines to tell another one.
    QCOMPARE(db->scalar(QStringLiteral("select fAmount from PurOrderinMas where fID = 1")).toDouble(), 0.0);
}

// Each refused or failing closing leaves every period and total as it was,
// and says why.
void TestClosing::refusalsLeaveNothing()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeFixture(*db);
    const QString admin = QStringLiteral("Admin");
    // The cases share one database and run in order. before sets up the obstacle, op is the call
    // expected to fail, message is text its error must contain, and after removes the obstacle so
    // the next case starts from a clean state.
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void()> op;
        QString message; // the start of the refusal
        std::function<void()> after;
    };
    const QList<Case> cases{
        {"out of order", [] {}, [&] { closing::closePeriod(*db, QStringLiteral("2026-05"), admin); },
         QStringLiteral("上一期间尚未结帐! 期间 2026-04"), [] {}},
        {"unconfirmed bill with an effect",
         [&] {
             // The bill is inserted without fCheckFlag and dated on April's last second. The
             // expected refusal names its number, SA050.
             db->exec(QStringLiteral("insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount) "
                                     "values (50, 'SA050', '2026-04-30 23:59:59', 21, 5)"));
         },
         [&] { closing::closePeriod(*db, QStringLiteral("2026-04"), admin); },
         QStringLiteral("期间 2026-04 还有未审核的单据, 不能结帐: 销售发票 SA050"),
         [&] { db->exec(QStringLiteral("delete from SalArmMas where fID = 50")); }},
        {"stock totals fail", [&] { breakStockTotals(*db); },
         [&] { closing::closePeriod(*db, QStringLiteral("2026-04"), admin); },
         QStringLiteral("injected failure"), [&] { mendStockTotals(*db); }},
        {"unknown period", [] {}, [&] { closing::closePeriod(*db, QStringLiteral("2025-01"), admin); },
         QStringLiteral("结帐期间不存在: 2025-01"), [] {}},
        {"reopen an open period", [] {}, [&] { closing::reopenPeriod(*db, QStringLiteral("2026-04")); },
         QStringLiteral("期间 2026-04 没有结帐!"), [] {}},
    };
    // The state is taken after before() has run, so the comparison after op covers only what the
    // failing call itself might have written.
    for (const Case& c : cases) {
        c.before();
        const QStringList was = state(*db);
        const QString why = failure(c.op);
        QVERIFY2(why.contains(c.message),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), why)));
        // An unchanged state after the injected trigger failure shows that a failure partway
        // through the stock totals rolls back the whole closing.
        QVERIFY2(state(*db) == was, c.name);
        c.after();
    }
    // With the obstacles gone April closes; then closing it again, or one
    // of its procedures alone, is refused.
    closing::closePeriod(*db, QStringLiteral("2026-04"), admin);
    const QStringList closed = state(*db);
    QVERIFY(failure([&] {
                closing::closePeriod(*db, QStringLiteral("2026-04"), admin);
            }).contains(QStringLiteral("期间 2026-04 已结帐!")));
    // Calling the stock-totals procedure directly with April's argument is also refused once April
    // is closed, and it leaves the state unchanged.
    QVERIFY(failure([&] {
                accountdb::callProcedure(*db, QStringLiteral("SppCstTotal"),
                                         {{QStringLiteral("@Period"), QStringLiteral("2026040120260430")}});
            }).contains(QStringLiteral("已结帐")));
    QCOMPARE(state(*db), closed);
}

// Only the last closed month reopens; its totals go, the earlier month's
// stay, and closing it again writes the same totals.
void TestClosing::reopenLastClosed()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeFixture(*db);
    closing::closePeriod(*db, QStringLiteral("2026-04"), QStringLiteral("Admin"));
    closing::closePeriod(*db, QStringLiteral("2026-05"), QStringLiteral("Admin"));
    // Stock totals and partner totals are each put in a fixed order and joined into one list, so
    // two snapshots can be compared directly.
    const auto totals = [&] {
        return db->rows(
                   QStringLiteral("select fPeriod, fItemID, fStoreID, fQtyClose, fAmtClose from SpeCstTotal "
                                  "order by fPeriod, fItemID, fStoreID")) +
               db->rows(QStringLiteral("select fPeriod, fKind, fCpID, fClose, fOpen from SpeFinTotal "
                                       "order by fPeriod, fKind, fCpID"));
    };
    const QList<QVariantList> closedTotals = totals();
    const QStringList was = state(*db);
    // April cannot be reopened while May is still closed. The refusal names May as the period that
    // has to be reopened first.
    QVERIFY(failure([&] {
                closing::reopenPeriod(*db, QStringLiteral("2026-04"));
            }).contains(QStringLiteral("只能反结帐最后一个已结帐的期间! 期间 2026-05")));
    QCOMPARE(state(*db), was);
    closing::reopenPeriod(*db, QStringLiteral("2026-05"));
    QCOMPARE(state(*db).mid(0, 2), (QStringList{QStringLiteral("2026-04 closed 1 fin 4 cst 2 by Admin"),
                                                QStringLiteral("2026-05 closed 0 fin 0 cst 0 by ")}));
    // After both months are reopened, no partner totals are left for any period.
    closing::reopenPeriod(*db, QStringLiteral("2026-04"));
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from SpeFinTotal")).toInt(), 0);
    closing::closePeriod(*db, QStringLiteral("2026-04"), QStringLiteral("Admin"));
    closing::closePeriod(*db, QStringLiteral("2026-05"), QStringLiteral("Admin"));
    // Closing both months again must write the same closing quantities, amounts and balances that
    // were there before the reopening.
    QCOMPARE(totals(), closedTotals);
}

// A closed month takes no bill with an effect: a cash receipt dated in it
// is refused by the bill service, one dated in June is saved; reopened, May
// takes it again.
void TestClosing::closedMonthRefusesBills()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeFixture(*db);
    closing::closePeriod(*db, QStringLiteral("2026-04"), QStringLiteral("Admin"));
    closing::closePeriod(*db, QStringLiteral("2026-05"), QStringLiteral("Admin"));
    const BillKind receipt{QStringLiteral("CasReceipt")};
    // Each receipt is for customer 21, amount 10, with creator 1. Only the date changes between
    // calls.
    const auto bill = [](const char* date) {
        BillData b;
        b.header = {{QStringLiteral("fDate"), QLatin1String(date)},
                    {QStringLiteral("fCreatorID"), 1},
                    {QStringLiteral("fCpID"), 21},
                    {QStringLiteral("fAmount"), 10}};
        return b;
    };
    const int before = db->scalar(QStringLiteral("select count(*) from CasReceiptMas")).toInt();
    // The dates cover May's first and last second and a day in the earlier closed April. Each one
    // must be refused with the closed-period message, and none may write a row.
    for (const char* date : {"2026-05-01 00:00:00", "2026-05-31 23:59:59", "2026-04-15 12:00:00"}) {
        const QString why = failure([&] { billservice::saveBill(*db, receipt, bill(date), kAdmin); });
        QVERIFY2(why.startsWith(QStringLiteral("单据日期所在期间已结帐!")),
                 qPrintable(QLatin1String(date) + why));
    }
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from CasReceiptMas")).toInt(), before);
    // A receipt dated on June's first second is accepted, because June is still open.
    billservice::saveBill(*db, receipt, bill("2026-06-01 00:00:00"), kAdmin);
    closing::reopenPeriod(*db, QStringLiteral("2026-05"));
    billservice::saveBill(*db, receipt, bill("2026-05-20 00:00:00"), kAdmin);
    // Exactly two receipts were added: the June one, and the May one saved after May was reopened.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from CasReceiptMas")).toInt(), before + 2);
}

// One user saves and confirms receipts dated in May while another closes
// May: every confirmed receipt is in May's totals, every other one was
// refused for the closed month, and no unconfirmed one is left in it.
void TestClosing::confirmsRacingClose()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    {
        auto db = scratch.connect();
        accountdb::initialize(*db, false);
        makeFixture(*db);
        closing::closePeriod(*db, QStringLiteral("2026-04"), QStringLiteral("Admin"));
    }
    const BillKind receipt{QStringLiteral("CasReceipt")};
    constexpr int kBills = 30;
    QStringList writerFaults;
    // This holds the sum of the amounts of receipts that were both saved and confirmed. Only the
    // writer thread changes it, and it is read after join.
    double confirmed = 0;
    // The writer bumps this after every attempt. The closer reads it to decide when to start.
    std::atomic<int> attempted{0};
    std::thread writer([&] {
        auto db = scratch.connect();
        for (int i = 0; i < kBills; ++i) {
            BillData b;
            b.header = {{QStringLiteral("fDate"),
                         QStringLiteral("2026-05-%1 10:00:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))},
                        {QStringLiteral("fCreatorID"), 1},
                        {QStringLiteral("fCpID"), 21},
                        {QStringLiteral("fAmount"), i + 1}};
            try {
                const SaveResult r = billservice::saveBill(*db, receipt, b, kAdmin);
                // Each receipt is confirmed straight after it is saved, using the id and version
                // that the save returned, and then the after-check procedure runs.
                billservice::setChecked(
                    *db, receipt, r.id, r.version, true, kAdmin, 1,
                    billservice::procedureAfterCheck(billservice::checkProcedureOf(receipt)));
                confirmed += i + 1;
            } catch (const BillError& e) {
                // A refusal because May is already closed is expected once the close has gone
                // through. Any other error is recorded as a fault.
                if (!e.message().startsWith(QStringLiteral("单据日期所在期间已结帐!")))
                    writerFaults << e.message();
            } catch (const DbError& e) {
                writerFaults << e.message();
            }
            ++attempted;
        }
    });
    QString closeFault;
    bool closed = false;
    std::thread closer([&] {
        auto db = scratch.connect();
        // The close starts once the writer is under way, so that it lands among its bills.
        for (int waited = 0; attempted < 5 && waited < 60000; ++waited)
            QThread::msleep(1);
        // The close is retried up to 400 times, two milliseconds apart, while it is refused for
        // unconfirmed bills, meaning a receipt saved but not yet confirmed. Any other error
        // message is kept as a fault.
        for (int attempt = 0; attempt < 400 && !closed; ++attempt) {
            try {
                closing::closePeriod(*db, QStringLiteral("2026-05"), QStringLiteral("Admin"));
                closed = true;
            } catch (const DbError& e) {
                if (!e.message().contains(QStringLiteral("还有未审核的单据")))
                    closeFault = e.message();
                QThread::msleep(2);
            }
        }
    });
    writer.join();
    closer.join();
    QVERIFY2(writerFaults.isEmpty(), qPrintable(writerFaults.join(QLatin1Char('\n'))));
    QVERIFY2(closeFault.isEmpty(), qPrintable(closeFault));
    auto db = scratch.connect();
    // If every close attempt was refused, May is closed here after the writer has finished, so the
    // checks below still run.
    if (!closed)
        closing::closePeriod(*db, QStringLiteral("2026-05"), QStringLiteral("Admin"));
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from CasReceiptMas where fCheckFlag = 0")).toInt(),
             0);
    // fID > 1 leaves out the fixture's own receipt, id 1, for 50.05.
    const double sum =
        db
            ->scalar(QStringLiteral(
                "select coalesce(sum(fAmount), 0) from CasReceiptMas where fCheckFlag = 1 and fID > 1"))
            .toDouble();
    QCOMPARE(qRound64(sum * 100), qRound64(confirmed * 100));
    // May's credit for customer 21 must equal the fixture's 50.05 plus every confirmed receipt.
    // For example, if receipts 1 to 10 were confirmed, confirmed is 55 and the credit is 105.05.
    QCOMPARE(
        qRound64(db->scalar(QStringLiteral("select fCredit from SpeFinTotal where fPeriod = '2026-05' and "
                                           "fKind = 'AR' and fCpID = 21"))
                     .toDouble() *
                 100),
        qRound64((50.05 + confirmed) * 100));
}

// "period close|reopen URI YYYYMM": 0 when done, 1 with the reason, 2 for
// arguments it cannot use.
void TestClosing::commandLine()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    {
        auto db = scratch.connect();
        accountdb::initialize(*db, false);
        makeFixture(*db);
    }
    const QString uri = scratch.uriText();
    // Each run works on the state the previous runs left. says is text expected on stdout when
    // status is 0 and on stderr otherwise.
    const struct {
        QStringList args;
        int status;
        const char* says; // in stdout for 0, stderr otherwise
    } runs[] = {
        {{QStringLiteral("close"), uri, QStringLiteral("202605")}, 1, "上一期间尚未结帐!"},
        {{QStringLiteral("close"), uri, QStringLiteral("202604")}, 0, "2026-04"},
        {{QStringLiteral("close"), uri, QStringLiteral("202605"), QStringLiteral("--user"),
          QStringLiteral("Nobody")},
         1,
         "用户不存在"},
        {{QStringLiteral("close"), uri, QStringLiteral("202605"), QStringLiteral("--user"),
          QStringLiteral("Admin")},
         0,
         "2026-05"},
        {{QStringLiteral("reopen"), uri, QStringLiteral("202604")}, 1, "只能反结帐最后一个已结帐的期间!"},
        {{QStringLiteral("reopen"), uri, QStringLiteral("202605")}, 0, "2026-05"},
        {{QStringLiteral("close"), uri, QStringLiteral("202613")}, 2, "202613"},
        {{QStringLiteral("close"), uri, QStringLiteral("2026-05")}, 2, "2026-05"},
        {{QStringLiteral("shut"), uri, QStringLiteral("202605")}, 2, "period"},
        {{QStringLiteral("close"), uri}, 2, "period"},
        {{QStringLiteral("close"), uri, QStringLiteral("202605"), QStringLiteral("--force")}, 2, "period"},
    };
    for (const auto& r : runs) {
        // Every run goes through the tool's period command, with the case's arguments after it.
        const CliRun run = runCli(QStringList{QStringLiteral("period")} + r.args);
        const QString text = r.status == 0 ? run.out : run.err;
        QVERIFY2(run.status == r.status && text.contains(QString::fromUtf8(r.says)),
                 qPrintable(QStringLiteral("%1: status %2, out %3, err %4")
                                .arg(r.args.join(QLatin1Char(' ')))
                                .arg(run.status)
                                .arg(run.out, run.err)));
    }
    auto db = scratch.connect();
    // April was closed without --user, and its poster is recorded under this name. The May close
    // that used --user Admin was reopened, so May has no poster.
    QCOMPARE(state(*db).mid(0, 2), (QStringList{QStringLiteral("2026-04 closed 1 fin 4 cst 2 by 系统管理员"),
                                                QStringLiteral("2026-05 closed 0 fin 0 cst 0 by ")}));
}

QTEST_GUILESS_MAIN(TestClosing)
#include "tst_closing.moc"
