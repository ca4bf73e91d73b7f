#pragma once
#include "inventory/ListInvStockBase.h"

namespace sp {

// The list of stock-in bills ("入库单列表").
class TfrmListInvStockin : public TfrmListInvStockBase {
    Q_OBJECT
public:
    explicit TfrmListInvStockin(QWidget* parent = nullptr);
};

} // namespace sp
