/*
 * The sales contract bill form, built on TfrmBillBase. It has a header of customer, office, number
 * and two dictionary boxes, eleven clause memos that can take the place of the line grid, and
 * lines with tax and with delivered and issued quantities. Field change hooks carry data forward:
 * customer to salesman and office, office to the salesman list, item to unit, store, tax and
 * prices, and quantity, price or tax to the line amount. CalcAmount sums line amounts into the
 * header, and CanPost and saveToDatabase check and store the contract. m_numberMade marks a number
 * this window made from the contract type.
 */
#include "sales/SalContract.h"

#include "accountdb/Procedures.h"
#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "framework/ImportBom.h"
#include "framework/Lookups.h"
#include "framework/TradeHelpers.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "sales/DictCombo.h"
#include "sales/ImportSalContract.h"
#include "sales/SalesOps.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {
namespace {

// Registered under its class name so the form registry can create it by that name.
const FormRegistrar<TfrmSalContract> kRegistrar(QStringLiteral("TfrmSalContract"));
// QPointer becomes null by itself when the form is destroyed; formClose also clears it while it
// still points to the closing form.
QPointer<TfrmSalContract> g_current;

// The clause boxes in the order of the contract text.
struct Clause {
    const char* field;
    const char* title;
};
// buildClauses names each memo "dbm" plus the field without its leading f; for example fItemA
// gives dbmItemA.
const Clause kClauses[] = {
    {"fItem1", "一、质量要求"},   {"fItem2", "二、技术标准"},
    {"fItem3", "三、售后服务"},   {"fItem4", "四、交货期"},
    {"fItem5", "五、运输及费用"}, {"fItem6", "六、包装标准"},
    {"fItem7", "七、付款方式"},   {"fItem8", "八、随机备品"},
    {"fItem9", "九、违约责任"},   {"fItemA", "十、解决合同纠纷的方式"},
    {"fItemB", "十一、特别约定"},
};

// Columns a copy never takes from its source: what makes the current
// contract itself, and the server's.
bool keptByCopy(const QString& column)
{
    // Compared case-insensitively, so a source column spelled FID or fno is also kept out of the
    // copy.
    for (const char* c : {"fID", "fNo", "fDate", "fCreatorID", "fContractNo", "fVersion"})
        if (column.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TfrmSalContract* TfrmSalContract::current()
{
    // Null when no form is open or when the form registered last has closed.
    return g_current.data();
}

TfrmSalContract::TfrmSalContract(QWidget* parent) : TfrmBillBase(parent)
{
    setObjectName(QStringLiteral("frmSalContract"));
    setWindowTitle(QStringLiteral("销售合同"));
    BillName = QStringLiteral("SalContract");
    MasterTable = QStringLiteral("SalContractMas");
    MasterSql = QStringLiteral("select * from SalContractMas");
    FormCreate();
    QCustomer = newLookup(this, QStringLiteral("QCustomer"),
                          QStringLiteral("Select * from vBasCustomer Order by fCode"));
    QDept =
        newLookup(this, QStringLiteral("QDept"), QStringLiteral("Select * from vSpeSalDept order by fCode"));
    // The base new-record hook is kept and runs first. The two flags are then zeroed, and the
    // number is marked as not made by this window.
    auto baseNew = QMaster->onNewRecord;
    QMaster->onNewRecord = [this, baseNew](DataSet& ds) {
        baseNew(ds);
        ds.setValue(QStringLiteral("fFinishFlag"), 0);
        ds.setValue(QStringLiteral("fFdbkFlag"), 0);
        m_numberMade = false;
    };
    buildHeader();
    buildClauses();
    defineLines();
    trade::setOperatorCaption(this, QStringLiteral("业务员"));
    trade::wireOperatorCombo(this);
    acCopy = new QAction(QStringLiteral("合同复制"), this);
    acCopy->setObjectName(QStringLiteral("acCopy"));
    connect(acCopy, &QAction::triggered, this, [this] { acCopyExecute(); });
    ToolBar->addAction(acCopy);
    acImport->setVisible(true);
    // Quantities are read again for another contract or a contract read again.
    connect(QMaster, &DataSet::currentRowChanged, this, [this] {
        m_qtyOf = -1;
        showOrderNo();
    });
    // A reset re-reads the rows, so the cached quantities are dropped too.
    connect(QMaster, &DataSet::resetDone, this, [this] { m_qtyOf = -1; });
    fillBoxes();
    g_current = this;
}

void TfrmSalContract::buildHeader()
{
    // All four lookups resolve fCpID through QCustomer, each into a different column of the
    // customer.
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
    dblDept = new DBLookupCombo(pnlHeader);
    dblDept->setObjectName(QStringLiteral("dblDept"));
    dblDept->setEditOnly(true);
    auto edit = [this](const char* name, const char* field) {
        auto* e = new DBEdit(pnlHeader);
        e->setObjectName(QString::fromLatin1(name));
        e->bind(dsMaster, QString::fromLatin1(field));
        return e;
    };
    auto memo = [this](const char* name, const char* field) {
        auto* m = new DBMemo(pnlHeader);
        m->setObjectName(QString::fromLatin1(name));
        // The memos hold at most 800 characters.
        m->setMaxLength(800);
        m->setFixedHeight(40);
        m->bind(dsMaster, QString::fromLatin1(field));
        return m;
    };
    dbeContractNo = edit("dbeContractNo", "fContractNo");
    dbeShipDate = edit("dbeShipDate", "fShipDate");
    dbePayDays = edit("dbePayDays", "fPayDays");
    dbmRemarks = memo("dbmRemarks", "fRemarks");
    dbmSPlace = memo("dbmSPlace", "fSPlace");
    dbmSDemand = memo("dbmSDemand", "fSDemand");
    // The object name is also the dictionary key: fillBoxes and rememberClick pass objectName to
    // the sales functions.
    dbcType = new DictCombo(QStringLiteral("dbcType"), QStringLiteral("签订方式"), pnlHeader);
    dbcConType =
        new DictCombo(QString::fromLatin1(sales::kContractTypeBox), QStringLiteral("类    别"), pnlHeader);
    dbcType->bind(dsMaster, QStringLiteral("fType"));
    dbcConType->bind(dsMaster, QStringLiteral("fConType"));
    connect(dbcConType, &DictCombo::closedUp, this, [this] { conTypeCloseUp(); });
    // Each dictionary box gets a right-click menu with "记忆". rememberClick saves the current texts
    // of both boxes, not only the clicked one.
    for (DictCombo* box : dictBoxes()) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint& at) {
            QMenu menu(this);
            menu.addAction(QStringLiteral("记忆"), this, [this] { rememberClick(); });
            menu.exec(box->mapToGlobal(at));
        });
    }
    lblOrderNo = new QLabel(pnlHeader);
    lblOrderNo->setObjectName(QStringLiteral("lblOrderNo"));
    btnItems = new QPushButton(QStringLiteral("合同文本"), pnlHeader);
    btnItems->setObjectName(QStringLiteral("btnItems"));
    connect(btnItems, &QPushButton::clicked, this, [this] { btnItemsClick(); });
    btnBom = new QPushButton(QStringLiteral("物料清单"), pnlHeader);
    btnBom->setObjectName(QStringLiteral("btnBom"));
    connect(btnBom, &QPushButton::clicked, this, [this] { btnBomClick(); });
    btnRemember = new QPushButton(QStringLiteral("记忆"), pnlHeader);
    btnRemember->setObjectName(QStringLiteral("btnRemember"));
    connect(btnRemember, &QPushButton::clicked, this, [this] { rememberClick(); });

