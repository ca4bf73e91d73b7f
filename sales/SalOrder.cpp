/*
 * The sales order window: a customer with contact, phone and receivables balance in the header,
 * and goods lines with gross price, net price, tax rate and amounts. The constructor sets the
 * bill's names and tables, runs FormCreate, then adds the customer lookup, the header and the line
 * columns, and records itself as the current window. Edits on a line go through itemChanged and
 * recalcLine, and calcLineFields fills the calculated tax columns. CalcAmount totals the lines
 * into the master. CanPost checks the order before it is submitted, and AfterCheck runs spSalOrder
 * after a confirm or unconfirm.
 */
#include "sales/SalOrder.h"

#include "accountdb/Procedures.h"
#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "sales/SalesOps.h"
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

// Registers the window with the form registry under its class name when the program starts.
const FormRegistrar<TfrmSalOrder> kRegistrar(QStringLiteral("TfrmSalOrder"));
// QPointer turns null when the window is destroyed, so current() cannot hand out a dangling
// pointer.
QPointer<TfrmSalOrder> g_current;

} // namespace

TfrmSalOrder* TfrmSalOrder::current()
{
    // The most recently constructed order window that is still alive and not closed, or null.
    return g_current.data();
}

TfrmSalOrder::TfrmSalOrder(QWidget* parent) : TfrmBillBase(parent)
{
    setObjectName(QStringLiteral("frmSalOrder"));
    setWindowTitle(QStringLiteral("销售订单"));
    BillName = QStringLiteral("SalOrder");
    MasterTable = QStringLiteral("SalOrderMas");
    MasterSql = QStringLiteral("select * from SalOrderMas");
    // Runs after BillName and the tables are set; QMaster and acFinish are used only after this
    // call.
    FormCreate();
    QCustomer = newLookup(this, QStringLiteral("QCustomer"),
                          QStringLiteral("Select * from vBasCustomer Order by fCode"));
    acFinish->setVisible(true);
    // Wraps the base's new-record handler: its defaults come first, then a new order starts
    // unfinished with a zero balance.
    auto baseNew = QMaster->onNewRecord;
    QMaster->onNewRecord = [baseNew](DataSet& ds) {
        baseNew(ds);
        ds.setValue(QStringLiteral("fFinishFlag"), 0);
        ds.setValue(QStringLiteral("fABal"), 0);
    };
    buildHeader();
    defineLines();
    trade::setOperatorCaption(this, QStringLiteral("业 务 员"));
    trade::wireOperatorCombo(this);
    g_current = this;
}

