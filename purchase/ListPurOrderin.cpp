/*
 * Sets up the purchase receipt list. It shows the PurOrderinMas headers with provider, department,
 * buyer and checker names and a calculated receipt-mode text, together with the standard lines for
 * the PurOrderin bill name. The constructor fills in the queries, lookups and grid columns, and
 * FormCreate runs last.
 */
#include "purchase/ListPurOrderin.h"

#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DataSet.h"
#include "purchase/PurOrderin.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
// Registers the form under this name string when the program starts, so it can be created by name.
const FormRegistrar<TfrmListPurOrderin> kRegistrar(QStringLiteral("TfrmListPurOrderin"));
}

TfrmListPurOrderin::TfrmListPurOrderin(QWidget* parent) : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmListPurOrderin"));
    setWindowTitle(QStringLiteral("采购入库单列表"));
    BillName = QStringLiteral("PurOrderin");
    LineSql = standardLineSql(BillName);
    MasterSql = QStringLiteral("Select * from PurOrderinMas");
    QProvider = newLookup(this, QStringLiteral("QProvider"),
                          QStringLiteral("Select * from vBasProvider Order by fCode"));
    // Departments flagged 'X' are left out, so a receipt pointing at one shows no department name.
    QDept = newLookup(this, QStringLiteral("QDept"),
                      QStringLiteral("select * from BasDept where fFlag<>'X' order by fCode"));
    aqMaster->addLookupField(QStringLiteral("sCpName"), {QStringLiteral("fCpID")}, QProvider,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sDept"), {QStringLiteral("fDeptID")}, QDept,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sOperator"), {QStringLiteral("fOperatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sChecker"), {QStringLiteral("fCheckerID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    // sIOType has no stored column; aqMasterCalcFields fills it from fIOType.
    aqMaster->addCalcField(QStringLiteral("sIOType"), FieldType::String);
    aqMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("#,##0.00"));
    trade::layoutHeaderGrid(this, {{"fDate", "日期"},
                                   {"fNo", "单号"},
                                   {"sCpName", "供应商"},
                                   {"sDept", "部门"},
                                   {"sOperator", "采购员"},
                                   {"sIOType", "入库方式"},
                                   {"fAmount", "金额"},
                                   {"sSubmit", "审核"},
                                   {"fCheckDate", "审核日期"},
                                   {"sChecker", "审核人"}});
    // FormCreate runs only after every field and column above is defined.
    FormCreate();
}

void TfrmListPurOrderin::aqMasterCalcFields(DataSet& ds)
{
    TfrmBaseList::aqMasterCalcFields(ds);
    // The base calc runs first. The receipt form's ioTypeText then turns the stored code into the
    // text shown under 入库方式, so the list and the bill read the same.
    ds.setValue(QStringLiteral("sIOType"),
                TfrmPurOrderin::ioTypeText(ds.value(QStringLiteral("fIOType")).toString()));
}

} // namespace sp
