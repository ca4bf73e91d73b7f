#pragma once
#include "framework/CodeTreeBase.h"

namespace sp {

// Customer areas. Area codes are unique over customer and provider areas together.
class TfrmBasAreaC : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasAreaC(QWidget* parent = nullptr);
};

} // namespace sp
