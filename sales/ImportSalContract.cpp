/*
 * Offers the contracts of one customer as headers with their lines beneath. The constructor sets
 * the labels and formats and the line query keyed by the selected contract. setCustomer then sets
 * the header query for a customer and opens both queries, and choose runs the whole as a modal
 * pick.
 */
#include "sales/ImportSalContract.h"

#include "platform/DataSet.h"
#include "shell/FormRegistry.h"

#include <QTabWidget>

namespace sp {
namespace {
// Registered under its class name so the form registry can create it by that name.
const FormRegistrar<TfrmImportSalContract> kRegistrar(QStringLiteral("TfrmImportSalContract"));
} // namespace

TfrmImportSalContract::TfrmImportSalContract(QWidget* parent) : TfrmBaseImports(parent)
{
    setObjectName(QStringLiteral("frmImportSalContract"));
    setWindowTitle(QStringLiteral("复制合同"));
    pgcImport->setTabText(pgcImport->indexOf(tsImport), QStringLiteral("导入销售合同"));
    struct Col {
        const char* name;
        const char* label;
    };
    // The labels attach by name to the columns that the header select in setCustomer returns; fID
    // is kept but hidden.
    for (const Col& c : {Col{"fContractNo", "合同号"}, Col{"fCode", "客户编码"}, Col{"fName", "客户名称"},
                         Col{"fNo", "单据编号"}, Col{"fDate", "制单日期"}, Col{"sFinish", "结单"}})
        QMaster->defineField(QString::fromLatin1(c.name)).setDisplayLabel(QString::fromUtf8(c.label));
    QMaster->defineField(QStringLiteral("fID")).setVisible(false);
    for (const Col& c :
         {Col{"fSeq", "序号"}, Col{"fItemCode", "货品编码"}, Col{"fItemName", "货品名称"},
          Col{"fSpec", "规格型号"}, Col{"fQty", "数量"}, Col{"fPrePrice", "单价"}, Col{"fAmount", "金额"}})
        QDetail->defineField(QString::fromLatin1(c.name)).setDisplayLabel(QString::fromUtf8(c.label));
    QDetail->defineField(QStringLiteral("fID")).setVisible(false);
    // Quantity and unit price show up to four decimal places, and the amount shows two.
    for (const char* n : {"fQty", "fPrePrice"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.####"));
    QDetail->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("0.00"));
    // The parameter takes the selected header's fID. The lines share that key in d.fID and are
    // ordered by their sequence.
    setDetailSql(QStringLiteral("select d.fID, d.fSeq, i.fCode as fItemCode, i.fName as fItemName, i.fSpec, "
                                "d.fQty, d.fPrePrice, d.fAmount from SalContractDet d left join BasItem i "
                                "on i.fID = d.fItemID where d.fID = ? order by d.fSeq"));
}

void TfrmImportSalContract::setCustomer(qint64 customerId)
{
    setMasterSql(QStringLiteral("select a.fID, a.fContractNo, b.fCode, b.fName, a.fNo, a.fDate, "
                                "case when a.fFinishFlag = 1 then '已结单' else '' end as sFinish "
                                "from SalContractMas a join BasCp b on b.fID = a.fCpID where a.fCpID = ? "
                                "order by a.fContractNo"),
                 {customerId});
    openQueries();
}

qint64 TfrmImportSalContract::choose(QWidget* parent, qint64 customerId)
{
    TfrmImportSalContract dlg(parent);
    dlg.setCustomer(customerId);
    // A cancel gives 0; otherwise the result is the key of the header row current when the dialog
    // closed.
    if (!dlg.run())
        return 0;
    return dlg.currentHeader().value(QStringLiteral("fID")).toLongLong();
}

} // namespace sp
