/*
 * A window for editing one kind of business partner, described by a PartnerKind: a type tree and a
 * read-only list on the left, and tabs of bound fields plus a price tab on the right. The list
 * follows the tree, the price grid follows the list's current partner, and m_pricesFor records
 * which partner's prices are loaded so they are not reloaded needlessly. Price rows are cached
 * updates. They are written only by savePrices, after the partner post or, when the partner is at
 * rest, straight from the price bar; rows typed for a new partner receive its key only then.
 * m_settingItem stops price rows that are filled in code from starting a fresh item look-up.
 */
#include "basedata/PartnerBase.h"

#include "basedata/DBLookupCombo.h"
#include "basedata/DBMemo.h"
#include "framework/DBTreeView.h"
#include "framework/Pickers.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/Session.h"

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sp {
namespace {

// The key column shared by the partner table and the price table.
const QString kID = QStringLiteral("fID");

// Label and control placed by position, as designed forms are, so the layout
// design mode can move them.
QLabel* label(QWidget* page, const QString& text, const QString& name, int x, int y)
{
    // Every label is 70 wide and 24 high; the caller supplies only the position.
    auto* l = new QLabel(text, page);
    l->setObjectName(name);
    l->setGeometry(x, y, 70, 24);
    return l;
}

// Controls default to 200 pixels wide; the address and home page fields pass 510.
DBEdit* edit(QWidget* page, DataSource* ds, const QString& field, const QString& name, int maxLength, int x,
             int y, int width = 200)
{
    auto* e = new DBEdit(page);
    e->setObjectName(name);
    e->setGeometry(x, y, width, 24);
    e->setMaxLength(maxLength);
    e->bind(ds, field);
    return e;
}

// A yellowish background applied to required fields.
const char* const kRequired = "QLineEdit, QComboBox { background: #fff8c0; }";

} // namespace

TfrmPartnerBase::TfrmPartnerBase(const partners::PartnerKind& kind, QWidget* parent)
    : TfrmInfoBase(parent), m_kind(kind)
{
    // The object name and caption come from the kind, so each kind's window is told apart by them.
    setObjectName(kind.formName);
    setWindowTitle(kind.caption);
    resize(900, 560);
    TableName = QStringLiteral("BasCp");

    auto* splitter = new QSplitter(Qt::Horizontal, ClientArea);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    auto* left = new QSplitter(Qt::Vertical, splitter);
    left->setObjectName(QStringLiteral("pnlLeft"));
    kvTree = new TkvDBTreeView(left);
    kvTree->setObjectName(QStringLiteral("kvTree"));
    // The tree reads its nodes through QBaseInfo under the kind's type view name.
    kvTree->DataSource = QBaseInfo;
    kvTree->DataName = kind.typeView;
    grdList = new DBGrid(left);
    grdList->setObjectName(QStringLiteral("grdList"));
    left->addWidget(kvTree);
    left->addWidget(grdList);
    left->setSizes({220, 300});
    pgcInfo = new QTabWidget(splitter);
    pgcInfo->setObjectName(QStringLiteral("pgcInfo"));
    splitter->addWidget(left);
    splitter->addWidget(pgcInfo);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 640});
    auto* box = new QVBoxLayout(ClientArea);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(splitter);

    QBaseInfo->defineField(QStringLiteral("fCode")).setDisplayLabel(QStringLiteral("编号"));
    QBaseInfo->defineField(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("名称"));
    QBaseInfo->defineField(QStringLiteral("fFullName")).setDisplayLabel(kind.fullNameLabel);
    QBaseInfo->defineField(QStringLiteral("fAss")).setDisplayLabel(QStringLiteral("助记码"));
    QBaseInfo->defineField(QStringLiteral("fTel")).setDisplayLabel(QStringLiteral("电话"));
    QBaseInfo->defineField(QStringLiteral("fRelation")).setDisplayLabel(QStringLiteral("联系人"));
    QBaseInfo->defineField(QStringLiteral("fAddress")).setDisplayLabel(QStringLiteral("地址"));
    // Posts write to BasCp and find the row by fID.
    QBaseInfo->setUpdateTable(QStringLiteral("BasCp"), {kID});
    grdList->setDataSet(QBaseInfo);
    // The list shows only code and name and is read-only; all editing happens on the tabs.
    grdList->model()->setColumns({QStringLiteral("fCode"), QStringLiteral("fName")});
    grdList->model()->setReadOnly(true);

    buildPages();
    buildPrices();

    // A new partner gets the kind's fCp, is active and not both kinds, belongs to the signed-in
    // user, and starts with an fOriginSum of 0.
    QBaseInfo->onNewRecord = [this](DataSet& ds) {
        ds.setValue(QStringLiteral("fCp"), m_kind.cp);
        ds.setValue(QStringLiteral("fStatus"), 1);
        ds.setValue(QStringLiteral("fIsComplex"), 0);
        ds.setValue(QStringLiteral("fOperatorID"), session().gUserID);
        ds.setValue(QStringLiteral("fOriginSum"), 0);
    };
    // Fields exist only once the data set is open, so the name handler is attached again on every
    // open.
    QBaseInfo->afterOpen = [](DataSet& ds) {
        // A new name gives a new mnemonic. The look-up is a convenience: when
        // it fails the user keeps typing, and the next opening fills it.
        if (Field* f = ds.findField(QStringLiteral("fName")))
            f->onChange = [](Field& name) {
                try {
                    name.dataSet().setValue(QStringLiteral("fAss"),
                                            partners::mnemonicOf(name.dataSet().database(), name.asString()));
                } catch (const DbError& e) {
                    WriteLog(QStringLiteral("助记码: ") + e.message());
                }
            };
    };
    // Each move in the list loads the new current partner's prices; openPrices skips the reload
    // when the partner has not changed.
    QBaseInfo->afterScroll = [this](DataSet&) { openPrices(); };
    // Cancelling the partner throws away typed and pending price rows too. m_pricesFor is reset so
    // that the reload is never skipped.
    QBaseInfo->afterCancel = [this](DataSet&) {
        if (QPrice->isActive()) {
            if (QPrice->isEditing())
                QPrice->cancel();
            QPrice->cancelUpdates();
        }
        m_pricesFor = -1;
        openPrices();
    };
    // Every tree change goes through runCommand, like the buttons and actions.
    connect(kvTree, &TkvDBTreeView::OnChange, this, [this] { runCommand([this] { kvTreeChange(); }); });

    // Opening: mnemonics of partners entered elsewhere, the tree, the list
    // and the drop-downs.
    try {
        // A failure here is only logged, and the window still opens.
        partners::fillMissingMnemonics(dm().adoERP);
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("助记码: ") + e.message());
    }
    kvTree->BuildTree();
    QVariantList params;
    // Type 0 lists every type. A user limited to their own customers passes their user id, and
    // anyone else passes 0.
    const QString sql = partners::partnerListSql(
        dm().adoERP, m_kind, 0,
        partners::ownCustomersOnly(dm().adoERP, session().gIsAdmin, session().gIsManager) ? session().gUserID
                                                                                          : 0,
        params);
    QBaseInfo->setSql(sql, params);
    FormCreate();
    loadLookups();
    showPrintButton(true);
}

