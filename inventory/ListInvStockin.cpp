/*
 * Registers the stock-in list form and builds it on the shared stock list base with bill
 * "InvStockin". Unlike the issue, stock-out and transfer lists, its header columns include no
 * fAmount.
 */
#include "inventory/ListInvStockin.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
// Static registration runs at program start, keyed by the class name as a string.
const FormRegistrar<TfrmListInvStockin> kReg(QStringLiteral("TfrmListInvStockin"));
}

TfrmListInvStockin::TfrmListInvStockin(QWidget* parent)
    : TfrmListInvStockBase(QStringLiteral("InvStockin"), QStringLiteral("入库单列表"),
                           {{"fDate", "日期"},
                            {"fNo", "单号"},
                            {"sCreator", "制单人"},
                            {"sDept", "入库部门"},
                            {"sOperator", "仓管员"},
                            {"sSubmit", "审核"},
                            {"fCheckDate", "审核日期"},
                            {"sChecker", "审核人"}},
                           parent)
{
}

} // namespace sp
