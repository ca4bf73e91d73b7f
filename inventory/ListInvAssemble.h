/*
 * Declares the list window over the InvAssemble bills, titled 损溢单列表.
 */
#pragma once
#include "inventory/ListInvStockBase.h"

namespace sp {

// "损溢单列表".
class TfrmListInvAssemble : public TfrmListInvStockBase {
    Q_OBJECT
public:
    explicit TfrmListInvAssemble(QWidget* parent = nullptr);
};

} // namespace sp
