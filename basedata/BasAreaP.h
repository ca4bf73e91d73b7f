#pragma once
#include "framework/CodeTreeBase.h"

namespace sp {

// Provider areas, in the same table as the customer areas.
class TfrmBasAreaP : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasAreaP(QWidget* parent = nullptr);
};

} // namespace sp
