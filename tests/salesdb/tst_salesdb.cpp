// The database side of the sales order and contract on both backends:
// contract numbers, the contract copy, remembered pick lists, the rules that
// keep a contract or an order as later bills found it, delivered quantities,
// the reply, last sales prices and the line arithmetic.
#include "accountdb/AccountDb.h"
#include "accountdb/BillService.h"
#include "accountdb/Procedures.h"
#include "accountdb/SalesContracts.h"
#include "sales/SalesOps.h"
#include "tests/support/TestDb.h"

#include <QtTest>

using namespace sp;
using namespace sp::test;

namespace {

// The user that every save and check in these tests goes through; its last field is true, unlike
// the two users built in replyAndTechSpec.
const BillUser kClerk{1, QStringLiteral("Admin"), QStringLiteral("2024-03-10"), true};
const BillKind kContract{QStringLiteral("SalContract")};
const BillKind kOrder{QStringLiteral("SalOrder")};
constexpr int kCustomer01 = 21;   // customer type with notes "01"
constexpr int kCustomerNone = 22; // customer type without notes
constexpr int kReplier = 7;       // employee flagged "B"

// Two items, customer types with and without notes, the contract type box's
// dictionary (GC, the three-character PTH, and a type without a code) and a
// dictionary of another box that names "工程合同" with another code.
void makeBase(Database& db)
{
    // Unit 3 and store 1 are the ids contractBill writes on every line; items 1 and 2 are the only
    // items the tests use, both at tax rate 13.
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (3, '个')"));
    db.exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (1, '01', '成品仓')"));
    db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fUnitID, fStoreID, fTaxRate) values "
                           "(1, 'A1', '阀门', 3, 1, 13), (2, 'A2', '泵', 3, 1, 13)"));
    // Type 1 has notes "01" and type 2 has empty notes; the expected contract numbers show this
    // notes value as the customer segment, "-01-" for customer 21 and "-__-" for customer 22.
    db.exec(QStringLiteral("insert into BasCpType (fID, fCp, fCode, fName, fNotes) values "
                           "(1, 'C', '01', '批发客户', '01'), (2, 'C', '02', '重点客户', '')"));
    // Customer 23 shares type 1 with customer 21; replyAndTechSpec switches a contract to it to
    // see its name reach the tech-spec sheet.
    db.exec(
        QStringLiteral("insert into BasCp (fID, fCp, fCode, fName, fTypeID) values "
                       "(21, 'C', 'C001', '甲公司', 1), (22, 'C', 'C002', '乙公司', 2), (23, 'C', 'C003', "
                       "'丙公司', 1)"));
    // replyAndTechSpec shows employee 7 may set the contract reply and employee 8 may not; 8 is
    // also the operator on every bill built here.
    db.exec(
        QStringLiteral("insert into BasEmployee (fID, fCode, fName, fFlag) values (7, 'E07', '经理', 'B'), "
                       "(8, 'E08', '业务员', '')"));
    // Each pair is a dictionary box code with its (code, name) entries. The second box names the
    // same contract type with code XX, which the "first" number case shows is not used.
    for (const auto& [box, entries] : QList<std::pair<QString, QList<std::pair<QString, QString>>>>{
             {QStringLiteral("SC.dbcConType"),
              {{QStringLiteral("GC"), QStringLiteral("工程合同")},
               {QStringLiteral("PTH"), QStringLiteral("配套合同")},
               {QStringLiteral(""), QStringLiteral("经销合同")}}},
             {QStringLiteral("SC.dbcType"), {{QStringLiteral("XX"), QStringLiteral("工程合同")}}}}) {
        // fCode and fName both get the box code; the master id is generated by the database, so it
        // is read back by code instead of being assumed.
        db.exec(QStringLiteral("insert into BasDictMas (fCode, fName) values (?, ?)"), {box, box});
        const qint64 mas =
            db.scalar(QStringLiteral("select fID from BasDictMas where fCode = ?"), {box}).toLongLong();
        // Both fMasID and fDictMasID get the master id.
        for (const auto& [code, name] : entries)
            db.exec(QStringLiteral(
                        "insert into BasDictDet (fMasID, fDictMasID, fCode, fName) values (?, ?, ?, ?)"),
                    {mas, mas, code, name});
    }
}

// A stored contract row with only a number, as another program might leave it.
void storedNumber(Database& db, qint64 id, const QString& no, int customer = kCustomer01)
{
    // fNo is made from the id, so stored rows never share a bill number; every row gets the same
    // date and the given customer, and only fContractNo varies between the number cases.
    db.exec(QStringLiteral("insert into SalContractMas (fID, fNo, fDate, fCpID, fContractNo) values (?, ?, "
                           "'2024-03-01 09:00:00', ?, ?)"),
            {id, QStringLiteral("X%1").arg(id), customer, no});
}

// One bill line. The quantity defaults to 10 when a brace list gives two values, e.g. {1, 5} is
// item 1 at 5 for 10.
struct PriceLine {
    int item;
    double price;
    double qty = 10;
};

// Builds an unsaved contract with customer, operator 8, creator 1, the given number and the type
// name. Lines are numbered from 1 and carry fPrePrice with fAmount = price × qty, e.g. {1, 5}
// gives 50.
BillData contractBill(const QString& number, const QList<PriceLine>& lines, int customer = kCustomer01,
                      const QString& date = QStringLiteral("2024-03-10 09:00:00"))
{
    BillData b;
    b.header = {
        {QStringLiteral("fDate"), date},         {QStringLiteral("fCpID"), customer},
        {QStringLiteral("fOperatorID"), 8},      {QStringLiteral("fCreatorID"), 1},
        {QStringLiteral("fContractNo"), number}, {QStringLiteral("fConType"), QStringLiteral("工程合同")}};
    int seq = 0;
    for (const PriceLine& l : lines)
        b.lines << QVariantMap{
            {QStringLiteral("fSeq"), ++seq},  {QStringLiteral("fItemID"), l.item},
            {QStringLiteral("fUnitID"), 3},   {QStringLiteral("fStoreID"), 1},
            {QStringLiteral("fQty"), l.qty},  {QStringLiteral("fPrePrice"), l.price},
            {QStringLiteral("fTaxRate"), 13}, {QStringLiteral("fAmount"), l.price * l.qty}};
    return b;
}

