// The cash bills on the server and their rules: what confirming a receipt,
// payment, expense or revenue books and un-confirming takes back, what is
// refused, the partner balance every window shows, the payment methods the
// bills remember, the account picker's search and the command line.
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "accountdb/Procedures.h"
#include "basedata/Partners.h"
#include "cash/CashOps.h"
#include "framework/TradeOps.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestDb.h"

#include <QtTest>
#include <thread>

using namespace sp;
using namespace sp::test;

namespace {

// The user every save and confirm in these tests acts as; its date matches the day cashBill stamps
// on each bill header.
const BillUser kAdmin{1, QStringLiteral("Admin"), QStringLiteral("2026-05-10"), true};
// Bill kinds named by bill name; cashBill reads the name to compute amounts, and refusals derives
// the master table from the kind.
const BillKind kReceipt{QStringLiteral("CasReceipt")};
const BillKind kPayment{QStringLiteral("CasPayment")};
const BillKind kExpense{QStringLiteral("CasExpense")};
const BillKind kRevenue{QStringLiteral("CasRevenue")};

// Accounts of the fixture: a cash and a bank account, two income and two
// expense items, and an account that is neither (receivables).
enum Account {
    // Each value is written as the account's fID in makeBase, and the CasAccount and CasAccountIO
    // rows the tests read are keyed on it.
    kCash = 501,
    kBank = 502,
    kIncome1 = 511,
    kIncome2 = 512,
    kCost1 = 521,
    kCost2 = 522,
    // Gets no CasAccount row, and its type is neither cash nor bank, so refusals uses it to check
    // which accounts a payment may use.
    kOther = 530
};
// kCustomer and kProvider equal the literal fIDs 21 and 31 inserted by makeBase; kSalesman is
// their responsible employee and the default cashier in cashBill.
constexpr int kCustomer = 21, kProvider = 31, kSalesman = 7;

// Seeds one employee, two customers, two providers and seven accounts; each test calls it right
// after accountdb::initialize(*db, false).
void makeBase(Database& db)
{
    db.exec(QStringLiteral("insert into BasEmployee (fID, fCode, fName) values (?, 'E07', '赵六')"),
            {kSalesman});
    // Partners 21 and 31 are linked to the salesman and open at 0; 22 opens at 150.5 and 32 at
    // -20, neither linked. partnerChosen relies on 22's null operator and its 150.5.
    db.exec(QStringLiteral("insert into BasCp (fID, fCp, fCode, fName, fOperatorID, fOriginSum) values "
                           "(21, 'C', 'C001', '甲公司', ?, 0), (22, 'C', 'C002', '乙公司', null, 150.5), "
                           "(31, 'P', 'P001', '丙厂', ?, 0), (32, 'P', 'P002', '丁厂', null, -20)"),
            {kSalesman, kSalesman});
    const struct {
        int id;
        const char* code;
        const char* name;
        const char* type;
        double opening;
    } accounts[] = {
        {kCash, "100101", "现金", "现金类", 1000},       {kBank, "100201", "工行", "银行类", 50000},
        {kIncome1, "605101", "废品收入", "收入收益", 0}, {kIncome2, "605102", "租金收入", "收入收益", 0},
        {kCost1, "660201", "差旅费", "费用开支", 0},     {kCost2, "660202", "办公费", "费用开支", 0},
        {kOther, "1122", "应收账款", "资产类", 0}};
    for (const auto& a : accounts) {
        db.exec(QStringLiteral(
                    "insert into BasAccount (fID, fCode, fName, fType, fSBalance) values (?, ?, ?, ?, ?)"),
                {a.id, QString::fromLatin1(a.code), QString::fromUtf8(a.name), QString::fromUtf8(a.type),
                 a.opening});
        // Only accounts with a nonzero opening get a CasAccount row up front, so here cash (1000)
        // and bank (50000). Item accounts get their row at their first booking, which is why
        // figures() skips rows at 0.
        if (a.id != kOther && a.opening != 0)
            db.exec(
                QStringLiteral("insert into CasAccount (fAccountID, fSBalance, fChange) values (?, ?, 0)"),
                {a.id, a.opening});
    }
}

// One detail line of a bill; an item of 0 or less leaves fItemID out, which is how refusals builds
// a line without item.
struct Line {
    int item;
    double amount;
};

BillData cashBill(const BillKind& kind, const QVariantMap& header, const QList<Line>& lines = {})
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2026-05-10 09:00:00")},
                {QStringLiteral("fCreatorID"), 1},
                {QStringLiteral("fOperatorID"), kSalesman}};
    for (auto it = header.begin(); it != header.end(); ++it)
        b.header.insert(it.key(), it.value());
    int seq = 0;
    for (const Line& l : lines) {
        QVariantMap m{{QStringLiteral("fSeq"), ++seq},
                      {QStringLiteral("fAmount"), l.amount},
                      {QStringLiteral("fDesc"), QStringLiteral("第%1行").arg(seq)}};
        // A non-positive item means no fItemID key at all, rather than a null value.
        if (l.item > 0)
            m.insert(QStringLiteral("fItemID"), l.item);
        b.lines << m;
    }
    // A typed header amount wins. A bill without lines keeps whatever the caller typed, or has no
    // fAmount at all.
    if (!lines.isEmpty() && !b.header.contains(QStringLiteral("fAmount"))) {
        QList<QVariantMap> ls = b.lines;
        b.header.insert(QStringLiteral("fAmount"), cash::billAmount(kind.billName, ls, {}));
    }
    return b;
}

// Id, version and number of a saved bill. check() stores each new version here, so the same value
// can be confirmed and un-confirmed several times in a row.
struct Saved {
    qint64 id = 0;
    qint64 version = 0;
    QString no;
};

