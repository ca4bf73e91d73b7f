#pragma once
#include "framework/BaseList.h"

namespace sp {

// "其他收款列表": the other-revenue bills of the date window, their lines by income item; "新增" and "编辑"
// open the revenue bill.
class TfrmListCasRevenue : public TfrmBaseList {
    Q_OBJECT
public:
    DataSet* QAccount = nullptr;
    explicit TfrmListCasRevenue(QWidget* parent = nullptr);
};

} // namespace sp
