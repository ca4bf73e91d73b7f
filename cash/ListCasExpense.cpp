/*
 * Registers the expense list and sets it up on the base list: the bill name, the line query built
 * from it, the header query, lookups that turn the header's office, account and employee ids into
 * names, and the grid columns.
 */
#include "cash/ListCasExpense.h"

#include "cash/CashOps.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DataSet.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmListCasExpense> kRegistrar(QStringLiteral("TfrmListCasExpense"));
}

TfrmListCasExpense::TfrmListCasExpense(QWidget* parent) : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmListCasExpense"));
    setWindowTitle(QStringLiteral("费用列表"));
    BillName = QStringLiteral("CasExpense");
    // LineSql is built from BillName, so it must follow it; expense lines join their office by
    // fDeptID.
    LineSql = cash::listLineSql(BillName);
    MasterSql = QStringLiteral("select * from CasExpenseMas");
    // Offices come from vSpeSalDept in code order and give sDept its name.
    QDept =
        newLookup(this, QStringLiteral("QDept"), QStringLiteral("select * from vSpeSalDept Order by fCode"));
    aqMaster->addLookupField(QStringLiteral("sDept"), {QStringLiteral("fDeptID")}, QDept,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    // Only id and name are read, enough for sAccount to show the account's name.
    QAccount = newLookup(this, QStringLiteral("QAccount"),
                         QStringLiteral("select fId,fName from BasAccount Order by fType"));
    aqMaster->addLookupField(QStringLiteral("sAccount"), {QStringLiteral("fAccountID")}, QAccount,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    // QEmployee, not created in this constructor, resolves operator, creator and checker names
    // alike.
    aqMaster->addLookupField(QStringLiteral("sOperator"), {QStringLiteral("fOperatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sCreator"), {QStringLiteral("fCreatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sChecker"), {QStringLiteral("fCheckerID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    // Amounts show with thousands separators and two decimals, e.g. 12345.6 as 12,345.60.
    aqMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("#,##0.00"));
    // Each pair is a field name and its column caption, in display order.
    trade::layoutHeaderGrid(this, {{"fDate", "日期"},
                                   {"fNo", "单号"},
                                   {"sDept", "办事处"},
                                   {"fDistrict", "区域"},
                                   {"fCheckNO", "票号"},
                                   {"fAmount", "金额"},
                                   {"sAccount", "付款帐户"},
                                   {"sOperator", "经办人"},
                                   {"sCreator", "制单人"},
                                   {"sSubmit", "审核"},
                                   {"fCheckDate", "审核日期"},
                                   {"sChecker", "审核人"}});
    // FormCreate runs last, after every query, lookup and field above is set.
    FormCreate();
}

} // namespace sp
