// The line grid of the bill editor: adding and changing lines, the item
// picker, the stock information line, re-sorting, which columns a user sees
// and the user's own column layout.
#include "framework/BaseList.h"
#include "framework/BillBase.h"
#include "framework/FormLayout.h"
#include "framework/PriceColumns.h"
#include "framework/SetBillColumn.h"
#include "framework/TradeHelpers.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QTableView>

namespace sp {
namespace {

// The tip comes when the line numbered 30 is created. NextSeq starts at 1 and is raised after each
// new line, so it reaches 31 just as that line gets fSeq 30.
constexpr int kManyLines = 30;
// Items under this top-level item type carry batch numbers picked from a list.
constexpr qint64 kBatchItemRootType = 134;

// Reads one admParam value by its code, with the code passed as a bound value. The callers below
// compare the result with "是" to switch a column group on.
QString adminParam(const char* code)
{
    return GetSqlValue(QStringLiteral("select fValue from admParam where fCode = ?"),
                       {QString::fromLatin1(code)});
}

} // namespace

// --- adding lines -----------------------------------------------------------------------------

void TfrmBillBase::QDetailNewRecord()
{
    // A header that has not been saved has no fID yet, so its new lines carry 0 until the save
    // sends them.
    const QVariant id = QMaster->value(QStringLiteral("fID"));
    QDetail->setValue(QStringLiteral("fID"), id.isNull() ? QVariant(qint64(0)) : id);
    // The line takes the window's next sequence number, and the counter moves on even if the line
    // is later cancelled.
    QDetail->setValue(QStringLiteral("fSeq"), NextSeq);
    ++NextSeq;
    // A line typed by the user is kept; an import marks its offers itself.
    if (detailHas(QStringLiteral("fSel")))
        QDetail->setValue(QStringLiteral("fSel"), 1);
    // The test is an exact equality, so the tip shows only at the moment the count crosses 30. A
    // jump of NextSeq past 31 (addCandidateLines can raise it) skips the tip. m_manyLinesHinted
    // keeps it to one tip, and ImportMode keeps it quiet during imports.
    if (NextSeq == kManyLines + 1 && !ImportMode && !m_manyLinesHinted) {
        m_manyLinesHinted = true;
        ShowTip(QStringLiteral("明细数据较多,建议保存后继续输入"));
    }
}

// Returning false refuses the edit without a message. Lines can change only while the header is
// being edited and the bill is not confirmed.
bool TfrmBillBase::QDetailBeforeEdit()
{
    // A confirmed bill's lines stay as they are, without a word.
    return !confirmed() && editing();
}

// Returning false refuses the post of the current line, and each refusal first tells the user why.
// A column missing from the line table, or one that is not a data field, skips its rule.
bool TfrmBillBase::QDetailBeforePost()
{
    // A candidate is not saved: the line rules apply once the user keeps it.
    if (Field* sel = QDetail->findField(QStringLiteral("fSel"));
        sel && sel->isData() && !sel->isNull() && sel->asInteger() == 0)
        return true;
    // A store that is null or 0 counts as empty.
    if (Field* store = QDetail->findField(QStringLiteral("fStoreID"));
        store && store->isData() && (store->isNull() || store->asInteger() == 0)) {
        ShowTip(QStringLiteral("仓库不能为空！"));
        return false;
    }
    // A negative unit price is refused, while a price of 0 passes.
    if (Field* pre = QDetail->findField(QStringLiteral("fPrePrice"));
        pre && pre->isData() && pre->asFloat() < 0) {
        ShowTip(QStringLiteral("单价不能小于０"));
        return false;
    }
    return true;
}

// A bill without a header row cannot take lines. An unedited or confirmed bill ignores the action
// without a word.
void TfrmBillBase::acAddLineExecute()
{
    if (!QMaster->isActive() || QMaster->isEmpty()) {
        ShowTip(QStringLiteral("请先保存单据"));
        return;
    }
    if (!editing() || confirmed())
        return;
    QDetail->append();
}

// Same checks as adding a line. The new line is inserted at the current position instead of at the
// end.
void TfrmBillBase::pmInsertClick()
{
    if (!QMaster->isActive() || QMaster->isEmpty()) {
        ShowTip(QStringLiteral("请先保存单据"));
        return;
    }
    if (!editing() || confirmed())
        return;
    QDetail->insert();
}

// A line still being inserted has never been posted, so cancelling it is enough. The amount is
// recalculated because the cancelled values may already have counted in it. A posted line is
// removed instead.
void TfrmBillBase::acDelLineExecute()
{
    if (!editing() || confirmed() || !QDetail->isActive() || QDetail->isEmpty())
        return;
    if (QDetail->state() == DataSet::Insert) {
        QDetail->cancel();
        CalcAmount();
        return;
    }
    QDetail->remove();
}

// --- candidate lines -------------------------------------------------------------------------

bool TfrmBillBase::isCandidate(int row) const
{
    // A line table without fSel has no candidates, and a row outside 0 to recordCount−1 is never a
    // candidate.
    if (!detailHas(QStringLiteral("fSel")) || row < 0 || row >= QDetail->recordCount())
        return false;
    const QVariant sel = QDetail->valueAt(row, QStringLiteral("fSel"));
    // A line stored before the column had its default reads as null: kept.
    return !sel.isNull() && sel.toInt() == 0;
}

// Collects one value per kept line in row order. For example, lines with fSel 1, 0 and null give
// the values of rows 0 and 2.
QList<QVariant> TfrmBillBase::keptValues(const QString& column) const
{
    QList<QVariant> out;
    for (int r = 0; r < QDetail->recordCount(); ++r)
        if (!isCandidate(r))
            out << QDetail->valueAt(r, column);
    return out;
}

// Does nothing when the bill is not being edited, is confirmed, or there are no lines to add. A
// line table without fSel throws instead, since candidates could not be told apart. A pending line
// edit is posted first, and if that post is refused nothing is added.
void TfrmBillBase::addCandidateLines(const QList<QVariantMap>& lines)
{
    if (!editing() || confirmed() || lines.isEmpty())
        return;
    if (!detailHas(QStringLiteral("fSel")))
        throw BillError(BillError::Invalid, QStringLiteral("本单据的明细没有选择栏,不能导入候选行"));
    if (QDetail->isEditing() && !QDetail->tryPost())
        return;
    // Numbered after the last line the window holds, kept or not, so that
    // keeping a candidate never clashes with a line of the bill.
    int maxSeq = 0;
    // Scans every line held, candidates included. For example, lines with fSeq 3 and 7 and NextSeq
    // 5 give NextSeq 8, so the first candidate gets 8.
    for (int r = 0; r < QDetail->recordCount(); ++r)
        maxSeq = qMax(maxSeq, int(QDetail->valueAt(r, QStringLiteral("fSeq")).toLongLong()));
    NextSeq = qMax(NextSeq, maxSeq + 1);
    const bool wasImporting = ImportMode;
    // The scope guard puts ImportMode back even when an append or post throws midway.
    ImportMode = true; // an import brings many lines at once: no hint about them
    const auto restore = qScopeGuard([this, wasImporting] { ImportMode = wasImporting; });
    for (const QVariantMap& line : lines) {
        QDetail->append();
        for (auto it = line.cbegin(); it != line.cend(); ++it) {
            const QString& col = it.key();
            // The window's own keys are skipped whatever their case, so fID, fSeq and fSel come
            // from the window. Columns the line table does not have are dropped silently.
            if (col.compare(QStringLiteral("fID"), Qt::CaseInsensitive) == 0 ||
                col.compare(QStringLiteral("fSeq"), Qt::CaseInsensitive) == 0 ||
                col.compare(QStringLiteral("fSel"), Qt::CaseInsensitive) == 0 || !detailHas(col))
                continue;
            QDetail->setValue(col, it.value());
        }
        // fSel is set to 0 after the copied values, so the line is a candidate whatever the
        // offered data said.
        QDetail->setValue(QStringLiteral("fSel"), 0);
        QDetail->post();
    }
    // The amount is recalculated once after all candidates are posted, not per line.
    CalcAmount();
}

// --- picking items ----------------------------------------------------------------------------

void TfrmBillBase::addPickedItems(const QList<PickedItem>& rows)
{
    // Items created meanwhile get their names.
    for (DataSet* ds : {QUnit, QStore, QBasItem})
        if (ds->isActive())
            ds->refresh();
    // The lookup fields of the lines are rebuilt from the refreshed lists, so names of items
    // created in the picker resolve.
    QDetail->refreshLookups();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PickedItem& r = rows.at(i);
        // The blank line the user stands on takes the first item.
        const bool blank = i == 0 && QDetail->state() == DataSet::Insert &&
                           QDetail->value(QStringLiteral("fItemID")).isNull();
        if (!blank)
            QDetail->append();
        QDetail->setValue(QStringLiteral("fItemID"), r.fID);
        // A store of 0 means the picker chose none, so the line keeps its default. Line tables
        // with fOutStoreID also take the picked quantity, but only when a store was picked.
        if (r.fStoreID != 0 && detailHas(QStringLiteral("fStoreID")))
            QDetail->setValue(QStringLiteral("fStoreID"), r.fStoreID);
        if (r.fStoreID != 0 && detailHas(QStringLiteral("fOutStoreID"))) {
            QDetail->setValue(QStringLiteral("fOutStoreID"), r.fStoreID);
            if (detailHas(QStringLiteral("fQty")))
                QDetail->setValue(QStringLiteral("fQty"), r.fQty);
        }
        // The batch number is written whenever the column exists, even when the picker left it
        // empty.
        if (detailHas(QStringLiteral("fBatchNo")))
            QDetail->setValue(QStringLiteral("fBatchNo"), r.fBatchNo);
        if (r.fUnitID != 0 && detailHas(QStringLiteral("fUnitID")))
            QDetail->setValue(QStringLiteral("fUnitID"), r.fUnitID);
        QDetail->post();
    }
}

