/*
 * Item master-data window: a tree of item types drives the item list below it, and the pages on
 * the right edit the chosen item, its price rows and its picture. The list data set QBaseInfo is
 * reopened for each chosen type node, and its scroll, post and cancel callbacks reopen the price
 * data set QPrice and reload the picture, so both always follow the current item. Saving goes
 * through QBaseInfoBeforePost, which checks the record and writes it, together with a new item's
 * cached price rows, through items::saveItem. The type, store and unit combos are not bound
 * controls: refreshCombos shows the record's keys on every data or state change, and activating a
 * combo writes its key back. Pictures live in BasItemImage and are read and written directly by
 * key, only while an existing item is in Edit state.
 */
#include "basedata/BasItem.h"

#include "basedata/ItemOps.h"
#include "framework/DBTreeView.h"
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/FormRegistry.h"
#include "shell/Session.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sp {
namespace {

// Registers this window class with the form registry under its class name during static
// initialisation.
const FormRegistrar<TfrmBasItem> kReg(QStringLiteral("TfrmBasItem"));

// Both parameters take the same type id (see kvTreeChange), so the list holds items of the node
// and of its direct children. Items with a null fTypeID match under every node.
const QString kListSql =
    QStringLiteral("select * from BasItem where fFlag <> 'X' and ((fTypeID is null) or (fTypeID in "
                   "(select fID from BasItemType where fID = ? or fParentID = ?))) order by fCode");

// A drop-down of keys and texts bound to a key field of the item.
void fillCombo(QComboBox* box, Database& db, const QString& sql)
{
    // Index 0 is an empty entry with null data, meaning "no key". showKey falls back to it, and
    // pick writes its null back to the field.
    box->clear();
    box->addItem(QString(), QVariant());
    // Each row gives the key in column 0 and the shown text in column 1.
    for (const QVariantList& r : db.rows(sql))
        box->addItem(r.value(1).toString(), r.value(0));
}

// Signals are blocked so that showing a record's value emits no change signal from the combo.
void showKey(QComboBox* box, const QVariant& key)
{
    const QSignalBlocker block(box);
    int idx = 0;
    // The search starts at 1 to skip the empty entry, and keys are compared as 64-bit integers.
    // Example: with entries [empty, key 3, key 5], key 5 gives index 2, while key 7 or a null key
    // gives index 0.
    if (!key.isNull())
        for (int i = 1; i < box->count(); ++i)
            if (box->itemData(i).toLongLong() == key.toLongLong()) {
                idx = i;
                break;
            }
    box->setCurrentIndex(idx);
}

} // namespace

