/*
 * Registers the other-revenue list and sets it up on the base list: the bill name and the line
 * query built from it, the header query, lookups naming the receiving account and the employees,
 * and the grid columns.
 */
#include "cash/ListCasRevenue.h"

#include "cash/CashOps.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DataSet.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmListCasRevenue> kRegistrar(QStringLiteral("TfrmListCasRevenue"));
}

TfrmListCasRevenue::TfrmListCasRevenue(QWidget* parent) : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmListCasRevenue"));
    setWindowTitle(QStringLiteral("其他收款列表"));
    BillName = QStringLiteral("CasRevenue");
    // LineSql is built from BillName, so it must follow it; revenue lines group by the header's
    // account.
    LineSql = cash::listLineSql(BillName);
    MasterSql = QStringLiteral("select * from CasRevenueMas");
    // Only id and name are read, enough for sAccount to show the receiving account.
    QAccount = newLookup(this, QStringLiteral("QAccount"),
                         QStringLiteral("select fId,fName from BasAccount Order by fType"));
    aqMaster->addLookupField(QStringLiteral("sAccount"), {QStringLiteral("fAccountID")}, QAccount,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    // QEmployee, not created in this constructor, resolves cashier, creator and checker names
    // alike.
    aqMaster->addLookupField(QStringLiteral("sOperator"), {QStringLiteral("fOperatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sCreator"), {QStringLiteral("fCreatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sChecker"), {QStringLiteral("fCheckerID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    // Amounts show with thousands separators and two decimals, e.g. 12345.6 as 12,345.60.
    aqMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("#,##0.00"));
    trade::layoutHeaderGrid(this, {{"fDate", "日期"},
                                   {"fNo", "单号"},
                                   {"sAccount", "收款帐户"},
                                   {"fCheckNO", "票号"},
                                   {"fAmount", "金额"},
                                   {"sOperator", "出纳员"},
                                   {"sCreator", "制单人"},
                                   {"sSubmit", "审核"},
                                   {"fCheckDate", "审核日期"},
                                   {"sChecker", "审核人"}});
    // FormCreate runs last, after every query, lookup and field above is set.
    FormCreate();
}

} // namespace sp
