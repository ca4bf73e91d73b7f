/*
 * Registers the receipt window under its class name and builds it as a partner bill on CasReceipt,
 * captioned 收款单.
 */
#include "cash/CasReceipt.h"

#include "cash/CashOps.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmCasReceipt> kRegistrar(QStringLiteral("TfrmCasReceipt"));
}

TfrmCasReceipt::TfrmCasReceipt(QWidget* parent)
    : TfrmCasPartnerBill(parent, cash::kReceipt, QStringLiteral("收款单"))
{
}

} // namespace sp
