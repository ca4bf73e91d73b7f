/*
 * Runs the purchase receipt window: the constructor points the bill at its master table, loads
 * provider and department lookups, and adds new-record defaults (balance 0, the remembered mode,
 * discount 100 on each line) before building the header and the line columns. Field handlers then
 * drive the work: a provider change fills the balance and buyer, and picking a provider in a combo
 * imports that provider's open order lines as candidates. A quantity, price, tax or rate edit runs
 * recalc, which rewrites the line and then CalcAmount. m_recalculating is the flag shared by these
 * handlers, so that values written by recalc or by the import do not set them off again. A
 * successful save stores the mode, confirming calls spPurOrderin, and closing refreshes the bill
 * list and clears current().
 */
#include "purchase/PurOrderin.h"

#include "accountdb/OpenLines.h"
#include "accountdb/Procedures.h"
#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "framework/FormLayout.h"
#include "framework/LineRounding.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DBControls.h"
#include "platform/DataSet.h"
#include "purchase/PurchaseOps.h"
#include "purchase/ReceiptLineCalc.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/IniFile.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>

namespace sp {
namespace {

// Static registrar object, built when the program loads, that carries this class and its name.
const FormRegistrar<TfrmPurOrderin> kRegistrar(QStringLiteral("TfrmPurOrderin"));
// A QPointer turns null when the window is destroyed, so current() never hands out a dangling
// window.
QPointer<TfrmPurOrderin> g_current;

// Section and key in this window's ini file that hold the last saved receipt mode.
const QString kSetting = QStringLiteral("setting");
const QString kIOTypeKey = QStringLiteral("PurIOType");

// Which figure the user changed; recalc picks the purchase::receiptOn* function by it, and
// quantity and tax-rate edits go through OnPrice too.
enum Recalc { OnPrice, OnNetPrice, OnTax };

} // namespace

TfrmPurOrderin* TfrmPurOrderin::current()
{
    // Null when no receipt window was built or the last one has been destroyed.
    return g_current.data();
}

// Only "0" and "Q" have their own text; "1", an empty mode or any other value all read as direct
// receipt.
QString TfrmPurOrderin::ioTypeText(const QString& mode)
{
    if (mode == QLatin1String("0"))
        return QStringLiteral("入库单入库");
    if (mode == QLatin1String("Q"))
        return QStringLiteral("报检单入库");
    return QStringLiteral("直接入库");
}

TfrmPurOrderin::TfrmPurOrderin(QWidget* parent) : TfrmBillBase(parent)
{
    setObjectName(QStringLiteral("frmPurOrderin"));
    setWindowTitle(QStringLiteral("采购入库单"));
    BillName = QStringLiteral("PurOrderin");
    MasterTable = QStringLiteral("PurOrderinMas");
    MasterSql = QStringLiteral("Select * from PurOrderinMas");
    FormCreate();
    QProvider = newLookup(this, QStringLiteral("QProvider"),
                          QStringLiteral("Select * from vBasProvider Order by fCode"));
    QDept = newLookup(this, QStringLiteral("QDept"),
                      QStringLiteral("select * from BasDept where fFlag<>'X' order by fCode"));
    // The base new-record handler keeps running first; this bill's defaults are written over what
    // it set.
    auto baseNew = QMaster->onNewRecord;
    QMaster->onNewRecord = [this, baseNew](DataSet& ds) {
        baseNew(ds);
        ds.setValue(QStringLiteral("fABal"), 0);
        // A new receipt starts in the mode of the last receipt saved on this computer, "1" when
        // none is stored.
        ds.setValue(QStringLiteral("fIOType"), rememberedIOType());
    };
    // Unlike the master handler, the base line handler may be empty, hence the check below.
    auto baseLine = QDetail->onNewRecord;
    QDetail->onNewRecord = [baseLine](DataSet& ds) {
        if (baseLine)
            baseLine(ds);
        // Discount rate in percent; 100 leaves cDiscPrice at the full price.
        ds.setValue(QStringLiteral("fDiscount"), 100);
    };
    buildHeader();
    defineLines();
    trade::setOperatorCaption(this, QStringLiteral("采 购 员"));
    trade::wireOperatorCombo(this);
    // The mode of a receipt that was saved is the next receipt's.
    connect(acSave, &QAction::triggered, this, [this] {
        // Still editing after the save action means the save did not go through, so the mode is
        // kept only for a saved bill.
        if (!editing())
            rememberIOType();
    });
    // The newest receipt window becomes current(); an older one stays open but is no longer
    // returned.
    g_current = this;
}

void TfrmPurOrderin::buildHeader()
{
    // Two display fields, provider code and provider name, each resolved from the master fCpID
    // through QProvider's fID.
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
    QList<QPair<QVariant, QString>> depts;
    // The department list is filled once, here; if QDept is not active the combo stays empty, and
    // departments added later appear only in a new window.
    if (QDept->isActive())
        for (int r = 0; r < QDept->recordCount(); ++r)
            depts.append({QDept->valueAt(r, QStringLiteral("fID")),
                          QDept->valueAt(r, QStringLiteral("fName")).toString()});
    dblDept->setEntries(depts);
    dblDept->bind(dsMaster, QStringLiteral("fDeptID"));
    dblIOType = new DBLookupCombo(pnlHeader);
    dblIOType->setObjectName(QStringLiteral("dblIOType"));
    dblIOType->setEditOnly(true);
    // The three modes "1", "0" and "Q" take their texts from ioTypeText, so the combo and the
    // static text always agree.
    dblIOType->setEntries({{QStringLiteral("1"), ioTypeText(QStringLiteral("1"))},
                           {QStringLiteral("0"), ioTypeText(QStringLiteral("0"))},
                           {QStringLiteral("Q"), ioTypeText(QStringLiteral("Q"))}});
    dblIOType->bind(dsMaster, QStringLiteral("fIOType"));
    auto edit = [this](const char* name, const char* field) {
        auto* e = new DBEdit(pnlHeader);
        e->setObjectName(QString::fromLatin1(name));
        e->bind(dsMaster, QString::fromLatin1(field));
        return e;
    };
    dbeABal = edit("dbeABal", "fABal");
    // Click focus only, so tabbing through the header skips the balance box.
    dbeABal->setFocusPolicy(Qt::ClickFocus);
    dbeSourceNo = edit("dbeSourceNo", "fSourceNo");
    dbmRemarks = new DBMemo(pnlHeader);
    dbmRemarks->setObjectName(QStringLiteral("dbmRemarks"));
    dbmRemarks->setMaxLength(100);
    dbmRemarks->setFixedHeight(44);
    dbmRemarks->bind(dsMaster, QStringLiteral("fRemarks"));
    grid->addWidget(trade::labelled(QStringLiteral("供 应 商"), dblCpCode, pnlHeader), 0, 0);
    grid->addWidget(dblCpName, 0, 1, 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("应付货款"), dbeABal, pnlHeader), 0, 3);
    grid->addWidget(trade::labelled(QStringLiteral("部    门"), dblDept, pnlHeader), 1, 0);
    grid->addWidget(trade::labelled(QStringLiteral("入库方式"), dblIOType, pnlHeader), 1, 1);
    grid->addWidget(trade::labelled(QStringLiteral("订 单 号"), dbeSourceNo, pnlHeader), 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("备    注"), dbmRemarks, pnlHeader), 2, 0, 1, 4);
    // Both combos are bound to fCpID, so choosing a provider by code or by name sets the same
    // field, and each shows the other's choice.
    dblCpCode->bind(dsMaster, QStringLiteral("fCpID"));
    dblCpName->bind(dsMaster, QStringLiteral("fCpID"));
    trade::fillPartnerCombo(dblCpCode, QProvider, QStringLiteral("fCode"));
    trade::fillPartnerCombo(dblCpName, QProvider, QStringLiteral("fName"));
    trade::wirePartnerCombos(this, trade::PartnerKind::Provider, QProvider, dblCpCode, dblCpName, dbmRemarks);
    // Once the drop-down closed (and a provider was picked through "<选择>"):
    // the provider's open order lines.
    for (DBLookupCombo* combo : {dblCpCode, dblCpName})
        connect(combo, &QComboBox::activated, this, [this] { importOpenLines(); });
    // Fires on any change of fCpID, including one written in code; providerChanged itself acts
    // only while the master is being edited.
    QMaster->defineField(QStringLiteral("fCpID")).onChange = [this](Field&) { providerChanged(); };
    QMaster->defineField(QStringLiteral("fABal")).setDisplayFormat(QStringLiteral("0.00"));
    QMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("0.00"));
}