TfrmPartnerBase::~TfrmPartnerBase() = default;

void TfrmPartnerBase::buildPages()
{
    auto* base = new QWidget(pgcInfo);
    base->setObjectName(QStringLiteral("tsBase"));
    pgcInfo->addTab(base, QStringLiteral("基本资料"));
    // The left label and control columns sit at lx and cx, the right ones at rx and rcx, and rows
    // are dy apart: the third row is at y 16 + 2·34 = 84.
    const int lx = 16, cx = 90, rx = 320, rcx = 400, dy = 34;
    int y = 16;
    label(base, QStringLiteral("分类"), QStringLiteral("lblType"), lx, y);
    dblType = new DBLookupCombo(base);
    dblType->setObjectName(QStringLiteral("dblType"));
    dblType->setGeometry(cx, y, 200, 24);
    dblType->setStyleSheet(QLatin1String(kRequired));
    dblType->bind(dsBaseInfo, QStringLiteral("fTypeID"));
    label(base, QStringLiteral("编号"), QStringLiteral("lblCode"), rx, y);
    edtCode = edit(base, dsBaseInfo, QStringLiteral("fCode"), QStringLiteral("edtCode"), 50, rcx, y);
    edtCode->setStyleSheet(QLatin1String(kRequired));
    y += dy;
    label(base, QStringLiteral("名称"), QStringLiteral("lblName"), lx, y);
    edtName = edit(base, dsBaseInfo, QStringLiteral("fName"), QStringLiteral("edtName"), 50, cx, y);
    edtName->setStyleSheet(QLatin1String(kRequired));
    label(base, m_kind.fullNameLabel, QStringLiteral("lblFullName"), rx, y);
    edtFullName =
        edit(base, dsBaseInfo, QStringLiteral("fFullName"), QStringLiteral("edtFullName"), 200, rcx, y);
    y += dy;
    label(base, QStringLiteral("地区"), QStringLiteral("lblArea"), lx, y);
    dblArea = new DBLookupCombo(base);
    dblArea->setObjectName(QStringLiteral("dblArea"));
    dblArea->setGeometry(cx, y, 170, 24);
    dblArea->setEditOnly(true);
    dblArea->bind(dsBaseInfo, QStringLiteral("fAreaID"));
    btnArea = new QToolButton(base);
    btnArea->setObjectName(QStringLiteral("btnArea"));
    btnArea->setText(QStringLiteral(".."));
    // The button sits just right of the 170-wide area drop-down, which together fill the usual
    // 200-pixel width.
    btnArea->setGeometry(cx + 174, y, 26, 24);
    connect(btnArea, &QToolButton::clicked, this, [this] { runCommand([this] { btnAreaClick(); }); });
    label(base, QStringLiteral("电话"), QStringLiteral("lblTel"), rx, y);
    edtTel = edit(base, dsBaseInfo, QStringLiteral("fTel"), QStringLiteral("edtTel"), 50, rcx, y);
    y += dy;
    label(base, QStringLiteral("联系人"), QStringLiteral("lblRelation"), lx, y);
    edtRelation =
        edit(base, dsBaseInfo, QStringLiteral("fRelation"), QStringLiteral("edtRelation"), 50, cx, y);
    label(base, QStringLiteral("手机"), QStringLiteral("lblMobile"), rx, y);
    edtMobile = edit(base, dsBaseInfo, QStringLiteral("fMobile"), QStringLiteral("edtMobile"), 50, rcx, y);
    y += dy;
    label(base, QStringLiteral("职务"), QStringLiteral("lblPosition"), lx, y);
    edtPosition =
        edit(base, dsBaseInfo, QStringLiteral("fPosition"), QStringLiteral("edtPosition"), 50, cx, y);
    label(base, m_kind.operatorLabel, QStringLiteral("lblOperator"), rx, y);
    dblOperator = new DBLookupCombo(base);
    dblOperator->setObjectName(QStringLiteral("dblOperator"));
    dblOperator->setGeometry(rcx, y, 200, 24);
    dblOperator->bind(dsBaseInfo, QStringLiteral("fOperatorID"));
    y += dy;
    label(base, QStringLiteral("助记码"), QStringLiteral("lblAss"), lx, y);
    edtAss = edit(base, dsBaseInfo, QStringLiteral("fAss"), QStringLiteral("edtAss"), 50, cx, y);
    chkStatus = new DBCheckBox(QStringLiteral("启用"), base);
    chkStatus->setObjectName(QStringLiteral("chkStatus"));
    chkStatus->setGeometry(rcx, y, 80, 24);
    chkStatus->bind(dsBaseInfo, QStringLiteral("fStatus"));
    chkIsComplex = new DBCheckBox(QStringLiteral("既是客户又是供应商"), base);
    chkIsComplex->setObjectName(QStringLiteral("chkIsComplex"));
    chkIsComplex->setGeometry(rcx + 90, y, 150, 24);
    chkIsComplex->bind(dsBaseInfo, QStringLiteral("fIsComplex"));
    // The check box is bound but hidden, so the value set for a new record, 0, stays unless
    // something else writes it.
    chkIsComplex->hide();

    auto* other = new QWidget(pgcInfo);
    other->setObjectName(QStringLiteral("tsOther"));
    pgcInfo->addTab(other, QStringLiteral("其他资料"));
    y = 16;
    label(other, QStringLiteral("地址"), QStringLiteral("lblAddress"), lx, y);
    edtAddress =
        edit(other, dsBaseInfo, QStringLiteral("fAddress"), QStringLiteral("edtAddress"), 50, cx, y, 510);
    y += dy;
    label(other, QStringLiteral("传真"), QStringLiteral("lblFax"), lx, y);
    edtFax = edit(other, dsBaseInfo, QStringLiteral("fFax"), QStringLiteral("edtFax"), 50, cx, y);
    label(other, QStringLiteral("邮编"), QStringLiteral("lblPostCode"), rx, y);
    edtPostCode =
        edit(other, dsBaseInfo, QStringLiteral("fPostCode"), QStringLiteral("edtPostCode"), 50, rcx, y);
    y += dy;
    label(other, QStringLiteral("税号"), QStringLiteral("lblTaxAccount"), lx, y);
    edtTaxAccount =
        edit(other, dsBaseInfo, QStringLiteral("fTaxAccount"), QStringLiteral("edtTaxAccount"), 50, cx, y);
    label(other, QStringLiteral("开户银行"), QStringLiteral("lblBank"), rx, y);
    edtBank = edit(other, dsBaseInfo, QStringLiteral("fBank"), QStringLiteral("edtBank"), 50, rcx, y);
    y += dy;
    label(other, QStringLiteral("银行帐号"), QStringLiteral("lblBankAccount"), lx, y);
    edtBankAccount =
        edit(other, dsBaseInfo, QStringLiteral("fBankAccount"), QStringLiteral("edtBankAccount"), 50, cx, y);
    // Only the customers' kind gets the e-mail field; for other kinds edtEmail is never created
    // here.
    if (m_kind.cp == partners::customers().cp) {
        label(other, QStringLiteral("EMAIL"), QStringLiteral("lblEmail"), rx, y);
        edtEmail = edit(other, dsBaseInfo, QStringLiteral("fEmail"), QStringLiteral("edtEmail"), 50, rcx, y);
    }
    y += dy;
    label(other, QStringLiteral("主页"), QStringLiteral("lblHomePage"), lx, y);
    edtHomePage =
        edit(other, dsBaseInfo, QStringLiteral("fHomePage"), QStringLiteral("edtHomePage"), 200, cx, y, 510);

    auto* notes = new QWidget(pgcInfo);
    notes->setObjectName(QStringLiteral("tsNotes"));
    pgcInfo->addTab(notes, QStringLiteral("备注"));
    memNotes = new DBMemo(notes);
    memNotes->setObjectName(QStringLiteral("memNotes"));
    // The notes box cuts text to 2000 characters as it is typed.
    memNotes->setMaxLength(2000);
    memNotes->bind(dsBaseInfo, QStringLiteral("fNotes"));
    auto* nbox = new QVBoxLayout(notes);
    nbox->addWidget(memNotes);
}

