/*
 * Binds the sales order's and contract's line arithmetic to their own rows of the trade bills'
 * rounding table and passes each call on to the shared trade helpers. The customer's balance is
 * the shared partner balance of kind Customer.
 */
#include "sales/SalesOps.h"

#include "platform/Database.h"
#include "platform/Decimal.h"

namespace sp::sales {
namespace {

const trade::LineRounding& rule(const char* billName)
{
    // Both rows are part of the table itself.
    return *trade::lineRounding(QString::fromLatin1(billName));
}

// Reads a field value as a Decimal. A value that cannot be read as one counts as the default
// Decimal instead of throwing, so a blank rate or price never stops the arithmetic.
Decimal dec(const QVariant& v)
{
    try {
        return Decimal::fromVariant(v);
    } catch (const std::exception&) {
        return Decimal();
    }
}

} // namespace

LinePrices orderLine(const QVariant& price, const QVariant& qty, const QVariant& taxRate,
                     const QVariant& storedPriceNT)
{
    return trade::linePrices(rule("SalOrder"), price, qty, taxRate, storedPriceNT);
}

LinePrices contractLine(const QVariant& prePrice, const QVariant& qty, const QVariant& taxRate,
                        const QVariant& storedPriceNT)
{
    return trade::linePrices(rule("SalContract"), prePrice, qty, taxRate, storedPriceNT);
}

std::optional<Decimal> orderGrossFromNet(const QVariant& priceNT, const QVariant& taxRate,
                                         const QVariant& storedPrice)
{
    // A rate with no tax factor gives no gross price, and the stored price stays as it is.
    const std::optional<Decimal> factor = taxFactor(dec(taxRate));
    if (!factor)
        return std::nullopt;
    const Decimal gross = *factor * dec(priceNT);
    const int places = rule("SalOrder").priceNTComparePlaces;
    // Both sides are rounded at the order's compare places before comparing. With 2 places, a
    // stored 11.30 and a computed 11.2999 agree, so nothing is returned.
    if (dec(storedPrice).rounded(places) == gross.rounded(places))
        return std::nullopt;
    return gross;
}

LineTax lineTax(const QVariant& price, const QVariant& qty, const QVariant& taxRate)
{
    return trade::lineTax(rule("SalOrder"), {}, price, qty, taxRate);
}

double receivablesBalance(Database& db, qint64 customerId)
{
    return trade::partnerBalance(db, trade::PartnerKind::Customer, customerId);
}

} // namespace sp::sales
