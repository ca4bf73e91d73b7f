#pragma once
#include "inventory/InvStockBase.h"

namespace sp {

// The stock-out bill ("出库单"): goods issued from a store; the confirm takes
// them out of the stock through spInvStockout, which refuses stock going
// below zero when the system does not allow it.
class TfrmInvStockout : public TfrmInvStockBase {
    Q_OBJECT
public:
    explicit TfrmInvStockout(QWidget* parent = nullptr);

protected:
    // "<编辑>" under the storekeepers: the employee window, then the list again.
    void operatorEdit() override;
};

} // namespace sp
