/*
 * Sets up the purchase invoice list on the shared list base. It reads the PurApmMas headers and
 * the standard line query for the PurApm bill name. It adds provider, buyer and checker name
 * lookups and an invoice type text to the header data set, and lays out the header grid.
 * FormCreate runs only after the bill name, queries, fields and grid columns are in place.
 */
#include "purchase/ListPurAPM.h"

#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DataSet.h"
#include "purchase/PurApm.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
// Registers the form under this name string when the program starts, so it can be created by name.
const FormRegistrar<TfrmListPurAPM> kRegistrar(QStringLiteral("TfrmListPurAPM"));
}

TfrmListPurAPM::TfrmListPurAPM(QWidget* parent) : TfrmBaseList(parent)
{
    setObjectName(QStringLiteral("frmListPurApm"));
    setWindowTitle(QStringLiteral("采购发票列表"));
    BillName = QStringLiteral("PurApm");
    // The lines show what each invoices: the receipt (fSrcNo, fDate), the
    // item, the invoiced quantity, price and amount.
    LineSql = standardLineSql(BillName);
    MasterSql = QStringLiteral("select * from PurApmMas");
    QProvider = newLookup(this, QStringLiteral("QProvider"),
                          QStringLiteral("select * from vBasProvider Order by fCode"));
    // Each lookup resolves an id column to fName through a lookup set. QEmployee serves both the
    // buyer and the checker.
    aqMaster->addLookupField(QStringLiteral("sCpName"), {QStringLiteral("fCpID")}, QProvider,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sOperator"), {QStringLiteral("fOperatorID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    aqMaster->addLookupField(QStringLiteral("sChecker"), {QStringLiteral("fCheckerID")}, QEmployee,
                             {QStringLiteral("fID")}, QStringLiteral("fName"));
    // sIType is a calculated string, filled for each record in aqMasterCalcFields below.
    aqMaster->addCalcField(QStringLiteral("sIType"), FieldType::String);
    aqMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("#,##0.00"));
    trade::layoutHeaderGrid(this, {{"fDate", "日期"},
                                   {"fNo", "单号"},
                                   {"sCpName", "供应商"},
                                   {"fInvoiceNo", "发票号"},
                                   {"sIType", "发票类型"},
                                   {"sOperator", "采购员"},
                                   {"fAmount", "金额"},
                                   {"sSubmit", "审核"},
                                   {"fCheckDate", "审核日期"},
                                   {"sChecker", "审核人"}});
    FormCreate();
}

void TfrmListPurAPM::aqMasterCalcFields(DataSet& ds)
{
    TfrmBaseList::aqMasterCalcFields(ds);
    // The base runs first so that its own calculated fields stay filled.
    // TfrmPurApm::invoiceTypeText then shows 普通发票 for 'P' and 增值税发票 for any other code, so the
    // list and the bill use the same wording.
    ds.setValue(QStringLiteral("sIType"),
                TfrmPurApm::invoiceTypeText(ds.value(QStringLiteral("fIType")).toString()));
}

} // namespace sp