void TfrmSalOrder::buildHeader()
{
    // Code, name, contact and phone are read from the QCustomer row whose fID equals the master's
    // fCpID.
    for (const auto& [name, column] : {std::pair{"sCpCode", "fCode"}, std::pair{"sCpName", "fName"},
                                       std::pair{"sRelation", "fRelation"}, std::pair{"sTel", "fTel"}})
        QMaster->addLookupField(QString::fromLatin1(name), {QStringLiteral("fCpID")}, QCustomer,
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
    dbeShipDate = edit("dbeShipDate", "fShipDate");
    dbeContractNo = edit("dbeContractNo", "fContractNo");
    dbeABal = edit("dbeABal", "fABal");
    // Click focus only, so tabbing passes over the fields filled from the customer and the
    // balance.
    for (DBEdit* e : {dbeRelation, dbeTel, dbeABal})
        e->setFocusPolicy(Qt::ClickFocus);
    dbmRemarks = new DBMemo(pnlHeader);
    dbmRemarks->setObjectName(QStringLiteral("dbmRemarks"));
    dbmRemarks->setMaxLength(100);
    dbmRemarks->setFixedHeight(44);
    dbmRemarks->bind(dsMaster, QStringLiteral("fRemarks"));
    grid->addWidget(trade::labelled(QStringLiteral("客    户"), dblCpCode, pnlHeader), 0, 0);
    grid->addWidget(dblCpName, 0, 1, 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("联 系 人"), dbeRelation, pnlHeader), 0, 3);
    grid->addWidget(trade::labelled(QStringLiteral("电话"), dbeTel, pnlHeader), 1, 0);
    grid->addWidget(trade::labelled(QStringLiteral("交货日期"), dbeShipDate, pnlHeader), 1, 1);
    grid->addWidget(trade::labelled(QStringLiteral("合同号"), dbeContractNo, pnlHeader), 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("应收余额"), dbeABal, pnlHeader), 1, 3);
    grid->addWidget(trade::labelled(QStringLiteral("备    注"), dbmRemarks, pnlHeader), 2, 0, 1, 4);
    // Both combos edit the same key, so choosing by code or by name sets the same customer.
    dblCpCode->bind(dsMaster, QStringLiteral("fCpID"));
    dblCpName->bind(dsMaster, QStringLiteral("fCpID"));
    trade::fillPartnerCombo(dblCpCode, QCustomer, QStringLiteral("fCode"));
    trade::fillPartnerCombo(dblCpName, QCustomer, QStringLiteral("fName"));
    trade::wirePartnerCombos(this, trade::PartnerKind::Customer, QCustomer, dblCpCode, dblCpName, dbmRemarks);
    // Each change of customer reloads the receivables balance shown in fABal.
    QMaster->defineField(QStringLiteral("fCpID")).onChange = [this](Field&) { customerChanged(); };
    QMaster->defineField(QStringLiteral("fABal")).setDisplayFormat(QStringLiteral("0.00"));
}

