#pragma once
#include "framework/CodeTreeBase.h"

namespace sp {
class DBCheckBox;
class DBComboBox;

// The chart of accounts: a code tree over BasAccount without the bank
// accounts, which the account window keeps. The key of a new account comes
// from the server.
class TfrmBasAccounts : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasAccounts(QWidget* parent = nullptr);

    DBCheckBox* chkStatus;
    DBComboBox *cboDC, *cboType;
    DBEdit* edtSBalance;
};

} // namespace sp