void TfrmPurOrderin::defineLines()
{
    struct Col {
        const char* name;
        const char* label;
        bool visible;
    };
    // The order of this table is the default column order; columns marked false still exist on
    // each line but are hidden.
    const Col cols[] = {
        {"fSel", "选择", true},          {"fSrcNo", "订单号", true},
        {"fSeq", "序号", false},         {"fInput", "录入码", false},
        {"sCode", "货品编码", true},     {"sName", "货品名称", true},
        {"sSpec", "规格型号", true},     {"sUnit1", "单位", true},
        {"sStore", "仓库", true},        {"fBatchNo", "批号", true},
        {"fQty", "数量", true},          {"fPrice", "单价", true},
        {"fTaxRate", "税率%", true},     {"fPriceNT", "不含税价", true},
        {"fAmount", "金额", true},       {"fAmountNT", "不含税金额", true},
        {"fTax", "税额", true},          {"cTax", "税额", false},
        {"fDiscount", "折扣率%", false}, {"cDiscPrice", "折扣价", false},
        {"fQtyIO", "已入库", true},      {"fMemo", "备注", true},
        {"fItemID", "货品", false},      {"fUnitID", "单位", false},
        {"fStoreID", "仓库", false},     {"fUnitQty", "辅数量", false},
        {"fSrcID", "源单", false},       {"fSrcSeq", "源单行", false},
    };
    // Computed per line by calcLineFields through onCalcFields below; never stored.
    QDetail->addCalcField(QStringLiteral("cTax"), FieldType::Float);
    QDetail->addCalcField(QStringLiteral("cDiscPrice"), FieldType::Float);
    for (const Col& c : cols)
        DefaultColumns << QString::fromLatin1(c.name);
    for (const Col& c : cols)
        QDetail->defineField(QString::fromLatin1(c.name))
            .setDisplayLabel(QString::fromUtf8(c.label))
            .setVisible(c.visible);
    // Quantities and prices show up to four decimals, while amounts and taxes show two.
    for (const char* n : {"fQty", "fPrice", "fPriceNT", "fQtyIO"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.####"));
    for (const char* n : {"fAmount", "fAmountNT", "fTax", "cTax"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.00"));
    // The computed columns, the received quantity and the order number come from the order or the
    // calculation and are not typed.
    for (const char* n : {"cTax", "cDiscPrice", "fQtyIO", "fSrcNo"})
        QDetail->defineField(QString::fromLatin1(n)).setReadOnly(true);
    QDetail->onCalcFields = [this](DataSet& ds) { calcLineFields(ds); };
    // A line drawn on an order keeps the order's item and unit.
    for (const char* n : {"fItemID", "fUnitID"})
        QDetail->defineField(QString::fromLatin1(n)).onValidate = [this](Field& f, const QVariant& v) {
            // Blocks the change only on a line drawn from an order (fSrcID set) whose field
            // already holds a different value; an empty field may still be filled, so an imported
            // line can take its item once.
            if (!QDetail->value(QStringLiteral("fSrcID")).isNull() && !f.isNull() && v != f.value()) {
                ShowTip(QStringLiteral("引用订单的行不能更换货品或单位"));
                throw Abort();
            }
        };
    QDetail->defineField(QStringLiteral("fItemID")).onChange = [this](Field&) { itemChanged(); };
    QDetail->defineField(QStringLiteral("fBatchNo")).onChange = [this](Field&) { batchChanged(); };
    // A quantity, price or tax-rate edit recomputes the line from the tax-inclusive price.
    for (const char* n : {"fQty", "fPrice", "fTaxRate"})
        QDetail->defineField(QString::fromLatin1(n)).onChange = [this](Field&) { recalc(OnPrice); };
    // Edits of the net price or the tax amount each recompute from that figure instead.
    QDetail->defineField(QStringLiteral("fPriceNT")).onChange = [this](Field&) { recalc(OnNetPrice); };
    QDetail->defineField(QStringLiteral("fTax")).onChange = [this](Field&) { recalc(OnTax); };
    // Ticking or unticking a candidate changes what the bill amounts to.
    QDetail->defineField(QStringLiteral("fSel")).onChange = [this](Field&) { CalcAmount(); };
}

QString TfrmPurOrderin::rememberedIOType() const
{
    IniFile ini;
    ini.load(columnIniPath(objectName()));
    // The ini is read anew on each call; " Q " trims to "Q", while "2" or a missing key gives "1".
    const QString v = ini.value(kSetting, kIOTypeKey, QStringLiteral("1")).trimmed();
    return v == QLatin1String("0") || v == QLatin1String("Q") ? v : QStringLiteral("1");
}

void TfrmPurOrderin::rememberIOType()
{
    // Nothing is stored without a current record or while the bill has no number.
    if (!QMaster->isActive() || QMaster->isEmpty() ||
        QMaster->value(QStringLiteral("fNo")).toString().isEmpty())
        return;
    // The column directory may not exist yet; the ini file is written into it.
    QDir().mkpath(columnDir());
    const QString path = columnIniPath(objectName());
    IniFile ini;
    ini.load(path);
    const QString mode = QMaster->value(QStringLiteral("fIOType")).toString();
    // The file is rewritten only when the mode differs from the stored one.
    if (ini.value(kSetting, kIOTypeKey) == mode)
        return;
    ini.setValue(kSetting, kIOTypeKey, mode);
    SaveIniFile(ini, path);
}

void TfrmPurOrderin::providerChanged()
{
    // Loading or browsing bills also changes fCpID; only while editing are balance and buyer
    // overwritten.
    if (!QMaster->isEditing())
        return;
    const qint64 cp = QMaster->value(QStringLiteral("fCpID")).toLongLong();
    // Stays 0 when no provider is chosen or the balance read fails; if the balance was read but
    // the buyer query fails, the balance read is kept.
    double bal = 0;
    if (cp > 0) {
        try {
            bal = purchase::payablesBalance(dm().adoERP, cp);
            // The provider's own buyer receives its goods.
            const qint64 buyer =
                GetSqlValue(QStringLiteral("select fOperatorID from BasCp where fID = ?"), {cp}).toLongLong();
            // A provider with no buyer (0 or null) leaves the operator as it was.
            if (buyer > 0)
                QMaster->setValue(QStringLiteral("fOperatorID"), buyer);
        } catch (const DbError& e) {
            // A read error is only logged, and fABal is still written below.
            WriteLog(QStringLiteral("应付余额无法读取: ") + e.message());
        }
    }
    QMaster->setValue(QStringLiteral("fABal"), bal);
}

void TfrmPurOrderin::importOpenLines()
{
    // Lines are offered only while the bill is edited and not yet confirmed.
    if (!editing() || confirmed())
        return;
    const qint64 cp = QMaster->value(QStringLiteral("fCpID")).toLongLong();
    // Without an open-lines source configured for this bill name there is nothing to offer.
    const accountdb::openlines::Source* source = accountdb::openlines::find(BillName);
    if (!source)
        return;
    try {
        // A line being edited is posted first; if that fails the import stops before anything is
        // removed.
        if (QDetail->isEditing() && !QDetail->tryPost())
            return;
        // Choosing again replaces what was offered and not taken.
        for (int r = QDetail->recordCount() - 1; r >= 0; --r)
            if (isCandidate(r)) {
                QDetail->moveTo(r);
                QDetail->remove();
            }
        // With no provider the old candidates are gone and only the total is recomputed.
        if (cp <= 0) {
            CalcAmount();
            return;
        }
        // Order line keys (fSrcID, fSrcSeq) of each line kept on the bill; the candidates query
        // gets them so those order lines are not offered twice.
        QList<accountdb::openlines::SourceKey> onBill;
        for (int r = 0; r < QDetail->recordCount(); ++r) {
            const QVariant src = QDetail->valueAt(r, QStringLiteral("fSrcID"));
            if (!src.isNull())
                onBill << accountdb::openlines::SourceKey{
                    src.toLongLong(), QDetail->valueAt(r, QStringLiteral("fSrcSeq")).toInt()};
        }
        const qint64 id = QMaster->value(QStringLiteral("fID")).toLongLong();
        QList<QVariantMap> lines = accountdb::openlines::candidates(dm().adoERP, *source, cp, id, onBill);
        // Each candidate is computed from its quantity, price and tax rate exactly as a price edit
        // would be, adding net price, amount, net amount and tax.
        for (QVariantMap& l : lines) {
            const purchase::ReceiptLine calc = purchase::receiptOnPrice(purchase::ReceiptLine::fromValues(
                l.value(QStringLiteral("fQty")), l.value(QStringLiteral("fPrice")), QVariant(),
                l.value(QStringLiteral("fTaxRate")), QVariant(), QVariant(), QVariant()));
            l.insert(QStringLiteral("fPriceNT"), calc.priceNT.toVariant());
            l.insert(QStringLiteral("fAmount"), calc.amount.toVariant());
            l.insert(QStringLiteral("fAmountNT"), calc.amountNT.toVariant());
            l.insert(QStringLiteral("fTax"), calc.tax.toVariant());
        }
        // While the lines are added, the item, batch and recalc handlers stand still so the
        // computed values and the order's unit and price survive; the scope guard clears the flag
        // even when an exception leaves.
        m_recalculating = true; // the candidates come computed
        const auto done = qScopeGuard([this] { m_recalculating = false; });
        addCandidateLines(lines);
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("导入订单明细失败: ") + e.message());
        ShowTip(QStringLiteral("导入订单明细失败: ") + e.message());
    } catch (const BillError& e) {
        ShowTip(e.message());
    } catch (const Abort&) {
    }
}

void TfrmPurOrderin::itemChanged()
{
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    // Skipped during an import or recalc, so lines taken from an order keep the order's values.
    if (!item || !QBasItem->isActive() || m_recalculating)
        return;
    const int row = QBasItem->find(QStringLiteral("fID"), item);
    if (row < 0)
        return;
    // Unit, tax rate and store come from the item's record, and the price is this provider's last
    // purchase price for the item.
    QDetail->setValue(QStringLiteral("fUnitID"), QBasItem->valueAt(row, QStringLiteral("fUnitID")));
    QDetail->setValue(QStringLiteral("fTaxRate"), QBasItem->valueAt(row, QStringLiteral("fTaxRate")));
    QDetail->setValue(QStringLiteral("fStoreID"), QBasItem->valueAt(row, QStringLiteral("fStoreID")));
    QDetail->setValue(QStringLiteral("fPrice"),
                      GetPurLastPrice(item, QMaster->value(QStringLiteral("fCpID")).toLongLong()));
}

void TfrmPurOrderin::batchChanged()
{
    // A bar-code reader types into the batch column: its last four
    // characters name the item.
    if (m_recalculating || !QDetail->value(QStringLiteral("fSrcID")).isNull())
        return;
    // Returns the item named by the scanned batch text, or 0 or less when none matches.
    const qint64 item =
        trade::itemOfBatchBarCode(*QBasItem, QDetail->value(QStringLiteral("fBatchNo")).toString());
    // Setting the same item again would refill unit, rate, store and price, so only a different
    // item is written.
    if (item > 0 && item != QDetail->value(QStringLiteral("fItemID")).toLongLong())
        QDetail->setValue(QStringLiteral("fItemID"), item);
}

void TfrmPurOrderin::recalc(int what)
{
    // recalc's own writes fire the same field handlers; the flag stops that loop, and nothing runs
    // unless a line is being edited.
    if (m_recalculating || !QDetail->isEditing())
        return;
    m_recalculating = true;
    const auto done = qScopeGuard([this] { m_recalculating = false; });
    auto v = [this](const char* c) { return QDetail->value(QString::fromLatin1(c)); };
    purchase::ReceiptLine l = purchase::ReceiptLine::fromValues(
        v("fQty"), v("fPrice"), v("fPriceNT"), v("fTaxRate"), v("fAmount"), v("fAmountNT"), v("fTax"));
    // Kept to compare with the result, so only figures that moved are written back.
    const purchase::ReceiptLine before = l;
    // OnNetPrice and OnTax pick their own functions; any other value, OnPrice included, recomputes
    // from the tax-inclusive price.
    l = what == OnNetPrice ? purchase::receiptOnNetPrice(l)
        : what == OnTax    ? purchase::receiptOnTax(l)
                           : purchase::receiptOnPrice(l);
    // Each value is written only where it changed.
    const std::pair<const char*, Decimal purchase::ReceiptLine::*> cols[] = {
        {"fPrice", &purchase::ReceiptLine::price},
        {"fPriceNT", &purchase::ReceiptLine::priceNT},
        {"fAmount", &purchase::ReceiptLine::amount},
        {"fAmountNT", &purchase::ReceiptLine::amountNT},
        {"fTax", &purchase::ReceiptLine::tax}};
    // A column is written when its value changed or when it is still empty; after a quantity edit,
    // for example, an unchanged fPrice is left alone while fAmount, fAmountNT and fTax are
    // written.
    for (const auto& [col, member] : cols)
        if (l.*member != before.*member || v(col).isNull())
            QDetail->setValue(QString::fromLatin1(col), (l.*member).toVariant());
    // Every recomputed line also updates the bill total.
    CalcAmount();
}

void TfrmPurOrderin::calcLineFields(DataSet& ds)
{
    // Tax from the stored amount and rate, and the discounted price from fDiscount and fPrice,
    // shown but not saved.
    ds.setValue(QStringLiteral("cTax"), purchase::receiptTax(ds.value(QStringLiteral("fAmount")),
                                                             ds.value(QStringLiteral("fTaxRate")))
                                            .toVariant());
    ds.setValue(QStringLiteral("cDiscPrice"), purchase::discountPrice(ds.value(QStringLiteral("fDiscount")),
                                                                      ds.value(QStringLiteral("fPrice")))
                                                  .toVariant());
}

void TfrmPurOrderin::CalcAmount()
{
    // Outside editing the stored total is left as saved.
    if (!editing())
        return;
    // Sums fAmount over keptValues only, so the unticked candidates do not count toward the total.
    QMaster->setValue(QStringLiteral("fAmount"),
                      trade::sumAmounts(keptValues(QStringLiteral("fAmount"))).toVariant());
}

bool TfrmPurOrderin::CanPost()
{
    // Checks run in this order and the first one that fails shows its tip and refuses the post:
    // buyer, then provider, then date.
    if (QMaster->value(QStringLiteral("fOperatorID")).toInt() == 0) {
        ShowTip(QStringLiteral("采购员不能为空！"));
        return false;
    }
    if (QMaster->value(QStringLiteral("fCpID")).toInt() <= 0) {
        ShowTip(QStringLiteral("供应商不能为空！"));
        return false;
    }
    if (QMaster->value(QStringLiteral("fDate")).toString().trimmed().isEmpty()) {
        ShowTip(QStringLiteral("日期不能为空！"));
        return false;
    }
    return true;
}

void TfrmPurOrderin::AfterCheck(Database& db, qint64 id, bool checked)
{
    // @CheckFlag is 1 when the bill is confirmed and 0 when the confirmation is withdrawn.
    accountdb::callProcedure(db, QStringLiteral("spPurOrderin"),
                             {{QStringLiteral("@ID"), id}, {QStringLiteral("@CheckFlag"), checked ? 1 : 0}});
}

void TfrmPurOrderin::formClose()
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
