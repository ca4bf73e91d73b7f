#pragma once
#include "framework/InfoBase.h"

namespace sp {
class DBEdit;
class DBGrid;

// Transport modes. The key of a new mode comes from the server.
class TfrmBasTransit : public TfrmInfoBase {
    Q_OBJECT
public:
    explicit TfrmBasTransit(QWidget* parent = nullptr);

    DBGrid* grdTransit;
    DBEdit *edtName, *edtNotes;

    void acNewExecute() override;

protected:
    bool QBaseInfoBeforePost() override;
};

} // namespace sp