// Saves as kAdmin. Tests that expect the save to be refused wrap the call in refusal().
Saved save(Database& db, const BillKind& kind, const BillData& data)
{
    const SaveResult r = billservice::saveBill(db, kind, data, kAdmin);
    return {r.id, r.version, r.no};
}

// Passes the bill's current version and keeps the returned one. The procedure run after the state
// change is chosen from the kind's check procedure, so all four kinds go through one helper.
void check(Database& db, const BillKind& kind, Saved& bill, bool checked)
{
    bill.version =
        billservice::setChecked(db, kind, bill.id, bill.version, checked, kAdmin, 1,
                                billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
}

// An empty string means fn finished without a BillError or DbError. Otherwise it returns that
// error's message, so rows can compare the system's text. Any other exception passes through.
QString refusal(const std::function<void()>& fn)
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

// Every balance figure: each account's change in cents, and the two
// partners' balances of each side.
QMap<QString, qint64> figures(Database& db)
{
    // Keys read "account N", "customer N" and "provider N". Values are in cents via qRound64(x *
    // 100), so a sum of 0.1 + 0.2 compares as exactly 30.
    QMap<QString, qint64> f;
    // A balance row at 0 is no figure: the first booking on an item creates
    // its row, the reversal leaves it at 0.
    for (const QVariantList& r : db.rows(QStringLiteral("select fAccountID, fChange from CasAccount")))
        if (qRound64(r.value(1).toDouble() * 100) != 0)
            f.insert(QStringLiteral("account %1").arg(r.value(0).toInt()),
                     qRound64(r.value(1).toDouble() * 100));
    // Partner figures are present even at 0, unlike accounts, so a move from 0 to anything shows
    // up as a changed value.
    for (int cp : {21, 22})
        f.insert(QStringLiteral("customer %1").arg(cp),
                 qRound64(trade::partnerBalance(db, trade::PartnerKind::Customer, cp) * 100));
    for (int cp : {31, 32})
        f.insert(QStringLiteral("provider %1").arg(cp),
                 qRound64(trade::partnerBalance(db, trade::PartnerKind::Provider, cp) * 100));
    return f;
}

// Each account's fChange against the sum of its movement rows, in cents;
// empty when they agree.
QStringList ledgerFaults(Database& db)
{
    QStringList out;
    // An account with no movement rows gets a null sum, which reads as 0. So a CasAccount row at
    // fChange 0 and without movements is no fault.
    for (const QVariantList& r : db.rows(
             QStringLiteral("select a.fAccountID, a.fChange, (select sum(fIn - fOut) from CasAccountIO io "
                            "where io.fAccountID = a.fAccountID) from CasAccount a order by a.fAccountID"))) {
        // Compared in cents, so float noise in the database's sum does not count as a fault.
        if (qRound64(r.value(1).toDouble() * 100) != qRound64(r.value(2).toDouble() * 100))
            out << QStringLiteral("account %1: change %2, movements %3")
                       .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString());
    }
    return out;
}

// Account -> fIn - fOut of the movement rows of one bill.
using Booked = QMap<int, double>;

// Reads the first column of the first row as int; also used to read a single flag value, not just
// counts.
int count(Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toInt();
}

// Rounds to two decimals so a sum such as 1000 + 12 - 7 - 3.3 + 4.4 compares exactly with 1006.1.
double cents(Database& db, const QString& sql, const QVariantList& params = {})
{
    return qRound64(db.scalar(sql, params).toDouble() * 100) / 100.0;
}

} // namespace

// Each test slot has a _data slot supplying its rows. Those that touch a database run once per
// backend. headerRules and billAmount test functions that take no database, so they have no
// backend column.
class TestCashDb : public QObject {
    Q_OBJECT
private slots:
    void confirmBooksAndRestores_data();
    void confirmBooksAndRestores();
    void refusals_data();
    void refusals();
    void headerRules_data();
    void headerRules();
    void billAmount_data();
    void billAmount();
    // The comma operator runs both helpers; these data slots supply only the backend column, one
    // row per backend.
    void partnerChosen_data() { addBackendColumn(), addBackendRows(); }
    void partnerChosen();
    void oneBalanceEverywhere_data() { addBackendColumn(), addBackendRows(); }
    void oneBalanceEverywhere();
    void methodsRememberedOnce_data() { addBackendColumn(), addBackendRows(); }
    void methodsRememberedOnce();
    void accountSearch_data();
    void accountSearch();
    void statementsIndependentOfLines_data() { addBackendColumn(), addBackendRows(); }
    void statementsIndependentOfLines();
    void commandLine_data() { addBackendColumn(), addBackendRows(); }
    void commandLine();
    void demoConsistent_data() { addBackendColumn(), addBackendRows(); }
    void demoConsistent();
};

