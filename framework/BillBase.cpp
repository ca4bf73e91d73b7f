// The bill editor: creation, opening, moving between bills and the life
// cycle of a bill (new, edit, save, cancel, delete, confirm, un-confirm).
// Lines are in BillLines.cpp, printing in BillPrint.cpp.
#include "framework/BillBase.h"

#include "framework/CommitCheck.h"
#include "framework/Lookups.h"
#include "framework/Rights.h"
#include "framework/Search.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prExecute.h"
#include "reportengine/prReport.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/IniFile.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sp {
namespace {

// Holds the one search hook shared by every bill window. It is a function-local static, so it
// exists from its first use. While it is empty, acFindExecute shows the search dialog modally
// instead.
TfrmBillBase::SearchHook& searchHook()
{
    static TfrmBillBase::SearchHook h;
    return h;
}

// Clicks and double clicks on the approval labels.
class LabelClicks : public QObject {
public:
    // The filter is parented to the label it watches, so it is destroyed with that label. With dbl
    // set it reacts to double clicks; otherwise a released mouse button fires the handler.
    LabelClicks(QObject* parent, std::function<void()> fn, bool dbl)
        : QObject(parent), m_fn(std::move(fn)), m_dbl(dbl)
    {
    }

protected:
    // Runs the handler on the chosen event but never consumes the event. The base filter's answer
    // is returned, so the label still receives every click.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if ((m_dbl && e->type() == QEvent::MouseButtonDblClick) ||
            (!m_dbl && e->type() == QEvent::MouseButtonRelease))
            m_fn();
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_fn;
    bool m_dbl;
};

// Lists a table's column names without reading any rows. The always-false where clause gives an
// empty result whose record still carries every column. The table name goes through
// checkedIdentifier because it is pasted into the SQL text rather than bound.
QStringList columnsOf(Database& db, const QString& table)
{
    QSqlQuery q = db.exec(QStringLiteral("select * from %1 where 1 = 0").arg(checkedIdentifier(table)));
    QStringList out;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        out << rec.fieldName(i);
    return out;
}

// Captions of the four approval rows at the bottom of the window, indexed by level minus one.
// buildPanels creates exactly four rows from this table.
const char* const kLevelNames[] = {"审核人", "二级审核", "三级审核", "四级审核"};

} // namespace

// Replaces the shared hook for every bill window at once. An empty function brings back the real
// dialog.
void TfrmBillBase::setSearchHook(SearchHook hook)
{
    searchHook() = std::move(hook);
}

