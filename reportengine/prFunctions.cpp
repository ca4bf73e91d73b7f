/*
 * Provides the Chinese financial text helpers of report cells: upper-case numerals, amounts in
 * words, padded cheque figures, built-in date functions, page-number templates and column totals.
 * Parsing and formatting go through the prFormat functions, so amounts are read and rounded on
 * their 15-digit decimal form. Input that cannot be converted raises ReportError with a message
 * naming the offending text; text that simply is not a known function or template makes the
 * matching function return false.
 */
#include "reportengine/prFunctions.h"
#include "reportengine/prFormat.h"

#include <cmath>

namespace sp::report {

namespace {

// Indexed by digit value, so kDigits[3] is the numeral for 3.
const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString kZero = QStringLiteral("零");

bool isOp(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/');
}

// An index past the end or a non-digit counts as 0, so a missing jiao or fen digit reads as zero.
int digitAt(const QString& s, int i)
{
    return (i < s.size() && s[i].isDigit()) ? s[i].digitValue() : 0;
}

// Words of one group of four digits "abcd".
QString groupWords(const QString& g)
{
    static const QString kUnits[] = {QStringLiteral("仟"), QStringLiteral("佰"), QStringLiteral("拾")};
    QString w;
    for (int i = 0; i < 3; ++i) {
        const int d = digitAt(g, i);
        w += d ? upperDigit(d) + kUnits[i] : kZero;
    }
    const int last = digitAt(g, 3);
    if (last)
        w += upperDigit(last);
    // Two passes are needed because three zeros collapse only to two in one pass: "1000" gives
    // 壹仟零零零, then 壹仟零零, then 壹仟零, and the trailing 零 is then dropped.
    w.replace(QStringLiteral("零零"), kZero);
    w.replace(QStringLiteral("零零"), kZero);
    // An all-zero group gives an empty string, so the caller decides whether a 零 is needed.
    if (w == kZero)
        return QString();
    if (w.endsWith(kZero))
        w.chop(1);
    return w;
}

// Byte length of the text as the GBK bytes the cheque field was measured in.
int gbkLength(const QString& s)
{
    int n = 0;
    for (QChar c : s)
        n += c.unicode() < 0x80 ? 1 : 2;
    return n;
}

// Only a to z are changed, so the Chinese text of function names and templates is compared as it
// stands.
QString upperAscii(const QString& s)
{
    QString u = s;
    for (QChar& c : u)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return u;
}

// 月 and 日: first digit, 拾 when it is not 0, second digit when not 0.
QString twoDigitNumerals(int value)
{
    const int tens = value / 10;
    const int ones = value % 10;
    QString s = upperDigit(tens);
    if (tens != 0)
        s += QStringLiteral("拾");
    if (ones != 0)
        s += upperDigit(ones);
    return s;
}

} // namespace

QString upperDigit(int digit)
{
    // Out-of-range digits give an empty string.
    return (digit >= 0 && digit <= 9) ? QString(kDigits[digit]) : QString();
}

QString amountInWords(const QString& fixed2Text)
{
    const QString text = fixed2Text.trimmed();
    double value = 0;
    if (!textToFloat(text, &value))
        throw ReportError(QStringLiteral("金额\"%1\"不是数值").arg(fixed2Text));
    QString prefix;
    double v;
    // Adding half a fen before the digits are cut makes the first two fraction digits the rounded
    // jiao and fen: "1005.30" becomes 1005.305, giving 壹仟零伍圆叁角. A negative amount is made positive
    // the same way and marked with 负.
    if (!text.startsWith(QLatin1Char('-'))) {
        v = value + 0.005;
    } else {
        v = -(value - 0.005);
        prefix = QStringLiteral("负");
    }
    const QString s = floatToStr(v);
    const int dot = int(s.indexOf(QLatin1Char('.')));
    QString intPart = dot < 0 ? s : s.left(dot);
    const QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    // Twelve integer digits fill the 亿, 万 and units groups, so amounts of 10^12 or more, or ones
    // that floatToStr wrote in exponent form, are refused.
    if (intPart.size() > 12 || intPart.contains(QLatin1Char('E')))
        throw ReportError(QStringLiteral("金额\"%1\"太大，无法转换为大写").arg(fixed2Text));
    const int jiao = digitAt(frac, 0);
    const int fen = digitAt(frac, 1);

    intPart = intPart.rightJustified(12, QLatin1Char('0'));
    const QString yiGroup = intPart.mid(0, 4);
    const QString wanGroup = intPart.mid(4, 4);
    const QString unitGroup = intPart.mid(8, 4);
    const QString yi =
        yiGroup == QLatin1String("0000") ? QString() : groupWords(yiGroup) + QStringLiteral("亿");
    QString wan;
    if (wanGroup != QLatin1String("0000"))
        wan = groupWords(wanGroup) + QStringLiteral("万");
    else if (!yi.isEmpty())
        wan = kZero;

    QString words = yi + wan + groupWords(unitGroup) + QStringLiteral("圆");
    words.replace(QStringLiteral("零零"), kZero);
    const int yuan = int(words.indexOf(QStringLiteral("圆")));
    // A zero just before 圆 is dropped: 100000000 builds 壹亿零圆, which becomes 壹亿圆.
    if (yuan > 0 && words.mid(yuan - 1, 1) == kZero)
        words.remove(yuan - 1, 1);
    words += jiao ? upperDigit(jiao) + QStringLiteral("角") : kZero;
    if (fen)
        words += upperDigit(fen) + QStringLiteral("分");
    // No jiao adds a 零 that is turned into 整 here; with jiao and no fen the text ends with 角 and
    // gets no 整.
    if (words.endsWith(kZero)) {
        words.chop(1);
        words += QStringLiteral("整");
    }
    // Strips a leading zero left by a short first group, except in the zero amount: "0.00" builds
    // 圆, then 圆零, then 圆整, and the prepended 零 makes 零圆整.
    if (words.startsWith(kZero) && !words.startsWith(QStringLiteral("零圆")))
        words.remove(0, 1);
    else if (words.startsWith(QStringLiteral("圆")))
        words.prepend(kZero);
    return prefix + words;
}

QString amountInWordsOf(double value)
{
    // The "0.00" mask rounds half away from zero first, and a value that shows as zero loses its
    // sign.
    return amountInWords(formatFloat(QStringLiteral("0.00"), value));
}

QString chequeDigits(const QString& argument)
{
    double value = 0;
    if (!textToFloat(argument, &value))
        throw ReportError(QStringLiteral("数支的参数\"%1\"不是数值").arg(argument));
    // Cents are rounded first: 0.29 × 100 is 28.999999999999996 in binary.
    const double cents = std::round(roundDecimal(value, 2) * 100);
    if (cents < 0)
        throw ReportError(QStringLiteral("数支的参数\"%1\"不能为负数").arg(argument));
    if (cents >= 1e17)
        throw ReportError(QStringLiteral("数支的参数\"%1\"太大").arg(argument));
    // Rounding to two decimals before scaling makes cents an exact integer, so the qint64
    // conversion drops nothing.
    const QString plain = QString::number(qint64(cents));
    QString s;
    for (QChar c : plain)
        s += QChar(0xFF10 + c.digitValue());
    // Padding fills a 22-byte field: 12345 cents is 5 characters or 10 bytes; the U+FFE5 prefix
    // makes 12 bytes, and nearbyint((22 - 12) / 2.0) = 5 more U+FF10 characters make 22.
    if (gbkLength(s) < 22)
        s.prepend(QChar(0xFFE5));
    const int pad = int(std::nearbyint((22 - gbkLength(s)) / 2.0));
    if (pad > 0)
        s.prepend(QString(pad, QChar(0xFF10)));
    return s;
}

bool builtInFunction(const QString& text, const QDateTime& now, QString* result)
{
    const int open = int(text.indexOf(QLatin1Char('(')));
    if (open < 0)
        return false;
    // The name is the text before the first '(' with ASCII letters upper-cased, so "年n()" matches
    // 年N; the argument runs to the first ')' after it, or to the end.
    const QString name = upperAscii(text.left(open).trimmed());
    const int close = int(text.indexOf(QLatin1Char(')'), open));
    const QString arg = close < 0 ? text.mid(open + 1) : text.mid(open + 1, close - open - 1);
    const QDate d = now.date();
    QString r;
    if (name == QStringLiteral("年")) {
        for (QChar c : QString::number(d.year()).rightJustified(4, QLatin1Char('0')))
            r += upperDigit(c.digitValue());
    } else if (name == QStringLiteral("月")) {
        r = twoDigitNumerals(d.month());
    } else if (name == QStringLiteral("日")) {
        r = twoDigitNumerals(d.day());
    } else if (name == QStringLiteral("年N")) {
        r = formatDateTime(QStringLiteral("yyyy"), now);
    } else if (name == QStringLiteral("月N")) {
        r = formatDateTime(QStringLiteral("mm"), now);
    } else if (name == QStringLiteral("日N")) {
        r = formatDateTime(QStringLiteral("dd"), now);
    } else if (name == QStringLiteral("数支")) {
        r = chequeDigits(arg);
    } else if (name == QStringLiteral("日期")) {
        // An empty argument falls back to "hh:mm", which formatDateTime reads as hour and minutes
        // because the m's follow an hour token.
        r = formatDateTime(arg.trimmed().isEmpty() ? QStringLiteral("hh:mm") : arg, now);
    } else if (name == QStringLiteral("时间") || name == QStringLiteral("日期时间")) {
        r = formatDateTime(arg, now);
    } else {
        // An unknown name or text without '(' leaves *result untouched; 数支 may throw instead of
        // returning.
        return false;
    }
    *result = r;
    return true;
}

bool pageNumberText(const QString& text, int page, int count, QString* result)
{
    const QString t = upperAscii(text.trimmed());
    const QString p = QString::number(page);
    const QString n = QString::number(count);
    // Templates are matched whole after trimming and upper-casing, with "?" a literal character:
    // page 3 of 10 under 第?/N页 gives "第 3/10 页".
    if (t == QStringLiteral("第?页") || t == QStringLiteral("[第?页]"))
        *result = QStringLiteral("第 ") + p + QStringLiteral(" 页");
    else if (t == QStringLiteral("第?/N页") || t == QStringLiteral("[第?/N页]"))
        *result = QStringLiteral("第 ") + p + QLatin1Char('/') + n + QStringLiteral(" 页");
    else if (t == QStringLiteral("第N-?页") || t == QStringLiteral("[第N-?页]"))
        *result = QStringLiteral("第 ") + n + QLatin1Char('-') + p + QStringLiteral(" 页");
    else if (t == QStringLiteral("第?页共N页") || t == QStringLiteral("[第?页共N页]"))
        *result = QStringLiteral("第 ") + p + QStringLiteral(" 页 共 ") + n + QStringLiteral(" 页");
    else if (t == QStringLiteral("?/N"))
        *result = p + QLatin1Char('/') + n;
    else
        return false;
    return true;
}

ColumnTotalKind columnTotalKind(const QString& text)
{
    auto at = [&](int i, const QString& word) { return text.mid(i, 3) == word; };
    // A keyword is also recognised one character in when the text starts with one ASCII character.
    const bool oneLead = !text.isEmpty() && text[0].unicode() < 0x80;
    const QString page = QStringLiteral("列合计");
    const QString running = QStringLiteral("列累计");
    if (at(0, page) || (oneLead && at(1, page)))
        return ColumnTotalKind::PageSum;
    if (at(0, running) || (oneLead && at(1, running)))
        return ColumnTotalKind::RunningSum;
    return ColumnTotalKind::None;
}

double columnTotalValue(const QString& text, const std::function<double(int)>& column)
{
    // Skips the keyword, plus the one leading character that columnTotalKind allows when the text
    // does not start with 列.
    const int start = text.startsWith(QStringLiteral("列")) ? 3 : 4;
    QString s = text.mid(start);
    double value = 0;
    QChar op = QLatin1Char('+');
    auto apply = [&](double operand) {
        switch (op.unicode()) {
        case '+':
            value += operand;
            break;
        case '-':
            value -= operand;
            break;
        case '*':
            value *= operand;
            break;
        case '/':
            // A zero divisor leaves the running value unchanged.
            if (operand != 0)
                value /= operand;
            break;
        }
    };
    for (;;) {
        const int open = int(s.indexOf(QLatin1Char('(')));
        if (open < 0)
            break;
        const int close = int(s.indexOf(QLatin1Char(')'), open));
        const QString number = (close < 0 ? s.mid(open + 1) : s.mid(open + 1, close - open - 1)).trimmed();
        bool ok = false;
        const int n = number.toInt(&ok);
        if (!ok)
            throw ReportError(QStringLiteral("\"%1\"中的列号\"%2\"不是整数").arg(text, number));
        // Columns are written from 1 in the text and passed to the callback from 0.
        apply(column(n - 1));
        s = close < 0 ? QString() : s.mid(close + 1);
        // Operands combine strictly left to right with no precedence, each using the operator that
        // followed the previous ')'; with none there, the last operator is reused. "列合计(1)+(2)*10"
        // gives (column 0 + column 1) × 10.
        if (!s.isEmpty() && isOp(s[0]))
            op = s[0];
    }
    // The constant needs at least two characters after its operator: the
    // template language has always ignored "+5" here.
    if (s.size() >= 3) {
        double constant = 0;
        // The first leftover character is always skipped as the operator, even when it was not
        // one.
        if (!textToFloat(s.mid(1), &constant))
            throw ReportError(QStringLiteral("\"%1\"中的常数\"%2\"不是数值").arg(text, s.mid(1)));
        apply(constant);
    }
    return value;
}

QString columnTotalText(const QString& text, const QString& displayFormat,
                        const std::function<double(int)>& column)
{
    const double v = columnTotalValue(text, column);
    // Only the exact format 大写 gives words here, while formatNumberForCell accepts any format
    // starting with 大写.
    if (displayFormat == QStringLiteral("大写"))
        return amountInWordsOf(v).trimmed();
    return formatFloat(displayFormat, v).trimmed();
}

QString formatNumberForCell(double value, const QString& displayFormat)
{
    // An empty format gives the general 15-digit form, as formatFloat would with an empty mask.
    if (displayFormat.isEmpty())
        return floatToStr(value);
    if (displayFormat.startsWith(QStringLiteral("大写")))
        return amountInWordsOf(value);
    return formatFloat(displayFormat, value);
}

} // namespace sp::report
