/*
 * Keeps a stocktaking line's figures consistent in Decimal arithmetic. Each "changed" function
 * recomputes what depends on the edited value. Adjustments are count less book. Cost is counted
 * value divided by counted quantity, to 5 places. Amount is cost times counted quantity, to 6
 * places. setCost always ends in countedCostChanged, so the amount follows every cost change. The
 * rest of the file converts loss-and-gain units, checks issue and return headers, sizes BOM lines
 * and computes warehouse amounts.
 */
#include "inventory/WarehouseRules.h"

#include "framework/BomExplosion.h"

namespace sp::inventory {
namespace {

constexpr int kCostPlaces = 5;
constexpr int kAmountPlaces = 6;

// A non-numeric value counts as the default Decimal instead of throwing.
Decimal number(const QVariant& v)
{
    try {
        return Decimal::fromVariant(v);
    } catch (const std::exception&) {
        return Decimal();
    }
}

void setCost(CountLine& l)
{
    // Callers reach this only when factQty is nonzero. For example, value 10 at quantity 3 gives a
    // cost of 3.33333, and then an amount of 9.99999.
    l.priceCost = l.factAmount.div(l.factQty, kCostPlaces);
    countedCostChanged(l);
}

} // namespace

CountLine CountLine::fromLine(const QVariant& accountQty, const QVariant& accountAmount,
                              const QVariant& factQty, const QVariant& factAmount, const QVariant& priceCost)
{
    CountLine l;
    l.accountQty = number(accountQty);
    l.accountAmount = number(accountAmount);
    l.factQty = number(factQty);
    l.factAmount = number(factAmount);
    l.priceCost = number(priceCost);
    // The stored priceCost is taken as given; only the adjustments and the amount are derived from
    // the values read.
    l.adjustQty = l.factQty - l.accountQty;
    l.adjustAmount = l.factAmount - l.accountAmount;
    l.amount = warehouseAmount(l.priceCost, l.factQty);
    return l;
}

void bookFiguresRead(CountLine& l, const Decimal& qty, const Decimal& amount)
{
    l.accountQty = qty;
    l.accountAmount = amount;
    l.factQty = qty;
    l.factAmount = amount;
    l.adjustQty = Decimal();
    l.adjustAmount = Decimal();
    // The cost comes from value over quantity only when both are nonzero. Otherwise the existing
    // cost stays and only the amount is recomputed from it.
    if (!l.factQty.isZero() && !l.factAmount.isZero())
        setCost(l);
    else
        countedCostChanged(l);
}

void countedQtyChanged(CountLine& l)
{
    l.adjustQty = l.factQty - l.accountQty;
    // Counting nothing clears the value. For example, a book amount of 50 counted at quantity 0
    // gives factAmount 0 and adjustAmount -50.
    if (l.factQty.isZero()) {
        l.factAmount = Decimal();
        l.adjustAmount = l.factAmount - l.accountAmount;
    }
    if (!l.factQty.isZero() && !l.factAmount.isZero())
        setCost(l);
    else
        countedCostChanged(l);
}

void countedValueChanged(CountLine& l)
{
    // A value typed for a row counted at quantity 0 is thrown away; otherwise the cost is derived
    // from it.
    if (l.factQty.isZero())
        l.factAmount = Decimal();
    else
        setCost(l);
    l.adjustAmount = l.factAmount - l.accountAmount;
}

void countedCostChanged(CountLine& l)
{
    l.amount = warehouseAmount(l.priceCost, l.factQty);
}

QtyPrice convertUnit(const QtyPrice& line, int fromUnit, int toUnit, const Decimal& qtyX, const Decimal& qtyT)
{
    constexpr int kScale = 10;
    const auto factor = [&](int unit) -> Decimal {
        if (unit == 1)
            return qtyX;
        if (unit == 2)
            return qtyT;
        return Decimal(1);
    };
    // A missing unit (0 or less) on either side, or an unchanged unit, returns the line untouched.
    if (fromUnit <= 0 || toUnit <= 0 || fromUnit == toUnit)
        return line;
    // Both units as base units: a packing unit of 12 pieces turns 24 pieces
    // into 2 and a price per piece into one per 12.
    const Decimal from = factor(fromUnit);
    const Decimal to = factor(toUnit);
    // Between two base units there is no factor to apply, and a zero factor would divide by zero.
    if (from.isZero() || to.isZero() || (fromUnit > 2 && toUnit > 2))
        return line;
    // For example, going from unit 1 with qtyX 12 to unit 2 with qtyT 6: quantity 3 becomes 6 and
    // price 24 becomes 12, both to 10 places.
    return {(line.qty * from).div(to, kScale), (line.price * to).div(from, kScale)};
}

QString itemBillRefusal(bool back, const QVariant& dept, const QVariant& storekeeper, const QVariant& person)
{
    // Checks run in order and stop at the first missing value. toLongLong gives 0 for null or
    // text, so those values count as missing.
    if (dept.toLongLong() == 0)
        return back ? QStringLiteral("退料部门不能为空") : QStringLiteral("领料部门不能为空");
    if (storekeeper.toLongLong() == 0)
        return QStringLiteral("仓管员不能为空！");
    if (person.toLongLong() == 0)
        return back ? QStringLiteral("退料人不能为空！") : QStringLiteral("领料人不能为空！");
    return {};
}

Decimal bomLineQuantity(const Decimal& standard, const Decimal& batch)
{
    bom::Component part;
    part.qty = standard;
    // A single component is exploded per quantity. value(0) takes the first result, or a default
    // if the list is empty, and the result is rounded to 6 places.
    return bom::explode({part}, bom::Variant::PerQuantity, batch).value(0).qty.rounded(kAmountPlaces);
}

Decimal warehouseAmount(const Decimal& qty, const Decimal& price)
{
    // The product is rounded once, at 6 places.
    return (qty * price).rounded(kAmountPlaces);
}

} // namespace sp::inventory
