/*
 * The report window opens a report definition by code, asks for its conditions, runs it into a run
 * table through its own ReportSession, and shows that table in a GroupGrid. openReport loads the
 * definition, variants, params and rights and opens the session. acOpenExecute then builds a
 * RunRequest from the parameter or condition dialog and hands it to runWith. Find, export, print
 * and the template actions read m_run.table through m_session, narrowed by m_filter's where and
 * values. closeResult must run before the grid data is reopened, because it saves the column
 * widths and detaches the grid. m_rights gates the actions and is reset on each openReport.
 */
#include "reports/Reports.h"

#include "framework/SetRange.h"
#include "platform/Dialect.h"
#include "platform/GroupGrid.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prExecute.h"
#include "reports/ReportDefinePanel.h"
#include "reports/ReportExport.h"
#include "reports/ReportTemplate.h"
#include "reports/SearchRpt.h"
#include "reports/StpParam.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/IniFile.h"
#include "shell/Main.h"
#include "shell/Session.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSet>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace sp {
namespace {

// Registers the form under "TfrmReports" so it can be created by that name.
const FormRegistrar<TfrmReports> kRegistrar(QStringLiteral("TfrmReports"));

const QString kWidthSection = QStringLiteral("栏目DBGridEh");
// The column the grid's select adds for the rows' place; never shown.
const QString kRowPlace = QStringLiteral("grid_rowplace");

// Prefers the dialog registered under formName. Otherwise it creates one on first use and keeps it
// in *own. Callers pass a function-local static, so later calls and other report windows reuse it.
template <class T> T* sharedOrOwn(const QString& formName, QWidget* owner, T** own)
{
    if (auto* shared = dynamic_cast<T*>(sharedDialog(formName)))
        return shared;
    if (!*own)
        *own = new T(owner);
    return *own;
}

} // namespace

