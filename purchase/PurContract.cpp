/*
 * The purchase contract window: it builds a header for the provider, department, ship date,
 * currency, pay days and remarks, plus a line grid whose prices follow the "PurContract" rounding
 * row. Choosing an item fills the line's unit, tax rate, store, last purchase price and cost
 * price. A change to quantity, price or tax rate recomputes the net price and the amount, and
 * CalcAmount adds up the kept lines into the master amount. CanPost checks the provider and asks
 * the purchase guard before the save, and AfterCheck runs pCheckPurContract on confirm and
 * un-confirm. A button swaps the lines grid for the contract text memo.
 */
#include "purchase/PurContract.h"

#include "accountdb/Procedures.h"
#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "purchase/PurLineCalc.h"
#include "purchase/PurchaseOps.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QAction>
#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace sp {
namespace {

// Built during static initialisation, so the form registry can create this window by the name
// "TfrmPurContract".
const FormRegistrar<TfrmPurContract> kRegistrar(QStringLiteral("TfrmPurContract"));
// A QPointer clears itself when the window is destroyed, so current() never hands back a dangling
// window; each new window replaces the one held before.
QPointer<TfrmPurContract> g_current;

} // namespace

TfrmPurContract* TfrmPurContract::current()
{
    // Null when no contract window was built or the last one is gone.
    return g_current.data();
}

TfrmPurContract::TfrmPurContract(QWidget* parent) : TfrmBillBase(parent)
{
    setObjectName(QStringLiteral("frmPurContract"));
    setWindowTitle(QStringLiteral("采购合同"));
    BillName = QStringLiteral("PurContract");
    MasterTable = QStringLiteral("PurContractMas");
    MasterSql = QStringLiteral("select * from PurContractMas");
    // The base setup goes first, because everything below uses QMaster, QDetail and the header
    // panel.
    FormCreate();
    QProvider = newLookup(this, QStringLiteral("QProvider"),
                          QStringLiteral("Select * from vBasProvider Order by fCode"));
    QDept = newLookup(this, QStringLiteral("QDept"),
                      QStringLiteral("select * from BasDept where fFlag<>'X' order by fCode"));
    // The base new-record handler is kept and runs first, so its defaults stay; each new contract
    // then gets fFinishFlag 0.
    auto baseNew = QMaster->onNewRecord;
    QMaster->onNewRecord = [baseNew](DataSet& ds) {
        baseNew(ds);
        ds.setValue(QStringLiteral("fFinishFlag"), 0);
    };
    buildHeader();
    defineLines();
    trade::setOperatorCaption(this, QStringLiteral("采 购 员"));
    trade::wireOperatorCombo(this);
    // Set only after the header and lines are fully built, so current() never returns a half-built
    // window.
    g_current = this;
}

