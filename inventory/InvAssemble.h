#pragma once
#include "inventory/InvStockBase.h"

namespace sp {

// The loss-and-gain bill ("损溢单"): each line goes out of stock ("出库", at
// the moving average) or into it ("入库", at its own amount); spInvAssemble
// books them and, when the bill names no person in charge, names the
// confirming user.
class TfrmInvAssemble : public TfrmInvStockBase {
    Q_OBJECT
public:
    explicit TfrmInvAssemble(QWidget* parent = nullptr);

    void CalcAmount() override {}
    bool CanPost() override;
    // The line's unit changed from `fromUnit`: quantity and price converted.
    void unitChanged(int fromUnit);
    // The last purchase price of the item ("PurPrice"), in the line's unit first.
    void readPurPrice();

protected:
    void afterItemFill() override;
    void QDetailAmountChange() override;

private:
    bool m_itemChosen = false;
    int m_unitBefore = 0;
};

} // namespace sp
