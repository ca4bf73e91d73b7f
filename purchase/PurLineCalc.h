#pragma once
// The purchase request's, order's and contract's line arithmetic: the rows
// "PurOrder" and "PurContract" of the trade bills' rounding table
// (framework/LineRounding.h) and the request's batch quantity.
#include "framework/LineRounding.h"

#include <QVariant>
#include <optional>

namespace sp::purchase {

using trade::LinePrices;
using trade::LineTax;
using trade::sumAmounts;
using trade::taxFactor;

// An order line after its quantity, price or tax rate changed: the net price
// is the gross price over the tax factor, not rounded; the amount is price
// times quantity to cents.
LinePrices orderLine(const QVariant& price, const QVariant& qty, const QVariant& taxRate,
                     const QVariant& storedPriceNT);
// A contract line: net price to 4 decimals, amount to 6.
LinePrices contractLine(const QVariant& prePrice, const QVariant& qty, const QVariant& taxRate,
                        const QVariant& storedPriceNT);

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

} // namespace sp::purchase
