#pragma once
#include "framework/BaseList.h"

namespace sp {

// The list of sales contracts ("销售合同列表"): found by contract number,
// with the number of the order that carries each contract and the
// contract reply, which users with the reply flag set or clear in the
// header grid.
class TfrmListSalContract : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmListSalContract(QWidget* parent = nullptr);
    DataSet *QCustomer, *QDept, *QOrders;
    // Sets or clears the reply of the current contract as a click on its
    // reply cell does; false when nothing changed.
    bool replyClick();

protected:
    void aqMasterCalcFields(DataSet& ds) override;
};

} // namespace sp
