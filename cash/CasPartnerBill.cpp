/*
 * Shared form for bills settled against one partner. A bill named cash::kPayment works with
 * providers and shows its source lines in the grid. Any other bill name works with customers and
 * hides the grid. The header binds partner code and name to fCpID, plus the ledger balance fABal,
 * the amount, a free-text pay method, the account and the remarks. Changing fCpID while editing
 * calls partnerChanged, which fills in the balance and possibly the operator from
 * cash::partnerChosen. For payments, CalcAmount derives fAmount from the lines' fPay values. The
 * pay-method list comes from cash::paymentMethods and is read again each time editing ends. The
 * account combo uses the same "<编辑>" row, keyed -2, as the item bills.
 */
#include "cash/CasPartnerBill.h"

#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "cash/CashOps.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>

namespace sp {
namespace {

// The key of the "<编辑>" row of the account box: never an account.
constexpr int kEditAccounts = -2;

} // namespace

TfrmCasPartnerBill::TfrmCasPartnerBill(QWidget* parent, const QString& billName, const QString& caption)
    : TfrmBillBase(parent), m_provider(billName == cash::kPayment)
{
    setObjectName(QStringLiteral("frm") + billName);
    setWindowTitle(caption);
    BillName = billName;
    MasterTable = billName + QStringLiteral("Mas");
    MasterSql = QStringLiteral("select * from %1Mas").arg(billName);
    FormCreate();
    QPartner = newLookup(this, QStringLiteral("QPartner"),
                         m_provider ? QStringLiteral("Select * from vBasProvider Order by fCode")
                                    : QStringLiteral("Select * from vBasCustomer Order by fCode"));
    QAccount = newLookup(this, QStringLiteral("QAccount"),
                         QStringLiteral("Select * from BasAccount where fType='现金类' or fType='银行类' "
                                        "Order by fType, fCode"));
    // After the base's new-record hook runs, a new bill starts with both fABal and fAmount at 0.
    auto baseNew = QMaster->onNewRecord;
    QMaster->onNewRecord = [baseNew](DataSet& ds) {
        baseNew(ds);
        ds.setValue(QStringLiteral("fABal"), 0);
        ds.setValue(QStringLiteral("fAmount"), 0);
    };
    buildHeader();
    defineLines();
    trade::setOperatorCaption(this, QStringLiteral("经 办 人"));
    trade::wireOperatorCombo(this);
    // Lines come from elsewhere; the receipt shows none.
    acAddLine->setEnabled(false);
    acAddLine->setVisible(false);
    acDelLine->setEnabled(false);
    acDelLine->setVisible(false);
    // Non-payment bills hide the line grid as well as the line actions.
    if (!m_provider)
        DBGrid1->setVisible(false);
    // The method list is filled here and again whenever editing ends (see dsMasterStateChange).
    fillPayTypes();
}

void TfrmCasPartnerBill::buildHeader()
{
    // sCpName shows the QPartner fName of the master's fCpID.
    QMaster->addLookupField(QStringLiteral("sCpName"), {QStringLiteral("fCpID")}, QPartner,
                            {QStringLiteral("fID")}, QStringLiteral("fName"));
    auto* grid = new QGridLayout(pnlHeader);
    grid->setContentsMargins(0, 0, 0, 0);
    dblCpName = new DBLookupCombo(pnlHeader);
    dblCpName->setObjectName(QStringLiteral("dblCpName"));
    dblCpCode = new DBLookupCombo(pnlHeader);
    dblCpCode->setObjectName(QStringLiteral("dblCpCode"));
    dbeABal = new DBEdit(pnlHeader);
    dbeABal->setObjectName(QStringLiteral("dbeABal"));
    dbeABal->bind(dsMaster, QStringLiteral("fABal"));
    dbeABal->setReadOnly(true);
    // ClickFocus means Tab skips the read-only balance, and it takes focus only by mouse.
    dbeABal->setFocusPolicy(Qt::ClickFocus);
    dbeAmount = new DBEdit(pnlHeader);
    dbeAmount->setObjectName(QStringLiteral("dbeAmount"));
    dbeAmount->bind(dsMaster, QStringLiteral("fAmount"));
    // The method is free text offered from the dictionary: what is typed is
    // the bill's method, a row chosen from the list likewise.
    cbxPayType = new QComboBox(pnlHeader);
    cbxPayType->setObjectName(QStringLiteral("cbxPayType"));
    cbxPayType->setEditable(true);
    // NoInsert keeps typed text out of the drop-down list; the list holds only the dictionary
    // entries.
    cbxPayType->setInsertPolicy(QComboBox::NoInsert);
    // The combo's line edit is a DBEdit bound to fPayType, so typed text goes straight into the
    // bill.
    auto* payEdit = new DBEdit(cbxPayType);
    payEdit->setObjectName(QStringLiteral("dbePayType"));
    cbxPayType->setLineEdit(payEdit);
    payEdit->bind(dsMaster, QStringLiteral("fPayType"));
    connect(cbxPayType, &QComboBox::activated, this, [this](int index) {
        // A picked entry is written into fPayType only while the bill is edited; outside editing
        // the pick changes nothing stored.
        runCommand([this, index] {
            if (editing())
                QMaster->setValue(QStringLiteral("fPayType"), cbxPayType->itemText(index));
        });
    });
    dblAccount = new DBLookupCombo(pnlHeader);
    dblAccount->setObjectName(QStringLiteral("dblAccount"));
    dblAccount->bind(dsMaster, QStringLiteral("fAccountID"));
    dblAccount->setEditOnly(true);
    dbmRemarks = new DBMemo(pnlHeader);
    dbmRemarks->setObjectName(QStringLiteral("dbmRemarks"));
    dbmRemarks->setMaxLength(100);
    dbmRemarks->setFixedHeight(44);
    dbmRemarks->bind(dsMaster, QStringLiteral("fRemarks"));
    const QString who = m_provider ? QStringLiteral("供 应 商") : QStringLiteral("客    户");
    grid->addWidget(trade::labelled(who, dblCpName, pnlHeader), 0, 0, 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("编号"), dblCpCode, pnlHeader), 0, 2);
    grid->addWidget(trade::labelled(m_provider ? QStringLiteral("应付货款") : QStringLiteral("应收货款"),
                                    dbeABal, pnlHeader),
                    0, 3);
    grid->addWidget(trade::labelled(m_provider ? QStringLiteral("本次付款") : QStringLiteral("本次收款"),
                                    dbeAmount, pnlHeader),
                    1, 0);
    grid->addWidget(trade::labelled(QStringLiteral("付款方式"), cbxPayType, pnlHeader), 1, 1);
    grid->addWidget(trade::labelled(m_provider ? QStringLiteral("付款帐户") : QStringLiteral("收款帐户"),
                                    dblAccount, pnlHeader),
                    1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("备    注"), dbmRemarks, pnlHeader), 2, 0, 1, 4);
    // Code and name combos are bound to the same fCpID, so choosing in one moves the other too.
    dblCpCode->bind(dsMaster, QStringLiteral("fCpID"));
    dblCpName->bind(dsMaster, QStringLiteral("fCpID"));
    trade::fillPartnerCombo(dblCpCode, QPartner, QStringLiteral("fCode"));
    trade::fillPartnerCombo(dblCpName, QPartner, QStringLiteral("fName"));
    trade::wirePartnerCombos(this, m_provider ? trade::PartnerKind::Provider : trade::PartnerKind::Customer,
                             QPartner, dblCpCode, dblCpName, dbmRemarks);
    // Every change of fCpID calls partnerChanged, which itself acts only while the master is being
    // edited.
    QMaster->defineField(QStringLiteral("fCpID")).onChange = [this](Field&) { partnerChanged(); };
    QMaster->defineField(QStringLiteral("fABal")).setDisplayFormat(QStringLiteral("0.00"));
    QMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("0.00"));
    Field& account = QMaster->defineField(QStringLiteral("fAccountID"));
    // Same guard as the item bills: the -2 key of "<编辑>" is refused and never stored.
    account.onValidate = [](Field&, const QVariant& v) {
        if (!v.isNull() && v.toInt() == kEditAccounts)
            throw Abort();
    };
    connect(dblAccount, &QComboBox::activated, this, [this](int index) {
        // Real accounts reach fAccountID through the binding; only the "<编辑>" row opens the
        // account window.
        if (dblAccount->itemData(index).isNull() || dblAccount->itemData(index).toInt() != kEditAccounts)
            return;
        runCommand([this] {
            if (isFormClassRegistered(QStringLiteral("TfrmBasAccount")))
                ShowModalFormOf(QStringLiteral("TfrmBasAccount"), this);
            else
                ShowTip(QStringLiteral("帐户资料维护窗口没有安装"));
            fillAccounts();
        });
    });
    fillAccounts();
}

