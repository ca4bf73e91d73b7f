/*
 * Edits a purchase invoice: a header with provider, payable balance, invoice number, type and
 * remarks, and lines drawn from the provider's receipt lines not yet invoiced. Picking a provider
 * fills the balance and buyer (providerChanged). Activating a combo also replaces the untaken
 * candidate lines (importOpenLines). Edits to quantity, prices, rate or tax run recalc, which
 * applies InvoiceLineCalc and then lets CalcAmount total the kept lines into the header. The
 * shared m_recalculating flag keeps values written by one pass from starting another.
 */
#include "purchase/PurApm.h"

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
#include "platform/DbError.h"
#include "purchase/InvoiceLineCalc.h"
#include "purchase/PurchaseOps.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScopeGuard>

namespace sp {
namespace {

const FormRegistrar<TfrmPurApm> kRegistrar(QStringLiteral("TfrmPurApm"));

// Selects the InvoiceLineCalc function that recalc applies; it is passed as an int.
enum Recalc { OnPrice, OnNetPrice, OnTax };

// Missing keys give an invalid QVariant, which fromValues turns into a default Decimal.
purchase::InvoiceLine lineOf(const QVariantMap& l)
{
    auto v = [&l](const char* c) { return l.value(QString::fromLatin1(c)); };
    return purchase::InvoiceLine::fromValues(v("fQtyIV"), v("fPrice"), v("fPriceNT"), v("fTaxRate"),
                                             v("fAmount"), v("fAmountNT"), v("fTax"));
}

} // namespace

QString TfrmPurApm::invoiceTypeText(const QString& type)
{
    // 'Z', the type a new invoice starts with, and any other code that is not 'P' read 增值税发票.
    return type == QLatin1String("P") ? QStringLiteral("普通发票") : QStringLiteral("增值税发票");
}

TfrmPurApm::TfrmPurApm(QWidget* parent) : TfrmBillBase(parent)
{
    setObjectName(QStringLiteral("frmPurApm"));
    setWindowTitle(QStringLiteral("采购发票"));
    BillName = QStringLiteral("PurApm");
    MasterTable = QStringLiteral("PurApmMas");
    MasterSql = QStringLiteral("select * from PurApmMas");
    FormCreate();
    QProvider = newLookup(this, QStringLiteral("QProvider"),
                          QStringLiteral("Select * from vBasProvider Order by fCode"));
    // The handler QMaster holds after FormCreate is captured here, and the wrapper runs it before
    // setting its own defaults.
    auto baseNew = QMaster->onNewRecord;
    QMaster->onNewRecord = [this, baseNew](DataSet& ds) {
        baseNew(ds);
        ds.setValue(QStringLiteral("fABal"), 0);
        ds.setValue(QStringLiteral("fIType"), QStringLiteral("Z"));
    };
    buildHeader();
    defineLines();
    trade::setOperatorCaption(this, QStringLiteral("采 购 员"));
    trade::wireOperatorCombo(this);
}

void TfrmPurApm::buildHeader()
{
    // Two lookup fields share the fCpID key, one giving the provider's code and one its name, to
    // back the two combos.
    for (const auto& [name, column] : {std::pair{"sCpCode", "fCode"}, std::pair{"sCpName", "fName"}})
        QMaster->addLookupField(QString::fromLatin1(name), {QStringLiteral("fCpID")}, QProvider,
                                {QStringLiteral("fID")}, QString::fromLatin1(column));
    auto* grid = new QGridLayout(pnlHeader);
    grid->setContentsMargins(0, 0, 0, 0);
    dblCpCode = new DBLookupCombo(pnlHeader);
    dblCpCode->setObjectName(QStringLiteral("dblCpCode"));
    dblCpName = new DBLookupCombo(pnlHeader);
    dblCpName->setObjectName(QStringLiteral("dblCpName"));
    dblIType = new DBLookupCombo(pnlHeader);
    dblIType->setObjectName(QStringLiteral("dblIType"));
    dblIType->setEditOnly(true);
    dblIType->setEntries({{QStringLiteral("Z"), invoiceTypeText(QStringLiteral("Z"))},
                          {QStringLiteral("P"), invoiceTypeText(QStringLiteral("P"))}});
    dblIType->bind(dsMaster, QStringLiteral("fIType"));
    auto edit = [this](const char* name, const char* field) {
        auto* e = new DBEdit(pnlHeader);
        e->setObjectName(QString::fromLatin1(name));
        e->bind(dsMaster, QString::fromLatin1(field));
        return e;
    };
    dbeABal = edit("dbeABal", "fABal");
    // ClickFocus keeps the balance out of the tab order; providerChanged fills it.
    dbeABal->setFocusPolicy(Qt::ClickFocus);
    dbeInvoiceNo = edit("dbeInvoiceNo", "fInvoiceNo");
    dbeInvoiceNo->setMaxLength(30);
    dbmRemarks = new DBMemo(pnlHeader);
    dbmRemarks->setObjectName(QStringLiteral("dbmRemarks"));
    dbmRemarks->setMaxLength(100);
    dbmRemarks->setFixedHeight(44);
    dbmRemarks->bind(dsMaster, QStringLiteral("fRemarks"));
    grid->addWidget(trade::labelled(QStringLiteral("供 应 商"), dblCpCode, pnlHeader), 0, 0);
    grid->addWidget(dblCpName, 0, 1, 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("应付货款"), dbeABal, pnlHeader), 0, 3);
    grid->addWidget(trade::labelled(QStringLiteral("发 票 号"), dbeInvoiceNo, pnlHeader), 1, 0);
    grid->addWidget(trade::labelled(QStringLiteral("发票类型"), dblIType, pnlHeader), 1, 1);
    grid->addWidget(trade::labelled(QStringLiteral("备    注"), dbmRemarks, pnlHeader), 2, 0, 1, 4);
    // Both combos bind to fCpID, so picking by code or by name sets the same provider.
    dblCpCode->bind(dsMaster, QStringLiteral("fCpID"));
    dblCpName->bind(dsMaster, QStringLiteral("fCpID"));
    trade::fillPartnerCombo(dblCpCode, QProvider, QStringLiteral("fCode"));
    trade::fillPartnerCombo(dblCpName, QProvider, QStringLiteral("fName"));
    trade::wirePartnerCombos(this, trade::PartnerKind::Provider, QProvider, dblCpCode, dblCpName, dbmRemarks);
    // Once the drop-down closed (and a provider was picked through "<选择>"):
    // the provider's receipt lines not yet invoiced.
    for (DBLookupCombo* combo : {dblCpCode, dblCpName})
        connect(combo, &QComboBox::activated, this, [this] { importOpenLines(); });
    // This handler refreshes the balance and buyer. The line import is tied to the combos'
    // activated signal instead.
    QMaster->defineField(QStringLiteral("fCpID")).onChange = [this](Field&) { providerChanged(); };
    QMaster->defineField(QStringLiteral("fABal")).setDisplayFormat(QStringLiteral("0.00"));
    QMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("0.00"));
}

