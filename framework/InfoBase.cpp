/*
 * Provides a base window for browsing and editing one table. Records come through QBaseInfo on
 * dm().adoERP and are shown via dsBaseInfo, with a toolbar of record, navigation, find, print and
 * close actions. Actions created by make, and the print button, run their handler inside
 * runCommand, which turns the library's exceptions into messages. Data-set hooks fill a missing
 * fID before each post and re-sort the list after it. Every state or data change re-enables the
 * actions from the Can* rights. FormCreate sets the rights and opens the query. formShow opens the
 * window's row in admReportFile, where the printing code reads and writes its templates.
 */
#include "framework/InfoBase.h"

#include <QRegularExpression>

#include "framework/Search.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prExecute.h"
#include "reportengine/prReport.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sp {
namespace {

// A function-local static, so one hook is shared by every window. When left empty, acFindExecute
// shows the search dialog modally.
TfrmInfoBase::SearchHook& searchHook()
{
    static TfrmInfoBase::SearchHook h;
    return h;
}

} // namespace

void TfrmInfoBase::setSearchHook(SearchHook hook)
{
    // Passing an empty function brings back the modal dialog, since acFindExecute tests the hook
    // for emptiness.
    searchHook() = std::move(hook);
}

TfrmInfoBase::TfrmInfoBase(QWidget* parent) : TfrmBase(parent)
{
    QBaseInfo = new DataSet(dm().adoERP, this);
    QBaseInfo->setObjectName(QStringLiteral("QBaseInfo"));
    dsBaseInfo = new DataSource(this);
    dsBaseInfo->setObjectName(QStringLiteral("dsBaseInfo"));
    dsBaseInfo->setDataSet(QBaseInfo);
    QReportFile = new DataSet(dm().adoERP, this);
    QReportFile->setObjectName(QStringLiteral("QReportFile"));
    // Edits to template rows are written to admReportFile, with rows identified by fID.
    QReportFile->setUpdateTable(QStringLiteral("admReportFile"), {QStringLiteral("fID")});
    PRClass1 = std::make_unique<report::TPRClass>();
    PRExecute1 = new report::TPRExecute(this);
    PRExecute1->setObjectName(QStringLiteral("PRExecute1"));

    // ToolBar is created inside buildActions, so this must run before the layout adds it.
    buildActions();
    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(ToolBar);
    box->addWidget(ClientArea, 1);

    // Post and delete both end in the writing step of the base.
    QBaseInfo->beforePost = [this](DataSet&) { return QBaseInfoBeforePost(); };
    // After each post the list is re-sorted, so a new or changed record moves to the place the
    // query's order by would give it.
    QBaseInfo->afterPost = [this](DataSet&) {
        QBaseInfoAfterPost();
        keepListOrder();
    };
    // A delete only calls the after-post step. Removing a row cannot break the order of the
    // others.
    QBaseInfo->afterDelete = [this](DataSet&) { QBaseInfoAfterPost(); };
    // Data changes are followed too: moving between rows leaves the state at Browse but changes
    // which navigation actions apply.
    connect(dsBaseInfo, &DataSource::stateChange, this, &TfrmInfoBase::dsBaseInfoStateChange);
    connect(dsBaseInfo, &DataSource::dataChange, this, &TfrmInfoBase::dsBaseInfoStateChange);
}

TfrmInfoBase::~TfrmInfoBase() = default;