// Builds an unsaved order whose lines carry the price in fPrice and no amount; an empty contractNo
// links the order to no contract.
BillData orderBill(const QList<PriceLine>& lines, int customer = kCustomer01, const QString& contractNo = {})
{
    BillData b;
    b.header = {{QStringLiteral("fDate"), QStringLiteral("2024-03-12 10:00:00")},
                {QStringLiteral("fCpID"), customer},
                {QStringLiteral("fOperatorID"), 8},
                {QStringLiteral("fContractNo"), contractNo}};
    int seq = 0;
    for (const PriceLine& l : lines)
        b.lines << QVariantMap{{QStringLiteral("fSeq"), ++seq},
                               {QStringLiteral("fItemID"), l.item},
                               {QStringLiteral("fQty"), l.qty},
                               {QStringLiteral("fPrice"), l.price},
                               {QStringLiteral("fTaxRate"), 13}};
    return b;
}

// What a save returns; the version must come back on the next write to the same bill, as the
// stale-reply refusal in replyAndTechSpec shows.
struct Saved {
    qint64 id = 0;
    qint64 version = 0;
    QString no;
};

// Saves through the sales contract path, not the generic bill service. twoUsersOneNumber shows the
// effect of made: a clashing number saved with made true moves to the next sequence, while with
// false it is refused.
Saved saveContract(Database& db, const BillData& b, bool made = false)
{
    const sales::ContractSave s = sales::saveContract(db, b, kClerk, made);
    return {s.saved.id, s.saved.version, s.saved.no};
}

// Orders go through the generic bill service and need no number.
Saved saveOrder(Database& db, const BillData& b)
{
    const SaveResult r = billservice::saveBill(db, kOrder, b, kClerk);
    return {r.id, r.version, r.no};
}

// Confirms or un-confirms at the bill's current version and stores the returned version back into
// bill, so consecutive calls chain. The procedure run after the change is the one the service
// names for this kind. If the call throws, bill.version is left as it was.
void check(Database& db, const BillKind& kind, Saved& bill, bool checked)
{
    bill.version =
        billservice::setChecked(db, kind, bill.id, bill.version, checked, kClerk, 1,
                                billservice::procedureAfterCheck(billservice::checkProcedureOf(kind)));
}

// Returns the BillError message, or an empty string when fn throws nothing, so an empty result
// means the action was allowed; any other exception is not caught here and fails the test.
QString refusal(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const BillError& e) {
        return e.message();
    }
    return {};
}

int count(Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toInt();
}

// Both contract tables go into one list, so a single compare shows that neither master nor detail
// rows were written.
QList<QVariantList> contractTables(Database& db)
{
    QList<QVariantList> out = db.rows(QStringLiteral("select * from SalContractMas order by fID"));
    out << db.rows(QStringLiteral("select * from SalContractDet order by fID, fSeq"));
    return out;
}

// Yields 0 when the customer has no last price for the item, which lastSalesPrices checks for
// customer 22.
double salLastPrice(Database& db, int item, int customer = kCustomer01)
{
    return db
        .scalar(QStringLiteral("select fPrice from BasItemPrice where fItemID = ? and fCpID = ? and "
                               "fType = 'SalLastPrice'"),
                {item, customer})
        .toDouble();
}

// The day every number test makes its number for; its year and month give the two date segments of
// the expected numbers.
const QDate kMarch2024(2024, 3, 10);

} // namespace

// Most _data slots give one row per backend. contractNumbers and contractInUse build case tables,
// and orderArithmetic has no backend column because it never opens a database.
class TestSalesDb : public QObject {
    Q_OBJECT
private slots:
    void contractNumbers_data();
    void contractNumbers();
    void numberRefusals_data() { addBackendColumn(), addBackendRows(); }
    void numberRefusals();
    void savedNumberKept_data() { addBackendColumn(), addBackendRows(); }
    void savedNumberKept();
    void twoUsersOneNumber_data() { addBackendColumn(), addBackendRows(); }
    void twoUsersOneNumber();
    void contractInUse_data();
    void contractInUse();
    void orderInUse_data() { addBackendColumn(), addBackendRows(); }
    void orderInUse();
    void copyWritesNothingUntilSaved_data() { addBackendColumn(), addBackendRows(); }
    void copyWritesNothingUntilSaved();
    void rememberOnce_data() { addBackendColumn(), addBackendRows(); }
    void rememberOnce();
    void deliveredAndIssued_data() { addBackendColumn(), addBackendRows(); }
    void deliveredAndIssued();
    void replyAndTechSpec_data() { addBackendColumn(), addBackendRows(); }
    void replyAndTechSpec();
    void lastSalesPrices_data() { addBackendColumn(), addBackendRows(); }
    void lastSalesPrices();
    void orderArithmetic_data();
    void orderArithmetic();
    void demoSales_data() { addBackendColumn(), addBackendRows(); }
    void demoSales();
};

// Each case gives the customer, the contract type name, the contract numbers already stored and
// the number expected. The numbers read ZX-<type code>-<customer type notes or
// __>-<year>-<month>-<sequence>-0. The sequence grows past three digits, e.g. with 999 stored the
// next is 1000.
void TestSalesDb::contractNumbers_data()
{
    addBackendColumn();
    QTest::addColumn<int>("customer");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("expected");
    const struct {
        const char* name;
        int customer;
        const char* type;
        QStringList stored;
        const char* expected;
    } cases[] = {
        // The type's code is the contract type box's, not the other box's "XX".
        {"first", kCustomer01, "工程合同", {}, "ZX-GC-01-24-03-001-0"},
        {"next", kCustomer01, "工程合同", {QStringLiteral("ZX-GC-01-24-03-001-0")}, "ZX-GC-01-24-03-002-0"},
        {"type without notes", kCustomerNone, "工程合同", {}, "ZX-GC-__-24-03-001-0"},
        {"three-character code",
         kCustomer01,
         "配套合同",
         {QStringLiteral("ZX-GC-01-24-03-004-0")},
         "ZX-PTH-01-24-03-001-0"},
        {"past 999",
         kCustomer01,
         "工程合同",
         {QStringLiteral("ZX-GC-01-24-03-999-0")},
         "ZX-GC-01-24-03-1000-0"},
        // "999" sorts after "1000" as text.
        {"numeric maximum",
         kCustomer01,
         "工程合同",
         {QStringLiteral("ZX-GC-01-24-03-999-0"), QStringLiteral("ZX-GC-01-24-03-1000-0")},
         "ZX-GC-01-24-03-1001-0"},
        // "__" is no wildcard: another customer type's numbers do not count.
        {"blank notes match no other type",
         kCustomerNone,
         "工程合同",
         {QStringLiteral("ZX-GC-01-24-03-005-0")},
         "ZX-GC-__-24-03-001-0"},
        {"other month",
         kCustomer01,
         "工程合同",
         {QStringLiteral("ZX-GC-01-24-04-007-0")},
         "ZX-GC-01-24-03-001-0"},
    };
    // Every case runs on every backend; row names read backend/case.
    for (const QString& b : backends())
        for (const auto& c : cases)
            QTest::newRow(qPrintable(b + QLatin1Char('/') + QLatin1String(c.name)))
                << b << c.customer << QString::fromUtf8(c.type) << c.stored
                << QString::fromLatin1(c.expected);
}