    grid->addWidget(trade::labelled(QStringLiteral("客    户"), dblCpCode, pnlHeader), 0, 0);
    grid->addWidget(dblCpName, 0, 1, 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("合同号"), dbeContractNo, pnlHeader), 0, 3);
    grid->addWidget(trade::labelled(QStringLiteral("办事处"), dblDept, pnlHeader), 1, 0);
    grid->addWidget(trade::labelled(QStringLiteral("签订方式"), dbcType, pnlHeader), 1, 1);
    grid->addWidget(trade::labelled(QStringLiteral("类    别"), dbcConType, pnlHeader), 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("交货日期"), dbeShipDate, pnlHeader), 1, 3);
    grid->addWidget(trade::labelled(QStringLiteral("付款天数"), dbePayDays, pnlHeader), 2, 0);
    grid->addWidget(lblOrderNo, 2, 1);
    auto* buttons = new QWidget(pnlHeader);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(btnBom);
    row->addWidget(btnRemember);
    grid->addWidget(buttons, 2, 2);
    grid->addWidget(btnItems, 2, 3);
    grid->addWidget(trade::labelled(QStringLiteral("备    注"), dbmRemarks, pnlHeader), 3, 0, 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("工    地"), dbmSPlace, pnlHeader), 3, 2, 1, 2);
    grid->addWidget(trade::labelled(QStringLiteral("特殊要求"), dbmSDemand, pnlHeader), 4, 0, 1, 4);

    // Both customer combos bind fCpID, one listing codes and one listing names, so choosing in
    // either sets the customer.
    dblCpCode->bind(dsMaster, QStringLiteral("fCpID"));
    dblCpName->bind(dsMaster, QStringLiteral("fCpID"));
    trade::fillPartnerCombo(dblCpCode, QCustomer, QStringLiteral("fCode"));
    trade::fillPartnerCombo(dblCpName, QCustomer, QStringLiteral("fName"));
    trade::wirePartnerCombos(this, trade::PartnerKind::Customer, QCustomer, dblCpCode, dblCpName,
                             dbeContractNo);
    // The office entries are read once, here. When QDept is not active the list stays empty.
    QList<QPair<QVariant, QString>> depts;
    if (QDept->isActive())
        for (int r = 0; r < QDept->recordCount(); ++r)
            depts.append({QDept->valueAt(r, QStringLiteral("fID")),
                          QDept->valueAt(r, QStringLiteral("fName")).toString()});
    dblDept->setEntries(depts);
    dblDept->bind(dsMaster, QStringLiteral("fDeptID"));
    // The hooks are set after binding. customerChanged writes fDeptID, whose own hook is
    // officeChanged.
    QMaster->defineField(QStringLiteral("fCpID")).onChange = [this](Field&) { customerChanged(); };
    QMaster->defineField(QStringLiteral("fDeptID")).onChange = [this](Field&) { officeChanged(); };
    QMaster->defineField(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("0.00"));
}

