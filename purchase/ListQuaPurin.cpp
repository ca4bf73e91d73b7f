/*
 * Sets up the inspection report list. It shows the QuaPurinMas headers with inspecting department,
 * inspector, source number and amount, together with the standard lines for the QuaPurin bill
 * name. FormCreate runs last.
 */
#include "purchase/ListQuaPurin.h"

#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DataSet.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
// Registers the form under this name string when the program starts, so it can be created by name.
const FormRegistrar<TfrmListQuaPurin> kRegistrar(QStringLiteral("TfrmListQuaPurin"));
}

TfrmListQuaPurin::TfrmListQuaPurin(QWidget* parent) : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmListQuaPurin"));
    setWindowTitle(QStringLiteral("质检单列表"));
    BillName = QStringLiteral("QuaPurin");
    LineSql = standardLineSql(BillName);
    MasterSql = QStringLiteral("select * from QuaPurinMas");
    // Departments flagged 'X' are not loaded, so their reports show no department name.
    QDept = newLookup(this, QStringLiteral("QDept"),
                      QStringLiteral("select * from BasDept where fFlag<>'X' order by fCode"));
    aqMaster->addLookupField(QStringLiteral("sDept"), {QStringLiteral("fDeptID")}, QDept,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sOperator"), {QStringLiteral("fOperatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("#,##0.00"));
    // fSrcNo is a stored header column, shown as it is without a lookup.
    trade::layoutHeaderGrid(this, {{"fDate", "日期"},
                                   {"fNo", "单号"},
                                   {"sDept", "检验部门"},
                                   {"sOperator", "质检员"},
                                   {"fSrcNo", "来源单号"},
                                   {"fAmount", "金额"},
                                   {"sSubmit", "审核"},
                                   {"fCheckDate", "审核日期"}});
    FormCreate();
}

} // namespace sp
