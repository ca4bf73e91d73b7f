/*
 * An item picker for bill editors. Every edit of the code, name or spec box, a type choice or
 * Search reruns a query built by items::pickerSql from those criteria and a row count. The row
 * count starts at one page and grows by a page each time the grid is scrolled to its bottom while
 * more may exist. The user selects one or more rows; pick runs the dialog modally and turns the
 * selected rows into PickedItem values. The window's close button is ignored, so only OK, Cancel,
 * Escape or a double-click end a pick.
 */
#include "basedata/SelectItem.h"

#include "basedata/ItemOps.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

namespace sp {
namespace {
// A static registrar ties the class name string TfrmSelectItem to this picker.
const FormRegistrar<TfrmSelectItem> kReg(QStringLiteral("TfrmSelectItem"));
}

TfrmSelectItem::TfrmSelectItem(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectItem"));
    setWindowTitle(QStringLiteral("货品"));
    setAutoFillBackground(true);
    cbxType = new QComboBox(this);
    cbxType->setObjectName(QStringLiteral("cbxType"));
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtSpec = new QLineEdit(this);
    edtSpec->setObjectName(QStringLiteral("edtSpec"));
    btnSearch = new QPushButton(QStringLiteral("检索(&F)"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnClear = new QPushButton(QStringLiteral("清空(&C)"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnMaintain = new QPushButton(QStringLiteral("维护(&E)"), this);
    btnMaintain->setObjectName(QStringLiteral("btnMaintain"));
    // The maintenance button is hidden; if shown, it opens the item form modally and then searches
    // again.
    btnMaintain->hide();
    lblHint = new QLabel(QStringLiteral("多选请Ctl+点击鼠标或拖拽鼠标"), this);
    QItem = new DataSet(dm().adoERP, this);
    QItem->setObjectName(QStringLiteral("QItem"));
    grdItem = new DBGrid(this);
    grdItem->setObjectName(QStringLiteral("grdItem"));
    grdItem->setMultiSelect(true);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("分类"), this), 0, 0);
    top->addWidget(cbxType, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("编号"), this), 0, 2);
    top->addWidget(edtCode, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("名称"), this), 1, 0);
    top->addWidget(edtName, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("规格"), this), 1, 2);
    top->addWidget(edtSpec, 1, 3);
    top->addWidget(btnSearch, 0, 4);
    top->addWidget(btnClear, 1, 4);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblHint);
    bottom->addStretch();
    bottom->addWidget(btnMaintain);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    auto* box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(grdItem, 1);
    box->addLayout(bottom);
    resize(575, 420);

    connect(btnSearch, &QPushButton::clicked, this, &TfrmSelectItem::search);
    // Each keystroke in a criterion box reruns the query.
    connect(edtCode, &QLineEdit::textChanged, this, &TfrmSelectItem::search);
    connect(edtName, &QLineEdit::textChanged, this, &TfrmSelectItem::search);
    connect(edtSpec, &QLineEdit::textChanged, this, &TfrmSelectItem::search);
    connect(cbxType, &QComboBox::activated, this, &TfrmSelectItem::search);
    connect(btnClear, &QPushButton::clicked, this, &TfrmSelectItem::clearSearch);
    connect(btnOk, &QPushButton::clicked, this, &TfrmSelectItem::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grdItem->view(), &QTableView::doubleClicked, this, &TfrmSelectItem::okClicked);
    connect(btnMaintain, &QPushButton::clicked, this, [this] {
        ShowModalFormOf(QStringLiteral("TfrmBasItem"), this);
        search();
    });
    // Reaching the bottom of the scroll range reads the next page, but only while the last query
    // filled its page.
    connect(grdItem->view()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (m_more && v == grdItem->view()->verticalScrollBar()->maximum())
            readMore();
    });
    fillTypes();
}

// The grid goes before the data set it shows.
TfrmSelectItem::~TfrmSelectItem()
{
    grdItem->setDataSet(nullptr);
}

