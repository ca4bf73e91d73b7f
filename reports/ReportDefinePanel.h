#pragma once
#include "reports/ReportService.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace sp {

// The definition of one report as the runner and the report centre edit
// it: the SELECT text, "统计表", "提示" with its note, the procedure, the
// parameters and the statistics variants with their texts. It only holds
// the edits; the owner stores them with reports::saveReport.
class ReportDefinePanel : public QWidget {
    Q_OBJECT
public:
    explicit ReportDefinePanel(const QString& procedureLabel, QWidget* parent = nullptr);

    void load(const reports::ReportDef& def, const QList<reports::ReportVariant>& variants,
              const QList<reports::ReportParam>& params);
    void clear();
    reports::ReportDef definition() const;
    QList<reports::ReportVariant> variants() const;
    QList<reports::ReportParam> params() const;
    bool isModified() const { return m_modified; }
    void setModified(bool m) { m_modified = m; }
    void setEditable(bool editable);

    void addParam();
    void removeParam();
    void addVariant();
    void removeVariant();

    QPlainTextEdit* edtSql;
    QCheckBox* chkTotal;
    QCheckBox* chkAlarm;
    QLabel* lblAlarm;
    QLineEdit* edtAlarm;
    QLabel* lblProcedure;
    QLineEdit* edtProcedure;
    QTableWidget* grdParam;
    QTableWidget* grdTotal;
    QPlainTextEdit* edtTotalSql;

signals:
    void saveRequested();

private:
    void variantChosen();
    reports::ReportDef m_def;
    QList<reports::ReportVariant> m_variants; // texts kept here, edited below the list
    int m_variantRow = -1;
    bool m_modified = false;
    bool m_loading = false;
};

} // namespace sp
