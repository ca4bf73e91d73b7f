/*
 * Sets up the purchase order list. It shows the PurOrderMas headers with creator, provider, buyer
 * and checker names, plus a calculated closing-status text. Its row colour marks orders that are
 * checked but not yet closed. Both hooks read fCheckFlag and fFinishFlag as integers, and nonzero
 * means the flag is set.
 */
#include "purchase/ListPurOrder.h"

#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DataSet.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
// Registers the form under this name string when the program starts, so it can be created by name.
const FormRegistrar<TfrmListPurOrder> kRegistrar(QStringLiteral("TfrmListPurOrder"));
}

TfrmListPurOrder::TfrmListPurOrder(QWidget* parent) : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmListPurOrder"));
    setWindowTitle(QStringLiteral("采购订单列表"));
    BillName = QStringLiteral("PurOrder");
    LineSql = standardLineSql(BillName);
    MasterSql = QStringLiteral("Select * from PurOrderMas");
    QProvider = newLookup(this, QStringLiteral("QProvider"),
                          QStringLiteral("Select * from vBasProvider Order by fCode"));
    // QEmployee backs three lookups here, keyed by the creator, operator and checker ids.
    aqMaster->addLookupField(QStringLiteral("sCreator"), {QStringLiteral("fCreatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sCpName"), {QStringLiteral("fCpID")}, QProvider,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sOperator"), {QStringLiteral("fOperatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sChecker"), {QStringLiteral("fCheckerID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    // sFinish has no stored column; aqMasterCalcFields fills it for each record.
    aqMaster->addCalcField(QStringLiteral("sFinish"), FieldType::String);
    aqMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("#,##0.00"));
    trade::layoutHeaderGrid(this, {{"fDate", "日期"},
                                   {"fNo", "单号"},
                                   {"sCreator", "制单人"},
                                   {"sCpName", "供应商"},
                                   {"sOperator", "采购员"},
                                   {"fAmount", "金额"},
                                   {"sSubmit", "审核"},
                                   {"fCheckDate", "审核日期"},
                                   {"sChecker", "审核人"},
                                   {"sFinish", "结单"},
                                   {"fFinishDate", "结单日期"}});
    FormCreate();
}

void TfrmListPurOrder::aqMasterCalcFields(DataSet& ds)
{
    TfrmBaseList::aqMasterCalcFields(ds);
    // Any nonzero fFinishFlag reads 已结单. Zero, or a null flag (QVariant::toInt gives 0), reads
    // 未结单.
    ds.setValue(QStringLiteral("sFinish"), ds.value(QStringLiteral("fFinishFlag")).toInt() != 0
                                               ? QStringLiteral("已结单")
                                               : QStringLiteral("未结单"));
}

QColor TfrmListPurOrder::DBGrid1RowColour(int row) const
{
    // The isActive and row-range checks keep valueAt from reading a record that isn't there, for
    // example while a closed or shorter set is painted. Example: fCheckFlag 1 with fFinishFlag 0
    // is blue, while fCheckFlag 1 with fFinishFlag 1 falls through.
    if (aqMaster->isActive() && row >= 0 && row < aqMaster->recordCount() &&
        aqMaster->valueAt(row, QStringLiteral("fCheckFlag")).toInt() != 0 &&
        aqMaster->valueAt(row, QStringLiteral("fFinishFlag")).toInt() == 0)
        return QColor(Qt::blue);
    // Rows that are unchecked, closed or out of range keep the base list's colour.
    return TfrmBaseList::DBGrid1RowColour(row);
}

} // namespace sp
