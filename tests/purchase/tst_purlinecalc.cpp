// The purchase line arithmetic on exact decimals, without a screen.
#include "purchase/PurLineCalc.h"

#include <QtTest>

using namespace sp;
using namespace sp::purchase;

namespace {

// Builds a test value from text by way of a double, so every row reaches the calculation as a
// binary double and not as typed digits; a null pointer gives an invalid QVariant, which stands
// for an empty cell.
QVariant num(const char* text)
{
    return text ? QVariant(QString::fromLatin1(text).toDouble()) : QVariant();
}

} // namespace

// Each slot named with _data fills a table, and its partner slot runs once per row, reading the
// cells with QFETCH.
class TestPurLineCalc : public QObject {
    Q_OBJECT
private slots:
    void orderLine_data();
    void orderLine();
    void contractLine_data();
    void contractLine();
    void lineTaxes();
    void batchQuantity_data();
    void batchQuantity();
    void impossibleTaxRate();
};

// price, quantity, rate, stored net price -> net price written ("" = kept), amount
void TestPurLineCalc::orderLine_data()
{
    // The stored column is the net price already on the line. An expected priceNT of "" means the
    // result carries no net price (see the comparison in orderLine).
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<QVariant>("qty");
    QTest::addColumn<QVariant>("rate");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("priceNT");
    QTest::addColumn<QString>("amount");
    // 11.3 / 1.13 = 10 exactly, and the amount is 11.3 × 3 = 33.9.
    QTest::newRow("11.3 at 13 % is 10") << num("11.3") << num("3") << num("13") << QVariant() << "10"
                                        << "33.9";
    // A stored 0 differs from the computed 10, so the 10 is written; the amount is 11.7 × 7 =
    // 81.9.
    QTest::newRow("11.7 at 17 % is 10") << num("11.7") << num("7") << num("17") << num("0") << "10"
                                        << "81.9";
    // 10 / 1.13 = 8.849557522123..., and the row expects it to ten places, not to cents; the
    // amount stays the gross 10.
    QTest::newRow("net price not rounded")
        << num("10") << num("1") << num("13") << QVariant() << "8.8495575221"
        << "10";
    // The computed 10 and the stored 10.004 agree at two places, so the stored value stands and no
    // net price is returned.
    QTest::newRow("agreeing to the cent: kept") << num("11.3") << num("1") << num("13") << num("10.004") << ""
                                                << "11.3";
    QTest::newRow("no tax") << num("4.56") << num("2") << num("0") << QVariant() << "4.56"
                            << "9.12";
    // The amount 0.125 is exactly half a cent and goes to the even 0.12; the net price
    // 0.1106194690 at ten places prints without its trailing zero.
    QTest::newRow("half cent down to even")
        << num("0.125") << num("1") << num("13") << QVariant() << "0.110619469"
        << "0.12";
    // 0.135 lies halfway between 0.13 and 0.14, and 4 is the even digit.
    QTest::newRow("half cent up to even") << num("0.135") << num("1") << num("0") << QVariant() << "0.135"
                                          << "0.14";
    // 2.675 is 2.67499999... as a binary double; the stored decimal is 2.675.
    QTest::newRow("decimal not binary half") << num("2.675") << num("1") << num("0") << QVariant() << "2.675"
                                             << "2.68";
    // 1.005 goes to the even 1.00, which prints as "1".
    QTest::newRow("1.005 to even") << num("1.005") << num("1") << num("0") << QVariant() << "1.005"
                                   << "1";
    // The product is 0.05 × 0.5 = 0.025, half a cent, so the even 0.02 is chosen.
    QTest::newRow("product half to even") << num("0.05") << num("0.5") << num("0") << QVariant() << "0.05"
                                          << "0.02";
    // With every input empty, no net price is written and the amount is 0, not empty.
    QTest::newRow("empty line") << QVariant() << QVariant() << QVariant() << QVariant() << ""
                                << "0";
}

void TestPurLineCalc::orderLine()
{
    QFETCH(QVariant, price);
    QFETCH(QVariant, qty);
    QFETCH(QVariant, rate);
    QFETCH(QVariant, stored);
    QFETCH(QString, priceNT);
    QFETCH(QString, amount);
    // The net price in the result is optional: it is empty when nothing is to be written.
    const LinePrices p = purchase::orderLine(price, qty, rate, stored);
    // An empty net price becomes a null QString, so it compares equal to the row's "".
    QCOMPARE(p.priceNT ? p.priceNT->toString() : QString(), priceNT);
    QCOMPARE(p.amount.toString(), amount);
}

void TestPurLineCalc::contractLine_data()
{
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<QVariant>("qty");
    QTest::addColumn<QVariant>("rate");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("priceNT");
    QTest::addColumn<QString>("amount");
    // Contract prices keep six places: 1.234567 × 3 = 3.703701 with no rounding to cents, while
    // the net price 1.09253... is cut to the four places 1.0925.
    QTest::newRow("six decimals kept") << num("1.234567") << num("3") << num("13") << QVariant() << "1.0925"
                                       << "3.703701";
    // 11.3 × 2.5 = 28.25; the net price 11.3 / 1.13 = 10 exactly.
    QTest::newRow("11.3 at 13 % is 10") << num("11.3") << num("2.5") << num("13") << QVariant() << "10"
                                        << "28.25";
    QTest::newRow("net price to 4 places") << num("10") << num("1") << num("13") << QVariant() << "8.8496"
                                           << "10";
    // At six places, 0.0000005 lies halfway between 0 and 0.000001 and goes to the even 0; for
    // these tiny prices the row expects no net price.
    QTest::newRow("seventh place half down to even")
        << num("0.0000005") << num("1") << num("0") << QVariant() << ""
        << "0";
    QTest::newRow("seventh place half up to even")
        << num("0.0000015") << num("1") << num("0") << QVariant() << ""
        << "0.000002";
    // The computed 10 and the stored 9.999 both give 10.00 at cents, so the stored value stands;
    // the amount is 11.3 × 4 = 45.2.
    QTest::newRow("agreeing to the cent: kept") << num("11.3") << num("4") << num("13") << num("9.999") << ""
                                                << "45.2";
}

