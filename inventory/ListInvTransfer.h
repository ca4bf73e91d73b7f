/*
 * Declares the InvTransfer bill list; the shared base constructor builds all of it.
 */
#pragma once
#include "inventory/ListInvStockBase.h"

namespace sp {

// "调拨单列表".
class TfrmListInvTransfer : public TfrmListInvStockBase {
    Q_OBJECT
public:
    explicit TfrmListInvTransfer(QWidget* parent = nullptr);
};

} // namespace sp