void TestSalesDb::contractNumbers()
{
    QFETCH(QString, backend);
    QFETCH(int, customer);
    QFETCH(QString, type);
    QFETCH(QStringList, stored);
    QFETCH(QString, expected);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    // Stored rows take ids 901 upward.
    qint64 id = 900;
    for (const QString& no : stored)
        storedNumber(*db, ++id, no);
    // Id 0 with no current number asks for a fresh number for a new contract.
    const std::optional<QString> made = sales::numberForType(*db, 0, {}, customer, type, kMarch2024);
    QVERIFY(made);
    QCOMPARE(*made, expected);
    // contractSequence parses the sequence segment back out; a positive value shows the made
    // number is well formed.
    QVERIFY2(sales::contractSequence(*made) > 0, qPrintable(*made));

    // Saved, the number is the last of its prefix and the next one follows.
    const Saved s = saveContract(*db, contractBill(*made, {{1, 5}}, customer), true);
    QVERIFY(s.id > 0);
    const std::optional<QString> then = sales::numberForType(*db, 0, {}, customer, type, kMarch2024);
    QCOMPARE(sales::contractSequence(*then), sales::contractSequence(*made) + 1);
}

// A type the number cannot be made for is refused with the reason, and a
// number whose sequence is no whole number is not saved.
void TestSalesDb::numberRefusals()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    // Type name paired with the expected refusal: a dictionary type whose code is empty, a name
    // not in the dictionary, and a blank name, which gets a different message.
    const QList<std::pair<QString, QString>> types{
        {QStringLiteral("经销合同"), QStringLiteral("合同类别没有编码，请在数据字典中设置")},
        {QStringLiteral("记忆的类别"), QStringLiteral("合同类别没有编码，请在数据字典中设置")},
        {QStringLiteral("  "), QStringLiteral("请先选择合同类别")},
    };
    for (const auto& [type, message] : types)
        QCOMPARE(refusal([&] { sales::numberForType(*db, 0, {}, kCustomer01, type, kMarch2024); }), message);

    const QList<QVariantList> before = contractTables(*db);
    // A non-digit sequence, an empty sequence, a string too short to be a number and an empty
    // number all get the same refusal on save; the table compare shows none was partly written.
    for (const char* bad : {"ZX-GC-01-24-03-0a1-0", "ZX-GC-01-24-03--0", "ZX", ""})
        QCOMPARE(refusal([&] {
                     saveContract(*db, contractBill(QString::fromLatin1(bad), {{1, 5}}));
                 }),
                 QStringLiteral("合同编号有错误,请重新输入!"));
    QCOMPARE(contractTables(*db), before);
}

// Closing the type box again does not remake a saved number that bills
// name; a contract without number, a new one, or one whose type changed and
// that nothing names gets one.
void TestSalesDb::savedNumberKept()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    const QString first = QStringLiteral("ZX-GC-01-24-03-001-0");
    const Saved c = saveContract(*db, contractBill(first, {{1, 5}}), true);

    // Same id, same saved number and same type: nullopt means the saved number is kept.
    QVERIFY(!sales::numberForType(*db, c.id, first, kCustomer01, QStringLiteral("工程合同"), kMarch2024));
    // A changed type remakes the number because nothing names it yet; PTH starts at 001 because no
    // PTH number is stored.
    QCOMPARE(*sales::numberForType(*db, c.id, first, kCustomer01, QStringLiteral("配套合同"), kMarch2024),
             QStringLiteral("ZX-PTH-01-24-03-001-0"));
    // Id 0 is a new contract, so the stored 001 counts and 002 comes next even though a current
    // number is passed.
    QCOMPARE(*sales::numberForType(*db, 0, first, kCustomer01, QStringLiteral("工程合同"), kMarch2024),
             QStringLiteral("ZX-GC-01-24-03-002-0"));
    // Once an order carries it, the number stays whatever the type.
    saveOrder(*db, orderBill({{1, 5}}, kCustomer01, first));
    QVERIFY(sales::contractNumberInUse(*db, first));
    QVERIFY(!sales::numberForType(*db, c.id, first, kCustomer01, QStringLiteral("配套合同"), kMarch2024));
}

