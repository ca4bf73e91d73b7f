#include "platform/Decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace sp {
namespace {

constexpr Int128 kMaxUnits = static_cast<Int128>(1) << 125; // ~4.2e37, leaves room for one more digit

Int128 pow10(int n)
{
    Int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

void checkRange(Int128 v)
{
    if (v > kMaxUnits || v < -kMaxUnits)
        throw std::overflow_error("decimal value out of range");
}

Int128 mulChecked(Int128 a, Int128 b)
{
    Int128 r;
    if (__builtin_mul_overflow(a, b, &r))
        throw std::overflow_error("decimal value out of range");
    checkRange(r);
    return r;
}

// q = n / d rounded to the nearest integer, halves to the even neighbour.
Int128 divHalfEven(Int128 n, Int128 d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    Int128 q = n / d;
    Int128 r = n % d; // same sign as n
    const Int128 twice = (r < 0 ? -r : r) * 2;
    if (twice > d || (twice == d && (q % 2 != 0)))
        q += (n < 0 ? -1 : 1);
    return q;
}

} // namespace

Decimal Decimal::fromDouble(double v)
{
    if (!std::isfinite(v))
        throw std::invalid_argument("not a finite number");
    char buf[64];
    // The shortest text that reads back as the same double: the decimal the value stands for.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return fromString(QString::fromLatin1(buf, static_cast<int>(res.ptr - buf)));
}

Decimal Decimal::fromString(QStringView text)
{
    const QString s = text.trimmed().toString();
    if (s.isEmpty())
        throw std::invalid_argument("empty number");
    int i = 0;
    bool negative = false;
    if (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    Int128 units = 0;
    int scale = 0;
    bool digits = false, point = false;
    int dropped = 0; // digits past kMaxScale, rounded away below
    int firstDropped = -1;
    bool restNonZero = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits = true;
            const int d = c.unicode() - '0';
            if (point && scale >= kMaxScale) {
                if (firstDropped < 0)
                    firstDropped = d;
                else if (d != 0)
                    restNonZero = true;
                ++dropped;
                continue;
            }
            units = mulChecked(units, 10) + d;
            if (point)
                ++scale;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        throw std::invalid_argument("not a number");
    int exponent = 0;
    if (i < s.size()) {
        if (s[i] != QLatin1Char('e') && s[i] != QLatin1Char('E'))
            throw std::invalid_argument("not a number");
        bool ok = false;
        exponent = s.mid(i + 1).toInt(&ok);
        if (!ok || exponent > 30 || exponent < -60)
            throw std::invalid_argument("not a number");
    }
    if (firstDropped >= 0) {
        // Only for texts with more places than we keep: round once, halves to even.
        if (firstDropped > 5 || (firstDropped == 5 && (restNonZero || units % 2 != 0)))
            units += 1;
    }
    if (negative)
        units = -units;
    Decimal d(units, scale);
    if (exponent > 0) {
        const int down = std::min(exponent, d.m_scale);
        d.m_scale -= down;
        d.m_units = mulChecked(d.m_units, pow10(exponent - down));
    } else if (exponent < 0) {
        const int want = d.m_scale - exponent;
        if (want > kMaxScale) {
            // Too many places: keep kMaxScale of them.
            Decimal shifted(d.m_units, 0);
            shifted.m_units = divHalfEven(d.m_units, pow10(want - kMaxScale));
            shifted.m_scale = kMaxScale;
            d = shifted;
        } else {
            d.m_scale = want;
        }
    }
    return d.normalized();
}

Decimal Decimal::fromVariant(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return Decimal(static_cast<qint64>(v.toInt()));
    case QMetaType::LongLong:
    case QMetaType::Long:
        return Decimal(v.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return Decimal(static_cast<Int128>(v.toULongLong()), 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble());
    default: {
        const QString text = v.toString();
        if (text.trimmed().isEmpty())
            return {};
        return fromString(text);
    }
    }
}

Decimal Decimal::rescaled(int scale) const
{
    if (scale <= m_scale)
        return *this;
    return Decimal(mulChecked(m_units, pow10(scale - m_scale)), scale);
}

Decimal Decimal::normalized() const
{
    Decimal d = *this;
    while (d.m_scale > 0 && d.m_units % 10 == 0) {
        d.m_units /= 10;
        --d.m_scale;
    }
    return d;
}

Decimal Decimal::operator+(const Decimal& o) const
{
    const int s = std::max(m_scale, o.m_scale);
    const Int128 r = rescaled(s).m_units + o.rescaled(s).m_units;
    checkRange(r);
    return Decimal(r, s).normalized();
}

Decimal Decimal::operator-(const Decimal& o) const
{
    return *this + (-o);
}

Decimal Decimal::operator-() const
{
    return Decimal(-m_units, m_scale);
}

Decimal Decimal::operator*(const Decimal& o) const
{
    Decimal r(mulChecked(m_units, o.m_units), m_scale + o.m_scale);
    r = r.normalized();
    if (r.m_scale > kMaxScale)
        r = r.rounded(kMaxScale);
    return r;
}

Decimal Decimal::div(const Decimal& divisor, int scale) const
{
    if (divisor.isZero())
        throw std::domain_error("division by zero");
    scale = std::clamp(scale, 0, kMaxScale);
    // (u1 / 10^s1) / (u2 / 10^s2) = u1 * 10^(s2 - s1) / u2; scaled by 10^scale.
    const int shift = scale + divisor.m_scale - m_scale;
    Int128 n = m_units;
    Int128 d = divisor.m_units;
    if (shift >= 0)
        n = mulChecked(n, pow10(shift));
    else
        d = mulChecked(d, pow10(-shift));
    return Decimal(divHalfEven(n, d), scale).normalized();
}

Decimal Decimal::rounded(int places) const
{
    places = std::clamp(places, 0, kMaxScale);
    if (m_scale <= places)
        return *this;
    return Decimal(divHalfEven(m_units, pow10(m_scale - places)), places).normalized();
}

int Decimal::compare(const Decimal& o) const
{
    const int s = std::max(m_scale, o.m_scale);
    const Int128 a = rescaled(s).m_units, b = o.rescaled(s).m_units;
    return a < b ? -1 : (a > b ? 1 : 0);
}

QString Decimal::toString() const
{
    Int128 u = m_units < 0 ? -m_units : m_units;
    QString digits;
    do {
        digits.prepend(QLatin1Char(static_cast<char>('0' + static_cast<int>(u % 10))));
        u /= 10;
    } while (u != 0);
    if (m_scale > 0) {
        while (digits.size() <= m_scale)
            digits.prepend(QLatin1Char('0'));
        digits.insert(digits.size() - m_scale, QLatin1Char('.'));
    }
    if (m_units < 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

double Decimal::toDouble() const
{
    // Through the text, so the double is the one nearest the decimal value.
    const QByteArray text = toString().toLatin1();
    double v = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), v);
    return v;
}

double roundTo(double value, int places)
{
    if (!std::isfinite(value))
        return value;
    return Decimal::fromDouble(value).rounded(places).toDouble();
}

} // namespace sp