void TfrmSalOrder::defineLines()
{
    struct Col {
        const char* name;
        const char* label;
        bool visible;
    };
    // The array order is the default column order and the field definitions; entries marked false
    // are hidden, such as the keys and source references.
    const Col cols[] = {
        {"fSeq", "序号", false},      {"fInput", "录入码", false},
        {"sCode", "货品编码", true},  {"sName", "货品名称", true},
        {"sSpec", "规格型号", true},  {"sUnit1", "单位", true},
        {"sStore", "仓库", true},     {"fUnitQty", "辅数量", false},
        {"fQty", "数量", true},       {"fPrice", "含税单价", true},
        {"fTaxRate", "税率%", true},  {"fPriceNT", "不含税单价", true},
        {"fAmount", "金额", true},    {"cAmountNoTax", "不含税金额", true},
        {"cTax", "税额", true},       {"fIOQty", "执行数量", true},
        {"fMemo", "备注", true},      {"fBatchNo", "批号", false},
        {"fDiscount", "折扣", false}, {"fItemID", "货品", false},
        {"fUnitID", "单位", false},   {"fStoreID", "仓库", false},
        {"fSel", "选择", false},      {"fSrcID", "源单", false},
        {"fSrcSeq", "源单行", false}, {"fSrcNo", "源单号", false},
    };
    // Calculated fields, filled for each row by calcLineFields through onCalcFields below.
    QDetail->addCalcField(QStringLiteral("cAmountNoTax"), FieldType::Float);
    QDetail->addCalcField(QStringLiteral("cTax"), FieldType::Float);
    for (const Col& c : cols)
        DefaultColumns << QString::fromLatin1(c.name);
    for (const Col& c : cols)
        QDetail->defineField(QString::fromLatin1(c.name))
            .setDisplayLabel(QString::fromUtf8(c.label))
            .setVisible(c.visible);
    // Quantities and prices show up to four decimals; amounts show at least two and up to six.
    for (const char* n : {"fQty", "fPrice", "fPriceNT", "fIOQty"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.####"));
    for (const char* n : {"fAmount", "cAmountNoTax", "cTax"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.00####"));
    // The executed quantity is the server's.
    for (const char* n : {"cAmountNoTax", "cTax", "fIOQty"})
        QDetail->defineField(QString::fromLatin1(n)).setReadOnly(true);
    QDetail->onCalcFields = [this](DataSet& ds) { calcLineFields(ds); };
    QDetail->defineField(QStringLiteral("fItemID")).onChange = [this](Field&) { itemChanged(); };
    // Quantity, gross price or rate changes recompute from the gross price; a net price change
    // recomputes the gross price first.
    for (const char* n : {"fQty", "fPrice", "fTaxRate"})
        QDetail->defineField(QString::fromLatin1(n)).onChange = [this](Field&) { recalcLine(false); };
    QDetail->defineField(QStringLiteral("fPriceNT")).onChange = [this](Field&) { recalcLine(true); };
    // A rate for which sales::taxFactor gives no factor is refused: the tip is shown and Abort
    // cancels the new value.
    QDetail->defineField(QStringLiteral("fTaxRate")).onValidate = [](Field&, const QVariant& v) {
        if (!sales::taxFactor(Decimal::fromVariant(v))) {
            ShowTip(QStringLiteral("税率不正确"));
            throw Abort();
        }
    };
}

void TfrmSalOrder::customerChanged()
{
    // Outside editing the master is left untouched.
    if (!QMaster->isEditing())
        return;
    const qint64 cp = QMaster->value(QStringLiteral("fCpID")).toLongLong();
    // The balance stays 0 when no customer is set or the read fails; a failure is only logged, so
    // choosing a customer never fails over it.
    double bal = 0;
    if (cp > 0) {
        try {
            bal = sales::receivablesBalance(dm().adoERP, cp);
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("应收余额无法读取: ") + e.message());
        }
    }
    QMaster->setValue(QStringLiteral("fABal"), bal);
}

void TfrmSalOrder::itemChanged()
{
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    // With no item, or the item list not open or not holding it, the line keeps its values.
    if (!item || !QBasItem->isActive())
        return;
    const int row = QBasItem->find(QStringLiteral("fID"), item);
    if (row < 0)
        return;
    QDetail->setValue(QStringLiteral("fUnitID"), QBasItem->valueAt(row, QStringLiteral("fUnitID")));
    // Setting the rate and then the price each fires recalcLine, so the amount ends up computed
    // from the price set last.
    QDetail->setValue(QStringLiteral("fTaxRate"), QBasItem->valueAt(row, QStringLiteral("fTaxRate")));
    QDetail->setValue(QStringLiteral("fStoreID"), QBasItem->valueAt(row, QStringLiteral("fStoreID")));
    QDetail->setValue(QStringLiteral("fPrice"),
                      GetSalLastPrice(item, QMaster->value(QStringLiteral("fCpID")).toLongLong()));
}

void TfrmSalOrder::recalcLine(bool netPriceChanged)
{
    // The setValue calls below fire the fPrice and fPriceNT handlers, which would re-enter here;
    // the flag stops that, and the scope guard clears it even when validation throws Abort.
    if (m_recalculating || !QDetail->isEditing())
        return;
    m_recalculating = true;
    const auto done = qScopeGuard([this] { m_recalculating = false; });
    // fPrice is replaced only when orderGrossFromNet returns a value.
    if (netPriceChanged) {
        if (const auto gross = sales::orderGrossFromNet(QDetail->value(QStringLiteral("fPriceNT")),
                                                        QDetail->value(QStringLiteral("fTaxRate")),
                                                        QDetail->value(QStringLiteral("fPrice"))))
            QDetail->setValue(QStringLiteral("fPrice"), gross->toVariant());
    }
    const sales::LinePrices p = sales::orderLine(
        QDetail->value(QStringLiteral("fPrice")), QDetail->value(QStringLiteral("fQty")),
        QDetail->value(QStringLiteral("fTaxRate")), QDetail->value(QStringLiteral("fPriceNT")));
    // After a net price edit, the typed net price is kept rather than replaced by one derived
    // again from the gross price.
    if (p.priceNT && !netPriceChanged)
        QDetail->setValue(QStringLiteral("fPriceNT"), p.priceNT->toVariant());
    QDetail->setValue(QStringLiteral("fAmount"), p.amount.toVariant());
}

void TfrmSalOrder::calcLineFields(DataSet& ds)
{
    // Runs for every row the line data set calculates, using gross price, quantity and rate.
    const sales::LineTax t =
        sales::lineTax(ds.value(QStringLiteral("fPrice")), ds.value(QStringLiteral("fQty")),
                       ds.value(QStringLiteral("fTaxRate")));
    ds.setValue(QStringLiteral("cAmountNoTax"), t.amountNoTax.toVariant());
    ds.setValue(QStringLiteral("cTax"), t.tax.toVariant());
}

void TfrmSalOrder::CalcAmount()
{
    // Only while editing; the master total is the sum of the line amounts that keptValues returns.
    if (!editing())
        return;
    QMaster->setValue(QStringLiteral("fAmount"),
                      sales::sumAmounts(keptValues(QStringLiteral("fAmount"))).toVariant());
}

bool TfrmSalOrder::CanPost()
{
    // Every check runs and shows its own tip, so the user sees all problems at once.
    bool ok = true;
    if (QMaster->value(QStringLiteral("fCpID")).toInt() <= 0) {
        ShowTip(QStringLiteral("客户不能为空"));
        ok = false;
    }
    if (QMaster->value(QStringLiteral("fOperatorID")).toInt() == 0) {
        ShowTip(QStringLiteral("业务员不能为空"));
        ok = false;
    }
    // Told before the question; the save and the confirm decide it again
    // inside their transactions.
    const qint64 id = QMaster->value(QStringLiteral("fID")).toLongLong();
    // Only a saved order has a key to check; a new one skips the guard procedure.
    if (id > 0) {
        QString refusal;
        try {
            const QString proc = billservice::guardProcedure(BillName);
            // The guard procedure named for this bill gets the key and the submit button's text as
            // the action; a non-empty @Refusal blocks, and a database error is only logged.
            refusal = accountdb::callProcedure(
                          dm().adoERP, proc,
                          {{QStringLiteral("@ID"), id}, {QStringLiteral("@Action"), acSubmit->text()}})
                          .outputs.value(QStringLiteral("@Refusal"))
                          .toString();
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("销售订单的发货检查失败: ") + e.message());
        }
        if (!refusal.isEmpty()) {
            ShowTip(refusal);
            ok = false;
        }
    }
    return ok;
}

void TfrmSalOrder::AfterCheck(Database& db, qint64 id, bool checked)
{
    // Runs on the connection passed in by the caller, with @CheckFlag 1 for a confirm and 0 for an
    // unconfirm.
    accountdb::callProcedure(db, QStringLiteral("spSalOrder"),
                             {{QStringLiteral("@ID"), id}, {QStringLiteral("@CheckFlag"), checked ? 1 : 0}});
}

bool TfrmSalOrder::finished() const
{
    // False when no record is open, so an empty window never shows as finished.
    return QMaster->isActive() && !QMaster->isEmpty() &&
           QMaster->value(QStringLiteral("fFinishFlag")).toInt() != 0;
}

void TfrmSalOrder::dsMasterStateChange()
{
    // The base's handling runs first, so the submit disable below has the last word.
    TfrmBillBase::dsMasterStateChange();
    if (!QMaster->isActive())
        return;
    const bool closed = finished();
    lblFinish->setVisible(closed);
    if (closed)
        acSubmit->setEnabled(false);
    // Finishing needs permission, a confirmed order, not already finished and no edit in progress.
    acFinish->setEnabled(CanFinish && confirmed() && !closed && !editing());
}

void TfrmSalOrder::acFinishExecute()
{
    trade::finishCurrentBill(this);
}

void TfrmSalOrder::formClose()
{
    // The key is read before the base closes the window, or 0 when no record is shown; the bill's
    // list is refreshed with it afterwards.
    const qint64 shown =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")).toLongLong() : 0;
    TfrmBillBase::formClose();
    trade::refreshListAfterBill(BillName, shown);
    // Cleared only when this window is the current one, so closing an older window keeps a newer
    // one as current.
    if (g_current == this)
        g_current = nullptr;
}

} // namespace sp