// Two users make the same number: the first save keeps it, the second
// contract moves on to the next sequence and is told; a typed number that
// another contract has is refused.
void TestSalesDb::twoUsersOneNumber()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    // Two connections to the same scratch database stand for two users.
    auto a = scratch.connect();
    auto b = scratch.connect();
    accountdb::initialize(*a, false);
    makeBase(*a);
    const QString madeA =
        *sales::numberForType(*a, 0, {}, kCustomer01, QStringLiteral("工程合同"), kMarch2024);
    const QString madeB =
        *sales::numberForType(*b, 0, {}, kCustomer01, QStringLiteral("工程合同"), kMarch2024);
    // Both numbers are made before either save, so both see the same highest sequence.
    QCOMPARE(madeA, madeB);
    const sales::ContractSave sa = sales::saveContract(*a, contractBill(madeA, {{1, 5}}), kClerk, true);
    QCOMPARE(sa.number, madeA);
    QVERIFY(!sa.renumbered);
    // The second save, made true, finds its number taken and writes the next sequence instead; it
    // reports renumbered and the number actually stored, which the row read back confirms.
    const sales::ContractSave sb = sales::saveContract(*b, contractBill(madeB, {{2, 7}}), kClerk, true);
    QVERIFY(sb.renumbered);
    QCOMPARE(sb.number, QStringLiteral("ZX-GC-01-24-03-002-0"));
    QCOMPARE(b->scalar(QStringLiteral("select fContractNo from SalContractMas where fID = ?"), {sb.saved.id})
                 .toString(),
             sb.number);

    const int contracts = count(*a, QStringLiteral("select count(*) from SalContractMas"));
    // made false marks a typed number, which is refused instead of moved on; the unchanged count
    // shows no contract was added.
    QCOMPARE(refusal([&] {
                 saveContract(*b, contractBill(madeA, {{1, 1}}), false);
             }),
             QStringLiteral("合同编号不能重复,请重新输入!"));
    QCOMPARE(count(*a, QStringLiteral("select count(*) from SalContractMas")), contracts);
    // Saving a contract again under its own number is no clash.
    BillData again = contractBill(madeA, {{1, 6}});
    // Same id and current version: the contract's own row does not count as a clash, and the save
    // raises the version.
    again.id = sa.saved.id;
    again.version = sa.saved.version;
    QVERIFY(sales::saveContract(*a, again, kClerk, false).saved.version > sa.saved.version);
}

void TestSalesDb::contractInUse_data()
{
    addBackendColumn();
    // Each later statement is an insert with placeholders for fID, fNo and fContractNo. An empty
    // message means the action is allowed. A confirmed purchase order blocks only unconfirm, even
    // an unconfirmed delivery blocks unconfirm, a confirmed stock-out blocks both, and the
    // unconfirmed purchase order and stock-out block nothing.
    QTest::addColumn<QString>("later");     // the bill that carries the number: (fID, fNo, fContractNo)
    QTest::addColumn<QString>("unconfirm"); // what un-confirming the contract says
    QTest::addColumn<QString>("save");      // what saving an unconfirmed one says
    const struct {
        const char* name;
        const char* sql;
        const char* unconfirm;
        const char* save;
    } cases[] = {
        {"confirmed purchase order",
         "insert into PurOrderMas (fID, fNo, fContractNo, fCheckFlag) values (?, ?, ?, 1)",
         "相关联 采购订单 已经有审核,不能反审", ""},
        {"unconfirmed purchase order",
         "insert into PurOrderMas (fID, fNo, fContractNo, fCheckFlag) values (?, ?, ?, 0)", "", ""},
        {"delivery", "insert into SalOrderoutMas (fID, fNo, fContractNo, fCheckFlag) values (?, ?, ?, 0)",
         "请先删除相关联 发货单", ""},
        {"confirmed stock-out",
         "insert into InvStockoutMas (fID, fNo, fContractNo, fCheckFlag) values (?, ?, ?, 1)",
         "相关联 出库单 已经有审核,不能反审", "相关联 出库单 已经有审核,不能审核"},
        {"unconfirmed stock-out",
         "insert into InvStockoutMas (fID, fNo, fContractNo, fCheckFlag) values (?, ?, ?, 0)", "", ""},
    };
    // Every case runs on every backend.
    for (const QString& b : backends())
        for (const auto& c : cases)
            QTest::newRow(qPrintable(b + QLatin1Char('/') + QLatin1String(c.name)))
                << b << QString::fromLatin1(c.sql) << QString::fromUtf8(c.unconfirm)
                << QString::fromUtf8(c.save);
}

// What later bills carrying the contract number forbid, decided inside the
// un-confirm and save transactions: refused means unchanged.
void TestSalesDb::contractInUse()
{
    QFETCH(QString, backend);
    QFETCH(QString, later);
    QFETCH(QString, unconfirm);
    QFETCH(QString, save);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    const QString no = QStringLiteral("ZX-GC-01-24-03-001-0");
    const QString openNo = QStringLiteral("ZX-GC-01-24-03-002-0");
    // c is confirmed and tested for unconfirm, while open stays unconfirmed and is tested for a
    // later save. Each gets its own later bill: 5001 names c and 5002 names open.
    Saved c = saveContract(*db, contractBill(no, {{1, 5}}));
    Saved open = saveContract(*db, contractBill(openNo, {{1, 5}}));
    check(*db, kContract, c, true);
    db->exec(later, {5001, QStringLiteral("L1"), no});
    db->exec(later, {5002, QStringLiteral("L2"), openNo});

    // A refusal leaves the flag at 1, and an allowed unconfirm sets it to 0.
    QCOMPARE(refusal([&] { check(*db, kContract, c, false); }), unconfirm);
    QCOMPARE(
        db->scalar(QStringLiteral("select fCheckFlag from SalContractMas where fID = ?"), {c.id}).toInt(),
        unconfirm.isEmpty() ? 0 : 1);

    // Edits the unconfirmed contract to a line of item 2 at its current version; a refused save
    // must leave no item-2 line, an allowed one exactly one.
    BillData edit = contractBill(openNo, {{2, 9}});
    edit.id = open.id;
    edit.version = open.version;
    QCOMPARE(refusal([&] { saveContract(*db, edit); }), save);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from SalContractDet where fID = ? and fItemID = 2"),
                   {open.id}),
             save.isEmpty() ? 1 : 0);
}

