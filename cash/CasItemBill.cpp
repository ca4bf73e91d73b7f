/*
 * Shared base for bills whose lines are income or expense items. The bill name passed in decides
 * the form name, the master table and SQL, the item list and the maximum remarks length. The
 * constructor builds the lookups, the header controls on a grid, the line columns and the account
 * combo. That combo ends in an "<编辑>" row keyed -2, which opens the account window; a field
 * validator stops that key from ever being stored. CalcAmount derives the master fAmount from the
 * lines through cash::billAmount, and CanPost asks cash::canPost about the account and the
 * operator. Subclasses place their own controls on headerGrid() from row 0 and then call
 * finishHeader with the next free row.
 */
#include "cash/CasItemBill.h"

#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "cash/CashOps.h"
#include "cash/SelectIERP.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>

namespace sp {
namespace {

// The key of the "<编辑>" row of the account box: never an account.
constexpr int kEditAccounts = -2;

} // namespace

TfrmCasItemBill::TfrmCasItemBill(QWidget* parent, const QString& billName, const QString& caption)
    : TfrmBillBase(parent)
{
    // For a bill name X, the form is named "frmX" and the master table is "XMas".
    setObjectName(QStringLiteral("frm") + billName);
    setWindowTitle(caption);
    BillName = billName;
    MasterTable = billName + QStringLiteral("Mas");
    MasterSql = QStringLiteral("select * from %1Mas").arg(billName);
    // Everything below uses QMaster, pnlHeader and the detail grid, so these lines come after
    // FormCreate.
    FormCreate();
    // Revenue bills pick items from vItemRevenue; every other bill name, expense included, lists
    // all BasAccount rows.
    QItems =
        newLookup(this, QStringLiteral("QItems"),
                  billName == cash::kRevenue ? QStringLiteral("select * from vItemRevenue")
                                             : QStringLiteral("select * from BasAccount order by fCode"));
    QAccount = newLookup(this, QStringLiteral("QAccount"),
                         QStringLiteral("Select * from BasAccount where fType='现金类' or fType='银行类' "
                                        "Order by fType, fCode"));
    // The base's new-record hook is captured by value and runs first; then fAmount starts at 0
    // rather than null.
    auto baseNew = QMaster->onNewRecord;
    QMaster->onNewRecord = [baseNew](DataSet& ds) {
        baseNew(ds);
        ds.setValue(QStringLiteral("fAmount"), 0);
    };
    m_grid = new QGridLayout(pnlHeader);
    m_grid->setContentsMargins(0, 0, 0, 0);
    dblAccount = new DBLookupCombo(pnlHeader);
    dblAccount->setObjectName(QStringLiteral("dblAccount"));
    dblAccount->bind(dsMaster, QStringLiteral("fAccountID"));
    dblAccount->setEditOnly(true);
    dbeCheckNO = new DBEdit(pnlHeader);
    dbeCheckNO->setObjectName(QStringLiteral("dbeCheckNO"));
    dbeCheckNO->bind(dsMaster, QStringLiteral("fCheckNO"));
    dbmRemarks = new DBMemo(pnlHeader);
    dbmRemarks->setObjectName(QStringLiteral("dbmRemarks"));
    // Expense remarks may hold up to 300 characters, other bills 100.
    dbmRemarks->setMaxLength(billName == cash::kExpense ? 300 : 100);
    dbmRemarks->setFixedHeight(44);
    dbmRemarks->bind(dsMaster, QStringLiteral("fRemarks"));
    Field& account = QMaster->defineField(QStringLiteral("fAccountID"));
    // Choosing "<编辑>" would write -2 into fAccountID; throwing Abort refuses the value, so the
    // bill keeps its account.
    account.onValidate = [](Field&, const QVariant& v) {
        if (!v.isNull() && v.toInt() == kEditAccounts)
            throw Abort();
    };
    // Only the "<编辑>" row is handled here; real accounts reach fAccountID through the combo's
    // binding.
    connect(dblAccount, &QComboBox::activated, this, [this](int index) {
        if (dblAccount->itemData(index).isNull() || dblAccount->itemData(index).toInt() != kEditAccounts)
            return;
        runCommand([this] {
            if (isFormClassRegistered(QStringLiteral("TfrmBasAccount")))
                ShowModalFormOf(QStringLiteral("TfrmBasAccount"), this);
            else
                ShowTip(QStringLiteral("帐户资料维护窗口没有安装"));
            // The accounts are reloaded whether or not the window exists, so accounts added there
            // appear and "<编辑>" stays last.
            fillAccounts();
        });
    });
    fillAccounts();
    QMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("0.00"));
    defineLines();
    trade::wireOperatorCombo(this);
    connect(DBGrid1->view(), &QAbstractItemView::doubleClicked, this,
            [this] { runCommand([this] { chooseLineItem(); }); });
}

void TfrmCasItemBill::finishHeader(int row)
{
    m_grid->addWidget(trade::labelled(QStringLiteral("备    注"), dbmRemarks, pnlHeader), row, 0, 1, 4);
}

