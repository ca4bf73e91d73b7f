/*
 * Runs the purchase request window, which can draw its lines from a bill of materials. New bills
 * start with the BOM switch and finish flag at 0. When the switch is on, the header shows the
 * parent item and a batch size. btnBomClick, reached from the button or a double-click on the item
 * code, explodes the chosen parent into lines scaled by m_appliedBatch, and leaving the batch box
 * runs applyBatch to rescale the existing lines. m_appliedBatch, the batch the current quantities
 * stand for, is shared by these paths and reset by dsMasterStateChange on each entry into editing
 * and on each new record. That state handler also sets the finish action, the finish label and the
 * BOM controls.
 */
#include "purchase/PurPlan.h"

#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "framework/ImportBom.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "purchase/PurLineCalc.h"
#include "purchase/PurchaseOps.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace sp {
namespace {

const FormRegistrar<TfrmPurPlan> kRegistrar(QStringLiteral("TfrmPurPlan"));
// A QPointer turns null when the window is destroyed, so current() never returns a dangling
// window.
QPointer<TfrmPurPlan> g_current;

// Places the requested quantity is kept to.
constexpr int kQtyPlaces = 10;

// Event filter that runs a callback on each mouse double-click of the watched object.
class DoubleClicks : public QObject {
public:
    // Owned by its parent object and deleted along with it.
    DoubleClicks(QObject* parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonDblClick)
            m_fn();
        // The base filter returns false, so the double-click still reaches the widget.
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_fn;
};

} // namespace

TfrmPurPlan* TfrmPurPlan::current()
{
    // Null when no request window exists or the last one was destroyed.
    return g_current.data();
}

TfrmPurPlan::TfrmPurPlan(QWidget* parent) : TfrmBillBase(parent)
{
    setObjectName(QStringLiteral("frmPurPlan"));
    setWindowTitle(QStringLiteral("请购单"));
    BillName = QStringLiteral("PurPlan");
    MasterTable = QStringLiteral("PurPlanMas");
    MasterSql = QStringLiteral("select * from PurPlanMas");
    FormCreate();
    QDept = newLookup(this, QStringLiteral("QDept"),
                      QStringLiteral("select * from BasDept where fFlag<>'X' order by fCode"));
    // The parents of some bill of materials, for the import.
    QBomParent =
        newLookup(this, QStringLiteral("QBomParent"),
                  QStringLiteral("select i.fID, i.fCode, i.fName, i.fSpec, i.fBatchNo from BasItem i "
                                 "where i.fID in (select fParentID from BasBom) order by i.fCode"));
    // The finish action is shown for this bill; dsMasterStateChange decides when it is enabled.
    acFinish->setVisible(true);
    auto baseNew = QMaster->onNewRecord;
    // The base defaults run first; clearing m_appliedBatch keeps a new bill's BOM lines from being
    // scaled by the previous bill's batch.
    QMaster->onNewRecord = [this, baseNew](DataSet& ds) {
        baseNew(ds);
        ds.setValue(QStringLiteral("fIsbom"), 0);
        ds.setValue(QStringLiteral("fFinishFlag"), 0);
        m_appliedBatch = Decimal();
    };
    buildHeader();
    defineLines();
    trade::setOperatorCaption(this, QStringLiteral("申 购 人"));
    trade::wireOperatorCombo(this);
    g_current = this;
}

