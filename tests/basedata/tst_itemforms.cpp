/*
 * Drives the item, unit, item-picker and stock inquiry windows against the demo database once per
 * backend. Each slot takes its backend from the shared data rows and calls prepare before building
 * a window. It then triggers the window's actions and checks both the dataset state and what
 * reached the database. The fixture's dialog host records every message and hands out scripted
 * answers, so a refusal is checked through the last message shown. init and cleanup wrap every
 * slot in the fixture's own setup and teardown.
 */
#include "accountdb/AccountDb.h"
#include "basedata/BasItem.h"
#include "basedata/BasUnit.h"
#include "basedata/SearchItem.h"
#include "basedata/SelectItem.h"
#include "framework/DBTreeView.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DialogHost.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowFixture.h"

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;

// The item, unit, picker and inquiry windows on the demo database.
class TestItemForms : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void itemWindow_data() { rows(); }
    void itemWindow();
    void unitWindow_data() { rows(); }
    void unitWindow();
    void picker_data() { rows(); }
    void picker();
    void stockInquiry_data() { rows(); }
    void stockInquiry();
    void inquiryOnTheLineItem_data() { rows(); }
    void inquiryOnTheLineItem();

private:
    // Adds a backend column and one row per backend, so every slot that names this as its data
    // function runs once on each backend.
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    // Opens the backend's database through the fixture, logs in as the administrator and fixes the
    // session login date; it must run before a window is constructed.
    void prepare(const QString& backend);
    // Holds the dialog recorder (shown messages, scripted answers) that the refusal checks read;
    // init and cleanup reset it around each slot.
    test::WindowFixture<> m_fx;
};

void TestItemForms::init()
{
    m_fx.init();
}

void TestItemForms::cleanup()
{
    m_fx.cleanup();
}

void TestItemForms::prepare(const QString& backend)
{
    m_fx.open(backend, true);
    m_fx.loginAdmin();
    // The saved price row's date is later compared against this value, so it must not follow the
    // clock.
    session().gLoginDate = QStringLiteral("2026-05-01");
}

