#pragma once
// The line rules of the stocktaking and loss-and-gain bills, free of
// widgets: the windows call them with the values of the line being edited
// and write back what comes out; the tests call them without a screen.
#include "platform/Decimal.h"

#include <QString>
#include <QVariant>

namespace sp::inventory {

// A stocktaking line's figures.
struct CountLine {
    Decimal accountQty, accountAmount; // the book figures
    Decimal factQty, factAmount;       // the count
    Decimal adjustQty, adjustAmount;   // count less book
    Decimal priceCost;                 // cost of the counted stock, 5 decimals
    Decimal amount;                    // priceCost x factQty, 6 decimals

    static CountLine fromLine(const QVariant& accountQty, const QVariant& accountAmount,
                              const QVariant& factQty, const QVariant& factAmount, const QVariant& priceCost);
};

// The book figures of the line's stock row were read: the count starts equal
// to them, nothing to adjust.
void bookFiguresRead(CountLine& l, const Decimal& qty, const Decimal& amount);
// The counted quantity changed. A row counted at nothing holds no value.
void countedQtyChanged(CountLine& l);
// The counted value changed.
void countedValueChanged(CountLine& l);
// The counted cost changed.
void countedCostChanged(CountLine& l);

// Loss and gain: quantity and price of a line whose unit changes from
// `fromUnit` (the line's own previous unit) to `toUnit`. Unit 1 holds `qtyX`
// base units, unit 2 `qtyT`; units above 2 are base units. A factor the
// change needs that is 0 leaves both as they are, and so does a change from
// no unit (an item just chosen).
struct QtyPrice {
    Decimal qty, price;
};
QtyPrice convertUnit(const QtyPrice& line, int fromUnit, int toUnit, const Decimal& qtyX,
                     const Decimal& qtyT);

// What refuses a save or confirm of a material issue (`back` false) or
// return, in the order the bill asks: department, storekeeper, the person
// who takes or brings the material. Empty when the bill may go on.
QString itemBillRefusal(bool back, const QVariant& dept, const QVariant& storekeeper, const QVariant& person);

// A BOM line's quantity for a production batch (framework/BomExplosion.h,
// per quantity): the standard times the batch, the standard itself when the
// batch is 0; to 6 decimals, halves to even.
Decimal bomLineQuantity(const Decimal& standard, const Decimal& batch);

// Quantity x price to 6 decimals, the warehouse bills' line amount.
Decimal warehouseAmount(const Decimal& qty, const Decimal& price);

} // namespace sp::inventory
