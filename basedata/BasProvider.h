#pragma once
#include "basedata/PartnerBase.h"

namespace sp {

// "供应商资料": the providers in BasCp with their types, areas and prices.
class TfrmBasProvider : public TfrmPartnerBase {
    Q_OBJECT
public:
    explicit TfrmBasProvider(QWidget* parent = nullptr);
};

} // namespace sp
