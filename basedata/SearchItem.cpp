/*
 * A stay-on-top stock inquiry dialog for items: picking a type in the tree lists that type's items
 * with one row per stock row, and the current row's item and store drive a movement grid for the
 * chosen period. Moving in the item list, changing either date or relisting calls showMovements.
 * showMovements runs the RptItemStoreIO procedure for the user, item, store and period, then reads
 * the rows that the procedure leaves in TempItemStoreIO for that user. On each show, showEvent
 * picks the type, from LocateItemID when it is set or else the first live type, and can move to
 * that item. Printing uses the admReportFile template stored under this form's name, which
 * newTemplate creates when none exists.
 */
#include "basedata/SearchItem.h"

#include "accountdb/Procedures.h"
#include "framework/DBTreeView.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prExecute.h"
#include "reportengine/prReport.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace sp {
namespace {

// A static registrar ties the class name string TfrmSearchItem to this dialog, so the form can be
// created by name.
const FormRegistrar<TfrmSearchItem> kReg(QStringLiteral("TfrmSearchItem"));
// Serves as the dialog's object name and also as the fForm key of its print template, in both the
// template query and the row that newTemplate inserts.
const QString kForm = QStringLiteral("frmSearchItem");

// Stock rows of a type's live items; an item without stock shows its default store.
const QString kItemsSql = QStringLiteral(
    "select a.fID, a.fCode, a.fName, a.fSpec, a.fTypeID, coalesce(c.fName, e.fName) as fStore, "
    "coalesce(b.fStoreID, a.fStoreID) as fStoreID2, b.fBatchNo, coalesce(b.fQty, 0) as fQty, d.fName as "
    "fUnit "
    "from BasItem a left join InvStorage b on a.fID = b.fItemID left join BasStore c on b.fStoreID = c.fID "
    "left join BasStore e on a.fStoreID = e.fID left join BasUnit d on a.fUnitID = d.fID "
    "where a.fFlag <> 'X' and a.fTypeID = ? order by a.fCode, c.fCode");

// The movement grid's columns: field, title, numeric.
struct DetColumn {
    // The column name in TempItemStoreIO.
    const char* field;
    // The caption, used both in the grid header and in the template's header line.
    const char* title;
    bool number;
};
// The order here sets the grid's visible fields and the template's column order, and the entry
// count (7) is the template's width.
const DetColumn kDetColumns[] = {
    {"fDate", "日期", false},  {"fNo", "单号", false},   {"fQtyIn", "进货", true}, {"fQtyOut", "销货", true},
    {"fQtyBal", "结存", true}, {"fPrice", "价格", true}, {"fAmount", "金额", true}};

} // namespace

