#pragma once
#include "framework/InfoBase.h"

class QAction;
class QToolBar;

namespace sp {
class DBEdit;
class DBGrid;

// Data dictionaries and their entries. Entries belong to a saved dictionary:
// they are added while the dictionary is edited, never while it is new, and
// a dictionary with entries is not deleted.
class TfrmBasDictions : public TfrmInfoBase {
    Q_OBJECT
public:
    explicit TfrmBasDictions(QWidget* parent = nullptr);

    DBGrid *grdDict = nullptr, *grdDetail = nullptr;
    DBEdit *edtCode, *edtName, *edtNotes;
    DataSet* QDetail = nullptr;
    QToolBar* tbDetail;
    QAction *acDetNew = nullptr, *acDetDelete = nullptr, *acDetSave = nullptr, *acDetCancel = nullptr;

    void acDeleteExecute() override;
    void dsBaseInfoStateChange() override;
    void acDetNewExecute();
    void acDetDeleteExecute();
    // Posts a pending entry; false when it stayed unsaved.
    bool acDetSaveExecute();
    void acDetCancelExecute();
    void updateDetailActions();

protected:
    bool QBaseInfoBeforePost() override;
    void QBaseInfoAfterPost() override;

private:
    void openDetail();
};

} // namespace sp