void TfrmPurContract::buildHeader()
{
    // sCpCode and sCpName show the provider's code and name, found by matching the master's fCpID
    // to QProvider's fID.
    for (const auto& [name, column] : {std::pair{"sCpCode", "fCode"}, std::pair{"sCpName", "fName"}})
        QMaster->addLookupField(QString::fromLatin1(name), {QStringLiteral("fCpID")}, QProvider,
                                {QStringLiteral("fID")}, QString::fromLatin1(column));
    auto* grid = new QGridLayout(pnlHeader);
    grid->setContentsMargins(0, 0, 0, 0);
    dblCpCode = new DBLookupCombo(pnlHeader);
    dblCpCode->setObjectName(QStringLiteral("dblCpCode"));
    dblCpName = new DBLookupCombo(pnlHeader);
    dblCpName->setObjectName(QStringLiteral("dblCpName"));
    dblDept = new DBLookupCombo(pnlHeader);
    dblDept->setObjectName(QStringLiteral("dblDept"));
    dblDept->setEditOnly(true);
    // Makes a header edit bound to a master field; the caller keeps the returned pointer.
    auto edit = [this](const char* name, const char* field) {
        auto* e = new DBEdit(pnlHeader);
        e->setObjectName(QString::fromLatin1(name));
        e->bind(dsMaster, QString::fromLatin1(field));
        return e;
    };
    dbeCurrency = edit("dbeCurrency", "fCurrencyCode");
    dbeShipDate = edit("dbeShipDate", "fShipDate");
    dbePayDays = edit("dbePayDays", "fPayDays");
    dbeRemarks = edit("dbeRemarks", "fRemarks");
    btnItems = new QPushButton(QStringLiteral("合同文本"), pnlHeader);
    btnItems->setObjectName(QStringLiteral("btnItems"));
    connect(btnItems, &QPushButton::clicked, this, [this] { btnItemsClick(); });
    grid->addWidget(trade::labelled(QStringLiteral("供 应 商"), dblCpCode, pnlHeader), 0, 0);
    grid->addWidget(dblCpName, 0, 1, 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("交货日期"), dbeShipDate, pnlHeader), 0, 3);
    grid->addWidget(trade::labelled(QStringLiteral("部    门"), dblDept, pnlHeader), 1, 0);
    grid->addWidget(trade::labelled(QStringLiteral("币    种"), dbeCurrency, pnlHeader), 1, 1);
    grid->addWidget(trade::labelled(QStringLiteral("付款天数"), dbePayDays, pnlHeader), 1, 2);
    grid->addWidget(btnItems, 1, 3);
    grid->addWidget(trade::labelled(QStringLiteral("备    注"), dbeRemarks, pnlHeader), 2, 0, 1, 4);

    // The contract text takes the place of the lines when it is shown.
    dbmItems = new DBMemo(this);
    dbmItems->setObjectName(QStringLiteral("dbmItems"));
    // The contract text is limited to 2000 characters.
    dbmItems->setMaxLength(2000);
    dbmItems->bind(dsMaster, QStringLiteral("fItems"));
    dbmItems->setVisible(false);
    // Put just after DBGrid1 with stretch 1, so when btnItemsClick hides the grid the memo takes
    // its room; if the window's layout is not a QVBoxLayout, the memo is never placed.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->insertWidget(box->indexOf(DBGrid1) + 1, dbmItems, 1);

    // Both drop-downs edit the same fCpID, so choosing a code also moves the name drop-down, and
    // the reverse.
    dblCpCode->bind(dsMaster, QStringLiteral("fCpID"));
    dblCpName->bind(dsMaster, QStringLiteral("fCpID"));
    trade::fillPartnerCombo(dblCpCode, QProvider, QStringLiteral("fCode"));
    trade::fillPartnerCombo(dblCpName, QProvider, QStringLiteral("fName"));
    // Wires the code and name pair to the provider look-up as a provider kind, with dbmItems
    // passed as the last control.
    trade::wirePartnerCombos(this, trade::PartnerKind::Provider, QProvider, dblCpCode, dblCpName, dbmItems);
    // The department entries are (fID, fName) pairs taken from QDept; if QDept is not open, the
    // drop-down stays empty.
    QList<QPair<QVariant, QString>> depts;
    if (QDept->isActive())
        for (int r = 0; r < QDept->recordCount(); ++r)
            depts.append({QDept->valueAt(r, QStringLiteral("fID")),
                          QDept->valueAt(r, QStringLiteral("fName")).toString()});
    dblDept->setEntries(depts);
    dblDept->bind(dsMaster, QStringLiteral("fDeptID"));
    // Shows the master amount with at least 2 decimals and up to 6.
    QMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("0.00####"));
}

