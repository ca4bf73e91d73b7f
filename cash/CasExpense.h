#pragma once
#include "cash/CasItemBill.h"

namespace sp {

// The expense bill ("费用支出"): expenses of a sales office, one line per
// expense item, paid out of the account when the bill names one.
class TfrmCasExpense : public TfrmCasItemBill {
    Q_OBJECT
public:
    explicit TfrmCasExpense(QWidget* parent = nullptr);
    DataSet* QDept;
    DBLookupCombo* dblDept;
    DBEdit* dbeDistrict;

    // The operators of the chosen office (all of them without one).
    void officeChanged();
};

} // namespace sp
