#pragma once
#include "framework/BaseList.h"

namespace sp {

// "费用列表": the expense bills of the date window, their lines by expense item; "新增" and "编辑" open the
// expense bill.
class TfrmListCasExpense : public TfrmBaseList {
    Q_OBJECT
public:
    DataSet* QDept = nullptr;
    DataSet* QAccount = nullptr;
    explicit TfrmListCasExpense(QWidget* parent = nullptr);
};

} // namespace sp
