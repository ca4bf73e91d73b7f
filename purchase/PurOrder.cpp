/*
 * The purchase order window: it builds a header for the provider and its contact details, the
 * provider's payables balance and remarks, plus a line grid priced by the "PurOrder" rounding row.
 * Import and finish are enabled. Changing the provider reloads its balance. Choosing an item fills
 * the line, and a change to quantity, price or tax rate recomputes the net price and amount.
 * CanPost needs an operator and a provider, and AfterCheck runs spPurOrder. A closed order
 * (fFinishFlag set) shows lblFinish and cannot be submitted.
 */
#include "purchase/PurOrder.h"

#include "accountdb/Procedures.h"
#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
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
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>

namespace sp {
namespace {

// Built during static initialisation, so the form registry can create this window by the name
// "TfrmPurOrder".
const FormRegistrar<TfrmPurOrder> kRegistrar(QStringLiteral("TfrmPurOrder"));
// Clears itself when the window is destroyed. The last window built is the current one.
QPointer<TfrmPurOrder> g_current;

} // namespace

TfrmPurOrder* TfrmPurOrder::current()
{
    return g_current.data();
}

TfrmPurOrder::TfrmPurOrder(QWidget* parent) : TfrmBillBase(parent)
{
    setObjectName(QStringLiteral("frmPurOrder"));
    setWindowTitle(QStringLiteral("采购订单"));
    BillName = QStringLiteral("PurOrder");
    MasterTable = QStringLiteral("PurOrderMas");
    MasterSql = QStringLiteral("Select * from PurOrderMas");
    // Must run first: everything below uses QMaster, QDetail, the actions and the header panel.
    FormCreate();
    QProvider = newLookup(this, QStringLiteral("QProvider"),
                          QStringLiteral("Select * from vBasProvider Order by fCode"));
    acImport->setVisible(true);
    acFinish->setVisible(true);
    // The base defaults are kept. Each new order then starts with fFinishFlag 0 and a balance of 0
    // until a provider is chosen.
    auto baseNew = QMaster->onNewRecord;
    QMaster->onNewRecord = [baseNew](DataSet& ds) {
        baseNew(ds);
        ds.setValue(QStringLiteral("fFinishFlag"), 0);
        ds.setValue(QStringLiteral("fABal"), 0);
    };
    buildHeader();
    defineLines();
    trade::setOperatorCaption(this, QStringLiteral("采 购 员"));
    trade::wireOperatorCombo(this);
    g_current = this;
}

void TfrmPurOrder::buildHeader()
{
    // Each pair shows a provider column (code, name, contact, phones, fax) through the master's
    // fCpID, matched to QProvider's fID.
    for (const auto& [name, column] :
         {std::pair{"sCpCode", "fCode"}, std::pair{"sCpName", "fName"}, std::pair{"sRelation", "fRelation"},
          std::pair{"sTel", "fTel"}, std::pair{"sMobile", "fMobile"}, std::pair{"sFax", "fFax"}})
        QMaster->addLookupField(QString::fromLatin1(name), {QStringLiteral("fCpID")}, QProvider,
                                {QStringLiteral("fID")}, QString::fromLatin1(column));
    auto* grid = new QGridLayout(pnlHeader);
    grid->setContentsMargins(0, 0, 0, 0);
    dblCpCode = new DBLookupCombo(pnlHeader);
    dblCpCode->setObjectName(QStringLiteral("dblCpCode"));
    dblCpName = new DBLookupCombo(pnlHeader);
    dblCpName->setObjectName(QStringLiteral("dblCpName"));
    auto edit = [this](const char* name, const char* field) {
        auto* e = new DBEdit(pnlHeader);
        e->setObjectName(QString::fromLatin1(name));
        e->bind(dsMaster, QString::fromLatin1(field));
        return e;
    };
    dbeRelation = edit("dbeRelation", "sRelation");
    dbeTel = edit("dbeTel", "sTel");
    dbeMobile = edit("dbeMobile", "sMobile");
    dbeFax = edit("dbeFax", "sFax");
    dbeABal = edit("dbeABal", "fABal");
    // With ClickFocus these fields leave the tab order but can still be clicked into.
    for (DBEdit* e : {dbeRelation, dbeTel, dbeMobile, dbeFax, dbeABal})
        e->setFocusPolicy(Qt::ClickFocus);
    dbmRemarks = new DBMemo(pnlHeader);
    dbmRemarks->setObjectName(QStringLiteral("dbmRemarks"));
    // Remarks are limited to 500 characters, in a memo 44 pixels high.
    dbmRemarks->setMaxLength(500);
    dbmRemarks->setFixedHeight(44);
    dbmRemarks->bind(dsMaster, QStringLiteral("fRemarks"));
    grid->addWidget(trade::labelled(QStringLiteral("供 应 商"), dblCpCode, pnlHeader), 0, 0);
    grid->addWidget(dblCpName, 0, 1, 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("联 系 人"), dbeRelation, pnlHeader), 0, 3);
    grid->addWidget(trade::labelled(QStringLiteral("电话"), dbeTel, pnlHeader), 1, 0);
    grid->addWidget(trade::labelled(QStringLiteral("手机"), dbeMobile, pnlHeader), 1, 1);
    grid->addWidget(trade::labelled(QStringLiteral("传真"), dbeFax, pnlHeader), 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("应付余额"), dbeABal, pnlHeader), 1, 3);
    grid->addWidget(trade::labelled(QStringLiteral("备    注"), dbmRemarks, pnlHeader), 2, 0, 1, 4);
    dblCpCode->bind(dsMaster, QStringLiteral("fCpID"));
    dblCpName->bind(dsMaster, QStringLiteral("fCpID"));
    trade::fillPartnerCombo(dblCpCode, QProvider, QStringLiteral("fCode"));
    trade::fillPartnerCombo(dblCpName, QProvider, QStringLiteral("fName"));
    // Wires the provider pair as a provider kind, with dbmRemarks passed as the last control.
    trade::wirePartnerCombos(this, trade::PartnerKind::Provider, QProvider, dblCpCode, dblCpName, dbmRemarks);
    Field& cp = QMaster->defineField(QStringLiteral("fCpID"));
    // Each provider change reloads the payables balance shown in fABal.
    cp.onChange = [this](Field&) { providerChanged(); };
    QMaster->defineField(QStringLiteral("fABal")).setDisplayFormat(QStringLiteral("0.00"));
}