void TfrmPartnerBase::buildPrices()
{
    QPrice = new DataSet(dm().adoERP, this);
    QPrice->setObjectName(QStringLiteral("QPrice"));
    QPrice->setUpdateTable(QStringLiteral("BasItemPrice"), {kID});
    // With cached updates, posted price rows stay in memory until savePrices applies them.
    QPrice->setUpdateMode(DataSet::CachedUpdates);
    QPrice->defineField(QStringLiteral("sCode")).setDisplayLabel(QStringLiteral("货品编号"));
    // Name and specification are read-only; they are filled from the item the code points to.
    QPrice->defineField(QStringLiteral("sName"))
        .setDisplayLabel(QStringLiteral("货品名称"))
        .setReadOnly(true);
    QPrice->defineField(QStringLiteral("sSpec")).setDisplayLabel(QStringLiteral("规格")).setReadOnly(true);
    QPrice->defineField(QStringLiteral("fPrice"))
        .setDisplayLabel(QStringLiteral("价格"))
        .setDisplayFormat(QStringLiteral("0.####"));
    QPrice->defineField(QStringLiteral("fDate"))
        .setDisplayLabel(QStringLiteral("更新日期"))
        .setReadOnly(true);
    QPrice->defineField(QStringLiteral("fMemo")).setDisplayLabel(QStringLiteral("备注"));
    dsPrice = new DataSource(this);
    dsPrice->setDataSet(QPrice);
    QPrice->onNewRecord = [this](DataSet& ds) {
        ds.setValue(QStringLiteral("fType"), m_kind.priceType);
        // A partner without a key yet leaves fCpID empty; savePrices stamps the real key later.
        const Field* id = QBaseInfo->isActive() ? QBaseInfo->findField(kID) : nullptr;
        if (id && !id->isNull())
            ds.setValue(QStringLiteral("fCpID"), id->asInteger());
        ds.setValue(QStringLiteral("fDate"), session().gLoginDate);
    };
    QPrice->beforePost = [this](DataSet& ds) {
        // A row without an item is refused. Its date is then rewritten to the sign-in day, or to
        // today in ISO form when no sign-in day is set.
        if (ds.field(QStringLiteral("fItemID")).isNull()) {
            ShowTip(QStringLiteral("货品不能为空"));
            return false;
        }
        const QString day = session().gLoginDate.isEmpty() ? QDate::currentDate().toString(Qt::ISODate)
                                                           : session().gLoginDate;
        ds.setValue(QStringLiteral("fDate"), day);
        return true;
    };
    // As with the partner's name, the code handler is attached after each open, once the fields
    // exist.
    QPrice->afterOpen = [this](DataSet& ds) {
        if (Field* f = ds.findField(QStringLiteral("sCode")))
            f->onChange = [this](Field&) { priceCodeChanged(); };
    };

    auto* page = new QWidget(pgcInfo);
    page->setObjectName(QStringLiteral("tsPrice"));
    pgcInfo->addTab(page, m_kind.priceTab);
    tlbPrice = new QToolBar(page);
    tlbPrice->setObjectName(QStringLiteral("tlbPrice"));
    tlbPrice->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each price action calls its member function through runCommand.
    auto make = [this](const char* name, const char* caption, void (TfrmPartnerBase::*fn)()) {
        auto* a = tlbPrice->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, fn] { runCommand([this, fn] { (this->*fn)(); }); });
        return a;
    };
    acPriceNew = make("acPriceNew", "新增", &TfrmPartnerBase::acPriceNewExecute);
    acPriceCancel = make("acPriceCancel", "取消", &TfrmPartnerBase::acPriceCancelExecute);
    acPriceDelete = make("acPriceDelete", "删除", &TfrmPartnerBase::acPriceDeleteExecute);
    acPriceSave = make("acPriceSave", "保存", &TfrmPartnerBase::acPriceSaveExecute);
    grdPrice = new DBGrid(page);
    grdPrice->setObjectName(QStringLiteral("grdPrice"));
    auto* pbox = new QVBoxLayout(page);
    pbox->setContentsMargins(0, 0, 0, 0);
    pbox->addWidget(tlbPrice);
    pbox->addWidget(grdPrice, 1);
    connect(grdPrice, &DBGrid::errorOccurred, this, [](const QString& m) { ShowTip(m); });
    connect(grdPrice->view(), &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // Only a double-click in the code column opens the item picker.
        if (grdPrice->model()->fieldAt(index.column()) == QPrice->findField(QStringLiteral("sCode")))
            runCommand([this] { pickPriceItems(); });
    });
    // Price state and data changes also rerun the enabling logic, which handles the price buttons
    // as well.
    connect(dsPrice, &DataSource::stateChange, this, &TfrmPartnerBase::dsBaseInfoStateChange);
    connect(dsPrice, &DataSource::dataChange, this, &TfrmPartnerBase::dsBaseInfoStateChange);
}