// Every data set is built on the shared adoERP connection and owned by the window. Actions are
// built before panels because buildPanels places the ToolBar that buildActions creates. The
// data-set callbacks are wired last, once the widgets they touch exist.
TfrmBillBase::TfrmBillBase(QWidget* parent) : TfrmBase(parent)
{
    Database& db = dm().adoERP;
    auto makeSet = [this, &db](const char* name) {
        auto* ds = new DataSet(db, this);
        ds->setObjectName(QString::fromLatin1(name));
        return ds;
    };
    QMaster = makeSet("QMaster");
    QDetail = makeSet("QDetail");
    QBasItem = makeSet("QBasItem");
    QUnit = makeSet("QUnit");
    QStore = makeSet("QStore");
    QEmployee = makeSet("QEmployee");
    QOperator = makeSet("QOperator");
    QCtlSubmit = makeSet("QCtlSubmit");
    QSubmitUser = makeSet("QSubmitUser");
    QReportFile = makeSet("QReportFile");
    // Only the report-file set is given an update table here, keyed by fID on admReportFile.
    QReportFile->setUpdateTable(QStringLiteral("admReportFile"), {QStringLiteral("fID")});
    auto makeSource = [this](const char* name, DataSet* ds) {
        auto* s = new DataSource(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setDataSet(ds);
        // Typing alone does not put a set into edit. dsMasterStateChange switches line auto-edit
        // on only while an unconfirmed bill is being edited.
        s->setAutoEdit(false);
        return s;
    };
    dsMaster = makeSource("dsMaster", QMaster);
    dsDetail = makeSource("dsDetail", QDetail);
    dsCtlSubmit = makeSource("dsCtlSubmit", QCtlSubmit);
    PRClass1 = std::make_unique<report::TPRClass>();
    PRExecute1 = new report::TPRExecute(this);
    PRExecute1->setObjectName(QStringLiteral("PRExecute1"));

    // The window's colour: money green.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 220, 192));
    setPalette(pal);
    // Without auto-fill, the window colour from the palette is not painted behind the child
    // widgets.
    setAutoFillBackground(true);

    buildActions();
    buildPanels();

    // Each move to another bill reloads its lines, its approval log and the button states.
    QMaster->afterScroll = [this](DataSet&) { QMasterAfterScroll(); };
    QMaster->onNewRecord = [this](DataSet&) { QMasterNewRecord(); };
    QDetail->onNewRecord = [this](DataSet&) { QDetailNewRecord(); };
    // A false answer from beforePost, beforeEdit or beforeInsert stops that operation. As a
    // result, lines cannot be inserted into a confirmed bill.
    QDetail->beforePost = [this](DataSet&) { return QDetailBeforePost(); };
    QDetail->beforeEdit = [this](DataSet&) { return QDetailBeforeEdit(); };
    QDetail->beforeInsert = [this](DataSet&) { return !confirmed(); };
    // The totals are recomputed after every stored line and every deleted line.
    QDetail->afterPost = [this](DataSet&) { CalcAmount(); };
    QDetail->afterDelete = [this](DataSet&) { CalcAmount(); };
    // Both state changes and data changes of the header refresh the buttons, so the buttons follow
    // edits as well as moves.
    connect(dsMaster, &DataSource::stateChange, this, &TfrmBillBase::dsMasterStateChange);
    connect(dsMaster, &DataSource::dataChange, this, &TfrmBillBase::dsMasterStateChange);
}

TfrmBillBase::~TfrmBillBase() = default;

// The shared scratch queries keep their last result open, and on SQLite an
// open result holds a read snapshot that turns this connection's next write
// into "database is locked" once another user has written. A bill command
// lets go of them before it writes.
static void releaseScratch()
{
    // Both scratch queries are finished, whichever of them was used last.
    dm().adoTemp().finish();
    dm().QTemp().finish();
}

// Packs the session's user id, name, login date and admin flag into the value that the billservice
// calls take. The session is read afresh on each call.
BillUser TfrmBillBase::user() const
{
    const Session& s = session();
    return BillUser{s.gUserID, s.gUserName, s.gLoginDate, s.gIsAdmin};
}

// Each command is a QAction added to the window. Its triggered handler runs through runCommand,
// which turns thrown errors into tips or dialogs instead of letting them escape the event loop.
void TfrmBillBase::buildActions()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A null hint means no tool tip, and an empty key sequence means no shortcut. With button
    // false the action stays off the tool bar, but its shortcut still works; print and refresh are
    // made this way.
    auto make = [this](const char* name, const char* caption, const char* hint, const QKeySequence& key,
                       bool button, std::function<void()> handler) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (hint)
            a->setToolTip(QString::fromUtf8(hint));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // The window-with-children context keeps a shortcut local to this window. Two open
            // bill windows therefore do not compete for the same keys.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        // Adding the action to the window is what makes its shortcut work, even for actions kept
        // off the tool bar.
        addAction(a);
        if (handler)
            connect(a, &QAction::triggered, this, [this, handler] { runCommand(handler); });
        if (button)
            ToolBar->addAction(a);
        return a;
    };
    using K = QKeySequence;
    acNew = make("acNew", "新增", "新建单据", K(Qt::CTRL | Qt::Key_A), true, [this] { acNewExecute(); });
    acModify =
        make("acModify", "编辑", nullptr, K(Qt::CTRL | Qt::Key_E), true, [this] { acModifyExecute(); });
    acDelete =
        make("acDelete", "删除", "删除单据", K(Qt::CTRL | Qt::Key_D), true, [this] { acDeleteExecute(); });
    acCancel =
        make("acCancel", "取消", nullptr, K(Qt::CTRL | Qt::Key_R), true, [this] { acCancelExecute(); });
    acSave = make("acSave", "保存", nullptr, K(Qt::CTRL | Qt::Key_S), true, [this] { acSaveExecute(); });
    ToolBar->addSeparator();
    acFirst = make("acFirst", "首张", nullptr, K(Qt::Key_F2), true, [this] { acFirstExecute(); });
    acPrior = make("acPrior", "上张", nullptr, K(Qt::Key_F3), true, [this] { acPriorExecute(); });
    acNext = make("acNext", "下张", nullptr, K(Qt::Key_F4), true, [this] { acNextExecute(); });
    acLast = make("acLast", "末张", nullptr, K(Qt::Key_F5), true, [this] { acLastExecute(); });
    acList = make("acList", "列表", nullptr, K(), true, [this] { acListExecute(); });
    ToolBar->addSeparator();
    acAddLine =
        make("acAddLine", "增加", "增加明细", K(Qt::CTRL | Qt::Key_Z), true, [this] { acAddLineExecute(); });
    acDelLine =
        make("acDelLine", "删除", "删除明细", K(Qt::CTRL | Qt::Key_Q), true, [this] { acDelLineExecute(); });
    // Ctrl+R as the bills have always had it; it only reaches the import while cancel is disabled.
    acImport = make("acImport", "导入", nullptr, K(), true, [this] { acImportExecute(); });
    // Hidden at creation; acImportExecute only sets ImportMode.
    acImport->setVisible(false);
    ToolBar->addSeparator();
    acSubmit =
        make("acSubmit", "审核", nullptr, K(Qt::CTRL | Qt::Key_W), true, [this] { acSubmitExecute(); });
    acFinish = make("acFinish", "结单", nullptr, K(), true, [this] { acFinishExecute(); });
    // The finish command is hidden at creation like import.
    acFinish->setVisible(false);
    acFind = make("acFind", "查询", "查询、过滤", K(Qt::CTRL | Qt::Key_F), true, [this] { acFindExecute(); });
    // Print reaches the tool bar through btnPrint below rather than as a plain action, so that it
    // can carry a drop-down menu.
    acPrint = make("acPrint", "打印", nullptr, K(Qt::CTRL | Qt::Key_P), false, [this] { acPrintExecute(); });
    btnPrint = new QToolButton(ToolBar);
    btnPrint->setObjectName(QStringLiteral("tbtPrint"));
    btnPrint->setDefaultAction(acPrint);
    // Clicking the button body prints with the current template; only the arrow opens pmPrint.
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    pmPrint = new QMenu(btnPrint);
    pmPrint->setObjectName(QStringLiteral("pmPrint"));
    btnPrint->setMenu(pmPrint);
    ToolBar->addWidget(btnPrint);
    acExit = make("acExit", "关闭", nullptr, K(Qt::CTRL | Qt::Key_X), true, [this] { close(); });
    // F6 refreshes the view without a button on the tool bar.
    acRefresh = make("acRefresh", "刷新", nullptr, K(Qt::Key_F6), false, [this] { acRefreshExecute(); });

    // The print drop-down: fixed commands, then one "-打印" entry per template.
    auto item = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> fn) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, fn] { runCommand(fn); });
        return a;
    };
    pmPreview = item(pmPrint, "pmPreview", "打印预览", [this] { pmPreviewClick(); });
    pmCurrent = pmPrint->addAction(QStringLiteral("当前模板"));
    pmCurrent->setObjectName(QStringLiteral("pmCurrent"));
    mnuTemplates = pmPrint->addMenu(QStringLiteral("选择模板"));
    mnuTemplates->setObjectName(QStringLiteral("mnuTemplates"));
    QMenu* design = pmPrint->addMenu(QStringLiteral("模板编辑"));
    design->setObjectName(QStringLiteral("mnuDesign"));
    // Add and edit share one handler, which tells them apart by its flag.
    pmAddModule = item(design, "pmAddModule", "新增模板", [this] { pmAddModuleClick(true); });
    pmEditModule = item(design, "pmEditModule", "修改模板", [this] { pmAddModuleClick(false); });
    pmChangeMdlName = item(design, "pmChangeMdlName", "修改模板名称", [this] { pmChangeMdlNameClick(); });
    pmDeleteModule = item(design, "pmDeleteModule", "删除模板", [this] { pmDeleteModuleClick(); });
    pmPrint->addSeparator();

    // The line grid's context menu. buildPanels pops it up at the clicked point.
    pmuDetail = new QMenu(this);
    pmuDetail->setObjectName(QStringLiteral("pmuDetail"));
    pmAdd = item(pmuDetail, "pmAdd", "增加", [this] { acAddLineExecute(); });
    pmInsert = item(pmuDetail, "pmInsert", "插入", [this] { pmInsertClick(); });
    pmDelete = item(pmuDetail, "pmDelete", "删除", [this] { acDelLineExecute(); });
    pmuDetail->addSeparator();
    pmSet = item(pmuDetail, "pmSet", "明细栏目设置", [this] { pmSetClick(); });
    pmRestore = item(pmuDetail, "pmRestore", "明细栏目恢复", [this] { pmRestoreClick(); });
}

