#pragma once
#include "framework/InfoBase.h"

namespace sp {

class DBEdit;
class DBGrid;

// Units of measure ("计量单位"): a list of names beside the edit pane.
class TfrmBasUnit : public TfrmInfoBase {
    Q_OBJECT
public:
    explicit TfrmBasUnit(QWidget* parent = nullptr);

    DBGrid* grdUnit;
    DBEdit* edtName;
    DBEdit* edtNotes;

    void acDeleteExecute() override;

protected:
    bool QBaseInfoBeforePost() override;
};

} // namespace sp
