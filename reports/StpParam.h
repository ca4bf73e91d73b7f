#pragma once
#include "reports/ReportService.h"

#include <QDate>
#include <QDialog>

class QTableWidget;
class QPushButton;

namespace sp {
class ValueCellPickers;
}

namespace sp {

// "查询": the arguments of a procedure report, one row per parameter
// ("查询项目", "比较方式", "查询内容"). Rebuilt from the parameters handed in
// at every show; OK trims the values and builds the argument text.
class TfrmStpParam : public QDialog {
    Q_OBJECT
public:
    explicit TfrmStpParam(QWidget* parent = nullptr);

    QList<reports::ReportParam> Params;
    // The day the defaults count from (the login date).
    QDate Today;
    // After OK: the values by parameter name, and the argument text.
    QMap<QString, QString> Values;
    QString ArgumentText;

    void FormShow();
    void btnOkClick();
    void btnClearClick();
    // Enter in a value: a partner or employee name typed in part becomes
    // the full name ("没有此单位" / "没有此人员" when none matches).
    bool resolveRow(int row);
    QString value(int row) const;
    void setValue(int row, const QString& v);

    QTableWidget* StringGrid1;
    QPushButton* btnClear;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    // F4, the select button and double-clicks on the value cells.
    ValueCellPickers* Pickers;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
};

} // namespace sp