// Stacks the tool bar, header panel, line grid, totals row and sign-off panel top to bottom in one
// vertical layout. Only the grid gets stretch factor 1, so it takes all spare height.
void TfrmBillBase::buildPanels()
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    box->addWidget(ToolBar);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QGridLayout(pnlTop);
    lblBillCaption = new QLabel(pnlTop);
    lblBillCaption->setObjectName(QStringLiteral("lblBillCaption"));
    QFont big = lblBillCaption->font();
    big.setPointSize(18);
    big.setBold(true);
    lblBillCaption->setFont(big);
    lblBillCaption->setAlignment(Qt::AlignCenter);
    lblSubmit = new QLabel(pnlTop);
    lblSubmit->setObjectName(QStringLiteral("lblSubmit"));
    lblSubmit->setStyleSheet(QStringLiteral("color: red"));
    lblFinish = new QLabel(QStringLiteral("*已结单*"), pnlTop);
    lblFinish->setObjectName(QStringLiteral("lblFinish"));
    lblFinish->setVisible(false);
    lblVerify = new QLabel(QStringLiteral("*已检验*"), pnlTop);
    lblVerify->setObjectName(QStringLiteral("lblVerify"));
    lblVerify->setVisible(false);
    auto label = [](const char* text, QWidget* parent) {
        return new QLabel(QString::fromUtf8(text), parent);
    };
    dNo = new DBEdit(pnlTop);
    dNo->setObjectName(QStringLiteral("dNo"));
    dbtDate = new DBEdit(pnlTop);
    dbtDate->setObjectName(QStringLiteral("dbtDate"));
    // The caption spans six columns of row 0, with the status labels after it. pnlHeader on row 2
    // spans all nine columns and is left empty here for the concrete bill's header fields.
    top->addWidget(lblBillCaption, 0, 0, 1, 6);
    top->addWidget(lblSubmit, 0, 6);
    top->addWidget(lblFinish, 0, 7);
    top->addWidget(lblVerify, 0, 8);
    top->addWidget(label("单号", pnlTop), 1, 0);
    top->addWidget(dNo, 1, 1);
    top->addWidget(label("日期", pnlTop), 1, 2);
    top->addWidget(dbtDate, 1, 3);
    pnlHeader = new QWidget(pnlTop);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    top->addWidget(pnlHeader, 2, 0, 1, 9);
    box->addWidget(pnlTop);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEnterMovesNext(true);
    DBGrid1->setDataSet(QDetail);
    DBGrid1->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmuDetail->popup(DBGrid1->view()->viewport()->mapToGlobal(p)); });
    connect(DBGrid1->view(), &QAbstractItemView::doubleClicked, this,
            [this] { runCommand([this] { DBGrid1DblClick(); }); });
    connect(DBGrid1->view(), &QAbstractItemView::clicked, this,
            [this] { runCommand([this] { DBGrid1CellClick(); }); });
    connect(DBGrid1, &DBGrid::titleClicked, this,
            [this](Field* f) { runCommand([this, f] { DBGrid1TitleClick(f); }); });
    // Grid errors only show a tip; they do not pass through runCommand.
    connect(DBGrid1, &DBGrid::errorOccurred, this, [](const QString& m) { ShowTip(m); });
    connect(DBGrid1->view()->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            [this] { runCommand([this] { DBGrid1ColEnter(); }); });
    box->addWidget(DBGrid1, 1);

    auto* info = new QWidget(this);
    auto* infoBox = new QHBoxLayout(info);
    infoBox->setContentsMargins(4, 0, 4, 0);
    pnlInfo = new QLabel(info);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    pnlAmount = new QWidget(info);
    pnlAmount->setObjectName(QStringLiteral("pnlAmount"));
    auto* amountBox = new QHBoxLayout(pnlAmount);
    amountBox->setContentsMargins(0, 0, 0, 0);
    amountBox->addWidget(label("金额合计", pnlAmount));
    dbtAmount = new QLabel(pnlAmount);
    dbtAmount->setObjectName(QStringLiteral("dbtAmount"));
    amountBox->addWidget(dbtAmount);
    infoBox->addWidget(pnlInfo, 1);
    infoBox->addWidget(pnlAmount);
    box->addWidget(info);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QGridLayout(pnlBottom);
    bottom->setContentsMargins(4, 0, 4, 2);
    bottom->addWidget(label("制单人", pnlBottom), 0, 0);
    dbeCreator = new DBEdit(pnlBottom);
    dbeCreator->setObjectName(QStringLiteral("dbeCreator"));
    dbeCreator->setReadOnly(true);
    bottom->addWidget(dbeCreator, 0, 1);
    bottom->addWidget(label("经办人", pnlBottom), 0, 2);
    dbcOperator = new QComboBox(pnlBottom);
    dbcOperator->setObjectName(QStringLiteral("dbcOperator"));
    bottom->addWidget(dbcOperator, 0, 3);
    // Lays the four approval rows two per grid row, at row 1 + n/2 and column (n%2)*3. Level 1
    // sits at row 1 column 0, level 2 at row 1 column 3, level 3 at row 2 column 0 and level 4 at
    // row 2 column 3. Each row holds a label, a checker box and a date box.
    for (int n = 0; n < 4; ++n) {
        lblSubmitUser[n] = new QLabel(QString::fromUtf8(kLevelNames[n]), pnlBottom);
        lblSubmitUser[n]->setObjectName(QStringLiteral("lblSubmitUser%1").arg(n + 1));
        dbeChecker[n] = new DBEdit(pnlBottom);
        dbeChecker[n]->setObjectName(QStringLiteral("dbeChecker%1").arg(n + 1));
        dbeChecker[n]->setReadOnly(true);
        dbtSubmitDate[n] = new DBEdit(pnlBottom);
        dbtSubmitDate[n]->setObjectName(QStringLiteral("dbtSubmitDate%1").arg(n + 1));
        dbtSubmitDate[n]->setReadOnly(true);
        const int row = 1 + n / 2, col = (n % 2) * 3;
        bottom->addWidget(lblSubmitUser[n], row, col);
        bottom->addWidget(dbeChecker[n], row, col + 1);
        bottom->addWidget(dbtSubmitDate[n], row, col + 2);
        const int level = n + 1;
        // The first label answers a single click and the others a double click. The level is
        // captured by value, so each label keeps its own number.
        lblSubmitUser[n]->installEventFilter(new LabelClicks(
            lblSubmitUser[n], [this, level] { runCommand([this, level] { approvalLabelClicked(level); }); },
            n > 0));
        // Only the first row starts out visible. formShow shows one row per approval level.
        if (n > 0) {
            lblSubmitUser[n]->setVisible(false);
            dbeChecker[n]->setVisible(false);
            dbtSubmitDate[n]->setVisible(false);
        }
    }
    box->addWidget(pnlBottom);
    // A pick is ignored unless the header is being edited and has an fOperatorID column. Outside
    // an edit, dsMasterStateChange sets the box back to the header's operator on its next run.
    connect(dbcOperator, &QComboBox::activated, this, [this](int index) {
        if (!QMaster->isEditing() || !QMaster->findField(QStringLiteral("fOperatorID")))
            return;
        QMaster->setValue(QStringLiteral("fOperatorID"), dbcOperator->itemData(index));
    });
}

// --- creation ----------------------------------------------------------------------------

