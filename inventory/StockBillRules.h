#pragma once
// The line and header rules of the plain warehouse bills (stock-in and
// stock-out), free of widgets: the windows call them on their data sets and
// the tests call them without a screen.
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace sp {
class DataSet;

namespace inventory {

// Quantity × cost price to 6 decimals (the trade bills' line amount,
// framework/LineRounding.h): 3 × 1.2345678 is 3.703703, not 3.703704.
double lineAmount(const QVariant& qty, const QVariant& price);

// The sum of the lines' fAmount, exact to 6 decimals.
double billAmount(const DataSet& lines);

// The refusal of a save or confirm without a storekeeper; empty when the
// header may go on.
QString missingStorekeeper(const QVariant& operatorId);

// What choosing an item writes into a line: the item's unit, tax rate and
// default store, and its cost price in the "CostPriceType" mode (none when the
// price could not be read; the line keeps its price then).
struct ItemFill {
    QVariant unitId;
    QVariant taxRate;
    QVariant storeId;
    std::optional<double> costPrice;
};
using CostPriceFn = std::function<std::optional<double>(qint64 itemId, int mode)>;

// The fill for an item of the bill's item list `items` (fID, fUnitID,
// fTaxRate, fStoreID); none when the item is not in the list.
std::optional<ItemFill> itemFill(const DataSet& items, qint64 itemId, int costPriceType,
                                 const CostPriceFn& costPrice);

// Applies an item's fill to the current line of `lines` (in edit or insert);
// false, and the line unchanged, when the item is not in the list.
bool applyItemFill(DataSet& lines, const DataSet& items, int costPriceType, const CostPriceFn& costPrice);

// Recomputes fAmount of the current line from its fQty and fPriceCost.
void applyLineAmount(DataSet& lines);

} // namespace inventory
} // namespace sp
