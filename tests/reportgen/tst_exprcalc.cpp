/*
 * Data-driven tests of the expression calculator, number and date masks, amounts in words,
 * fixed-width cheque digits, built-in date functions, page number texts and column totals. Each
 * _data slot fills a table, and the paired slot fetches one row at a time, makes a single call and
 * compares the text it returns. None of the calls read report data: dates come from fixed
 * QDateTime values and column sums from a small lambda, so every expected text is fixed.
 */
#include "reportengine/ExpressCalc.h"
#include "reportengine/prFormat.h"
#include "reportengine/prFunctions.h"

#include <QtTest>

using namespace sp::report;

// The calculator, the number masks and the texts a template can compute
// without any data: amounts in words, 数支, dates, page numbers, column totals.
class TestExprCalc : public QObject {
    Q_OBJECT
private slots:
    void calculator_data();
    void calculator();
    void calculatorRaises_data();
    void calculatorRaises();
    void normalisation_data();
    void normalisation();
    void formatFloat_data();
    void formatFloat();
    void floatToStr_data();
    void floatToStr();
    void formatDateTime_data();
    void formatDateTime();
    void amountInWords_data();
    void amountInWords();
    void chequeDigits_data();
    void chequeDigits();
    void chequeRefuses();
    void monthAndDayNumerals_data();
    void monthAndDayNumerals();
    void otherFunctions();
    void pageTexts_data();
    void pageTexts();
    void columnTotals_data();
    void columnTotals();
    void columnTotalErrors();
};

void TestExprCalc::calculator_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // 2(3+4) normalises to 2*(3+4) = 14, and an empty format gives two decimals.
    QTest::newRow("implicit product") << "2(3+4)"
                                      << ""
                                      << "14.00";
    QTest::newRow("percent") << "50%*8"
                             << ""
                             << "4.00";
    // 3*-2 normalises to 3-2, keeping the later operator of the pair, so the result is 1.
    QTest::newRow("second operator wins") << "3*-2"
                                          << ""
                                          << "1.00";
    QTest::newRow("precedence") << "1+2*3"
                                << "0"
                                << "7";
    // Equal operators group from the left: (8 - 3) - 2 = 3.
    QTest::newRow("left to right") << "8-3-2"
                                   << "0"
                                   << "3";
    QTest::newRow("division") << "10/4"
                              << "0.000"
                              << "2.500";
    QTest::newRow("blanks and equals") << "= 1 + 2 ="
                                       << ""
                                       << "3.00";
    QTest::newRow("leading minus") << "-3+5"
                                   << ""
                                   << "2.00";
    QTest::newRow("leading plus") << "+3"
                                  << ""
                                  << "3.00";
    // The two minus signs collapse into a plus: 5 + 2 = 7.
    QTest::newRow("double minus") << "5--2"
                                  << ""
                                  << "7.00";
    QTest::newRow("plus minus") << "5+-2"
                                << ""
                                << "3.00";
    QTest::newRow("parens product") << "(1+1)(2+3)"
                                    << ""
                                    << "10.00";
    QTest::newRow("paren then number") << "(1+1)3"
                                       << ""
                                       << "6.00";
    // A missing closing parenthesis is accepted as if it stood at the end.
    QTest::newRow("missing close paren") << "(3+4"
                                         << ""
                                         << "7.00";
    QTest::newRow("missing close paren nested") << "2*(3+4"
                                                << ""
                                                << "14.00";
    // Text from the unmatched ) onward is ignored: 3 + 4 = 7.
    QTest::newRow("trailing text ignored") << "3+4)5"
                                           << ""
                                           << "7.00";
    // Division by zero gives 0, and inside a sum it zeroes the whole result rather than one term:
    // 1 + 5 / 0 gives 0, not 1.
    QTest::newRow("division by zero") << "5/0"
                                      << ""
                                      << "0.00";
    QTest::newRow("division by zero in sum") << "1+5/(2-2)"
                                             << ""
                                             << "0.00";
    QTest::newRow("decimal") << "1.5*2"
                             << "0.0"
                             << "3.0";
    // Values pasted with two decimals are read as plain numbers: 12.50 × 3 = 37.50.
    QTest::newRow("pasted formatted values") << "12.50*3.00"
                                             << "#,##0.00"
                                             << "37.50";
    QTest::newRow("money mask") << "1000*1234.5"
                                << "#,##0.00"
                                << "1,234,500.00";
}

void TestExprCalc::calculator()
{
    QFETCH(QString, expression);
    QFETCH(QString, format);
    QFETCH(QString, text);
    TSmpExprCalc calc;
    calc.setFormatStr(format);
    calc.setExpression(expression);
    QCOMPARE(calc.resultText(), text);
}

