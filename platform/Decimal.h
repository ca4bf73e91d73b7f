#pragma once
#include <QString>
#include <QVariant>

namespace sp {

// GCC and Clang have 128-bit integers; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef __int128 Int128;

// An exact decimal number for money, prices and quantities: a 128-bit integer
// and a count of decimal places (0 .. 18). Values read from the database as
// doubles are taken at their shortest decimal text (2.675 stays 2.675, not
// 2.67499999…), so rounding decides on the number the user typed and the
// database stored, never on its binary neighbour. Sums and products are exact;
// a quotient is exact to the scale asked for, its last place rounded.
//
// Out-of-range results (more than 38 digits) throw std::overflow_error; no
// business value comes near that.
class Decimal {
public:
    static constexpr int kMaxScale = 18;

    Decimal() = default;
    Decimal(int v) : m_units(v) {}
    Decimal(qint64 v) : m_units(v) {}

    static Decimal fromDouble(double v);
    // "12.5", "-0.0035", "1e-3", " 7 ". Throws std::invalid_argument on anything else.
    static Decimal fromString(QStringView text);
    // Null and empty values are 0; numbers and numeric text as above.
    static Decimal fromVariant(const QVariant& v);

    Decimal operator+(const Decimal& o) const;
    Decimal operator-(const Decimal& o) const;
    Decimal operator*(const Decimal& o) const;
    Decimal operator-() const;
    Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
    Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
    Decimal& operator*=(const Decimal& o) { return *this = *this * o; }
    // this / divisor to `scale` places, halves to even. Throws std::domain_error on a zero divisor.
    Decimal div(const Decimal& divisor, int scale = 12) const;

    // To `places` decimals (0 .. 18), halves to the even neighbour.
    Decimal rounded(int places) const;

    int compare(const Decimal& o) const;
    bool operator==(const Decimal& o) const { return compare(o) == 0; }
    bool operator!=(const Decimal& o) const { return compare(o) != 0; }
    bool operator<(const Decimal& o) const { return compare(o) < 0; }
    bool operator<=(const Decimal& o) const { return compare(o) <= 0; }
    bool operator>(const Decimal& o) const { return compare(o) > 0; }
    bool operator>=(const Decimal& o) const { return compare(o) >= 0; }

    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }
    int scale() const { return m_scale; }

    double toDouble() const;
    // Plain decimal text without exponent and without trailing zeros ("10", "-0.125").
    QString toString() const;
    // As a double, which both database drivers bind as a number.
    QVariant toVariant() const { return toDouble(); }

private:
    Decimal(Int128 units, int scale) : m_units(units), m_scale(scale) {}
    Decimal rescaled(int scale) const; // exact; only to a larger scale
    Decimal normalized() const;        // trailing zeros dropped

    Int128 m_units = 0;
    int m_scale = 0;
};

// The one rounding rule of bills and stock: `value` to `places` decimals,
// halves to even, decided on the decimal value.
double roundTo(double value, int places);

} // namespace sp