// The base class runs first; then the operator drop-down is unlocked only for administrators and
// managers.
void TfrmPartnerBase::formShow()
{
    TfrmInfoBase::formShow();
    // Whose partner it is decides what ordinary users may see: only
    // administrators and managers hand partners to another employee.
    dblOperator->setEnabled(session().gIsAdmin || session().gIsManager);
}

void TfrmPartnerBase::loadLookups()
{
    Database& db = dm().adoERP;
    QList<QPair<QVariant, QString>> entries;
    // Types shown are this kind's live ones, with the text "code name".
    for (const QVariantList& r :
         db.rows(QStringLiteral(
                     "select fID, fCode, fName from BasCpType where fCp = ? and fFlag <> 'X' order by fCode"),
                 {m_kind.cp}))
        entries.append({r.value(0), r.value(1).toString() + QLatin1Char(' ') + r.value(2).toString()});
    dblType->setEntries(entries);
    entries.clear();
    // Areas form a tree: each level is indented under the one above.
    for (const QVariantList& r :
         db.rows(QStringLiteral("select fID, fCode, fName from BasArea where fCp = ? order by fCode"),
                 {m_kind.cp})) {
        // Each level adds two characters to an area's code: "01" gives depth 0 and "0102" gives
        // depth 1, which means two fill characters; codes shorter than two characters clamp to 0.
        const int depth = std::max(0, int(r.value(1).toString().size()) / 2 - 1);
        entries.append({r.value(0), QString(depth * 2, QChar(0x3000)) + r.value(2).toString()});
    }
    dblArea->setEntries(entries);
    entries.clear();
    // Employees are shown as "code name", removed ones left out.
    for (const QVariantList& r : db.rows(
             QStringLiteral("select fID, fCode, fName from BasEmployee where fFlag <> 'X' order by fCode")))
        entries.append({r.value(0), r.value(1).toString() + QLatin1Char(' ') + r.value(2).toString()});
    dblOperator->setEntries(entries);
}

