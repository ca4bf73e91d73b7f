#pragma once
#include "framework/CodeTreeBase.h"

namespace sp {

// Item types: no parent code column; "设为基类" in the tree menu makes an entry top-level.
class TfrmBasItemType : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasItemType(QWidget* parent = nullptr);
};

} // namespace sp
