#pragma once
#include "framework/BaseList.h"

namespace sp {

// The list of sales orders ("销售订单列表"): the lines of the orders of the
// date window, the header grid with closing status, confirmed orders still
// open drawn in blue.
class TfrmListSalOrder : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmListSalOrder(QWidget* parent = nullptr);
    DataSet *QCustomer, *QDept;
    QColor DBGrid1RowColour(int row) const override;

protected:
    void aqMasterCalcFields(DataSet& ds) override;
};

} // namespace sp