// Acts only on the sCode, sName and sSpec columns. When browsing, code or name opens the item
// inquiry. When editing, code or name adds picked items as new lines. The spec column opens the
// picker with the current line's code, name and spec as search text and puts the first picked item
// on that line.
void TfrmBillBase::DBGrid1DblClick()
{
    Field* f = DBGrid1->currentField();
    if (!f || !QDetail->isActive())
        return;
    const QString name = f->name();
    const bool codeOrName = name.compare(QStringLiteral("sCode"), Qt::CaseInsensitive) == 0 ||
                            name.compare(QStringLiteral("sName"), Qt::CaseInsensitive) == 0;
    const bool spec = name.compare(QStringLiteral("sSpec"), Qt::CaseInsensitive) == 0;
    if (!codeOrName && !spec)
        return;
    if (codeOrName && !editing()) {
        // A browsed line: the item inquiry for its item.
        if (QDetail->isEmpty())
            return;
        // The inquiry form is looked up by class name in the form registry, so a program without
        // it gets a tip instead of a null window.
        if (!isFormClassRegistered(QStringLiteral("TfrmSearchItem"))) {
            ShowTip(QStringLiteral("货品查询窗口没有安装"));
            return;
        }
        // The inquiry is told its item directly: gOpenArg is also what the
        // navigation hands a window and is not read by the inquiry.
        QWidget* inquiry = createFormOfClass(QStringLiteral("TfrmSearchItem"), this);
        inquiry->setProperty("LocateItemID", QDetail->value(QStringLiteral("fItemID")).toString());
        // Only a dialog is shown, modally, and it is deleted once it closes.
        if (auto* dlg = qobject_cast<QDialog*>(inquiry)) {
            dlg->exec();
            delete dlg;
        }
        return;
    }
    ItemPicker* picker = itemPicker();
    if (!picker) {
        ShowTip(QStringLiteral("货品选择窗口没有安装"));
        return;
    }
    if (codeOrName) {
        if (confirmed())
            return;
        QList<PickedItem> rows;
        if (picker->pick(this, rows) && !rows.isEmpty())
            addPickedItems(rows);
        return;
    }
    // The specification column replaces the current line's item.
    QString code, itemName, itemSpec;
    if (!QDetail->isEmpty()) {
        code = QDetail->value(QStringLiteral("sCode")).toString();
        itemName = QDetail->value(QStringLiteral("sName")).toString();
        itemSpec = QDetail->value(QStringLiteral("sSpec")).toString();
    }
    picker->setSearchText(code, itemName, itemSpec);
    QList<PickedItem> rows;
    // The edit and confirm checks come after the picker closes, so nothing is written unless the
    // bill is still editable then. Only the first picked row is used.
    if (!picker->pick(this, rows) || rows.isEmpty() || !editing() || confirmed())
        return;
    // An empty line set gets a new line for the item. A browsed line is put into edit first.
    if (QDetail->isEmpty())
        QDetail->append();
    else if (QDetail->state() == DataSet::Browse)
        QDetail->edit();
    const PickedItem& r = rows.first();
    QDetail->setValue(QStringLiteral("fItemID"), r.fID);
    if (r.fStoreID != 0 && detailHas(QStringLiteral("fStoreID")))
        QDetail->setValue(QStringLiteral("fStoreID"), r.fStoreID);
    if (detailHas(QStringLiteral("fBatchNo")))
        QDetail->setValue(QStringLiteral("fBatchNo"), r.fBatchNo);
    QDetail->post();
}