void TfrmInfoBase::buildActions()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setAutoFillBackground(true);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The shortcut works only while focus is inside this window. Adding the action to the window
    // keeps its key working even when it has no toolbar button. With a null handler the caller
    // connects the action itself, as the four moves do.
    auto make = [this](const char* name, const char* caption, const QKeySequence& key, const char* button,
                       void (TfrmInfoBase::*handler)()) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);
        if (handler)
            connect(a, &QAction::triggered, this,
                    [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
        if (button) {
            ToolBar->addAction(a);
            ToolBar->widgetForAction(a)->setObjectName(QString::fromLatin1(button));
        }
        return a;
    };
    acNew = make("acNew", "新增", QKeySequence(Qt::CTRL | Qt::Key_A), "tbtNew", &TfrmInfoBase::acNewExecute);
    acModify = make("acModify", "编辑", QKeySequence(Qt::CTRL | Qt::Key_E), "tbtModify",
                    &TfrmInfoBase::acModifyExecute);
    acDelete = make("acDelete", "删除", QKeySequence(Qt::CTRL | Qt::Key_D), "tbtDelete",
                    &TfrmInfoBase::acDeleteExecute);
    acCancel = make("acCancel", "取消", QKeySequence(Qt::CTRL | Qt::Key_R), "tbtCancel",
                    &TfrmInfoBase::acCancelExecute);
    // Built by hand rather than through make. Its handler returns bool, so it does not fit make's
    // member pointer, and it catches its own errors outside runCommand.
    acSave = new QAction(QStringLiteral("保存"), this);
    acSave->setObjectName(QStringLiteral("acSave"));
    acSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    acSave->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acSave);
    connect(acSave, &QAction::triggered, this, [this] { acSaveExecute(); });
    ToolBar->addAction(acSave);
    ToolBar->widgetForAction(acSave)->setObjectName(QStringLiteral("tbtSave"));
    ToolBar->addSeparator();
    acFirst = make("acFirst", "首条", QKeySequence(Qt::Key_F2), "tbtFirst", nullptr);
    acPrior = make("acPrior", "上条", QKeySequence(Qt::Key_F3), "tbtPrior", nullptr);
    acNext = make("acNext", "下条", QKeySequence(Qt::Key_F4), "tbtNext", nullptr);
    acLast = make("acLast", "末条", QKeySequence(Qt::Key_F5), "tbtLast", nullptr);
    acFind =
        make("acFind", "查找", QKeySequence(Qt::CTRL | Qt::Key_F), "tbtFind", &TfrmInfoBase::acFindExecute);
    // acFilter is hidden and acPrint is never put on the toolbar. Printing is reached through
    // btnPrint.
    acFilter = new QAction(QStringLiteral("过滤"), this);
    acFilter->setObjectName(QStringLiteral("acFilter"));
    acFilter->setVisible(false);
    acPrint = new QAction(QStringLiteral("打印"), this);
    acPrint->setObjectName(QStringLiteral("acPrint"));
    acRefresh = make("acRefresh", "acRefresh", QKeySequence(), nullptr, &TfrmInfoBase::acRefreshExecute);

    btnPrint = new QToolButton(ToolBar);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setText(QStringLiteral("打印"));
    // Clicking the button itself previews. Its arrow opens the menu with preview and template
    // design.
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    auto* pm = new QMenu(btnPrint);
    pm->setObjectName(QStringLiteral("pmPrint"));
    pmPreview = pm->addAction(QStringLiteral("打印预览"));
    pmPreview->setObjectName(QStringLiteral("pmPreview"));
    pmDesigner = pm->addAction(QStringLiteral("格式设置"));
    pmDesigner->setObjectName(QStringLiteral("pmDesigner"));
    btnPrint->setMenu(pm);
    auto guarded = [this](void (TfrmInfoBase::*fn)()) {
        return [this, fn] { runCommand([this, fn] { (this->*fn)(); }); };
    };
    connect(btnPrint, &QToolButton::clicked, this, guarded(&TfrmInfoBase::pmPreviewClick));
    connect(pmPreview, &QAction::triggered, this, guarded(&TfrmInfoBase::pmPreviewClick));
    connect(pmDesigner, &QAction::triggered, this, guarded(&TfrmInfoBase::pmDesignerClick));
    // addWidget returns the action that holds the button, and hiding that action hides the button.
    // The button starts hidden until showPrintButton(true).
    m_printAction = ToolBar->addWidget(btnPrint);
    m_printAction->setVisible(false);
    ToolBar->addSeparator();
    acExit = new QAction(QStringLiteral("关闭"), this);
    acExit->setObjectName(QStringLiteral("acExit"));
    acExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    acExit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acExit);
    connect(acExit, &QAction::triggered, this, &QWidget::close);
    ToolBar->addAction(acExit);
    ToolBar->widgetForAction(acExit)->setObjectName(QStringLiteral("tbtExit"));

    // Moves need no handler of their own beyond the data set.
    connect(acFirst, &QAction::triggered, this, [this] { QBaseInfo->first(); });
    connect(acPrior, &QAction::triggered, this, [this] { QBaseInfo->prior(); });
    connect(acNext, &QAction::triggered, this, [this] { QBaseInfo->next(); });
    connect(acLast, &QAction::triggered, this, [this] { QBaseInfo->last(); });
}

