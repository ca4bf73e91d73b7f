/*
 * Registers the receipt list and sets it up on the base list: the bill name and the line query
 * built from it, the header query, lookups naming the customer, account and employees, and the
 * grid columns, including the payment method.
 */
#include "cash/ListCasReceipt.h"

#include "cash/CashOps.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DataSet.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmListCasReceipt> kRegistrar(QStringLiteral("TfrmListCasReceipt"));
}

TfrmListCasReceipt::TfrmListCasReceipt(QWidget* parent) : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmListCasReceipt"));
    setWindowTitle(QStringLiteral("收款单列表"));
    BillName = QStringLiteral("CasReceipt");
    // LineSql is built from BillName, so it must follow it; receipt lines name the customer as fC.
    LineSql = cash::listLineSql(BillName);
    MasterSql = QStringLiteral("select * from CasReceiptMas");
    // Customers come from vBasCustomer in code order and give sCpName its name through the
    // header's fCpID.
    QPartner = newLookup(this, QStringLiteral("QPartner"),
                         QStringLiteral("Select * from vBasCustomer Order by fCode"));
    aqMaster->addLookupField(QStringLiteral("sCpName"), {QStringLiteral("fCpID")}, QPartner,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    QAccount = newLookup(this, QStringLiteral("QAccount"),
                         QStringLiteral("select fId,fName from BasAccount Order by fType"));
    // Only id and name are read, enough for sAccount to show the receiving account.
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
    // fPayType is shown as stored, with no lookup, since the bill keeps the method's text.
    trade::layoutHeaderGrid(this, {{"fDate", "日期"},
                                   {"fNo", "单号"},
                                   {"sCpName", "客户"},
                                   {"fAmount", "本次收款"},
                                   {"fPayType", "收款方式"},
                                   {"sAccount", "收款帐户"},
                                   {"sOperator", "经办人"},
                                   {"sCreator", "制单人"},
                                   {"sSubmit", "审核"},
                                   {"fCheckDate", "审核日期"},
                                   {"sChecker", "审核人"}});
    // FormCreate runs last, after every query, lookup and field above is set.
    FormCreate();
}

} // namespace sp
