#pragma once
#include "framework/BaseList.h"

namespace sp {

// The list of purchase requests ("请购单列表"), lines grouped by request with
// the requesting department.
class TfrmListPurPlan : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmListPurPlan(QWidget* parent = nullptr);
    DataSet* QDept;
};

} // namespace sp