qint64 TfrmPartnerBase::selectedTypeId() const
{
    // A tree with no node selected gives 0, and callers treat that as no type.
    return kvTree->GetNodeValue(kID).toLongLong();
}

bool TfrmPartnerBase::partnerEditing() const
{
    return QBaseInfo->isActive() && QBaseInfo->isEditing();
}

// --- the list ---------------------------------------------------------------------------

void TfrmPartnerBase::openList()
{
    // The list is rebuilt for the selected type under the same own-customer rule as at opening.
    QVariantList params;
    const QString sql = partners::partnerListSql(
        dm().adoERP, m_kind, selectedTypeId(),
        partners::ownCustomersOnly(dm().adoERP, session().gIsAdmin, session().gIsManager) ? session().gUserID
                                                                                          : 0,
        params);
    // The data set is closed before its query changes. m_pricesFor is reset so the reopened first
    // row's prices load even if its key is unchanged.
    QBaseInfo->close();
    QBaseInfo->setSql(sql, params);
    m_pricesFor = -1;
    QBaseInfo->open();
}

void TfrmPartnerBase::kvTreeChange()
{
    // Selecting no node, or a node without a positive key, keeps the current list.
    if (selectedTypeId() <= 0)
        return;
    // Another type closes the list: a change being typed is settled first.
    if (partnerEditing() && !CheckSaved())
        return;
    // CheckSaved returning false leaves the list and the edit as they are.
    openList();
}