void TfrmCasPartnerBill::fillAccounts()
{
    QAccount->close();
    QAccount->open();
    QList<QPair<QVariant, QString>> entries;
    for (int r = 0; r < QAccount->recordCount(); ++r)
        entries.append({QAccount->valueAt(r, QStringLiteral("fID")),
                        QAccount->valueAt(r, QStringLiteral("fName")).toString()});
    entries.append({QVariant(kEditAccounts), QStringLiteral("<编辑>")});
    dblAccount->setEntries(entries);
}

void TfrmCasPartnerBill::defineLines()
{
    struct Col {
        const char* name;
        const char* label;
        bool visible;
    };
    const Col cols[] = {
        {"fSeq", "序号", false},        {"fNo", "单据号", true},          {"fDate", "日期", true},
        {"fDescription", "摘要", true}, {"fAmount", "应付货款", true},    {"fPaid", "已付货款", true},
        {"dUnpaid", "未付货款", true},  {"fPay", "本次付款", true},       {"fAutoNo", "流水号", false},
        {"fSrcID", "源单", false},      {"fBillName", "源单类型", false},
    };
    // dUnpaid is a calculated float, set in onCalcFields below and never stored.
    QDetail->addCalcField(QStringLiteral("dUnpaid"), FieldType::Float);
    for (const Col& c : cols) {
        DefaultColumns << QString::fromLatin1(c.name);
        // Field names are Latin-1 literals; labels are decoded as UTF-8 because they are Chinese.
        QDetail->defineField(QString::fromLatin1(c.name))
            .setDisplayLabel(QString::fromUtf8(c.label))
            .setVisible(c.visible);
    }
    for (const char* n : {"fAmount", "fPaid", "dUnpaid", "fPay"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.00"));
    QDetail->defineField(QStringLiteral("dUnpaid")).setReadOnly(true);
    QDetail->onCalcFields = [](DataSet& ds) {
        // For example, fAmount 1200.00 and fPaid 450.50 give dUnpaid 749.50, rounded to two
        // places.
        ds.setValue(QStringLiteral("dUnpaid"), (Decimal::fromVariant(ds.value(QStringLiteral("fAmount"))) -
                                                Decimal::fromVariant(ds.value(QStringLiteral("fPaid"))))
                                                   .rounded(2)
                                                   .toVariant());
    };
}

void TfrmCasPartnerBill::partnerChanged()
{
    // Browsing a bill never rewrites its balance or operator.
    if (!QMaster->isEditing())
        return;
    const qint64 cp = QMaster->value(QStringLiteral("fCpID")).toLongLong();
    cash::PartnerFacts f;
    try {
        // On a DbError the message is shown and f keeps its default values, which are still
        // written below.
        f = cash::partnerChosen(dm().adoERP, BillName, cp);
    } catch (const DbError& e) {
        ShowTip(e.message());
    }
    QMaster->setValue(QStringLiteral("fABal"), f.balance);
    // The operator is replaced only when partnerChosen returned one; otherwise the bill keeps its
    // operator.
    if (!f.operatorId.isNull())
        QMaster->setValue(QStringLiteral("fOperatorID"), f.operatorId);
}

void TfrmCasPartnerBill::fillPayTypes()
{
    QStringList methods;
    try {
        // If the read fails, the error is logged and the list is left empty; the form still opens.
        methods = cash::paymentMethods(dm().adoERP, BillName);
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("付款方式无法读取: ") + e.message());
    }
    // The shown text is kept and signals are blocked while the list is rebuilt, so the bill's
    // method stays as displayed.
    const QString shown = cbxPayType->currentText();
    cbxPayType->blockSignals(true);
    cbxPayType->clear();
    cbxPayType->addItems(methods);
    cbxPayType->setEditText(shown);
    cbxPayType->blockSignals(false);
}

void TfrmCasPartnerBill::CalcAmount()
{
    // Acts only on payment bills while they are edited; for other bills the typed fAmount stands.
    // The current fAmount is passed as the third argument.
    if (!editing() || BillName != cash::kPayment)
        return;
    QList<QVariantMap> lines;
    for (const QVariant& v : keptValues(QStringLiteral("fPay")))
        lines << QVariantMap{{QStringLiteral("fPay"), v}};
    QMaster->setValue(QStringLiteral("fAmount"),
                      cash::billAmount(BillName, lines, QMaster->value(QStringLiteral("fAmount"))));
}

bool TfrmCasPartnerBill::CanPost()
{
    // These bills are never refused at posting here.
    return true;
}

void TfrmCasPartnerBill::AfterCheck(Database& db, qint64 id, bool checked)
{
    billservice::procedureAfterCheck(billservice::checkProcedureOf(kind()))(db, id, checked);
}

void TfrmCasPartnerBill::dsMasterStateChange()
{
    TfrmBillBase::dsMasterStateChange();
    // The balance is what the partner's ledger said when it was chosen, never typed.
    dbeABal->setReadOnly(true);
    acAddLine->setEnabled(false);
    acDelLine->setEnabled(false);
    const bool now = editing();
    // A save put a new method into the dictionary: offer it from now on.
    if (m_wasEditing && !now)
        fillPayTypes();
    m_wasEditing = now;
}

void TfrmCasPartnerBill::formClose()
{
    // The shown bill's id is read before the base close runs; it is 0 when the master is closed or
    // empty.
    const qint64 shown =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")).toLongLong() : 0;
    TfrmBillBase::formClose();
    trade::refreshListAfterBill(BillName, shown);
}

} // namespace sp