// A confirmed delivery that draws lines on the order holds it, whichever
// order its header names; a closed order is not un-confirmed.
void TestSalesDb::orderInUse()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    // Two orders, each confirmed, for different items.
    Saved a = saveOrder(*db, orderBill({{1, 5}}));
    Saved b = saveOrder(*db, orderBill({{2, 6}}));
    check(*db, kOrder, a, true);
    check(*db, kOrder, b, true);
    db->exec(
        QStringLiteral("insert into SalOrderoutMas (fID, fNo, fSrcID, fCheckFlag) values (7001, 'D1', ?, 0)"),
        {b.id});
    db->exec(QStringLiteral(
                 "insert into SalOrderoutDet (fID, fSeq, fItemID, fQty, fSrcID, fSrcSeq, fSrcNo) values "
                 "(7001, 1, 2, 6, ?, 1, ?), (7001, 2, 1, 5, ?, 1, ?)"),
             {b.id, b.no, a.id, a.no});
    // Not confirmed yet: nothing holds the orders.
    check(*db, kOrder, a, false);
    check(*db, kOrder, a, true);
    // Confirming the delivery directly in the table makes every order its lines draw from refuse
    // unconfirm with the same message, and both stay confirmed.
    db->exec(QStringLiteral("update SalOrderoutMas set fCheckFlag = 1 where fID = 7001"));
    for (Saved* o : {&a, &b})
        QCOMPARE(refusal([&] { check(*db, kOrder, *o, false); }),
                 QStringLiteral("相关联 销售开单 已经审核,不能反审"));
    QCOMPARE(count(*db, QStringLiteral("select count(*) from SalOrderMas where fCheckFlag = 1")), 2);

    // A third order with no delivery, closed with finishBill after confirming. finishBill returns
    // the new version that check needs, and the close alone refuses unconfirm.
    Saved c = saveOrder(*db, orderBill({{1, 1}}));
    check(*db, kOrder, c, true);
    c.version = trade::finishBill(*db, kOrder, c.id, c.version, kClerk);
    QCOMPARE(refusal([&] { check(*db, kOrder, c, false); }), QStringLiteral("单据已经结单,不能反审"));
}

// The copy fills the unsaved contract and reads only; the save writes it
// under its own key and number. Two users copying the same contract at once
// get two contracts.
void TestSalesDb::copyWritesNothingUntilSaved()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    auto other = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    // Two lines, one at a fractional price and quantity 4, so the copy can be checked to keep
    // price and quantity exactly.
    BillData src = contractBill(QStringLiteral("ZX-GC-01-24-03-001-0"), {{1, 12.5, 4}, {2, 99.99, 1}});
    // Every clause field gets text holding single and doubled quotes, so the compares below show
    // quote characters come through the copy unchanged.
    const QStringList clauses{QStringLiteral("fItem1"),   QStringLiteral("fItem2"), QStringLiteral("fItem3"),
                              QStringLiteral("fItem4"),   QStringLiteral("fItem5"), QStringLiteral("fItem6"),
                              QStringLiteral("fItem7"),   QStringLiteral("fItem8"), QStringLiteral("fItem9"),
                              QStringLiteral("fItemA"),   QStringLiteral("fItemB"), QStringLiteral("fSPlace"),
                              QStringLiteral("fSDemand"), QStringLiteral("fType")};
    for (const QString& c : clauses)
        src.header.insert(c, QStringLiteral("条款 %1 的 'O''Neil' 文本").arg(c));
    src.header.insert(QStringLiteral("fPayDays"), 45);
    Saved source = saveContract(*db, src);
    check(*db, kContract, source, true);
    // Makes the source look used, with fully issued lines and a reply by employee 7, none of which
    // the copy may carry over.
    db->exec(QStringLiteral("update SalContractDet set fIOQty = fQty where fID = ?"), {source.id});
    db->exec(QStringLiteral("update SalContractMas set fFdbkFlag = 1, fFdbkDate = '2024-03-11', fFdbkID = 7 "
                            "where fID = ?"),
             {source.id});

    const QList<QVariantList> before = contractTables(*db);
    const QList<QVariantList> sourceRow =
        db->rows(QStringLiteral("select * from SalContractMas where fID = ?"), {source.id});
    // current stands for the unsaved contract in the window: its own date, customer, creator, an
    // empty fNo and the number already made for it.
    BillData current;
    current.header = {{QStringLiteral("fDate"), QStringLiteral("2024-03-20 08:00:00")},
                      {QStringLiteral("fCpID"), kCustomer01},
                      {QStringLiteral("fCreatorID"), 8},
                      {QStringLiteral("fNo"), QString()},
                      {QStringLiteral("fContractNo"), QStringLiteral("ZX-GC-01-24-03-002-0")}};
    const BillData copy = sales::copyContract(*db, source.id, current);
    // Cancelled: nothing was written.
    QCOMPARE(contractTables(*db), before);

    // Id 0 marks a new, unsaved contract. Number, date and creator come from current; clauses, pay
    // days and lines come from the source.
    QCOMPARE(copy.id, qint64(0));
    QCOMPARE(copy.header.value(QStringLiteral("fContractNo")).toString(),
             QStringLiteral("ZX-GC-01-24-03-002-0"));
    QCOMPARE(copy.header.value(QStringLiteral("fDate")).toString(), QStringLiteral("2024-03-20 08:00:00"));
    QCOMPARE(copy.header.value(QStringLiteral("fCreatorID")).toInt(), 8);
    for (const QString& c : clauses)
        QCOMPARE(copy.header.value(c).toString(), src.header.value(c).toString());
    QCOMPARE(copy.header.value(QStringLiteral("fPayDays")).toInt(), 45);
    // Confirmation, reply and close flags are reset to 0 and the reply date is null; below, the
    // issued quantity on each line is 0 too.
    for (const char* cleared : {"fCheckFlag", "fFdbkFlag", "fFdbkID", "fFinishFlag"})
        QCOMPARE(copy.header.value(QLatin1String(cleared)).toInt(), 0);
    QVERIFY(copy.header.value(QStringLiteral("fFdbkDate")).isNull());
    QCOMPARE(copy.lines.size(), qsizetype(2));
    QCOMPARE(copy.lines.at(0).value(QStringLiteral("fPrePrice")).toDouble(), 12.5);
    QCOMPARE(copy.lines.at(1).value(QStringLiteral("fPrePrice")).toDouble(), 99.99);
    QCOMPARE(copy.lines.at(0).value(QStringLiteral("fQty")).toDouble(), 4.0);
    for (const QVariantMap& l : copy.lines)
        QCOMPARE(l.value(QStringLiteral("fIOQty")).toDouble(), 0.0);

    // The copy needs a customer and a date.
    BillData noCustomer = current;
    noCustomer.header.remove(QStringLiteral("fCpID"));
    QCOMPARE(refusal([&] { sales::copyContract(*db, source.id, noCustomer); }),
             QStringLiteral("请先选择客户"));
    BillData noDate = current;
    noDate.header.insert(QStringLiteral("fDate"), QString());
    QCOMPARE(refusal([&] { sales::copyContract(*db, source.id, noDate); }), QStringLiteral("日期不能为空"));

    // Two users copy at once, each with the number their window made.
    const BillData copyOther = sales::copyContract(*other, source.id, current);
    const sales::ContractSave mine = sales::saveContract(*db, copy, kClerk, true);
    const sales::ContractSave theirs = sales::saveContract(*other, copyOther, kClerk, true);
    QVERIFY(mine.saved.id != theirs.saved.id);
    QVERIFY(mine.saved.no != theirs.saved.no);
    QCOMPARE(mine.number, QStringLiteral("ZX-GC-01-24-03-002-0"));
    QCOMPARE(theirs.number, QStringLiteral("ZX-GC-01-24-03-003-0"));
    // Both saved copies are unconfirmed, have zero issued quantities and hold the source's
    // clauses.
    for (const qint64 id : {mine.saved.id, theirs.saved.id}) {
        QCOMPARE(count(*db,
                       QStringLiteral("select count(*) from SalContractDet where fID = ? and fIOQty = 0"),
                       {id}),
                 2);
        QCOMPARE(
            db->scalar(QStringLiteral("select fItem9 from SalContractMas where fID = ? and fCheckFlag = 0"),
                       {id})
                .toString(),
            src.header.value(QStringLiteral("fItem9")).toString());
    }
    // The source is as it was.
    QCOMPARE(db->rows(QStringLiteral("select * from SalContractMas where fID = ?"), {source.id}), sourceRow);
    // The source still has both lines fully issued.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from SalContractDet where fID = ? and fIOQty > 0"),
                   {source.id}),
             2);
}

