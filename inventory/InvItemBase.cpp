/*
 * The shared window of the issue and return bills, chosen by `back`. It builds either grid layout,
 * adds the picker of the person who takes or returns the goods, and adds the BOM controls to the
 * header. Importing a BOM sets the bill's product and appends a line for each component, with its
 * standard and the quantity for the batch. Changing the batch afterwards rescales the lines that
 * carry a standard. dsMasterStateChange shows the BOM controls only for a BOM bill, and enables
 * the BOM check only on an unnumbered bill in edit.
 */
#include "inventory/InvItemBase.h"

#include "framework/DBLookupCombo.h"
#include "framework/ImportBom.h"
#include "framework/Lookups.h"
#include "framework/Pickers.h"
#include "inventory/WarehouseRules.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace sp {
namespace {

TfrmInvStockBase::Layout itemLayout(bool back)
{
    // The return bill shows the receiving store and the returned quantity; the issue bill shows
    // the issuing store and the taken quantity. The two layouts differ in the fourth argument
    // (true only for issues) and in the form name.
    const char* store = back ? "收料仓库" : "发料仓库";
    const char* qty = back ? "退料量" : "领料量";
    return {back ? QStringLiteral("InvItemback") : QStringLiteral("InvItemtake"),
            back ? QStringLiteral("退料部门") : QStringLiteral("领料部门"),
            {},
            !back,
            QStringLiteral("仓 管 员"),
            {{"sCode", "货品编码", true},
             {"sName", "货品名称", true},
             {"sSpec", "规格型号", true},
             {"sStore", store, true},
             {"fBatchNo", "批号", true},
             {"sUnit2", "辅单位", true},
             {"fUnitQty", "辅数量", true},
             {"fQtyBom", "BOM标准", false},
             {"fQtyStandard", "领料标准", false},
             {"fQty", qty, true},
             {"sUnit1", "单位", true},
             {"fPriceCost", "成本价", false},
             {"fAmount", "金额", true},
             {"fMemo", "备注", true}},
            {}};
}

// Any value that Decimal::fromVariant rejects by throwing counts as a default Decimal, so a bad
// cell does not abort the import or the rescale.
Decimal number(const QVariant& v)
{
    try {
        return Decimal::fromVariant(v);
    } catch (const std::exception&) {
        return Decimal();
    }
}

} // namespace

TfrmInvItemBase::TfrmInvItemBase(bool back, QWidget* parent)
    : TfrmInvStockBase(itemLayout(back), parent), m_back(back)
{
    headerGrid->addWidget(new QLabel(back ? QStringLiteral("退 料 人") : QStringLiteral("领料人"), pnlHeader),
                          0, 2);
    dblWHM = new DBLookupCombo(pnlHeader);
    dblWHM->setObjectName(QStringLiteral("dblWHM"));
    dblWHM->setEditOnly(true);
    headerGrid->addWidget(dblWHM, 0, 3);
    loadPeople();
    dblWHM->bind(dsMaster, QStringLiteral("fWHMID"));

    dbcIsbom = new DBCheckBox(QStringLiteral("调用物料清单(BOM)"), pnlHeader);
    dbcIsbom->setObjectName(QStringLiteral("dbcIsbom"));
    dbcIsbom->bind(dsMaster, QStringLiteral("fIsbom"));
    headerGrid->addWidget(dbcIsbom, 2, 0, 1, 2);
    auto* product = new QWidget(pnlHeader);
    auto* row = new QHBoxLayout(product);
    row->setContentsMargins(0, 0, 0, 0);
    lblProduct = new QLabel(product);
    lblProduct->setObjectName(QStringLiteral("lblProduct"));
    lblProduct->setMinimumWidth(160);
    btnBom = new QToolButton(product);
    btnBom->setObjectName(QStringLiteral("btnBom"));
    btnBom->setText(QStringLiteral(".."));
    lblBatch = new QLabel(QStringLiteral("批  量"), product);
    dbeBatch = new DBEdit(product);
    dbeBatch->setObjectName(QStringLiteral("dbeBatch"));
    dbeBatch->bind(dsMaster, QStringLiteral("fQty"));
    row->addWidget(lblProduct, 1);
    row->addWidget(btnBom);
    row->addWidget(lblBatch);
    row->addWidget(dbeBatch);
    headerGrid->addWidget(product, 2, 2, 1, 2);
    // The button and a double-click on the product label both run importBom through runCommand.
    connect(btnBom, &QToolButton::clicked, this, [this] { runCommand([this] { importBom(); }); });
    lblProduct->installEventFilter(this);
    // Leaving the batch field rescales the BOM lines to the new batch.
    connect(dbeBatch, &QLineEdit::editingFinished, this, [this] { runCommand([this] { applyBatch(); }); });

    auto newRecord = QMaster->onNewRecord;
    // After the earlier new-record rule, a new bill starts without BOM.
    QMaster->onNewRecord = [newRecord](DataSet& ds) {
        if (newRecord)
            newRecord(ds);
        ds.setValue(QStringLiteral("fIsbom"), 0);
    };
    // Runs once now that every BOM control exists; any call before that returned at the null guard
    // in dsMasterStateChange.
    dsMasterStateChange();
}

