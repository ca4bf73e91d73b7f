/*
 * Formats numbers and dates with template display masks, and parses and rounds decimal numbers.
 * Numbers are first turned into a Decimal of at most 15 significant digits, so every rounding and
 * digit choice works on decimal text rather than on binary fractions. formatFloat splits a mask
 * into its sections, parses the chosen section into a NumberMask, and renders the digits with
 * formatWithMask. formatDateTime reads its mask one token run at a time and calls itself for the c
 * and t shortcuts.
 */
#include "reportengine/prFormat.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <string>

namespace sp::report {

namespace {

// A finite value as decimal digits: value = 0.digits × 10^point, digits
// without leading or trailing zeros; no digits means zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    // The point may be zero or negative: 0.005 is digits "5" with point -2, and 1234.5 is "12345"
    // with point 4.
    int point = 0;

    bool isZero() const { return digits.empty(); }
};

// Keeps the no-trailing-zeros rule of Decimal; an all-zero result also resets point so that every
// zero is the same Decimal.
void stripTrailingZeros(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.point = 0;
}

Decimal toDecimal(double v)
{
    Decimal d;
    if (v == 0 || !std::isfinite(v))
        return d;
    char buf[48];
    // "%.14e" gives one digit, a point and 14 more digits, so 15 significant digits: 1234.5 prints
    // as 1.23450000000000e+03.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    d.negative = v < 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits.push_back(*p);
    const int exp = *p == 'e' ? std::atoi(p + 1) : 0;
    // The mantissa has one digit before its point, so point is the exponent plus one: e+03 gives
    // point 4 and, after stripping, digits "12345".
    d.point = exp + 1;
    stripTrailingZeros(d);
    return d;
}

// Keeps `decimals` digits after the point, half away from zero.
void roundTo(Decimal& d, int decimals)
{
    // keep is the number of leading digits that survive. For 2.675 (digits "2675", point 1) and
    // decimals 2, keep is 3; the fourth digit '5' rounds "267" up to "268".
    const int keep = d.point + decimals;
    // The value lies wholly below the kept unit: 0.0004 (point -3) to 2 decimals gives keep -1 and
    // becomes zero.
    if (keep < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    if (keep >= int(d.digits.size()))
        return;
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        // Carry through nines: 9.995 to 2 decimals keeps "999", which becomes "000"; the new
        // leading '1' and point 2 make digits "1", that is 10.
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        } else {
            ++d.digits[size_t(i)];
        }
    }
    stripTrailingZeros(d);
}

// Empty when point is zero or below; positions past the stored digits are zeros, so digits "12"
// with point 4 give "1200".
QString intDigits(const Decimal& d)
{
    QString s;
    for (int i = 0; i < d.point; ++i)
        s += QChar(i < int(d.digits.size()) ? d.digits[size_t(i)] : '0');
    return s;
}

// Negative positions give the zeros right after the point: digits "5", point -2, count 3 gives
// "005".
QString fracDigits(const Decimal& d, int count)
{
    QString s;
    for (int i = 0; i < count; ++i) {
        const int idx = d.point + i;
        s += QChar(idx >= 0 && idx < int(d.digits.size()) ? d.digits[size_t(idx)] : '0');
    }
    return s;
}

QString groupThousands(const QString& digits)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        // A comma goes before every digit that has a multiple of three digits after it: "1234567"
        // becomes "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