void TfrmPurPlan::buildHeader()
{
    // Code and name of the parent item, resolved from the master fItemID through QBasItem.
    QMaster->addLookupField(QStringLiteral("sBomCode"), {QStringLiteral("fItemID")}, QBasItem,
                            {QStringLiteral("fID")}, QStringLiteral("fCode"));
    QMaster->addLookupField(QStringLiteral("sBomName"), {QStringLiteral("fItemID")}, QBasItem,
                            {QStringLiteral("fID")}, QStringLiteral("fName"));
    auto* grid = new QGridLayout(pnlHeader);
    grid->setContentsMargins(0, 0, 0, 0);
    dblDept = new DBLookupCombo(pnlHeader);
    dblDept->setObjectName(QStringLiteral("dblDept"));
    dblDept->setEditOnly(true);
    QList<QPair<QVariant, QString>> depts;
    // The department list is filled once here and stays empty if QDept is not active.
    if (QDept->isActive())
        for (int r = 0; r < QDept->recordCount(); ++r)
            depts.append({QDept->valueAt(r, QStringLiteral("fID")),
                          QDept->valueAt(r, QStringLiteral("fName")).toString()});
    dblDept->setEntries(depts);
    dblDept->bind(dsMaster, QStringLiteral("fDeptID"));
    dbcIsbom = new DBCheckBox(QStringLiteral("调用物料清单(BOM)"), pnlHeader);
    dbcIsbom->setObjectName(QStringLiteral("dbcIsbom"));
    dbcIsbom->bind(dsMaster, QStringLiteral("fIsbom"));
    auto edit = [this](const char* name, const char* field) {
        auto* e = new DBEdit(pnlHeader);
        e->setObjectName(QString::fromLatin1(name));
        e->bind(dsMaster, QString::fromLatin1(field));
        return e;
    };
    dbeBomCode = edit("dbeBomCode", "sBomCode");
    dbeBomName = edit("dbeBomName", "sBomName");
    // Click focus keeps tabbing off the lookup-driven code and name boxes.
    dbeBomCode->setFocusPolicy(Qt::ClickFocus);
    dbeBomName->setFocusPolicy(Qt::ClickFocus);
    // A double-click on the parent code opens the same chooser as the ".." button.
    dbeBomCode->installEventFilter(new DoubleClicks(dbeBomCode, [this] { btnBomClick(); }));
    dbeQty = edit("dbeQty", "fQty");
    // Leaving the batch box or pressing Enter applies the batch to the lines.
    connect(dbeQty, &QLineEdit::editingFinished, this, [this] { dbeQtyExit(); });
    btnBom = new QPushButton(QStringLiteral(".."), pnlHeader);
    btnBom->setObjectName(QStringLiteral("btnBom"));
    btnBom->setFixedWidth(28);
    connect(btnBom, &QPushButton::clicked, this, [this] { btnBomClick(); });
    dbmRemarks = new DBMemo(pnlHeader);
    dbmRemarks->setObjectName(QStringLiteral("dbmRemarks"));
    dbmRemarks->setMaxLength(100);
    dbmRemarks->bind(dsMaster, QStringLiteral("fRemarks"));

    grid->addWidget(trade::labelled(QStringLiteral("申购部门"), dblDept, pnlHeader), 0, 0);
    grid->addWidget(dbcIsbom, 0, 1);
    auto* bom = new QWidget(pnlHeader);
    auto* bomRow = new QHBoxLayout(bom);
    bomRow->setContentsMargins(0, 0, 0, 0);
    lblBomItem = new QLabel(QStringLiteral("BOM货品"), bom);
    bomRow->addWidget(lblBomItem);
    bomRow->addWidget(dbeBomCode);
    bomRow->addWidget(btnBom);
    bomRow->addWidget(dbeBomName, 1);
    dbeBomCode->setParent(bom);
    dbeBomName->setParent(bom);
    btnBom->setParent(bom);
    grid->addWidget(bom, 1, 0, 1, 2);
    // lblQty receives the created label so showBomControls can hide it with the box.
    grid->addWidget(trade::labelled(QStringLiteral("批    量"), dbeQty, pnlHeader, &lblQty), 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("备    注"), dbmRemarks, pnlHeader), 2, 0, 1, 3);

    // The switch changes only on a bill without a number.
    Field& isbom = QMaster->defineField(QStringLiteral("fIsbom"));
    // Any change is refused silently by Abort once fNo is set, which matches the enabling rule in
    // dsMasterStateChange.
    isbom.onValidate = [this](Field&, const QVariant&) {
        if (!QMaster->value(QStringLiteral("fNo")).toString().isEmpty())
            throw Abort();
    };
    isbom.onChange = [this](Field&) { showBomControls(); };
    QMaster->defineField(QStringLiteral("fQty")).setDisplayFormat(QStringLiteral("0.####"));
    // Sets the initial visibility before any record is loaded.
    showBomControls();
}

