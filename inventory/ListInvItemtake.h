/*
 * Declares the InvItemtake bill list; the shared base constructor does its work.
 */
#pragma once
#include "inventory/ListInvStockBase.h"

namespace sp {

// "领料单列表".
class TfrmListInvItemtake : public TfrmListInvStockBase {
    Q_OBJECT
public:
    explicit TfrmListInvItemtake(QWidget* parent = nullptr);
};

} // namespace sp
