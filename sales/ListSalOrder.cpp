/*
 * The sales order list: a TfrmBaseList set to the SalOrder bill. Lookups give the names of the
 * creator, customer, department, salesman and checker, and a calculated column gives the closing
 * status. DBGrid1RowColour draws confirmed orders that are not yet closed in blue; every other row
 * takes the base class's colour.
 */
#include "sales/ListSalOrder.h"

#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DataSet.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
// Registered under its class name so the form registry can create it by that name.
const FormRegistrar<TfrmListSalOrder> kRegistrar(QStringLiteral("TfrmListSalOrder"));
}

TfrmListSalOrder::TfrmListSalOrder(QWidget* parent) : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmListSalOrder"));
    setWindowTitle(QStringLiteral("销售订单列表"));
    BillName = QStringLiteral("SalOrder");
    LineSql = standardLineSql(BillName);
    MasterSql = QStringLiteral("select * from SalOrderMas");
    QCustomer = newLookup(this, QStringLiteral("QCustomer"),
                          QStringLiteral("Select * from vBasCustomer Order by fCode"));
    // Departments here come from BasDept itself, where the contract forms read vSpeSalDept.
    QDept = newLookup(this, QStringLiteral("QDept"), QStringLiteral("select * from BasDept Order by fCode"));
    // Three of the lookups resolve through the same QEmployee set, each from its own key column.
    aqMaster->addLookupField(QStringLiteral("sCreator"), {QStringLiteral("fCreatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sCpName"), {QStringLiteral("fCpID")}, QCustomer,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sDept"), {QStringLiteral("fDeptID")}, QDept,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sOperator"), {QStringLiteral("fOperatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sChecker"), {QStringLiteral("fCheckerID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addCalcField(QStringLiteral("sFinish"), FieldType::String);
    aqMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("#,##0.00"));
    trade::layoutHeaderGrid(this, {{"fDate", "日期"},
                                   {"fNo", "单号"},
                                   {"sCreator", "制单人"},
                                   {"sCpName", "客户"},
                                   {"sOperator", "业务员"},
                                   {"fContractNo", "合同号"},
                                   {"fAmount", "金额"},
                                   {"sSubmit", "审核"},
                                   {"fCheckDate", "审核日期"},
                                   {"sChecker", "审核人"},
                                   {"sFinish", "结单"},
                                   {"fFinishDate", "结单日期"}});
    FormCreate();
}

void TfrmListSalOrder::aqMasterCalcFields(DataSet& ds)
{
    // The base calculation runs first, then the closing text is added.
    TfrmBaseList::aqMasterCalcFields(ds);
    // Each row gets one of two texts: nonzero gives "已结单" and zero or null gives "未结单", so an open
    // order is never blank.
    ds.setValue(QStringLiteral("sFinish"), ds.value(QStringLiteral("fFinishFlag")).toInt() != 0
                                               ? QStringLiteral("已结单")
                                               : QStringLiteral("未结单"));
}

QColor TfrmListSalOrder::DBGrid1RowColour(int row) const
{
    // The bounds are checked first, so valueAt is only read for rows that exist. A row with
    // fCheckFlag 1 and fFinishFlag 0 is blue, while fCheckFlag 1 and fFinishFlag 1 falls through
    // to the base colour.
    if (aqMaster->isActive() && row >= 0 && row < aqMaster->recordCount() &&
        aqMaster->valueAt(row, QStringLiteral("fCheckFlag")).toInt() != 0 &&
        aqMaster->valueAt(row, QStringLiteral("fFinishFlag")).toInt() == 0)
        return QColor(Qt::blue);
    return TfrmBaseList::DBGrid1RowColour(row);
}

} // namespace sp
