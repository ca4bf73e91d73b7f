/*
 * The sales contract list: a TfrmBaseList set to the SalContract bill. Lookups turn the customer,
 * office and salesman keys into names and find an order number for each contract number, and a
 * calculated column shows the reply. A click on the reply column runs replyClick. It checks the
 * reply permission, asks before cancelling a reply, writes the toggled flag with the row's
 * version, then refreshes the list and returns to the same contract.
 */
#include "sales/ListSalContract.h"

#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "sales/SalesOps.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QTableView>

namespace sp {
namespace {
// Registered under its class name so the form registry can create it by that name.
const FormRegistrar<TfrmListSalContract> kRegistrar(QStringLiteral("TfrmListSalContract"));
}

TfrmListSalContract::TfrmListSalContract(QWidget* parent) : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmListSalContract"));
    setWindowTitle(QStringLiteral("销售合同列表"));
    // Its own bill name: its own line view and settings file.
    BillName = QStringLiteral("SalContract");
    // The line query follows from the bill name, so it must be set after BillName.
    LineSql = standardLineSql(BillName);
    MasterSql = QStringLiteral("select * from SalContractMas");
    NumberSearchColumn = QStringLiteral("fContractNo");
    QCustomer = newLookup(this, QStringLiteral("QCustomer"),
                          QStringLiteral("Select * from vBasCustomer Order by fCode"));
    QDept =
        newLookup(this, QStringLiteral("QDept"), QStringLiteral("Select * from vSpeSalDept order by fCode"));
    aqMaster->addLookupField(QStringLiteral("sCpName"), {QStringLiteral("fCpID")}, QCustomer,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sDept"), {QStringLiteral("fDeptID")}, QDept,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sOperator"), {QStringLiteral("fOperatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    // The order carrying each contract's number, read once for the list.
    QOrders = newLookup(this, QStringLiteral("QOrders"),
                        QStringLiteral("select fContractNo, min(fNo) as fNo from SalOrderMas "
                                       "where fContractNo <> '' group by fContractNo"));
    aqMaster->addLookupField(QStringLiteral("cOrderNo"), {QStringLiteral("fContractNo")}, QOrders,
                             {QStringLiteral("fContractNo")}, QStringLiteral("fNo"));
    // A calculated field, so aqMasterCalcFields below must fill it for every row.
    aqMaster->addCalcField(QStringLiteral("sFdbk"), FieldType::String);
    aqMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("#,##0.00"));
    trade::layoutHeaderGrid(this, {{"fDate", "日期"},
                                   {"fNo", "单号"},
                                   {"fContractNo", "合同号"},
                                   {"sCpName", "客户"},
                                   {"sDept", "办事处"},
                                   {"sOperator", "业务员"},
                                   {"fAmount", "金额"},
                                   {"fShipDate", "交货日期"},
                                   {"cOrderNo", "要货单号"},
                                   {"sSubmit", "审核"},
                                   {"fCheckDate", "审核日期"},
                                   {"sFdbk", "合同回复"},
                                   {"fFdbkDate", "回复日期"}});
    FormCreate();
    // A single click is enough. Any click that lands on a cell of the sFdbk field toggles the
    // reply; clicks on other fields do nothing here.
    connect(DBGrid1->view(), &QTableView::clicked, this, [this] {
        const Field* f = DBGrid1->currentField();
        if (f && f->name() == QLatin1String("sFdbk"))
            replyClick();
    });
}

void TfrmListSalContract::aqMasterCalcFields(DataSet& ds)
{
    // The base calculation runs first, then the reply text is added.
    TfrmBaseList::aqMasterCalcFields(ds);
    // Any nonzero fFdbkFlag shows "已回复", and zero or null shows an empty cell.
    ds.setValue(QStringLiteral("sFdbk"),
                ds.value(QStringLiteral("fFdbkFlag")).toInt() != 0 ? QStringLiteral("已回复") : QString());
}

bool TfrmListSalContract::replyClick()
{
    // A closed or empty list has no contract to toggle.
    if (!aqMaster->isActive() || aqMaster->isEmpty())
        return false;
    const qint64 id = aqMaster->value(QStringLiteral("fID")).toLongLong();
    // The flag as read before asking decides the direction: a replied contract is cleared and any
    // other is set.
    const bool replied = aqMaster->value(QStringLiteral("fFdbkFlag")).toInt() != 0;
    const Session& s = session();
    const BillUser user{s.gUserID, s.gUserName, s.gLoginDate, s.gIsAdmin};
    try {
        // The permission is checked against the logged-in user before anything is asked or
        // written.
        if (!sales::mayReply(dm().adoERP, user.id)) {
            ShowTip(QStringLiteral("没有合同回复权限"));
            return false;
        }
        // Only cancelling asks for confirmation; setting a reply goes straight through.
        if (replied && !AskYesNo(QStringLiteral("您确定取消回复?")))
            return false;
        // The row's fVersion as read is passed with the key, and the new flag is the opposite of
        // the one read above.
        sales::setContractReply(dm().adoERP, id, aqMaster->value(QStringLiteral("fVersion")).toLongLong(),
                                !replied, user);
    } catch (const BillError& e) {
        ShowTip(e.message());
        return false;
    } catch (const DbError& e) {
        ShowTip(e.message());
        return false;
    }
    // The refresh re-reads the list and can move the cursor, so locate returns it to the same
    // contract by key.
    aqMaster->refresh();
    aqMaster->locate(QStringLiteral("fID"), id);
    return true;
}

} // namespace sp