void TestItemForms::itemWindow()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // Items without a mnemonic get theirs when the window opens.
    db.exec(QStringLiteral("update BasItem set fAss = null where fID = 1"));
    db.exec(QStringLiteral("update BasItem set fAss = '' where fID = 2"));
    // A dictionary row typed without code or name is no price type to offer.
    db.exec(
        QStringLiteral("insert into BasDictDet (fMasID, fDictMasID, fCode, fName) values (1, 1, ' ', '')"));
    // Building the window is what fills the missing mnemonics set up above; the checks after this
    // block read them back from the database.
    TfrmBasItem w;
    {
        // The price type column's lookup may not be open yet, so it is opened here. Its row count
        // must equal the dictionary rows with a non-empty name, which leaves out the blank row
        // inserted above.
        DataSet* types = w.QPrice->field(QStringLiteral("fTypeName")).lookupDataSet();
        QVERIFY(types);
        if (!types->isActive())
            types->open();
        QCOMPARE(types->recordCount(),
                 db.scalar(QStringLiteral("select count(*) from BasDictDet where fMasID = 1 and fName <> ''"))
                     .toInt());
    }
    // The null mnemonic and the empty one must both be filled, and both to the same expected
    // value.
    QCOMPARE(db.scalar(QStringLiteral("select fAss from BasItem where fID = 1")).toString(),
             QStringLiteral("TPDZ"));
    QCOMPARE(db.scalar(QStringLiteral("select fAss from BasItem where fID = 2")).toString(),
             QStringLiteral("TPDZ"));
    QVERIFY(w.QBaseInfo->isActive());
    QVERIFY(!w.QBaseInfo->isEmpty());
    // On opening, the type tree selects node 1.
    QCOMPARE(w.kvTree->GetNodeValue(), QStringLiteral("1"));
    // The first item's prices: one of each general type, and the partner
    // prices (customer "SAL", provider "PUR") the demo gives some items.
    QCOMPARE(w.QPrice->recordCount(),
             db.scalar(QStringLiteral("select count(*) from BasItemPrice where fItemID = 1")).toInt());
    // Item 1 must carry the three general price types with no partner; the partner rows checked
    // just above add to its price count.
    QCOMPARE(db.scalar(QStringLiteral("select count(distinct fType) from BasItemPrice where fItemID = 1 "
                                      "and fCpID = 0"))
                 .toInt(),
             3);

    // A new item under the type starts with its code; saved unchanged it is
    // told about the code and saved with its price row.
    w.acNew->trigger();
    // A new record starts in insert state, with the selected type's code and a default tax rate of
    // 17.
    QCOMPARE(w.QBaseInfo->state(), DataSet::Insert);
    QCOMPARE(w.QBaseInfo->value(QStringLiteral("fCode")).toString(), QStringLiteral("01"));
    QCOMPARE(w.QBaseInfo->value(QStringLiteral("fTaxRate")).toInt(), 17);
    w.QBaseInfo->setValue(QStringLiteral("fName"), QStringLiteral("测试电阻"));
    // The mnemonic follows the name as soon as the name is set, before any save.
    QCOMPARE(w.QBaseInfo->value(QStringLiteral("fAss")).toString(), QStringLiteral("CSDZ"));
    // Only the unit key is set; the unit name stored on the item is checked after the save.
    w.QBaseInfo->setValue(QStringLiteral("fUnitID"), 3);
    w.QBaseInfo->setValue(QStringLiteral("fStoreID"), 1);
    // A new item has no price rows until acPriceNew adds one.
    QVERIFY(w.QPrice->recordCount() == 0);
    w.acPriceNew->trigger();
    w.QPrice->setValue(QStringLiteral("fPrice"), 3.5);
    // A price without its type is refused, and nothing typed is lost.
    w.acSave->trigger();
    // The refused save keeps the record in insert state, and the typed price stays in the price
    // dataset.
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("价格类型不能为空,请选择价格类型！"));
    QCOMPARE(w.QBaseInfo->state(), DataSet::Insert);
    QCOMPARE(w.QPrice->value(QStringLiteral("fPrice")).toDouble(), 3.5);
    w.QPrice->setValue(QStringLiteral("fType"), QStringLiteral("PurPrice"));
    w.acSave->trigger();
    // On failure, every recorded message is printed, joined by '|'.
    QVERIFY2(w.QBaseInfo->state() == DataSet::Browse,
             qPrintable(m_fx.dialogs.messages().join(QLatin1Char('|'))));
    // The code equals the type's code, so the save shows a notice but still goes through.
    QVERIFY(m_fx.dialogs.messages().contains(QStringLiteral("货品编号不能与货品分类编号相同!")));
    const int id = w.QBaseInfo->value(QStringLiteral("fID")).toInt();
    QCOMPARE(db.scalar(QStringLiteral("select fName from BasItem where fID = ?"), {id}).toString(),
             QStringLiteral("测试电阻"));
    QCOMPARE(db.scalar(QStringLiteral("select fUnit from BasItem where fID = ?"), {id}).toString(),
             QStringLiteral("个"));
    const auto price =
        db.rows(QStringLiteral("select fType, fPrice, fDate from BasItemPrice where fItemID = ?"), {id});
    QCOMPARE(price.size(), 1);
    QCOMPARE(price.first().at(1).toDouble(), 3.5);
    // The price row's date is the session login date set in prepare.
    QCOMPARE(price.first().at(2).toString().left(10), QStringLiteral("2026-05-01"));
    // The price dataset now shows the one row saved under the new key.
    QCOMPARE(w.QPrice->recordCount(), 1);
    // The new item stands where its code puts it in the list, and stays current.
    {
        QStringList codes;
        // Collects the codes in list order; the list must be sorted by code and the current row
        // must still be the new item.
        for (int r = 0; r < w.QBaseInfo->recordCount(); ++r)
            codes << w.QBaseInfo->valueAt(r, w.QBaseInfo->field(QStringLiteral("fCode"))).toString();
        QStringList sorted = codes;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(codes, sorted);
        QVERIFY(codes.size() > 1);
        QCOMPARE(w.QBaseInfo->value(QStringLiteral("fID")).toInt(), id);
    }

    // A copy is refused until name or specification differ.
    m_fx.dialogs.shown.clear();
    w.acCopy->trigger();
    QCOMPARE(w.QBaseInfo->state(), DataSet::Insert);
    QCOMPARE(w.QBaseInfo->value(QStringLiteral("fName")).toString(), QStringLiteral("测试电阻"));
    // Only the code is changed, so name and specification still match the saved item and the save
    // must be refused.
    w.QBaseInfo->setValue(QStringLiteral("fCode"), QStringLiteral("01-COPY"));
    QVERIFY(w.acSave->isEnabled());
    w.acSave->trigger();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("已存在相同名称和型号规格货品!"));
    QCOMPARE(w.QBaseInfo->state(), DataSet::Insert);
    // A different specification is enough for the copy to save.
    w.QBaseInfo->setValue(QStringLiteral("fSpec"), QStringLiteral("1K"));
    w.acSave->trigger();
    QCOMPARE(w.QBaseInfo->state(), DataSet::Browse);
    const int copy = w.QBaseInfo->value(QStringLiteral("fID")).toInt();
    // The copy is saved under a larger key than the item it came from.
    QVERIFY(copy > id);

    // Delete: refused with a price row; the copy has none and is removed.
    QVERIFY(w.QBaseInfo->locate(QStringLiteral("fID"), id));
    // The saved item has a price row, so deleting it is refused.
    w.acDelete->trigger();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("已经有发生，不能删除"));
    QVERIFY(w.QBaseInfo->locate(QStringLiteral("fID"), copy));
    // The scripted Yes answers the delete confirmation.
    m_fx.dialogs.answers = {DlgButton::Yes};
    w.acDelete->trigger();
    // The copy is marked with the flag X rather than deleted, and it drops out of the window's
    // dataset.
    QCOMPARE(db.scalar(QStringLiteral("select fFlag from BasItem where fID = ?"), {copy}).toString(),
             QStringLiteral("X"));
    QVERIFY(!w.QBaseInfo->locate(QStringLiteral("fID"), copy));
}