void TfrmPurApm::defineLines()
{
    struct Col {
        const char* name;
        const char* label;
        bool visible;
    };
    const Col cols[] = {
        {"fSel", "选择", true},
        {"fSrcNo", "单号", true},
        {"fDate", "单据日期", true},
        {"fSeq", "序号", false},
        {"fInput", "录入码", false},
        {"sCode", "货品编码", true},
        {"sName", "货品名称", true},
        {"sSpec", "规格型号", true},
        {"sUnit1", "单位", true},
        {"sStore", "仓库", true},
        {"fBatchNo", "批号", true},
        {"fPriceE", "含税暂估价", true},
        {"fQty", "未开数", true},
        {"fQtyIV", "开票数", true},
        {"fPrice", "含税价", true},
        {"fPriceNT", "不含税价", true},
        {"fTaxRate", "税率%", true},
        {"fTax", "税额", true},
        {"fAmountNT", "不含税金额", true},
        {"fAmount", "含税金额", true},
        {"fMemo", "备注", true},
        {"fAutoNo", "自动号", false},
        {"fItemID", "货品", false},
        {"fUnitID", "单位", false},
        {"fStoreID", "仓库", false},
        {"fSrcID", "源单", false},
        {"fSrcSeq", "源单行", false},
    };
    // DefaultColumns takes every column in table order, hidden ones included, and the same table
    // then sets labels and visibility.
    for (const Col& c : cols)
        DefaultColumns << QString::fromLatin1(c.name);
    for (const Col& c : cols)
        QDetail->defineField(QString::fromLatin1(c.name))
            .setDisplayLabel(QString::fromUtf8(c.label))
            .setVisible(c.visible);
    // Shows up to four decimals with trailing zeros dropped, for example 2.5000 shows as 2.5.
    for (const char* n : {"fQty", "fQtyIV", "fPrice", "fPriceE", "fPriceNT"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.####"));
    for (const char* n : {"fAmount", "fAmountNT", "fTax"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.00"));
    // These columns come from the receipt line and are not edited here.
    for (const char* n : {"fSrcNo", "fDate", "fQty", "fPriceE"})
        QDetail->defineField(QString::fromLatin1(n)).setReadOnly(true);
    // A line drawn on a receipt keeps the receipt's item and unit.
    for (const char* n : {"fItemID", "fUnitID"})
        QDetail->defineField(QString::fromLatin1(n)).onValidate = [this](Field& f, const QVariant& v) {
            // Refuses only when the line has a source, the field already holds a value and the new
            // value differs. A first fill on a drawn line passes.
            if (!QDetail->value(QStringLiteral("fSrcID")).isNull() && !f.isNull() && v != f.value()) {
                ShowTip(QStringLiteral("引用入库单的行不能更换货品或单位"));
                throw Abort();
            }
        };
    QDetail->defineField(QStringLiteral("fItemID")).onChange = [this](Field&) { itemChanged(); };
    for (const char* n : {"fQtyIV", "fPrice", "fTaxRate"})
        QDetail->defineField(QString::fromLatin1(n)).onChange = [this](Field&) { recalc(OnPrice); };
    QDetail->defineField(QStringLiteral("fPriceNT")).onChange = [this](Field&) { recalc(OnNetPrice); };
    QDetail->defineField(QStringLiteral("fTax")).onChange = [this](Field&) { recalc(OnTax); };
    QDetail->defineField(QStringLiteral("fAmount")).onChange = [this](Field&) {
        // Inside a recalc pass, recalc totals once at the end. During an import, candidate amounts
        // are written without totalling line by line.
        if (!m_recalculating)
            CalcAmount();
    };
    // Ticking or unticking a candidate changes what the bill amounts to.
    QDetail->defineField(QStringLiteral("fSel")).onChange = [this](Field&) { CalcAmount(); };
}

void TfrmPurApm::providerChanged()
{
    if (!QMaster->isEditing())
        return;
    const qint64 cp = QMaster->value(QStringLiteral("fCpID")).toLongLong();
    double bal = 0;
    // Zero or negative ids skip the database and leave the balance at 0.
    if (cp > 0) {
        try {
            bal = purchase::payablesBalance(dm().adoERP, cp);
            const qint64 buyer =
                GetSqlValue(QStringLiteral("select fOperatorID from BasCp where fID = ?"), {cp}).toLongLong();
            // The provider's own buyer replaces the operator only when one is set.
            if (buyer > 0)
                QMaster->setValue(QStringLiteral("fOperatorID"), buyer);
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("应付余额无法读取: ") + e.message());
        }
    }
    // Written outside the try, so fABal is also reset when there is no provider.
    QMaster->setValue(QStringLiteral("fABal"), bal);
}

void TfrmPurApm::importOpenLines()
{
    // Only an invoice being edited and not yet confirmed takes lines.
    if (!editing() || confirmed())
        return;
    const qint64 cp = QMaster->value(QStringLiteral("fCpID")).toLongLong();
    const accountdb::openlines::Source* source = accountdb::openlines::find(BillName);
    // Without an open-lines source for this bill name, nothing is imported.
    if (!source)
        return;
    try {
        // A line still being edited is posted first; if posting fails, the import stops.
        if (QDetail->isEditing() && !QDetail->tryPost())
            return;
        // Choosing again replaces what was offered and not taken.
        for (int r = QDetail->recordCount() - 1; r >= 0; --r)
            if (isCandidate(r)) {
                QDetail->moveTo(r);
                QDetail->remove();
            }
        // With no provider the candidates are cleared, the kept lines stay, and the total is
        // refreshed.
        if (cp <= 0) {
            CalcAmount();
            return;
        }
        // The receipt id and line seq of every sourced line already on the bill go to candidates()
        // with this invoice's id.
        QList<accountdb::openlines::SourceKey> onBill;
        for (int r = 0; r < QDetail->recordCount(); ++r) {
            const QVariant src = QDetail->valueAt(r, QStringLiteral("fSrcID"));
            if (!src.isNull())
                onBill << accountdb::openlines::SourceKey{
                    src.toLongLong(), QDetail->valueAt(r, QStringLiteral("fSrcSeq")).toInt()};
        }
        const qint64 id = QMaster->value(QStringLiteral("fID")).toLongLong();
        QList<QVariantMap> lines = accountdb::openlines::candidates(dm().adoERP, *source, cp, id, onBill);
        // Each candidate's net price, amounts and tax are computed from its invoiced quantity,
        // price and rate before it is added.
        for (QVariantMap& l : lines) {
            const purchase::InvoiceLine calc = purchase::invoiceOnPrice(lineOf(l));
            l.insert(QStringLiteral("fPriceNT"), calc.priceNT.toVariant());
            l.insert(QStringLiteral("fAmount"), calc.amount.toVariant());
            l.insert(QStringLiteral("fAmountNT"), calc.amountNT.toVariant());
            l.insert(QStringLiteral("fTax"), calc.tax.toVariant());
        }
        m_recalculating = true; // the candidates come computed
        // The guard clears the flag on every exit, including a throw from addCandidateLines.
        const auto done = qScopeGuard([this] { m_recalculating = false; });
        addCandidateLines(lines);
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("导入入库单明细失败: ") + e.message());
        ShowTip(QStringLiteral("导入入库单明细失败: ") + e.message());
    } catch (const BillError& e) {
        ShowTip(e.message());
    } catch (const Abort&) {
    }
}

void TfrmPurApm::itemChanged()
{
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    // While a pass is running, the receipt's unit, rate and store on drawn lines are not
    // overwritten from the item.
    if (!item || !QBasItem->isActive() || m_recalculating)
        return;
    const int row = QBasItem->find(QStringLiteral("fID"), item);
    // An item missing from QBasItem changes nothing.
    if (row < 0)
        return;
    QDetail->setValue(QStringLiteral("fUnitID"), QBasItem->valueAt(row, QStringLiteral("fUnitID")));
    // Writing fTaxRate runs recalc(OnPrice) through its change handler, so the new rate reprices
    // the line.
    QDetail->setValue(QStringLiteral("fTaxRate"), QBasItem->valueAt(row, QStringLiteral("fTaxRate")));
    QDetail->setValue(QStringLiteral("fStoreID"), QBasItem->valueAt(row, QStringLiteral("fStoreID")));
}

void TfrmPurApm::recalc(int what)
{
    // The flag stops the writes below from re-entering recalc through their own change handlers.
    if (m_recalculating || !QDetail->isEditing())
        return;
    m_recalculating = true;
    const auto done = qScopeGuard([this] { m_recalculating = false; });
    auto v = [this](const char* c) { return QDetail->value(QString::fromLatin1(c)); };
    purchase::InvoiceLine l = purchase::InvoiceLine::fromValues(
        v("fQtyIV"), v("fPrice"), v("fPriceNT"), v("fTaxRate"), v("fAmount"), v("fAmountNT"), v("fTax"));
    const purchase::InvoiceLine before = l;
    // Any value other than OnNetPrice and OnTax takes the price path.
    l = what == OnNetPrice ? purchase::invoiceOnNetPrice(l)
        : what == OnTax    ? purchase::invoiceOnTax(l)
                           : purchase::invoiceOnPrice(l);
    // Each value is written only where it changed.
    const std::pair<const char*, Decimal purchase::InvoiceLine::*> cols[] = {
        {"fPrice", &purchase::InvoiceLine::price},
        {"fPriceNT", &purchase::InvoiceLine::priceNT},
        {"fAmount", &purchase::InvoiceLine::amount},
        {"fAmountNT", &purchase::InvoiceLine::amountNT},
        {"fTax", &purchase::InvoiceLine::tax}};
    for (const auto& [col, member] : cols)
        if (l.*member != before.*member || v(col).isNull())
            QDetail->setValue(QString::fromLatin1(col), (l.*member).toVariant());
    // One total after all writes, since fAmount's own handler is muted while the flag is set.
    CalcAmount();
}

void TfrmPurApm::CalcAmount()
{
    // The header total is what the save keeps: the ticked and typed lines.
    if (!editing())
        return;
    QMaster->setValue(QStringLiteral("fAmount"),
                      trade::sumAmounts(keptValues(QStringLiteral("fAmount"))).toVariant());
}

bool TfrmPurApm::CanPost()
{
    // The payable of an invoice without provider would belong to nobody.
    if (QMaster->value(QStringLiteral("fCpID")).toLongLong() <= 0) {
        ShowTip(QStringLiteral("供应商名称不能为空"));
        return false;
    }
    return true;
}

void TfrmPurApm::AfterCheck(Database& db, qint64 id, bool checked)
{
    // The procedure runs on the handle the check passes in, with CheckFlag 1 on check and 0 on
    // uncheck.
    accountdb::callProcedure(db, QStringLiteral("spPurApm"),
                             {{QStringLiteral("@ID"), id}, {QStringLiteral("@CheckFlag"), checked ? 1 : 0}});
}

void TfrmPurApm::formClose()
{
    // The shown id is read before the base close runs, and is 0 when no invoice is shown.
    const qint64 shown =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")).toLongLong() : 0;
    TfrmBillBase::formClose();
    // The list for this bill name is then refreshed with that id.
    trade::refreshListAfterBill(BillName, shown);
}

} // namespace sp