void TestCashDb::confirmBooksAndRestores_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("bill");
    QTest::addColumn<QVariantMap>("header");
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<QList<double>>("amounts");
    // The movement rows the confirm must write: account -> fIn - fOut.
    QTest::addColumn<Booked>("booked");
    QTest::addColumn<QString>("partner"); // which balance moves: "customer 21" ...
    QTest::addColumn<double>("partnerMove");
    // Per backend: a receipt and a payment each with and without account, an expense with and
    // without account, and a revenue. A receipt without account books no movement row, yet still
    // moves the customer's balance.
    for (const QString& backend : backends()) {
        // Creates a row named "<backend> <case>" with the backend already streamed in, and returns
        // a pointer so *row(...) << can go on with the other columns.
        const auto row = [&backend](const char* name) {
            return &(QTest::newRow(qPrintable(backend + QLatin1Char(' ') + QLatin1String(name))) << backend);
        };
        *row("receipt into the bank") << QStringLiteral("CasReceipt")
                                      << QVariantMap{{QStringLiteral("fCpID"), kCustomer},
                                                     {QStringLiteral("fAmount"), 400.1},
                                                     {QStringLiteral("fAccountID"), kBank}}
                                      << QList<int>{} << QList<double>{} << QMap<int, double>{{kBank, 400.1}}
                                      << QStringLiteral("customer 21") << -400.1;
        *row("receipt without account")
            << QStringLiteral("CasReceipt")
            << QVariantMap{{QStringLiteral("fCpID"), kCustomer}, {QStringLiteral("fAmount"), 0.3}}
            << QList<int>{} << QList<double>{} << QMap<int, double>{} << QStringLiteral("customer 21")
            << -0.3;
        *row("payment out of cash") << QStringLiteral("CasPayment")
                                    << QVariantMap{{QStringLiteral("fCpID"), kProvider},
                                                   {QStringLiteral("fAmount"), 250.35},
                                                   {QStringLiteral("fAccountID"), kCash}}
                                    << QList<int>{} << QList<double>{} << QMap<int, double>{{kCash, -250.35}}
                                    << QStringLiteral("provider 31") << -250.35;
        // Two lines on one item and the cents of 0.1 + 0.2: the item takes
        // exactly 0.30 and the account pays out the sum of the lines.
        *row("expense of three lines")
            << QStringLiteral("CasExpense") << QVariantMap{{QStringLiteral("fAccountID"), kCash}}
            << QList<int>{kCost1, kCost1, kCost2} << QList<double>{0.1, 0.2, 99.99}
            << QMap<int, double>{{kCost1, 0.3}, {kCost2, 99.99}, {kCash, -100.29}} << QString() << 0.0;
        *row("expense without account")
            << QStringLiteral("CasExpense") << QVariantMap{} << QList<int>{kCost2} << QList<double>{12.5}
            << QMap<int, double>{{kCost2, 12.5}} << QString() << 0.0;
        *row("revenue into the bank")
            << QStringLiteral("CasRevenue") << QVariantMap{{QStringLiteral("fAccountID"), kBank}}
            << QList<int>{kIncome1, kIncome2} << QList<double>{1380.6, 0.05}
            << QMap<int, double>{{kIncome1, 1380.6}, {kIncome2, 0.05}, {kBank, 1380.65}} << QString() << 0.0;
    }
}

void TestCashDb::confirmBooksAndRestores()
{
    QFETCH(QString, backend);
    QFETCH(QString, bill);
    QFETCH(QVariantMap, header);
    QFETCH(QList<int>, items);
    QFETCH(QList<double>, amounts);
    QFETCH(Booked, booked);
    QFETCH(QString, partner);
    QFETCH(double, partnerMove);
    // A fresh scratch database per row, so no booking of another row can leak into the figures.
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    const BillKind kind{bill};
    QList<Line> lines;
    // items and amounts pair up by index; every row gives both lists the same length.
    for (int i = 0; i < items.size(); ++i)
        lines << Line{items.at(i), amounts.at(i)};
    // A bill of the same kind confirmed before stays booked throughout.
    Saved other = save(*db, kind, cashBill(kind, header, lines));
    // A confirmed bill of the same kind and amounts stays booked. The un-confirm below must take
    // back only its own bill's rows, not all rows of the kind or account.
    check(*db, kind, other, true);
    // Snapshot taken after the other bill's booking, so the comparisons isolate bill b.
    const QMap<QString, qint64> before = figures(*db);

    Saved b = save(*db, kind, cashBill(kind, header, lines));
    check(*db, kind, b, true);
    // Sums per account in cents: in "expense of three lines", the 0.1 and 0.2 lines on kCost1 come
    // back as 0.3 and match the row exactly.
    QMap<int, double> rows;
    for (const QVariantList& r : db->rows(
             QStringLiteral("select fAccountID, sum(fIn - fOut) from CasAccountIO where fBillName = ? and "
                            "fBillID = ? group by fAccountID"),
             {bill, b.id}))
        rows.insert(r.value(0).toInt(), qRound64(r.value(1).toDouble() * 100) / 100.0);
    // An exact map match, so a booking on an account not listed fails too. An empty map means the
    // bill must write no movement rows.
    QCOMPARE(rows, booked);
    QMap<QString, qint64> after = figures(*db);
    // Each booked account's figure must move by exactly its amount. Example: revenue into the bank
    // moves "account 502" by 138065 cents.
    for (auto it = booked.begin(); it != booked.end(); ++it) {
        const QString key = QStringLiteral("account %1").arg(it.key());
        QVERIFY2(after.value(key) - before.value(key) == qRound64(it.value() * 100), qPrintable(key));
    }
    // Only receipts and payments move a partner, and both lower it: a receipt the customer's
    // balance, a payment the provider's.
    if (!partner.isEmpty())
        QCOMPARE(after.value(partner) - before.value(partner), qRound64(partnerMove * 100));
    QCOMPARE(ledgerFaults(*db), QStringList());
    // Rows carry the bill's number and date, the money account line 0.
    QCOMPARE(count(*db,
                   QStringLiteral("select count(*) from CasAccountIO where fBillID = ? and (fNo <> ? or "
                                  "substr(fDate, 1, 10) <> '2026-05-10')"),
                   {b.id, b.no}),
             0);

    // Un-confirm: every figure as before, to the cent, and no row left.
    check(*db, kind, b, false);
    // The whole map must match, including accounts whose row the confirm created. They are back at
    // 0 and drop out of figures.
    QCOMPARE(figures(*db), before);
    // None of b's rows remain, while the other bill's rows stay and keep the snapshot equal.
    QCOMPARE(count(*db,
                   QStringLiteral("select count(*) from CasAccountIO where fBillName = ? and fBillID = ?"),
                   {bill, b.id}),
             0);
    // A second round books the same again.
    check(*db, kind, b, true);
    // A re-confirm after an un-confirm is accepted and lands on exactly the same figures as the
    // first one.
    QCOMPARE(figures(*db), after);
    check(*db, kind, b, false);
    QCOMPARE(figures(*db), before);
    QCOMPARE(ledgerFaults(*db), QStringList());
}

