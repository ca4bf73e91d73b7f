// The warehouse bills' line and header rules without a database.
#include "inventory/StockBillRules.h"
#include "inventory/WarehouseRules.h"

#include <QtTest>

using namespace sp;

// Checks the warehouse bills' rule functions with no database or window: line amounts, the
// storekeeper and issue/return refusals, a stocktaking line, unit conversion and bill-of-materials
// quantities. Each slot with a _data partner gets a table of named rows, and QtTest runs the body
// once per row, fetching the columns by name. The stocktaking test instead carries one CountLine
// through a chain of calls, so each expected string depends on the figures the step before left.
// QTEST_GUILESS_MAIN runs it all without a GUI application.
class TestStockRules : public QObject {
    Q_OBJECT
private slots:
    void lineAmount_data();
    void lineAmount();
    void storekeeper_data();
    void storekeeper();
    void stocktakingCount();
    void unitConversion_data();
    void unitConversion();
    void issueAndReturnRefusals_data();
    void issueAndReturnRefusals();
    void bomQuantity();
};

void TestStockRules::lineAmount_data()
{
    QTest::addColumn<QVariant>("qty");
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<double>("amount");
    // 3 × 1.2345678 is 3.7037034, which rounds to 3.703703 at six decimals.
    QTest::newRow("3 x 1.2345678") << QVariant(3.0) << QVariant(1.2345678) << 3.703703;
    // Halves go to the even neighbour, decided on the decimal value.
    QTest::newRow("half to even down") << QVariant(1.0) << QVariant(0.0000005) << 0.0;
    QTest::newRow("half to even up") << QVariant(1.0) << QVariant(0.0000015) << 0.000002;
    // -0.0000025 lies halfway between -0.000002 and -0.000003; the even neighbour is -0.000002, so
    // the sign does not change the rule.
    QTest::newRow("negative half") << QVariant(-1.0) << QVariant(0.0000025) << -0.000002;
    // 0.1 x 3 is 0.3 exactly, not the double 0.30000000000000004.
    QTest::newRow("binary neighbour") << QVariant(0.1) << QVariant(3.0) << 0.3;
    // The exact product is 1219326311.12635269, and six decimals round it up to 1219326311.126353.
    QTest::newRow("large") << QVariant(123456.789) << QVariant(9876.54321) << 1219326311.126353;
    // Text values, as a grid cell gives them, are read as numbers: 2.5 × 4 is 10.
    QTest::newRow("text from the grid")
        << QVariant(QStringLiteral("2.5")) << QVariant(QStringLiteral("4")) << 10.0;
    // A missing or unreadable quantity gives an amount of 0 rather than an error.
    QTest::newRow("no quantity") << QVariant() << QVariant(5.0) << 0.0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << QVariant(5.0) << 0.0;
}

void TestStockRules::lineAmount()
{
    QFETCH(QVariant, qty);
    QFETCH(QVariant, price);
    QFETCH(double, amount);
    QCOMPARE(inventory::lineAmount(qty, price), amount);
}

void TestStockRules::storekeeper_data()
{
    QTest::addColumn<QVariant>("operatorId");
    QTest::addColumn<bool>("refused");
    // A null value, 0 and empty text all count as missing; only a real employee id passes.
    QTest::newRow("none") << QVariant() << true;
    QTest::newRow("zero") << QVariant(0) << true;
    QTest::newRow("empty text") << QVariant(QString()) << true;
    QTest::newRow("an employee") << QVariant(101) << false;
}

void TestStockRules::storekeeper()
{
    QFETCH(QVariant, operatorId);
    QFETCH(bool, refused);
    // An empty message means the bill is accepted, so its presence alone decides the refusal.
    const QString msg = inventory::missingStorekeeper(operatorId);
    QCOMPARE(!msg.isEmpty(), refused);
    if (refused)
        QCOMPARE(msg, QStringLiteral("仓管员不能为空！"));
}

namespace {
// Joins the eight figures in field order, so one string checks the whole line after each step.
QString figures(const inventory::CountLine& l)
{
    return QStringList{l.accountQty.toString(), l.accountAmount.toString(), l.factQty.toString(),
                       l.factAmount.toString(), l.adjustQty.toString(),     l.adjustAmount.toString(),
                       l.priceCost.toString(),  l.amount.toString()}
        .join(QLatin1Char(' '));
}
} // namespace

