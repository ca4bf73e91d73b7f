#pragma once
#include "basedata/BasAccountList.h"

namespace sp {

// Cash and bank accounts ("现金类", "银行类").
class TfrmBasAccount : public TfrmBasAccountList {
    Q_OBJECT
public:
    explicit TfrmBasAccount(QWidget* parent = nullptr);
};

} // namespace sp