void TestExprCalc::calculatorRaises_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("message");
    // The reported position is 1-based: the first letter for abc, the x at 3 in 1+x, and position
    // 1 for both the empty text and 1.2.3.
    QTest::newRow("letters") << "abc"
                             << "Expression: abc invalid at position 1!";
    QTest::newRow("letter after operator") << "1+x"
                                           << "Expression: 1+x invalid at position 3!";
    QTest::newRow("empty") << ""
                           << "Expression:  invalid at position 1!";
    QTest::newRow("two points") << "1.2.3"
                                << "Expression: 1.2.3 invalid at position 1!";
}

void TestExprCalc::calculatorRaises()
{
    QFETCH(QString, expression);
    QFETCH(QString, message);
    // Without raising, the error is stored: the same code and message for every row, and a result
    // of 0.
    TSmpExprCalc quiet;
    quiet.setExpression(expression);
    QVERIFY(quiet.hasError());
    QCOMPARE(quiet.errorCode(), int(TSmpExprCalc::InvalidExpression));
    QCOMPARE(quiet.errorMessage(), QStringLiteral("Invalid Expression."));
    QCOMPARE(quiet.result(), 0.0);

    TSmpExprCalc loud;
    // With raising on, the same expression throws ExprError naming the expression and position;
    // reaching QFAIL means nothing was thrown.
    loud.setCanRaiseError(true);
    try {
        loud.setExpression(expression);
        QFAIL("no exception");
    } catch (const ExprError& e) {
        QCOMPARE(e.message(), message);
    }
}

void TestExprCalc::normalisation_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("blanks") << " 1 + 2 "
                            << "1+2";
    QTest::newRow("signs collapse") << "1+-+-2"
                                    << "1+2";
    // A leading minus becomes a subtraction from 0.
    QTest::newRow("leading minus") << "-1"
                                   << "0-1";
    QTest::newRow("paren pair") << "(1)(2)"
                                << "(1)*(2)";
    QTest::newRow("digit paren") << "2(3)"
                                 << "2*(3)";
    // A number ending in a point still gets the implied * before (.
    QTest::newRow("point paren") << "2.(3)"
                                 << "2.*(3)";
    QTest::newRow("paren digit") << "(3)2"
                                 << "(3)*2";
    QTest::newRow("operator pair") << "3*-2"
                                   << "3-2";
    // Of consecutive operators only the last is kept when a digit follows; with nothing after them
    // the pair stays as written.
    QTest::newRow("last pair kept") << "3*/"
                                    << "3*/";
    QTest::newRow("pair before last two") << "3*/2"
                                          << "3/2";
}

void TestExprCalc::normalisation()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(TSmpExprCalc::normalise(in), out);
}

void TestExprCalc::formatFloat_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("two decimals") << "0.00" << 1234.5 << "1234.50";
    // 2.675 is stored in binary as slightly less than 2.675, yet the mask rounds half up to 2.68,
    // as it does for 0.285, and -2.675 rounds away from zero to -2.68.
    QTest::newRow("half up") << "0.00" << 2.675 << "2.68";
    QTest::newRow("half up small") << "0.00" << 0.285 << "0.29";
    QTest::newRow("negative half") << "0.00" << -2.675 << "-2.68";
    QTest::newRow("thousands") << "#,##0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("thousands small") << "#,##0.00" << 12.0 << "12.00";
    // A mask with no decimals rounds 12.5 up to 13.
    QTest::newRow("integer") << "0" << 12.5 << "13";
    QTest::newRow("optional decimals") << "0.##" << 12.5 << "12.5";
    QTest::newRow("optional decimals whole") << "0.##" << 12.0 << "12";
    // # digits print nothing for zero, so 0 with #.## gives an empty text.
    QTest::newRow("hash zero") << "#.##" << 0.0 << "";
    QTest::newRow("leading zeros") << "000" << 7.0 << "007";
    QTest::newRow("prefix suffix") << "￥#,##0.00元" << 1500.0 << "￥1,500.00元";
    QTest::newRow("quoted") << "0.00\"kg\"" << 3.0 << "3.00kg";
    // Sections split by ; apply to positive, negative and zero values in turn, and the negative
    // section prints the magnitude.
    QTest::newRow("negative section") << "0.00;(0.00)" << -3.0 << "(3.00)";
    QTest::newRow("zero section") << "0.00;-0.00;零" << 0.0 << "零";
    // -0.001 rounds to zero and loses its sign.
    QTest::newRow("rounds to zero no sign") << "0.00" << -0.001 << "0.00";
    QTest::newRow("empty mask") << "" << 0.1 << "0.1";
    QTest::newRow("scientific") << "0.00E+00" << 12345.0 << "1.23E+04";
    // A mask without digit placeholders is returned as it stands.
    QTest::newRow("no placeholder") << "大写" << 5.0 << "大写";
}

