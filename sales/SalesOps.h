#pragma once
// The sales order's and contract's line arithmetic and the customer's
// balance; the contracts' numbers, copy, pick lists and reply are
// accountdb/SalesContracts.h. Free of windows.
#include "accountdb/SalesContracts.h"
#include "framework/LineRounding.h"
#include "framework/TradeOps.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace sp {
class Database;
}

namespace sp::sales {

using trade::finishBill;
using trade::LinePrices;
using trade::LineTax;
using trade::sumAmounts;
using trade::taxFactor;

// Line arithmetic: the rows "SalOrder" and "SalContract" of the trade bills'
// rounding table. The order compares the net price at 2 decimals, stores it
// to 4 and the amount to 6; the contract keeps its amount to cents.
LinePrices orderLine(const QVariant& price, const QVariant& qty, const QVariant& taxRate,
                     const QVariant& storedPriceNT);
LinePrices contractLine(const QVariant& prePrice, const QVariant& qty, const QVariant& taxRate,
                        const QVariant& storedPriceNT);
// The order line after its net price changed: the gross price is the net
// price times the tax factor, unrounded; empty when the stored gross price
// agrees with it to cents (or the rate has no factor).
std::optional<Decimal> orderGrossFromNet(const QVariant& priceNT, const QVariant& taxRate,
                                         const QVariant& storedPrice);
// Calculated fields of both bills: price over the tax factor times quantity,
// and the tax on that.
LineTax lineTax(const QVariant& price, const QVariant& qty, const QVariant& taxRate);

// The customer's receivables balance (vSalArm), to cents.
double receivablesBalance(Database& db, qint64 customerId);

} // namespace sp::sales
