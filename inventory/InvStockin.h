#pragma once
#include "inventory/InvStockBase.h"

namespace sp {

// The stock-in bill ("入库单"): goods received into a store; the confirm books
// them into the stock through spInvStockin.
class TfrmInvStockin : public TfrmInvStockBase {
    Q_OBJECT
public:
    explicit TfrmInvStockin(QWidget* parent = nullptr);
};

} // namespace sp