TfrmBasItem::TfrmBasItem(QWidget* parent) : TfrmInfoBase(parent)
{
    setWindowTitle(QStringLiteral("货品资料"));
    Database& db = QBaseInfo->database();

    kvTree = new TkvDBTreeView(ClientArea);
    kvTree->setObjectName(QStringLiteral("kvTree"));
    kvTree->DataSource = QBaseInfo;
    kvTree->DataName = QStringLiteral("BasItemType");
    kvTree->NodeValue = QStringLiteral("fName");
    grdItem = new DBGrid(ClientArea);
    grdItem->setObjectName(QStringLiteral("grdItem"));
    pgcItem = new QTabWidget(ClientArea);
    pgcItem->setObjectName(QStringLiteral("pgcItem"));
    QPrice = new DataSet(db, this);
    QPrice->setObjectName(QStringLiteral("QPrice"));
    buildPage();

    auto* left = new QSplitter(Qt::Vertical, ClientArea);
    left->addWidget(kvTree);
    left->addWidget(grdItem);
    auto* split = new QSplitter(Qt::Horizontal, ClientArea);
    split->addWidget(left);
    split->addWidget(pgcItem);
    split->setStretchFactor(1, 3);
    auto* box = new QVBoxLayout(ClientArea);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(split);

    // Items are written by saveItem (the item with its price rows in one
    // transaction); the list keeps what was saved without writing itself.
    TableName = QStringLiteral("BasItem");
    items::fillMnemonics(db);
    // The type id 0 only stands until kvTreeChange binds the id of the chosen node.
    QBaseInfo->setSql(kListSql, {0, 0});
    QBaseInfo->defineField(QStringLiteral("fName")).onChange = [this](Field& f) {
        // The mnemonic is recomputed only while the record is being edited, so a name change
        // outside editing leaves fAss as it is.
        if (QBaseInfo->isEditing())
            QBaseInfo->setValue(QStringLiteral("fAss"), items::mnemonic(QBaseInfo->database(), f.asString()));
    };
    QBaseInfo->onNewRecord = [this](DataSet& ds) {
        const QString typeId = kvTree->GetNodeValue();
        // Defaults from items::newItem are filled in only when a type node is chosen; otherwise
        // the new record stays blank.
        if (!typeId.isEmpty()) {
            pgcItem->setCurrentIndex(0);
            const QVariantMap rec = items::newItem(typeId.toInt(), selectedTypeCode());
            for (auto it = rec.cbegin(); it != rec.cend(); ++it)
                ds.setValue(it.key(), it.value());
            // The zero-delay timer moves focus to the code field once the current event is done.
            // end(false) puts the cursor after the text without selecting it.
            QTimer::singleShot(0, edtCode, [this] {
                edtCode->setFocus();
                edtCode->end(false);
            });
        }
    };
    QBaseInfo->afterScroll = [this](DataSet&) {
        reopenPrices();
        showPicture();
    };
    QBaseInfo->afterPost = [this](DataSet&) {
        // After a post the list order is kept before the prices and the picture are reloaded for
        // the saved item.
        keepListOrder();
        reopenPrices();
        showPicture();
    };
    QBaseInfo->afterCancel = [this](DataSet&) {
        reopenPrices();
        showPicture();
    };

    // Prices: type from dictionary 1, price, date of the last change, memo.
    QPrice->setSql(QStringLiteral("select * from BasItemPrice where fItemID = ? order by fID"), {0});
    // Price rows are written to BasItemPrice and identified by fID.
    QPrice->setUpdateTable(QStringLiteral("BasItemPrice"), {QStringLiteral("fID")});
    // fTypeName shows the dictionary name for the code stored in fType.
    QPrice
        ->addLookupField(QStringLiteral("fTypeName"), QStringLiteral("fType"),
                         // A dictionary row without code or name is no price type to choose.
                         QStringLiteral("select fCode, fName from BasDictDet where fMasID = 1 and "
                                        "trim(coalesce(fCode, '')) <> '' and trim(coalesce(fName, '')) <> '' "
                                        "order by fCode"),
                         QStringLiteral("fCode"), QStringLiteral("fName"))
        .setDisplayLabel(QStringLiteral("价格类型"));
    QPrice->beforePost = [](DataSet& ds) {
        // A price nobody can name would never be read by any price look-up.
        if (ds.value(QStringLiteral("fType")).toString().trimmed().isEmpty()) {
            ShowTip(QStringLiteral("价格类型不能为空,请选择价格类型！"));
            return false;
        }
        return true;
    };
    QPrice->onNewRecord = [this](DataSet& ds) {
        // While the item itself is being inserted it has no id yet, so new rows get a null
        // fItemID.
        const QVariant id =
            QBaseInfo->state() == DataSet::Insert ? QVariant() : QBaseInfo->value(QStringLiteral("fID"));
        ds.setValue(QStringLiteral("fItemID"), id);
        ds.setValue(QStringLiteral("fCpID"), 0);
        // The date is the first ten characters of the login date, or today's date in ISO form when
        // no login date is set.
        const QString day = session().gLoginDate.isEmpty() ? QDate::currentDate().toString(Qt::ISODate)
                                                           : session().gLoginDate.left(10);
        ds.setValue(QStringLiteral("fDate"), day);
    };

    FormCreate();
    kvTree->BuildTree();
    // Tree changes run through runCommand, like every other user command here.
    connect(kvTree, &TkvDBTreeView::OnChange, this, [this] { runCommand([this] { kvTreeChange(); }); });
    // Choosing the first top node loads the list for that type.
    if (kvTree->topLevelItemCount() > 0)
        kvTree->setCurrentItem(kvTree->topLevelItem(0));

    // Every list field is hidden first, so only the three fields made visible below appear in the
    // grid.
    for (Field* f : QBaseInfo->fields())
        f->setVisible(false);
    QBaseInfo->field(QStringLiteral("fCode")).setVisible(true).setDisplayLabel(QStringLiteral("货品编号"));
    QBaseInfo->field(QStringLiteral("fName")).setVisible(true).setDisplayLabel(QStringLiteral("货品名称"));
    QBaseInfo->field(QStringLiteral("fSpec")).setVisible(true).setDisplayLabel(QStringLiteral("型号规格"));
    grdItem->setDataSet(QBaseInfo);
    // The item grid is read-only; the item is edited only through the page editors.
    grdItem->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    reopenPrices();
    for (Field* f : QPrice->fields())
        f->setVisible(false);
    QPrice->field(QStringLiteral("fTypeName")).setVisible(true);
    QPrice->field(QStringLiteral("fPrice")).setVisible(true).setDisplayLabel(QStringLiteral("价格"));
    // The date cannot be edited by hand, and its text is cut to ten characters, which drops any
    // time part.
    QPrice->field(QStringLiteral("fDate"))
        .setVisible(true)
        .setReadOnly(true)
        .setDisplayLabel(QStringLiteral("更新日期"))
        .onGetText = [](const Field&, const QVariant& v) { return v.toString().left(10); };
    QPrice->field(QStringLiteral("fMemo")).setVisible(true).setDisplayLabel(QStringLiteral("备注"));
    grdPrice->setDataSet(QPrice);
    // The price type leads, as the user reads a price row.
    for (int c = 0; c < grdPrice->model()->columnCount(); ++c)
        if (grdPrice->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("价格类型"))
            grdPrice->view()->horizontalHeader()->moveSection(
                grdPrice->view()->horizontalHeader()->visualIndex(c), 0);

    const auto bind = [this](DBEdit* e, const char* field) {
        e->bind(dsBaseInfo, QString::fromLatin1(field));
    };
    bind(edtCode, "fCode");
    bind(edtName, "fName");
    bind(edtSpec, "fSpec");
    bind(edtAss, "fAss");
    bind(edtBarCode, "fBarCode");
    bind(edtTaxRate, "fTaxRate");
    bind(edtQtyMin, "fQtyMin");
    bind(edtQtyMax, "fQtyMax");
    bind(edtNotes, "fNotes");
    chkStatus->bind(dsBaseInfo, QStringLiteral("fStatus"));
    // Each type entry shows its code and its name, joined by a space.
    fillCombo(cbxType, db,
              QStringLiteral(
                  "select fID, fCode || ' ' || fName from BasItemType where fFlag <> 'X' order by fCode"));
    fillCombo(cbxStore, db,
              QStringLiteral("select fID, fName from BasStore where fFlag <> 'X' order by fCode"));
    fillCombo(cbxUnit, db, QStringLiteral("select fID, fName from BasUnit order by fID"));
    const auto pick = [this](QComboBox* box, const char* field) {
        // activated only fires on a user's choice, not when showKey sets the index.
        connect(box, &QComboBox::activated, this, [this, box, field](int idx) {
            runCommand([&] {
                // If editing cannot be started, the combos are set back to the record's values and
                // nothing is written.
                if (!QBaseInfo->isEditing() && !dsBaseInfo->startEdit()) {
                    refreshCombos();
                    return;
                }
                QBaseInfo->setValue(QString::fromLatin1(field), box->itemData(idx));
                if (box == cbxUnit)
                    QBaseInfo->setValue(QStringLiteral("fUnit"), idx > 0 ? box->itemText(idx) : QString());
            });
        });
    };
    pick(cbxType, "fTypeID");
    pick(cbxStore, "fStoreID");
    pick(cbxUnit, "fUnitID");
    // Both signals keep the combos in step with the current record and with the data set's state.
    connect(dsBaseInfo, &DataSource::dataChange, this, &TfrmBasItem::refreshCombos);
    connect(dsBaseInfo, &DataSource::stateChange, this, &TfrmBasItem::refreshCombos);

    // The cancel of this window discards without asking.
    disconnect(acCancel, &QAction::triggered, this, nullptr);
    connect(acCancel, &QAction::triggered, this, [this] {
        runCommand([this] {
            // A pending price row is cancelled before the item, so that the price edit does not
            // outlive the item's edit.
            if (QPrice->isEditing())
                QPrice->cancel();
            if (QBaseInfo->isEditing())
                QBaseInfo->cancel();
        });
    });
    acCopy = new QAction(QStringLiteral("复制"), this);
    acCopy->setObjectName(QStringLiteral("acCopy"));
    // Ctrl+L only acts while focus is inside this window.
    acCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    acCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acCopy);
    connect(acCopy, &QAction::triggered, this, [this] { runCommand([this] { acCopyExecute(); }); });
    // Copy is also offered in a drop-down menu on the New toolbar button.
    if (auto* btn = qobject_cast<QToolButton*>(ToolBar->widgetForAction(acNew))) {
        auto* menu = new QMenu(btn);
        menu->addAction(acCopy);
        btn->setMenu(menu);
        btn->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // The calls below set the combos, the picture and the action states for the first record
    // shown.
    refreshCombos();
    showPicture();
    dsBaseInfoStateChange();
}