// Fills the information line with the item code and its latest stock for the clicked line. A line
// without an item (0 or null) clears the line. The code stays empty when the item list is not
// open.
void TfrmBillBase::DBGrid1CellClick()
{
    if (!QDetail->isActive() || QDetail->isEmpty() || !QDetail->findField(QStringLiteral("fItemID")))
        return;
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    if (!item) {
        pnlInfo->clear();
        return;
    }
    const QString code =
        QBasItem->isActive()
            ? QBasItem->lookup(QStringLiteral("fID"), item, QStringLiteral("fCode")).toString()
            : QString();
    pnlInfo->setText(QStringLiteral(" 品号 ") + code + QStringLiteral(" 最新库存 ") + GetStorageText(item));
}

// Opens the batch list only on entering the fBatchNo column, and only when a batchPicker is set.
void TfrmBillBase::DBGrid1ColEnter()
{
    Field* f = DBGrid1->currentField();
    if (!f || f->name().compare(QStringLiteral("fBatchNo"), Qt::CaseInsensitive) != 0 || !batchPicker ||
        QDetail->isEmpty())
        return;
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    // An item missing from the item list reads as type 0 and gets no list. Otherwise the item's
    // top-level type must be kBatchItemRootType.
    const qint64 type = QBasItem->lookup(QStringLiteral("fID"), item, QStringLiteral("fTypeID")).toLongLong();
    if (!type || GetRootTypeID(type) != kBatchItemRootType)
        return;
    // The picker is asked before the edit checks. A cancelled pick, or a bill that is no longer
    // editable, leaves the batch as it was.
    const std::optional<QString> batch = batchPicker(item);
    if (!batch || !editing() || confirmed())
        return;
    if (QDetail->state() == DataSet::Browse)
        QDetail->edit();
    QDetail->setValue(QStringLiteral("fBatchNo"), *batch);
}