TfrmSearchItem::TfrmSearchItem(QWidget* parent) : QDialog(parent)
{
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("查询"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);
    // All three data sets and the tree share the one ERP connection.
    Database& db = dm().adoERP;
    QBasItem = new DataSet(db, this);
    QBasItem->setObjectName(QStringLiteral("QBasItem"));
    QItemDet = new DataSet(db, this);
    QItemDet->setObjectName(QStringLiteral("QItemDet"));
    QReportFile = new DataSet(db, this);
    // Naming the update table and its fID key lets the append/post in newTemplate write a new
    // admReportFile row.
    QReportFile->setUpdateTable(QStringLiteral("admReportFile"), {QStringLiteral("fID")});
    PRExecute1 = new report::TPRExecute(this);

    kvTree = new TkvDBTreeView(this);
    kvTree->setObjectName(QStringLiteral("kvTree"));
    kvTree->DataSource = QBasItem;
    kvTree->DataName = QStringLiteral("BasItemType");
    grdItem = new DBGrid(this);
    grdItem->setObjectName(QStringLiteral("grdItem"));
    grdDet = new DBGrid(this);
    grdDet->setObjectName(QStringLiteral("grdDet"));
    // The default period runs from 30 days before today up to today.
    dtpBeg = new QDateEdit(QDate::currentDate().addDays(-30), this);
    dtpEnd = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* d : {dtpBeg, dtpEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    btnUpdate = new QPushButton(QStringLiteral("更新库存"), this);
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnNewTemplate = new QPushButton(QStringLiteral("新增模板"), this);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("期间"), this));
    bar->addWidget(dtpBeg);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(dtpEnd);
    bar->addStretch();
    bar->addWidget(btnUpdate);
    bar->addWidget(btnPrint);
    bar->addWidget(btnNewTemplate);
    bar->addWidget(btnOk);
    bar->addWidget(btnCancel);
    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(kvTree);
    left->addWidget(grdItem);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(grdDet);
    split->setStretchFactor(1, 2);
    split->setSizes({400, 500});
    auto* box = new QVBoxLayout(this);
    box->addLayout(bar);
    box->addWidget(split, 1);
    resize(900, 560);

    // Wraps a handler so that database and data-set errors become a tip instead of leaving the Qt
    // slot, and any other exception still propagates.
    const auto guarded = [this](auto fn) {
        return [this, fn] {
            try {
                fn();
            } catch (const DbError& e) {
                ShowTip(e.message());
            } catch (const DataSetError& e) {
                ShowTip(e.message());
            }
        };
    };
    connect(btnUpdate, &QPushButton::clicked, this, guarded([this] { updateStock(); }));
    connect(btnPrint, &QPushButton::clicked, this, guarded([this] { print(false); }));
    // The designer opens only when a template was just stored; if one already exists, newTemplate
    // returns false and the click does nothing.
    connect(btnNewTemplate, &QPushButton::clicked, this, guarded([this] {
                if (newTemplate())
                    PRExecute1->Design();
            }));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel only hides the dialog, so the dialog and its data sets stay alive for the next show.
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::hide);
    // A context menu on the movement grid's view offers the print preview, popped up at the cursor
    // mapped from viewport coordinates.
    auto* menu = new QMenu(grdDet);
    QAction* preview = menu->addAction(QStringLiteral("打印预览"));
    connect(preview, &QAction::triggered, this, guarded([this] { print(true); }));
    grdDet->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdDet->view(), &QWidget::customContextMenuRequested, this,
            [menu, this](const QPoint& p) { menu->popup(grdDet->view()->viewport()->mapToGlobal(p)); });
    // Changing either date reruns the movement procedure for the current row.
    connect(dtpBeg, &QDateEdit::dateChanged, this, guarded([this] { showMovements(); }));
    connect(dtpEnd, &QDateEdit::dateChanged, this, guarded([this] { showMovements(); }));

    // The placeholder type 0 is replaced by listType before any open.
    QBasItem->setSql(kItemsSql, {0});
    // Every move in the item list refreshes the movements; only DbError is caught here.
    QBasItem->afterScroll = [this](DataSet&) {
        try {
            showMovements();
        } catch (const DbError& e) {
            ShowTip(e.message());
        }
    };
    // The three placeholders are user, item and store, filled by showMovements.
    QItemDet->setSql(QStringLiteral("select * from TempItemStoreIO where fUserID = ? and fItemID = ? and "
                                    "fStoreID = ? order by fSeq"),
                     {0, 0, 0});
    // The tree and the template list are loaded only if the connection is already open when the
    // dialog is built.
    if (db.isOpen()) {
        kvTree->BuildTree();
        QReportFile->setSql(QStringLiteral("select * from admReportFile where fForm = ?"), {kForm});
        QReportFile->open();
    }
    // An empty node value lists nothing, and a numeric id relists the items of that type.
    connect(kvTree, &TkvDBTreeView::OnChange, this, guarded([this] {
                const QString id = kvTree->GetNodeValue();
                if (!id.isEmpty())
                    listType(id.toInt());
            }));
}

// The grids go before the data sets they show.
TfrmSearchItem::~TfrmSearchItem()
{
    grdItem->setDataSet(nullptr);
    grdDet->setDataSet(nullptr);
}

// Runs on every show, so each showing reloads the list and movements.
void TfrmSearchItem::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    try {
        Database& db = QBasItem->database();
        int type = 0;
        // With LocateItemID set, the list starts at that item's type; an unknown id yields a null
        // scalar, which converts to 0.
        if (!LocateItemID.trimmed().isEmpty())
            type = db.scalar(QStringLiteral("select fTypeID from BasItem where fID = ?"),
                             {LocateItemID.trimmed().toInt()})
                       .toInt();
        // Falls back to the first live type by code when there is no id or no type was found.
        if (type == 0)
            type = db.scalar(QStringLiteral(
                                 "select fID from BasItemType where fFlag <> 'X' order by fCode limit 1"))
                       .toInt();
        // The list is opened before the tree node is selected and the item is located, so the
        // locate moves within the right type and its scroll refreshes the movements.
        listType(type);
        kvTree->selectNode(QString::number(type));
        if (!LocateItemID.trimmed().isEmpty())
            QBasItem->locate(QStringLiteral("fID"), LocateItemID.trimmed().toInt());
    } catch (const DbError& err) {
        ShowTip(err.message());
    }
}