void TestCashDb::refusals_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("bill");
    QTest::addColumn<QVariantMap>("header");
    QTest::addColumn<QList<int>>("items"); // 0: a line without item
    QTest::addColumn<bool>("atSave");      // refused by the save rather than the confirm
    QTest::addColumn<QString>("message");
    // atSave false means the save is accepted and the confirm must be refused. true means the save
    // itself is refused and no master row may exist. Messages are matched by containment, so extra
    // text around them passes.
    for (const QString& backend : backends()) {
        const auto row = [&backend](const char* name) {
            return &(QTest::newRow(qPrintable(backend + QLatin1Char(' ') + QLatin1String(name))) << backend);
        };
        *row("receipt without customer")
            << QStringLiteral("CasReceipt") << QVariantMap{{QStringLiteral("fAmount"), 10}} << QList<int>{}
            << false << QStringLiteral("客户不能为空");
        *row("payment without provider")
            << QStringLiteral("CasPayment") << QVariantMap{{QStringLiteral("fAmount"), 10}} << QList<int>{}
            << false << QStringLiteral("供应商不能为空");
        *row("receipt of nothing") << QStringLiteral("CasReceipt")
                                   << QVariantMap{{QStringLiteral("fCpID"), kCustomer},
                                                  {QStringLiteral("fAmount"), 0}}
                                   << QList<int>{} << false << QStringLiteral("金额为零");
        *row("payment of a rounding rest")
            << QStringLiteral("CasPayment")
            << QVariantMap{{QStringLiteral("fCpID"), kProvider}, {QStringLiteral("fAmount"), 0.004}}
            << QList<int>{} << false << QStringLiteral("金额为零");
        *row("payment from a receivables account")
            << QStringLiteral("CasPayment")
            << QVariantMap{{QStringLiteral("fCpID"), kProvider},
                           {QStringLiteral("fAmount"), 5},
                           {QStringLiteral("fAccountID"), kOther}}
            << QList<int>{} << false << QStringLiteral("帐户必须是现金类或银行类");
        *row("expense line without item")
            << QStringLiteral("CasExpense") << QVariantMap{} << QList<int>{kCost1, 0} << false
            << QStringLiteral("第2行的收支项目为空");
        *row("revenue into an income item")
            << QStringLiteral("CasRevenue") << QVariantMap{{QStringLiteral("fAccountID"), kIncome2}}
            << QList<int>{kIncome1} << false << QStringLiteral("帐户必须是现金类或银行类");
        *row("revenue line without item")
            << QStringLiteral("CasRevenue") << QVariantMap{{QStringLiteral("fAccountID"), kCash}}
            << QList<int>{0} << false << QStringLiteral("第1行的收支项目为空");
        // The header rules hold for every writer, not only the windows.
        *row("revenue without account") << QStringLiteral("CasRevenue") << QVariantMap{}
                                        << QList<int>{kIncome1} << true << QStringLiteral("收款帐户不能为空");
        *row("revenue without cashier")
            << QStringLiteral("CasRevenue")
            << QVariantMap{{QStringLiteral("fAccountID"), kCash}, {QStringLiteral("fOperatorID"), 0}}
            << QList<int>{kIncome1} << true << QStringLiteral("出纳员不能为空");
        *row("expense without person in charge")
            << QStringLiteral("CasExpense") << QVariantMap{{QStringLiteral("fOperatorID"), 0}}
            << QList<int>{kCost1} << true << QStringLiteral("出纳员不能为空");
    }
}

void TestCashDb::refusals()
{
    QFETCH(QString, backend);
    QFETCH(QString, bill);
    QFETCH(QVariantMap, header);
    QFETCH(QList<int>, items);
    QFETCH(bool, atSave);
    QFETCH(QString, message);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    const BillKind kind{bill};
    QList<Line> lines;
    // Every line is worth 10. Receipts and payments have no lines and take the typed header
    // amount, so 0 and 0.004 reach the zero-amount check.
    for (int item : items)
        lines << Line{item, 10};
    const QMap<QString, qint64> before = figures(*db);
    const QString table = kind.masterTable();
    Saved b;
    // b stays default when the save is refused. Only the atSave branch continues in that case.
    const QString saveRefusal = refusal([&] { b = save(*db, kind, cashBill(kind, header, lines)); });
    if (atSave) {
        QVERIFY2(saveRefusal.contains(message), qPrintable(saveRefusal));
        // Nothing may be written when the save is refused, not even a master row without lines.
        QCOMPARE(count(*db, QStringLiteral("select count(*) from %1").arg(table)), 0);
        return;
    }
    // The confirm below needs a saved bill, so a save refused here is itself a failure, reported
    // with its message.
    QVERIFY2(saveRefusal.isEmpty(), qPrintable(saveRefusal));
    const QString confirmRefusal = refusal([&] { check(*db, kind, b, true); });
    QVERIFY2(confirmRefusal.contains(message), qPrintable(confirmRefusal));
    // count reads the flag value itself here: the bill must still be unconfirmed after the refused
    // confirm.
    QCOMPARE(count(*db, QStringLiteral("select fCheckFlag from %1 where fID = ?").arg(table), {b.id}), 0);
    // No movement row at all, so a refusal must not leave a partial booking behind.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from CasAccountIO")), 0);
    QCOMPARE(figures(*db), before);
}

