#pragma once
#include "inventory/InvItemBase.h"

namespace sp {

// The material return bill ("退料单").
class TfrmInvItemback : public TfrmInvItemBase {
    Q_OBJECT
public:
    explicit TfrmInvItemback(QWidget* parent = nullptr);
};

} // namespace sp
