/*
 * Registers the material-issue list form under its class name and builds it on the shared stock
 * list base with bill "InvItemtake". It passes nine header columns in display order, with fAmount
 * third, each paired with its label.
 */
#include "inventory/ListInvItemtake.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
// A namespace-scope static, so the form is registered during static initialisation, before
// anything can ask the registry for it.
const FormRegistrar<TfrmListInvItemtake> kReg(QStringLiteral("TfrmListInvItemtake"));
}

TfrmListInvItemtake::TfrmListInvItemtake(QWidget* parent)
    : TfrmListInvStockBase(QStringLiteral("InvItemtake"), QStringLiteral("领料单列表"),
                           {{"fDate", "领料日期"},
                            {"fNo", "单号"},
                            {"fAmount", "金额"},
                            {"sCreator", "制单人"},
                            {"sDept", "领料部门"},
                            {"sOperator", "仓管员"},
                            {"sSubmit", "审核"},
                            {"fCheckDate", "审核日期"},
                            {"sChecker", "审核人"}},
                           parent)
{
}

} // namespace sp