// "记忆" adds each text once: pressed twice, or by two users, and a quote is
// just a character of the text.
void TestSalesDb::rememberOnce()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto a = scratch.connect();
    auto b = scratch.connect();
    accountdb::initialize(*a, false);
    makeBase(*a);
    // Each entry is a box name, a label and a text. The blank text counts as nothing to add, so
    // the first call adds 2, and the same texts again, from either connection, add 0.
    const QList<sales::RememberedText> texts{
        {QStringLiteral("dbcType"), QStringLiteral("签订方式"), QStringLiteral("传真")},
        {QStringLiteral("dbcSite"), QStringLiteral("工    地"), QStringLiteral("O'Brien 工地")},
        {QStringLiteral("dbcConType"), QStringLiteral("类    别"), QStringLiteral("  ")},
    };
    QCOMPARE(sales::rememberTexts(*a, texts), 2);
    QCOMPARE(sales::rememberTexts(*a, texts), 0);
    QCOMPARE(sales::rememberTexts(*b, texts), 0);
    // The site box's dictionary master exists once, though it was asked for twice.
    QCOMPARE(count(*a, QStringLiteral("select count(*) from BasDictMas where fCode = 'SC.dbcSite'")), 1);
    QCOMPARE(sales::dictTexts(*a, QStringLiteral("dbcSite")), QStringList{QStringLiteral("O'Brien 工地")});
    // dbcType reads back the remembered text together with the entry makeBase put under
    // SC.dbcType, the same dictionary the site count finds under the SC. prefix.
    QCOMPARE(sales::dictTexts(*b, QStringLiteral("dbcType")),
             (QStringList{QStringLiteral("传真"), QStringLiteral("工程合同")}));
    // The three entries from makeBase; the blank text was not added.
    QCOMPARE(sales::dictTexts(*a, QStringLiteral("dbcConType")).size(), qsizetype(3));
}

// Delivered and issued quantities follow the delivery line's source line
// number, not its own; only confirmed bills count.
void TestSalesDb::deliveredAndIssued()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    const Saved c =
        saveContract(*db, contractBill(QStringLiteral("ZX-GC-01-24-03-001-0"), {{1, 5, 100}, {2, 8, 50}}));
    // Delivery lines in the other order than the contract's.
    db->exec(QStringLiteral("insert into SalOrderoutMas (fID, fNo, fCheckFlag) values (8001, 'D1', 1), "
                            "(8002, 'D2', 0)"));
    db->exec(QStringLiteral(
                 "insert into SalOrderoutDet (fID, fSeq, fItemID, fQty, fSrcID, fSrcSeq, fSrcNo) values "
                 "(8001, 1, 2, 20, ?, 2, ?), (8001, 2, 1, 30, ?, 1, ?), (8001, 3, 1, 5, ?, 1, ?), "
                 "(8002, 1, 1, 1000, ?, 1, ?)"),
             {c.id, c.no, c.id, c.no, c.id, c.no, c.id, c.no});
    db->exec(QStringLiteral(
        "insert into InvStockoutMas (fID, fNo, fCheckFlag) values (9001, 'O1', 1), (9002, 'O2', 0)"));
    db->exec(
        QStringLiteral("insert into InvStockoutDet (fID, fSeq, fItemID, fQty, fSrcID, fSrcSeq) values "
                       "(9001, 1, 1, 12, 8001, 2), (9001, 2, 2, 20, 8001, 1), (9002, 1, 1, 500, 8001, 2)"));
    // Keyed by contract line fSeq, each with its delivered and issued totals.
    const QHash<int, sales::LineQuantities> q = sales::contractQuantities(*db, c.id);
    QCOMPARE(q.size(), qsizetype(2));
    QCOMPARE(q.value(1).delivered, 35.0);
    QCOMPARE(q.value(1).issued, 12.0);
    QCOMPARE(q.value(2).delivered, 20.0);
    QCOMPARE(q.value(2).issued, 20.0);
}