void TestCashDb::headerRules_data()
{
    // cash::canPost takes no database, so the ids 5 and 3 need not exist and there is no backend
    // column. An empty message means the header may be posted.
    QTest::addColumn<QString>("bill");
    QTest::addColumn<QVariantMap>("header");
    QTest::addColumn<QString>("message");
    const QString acc = QStringLiteral("fAccountID"), op = QStringLiteral("fOperatorID");
    // The account is asked for before the cashier.
    QTest::newRow("revenue with neither")
        << cash::kRevenue << QVariantMap{} << QStringLiteral("收款帐户不能为空");
    // With the cashier set and no account, the account message still comes, since the account is
    // asked for first.
    QTest::newRow("revenue with cashier only")
        << cash::kRevenue << QVariantMap{{op, 3}} << QStringLiteral("收款帐户不能为空");
    QTest::newRow("revenue with account only")
        << cash::kRevenue << QVariantMap{{acc, 5}} << QStringLiteral("出纳员不能为空");
    QTest::newRow("revenue complete") << cash::kRevenue << QVariantMap{{acc, 5}, {op, 3}} << QString();
    QTest::newRow("expense without operator")
        << cash::kExpense << QVariantMap{{acc, 5}} << QStringLiteral("出纳员不能为空");
    // An expense needs a cashier but no account, matching the "expense without account" row, which
    // books only its item.
    QTest::newRow("expense without account") << cash::kExpense << QVariantMap{{op, 3}} << QString();
    // canPost asks nothing of receipts and payments. A missing partner is refused at the confirm
    // instead, as in refusals.
    QTest::newRow("receipt of nobody") << cash::kReceipt << QVariantMap{} << QString();
    QTest::newRow("payment of nobody") << cash::kPayment << QVariantMap{} << QString();
}

void TestCashDb::headerRules()
{
    QFETCH(QString, bill);
    QFETCH(QVariantMap, header);
    QFETCH(QString, message);
    QCOMPARE(cash::canPost(bill, header), message);
}

void TestCashDb::billAmount_data()
{
    QTest::addColumn<QString>("bill");
    QTest::addColumn<QList<QVariantMap>>("lines");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<double>("amount");
    // Builds a payment line with what was due in fAmount and what is paid now in fPay.
    const auto pay = [](double due, double now) {
        return QVariantMap{{QStringLiteral("fAmount"), due}, {QStringLiteral("fPay"), now}};
    };
    // What is paid now, not what was due.
    QTest::newRow("payment pays its lines' fPay")
        << cash::kPayment << QList<QVariantMap>{pay(1000, 300), pay(500, 0.1), pay(20, 0.2)} << QVariant(99.0)
        << 300.3;
    QTest::newRow("payment without lines keeps the typed amount")
        << cash::kPayment << QList<QVariantMap>{} << QVariant(812.45) << 812.45;
    // A receipt's lines do not count: the typed 77.7 stays even with a line paying 1.
    QTest::newRow("receipt keeps the typed amount")
        << cash::kReceipt << QList<QVariantMap>{pay(1, 1)} << QVariant(77.7) << 77.7;
    // A line with a null fAmount adds nothing: 0.1 + 0.2 gives 0.3. QCOMPARE compares doubles
    // fuzzily, so float noise passes.
    QTest::newRow("expense sums its lines") << cash::kExpense
                                            << QList<QVariantMap>{{{QStringLiteral("fAmount"), 0.1}},
                                                                  {{QStringLiteral("fAmount"), 0.2}},
                                                                  {{QStringLiteral("fAmount"), QVariant()}}}
                                            << QVariant() << 0.3;
    QTest::newRow("revenue sums its lines")
        << cash::kRevenue
        << QList<QVariantMap>{{{QStringLiteral("fAmount"), 1380.6}}, {{QStringLiteral("fAmount"), 260}}}
        << QVariant() << 1640.6;
}

void TestCashDb::billAmount()
{
    QFETCH(QString, bill);
    QFETCH(QList<QVariantMap>, lines);
    QFETCH(QVariant, typed);
    QFETCH(double, amount);
    QCOMPARE(cash::billAmount(bill, lines, typed).toDouble(), amount);
}