void TestExprCalc::formatFloat()
{
    QFETCH(QString, mask);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(sp::report::formatFloat(mask, value), text);
}

void TestExprCalc::floatToStr_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 100.0 << "100";
    QTest::newRow("fraction") << 1234.565 << "1234.565";
    // 0.1 + 0.2 is 0.30000000000000004 in binary; the text hides that noise and shows 0.3.
    QTest::newRow("binary noise hidden") << 0.1 + 0.2 << "0.3";
    QTest::newRow("small fixed") << 0.00001 << "0.00001";
    // Fixed notation reaches 0.00001, while 0.000001 switches to E notation with no sign or
    // padding on the exponent.
    QTest::newRow("tiny scientific") << 0.000001 << "1E-6";
    // Fifteen significant digits are kept in full.
    QTest::newRow("fifteen digits") << 123456789012345.0 << "123456789012345";
    QTest::newRow("huge") << 1e20 << "1E20";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("zero") << 0.0 << "0";
}

void TestExprCalc::floatToStr()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(sp::report::floatToStr(value), text);
}

void TestExprCalc::formatDateTime_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::newRow("iso") << "yyyy-mm-dd"
                         << "2026-01-05";
    QTest::newRow("chinese") << "yyyy年m月d日"
                             << "2026年1月5日";
    // mm after hh means minutes, 7 shown as 07, while mm in a date means the month.
    QTest::newRow("minutes after hours") << "hh:mm"
                                         << "08:07";
    QTest::newRow("n minutes") << "hh:nn:ss"
                               << "08:07:09";
    // The slash separator comes out as -.
    QTest::newRow("slash separator") << "yyyy/mm/dd"
                                     << "2026-01-05";
    QTest::newRow("two digit year") << "yy.mm"
                                    << "26.01";
    // Single quotes enclose literal text.
    QTest::newRow("literal") << "'第'd'日'"
                             << "第5日";
    // An empty mask gives the full date and time.
    QTest::newRow("empty") << ""
                           << "2026-01-05 08:07:09";
}

void TestExprCalc::formatDateTime()
{
    QFETCH(QString, mask);
    QFETCH(QString, text);
    const QDateTime t(QDate(2026, 1, 5), QTime(8, 7, 9));
    QCOMPARE(sp::report::formatDateTime(mask, t), text);
}

void TestExprCalc::amountInWords_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("words");
    QTest::newRow("1234.56") << "1234.56"
                             << "壹仟贰佰叁拾肆圆伍角陆分";
    QTest::newRow("100") << "100.00"
                         << "壹佰圆整";
    // A run of zero digits inside the number becomes a single 零, and a zero fen at the end is
    // simply left out.
    QTest::newRow("10005.2") << "10005.20"
                             << "壹万零伍圆贰角";
    QTest::newRow("0.5") << "0.50"
                         << "零圆伍角";
    QTest::newRow("-3") << "-3.00"
                        << "负叁圆整";
    QTest::newRow("0") << "0.00"
                       << "零圆整";
    QTest::newRow("100000000") << "100000000.00"
                               << "壹亿圆整";
    QTest::newRow("10000") << "10000.00"
                           << "壹万圆整";
    // With zero jiao and a non-zero fen, 零 stands in for the jiao.
    QTest::newRow("fen only") << "0.05"
                              << "零圆零伍分";
    QTest::newRow("jiao zero fen") << "1.05"
                                   << "壹圆零伍分";
    QTest::newRow("inner zeros") << "1001.00"
                                 << "壹仟零壹圆整";
    // Zeros trailing inside the 万 group leave no 零.
    QTest::newRow("wan with zero units") << "120000.00"
                                         << "壹拾贰万圆整";
    // Empty 万 and lower groups collapse to one 零 between 亿 and the units digit.
    QTest::newRow("yi and units") << "100000001.00"
                                  << "壹亿零壹圆整";
    QTest::newRow("all groups") << "123456789012.34"
                                << "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰圆叁角肆分";
    QTest::newRow("0.29") << "0.29"
                          << "零圆贰角玖分";
}

void TestExprCalc::amountInWords()
{
    QFETCH(QString, amount);
    QFETCH(QString, words);
    QCOMPARE(sp::report::amountInWords(amount), words);
}

