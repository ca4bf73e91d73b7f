#pragma once
#include "framework/CodeTreeBase.h"

namespace sp {

// Stores. A store that is some item's default store stays, stock or not.
class TfrmBasStore : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasStore(QWidget* parent = nullptr);
};

} // namespace sp
