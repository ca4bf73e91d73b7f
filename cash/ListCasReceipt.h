#pragma once
#include "framework/BaseList.h"

namespace sp {

// "收款单列表": the receipts of the date window, one row each, with customer and amount.
class TfrmListCasReceipt : public TfrmBaseList {
    Q_OBJECT
public:
    DataSet* QPartner = nullptr;
    DataSet* QAccount = nullptr;
    explicit TfrmListCasReceipt(QWidget* parent = nullptr);
};

} // namespace sp
