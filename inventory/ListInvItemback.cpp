/*
 * Registers the 退料单列表 list window over the InvItemback bills; the return bill's openList looks for
 * a list named frmListInvItemback.
 */
#include "inventory/ListInvItemback.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmListInvItemback> kReg(QStringLiteral("TfrmListInvItemback"));
}

// Nine columns, where the department is headed 退料部门, the operator 仓管员 and the date 退料日期.
TfrmListInvItemback::TfrmListInvItemback(QWidget* parent)
    : TfrmListInvStockBase(QStringLiteral("InvItemback"), QStringLiteral("退料单列表"),
                           {{"fDate", "退料日期"},
                            {"fNo", "单号"},
                            {"fAmount", "金额"},
                            {"sCreator", "制单人"},
                            {"sDept", "退料部门"},
                            {"sOperator", "仓管员"},
                            {"sSubmit", "审核"},
                            {"fCheckDate", "审核日期"},
                            {"sChecker", "审核人"}},
                           parent)
{
}

} // namespace sp
