/*
 * The purchase line arithmetic: each function looks up its bill's row of the trade rounding table
 * and hands its values to the shared trade helpers. The request's batch quantity is worked out
 * here directly, by scaling.
 */
#include "purchase/PurLineCalc.h"

namespace sp::purchase {
namespace {

// The row is looked up again on every call and dereferenced without a check.
const trade::LineRounding& rule(const char* billName)
{
    // Both rows are part of the table itself.
    return *trade::lineRounding(QString::fromLatin1(billName));
}

} // namespace

LinePrices orderLine(const QVariant& price, const QVariant& qty, const QVariant& taxRate,
                     const QVariant& storedPriceNT)
{
    return trade::linePrices(rule("PurOrder"), price, qty, taxRate, storedPriceNT);
}

LinePrices contractLine(const QVariant& prePrice, const QVariant& qty, const QVariant& taxRate,
                        const QVariant& storedPriceNT)
{
    return trade::linePrices(rule("PurContract"), prePrice, qty, taxRate, storedPriceNT);
}

LineTax orderLineTax(const QVariant& amount, const QVariant& taxRate)
{
    // The order's tax fields are derived from the stored amount, so price and quantity are passed
    // empty.
    return trade::lineTax(rule("PurOrder"), amount, {}, {}, taxRate);
}

LineTax contractLineTax(const QVariant& prePrice, const QVariant& qty, const QVariant& taxRate)
{
    // The contract's tax fields come from price times quantity, so the amount is passed empty.
    return trade::lineTax(rule("PurContract"), {}, prePrice, qty, taxRate);
}

Decimal batchQuantity(const QVariant& qty, const Decimal& appliedBatch, const Decimal& newBatch)
{
    const Decimal q = Decimal::fromVariant(qty);
    // A new batch of 0 or less returns the quantity as it is: qty 30 with newBatch 0 gives 30.
    if (newBatch <= Decimal(0))
        return q;
    // With no batch applied before, the quantity counts as being for 1 unit. So qty 30 with
    // newBatch 5 gives 150, while qty 30 for batch 3 with newBatch 5 gives 30 × 5 / 3 = 50.
    const Decimal per = appliedBatch > Decimal(0) ? appliedBatch : Decimal(1);
    return (q * newBatch).div(per, trade::kQuotientScale);
}

} // namespace sp::purchase