// --- re-sorting -------------------------------------------------------------------------------

void TfrmBillBase::DBGrid1TitleClick(Field* field)
{
    // Only the sCode title re-sorts, and the work is done by the bill service on the saved bill,
    // not in the grid.
    if (!field || field->name().compare(QStringLiteral("sCode"), Qt::CaseInsensitive) != 0)
        return;
    if (!QMaster->isActive() || QMaster->isEmpty() || QDetail->isEmpty())
        return;
    if (confirmed()) {
        ShowTip(QStringLiteral("单据已经审核,不能再排序"));
        return;
    }
    // An edited bill is saved first, and a failed save stops the re-sort. A header still without
    // an id has nothing to re-sort.
    if (editing() && !acSaveExecute())
        return;
    const qint64 id = QMaster->value(QStringLiteral("fID")).toLongLong();
    if (!id)
        return;
    dm().adoTemp().finish(); // see releaseScratch in BillBase.cpp
    dm().QTemp().finish();
    // The service gets the header's fVersion read now, together with the kind and the user. The
    // window is then reopened on the same bill to show the new order.
    billservice::resortLines(dm().adoERP, kind(), id, QMaster->value(QStringLiteral("fVersion")).toLongLong(),
                             user());
    reopenAt(id);
}

// --- which columns a user sees ------------------------------------------------------------

