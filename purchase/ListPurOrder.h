#pragma once
#include "framework/BaseList.h"

namespace sp {

// The list of purchase orders ("采购订单列表"): the lines of the orders of the
// date window, the header grid with closing status, confirmed orders still
// open drawn in blue.
class TfrmListPurOrder : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmListPurOrder(QWidget* parent = nullptr);
    DataSet* QProvider;
    QColor DBGrid1RowColour(int row) const override;

protected:
    void aqMasterCalcFields(DataSet& ds) override;
};

} // namespace sp
