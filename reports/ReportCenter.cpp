/*
 * Drives the report centre form: a group list, the reports of the current group and a
 * ReportDefinePanel showing the current report. Selection cascades from one list to the next:
 * formShow calls loadGroups, which picks a group and calls loadReports, which selects the first
 * report and calls reportChosen. The currentCellChanged connections rerun the same steps when the
 * user clicks. reportChosen recomputes m_rights and makes the panel editable only when they grant
 * admin. Add, rename, delete and save act only for session administrators, go through the reports
 * service on dm().adoERP, show any DbError in a message box and then reload and reselect the
 * affected report.
 */
#include "reports/ReportCenter.h"

#include "reports/ReportDefineEdit.h"
#include "reports/ReportDefinePanel.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {
namespace {

const FormRegistrar<TfrmReportCenter> kRegistrar(QStringLiteral("TfrmReportCenter"));

QTableWidget* listGrid(QWidget* parent, const char* name)
{
    // Column 0 shows the code and carries the row's key in Qt::UserRole, column 1 shows the name;
    // read-only, single-row selection keeps keyOf pointing at one whole row.
    auto* t = new QTableWidget(0, 2, parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("名称")});
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t;
}

// Each row is read as key, code and name at positions 0, 1 and 2; QVariantList::value gives an
// empty variant past the end, so a short row yields blank text and key 0. Clearing the rows can
// move the current cell and so fire the currentCellChanged connections made in the constructor.
void fill(QTableWidget* t, const QList<QVariantList>& rows)
{
    t->setRowCount(0);
    for (const QVariantList& r : rows) {
        const int i = t->rowCount();
        t->insertRow(i);
        auto* code = new QTableWidgetItem(r.value(1).toString());
        code->setData(Qt::UserRole, r.value(0));
        t->setItem(i, 0, code);
        t->setItem(i, 1, new QTableWidgetItem(r.value(2).toString()));
    }
}

// Returns the current row's key, or 0 when nothing is selected; callers treat 0 as no group or no
// report.
qint64 keyOf(const QTableWidget* t)
{
    const int r = t->currentRow();
    const QTableWidgetItem* it = r >= 0 ? t->item(r, 0) : nullptr;
    return it ? it->data(Qt::UserRole).toLongLong() : 0;
}

} // namespace

TfrmReportCenter::TfrmReportCenter(QWidget* parent) : TfrmBaseSingle(parent)
{
    setObjectName(QStringLiteral("frmReportCenter"));
    setWindowTitle(QStringLiteral("报表中心"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    v->addWidget(bar);
    acSaveAction = bar->addAction(QStringLiteral("保存"));
    acSaveAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    acFind = bar->addAction(QStringLiteral("查找"));
    acFind->setEnabled(false); // the centre opens no result to search
    acExit = bar->addAction(QStringLiteral("退出"));
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QSplitter(Qt::Vertical, split);
    grdGroup = listGrid(left, "grdGroup");
    grdReport = listGrid(left, "grdReport");
    pnlDefine = new ReportDefinePanel(QStringLiteral("存储过程"), split);
    split->addWidget(left);
    split->addWidget(pnlDefine);
    // Index 1 is the definition panel, so it takes the extra width when the form grows.
    split->setStretchFactor(1, 1);
    v->addWidget(split, 1);

    grdReport->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdReport, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // Only session administrators get the menu; rename and delete also need a selected report.
        if (!session().gIsAdmin)
            return;
        QMenu m(this);
        QAction* add = m.addAction(QStringLiteral("新增报表"));
        QAction* rename = m.addAction(QStringLiteral("修改名称"));
        QAction* del = m.addAction(QStringLiteral("删除报表"));
        rename->setEnabled(currentReport() != 0);
        del->setEnabled(currentReport() != 0);
        QAction* chosen = m.exec(grdReport->viewport()->mapToGlobal(p));
        if (chosen == add)
            acAddReport();
        else if (chosen == rename)
            acRenameReport();
        else if (chosen == del)
            acDeleteReport();
    });
    connect(grdGroup, &QTableWidget::currentCellChanged, this, [this] { loadReports(); });
    connect(grdReport, &QTableWidget::currentCellChanged, this, [this] { reportChosen(); });
    connect(acSaveAction, &QAction::triggered, this, &TfrmReportCenter::acSave);
    connect(pnlDefine, &ReportDefinePanel::saveRequested, this, &TfrmReportCenter::acSave);
    connect(acExit, &QAction::triggered, this, [this] { close(); });
    // Non-admins never see Save, and the panel stays read-only until reportChosen finds admin
    // rights.
    acSaveAction->setVisible(session().gIsAdmin);
    pnlDefine->setEditable(false);
    // Default prompt: a modal TfrmReportDefineEdit prefilled with the given code and name,
    // returning the edited pair on OK and nothing on cancel.
    namePrompt = [this](const QString& code,
                        const QString& name) -> std::optional<std::pair<QString, QString>> {
        TfrmReportDefineEdit dlg(this);
        dlg.edtCode->setText(code);
        dlg.edtName->setText(name);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return std::make_pair(dlg.edtCode->text(), dlg.edtName->text());
    };
}

void TfrmReportCenter::formShow()
{
    loadGroups();
}

qint64 TfrmReportCenter::currentGroup() const
{
    return keyOf(grdGroup);
}

qint64 TfrmReportCenter::currentReport() const
{
    return keyOf(grdReport);
}

