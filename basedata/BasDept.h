#pragma once
#include "framework/CodeTreeBase.h"

namespace sp {

// Departments; a new department is in use from the start.
class TfrmBasDept : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasDept(QWidget* parent = nullptr);
};

} // namespace sp