void TfrmSelectItem::fillTypes()
{
    // The first entry is blank with id 0, and runQuery passes that 0 as the type filter.
    cbxType->clear();
    cbxType->addItem(QString(), 0);
    if (!QItem->database().isOpen())
        return;
    // Sub-types indented under their parents; parents can be chosen too.
    const auto rows = QItem->database().rows(QStringLiteral(
        "select fID, fParentID, fCode, fName from BasItemType where fFlag <> 'X' order by fCode"));
    QHash<int, int> depth;
    for (const QVariantList& r : rows) {
        // A row's depth is its parent's depth plus one, or 0 with no parent; e.g. a type whose
        // parent has depth 0 gets depth 1 and a two-space indent. A parent not yet listed counts
        // as depth 0.
        const int d = r.value(1).toInt() == 0 ? 0 : depth.value(r.value(1).toInt(), 0) + 1;
        depth.insert(r.value(0).toInt(), d);
        cbxType->addItem(QString(d * 2, QLatin1Char(' ')) + r.value(2).toString() + QLatin1Char(' ') +
                             r.value(3).toString(),
                         r.value(0));
    }
}

void TfrmSelectItem::setSearchText(const QString& code, const QString& name, const QString& spec)
{
    // Blocking the three boxes' signals stops each setText from starting its own query, so only
    // the search below runs.
    const QSignalBlocker b1(edtCode), b2(edtName), b3(edtSpec);
    edtCode->setText(code);
    edtName->setText(name);
    edtSpec->setText(spec);
    search();
}

void TfrmSelectItem::search()
{
    // A new search starts over at one page.
    m_rows = kPageRows;
    runQuery(m_rows);
}

void TfrmSelectItem::readMore()
{
    if (!m_more)
        return;
    // The current row and scroll position are kept because reopening the data set with a larger
    // page resets both.
    const int row = QItem->currentRow();
    const int scroll = grdItem->view()->verticalScrollBar()->value();
    m_rows += kPageRows;
    runQuery(m_rows);
    // Restores the row only if it still exists in the new result.
    if (row >= 0 && row < QItem->recordCount())
        QItem->moveTo(row);
    grdItem->view()->verticalScrollBar()->setValue(scroll);
}

void TfrmSelectItem::runQuery(int rows)
{
    items::PickerFilter f;
    f.typeId = cbxType->currentData().toInt();
    f.code = edtCode->text();
    f.name = edtName->text();
    f.spec = edtSpec->text();
    QVariantList params;
    const QString sql = items::pickerSql(QItem->database().backend(), f, params, rows, 0);
    try {
        QItem->close();
        QItem->setSql(sql, params);
        QItem->open();
    } catch (const DbError& e) {
        ShowTip(e.message());
        return;
    }
    // Pages count items; an item may come with several stock rows.
    QSet<qint64> shownItems;
    // Counts distinct fID values, since one item can span several stock rows.
    for (int r = 0; r < QItem->recordCount(); ++r)
        shownItems.insert(QItem->valueAt(r, QStringLiteral("fID")).toLongLong());
    // A full page of distinct items means more may exist; e.g. a 200-row page with 200 distinct
    // items spread over 230 rows sets m_more.
    m_more = shownItems.size() >= rows;
    const std::pair<const char*, const char*> shown[] = {
        {"fCode", "编号"},    {"fName", "名称"}, {"fSpec", "型号规格"}, {"fStore", "仓库"},
        {"fBatchNo", "批号"}, {"fQty", "库存"},  {"fUnit", "单位"},     {"fNotes", "备注"}};
    for (Field* fld : QItem->fields())
        fld->setVisible(false);
    QStringList columns;
    for (const auto& [name, label] : shown) {
        QItem->field(QString::fromLatin1(name)).setVisible(true).setDisplayLabel(QString::fromUtf8(label));
        columns << QString::fromLatin1(name);
    }
    // The batch column follows the system parameter; its title is the parameter's name.
    const QString batch = GetSqlValue(QStringLiteral("select fValue from admParam where fCode = 'BatchNo'"));
    // The batch column shows for any parameter value other than 否, an empty or missing value
    // included.
    const bool showBatch = batch != QStringLiteral("否");
    Field& fb = QItem->field(QStringLiteral("fBatchNo")).setVisible(showBatch);
    if (showBatch) {
        const QString title =
            GetSqlValue(QStringLiteral("select fName from admParam where fCode = 'BatchNo'"));
        if (!title.isEmpty())
            fb.setDisplayLabel(title);
    }
    // The grid takes its columns when it first meets the data set: only
    // then are the captions and hidden keys known, so the first view shows
    // the captions, not the field names.
    if (grdItem->dataSet() != QItem) {
        grdItem->setDataSet(QItem);
        grdItem->model()->setColumns(columns);
        grdItem->model()->setReadOnly(true);
    }
    // The dialog narrows by 70 pixels when the batch column is hidden.
    setFixedWidth(showBatch ? 575 : 505);
}

