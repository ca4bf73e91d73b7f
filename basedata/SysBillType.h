#pragma once
#include "framework/InfoBase.h"

namespace sp {
class DBEdit;
class DBComboBox;
class DBGrid;

// Bill-type settings: number prefix and suffix length, approval captions and
// levels of each bill kind, with the columns of the bill's line table.
class TfrmSysBillType : public TfrmInfoBase {
    Q_OBJECT
public:
    explicit TfrmSysBillType(QWidget* parent = nullptr);

    DBGrid *grdBillType, *grdColumns;
    DBEdit *edtCode, *edtName, *edtSubmitCaption, *edtSubmitTimes, *edtUnSubmitCaption;
    DBComboBox* cboLength;
    DataSet* QColumns;

    static constexpr int kMaxSubmitTimes = 4;

protected:
    bool QBaseInfoBeforePost() override;

private:
    void openColumns();
};

} // namespace sp
