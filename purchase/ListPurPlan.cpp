/*
 * Sets up the purchase request list. It shows the PurPlanMas headers with department and requester
 * names. Its line query is the standard one with the partner join swapped for a department join.
 * The header grid has no amount column and no amount format.
 */
#include "purchase/ListPurPlan.h"

#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DataSet.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
// Registers the form under this name string when the program starts, so it can be created by name.
const FormRegistrar<TfrmListPurPlan> kRegistrar(QStringLiteral("TfrmListPurPlan"));
}

TfrmListPurPlan::TfrmListPurPlan(QWidget* parent) : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmListPurPlan"));
    setWindowTitle(QStringLiteral("请购单列表"));
    // Its own bill name: its own line view and settings file, and "新增" and
    // "修改" open the request.
    BillName = QStringLiteral("PurPlan");
    // A request has no partner: the group key names the requesting department.
    LineSql = standardLineSql(BillName).replace(QStringLiteral("left join BasCp c on m.fCpID = c.fID"),
                                                QStringLiteral("left join BasDept c on m.fDeptID = c.fID"));
    // QString::replace matches the join text exactly. If the standard query spells it differently,
    // nothing is replaced and the partner join stays.
    MasterSql = QStringLiteral("select * from PurPlanMas");
    QDept = newLookup(this, QStringLiteral("QDept"),
                      QStringLiteral("select * from BasDept where fFlag<>'X' order by fCode"));
    // The department lookup set skips departments flagged 'X', so their requests show no
    // department name.
    aqMaster->addLookupField(QStringLiteral("sDept"), {QStringLiteral("fDeptID")}, QDept,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sOperator"), {QStringLiteral("fOperatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    // 备注 takes the place the other lists give to an amount column.
    trade::layoutHeaderGrid(this, {{"fDate", "日期"},
                                   {"fNo", "单号"},
                                   {"sDept", "申购部门"},
                                   {"sOperator", "申购人"},
                                   {"fRemarks", "备注"},
                                   {"sSubmit", "审核"},
                                   {"fCheckDate", "审核日期"}});
    FormCreate();
}

} // namespace sp
