/*
 * Registers the payment window under its class name and builds it as a partner bill on CasPayment,
 * captioned 付款单.
 */
#include "cash/CasPayment.h"

#include "cash/CashOps.h"
#include "shell/FormRegistry.h"

namespace sp {
namespace {
const FormRegistrar<TfrmCasPayment> kRegistrar(QStringLiteral("TfrmCasPayment"));
}

TfrmCasPayment::TfrmCasPayment(QWidget* parent)
    : TfrmCasPartnerBill(parent, cash::kPayment, QStringLiteral("付款单"))
{
}

} // namespace sp