// Abort is swallowed silently because whoever raised it has already told the user. Exceptions of
// any other type pass on to the caller.
void TfrmInfoBase::runCommand(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const Abort&) {
    } catch (const DataSetError& e) {
        ShowTip(e.message());
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("错误"), DlgKind::Error, 1, {DlgButton::Ok});
    }
}

void TfrmInfoBase::showPrintButton(bool on)
{
    m_printAction->setVisible(on);
}

// --- creation and showing ---------------------------------------------------------

void TfrmInfoBase::InitRights()
{
    // Every right starts granted. FormCreate calls this first, so the rights are in place before
    // the first enabling pass.
    CanNew = CanModify = CanDelete = CanBrowse = CanPrint = true;
}

void TfrmInfoBase::FormCreate()
{
    InitRights();
    if (!TableName.trimmed().isEmpty()) {
        // The table name is joined into the SQL text rather than bound, so it goes through
        // checkedIdentifier first.
        const QString table = checkedIdentifier(TableName.trimmed());
        QBaseInfo->setKeyGenerator([table](DataSet& ds) {
            // Over the whole table, removed rows included.
            return ds.database().scalar(QStringLiteral("select coalesce(max(fID), 0) + 1 from ") + table);
        });
    }
    // A query that is already open is kept as it is, not reopened.
    if (!QBaseInfo->isActive())
        QBaseInfo->open();
    // Runs once here so the actions match the rights just set, even if opening raised no data-set
    // signal.
    dsBaseInfoStateChange();
}

void TfrmInfoBase::formShow()
{
    TfrmBase::formShow();
    openReportFile();
}

void TfrmInfoBase::openReportFile()
{
    QReportFile->close();
    // The window's templates are the rows of its form key. currentTemplate reads the row the
    // cursor is on.
    QReportFile->setSql(QStringLiteral("select * from admReportFile where fForm = ?"), {FormKey()});
    QReportFile->open();
}

// --- action enabling ----------------------------------------------------------------

void TfrmInfoBase::dsBaseInfoStateChange()
{
    const bool active = QBaseInfo->isActive();
    const bool editing = QBaseInfo->isEditing();
    acSave->setEnabled(editing);
    acCancel->setEnabled(editing);
    acNew->setEnabled(CanNew && !editing);
    acModify->setEnabled(CanModify && !editing);
    // Delete does not depend on editing. Its handler checks only that there is a row.
    acDelete->setEnabled(CanDelete);
    acPrint->setEnabled(CanPrint);
    btnPrint->setEnabled(CanPrint);
    acFilter->setEnabled(!editing);
    // With five rows and the cursor on row 0, First and Prior are off and Next and Last are on. An
    // inactive or empty set turns all four off.
    const bool atStart = !active || QBaseInfo->isEmpty() || QBaseInfo->currentRow() <= 0;
    const bool atEnd = !active || QBaseInfo->isEmpty() || QBaseInfo->isLast();
    acFirst->setEnabled(!atStart && !editing && CanBrowse);
    acLast->setEnabled(!atEnd && !editing && CanBrowse);
    acPrior->setEnabled(acFirst->isEnabled());
    acNext->setEnabled(acLast->isEnabled());
    acFind->setEnabled(CanBrowse);
    // Typing into a bound control starts an edit by itself only in Browse and only with the modify
    // right.
    dsBaseInfo->setAutoEdit(CanModify && QBaseInfo->state() == DataSet::Browse);
}

// --- record actions -------------------------------------------------------------------

void TfrmInfoBase::acNewExecute()
{
    QBaseInfo->append();
}

void TfrmInfoBase::acModifyExecute()
{
    if (QBaseInfo->state() == DataSet::Browse && !QBaseInfo->isEmpty())
        QBaseInfo->edit();
}

