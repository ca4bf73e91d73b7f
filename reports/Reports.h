#pragma once
#include "framework/Base.h"
#include "platform/PagedGridData.h"
#include "reports/ReportFilter.h"
#include "reports/ReportService.h"

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolBar;

namespace sp {

class GroupGrid;
class ReportDefinePanel;
class TfrmSetRange;
namespace report {
class TPRExecute;
}

// "报表": one report of the catalogue, opened by its code (the navigation
// entry's argument) and run at once for users with the search right. Its
// rows live in the run's table on the window's own report connection; the
// grid shows them with footer sums, the search narrows them, "输出" writes
// them to a file the user chooses, and print and preview hand them to the
// report engine with the report's templates (admReportFile rows whose fForm
// is the report code).
class TfrmReports : public TfrmBaseSingle {
    Q_OBJECT
public:
    explicit TfrmReports(QWidget* parent = nullptr);
    ~TfrmReports() override;

    // Opens the report by code; false (with a tip) when there is none.
    bool openReport(const QString& code);
    const reports::ReportDef& report() const { return m_def; }
    const reports::ReportRights& rights() const { return m_rights; }
    reports::ReportSession& reportSession() { return m_session; }
    const reports::RunResult& run() const { return m_run; }
    const PagedGridData& data() const { return m_data; }
    GroupGrid* grid() const { return DBGridEh1; }
    TfrmSetRange* setRange();

    // The commands. Each checks its right itself, so a command reached by
    // its shortcut is refused alike.
    void acOpenExecute();
    void acFindExecute();
    void acPrintExecute(bool preview);
    // Writes the shown rows to path (.xlsx or .csv); asks for a path when empty.
    bool acExportExecute(const QString& path = {});
    void acAllExecute();
    void acDefineExecute();
    void acSaveExecute();
    void acAddTemplate();
    void acDeleteTemplate();

    // Runs the report with the given conditions and opens the result
    // (what "打开报表" does after the dialogs). False with the reason shown.
    bool runWith(const reports::RunRequest& request);
    // Applies a search filter to the result (an empty one removes it).
    void applyFilter(const reports::Filter& filter);
    QStringList templates() const;
    QString currentTemplate() const { return m_template; }
    void setCurrentTemplate(const QString& name) { m_template = name; }
    // The engine print and preview hand the rows to.
    report::TPRExecute* engine() const { return PRExecute1; }
    // The window's settings file (per report code and variant).
    QString settingsFile() const;

    QToolBar* ToolBar1;
    QAction* acOpen;
    QAction* acFind;
    QAction* acPrint;
    QAction* acPreview;
    QAction* acExport;
    QAction* acAll;
    QAction* acDefine;
    QAction* acDesign;
    QAction* acSave;
    QAction* acExit;
    QMenu* mnuTemplate;
    QMenu* mnuChoose;
    QAction* acCurrentTemplate;
    QLabel* lblTitle;
    QLabel* lblDate;
    QLabel* lblSearch;
    QStackedWidget* pages;
    GroupGrid* DBGridEh1;
    ReportDefinePanel* pnlDefine;

protected:
    void formShow() override;
    void formClose() override;

private:
    void applyRights();
    void openResult();
    void closeResult();
    void prepareGrid();
    void buildTemplateMenu();
    QString selectOfResult() const;
    // The same with the rows' place in the run's table, which keeps the
    // report's own order among rows the grid's sorting leaves equal.
    QString selectOfGrid();

    reports::ReportDef m_def;
    QList<reports::ReportVariant> m_variants;
    QList<reports::ReportParam> m_params;
    reports::ReportRights m_rights;
    reports::ReportSession m_session;
    reports::RunResult m_run;
    reports::Filter m_filter;
    PagedGridData m_data;
    QString m_partner;
    QString m_template;
    TfrmSetRange* m_setRange = nullptr;
    report::TPRExecute* PRExecute1 = nullptr;
    bool m_cancel = false;
};

} // namespace sp