// The count of a stock row of 10 worth 25, step by step: book, counted,
// cost, adjustment and amount after each.
void TestStockRules::stocktakingCount()
{
    inventory::CountLine l;
    inventory::bookFiguresRead(l, Decimal(10), Decimal(25));
    // Counted figures start as the book ones, so the adjustment is 0 and the cost is 25 / 10 =
    // 2.5.
    QCOMPARE(figures(l), QStringLiteral("10 25 10 25 0 0 2.5 25"));
    l.factQty = Decimal(8);
    inventory::countedQtyChanged(l);
    // A count of 8 gives an adjustment of 8 - 10 = -2; the counted value stays at 25, so the cost
    // becomes 25 / 8 = 3.125.
    QCOMPARE(figures(l), QStringLiteral("10 25 8 25 -2 0 3.125 25"));
    l.factAmount = Decimal(20);
    inventory::countedValueChanged(l);
    // A value of 20 gives a value adjustment of -5, and the cost returns to 20 / 8 = 2.5.
    QCOMPARE(figures(l), QStringLiteral("10 25 8 20 -2 -5 2.5 20"));
    // The cost to 5 decimals, halves to even, on the decimal value:
    // 10 / 3 is 3.33333 and its amount 9.99999.
    l.factQty = Decimal(3);
    l.factAmount = Decimal(10);
    inventory::countedValueChanged(l);
    QCOMPARE(l.priceCost.toString(), QStringLiteral("3.33333"));
    QCOMPARE(l.amount.toString(), QStringLiteral("9.99999"));
    l.factQty = Decimal(2);
    l.factAmount = Decimal::fromString(u"0.00003");
    inventory::countedValueChanged(l);
    QCOMPARE(l.priceCost.toString(), QStringLiteral("0.00002")); // 0.000015
    l.factAmount = Decimal::fromString(u"0.00005");
    inventory::countedValueChanged(l);
    // 0.000025 lies halfway between 0.00002 and 0.00003 and goes down to the even 0.00002.
    QCOMPARE(l.priceCost.toString(), QStringLiteral("0.00002")); // 0.000025
    // Counted at nothing: no value, whatever was typed.
    l.factQty = Decimal();
    inventory::countedQtyChanged(l);
    // A zero count clears the counted value and the amount, giving adjustments of -10 and -25, but
    // the cost keeps its last figure.
    QCOMPARE(figures(l), QStringLiteral("10 25 0 0 -10 -25 0.00002 0"));
    l.factAmount = Decimal(7);
    inventory::countedValueChanged(l);
    // A value typed against a zero count is set back to 0.
    QCOMPARE(l.factAmount.toString(), QStringLiteral("0"));
    // No stock: all 0.
    inventory::bookFiguresRead(l, Decimal(), Decimal());
    // Only the first six figures, book, counted and adjustment, are checked here, not the cost or
    // the amount.
    QCOMPARE(figures(l).section(QLatin1Char(' '), 0, 5), QStringLiteral("0 0 0 0 0 0"));
}

