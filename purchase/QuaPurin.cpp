/*
 * Implements the inspection report window on top of the bill base. The constructor sets the master
 * table and SQL, runs FormCreate, opens the department lookup, then builds the header and the line
 * columns. Field handlers on the lines form a chain: an item or batch change fills the item's
 * defaults, and a change to a quantity, cost or tax re-runs recalc. Recalc writes the line amount
 * and failed count, then CalcAmount totals the master amount. One window at a time is reachable
 * through current(); closing clears it and refreshes the bill list.
 */
#include "purchase/QuaPurin.h"

#include "accountdb/Procedures.h"
#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "framework/LineRounding.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "purchase/ReceiptLineCalc.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QGridLayout>
#include <QPointer>
#include <QScopeGuard>

namespace sp {
namespace {

// Registers the class under its name so the shell can create the window by that string.
const FormRegistrar<TfrmQuaPurin> kRegistrar(QStringLiteral("TfrmQuaPurin"));
// A QPointer becomes null by itself when the window is destroyed, so current() never returns a
// dangling pointer.
QPointer<TfrmQuaPurin> g_current;

} // namespace

TfrmQuaPurin* TfrmQuaPurin::current()
{
    return g_current.data();
}

TfrmQuaPurin::TfrmQuaPurin(QWidget* parent) : TfrmBillBase(parent)
{
    setObjectName(QStringLiteral("frmQuaPurin"));
    setWindowTitle(QStringLiteral("报检单"));
    BillName = QStringLiteral("QuaPurin");
    MasterTable = QStringLiteral("QuaPurinMas");
    MasterSql = QStringLiteral("select * from QuaPurinMas");
    // FormCreate runs before the lookup and the header, which bind to dsMaster and QMaster.
    FormCreate();
    QDept = newLookup(this, QStringLiteral("QDept"),
                      QStringLiteral("select * from BasDept where fFlag<>'X' order by fCode"));
    buildHeader();
    defineLines();
    trade::setOperatorCaption(this, QStringLiteral("质 检 员"));
    trade::wireOperatorCombo(this);
    g_current = this;
}

void TfrmQuaPurin::buildHeader()
{
    auto* grid = new QGridLayout(pnlHeader);
    grid->setContentsMargins(0, 0, 0, 0);
    dblDept = new DBLookupCombo(pnlHeader);
    dblDept->setObjectName(QStringLiteral("dblDept"));
    dblDept->setEditOnly(true);
    // The department list is copied once, at construction. If QDept did not open, the combo has no
    // entries.
    QList<QPair<QVariant, QString>> depts;
    if (QDept->isActive())
        for (int r = 0; r < QDept->recordCount(); ++r)
            depts.append({QDept->valueAt(r, QStringLiteral("fID")),
                          QDept->valueAt(r, QStringLiteral("fName")).toString()});
    dblDept->setEntries(depts);
    dblDept->bind(dsMaster, QStringLiteral("fDeptID"));
    dbeSrcNo = new DBEdit(pnlHeader);
    dbeSrcNo->setObjectName(QStringLiteral("dbeSrcNo"));
    dbeSrcNo->bind(dsMaster, QStringLiteral("fSrcNo"));
    // The source number comes from the bill that produced this report and is only shown.
    dbeSrcNo->setReadOnly(true);
    dbmRemarks = new DBMemo(pnlHeader);
    dbmRemarks->setObjectName(QStringLiteral("dbmRemarks"));
    dbmRemarks->setMaxLength(100);
    dbmRemarks->setFixedHeight(44);
    dbmRemarks->bind(dsMaster, QStringLiteral("fRemarks"));
    grid->addWidget(trade::labelled(QStringLiteral("检验部门"), dblDept, pnlHeader), 0, 0);
    grid->addWidget(trade::labelled(QStringLiteral("来源单号"), dbeSrcNo, pnlHeader), 0, 1);
    grid->addWidget(trade::labelled(QStringLiteral("备    注"), dbmRemarks, pnlHeader), 1, 0, 1, 2);
    QMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("0.00"));
}

