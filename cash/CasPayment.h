#pragma once
#include "cash/CasPartnerBill.h"

namespace sp {

// The payment ("付款单"): money paid to a provider against its payables.
class TfrmCasPayment : public TfrmCasPartnerBill {
    Q_OBJECT
public:
    explicit TfrmCasPayment(QWidget* parent = nullptr);
};

} // namespace sp
