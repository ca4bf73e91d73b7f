#pragma once
#include "inventory/ListInvStockBase.h"

namespace sp {

// The list of stock-out bills ("出库单列表").
class TfrmListInvStockout : public TfrmListInvStockBase {
    Q_OBJECT
public:
    explicit TfrmListInvStockout(QWidget* parent = nullptr);
};

} // namespace sp