// --- new, save, delete --------------------------------------------------------------------

void TfrmPartnerBase::acNewExecute()
{
    // The base tab is shown first, so that the code box can take the focus.
    pgcInfo->setCurrentIndex(0);
    TfrmInfoBase::acNewExecute();
    const qint64 type = selectedTypeId();
    if (type > 0) {
        // The new record gets the selected type and starts with its code. The cursor goes to the
        // end of the code, for the user to add the rest.
        QBaseInfo->setValue(QStringLiteral("fTypeID"), type);
        QBaseInfo->setValue(QStringLiteral("fCode"),
                            GetSqlValue(QStringLiteral("select fCode from BasCpType where fID = ?"), {type}));
    }
    edtCode->setFocus();
    edtCode->setCursorPosition(int(edtCode->text().size()));
}

bool TfrmPartnerBase::QBaseInfoBeforePost()
{
    // Order matters: the base check, then the partner rules, then the stamps, and last the open
    // price row; any refusal stops the post.
    if (!TfrmInfoBase::QBaseInfoBeforePost())
        return false;
    const qint64 type = selectedTypeId();
    const QString typeCode =
        type > 0 ? GetSqlValue(QStringLiteral("select fCode from BasCpType where fID = ?"), {type})
                 : QString();
    // The type code comes from the tree's selection, while the type being checked is the record's
    // own fTypeID.
    const partners::PartnerCheck check = partners::checkPartner(
        dm().adoERP, m_kind, QBaseInfo->value(kID), QBaseInfo->field(QStringLiteral("fCode")).asString(),
        QBaseInfo->field(QStringLiteral("fName")).asString(), QBaseInfo->value(QStringLiteral("fTypeID")),
        typeCode);
    if (!check.ok()) {
        ShowTip(check.refusal);
        return false;
    }
    // A notice is shown but does not stop the save.
    if (!check.notice.isEmpty())
        ShowTip(check.notice);
    QBaseInfo->setValue(QStringLiteral("fUpdateDate"),
                        QString(GetServerTime().left(16) + QStringLiteral(":00")));
    QBaseInfo->setValue(QStringLiteral("fUpdateUser"), session().gUserCode);
    // A price row being typed goes with the partner.
    if (QPrice->isEditing() && !QPrice->tryPost())
        return false;
    return true;
}

void TfrmPartnerBase::QBaseInfoAfterPost()
{
    TfrmInfoBase::QBaseInfoAfterPost();
    // Prices are saved only once the partner has a key, which is the key they will be stamped
    // with.
    if (!QBaseInfo->isEmpty() && QBaseInfo->findField(kID) && !QBaseInfo->field(kID).isNull())
        savePrices();
    const qint64 type = selectedTypeId();
    // A type that is missing from the tree makes the whole tree rebuild.
    if (type > 0 && !kvTree->findNode(QString::number(type)))
        kvTree->BuildTree();
}