void TfrmInvItemBase::loadPeople()
{
    // The box shows names and stores fID; the code column only orders the list.
    QList<QPair<QVariant, QString>> people;
    try {
        for (const QVariantList& r :
             dm().adoERP.rows(QStringLiteral("select fID, fCode, fName from vStorageManager order by fCode")))
            people.append({r.value(0), r.value(2).toString()});
    } catch (const DbError&) {
        // Without the view the box stays empty and the save says who is missing.
    }
    dblWHM->setEntries(people);
}

bool TfrmInvItemBase::CanPost()
{
    // The rules are chosen by m_back. An empty text allows the save; any other text is shown and
    // blocks it.
    const QString refusal = inventory::itemBillRefusal(m_back, QMaster->value(QStringLiteral("fDeptID")),
                                                       QMaster->value(QStringLiteral("fOperatorID")),
                                                       QMaster->value(QStringLiteral("fWHMID")));
    if (refusal.isEmpty())
        return true;
    ShowTip(refusal);
    return false;
}

void TfrmInvItemBase::dsMasterStateChange()
{
    TfrmInvStockBase::dsMasterStateChange();
    if (!dbcIsbom || !lblProduct || !btnBom || !lblBatch || !dbeBatch)
        return;
    // has is true when a bill is open, being edited or shown.
    const bool has = QMaster->isActive() && (editing() || !QMaster->isEmpty());
    // The BOM choice is made on a new bill only.
    const bool numbered = has && !QMaster->value(QStringLiteral("fNo")).toString().isEmpty();
    dbcIsbom->setEnabled(editing() && !numbered);
    const bool bom = has && QMaster->value(QStringLiteral("fIsbom")).toInt() != 0;
    for (QWidget* w : {static_cast<QWidget*>(lblProduct), static_cast<QWidget*>(btnBom),
                       static_cast<QWidget*>(lblBatch), static_cast<QWidget*>(dbeBatch)})
        w->setVisible(bom);
    QString product;
    // The label reads "code name" of the bill's fItemID. It stays blank when the item list is
    // closed or has no such id.
    if (bom && QBasItem->isActive()) {
        const int r =
            QBasItem->find(QStringLiteral("fID"), QMaster->value(QStringLiteral("fItemID")).toLongLong());
        if (r >= 0)
            product = QBasItem->valueAt(r, QStringLiteral("fCode")).toString() + QLatin1Char(' ') +
                      QBasItem->valueAt(r, QStringLiteral("fName")).toString();
    }
    lblProduct->setText(product);
}

