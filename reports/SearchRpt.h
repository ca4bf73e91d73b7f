#pragma once
#include "reports/ReportFilter.h"

#include <QDialog>

class QComboBox;
class QTableWidget;
class QPushButton;

namespace sp {
class ValueCellPickers;
}

namespace sp {

// "查询": a search over the columns of a report result ("查询项目",
// "比较方式", "查询内容", "组合方式"). OK builds the filter over the run's
// table (column names from its own list, values bound); with no value it
// tells "没有输入有效的查询条件, 本次查询将被取消." and the filter stays empty.
class TfrmSearchRpt : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSearchRpt(QWidget* parent = nullptr);

    // Handed in before every show.
    QStringList Columns;
    QList<reports::ColumnKind> Kinds;
    // After OK.
    reports::Filter Result;

    void FormShow();
    void btnOkClick();
    void btnClearClick();
    bool resolveRow(int row);
    // The key "." : an empty test goes back to "等于", otherwise the value is cleared.
    void dotInRow(int row);
    QList<reports::FilterRow> rows() const;
    void setValue(int row, const QString& v);
    QComboBox* compareBox(int row) const;
    QComboBox* combinatorBox(int row) const;

    QTableWidget* StringGrid1;
    QPushButton* btnClear;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    // F4, the select button and double-clicks on the value cells.
    ValueCellPickers* Pickers;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QList<reports::FilterRow> m_rows;
};

} // namespace sp
