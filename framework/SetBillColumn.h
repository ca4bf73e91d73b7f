#pragma once
#include <QDialog>
#include <QStringList>

class QListWidget;
class QLineEdit;
class QCheckBox;
class QPushButton;

namespace sp {
class DBGrid;

// "栏目设置": renames and hides the columns of a bill's line grid. Changes
// reach the grid as they are made; both buttons just close.
class TfrmSetBillColumn : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetBillColumn(QWidget* parent = nullptr);
    DBGrid* TargetGrid = nullptr;
    // Fields the user may not see (prices without the price right): not
    // listed, so they cannot be shown from here.
    QStringList LockedFields;

    void FormShow();
    void ColumnListClick();
    void edtFormatChange();
    void chkVisibleClick();

    QListWidget* ColumnList;
    QLineEdit* edtFormat;
    QCheckBox* chkVisible;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QStringList m_fields; // field of each list entry
    void refreshGrid();
    bool m_filling = false;
};

// "模板名称": asks for the name of a print template.
class TfrmBillModuleEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBillModuleEdit(QWidget* parent = nullptr);
    void btnOKClick();
    QLineEdit* Edit1;
    QPushButton* btnOK;
};

} // namespace sp
