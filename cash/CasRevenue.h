#pragma once
#include "cash/CasItemBill.h"

namespace sp {

// The other-revenue bill ("其他收款"): income other than from sales, one line
// per income item, received into a cash or bank account.
class TfrmCasRevenue : public TfrmCasItemBill {
    Q_OBJECT
public:
    explicit TfrmCasRevenue(QWidget* parent = nullptr);
};

} // namespace sp
