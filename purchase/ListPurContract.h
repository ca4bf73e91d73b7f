#pragma once
#include "framework/BaseList.h"

namespace sp {

// The list of purchase contracts ("采购合同列表").
class TfrmListPurContract : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmListPurContract(QWidget* parent = nullptr);
    DataSet *QProvider, *QDept;
};

} // namespace sp