TfrmReports::TfrmReports(QWidget* parent) : TfrmBaseSingle(parent)
{
    setObjectName(QStringLiteral("frmReports"));
    setWindowTitle(QStringLiteral("报表"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    v->addWidget(ToolBar1);
    acOpen = ToolBar1->addAction(QStringLiteral("打开报表"));
    acFind = ToolBar1->addAction(QStringLiteral("查找"));
    acFind->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    acPrint = ToolBar1->addAction(QStringLiteral("打印"));
    acPrint->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    auto* printMenu = new QMenu(this);
    acPreview = printMenu->addAction(QStringLiteral("打印预览"));
    acPrint->setMenu(printMenu);
    mnuTemplate = new QMenu(QStringLiteral("模板编辑"), this);
    mnuChoose = mnuTemplate->addMenu(QStringLiteral("选择模板"));
    acCurrentTemplate = mnuTemplate->addAction(QStringLiteral("当前模板"));
    acCurrentTemplate->setEnabled(false);
    QAction* acAddTpl = mnuTemplate->addAction(QStringLiteral("新增模板"));
    QAction* acEditTpl = mnuTemplate->addAction(QStringLiteral("修改模板"));
    QAction* acDelTpl = mnuTemplate->addAction(QStringLiteral("删除模板"));
    QAction* tplAction = ToolBar1->addAction(QStringLiteral("模板编辑"));
    tplAction->setMenu(mnuTemplate);
    if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(tplAction)))
        b->setPopupMode(QToolButton::InstantPopup);
    acExport = ToolBar1->addAction(QStringLiteral("输出"));
    acAll = ToolBar1->addAction(QStringLiteral("全部报表"));
    acAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    acAll->setCheckable(true);
    acAll->setChecked(true);
    acDefine = ToolBar1->addAction(QStringLiteral("定义报表"));
    acDefine->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    acDesign = ToolBar1->addAction(QStringLiteral("设计"));
    acSave = ToolBar1->addAction(QStringLiteral("保存"));
    acExit = ToolBar1->addAction(QStringLiteral("退出"));
    // Keeps Ctrl+F, Ctrl+P, Ctrl+D and Ctrl+E to this window, so another open report window does
    // not also react.
    for (QAction* a : ToolBar1->actions())
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    lblTitle = new QLabel(QStringLiteral("报表"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->hide();
    lblDate = new QLabel(this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblSearch = new QLabel(this);
    lblSearch->setObjectName(QStringLiteral("lblSearch"));
    auto* labels = new QHBoxLayout;
    labels->addWidget(lblDate);
    labels->addStretch();
    labels->addWidget(lblSearch);
    v->addLayout(labels);
    pages = new QStackedWidget(this);
    DBGridEh1 = new GroupGrid(pages);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    pnlDefine = new ReportDefinePanel(QStringLiteral("说明"), pages);
    pages->addWidget(DBGridEh1);
    pages->addWidget(pnlDefine);
    v->addWidget(pages, 1);

    PRExecute1 = new report::TPRExecute(this);

    connect(acOpen, &QAction::triggered, this, &TfrmReports::acOpenExecute);
    connect(acFind, &QAction::triggered, this, &TfrmReports::acFindExecute);
    connect(acPrint, &QAction::triggered, this, [this] { acPrintExecute(false); });
    connect(acPreview, &QAction::triggered, this, [this] { acPrintExecute(true); });
    connect(acExport, &QAction::triggered, this, [this] { acExportExecute(); });
    connect(acAll, &QAction::triggered, this, &TfrmReports::acAllExecute);
    connect(acDefine, &QAction::triggered, this, &TfrmReports::acDefineExecute);
    // 设计 and 定义报表 both switch between the grid and the define panel.
    connect(acDesign, &QAction::triggered, this, &TfrmReports::acDefineExecute);
    connect(acSave, &QAction::triggered, this, &TfrmReports::acSaveExecute);
    connect(acExit, &QAction::triggered, this, [this] { close(); });
    connect(acAddTpl, &QAction::triggered, this, &TfrmReports::acAddTemplate);
    // Binds the current, possibly filtered, result so the designer shows its rows.
    connect(acEditTpl, &QAction::triggered, this, [this] {
        if (!m_rights.admin || m_template.isEmpty())
            return;
        editReportTemplate(dm().adoERP, m_def.code, m_template, PRExecute1, m_session, selectOfResult(),
                           m_filter.values);
    });
    connect(acDelTpl, &QAction::triggered, this, &TfrmReports::acDeleteTemplate);
    connect(pnlDefine, &ReportDefinePanel::saveRequested, this, &TfrmReports::acSaveExecute);
    // Shows the column's label and field name, comma-separated, as a tip.
    connect(DBGridEh1, &GroupGrid::doubleClicked, this, [this](const QModelIndex& index) {
        const QString field = DBGridEh1->model()->fieldOfColumn(index.column());
        ShowTip(DBGridEh1->model()->labelOf(field) + QLatin1Char(',') + field);
    });
    applyRights();
}

TfrmReports::~TfrmReports()
{
    // The grid goes after the rows it shows: let it forget them first.
    DBGridEh1->setPagedData(nullptr);
}

TfrmSetRange* TfrmReports::setRange()
{
    if (!m_setRange) {
        // Created on first use. Today is taken from the first ten characters of the login date as
        // yyyy-MM-dd.
        m_setRange = new TfrmSetRange(this);
        if (!session().gLoginDate.isEmpty())
            m_setRange->setToday(
                QDate::fromString(session().gLoginDate.left(10), QStringLiteral("yyyy-MM-dd")));
    }
    return m_setRange;
}

void TfrmReports::formShow()
{
    // An "openArg" property on the form takes precedence over the session's open argument. When
    // the report opens and the user may search, the condition dialog comes up at once.
    QString code = property("openArg").toString();
    if (code.isEmpty())
        code = session().gOpenArg;
    if (!code.isEmpty() && openReport(code) && m_rights.search)
        acOpenExecute();
}

void TfrmReports::formClose()
{
    // The result is closed before the session, so widths are saved and the grid is detached while
    // the run's tables still exist.
    closeResult();
    m_session.close();
    TfrmBaseSingle::formClose();
}

bool TfrmReports::openReport(const QString& code)
{
    // Must come before m_def changes: settingsFile() falls back to m_def.code, so the widths are
    // saved under the old report.
    closeResult();
    // Rights are cleared first, so an unknown code or a DbError leaves every gated action disabled
    // once applyRights runs.
    m_rights = {};
    try {
        Database& db = dm().adoERP;
        const std::optional<reports::ReportDef> def = reports::findReport(db, code);
        if (!def) {
            applyRights();
            ShowTip(QStringLiteral("报表不存在: %1").arg(code));
            return false;
        }
        m_def = *def;
        m_variants = reports::reportVariants(db, m_def.id);
        m_params = reports::reportParams(db, m_def.id);
        // Rights come from this report's own row; a report without one has none.
        m_rights = reports::reportRights(db, session().gUserID, session().gIsAdmin, m_def.code);
        pnlDefine->load(m_def, m_variants, m_params);
        // The session opens once per window and serves later reports; a failure throws into the
        // catch below.
        if (!m_session.isOpen())
            m_session.open(db);
    } catch (const DbError& e) {
        applyRights();
        MessageDlgCn(e.message(), QStringLiteral("报表"), DlgKind::Error, 1, {DlgButton::Ok});
        return false;
    }
    lblTitle->setText(QStringLiteral("报表"));
    setWindowTitle(m_def.name);
    buildTemplateMenu();
    applyRights();
    return true;
}

void TfrmReports::applyRights()
{
    acOpen->setEnabled(m_rights.search);
    acFind->setEnabled(m_rights.search);
    acAll->setEnabled(m_rights.search);
    acPrint->setEnabled(m_rights.print);
    acPreview->setEnabled(m_rights.print);
    acExport->setEnabled(m_rights.print);
    // Designing and saving a report's text are the administrator's: any
    // other user could otherwise rewrite what everybody runs.
    acDefine->setVisible(m_rights.admin);
    acDesign->setVisible(m_rights.admin);
    acSave->setVisible(m_rights.admin);
    // The template menu is always shown. Adding, editing, deleting and printing check rights in
    // their handlers; choosing a template does not.
    mnuTemplate->menuAction()->setVisible(true);
    pnlDefine->setEditable(m_rights.admin);
}

void TfrmReports::acOpenExecute()
{
    // id 0 means no report has been opened.
    if (!m_rights.search || m_def.id == 0)
        return;
    reports::RunRequest request;
    // A stored-procedure report takes its arguments from the parameter dialog when it has params,
    // and otherwise runs with an empty request.
    if (!m_def.storedProcedure.trimmed().isEmpty()) {
        if (!m_params.isEmpty()) {
            static TfrmStpParam* own = nullptr;
            TfrmStpParam* dlg = sharedOrOwn<TfrmStpParam>(QStringLiteral("frmStpParam"), nullptr, &own);
            dlg->Params = m_params;
            dlg->Today = QDate::fromString(session().gLoginDate.left(10), QStringLiteral("yyyy-MM-dd"));
            if (dlg->exec() != QDialog::Accepted)
                return;
            request.arguments = dlg->Values;
        }
    } else {
        const reports::PlaceholderUse use = reports::scanPlaceholders(m_def.sqlBase);
        // An empty base text runs nothing and only shows the grid.
        if (m_def.sqlBase.trimmed().isEmpty()) {
            pages->setCurrentWidget(DBGridEh1);
            return;
        }
        // The condition dialog is needed when the text has placeholder words or when a totalling
        // report has variants to choose from.
        if (use.any() || (m_def.total && !m_variants.isEmpty())) {
            TfrmSetRange* r = setRange();
            // Sets a panel's height to zero and hides it when unused; it returns the panel's share
            // of the dialog height.
            const auto row = [](QWidget* panel, bool shown, int height) {
                TfrmSetRange::setRowHeight(panel, shown ? height : 0);
                panel->setVisible(shown);
                return shown ? height : 0;
            };
            // The base height of 66 grows per shown row: a text using only dates gives 66 + 81 =
            // 147.
            int h = 28 + 38;
            h += row(r->pnlPeriod, use.period, 25);
            h += row(r->pnlDate, use.dates, 81);
            h += row(r->pnlTotalName, m_def.total && !m_variants.isEmpty(), 32);
            h += row(r->pnlCp, use.customer || use.provider, 26);
            // Follows scanPlaceholders: 客户 wins when both words appear.
            r->lblCp->setText(use.customer ? QStringLiteral("客户") : QStringLiteral("供应商"));
            h += row(r->pnlItemCode, use.itemCode, 26);
            h += row(r->pnlItemName, use.itemName, 26);
            h += row(r->pnlItemSpec, use.itemSpec, 26);
            h += row(r->pnlOperator, use.free, 26);
            r->lblOther->setText(use.freeLabel);
            r->dbcReportTotal->clear();
            for (const reports::ReportVariant& v : m_variants)
                r->dbcReportTotal->addItem(v.name);
            r->setFixedHeight(h);
            if (r->exec() != QDialog::Accepted)
                return;
            reports::Conditions& c = request.conditions;
            const int choice = r->dateChoice();
            c.dateChoice = choice == TfrmSetRange::All    ? reports::DateChoice::All
                           : choice == TfrmSetRange::UpTo ? reports::DateChoice::UpTo
                                                          : reports::DateChoice::Given;
            c.begin = r->dtpBegDate->date();
            c.end = r->dtpEndDate->date();
            c.period = r->dtpPeriod->date();
            c.partner = r->edtCp->text();
            c.itemCode = r->edtCode->text();
            c.itemName = r->edtName->text();
            c.itemSpec = r->edtSpec->text();
            c.free = r->edtOther->text();
            // currentIndex() is -1 with no variants, which becomes 0.
            request.variant = std::max(0, r->dbcReportTotal->currentIndex());
            // Kept for printing as the "Cp" variable.
            m_partner = c.partner.trimmed();
        }
    }
    runWith(request);
}

bool TfrmReports::runWith(const reports::RunRequest& request)
{
    // Closing the result and clearing the labels and filter means a new run never shows the old
    // search text or filter.
    closeResult();
    lblDate->clear();
    lblSearch->clear();
    m_filter = {};
    // The run keeps the window alive and can be cancelled with "取消".
    QProgressDialog progress(QStringLiteral("正在运行报表 %1 …").arg(m_def.name), QStringLiteral("取消"), 0,
                             0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(800);
    m_cancel = false;
    // Cancel only sets the flag; the poll returns false on its next call, which cancels the run.
    connect(&progress, &QProgressDialog::canceled, this, [this] { m_cancel = true; });
    // The poll holds a reference to the local progress dialog, so it is cleared on both exits
    // below before progress goes away.
    m_session.setPoll([this, &progress] {
        progress.setValue(0);
        QCoreApplication::processEvents();
        return !m_cancel;
    });
    try {
        // Without an open session the result is empty, and openResult then does nothing because
        // the table name is empty.
        m_run = m_session.isOpen() ? reports::runReport(m_session, m_def, m_variants, m_params, request)
                                   : reports::RunResult{};
    } catch (const DbError& e) {
        m_session.setPoll({});
        m_run = {};
        pages->setCurrentWidget(DBGridEh1);
        MessageDlgCn(e.message(), m_def.name, DlgKind::Error, 1, {DlgButton::Ok});
        return false;
    }
    m_session.setPoll({});
    lblDate->setText(m_run.conditions);
    lblTitle->setText(m_run.title);
    openResult();
    pages->setCurrentWidget(DBGridEh1);
    return true;
}

QString TfrmReports::selectOfResult() const
{
    // Reads the run table, narrowed by the search filter; the filter's values are bound by the
    // callers.
    QString sql = QStringLiteral("select * from \"%1\"").arg(m_run.table);
    if (!m_filter.where.isEmpty())
        sql += QStringLiteral(" where ") + m_filter.where;
    return sql;
}

QString TfrmReports::selectOfGrid()
{
    // Adds each row's insertion order as kRowPlace, which openResult makes the key column of the
    // grid's data.
    QString sql = QStringLiteral("select r.*, %1 as %2 from \"%3\" r")
                      .arg(dialect::insertionOrder(m_session.db().backend(), QStringLiteral("r")), kRowPlace,
                           m_run.table);
    if (!m_filter.where.isEmpty())
        sql += QStringLiteral(" where ") + m_filter.where;
    return sql;
}

void TfrmReports::openResult()
{
    if (m_run.table.isEmpty())
        return;
    try {
        // The key column is set before open.
        m_data.setKeyColumns({kRowPlace});
        m_data.open(m_session.db(), selectOfGrid(), m_filter.values);
    } catch (const DbError& e) {
        // On failure prepareGrid still runs, which clears the previous column properties.
        m_data.close();
        MessageDlgCn(e.message(), m_def.name, DlgKind::Error, 1, {DlgButton::Ok});
    }
    prepareGrid();
}

QString TfrmReports::settingsFile() const
{
    // One ini file per settings key, or per report code when the run has none, in the Column
    // folder of the system directory.
    return GetSystemDir() + QStringLiteral("Column/") +
           (m_run.settingsKey.isEmpty() ? m_def.code : m_run.settingsKey) + QStringLiteral(".ini");
}

void TfrmReports::prepareGrid()
{
    GroupGridModel* m = DBGridEh1->model();
    m->clearColumnProps();
    IniFile ini;
    ini.load(settingsFile());
    // Display formats and footer switches per report code and variant.
    QHash<QString, QString> formats;
    QSet<QString> noSum;
    try {
        // The settings rows are stored under the run's settings key plus ".DBGridEh". Component
        // names are lowercased so lookups ignore case.
        const QString form = m_run.settingsKey + QStringLiteral(".DBGridEh");
        for (const QVariantList& r : dm().adoERP.rows(
                 QStringLiteral("select fComponent, fProperty, fValue from admSetting where fForm = ? and "
                                "fProperty in ('显示格式', '自动合计')"),
                 {form})) {
            if (r.value(1).toString() == QStringLiteral("显示格式"))
                formats.insert(r.value(0).toString().toLower(), r.value(2).toString());
            else if (r.value(2).toString().trimmed() == QLatin1String("0"))
                noSum.insert(r.value(0).toString().toLower());
        }
    } catch (const DbError&) {
        // Without the settings the result shows with the defaults.
    }
    const QStringList names = m_data.columnNames();
    for (int c = 0; c < names.size(); ++c) {
        const QString& name = names.at(c);
        GroupGridModel::ColumnProps p;
        p.label = name;
        // Hides a leading FKEY column and the row-place column, both compared case-insensitively.
        p.visible = !(c == 0 && name.compare(QLatin1String("FKEY"), Qt::CaseInsensitive) == 0) &&
                    name.compare(kRowPlace, Qt::CaseInsensitive) != 0;
        const QString fmt = formats.value(name.toLower());
        if (m_data.columnType(c) == GridData::ColType::Number) {
            // Numbers default to up to six decimals with trailing zeros dropped, and sum in the
            // footer. Other columns get a format only when one is set.
            p.format = fmt.isEmpty() ? QStringLiteral("0.######") : fmt;
            p.sum = !noSum.contains(name.toLower());
        } else if (!fmt.isEmpty()) {
            p.format = fmt;
        }
        m->setColumnProps(name, p);
        bool ok = false;
        const int w = ini.value(kWidthSection, name + QStringLiteral("宽度")).toInt(&ok);
        // A positive saved width wins; otherwise 50 for 单位 and 90 for the rest.
        DBGridEh1->setColumnWidth(name, ok && w > 0 ? w : (name == QStringLiteral("单位") ? 50 : 90));
    }
    DBGridEh1->setPagedData(&m_data);
    DBGridEh1->view()->header()->setDefaultAlignment(Qt::AlignCenter);
}

void TfrmReports::closeResult()
{
    // With no open result there is nothing to save, so repeated calls do nothing.
    if (!m_data.isActive())
        return;
    try {
        // Clears the saved grouping for the run's settings key. A failure is ignored so the widths
        // are still saved.
        dm().adoERP.exec(
            QStringLiteral("delete from admSetting where fForm = ? and fProperty = 'GroupIndex'"),
            {m_run.settingsKey});
    } catch (const DbError&) {
    }
    IniFile ini;
    const QString path = settingsFile();
    ini.load(path);
    for (const QString& name : m_data.columnNames()) {
        if (name == kRowPlace)
            continue;
        const int w = DBGridEh1->columnWidth(name);
        // Non-positive widths are skipped, which keeps the width saved earlier.
        if (w > 0)
            ini.setValue(kWidthSection, name + QStringLiteral("宽度"), QString::number(w));
    }
    ini.setValue(QStringLiteral("栏目"), QStringLiteral("显示切换"),
                 DBGridEh1->isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
    // Creates the Column folder on the first save.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ini.save(path);
    // The grid is detached before the data closes.
    DBGridEh1->setPagedData(nullptr);
    m_data.close();
}

void TfrmReports::acFindExecute()
{
    if (!m_rights.search || m_run.table.isEmpty())
        return;
    static TfrmSearchRpt* own = nullptr;
    TfrmSearchRpt* dlg = sharedOrOwn<TfrmSearchRpt>(QStringLiteral("frmSearchRpt"), nullptr, &own);
    try {
        // Columns and their kinds are read before the dialog opens; an error aborts the search.
        dlg->Columns = m_session.columns(m_run.table);
        dlg->Kinds = reports::columnKinds(m_session, m_run.table, dlg->Columns);
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), m_def.name, DlgKind::Error, 1, {DlgButton::Ok});
        return;
    }
    if (dlg->exec() != QDialog::Accepted)
        return;
    // applyFilter closes the result and reopens it with the new where and values.
    applyFilter(dlg->Result);
}

void TfrmReports::applyFilter(const reports::Filter& filter)
{
    closeResult();
    m_filter = filter;
    lblSearch->setText(filter.text);
    openResult();
}

bool TfrmReports::acExportExecute(const QString& given)
{
    if (!m_rights.print || m_run.table.isEmpty())
        return false;
    QString path = given;
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("输出"),
                                            QDir::home().filePath(windowTitle() + QStringLiteral(".xlsx")),
                                            QStringLiteral("Excel 文件 (*.xlsx);;CSV 文件 (*.csv)"));
        if (path.isEmpty())
            return false;
    }
    // Any other extension gets .xlsx appended: "a.txt" becomes "a.txt.xlsx".
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) &&
        !path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    reports::ReportExportOptions o;
    // A totalling report uses the run's title, any other report its own name.
    o.title = m_def.total ? m_run.title : m_def.name;
    o.subtitle = lblDate->text();
    o.where = m_filter.where;
    o.values = m_filter.values;
    bool cancelled = false;
    QProgressDialog progress(QStringLiteral("正在输出 …"), QStringLiteral("取消"), 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(800);
    o.progress = [&](qint64 done) {
        progress.setLabelText(QStringLiteral("正在输出 %1 行 …").arg(done));
        QCoreApplication::processEvents();
        cancelled = progress.wasCanceled();
        return !cancelled;
    };
    QString error;
    if (!reports::exportRunTable(m_session, m_run.table, path, o, &error)) {
        // A failure after the user cancelled is silent; only other errors are shown.
        if (!cancelled)
            MessageDlgCn(error, QStringLiteral("输出"), DlgKind::Error, 1, {DlgButton::Ok});
        return false;
    }
    return true;
}

void TfrmReports::acAllExecute()
{
    if (!m_rights.search)
        return;
    // closeResult records this visibility as 显示切换.
    DBGridEh1->setVisible(acAll->isChecked());
    pages->setCurrentWidget(DBGridEh1);
}

void TfrmReports::acDefineExecute()
{
    if (!m_rights.admin)
        return;
    // The casts give both branches of the conditional the same type.
    pages->setCurrentWidget(pages->currentWidget() == pnlDefine ? static_cast<QWidget*>(DBGridEh1)
                                                                : static_cast<QWidget*>(pnlDefine));
}

void TfrmReports::acSaveExecute()
{
    if (!m_rights.admin || m_def.id == 0)
        return;
    try {
        reports::saveReport(dm().adoERP, pnlDefine->definition(), pnlDefine->variants(), pnlDefine->params());
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("保存"), DlgKind::Error, 1, {DlgButton::Ok});
        return;
    }
    // Reopening reloads the saved definition and rights, and closes the current result.
    openReport(m_def.code);
}