void TfrmPurPlan::defineLines()
{
    struct Col {
        const char* name;
        const char* label;
        bool visible;
    };
    // The order of this table is the default column order; false columns exist but are hidden.
    const Col cols[] = {
        {"fSeq", "序号", false},           {"sCode", "货品编码", true},    {"sName", "货品名称", true},
        {"sSpec", "规格型号", true},       {"sUnit1", "单位", true},       {"fQtyApply", "需求数", true},
        {"fQtyStore", "库存数", true},     {"fQty", "申购数", true},       {"fUnitQty", "辅数量", false},
        {"fBatchNo", "批号", false},       {"fDescription", "备注", true}, {"fSourceNo", "来源单号", false},
        {"fPurPlanNo", "计划单号", false}, {"fItemID", "货品", false},     {"fUnitID", "单位", false},
        {"fStoreID", "仓库", false},       {"fIOQty", "已执行", false},
    };
    for (const Col& c : cols)
        DefaultColumns << QString::fromLatin1(c.name);
    for (const Col& c : cols)
        QDetail->defineField(QString::fromLatin1(c.name))
            .setDisplayLabel(QString::fromUtf8(c.label))
            .setVisible(c.visible);
    for (const char* n : {"fQtyApply", "fQtyStore", "fQty", "fUnitQty"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.####"));
    // Filled by itemChanged from current stock, not typed.
    QDetail->defineField(QStringLiteral("fQtyStore")).setReadOnly(true);
    QDetail->defineField(QStringLiteral("fItemID")).onChange = [this](Field&) { itemChanged(); };
}

void TfrmPurPlan::itemChanged()
{
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    // An empty or zero item leaves the line untouched.
    if (!item)
        return;
    const QVariant unit = QBasItem->isActive()
                              ? QBasItem->lookup(QStringLiteral("fID"), item, QStringLiteral("fUnitID"))
                              : QVariant();
    // The unit is written only when the item is found and has one.
    if (unit.isValid() && !unit.isNull())
        QDetail->setValue(QStringLiteral("fUnitID"), unit);
    // Lines of every goods bill name a store; the item's own is the first guess.
    const QVariant store = QBasItem->isActive()
                               ? QBasItem->lookup(QStringLiteral("fID"), item, QStringLiteral("fStoreID"))
                               : QVariant();
    // A store already on the line is kept: with the item's store 3 and the line's 0 the line gets
    // 3, while a line with store 5 keeps 5.
    if (store.toLongLong() != 0 && QDetail->value(QStringLiteral("fStoreID")).toLongLong() == 0)
        QDetail->setValue(QStringLiteral("fStoreID"), store);
    // Stock reads as 0 when the query fails; the error is only logged and the 0 is still written.
    double stock = 0;
    try {
        stock = purchase::stockOfItem(dm().adoERP, item);
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("库存无法读取: ") + e.message());
    }
    QDetail->setValue(QStringLiteral("fQtyStore"), stock);
}

void TfrmPurPlan::showBomControls()
{
    // The BOM controls show only for a current or new record with fIsbom set.
    const bool on = QMaster->isActive() && (!QMaster->isEmpty() || QMaster->isEditing()) &&
                    QMaster->value(QStringLiteral("fIsbom")).toInt() != 0;
    // The parent label, code, button, name, batch box and its label appear and hide together.
    for (QWidget* w :
         {static_cast<QWidget*>(lblBomItem), static_cast<QWidget*>(dbeBomCode), static_cast<QWidget*>(btnBom),
          static_cast<QWidget*>(dbeBomName), static_cast<QWidget*>(dbeQty), static_cast<QWidget*>(lblQty)})
        w->setVisible(on);
    // The remarks box gives the parent item its room.
    dbmRemarks->setFixedHeight(on ? 23 : 47);
}

void TfrmPurPlan::btnBomClick()
{
    // BOM lines are added only while editing a bill not yet confirmed.
    if (!editing() || confirmed())
        return;
    // The chooser starts from the current parent; an empty result means the user cancelled.
    const auto choice = TfrmImportBom::choose(this, QMaster->value(QStringLiteral("sBomCode")).toString(),
                                              QMaster->value(QStringLiteral("sBomName")).toString());
    if (!choice)
        return;
    // A line being edited is posted first; if that fails nothing is added.
    if (QDetail->isEditing() && !QDetail->tryPost())
        return;
    // The chosen parent becomes the bill's parent item.
    QMaster->setValue(QStringLiteral("fItemID"), choice->parentId);
    // Lines entered once a batch is set stand for the whole batch.
    const Decimal batch = m_appliedBatch > Decimal(0) ? m_appliedBatch : Decimal(1);
    // Components with waste included are appended after any existing lines, each posted at once; a
    // component of 0.25 per unit with a batch of 40 gives 10, or 0.25 when no batch was applied.
    for (const bom::Line& l : bom::explode(choice->components, bom::Variant::WithWaste)) {
        QDetail->append();
        QDetail->setValue(QStringLiteral("fItemID"), l.itemId);
        if (l.unitId)
            QDetail->setValue(QStringLiteral("fUnitID"), l.unitId);
        if (l.storeId)
            QDetail->setValue(QStringLiteral("fStoreID"), l.storeId);
        QDetail->setValue(QStringLiteral("fQty"), (l.qty * batch).rounded(kQtyPlaces).toVariant());
        QDetail->post();
    }
    CalcAmount();
}

void TfrmPurPlan::dbeQtyExit()
{
    // Outside editing the batch box changes nothing.
    if (!editing())
        return;
    try {
        applyBatch();
    } catch (const Abort&) {
    } catch (const DataSetError& e) {
        ShowTip(e.message());
    }
}

void TfrmPurPlan::applyBatch()
{
    const Decimal batch = Decimal::fromVariant(QMaster->value(QStringLiteral("fQty")));
    // Nothing is rescaled for a batch of zero or less, an unchanged batch or a bill without lines.
    if (batch <= Decimal(0) || batch == m_appliedBatch || QDetail->isEmpty()) {
        if (batch > Decimal(0) && QDetail->isEmpty())
            m_appliedBatch = batch; // the lines to come are entered for this batch
        return;
    }
    if (QDetail->isEditing())
        QDetail->post();
    // The current row is restored after the loop, provided it still exists.
    const int current = QDetail->currentRow();
    for (int r = 0; r < QDetail->recordCount(); ++r) {
        QDetail->moveTo(r);
        QDetail->edit();
        // Each line's fQty is recomputed by purchase::batchQuantity from its quantity, the old
        // applied batch and the new one, kept to kQtyPlaces decimals.
        QDetail->setValue(
            QStringLiteral("fQty"),
            purchase::batchQuantity(QDetail->value(QStringLiteral("fQty")), m_appliedBatch, batch)
                .rounded(kQtyPlaces)
                .toVariant());
        QDetail->post();
    }
    if (current >= 0 && current < QDetail->recordCount())
        QDetail->moveTo(current);
    // The new batch becomes the applied one, so leaving the box again with the same value does
    // nothing.
    m_appliedBatch = batch;
}

bool TfrmPurPlan::CanPost()
{
    if (editing()) {
        // A batch typed and saved at once still sets the quantities.
        dbeQtyExit();
    }
    // Department and then requester are required; the first one missing shows its tip and refuses
    // the post.
    if (QMaster->value(QStringLiteral("fDeptID")).toInt() == 0) {
        ShowTip(QStringLiteral("申购部门") + QStringLiteral("不能为空"));
        return false;
    }
    if (QMaster->value(QStringLiteral("fOperatorID")).toInt() == 0) {
        ShowTip(QStringLiteral("申 购 人") + QStringLiteral("不能为空！"));
        return false;
    }
    return true;
}

bool TfrmPurPlan::finished() const
{
    // False when no bill is shown.
    return QMaster->isActive() && !QMaster->isEmpty() &&
           QMaster->value(QStringLiteral("fFinishFlag")).toInt() != 0;
}

void TfrmPurPlan::dsMasterStateChange()
{
    // The base state handling runs first, then this bill's controls are updated.
    TfrmBillBase::dsMasterStateChange();
    if (!QMaster->isActive())
        return;
    const bool ed = editing();
    // The applied batch is reset only on the step into editing, not on each state change during
    // the edit.
    if (ed && !m_wasEditing) {
        // The stored lines stand for the stored batch (none on a new bill).
        m_appliedBatch = QMaster->state() == DataSet::Insert
                             ? Decimal()
                             : Decimal::fromVariant(QMaster->value(QStringLiteral("fQty")));
    }
    m_wasEditing = ed;
    // The BOM switch can be changed only while editing a bill that has no number yet.
    dbcIsbom->setEnabled(ed && QMaster->value(QStringLiteral("fNo")).toString().isEmpty());
    lblFinish->setVisible(finished());
    // Finishing needs the CanFinish permission and a confirmed bill that is not finished and not
    // being edited.
    acFinish->setEnabled(CanFinish && confirmed() && !finished() && !ed);
    showBomControls();
}

void TfrmPurPlan::acFinishExecute()
{
    // Finishing is left to the shared trade helper for the current bill.
    trade::finishCurrentBill(this);
}

void TfrmPurPlan::formClose()
{
    // The shown bill's id, 0 without a record, is read before the base close runs and is then
    // passed to the list refresh.
    const qint64 shown =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")).toLongLong() : 0;
    TfrmBillBase::formClose();
    trade::refreshListAfterBill(BillName, shown);
    // A newer window that has become current() is left in place.
    if (g_current == this)
        g_current = nullptr;
}

} // namespace sp
