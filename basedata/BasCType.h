#pragma once
#include "framework/CodeTreeBase.h"

namespace sp {

// Customer types. A customer type and a provider type may share a code.
class TfrmBasCType : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasCType(QWidget* parent = nullptr);
};

} // namespace sp