bool TfrmInvItemBase::eventFilter(QObject* watched, QEvent* event)
{
    // The double-click is consumed; every other event goes on to the base filter.
    if (watched == lblProduct && event->type() == QEvent::MouseButtonDblClick) {
        runCommand([this] { importBom(); });
        return true;
    }
    return TfrmInvStockBase::eventFilter(watched, event);
}

void TfrmInvItemBase::importBom()
{
    // Outside edit the bill is first put into edit; when that does not happen, nothing is
    // imported.
    if (!editing())
        acModifyExecute();
    if (!editing())
        return;
    QString code, name;
    if (QBasItem->isActive()) {
        const int r =
            QBasItem->find(QStringLiteral("fID"), QMaster->value(QStringLiteral("fItemID")).toLongLong());
        if (r >= 0) {
            code = QBasItem->valueAt(r, QStringLiteral("fCode")).toString();
            name = QBasItem->valueAt(r, QStringLiteral("fName")).toString();
        }
    }
    // The picker is preset with the bill's current product when the item list has it, else with
    // blank code and name.
    const std::optional<TfrmImportBom::Choice> choice = TfrmImportBom::choose(this, code, name);
    // A cancelled choice, or a bill no longer in edit when the picker returns, changes nothing.
    if (!choice || !editing())
        return;
    QMaster->setValue(QStringLiteral("fItemID"), choice->parentId);
    addBomLines(choice->components);
}

void TfrmInvItemBase::addBomLines(const QList<bom::Component>& parts)
{
    // The batch is read once, so every appended line uses the same batch.
    const Decimal batch = number(QMaster->value(QStringLiteral("fQty")));
    // A line still in edit is posted first, so append starts a new line.
    if (QDetail->isEditing())
        QDetail->post();
    for (const bom::Component& part : parts) {
        QDetail->append();
        // The item rule gives unit, store, tax rate and cost price.
        QDetail->setValue(QStringLiteral("fItemID"), part.partId);
        // The part's unit and store only fill what the item rule left null. A part with a zero
        // unit or store id adds nothing.
        if (QDetail->value(QStringLiteral("fUnitID")).isNull() && part.unitId)
            QDetail->setValue(QStringLiteral("fUnitID"), part.unitId);
        if (QDetail->value(QStringLiteral("fStoreID")).isNull() && part.storeId)
            QDetail->setValue(QStringLiteral("fStoreID"), part.storeId);
        QDetail->setValue(QStringLiteral("fQtyStandard"), part.qty.toDouble());
        // fQtyStandard keeps the component's standard so applyBatch can rescale the line later.
        // fQty is bomLineQuantity of that standard and the batch.
        QDetail->setValue(QStringLiteral("fQty"), inventory::bomLineQuantity(part.qty, batch).toDouble());
        QDetail->post();
    }
    // Amounts are recalculated once, after all the lines are in.
    CalcAmount();
}

void TfrmInvItemBase::applyBatch()
{
    if (!editing() || !QDetail->isActive())
        return;
    const Decimal batch = number(QMaster->value(QStringLiteral("fQty")));
    if (QDetail->isEditing())
        QDetail->post();
    // Lines typed by hand have no standard and keep their quantity.
    for (int r = 0; r < QDetail->recordCount(); ++r) {
        const Decimal standard = number(QDetail->valueAt(r, QStringLiteral("fQtyStandard")));
        if (standard.isZero())
            continue;
        const double qty = inventory::bomLineQuantity(standard, batch).toDouble();
        // Lines already at the computed quantity are skipped, so only lines that change are edited
        // and posted.
        if (QDetail->valueAt(r, QStringLiteral("fQty")).toDouble() == qty)
            continue;
        // moveTo makes row r the current line, so the edit and setValue act on it.
        QDetail->moveTo(r);
        QDetail->edit();
        QDetail->setValue(QStringLiteral("fQty"), qty);
        QDetail->post();
    }
    // Amounts are recalculated once, after every line has been rescaled.
    CalcAmount();
}

} // namespace sp
