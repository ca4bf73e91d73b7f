/*
 * The loss-and-gain bill window. Each line has a direction column picked from the two fixed
 * values. A new line's price comes from the last purchase price, a unit change converts quantity
 * and price, and a price edit recomputes the amount. Saving is refused while a line with an item
 * has no direction. The item rule and the unit rules share m_itemChosen, so the unit set while
 * choosing an item is not converted. onValidate stores the old unit in m_unitBefore, which the
 * unit onChange then converts from.
 */
#include "inventory/InvAssemble.h"

#include "framework/Lookups.h"
#include "inventory/WarehouseRules.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmInvAssemble> kReg(QStringLiteral("TfrmInvAssemble"));

// Any value that Decimal::fromVariant rejects by throwing becomes a default Decimal, so a bad cell
// does not abort the rule that reads it.
Decimal number(const QVariant& v)
{
    try {
        return Decimal::fromVariant(v);
    } catch (const std::exception&) {
        return Decimal();
    }
}
} // namespace

TfrmInvAssemble::TfrmInvAssemble(QWidget* parent)
    : TfrmInvStockBase(Layout{QStringLiteral("InvAssemble"),
                              QStringLiteral("部门"),
                              {},
                              true,
                              QStringLiteral("经办人"),
                              {{"fInput", "输入代码", true},
                               {"sCode", "货品编码", true},
                               {"sName", "货品名称", true},
                               {"sSpec", "规格型号", true},
                               {"fBatchNo", "批号", false},
                               {"sStore", "仓库", true},
                               {"sType", "方向", true},
                               {"fQty", "数量", true},
                               {"sUnit1", "单位", true},
                               {"fPrice", "单价", true},
                               {"fAmount", "金额", true},
                               {"fMemo", "备注", true}},
                              // The direction is chosen from the two there are.
                              {{"sType", "fType",
                                QStringLiteral("select '出库' as fName union all select '入库' as fName")}}},
                       parent)
{
    setWindowTitle(QStringLiteral("损溢单"));
    // Name, unit and amount are filled by the window's rules, so the user cannot type them.
    for (const char* n : {"sName", "sUnit1", "fAmount"})
        QDetail->field(QString::fromLatin1(n)).setReadOnly(true);
    QDetail->field(QStringLiteral("fPrice")).setDisplayFormat(QStringLiteral("0.######"));
    QDetail->field(QStringLiteral("fPrice")).onChange = [this](Field&) { QDetailAmountChange(); };

    // Choosing an item sets its unit without converting anything; a unit
    // changed afterwards converts from the line's own unit before it.
    Field& item = QDetail->field(QStringLiteral("fItemID"));
    // The rule already on fItemID is kept and called inside the wrapper, so it still runs.
    auto itemRule = item.onChange;
    item.onChange = [this, itemRule](Field& f) {
        // The unit that the item rule sets fires the unit onChange, which skips conversion while
        // this flag is set. The flag is also cleared when the rule throws; otherwise every later
        // unit change would be skipped.
        m_itemChosen = true;
        try {
            if (itemRule)
                itemRule(f);
        } catch (...) {
            m_itemChosen = false;
            throw;
        }
        m_itemChosen = false;
    };
    Field& unit = QDetail->field(QStringLiteral("fUnitID"));
    // onValidate sees the field before the new value lands, so f.value() here is still the old
    // unit; unitChanged converts from it.
    unit.onValidate = [this](Field& f, const QVariant&) { m_unitBefore = int(f.value().toLongLong()); };
    unit.onChange = [this](Field&) {
        if (!m_itemChosen)
            unitChanged(m_unitBefore);
    };
}

bool TfrmInvAssemble::CanPost()
{
    // Every bill may be saved without person in charge (the confirm names
    // its user), but no line without direction: the table's default would
    // book it into stock.
    for (int r = 0; r < QDetail->recordCount(); ++r) {
        // Rows without an item are never refused. A row with an item whose type is neither name is
        // refused. The message counts rows from 1, so index 2 is reported as 第3行.
        const QString type = QDetail->valueAt(r, QStringLiteral("fType")).toString();
        if (type != QStringLiteral("出库") && type != QStringLiteral("入库") &&
            QDetail->valueAt(r, QStringLiteral("fItemID")).toLongLong() != 0) {
            ShowTip(QStringLiteral("第%1行没有选择方向(出库/入库)!").arg(r + 1));
            return false;
        }
    }
    return true;
}

void TfrmInvAssemble::afterItemFill()
{
    readPurPrice();
}

void TfrmInvAssemble::readPurPrice()
{
    // Outside edit the price is left alone.
    if (!QDetail->isEditing())
        return;
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    const qint64 unit = QDetail->value(QStringLiteral("fUnitID")).toLongLong();
    const QString sql =
        QStringLiteral("select fPrice from BasItemPrice where fType = 'PurPrice' and fItemID = ? "
                       "and %1 = ? order by fDate desc limit 1");
    // The newest PurPrice row in the line's unit comes first. A missing or zero price falls back
    // to the same query with fCpID = 0 in place of the unit.
    double price = GetSqlFloat(sql.arg(QStringLiteral("fUnitID")), {item, unit});
    if (price == 0)
        price = GetSqlFloat(sql.arg(QStringLiteral("fCpID")), {item, 0});
    QDetail->setValue(QStringLiteral("fPrice"), price);
}

void TfrmInvAssemble::unitChanged(int fromUnit)
{
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    const int toUnit = int(QDetail->value(QStringLiteral("fUnitID")).toLongLong());
    // Nothing is converted outside edit, without an item, or when the unit did not really change.
    if (!QDetail->isEditing() || item == 0 || fromUnit == toUnit)
        return;
    const QList<QVariantList> factors =
        dm().adoERP.rows(QStringLiteral("select fQtyX, fQtyT from BasItem where fID = ?"), {item});
    // An item that is not in BasItem keeps its quantity and price as typed.
    if (factors.isEmpty())
        return;
    const inventory::QtyPrice before{number(QDetail->value(QStringLiteral("fQty"))),
                                     number(QDetail->value(QStringLiteral("fPrice")))};
    // convertUnit gets the line's quantity and price and the item's fQtyX and fQtyT, read through
    // number() so bad values count as default Decimals.
    const inventory::QtyPrice after = inventory::convertUnit(
        before, fromUnit, toUnit, number(factors[0].value(0)), number(factors[0].value(1)));
    // Each value is written only when it changed, so unchanged columns do not fire their rules. A
    // new price still recomputes the amount through fPrice's rule.
    if (after.qty != before.qty)
        QDetail->setValue(QStringLiteral("fQty"), after.qty.toDouble());
    if (after.price != before.price)
        QDetail->setValue(QStringLiteral("fPrice"), after.price.toDouble());
}

void TfrmInvAssemble::QDetailAmountChange()
{
    if (!QDetail->isEditing())
        return;
    const double amount = inventory::warehouseAmount(number(QDetail->value(QStringLiteral("fQty"))),
                                                     number(QDetail->value(QStringLiteral("fPrice"))))
                              .toDouble();
    // A null amount is written even when the computed value equals it, so the column never stays
    // empty after a price or quantity is set.
    if (QDetail->value(QStringLiteral("fAmount")).isNull() ||
        QDetail->value(QStringLiteral("fAmount")).toDouble() != amount)
        QDetail->setValue(QStringLiteral("fAmount"), amount);
}

} // namespace sp