void TfrmSalContract::buildClauses()
{
    pnlItems = new QScrollArea(this);
    pnlItems->setObjectName(QStringLiteral("pnlItems"));
    auto* inner = new QWidget(pnlItems);
    auto* box = new QVBoxLayout(inner);
    for (const Clause& c : kClauses) {
        auto* group = new QGroupBox(QString::fromUtf8(c.title), inner);
        auto* l = new QVBoxLayout(group);
        auto* m = new DBMemo(group);
        m->setObjectName(QStringLiteral("dbm") + QString::fromLatin1(c.field).mid(1));
        m->setMaxLength(800);
        m->setFixedHeight(60);
        m->bind(dsMaster, QString::fromLatin1(c.field));
        l->addWidget(m);
        box->addWidget(group);
    }
    static_cast<QScrollArea*>(pnlItems)->setWidget(inner);
    static_cast<QScrollArea*>(pnlItems)->setWidgetResizable(true);
    // Hidden at start; btnItemsClick swaps it with the line grid.
    pnlItems->setVisible(false);
    // Inserted right after DBGrid1 with stretch 1, so it takes the grid's space when shown.
    // Without a vertical box layout the panel is not placed.
    if (auto* layoutBox = qobject_cast<QVBoxLayout*>(layout()))
        layoutBox->insertWidget(layoutBox->indexOf(DBGrid1) + 1, pnlItems, 1);
}