void TestStockRules::unitConversion_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("t");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("price");
    // 24 pieces at 1 each; a case (unit 1) holds x pieces, a pack (unit 2) t.
    QTest::newRow("pieces to cases") << 3 << 1 << "12"
                                     << "6"
                                     << "2"
                                     << "12";
    // 24 cases of 12 are 288 pieces, and a price of 1 per case is 1 / 12 per piece, shown to ten
    // decimals.
    QTest::newRow("cases to pieces") << 1 << 3 << "12"
                                     << "6"
                                     << "288"
                                     << "0.0833333333";
    QTest::newRow("pieces to packs") << 3 << 2 << "12"
                                     << "6"
                                     << "4"
                                     << "6";
    QTest::newRow("packs to pieces") << 2 << 3 << "12"
                                     << "6"
                                     << "144"
                                     << "0.1666666667";
    // 24 cases hold 288 pieces, which fill 48 packs of 6; the price per pack is 1 × 6 / 12 = 0.5.
    QTest::newRow("cases to packs") << 1 << 2 << "12"
                                    << "6"
                                    << "48"
                                    << "0.5";
    QTest::newRow("packs to cases") << 2 << 1 << "12"
                                    << "6"
                                    << "12"
                                    << "2";
    // Two units that are neither a case nor a pack are treated as one size, so quantity and price
    // stay as they are.
    QTest::newRow("one base unit to another") << 3 << 5 << "12"
                                              << "6"
                                              << "24"
                                              << "1";
    // A size of 0 changes nothing (the price is not set to 0).
    QTest::newRow("case of size 0") << 3 << 1 << "0"
                                    << "6"
                                    << "24"
                                    << "1";
    QTest::newRow("pack of size 0") << 1 << 2 << "12"
                                    << "0"
                                    << "24"
                                    << "1";
    // No unit before (an item just chosen): nothing to convert.
    QTest::newRow("no unit before") << 0 << 1 << "12"
                                    << "6"
                                    << "24"
                                    << "1";
}

void TestStockRules::unitConversion()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, x);
    QFETCH(QString, t);
    QFETCH(QString, qty);
    QFETCH(QString, price);
    // Every row starts from 24 in unit from at a price of 1, with the case and pack sizes read
    // from text.
    const inventory::QtyPrice r = inventory::convertUnit({Decimal(24), Decimal(1)}, from, to,
                                                         Decimal::fromString(x), Decimal::fromString(t));
    QCOMPARE(r.qty.toString(), qty);
    QCOMPARE(r.price.toString(), price);
}

void TestStockRules::issueAndReturnRefusals_data()
{
    QTest::addColumn<bool>("back");
    QTest::addColumn<QVariant>("dept");
    QTest::addColumn<QVariant>("keeper");
    QTest::addColumn<QVariant>("person");
    QTest::addColumn<QString>("refusal");
    // In the order the bill asks: the department first, the taker last.
    QTest::newRow("issue, nothing") << false << QVariant() << QVariant() << QVariant() << "领料部门不能为空";
    QTest::newRow("return, nothing") << true << QVariant() << QVariant() << QVariant() << "退料部门不能为空";
    // A storekeeper of 0 counts as missing, as in the storekeeper rows.
    QTest::newRow("no storekeeper") << false << QVariant(1) << QVariant(0) << QVariant()
                                    << "仓管员不能为空！";
    QTest::newRow("issue, no taker") << false << QVariant(1) << QVariant(2) << QVariant()
                                     << "领料人不能为空！";
    QTest::newRow("return, no returner")
        << true << QVariant(1) << QVariant(2) << QVariant(0) << "退料人不能为空！";
    // An empty string means every field is filled and nothing is refused.
    QTest::newRow("complete") << true << QVariant(1) << QVariant(2) << QVariant(3) << "";
}

void TestStockRules::issueAndReturnRefusals()
{
    QFETCH(bool, back);
    QFETCH(QVariant, dept);
    QFETCH(QVariant, keeper);
    QFETCH(QVariant, person);
    QFETCH(QString, refusal);
    QCOMPARE(inventory::itemBillRefusal(back, dept, keeper, person), refusal);
}

void TestStockRules::bomQuantity()
{
    // The line quantity is the standard times the batch: 2 × 10 is 20.
    QCOMPARE(inventory::bomLineQuantity(Decimal(2), Decimal(10)).toString(), QStringLiteral("20"));
    QCOMPARE(inventory::bomLineQuantity(Decimal::fromString(u"0.5"), Decimal(10)).toString(),
             QStringLiteral("5"));
    // Batch 0: the standard itself, not nothing.
    QCOMPARE(inventory::bomLineQuantity(Decimal::fromString(u"0.5"), Decimal()).toString(),
             QStringLiteral("0.5"));
    // 0.0000025 to 6 decimals: the half to the even neighbour.
    QCOMPARE(inventory::bomLineQuantity(Decimal::fromString(u"0.0000005"), Decimal(5)).toString(),
             QStringLiteral("0.000002"));
}

QTEST_GUILESS_MAIN(TestStockRules)
#include "tst_stockrules.moc"
