/*
 * Builds the chart-of-accounts window on the shared code tree. setup() receives the table, tree
 * view, captions and a filter that keeps bank-type rows out of the tree. An extra edit pane then
 * adds status, balance side, opening balance and account class. A new row gets its defaults from a
 * chained onNewRecord that first runs whatever handler was already installed.
 */
#include "basedata/BasAccounts.h"

#include "basedata/DBComboBox.h"
#include "basedata/PaneBuilder.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
static FormRegistrar<TfrmBasAccounts> reg(QStringLiteral("TfrmBasAccounts"));
} // namespace

TfrmBasAccounts::TfrmBasAccounts(QWidget* parent) : TfrmCodeTreeBase(parent)
{
    // TableName and the key generator are cleared only after setup, so any value setup gives them
    // does not survive.
    setup({
        .formName = QStringLiteral("frmBasAccounts"),
        .caption = QStringLiteral("会计科目"),
        .tableName = QStringLiteral("BasAccount"),
        .dataName = QStringLiteral("vBasAccountTree"),
        .hasFlag = false,
        .btnParent = QStringLiteral("新增一级科目"),
        .btnSelf = QStringLiteral("设为一级科目"),
        .btnChild = QStringLiteral("新增下级科目"),
        .msgCodeEmpty = QStringLiteral("编号不能为空，请重新输入!"),
        .msgNameEmpty = QStringLiteral("名称不能为空，请重新输入!"),
        .msgCodeRepeat = QStringLiteral("编号不能重复,请重新输入!"),
        .filter = QStringLiteral("fType <> '银行类'"),
    });
    // Accounts are numbered by the server.
    TableName.clear();
    QBaseInfo->setKeyGenerator({});

    PaneBuilder b(editPane(), dsBaseInfo, 80, 300);
    chkStatus =
        b.check(QStringLiteral("fStatus"), QStringLiteral("启  用"), QStringLiteral("chkStatus"), 0, 4);
    cboDC = b.combo(QStringLiteral("fDC"), QStringLiteral("余额方向"), QStringLiteral("cboDC"), 0, 5);
    // fDC stores D or C while the list shows the matching caption; a new row starts at D.
    cboDC->fillFromRows(
        {{QStringLiteral("D"), QStringLiteral("借方")}, {QStringLiteral("C"), QStringLiteral("贷方")}});
    edtSBalance = b.edit(QStringLiteral("fSBalance"), QStringLiteral("期初余额"),
                         QStringLiteral("edtSBalance"), 0, 6, 20);
    cboType = b.combo(QStringLiteral("fType"), QStringLiteral("科目类别"), QStringLiteral("cboType"), 0, 7,
                      {QStringLiteral("资产类"), QStringLiteral("负债类"), QStringLiteral("所有者权益"),
                       QStringLiteral("成本类"), QStringLiteral("损益类")});
    // The handler already installed is captured and called first, so its defaults still apply and
    // these three values are set on top of them. Assigning the lambda without this capture would
    // drop that handler.
    const auto baseNew = QBaseInfo->onNewRecord;
    QBaseInfo->onNewRecord = [baseNew](DataSet& ds) {
        if (baseNew)
            baseNew(ds);
        ds.setValue(QStringLiteral("fStatus"), 1);
        ds.setValue(QStringLiteral("fDC"), QStringLiteral("D"));
        ds.setValue(QStringLiteral("fSBalance"), 0);
    };
}

} // namespace sp
