#include "purchase/PurLineCalc.h"

namespace sp::purchase {
namespace {

// Places a quotient is carried to where the rules leave it unrounded: far
// below anything shown, exact for every rate of whole or half percents.
constexpr int kQuotientScale = 10;

Decimal dec(const QVariant& v)
{
    return Decimal::fromVariant(v);
}

LinePrices line(const QVariant& price, const QVariant& qty, const QVariant& taxRate,
                const QVariant& storedPriceNT, std::optional<int> priceNTPlaces, int amountPlaces)
{
    LinePrices out;
    const Decimal p = dec(price);
    if (const std::optional<Decimal> factor = taxFactor(dec(taxRate))) {
        const Decimal net = p.div(*factor, kQuotientScale);
        if (dec(storedPriceNT).rounded(2) != net.rounded(2))
            out.priceNT = priceNTPlaces ? net.rounded(*priceNTPlaces) : net;
    }
    out.amount = (p * dec(qty)).rounded(amountPlaces);
    return out;
}

} // namespace

std::optional<Decimal> taxFactor(const Decimal& taxRate)
{
    const Decimal f = Decimal(1) + taxRate.div(Decimal(100), kQuotientScale);
    if (f <= Decimal(0))
        return std::nullopt;
    return f;
}

LinePrices orderLine(const QVariant& price, const QVariant& qty, const QVariant& taxRate,
                     const QVariant& storedPriceNT)
{
    return line(price, qty, taxRate, storedPriceNT, std::nullopt, 2);
}

LinePrices contractLine(const QVariant& prePrice, const QVariant& qty, const QVariant& taxRate,
                        const QVariant& storedPriceNT)
{
    return line(prePrice, qty, taxRate, storedPriceNT, 4, 6);
}

LineTax orderLineTax(const QVariant& amount, const QVariant& taxRate)
{
    LineTax t;
    const Decimal rate = dec(taxRate);
    const std::optional<Decimal> factor = taxFactor(rate);
    if (!factor)
        return t;
    t.amountNoTax = dec(amount).div(*factor, kQuotientScale);
    t.tax = (t.amountNoTax * rate).div(Decimal(100), kQuotientScale);
    return t;
}

LineTax contractLineTax(const QVariant& prePrice, const QVariant& qty, const QVariant& taxRate)
{
    LineTax t;
    const Decimal rate = dec(taxRate);
    const std::optional<Decimal> factor = taxFactor(rate);
    if (!factor)
        return t;
    t.amountNoTax = dec(prePrice).div(*factor, kQuotientScale) * dec(qty);
    t.tax = (t.amountNoTax * rate).div(Decimal(100), kQuotientScale);
    return t;
}

Decimal batchQuantity(const QVariant& qty, const Decimal& appliedBatch, const Decimal& newBatch)
{
    const Decimal q = dec(qty);
    if (newBatch <= Decimal(0))
        return q;
    const Decimal per = appliedBatch > Decimal(0) ? appliedBatch : Decimal(1);
    return (q * newBatch).div(per, kQuotientScale);
}

Decimal sumAmounts(const QList<QVariant>& amounts)
{
    Decimal sum;
    for (const QVariant& a : amounts)
        sum += dec(a);
    return sum;
}

} // namespace sp::purchase
