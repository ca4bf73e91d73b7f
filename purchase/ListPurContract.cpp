/*
 * Sets up the purchase contract list. It is registered under its class name and reads
 * PurContractMas with the standard line query for its bill name. It resolves provider, department
 * and buyer names through lookup fields shown in the header grid. It adds no calculated field, so
 * it overrides no calc hook.
 */
#include "purchase/ListPurContract.h"

#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DataSet.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
// Registers the form under this name string when the program starts, so it can be created by name.
const FormRegistrar<TfrmListPurContract> kRegistrar(QStringLiteral("TfrmListPurContract"));
}

TfrmListPurContract::TfrmListPurContract(QWidget* parent) : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmListPurContract"));
    setWindowTitle(QStringLiteral("采购合同列表"));
    // Its own bill name: its own line view and settings file.
    BillName = QStringLiteral("PurContract");
    LineSql = standardLineSql(BillName);
    MasterSql = QStringLiteral("select * from PurContractMas");
    QProvider = newLookup(this, QStringLiteral("QProvider"),
                          QStringLiteral("Select * from vBasProvider Order by fCode"));
    // Only departments whose fFlag is not 'X' are loaded. A header pointing at another department
    // finds no name for sDept.
    QDept = newLookup(this, QStringLiteral("QDept"),
                      QStringLiteral("select * from BasDept where fFlag<>'X' order by fCode"));
    aqMaster->addLookupField(QStringLiteral("sCpName"), {QStringLiteral("fCpID")}, QProvider,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sDept"), {QStringLiteral("fDeptID")}, QDept,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sOperator"), {QStringLiteral("fOperatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    // Only fAmount gets the thousands-separated two-decimal format. Dates such as fShipDate keep
    // their default display.
    aqMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("#,##0.00"));
    trade::layoutHeaderGrid(this, {{"fDate", "日期"},
                                   {"fNo", "单号"},
                                   {"sCpName", "供应商"},
                                   {"sDept", "部门"},
                                   {"sOperator", "采购员"},
                                   {"fAmount", "金额"},
                                   {"fShipDate", "交货日期"},
                                   {"sSubmit", "审核"},
                                   {"fCheckDate", "审核日期"}});
    // FormCreate comes last, once the bill name, queries, lookups and grid columns are set.
    FormCreate();
}

} // namespace sp