void TestCashDb::partnerChosen()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    // Ledger debits 1 000 (two invoices) and credits 400 (a receipt); an
    // unconfirmed invoice and an invoice of another customer do not count.
    db->exec(
        QStringLiteral("insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values "
                       "(1, 'XS1', '2026-05-01 00:00:00', 21, 700, 1), (2, 'XS2', '2026-05-02 00:00:00', 21, "
                       "300, 1), (3, 'XS3', '2026-05-03 00:00:00', 21, 5000, 0), "
                       "(4, 'XS4', '2026-05-03 00:00:00', 22, 80, 1)"));
    // The receipt has no account, so it books no movement row, yet its 400 still lowers the
    // customer's balance: 700 + 300 - 400 = 600.
    Saved r =
        save(*db, kReceipt,
             cashBill(kReceipt, {{QStringLiteral("fCpID"), kCustomer}, {QStringLiteral("fAmount"), 400}}));
    check(*db, kReceipt, r, true);
    const cash::PartnerFacts c = cash::partnerChosen(*db, cash::kReceipt, kCustomer);
    QCOMPARE(c.balance, 600.0);
    // The customer's responsible employee is offered as the person in charge.
    QCOMPARE(c.operatorId.toInt(), kSalesman);
    // A partner without responsible employee leaves the person in charge as it is.
    const cash::PartnerFacts c2 = cash::partnerChosen(*db, cash::kReceipt, 22);
    QCOMPARE(c2.balance, 230.5); // opening 150.5 + 80
    QVERIFY(c2.operatorId.isNull());
    // The payment side reads the payables.
    db->exec(QStringLiteral("insert into PurApmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values "
                            "(1, 'CG1', '2026-05-01 00:00:00', 31, 1000, 1)"));
    // Payables of 1000 less the confirmed payment of 400 leave provider 31 at 600, like the
    // receipt side.
    Saved p =
        save(*db, kPayment,
             cashBill(kPayment, {{QStringLiteral("fCpID"), kProvider}, {QStringLiteral("fAmount"), 400}}));
    check(*db, kPayment, p, true);
    QCOMPARE(cash::partnerChosen(*db, cash::kPayment, kProvider).balance, 600.0);
    // A receipt without customer and an invoice without amount are nobody's
    // movement and no null in anybody's sum.
    db->exec(
        QStringLiteral("insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values "
                       "(5, 'XS5', '2026-05-04 00:00:00', 21, null, 1), (6, 'XS6', '2026-05-04 00:00:00', "
                       "null, 10, 1)"));
    // The rows with a null customer or null amount may not reach the view with nulls.
    QCOMPARE(count(*db, QStringLiteral(
                            "select count(*) from vSalArm where fD is null or fC is null or fCpID is null")),
             0);
    // Neither new row changes customer 21's balance, so it stays at 600.
    QCOMPARE(cash::partnerChosen(*db, cash::kReceipt, kCustomer).balance, 600.0);
    // A removed customer keeps its history.
    db->exec(QStringLiteral("update BasCp set fFlag = 'X' where fID = 21"));
    // fFlag 'X' on the partner leaves trade::partnerBalance at the same 600.
    QCOMPARE(trade::partnerBalance(*db, trade::PartnerKind::Customer, kCustomer), 600.0);
}

void TestCashDb::oneBalanceEverywhere()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    // Loads the demo data as well; the expected values below include its receipts of 12000 and
    // 3500.50.
    accountdb::initialize(*db, true);
    // Ledger entries on both sides of a cut-off date, and opening balances.
    db->exec(QStringLiteral("update BasCp set fOriginSum = fID * 10.5"));
    db->exec(QStringLiteral(
        "insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values "
        "(901, 'T1', '2025-12-20 00:00:00', 11, 111, 1), (902, 'T2', '2026-01-20 00:00:00', 11, "
        "222.22, 1), (903, 'T3', '2026-01-21 00:00:00', 12, 5, 1)"));
    // For customers and providers alike, the picker's balance column for every partner it lists
    // must equal trade::partnerBalance to the cent.
    const auto compare = [&](const QString& what) {
        for (const partners::PartnerKind* kind : {&partners::customers(), &partners::providers()}) {
            QVariantList params;
            const QString sql = partners::pickerSql(*db, *kind, {}, params);
            const QList<QVariantList> rows = db->rows(
                QStringLiteral("select p.fID, p.%1 from (%2) p").arg(kind->balanceName, sql), params);
            // A picker returning no rows would make the loop prove nothing.
            QVERIFY(!rows.isEmpty());
            const auto side =
                kind == &partners::customers() ? trade::PartnerKind::Customer : trade::PartnerKind::Provider;
            for (const QVariantList& r : rows) {
                const double one = trade::partnerBalance(*db, side, r.value(0).toLongLong());
                QVERIFY2(qRound64(r.value(1).toDouble() * 100) == qRound64(one * 100),
                         qPrintable(QStringLiteral("%1: partner %2 picker %3, balance %4")
                                        .arg(what, r.value(0).toString(), r.value(1).toString())
                                        .arg(one)));
            }
        }
    };
    compare(QStringLiteral("all entries"));
    // The demo's customer C011 has a confirmed receipt of 12 000.
    QCOMPARE(trade::partnerBalance(*db, trade::PartnerKind::Customer, 11), 115.5 + 111 + 222.22 - 12000);
    // Sets the Admin user's CpBalanceDate parameter; both the picker and partnerBalance must
    // follow it.
    db->exec(QStringLiteral("update admParam set fValue = '2026-01-01' where fUserCode = 'Admin' and "
                            "fCode = 'CpBalanceDate'"));
    compare(QStringLiteral("after the cut-off date"));
    // The invoice of 111 dated 2025-12-20 drops out; the opening 115.5 stays: 115.5 + 222.22 -
    // 12000 = -11662.28.
    QCOMPARE(trade::partnerBalance(*db, trade::PartnerKind::Customer, 11), 115.5 + 222.22 - 12000);
    // Up to a day: what was booked later (an invoice of 5 on the 21st, C012's
    // receipt of 3 500.50 on the 22nd) is left out.
    const double upTo =
        trade::partnerBalance(*db, trade::PartnerKind::Customer, 12, QStringLiteral("2026-01-20"));
    const double all = trade::partnerBalance(*db, trade::PartnerKind::Customer, 12);
    // Up to the 20th, customer 12 has only its opening 126.
    QCOMPARE(upTo, 126.0);
    // 126 + 5 - 3500.5 = -3369.5.
    QCOMPARE(all, 126.0 + 5 - 3500.5);
}