// The reply is its own write at the version seen, for users with the reply
// flag; the tech-spec sheet takes the customer's name in the save.
void TestSalesDb::replyAndTechSpec()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    Saved c = saveContract(*db, contractBill(QStringLiteral("ZX-GC-01-24-03-001-0"), {{1, 5}}));
    // The two users differ only in employee id and name, so the refusal below comes from the
    // employee, not from the last field.
    const BillUser replier{kReplier, QStringLiteral("经理"), QStringLiteral("2024-03-10"), false};
    const BillUser clerk{8, QStringLiteral("业务员"), QStringLiteral("2024-03-10"), false};
    QCOMPARE(refusal([&] { sales::setContractReply(*db, c.id, c.version, true, clerk); }),
             QStringLiteral("没有合同回复权限"));
    // Returns the new version; the reply sets the flag, the replier's id and a non-empty date.
    const qint64 v = sales::setContractReply(*db, c.id, c.version, true, replier);
    const QList<QVariantList> r = db->rows(
        QStringLiteral("select fFdbkFlag, fFdbkID, fFdbkDate from SalContractMas where fID = ?"), {c.id});
    QCOMPARE(r.first().value(0).toInt(), 1);
    QCOMPARE(r.first().value(1).toInt(), kReplier);
    QVERIFY(!r.first().value(2).toString().isEmpty());
    // At the version before the reply: refused, as every stale write.
    QVERIFY(refusal([&] {
                sales::setContractReply(*db, c.id, c.version, false, replier);
            }).contains(QStringLiteral("其他用户修改")));
    // With the returned version, the reply can be cleared.
    sales::setContractReply(*db, c.id, v, false, replier);
    QCOMPARE(db->scalar(QStringLiteral("select fFdbkFlag from SalContractMas where fID = ?"), {c.id}).toInt(),
             0);

    // A tech-spec sheet keyed by the contract id, holding an old customer name.
    db->exec(QStringLiteral("insert into SpeTechMas (fID, fCpName) values (?, '旧名')"), {c.id});
    // Saving the contract with customer 23 copies that customer's name into the sheet within the
    // same save; the version is read fresh because the reply writes raised it.
    BillData edit = contractBill(QStringLiteral("ZX-GC-01-24-03-001-0"), {{1, 5}}, 23);
    edit.id = c.id;
    edit.version =
        db->scalar(QStringLiteral("select fVersion from SalContractMas where fID = ?"), {c.id}).toLongLong();
    saveContract(*db, edit);
    QCOMPARE(db->scalar(QStringLiteral("select fCpName from SpeTechMas where fID = ?"), {c.id}).toString(),
             QStringLiteral("丙公司"));
}

// Orders and contracts record the customer's last sales price; un-confirming
// in any order leaves the latest standing bill's price, and all of them the
// table as it was.
void TestSalesDb::lastSalesPrices()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    makeBase(*db);
    // A hand-entered price for item 1 and customer 21 that exists before any bill; the final
    // compare shows it returns with its id, price, date and memo.
    db->exec(QStringLiteral("insert into BasItemPrice (fItemID, fType, fCpID, fPrice, fDate, fMemo, fUnitID) "
                            "values (1, 'SalLastPrice', 21, 5.5, '2024-01-01 00:00:00', '手工', 3)"));
    const auto prices = [&] {
        return db->rows(
            QStringLiteral("select fID, fItemID, fCpID, fPrice, fDate, fMemo, fUnitID from BasItemPrice "
                           "where fType = 'SalLastPrice' order by fID"));
    };
    const QList<QVariantList> before = prices();
    // All for customer 21: o1 has item 1 at 8 and item 2 at 3, o2 has item 1 at 9, and the
    // contract has item 1 at 7 and item 2 at 4.
    Saved o1 = saveOrder(*db, orderBill({{1, 8}, {2, 3}}));
    Saved o2 = saveOrder(*db, orderBill({{1, 9}}));
    Saved c = saveContract(*db, contractBill(QStringLiteral("ZX-GC-01-24-03-001-0"), {{1, 7}, {2, 4}}));
    check(*db, kOrder, o1, true);
    QCOMPARE(salLastPrice(*db, 1), 8.0);
    QCOMPARE(salLastPrice(*db, 2), 3.0);
    // The last confirmation wins: item 1 goes to o2's 9, and item 2 to the contract's 4, even
    // though the contract's bill date is earlier than the orders'.
    check(*db, kContract, c, true);
    check(*db, kOrder, o2, true);
    QCOMPARE(salLastPrice(*db, 1), 9.0);
    QCOMPARE(salLastPrice(*db, 2), 4.0);
    QCOMPARE(salLastPrice(*db, 1, kCustomerNone), 0.0);
    // The remaining prices follow the latest still-confirmed bill, so removing o1 under o2 and the
    // contract changes nothing, and removing o2 falls back to the contract's 7.
    check(*db, kOrder, o1, false); // under two later bills: nothing shows
    QCOMPARE(salLastPrice(*db, 1), 9.0);
    check(*db, kOrder, o2, false); // the contract's price is the latest standing
    QCOMPARE(salLastPrice(*db, 1), 7.0);
    QCOMPARE(salLastPrice(*db, 2), 4.0);
    check(*db, kContract, c, false);
    QCOMPARE(prices(), before);
    // The log is empty again, so every entry written on confirm was removed on unconfirm.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from PurPriceLog")), 0);
}

void TestSalesDb::orderArithmetic_data()
{
    // Decimal values are given as strings, so rounding is checked on exact decimals.
    QTest::addColumn<QString>("bill");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("storedNT");
    QTest::addColumn<QString>("priceNT"); // empty: the stored net price stays
    QTest::addColumn<QString>("amount");
    // Order: net price compared at 2, stored to 4; amount to 6; halves to even.
    QTest::newRow("order exact net") << "SalOrder"
                                     << "11.3"
                                     << "3"
                                     << "13"
                                     << ""
                                     << "10"
                                     << "33.9";
    // The stored 10.004 rounds to 10.00 at two places, equal to the computed 10, so it is kept and
    // no net price is returned.
    QTest::newRow("order typed net within a cent stays") << "SalOrder"
                                                         << "11.3"
                                                         << "3"
                                                         << "13"
                                                         << "10.004"
                                                         << ""
                                                         << "33.9";
    // At rate 0 the net is 1.00005; to four places half-even gives 1.0000 because the digit before
    // the 5 is even.
    QTest::newRow("order net half down to even") << "SalOrder"
                                                 << "1.00005"
                                                 << "1"
                                                 << "0"
                                                 << ""
                                                 << "1"
                                                 << "1.00005";
    // 1.00015 rounds up to 1.0002 because the digit before the 5 is odd.
    QTest::newRow("order net half up to even") << "SalOrder"
                                               << "1.00015"
                                               << "1"
                                               << "0"
                                               << ""
                                               << "1.0002"
                                               << "1.00015";
    // Amount 2.0000005 to six places: the digit before the 5 is 0, even, so 2.000000; the stored
    // net 2 matches and stays.
    QTest::newRow("order amount half to even down") << "SalOrder"
                                                    << "2.0000005"
                                                    << "1"
                                                    << "0"
                                                    << "2"
                                                    << ""
                                                    << "2";
    // 2.0000015 to six places: the digit before the 5 is odd, so 2.000002.
    QTest::newRow("order amount half to even up") << "SalOrder"
                                                  << "2.0000015"
                                                  << "1"
                                                  << "0"
                                                  << "2"
                                                  << ""
                                                  << "2.000002";
    // Contract: amount to cents.
    QTest::newRow("contract amount half down") << "SalContract"
                                               << "0.125"
                                               << "1"
                                               << "13"
                                               << ""
                                               << "0.1106"
                                               << "0.12";
    // 0.135 rounds to 0.14 because 3 is odd, while 0.125 in the previous row gives 0.12 because 2
    // is even; the nets 0.135 / 1.13 and 0.125 / 1.13 give 0.1195 and 0.1106 at four places.
    QTest::newRow("contract amount half up") << "SalContract"
                                             << "0.135"
                                             << "1"
                                             << "13"
                                             << ""
                                             << "0.1195"
                                             << "0.14";
    // 1.2345678 × 3 = 3.7037034, 3.70 at cents; at rate 0 the net price is the price to four
    // places, 1.2346.
    QTest::newRow("contract amount of many") << "SalContract"
                                             << "1.2345678"
                                             << "3"
                                             << "0"
                                             << ""
                                             << "1.2346"
                                             << "3.7";
}