void TfrmBillBase::applyColumnRules()
{
    // Sets which line columns, amount controls and header price edits this user sees, then applies
    // the grid order. The cost branch runs before PricesHidden is computed, so hidePriceControls
    // can still hide price columns the cost right has shown.
    const Session& s = session();
    auto show = [this](const char* name, bool on) {
        if (Field* f = QDetail->findField(QString::fromLatin1(name)))
            f->setVisible(on);
    };
    for (const char* editable : {"sName", "sUnit1"})
        if (Field* f = QDetail->findField(QString::fromLatin1(editable)))
            f->setReadOnly(false);
    if (CanSeeCost || s.gIsAdmin) {
        pnlAmount->setVisible(true);
        for (const char* n : {"fPrePrice", "fAmount", "fPriceCost"})
            show(n, true);
    } else {
        // Cost prices are never shown without the right.
        show("fPriceCost", false);
        // Without the cost right, bills whose table name starts with INV (any case) also lose the
        // amount panel.
        if (MasterTable.toUpper().startsWith(QStringLiteral("INV")))
            pnlAmount->setVisible(false);
    }
    PricesHidden = hidesPrices(QStringLiteral("frm") + BillName,
                               loadPriceRights(dm().adoERP, s.gUserCode, s.gIsAdmin), s.gIsAdmin);
    if (adminParam("IsDiscount") == QStringLiteral("是")) {
        show("cDiscPrice", true);
        show("fDiscount", true);
    }
    if (adminParam("MultiUnits") == QStringLiteral("是")) {
        show("sUnit2", true);
        show("fUnitQty", true);
    }
    // BatchNoMode "1" or "2" shows the batch column, with the caption stored under the BatchNo
    // parameter.
    if (BatchNoMode == QLatin1String("1") || BatchNoMode == QLatin1String("2")) {
        show("fBatchNo", true);
        if (Field* f = QDetail->findField(QStringLiteral("fBatchNo")))
            f->setDisplayLabel(
                GetSqlValue(QStringLiteral("select fName from admParam where fCode = 'BatchNo'")));
    }
    if (Field* f = QDetail->findField(QStringLiteral("fID")))
        f->setVisible(false);
    hidePriceControls();
    // The order is built only while m_gridOrder is empty, so a stored layout or an earlier call
    // keeps its order. For example, DefaultColumns {sName, fQty} with fields sCode, sName, sSpec,
    // fQty, fID give sName, fQty, sCode, sSpec, fID. Names take the field's own spelling, so a
    // name that differs only in case is not added twice.
    if (m_gridOrder.isEmpty()) {
        for (const QString& name : std::as_const(DefaultColumns))
            if (Field* f = QDetail->findField(name); f && !m_gridOrder.contains(f->name()))
                m_gridOrder << f->name();
        // Without an order of its own a bill still starts its lines with the
        // item, as every bill of the program does.
        if (DefaultColumns.isEmpty())
            for (const char* n : {"sCode", "sName", "sSpec"})
                if (Field* f = QDetail->findField(QString::fromLatin1(n)))
                    m_gridOrder << f->name();
        for (Field* f : QDetail->fields())
            if (!m_gridOrder.contains(f->name()))
                m_gridOrder << f->name();
    }
    // Numbers without a format of their own: amounts to the cent, so they
    // line up under each other, other numbers to the six places stock keeps.
    for (Field* f : QDetail->fields()) {
        // Only float columns without a format are changed. For example, fAmount 12.5 shows as
        // 12.50, and a quantity of 3 shows as 3.
        if (f->type() != FieldType::Float || !f->displayFormat().isEmpty())
            continue;
        f->setDisplayFormat(f->name().contains(QLatin1String("amount"), Qt::CaseInsensitive)
                                ? QStringLiteral("0.00")
                                : QStringLiteral("0.######"));
    }
    DBGrid1->model()->setColumns(m_gridOrder);
}

