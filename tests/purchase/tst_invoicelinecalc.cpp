// The purchase invoice's line arithmetic on exact decimals: net price to 6
// places kept while it agrees at 2, amounts to cents, halves to even.
#include "purchase/InvoiceLineCalc.h"

#include <QtTest>

using namespace sp;
using namespace sp::purchase;

// Each data row is one line edit: seven inputs, the edit to apply, and the five values expected
// afterwards.
class TestInvoiceLineCalc : public QObject {
    Q_OBJECT
private slots:
    void invoiceLine_data();
    void invoiceLine();
};

void TestInvoiceLineCalc::invoiceLine_data()
{
    QTest::addColumn<int>("op");          // 0 quantity/price/rate, 1 net price, 2 tax
    QTest::addColumn<QStringList>("in");  // qtyIV, price, priceNT, rate, amount, amountNT, tax
    QTest::addColumn<QStringList>("out"); // price, priceNT, amount, amountNT, tax
    // 11.3 at 13 % gives a net price of 11.3 / 1.13 = 10. Three of them give an amount of 33.9, a
    // net amount of 30 and a tax of 3.9.
    QTest::newRow("11.3 at 13% x 3") << 0 << QStringList{"3", "11.3", "", "13", "", "", ""}
                                     << QStringList{"11.3", "10", "33.9", "30", "3.9"};
    // With the tax typed as 4, the amount becomes net 30 + 4 = 34, and both prices stay.
    QTest::newRow("tax 4 on a net 30") << 2 << QStringList{"3", "11.3", "10", "13", "33.9", "30", "4"}
                                       << QStringList{"11.3", "10", "34", "30", "4"};
    QTest::newRow("a net price equal at 2 places stays")
        << 0 << QStringList{"3", "11.3", "10.004", "13", "", "", ""}
        << QStringList{"11.3", "10.004", "33.9", "30", "3.9"};
    QTest::newRow("a stale net amount is replaced")
        << 0 << QStringList{"4", "11.3", "10", "13", "33.9", "30", "3.9"}
        << QStringList{"11.3", "10", "45.2", "40", "5.2"};
    // The price becomes 10.0001 × 1.13 = 11.300113, unrounded.
    QTest::newRow("net price typed sets the price unrounded")
        << 1 << QStringList{"3", "11.3", "10.0001", "13", "", "", ""}
        << QStringList{"11.300113", "10.0001", "33.9", "30", "3.9"};
    // The net price is 1 / 1.17 = 0.8547008…, kept as 0.854701. The net amount is 7 / 1.17 =
    // 5.9829…, so 5.98, and the tax is 7 − 5.98 = 1.02.
    QTest::newRow("net price to 6 places") << 0 << QStringList{"7", "1", "", "17", "", "", ""}
                                           << QStringList{"1", "0.854701", "7", "5.98", "1.02"};
    // 0.125 rounds to 0.12, because a half goes to the even cent.
    QTest::newRow("half a cent to even") << 0 << QStringList{"1", "0.125", "", "0", "", "", ""}
                                         << QStringList{"0.125", "0.125", "0.12", "0.12", "0"};
    QTest::newRow("nothing invoiced")
        << 0 << QStringList{"0", "11.3", "", "13", "", "", ""} << QStringList{"11.3", "10", "0", "0", "0"};
    QTest::newRow("a rate of -100% changes nothing")
        << 0 << QStringList{"2", "5", "1", "-100", "9", "8", "1"} << QStringList{"5", "1", "9", "8", "1"};
}

void TestInvoiceLineCalc::invoiceLine()
{
    QFETCH(int, op);
    QFETCH(QStringList, in);
    QFETCH(QStringList, out);
    // An empty string becomes a null QVariant, so fromValues sees that value as missing rather
    // than as zero.
    auto v = [&](int i) { return in.at(i).isEmpty() ? QVariant() : QVariant(in.at(i)); };
    InvoiceLine l = InvoiceLine::fromValues(v(0), v(1), v(2), v(3), v(4), v(5), v(6));
    // Op 1 recalculates from the net price, op 2 from the tax, and anything else from the price.
    l = op == 1 ? invoiceOnNetPrice(l) : op == 2 ? invoiceOnTax(l) : invoiceOnPrice(l);
    const Decimal got[] = {l.price, l.priceNT, l.amount, l.amountNT, l.tax};
    const char* names[] = {"price", "priceNT", "amount", "amountNT", "tax"};
    // Decimals are compared exactly, so 5.98 and 5.980001 would differ.
    for (int i = 0; i < 5; ++i)
        QVERIFY2(got[i] == Decimal::fromString(out.at(i)),
                 qPrintable(QStringLiteral("%1: %2, expected %3")
                                .arg(QLatin1String(names[i]), got[i].toString(), out.at(i))));
}

// No widgets are used, so no GUI application is started.
QTEST_GUILESS_MAIN(TestInvoiceLineCalc)
#include "tst_invoicelinecalc.moc"
