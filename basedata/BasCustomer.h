#pragma once
#include "basedata/PartnerBase.h"

namespace sp {

// "客户资料": the customers in BasCp with their types, areas and prices.
class TfrmBasCustomer : public TfrmPartnerBase {
    Q_OBJECT
public:
    explicit TfrmBasCustomer(QWidget* parent = nullptr);
};

} // namespace sp