// True only when the user lacks the price right and the column is one of this kind's price
// columns.
bool TfrmBillBase::priceHidden(const QString& column) const
{
    return PricesHidden && isPriceColumn(BillName, column);
}

// The visibility a column had is recorded only the first time it is hidden. A later call would
// otherwise record the false it set itself, and the stored layout would lose the column.
void TfrmBillBase::hidePriceControls()
{
    if (!PricesHidden)
        return;
    for (Field* f : QDetail->fields()) {
        if (!isPriceColumn(BillName, f->name()))
            continue;
        if (!m_priceLocked.contains(f->name()))
            m_priceLocked.insert(f->name(), f->visible());
        f->setVisible(false);
    }
    pnlAmount->setVisible(false);
    dbtAmount->clear();
    // Header controls on amounts, with the label of their cell.
    for (DBEdit* e : pnlTop->findChildren<DBEdit*>()) {
        if (!isPriceColumn(BillName, e->fieldName()))
            continue;
        // A header edit placed in a labelled cell hides the whole cell, so its caption goes too.
        QWidget* cell = e->parentWidget();
        if (cell && cell->property(trade::kLabelledCell).toBool())
            cell->setVisible(false);
        e->setVisible(false);
    }
}

// --- the user's column layout -------------------------------------------------------------

namespace {
// Written as fCmpType on every stored layout row.
const QString kGridType = QStringLiteral("TDBGridEh");
}

// Reads the user's layout for this window from admSetting, one row per column property, with
// components named DBGrid1.<index>. The result replaces m_gridOrder.
void TfrmBillBase::applyStoredColumns()
{
    const QString form = QStringLiteral("frm") + BillName;
    const QList<QVariantList> rows = dm().adoERP.rows(
        QStringLiteral(
            "select fComponent, fProperty, fValue from admSetting where fForm = ? and fComponent like ?"),
        {form, QStringLiteral("DBGrid1.%")});
    if (rows.isEmpty())
        return;
    struct Col {
        QString caption, field;
        bool visible = true;
        bool hasField = false;
    };
    QMap<int, Col> cols;
    for (const QVariantList& r : rows) {
        bool ok = false;
        // mid(8) drops the "DBGrid1." prefix, so DBGrid1.12 gives index 12. A non-numeric index
        // skips the row.
        const int i = r.at(0).toString().mid(8).toInt(&ok);
        if (!ok)
            continue;
        const QString prop = r.at(1).toString();
        // cols is a QMap, so columns come out sorted by their stored index, and gaps in the
        // numbering do not matter.
        Col& c = cols[i];
        if (prop == QLatin1String("Caption"))
            c.caption = r.at(2).toString();
        else if (prop == QLatin1String("FieldName")) {
            c.field = r.at(2).toString();
            c.hasField = true;
        } else if (prop == QLatin1String("Visible"))
            c.visible = r.at(2).toString() == QLatin1String("1");
    }
    QStringList order;
    for (const Col& c : cols) {
        // Rows without a FieldName, fields the line table no longer has, and a second entry for
        // the same field are dropped.
        Field* f = c.hasField ? QDetail->findField(c.field) : nullptr;
        if (!f || order.contains(f->name()))
            continue; // a column the bill no longer has
        order << f->name();
        if (!c.caption.isEmpty())
            f->setDisplayLabel(c.caption);
        f->setVisible(c.visible);
    }
    // Columns added to the bill after the layout was stored keep their place at the end.
    for (Field* f : QDetail->fields())
        if (!order.contains(f->name()))
            order << f->name();
    m_gridOrder = order;
    DBGrid1->model()->setColumns(m_gridOrder);
}