void TestItemForms::unitWindow()
{
    QFETCH(QString, backend);
    prepare(backend);
    TfrmBasUnit w;
    // The demo database has ten units.
    QCOMPARE(w.QBaseInfo->recordCount(), 10);
    w.acNew->trigger();
    // A new unit with no name is refused.
    w.acSave->trigger();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("单位名称不能为空，请重新输入!"));
    w.QBaseInfo->setValue(QStringLiteral("fName"), QStringLiteral("箱"));
    w.acSave->trigger();
    // An existing unit name is refused.
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("单位名称不能重复,请重新输入!"));
    w.QBaseInfo->setValue(QStringLiteral("fName"), QStringLiteral("卷"));
    w.acSave->trigger();
    QCOMPARE(w.QBaseInfo->state(), DataSet::Browse);
    // The new unit takes key 11, the one after the ten demo units.
    QCOMPARE(
        dm().adoERP.scalar(QStringLiteral("select fID from BasUnit where fName = ?"), {QStringLiteral("卷")})
            .toInt(),
        11);
    // Units named by items stay.
    QVERIFY(w.QBaseInfo->locate(QStringLiteral("fID"), 3));
    // Unit 3 is named by items, so deleting it is refused and the row stays.
    w.acDelete->trigger();
    QCOMPARE(m_fx.dialogs.lastMessage(), QStringLiteral("此单位已经使用,不能删除"));
    QVERIFY(dm().adoERP.hasRows(QStringLiteral("select 1 from BasUnit where fID = 3")));
}

