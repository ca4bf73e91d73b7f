#pragma once
#include "framework/InfoBase.h"

class QTabWidget;
class QAction;

namespace sp {
class TkvDBTreeView;
class DBEdit;
class DBCheckBox;
class DBComboBox;
class DBGrid;

// Employees, who are also the users of the system: the department tree on
// the left, the employees of the chosen department and the chosen employee's
// pages on the right. Employees are removed by flag. The window shows nothing
// of the password; the administrator may only reset it to empty.
class TfrmBasEmployee : public TfrmInfoBase {
    Q_OBJECT
public:
    explicit TfrmBasEmployee(QWidget* parent = nullptr);
    ~TfrmBasEmployee() override;

    TkvDBTreeView* kvTree;
    DBGrid* grdEmployee;
    QTabWidget* pgcEmployee;
    QWidget *tsBase, *tsOther, *tsAward, *tsPurItem, *tsInvItem;
    DBEdit *edtCode, *edtName, *edtAss, *edtPosition, *edtTel, *edtMobile, *edtSubTel, *edtEmail, *edtAddress,
        *edtBirthAddress, *edtIDCardNo, *edtCollege, *edtSpecial, *edtBirthday, *edtInTime, *edtOutTime,
        *edtContractBeg, *edtContractEnd, *edtNotes, *edtAward, *edtPunish;
    DBComboBox *dblDept = nullptr, *cboSex, *cboDegree, *cboMarriage;
    DBCheckBox *chkStatus, *chkIsUser, *chkIsManager, *chkViewCstPrice;
    QAction* acResetPassword = nullptr;
    // The items the employee buys ("PUR") or keeps ("INV").
    DataSet *QPurItem, *QInvItem;
    DBGrid *grdPurItem, *grdInvItem;

    void kvTreeChange();
    void acNewExecute() override;
    void acDeleteExecute() override;
    void acResetPasswordExecute();
    void dsBaseInfoStateChange() override;
    // Adds the items chosen in the item picker to the list of the page shown.
    void addItemsFromPicker(DataSet* list, const QString& empType);

    // The select of the employees of a department and its direct children.
    static QString deptListSql();

protected:
    bool QBaseInfoBeforePost() override;
    void QBaseInfoAfterPost() override;

private:
    void buildPages();
    void openItemList(DataSet* list, const QString& empType);
    qint64 m_deptId = 0;
    bool m_inserting = false;
};

} // namespace sp