void TfrmBillBase::FormCreate()
{
    // Must run after the concrete bill has set BillName and MasterTable. The settings path, both
    // column lists and the line SQL are all built from them.
    Database& db = dm().adoERP;
    const Session& s = session();
    ImportMode = false;
    // For a BillName of PurOrder, the settings file is config/frmPurOrder.ini under the install
    // directory.
    m_settingsPath = installPath(QStringLiteral("config/frm%1.ini").arg(BillName));
    m_settings = std::make_unique<IniFile>();
    m_settings->load(m_settingsPath);
    // Admins always see cost prices. Other users see them only when their employee row's
    // fViewCstPrice is non-zero; an empty answer converts to 0.
    CanSeeCost =
        s.gIsAdmin ||
        GetSqlValue(QStringLiteral("select fViewCstPrice from BasEmployee where fCode = ?"), {s.gUserCode})
                .toInt() != 0;
    BatchNoMode = GetSqlValue(QStringLiteral("select fValue from admParam where fCode = 'BatchNo'"));
    // A database error while reading the approval levels falls back to a single level, which is
    // the plain confirm.
    try {
        ApprovalLevels = billservice::approvalLevels(db, kind());
    } catch (const DbError&) {
        ApprovalLevels = 1;
    }
    CostPriceType =
        GetSqlValue(QStringLiteral("select fValue from admParam where fCode = 'CostPriceType'")).toInt();
    openLookups();

    // Both column lists come from the live tables, so masterHas and detailHas follow the schema
    // rather than the fields of the data sets.
    m_masterColumns = columnsOf(db, MasterTable);
    m_detailColumns = columnsOf(db, BillName + QStringLiteral("Det"));
    {
        // The declared types: SQLite reports a column's type from its values,
        // so an empty result says nothing about which columns hold numbers.
        const QHash<QString, char> kinds = billservice::columnKinds(db, BillName + QStringLiteral("Det"));
        // Only columns whose declared kind is 'f' count as numeric. The set is rebuilt from
        // scratch on each FormCreate.
        m_numericDetailColumns.clear();
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            if (it.value() == 'f')
                m_numericDetailColumns << it.key();
    }
    // Names of the header's people, and the conventional look-ups of the lines.
    if (masterHas(QStringLiteral("fCreatorID")) && !QMaster->findField(QStringLiteral("sCreator")))
        QMaster->addLookupField(QStringLiteral("sCreator"), {QStringLiteral("fCreatorID")}, QEmployee,
                                {QStringLiteral("fID")}, QStringLiteral("fName"));
    // A look-up is added only when its key column exists and no field of that name is already
    // defined. A field the concrete bill defined itself therefore wins.
    if (masterHas(QStringLiteral("fCheckerID")) && !QMaster->findField(QStringLiteral("sChecker")))
        QMaster->addLookupField(QStringLiteral("sChecker"), {QStringLiteral("fCheckerID")}, QEmployee,
                                {QStringLiteral("fID")}, QStringLiteral("fName"));
    // Maps a line's key column to fID in the look-up set and shows that set's result column under
    // the given title. Lines without the key column get no such field.
    auto lookup = [this](const char* name, const char* key, DataSet* from, const char* result,
                         const char* title) {
        const QString n = QString::fromLatin1(name);
        if (!detailHas(QString::fromLatin1(key)) || QDetail->findField(n))
            return;
        QDetail
            ->addLookupField(n, {QString::fromLatin1(key)}, from, {QStringLiteral("fID")},
                             QString::fromLatin1(result))
            .setDisplayLabel(QString::fromUtf8(title));
    };
    lookup("sCode", "fItemID", QBasItem, "fCode", "货品编码");
    lookup("sName", "fItemID", QBasItem, "fName", "货品名称");
    lookup("sSpec", "fItemID", QBasItem, "fSpec", "规格型号");
    lookup("sUnit1", "fUnitID", QUnit, "fName", "单位");
    lookup("sStore", "fStoreID", QStore, "fName", "仓库");
    // The parameter -1 fetches no lines until QMasterAfterScroll binds a real bill id. Here fID is
    // the bill's key, so one bill's lines come back in fSeq order.
    QDetail->setSql(
        QStringLiteral("select * from %1Det where fID = ? order by fSeq").arg(checkedIdentifier(BillName)),
        {qint64(-1)});
    // Keys stay out of sight; the concrete bill labels and orders the rest.
    for (const char* hidden : {"fID"})
        if (!QDetail->findField(QString::fromLatin1(hidden)))
            QDetail->defineField(QString::fromLatin1(hidden)).setVisible(false);

    // The number and date boxes read fNo and fDate from the header source; they are editable only
    // while the bill is edited.
    dNo->bind(dsMaster, QStringLiteral("fNo"));
    dbtDate->bind(dsMaster, QStringLiteral("fDate"));
    if (QMaster->findField(QStringLiteral("sCreator")))
        dbeCreator->bind(dsMaster, QStringLiteral("sCreator"));
    // The combo is filled from QOperator in its row order. Each entry carries the employee fID as
    // item data, which dsMasterStateChange looks up with findData. The final entry carries no
    // data.
    dbcOperator->clear();
    if (QOperator->isActive())
        for (int r = 0; r < QOperator->recordCount(); ++r)
            dbcOperator->addItem(QOperator->valueAt(r, QStringLiteral("fName")).toString(),
                                 QOperator->valueAt(r, QStringLiteral("fID")));
    dbcOperator->addItem(QStringLiteral("<编辑>"), QVariant());
}

void TfrmBillBase::openLookups()
{
    // All five look-ups read their whole table once. Items and operators skip rows flagged 'X',
    // while QEmployee keeps every employee, so creator and checker names still resolve on older
    // bills.
    openLookup(
        QBasItem,
        QStringLiteral("select a.*, b.fName as sUnitName from BasItem a left join BasUnit b on a.fUnitID = "
                       "b.fID where a.fFlag <> 'X' order by a.fCode, a.fName"));
    openLookup(QStore, QStringLiteral("select * from vBasStore order by fCode"));
    openLookup(QUnit, QStringLiteral("select * from vBasUnit"));
    openLookup(QEmployee, QStringLiteral("select * from BasEmployee order by fCode"));
    openLookup(QOperator, QStringLiteral("select * from BasEmployee where fFlag <> 'X' order by fCode"));
}

