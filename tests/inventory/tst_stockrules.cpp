// The warehouse bills' line and header rules without a database.
#include "inventory/StockBillRules.h"

#include <QtTest>

using namespace sp;

class TestStockRules : public QObject {
    Q_OBJECT
private slots:
    void lineAmount_data();
    void lineAmount();
    void storekeeper_data();
    void storekeeper();
};

void TestStockRules::lineAmount_data()
{
    QTest::addColumn<QVariant>("qty");
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<double>("amount");
    QTest::newRow("3 x 1.2345678") << QVariant(3.0) << QVariant(1.2345678) << 3.703703;
    // Halves go to the even neighbour, decided on the decimal value.
    QTest::newRow("half to even down") << QVariant(1.0) << QVariant(0.0000005) << 0.0;
    QTest::newRow("half to even up") << QVariant(1.0) << QVariant(0.0000015) << 0.000002;
    QTest::newRow("negative half") << QVariant(-1.0) << QVariant(0.0000025) << -0.000002;
    // 0.1 x 3 is 0.3 exactly, not the double 0.30000000000000004.
    QTest::newRow("binary neighbour") << QVariant(0.1) << QVariant(3.0) << 0.3;
    QTest::newRow("large") << QVariant(123456.789) << QVariant(9876.54321) << 1219326311.126353;
    QTest::newRow("text from the grid")
        << QVariant(QStringLiteral("2.5")) << QVariant(QStringLiteral("4")) << 10.0;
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
    QTest::newRow("none") << QVariant() << true;
    QTest::newRow("zero") << QVariant(0) << true;
    QTest::newRow("empty text") << QVariant(QString()) << true;
    QTest::newRow("an employee") << QVariant(101) << false;
}

void TestStockRules::storekeeper()
{
    QFETCH(QVariant, operatorId);
    QFETCH(bool, refused);
    const QString msg = inventory::missingStorekeeper(operatorId);
    QCOMPARE(!msg.isEmpty(), refused);
    if (refused)
        QCOMPARE(msg, QStringLiteral("仓管员不能为空！"));
}

QTEST_GUILESS_MAIN(TestStockRules)
#include "tst_stockrules.moc"