// The grids go before the data sets they show.
TfrmBasItem::~TfrmBasItem()
{
    grdItem->setDataSet(nullptr);
    grdPrice->setDataSet(nullptr);
}

// Two tabs are built: basic data with the price grid, and the picture.
void TfrmBasItem::buildPage()
{
    auto* basic = new QWidget(pgcItem);
    auto* grid = new QGridLayout(basic);
    const auto edit = [basic](const char* name) {
        auto* e = new DBEdit(basic);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edtCode = edit("edtCode");
    edtName = edit("edtName");
    edtSpec = edit("edtSpec");
    edtAss = edit("edtAss");
    edtBarCode = edit("edtBarCode");
    edtTaxRate = edit("edtTaxRate");
    edtQtyMin = edit("edtQtyMin");
    edtQtyMax = edit("edtQtyMax");
    edtNotes = edit("edtNotes");
    chkStatus = new DBCheckBox(QStringLiteral("启用"), basic);
    chkStatus->setObjectName(QStringLiteral("chkStatus"));
    cbxType = new QComboBox(basic);
    cbxType->setObjectName(QStringLiteral("cbxType"));
    cbxStore = new QComboBox(basic);
    cbxStore->setObjectName(QStringLiteral("cbxStore"));
    cbxUnit = new QComboBox(basic);
    cbxUnit->setObjectName(QStringLiteral("cbxUnit"));
    // Each label goes in column c*2 and its widget in c*2+1, so the page has four columns, which
    // the toolbar and price grid span.
    const auto row = [grid, basic](int r, int c, const char* label, QWidget* w) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), basic), r, c * 2);
        grid->addWidget(w, r, c * 2 + 1);
    };
    row(0, 0, "货品编号", edtCode);
    row(0, 1, "货品分类", cbxType);
    row(1, 0, "货品名称", edtName);
    row(1, 1, "助记码", edtAss);
    row(2, 0, "型号规格", edtSpec);
    row(2, 1, "条形码", edtBarCode);
    row(3, 0, "计量单位", cbxUnit);
    row(3, 1, "默认仓库", cbxStore);
    row(4, 0, "税率(%)", edtTaxRate);
    // The check box has no label and takes the widget column of the second pair in row 4.
    grid->addWidget(chkStatus, 4, 3);
    row(5, 0, "安全库存", edtQtyMin);
    row(5, 1, "最大库存", edtQtyMax);
    row(6, 0, "备注", edtNotes);

    auto* bar = new QToolBar(basic);
    bar->setObjectName(QStringLiteral("tbPrice"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acPriceNew = bar->addAction(QStringLiteral("新增"));
    acPriceCancel = bar->addAction(QStringLiteral("取消"));
    acPriceDelete = bar->addAction(QStringLiteral("删除"));
    acPriceSave = bar->addAction(QStringLiteral("保存"));
    acPriceNew->setObjectName(QStringLiteral("acPriceNew"));
    acPriceCancel->setObjectName(QStringLiteral("acPriceCancel"));
    acPriceDelete->setObjectName(QStringLiteral("acPriceDelete"));
    acPriceSave->setObjectName(QStringLiteral("acPriceSave"));
    connect(acPriceNew, &QAction::triggered, this, [this] { runCommand([this] { QPrice->append(); }); });
    connect(acPriceCancel, &QAction::triggered, this, [this] {
        runCommand([this] {
            if (QPrice->isEditing())
                QPrice->cancel();
        });
    });
    connect(acPriceDelete, &QAction::triggered, this, [this] {
        runCommand([this] {
            // Removing is only tried when the price list is open and has rows.
            if (QPrice->isActive() && !QPrice->isEmpty())
                QPrice->remove();
        });
    });
    connect(acPriceSave, &QAction::triggered, this, [this] {
        runCommand([this] {
            if (QPrice->isEditing())
                QPrice->post();
        });
    });
    grdPrice = new DBGrid(basic);
    grdPrice->setObjectName(QStringLiteral("grdPrice"));
    grid->addWidget(bar, 7, 0, 1, 4);
    grid->addWidget(grdPrice, 8, 0, 1, 4);
    // The price grid takes all extra height of the page.
    grid->setRowStretch(8, 1);
    pgcItem->addTab(basic, QStringLiteral("基本信息"));

    auto* pic = new QWidget(pgcItem);
    auto* picBox = new QVBoxLayout(pic);
    imgItem = new QLabel(pic);
    imgItem->setObjectName(QStringLiteral("imgItem"));
    // The size is fixed, and showPicture scales every picture to it.
    imgItem->setFixedSize(360, 320);
    imgItem->setFrameShape(QFrame::Box);
    imgItem->setAlignment(Qt::AlignCenter);
    btnImageSelect = new QPushButton(QStringLiteral("选择图片[&S]"), pic);
    btnImageSelect->setObjectName(QStringLiteral("btnImageSelect"));
    btnImageDelete = new QPushButton(QStringLiteral("删除图片[&D]"), pic);
    btnImageDelete->setObjectName(QStringLiteral("btnImageDelete"));
    btnImageSave = new QPushButton(QStringLiteral("图片另存[&O]"), pic);
    btnImageSave->setObjectName(QStringLiteral("btnImageSave"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnImageSelect);
    buttons->addWidget(btnImageDelete);
    buttons->addWidget(btnImageSave);
    buttons->addStretch();
    picBox->addWidget(imgItem);
    picBox->addLayout(buttons);
    picBox->addStretch();
    pgcItem->addTab(pic, QStringLiteral("货品图片"));

    connect(btnImageSelect, &QPushButton::clicked, this, [this] {
        // The dialog runs outside runCommand; only loading the chosen file does. Only JPEG files
        // are offered, as showPicture decodes only JPEG.
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择图片"), {},
                                                          QStringLiteral("图片文件(*.jpg *.jpeg)"));
        if (!file.isEmpty())
            runCommand([&] { loadPicture(file); });
    });
    connect(btnImageDelete, &QPushButton::clicked, this, [this] { runCommand([this] { deletePicture(); }); });
    connect(btnImageSave, &QPushButton::clicked, this, [this] {
        // The suggested file name is the item's code.
        QFileDialog dlg(this, QStringLiteral("保存图片"),
                        QBaseInfo->value(QStringLiteral("fCode")).toString(),
                        QStringLiteral("图片文件(*.jpg)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("jpg"));
        // Overwriting is asked by savePicture in the system's own words.
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            runCommand([&] { savePicture(dlg.selectedFiles().first()); });
    });
}

// Returns the code of the chosen type node, or an empty string when no node is chosen or the query
// returns null.
QString TfrmBasItem::selectedTypeCode() const
{
    const QString id = kvTree->GetNodeValue();
    if (id.isEmpty())
        return {};
    return QBaseInfo->database()
        .scalar(QStringLiteral("select fCode from BasItemType where fID = ?"), {id.toInt()})
        .toString();
}

void TfrmBasItem::kvTreeChange()
{
    const QString id = kvTree->GetNodeValue();
    // While the item is being edited the list is not reopened, so unsaved edits are kept even
    // though the tree shows another node.
    if (id.isEmpty() || QBaseInfo->isEditing())
        return;
    try {
        QBaseInfo->close();
        QBaseInfo->setParams({id.toInt(), id.toInt()});
        QBaseInfo->open();
        // m_typeId is only updated after a successful open, so the fallback below reopens the last
        // type that loaded.
        m_typeId = id.toInt();
    } catch (const DbError&) {
        // The list keeps what it showed.
        QBaseInfo->setParams({m_typeId, m_typeId});
        QBaseInfo->open();
    }
    reopenPrices();
    showPicture();
    dsBaseInfoStateChange();
}

void TfrmBasItem::reopenPrices()
{
    // Any unposted price edit and any cached rows are discarded first, because the list is about
    // to be bound to another item.
    if (QPrice->isEditing())
        QPrice->cancel();
    if (QPrice->hasPendingUpdates())
        QPrice->cancelUpdates();
    const bool fresh = QBaseInfo->state() == DataSet::Insert;
    QVariant id = 0;
    // A new, empty or closed list binds id 0 instead of the current item's id.
    if (!fresh && QBaseInfo->isActive() && !QBaseInfo->isEmpty())
        id = QBaseInfo->value(QStringLiteral("fID"));
    QPrice->close();
    // A new item's price rows stay here until the item is saved with them.
    QPrice->setUpdateMode(fresh ? DataSet::CachedUpdates : DataSet::Immediate);
    QPrice->setParams({id});
    QPrice->open();
}

// Collects the item's field values by name, leaving out any field that is not a data field.
QVariantMap TfrmBasItem::currentRecord() const
{
    QVariantMap rec;
    for (Field* f : QBaseInfo->fields())
        if (f->isData())
            rec.insert(f->name(), f->value());
    return rec;
}

bool TfrmBasItem::QBaseInfoBeforePost()
{
    Database& db = QBaseInfo->database();
    // A price row still being edited is posted first, so that it is among the rows collected
    // below.
    if (QPrice->isEditing())
        QPrice->post();
    const bool inserting = QBaseInfo->state() == DataSet::Insert;
    QVariantMap rec = currentRecord();
    if (inserting)
        rec.remove(QStringLiteral("fID"));
    const items::ItemCheck check = items::checkItem(db, rec, selectedTypeCode());
    // An error blocks the post; notices are only shown and do not stop the save.
    if (!check.ok()) {
        ShowTip(check.error);
        return false;
    }
    for (const QString& notice : check.notices)
        ShowTip(notice);
    QList<items::PriceRow> prices;
    // Prices are gathered only for a new item, since an existing item's price rows are already
    // written.
    if (inserting) {
        for (int r = 0; r < QPrice->recordCount(); ++r)
            prices.append({QPrice->valueAt(r, QStringLiteral("fType")).toString(),
                           QPrice->valueAt(r, QStringLiteral("fCpID")).toInt(),
                           QPrice->valueAt(r, QStringLiteral("fPrice")).toDouble(),
                           QPrice->valueAt(r, QStringLiteral("fDate")).toString(),
                           QPrice->valueAt(r, QStringLiteral("fMemo")).toString()});
    }
    const int id = items::saveItem(db, rec, prices);
    // fAss and fUnit are read back as stored, and the returned id is written into the list row, so
    // the list shows the saved values.
    const auto saved = db.rows(QStringLiteral("select fAss, fUnit from BasItem where fID = ?"), {id});
    QBaseInfo->setValue(QStringLiteral("fID"), id);
    if (!saved.isEmpty()) {
        QBaseInfo->setValue(QStringLiteral("fAss"), saved.first().value(0));
        QBaseInfo->setValue(QStringLiteral("fUnit"), saved.first().value(1));
    }
    return true;
}

void TfrmBasItem::acNewExecute()
{
    // Without an active item type, no new item is started.
    if (!QBaseInfo->database().hasRows(QStringLiteral("select 1 from BasItemType where fFlag <> 'X'"))) {
        ShowTip(items::msg::kNoItemType);
        return;
    }
    TfrmInfoBase::acNewExecute();
    // After the base insert, prices reopen in cached mode and the picture clears, because
    // showPicture shows nothing for a record being inserted.
    reopenPrices();
    showPicture();
}

void TfrmBasItem::acCopyExecute()
{
    if (!QBaseInfo->isActive() || QBaseInfo->isEmpty())
        return;
    // An item being edited is saved first; if that save fails, nothing is copied.
    if (QBaseInfo->isEditing() && !acSaveExecute())
        return;
    // The source is read before acNewExecute, which replaces the current record.
    const QVariantMap source = currentRecord();
    acNewExecute();
    // When the insert did not start, for example with no item types, the copy stops here.
    if (QBaseInfo->state() != DataSet::Insert)
        return;
    const QString typeId = kvTree->GetNodeValue();
    // copyItem gets the source, the chosen type id or null, and the code that the new record was
    // given.
    const QVariantMap rec = items::copyItem(source, typeId.isEmpty() ? QVariant() : QVariant(typeId.toInt()),
                                            QBaseInfo->value(QStringLiteral("fCode")).toString());
    for (auto it = rec.cbegin(); it != rec.cend(); ++it)
        QBaseInfo->setValue(it.key(), it.value());
}

void TfrmBasItem::acDeleteExecute()
{
    // Deleting is refused while the item is being edited.
    if (!QBaseInfo->isActive() || QBaseInfo->isEmpty() || QBaseInfo->isEditing())
        return;
    Database& db = QBaseInfo->database();
    const int id = QBaseInfo->value(QStringLiteral("fID")).toInt();
    // A non-empty refusal text blocks the delete and is shown as it is.
    const QString refusal = items::deleteRefusal(db, id);
    if (!refusal.isEmpty()) {
        ShowTip(refusal);
        return;
    }
    if (!AskYesNo(QStringLiteral("您确定要删除当前记录吗?")))
        return;
    items::removeItem(db, id);
    // The list is reopened so that the removed item leaves it.
    QBaseInfo->close();
    QBaseInfo->open();
}

void TfrmBasItem::dsBaseInfoStateChange()
{
    TfrmInfoBase::dsBaseInfoStateChange();
    // acCopy is created late in the constructor; until it exists, only the base window's state
    // handling runs.
    if (!acCopy)
        return;
    const bool active = QBaseInfo->isActive();
    const bool editing = QBaseInfo->isEditing();
    acCopy->setEnabled(CanNew && active && !QBaseInfo->isEmpty());
    // New prices need the list open and either an item being edited or at least one row.
    acPriceNew->setEnabled(active && (editing || !QBaseInfo->isEmpty()));
    acPriceSave->setEnabled(editing);
    acPriceCancel->setEnabled(editing);
    acPriceDelete->setEnabled(active && !editing);
    // The picture buttons need Edit, not Insert, because a picture is stored under an existing
    // item's fID.
    const bool keyedEdit = QBaseInfo->state() == DataSet::Edit;
    btnImageSelect->setEnabled(keyedEdit);
    btnImageDelete->setEnabled(keyedEdit);
}

void TfrmBasItem::refreshCombos()
{
    // The combos are blank when the list is closed, or when it is empty and no record is being
    // inserted.
    if (!QBaseInfo->isActive() || (QBaseInfo->isEmpty() && !QBaseInfo->isEditing())) {
        showKey(cbxType, {});
        showKey(cbxStore, {});
        showKey(cbxUnit, {});
        return;
    }
    showKey(cbxType, QBaseInfo->value(QStringLiteral("fTypeID")));
    showKey(cbxStore, QBaseInfo->value(QStringLiteral("fStoreID")));
    showKey(cbxUnit, QBaseInfo->value(QStringLiteral("fUnitID")));
}

void TfrmBasItem::showPicture()
{
    // Save stays disabled unless a picture is found and decodes.
    imgItem->clear();
    btnImageSave->setEnabled(false);
    if (!QBaseInfo->isActive() || QBaseInfo->isEmpty() || QBaseInfo->state() == DataSet::Insert)
        return;
    const QByteArray blob = QBaseInfo->database()
                                .scalar(QStringLiteral("select fImage from BasItemImage where fItemID = ?"),
                                        {QBaseInfo->value(QStringLiteral("fID"))})
                                .toByteArray();
    QImage image;
    // A picture that does not decode is shown as none.
    if (blob.isEmpty() || !image.loadFromData(blob, "JPEG"))
        return;
    imgItem->setPixmap(
        QPixmap::fromImage(image).scaled(imgItem->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    btnImageSave->setEnabled(true);
}

// Reads the whole file and stores it for the current item in one transaction, updating an existing
// row or inserting one. The picture goes to the database at once, apart from the item's own post.
void TfrmBasItem::loadPicture(const QString& fileName)
{
    if (QBaseInfo->state() != DataSet::Edit)
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowTip(QStringLiteral("无法读取图片文件: ") + fileName);
        return;
    }
    const QByteArray blob = file.readAll();
    const QVariant id = QBaseInfo->value(QStringLiteral("fID"));
    Database& db = QBaseInfo->database();
    db.transact([&] {
        if (db.hasRows(QStringLiteral("select 1 from BasItemImage where fItemID = ?"), {id}))
            db.exec(QStringLiteral("update BasItemImage set fImage = ? where fItemID = ?"), {blob, id});
        else
            db.exec(QStringLiteral("insert into BasItemImage (fItemID, fImage) values (?, ?)"), {id, blob});
    });
    // The picture is reloaded from the database, so the file is only shown if it decodes as JPEG.
    showPicture();
}

void TfrmBasItem::deletePicture()
{
    if (QBaseInfo->state() != DataSet::Edit)
        return;
    Database& db = QBaseInfo->database();
    const QVariant id = QBaseInfo->value(QStringLiteral("fID"));
    // When the item has no picture, the method returns without asking.
    if (!db.hasRows(QStringLiteral("select 1 from BasItemImage where fItemID = ?"), {id}))
        return;
    if (!AskYesNo(QStringLiteral("您确定要删除当前图片吗?")))
        return;
    db.exec(QStringLiteral("delete from BasItemImage where fItemID = ?"), {id});
    showPicture();
}

// Returns false when the item has no picture, when overwriting is declined, or when writing fails.
bool TfrmBasItem::savePicture(const QString& fileName)
{
    const QByteArray blob = QBaseInfo->database()
                                .scalar(QStringLiteral("select fImage from BasItemImage where fItemID = ?"),
                                        {QBaseInfo->value(QStringLiteral("fID"))})
                                .toByteArray();
    if (blob.isEmpty())
        return false;
    if (QFile::exists(fileName) && !AskYesNo(QStringLiteral("文件已经存在,是否覆盖？")))
        return false;
    // QSaveFile only replaces the target on commit, so a failed or short write leaves any existing
    // file as it was.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(blob) != blob.size() || !out.commit()) {
        ShowTip(QStringLiteral("保存文件失败！"));
        return false;
    }
    return true;
}

} // namespace sp
