#include "framework/LineRounding.h"

namespace sp::trade {
namespace {

Decimal dec(const QVariant& v)
{
    return Decimal::fromVariant(v);
}

// Whatever a grid let through that is no number counts as nothing.
Decimal lenient(const QVariant& v)
{
    try {
        return Decimal::fromVariant(v);
    } catch (const std::exception&) {
        return Decimal();
    }
}

QList<LineRounding> build()
{
    using Tax = LineRounding::TaxBase;
    QList<LineRounding> t;
    // The order keeps the net price as the division gives it and the amount
    // to cents; the contract stores the net price to 4 decimals and the
    // amount to 6, and takes its tax from the net price.
    t.push_back({QStringLiteral("PurOrder"), 2, std::nullopt, 2, Tax::Amount});
    t.push_back({QStringLiteral("PurContract"), 2, 4, 6, Tax::NetPriceTimesQty});
    // The sales order rounds as the purchase contract does; the sales
    // contract keeps its amount to cents.
    t.push_back({QStringLiteral("SalOrder"), 2, 4, 6, Tax::NetPriceTimesQty});
    t.push_back({QStringLiteral("SalContract"), 2, 4, 2, Tax::NetPriceTimesQty});
    return t;
}

} // namespace

const QList<LineRounding>& lineRoundings()
{
    static const QList<LineRounding> table = build();
    return table;
}

const LineRounding* lineRounding(const QString& billName)
{
    for (const LineRounding& r : lineRoundings())
        if (r.billName.compare(billName, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

std::optional<Decimal> taxFactor(const Decimal& taxRate)
{
    const Decimal f = Decimal(1) + taxRate.div(Decimal(100), kQuotientScale);
    if (f <= Decimal(0))
        return std::nullopt;
    return f;
}

LinePrices linePrices(const LineRounding& rule, const QVariant& price, const QVariant& qty,
                      const QVariant& taxRate, const QVariant& storedPriceNT)
{
    LinePrices out;
    const Decimal p = dec(price);
    if (const std::optional<Decimal> factor = taxFactor(dec(taxRate))) {
        const Decimal net = p.div(*factor, kQuotientScale);
        if (dec(storedPriceNT).rounded(rule.priceNTComparePlaces) != net.rounded(rule.priceNTComparePlaces))
            out.priceNT = rule.priceNTPlaces ? net.rounded(*rule.priceNTPlaces) : net;
    }
    out.amount = (p * dec(qty)).rounded(rule.amountPlaces);
    return out;
}

LineTax lineTax(const LineRounding& rule, const QVariant& amount, const QVariant& price, const QVariant& qty,
                const QVariant& taxRate)
{
    LineTax t;
    const Decimal rate = dec(taxRate);
    const std::optional<Decimal> factor = taxFactor(rate);
    if (!factor)
        return t;
    if (rule.taxBase == LineRounding::TaxBase::Amount)
        t.amountNoTax = dec(amount).div(*factor, kQuotientScale);
    else
        t.amountNoTax = dec(price).div(*factor, kQuotientScale) * dec(qty);
    t.tax = (t.amountNoTax * rate).div(Decimal(100), kQuotientScale);
    return t;
}

Decimal lineAmount(const QVariant& qty, const QVariant& price, int places)
{
    return (lenient(qty) * lenient(price)).rounded(places);
}

Decimal sumAmounts(const QList<QVariant>& amounts)
{
    Decimal sum;
    for (const QVariant& a : amounts)
        sum += dec(a);
    return sum;
}

} // namespace sp::trade