void TestPurLineCalc::contractLine()
{
    QFETCH(QVariant, price);
    QFETCH(QVariant, qty);
    QFETCH(QVariant, rate);
    QFETCH(QVariant, stored);
    QFETCH(QString, priceNT);
    QFETCH(QString, amount);
    const LinePrices p = purchase::contractLine(price, qty, rate, stored);
    QCOMPARE(p.priceNT ? p.priceNT->toString() : QString(), priceNT);
    QCOMPARE(p.amount.toString(), amount);
}

void TestPurLineCalc::lineTaxes()
{
    // Takes the tax out of a gross amount: 113 / 1.13 = 100 net, and 113 − 100 = 13 tax.
    LineTax t = orderLineTax(num("113"), num("13"));
    QCOMPARE(t.amountNoTax.toString(), QStringLiteral("100"));
    QCOMPARE(t.tax.toString(), QStringLiteral("13"));
    // Works from price, quantity and rate: 11.3 × 2 = 22.6 gross, 20 net, 2.6 tax.
    t = contractLineTax(num("11.3"), num("2"), num("13"));
    QCOMPARE(t.amountNoTax.toString(), QStringLiteral("20"));
    QCOMPARE(t.tax.toString(), QStringLiteral("2.6"));
    // The invalid entry is skipped, and the sum is exact at 0.300001, where adding binary doubles
    // would leave 0.1 + 0.2 off in the last bits.
    QCOMPARE(sumAmounts({num("0.1"), num("0.2"), QVariant(), num("0.000001")}).toString(),
             QStringLiteral("0.300001"));
}

// quantity, batch the quantity stands for, new batch -> new quantity
void TestPurLineCalc::batchQuantity_data()
{
    // applied is the batch the quantity already stands for, and "0" means none; expected is
    // compared after rounding to ten places.
    QTest::addColumn<QVariant>("qty");
    QTest::addColumn<QString>("applied");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("expected");
    // With no batch applied yet, 2 counts as the per-unit quantity: 2 × 5 = 10.
    QTest::newRow("first batch") << num("2") << "0"
                                 << "5"
                                 << "10";
    QTest::newRow("same batch again: unchanged") << num("10") << "5"
                                                 << "5"
                                                 << "10";
    // The quantity goes back to one unit, 10 / 5 = 2, and then to the new batch, 2 × 8 = 16.
    QTest::newRow("new batch from the per-unit quantity") << num("10") << "5"
                                                          << "8"
                                                          << "16";
    // A batch of 0 or less leaves the quantity as it is.
    QTest::newRow("batch cleared: line kept") << num("10") << "5"
                                              << "0"
                                              << "10";
    QTest::newRow("negative batch: line kept") << num("10") << "5"
                                               << "-2"
                                               << "10";
    // 1 / 3 × 7 = 2.333..., which is only compared at ten places.
    QTest::newRow("thirds exact to ten places") << num("1") << "3"
                                                << "7"
                                                << "2.3333333333";
    // 2.3333333333 / 7 × 3 = 0.99999999998..., which is 1.0000000000 at ten places and prints as
    // "1".
    QTest::newRow("back to the first batch") << num("2.3333333333") << "7"
                                             << "3"
                                             << "1";
}

void TestPurLineCalc::batchQuantity()
{
    QFETCH(QVariant, qty);
    QFETCH(QString, applied);
    QFETCH(QString, batch);
    QFETCH(QString, expected);
    // The batches are built as decimals from text; only the quantity comes in as a QVariant.
    QCOMPARE(purchase::batchQuantity(qty, Decimal::fromString(applied), Decimal::fromString(batch))
                 .rounded(10)
                 .toString(),
             expected);
}

// A rate of -100 % or below has no net price: nothing is divided by zero.
void TestPurLineCalc::impossibleTaxRate()
{
    // The factor is 1 + rate / 100. It is empty when that is zero or below, as at −100 % and −150
    // %, and present at −50 %.
    QVERIFY(!taxFactor(Decimal(-100)));
    QVERIFY(!taxFactor(Decimal(-150)));
    QVERIFY(taxFactor(Decimal(-50)));
    // With no factor there is no net price, but the gross amount 11.3 × 2 = 22.6 is still
    // computed.
    const LinePrices p = purchase::orderLine(num("11.3"), num("2"), num("-100"), QVariant());
    QVERIFY(!p.priceNT);
    QCOMPARE(p.amount.toString(), QStringLiteral("22.6"));
    // At a rate of −100 % the tax taken from the amount is 0.
    QCOMPARE(orderLineTax(num("10"), num("-100")).tax.toString(), QStringLiteral("0"));
}

// No QApplication is created, since this test uses no widgets.
QTEST_APPLESS_MAIN(TestPurLineCalc)
#include "tst_purlinecalc.moc"
