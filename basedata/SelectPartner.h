#pragma once
#include "basedata/Partners.h"
#include "framework/Base.h"
#include "framework/Pickers.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace sp {
class DataSet;
class DBGrid;

// The partner picker of bill editors: partners of one kind in use, found by
// type, code and name, each with its current balance. OK and a double click
// end it with the partner's fID as result, cancel with -1; the window closes
// no other way.
class TfrmSelectPartner : public TfrmBaseDialog, public PartnerPicker {
    Q_OBJECT
public:
    ~TfrmSelectPartner() override;

    const partners::PartnerKind& kind() const { return m_kind; }

    QComboBox* cboType;
    QLineEdit *edtCode, *edtName;
    QPushButton *btnSearch, *btnClear, *btnEdit, *btnOK, *btnCancel;
    DataSet* QCp;
    DBGrid* grdCp;

    // Reads the types of the kind into the drop-down.
    void loadTypes();
    // Runs the search with what the boxes hold.
    void btnSearchClick();
    void btnClearClick();
    // Opens the partner window modally and searches again.
    void btnEditClick();
    void btnOKClick();
    void btnCancelClick();

    int pick(QWidget* parent) override;

protected:
    TfrmSelectPartner(const partners::PartnerKind& kind, QWidget* parent);
    void formShow() override;
    // Escape and the close box end it as cancel does.
    void reject() override;

private:
    const partners::PartnerKind& m_kind;
};

} // namespace sp