void TfrmSearchItem::listType(int typeId)
{
    // Remembered so updateStock can relist the same type.
    m_typeId = typeId;
    // Close, set the parameter, then reopen, so the query runs again with the new type.
    QBasItem->close();
    QBasItem->setParams({typeId});
    QBasItem->open();
    // The stock comes right after the item, so it shows without scrolling.
    const std::pair<const char*, const char*> shown[] = {{"fCode", "编号"},  {"fName", "名称"},
                                                         {"fQty", "库存"},   {"fUnit", "单位"},
                                                         {"fStore", "仓库"}, {"fSpec", "型号规格"}};
    // Hides all fields, then shows only the six in the order given.
    for (Field* f : QBasItem->fields())
        f->setVisible(false);
    QStringList columns;
    for (const auto& [name, label] : shown) {
        QBasItem->field(QString::fromLatin1(name)).setVisible(true).setDisplayLabel(QString::fromUtf8(label));
        columns << QString::fromLatin1(name);
    }
    // Binds the grid and sets its columns only on the first call; later calls reuse that binding.
    if (grdItem->dataSet() != QBasItem) {
        grdItem->setDataSet(QBasItem);
        grdItem->model()->setColumns(columns);
        grdItem->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    // Refreshes the movements for the newly opened list; with no items, item and store stay 0.
    showMovements();
}

void TfrmSearchItem::showMovements()
{
    const int user = session().gUserID;
    int item = 0, store = 0;
    // Item and store stay 0 when the list is closed or empty.
    if (QBasItem->isActive() && !QBasItem->isEmpty()) {
        item = QBasItem->value(QStringLiteral("fID")).toInt();
        store = QBasItem->value(QStringLiteral("fStoreID2")).toInt();
    }
    // The procedure runs only for a real item and store; otherwise the detail query still reopens,
    // with zero ids. Dates are passed as yyyyMMdd strings.
    if (item > 0 && store > 0)
        accountdb::callProcedure(
            QBasItem->database(), QStringLiteral("RptItemStoreIO"),
            {{QStringLiteral("@ItemID"), item},
             {QStringLiteral("@StoreID"), store},
             {QStringLiteral("@BegDate"), dtpBeg->date().toString(QStringLiteral("yyyyMMdd"))},
             {QStringLiteral("@EndDate"), dtpEnd->date().toString(QStringLiteral("yyyyMMdd"))},
             {QStringLiteral("@UserID"), user}});
    // Reopened after the procedure, so it reads the rows that the procedure just wrote for this
    // user.
    QItemDet->close();
    QItemDet->setParams({user, item, store});
    QItemDet->open();
    if (grdDet->dataSet() != QItemDet) {
        grdDet->setDataSet(QItemDet);
        grdDet->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    // Field visibility and captions are reapplied after every open, since reopening the query
    // resets its fields.
    for (Field* f : QItemDet->fields())
        f->setVisible(false);
    for (const DetColumn& c : kDetColumns)
        QItemDet->field(QString::fromLatin1(c.field))
            .setVisible(true)
            .setDisplayLabel(QString::fromUtf8(c.title));
    // Footers total the in and out quantity columns.
    grdDet->setFooter(QStringLiteral("fQtyIn"), DataSetModel::Sum);
    grdDet->setFooter(QStringLiteral("fQtyOut"), DataSetModel::Sum);
    // Moves to the last movement, where the running balance ends.
    QItemDet->last();
}

void TfrmSearchItem::updateStock()
{
    // Runs SppStorage with no parameters before relisting, so the list shows the recomputed stock.
    accountdb::callProcedure(QBasItem->database(), QStringLiteral("SppStorage"), {});
    // Keeps the current item's fID so the cursor can return to it after the list reloads.
    const QVariant current =
        QBasItem->isActive() && !QBasItem->isEmpty() ? QBasItem->value(QStringLiteral("fID")) : QVariant();
    listType(m_typeId);
    // The locate runs only when a row was current before the reload.
    if (current.isValid())
        QBasItem->locate(QStringLiteral("fID"), current);
}

bool TfrmSearchItem::newTemplate()
{
    // Reopens the query so the check sees templates stored since the dialog was built.
    QReportFile->close();
    QReportFile->open();
    if (!QReportFile->isEmpty())
        return false;
    using namespace report;
    TPRClass model;
    const int columns = int(std::size(kDetColumns));
    model.NewTable(columns, 7);
    const auto font = [&](int points, bool bold) {
        LogFont f = LogFont::defaultFont();
        f.setFaceName(QStringLiteral("宋体"));
        // Converts points to logical pixels, negative as a character height; e.g. at 96 pixels per
        // inch, 22 points gives -(29.33+0.5), truncated to -29.
        f.lfHeight = -qint32(points * kLogPixels / 72.0 + 0.5);
        // 700 is the bold weight and 400 the normal weight.
        f.lfWeight = bold ? 700 : 400;
        return f;
    };
    // Merges one line across every column, centres it and sets its font and text.
    const auto wholeLine = [&](int line, const QString& text, int points, bool bold) {
        model.ClearSelection();
        model.SelectRange(line, 0, columns - 1, line);
        model.MergeCells();
        model.ClearSelection();
        model.SelectCell(line, 0);
        model.SetAlignment(1, 1);
        model.SetCellFont(font(points, bold));
        model.SetCellText(line, 0, text);
        model.ClearSelection();
    };
    // The company name from admCompany heads the report.
    wholeLine(0, GetSqlValue(QStringLiteral("select fCompanyName from admCompany")), 22, false);
    wholeLine(1, QStringLiteral("单品进出明细"), 18, true);
    // The `con text stands for the variable con, which print sets to the begin-to-end period.
    wholeLine(2, QStringLiteral("`con"), 14, false);
    model.SetLineHeight(3, 30);
    model.SetLineHeight(4, 28);
    for (int c = 0; c < columns; ++c) {
        model.SetCellText(3, c, QString::fromUtf8(kDetColumns[c].title));
        // The 细表. prefix binds each cell to the column of the detail source that print binds under
        // that name.
        model.SetCellText(4, c, QStringLiteral("细表.") + QString::fromLatin1(kDetColumns[c].field));
        if (kDetColumns[c].number)
            model.SetCellText(5, c, QStringLiteral("列累计(%1)").arg(c + 1));
    }
    // The footer line has a page counter in the first column and the print date-time in the last.
    model.SetCellText(6, 0, QStringLiteral("第?/N页"));
    model.SetCellText(6, columns - 1, QStringLiteral("日期时间()"));
    model.RecalcLayout();
    // The saved template goes into a new admReportFile row under this form's key and is also
    // loaded into the executor for Design.
    const QByteArray blob = model.SaveToBlob();
    QReportFile->append();
    QReportFile->setValue(QStringLiteral("fForm"), kForm);
    QReportFile->setValue(QStringLiteral("fDescription"), QStringLiteral("."));
    QReportFile->setValue(QStringLiteral("fRptModule"), blob);
    QReportFile->post();
    PRExecute1->setReportField(blob);
    return true;
}

void TfrmSearchItem::print(bool preview)
{
    // Reopened so a template stored in the meantime is found; the current (first) row's template
    // is used.
    QReportFile->close();
    QReportFile->open();
    if (QReportFile->isEmpty()) {
        ShowTip(QStringLiteral("没有打印模板，请先新增模板"));
        return;
    }
    // Stops quietly when the executor rejects the stored template.
    if (!PRExecute1->setReportField(QReportFile->value(QStringLiteral("fRptModule")).toByteArray()))
        return;
    // The two sources wrap the item list and the movement rows as the report's master and detail
    // tables.
    m_master = std::make_unique<report::DataSetSource>(*QBasItem);
    m_detail = std::make_unique<report::DataSetSource>(*QItemDet);
    // On every exit, exceptions from Preview or Print included, the guard clears the bindings
    // before freeing the sources, so the executor keeps no pointer to a freed source.
    const auto restore = qScopeGuard([this] {
        PRExecute1->clearBindings();
        m_master.reset();
        m_detail.reset();
    });
    PRExecute1->clearBindings();
    PRExecute1->bind(QStringLiteral("主表"), m_master.get());
    PRExecute1->bind(QStringLiteral("细表"), m_detail.get());
    // Sets con to the period as begin 至 end, in yyyy-MM-dd form, for the template's third line.
    PRExecute1->SetVariable(QStringLiteral("con"), dtpBeg->date().toString(QStringLiteral("yyyy-MM-dd")) +
                                                       QStringLiteral("至") +
                                                       dtpEnd->date().toString(QStringLiteral("yyyy-MM-dd")));
    if (preview)
        PRExecute1->Preview();
    else
        PRExecute1->Print();
}

} // namespace sp
