#pragma once
// The line arithmetic of the trade bills, on exact decimals: 11.3 at 13 % is
// a net price of exactly 10, and a half cent goes to the even neighbour every
// time. Each kind has a row of rounding rules; the windows call these with
// the values of the line being edited and write back what comes out.
#include "platform/Decimal.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace sp::trade {

// How a kind's line turns its gross price, quantity and tax rate into the
// stored net price, amount and tax.
struct LineRounding {
    QString billName; // "PurOrder"
    // A stored net price that agrees with the new one to this many decimals
    // is kept as it is (a net price the user typed within a cent stays).
    int priceNTComparePlaces = 2;
    // Decimals the net price is stored with; empty: the quotient unrounded.
    std::optional<int> priceNTPlaces;
    int amountPlaces = 2;
    // Where the tax of a line comes from: its amount (the amount less the
    // amount without tax), or the net price times the quantity.
    enum class TaxBase { Amount, NetPriceTimesQty };
    TaxBase taxBase = TaxBase::Amount;
};

// The rules of a kind, whatever the letter case; nullptr for a kind without
// line prices.
const LineRounding* lineRounding(const QString& billName);
// Every row of the table.
const QList<LineRounding>& lineRoundings();

// Places a quotient is carried to where the rules leave it unrounded: far
// below anything shown, exact for every rate of whole or half percents.
constexpr int kQuotientScale = 10;

// 1 + rate / 100; empty when the rate is -100 % or below, where a net price
// has no meaning (and the division none).
std::optional<Decimal> taxFactor(const Decimal& taxRate);

struct LinePrices {
    // The net price to store, or empty when the stored one still agrees with
    // the gross price and is kept as it is.
    std::optional<Decimal> priceNT;
    Decimal amount;
};
// A line after its quantity, price or tax rate changed: the net price is the
// gross price over the tax factor; the amount is price times quantity.
LinePrices linePrices(const LineRounding& rule, const QVariant& price, const QVariant& qty,
                      const QVariant& taxRate, const QVariant& storedPriceNT);

struct LineTax {
    Decimal amountNoTax;
    Decimal tax;
};
// The line's calculated fields: the amount without tax and the tax in it,
// from the amount or from price and quantity as the rule says.
LineTax lineTax(const LineRounding& rule, const QVariant& amount, const QVariant& price, const QVariant& qty,
                const QVariant& taxRate);

// Quantity x price to `places` decimals, halves to even, decided on the
// decimal values typed (3 x 1.2345678 is 3.703703 at 6, not 3.703704).
// Whatever is no number counts as nothing.
Decimal lineAmount(const QVariant& qty, const QVariant& price, int places);

// The sum of line amounts for the header total.
Decimal sumAmounts(const QList<QVariant>& amounts);

} // namespace sp::trade
