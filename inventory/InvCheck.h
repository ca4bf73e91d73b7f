#pragma once
#include "inventory/InvStockBase.h"

namespace sp {

class DBEdit;

// The stocktaking bill ("盘点调整单"): the counted quantity and value of
// stock rows against their book figures. pCheckInvCheck books the
// difference against the stock at the moment of the confirm and writes the
// figures it used into the lines; before confirming, the window lists the
// lines whose book figures moved since they were entered and asks.
class TfrmInvCheck : public TfrmInvStockBase {
    Q_OBJECT
public:
    explicit TfrmInvCheck(QWidget* parent = nullptr);

    DBEdit* dbeAdjustDate = nullptr;

    // The book figures of the line's stock row (item, store, unit, batch).
    void readBookFigures();
    // The count's rules (counted quantity, value, cost).
    void countChanged(const QString& column);
    // Asks about moved book figures, then confirms or un-confirms.
    void submit();

protected:
    void afterItemFill() override;
    void QDetailAmountChange() override {}

private:
    bool m_inCount = false;
};

} // namespace sp
