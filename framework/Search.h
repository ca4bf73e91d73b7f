#pragma once
#include "framework/SearchCondition.h"

#include <QDialog>
#include <QPointer>

class QTableWidget;
class QComboBox;
class QPushButton;
class QListWidget;
class QDateEdit;

namespace sp {
class DataSet;

// "查询": a grid of conditions over the labelled fields of a data set. On
// "确定(&O)" the rows become SearchCondition (the old display form) and the
// bound server condition SearchSql/SearchParams that callers apply with
// DataSet::setSqlFilter, or SearchPredicate for a client-side filter.
class TfrmSearch : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSearch(QWidget* parent = nullptr);

    QPointer<DataSet> SearchDataSet;
    QString SearchCondition;
    QString SearchSql;
    QVariantList SearchParams;
    std::function<bool(const DataSet&)> SearchPredicate;
    QStringList RowKeys;

    void FormShow();
    void btnOkClick();
    void btnClearClick();
    // Enter in the value column: a typed partner, transit company, department
    // or employee name becomes the full name and its key.
    void resolveRowName(int row);
    // Delete: an empty test goes back to "等于", otherwise the value is cleared.
    void deleteInRow(int row);

    // The grid rows as conditions (values as typed).
    QList<search::ConditionRow> conditionRows() const;
    QComboBox* compareBox(int row) const;
    QComboBox* combinatorBox(int row) const;
    QComboBox* itemBox(int row) const;

    // The optional ini file of ready-made values, named after the window the
    // search serves ("frmMain.ini" in the program folder). Read, never written.
    QString PickListFile;
    QStringList pickListValues(const QString& label) const;
    // The button of the value cell: the date picker for a date row, else the pick list.
    void btnSelectClick();
    void ShowPickList();
    void ShowDatePicker();
    void pickListChoose();
    void datePicked();
    // The date picker starts on this day (the login date).
    QDate LoginDate;

    QTableWidget* StringGrid1;
    QListWidget* ListBox1;
    QDateEdit* dtpDate;
    QPushButton* btnSelect;
    QPushButton* btnClear;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    void addRow(const search::ConditionRow& r);
    QList<search::ConditionRow> m_fields; // one template per searchable label
    QStringList m_labels;
};

} // namespace sp