void TestCashDb::methodsRememberedOnce()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    // Removes the method wherever it is, so it starts unknown to both dictionaries.
    db->exec(QStringLiteral("delete from BasDictDet where fName = '汇票'"));
    const auto methodRows = [&](int dict) {
        return count(*db,
                     QStringLiteral("select count(*) from BasDictDet where fMasID = ? and fName = '汇票'"),
                     {dict});
    };
    // Two users save a receipt with the new method at the same moment: the
    // first has written it and not committed yet while the second saves.
    const BillData receipt = cashBill(kReceipt, {{QStringLiteral("fCpID"), kCustomer},
                                                 {QStringLiteral("fAmount"), 5},
                                                 {QStringLiteral("fPayType"), QStringLiteral("汇票")}});
    QString otherError;
    // Default-constructed and not joinable until the transaction starts the second save.
    std::thread other;
    // Catches the save's errors into otherError, since an exception escaping a std::thread
    // function ends the program.
    const auto otherSaves = [&] {
        try {
            // A connection of its own, so the second save runs in another session and meets the
            // first one's uncommitted write.
            auto db2 = scratch.connect();
            save(*db2, kReceipt, receipt);
        } catch (const BillError& e) {
            otherError = e.message();
        } catch (const DbError& e) {
            otherError = e.message();
        }
    };
    try {
        // The first save is written inside this transaction and is not committed before the lambda
        // returns, so the second save runs against it.
        db->transact([&] {
            save(*db, kReceipt, receipt);
            other = std::thread(otherSaves);
            // The other save queues behind this transaction; give it time to
            // get there (it finds the method either way).
            QThread::msleep(300);
        });
    } catch (...) {
        // Joins before rethrowing, since destroying a joinable std::thread calls std::terminate.
        if (other.joinable())
            other.join();
        throw;
    }
    // Joined after the transaction's end, so the second save has finished before the counts.
    other.join();
    // Both receipts must be saved, neither refused by the race.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from CasReceiptMas")), 2);
    QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
    // Exactly one dictionary row, although two sessions met the method as new at the same moment.
    QCOMPARE(methodRows(8001), 1);
    QCOMPARE(methodRows(8002), 0); // payments have their own dictionary
    // Saving again adds nothing; the method is a choice from now on.
    save(*db, kReceipt, receipt);
    QCOMPARE(methodRows(8001), 1);
    QVERIFY(cash::paymentMethods(*db, cash::kReceipt).contains(QStringLiteral("汇票")));
    // A method with a quote is text like any other, bound and not pasted.
    Saved p = save(*db, kPayment,
                   cashBill(kPayment, {{QStringLiteral("fCpID"), kProvider},
                                       {QStringLiteral("fAmount"), 5},
                                       {QStringLiteral("fPayType"), QStringLiteral("O'Brien 票')--")}}));
    // A positive id shows the save of a quoted name went through.
    QVERIFY(p.id > 0);
    QVERIFY(cash::paymentMethods(*db, cash::kPayment).contains(QStringLiteral("O'Brien 票')--")));
    // The payment's method is listed only for payments, not for receipts.
    QVERIFY(!cash::paymentMethods(*db, cash::kReceipt).contains(QStringLiteral("O'Brien 票')--")));
}

void TestCashDb::accountSearch_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("found");
    // An empty type and name lists all seven accounts. A name without % must match whole, so one
    // character finds nothing. A name with % is a pattern. The quoted name must find nothing
    // rather than everything.
    for (const QString& backend : backends()) {
        const auto row = [&backend](const char* name) {
            return &(QTest::newRow(qPrintable(backend + QLatin1Char(' ') + QLatin1String(name))) << backend);
        };
        *row("nothing entered lists all")
            << QString() << QString()
            << QStringList{"1122", "100101", "100201", "605101", "605102", "660201", "660202"};
        *row("name without percent is equality") << QString() << QStringLiteral("现") << QStringList{};
        *row("whole name") << QString() << QStringLiteral("现金") << QStringList{"100101"};
        *row("name with percent is like")
            << QString() << QStringLiteral("%收入") << QStringList{"605101", "605102"};
        *row("type and pattern") << QStringLiteral("费用开支") << QStringLiteral("差%")
                                 << QStringList{"660201"};
        *row("type alone") << QStringLiteral("银行类") << QString() << QStringList{"100201"};
        *row("quote is text") << QString() << QStringLiteral("x' or '1'='1") << QStringList{};
    }
}

void TestCashDb::accountSearch()
{
    QFETCH(QString, backend);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QStringList, found);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    QVariantList params;
    // The function returns SQL and fills params; it runs as a subquery so only fCode is read.
    const QString sql = cash::accountSearchSql(type, name, params);
    QStringList codes;
    for (const QVariantList& r : db->rows(QStringLiteral("select fCode from (%1) a").arg(sql), params))
        codes << r.value(0).toString();
    // Both lists are sorted, so the order of the SQL's result is not part of the check.
    codes.sort();
    found.sort();
    QCOMPARE(codes, found);
}

// Confirming and un-confirming expenses of 1, 20 and 200 lines must send the same number of
// statements for 1 and 200 lines. So the booking cannot run per line. The count for 20 appears
// only in the failure message.
void TestCashDb::statementsIndependentOfLines()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    QList<quint64> confirms, reversals;
    for (int n : {1, 20, 200}) {
        QList<Line> lines;
        for (int i = 0; i < n; ++i)
            lines << Line{i % 2 ? kCost1 : kCost2, 1.01 + i};
        Saved b = save(*db, kExpense, cashBill(kExpense, {{QStringLiteral("fAccountID"), kBank}}, lines));
        // statementsSent is read before and after each step, so the difference counts that step
        // alone.
        quint64 before = db->statementsSent();
        check(*db, kExpense, b, true);
        confirms << db->statementsSent() - before;
        before = db->statementsSent();
        check(*db, kExpense, b, false);
        reversals << db->statementsSent() - before;
    }
    QVERIFY2(confirms.at(0) == confirms.at(2), qPrintable(QStringLiteral("confirm statements %1 / %2 / %3")
                                                              .arg(confirms.at(0))
                                                              .arg(confirms.at(1))
                                                              .arg(confirms.at(2))));
    QCOMPARE(reversals.at(0), reversals.at(2));
    // Each bill was un-confirmed before the next one was saved, so the movement rows must still
    // agree with fChange.
    QCOMPARE(ledgerFaults(*db), QStringList());
}