// Semicolons inside a quoted run do not split, and the quote characters stay in the section for
// parseMask to read. An unclosed quote swallows the rest of the mask, and the result always has at
// least one section.
QStringList splitSections(const QString& mask)
{
    QStringList sections;
    QString cur;
    QChar quote;
    for (QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    sections << cur;
    return sections;
}

// What one section of a numeric mask asks for.
struct NumberMask {
    QString prefix; // literals before the first placeholder
    QString suffix; // literals after it
    bool anyPlaceholder = false;
    bool point = false;
    bool thousands = false;
    int minInt = 0;  // placeholders from the first "0" up to the point
    int minFrac = 0; // fraction placeholders up to the last "0"
    int maxFrac = 0; // fraction placeholders
    bool scientific = false;
    bool expPlusSign = false;
    int expDigits = 0;
};

// For "#,##0.00" there are four integer placeholders; counting from the first "0" gives minInt 1,
// and the fraction gives maxFrac 2 and minFrac 2.
NumberMask parseMask(const QString& s)
{
    NumberMask m;
    int intPlaceholders = 0;
    int sinceFirstZero = -1;
    const int n = int(s.size());
    // Once a placeholder or the point has been seen, every literal joins the suffix, so text
    // written between placeholders is shown after the number.
    auto literal = [&](const QString& text) {
        if (m.anyPlaceholder || m.point)
            m.suffix += text;
        else
            m.prefix += text;
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = s.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the section as literal text.
            const int stop = end < 0 ? n : end;
            literal(s.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (m.scientific) {
            literal(QString(c));
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            m.anyPlaceholder = true;
            if (!m.point) {
                ++intPlaceholders;
                if (c == QLatin1Char('0') && sinceFirstZero < 0)
                    sinceFirstZero = 0;
                if (sinceFirstZero >= 0)
                    ++sinceFirstZero;
            } else {
                ++m.maxFrac;
                if (c == QLatin1Char('0'))
                    m.minFrac = m.maxFrac;
            }
        } else if (c == QLatin1Char('.') && !m.point) {
            m.point = true;
        } else if (c == QLatin1Char(',') && !m.point) {
            m.thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < n &&
                   (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-')) && m.anyPlaceholder) {
            m.scientific = true;
            m.expPlusSign = s[i + 1] == QLatin1Char('+');
            i += 2;
            while (i < n && s[i] == QLatin1Char('0')) {
                ++m.expDigits;
                ++i;
            }
            // Steps back onto the last character consumed, because the loop increment moves past
            // it.
            --i;
        } else {
            literal(QString(c));
        }
    }
    m.minInt = sinceFirstZero < 0 ? 0 : sinceFirstZero;
    (void)intPlaceholders;
    return m;
}

// The sign of d is never read here; formatFloat strips it and chooses the section or the minus
// sign.
QString formatWithMask(const NumberMask& m, Decimal d)
{
    if (!m.anyPlaceholder)
        return m.prefix + m.suffix;
    QString body;
    if (m.scientific) {
        int exp = 0;
        if (!d.isZero()) {
            // Keeps maxFrac + 1 significant digits. With "0.00E+00" and 12345 (point 5) the call
            // rounds to -2 decimals, leaving "123"; the exponent becomes 4 and the output
            // "1.23E+04".
            roundTo(d, m.maxFrac - d.point + 1);
            exp = d.point - 1;
            d.point = 1;
        }
        QString frac = fracDigits(d, m.maxFrac);
        // Zeros beyond the last "0" placeholder are dropped: with "0.0#", 1.5 shows "1.5" and 1.25
        // shows "1.25".
        while (frac.size() > m.minFrac && frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        body = (d.isZero() ? QStringLiteral("0") : intDigits(d));
        if (!frac.isEmpty())
            body += QLatin1Char('.') + frac;
        QString e = QString::number(std::abs(exp));
        while (e.size() < m.expDigits)
            e.prepend(QLatin1Char('0'));
        body += QLatin1Char('E') +
                (exp < 0 ? QStringLiteral("-") : (m.expPlusSign ? QStringLiteral("+") : QString())) + e;
        return m.prefix + body + m.suffix;
    }
    // With "#,##0.00", 1234.5 gives integer "1,234" and fraction "50", so "1,234.50"; a value
    // below 1 keeps its one minInt zero, giving "0.50".
    roundTo(d, m.maxFrac);
    QString ip = intDigits(d);
    while (ip.size() < m.minInt)
        ip.prepend(QLatin1Char('0'));
    if (m.thousands)
        ip = groupThousands(ip);
    QString frac = fracDigits(d, m.maxFrac);
    while (frac.size() > m.minFrac && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    body = ip;
    if (!frac.isEmpty())
        body += QLatin1Char('.') + frac;
    return m.prefix + body + m.suffix;
}

} // namespace

QString floatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    const Decimal d = toDecimal(value);
    if (d.isZero())
        return QStringLiteral("0");
    const QString sign = d.negative ? QStringLiteral("-") : QString();
    const int exp = d.point - 1;
    // Exponents from -5 to 14 print in plain form (0.00001, 123.45); beyond that the form is
    // scientific, so 1e20 gives "1E20" and 0.000001 gives "1E-6".
    if (exp >= 15 || exp < -5) {
        QString s = QChar(d.digits[0]);
        if (d.digits.size() > 1)
            s += QLatin1Char('.') + QString::fromLatin1(d.digits.c_str() + 1);
        return sign + s + QLatin1Char('E') + QString::number(exp);
    }
    QString ip = intDigits(d);
    if (ip.isEmpty())
        ip = QStringLiteral("0");
    // Counts the digits after the point: "12345" with point 3 has 2, giving "123.45".
    const int fracCount = int(d.digits.size()) - d.point;
    if (fracCount > 0)
        ip += QLatin1Char('.') + fracDigits(d, fracCount);
    return sign + ip;
}

QString formatFloat(const QString& mask, double value)
{
    if (mask.isEmpty() || !std::isfinite(value))
        return floatToStr(value);
    const QStringList sections = splitSections(mask);
    const NumberMask first = parseMask(sections[0]);
    Decimal d = toDecimal(value);
    Decimal rounded = d;
    // Whether the value shows as zero is judged with the first section's decimals, even when a
    // negative section would be used: with "0.00", -0.004 gives "0.00" with no sign.
    roundTo(rounded, first.scientific ? 15 : first.maxFrac);
    if (rounded.isZero()) {
        // A value that shows as zero is zero: no sign, and the zero section.
        if (sections.size() > 2 && !sections[2].isEmpty())
            return formatWithMask(parseMask(sections[2]), Decimal());
        return formatWithMask(first, Decimal());
    }
    // A negative section receives the magnitude and adds no sign itself, so "0.00;(0.00)" turns -5
    // into "(5.00)"; without such a section a minus sign is put in front of the first section's
    // output.
    if (d.negative) {
        d.negative = false;
        if (sections.size() > 1 && !sections[1].isEmpty())
            return formatWithMask(parseMask(sections[1]), d);
        return QLatin1Char('-') + formatWithMask(first, d);
    }
    return formatWithMask(first, d);
}

bool textToFloat(const QString& text, double* value)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    // value may be null when only the validity test is wanted; it is left unchanged on failure.
    if (value)
        *value = v;
    return true;
}

double roundDecimal(double value, int decimals)
{
    Decimal d = toDecimal(value);
    roundTo(d, decimals);
    if (d.isZero())
        return 0;
    // Parses the rounded digits back as "0.<digits>e<point>", so the result is the double nearest
    // the decimal: 0.285 becomes "0.29e0".
    const QString text = (d.negative ? QStringLiteral("-0.") : QStringLiteral("0.")) +
                         QString::fromLatin1(d.digits.c_str()) + QStringLiteral("e") +
                         QString::number(d.point);
    return text.toDouble();
}

QString formatDateTime(const QString& maskIn, const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    QString mask = maskIn;
    if (mask.isEmpty())
        mask = (time.isValid() && time != QTime(0, 0)) ? QStringLiteral("yyyy-mm-dd hh:nn:ss")
                                                       : QStringLiteral("yyyy-mm-dd");
    static const char* const kDayShort[] = {"", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kDayLong[] = {"",       "星期一", "星期二", "星期三",
                                           "星期四", "星期五", "星期六", "星期日"};
    const QLocale cLocale = QLocale::c();
    auto pad = [](int v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); };
    // A 12-hour marker anywhere in the mask switches every hour token, including those before it,
    // to 12-hour form.
    const bool twelveHour = mask.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                            mask.contains(QLatin1String("a/p"), Qt::CaseInsensitive) ||
                            mask.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
    const int hour = time.isValid() ? time.hour() : 0;
    // Midnight and noon both show as 12 in 12-hour form.
    const int shownHour = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
    QString out;
    bool lastWasHour = false;
    const int n = int(mask.size());
    // Runs match case-insensitively, so "YYYY" and "yyyy" are the same token.
    auto run = [&](int i, QChar ch) {
        int k = i;
        while (k < n && mask[k].toLower() == ch)
            ++k;
        return k - i;
    };
    for (int i = 0; i < n;) {
        const QChar c = mask[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = mask.indexOf(c, i + 1);
            const int stop = end < 0 ? n : end;
            out += mask.mid(i + 1, stop - i - 1);
            // Moves past the closing quote so that it is not copied.
            i = stop + 1;
            continue;
        }
        if (mask.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (mask.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        if (mask.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? QStringLiteral("上午") : QStringLiteral("下午");
            i += 4;
            continue;
        }
        if (lc == QLatin1Char('y')) {
            const int k = run(i, lc);
            out += k <= 2 ? pad(date.year() % 100, 2) : pad(date.year(), 4);
            i += k;
            lastWasHour = false;
        } else if (lc == QLatin1Char('m')) {
            const int k = run(i, lc);
            // Only token branches reset lastWasHour, so a literal such as ':' between them keeps
            // it: "hh:mm" shows hour and minutes, while "mm" alone shows the month.
            if (lastWasHour && k <= 2) {
                const int mi = time.isValid() ? time.minute() : 0;
                out += k == 1 ? QString::number(mi) : pad(mi, 2);
            } else if (k == 1) {
                out += QString::number(date.month());
            } else if (k == 2) {
                out += pad(date.month(), 2);
            } else if (k == 3) {
                out += cLocale.monthName(date.month(), QLocale::ShortFormat);
            } else {
                // Four or more m's give the month number followed by 月 rather than a month name.
                out += QString::number(date.month()) + QStringLiteral("月");
            }
            i += k;
            lastWasHour = false;
        } else if (lc == QLatin1Char('d')) {
            const int k = run(i, lc);
            if (k == 1)
                out += QString::number(date.day());
            else if (k == 2)
                out += pad(date.day(), 2);
            else if (k == 3)
                out += QString::fromLatin1(kDayShort[date.dayOfWeek()]);
            else if (k == 4)
                out += QString::fromUtf8(kDayLong[date.dayOfWeek()]);
            else
                out += formatDateTime(QStringLiteral("yyyy-mm-dd"), value);
            i += k;
            lastWasHour = false;
        } else if (lc == QLatin1Char('h')) {
            const int k = run(i, lc);
            out += k == 1 ? QString::number(shownHour) : pad(shownHour, 2);
            i += k;
            lastWasHour = true;
        } else if (lc == QLatin1Char('n')) {
            const int k = run(i, lc);
            const int mi = time.isValid() ? time.minute() : 0;
            out += k == 1 ? QString::number(mi) : pad(mi, 2);
            i += k;
            lastWasHour = false;
        } else if (lc == QLatin1Char('s')) {
            const int k = run(i, lc);
            const int se = time.isValid() ? time.second() : 0;
            out += k == 1 ? QString::number(se) : pad(se, 2);
            i += k;
            lastWasHour = false;
        } else if (lc == QLatin1Char('z')) {
            const int k = run(i, lc);
            const int ms = time.isValid() ? time.msec() : 0;
            // One or two z's give the milliseconds unpadded; three or more pad them to three
            // digits.
            out += k >= 3 ? pad(ms, 3) : QString::number(ms);
            i += k;
        } else if (lc == QLatin1Char('c') && i + 1 <= n) {
            // c is replaced by the default mask's output: the date, plus the time when it is not
            // midnight.
            out += formatDateTime(QString(), value);
            ++i;
        } else if (lc == QLatin1Char('t')) {
            const int k = run(i, lc);
            // The nested mask has no 12-hour marker, so t always gives a 24-hour time, whatever
            // the outer mask asks for.
            out += formatDateTime(k >= 2 ? QStringLiteral("hh:nn:ss") : QStringLiteral("hh:nn"), value);
            i += k;
        } else if (c == QLatin1Char('/')) {
            // The slash is the date separator and is always written as "-"; ':' is copied as it
            // stands.
            out += QLatin1Char('-');
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace sp::report
