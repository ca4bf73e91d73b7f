#pragma once
#include "platform/Decimal.h"

#include <QVariant>
#include <optional>

namespace sp::purchase {

// The line arithmetic of the purchase request, order and contract, on exact
// decimals: 11.3 at 13 % is a net price of exactly 10, and a half cent goes
// to the even neighbour every time. The windows call these with the values
// of the line being edited and write back what comes out.

// 1 + rate / 100; empty when the rate is -100 % or below, where a net price
// has no meaning (and the division none).
std::optional<Decimal> taxFactor(const Decimal& taxRate);

struct LinePrices {
    // The net price to store, or empty when the stored one still agrees with
    // the gross price to the cent and is kept as it is.
    std::optional<Decimal> priceNT;
    Decimal amount;
};

// An order line after its quantity, price or tax rate changed: the net price
// is the gross price over the tax factor, not rounded; the amount is price
// times quantity to cents.
LinePrices orderLine(const QVariant& price, const QVariant& qty, const QVariant& taxRate,
                     const QVariant& storedPriceNT);
// A contract line: net price to 4 decimals, amount to 6.
LinePrices contractLine(const QVariant& prePrice, const QVariant& qty, const QVariant& taxRate,
                        const QVariant& storedPriceNT);

struct LineTax {
    Decimal amountNoTax;
    Decimal tax;
};
// The order line's calculated fields: the amount without tax and the tax in it.
LineTax orderLineTax(const QVariant& amount, const QVariant& taxRate);
// The contract line's: the net price times the quantity, and the tax on it.
LineTax contractLineTax(const QVariant& prePrice, const QVariant& qty, const QVariant& taxRate);

// The request's batch quantity: a line holding `qty` for `appliedBatch`
// units (the batch its quantity was last set for; 0 or less when none was)
// holds qty / appliedBatch per unit and so qty / appliedBatch x newBatch for
// the new batch. A new batch of 0 or less leaves the line as it is. Exact to
// 10 decimals, the precision of the requested quantity.
Decimal batchQuantity(const QVariant& qty, const Decimal& appliedBatch, const Decimal& newBatch);

// The sum of line amounts for the header total.
Decimal sumAmounts(const QList<QVariant>& amounts);

} // namespace sp::purchase
