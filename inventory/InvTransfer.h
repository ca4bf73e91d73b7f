#pragma once
#include "inventory/InvStockBase.h"

namespace sp {

class DBLookupCombo;

// The transfer bill ("调拨单"): each line moves goods from its issuing store
// to its receiving store; spInvTransfer books both in the confirm's
// transaction, the receiving store at the value the issuing one gave up.
class TfrmInvTransfer : public TfrmInvStockBase {
    Q_OBJECT
public:
    explicit TfrmInvTransfer(QWidget* parent = nullptr);

    // "入 库 人" on fReceiverID; the base's operator box is "出 库 人" on fOperatorID.
    DBLookupCombo* dblReceiver = nullptr;

    bool CanPost() override;

    // The issuing store changed: its cost price.
    void QDetailfStoreIDChange();
};

} // namespace sp
