/*
 * Registers the 损溢单列表 list window and builds it over the InvAssemble bills with nine columns, from
 * date and number through to the checker.
 */
#include "inventory/ListInvAssemble.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmListInvAssemble> kReg(QStringLiteral("TfrmListInvAssemble"));
}

// Each pair is a column name with its header, passed to the list base in this order; the
// department heading is 部门 and the operator heading is 经办人.
TfrmListInvAssemble::TfrmListInvAssemble(QWidget* parent)
    : TfrmListInvStockBase(QStringLiteral("InvAssemble"), QStringLiteral("损溢单列表"),
                           {{"fDate", "日期"},
                            {"fNo", "单号"},
                            {"fAmount", "金额"},
                            {"sCreator", "制单人"},
                            {"sDept", "部门"},
                            {"sOperator", "经办人"},
                            {"sSubmit", "审核"},
                            {"fCheckDate", "审核日期"},
                            {"sChecker", "审核人"}},
                           parent)
{
}

} // namespace sp