void TfrmSelectItem::clearSearch()
{
    {
        const QSignalBlocker b1(edtCode), b2(edtName), b3(edtSpec);
        edtCode->clear();
        edtName->clear();
        edtSpec->clear();
    }
    // Reloading the types also resets the type box to its blank entry.
    fillTypes();
    // Closing the data set makes the next show search again, and clearing m_more stops scrolling
    // from reading pages.
    QItem->close();
    m_more = false;
}

// An inactive data set yields an empty list. Selected rows outside the record range are skipped,
// and each kept row is copied field by field.
QList<PickedItem> TfrmSelectItem::selectedItems() const
{
    QList<PickedItem> out;
    if (!QItem->isActive())
        return out;
    for (int r : grdItem->selectedRows()) {
        if (r < 0 || r >= QItem->recordCount())
            continue;
        const auto v = [&](const char* name) { return QItem->valueAt(r, QString::fromLatin1(name)); };
        PickedItem p;
        p.fID = v("fID").toInt();
        p.fCode = v("fCode").toString();
        p.fName = v("fName").toString();
        p.fSpec = v("fSpec").toString();
        p.fStore = v("fStore").toString();
        p.fStoreID = v("fStoreID").toInt();
        p.fBatchNo = v("fBatchNo").toString();
        p.fUnitID = v("fUnitID").toInt();
        p.fUnit = v("fUnit").toString();
        p.fQty = v("fQty").toDouble();
        p.fNotes = v("fNotes").toString();
        out << p;
    }
    return out;
}

void TfrmSelectItem::okClicked()
{
    // Accepting needs an open, non-empty list with at least one selected row.
    if (!QItem->isActive() || QItem->isEmpty() || grdItem->selectedRows().isEmpty()) {
        ShowTip(QStringLiteral("请选择一行或多行"));
        return;
    }
    accept();
}

// The picker is reparented as a dialog window to a caller other than its current parent. The call
// returns false on cancel or when the accepted selection gave no items.
bool TfrmSelectItem::pick(QWidget* parent, QList<PickedItem>& rows)
{
    if (parent && parentWidget() != parent)
        setParent(parent, Qt::Dialog);
    if (exec() != QDialog::Accepted)
        return false;
    rows = selectedItems();
    return !rows.isEmpty();
}

void TfrmSelectItem::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Searches only on the first show or after clearSearch, so earlier results and criteria stay
    // between picks.
    if (!QItem->isActive())
        search();
    edtName->setFocus();
}

void TfrmSelectItem::done(int r)
{
    // The flag is raised only while done runs, so a close event that arrives during done is
    // accepted and any other is ignored.
    m_closing = true;
    QDialog::done(r);
    m_closing = false;
}

void TfrmSelectItem::closeEvent(QCloseEvent* e)
{
    // Only the buttons (and Escape, as Cancel) end the choice.
    if (m_closing)
        QDialog::closeEvent(e);
    else
        e->ignore();
}

} // namespace sp