// A case-insensitive linear search of the columns read in FormCreate. Before FormCreate the list
// is empty, so every answer is false.
bool TfrmBillBase::detailHas(const QString& column) const
{
    for (const QString& c : m_detailColumns)
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The same search over the header table's columns.
bool TfrmBillBase::masterHas(const QString& column) const
{
    for (const QString& c : m_masterColumns)
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Starts with every right granted and narrows the rights only when loadFormRights returns a record
// for frm plus BillName. With no record, every switch stays on.
void TfrmBillBase::InitRights()
{
    CanNew = CanModify = CanDelete = CanBrowse = CanPrint = CanCheck = CanUncheck = CanFinish = true;
    const Session& s = session();
    try {
        if (auto r = loadFormRights(dm().adoERP, s.gUserID, s.gIsAdmin, QStringLiteral("frm") + BillName)) {
            CanNew = r->add;
            CanModify = r->edit;
            CanDelete = r->del;
            CanBrowse = r->search;
            CanPrint = r->print;
            CanCheck = r->confirm;
            CanUncheck = r->unconfirm;
            CanFinish = r->finish;
        }
    } catch (const DbError&) {
        // Without the rights table the window keeps every switch on, as before the rights existed.
    }
}

// Does nothing in the base window. afterCheckFn hands it to billservice::setChecked, so a concrete
// bill can override it to act on the confirmed or un-confirmed bill.
void TfrmBillBase::AfterCheck(Database&, qint64, bool) {}

AfterCheckFn TfrmBillBase::afterCheckFn()
{
    // The lambda captures this, so it must not outlive the window.
    return [this](Database& db, qint64 billId, bool checked) { AfterCheck(db, billId, checked); };
}

void TfrmBillBase::formShow()
{
    TfrmBase::formShow();
    const Session& s = session();
    // Only admins can add, edit, rename or delete print templates.
    for (QAction* a : {pmAddModule, pmEditModule, pmChangeMdlName, pmDeleteModule})
        a->setEnabled(s.gIsAdmin);
    // m_settings is null only if FormCreate has not run; in that case no template is current.
    CurrentTemplate = m_settings
                          ? m_settings->value(QStringLiteral("默认报表模板"), QStringLiteral("模板名称"))
                          : QString();
    buildTemplateMenus();
    // Rights are reloaded on every show, before the buttons are computed from them.
    InitRights();

    // The number or "New" handed over by the opener belongs to this opening;
    // the opener sets it just before showing the window. Opened from the
    // navigation, the argument is the function's code, which names no bill.
    m_openArg = session().gOpenArg;
    // An argument that equals an admFunction code for this form is taken as the navigation code
    // and dropped. For example, when a function row has fCode X and fForm frmPurOrder, opening
    // frmPurOrder with X opens the normal date window instead.
    if (!m_openArg.isEmpty() && m_openArg != QLatin1String("New") &&
        !GetSqlValue(
             QStringLiteral("select fCode from admFunction where fCode = ? and lower(fForm) = lower(?)"),
             {m_openArg, QString(QStringLiteral("frm") + BillName)})
             .isEmpty())
        m_openArg.clear();

    QString where;
    QVariantList params;
    // A number opens just that bill. Otherwise the window shows bills dated within gListDays of
    // the login date, plus every unconfirmed bill whatever its date.
    if (!m_openArg.isEmpty() && m_openArg != QLatin1String("New")) {
        where = QStringLiteral("fNo = ?");
        params << m_openArg;
    } else {
        const QDate login = QDate::fromString(s.gLoginDate.left(10), QStringLiteral("yyyy-MM-dd"));
        // With a gListDays of 60, the window starts 60 days before the login day. A login date
        // that does not parse falls back to today, and a non-numeric gListDays converts to 0 days.
        const QDate from = (login.isValid() ? login : QDate::currentDate()).addDays(-s.gListDays.toInt());
        where = QStringLiteral("(substr(fDate, 1, 10) >= ? or fCheckFlag = 0)");
        params << from.toString(QStringLiteral("yyyy-MM-dd"));
    }
    // The own-bills restriction is joined with and, so it also narrows the single-number case.
    const QString own = billservice::ownBillsCondition(dm().adoERP, user());
    if (!own.isEmpty())
        where += QStringLiteral(" and ") + own;
    // Only admins and managers may change a bill's operator.
    dbcOperator->setEnabled(s.gIsAdmin || s.gIsManager);
    // Printing is limited to confirmed bills only when the PrintChecked parameter holds exactly
    // that text; any other value allows printing unconfirmed bills.
    m_printChecked =
        GetSqlValue(QStringLiteral("select fValue from admParam where fCode = 'PrintChecked'")) ==
        QStringLiteral("是");
    openMaster(where, params);
    // Results are ordered by fDate then fID, so last() lands on the newest bill.
    QMaster->last();
    if (!QDetail->isActive())
        QMasterAfterScroll(); // no bill in view: the line grid still gets its columns
    // The user's PubChecker rows for this form are read only when the bill has more than one
    // approval level.
    if (ApprovalLevels > 1) {
        QSubmitUser->close();
        QSubmitUser->setSql(QStringLiteral("select * from PubChecker where fForm = ? and fUserID = ?"),
                            {QString(QStringLiteral("frm") + BillName), s.gUserID});
        QSubmitUser->open();
    }
    // A caption set by the concrete bill is kept; only an empty caption gets billCaption().
    if (lblBillCaption->text().isEmpty())
        lblBillCaption->setText(billCaption());
    applyStoredColumns();
    // The column rules are applied after the stored layout, on top of it.
    applyColumnRules();
    // The approval display: the last level shows the header's approver.
    for (int n = 1; n < 4; ++n) {
        // Row n is shown when n is below ApprovalLevels. With 3 levels, rows 0 to 2 show and row 3
        // stays hidden.
        const bool shown = n < ApprovalLevels;
        lblSubmitUser[n]->setVisible(shown);
        dbeChecker[n]->setVisible(shown);
        dbtSubmitDate[n]->setVisible(shown);
    }
    // The rows are indexed from 0, so with one level this is row 0 and with four levels row 3. The
    // four-row arrays require ApprovalLevels to be between 1 and 4.
    const int last = ApprovalLevels - 1;
    if (QMaster->findField(QStringLiteral("sChecker")))
        dbeChecker[last]->bind(dsMaster, QStringLiteral("sChecker"));
    dbtSubmitDate[last]->bind(dsMaster, QStringLiteral("fCheckDate"));
    // An un-confirmed bill keeps the day it was taken back in fCheckDate;
    // shown under "审核" it would read as a confirmation.
    dbtSubmitDate[last]->setShownWhen([this] { return confirmed(); });
    // Binds the lower approval rows to the log after the last row has been bound to the header.
    refreshApprovals();
    // New runs only after the view is open and through runCommand, so a failure shows a tip.
    if (m_openArg == QLatin1String("New"))
        runCommand([this] { acNewExecute(); });
    // A final refresh so the buttons match the loaded view.
    dsMasterStateChange();
}

// Remembers the where clause and its values so that reopenAt can re-run or widen them. The clause
// is pasted into the SQL text, while the values are bound.
void TfrmBillBase::openMaster(const QString& where, const QVariantList& params)
{
    m_where = where;
    m_whereParams = params;
    QMaster->close();
    // Ordering by fDate then fID keeps navigation and last() stable when bills share a date.
    QMaster->setSql(MasterSql + QStringLiteral(" where ") + where + QStringLiteral(" order by fDate, fID"),
                    params);
    QMaster->open();
}

void TfrmBillBase::reopenAt(qint64 id)
{
    // The key is remembered before reopening, even when it is 0.
    LastBillID = id;
    QMaster->close();
    QMaster->open();
    // For example, a where clause w becomes (w) or fID = ? with the id appended to the values.
    // Later reopens and refreshes keep showing that bill.
    if (id && !QMaster->locate(QStringLiteral("fID"), id)) {
        // A bill saved outside the view (opened by number) joins it.
        m_where = QStringLiteral("(") + m_where + QStringLiteral(") or fID = ?");
        m_whereParams << id;
        openMaster(m_where, m_whereParams);
        QMaster->locate(QStringLiteral("fID"), id);
    }
    // An id of 0 stands for no particular bill, and the cursor lands on the last one.
    if (!id)
        QMaster->last();
    // Reloads the lines, approvals and buttons for wherever the cursor ended up.
    QMasterAfterScroll();
}

// --- moving ---------------------------------------------------------------------------------

void TfrmBillBase::QMasterAfterScroll()
{
    // An inactive or empty header, or one without fID, gives id 0. It is sent as -1 so that no
    // lines are fetched.
    const qint64 id = QMaster->isActive() && !QMaster->isEmpty() && QMaster->findField(QStringLiteral("fID"))
                          ? QMaster->value(QStringLiteral("fID")).toLongLong()
                          : 0;
    QDetail->close();
    QDetail->setParams({id ? id : qint64(-1)});
    QDetail->open();
    // NextSeq is one past the highest fSeq: lines numbered 1, 2 and 5 give 6, and no lines give 1.
    int maxSeq = 0;
    for (int r = 0; r < QDetail->recordCount(); ++r)
        maxSeq = qMax(maxSeq, int(QDetail->valueAt(r, QStringLiteral("fSeq")).toLongLong()));
    NextSeq = maxSeq + 1;
    // A new bill in view may show the many-lines hint again.
    m_manyLinesHinted = false;
    pnlInfo->clear();
    refreshApprovals();
    dsMasterStateChange();
}

void TfrmBillBase::refreshApprovals()
{
    // With a single approval level there is no log to show; the last row reads from the header.
    if (ApprovalLevels <= 1)
        return;
    const qint64 id =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")).toLongLong() : 0;
    QCtlSubmit->close();
    // Reads this bill's approval log for this form, with the names of the first three checkers
    // joined in. Id 0 finds no log row.
    QCtlSubmit->setSql(
        QStringLiteral("select l.*, e1.fName as sChecker1, e2.fName as sChecker2, e3.fName as sChecker3 "
                       "from PubCheckLog l left join BasEmployee e1 on e1.fID = l.fCheckerID1 "
                       "left join BasEmployee e2 on e2.fID = l.fCheckerID2 "
                       "left join BasEmployee e3 on e3.fID = l.fCheckerID3 "
                       "where l.fBillID = ? and l.fForm = ?"),
        {id, QString(QStringLiteral("frm") + BillName)});
    QCtlSubmit->open();
    // Rows for levels 1 to ApprovalLevels-1 bind to the numbered checker and date columns of the
    // log. With 3 levels, row 0 shows sChecker1 and fCheckDate1, and row 1 shows sChecker2 and
    // fCheckDate2.
    for (int n = 1; n < ApprovalLevels; ++n) {
        dbeChecker[n - 1]->bind(dsCtlSubmit, QStringLiteral("sChecker%1").arg(n));
        dbtSubmitDate[n - 1]->bind(dsCtlSubmit, QStringLiteral("fCheckDate%1").arg(n));
    }
}

void TfrmBillBase::acFirstExecute()
{
    // The four moves only shift the header cursor; its afterScroll reloads the lines.
    QMaster->first();
}
void TfrmBillBase::acPriorExecute()
{
    QMaster->prior();
}
void TfrmBillBase::acNextExecute()
{
    QMaster->next();
}
void TfrmBillBase::acLastExecute()
{
    QMaster->last();
}

void TfrmBillBase::acListExecute()
{
    // The list class is named T plus frmList plus BillName, for example TfrmListPurOrder. Without
    // it registered, the user gets a tip instead of an empty tab.
    const QString form = QStringLiteral("frmList") + BillName;
    if (!isFormClassRegistered(QStringLiteral("T") + form)) {
        ShowTip(QStringLiteral("单据列表窗口没有安装"));
        return;
    }
    OpenFormInTab(QStringLiteral("frm") + BillName, windowTitle(), QString(), QStringLiteral("list"));
}

// --- new, edit, save, cancel ---------------------------------------------------------------

void TfrmBillBase::QMasterNewRecord()
{
    const Session& s = session();
    // The key is given by the save, inside its transaction.
    QString now = GetServerTime();
    // A 16-character yyyy-MM-dd hh:mm value gets :00 appended, so every new bill stores seconds.
    if (now.size() == 16)
        now += QStringLiteral(":00");
    QMaster->setValue(QStringLiteral("fDate"), now);
    if (QMaster->findField(QStringLiteral("fOperatorID")))
        QMaster->setValue(QStringLiteral("fOperatorID"), s.gUserID);
    if (QMaster->findField(QStringLiteral("fCreatorID")))
        QMaster->setValue(QStringLiteral("fCreatorID"), s.gUserID);
    QMaster->setValue(QStringLiteral("fCheckFlag"), 0);
    // An empty number marks an unsaved bill; submitRefusal refuses to confirm a bill while its
    // number is empty.
    QMaster->setValue(QStringLiteral("fNo"), QString());
    if (QMaster->findField(QStringLiteral("fCpID")))
        QMaster->setValue(QStringLiteral("fCpID"), 0);
    if (QMaster->findField(QStringLiteral("fDeptID")))
        QMaster->setValue(QStringLiteral("fDeptID"), s.gUserDeptID);
    // The first line of a new bill gets sequence 1.
    NextSeq = 1;
}

void TfrmBillBase::acNewExecute()
{
    // A second New while a bill is already being edited does nothing.
    if (QMaster->isEditing())
        return;
    QMaster->append();
    // The lines of the bill left behind go; the new bill starts empty.
    QDetail->close();
    QDetail->setParams({qint64(-1)});
    QDetail->open();
    NextSeq = 1;
    m_manyLinesHinted = false;
    dsMasterStateChange();
}

void TfrmBillBase::acModifyExecute()
{
    // Only a stored, unconfirmed bill in browse state can be edited.
    if (QMaster->state() != DataSet::Browse || QMaster->isEmpty() || confirmed())
        return;
    QMaster->edit();
    dsMasterStateChange();
}

bool TfrmBillBase::editing() const
{
    return QMaster->isActive() && QMaster->isEditing();
}

bool TfrmBillBase::confirmed() const
{
    // A header with no row or no fCheckFlag column reads as unconfirmed.
    return QMaster->isActive() && !QMaster->isEmpty() && QMaster->findField(QStringLiteral("fCheckFlag")) &&
           QMaster->value(QStringLiteral("fCheckFlag")).toInt() != 0;
}

// Snapshots every data field of the header and, for each line, every data field except fID, in
// grid row order. The version is 0 when the header has no fVersion column.
BillData TfrmBillBase::collectBill()
{
    BillData b;
    b.id = QMaster->value(QStringLiteral("fID")).toLongLong();
    b.version = QMaster->findField(QStringLiteral("fVersion"))
                    ? QMaster->value(QStringLiteral("fVersion")).toLongLong()
                    : 0;
    for (Field* f : QMaster->fields())
        if (f->isData())
            b.header.insert(f->name(), f->value());
    b.lines.reserve(QDetail->recordCount());
    QList<Field*> data;
    for (Field* f : QDetail->fields())
        if (f->isData() && f->name().compare(QStringLiteral("fID"), Qt::CaseInsensitive) != 0)
            data << f;
    for (int r = 0; r < QDetail->recordCount(); ++r) {
        QVariantMap line;
        for (Field* f : data)
            line.insert(f->name(), QDetail->valueAt(r, *f));
        b.lines << line;
    }
    return b;
}

BillData TfrmBillBase::billToSave()
{
    BillData b = collectBill();
    QList<QVariantMap> kept;
    kept.reserve(b.lines.size());
    // Drops the rows isCandidate marks. The indexes match because collectBill keeps the grid's row
    // order.
    for (int r = 0; r < b.lines.size(); ++r)
        if (!isCandidate(r))
            kept << b.lines.at(r);
    b.lines = kept;
    return b;
}

SaveResult TfrmBillBase::saveToDatabase(Database& db, const BillData& bill)
{
    // acSaveExecute calls this inside its error handling, so any BillError or DbError thrown here
    // is reported there.
    return billservice::saveBill(db, kind(), bill, user());
}

bool TfrmBillBase::acSaveExecute()
{
    // Returning true when nothing is being edited lets callers treat that case as a successful
    // save.
    if (!editing())
        return true;
    // A line still being typed is posted first; if that post is refused, the save stops.
    if (QDetail->isEditing() && !QDetail->tryPost())
        return false;
    if (!CanPost())
        return false;
    SaveResult r;
    releaseScratch();
    const BillData sent = billToSave();
    qint64 lastKey = 0;
    try {
        // Only a new bill records the highest key before saving. verifySave receives it to tell a
        // committed insert from none after a lost connection.
        if (sent.id == 0)
            lastKey = commitcheck::lastKey(dm().adoERP, kind());
        r = saveToDatabase(dm().adoERP, sent);
    } catch (const BillError& e) {
        ShowTip(e.message());
        return false;
    } catch (const DbError& e) {
        // After a lost connection the edit is kept and commitcheck decides the outcome; the save
        // reports failure for now.
        if (e.kind() == DbError::ConnectionLost) {
            // Whether the server committed is found out, not guessed; the edit stays meanwhile.
            commitcheck::afterLostConnection(
                this, QStringLiteral("保存"),
                [k = kind(), sent, lastKey](Database& db) {
                    return commitcheck::verifySave(db, k, sent, lastKey);
                },
                [this, sent](const commitcheck::Verdict& v) {
                    // Acts only on a save found committed while the window is still editing.
                    if (v.outcome != commitcheck::Outcome::Done || !editing())
                        return;
                    const BillData now = billToSave();
                    // When nothing was typed since the lost save, the edit is dropped and the
                    // stored bill is shown.
                    if (now.header == sent.header && now.lines == sent.lines) {
                        QMaster->cancel();
                        reopenAt(v.id);
                    } else {
                        // Typed after the save: kept, and saved onto the stored bill next time.
                        QMaster->setValue(QStringLiteral("fID"), v.id);
                        QMaster->setValue(QStringLiteral("fVersion"), v.version);
                        QMaster->setValue(QStringLiteral("fNo"), v.no);
                    }
                });
            return false;
        }
        WriteLog(QStringLiteral("保存失败: ") + e.message());
        ShowTip(QStringLiteral("保存失败!\n") + e.message());
        return false;
    }
    // The database already holds the bill, so the edit is left with cancel rather than posted.
    // reopenAt then shows the saved bill under its key.
    QMaster->cancel();
    reopenAt(r.id);
    return true;
}

void TfrmBillBase::acCancelExecute()
{
    // Cancel is only offered during an edit, and it asks first.
    if (!editing())
        return;
    if (!AskYesNo(QStringLiteral("您确定要取消修改吗?")))
        return;
    if (QDetail->isEditing())
        QDetail->cancel();
    QMaster->cancel();
    QMasterAfterScroll(); // the stored lines come back
}

void TfrmBillBase::acRefreshExecute()
{
    // Refreshing during an edit would discard the typing, so it is refused.
    if (editing())
        return;
    // An empty view passes 0 and lands on the last bill.
    const qint64 id = QMaster->isEmpty() ? 0 : QMaster->value(QStringLiteral("fID")).toLongLong();
    reopenAt(id);
}

// --- delete, confirm ------------------------------------------------------------------------

void TfrmBillBase::acDeleteExecute()
{
    if (!QMaster->isActive() || QMaster->isEmpty() || editing())
        return;
    if (!AskYesNo(QStringLiteral("您确定要删除当前单据吗?")))
        return;
    const qint64 id = QMaster->value(QStringLiteral("fID")).toLongLong();
    // The deleted key is kept as text in DeletedBillID.
    DeletedBillID = QString::number(id);
    // The cursor position is remembered so the view can stay near it after the delete.
    const int row = QMaster->currentRow();
    releaseScratch();
    try {
        // The version the window holds is sent along with the key.
        billservice::deleteBill(dm().adoERP, kind(), id,
                                QMaster->value(QStringLiteral("fVersion")).toLongLong(), user());
    } catch (const BillError& e) {
        ShowTip(e.message());
        return;
    } catch (const DbError& e) {
        if (e.kind() == DbError::ConnectionLost) {
            // The version seen before the lost connection lets verifyDeleted judge whether the
            // delete went through.
            const qint64 seen = QMaster->value(QStringLiteral("fVersion")).toLongLong();
            commitcheck::afterLostConnection(
                this, QStringLiteral("删除"),
                [k = kind(), id, seen](Database& db) { return commitcheck::verifyDeleted(db, k, id, seen); },
                [this, id](const commitcheck::Verdict&) {
                    if (!editing())
                        reopenAt(id);
                });
            return;
        }
        WriteLog(QStringLiteral("删除失败: ") + e.message());
        ShowTip(QStringLiteral("删除失败!\n") + e.message());
        return;
    }
    QMaster->close();
    QMaster->open();
    // Returns to the same position, or to the new last row. Deleting the last of five bills (row
    // 4) lands on row 3; deleting row 1 lands on row 1, which now holds the next bill.
    if (!QMaster->isEmpty())
        QMaster->moveTo(qMin(row, QMaster->recordCount() - 1));
    QMasterAfterScroll();
}

void TfrmBillBase::acSubmitExecute()
{
    if (!QMaster->isActive() || QMaster->isEmpty() || editing())
        return;
    if (!CanPost())
        return;
    const bool isChecked = confirmed();
    // Un-confirming needs CanUncheck and confirming needs CanCheck. The refusal text comes from
    // submitRefusal, with its other conditions passed as met.
    if (isChecked ? !CanUncheck : !CanCheck) {
        ShowTip(submitRefusal(true, true, false, isChecked, false));
        return;
    }
    if (!AskYesNo(isChecked ? QStringLiteral("你确定要反审当前单据吗?")
                            : QStringLiteral("你确定要审核当前单据吗?")))
        return;
    const qint64 id = QMaster->value(QStringLiteral("fID")).toLongLong();
    // Every exit path below restores the override cursor before it shows a tip or a dialog.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    releaseScratch();
    try {
        billservice::setChecked(dm().adoERP, kind(), id,
                                QMaster->value(QStringLiteral("fVersion")).toLongLong(), !isChecked, user(),
                                ApprovalLevels, afterCheckFn());
    } catch (const BillError& e) {
        QApplication::restoreOverrideCursor();
        ShowTip(e.message());
        // A refused confirm reloads the bill, so the window shows the stored state and version.
        reopenAt(id);
        return;
    } catch (const DbError& e) {
        QApplication::restoreOverrideCursor();
        if (e.kind() == DbError::ConnectionLost) {
            const qint64 seen = QMaster->value(QStringLiteral("fVersion")).toLongLong();
            commitcheck::afterLostConnection(
                this, isChecked ? QStringLiteral("反审") : QStringLiteral("审核"),
                [k = kind(), id, seen, want = !isChecked](Database& db) {
                    return commitcheck::verifyChecked(db, k, id, seen, want);
                },
                [this, id](const commitcheck::Verdict&) {
                    if (!editing())
                        reopenAt(id);
                });
            return;
        }
        ShowTip((isChecked ? QStringLiteral("反审失败!\n") : QStringLiteral("审核失败!\n")) + e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    reopenAt(id);
}

void TfrmBillBase::approvalLabelClicked(int level)
{
    // Levels beyond the bill's approval count are ignored, and the last level is the full confirm.
    if (level > ApprovalLevels)
        return;
    if (level == ApprovalLevels) {
        acSubmitExecute();
        return;
    }
    if (!QMaster->isActive() || QMaster->isEmpty() || editing())
        return;
    const qint64 id = QMaster->value(QStringLiteral("fID")).toLongLong();
    // Approve what the window shows unapproved, withdraw what it shows
    // approved, at the version the window holds.
    const bool shownApproved = QCtlSubmit->isActive() && !QCtlSubmit->isEmpty() &&
                               QCtlSubmit->value(QStringLiteral("fCheckFlag%1").arg(level)).toInt() != 0;
    releaseScratch();
    try {
        // Only BillError is handled here. A database error reaches runCommand, which shows it in
        // an error dialog.
        billservice::setApproval(dm().adoERP, kind(), id,
                                 QMaster->value(QStringLiteral("fVersion")).toLongLong(), level,
                                 !shownApproved, user(), ApprovalLevels);
    } catch (const BillError& e) {
        ShowTip(e.message());
        reopenAt(id);
        return;
    }
    reopenAt(id); // the approval raised the bill's version
}

// --- find -------------------------------------------------------------------------------------

void TfrmBillBase::acFindExecute()
{
    if (editing())
        return;
    // One dialog is created per window and reused on later searches.
    if (!m_search) {
        m_search = new TfrmSearch(this);
        m_search->setObjectName(QStringLiteral("frmSearch"));
    }
    m_search->SearchDataSet = QMaster;
    const bool ok = searchHook() ? searchHook()(*m_search) : m_search->exec() == QDialog::Accepted;
    // A cancelled dialog or an empty condition leaves the view as it was.
    if (!ok || m_search->SearchSql.trimmed().isEmpty())
        return;
    // The own-bills restriction stays on whatever is searched.
    QString where = QStringLiteral("(") + m_search->SearchSql + QStringLiteral(")");
    // The parentheses keep an or inside the search condition from escaping the own-bills and.
    const QString own = billservice::ownBillsCondition(dm().adoERP, user());
    if (!own.isEmpty())
        where += QStringLiteral(" and ") + own;
    openMaster(where, m_search->SearchParams);
    QMaster->last();
    QMasterAfterScroll();
}

// --- action states ----------------------------------------------------------------------------

void TfrmBillBase::dsMasterStateChange()
{
    // Every button and edit state is recomputed from three facts: whether the bill is being
    // edited, whether it is confirmed, and whether there is a row.
    if (!QMaster->isActive())
        return;
    const bool ed = editing();
    const bool conf = confirmed();
    const bool hasRow = !QMaster->isEmpty();
    acSave->setEnabled(ed);
    acCancel->setEnabled(ed);
    acAddLine->setEnabled(ed);
    acDelLine->setEnabled(ed);
    acImport->setEnabled(ed);
    acNew->setEnabled(CanNew && !ed);
    acModify->setEnabled(CanModify && !ed && !conf && hasRow);
    acDelete->setEnabled(CanDelete && !conf && hasRow && !ed);
    // With PrintChecked set, printing needs both the right and a confirmed bill; without it, the
    // right alone is enough.
    bool print = CanPrint;
    if (m_printChecked)
        print = print && conf;
    acPrint->setEnabled(print);
    const bool hasNo = hasRow && !QMaster->value(QStringLiteral("fNo")).toString().isEmpty();
    const bool finished = hasRow && QMaster->findField(QStringLiteral("fFinishFlag")) &&
                          QMaster->value(QStringLiteral("fFinishFlag")).toInt() != 0;
    const QString why = submitRefusal(hasRow, hasNo, ed, conf, finished);
    // Submit is enabled exactly when submitRefusal has no reason to give, and its tool tip then
    // names the action.
    acSubmit->setEnabled(why.isEmpty());
    acSubmit->setText(conf ? UncheckCaption : CheckCaption);
    acSubmit->setToolTip(why.isEmpty() ? (conf ? UncheckCaption : CheckCaption) + QStringLiteral("当前单据")
                                       : why);
    // Shows recNo over the record count; an empty view shows 0/0.
    lblSubmit->setText(
        (conf ? QStringLiteral("*已审核* ") : QStringLiteral("*未审核* ")) +
        QStringLiteral("%1/%2").arg(hasRow ? QMaster->recNo() : 0).arg(QMaster->recordCount()));
    // Lines are editable only while the header is edited by a user with CanModify and the bill is
    // unconfirmed.
    const bool lines = ed && CanModify && !conf;
    dsDetail->setAutoEdit(lines);
    DBGrid1->model()->setReadOnly(!lines);
    DBGrid1->model()->setAutoEdit(lines);
    dsMaster->setAutoEdit(false);
    // findChildren searches recursively, so the header fields inside pnlHeader also follow the
    // edit state.
    for (DBEdit* e : pnlTop->findChildren<DBEdit*>())
        e->setReadOnly(!ed);
    const bool atFirst = !hasRow || QMaster->currentRow() <= 0;
    const bool atLast = !hasRow || QMaster->isLast();
    acFirst->setEnabled(!atFirst && !ed && CanBrowse);
    acLast->setEnabled(!atLast && !ed && CanBrowse);
    // Prior follows First, and Next follows Last.
    acPrior->setEnabled(acFirst->isEnabled());
    acNext->setEnabled(acLast->isEnabled());
    acFind->setEnabled(CanBrowse);
    // The total is shown with two decimals, so 12.5 shows as 12.50. Hidden prices or a missing
    // fAmount column clear it.
    if (hasRow && !PricesHidden && QMaster->findField(QStringLiteral("fAmount")))
        dbtAmount->setText(QString::number(QMaster->value(QStringLiteral("fAmount")).toDouble(), 'f', 2));
    else
        dbtAmount->clear();
    if (hasRow && QMaster->findField(QStringLiteral("fOperatorID"))) {
        // An operator not in the list gives -1, which leaves the combo with no selection.
        const int i = dbcOperator->findData(QMaster->value(QStringLiteral("fOperatorID")));
        dbcOperator->setCurrentIndex(i);
    }
}

// The checks run in a fixed order and the first match wins: no row, editing, no number, finished,
// then rights. A bill that is being edited and has no number yet reports the editing.
QString TfrmBillBase::submitRefusal(bool hasRow, bool hasNo, bool editing, bool confirmed,
                                    bool finished) const
{
    // A greyed button says why, so nobody takes it for a fault of the program.
    const QString action = confirmed ? UncheckCaption : CheckCaption;
    if (!hasRow)
        return QStringLiteral("没有可%1的单据").arg(action);
    if (editing)
        return QStringLiteral("单据正在编辑,请先保存再%1").arg(action);
    if (!hasNo)
        return QStringLiteral("单据尚未保存,不能%1").arg(action);
    if (finished)
        return QStringLiteral("单据已经结单,不能%1").arg(action);
    // For a confirmed bill without the un-confirm right, the text names the missing right
    // differently depending on whether the user may confirm.
    if (confirmed && !CanUncheck)
        return CanCheck ? QStringLiteral("单据已经审核,您没有%1权限").arg(action)
                        : QStringLiteral("单据已经审核,您没有审核权限");
    if (!confirmed && !CanCheck)
        return QStringLiteral("您没有%1权限").arg(action);
    return {};
}

// --- closing ------------------------------------------------------------------------------------

bool TfrmBillBase::formCloseQuery()
{
    // Closing is allowed at once when nothing is being edited.
    if (!editing())
        return true;
    const DlgButton b =
        MessageDlgCn(QStringLiteral("是否保存当前的修改？"), QStringLiteral("提示"), DlgKind::Confirmation, 1,
                     {DlgButton::Yes, DlgButton::No, DlgButton::Cancel});
    if (b == DlgButton::Yes) {
        // After Yes, the window closes only if the save left edit mode; a failed save keeps it
        // open.
        acSaveExecute();
        return !editing();
    }
    if (b == DlgButton::No) {
        if (QDetail->isEditing())
            QDetail->cancel();
        QMaster->cancel();
        return !editing();
    }
    // Cancel, or dismissing the dialog, keeps the window open.
    return false;
}

void TfrmBillBase::formClose()
{
    TfrmBase::formClose();
    // Clears the opener's argument so the next window does not reuse this number or New.
    session().gOpenArg.clear();
    m_openArg.clear();
    // The line grid's column layout is stored on every close.
    storeColumnLayout();
}

void TfrmBillBase::runCommand(const std::function<void()>& fn)
{
    // Abort is swallowed silently, bill and data-set errors show a tip, and database errors show
    // an error dialog. Any other exception passes on to the caller.
    try {
        fn();
    } catch (const Abort&) {
    } catch (const BillError& e) {
        ShowTip(e.message());
    } catch (const DataSetError& e) {
        ShowTip(e.message());
    } catch (const DbError& e) {
        MessageDlgCn(e.message(), QStringLiteral("错误"), DlgKind::Error, 1, {DlgButton::Ok});
    }
}

void TfrmBillBase::acImportExecute()
{
    // Only sets the flag; FormCreate resets it to false.
    ImportMode = true;
}

} // namespace sp