void TfrmInfoBase::acDeleteExecute()
{
    if (!QBaseInfo->isActive() || QBaseInfo->isEmpty())
        return;
    if (!AskYesNo(QStringLiteral("您确定要删除当前记录吗?")))
        return;
    // Both error kinds are answered here instead of in runCommand's error box. An Abort raised by
    // the delete still reaches runCommand, which ignores it.
    try {
        QBaseInfo->remove();
    } catch (const DbError& e) {
        QBaseInfoDeleteError(e);
    } catch (const DataSetError& e) {
        ShowTip(e.message()); // a check inside the delete's transaction refused
    }
}

void TfrmInfoBase::QBaseInfoDeleteError(const DbError& error)
{
    // The delete ran in its own transaction, already rolled back.
    if (error.kind() == DbError::ForeignKeyViolation) {
        ShowTip(QStringLiteral("已经使用，不能删除"));
        return;
    }
    // Any other refusal (a lost connection, a row another user removed) is
    // told too: the record simply staying would look like a delete that worked.
    WriteLog(QStringLiteral("删除失败: ") + error.message());
    ShowTip(QStringLiteral("删除失败: ") + error.message());
}

// Returns true when nothing was being edited or the post ended the edit. Returns false when the
// post was refused or failed, leaving the record still in edit.
bool TfrmInfoBase::acSaveExecute()
{
    if (!QBaseInfo->isEditing())
        return true;
    try {
        QBaseInfo->post();
    } catch (const Abort&) {
        return false; // the handler that refused has said why
    } catch (const DataSetError& e) {
        ShowTip(e.message());
        return false;
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("保存失败: ") + e.message());
        // Another user's change or lock is told as such: the user can act on it.
        const bool told = e.kind() == DbError::Conflict || e.kind() == DbError::LockTimeout;
        ShowTip(told ? e.message() : QStringLiteral("保存失败"));
        return false;
    }
    // A post that returned without throwing but left the set editing still counts as not saved.
    return !QBaseInfo->isEditing();
}

void TfrmInfoBase::acCancelExecute()
{
    if (!QBaseInfo->isEditing())
        return;
    if (AskYesNo(QStringLiteral("您确定要取消修改吗?")))
        QBaseInfo->cancel();
}

bool TfrmInfoBase::QBaseInfoBeforePost()
{
    // A key is made only when TableName is set, since only then is a generator installed. The fID
    // field must also exist and be null, so a key typed in by hand is kept.
    if (!TableName.trimmed().isEmpty() && QBaseInfo->findField(QStringLiteral("fID")) &&
        QBaseInfo->field(QStringLiteral("fID")).isNull())
        QBaseInfo->generateKey();
    return true;
}

void TfrmInfoBase::QBaseInfoAfterPost()
{
    // Each post and delete has reached the server in its own transaction by
    // now; nothing is held back to flush here.
}

// Finds the last order by in the query and, if it can, repeats it in memory with sortBy. Anything
// it cannot mirror leaves the rows as they are.
void TfrmInfoBase::keepListOrder()
{
    if (!QBaseInfo->isActive() || QBaseInfo->isEditing())
        return;
    const QString sql = QBaseInfo->sql();
    // The last match is taken, so an order by inside an earlier subquery is passed over. The word
    // boundaries keep it from matching inside longer names.
    const int at = int(sql.lastIndexOf(
        QRegularExpression(QStringLiteral("\\border\\s+by\\b"), QRegularExpression::CaseInsensitiveOption)));
    if (at < 0)
        return;
    QString clause = sql.mid(at);
    clause.remove(
        QRegularExpression(QStringLiteral("^order\\s+by"), QRegularExpression::CaseInsensitiveOption));
    QStringList fields;
    bool descending = false;
    for (QString part : clause.split(QLatin1Char(','))) {
        part = part.trimmed();
        const QStringList words = part.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // "order by b.fCode desc, a.fID desc" gives fCode;fID descending. "order by fCode, fID
        // desc" stops at the second part as mixed. A call such as "upper(fName)" is one word but
        // fails the field check below.
        if (words.isEmpty() || words.size() > 2)
            return; // an order the list cannot repeat in memory
        if (words.size() == 2) {
            const QString dir = words.at(1).toLower();
            if (dir != QLatin1String("asc") && dir != QLatin1String("desc"))
                return;
            if ((dir == QLatin1String("desc")) != descending && !fields.isEmpty())
                return; // mixed directions
            descending = dir == QLatin1String("desc");
        }
        QString name = words.first();
        // The table prefix is dropped: "b.fCode" becomes "fCode". Without a dot, lastIndexOf gives
        // -1 and the whole word is kept.
        name = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
        if (!QBaseInfo->findField(name))
            return;
        fields << name;
    }
    if (!fields.isEmpty())
        QBaseInfo->sortBy(fields.join(QLatin1Char(';')), descending);
}