QStringList TfrmReports::templates() const
{
    QStringList out;
    try {
        // Ordered by fID, so templates list in insertion order. On an error the list is empty.
        for (const QVariantList& r : dm().adoERP.rows(
                 QStringLiteral("select fDescription from admReportFile where fForm = ? order by fID"),
                 {m_def.code}))
            out << r.value(0).toString();
    } catch (const DbError&) {
    }
    return out;
}

void TfrmReports::buildTemplateMenu()
{
    mnuChoose->clear();
    const QStringList names = templates();
    // The chosen template stays if it still exists; otherwise the first one, or empty when there
    // are none, which disables printing.
    if (!names.contains(m_template))
        m_template = names.value(0);
    for (const QString& n : names) {
        QAction* a = mnuChoose->addAction(n);
        a->setCheckable(true);
        a->setChecked(n == m_template);
        // Choosing rebuilds the menu to move the check mark and update the caption.
        connect(a, &QAction::triggered, this, [this, n] {
            m_template = n;
            buildTemplateMenu();
        });
    }
    acCurrentTemplate->setText(QStringLiteral("当前模板: ") + m_template);
}

void TfrmReports::acAddTemplate()
{
    if (!m_rights.admin || m_run.table.isEmpty())
        return;
    QStringList fields;
    QStringList labels;
    QList<bool> numeric;
    const GroupGridModel* m = DBGridEh1->model();
    // Only the shown fields, in shown order, go into the template. A field not found in the data
    // counts as not numeric.
    for (const QString& f : m->shownFields()) {
        fields << f;
        labels << m->labelOf(f);
        const int c = m_data.columnIndex(f);
        numeric << (c >= 0 && m_data.columnType(c) == GridData::ColType::Number);
    }
    try {
        const QString name = addReportTemplate(dm().adoERP, m_def.code, m_def.name, fields, labels, numeric);
        m_template = name;
        buildTemplateMenu();
        editReportTemplate(dm().adoERP, m_def.code, name, PRExecute1, m_session, selectOfResult(),
                           m_filter.values);
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("新增模板"), DlgKind::Error, 1, {DlgButton::Ok});
    }
}