void TestSalesDb::orderArithmetic()
{
    QFETCH(QString, bill);
    QFETCH(QString, price);
    QFETCH(QString, qty);
    QFETCH(QString, rate);
    QFETCH(QString, storedNT);
    QFETCH(QString, priceNT);
    QFETCH(QString, amount);
    // Both line functions take the same arguments, so the row's bill picks one.
    const auto fn = bill == QLatin1String("SalOrder") ? sales::orderLine : sales::contractLine;
    // An empty storedNT becomes a null QVariant, meaning no net price is stored.
    const sales::LinePrices p = fn(QVariant(price), QVariant(qty), QVariant(rate),
                                   storedNT.isEmpty() ? QVariant() : QVariant(storedNT));
    // An empty expected priceNT means the function must return none, leaving the stored net price
    // as it is.
    if (priceNT.isEmpty())
        QVERIFY2(!p.priceNT, qPrintable(p.priceNT ? p.priceNT->toString() : QString()));
    else
        QVERIFY2(p.priceNT && *p.priceNT == Decimal::fromString(priceNT),
                 qPrintable(p.priceNT ? p.priceNT->toString() : QStringLiteral("(kept)")));
    QVERIFY2(p.amount == Decimal::fromString(amount), qPrintable(p.amount.toString()));

    // The net price typed on an order line gives the gross price back, unrounded.
    const std::optional<Decimal> gross =
        sales::orderGrossFromNet(QVariant("10"), QVariant("13"), QVariant("11.2"));
    QVERIFY(gross && *gross == Decimal::fromString(QStringLiteral("11.3")));
    QVERIFY(!sales::orderGrossFromNet(QVariant("10"), QVariant("13"), QVariant("11.304")));
    // Price 11.3 × qty 2 = 22.6 at rate 13 splits into 20 without tax and 2.6 tax, compared after
    // rounding to six places.
    const sales::LineTax t = sales::lineTax(QVariant("11.3"), QVariant("2"), QVariant("13"));
    QVERIFY2(t.amountNoTax.rounded(6) == Decimal(20), qPrintable(t.amountNoTax.toString()));
    QVERIFY2(t.tax.rounded(6) == Decimal::fromString(QStringLiteral("2.6")), qPrintable(t.tax.toString()));
}

// The demo's sales bills: numbered contracts with clauses, one a copy of
// another, orders carrying their numbers, confirmed ones with their prices
// recorded, one closed.
void TestSalesDb::demoSales()
{
    QFETCH(QString, backend);
    ScratchDb scratch(backend);
    auto db = scratch.connect();
    // The demo data, not makeBase, so every check below is on what the demo leaves.
    accountdb::initialize(*db, true);
    const QList<QVariantList> contracts = db->rows(
        QStringLiteral("select fID, fContractNo, fItem1, fCheckFlag from SalContractMas order by fID"));
    QVERIFY(contracts.size() >= 5);
    QSet<QString> numbers;
    // Every demo number has the ZX- prefix, the -0 ending and a sequence that parses, and clause
    // fItem1 is filled.
    for (const QVariantList& c : contracts) {
        const QString no = c.value(1).toString();
        QVERIFY2(no.startsWith(QStringLiteral("ZX-")) && no.endsWith(QStringLiteral("-0")) &&
                     sales::contractSequence(no) > 0,
                 qPrintable(no));
        QVERIFY(!c.value(2).toString().isEmpty());
        numbers << no;
    }
    // The set has as many entries as there are contracts, so no two demo contracts share a number.
    QCOMPARE(numbers.size(), contracts.size());
    QVERIFY(numbers.contains(QStringLiteral("ZX-GC-01-26-04-001-0")));
    QVERIFY(numbers.contains(QStringLiteral("ZX-PTH-__-26-04-001-0")));
    // The copy has the first contract's lines and prices.
    const auto linesOf = [&](const QVariant& id) {
        return db->rows(QStringLiteral("select fSeq, fItemID, fQty, fPrePrice, fAmount from SalContractDet "
                                       "where fID = ? order by fSeq"),
                        {id});
    };
    // The last contract by fID is the copy of the first, and their lines match column for column.
    QCOMPARE(linesOf(contracts.last().value(0)), linesOf(contracts.first().value(0)));
    // At least three orders carry a number that some contract has.
    QVERIFY(count(*db, QStringLiteral("select count(*) from SalOrderMas m where exists (select 1 from "
                                      "SalContractMas c where c.fContractNo = m.fContractNo)")) >= 3);
    QVERIFY(count(*db, QStringLiteral("select count(*) from SalOrderMas where fCheckFlag = 1")) >= 2);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from SalOrderMas where fFinishFlag = 1")), 1);
    // Confirmed demo bills left log entries tied to SalLastPrice rows through fPriceID.
    QVERIFY(count(*db, QStringLiteral(
                           "select count(*) from BasItemPrice p join PurPriceLog l on l.fPriceID = p.fID "
                           "where p.fType = 'SalLastPrice'")) > 0);
}

QTEST_GUILESS_MAIN(TestSalesDb)
#include "tst_salesdb.moc"
