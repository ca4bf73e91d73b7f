#pragma once
#include "framework/BaseList.h"

namespace sp {

// "付款单列表": the payments of the date window with provider, amount and the lines paid.
class TfrmListCasPayment : public TfrmBaseList {
    Q_OBJECT
public:
    DataSet* QPartner = nullptr;
    DataSet* QAccount = nullptr;
    explicit TfrmListCasPayment(QWidget* parent = nullptr);
};

} // namespace sp