void TfrmQuaPurin::defineLines()
{
    struct Col {
        const char* name;
        const char* label;
        bool visible;
    };
    // The order of this table is the order of DefaultColumns. Hidden entries still define fields
    // the code reads, such as fItemID, fTaxAmount and fSel.
    const Col cols[] = {
        {"fSeq", "序号", false},          {"sCode", "货品编码", true},       {"sName", "货品名称", true},
        {"sSpec", "规格型号", true},      {"sUnit1", "单位", true},          {"fUnitQty", "辅数量", false},
        {"fBatchNo", "批号", true},       {"fQtyToQca", "报检数", true},     {"fQty", "合格数量", true},
        {"fQtyDisQCA", "不合格数", true}, {"fPrePrice", "单价", true},       {"sStore", "入库仓库", true},
        {"fPriceCost", "成本价", true},   {"fAmount", "金额", true},         {"fTaxRate", "税率%", false},
        {"fTaxAmount", "税额", false},    {"fProjectID", "项目名称", false}, {"fMemo", "备注", true},
        {"fItemID", "货品", false},       {"fUnitID", "单位", false},        {"fStoreID", "仓库", false},
        {"fSrcNo", "源单号", false},      {"fSrcID", "源单", false},         {"fSrcSeq", "源单行", false},
        {"fSel", "选择", false},
    };
    for (const Col& c : cols)
        DefaultColumns << QString::fromLatin1(c.name);
    for (const Col& c : cols)
        QDetail->defineField(QString::fromLatin1(c.name))
            .setDisplayLabel(QString::fromUtf8(c.label))
            .setVisible(c.visible);
    for (const char* n : {"fQtyToQca", "fQty", "fQtyDisQCA"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.####"));
    QDetail->defineField(QStringLiteral("fPrePrice")).setDisplayFormat(QStringLiteral("0.00"));
    // The failed count is only ever written by recalc, as submitted less passed.
    QDetail->defineField(QStringLiteral("fQtyDisQCA")).setReadOnly(true);
    // Counts are never negative, and no more passes than was submitted.
    for (const char* n : {"fQtyToQca", "fQty"})
        QDetail->defineField(QString::fromLatin1(n)).onValidate = [this](Field& f, const QVariant& v) {
            // A cleared value passes without checks.
            if (v.isNull())
                return;
            const Decimal value = Decimal::fromVariant(v);
            if (value < Decimal(0)) {
                ShowTip(QStringLiteral("数量不能为负数"));
                throw Abort();
            }
            // Whichever of the two fields is being set takes the incoming value, and the other is
            // read from the line. For example, typing 12 passed against 10 submitted is refused.
            // Lowering submitted to 5 while 8 have passed is also refused. Lowering submitted
            // while passed is still empty is allowed.
            const bool passed = f.name().compare(QStringLiteral("fQty"), Qt::CaseInsensitive) == 0;
            const Decimal submitted =
                passed ? Decimal::fromVariant(QDetail->value(QStringLiteral("fQtyToQca"))) : value;
            const Decimal pass =
                passed ? value : Decimal::fromVariant(QDetail->value(QStringLiteral("fQty")));
            if (pass > submitted && (passed || !QDetail->value(QStringLiteral("fQty")).isNull())) {
                ShowTip(QStringLiteral("合格数量不能大于报检数"));
                throw Abort();
            }
        };
    // A new item fills its defaults from QBasItem. A batch number can set the item, and so
    // triggers this chain as well.
    QDetail->defineField(QStringLiteral("fItemID")).onChange = [this](Field&) { itemChanged(); };
    QDetail->defineField(QStringLiteral("fBatchNo")).onChange = [this](Field&) { batchChanged(); };
    // Each of these edits re-derives the line amount, the failed count and the master total.
    for (const char* n : {"fQty", "fQtyToQca", "fTaxAmount", "fPriceCost"})
        QDetail->defineField(QString::fromLatin1(n)).onChange = [this](Field&) { recalc(); };
}

void TfrmQuaPurin::itemChanged()
{
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    // Does nothing for an empty item or when the item list is closed. An item not found in the
    // list also leaves the line unchanged.
    if (!item || !QBasItem->isActive())
        return;
    const int row = QBasItem->find(QStringLiteral("fID"), item);
    if (row < 0)
        return;
    QDetail->setValue(QStringLiteral("fUnitID"), QBasItem->valueAt(row, QStringLiteral("fUnitID")));
    QDetail->setValue(QStringLiteral("fTaxRate"), QBasItem->valueAt(row, QStringLiteral("fTaxRate")));
    QDetail->setValue(QStringLiteral("fStoreID"), QBasItem->valueAt(row, QStringLiteral("fStoreID")));
    // The cost is set only when TryGetCostPrice returns one. Otherwise the line keeps the cost it
    // had.
    if (const auto cost = TryGetCostPrice(item, CostPriceType))
        QDetail->setValue(QStringLiteral("fPriceCost"), *cost);
}

void TfrmQuaPurin::batchChanged()
{
    // The item is written only when the batch resolves to a different one. Writing the same item
    // would re-run itemChanged and overwrite the unit, tax rate, store and cost the user may have
    // edited.
    const qint64 item =
        trade::itemOfBatchBarCode(*QBasItem, QDetail->value(QStringLiteral("fBatchNo")).toString());
    if (item > 0 && item != QDetail->value(QStringLiteral("fItemID")).toLongLong())
        QDetail->setValue(QStringLiteral("fItemID"), item);
}

void TfrmQuaPurin::recalc()
{
    // The flag stops re-entry while the setValue calls below run their own handlers. The editing
    // check skips rows that are only being loaded or scrolled.
    if (m_recalculating || !QDetail->isEditing())
        return;
    m_recalculating = true;
    // The scope guard clears the flag even when a handler throws Abort.
    const auto done = qScopeGuard([this] { m_recalculating = false; });
    // For example, a cost of 2.5 with 10 submitted and 8 passed gives an amount of 20 and 2
    // failed.
    const purchase::InspectionLine l = purchase::inspectionLine(QDetail->value(QStringLiteral("fPriceCost")),
                                                                QDetail->value(QStringLiteral("fQtyToQca")),
                                                                QDetail->value(QStringLiteral("fQty")));
    QDetail->setValue(QStringLiteral("fAmount"), l.amount.toVariant());
    QDetail->setValue(QStringLiteral("fQtyDisQCA"), l.failed.toVariant());
    CalcAmount();
}

void TfrmQuaPurin::CalcAmount()
{
    if (!editing())
        return;
    // The master amount is the sum of the lines' fAmount values that keptValues returns.
    QMaster->setValue(QStringLiteral("fAmount"),
                      trade::sumAmounts(keptValues(QStringLiteral("fAmount"))).toVariant());
}

bool TfrmQuaPurin::CanPost()
{
    // toInt() gives 0 for a null value too, so an unset department or inspector is refused like a
    // zero one.
    if (QMaster->value(QStringLiteral("fDeptID")).toInt() == 0) {
        ShowTip(QStringLiteral("检验部门不能为空"));
        return false;
    }
    if (QMaster->value(QStringLiteral("fOperatorID")).toInt() == 0) {
        ShowTip(QStringLiteral("质检员不能为空！"));
        return false;
    }
    return true;
}

void TfrmQuaPurin::AfterCheck(Database& db, qint64 id, bool checked)
{
    // The check flag is passed as 1 or 0, so confirming and unconfirming go through the same
    // procedure.
    accountdb::callProcedure(db, QStringLiteral("pCheckQuaPurin"),
                             {{QStringLiteral("@ID"), id}, {QStringLiteral("@CheckFlag"), checked ? 1 : 0}});
}

void TfrmQuaPurin::formClose()
{
    // The shown bill's id is taken before the base close runs. An empty or closed master gives 0.
    const qint64 shown =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")).toLongLong() : 0;
    TfrmBillBase::formClose();
    trade::refreshListAfterBill(BillName, shown);
    // The pointer is cleared only when it still points here, so a window opened later keeps its
    // place.
    if (g_current == this)
        g_current = nullptr;
}

} // namespace sp
