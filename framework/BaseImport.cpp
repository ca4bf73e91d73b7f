/*
 * A modal picker of one source header and some of its lines. A master grid shows QMaster, and a
 * detail grid shows QDetail, which is queried again with the current master row's fID whenever
 * that key changes. The caller sets both statements and calls run, which opens the queries and
 * then either hands the form to an installed hook or runs it modally; on true the caller reads
 * currentHeader and chosenLines. Import accepts only while the master has rows.
 */
#include "framework/BaseImport.h"

#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/Database.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {
namespace {

const FormRegistrar<TfrmBaseImport> kRegistrar(QStringLiteral("TfrmBaseImport"));

// When set, run hands the prepared form to the hook instead of calling exec; it is empty by
// default.
TfrmBaseImport::RunHook& runHook()
{
    static TfrmBaseImport::RunHook hook;
    return hook;
}

} // namespace

void TfrmBaseImport::setRunHook(RunHook hook)
{
    runHook() = std::move(hook);
}

TfrmBaseImport::TfrmBaseImport(QWidget* parent) : TfrmBaseImport(parent, false) {}

TfrmBaseImport::TfrmBaseImport(QWidget* parent, bool onPage) : TfrmBaseSingle(parent)
{
    setObjectName(QStringLiteral("frmBaseImport"));
    setWindowTitle(QStringLiteral("导入"));
    build(onPage);
}

TfrmBaseImport::~TfrmBaseImport() = default;

void TfrmBaseImport::build(bool onPage)
{
    Database& db = dm().adoERP;
    // The data sets are children of the form, so the base close handling finds and closes them and
    // the unsaved-rows question covers them.
    QMaster = new DataSet(db, this);
    QMaster->setObjectName(QStringLiteral("QMaster"));
    QDetail = new DataSet(db, this);
    QDetail->setObjectName(QStringLiteral("QDetail"));
    dsMaster = new DataSource(this);
    dsMaster->setDataSet(QMaster);
    dsDetail = new DataSource(this);
    dsDetail->setDataSet(QDetail);

    m_layout = new QVBoxLayout(this);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each action lives on the form as well as on the toolbar, with a window-wide shortcut, so F2
    // to F5 and the others work wherever focus is in the form.
    auto action = [this](const char* name, const QString& text, const QKeySequence& key,
                         void (TfrmBaseImport::*fn)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
        addAction(a);
        ToolBar->addAction(a);
        return a;
    };
    acFirst =
        action("acFirst", QStringLiteral("首条"), QKeySequence(Qt::Key_F2), &TfrmBaseImport::acFirstExecute);
    acPrior =
        action("acPrior", QStringLiteral("上条"), QKeySequence(Qt::Key_F3), &TfrmBaseImport::acPriorExecute);
    acNext =
        action("acNext", QStringLiteral("下条"), QKeySequence(Qt::Key_F4), &TfrmBaseImport::acNextExecute);
    acLast =
        action("acLast", QStringLiteral("未条"), QKeySequence(Qt::Key_F5), &TfrmBaseImport::acLastExecute);
    ToolBar->addSeparator();
    acImport = action("acImport", QStringLiteral("导入"), QKeySequence(Qt::CTRL | Qt::Key_R),
                      &TfrmBaseImport::acImportExecute);
    acExit = action("acExit", QStringLiteral("关闭"), QKeySequence(Qt::CTRL | Qt::Key_X),
                    &TfrmBaseImport::acExitExecute);
    m_layout->addWidget(ToolBar);
    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    m_layout->addWidget(pnlTop);

    // With onPage the splitter goes into a single tab page that has its own layout; otherwise it
    // goes straight into the form's layout under pnlTop.
    m_gridHost = this;
    QVBoxLayout* gridLayout = m_layout;
    if (onPage) {
        m_pages = new QTabWidget(this);
        m_pages->setObjectName(QStringLiteral("pgcImport"));
        auto* page = new QWidget(m_pages);
        page->setObjectName(QStringLiteral("tsImport"));
        m_pages->addTab(page, QStringLiteral("导入信息"));
        m_layout->addWidget(m_pages, 1);
        m_gridHost = page;
        gridLayout = new QVBoxLayout(page);
    }
    m_splitter = new QSplitter(Qt::Vertical, m_gridHost);
    dbgMaster = new DBGrid(m_splitter);
    dbgMaster->setObjectName(QStringLiteral("dbgMaster"));
    dbgMaster->setDataSet(QMaster);
    dbgDetail = new DBGrid(m_splitter);
    dbgDetail->setObjectName(QStringLiteral("dbgDetail"));
    dbgDetail->setDataSet(QDetail);
    dbgDetail->setMultiSelect(true);
    m_splitter->addWidget(dbgMaster);
    m_splitter->addWidget(dbgDetail);
    gridLayout->addWidget(m_splitter, 1);
    // Both grids are read-only, and a double click on a master row means import.
    for (DBGrid* g : {dbgMaster, dbgDetail})
        g->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(dbgMaster->view(), &QAbstractItemView::doubleClicked, this, [this] { acImportExecute(); });

    // Every reopening of the master reloads the lines. Row changes and resets go through
    // dsMasterDataChange, which reloads only when the key differs.
    QMaster->afterOpen = [this](DataSet&) { QMasterAfterOpen(); };
    connect(QMaster, &DataSet::currentRowChanged, this, [this] { dsMasterDataChange(); });
    connect(QMaster, &DataSet::resetDone, this, [this] { dsMasterDataChange(); });
    resize(640, 480);
    updateActions();
}

void TfrmBaseImport::setMasterSql(const QString& sql, const QVariantList& params)
{
    QMaster->setSql(sql, params);
}