void TestItemForms::picker()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // Item 1 gets stock in store 1 (quantity 500) and store 2 (quantity 20), so the picker shows
    // it as two rows.
    db.exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty) values "
                           "(1, 1, 3, '', 500), (1, 2, 3, '', 20)"));
    TfrmSelectItem w;
    // The first view shows the captions, not the fields behind them.
    w.show();
    QStringList headers;
    for (int c = 0; c < w.grdItem->model()->columnCount(); ++c)
        headers << w.grdItem->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers.mid(0, 3),
             (QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("型号规格")}));
    QVERIFY(!headers.contains(QStringLiteral("fID")) && !headers.contains(QStringLiteral("fAss")));
    // The mnemonic typed into the name box, as a clerk types it.
    const QString mnemonic = db.scalar(QStringLiteral("select fAss from BasItem where fID = 1")).toString();
    QVERIFY(!mnemonic.isEmpty());
    // The mnemonic is typed in lower case, so the search must ignore letter case and must run as
    // the keys arrive.
    QTest::keyClicks(w.edtName, mnemonic.toLower());
    QVERIFY(w.QItem->recordCount() >= 1);
    QSet<int> found;
    for (int r = 0; r < w.QItem->recordCount(); ++r)
        found << w.QItem->valueAt(r, QStringLiteral("fID")).toInt();
    QVERIFY(found.contains(1));
    w.hide();
    // The code filter is set through the ItemPicker interface rather than by typing into the
    // window.
    ItemPicker& picker = w;
    picker.setSearchText(QStringLiteral("0101-R00"), QString(), QString());
    // R001..R009: nine items, the first one in two stores.
    QCOMPARE(w.QItem->recordCount(), 10);
    QCOMPARE(w.QItem->valueAt(0, QStringLiteral("fQty")).toDouble(), 500.0);
    QCOMPARE(w.QItem->valueAt(1, QStringLiteral("fStore")).toString(), QStringLiteral("成品仓"));
    QCOMPARE(w.QItem->valueAt(2, QStringLiteral("fStore")).toString(), QStringLiteral("原料仓"));
    QVERIFY(!w.hasMore());
    // A large result is read in pages.
    w.setSearchText({}, {}, {});
    // Pages count items, not rows: an item in several stores is one item.
    auto itemsShown = [&w] {
        QSet<qint64> ids;
        for (int r = 0; r < w.QItem->recordCount(); ++r)
            ids.insert(w.QItem->valueAt(r, QStringLiteral("fID")).toLongLong());
        return int(ids.size());
    };
    QCOMPARE(itemsShown(), TfrmSelectItem::kPageRows);
    // There are more rows than items because item 1 takes two rows.
    QVERIFY(w.QItem->recordCount() > TfrmSelectItem::kPageRows);
    QVERIFY(w.hasMore());
    // One readMore reaches all 300 items, and hasMore turns false.
    w.readMore();
    QCOMPARE(itemsShown(), 300);
    QVERIFY(!w.hasMore());
    // The batch column follows the parameter.
    db.exec(QStringLiteral("update admParam set fValue = '否' where fCode = 'BatchNo'"));
    w.search();
    QVERIFY(!w.QItem->field(QStringLiteral("fBatchNo")).visible());
    QCOMPARE(w.width(), 505);
    db.exec(QStringLiteral("update admParam set fValue = '是' where fCode = 'BatchNo'"));
    w.search();
    QVERIFY(w.QItem->field(QStringLiteral("fBatchNo")).visible());
    QCOMPARE(w.width(), 575);
}

