/*
 * Declares the list window over the InvCheck bills, titled 盘点调整列表.
 */
#pragma once
#include "inventory/ListInvStockBase.h"

namespace sp {

// "盘点调整列表".
class TfrmListInvCheck : public TfrmListInvStockBase {
    Q_OBJECT
public:
    explicit TfrmListInvCheck(QWidget* parent = nullptr);
};

} // namespace sp