void TfrmPartnerBase::savePrices()
{
    if (!QPrice->isActive())
        return;
    // A row still being typed is posted so it joins the pending updates.
    if (QPrice->isEditing())
        QPrice->post();
    // With nothing pending, the prices are simply reloaded.
    if (!QPrice->hasPendingUpdates()) {
        openPrices();
        return;
    }
    // Rows typed while the partner was new take the key the partner received
    // when it was written, whatever key was foreseen when they were added.
    const qint64 id = QBaseInfo->field(kID).asInteger();
    // Controls are held still while the loop moves through every row.
    QPrice->disableControls();
    for (int i = 0; i < QPrice->recordCount(); ++i) {
        QPrice->moveTo(i);
        // Only rows whose fCpID differs are edited; for example, rows added while the partner was
        // new get its key here.
        if (QPrice->field(QStringLiteral("fCpID")).asInteger() != id) {
            QPrice->edit();
            QPrice->setValue(QStringLiteral("fCpID"), id);
            QPrice->post();
        }
    }
    QPrice->enableControls();
    try {
        // Applying runs in one transaction; nothing is committed to the cache until it succeeds.
        QPrice->database().transact([&] { QPrice->applyUpdates(true); });
    } catch (const DbError& e) {
        // The rows stay pending: saving them again with the price bar's
        // save tries once more.
        WriteLog(QStringLiteral("保存价格失败: ") + e.message());
        ShowTip(QStringLiteral("保存价格失败: ") + e.message());
        return;
    }
    // After success the cache is cleared and the rows are reloaded from the table with their
    // stored keys.
    QPrice->commitUpdates();
    m_pricesFor = -1;
    openPrices();
}

void TfrmPartnerBase::acDeleteExecute()
{
    if (!QBaseInfo->isActive() || QBaseInfo->isEmpty())
        return;
    // A partner that has not been written yet is simply cancelled, with no question asked.
    if (partnerEditing() && QBaseInfo->state() == DataSet::Insert) {
        QBaseInfo->cancel();
        return;
    }
    if (!AskYesNo(QStringLiteral("您确定要删除当前记录吗?")))
        return;
    // The key is read before cancelling, which may move or drop the current record.
    const qint64 id = QBaseInfo->field(kID).asInteger();
    if (QBaseInfo->isEditing())
        QBaseInfo->cancel();
    partners::removePartner(dm().adoERP, id);
    const int row = QBaseInfo->currentRow();
    openList();
    // The cursor returns to the same position, clamped to the list: deleting row 4 of 5 lands on
    // row 3 of the remaining 4.
    if (!QBaseInfo->isEmpty())
        QBaseInfo->moveTo(std::min(row, QBaseInfo->recordCount() - 1));
}

void TfrmPartnerBase::btnAreaClick()
{
    // Once the area window closes, the drop-downs are reloaded so new or renamed areas appear.
    ShowModalFormOf(QLatin1Char('T') + m_kind.areaForm, this);
    loadLookups();
}

// --- prices --------------------------------------------------------------------------------

void TfrmPartnerBase::openPrices()
{
    // Nothing happens until buildPrices has created the price data set.
    if (!QPrice)
        return;
    const Field* idField = QBaseInfo->isActive() ? QBaseInfo->findField(kID) : nullptr;
    // With no current partner, or one without a key, id is 0; the query excludes fCpID 0, so the
    // set opens empty, ready for a new partner's rows.
    const qint64 id = idField && (!QBaseInfo->isEmpty() || QBaseInfo->isEditing()) && !idField->isNull()
                          ? idField->asInteger()
                          : 0;
    // Rows typed for the partner being edited stay until it is saved or cancelled.
    if (QPrice->isActive() && (QPrice->hasPendingUpdates() || QPrice->isEditing()) && partnerEditing())
        return;
    // The rows already loaded belong to this partner.
    if (QPrice->isActive() && id == m_pricesFor)
        return;
    // Unsaved rows of the previous partner are discarded before the query changes.
    if (QPrice->isActive()) {
        if (QPrice->isEditing())
            QPrice->cancel();
        QPrice->cancelUpdates();
    }
    QPrice->close();
    QPrice->setSql(QStringLiteral("select p.*, i.fCode as sCode, i.fName as sName, i.fSpec as sSpec "
                                  "from BasItemPrice p left join BasItem i on i.fID = p.fItemID "
                                  "where p.fCpID = ? and p.fCpID <> 0 order by p.fID"),
                   {id});
    QPrice->open();
    m_pricesFor = id;
    // The grid is bound and laid out only the first time.
    if (grdPrice->dataSet() != QPrice) {
        grdPrice->setDataSet(QPrice);
        grdPrice->model()->setColumns({QStringLiteral("sCode"), QStringLiteral("sName"),
                                       QStringLiteral("sSpec"), QStringLiteral("fPrice"),
                                       QStringLiteral("fDate"), QStringLiteral("fMemo")});
        grdPrice->setColumnWidth(QStringLiteral("sName"), 140);
        grdPrice->setColumnWidth(QStringLiteral("fDate"), 140);
    }
}

