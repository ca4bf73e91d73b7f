/*
 * Declares the provider-type window, a TfrmCodeTreeBase set up by its constructor.
 */
#pragma once
#include "framework/CodeTreeBase.h"

namespace sp {

// Provider types.
class TfrmBasPType : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasPType(QWidget* parent = nullptr);
};

} // namespace sp