void TestExprCalc::chequeDigits_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("digits");
    // Every row gives 11 full-width characters: the amount in cents after ￥, padded on the left
    // with full-width zeros; 1234.56 is 123456 cents, 7 characters with ￥, so four zeros lead.
    QTest::newRow("1234.56") << "1234.56"
                             << "００００￥１２３４５６";
    QTest::newRow("0.29 rounds to cents") << "0.29"
                                          << "００００００００￥２９";
    // 1.005 rounds half up to 101 cents.
    QTest::newRow("1.005 rounds half up") << "1.005"
                                          << "０００００００￥１０１";
    QTest::newRow("zero") << "0"
                          << "０００００００００￥０";
    // Eleven digits of cents fill the width, leaving no room for ￥.
    QTest::newRow("ten digits no yen") << "123456789.01"
                                       << "１２３４５６７８９０１";
}

void TestExprCalc::chequeDigits()
{
    QFETCH(QString, argument);
    QFETCH(QString, digits);
    QCOMPARE(sp::report::chequeDigits(argument), digits);
    QString viaFunction;
    // The same argument passed through the built-in function text must give the same digits.
    QVERIFY(builtInFunction(QStringLiteral("数支(") + argument + QLatin1Char(')'),
                            QDateTime::currentDateTime(), &viaFunction));
    QCOMPARE(viaFunction, digits);
}

void TestExprCalc::chequeRefuses()
{
    // A negative amount, letters and an empty text each throw ReportError whose message names the
    // function.
    for (const char* bad : {"-1", "abc", ""}) {
        try {
            sp::report::chequeDigits(QString::fromUtf8(bad));
            QFAIL(bad);
        } catch (const ReportError& e) {
            QVERIFY(e.message().contains(QStringLiteral("数支")));
        }
    }
}

void TestExprCalc::monthAndDayNumerals_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");
    // Values below 10 get a leading 零, and whole tens end in 拾.
    QTest::newRow("5 January") << QDate(2026, 1, 5) << "零壹"
                               << "零伍";
    QTest::newRow("20 October") << QDate(2026, 10, 20) << "壹拾"
                                << "贰拾";
    QTest::newRow("12 December 31") << QDate(2026, 12, 31) << "壹拾贰"
                                    << "叁拾壹";
    QTest::newRow("10th") << QDate(2026, 11, 10) << "壹拾壹"
                          << "壹拾";
}

void TestExprCalc::monthAndDayNumerals()
{
    QFETCH(QDate, date);
    QFETCH(QString, month);
    QFETCH(QString, day);
    const QDateTime now(date, QTime(9, 30));
    QString r;
    QVERIFY(builtInFunction(QStringLiteral("月()"), now, &r));
    QCOMPARE(r, month);
    QVERIFY(builtInFunction(QStringLiteral("日()"), now, &r));
    QCOMPARE(r, day);
}

void TestExprCalc::otherFunctions()
{
    const QDateTime now(QDate(2026, 3, 7), QTime(14, 5, 6));
    struct Case {
        const char* text;
        const char* result;
    };
    // 年() writes the year digit by digit in capital numerals, while the N and n forms give Arabic
    // digits, two of them for month and day; 日期 with an empty or blank argument gives hours and
    // minutes.
    const Case cases[] = {
        {"年()", "贰零贰陆"},     {"年N()", "2026"},
        {"年n()", "2026"},        {"月N()", "03"},
        {"日N()", "07"},          {"日期(yyyy-mm-dd)", "2026-03-07"},
        {"日期()", "14:05"},      {"日期( )", "14:05"},
        {"时间(hh:nn)", "14:05"}, {"日期时间(yyyy-mm-dd hh:nn:ss)", "2026-03-07 14:05:06"},
    };
    for (const Case& c : cases) {
        QString r;
        QVERIFY2(builtInFunction(QString::fromUtf8(c.text), now, &r), c.text);
        QCOMPARE(r, QString::fromUtf8(c.result));
    }
    QString r = QStringLiteral("unchanged");
    // Texts that are not one of these functions return false and leave r untouched.
    QVERIFY(!builtInFunction(QStringLiteral("合计(1)"), now, &r));
    QVERIFY(!builtInFunction(QStringLiteral("plain text"), now, &r));
    QCOMPARE(r, QStringLiteral("unchanged"));
}