void TfrmPurContract::defineLines()
{
    struct Col {
        const char* name;
        const char* label;
        bool visible;
    };
    // One table drives the columns: every entry joins DefaultColumns in this order and gets its
    // label; entries marked false stay as fields but are hidden in the grid.
    const Col cols[] = {
        {"fSeq", "序号", false},      {"sCode", "货品编码", true},
        {"sName", "货品名称", true},  {"sSpec", "规格型号", true},
        {"sTrademark", "品牌", true}, {"sUnit1", "单位", true},
        {"fQty", "数量", true},       {"fPrePrice", "单价", true},
        {"fTaxRate", "税率%", true},  {"fPriceNT", "不含税单价", true},
        {"fAmount", "金额", true},    {"cAmountNoTax", "不含税金额", true},
        {"cTax", "税额", true},       {"fPriceCost", "成本价", true},
        {"fBatchNo", "批号", false},  {"fMemo", "备注", true},
        {"fDiscount", "折扣", false}, {"sStore", "仓库", false},
        {"fItemID", "货品", false},   {"fUnitID", "单位", false},
        {"fStoreID", "仓库", false},  {"fUnitQty", "辅数量", false},
        {"fPrice", "价格", false},    {"fIOQty", "已入库", false},
    };
    // The brand is read from QBasItem's fTrademark for the line's fItemID.
    QDetail->addLookupField(QStringLiteral("sTrademark"), {QStringLiteral("fItemID")}, QBasItem,
                            {QStringLiteral("fID")}, QStringLiteral("fTrademark"));
    // Both calculated fields are filled by calcLineFields and are never stored.
    QDetail->addCalcField(QStringLiteral("cAmountNoTax"), FieldType::Float);
    QDetail->addCalcField(QStringLiteral("cTax"), FieldType::Float);
    for (const Col& c : cols)
        DefaultColumns << QString::fromLatin1(c.name);
    for (const Col& c : cols)
        QDetail->defineField(QString::fromLatin1(c.name))
            .setDisplayLabel(QString::fromUtf8(c.label))
            .setVisible(c.visible);
    // Quantity is shown with up to 8 decimals; the three prices with up to 4.
    QDetail->defineField(QStringLiteral("fQty")).setDisplayFormat(QStringLiteral("0.########"));
    for (const char* n : {"fPrePrice", "fPriceNT", "fPriceCost"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.####"));
    // Amounts and the tax fields show at least 2 decimals and up to 6.
    for (const char* n : {"fAmount", "cAmountNoTax", "cTax"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.00####"));
    for (const char* n : {"cAmountNoTax", "cTax", "sTrademark"})
        QDetail->defineField(QString::fromLatin1(n)).setReadOnly(true);
    QDetail->onCalcFields = [this](DataSet& ds) { calcLineFields(ds); };
    QDetail->defineField(QStringLiteral("fItemID")).onChange = [this](Field&) { itemChanged(); };
    // A change to any one of these three recomputes the line's net price and amount through
    // recalcLine.
    for (const char* n : {"fQty", "fPrePrice", "fTaxRate"})
        QDetail->defineField(QString::fromLatin1(n)).onChange = [this](Field&) { recalcLine(); };
    // A tax rate whose taxFactor result tests false shows "税率不正确" and throws Abort, so the value
    // is refused and the field keeps its old rate.
    QDetail->defineField(QStringLiteral("fTaxRate")).onValidate = [](Field&, const QVariant& v) {
        if (!purchase::taxFactor(Decimal::fromVariant(v))) {
            ShowTip(QStringLiteral("税率不正确"));
            throw Abort();
        }
    };
}

void TfrmPurContract::itemChanged()
{
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    // A line with no item (null or 0) is left untouched, cost price included.
    if (!item)
        return;
    // An unopened item look-up counts as not found, so only the cost price below gets set.
    const int row = QBasItem->isActive() ? QBasItem->find(QStringLiteral("fID"), item) : -1;
    if (row >= 0) {
        // Setting the tax rate and price here fires recalcLine through their onChange handlers.
        // The last price depends on the master's provider and is asked with 0 when no provider is
        // chosen yet.
        QDetail->setValue(QStringLiteral("fUnitID"), QBasItem->valueAt(row, QStringLiteral("fUnitID")));
        QDetail->setValue(QStringLiteral("fTaxRate"), QBasItem->valueAt(row, QStringLiteral("fTaxRate")));
        QDetail->setValue(QStringLiteral("fPrePrice"),
                          GetPurLastPrice(item, QMaster->value(QStringLiteral("fCpID")).toLongLong()));
        QDetail->setValue(QStringLiteral("fStoreID"), QBasItem->valueAt(row, QStringLiteral("fStoreID")));
    }
    // The cost price is set even when the item is missing from QBasItem, using the window's
    // CostPriceType.
    QDetail->setValue(QStringLiteral("fPriceCost"), GetCostPrice(item, CostPriceType));
}

void TfrmPurContract::recalcLine()
{
    // This skips nested runs while this method is setting fields, and any change made while the
    // line is not being edited, such as rows being loaded.
    if (m_recalculating || !QDetail->isEditing())
        return;
    m_recalculating = true;
    // The scope guard clears the flag even when a setValue below throws, so later edits still
    // recalculate.
    const auto done = qScopeGuard([this] { m_recalculating = false; });
    // The stored fPriceNT is passed in as well. linePrices may return no net price, and in that
    // case the stored one is kept as it stands.
    const purchase::LinePrices p = purchase::contractLine(
        QDetail->value(QStringLiteral("fPrePrice")), QDetail->value(QStringLiteral("fQty")),
        QDetail->value(QStringLiteral("fTaxRate")), QDetail->value(QStringLiteral("fPriceNT")));
    if (p.priceNT)
        QDetail->setValue(QStringLiteral("fPriceNT"), p.priceNT->toVariant());
    QDetail->setValue(QStringLiteral("fAmount"), p.amount.toVariant());
}

void TfrmPurContract::calcLineFields(DataSet& ds)
{
    // Runs each time the detail computes its calculated fields. It works from the price, quantity
    // and tax rate, not from the stored fAmount.
    const purchase::LineTax t =
        purchase::contractLineTax(ds.value(QStringLiteral("fPrePrice")), ds.value(QStringLiteral("fQty")),
                                  ds.value(QStringLiteral("fTaxRate")));
    ds.setValue(QStringLiteral("cAmountNoTax"), t.amountNoTax.toVariant());
    ds.setValue(QStringLiteral("cTax"), t.tax.toVariant());
}

void TfrmPurContract::CalcAmount()
{
    // Outside an edit the stored total is left alone. While editing, the master amount becomes the
    // sum of fAmount over the lines keptValues returns.
    if (!editing())
        return;
    QMaster->setValue(QStringLiteral("fAmount"),
                      purchase::sumAmounts(keptValues(QStringLiteral("fAmount"))).toVariant());
}

bool TfrmPurContract::CanPost()
{
    // Both checks run and each failure shows its own tip, so the user sees every problem at once.
    bool ok = true;
    if (QMaster->value(QStringLiteral("fCpID")).toInt() <= 0) {
        ShowTip(QStringLiteral("供应商不能为空！"));
        ok = false;
    }
    // Told before the question; the save and the confirm decide it again
    // inside their transactions.
    QString refusal;
    // A database error here is only logged and counts as no refusal.
    try {
        refusal = purchase::guardRefusal(
            dm().adoERP, kind(), QMaster->value(QStringLiteral("fID")).toLongLong(), acSubmit->text());
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("采购合同的收货检查失败: ") + e.message());
    }
    if (!refusal.isEmpty()) {
        ShowTip(refusal);
        ok = false;
    }
    return ok;
}

void TfrmPurContract::AfterCheck(Database& db, qint64 id, bool checked)
{
    // A contract drawn on by a confirmed receipt was refused by the bill
    // service's guard before this runs, inside the same transaction.
    accountdb::callProcedure(db, QStringLiteral("pCheckPurContract"),
                             {{QStringLiteral("@ID"), id}, {QStringLiteral("@CheckFlag"), checked ? 1 : 0}});
}

bool TfrmPurContract::showsText() const
{
    // This uses isHidden rather than isVisible, so the answer stays right while the window itself
    // is not shown.
    return !dbmItems->isHidden();
}

void TfrmPurContract::btnItemsClick()
{
    // The button text names the view that the next click will switch to.
    const bool text = !showsText();
    dbmItems->setVisible(text);
    DBGrid1->setVisible(!text);
    btnItems->setText(text ? QStringLiteral("合同数据") : QStringLiteral("合同文本"));
}

void TfrmPurContract::formClose()
{
    // The shown bill's id (0 when no bill is shown) is read before the base close runs, so the
    // open list can be re-read on it afterwards.
    const qint64 shown =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")).toLongLong() : 0;
    TfrmBillBase::formClose();
    trade::refreshListAfterBill(BillName, shown);
    // The shared pointer is cleared only when it still holds this window, so a newer contract
    // window stays current.
    if (g_current == this)
        g_current = nullptr;
}

} // namespace sp
