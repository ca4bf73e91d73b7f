#pragma once
#include "basedata/BasAccountList.h"

namespace sp {

// Income and expense items ("收入收益", "费用开支").
class TfrmBasAccountFee : public TfrmBasAccountList {
    Q_OBJECT
public:
    explicit TfrmBasAccountFee(QWidget* parent = nullptr);
};

} // namespace sp
