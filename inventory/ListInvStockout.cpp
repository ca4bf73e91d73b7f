/*
 * Registers the stock-out list form and builds it on the shared stock list base with bill
 * "InvStockout". It passes nine ordered header columns, fAmount among them, so the base also
 * formats the amount and adds its sum footer.
 */
#include "inventory/ListInvStockout.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
// Registration happens during static initialisation, keyed by the class name.
const FormRegistrar<TfrmListInvStockout> kReg(QStringLiteral("TfrmListInvStockout"));
}

TfrmListInvStockout::TfrmListInvStockout(QWidget* parent)
    : TfrmListInvStockBase(QStringLiteral("InvStockout"), QStringLiteral("出库单列表"),
                           {{"fDate", "出库日期"},
                            {"fNo", "单号"},
                            {"fAmount", "金额"},
                            {"sCreator", "制单人"},
                            {"sDept", "出库部门"},
                            {"sOperator", "仓管员"},
                            {"sSubmit", "审核"},
                            {"fCheckDate", "审核日期"},
                            {"sChecker", "审核人"}},
                           parent)
{
}

} // namespace sp
