/*
 * Holds the line and header arithmetic of the warehouse bills. Amounts are worked in Decimal at 6
 * places and turned into double only when returned. itemFill looks an item up in the item list,
 * and applyItemFill writes that result into the current line. applyLineAmount recomputes a line's
 * fAmount from quantity and cost price.
 */
#include "inventory/StockBillRules.h"
#include "framework/LineRounding.h"

#include "platform/DataSet.h"
#include "platform/Decimal.h"
#include "shell/CommonFun.h"

namespace sp::inventory {
namespace {

constexpr int kAmountPlaces = 6;

// A value that Decimal::fromVariant throws on becomes the default Decimal, so one bad cell cannot
// stop a sum.
Decimal decimalOf(const QVariant& v)
{
    try {
        return Decimal::fromVariant(v);
    } catch (const std::exception&) {
        // Whatever the grid let through that is no number counts as nothing.
        return Decimal();
    }
}

} // namespace

double lineAmount(const QVariant& qty, const QVariant& price)
{
    // The rounding rule belongs to trade::lineAmount; only the place count is set here.
    return trade::lineAmount(qty, price, kAmountPlaces).toDouble();
}

double billAmount(const DataSet& lines)
{
    Decimal sum;
    // An inactive data set, or one without fAmount, sums to 0 rather than failing.
    if (!lines.isActive() || !lines.findField(QStringLiteral("fAmount")))
        return 0;
    const Field& amount = lines.field(QStringLiteral("fAmount"));
    for (int r = 0; r < lines.recordCount(); ++r)
        sum += decimalOf(lines.valueAt(r, amount));
    return sum.rounded(kAmountPlaces).toDouble();
}

QString missingStorekeeper(const QVariant& operatorId)
{
    bool ok = false;
    const qint64 id = operatorId.toLongLong(&ok);
    // A null value, a non-number such as "abc", and 0 are all refused. An id of 5 returns the
    // empty string, which lets the header go on.
    if (operatorId.isNull() || !ok || id == 0)
        return QStringLiteral("仓管员不能为空！");
    return {};
}

std::optional<ItemFill> itemFill(const DataSet& items, qint64 itemId, int costPriceType,
                                 const CostPriceFn& costPrice)
{
    // Id 0 stands for "no item chosen" and yields no fill.
    if (!items.isActive() || itemId == 0)
        return std::nullopt;
    const int row = items.find(QStringLiteral("fID"), itemId);
    if (row < 0)
        return std::nullopt;
    ItemFill fill;
    fill.unitId = items.valueAt(row, QStringLiteral("fUnitID"));
    fill.taxRate = items.valueAt(row, QStringLiteral("fTaxRate"));
    fill.storeId = items.valueAt(row, QStringLiteral("fStoreID"));
    // An empty callback leaves costPrice unset, and the line then keeps its own price.
    if (costPrice)
        fill.costPrice = costPrice(itemId, costPriceType);
    return fill;
}

bool applyItemFill(DataSet& lines, const DataSet& items, int costPriceType, const CostPriceFn& costPrice)
{
    const std::optional<ItemFill> fill =
        itemFill(items, lines.value(QStringLiteral("fItemID")).toLongLong(), costPriceType, costPrice);
    if (!fill)
        return false;
    lines.setValue(QStringLiteral("fUnitID"), fill->unitId);
    lines.setValue(QStringLiteral("fTaxRate"), fill->taxRate);
    // An item without a default store leaves the store the line has (a
    // picked stock row's store, or the one typed before).
    if (fill->storeId.toLongLong() != 0)
        lines.setValue(QStringLiteral("fStoreID"), fill->storeId);
    // Without a cost price, fPriceCost keeps what the line already holds.
    if (fill->costPrice)
        lines.setValue(QStringLiteral("fPriceCost"), *fill->costPrice);
    return true;
}

void applyLineAmount(DataSet& lines)
{
    const double amount =
        lineAmount(lines.value(QStringLiteral("fQty")), lines.value(QStringLiteral("fPriceCost")));
    if (lines.value(QStringLiteral("fAmount")).toDouble() != amount ||
        lines.value(QStringLiteral("fAmount")).isNull())
        lines.setValue(QStringLiteral("fAmount"), amount);
}

} // namespace sp::inventory
