#pragma once
#include "cash/CasPartnerBill.h"

namespace sp {

// The receipt ("收款单"): money received from a customer against its receivables.
class TfrmCasReceipt : public TfrmCasPartnerBill {
    Q_OBJECT
public:
    explicit TfrmCasReceipt(QWidget* parent = nullptr);
};

} // namespace sp