// --- closing -------------------------------------------------------------------------

bool TfrmInfoBase::CheckSaved()
{
    if (!QBaseInfo->isEditing())
        return true;
    // If the save fails, the record stays in edit and the check below returns false, so closing or
    // finding stops.
    if (AskYesNo(QStringLiteral("是否保存当前的修改？")))
        acSaveExecute();
    else
        QBaseInfo->cancel();
    return !QBaseInfo->isEditing();
}

bool TfrmInfoBase::formCloseQuery()
{
    return CheckSaved();
}

// --- find and refresh -----------------------------------------------------------------

void TfrmInfoBase::acFindExecute()
{
    // Re-reading with the filter would throw away the change being typed:
    // settle it first, as closing does.
    if (!CheckSaved())
        return;
    if (!m_search) {
        // Created once and kept as a child of the window, so its settings carry over from one find
        // to the next.
        m_search = new TfrmSearch(this);
        m_search->setObjectName(QStringLiteral("frmSearch"));
    }
    m_search->SearchDataSet = QBaseInfo;
    // A hook, when set, stands in for the modal dialog and reports whether the search was
    // accepted.
    const bool ok = searchHook() ? searchHook()(*m_search) : m_search->exec() == QDialog::Accepted;
    if (!ok)
        return;
    // The filter is set while the query is closed and takes effect on reopening. With no
    // predicate, all rows come back.
    QBaseInfo->close();
    QBaseInfo->clearFilter();
    if (m_search->SearchPredicate)
        QBaseInfo->setFilter(m_search->SearchPredicate);
    QBaseInfo->open();
}

void TfrmInfoBase::acRefreshExecute()
{
    if (!QBaseInfo->isActive())
        return;
    // A refresh ends the find: every row again, still on the record shown.
    if (QBaseInfo->isFiltered()) {
        // The current fID is kept before the filter goes, so the cursor can return to the same
        // record once every row is back.
        const QVariant id = QBaseInfo->findField(QStringLiteral("fID")) && !QBaseInfo->isEmpty()
                                ? QBaseInfo->value(QStringLiteral("fID"))
                                : QVariant();
        QBaseInfo->clearFilter();
        if (id.isValid() && !id.isNull())
            QBaseInfo->locate(QStringLiteral("fID"), id);
    }
    QBaseInfo->refresh(); // back on the same fID
}

// --- printing ----------------------------------------------------------------------------

QByteArray TfrmInfoBase::currentTemplate() const
{
    if (!QReportFile->isActive() || QReportFile->isEmpty())
        return {};
    // The template blob of the current admReportFile row. It is empty when the window has no
    // template row.
    return QReportFile->value(QStringLiteral("fRptModule")).toByteArray();
}

void TfrmInfoBase::withMainQueryBound(const std::function<void()>& fn)
{
    // The engine walks the main query; the user's row and the bound controls
    // come back as they were, whatever the engine does.
    const int row = QBaseInfo->currentRow();
    // Bound controls are frozen so they do not follow the engine's moves through the rows.
    QBaseInfo->disableControls();
    m_mainSource = std::make_unique<report::DataSetSource>(*QBaseInfo);
    PRExecute1->clearBindings();
    PRExecute1->bind(QStringLiteral("主表"), m_mainSource.get());
    // The designer's field picker lists the main query's fields under the same name.
    PRExecute1->Datasources = {QStringLiteral("主表:QBaseInfo")};
    // The engine's lookup by component name finds the main query only under "QBaseInfo". Any other
    // name resolves to nullptr.
    PRExecute1->setSourceResolver([this](const QString& component) -> report::ReportDataSource* {
        return component == QLatin1String("QBaseInfo") ? m_mainSource.get() : nullptr;
    });
    // The guard also runs when fn throws. The bindings are then dropped and the controls
    // re-enabled even after a failed preview or design.
    const auto restore = qScopeGuard([this, row] {
        PRExecute1->setSourceResolver({});
        PRExecute1->Datasources.clear();
        PRExecute1->clearBindings();
        m_mainSource.reset();
        if (row >= 0 && row < QBaseInfo->recordCount())
            QBaseInfo->moveTo(row);
        QBaseInfo->enableControls();
    });
    fn();
}

