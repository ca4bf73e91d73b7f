/*
 * Registers the 盘点调整列表 list window over the InvCheck bills, with eight columns.
 */
#include "inventory/ListInvCheck.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmListInvCheck> kReg(QStringLiteral("TfrmListInvCheck"));
}

// Unlike the InvAssemble and InvItemback lists there is no department column, and the date is
// headed 盘点日期.
TfrmListInvCheck::TfrmListInvCheck(QWidget* parent)
    : TfrmListInvStockBase(QStringLiteral("InvCheck"), QStringLiteral("盘点调整列表"),
                           {{"fDate", "盘点日期"},
                            {"fNo", "单号"},
                            {"fAmount", "金额"},
                            {"sCreator", "制单人"},
                            {"sOperator", "仓管员"},
                            {"sSubmit", "审核"},
                            {"fCheckDate", "审核日期"},
                            {"sChecker", "审核人"}},
                           parent)
{
}

} // namespace sp
