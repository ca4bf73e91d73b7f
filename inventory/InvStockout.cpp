/*
 * Registers the stock-out window and builds it on InvStockout, with the 出库部门 department box, every
 * BasCp column in the partner list, and the <编辑> row under the storekeepers.
 */
#include "inventory/InvStockout.h"

#include "shell/CommonFun.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmInvStockout> kReg(QStringLiteral("TfrmInvStockout"));
}

TfrmInvStockout::TfrmInvStockout(QWidget* parent)
    : TfrmInvStockBase(QStringLiteral("InvStockout"), QStringLiteral("出库部门"),
                       QStringLiteral("select * from BasCp order by fCode"), true, parent)
{
    setWindowTitle(QStringLiteral("出库单"));
}

// Without a registered employee window only a tip is shown; otherwise the employee window opens
// modally.
void TfrmInvStockout::operatorEdit()
{
    if (!isFormClassRegistered(QStringLiteral("TfrmBasEmployee"))) {
        ShowTip(QStringLiteral("职员资料窗口没有安装"));
        return;
    }
    ShowModalFormOf(QStringLiteral("TfrmBasEmployee"), this);
}

} // namespace sp