void TfrmInfoBase::pmPreviewClick()
{
    // Opens the template row here if formShow has not done so yet.
    if (!QReportFile->isActive())
        openReportFile();
    const QByteArray blob = currentTemplate();
    // Without a stored template, preview does nothing. Only the designer creates a default one.
    if (blob.isEmpty())
        return;
    withMainQueryBound([&] {
        if (PRExecute1->setReportField(blob))
            PRExecute1->Preview();
    });
}

QByteArray TfrmInfoBase::defaultTemplate(int fields, report::TPRClass& model)
{
    using namespace report;
    // Eight fields give seven columns. Zero or one field still give one column.
    const int columns = std::max(1, fields - 1);
    model.ClearGrid();
    model.NewTable(columns, 6);
    auto titleLine = [&](int line, qint32 height, const QString& text, int points, bool bold) {
        model.ClearSelection();
        model.SelectRange(line, 0, columns - 1, line);
        // Merging applies only when the title line spans more than one cell.
        if (columns > 1)
            model.MergeCells();
        model.SetLineHeight(line, height);
        model.ClearSelection();
        model.SelectCell(line, 0);
        model.SetAlignment(1, 1);
        LogFont f = LogFont::defaultFont();
        f.setFaceName(QStringLiteral("宋体"));
        // For 22 points at 96 pixels per inch: 22*96/72 = 29.33, plus 0.5 truncates to 29, stored
        // as -29. In the LOGFONT convention a negative height is the character height, and weight
        // 700 is bold while 400 is normal.
        f.lfHeight = -qint32(points * kLogPixels / 72.0 + 0.5);
        f.lfWeight = bold ? 700 : 400;
        model.SetCellFont(f);
        model.SetCellText(line, 0, text);
        model.ClearSelection();
    };
    titleLine(0, 40, QStringLiteral("表头"), 22, true);
    titleLine(1, 20, QString(), 14, false);
    model.RecalcLayout();
    QByteArray blob = model.SaveToBlob();
    // The grid is cleared after saving, so PRClass1 keeps nothing between calls.
    model.ClearGrid();
    return blob;
}

void TfrmInfoBase::pmDesignerClick()
{
    if (!QReportFile->isActive())
        openReportFile();
    // The first design on a window creates its template row from the default layout and posts it
    // straight away.
    if (QReportFile->isEmpty()) {
        const QByteArray blob = defaultTemplate(QBaseInfo->fieldCount(), *PRClass1);
        QReportFile->append();
        QReportFile->setValue(QStringLiteral("fForm"), FormKey());
        // A window without a registry row has no caption; its key names the template then.
        QReportFile->setValue(QStringLiteral("fDescription"),
                              windowTitle().isEmpty() ? FormKey().left(30) : windowTitle().left(30));
        QReportFile->setValue(QStringLiteral("fRptModule"), blob);
        QReportFile->post();
    }
    const QByteArray blob = currentTemplate();
    if (blob.isEmpty())
        return;
    PRExecute1->reportFieldLabel = QStringLiteral("打印模板");
    // Saving in the designer writes the window's template row at once.
    PRExecute1->storeReportField = [this](const QByteArray& bytes, QString* error) {
        try {
            if (QReportFile->state() == DataSet::Browse)
                QReportFile->edit();
            QReportFile->setValue(QStringLiteral("fRptModule"), bytes);
            QReportFile->post();
            return true;
        } catch (const DbError& e) {
            if (QReportFile->isEditing())
                QReportFile->cancel();
            if (error)
                *error = e.message();
            return false;
        }
    };
    withMainQueryBound([&] {
        if (PRExecute1->setReportField(blob))
            PRExecute1->Design();
    });
    // Cleared after the design session, so the callback, which captures this window, is not kept
    // by the engine.
    PRExecute1->storeReportField = {};
}

} // namespace sp
