#pragma once
#include "basedata/SelectPartner.h"

namespace sp {

// "选择客户": made once with the main window; bill editors reach it through
// customerPicker() -- see framework/Pickers.h.
class TfrmSelectCustomer : public TfrmSelectPartner {
    Q_OBJECT
public:
    explicit TfrmSelectCustomer(QWidget* parent = nullptr);
};

} // namespace sp
