#pragma once
#include "framework/Base.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace sp {
class DataSet;
class DBGrid;

// The account picker ("检索") of the expense and revenue lines: accounts of
// BasAccount found by type and name. "确定[&O]" and a double click end it
// with the chosen account's fID, "取消[&E]" with -1; it closes no other way.
// A fresh picker is made for every use (pick()).
class TfrmSelectIERP : public TfrmBaseDialog {
    Q_OBJECT
public:
    explicit TfrmSelectIERP(QWidget* parent = nullptr);
    ~TfrmSelectIERP() override;

    QComboBox* cbxType;
    QLineEdit* edtName;
    QPushButton *btnSearch, *btnClear, *btnOK, *btnCancel;
    DataSet* QAccount;
    DBGrid* grdAccount;

    void btnSearchClick();
    // Empties both boxes and closes the list.
    void btnClearClick();
    void btnOKClick();
    void btnCancelClick();

    // Shows a new picker modally: the chosen account's fID, or -1.
    static int pick(QWidget* parent);
    // Tests answer the picker instead of a user: the hook gets the shown
    // picker and returns its result.
    using PickHook = std::function<int(TfrmSelectIERP&)>;
    static void setPickHook(PickHook hook);

protected:
    // Escape and the close box do not end it: only its buttons do.
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool m_ending = false;
};

} // namespace sp