void TestItemForms::stockInquiry()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // Movements are dated today and 60 days back, so the balance spans more than one day.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString old = QDate::currentDate().addDays(-60).toString(Qt::ISODate);
    // One bill per movement: a bill line is booked once.
    int bill = 0;
    // The movements are +10 (old), +5 and -3 (today), so the booked balance is 10 + 5 - 3 = 12.
    for (const auto& [date, in, out] : {std::tuple{old, 10.0, 0.0}, {today, 5.0, 0.0}, {today, 0.0, 3.0}})
        db.exec(QStringLiteral("insert into InvStorageIO (fBillName, fBillID, fNo, fDate, fItemID, fStoreID, "
                               "fUnitID, fQtyIn, fQtyOut) values ('InvStockin', ?, 'X1', ?, 1, 1, 3, ?, ?)"),
                {++bill, date, in, out});
    TfrmSearchItem w;
    // LocateItemID selects the item to show when the window opens.
    w.LocateItemID = QStringLiteral("1");
    w.show();
    QCOMPARE(w.QBasItem->value(QStringLiteral("fID")).toInt(), 1);
    // No stock rows yet: the default store; "更新库存" books them from the movements.
    QCOMPARE(w.QBasItem->value(QStringLiteral("fQty")).toDouble(), 0.0);
    // updateStock books the movements into stock; the same item stays current afterwards.
    w.updateStock();
    QCOMPARE(w.QBasItem->value(QStringLiteral("fID")).toInt(), 1);
    QCOMPARE(w.QBasItem->value(QStringLiteral("fQty")).toDouble(), 12.0);
    // There is one detail row per movement. The first row's running balance is 10, and the current
    // row shows the final balance of 12.
    QCOMPARE(w.QItemDet->recordCount(), 3);
    QCOMPARE(w.QItemDet->value(QStringLiteral("fQtyBal")).toDouble(), 12.0);
    QCOMPARE(w.QItemDet->valueAt(0, QStringLiteral("fQtyBal")).toDouble(), 10.0);
    // The default template is made once.
    QVERIFY(w.newTemplate());
    QVERIFY(!w.newTemplate());
    w.hide();
}

// Opened from a bill line (which names the item by the window's property):
// the line's item, in its type, with its stock in view.
void TestItemForms::inquiryOnTheLineItem()
{
    QFETCH(QString, backend);
    prepare(backend);
    Database& db = dm().adoERP;
    // The lowest-coded live type is the tree's first node; the item chosen next lies outside it,
    // so the window must move the tree.
    const int firstType =
        db.scalar(QStringLiteral("select fID from BasItemType where fFlag <> 'X' order by fCode "
                                 "limit 1"))
            .toInt();
    // Takes the live item with the highest code that does not belong to the first type.
    const QList<QVariantList> r = db.rows(
        QStringLiteral(
            "select fID, fTypeID from BasItem where fFlag <> 'X' and fTypeID <> ? order by fCode desc"),
        {firstType});
    QVERIFY(!r.isEmpty());
    const int item = r.first().value(0).toInt();
    const int type = r.first().value(1).toInt();
    TfrmSearchItem w;
    // setProperty returns true only for a declared property, so this also proves LocateItemID is
    // one.
    QVERIFY(w.setProperty("LocateItemID", QString::number(item)));
    w.show();
    QCOMPARE(w.QBasItem->value(QStringLiteral("fID")).toInt(), item);
    // The tree must select the item's own type, not its first node.
    QCOMPARE(w.kvTree->GetNodeValue(), QString::number(type));
    const int qty = w.grdItem->model()->columnOf(QStringLiteral("fQty"));
    QVERIFY(qty >= 0);
    QTableView* v = w.grdItem->view();
    QVERIFY(!v->isColumnHidden(qty));
    // The stock column must lie wholly inside the viewport, without any scrolling; the message
    // prints its position, its width and the viewport width.
    QVERIFY2(v->columnViewportPosition(qty) + v->columnWidth(qty) <= v->viewport()->width(),
             qPrintable(QStringLiteral("stock column at %1+%2 of %3")
                            .arg(v->columnViewportPosition(qty))
                            .arg(v->columnWidth(qty))
                            .arg(v->viewport()->width())));
    w.hide();
}

// QTEST_MAIN creates a full application object, which the windows need.
QTEST_MAIN(TestItemForms)
#include "tst_itemforms.moc"