void TfrmReports::acDeleteTemplate()
{
    if (!m_rights.admin || m_template.isEmpty())
        return;
    try {
        dm().adoERP.exec(QStringLiteral("delete from admReportFile where fForm = ? and fDescription = ?"),
                         {m_def.code, m_template});
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("删除模板"), DlgKind::Error, 1, {DlgButton::Ok});
    }
    // Cleared even when the delete failed; buildTemplateMenu then falls back to the first
    // remaining template.
    m_template.clear();
    buildTemplateMenu();
}

void TfrmReports::acPrintExecute(bool preview)
{
    // Printing needs a result and a chosen template.
    if (!m_rights.print || m_run.table.isEmpty() || m_template.isEmpty())
        return;
    QByteArray blob;
    try {
        blob = dm().adoERP
                   .scalar(QStringLiteral(
                               "select fRptModule from admReportFile where fForm = ? and fDescription = ?"),
                           {m_def.code, m_template})
                   .toByteArray();
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("打印"), DlgKind::Error, 1, {DlgButton::Ok});
        return;
    }
    // The grid stays still while the engine reads the rows.
    DBGridEh1->setEnabled(false);
    // Re-enables the grid and clears the bindings on every exit, including the early returns
    // below.
    const auto restore = qScopeGuard([this] {
        PRExecute1->clearBindings();
        DBGridEh1->setEnabled(true);
    });
    std::unique_ptr<report::MemoryDataSource> rows;
    try {
        rows = report::querySqlDataSource(m_session.db(), selectOfResult(), m_filter.values);
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("打印"), DlgKind::Error, 1, {DlgButton::Ok});
        return;
    }
    // A template the engine cannot load ends without printing.
    if (!PRExecute1->setReportField(blob))
        return;
    PRExecute1->clearBindings();
    PRExecute1->bind(QStringLiteral("细表"), rows.get());
    // Fills the variables of the default template's header cells, "`con" and "`公司", plus the
    // partner and the printing user.
    PRExecute1->SetVariable(QStringLiteral("con"), lblDate->text());
    PRExecute1->SetVariable(QStringLiteral("Cp"), m_partner);
    PRExecute1->SetVariable(QStringLiteral("打印人"), session().gUserName);
    PRExecute1->SetVariable(QStringLiteral("公司"), session().gCompanyName);
    if (preview)
        PRExecute1->Preview(1);
    else
        PRExecute1->Print(1);
}

} // namespace sp
