/*
 * Registers the transfer list form on the shared stock list base with bill "InvTransfer". It
 * passes no sDept column, so no department lookup field is defined, and it labels sOperator with
 * its own caption.
 */
#include "inventory/ListInvTransfer.h"

#include "shell/FormRegistry.h"

namespace sp {
namespace {
// Static registration keyed by the class name, done at program start.
const FormRegistrar<TfrmListInvTransfer> kReg(QStringLiteral("TfrmListInvTransfer"));
}

TfrmListInvTransfer::TfrmListInvTransfer(QWidget* parent)
    : TfrmListInvStockBase(QStringLiteral("InvTransfer"), QStringLiteral("调拨单列表"),
                           {{"fDate", "调拨日期"},
                            {"fNo", "单号"},
                            {"fAmount", "金额"},
                            {"sCreator", "制单人"},
                            {"sOperator", "出库人"},
                            {"sSubmit", "审核"},
                            {"fCheckDate", "审核日期"},
                            {"sChecker", "审核人"}},
                           parent)
{
}

} // namespace sp
