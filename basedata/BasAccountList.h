#pragma once
#include "framework/InfoBase.h"

#include <QStringList>

namespace sp {
class DBEdit;
class DBComboBox;
class DBGrid;

// What the cash and bank account window and the income and expense item
// window share: a list of BasAccount rows of two kinds over an edit pane.
// Both leave the key to the server, keep the balance table in step after
// each save (pBasAccountUpdate) and delete an entry with its balance row in
// one transaction, refusing one with movements.
class TfrmBasAccountList : public TfrmInfoBase {
    Q_OBJECT
public:
    struct Def {
        QString formName, caption;
        QStringList kinds;   // the two kinds listed; the first new rows get
        QString defaultKind; // the kind of a new row
        QString typeGroup;   // fTypeGroup of a new row ("N" for items), empty: left alone
        QString nameLabel, kindLabel;
        QString msgNameEmpty, msgKindEmpty;
        bool showAccountNo = false; // fNotes shown as the bank account number
    };

    DBGrid* grdAccount;
    DBEdit *edtCode, *edtName, *edtSBalance, *edtNotes;
    DBComboBox* cboType;

    void acNewExecute() override;
    void acDeleteExecute() override;

protected:
    TfrmBasAccountList(const Def& def, QWidget* parent);
    bool QBaseInfoBeforePost() override;
    void QBaseInfoAfterPost() override;

private:
    Def m_def;
    bool m_deleting = false;
};

} // namespace sp
