/*
 * Tests the decimal type that money and quantities go through: rounding to a number of places with
 * ties going to the even digit, the four operations on values parsed from text, reading from
 * QVariant values, the exceptions raised for bad input, and ordering. Each roundTo row also checks
 * that sp::roundTo on a plain double gives the same number as the Decimal path. Results are
 * compared through toString(), which writes no trailing zeros and no exponent.
 */
#include "platform/Decimal.h"

#include <QTest>

using sp::Decimal;

// The rounding and arithmetic every bill line and stock booking relies on.
class TestDecimal : public QObject {
    Q_OBJECT
private slots:
    void roundTo_data();
    void roundTo();
    void arithmetic_data();
    void arithmetic();
    void parsing_data();
    void parsing();
    void errors();
};

void TestDecimal::roundTo_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");
    // Halves go to the even neighbour, decided on the decimal the double stands for.
    QTest::newRow("half down to even") << 0.125 << 2 << "0.12";
    QTest::newRow("half up to even") << 0.135 << 2 << "0.14";
    // In binary, 2.675 lies just below 2.675, yet it counts as an exact tie and rounds to the even
    // digit, giving 2.68.
    QTest::newRow("2.675 is a half, not 2.67499") << 2.675 << 2 << "2.68";
    // 1.005 is a tie that rounds to 1.00, which toString() writes as 1.
    QTest::newRow("1.005 to even") << 1.005 << 2 << "1";
    QTest::newRow("negative half") << -2.5 << 0 << "-2";
    QTest::newRow("negative past half") << -2.51 << 0 << "-3";
    QTest::newRow("above half") << 0.1251 << 2 << "0.13";
    QTest::newRow("six places") << 3.7037034 << 6 << "3.703703";
    // 0.0000125 to five places is a tie between 0.00001 and 0.00002; the even digit 1 wins.
    QTest::newRow("six places, half") << 0.0000125 << 5 << "0.00001";
    // The double quotient comes out a little off 10, but rounding to two places must still give
    // exactly 10.
    QTest::newRow("binary noise of a quotient") << 11.3 / 1.13 << 2 << "10";
    QTest::newRow("binary noise of a sum") << 0.1 + 0.2 << 6 << "0.3";
    QTest::newRow("already short") << 7.5 << 4 << "7.5";
    QTest::newRow("zero") << 0.0 << 2 << "0";
    // 123456789012.345 is a tie at the third place and rounds to the even 4.
    QTest::newRow("large") << 123456789012.345 << 2 << "123456789012.34";
}

void TestDecimal::roundTo()
{
    QFETCH(double, value);
    QFETCH(int, places);
    QFETCH(QString, expected);
    QCOMPARE(Decimal::fromDouble(value).rounded(places).toString(), expected);
    // The double helper must land on the same value as the expected text, so both rounding routes
    // agree.
    QCOMPARE(sp::roundTo(value, places), expected.toDouble());
}

void TestDecimal::arithmetic_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");
    QTest::newRow("net price from 13% tax") << "11.3"
                                            << "/"
                                            << "1.13"
                                            << "10";
    QTest::newRow("quantity times price") << "3"
                                          << "*"
                                          << "1.2345678"
                                          << "3.7037034";
    QTest::newRow("exact sum") << "0.1"
                               << "+"
                               << "0.2"
                               << "0.3";
    QTest::newRow("difference to zero") << "1.000001"
                                        << "-"
                                        << "1.000001"
                                        << "0";
    // div() keeps twelve places and rounds the last one: 1/3 gives 0.333333333333, and 2/3 gives
    // ...667 because the next digit is 6.
    QTest::newRow("third to 12 places") << "1"
                                        << "/"
                                        << "3"
                                        << "0.333333333333";
    QTest::newRow("two thirds rounds up") << "2"
                                          << "/"
                                          << "3"
                                          << "0.666666666667";
    QTest::newRow("negative quotient") << "-7"
                                       << "/"
                                       << "2"
                                       << "-3.5";
    // Two six-place operands give all twelve places of the product, with nothing rounded away.
    QTest::newRow("product of six-place values") << "123456.123456"
                                                 << "*"
                                                 << "0.000001"
                                                 << "0.123456123456";
}

void TestDecimal::arithmetic()
{
    QFETCH(QString, a);
    QFETCH(QString, op);
    QFETCH(QString, b);
    QFETCH(QString, expected);
    const Decimal x = Decimal::fromString(a), y = Decimal::fromString(b);
    Decimal r;
    if (op == QLatin1String("+"))
        r = x + y;
    else if (op == QLatin1String("-"))
        r = x - y;
    else if (op == QLatin1String("*"))
        r = x * y;
    else
        r = x.div(y);
    QCOMPARE(r.toString(), expected);
    // Beyond printing the same text, the result must also compare equal to the parsed expected
    // value.
    QVERIFY(r == Decimal::fromString(expected));
}

void TestDecimal::parsing_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    // A null QVariant and an empty string both read as zero.
    QTest::newRow("null") << QVariant() << "0";
    QTest::newRow("empty text") << QVariant(QString()) << "0";
    QTest::newRow("int") << QVariant(42) << "42";
    QTest::newRow("long long") << QVariant(qint64(9000000000000)) << "9000000000000";
    QTest::newRow("double") << QVariant(0.1) << "0.1";
    QTest::newRow("text with blanks") << QVariant(QStringLiteral(" -12.50 ")) << "-12.5";
    QTest::newRow("exponent") << QVariant(QStringLiteral("1.5e-3")) << "0.0015";
    // PostgreSQL numeric text with padded zeros reads back without them.
    QTest::newRow("postgres numeric text") << QVariant(QStringLiteral("3.703703000000")) << "3.703703";
    // 1e20 is written in full, with no exponent form.
    QTest::newRow("positive exponent") << QVariant(1e20) << "100000000000000000000";
}

void TestDecimal::parsing()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(Decimal::fromVariant(value).toString(), expected);
}

void TestDecimal::errors()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Decimal::fromString(u"12abc"));
    // A lone point has no digits, so it counts as invalid text like 12abc.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Decimal::fromString(u"."));
    // Dividing by a default-constructed Decimal throws domain_error instead of returning a value.
    QVERIFY_THROWS_EXCEPTION(std::domain_error, Decimal(1).div(Decimal()));
    // Multiplying 1e30 by 1e30 gives 1e60, which is beyond the range, so overflow_error is thrown.
    QVERIFY_THROWS_EXCEPTION(std::overflow_error,
                             Decimal::fromString(u"1e30") * Decimal::fromString(u"1e30"));
    // Ordering across scales.
    QVERIFY(Decimal::fromString(u"0.5") < Decimal::fromString(u"0.50001"));
    QVERIFY(Decimal::fromString(u"-1") < Decimal());
}

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