// Checks case-insensitively for the whole words order by anywhere in the text. A statement ending
// in where ... = ? gets order by fSeq appended; one containing ORDER BY fLine is left alone. The
// statement takes exactly one parameter, the master key.
void TfrmBaseImport::setDetailSql(const QString& sql)
{
    m_detailSql = sql;
    // The lines in the order of the source unless the query gives one.
    if (!m_detailSql.contains(QRegularExpression(QStringLiteral("\\border\\s+by\\b"),
                                                 QRegularExpression::CaseInsensitiveOption)))
        m_detailSql += QStringLiteral(" order by fSeq");
}

// Opening the master fires afterOpen, which already loads the lines. The second check therefore
// opens them only when the master has no SQL or was already open; without a master row the key is
// 0.
void TfrmBaseImport::openQueries()
{
    if (!QMaster->isActive() && !QMaster->sql().isEmpty())
        QMaster->open();
    if (!QDetail->isActive())
        openDetail();
    updateActions();
}

void TfrmBaseImport::QMasterAfterOpen()
{
    openDetail();
}

void TfrmBaseImport::dsMasterDataChange()
{
    const QVariant key =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")) : QVariant();
    // Moving to a row with the same fID, or a repeated signal, keeps the loaded lines and their
    // selection.
    if (!QDetail->isActive() || key != m_detailKey)
        openDetail();
    updateActions();
}

void TfrmBaseImport::openDetail()
{
    // Without detail SQL nothing loads and QDetail stays closed, so chosenRows and chosenLines
    // come back empty.
    if (m_detailSql.isEmpty())
        return;
    m_detailKey =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")) : QVariant();
    QDetail->close();
    // No header, no lines: the key that names none.
    QDetail->setSql(m_detailSql, {m_detailKey.isNull() ? QVariant(qint64(0)) : m_detailKey});
    QDetail->open();
    // Row numbers from the previous header's lines would name other lines, so the selection is
    // dropped.
    dbgDetail->view()->clearSelection();
}

void TfrmBaseImport::updateActions()
{
    const bool rows = QMaster->isActive() && !QMaster->isEmpty();
    acImport->setEnabled(rows);
    // First and prior share one test, next and last the other. With a single row all four are off
    // and only import is on.
    acFirst->setEnabled(rows && !QMaster->isFirst());
    acPrior->setEnabled(rows && !QMaster->isFirst());
    acNext->setEnabled(rows && !QMaster->isLast());
    acLast->setEnabled(rows && !QMaster->isLast());
}

void TfrmBaseImport::acFirstExecute()
{
    if (QMaster->isActive())
        QMaster->first();
    updateActions();
}

void TfrmBaseImport::acPriorExecute()
{
    if (QMaster->isActive())
        QMaster->prior();
    updateActions();
}

void TfrmBaseImport::acNextExecute()
{
    if (QMaster->isActive())
        QMaster->next();
    updateActions();
}

void TfrmBaseImport::acLastExecute()
{
    if (QMaster->isActive())
        QMaster->last();
    updateActions();
}

void TfrmBaseImport::acImportExecute()
{
    updateActions();
    // The state is recomputed first, so a double click while the master is closed or empty does
    // nothing.
    if (!acImport->isEnabled())
        return;
    accept();
}

void TfrmBaseImport::acExitExecute()
{
    reject();
}

QVariantMap TfrmBaseImport::currentHeader() const
{
    QVariantMap out;
    // The map is empty when there is no current header; otherwise it holds every field by name.
    if (!QMaster->isActive() || QMaster->isEmpty())
        return out;
    for (Field* f : QMaster->fields())
        out.insert(f->name(), f->value());
    return out;
}

QList<int> TfrmBaseImport::selectedDetailRows() const
{
    // The grid counts its current row as selected; only whole rows the user
    // selected name lines.
    const QItemSelectionModel* sel = dbgDetail->view()->selectionModel();
    if (!QDetail->isActive() || !sel || !sel->hasSelection())
        return {};
    QList<int> rows;
    for (int r : dbgDetail->selectedRows())
        if (sel->isRowSelected(r, {}))
            rows << r;
    return rows;
}

void TfrmBaseImport::selectDetailRows(const QList<int>& rows)
{
    // Replaces the selection. Numbers outside 0 to recordCount-1 are skipped, and each remaining
    // number selects its whole row through column 0.
    QItemSelectionModel* sel = dbgDetail->view()->selectionModel();
    if (!sel)
        return;
    sel->clearSelection();
    for (int r : rows)
        if (r >= 0 && r < QDetail->recordCount())
            sel->select(dbgDetail->model()->index(r, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QList<int> TfrmBaseImport::chosenRows() const
{
    QList<int> rows = selectedDetailRows();
    // With nothing selected every line is chosen, in row order; a closed detail gives none.
    if (rows.isEmpty() && QDetail->isActive())
        for (int r = 0; r < QDetail->recordCount(); ++r)
            rows << r;
    return rows;
}

QList<QVariantMap> TfrmBaseImport::chosenLines() const
{
    QList<QVariantMap> out;
    const QList<Field*> fields = QDetail->fields();
    // Builds one map per chosen row, keyed by field name, in the order chosenRows gives.
    for (int r : chosenRows()) {
        QVariantMap line;
        for (Field* f : fields)
            line.insert(f->name(), QDetail->valueAt(r, *f));
        out << line;
    }
    return out;
}

bool TfrmBaseImport::run()
{
    // The hook sees the form with its queries already open. Without a hook, true means the dialog
    // was accepted.
    openQueries();
    if (runHook())
        return runHook()(*this);
    return exec() == QDialog::Accepted;
}

} // namespace sp