void TfrmSalContract::defineLines()
{
    struct Col {
        const char* name;
        const char* label;
        bool visible;
    };
    // Each entry is name, label and visible. The same order also becomes DefaultColumns.
    const Col cols[] = {
        {"fSeq", "序号", false},         {"sCode", "货品编码", true},
        {"sName", "货品名称", true},     {"sSpec", "规格型号", true},
        {"sTrademark", "品牌", true},    {"sUnit1", "单位", true},
        {"fQty", "数量", true},          {"fPrePrice", "单价", true},
        {"fTaxRate", "税率%", true},     {"fPriceNT", "不含税单价", true},
        {"fAmount", "金额", true},       {"cAmountNoTax", "不含税金额", true},
        {"cTax", "税额", true},          {"fIOQty", "发货单数", true},
        {"cSalQty", "发货数", true},     {"cOutQty", "出库数", true},
        {"fPriceCost", "成本价", false}, {"fBatchNo", "批号", false},
        {"fMemo", "备注", true},         {"fDiscount", "折扣", false},
        {"sStore", "仓库", false},       {"fItemID", "货品", false},
        {"fUnitID", "单位", false},      {"fStoreID", "仓库", false},
        {"fUnitQty", "辅数量", false},   {"fPrice", "价格", false},
    };
    QDetail->addLookupField(QStringLiteral("sTrademark"), {QStringLiteral("fItemID")}, QBasItem,
                            {QStringLiteral("fID")}, QStringLiteral("fTrademark"));
    // Calculated fields that calcLineFields fills for every line.
    for (const char* n : {"cAmountNoTax", "cTax", "cSalQty", "cOutQty"})
        QDetail->addCalcField(QString::fromLatin1(n), FieldType::Float);
    for (const Col& c : cols)
        DefaultColumns << QString::fromLatin1(c.name);
    for (const Col& c : cols)
        QDetail->defineField(QString::fromLatin1(c.name))
            .setDisplayLabel(QString::fromUtf8(c.label))
            .setVisible(c.visible);
    // Quantities show up to eight decimal places, prices four and amounts two; btnBomClick rounds
    // quantities to the same eight.
    for (const char* n : {"fQty", "fIOQty", "cSalQty", "cOutQty"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.########"));
    for (const char* n : {"fPrePrice", "fPriceNT", "fPriceCost"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.####"));
    for (const char* n : {"fAmount", "cAmountNoTax", "cTax"})
        QDetail->defineField(QString::fromLatin1(n)).setDisplayFormat(QStringLiteral("0.00"));
    // Brand, quantities from other bills and the tax figures are derived, so they are read-only.
    for (const char* n : {"cAmountNoTax", "cTax", "sTrademark", "fIOQty", "cSalQty", "cOutQty"})
        QDetail->defineField(QString::fromLatin1(n)).setReadOnly(true);
    QDetail->onCalcFields = [this](DataSet& ds) { calcLineFields(ds); };
    QDetail->defineField(QStringLiteral("fItemID")).onChange = [this](Field&) { itemChanged(); };
    for (const char* n : {"fQty", "fPrePrice", "fTaxRate"})
        QDetail->defineField(QString::fromLatin1(n)).onChange = [this](Field&) { recalcLine(); };
    // taxFactor gives no value for a rate it cannot use. The change is then refused by throwing
    // Abort after the tip.
    QDetail->defineField(QStringLiteral("fTaxRate")).onValidate = [](Field&, const QVariant& v) {
        if (!sales::taxFactor(Decimal::fromVariant(v))) {
            ShowTip(QStringLiteral("税率不正确"));
            throw Abort();
        }
    };
}

QList<DictCombo*> TfrmSalContract::dictBoxes() const
{
    return {dbcType, dbcConType};
}

void TfrmSalContract::fillBoxes()
{
    // Each box is filled on its own. A read failure is only logged and leaves that box's entries
    // as they were.
    for (DictCombo* box : dictBoxes()) {
        try {
            box->setTexts(sales::dictTexts(dm().adoERP, box->objectName()));
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("下拉列表无法读取: ") + e.message());
        }
    }
}

void TfrmSalContract::customerChanged()
{
    // Runs only while editing, so moving between rows never rewrites the defaults. A key of 0 or
    // less, as for a cleared customer, changes nothing.
    if (!QMaster->isEditing())
        return;
    const qint64 cp = QMaster->value(QStringLiteral("fCpID")).toLongLong();
    if (cp <= 0)
        return;
    try {
        const sales::CustomerDefaults d = sales::customerDefaults(dm().adoERP, cp);
        QMaster->setValue(QStringLiteral("fOperatorID"), d.operatorId);
        QMaster->setValue(QStringLiteral("fDeptID"), d.deptId);
    } catch (const DbError& e) {
        ShowTip(e.message());
    }
}

void TfrmSalContract::officeChanged()
{
    // A department key above 0 lists only that department's employees. Otherwise every employee
    // whose fFlag is not 'X' is listed.
    const qint64 dept = QMaster->value(QStringLiteral("fDeptID")).toLongLong();
    try {
        if (dept > 0)
            QOperator->setSql(QStringLiteral("select * from BasEmployee where fDeptID = ? order by fCode"),
                              {dept});
        else
            QOperator->setSql(QStringLiteral("select * from BasEmployee where fFlag <> 'X' order by fCode"));
        QOperator->close();
        QOperator->open();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("业务员无法读取: ") + e.message());
    }
    // The combo is rebuilt even when the query failed, and it always ends with an "<编辑>" entry
    // with null data.
    dbcOperator->clear();
    if (QOperator->isActive())
        for (int r = 0; r < QOperator->recordCount(); ++r)
            dbcOperator->addItem(QOperator->valueAt(r, QStringLiteral("fName")).toString(),
                                 QOperator->valueAt(r, QStringLiteral("fID")));
    dbcOperator->addItem(QStringLiteral("<编辑>"), QVariant());
    // The current salesman is chosen again by key. When it is not in the new list, findData gives
    // -1 and the box shows no selection.
    dbcOperator->setCurrentIndex(dbcOperator->findData(QMaster->value(QStringLiteral("fOperatorID"))));
}

void TfrmSalContract::itemChanged()
{
    const qint64 item = QDetail->value(QStringLiteral("fItemID")).toLongLong();
    // A zero key, as for a cleared item, leaves the line's other fields alone.
    if (!item)
        return;
    // When the item is not found in QBasItem, only the cost price below is set.
    const int row = QBasItem->isActive() ? QBasItem->find(QStringLiteral("fID"), item) : -1;
    if (row >= 0) {
        QDetail->setValue(QStringLiteral("fUnitID"), QBasItem->valueAt(row, QStringLiteral("fUnitID")));
        QDetail->setValue(QStringLiteral("fStoreID"), QBasItem->valueAt(row, QStringLiteral("fStoreID")));
        QDetail->setValue(QStringLiteral("fTaxRate"), QBasItem->valueAt(row, QStringLiteral("fTaxRate")));
        // The price is the last sale price of this item to the header's customer.
        QDetail->setValue(QStringLiteral("fPrePrice"),
                          GetSalLastPrice(item, QMaster->value(QStringLiteral("fCpID")).toLongLong()));
    }
    QDetail->setValue(QStringLiteral("fPriceCost"), GetCostPrice(item, CostPriceType));
}

void TfrmSalContract::recalcLine()
{
    // The flag blocks re-entry while this call writes fields. The scope guard clears it again even
    // if a write throws.
    if (m_recalculating || !QDetail->isEditing())
        return;
    m_recalculating = true;
    const auto done = qScopeGuard([this] { m_recalculating = false; });
    const sales::LinePrices p = sales::contractLine(
        QDetail->value(QStringLiteral("fPrePrice")), QDetail->value(QStringLiteral("fQty")),
        QDetail->value(QStringLiteral("fTaxRate")), QDetail->value(QStringLiteral("fPriceNT")));
    // fPriceNT is written only when contractLine returns one; the amount is always written.
    if (p.priceNT)
        QDetail->setValue(QStringLiteral("fPriceNT"), p.priceNT->toVariant());
    QDetail->setValue(QStringLiteral("fAmount"), p.amount.toVariant());
}

void TfrmSalContract::calcLineFields(DataSet& ds)
{
    const sales::LineTax t =
        sales::lineTax(ds.value(QStringLiteral("fPrePrice")), ds.value(QStringLiteral("fQty")),
                       ds.value(QStringLiteral("fTaxRate")));
    ds.setValue(QStringLiteral("cAmountNoTax"), t.amountNoTax.toVariant());
    ds.setValue(QStringLiteral("cTax"), t.tax.toVariant());
    // One statement per contract shown, not two per line.
    const qint64 id =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")).toLongLong() : 0;
    if (id != m_qtyOf) {
        m_qty.clear();
        m_qtyOf = id;
        // A key of 0, meaning no row or a contract not yet saved, reads nothing, so every line
        // shows 0.
        if (id > 0) {
            try {
                const QHash<int, sales::LineQuantities> q = sales::contractQuantities(dm().adoERP, id);
                for (auto it = q.begin(); it != q.end(); ++it)
                    m_qty.insert(it.key(), {it->delivered, it->issued});
            } catch (const DbError& e) {
                // On a failure the cache stays empty for this key and is not retried until m_qtyOf
                // is reset.
                WriteLog(QStringLiteral("发货数无法读取: ") + e.message());
            }
        }
    }
    // A line whose fSeq is missing from the result shows 0 delivered and 0 issued.
    const auto q = m_qty.value(ds.value(QStringLiteral("fSeq")).toInt(), {0.0, 0.0});
    ds.setValue(QStringLiteral("cSalQty"), q.first);
    ds.setValue(QStringLiteral("cOutQty"), q.second);
}

void TfrmSalContract::CalcAmount()
{
    // The header total is recomputed only while editing.
    if (!editing())
        return;
    QMaster->setValue(QStringLiteral("fAmount"),
                      sales::sumAmounts(keptValues(QStringLiteral("fAmount"))).toVariant());
}

bool TfrmSalContract::CanPost()
{
    // A missing customer stops the post before any database check.
    if (QMaster->value(QStringLiteral("fCpID")).toInt() <= 0) {
        ShowTip(QStringLiteral("客户不能为空！"));
        return false;
    }
    const qint64 id = QMaster->value(QStringLiteral("fID")).toLongLong();
    const QString no = QMaster->value(QStringLiteral("fContractNo")).toString().trimmed();
    bool ok = true;
    try {
        // Told before the question; the save and the confirm decide it
        // again inside their transactions.
        if (id > 0) {
            // The guard procedure receives the contract key and the submit action's caption. A
            // non-empty @Refusal is shown and makes the result false, but the number checks below
            // still run and report their own errors.
            const QString refusal =
                accountdb::callProcedure(
                    dm().adoERP, billservice::guardProcedure(BillName),
                    {{QStringLiteral("@ID"), id}, {QStringLiteral("@Action"), acSubmit->text()}})
                    .outputs.value(QStringLiteral("@Refusal"))
                    .toString();
            if (!refusal.isEmpty()) {
                ShowTip(refusal);
                ok = false;
            }
        }
        // A number this window made moves on by itself when taken meanwhile.
        if (!m_numberMade && !no.isEmpty() &&
            dm().adoERP.hasRows(
                QStringLiteral("select 1 from SalContractMas where fID <> ? and fContractNo = ?"),
                {id, no})) {
            ShowTip(QStringLiteral("合同编号不能重复,请重新输入!"));
            return false;
        }
    } catch (const DbError& e) {
        ShowTip(e.message());
        return false;
    }
    // A confirmed contract skips the number format check; a negative sequence marks a number that
    // cannot be read.
    if (!confirmed() && sales::contractSequence(no) < 0) {
        ShowTip(QStringLiteral("合同编号有错误,请重新输入!"));
        return false;
    }
    return ok;
}

SaveResult TfrmSalContract::saveToDatabase(Database& db, const BillData& bill)
{
    // m_numberMade lets the save choose another number. It is reset whatever the result, and the
    // user is told the stored number when it changed.
    const sales::ContractSave s = sales::saveContract(db, bill, user(), m_numberMade);
    m_numberMade = false;
    if (s.renumbered)
        ShowTip(QStringLiteral("合同编号已被其他用户使用,本合同保存为 %1").arg(s.number));
    return s.saved;
}

void TfrmSalContract::AfterCheck(Database& db, qint64 id, bool checked)
{
    // Called for both confirm and unconfirm, with @CheckFlag 1 or 0.
    accountdb::callProcedure(db, QStringLiteral("pCheckSalContract"),
                             {{QStringLiteral("@ID"), id}, {QStringLiteral("@CheckFlag"), checked ? 1 : 0}});
}

void TfrmSalContract::dsMasterStateChange()
{
    TfrmBillBase::dsMasterStateChange();
    // Returns early while acCopy is not yet made, as when the base class raises this during
    // FormCreate in the constructor.
    if (!acCopy)
        return;
    const bool edit = editing();
    acCopy->setEnabled(edit);
    // The copy action and the dictionary boxes are usable only while editing.
    for (DictCombo* box : dictBoxes())
        box->setEnabled(edit);
    showOrderNo();
}

void TfrmSalContract::showOrderNo()
{
    // Returns early when called before buildHeader has made the label.
    if (!lblOrderNo)
        return;
    QString no;
    if (QMaster->isActive() && !QMaster->isEmpty()) {
        try {
            // Asked anew on each row or state change. A failure is logged and the label shows an
            // empty number.
            no = sales::orderNoOfContract(dm().adoERP,
                                          QMaster->value(QStringLiteral("fContractNo")).toString());
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("要货单号无法读取: ") + e.message());
        }
    }
    lblOrderNo->setText(QStringLiteral("要货单号: ") + no);
}

bool TfrmSalContract::showsClauses() const
{
    // isHidden reports the panel's own flag, which holds even before the form is shown.
    return !pnlItems->isHidden();
}

void TfrmSalContract::btnItemsClick()
{
    // A toggle: the clause panel and the line grid are never shown together.
    const bool text = !showsClauses();
    pnlItems->setVisible(text);
    DBGrid1->setVisible(!text);
}

void TfrmSalContract::rememberClick()
{
    QList<sales::RememberedText> texts;
    // Each box sends its dictionary name, its caption and its current text. After the save both
    // boxes are reloaded.
    for (DictCombo* box : dictBoxes())
        texts << sales::RememberedText{box->objectName(), box->caption(), box->currentText()};
    try {
        sales::rememberTexts(dm().adoERP, texts);
    } catch (const DbError& e) {
        ShowTip(e.message());
        return;
    }
    fillBoxes();
}

void TfrmSalContract::conTypeCloseUp()
{
    if (!editing())
        return;
    try {
        // Only the first ten characters of fDate are parsed, with the year-month-day format.
        const QDate date = QDate::fromString(QMaster->value(QStringLiteral("fDate")).toString().left(10),
                                             QStringLiteral("yyyy-MM-dd"));
        const std::optional<QString> no =
            sales::numberForType(dm().adoERP, QMaster->value(QStringLiteral("fID")).toLongLong(),
                                 QMaster->value(QStringLiteral("fContractNo")).toString(),
                                 QMaster->value(QStringLiteral("fCpID")).toLongLong(),
                                 QMaster->value(QStringLiteral("fConType")).toString(), date);
        // Without a number the contract number is left as it is.
        if (!no)
            return;
        QMaster->setValue(QStringLiteral("fContractNo"), *no);
        // Marked as made here, so CanPost skips the duplicate check and the save may renumber it.
        m_numberMade = true;
        dbeContractNo->setFocus();
    } catch (const BillError& e) {
        ShowTip(e.message());
    } catch (const DbError& e) {
        ShowTip(e.message());
    }
}

void TfrmSalContract::acCopyExecute()
{
    if (!editing())
        return;
    const qint64 cp = QMaster->value(QStringLiteral("fCpID")).toLongLong();
    if (cp <= 0) {
        ShowTip(QStringLiteral("请先选择客户"));
        return;
    }
    if (QMaster->value(QStringLiteral("fDate")).toString().trimmed().isEmpty()) {
        ShowTip(QStringLiteral("日期不能为空"));
        return;
    }
    // contractPicker, when set, replaces the dialog. A result of 0 or less means nothing was
    // chosen.
    const qint64 source =
        contractPicker ? contractPicker(*this, cp) : TfrmImportSalContract::choose(this, cp);
    if (source > 0)
        copyFrom(source);
}

void TfrmSalContract::acImportExecute()
{
    // Import runs the same copy as the "合同复制" action.
    acCopyExecute();
}

void TfrmSalContract::btnBomClick()
{
    // Puts the bill into edit first. If it is still not editing, or it is confirmed, nothing
    // happens.
    if (!editing())
        acModifyExecute();
    if (!editing() || confirmed())
        return;
    // A pending line must post first, and a failed post stops the import.
    if (QDetail->isEditing() && !QDetail->tryPost())
        return;
    const bool onLine = QDetail->isActive() && !QDetail->isEmpty();
    // The current line's quantity and its code and name go to the BOM choice. With no line, a
    // default Decimal and empty texts are passed.
    const Decimal q = onLine ? Decimal::fromVariant(QDetail->value(QStringLiteral("fQty"))) : Decimal();
    const auto choice =
        TfrmImportBom::choose(this, onLine ? QDetail->value(QStringLiteral("sCode")).toString() : QString(),
                              onLine ? QDetail->value(QStringLiteral("sName")).toString() : QString());
    if (!choice)
        return;
    // The components are exploded per quantity against q, and each resulting line is appended and
    // posted in turn.
    for (const bom::Line& l : bom::explode(choice->components, bom::Variant::PerQuantity, q)) {
        QDetail->append();
        // The item brings its unit, store, tax rate and the customer's prices.
        QDetail->setValue(QStringLiteral("fItemID"), l.itemId);
        if (l.unitId)
            QDetail->setValue(QStringLiteral("fUnitID"), l.unitId);
        if (l.storeId)
            QDetail->setValue(QStringLiteral("fStoreID"), l.storeId);
        if (!l.batchNo.isEmpty())
            QDetail->setValue(QStringLiteral("fBatchNo"), l.batchNo);
        // Exact to the 8 places the contract keeps its quantities with.
        QDetail->setValue(QStringLiteral("fQty"), l.qty.rounded(8).toVariant());
        QDetail->post();
    }
    // The header total is summed once, after all lines are in.
    CalcAmount();
}

bool TfrmSalContract::copyFrom(qint64 sourceId)
{
    if (!editing())
        return false;
    if (QDetail->isEditing() && !QDetail->tryPost())
        return false;
    BillData copy;
    try {
        // copyContract receives the current bill as it would be saved.
        copy = sales::copyContract(dm().adoERP, sourceId, billToSave());
    } catch (const BillError& e) {
        ShowTip(e.message());
        return false;
    } catch (const DbError& e) {
        ShowTip(e.message());
        return false;
    }
    // Header columns named in keptByCopy are skipped; the rest are set only where the form has a
    // data field of that name.
    for (auto it = copy.header.cbegin(); it != copy.header.cend(); ++it) {
        if (keptByCopy(it.key()))
            continue;
        if (Field* f = QMaster->findField(it.key()); f && f->isData())
            f->setValue(it.value());
    }
    // Controls are off while the lines are rebuilt, and the scope guard turns them on again on
    // every return path.
    QDetail->disableControls();
    const auto enable = qScopeGuard([this] { QDetail->enableControls(); });
    // Every existing line is removed before the copied ones go in.
    while (!QDetail->isEmpty()) {
        QDetail->first();
        QDetail->remove();
    }
    // NextSeq ends one above the largest copied fSeq; copied sequences 1, 2 and 5 leave it at 6.
    NextSeq = 1;
    for (const QVariantMap& line : copy.lines) {
        QDetail->append();
        for (auto it = line.cbegin(); it != line.cend(); ++it) {
            // The source's line fID is not copied.
            if (it.key().compare(QStringLiteral("fID"), Qt::CaseInsensitive) == 0)
                continue;
            if (Field* f = QDetail->findField(it.key()); f && f->isData())
                f->setValue(it.value());
        }
        QDetail->post();
        NextSeq = qMax(NextSeq, QDetail->value(QStringLiteral("fSeq")).toInt() + 1);
    }
    CalcAmount();
    return true;
}

void TfrmSalContract::formClose()
{
    // The shown key is read before the base close, and the list form of this bill is then
    // refreshed to it.
    const qint64 shown =
        QMaster->isActive() && !QMaster->isEmpty() ? QMaster->value(QStringLiteral("fID")).toLongLong() : 0;
    TfrmBillBase::formClose();
    trade::refreshListAfterBill(BillName, shown);
    // Cleared only while it still points to this form, so a form registered later keeps its place.
    if (g_current == this)
        g_current = nullptr;
}

} // namespace sp