void TfrmReportCenter::loadGroups()
{
    try {
        fill(grdGroup,
             dm().adoERP.rows(QStringLiteral("select fID, fCode, fName from AdmModule order by fCode")));
    } catch (const DbError& e) {
        // The query runs before fill, so on a DbError the grid keeps its previous rows; returning
        // here skips the group selection and the report reload.
        MessageDlgCn(e.message(), windowTitle(), DlgKind::Error, 1, {DlgButton::Ok});
        return;
    }
    // The reports' own group first.
    for (int r = 0; r < grdGroup->rowCount(); ++r)
        if (grdGroup->item(r, 1)->text() == QStringLiteral("报表中心"))
            grdGroup->setCurrentCell(r, 0);
    // Without a group named 报表中心 (the loop keeps the last match when several exist) the first
    // group is chosen; an empty list leaves no group and currentGroup returns 0.
    if (grdGroup->currentRow() < 0 && grdGroup->rowCount() > 0)
        grdGroup->setCurrentCell(0, 0);
    // Called directly because setCurrentCell emits currentCellChanged only when the cell actually
    // changes, so the selection above may not trigger a reload.
    loadReports();
}

void TfrmReportCenter::loadReports()
{
    try {
        // With no current group the query runs with key 0. On a DbError the rows are evaluated
        // before fill, so the previous reports stay listed.
        fill(grdReport,
             dm().adoERP.rows(
                 QStringLiteral("select fID, fCode, fName from admReport where fModuleID = ? order by fCode"),
                 {currentGroup()}));
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), windowTitle(), DlgKind::Error, 1, {DlgButton::Ok});
    }
    if (grdReport->rowCount() > 0)
        grdReport->setCurrentCell(0, 0);
    // Same reason as in loadGroups: the first row may already be current, in which case no signal
    // reruns reportChosen.
    reportChosen();
}

void TfrmReportCenter::selectReport(qint64 id)
{
    // Linear scan for the row whose key equals id; when none matches, the current row is left
    // unchanged.
    for (int r = 0; r < grdReport->rowCount(); ++r)
        if (grdReport->item(r, 0)->data(Qt::UserRole).toLongLong() == id)
            grdReport->setCurrentCell(r, 0);
}

void TfrmReportCenter::reportChosen()
{
    const qint64 id = currentReport();
    // Cleared first so that an empty selection, a missing report or a DbError before reportRights
    // leaves no rights from the previously chosen report.
    m_rights = {};
    if (id == 0) {
        pnlDefine->clear();
        pnlDefine->setEditable(false);
        return;
    }
    try {
        Database& db = dm().adoERP;
        const std::optional<reports::ReportDef> def = reports::reportById(db, id);
        // A key with no definition returns here, leaving the panel's contents and editability as
        // they were.
        if (!def)
            return;
        // Rights follow the chosen report; another report's stay behind.
        m_rights = reports::reportRights(db, session().gUserID, session().gIsAdmin, def->code);
        pnlDefine->load(*def, reports::reportVariants(db, id), reports::reportParams(db, id));
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), windowTitle(), DlgKind::Error, 1, {DlgButton::Ok});
    }
    // Reached after a DbError too; with the rights still cleared, the panel becomes read-only.
    pnlDefine->setEditable(m_rights.admin);
}

void TfrmReportCenter::acAddReport()
{
    if (!session().gIsAdmin || currentGroup() == 0)
        return;
    // Asks with a blank code and name; a cancel returns without touching the database.
    const auto answer = namePrompt({}, {});
    if (!answer)
        return;
    try {
        const qint64 id = reports::addReport(dm().adoERP, currentGroup(), answer->first, answer->second);
        loadReports();
        // Reselects by the key addReport returned, because loadReports selects the first row.
        selectReport(id);
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("新增报表"), DlgKind::Warning, 1, {DlgButton::Ok});
    }
}

void TfrmReportCenter::acRenameReport()
{
    const qint64 id = currentReport();
    if (!session().gIsAdmin || id == 0)
        return;
    const int row = grdReport->currentRow();
    // Prefills the prompt from the code and name columns of the current row.
    const auto answer = namePrompt(grdReport->item(row, 0)->text(), grdReport->item(row, 1)->text());
    if (!answer)
        return;
    try {
        reports::renameReport(dm().adoERP, id, answer->first, answer->second);
        loadReports();
        // The list is ordered by code, so a changed code can move the report; selecting by key
        // follows it.
        selectReport(id);
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("修改名称"), DlgKind::Warning, 1, {DlgButton::Ok});
    }
}

void TfrmReportCenter::acDeleteReport()
{
    const qint64 id = currentReport();
    if (!session().gIsAdmin || id == 0)
        return;
    if (!AskYesNo(QStringLiteral("您确定要删除该报表吗?")))
        return;
    try {
        reports::deleteReport(dm().adoERP, id);
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("删除报表"), DlgKind::Error, 1, {DlgButton::Ok});
    }
    // Reloads whether or not the delete succeeded, which selects the first remaining report.
    loadReports();
}

void TfrmReportCenter::acSave()
{
    if (!session().gIsAdmin || currentReport() == 0)
        return;
    try {
        // definition() starts from the definition last loaded into the panel, so its keys go with
        // the edited fields; the modified flag is cleared only when saveReport does not throw.
        reports::saveReport(dm().adoERP, pnlDefine->definition(), pnlDefine->variants(), pnlDefine->params());
        pnlDefine->setModified(false);
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("保存"), DlgKind::Error, 1, {DlgButton::Ok});
    }
}

} // namespace sp