void TfrmCasItemBill::fillAccounts()
{
    // Closing before opening makes the query run again, instead of reusing rows that are already
    // loaded.
    QAccount->close();
    QAccount->open();
    QList<QPair<QVariant, QString>> entries;
    for (int r = 0; r < QAccount->recordCount(); ++r)
        entries.append({QAccount->valueAt(r, QStringLiteral("fID")),
                        QAccount->valueAt(r, QStringLiteral("fName")).toString()});
    entries.append({QVariant(kEditAccounts), QStringLiteral("<编辑>")});
    dblAccount->setEntries(entries);
}

void TfrmCasItemBill::defineLines()
{
    const QString itemLabel =
        BillName == cash::kRevenue ? QStringLiteral("收益收入项目") : QStringLiteral("费用支出项目");
    // The item is an account, not goods: the goods columns the base puts on
    // every fItemID stay out of sight (and out of the goods picker).
    for (const char* goods : {"sCode", "sName", "sSpec"})
        if (Field* f = QDetail->findField(QString::fromLatin1(goods)))
            f->setVisible(false);
    // sItem shows the fName of the QItems row whose fID equals the line's fItemID.
    QDetail->addLookupField(QStringLiteral("sItem"), {QStringLiteral("fItemID")}, QItems,
                            {QStringLiteral("fID")}, QStringLiteral("fName"));
    struct Col {
        QString name;
        QString label;
        bool visible;
    };
    const QList<Col> cols = {
        {QStringLiteral("fSeq"), QStringLiteral("序号"), false},
        {QStringLiteral("sItem"), itemLabel, true},
        {QStringLiteral("fDesc"), QStringLiteral("摘要"), true},
        {QStringLiteral("fAmount"), QStringLiteral("金额"), true},
        {QStringLiteral("fItemID"), QStringLiteral("项目"), false},
        {QStringLiteral("fMoneyID"), QStringLiteral("币种"), false},
    };
    for (const Col& c : cols) {
        // DefaultColumns gets the names in this order, the hidden ones included.
        DefaultColumns << c.name;
        QDetail->defineField(c.name).setDisplayLabel(c.label).setVisible(c.visible);
    }
    // Read-only, so the item is changed only through fItemID, for example by the picker.
    QDetail->defineField(QStringLiteral("sItem")).setReadOnly(true);
    QDetail->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("0.00"));
}

void TfrmCasItemBill::chooseLineItem()
{
    Field* f = DBGrid1->currentField();
    // Acts only on the sItem column (compared case-insensitively) and only while the bill is being
    // edited.
    if (!f || f->name().compare(QStringLiteral("sItem"), Qt::CaseInsensitive) != 0 || !editing())
        return;
    const int id = TfrmSelectIERP::pick(this);
    // An id of zero or less means nothing was picked, and the line stays as it was.
    if (id <= 0)
        return;
    // An empty detail gets its first line appended; otherwise the current line is put into edit.
    if (!QDetail->isEditing()) {
        if (QDetail->isEmpty())
            QDetail->append();
        else
            QDetail->edit();
    }
    QDetail->setValue(QStringLiteral("fItemID"), id);
    // An item added in the picker's chart meanwhile is in the list too.
    if (QItems->find(QStringLiteral("fID"), id) < 0) {
        // Reloading QItems and refreshing the lookups lets sItem show the new item's name. This
        // happens only when the id is missing from QItems.
        QItems->close();
        QItems->open();
        QDetail->refreshLookups();
    }
}

void TfrmCasItemBill::CalcAmount()
{
    if (!editing())
        return;
    QList<QVariantMap> lines;
    // Each kept fAmount value becomes a one-key map for cash::billAmount, with an empty third
    // argument.
    for (const QVariant& v : keptValues(QStringLiteral("fAmount")))
        lines << QVariantMap{{QStringLiteral("fAmount"), v}};
    QMaster->setValue(QStringLiteral("fAmount"), cash::billAmount(BillName, lines, {}));
}

bool TfrmCasItemBill::CanPost()
{
    QVariantMap header;
    // Only the account and the operator are checked. An empty refusal allows posting; any other
    // text is shown as a tip and posting is refused.
    for (const char* c : {"fAccountID", "fOperatorID"})
        header.insert(QString::fromLatin1(c), QMaster->value(QString::fromLatin1(c)));
    const QString refusal = cash::canPost(BillName, header);
    if (refusal.isEmpty())
        return true;
    ShowTip(refusal);
    return false;
}

void TfrmCasItemBill::AfterCheck(Database& db, qint64 id, bool checked)
{
    // The procedure run after confirming or unconfirming is chosen from the form's kind().
    billservice::procedureAfterCheck(billservice::checkProcedureOf(kind()))(db, id, checked);
}

void TfrmCasItemBill::formClose()
{
    // The shown bill's id is read before the base close runs; it is 0 when the master is closed or
    // empty.
    const qint64 shown =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")).toLongLong() : 0;
    TfrmBillBase::formClose();
    trade::refreshListAfterBill(BillName, shown);
}

} // namespace sp
