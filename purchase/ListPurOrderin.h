#pragma once
#include "framework/BaseList.h"

namespace sp {

// The list of purchase receipts ("采购入库单列表"): the receipts of the date
// window with provider, department and receipt mode, and their lines.
class TfrmListPurOrderin : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmListPurOrderin(QWidget* parent = nullptr);

    DataSet *QProvider, *QDept;

protected:
    void aqMasterCalcFields(DataSet& ds) override;
};

} // namespace sp