void TfrmPurOrder::defineLines()
{
    struct Col {
        const char* name;
        const char* label;
        bool visible;
    };
    // Every entry joins DefaultColumns in this order. Hidden entries, such as the source-bill and
    // selection fields, stay as fields for other code to read.
    const Col cols[] = {
        {"fSeq", "序号", false},       {"fInput", "录入码", false},
        {"sCode", "货品编码", true},   {"sName", "货品名称", true},
        {"sSpec", "规格型号", true},   {"sUnit1", "单位", true},
        {"sStore", "仓库", true},      {"fBatchNo", "批号", false},
        {"fQty", "数量", true},        {"fPrice", "单价", true},
        {"fTaxRate", "税率%", true},   {"fPriceNT", "不含税价", true},
        {"fAmount", "金额", true},     {"cAmountNoTax", "不含税金额", true},
        {"cTax", "税额", true},        {"fDiscount", "折扣", false},
        {"fMemo", "备注", true},       {"fItemID", "货品", false},
        {"fUnitID", "单位", false},    {"fStoreID", "仓库", false},
        {"fUnitQty", "辅数量", false}, {"fIOQty", "已入库", false},
        {"fSel", "选择", false},       {"fSrcID", "源单", false},
        {"fSrcSeq", "源单行", false},  {"fSrcNo", "源单号", false},
    };
    QDetail->addCalcField(QStringLiteral("cAmountNoTax"), FieldType::Float);
    QDetail->addCalcField(QStringLiteral("cTax"), FieldType::Float);
    for (const Col& c : cols)
        DefaultColumns << QString::fromLatin1(c.name);
    for (const Col& c : cols) {
        Field& f = QDetail->defineField(QString::fromLatin1(c.name));
        f.setDisplayLabel(QString::fromUtf8(c.label)).setVisible(c.visible);
    }
    // Quantity and both prices are shown with up to 4 decimals; amounts and tax with exactly 2.
    for (const char* n : {"fQty", "fPrice", "fPriceNT"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.####"));
    for (const char* n : {"fAmount", "cAmountNoTax", "cTax"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.00"));
    for (const char* n : {"cAmountNoTax", "cTax"})
        QDetail->defineField(QString::fromLatin1(n)).setReadOnly(true);
    QDetail->onCalcFields = [this](DataSet& ds) { calcLineFields(ds); };
    QDetail->defineField(QStringLiteral("fItemID")).onChange = [this](Field&) { itemChanged(); };
    for (const char* n : {"fQty", "fPrice", "fTaxRate"})
        QDetail->defineField(QString::fromLatin1(n)).onChange = [this](Field&) { recalcLine(); };
    // A tax rate whose taxFactor result tests false is refused: the tip is shown and Abort is
    // thrown.
    QDetail->defineField(QStringLiteral("fTaxRate")).onValidate = [](Field&, const QVariant& v) {
        if (!purchase::taxFactor(Decimal::fromVariant(v))) {
            ShowTip(QStringLiteral("税率不正确"));
            throw Abort();
        }
    };
}

void TfrmPurOrder::providerChanged()
{
    // The balance is only rewritten while the order is being edited, not when a saved order is
    // shown.
    if (!QMaster->isEditing())
        return;
    const qint64 cp = QMaster->value(QStringLiteral("fCpID")).toLongLong();
    double bal = 0;
    // With no provider chosen (fCpID 0), or when the read fails and is logged, the balance becomes
    // 0.
    if (cp > 0) {
        try {
            bal = purchase::payablesBalance(dm().adoERP, cp);
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("应付余额无法读取: ") + e.message());
        }
    }
    QMaster->setValue(QStringLiteral("fABal"), bal);
}

void TfrmPurOrder::itemChanged()
{
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    // Unlike the contract, a missing item or an unknown item changes nothing on the line.
    if (!item || !QBasItem->isActive())
        return;
    const int row = QBasItem->find(QStringLiteral("fID"), item);
    if (row < 0)
        return;
    QDetail->setValue(QStringLiteral("fUnitID"), QBasItem->valueAt(row, QStringLiteral("fUnitID")));
    QDetail->setValue(QStringLiteral("fTaxRate"), QBasItem->valueAt(row, QStringLiteral("fTaxRate")));
    // This fires recalcLine through the price and tax-rate handlers. The last price is asked for
    // the master's provider.
    QDetail->setValue(QStringLiteral("fPrice"),
                      GetPurLastPrice(item, QMaster->value(QStringLiteral("fCpID")).toLongLong()));
    QDetail->setValue(QStringLiteral("fStoreID"), QBasItem->valueAt(row, QStringLiteral("fStoreID")));
}

void TfrmPurOrder::recalcLine()
{
    // This skips nested runs while fields are being set, and lines that are not being edited.
    if (m_recalculating || !QDetail->isEditing())
        return;
    m_recalculating = true;
    const auto done = qScopeGuard([this] { m_recalculating = false; });
    const purchase::LinePrices p = purchase::orderLine(
        QDetail->value(QStringLiteral("fPrice")), QDetail->value(QStringLiteral("fQty")),
        QDetail->value(QStringLiteral("fTaxRate")), QDetail->value(QStringLiteral("fPriceNT")));
    // Without a new net price from orderLine, the stored fPriceNT stays.
    if (p.priceNT)
        QDetail->setValue(QStringLiteral("fPriceNT"), p.priceNT->toVariant());
    QDetail->setValue(QStringLiteral("fAmount"), p.amount.toVariant());
}

void TfrmPurOrder::calcLineFields(DataSet& ds)
{
    // The order derives the amount without tax and the tax from the stored fAmount and the rate.
    const purchase::LineTax t =
        purchase::orderLineTax(ds.value(QStringLiteral("fAmount")), ds.value(QStringLiteral("fTaxRate")));
    ds.setValue(QStringLiteral("cAmountNoTax"), t.amountNoTax.toVariant());
    ds.setValue(QStringLiteral("cTax"), t.tax.toVariant());
}

void TfrmPurOrder::CalcAmount()
{
    if (!editing())
        return;
    // Only while editing: the master amount is the sum of fAmount over the kept lines.
    QMaster->setValue(QStringLiteral("fAmount"),
                      purchase::sumAmounts(keptValues(QStringLiteral("fAmount"))).toVariant());
}

bool TfrmPurOrder::CanPost()
{
    // Stops at the first failure, so only one tip is shown: the operator is checked before the
    // provider.
    if (QMaster->value(QStringLiteral("fOperatorID")).toInt() == 0) {
        ShowTip(QStringLiteral("采购员不能为空！"));
        return false;
    }
    if (QMaster->value(QStringLiteral("fCpID")).toInt() <= 0) {
        ShowTip(QStringLiteral("供应商名称不能为空"));
        return false;
    }
    return true;
}

void TfrmPurOrder::AfterCheck(Database& db, qint64 id, bool checked)
{
    // A closed order or one drawn on by a confirmed receipt was refused by
    // the bill service's guard before this runs, inside the same transaction.
    accountdb::callProcedure(db, QStringLiteral("spPurOrder"),
                             {{QStringLiteral("@ID"), id}, {QStringLiteral("@CheckFlag"), checked ? 1 : 0}});
}

bool TfrmPurOrder::finished() const
{
    // False when no order is shown, so an empty window never counts as closed.
    return QMaster->isActive() && !QMaster->isEmpty() &&
           QMaster->value(QStringLiteral("fFinishFlag")).toInt() != 0;
}

void TfrmPurOrder::dsMasterStateChange()
{
    // The base sets the actions first. The lines below only narrow them for this order.
    TfrmBillBase::dsMasterStateChange();
    if (!QMaster->isActive())
        return;
    const bool closed = finished();
    lblFinish->setVisible(closed);
    // A closed order cannot be submitted.
    if (closed)
        acSubmit->setEnabled(false);
    // Finishing needs the right to finish, a confirmed order that is not yet closed, and no edit
    // in progress.
    acFinish->setEnabled(CanFinish && confirmed() && !closed && !editing());
}

void TfrmPurOrder::acFinishExecute()
{
    trade::finishCurrentBill(this);
}

void TfrmPurOrder::formClose()
{
    // The id is read before the base close (0 when no order is shown), so the open order list can
    // be re-read on it.
    const qint64 shown =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")).toLongLong() : 0;
    TfrmBillBase::formClose();
    trade::refreshListAfterBill(BillName, shown);
    // Cleared only when it still holds this window.
    if (g_current == this)
        g_current = nullptr;
}

} // namespace sp