void TestCashDb::commandLine()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    QMap<QString, qint64> ids;
    QMap<QString, qint64> before;
    {
        auto db = scratch.connect();
        accountdb::initialize(*db, false);
        makeBase(*db);
        ids.insert(QStringLiteral("CasReceipt"),
                   save(*db, kReceipt,
                        cashBill(kReceipt, {{QStringLiteral("fCpID"), kCustomer},
                                            {QStringLiteral("fAmount"), 12},
                                            {QStringLiteral("fAccountID"), kCash}}))
                       .id);
        ids.insert(QStringLiteral("CasPayment"),
                   save(*db, kPayment,
                        cashBill(kPayment, {{QStringLiteral("fCpID"), kProvider},
                                            {QStringLiteral("fAmount"), 7},
                                            {QStringLiteral("fAccountID"), kCash}}))
                       .id);
        ids.insert(
            QStringLiteral("CasExpense"),
            save(*db, kExpense, cashBill(kExpense, {{QStringLiteral("fAccountID"), kCash}}, {{kCost1, 3.3}}))
                .id);
        ids.insert(QStringLiteral("CasRevenue"),
                   save(*db, kRevenue,
                        cashBill(kRevenue, {{QStringLiteral("fAccountID"), kCash}}, {{kIncome1, 4.4}}))
                       .id);
        before = figures(*db);
    }
    // ids is a QMap, so each round handles the kinds in key order. Every bill is confirmed, then
    // every bill un-confirmed.
    for (const QString& action : {QStringLiteral("confirm"), QStringLiteral("unconfirm")}) {
        for (auto it = ids.begin(); it != ids.end(); ++it) {
            // Each call is "bill <action> <uri> <kind> <id>"; a non-zero status fails the row with
            // the command's stderr.
            const CliRun r = runCli(
                {QStringLiteral("bill"), action, scratch.uriText(), it.key(), QString::number(it.value())});
            QVERIFY2(r.status == 0,
                     qPrintable(it.key() + QLatin1Char(' ') + action + QLatin1Char(' ') + r.err));
        }
        // A new connection after each round reads what the separate runs wrote.
        auto db = scratch.connect();
        // Six rows: one each for the receipt and the payment, and two each for the expense and the
        // revenue (item plus cash).
        QCOMPARE(count(*db, QStringLiteral("select count(*) from CasAccountIO")),
                 action == QLatin1String("confirm") ? 6 : 0);
        if (action == QLatin1String("confirm")) {
            // 1000 + 12 - 7 - 3.3 + 4.4
            QCOMPARE(cents(*db,
                           QStringLiteral("select fSBalance + fChange from CasAccount where fAccountID = ?"),
                           {kCash}),
                     1006.1);
        } else {
            // After the un-confirm round, every figure is back to the setup snapshot.
            QCOMPARE(figures(*db), before);
        }
    }
    // A refusal reaches the administrator as the system's message.
    const CliRun twice =
        runCli({QStringLiteral("bill"), QStringLiteral("unconfirm"), scratch.uriText(),
                QStringLiteral("CasRevenue"), QString::number(ids.value(QStringLiteral("CasRevenue")))});
    // The revenue is already unconfirmed, so a second un-confirm must fail with a non-zero status.
    QVERIFY(twice.status != 0);
    QVERIFY2(!twice.err.trimmed().isEmpty(), "no message for a refused un-confirm");
}

void TestCashDb::demoConsistent()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    // The demo data: every check below is about what initialization itself booked.
    accountdb::initialize(*db, true);
    for (const char* bill : {"CasReceipt", "CasPayment", "CasExpense", "CasRevenue"}) {
        // Each kind's master table is its bill name plus "Mas".
        const QString mas = QString::fromLatin1(bill) + QStringLiteral("Mas");
        // At least two confirmed and one unconfirmed bill per kind, so the booking check below
        // covers both states.
        QVERIFY2(count(*db, QStringLiteral("select count(*) from %1 where fCheckFlag = 1").arg(mas)) >= 2,
                 bill);
        QVERIFY2(count(*db, QStringLiteral("select count(*) from %1 where fCheckFlag = 0").arg(mas)) >= 1,
                 bill);
        // Confirmed bills are booked, unconfirmed ones not.
        QCOMPARE(
            count(*db,
                  QStringLiteral("select count(*) from %1 m where (m.fCheckFlag = 1) <> exists (select 1 "
                                 "from CasAccountIO io where io.fBillName = ? and io.fBillID = m.fID)")
                      .arg(mas),
                  {QString::fromLatin1(bill)}),
            0);
    }
    // The demo's movement rows must agree with each account's fChange.
    QCOMPARE(ledgerFaults(*db), QStringList());
    // The demo's money: the bank account took 12000 and paid 20000 + 6400.75
    // + 1830.25 + 25 and got 86.12.
    const int bank = db->scalar(QStringLiteral("select fID from BasAccount where fCode = '100201'")).toInt();
    // 12000 - 20000 - 6400.75 - 1830.25 - 25 + 86.12 = -16169.88.
    QCOMPARE(cents(*db, QStringLiteral("select fChange from CasAccount where fAccountID = ?"), {bank}),
             12000 - 20000 - 6400.75 - 1830.25 - 25 + 86.12);
}

// Runs the tests without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCashDb)
#include "tst_cashdb.moc"
