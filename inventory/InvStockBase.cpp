/*
 * Builds and runs the shared warehouse bill window. build() defines the line fields from a Layout,
 * or from the stock-in and stock-out defaults, and hides every other column of the lines table. It
 * then lays out the header boxes, calls the base FormCreate and rewires the operator drop-down.
 * Line edits flow through field onChange handlers into the item, batch bar-code and amount rules,
 * and m_inItemRule keeps the batch rule quiet while an item fill runs. The partner and operator
 * drop-downs are plain combo boxes that refreshPartnerChoice and loadOperators keep in step with
 * the header record. Booking on confirm is handed to the kind's procedure.
 */
#include "inventory/InvStockBase.h"
#include "framework/TradeHelpers.h"

#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "framework/BaseList.h"
#include "framework/Lookups.h"
#include "framework/Pickers.h"
#include "inventory/StockBillRules.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSqlQuery>
#include <QSqlRecord>

namespace sp {
namespace {

// Rows without data: kChoose heads the partner list at index 0 and kEdit ends the operator list,
// and both carry a null QVariant so they never match an id.
const QString kChoose = QStringLiteral("<选择>");
const QString kEdit = QStringLiteral("<编辑>");

// The line columns in the order the grid shows them, with whether they are
// shown before the column settings and rights have their say.
// The item leads, then where and how much, then the money: the order every
// bill of the program shows its lines in. The free input code stays at hand
// for whoever switches it on.
using Column = TfrmInvStockBase::Column;
// Thirteen entries, used when Layout::columns is empty, as with the five-argument constructor of
// stock-in and stock-out.
const QList<Column> kShown = {
    {"sCode", "货品编码", true},     {"sName", "货品名称", true}, {"sSpec", "规格型号", true},
    {"sUnit1", "单位", true},        {"sStore", "仓库", true},    {"fBatchNo", "批号", false},
    {"fQty", "数量", true},          {"sUnit2", "辅单位", false}, {"fUnitQty", "辅数量", false},
    {"fPriceCost", "成本价", false}, {"fAmount", "金额", false},  {"fMemo", "备注", true},
    {"fInput", "输入代码", false},
};

// Reads only the column names of a table, through a select that returns no rows; the name passes
// checkedIdentifier first, and a DbError yields an empty list, so no hidden columns are added.
QStringList tableColumns(const QString& table)
{
    QStringList out;
    try {
        QSqlQuery q =
            dm().adoERP.exec(QStringLiteral("select * from %1 where 1 = 0").arg(checkedIdentifier(table)));
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            out << rec.fieldName(i);
    } catch (const DbError&) {
        // Without the table the window shows what the base gives it.
    }
    return out;
}

} // namespace

// Delegates with the operator caption 仓管员, no columns (so kShown applies) and no picks.
TfrmInvStockBase::TfrmInvStockBase(const QString& bill, const QString& deptCaption, const QString& partnerSql,
                                   bool operatorEditRow, QWidget* parent)
    : TfrmInvStockBase(Layout{bill, deptCaption, partnerSql, operatorEditRow, QStringLiteral("仓管员"), {}},
                       parent)
{
}

TfrmInvStockBase::TfrmInvStockBase(const Layout& layout, QWidget* parent)
    : TfrmBillBase(parent), m_partnerSql(layout.partnerSql), m_operatorEditRow(layout.operatorEditRow)
{
    build(layout);
}

void TfrmInvStockBase::build(const Layout& layout)
{
    const QString& bill = layout.bill;
    // For bill "InvStockout" this gives object name frmInvStockout and master table
    // InvStockoutMas; the lines table read below is InvStockoutDet.
    setObjectName(QStringLiteral("frm") + bill);
    BillName = bill;
    MasterTable = bill + QStringLiteral("Mas");
    MasterSql = QStringLiteral("select * from ") + MasterTable;

    QDept = new DataSet(dm().adoERP, this);
    QDept->setObjectName(QStringLiteral("QDept"));
    QCp = new DataSet(dm().adoERP, this);
    QCp->setObjectName(QStringLiteral("QCp"));

    // The line columns in their order before the base adds its own; every
    // other column of the line table stays out of sight.
    auto lookup = [this](const char* name, const char* key, DataSet* from, const char* result) {
        // Each looked-up column takes the line's key field, finds the row of `from` whose fID
        // equals it and shows `result`; for example, sStore shows QStore's fName for the line's
        // fStoreID.
        return &QDetail->addLookupField(QString::fromLatin1(name), {QString::fromLatin1(key)}, from,
                                        {QStringLiteral("fID")}, QString::fromLatin1(result));
    };
    // Read before any field is defined, so that the loop after the column loop can tell which
    // table columns are still missing.
    const QStringList lineColumns = tableColumns(bill + QStringLiteral("Det"));
    for (const Column& c : layout.columns.isEmpty() ? kShown : layout.columns) {
        const QString name = QString::fromLatin1(c.name);
        Field* f = nullptr;
        if (name == QLatin1String("sCode"))
            f = lookup("sCode", "fItemID", QBasItem, "fCode");
        else if (name == QLatin1String("sName"))
            f = lookup("sName", "fItemID", QBasItem, "fName");
        else if (name == QLatin1String("sSpec"))
            f = lookup("sSpec", "fItemID", QBasItem, "fSpec");
        else if (name == QLatin1String("sStore"))
            f = lookup("sStore", "fStoreID", QStore, "fName");
        else if (name == QLatin1String("sStoreIn"))
            f = lookup("sStoreIn", "fStoreInID", QStore, "fName");
        else if (name == QLatin1String("sUnit2"))
            f = lookup("sUnit2", "fItemID", QBasItem, "fUnit");
        else if (name == QLatin1String("sUnit1"))
            f = lookup("sUnit1", "fUnitID", QUnit, "fName");
        // Only names the fixed lookups did not claim reach a pick, and the first pick with a
        // matching name wins; its choices come from a new lookup set named Q plus the column name,
        // where the line's key column is matched against fName and fName is shown.
        for (const Layout::Pick& p : layout.picks)
            if (!f && name == QLatin1String(p.name))
                f = &QDetail->addLookupField(name, {QString::fromLatin1(p.key)},
                                             newLookup(this, QLatin1Char('Q') + name, p.sql),
                                             {QStringLiteral("fName")}, QStringLiteral("fName"));
        // Any other name becomes a plain field over the line column of that name.
        if (!f)
            f = &QDetail->defineField(name);
        f->setDisplayLabel(QString::fromUtf8(c.label)).setVisible(c.visible);
    }
    // The grid in the designed order (the stock-in and stock-out bills keep
    // the order they always had).
    if (!layout.columns.isEmpty())
        for (const Column& c : layout.columns)
            DefaultColumns << QString::fromLatin1(c.name);
    // Line table columns that no layout entry defined become hidden fields; with an unreadable
    // table the list is empty and nothing is added here.
    for (const QString& col : lineColumns)
        if (!QDetail->findField(col))
            QDetail->defineField(col).setVisible(false);
    // Unlike the findField calls below, this asks for sSpec directly, so every layout is expected
    // to include it.
    QDetail->field(QStringLiteral("sSpec")).setReadOnly(true);
    // Quantities and cost prices show up to six decimals and amounts two; columns a layout leaves
    // out are skipped.
    for (const char* n : {"fQty", "fUnitQty", "fPriceCost"})
        if (Field* f = QDetail->findField(QString::fromLatin1(n)))
            f->setDisplayFormat(QStringLiteral("0.######"));
    if (Field* f = QDetail->findField(QStringLiteral("fAmount")))
        f->setDisplayFormat(QStringLiteral("0.00"));

    // fItemID and fBatchNo are asked for directly, while fQty and fPriceCost get the amount
    // handler only when defined.
    QDetail->field(QStringLiteral("fItemID")).onChange = [this](Field&) { QDetailfItemIDChange(); };
    QDetail->field(QStringLiteral("fBatchNo")).onChange = [this](Field&) { QDetailfBatchNoChange(); };
    for (const char* n : {"fQty", "fPriceCost"})
        if (Field* f = QDetail->findField(QString::fromLatin1(n)))
            f->onChange = [this](Field&) { QDetailAmountChange(); };

    // Header: department, partner, remarks.
    auto* grid = new QGridLayout(pnlHeader);
    headerGrid = grid;
    grid->setContentsMargins(0, 0, 0, 0);
    // An empty caption leaves dblDept null, and the department code below checks for that; the
    // transfer bill uses this free cell for its receiver box.
    if (!layout.deptCaption.isEmpty()) {
        grid->addWidget(new QLabel(layout.deptCaption, pnlHeader), 0, 0);
        dblDept = new DBLookupCombo(pnlHeader);
        dblDept->setObjectName(QStringLiteral("dblDept"));
        dblDept->setEditOnly(true);
        grid->addWidget(dblDept, 0, 1);
    }
    // An empty partner select leaves dblCp null, and every partner method then returns early.
    if (!m_partnerSql.isEmpty()) {
        grid->addWidget(new QLabel(QStringLiteral("往来单位"), pnlHeader), 0, 2);
        dblCp = new QComboBox(pnlHeader);
        dblCp->setObjectName(QStringLiteral("dblCp"));
        dblCp->setMinimumContentsLength(16);
        grid->addWidget(dblCp, 0, 3);
    }
    grid->addWidget(new QLabel(QStringLiteral("备注"), pnlHeader), 1, 0);
    dbmRemarks = new DBMemo(pnlHeader);
    dbmRemarks->setObjectName(QStringLiteral("dbmRemarks"));
    dbmRemarks->setMaxLength(100);
    dbmRemarks->setMaximumHeight(48);
    grid->addWidget(dbmRemarks, 1, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    FormCreate();

    // Bottom labels reading 经办人 take the layout's caption, for example 出 库 人 on the transfer bill.
    for (QLabel* l : pnlBottom->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("经办人"))
            l->setText(layout.operatorCaption);
    // The base offers "<编辑>" under the operators; this window decides what it does.
    disconnect(dbcOperator, &QComboBox::activated, this, nullptr);
    // Each choice runs through runCommand into dbcOperatorChoose, which handles both the <编辑> row
    // and a storekeeper pick.
    connect(dbcOperator, &QComboBox::activated, this,
            [this](int index) { runCommand([this, index] { dbcOperatorChoose(index); }); });
    loadOperators();

    // Without departments to offer the bill is written without one.
    if (dblDept) {
        // Departments flagged X are left out, and each entry shows code and name joined by a
        // space, so code 01 with name Stores shows as "01 Stores".
        loadDepartments(QStringLiteral("select d.*, d.fCode || ' ' || d.fName as fCN from BasDept d "
                                       "where d.fFlag <> 'X' order by d.fCode"));
        dblDept->bind(dsMaster, QStringLiteral("fDeptID"));
    }
    dbmRemarks->bind(dsMaster, QStringLiteral("fRemarks"));
    if (dblCp) {
        loadPartners();
        connect(dblCp, &QComboBox::activated, this,
                [this](int index) { runCommand([this, index] { dblCpChoose(index); }); });
        // The shown partner is worked out again from fCpID whenever the header's data or edit
        // state changes, such as when moving to another bill.
        connect(dsMaster, &DataSource::dataChange, this, &TfrmInvStockBase::refreshPartnerChoice);
        connect(dsMaster, &DataSource::stateChange, this, &TfrmInvStockBase::refreshPartnerChoice);
    }
}

void TfrmInvStockBase::loadDepartments(const QString& sql)
{
    // When the lookup cannot be opened, the box keeps whatever entries it had.
    if (dblDept && openLookup(QDept, sql)) {
        QList<QPair<QVariant, QString>> entries;
        for (int r = 0; r < QDept->recordCount(); ++r)
            entries.append({QDept->valueAt(r, QStringLiteral("fID")),
                            QDept->valueAt(r, QStringLiteral("fCN")).toString()});
        dblDept->setEntries(entries);
    }
}

void TfrmInvStockBase::formShow()
{
    TfrmBillBase::formShow();
    // Name and specification follow the item code; they are not typed.
    for (const char* n : {"sName", "sSpec"})
        if (Field* f = QDetail->findField(QString::fromLatin1(n)))
            f->setReadOnly(true);
    // Warehouse bills show no money panel.
    pnlAmount->setVisible(false);
    // Sum footers go only to the quantity and amount columns the layout defined.
    for (const char* n : {"fQty", "fAmount"})
        if (QDetail->findField(QString::fromLatin1(n)))
            DBGrid1->setFooter(QString::fromLatin1(n), DataSetModel::Sum);
    refreshPartnerChoice();
}

void TfrmInvStockBase::formClose()
{
    // The bill id is taken before the base's close runs. An inactive or empty set, or a bill still
    // in edit, gives 0, and the list then refreshes without moving to a row.
    const qint64 id = QMaster->isActive() && !QMaster->isEmpty() && !editing()
                          ? QMaster->value(QStringLiteral("fID")).toLongLong()
                          : 0;
    TfrmBillBase::formClose();
    // The list shows what this window saved and stands on this bill.
    if (TfrmBaseList* list = openList()) {
        list->acRefreshExecute();
        if (id && list->aqMaster->isActive())
            list->aqMaster->locate(QStringLiteral("fID"), id);
    }
}

TfrmBaseList* TfrmInvStockBase::openList() const
{
    const QString name = QStringLiteral("frmList") + BillName;
    // Looks at each top-level window itself, then among its children, for the list named frmList
    // plus the bill, for example frmListInvStockout; the first match is returned.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* list = qobject_cast<TfrmBaseList*>(top); list && list->objectName() == name)
            return list;
        if (auto* list = top->findChild<TfrmBaseList*>(name))
            return list;
    }
    return nullptr;
}

// --- hooks ------------------------------------------------------------------------------------

void TfrmInvStockBase::CalcAmount()
{
    // Does nothing outside editing or when the master has no fAmount column; otherwise the total
    // comes from the lines through billAmount.
    if (!editing() || !QMaster->findField(QStringLiteral("fAmount")))
        return;
    QMaster->setValue(QStringLiteral("fAmount"), inventory::billAmount(*QDetail));
}

void TfrmInvStockBase::AfterCheck(Database& db, qint64 id, bool checked)
{
    // Runs inside the confirm transaction: a refused booking (stock going
    // negative, a stale bill) rolls the confirm back and reaches the user.
    billservice::procedureAfterCheck(billservice::checkProcedureOf(kind()))(db, id, checked);
}

AfterCheckFn TfrmInvStockBase::afterCheckFn()
{
    // Returns the same procedure that AfterCheck runs, both chosen through kind().
    return billservice::procedureAfterCheck(billservice::checkProcedureOf(kind()));
}

bool TfrmInvStockBase::CanPost()
{
    // missingStorekeeper gives the refusal text for fOperatorID, and an empty text when a
    // storekeeper is set; only an empty text lets the bill post.
    const QString refusal = inventory::missingStorekeeper(QMaster->value(QStringLiteral("fOperatorID")));
    if (refusal.isEmpty())
        return true;
    ShowTip(refusal);
    return false;
}

// --- line rules -----------------------------------------------------------------------------

void TfrmInvStockBase::QDetailfItemIDChange()
{
    // Outside line editing nothing is filled.
    if (!QDetail->isEditing())
        return;
    // Set for the whole fill so that a batch number written by it does not run the bar-code rule
    // back into fItemID; it is cleared on both the normal and the exception path.
    m_inItemRule = true;
    try {
        // afterItemFill runs only when applyItemFill reports that it filled the line; cost prices
        // come from TryGetCostPrice with the item and mode that applyItemFill passes.
        if (inventory::applyItemFill(*QDetail, *QBasItem, CostPriceType,
                                     [](qint64 item, int mode) { return TryGetCostPrice(item, mode); }))
            afterItemFill();
    } catch (...) {
        m_inItemRule = false;
        throw;
    }
    m_inItemRule = false;
}

void TfrmInvStockBase::QDetailfBatchNoChange()
{
    if (!QDetail->isEditing() || m_inItemRule)
        return;
    // A batch value that is a bar code yields its item, and 0 means none, in which case the line's
    // item is left alone.
    const qint64 item =
        trade::itemOfBatchBarCode(*QBasItem, QDetail->value(QStringLiteral("fBatchNo")).toString());
    // Writing fItemID only when it differs keeps a batch change from refilling a line whose item
    // already matches.
    if (item && item != QDetail->value(QStringLiteral("fItemID")).toLongLong())
        QDetail->setValue(QStringLiteral("fItemID"), item);
}

void TfrmInvStockBase::QDetailAmountChange()
{
    // Recomputes the line amount after fQty or fPriceCost changes, only while the line is being
    // edited; the method is virtual so a bill can change the rule.
    if (QDetail->isEditing())
        inventory::applyLineAmount(*QDetail);
}

// --- partner and operator drop-downs ------------------------------------------------------

void TfrmInvStockBase::loadPartners()
{
    if (!dblCp)
        return;
    // Rebuilt from scratch: row 0 is always <选择>, followed by one row per partner with its fID as
    // data.
    dblCp->clear();
    dblCp->addItem(kChoose, QVariant());
    // Unreadable, only "<选择>" is offered; the picker still finds the partners.
    if (openLookup(QCp, m_partnerSql))
        for (int r = 0; r < QCp->recordCount(); ++r)
            dblCp->addItem(QCp->valueAt(r, QStringLiteral("fName")).toString(),
                           QCp->valueAt(r, QStringLiteral("fID")));
    // The selection is set again because clear() dropped it.
    refreshPartnerChoice();
}

void TfrmInvStockBase::refreshPartnerChoice()
{
    if (!dblCp)
        return;
    // With no active header, an empty set outside editing, or no fCpID column, the box shows blank
    // (index -1).
    if (!QMaster->isActive() || (QMaster->isEmpty() && !editing()) ||
        !QMaster->findField(QStringLiteral("fCpID"))) {
        dblCp->setCurrentIndex(-1);
        return;
    }
    const qint64 cp = QMaster->value(QStringLiteral("fCpID")).toLongLong();
    int index = -1;
    // Row 0 is skipped so <选择> never matches; an fCpID of 0, or an id missing from the loaded
    // partners such as 42, leaves index at -1.
    for (int i = 1; cp && i < dblCp->count(); ++i)
        if (dblCp->itemData(i).toLongLong() == cp) {
            index = i;
            break;
        }
    dblCp->setCurrentIndex(index);
}

void TfrmInvStockBase::dblCpChoose(int index)
{
    if (!dblCp)
        return;
    // Outside editing, a choice is undone by showing the header's partner again.
    if (!editing()) {
        refreshPartnerChoice();
        return;
    }
    // A real partner row writes its id, while index 0 (<选择>) or -1 opens the partner picker.
    if (index > 0) {
        QMaster->setValue(QStringLiteral("fCpID"), dblCp->itemData(index));
        return;
    }
    PartnerPicker* picker = providerPicker();
    if (!picker) {
        refreshPartnerChoice();
        ShowTip(QStringLiteral("供应商选择窗口没有安装"));
        return;
    }
    const int chosen = picker->pick(this);
    // A negative result means nothing was chosen, and editing is tested again after the modal
    // picker returns.
    if (chosen >= 0 && editing())
        QMaster->setValue(QStringLiteral("fCpID"), chosen);
    // The list is read again so that a partner added in the picker appears and the selection
    // follows fCpID.
    loadPartners();
}

void TfrmInvStockBase::loadOperators()
{
    // A failed refresh keeps the set as it was, and the box is filled from it only when the set is
    // active.
    try {
        QOperator->refresh();
    } catch (const std::exception&) {
        // The names already read stay in the list.
    }
    dbcOperator->clear();
    if (QOperator->isActive())
        for (int r = 0; r < QOperator->recordCount(); ++r)
            dbcOperator->addItem(QOperator->valueAt(r, QStringLiteral("fName")).toString(),
                                 QOperator->valueAt(r, QStringLiteral("fID")));
    // The <编辑> row has null data, which dbcOperatorChoose uses to tell it apart.
    if (m_operatorEditRow)
        dbcOperator->addItem(kEdit, QVariant());
    // Calls the virtual state hook so that the box, just cleared, follows the header again.
    dsMasterStateChange();
}

void TfrmInvStockBase::operatorEdit()
{
    // When the employee window is not registered, a tip is shown instead.
    if (!isFormClassRegistered(QStringLiteral("TfrmBasEmployee"))) {
        ShowTip(QStringLiteral("职员资料窗口没有安装"));
        return;
    }
    ShowModalFormOf(QStringLiteral("TfrmBasEmployee"), this);
}

void TfrmInvStockBase::dbcOperatorChoose(int index)
{
    // Both the text and null data must match, so an employee whose name reads <编辑> still counts as
    // a storekeeper.
    if (dbcOperator->itemText(index) == kEdit && dbcOperator->itemData(index).isNull()) {
        // Outside editing the employee window is not opened, but the list is still rebuilt to undo
        // the pick.
        if (editing())
            operatorEdit();
        loadOperators(); // shows the header's storekeeper again
        return;
    }
    // A pick outside editing, or on a master without fOperatorID, writes nothing.
    if (!editing() || !QMaster->findField(QStringLiteral("fOperatorID")))
        return;
    QMaster->setValue(QStringLiteral("fOperatorID"), dbcOperator->itemData(index));
}

} // namespace sp