void TfrmBillBase::pmSetClick()
{
    // LockedFields passes the price-locked columns to the dialog. Afterwards the price columns are
    // hidden again and the current columns are re-applied. ColumnLayoutAction "1" has the layout
    // stored at close.
    TfrmSetBillColumn dlg(this);
    dlg.TargetGrid = DBGrid1;
    dlg.LockedFields = m_priceLocked.keys();
    dlg.exec();
    hidePriceControls();
    DBGrid1->model()->setColumns(DBGrid1->model()->columns());
    ColumnLayoutAction = QStringLiteral("1");
}

// Only marks the layout. storeColumnLayout then deletes the stored rows, so the next opening falls
// back to the designed order.
void TfrmBillBase::pmRestoreClick()
{
    ColumnLayoutAction = QStringLiteral("2");
}

// Does nothing unless ColumnLayoutAction is "1" or "2". The old rows are always deleted, and only
// "1" writes new ones, inside the same transact call.
void TfrmBillBase::storeColumnLayout()
{
    if (ColumnLayoutAction != QLatin1String("1") && ColumnLayoutAction != QLatin1String("2"))
        return;
    const QString form = QStringLiteral("frm") + BillName;
    Database& db = dm().adoERP;
    try {
        db.transact([&] {
            db.exec(QStringLiteral("delete from admSetting where fForm = ? and fComponent like ?"),
                    {form, QStringLiteral("DBGrid1.%")});
            if (ColumnLayoutAction != QLatin1String("1"))
                return;
            // Each position gets four property rows, all sent in one insert. For example, 20
            // columns give 80 tuples and 400 bound values. A name with no field is skipped but
            // keeps its index, which leaves a gap that applyStoredColumns tolerates.
            const QStringList order = m_gridOrder.isEmpty() ? DBGrid1->model()->columns() : m_gridOrder;
            QVariantList params;
            QStringList tuples;
            for (int i = 0; i < order.size(); ++i) {
                Field* f = QDetail->findField(order.at(i));
                if (!f)
                    continue;
                const QString component = QStringLiteral("DBGrid1.%1").arg(i);
                // The layout is the window's, not the user's: a column hidden
                // for this user's price right keeps the place it had.
                const bool visible =
                    m_priceLocked.contains(f->name()) ? m_priceLocked.value(f->name()) : f->visible();
                // The caption is cut by cutToGbkBytes to 100.
                const QList<QPair<QString, QString>> props{
                    {QStringLiteral("Caption"), cutToGbkBytes(f->displayLabel(), 100)},
                    {QStringLiteral("FieldName"), f->name()},
                    {QStringLiteral("ReadOnly"), f->readOnly() ? QStringLiteral("1") : QStringLiteral("0")},
                    {QStringLiteral("Visible"), visible ? QStringLiteral("1") : QStringLiteral("0")}};
                for (const auto& p : props) {
                    tuples << QStringLiteral("(?, ?, ?, ?, ?)");
                    params << form << component << kGridType << p.first << p.second;
                }
            }
            if (!tuples.isEmpty())
                db.exec(
                    QStringLiteral(
                        "insert into admSetting (fForm, fComponent, fCmpType, fProperty, fValue) values ") +
                        tuples.join(QStringLiteral(", ")),
                    params);
        });
    } catch (const DbError& e) {
        // A database refusal becomes a tip, and the window closes on without a stored layout.
        ShowTip(QStringLiteral("明细栏目保存失败: ") + e.message());
    }
}

} // namespace sp
