#pragma once
#include "basedata/SelectPartner.h"

namespace sp {

// "选择供应商": made once with the main window; bill editors reach it through
// providerPicker() -- see framework/Pickers.h.
class TfrmSelectProvider : public TfrmSelectPartner {
    Q_OBJECT
public:
    explicit TfrmSelectProvider(QWidget* parent = nullptr);
};

} // namespace sp