void TfrmPartnerBase::priceCodeChanged()
{
    // Codes written by the picker, or outside edit mode, are not looked up again.
    if (m_settingItem || !QPrice->isEditing())
        return;
    const QString code = QPrice->field(QStringLiteral("sCode")).asString().trimmed();
    // The exact trimmed code is matched against live items, and the first row found is used.
    const QList<QVariantList> rows = dm().adoERP.rows(
        QStringLiteral("select fID, fName, fSpec from BasItem where fCode = ? and fFlag <> 'X'"), {code});
    m_settingItem = true;
    // An unknown code clears the item, so beforePost refuses the row.
    if (rows.isEmpty()) {
        QPrice->setValue(QStringLiteral("fItemID"), QVariant());
        QPrice->setValue(QStringLiteral("sName"), QVariant());
        QPrice->setValue(QStringLiteral("sSpec"), QVariant());
    } else {
        QPrice->setValue(QStringLiteral("fItemID"), rows.first().value(0));
        QPrice->setValue(QStringLiteral("sName"), rows.first().value(1));
        QPrice->setValue(QStringLiteral("sSpec"), rows.first().value(2));
    }
    m_settingItem = false;
}

void TfrmPartnerBase::acPriceNewExecute()
{
    // Prices can be added only while the partner itself is being edited; the current row is posted
    // first, and a refused post stops the add.
    if (!partnerEditing())
        return;
    if (QPrice->isEditing() && !QPrice->tryPost())
        return;
    QPrice->append();
}

void TfrmPartnerBase::acPriceCancelExecute()
{
    // Only the row being typed is dropped; rows already posted stay pending.
    if (QPrice->isEditing())
        QPrice->cancel();
}

void TfrmPartnerBase::acPriceDeleteExecute()
{
    // Nothing is deleted while a row is being typed.
    if (!QPrice->isActive() || QPrice->isEmpty() || QPrice->isEditing())
        return;
    if (!AskYesNo(QStringLiteral("您确定要删除当前记录吗?")))
        return;
    QPrice->remove();
    // A partner at rest has nothing to wait for.
    if (!partnerEditing())
        savePrices();
}

void TfrmPartnerBase::acPriceSaveExecute()
{
    if (QPrice->isEditing() && !QPrice->tryPost())
        return;
    // While the partner is being edited, posting is all that happens; the partner's own post saves
    // the prices.
    if (!partnerEditing() && QBaseInfo->isActive() && !QBaseInfo->isEmpty())
        savePrices();
}

void TfrmPartnerBase::pickPriceItems()
{
    // Picking, like adding, needs the partner to be in edit mode.
    if (!partnerEditing())
        return;
    ItemPicker* picker = itemPicker();
    if (!picker)
        return;
    QList<PickedItem> rows;
    if (!picker->pick(this, rows) || rows.isEmpty())
        return;
    // An open row with no item yet is dropped, so it cannot block the first picked item.
    if (QPrice->isEditing() && QPrice->field(QStringLiteral("fItemID")).isNull())
        QPrice->cancel();
    // Each picked item gets its own new row, filled in under m_settingItem and posted. The first
    // add or post that fails stops the loop, and the rows already posted stay.
    for (const PickedItem& item : rows) {
        acPriceNewExecute();
        if (!QPrice->isEditing())
            return;
        m_settingItem = true;
        QPrice->setValue(QStringLiteral("fItemID"), item.fID);
        QPrice->setValue(QStringLiteral("sCode"), item.fCode);
        QPrice->setValue(QStringLiteral("sName"), item.fName);
        QPrice->setValue(QStringLiteral("sSpec"), item.fSpec);
        m_settingItem = false;
        if (!QPrice->tryPost())
            return;
    }
}

// --- enabling --------------------------------------------------------------------------------

void TfrmPartnerBase::dsBaseInfoStateChange()
{
    TfrmInfoBase::dsBaseInfoStateChange();
    if (!QPrice)
        return;
    // The add button follows the partner's edit state; save and cancel follow the price row's;
    // delete needs a row at rest. Add and delete also need CanModify.
    const bool priceEditing = QPrice->isActive() && QPrice->isEditing();
    acPriceNew->setEnabled(partnerEditing() && CanModify);
    acPriceSave->setEnabled(priceEditing);
    acPriceCancel->setEnabled(priceEditing);
    acPriceDelete->setEnabled(QPrice->isActive() && !priceEditing && !QPrice->isEmpty() && CanModify);
}

} // namespace sp