void TestExprCalc::pageTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // ? takes the page number and N or n the page count; square brackets are dropped, and inside
    // 第…页 the number part is set off by a space on each side.
    QTest::newRow("page") << "第?页"
                          << "第 2 页";
    QTest::newRow("page bracketed") << "[第?页]"
                                    << "第 2 页";
    QTest::newRow("page of") << "第?/N页"
                             << "第 2/5 页";
    QTest::newRow("page of lower n") << "第?/n页"
                                     << "第 2/5 页";
    QTest::newRow("page of bracketed") << "[第?/N页]"
                                       << "第 2/5 页";
    QTest::newRow("count then page") << "第N-?页"
                                     << "第 5-2 页";
    QTest::newRow("count then page bracketed") << "[第N-?页]"
                                               << "第 5-2 页";
    // Without 第 and 页, no spaces are added.
    QTest::newRow("slash") << "?/N"
                           << "2/5";
}

void TestExprCalc::pageTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QString r;
    QVERIFY(pageNumberText(text, 2, 5, &r));
    QCOMPARE(r, result);
    // A text with neither ? nor N is not a page number text.
    QVERIFY(!pageNumberText(QStringLiteral("第页"), 2, 5, &r));
}

void TestExprCalc::columnTotals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("result");
    // Column sums: (1) 100, (2) 20, (3) 4, (4) 0.
    QTest::newRow("one column") << "列合计(1)"
                                << "0.00"
                                << "100.00";
    // A two-digit constant is added: 100 + 20 + 10 = 130.
    QTest::newRow("sum plus constant") << "列合计(1)+(2)+10"
                                       << "0"
                                       << "130";
    // A single digit after + is not added: 100 + 20 = 120.
    QTest::newRow("single digit constant ignored") << "列合计(1)+(2)+5"
                                                   << "0"
                                                   << "120";
    // Operators apply left to right without precedence: (100 + 20) × 4 = 480.
    QTest::newRow("left to right") << "列合计(1)+(2)*(3)"
                                   << "0"
                                   << "480";
    QTest::newRow("minus") << "列合计(1)-(2)"
                           << "0"
                           << "80";
    QTest::newRow("divide") << "列合计(1)/(3)"
                            << "0.0"
                            << "25.0";
    // Column 4 sums to 0, so that division is skipped and 100 remains.
    QTest::newRow("zero divisor skipped") << "列合计(1)/(4)"
                                          << "0"
                                          << "100";
    QTest::newRow("zero constant divisor skipped") << "列合计(1)/00"
                                                   << "0"
                                                   << "100";
    // Column 3 is 4, and 4 × 1.5 = 6.0.
    QTest::newRow("constant multiplies") << "列合计(3)*1.5"
                                         << "0.0"
                                         << "6.0";
    // A leading backquote is ignored.
    QTest::newRow("leading backquote") << "`列合计(2)"
                                       << "0"
                                       << "20";
    QTest::newRow("running") << "列累计(2)"
                             << "0"
                             << "20";
    // Column 60 contributes 0 here, so the total stays 100.
    QTest::newRow("beyond 41 columns") << "列合计(1)+(60)"
                                       << "0"
                                       << "100";
    // The 大写 format writes 120 as an amount in words.
    QTest::newRow("words") << "列合计(1)+(2)"
                           << "大写"
                           << "壹佰贰拾圆整";
    QTest::newRow("thousands") << "列合计(1)*(1)*(1)"
                               << "#,##0.00"
                               << "1,000,000.00";
}

void TestExprCalc::columnTotals()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, result);
    // Column (1) yields 100 = sums[0], so column n is asked for at index n - 1; indexes outside 0
    // to 3 give 0.
    const auto col = [](int j) {
        const double sums[] = {100, 20, 4, 0};
        return j >= 0 && j < 4 ? sums[j] : 0.0;
    };
    // Every row must first be recognised as a column total text.
    QVERIFY(columnTotalKind(text) != ColumnTotalKind::None);
    QCOMPARE(columnTotalText(text, format, col), result);
}

void TestExprCalc::columnTotalErrors()
{
    QCOMPARE(columnTotalKind(QStringLiteral("合计")), ColumnTotalKind::None);
    QCOMPARE(columnTotalKind(QStringLiteral("列累计(1)")), ColumnTotalKind::RunningSum);
    // A leading [ marks a page sum.
    QCOMPARE(columnTotalKind(QStringLiteral("[列合计(1)")), ColumnTotalKind::PageSum);
    const auto col = [](int) { return 1.0; };
    // A fractional column, a letter and text after the terms each throw ReportError; col returns 1
    // for any column, so the texts alone cause the failures.
    for (const char* bad : {"列合计(1.5)", "列合计(a)", "列合计(1)+元整了"}) {
        try {
            columnTotalValue(QString::fromUtf8(bad), col);
            QFAIL(bad);
        } catch (const ReportError&) {
        }
    }
}

// No GUI application object is created, since nothing here renders.
QTEST_GUILESS_MAIN(TestExprCalc)
#include "tst_exprcalc.moc"
