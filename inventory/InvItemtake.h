#pragma once
#include "inventory/InvItemBase.h"

namespace sp {

// The material issue bill ("领料单").
class TfrmInvItemtake : public TfrmInvItemBase {
    Q_OBJECT
public:
    explicit TfrmInvItemtake(QWidget* parent = nullptr);
};

} // namespace sp
