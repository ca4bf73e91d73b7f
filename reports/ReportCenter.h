#pragma once
#include "framework/Base.h"
#include "reports/ReportService.h"

#include <functional>
#include <optional>

class QAction;
class QTableWidget;

namespace sp {

class ReportDefinePanel;

// "报表中心": the administrator's editor of the report catalogue: the groups,
// the reports of the chosen group and the chosen report's definition.
// Adding, renaming and deleting a report and saving its definition are each
// one transaction of the report service; the rights follow the chosen report.
class TfrmReportCenter : public TfrmBaseSingle {
    Q_OBJECT
public:
    explicit TfrmReportCenter(QWidget* parent = nullptr);

    void loadGroups();
    void loadReports();
    void reportChosen();
    // The name dialog's answer: code and name, or nothing on cancel. Tests
    // answer it; the dialog asks by default.
    using NamePrompt =
        std::function<std::optional<std::pair<QString, QString>>(const QString& code, const QString& name)>;
    NamePrompt namePrompt;
    void acAddReport();
    void acRenameReport();
    void acDeleteReport();
    void acSave();

    qint64 currentGroup() const;
    qint64 currentReport() const;
    const reports::ReportRights& rights() const { return m_rights; }

    QAction* acSaveAction;
    QAction* acFind;
    QAction* acExit;
    QTableWidget* grdGroup;
    QTableWidget* grdReport;
    ReportDefinePanel* pnlDefine;

protected:
    void formShow() override;

private:
    void selectReport(qint64 id);
    reports::ReportRights m_rights;
};

} // namespace sp
