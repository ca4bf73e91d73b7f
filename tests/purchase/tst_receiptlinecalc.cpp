// The receipt's and the inspection report's line arithmetic on exact
// decimals: net price to 4 places, amounts to cents, halves to even.
#include "purchase/ReceiptLineCalc.h"

#include <QtTest>

namespace sp {
// Failure messages show a decimal as its digits.
inline char* toString(const Decimal& d)
{
    // QTest frees the returned buffer after it prints a QCOMPARE failure, so the text is copied
    // with qstrdup.
    return qstrdup(d.toString().toLatin1().constData());
}
} // namespace sp

using namespace sp;
using namespace sp::purchase;

namespace {
// Unlike a double, the text keeps the exact digits on their way to the calculation; a null pointer
// gives an empty value.
QVariant d(const char* text)
{
    return text ? QVariant(QString::fromLatin1(text)) : QVariant();
}
Decimal dec(const char* text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}
} // namespace

class TestReceiptLineCalc : public QObject {
    Q_OBJECT
private slots:
    void receiptLine_data();
    void receiptLine();
    void calculated();
    void inspection();
};

void TestReceiptLineCalc::receiptLine_data()
{
    // op chooses the recalculation applied at the top of receiptLine. in holds seven cells, and an
    // empty cell means no value.
    QTest::addColumn<int>("op");          // 0 quantity/price/rate, 1 net price, 2 tax
    QTest::addColumn<QStringList>("in");  // qty, price, priceNT, rate, amount, amountNT, tax
    QTest::addColumn<QStringList>("out"); // price, priceNT, amount, amountNT, tax
    // Net price 11.3 / 1.13 = 10, amount 33.9, net amount 30, and tax 33.9 − 30 = 3.9.
    QTest::newRow("11.3 at 13% x 3") << 0 << QStringList{"3", "11.3", "", "13", "", "", ""}
                                     << QStringList{"11.3", "10", "33.9", "30", "3.9"};
    // With a tax of 4 typed in, the amount is rebuilt as net plus tax: 30 + 4 = 34.
    QTest::newRow("tax 4 on a net 30") << 2 << QStringList{"3", "11.3", "10", "13", "33.9", "30", "4"}
                                       << QStringList{"11.3", "10", "34", "30", "4"};
    // The computed 10 and the stored 10.00004 agree at four places, so the stored net price stays.
    QTest::newRow("a net price equal at 4 places stays")
        << 0 << QStringList{"3", "11.3", "10.00004", "13", "", "", ""}
        << QStringList{"11.3", "10.00004", "33.9", "30", "3.9"};
    // Typing a net price rebuilds the price: 10.0001 × 1.13 = 11.300113, which is 11.3001 at four
    // places.
    QTest::newRow("net price typed sets the price")
        << 1 << QStringList{"3", "11.3", "10.0001", "13", "", "", ""}
        << QStringList{"11.3001", "10.0001", "33.9", "30", "3.9"};
    QTest::newRow("half a cent to even") << 0 << QStringList{"1", "0.125", "", "0", "", "", ""}
                                         << QStringList{"0.125", "0.125", "0.12", "0.12", "0"};
    // 1 / 1.17 = 0.85470... gives 0.8547. The net amount 5.98 is at cents, and the tax 1.02 is
    // what is left of the amount 7.
    QTest::newRow("net price to 4 places") << 0 << QStringList{"7", "1", "", "17", "", "", ""}
                                           << QStringList{"1", "0.8547", "7", "5.98", "1.02"};
    // Since no net price can be derived at −100 %, every given value comes back unchanged.
    QTest::newRow("a rate of -100% changes nothing")
        << 0 << QStringList{"2", "5", "1", "-100", "9", "8", "1"} << QStringList{"5", "1", "9", "8", "1"};
}

void TestReceiptLineCalc::receiptLine()
{
    QFETCH(int, op);
    QFETCH(QStringList, in);
    QFETCH(QStringList, out);
    auto v = [&](int i) { return in.at(i).isEmpty() ? QVariant() : QVariant(in.at(i)); };
    ReceiptLine l = ReceiptLine::fromValues(v(0), v(1), v(2), v(3), v(4), v(5), v(6));
    // op 1 recalculates from the net price, op 2 from the tax, and anything else from quantity,
    // price and rate.
    l = op == 1 ? receiptOnNetPrice(l) : op == 2 ? receiptOnTax(l) : receiptOnPrice(l);
    const Decimal got[] = {l.price, l.priceNT, l.amount, l.amountNT, l.tax};
    const char* names[] = {"price", "priceNT", "amount", "amountNT", "tax"};
    // The comparison is by decimal value, so an expected "10" matches a result held with more
    // digits, such as 10.00.
    for (int i = 0; i < 5; ++i)
        QVERIFY2(got[i] == Decimal::fromString(out.at(i)),
                 qPrintable(QStringLiteral("%1: %2, expected %3")
                                .arg(QLatin1String(names[i]), got[i].toString(), out.at(i))));
}

void TestReceiptLineCalc::calculated()
{
    // The tax is the gross less the net: 33.9 − 30 = 3.9.
    QCOMPARE(receiptTax(d("33.9"), d("13")), dec("3.9"));
    QCOMPARE(receiptTax(d("10"), d("17")), dec("1.45")); // 1.452991... to cents
    // At −100 % the tax is the default Decimal.
    QCOMPARE(receiptTax(d("10"), d("-100")), Decimal());
    // 95 % of 11.3 is 10.735, kept beyond cents; a missing percentage gives the default Decimal.
    QCOMPARE(discountPrice(d("95"), d("11.3")), dec("10.735"));
    QCOMPARE(discountPrice(QVariant(), d("11.3")), Decimal());
}

void TestReceiptLineCalc::inspection()
{
    // The arguments are cost price, quantity submitted and quantity passed: failed is 10 − 8 = 2,
    // and the amount is 2.5 × 8 = 20.
    const InspectionLine l = inspectionLine(d("2.5"), d("10"), d("8"));
    QCOMPARE(l.failed, dec("2"));
    QCOMPARE(l.amount, dec("20"));
    // To 6 places, the half to the even neighbour.
    QCOMPARE(inspectionLine(d("0.1234565"), d("3"), d("1")).amount, dec("0.123456"));
    QCOMPARE(inspectionLine(d("0.1234575"), d("3"), d("1")).amount, dec("0.123458"));
}

// Creates a QCoreApplication only, since no window is shown.
QTEST_GUILESS_MAIN(TestReceiptLineCalc)
#include "tst_receiptlinecalc.moc"
