/*
 * Declares the list window over the InvItemback bills, titled 退料单列表.
 */
#pragma once
#include "inventory/ListInvStockBase.h"

namespace sp {

// "退料单列表".
class TfrmListInvItemback : public TfrmListInvStockBase {
    Q_OBJECT
public:
    explicit TfrmListInvItemback(QWidget* parent = nullptr);
};

} // namespace sp
