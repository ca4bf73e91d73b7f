/*
 * Tests the window-free item operations on a fresh scratch database per backend. These are
 * checkItem's ordered checks and notices, saveItem's key choice and price rows under concurrent
 * writers, copyItem, delete refusals, removal, unit checks and pickerSql. Each slot connects to
 * its own scratch database and loads the small fixture below. full and with build the record maps
 * handed to the operations. Results are compared with the items::msg constants: a check returns
 * only the first rule that fails, and notices are collected separately.
 */
#include "accountdb/AccountDb.h"
#include "basedata/ItemOps.h"
#include "platform/Database.h"
#include "tests/support/TestDb.h"

#include <QThread>
#include <QtTest>

using namespace sp;
namespace msg = items::msg;

// Items and units without windows: the save checks in their order, the save
// of an item with its price rows, copy, delete, units and the picker query.
class TestItems : public QObject {
    Q_OBJECT
private slots:
    void saveChecksInOrder_data() { rows(); }
    void saveChecksInOrder();
    void priceRowsFollowTheSavedKey_data() { rows(); }
    void priceRowsFollowTheSavedKey();
    void copyAndDelete_data() { rows(); }
    void copyAndDelete();
    void units_data() { rows(); }
    void units();
    void pickerRows_data() { rows(); }
    void pickerRows();
    void demoItems_data() { rows(); }
    void demoItems();

private:
    static void rows()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
};

namespace {

// Two types (01 and its sub-type 0101, and 02), two units, two stores and a
// few items, one of them removed.
void fixture(Database& db)
{
    // With false, the schema is set up without items; the later count of 5 after one save shows
    // that only the four inserts below add items.
    accountdb::initialize(db, false);
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (1, '箱'), (3, '个'), (4, '米')"));
    db.exec(QStringLiteral(
        "insert into BasStore (fID, fCode, fName) values (1, '01', '总仓'), (2, '02', '分仓')"));
    db.exec(QStringLiteral("insert into BasItemType (fID, fParentID, fCode, fName) values "
                           "(1, 0, '01', '五金'), (2, 1, '0101', '螺丝'), (3, 0, '02', '电料')"));
    // Item 3 is flagged X as removed. Item 4's name holds % and _ and its specification holds a
    // quote, so the picker and duplicate checks can show that these are taken literally.
    db.exec(QStringLiteral(
        "insert into BasItem (fID, fCode, fName, fSpec, fTypeID, fUnitID, fUnit, fStoreID, fFlag) "
        "values (1, '010101', '螺丝', 'M8', 2, 3, '个', 1, ''), "
        "(2, '010102', '螺母', 'M8', 2, 3, '个', 2, ''), "
        "(3, '0199', '旧货', '', 1, 3, '个', 1, 'X'), "
        "(4, '0201', '电线 100%_纯铜', '2.5''平方', 3, 4, '米', 2, '')"));
}

// Builds a record that passes every check under type 1, unit 3 and store 1, with both stock limits
// at 0 and a tax rate of 17.
QVariantMap full(const QString& code, const QString& name, const QString& spec = {})
{
    return {{QStringLiteral("fCode"), code}, {QStringLiteral("fName"), name}, {QStringLiteral("fSpec"), spec},
            {QStringLiteral("fTypeID"), 1},  {QStringLiteral("fUnitID"), 3},  {QStringLiteral("fStoreID"), 1},
            {QStringLiteral("fQtyMin"), 0},  {QStringLiteral("fQtyMax"), 0},  {QStringLiteral("fStatus"), 1},
            {QStringLiteral("fTaxRate"), 17}};
}

// An invalid QVariant removes the field, so passing {} stands for a field the user left out.
QVariantMap with(QVariantMap m, const QString& field, const QVariant& v)
{
    if (v.isValid())
        m.insert(field, v);
    else
        m.remove(field);
    return m;
}

} // namespace

void TestItems::saveChecksInOrder()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    fixture(*db);

    const QVariantMap good = full(QStringLiteral("0102"), QStringLiteral("垫片"), QStringLiteral("M8"));
    // typeCode is the code of the type selected in the tree; an empty error means the record
    // passes, and notices lists the warnings expected even when it does.
    struct Case {
        const char* what;
        QVariantMap record;
        QString typeCode;
        QString error;
        QStringList notices;
    };
    // The order of the cases pins down the order of the checks. The name is checked before the
    // type, the type before the unit, and a taken code before a missing unit. A removed item's
    // code and name are free. A minimum equal to the maximum passes, but a maximum of 0 is not
    // treated as no limit.
    const QList<Case> cases = {
        {"nothing", {}, QStringLiteral("01"), msg::kCodeEmpty, {}},
        {"blank code", with(good, QStringLiteral("fCode"), QStringLiteral("  ")), {}, msg::kCodeEmpty, {}},
        {"no name, no type",
         with(with(good, QStringLiteral("fName"), {}), QStringLiteral("fTypeID"), {}),
         {},
         msg::kNameEmpty,
         {}},
        {"no type, no unit",
         with(with(good, QStringLiteral("fTypeID"), {}), QStringLiteral("fUnitID"), {}),
         {},
         msg::kTypeEmpty,
         {}},
        {"code taken, before unit",
         with(with(good, QStringLiteral("fCode"), QStringLiteral("010101")), QStringLiteral("fUnitID"), {}),
         {},
         msg::kCodeRepeat,
         {}},
        {"name and spec taken",
         with(good, QStringLiteral("fName"), QStringLiteral("螺丝")),
         {},
         msg::kNameSpecRepeat,
         {}},
        {"name and spec with quote and percent taken",
         with(with(good, QStringLiteral("fName"), QStringLiteral("电线 100%_纯铜")), QStringLiteral("fSpec"),
              QStringLiteral("2.5'平方")),
         {},
         msg::kNameSpecRepeat,
         {}},
        {"same name, other spec", with(good, QStringLiteral("fName"), QStringLiteral("螺丝")), {}, {}, {}},
        {"a removed item's code and name", full(QStringLiteral("0199"), QStringLiteral("旧货")), {}, {}, {}},
        {"code is the type's code",
         with(good, QStringLiteral("fCode"), QStringLiteral("01")),
         QStringLiteral("01"),
         {},
         {msg::kCodeIsTypeCode}},
        {"type's code and no unit",
         with(with(good, QStringLiteral("fCode"), QStringLiteral("01")), QStringLiteral("fUnitID"), {}),
         QStringLiteral("01"),
         msg::kUnitEmpty,
         {msg::kCodeIsTypeCode}},
        {"no store", with(good, QStringLiteral("fStoreID"), {}), {}, msg::kStoreEmpty, {}},
        {"negative safety stock", with(good, QStringLiteral("fQtyMin"), -1), {}, msg::kQtyMinNegative, {}},
        {"safety 5, maximum 0", with(good, QStringLiteral("fQtyMin"), 5), {}, msg::kQtyMinAboveMax, {}},
        {"safety 5, maximum 5",
         with(with(good, QStringLiteral("fQtyMin"), 5), QStringLiteral("fQtyMax"), 5),
         {},
         {},
         {}},
        {"the item itself keeps its code",
         with(full(QStringLiteral("010101"), QStringLiteral("螺丝"), QStringLiteral("M8")),
              QStringLiteral("fID"), 1),
         {},
         {},
         {}},
    };
    // "same name, other spec" must not see the existing M8 screw.
    QVariantMap otherSpec = with(good, QStringLiteral("fName"), QStringLiteral("螺丝"));
    otherSpec.insert(QStringLiteral("fSpec"), QStringLiteral("M10"));

    // Each case is copied so that its record can be swapped out below.
    for (Case c : cases) {
        // The table entry for this case still has the M8 specification, which would be a
        // duplicate, so it is swapped for the M10 record.
        if (QByteArray(c.what) == "same name, other spec")
            c.record = otherSpec;
        const items::ItemCheck r = items::checkItem(*db, c.record, c.typeCode);
        QVERIFY2(r.error == c.error, c.what);
        QVERIFY2(r.notices == c.notices, c.what);
    }

    // A checked record saves; its own code is no duplicate afterwards.
    const int id = items::saveItem(*db, full(QStringLiteral("0199"), QStringLiteral("旧货")));
    QCOMPARE(db->scalar(QStringLiteral("select fAss from BasItem where fID = ?"), {id}).toString(),
             QStringLiteral("JH"));
    QCOMPARE(db->scalar(QStringLiteral("select fUnit from BasItem where fID = ?"), {id}).toString(),
             QStringLiteral("个"));
    // Once the record carries its own key, its code and name are no longer counted as duplicates.
    QVERIFY(
        items::checkItem(
            *db, with(full(QStringLiteral("0199"), QStringLiteral("旧货")), QStringLiteral("fID"), id), {})
            .ok());
    // An item without specification is a duplicate of another one without.
    QCOMPARE(items::checkItem(*db, full(QStringLiteral("0198"), QStringLiteral("旧货")), {}).error,
             msg::kNameSpecRepeat);

    // An existing item is updated in place: a new name, a new unit (its name
    // follows), the removed mark untouched.
    QVariantMap changed =
        with(full(QStringLiteral("0199"), QStringLiteral("新货")), QStringLiteral("fID"), id);
    changed.insert(QStringLiteral("fUnitID"), 4);
    changed.insert(QStringLiteral("fAss"), QStringLiteral("XH"));
    QCOMPARE(items::saveItem(*db, changed), id);
    const auto after =
        db->rows(QStringLiteral("select fName, fUnit, fFlag, fAss from BasItem where fID = ?"), {id});
    QCOMPARE(after.first().at(0).toString(), QStringLiteral("新货"));
    QCOMPARE(after.first().at(1).toString(), QStringLiteral("米"));
    QCOMPARE(after.first().at(2).toString(), QString());
    QCOMPARE(after.first().at(3).toString(), QStringLiteral("XH"));
    // Four fixture items plus the one insert make 5, so the update added no row.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from BasItem")).toInt(), 5);
}

void TestItems::priceRowsFollowTheSavedKey()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    fixture(*db);
    // A second connection plays the other user.
    auto other = scratch.connect();
    // Each row gives the price type, partner 0, price, date and an optional note.
    const QList<items::PriceRow> prices = {
        {QStringLiteral("PurPrice"), 0, 2.5, QStringLiteral("2026-05-01"), {}},
        {QStringLiteral("CostPriceFixed"), 0, 2, QStringLiteral("2026-05-01"), QStringLiteral("年初")}};

    // The key a new item would get when the user started typing...
    const int provisional = db->scalar(QStringLiteral("select max(fID) + 1 from BasItem")).toInt();
    // ...is taken by another user's item saved meanwhile.
    const int theirs = items::saveItem(*other, full(QStringLiteral("0301"), QStringLiteral("插座")));
    // The other user's save takes the provisional key, so saveItem must pick its key when it
    // writes.
    QCOMPARE(theirs, provisional);
    const int mine = items::saveItem(*db, full(QStringLiteral("0302"), QStringLiteral("开关")), prices);
    QCOMPARE(mine, provisional + 1);
    // The price rows go with the key actually saved, not with the provisional one.
    QVERIFY(!db->hasRows(QStringLiteral("select 1 from BasItemPrice where fItemID = ?"), {theirs}));
    QCOMPARE(
        db->scalar(QStringLiteral("select count(*) from BasItemPrice where fItemID = ?"), {mine}).toInt(), 2);

    // The other user's insert is still open while ours is written: ours
    // waits and then takes the next key, with its price rows.
    other->begin();
    const int held = other->scalar(QStringLiteral("select max(fID) + 1 from BasItem")).toInt();
    other->exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fTypeID, fUnitID, fStoreID) "
                               "values (?, '0303', '灯泡', 3, 3, 1)"),
                {held});
    int saved = 0;
    QString failure;
    // The writer opens its own connection inside the thread; an exception is stored in failure so
    // the main thread can report it.
    QThread* writer = QThread::create([&] {
        try {
            auto own = scratch.connect();
            saved = items::saveItem(*own, full(QStringLiteral("0304"), QStringLiteral("灯座")), prices);
        } catch (const DbError& e) {
            failure = e.message();
        }
    });
    writer->start();
    // The sleep gives the writer time to block on the open insert before the commit releases it.
    QThread::msleep(400);
    other->commit();
    // The wait is bounded at 30 seconds so that a deadlock fails the test instead of hanging it.
    QVERIFY(writer->wait(30000));
    delete writer;
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // After waiting, the writer takes the key after held, and its two price rows go with that key.
    QCOMPARE(saved, held + 1);
    QCOMPARE(db->scalar(QStringLiteral("select fName from BasItem where fID = ?"), {saved}).toString(),
             QStringLiteral("灯座"));
    QVERIFY(!db->hasRows(QStringLiteral("select 1 from BasItemPrice where fItemID = ?"), {held}));
    QCOMPARE(
        db->scalar(QStringLiteral("select count(*) from BasItemPrice where fItemID = ?"), {saved}).toInt(),
        2);

    // A refused item writes no price rows either.
    QVERIFY_THROWS_EXCEPTION(
        DbError, items::saveItem(*db, full(QStringLiteral("0304"), QStringLiteral("重复")), prices));
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from BasItemPrice")).toInt(), 4);
}

void TestItems::copyAndDelete()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    fixture(*db);

    // A copy under the selected type 01 takes the code of the type, keeps the
    // source's type, and is refused until name or specification differ.
    const auto src =
        db->rows(QStringLiteral("select fName, fSpec, fUnitID, fStoreID, fTypeID, fQtyMin, fQtyMax, "
                                "fStatus, fNotes, fTaxRate from BasItem where fID = 1"))
            .first();
    // The source is item 1's stored fields, with a tax rate of 13 and its own code.
    const QVariantMap source = {{QStringLiteral("fName"), src[0]},
                                {QStringLiteral("fSpec"), src[1]},
                                {QStringLiteral("fUnitID"), src[2]},
                                {QStringLiteral("fStoreID"), src[3]},
                                {QStringLiteral("fTypeID"), src[4]},
                                {QStringLiteral("fQtyMin"), src[5]},
                                {QStringLiteral("fQtyMax"), src[6]},
                                {QStringLiteral("fStatus"), src[7]},
                                {QStringLiteral("fNotes"), src[8]},
                                {QStringLiteral("fTaxRate"), 13},
                                {QStringLiteral("fCode"), QStringLiteral("010101")}};
    // The copy takes the selected type's code and keeps the source's type 2. Its tax rate goes
    // back to 17 rather than the source's 13, and its name is kept.
    QVariantMap copy = items::copyItem(source, 1, QStringLiteral("01"));
    QCOMPARE(copy.value(QStringLiteral("fCode")).toString(), QStringLiteral("01"));
    QCOMPARE(copy.value(QStringLiteral("fTypeID")).toInt(), 2);
    QCOMPARE(copy.value(QStringLiteral("fTaxRate")).toInt(), 17);
    QCOMPARE(copy.value(QStringLiteral("fName")).toString(), QStringLiteral("螺丝"));
    // With a new code, only name and specification still duplicate the source.
    copy.insert(QStringLiteral("fCode"), QStringLiteral("010103"));
    QCOMPARE(items::checkItem(*db, copy, QStringLiteral("01")).error, msg::kNameSpecRepeat);
    copy.insert(QStringLiteral("fSpec"), QStringLiteral("M10"));
    QVERIFY(items::checkItem(*db, copy, QStringLiteral("01")).ok());
    const int copied = items::saveItem(*db, copy);
    // The saved copy keeps type 2, not the selected type 1.
    QCOMPARE(db->scalar(QStringLiteral("select fTypeID from BasItem where fID = ?"), {copied}).toInt(), 2);

    // Refusals: on a bill, with a price row; otherwise removed, not deleted.
    db->exec(QStringLiteral("insert into PurOrderMas (fID, fNo) values (1, 'CG26050001')"));
    db->exec(QStringLiteral("insert into PurOrderDet (fID, fSeq, fItemID) values (1, 1, 1)"));
    db->exec(QStringLiteral("insert into BasItemPrice (fItemID, fType, fPrice) values (2, 'PurPrice', 1)"));
    QCOMPARE(items::deleteRefusal(*db, 1), msg::kOnBill);
    QCOMPARE(items::deleteRefusal(*db, 2), msg::kHasPrice);
    QCOMPARE(items::deleteRefusal(*db, copied), QString());
    // Removal sets the flag to X and leaves the row in place.
    items::removeItem(*db, copied);
    QCOMPARE(db->scalar(QStringLiteral("select fFlag from BasItem where fID = ?"), {copied}).toString(),
             QStringLiteral("X"));
    // Its code and name are free again.
    QVERIFY(items::checkItem(*db, with(copy, QStringLiteral("fID"), {}), {}).ok());
    QVERIFY(items::saveItem(*db, copy) > copied);
}

void TestItems::units()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    fixture(*db);
    // The name is trimmed, so a single space counts as empty.
    QCOMPARE(items::checkUnit(*db, {}, QStringLiteral(" ")), msg::kUnitNameEmpty);
    QCOMPARE(items::checkUnit(*db, {}, QStringLiteral("个")), msg::kUnitNameRepeat);
    // A unit other than 3 may not take unit 3's name; unit 3 itself may keep its name.
    QCOMPARE(items::checkUnit(*db, 4, QStringLiteral("个")), msg::kUnitNameRepeat);
    QCOMPARE(items::checkUnit(*db, 3, QStringLiteral("个")), QString());
    // A quote in the name does not break the duplicate check.
    QCOMPARE(items::checkUnit(*db, {}, QStringLiteral("O'箱")), QString());
    // Unit 3 is used by live items, unit 4 by an item that is then removed;
    // unit 1 by nobody.
    QCOMPARE(items::unitDeleteRefusal(*db, 3), msg::kUnitInUse);
    // Unit 4 stays in use even after its only item is removed.
    items::removeItem(*db, 4);
    QCOMPARE(items::unitDeleteRefusal(*db, 4), msg::kUnitInUse);
    QCOMPARE(items::unitDeleteRefusal(*db, 1), QString());
}

void TestItems::pickerRows()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    fixture(*db);
    // Item 1 in two stores (one in boxes), item 2 without stock.
    db->exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty) values "
                            "(1, 1, 3, '', 100), (1, 2, 1, 'B1', 3)"));
    // Builds the picker query with its bound parameters. A limit of 0 reads every row; each row is
    // turned into one string.
    const auto pick = [&](const items::PickerFilter& f, int limit = 0, int offset = 0) {
        QVariantList params;
        const QString sql = items::pickerSql(db->backend(), f, params, limit, offset);
        QStringList out;
        for (const QVariantList& r : db->rows(sql, params))
            // code, store, store key, batch, unit, quantity
            out << QStringLiteral("%1/%2/%3/%4/%5/%6")
                       .arg(r[1].toString(), r[8].toString(), r[9].toString(), r[10].toString(),
                            r[12].toString())
                       .arg(r[13].toDouble());
        return out;
    };
    // Rows are ordered by code. Items without stock show one row with their default store and
    // their own unit at 0, and the removed item 3 is left out.
    QCOMPARE(pick({}),
             (QStringList{QStringLiteral("010101/总仓/1//个/100"), QStringLiteral("010101/分仓/2/B1/箱/3"),
                          QStringLiteral("010102/分仓/2//个/0"), QStringLiteral("0201/分仓/2//米/0")}));
    // A type lists its own and its direct sub-types' items.
    QCOMPARE(pick({1, {}, {}, {}}).size(), 3);
    QCOMPARE(pick({3, {}, {}, {}}).size(), 1);
    // Boxes are trimmed and taken literally: "%", "_" and quotes are text;
    // letter case does not matter.
    struct Box {
        items::PickerFilter filter;
        int expected;
    };
    // A filter holds the type, code, name and specification boxes. %, _ and quotes match only item
    // 4, where they appear as text. The spaces around 螺 are trimmed, and m8 matches M8. ! and a
    // backslash match nothing.
    const Box boxes[] = {
        {{0, {}, QStringLiteral("%"), {}}, 1},
        {{0, {}, QStringLiteral("100%_"), {}}, 1},
        {{0, {}, QStringLiteral("_"), {}}, 1},
        {{0, {}, QStringLiteral("0%"), {}}, 1},
        {{0, {}, {}, QStringLiteral("'")}, 1},
        {{0, {}, {}, QStringLiteral("2.5'平")}, 1},
        {{0, {}, QStringLiteral(" 螺 "), {}}, 3},
        {{0, QStringLiteral("0101"), {}, QStringLiteral("m8")}, 3},
        {{0, QStringLiteral("0101"), {}, QStringLiteral("M8")}, 3},
        {{0, {}, QStringLiteral("!"), {}}, 0},
        {{0, {}, QStringLiteral("\\"), {}}, 0},
    };
    for (const Box& b : boxes)
        QVERIFY2(pick(b.filter).size() == b.expected,
                 qPrintable(b.filter.code + b.filter.name + b.filter.spec));
    // The code and name boxes find the mnemonic too, bound and escaped like
    // the rest: "BXGLS" finds 不锈钢螺栓, in either case, from either box.
    db->exec(
        QStringLiteral("insert into BasItem (fID, fCode, fName, fSpec, fAss, fTypeID, fUnitID, fUnit, "
                       "fStoreID, fFlag) values (5, '0202', '不锈钢螺栓', 'M6', 'BXGLS', 3, 3, '个', 1, ''), "
                       "(6, '0203', '垫片', '', 'D%P', 3, 3, '个', 1, '')"));
    // Matching is case-insensitive, a part of the mnemonic is enough, and the boxes combine so
    // that all must match. D%P matches only where % appears as text. A quoted string shaped like a
    // condition finds nothing.
    const Box mnemonics[] = {
        {{0, {}, QStringLiteral("BXGLS"), {}}, 1},
        {{0, {}, QStringLiteral("bxg"), {}}, 1},
        {{0, QStringLiteral("BXGLS"), {}, {}}, 1},
        {{0, {}, QStringLiteral("GLS"), QStringLiteral("M6")}, 1},
        {{0, {}, QStringLiteral("GLS"), QStringLiteral("M8")}, 0},
        {{0, {}, QStringLiteral("D%P"), {}}, 1},
        {{0, {}, QStringLiteral("B%S"), {}}, 0},
        {{0, {}, QStringLiteral("X' or '1'='1"), {}}, 0},
    };
    for (const Box& b : mnemonics)
        QVERIFY2(pick(b.filter).size() == b.expected,
                 qPrintable(b.filter.code + b.filter.name + b.filter.spec));
    QVERIFY(pick({0, {}, QStringLiteral("BXGLS"), {}}).first().startsWith(QStringLiteral("0202/")));
    // Removing items 5 and 6 puts the fixture back for the paging checks.
    db->exec(QStringLiteral("delete from BasItem where fID in (5, 6)"));

    // Pages (of items, each with its stock rows) read as the user scrolls
    // give the rows in the same order.
    QCOMPARE(pick({}, 1, 0).size(), 2);
    // Two pages of two items, joined, equal the unpaged result.
    QCOMPARE(pick({}, 2, 0) + pick({}, 2, 2), pick({}));
    // Removed items are not offered.
    items::removeItem(*db, 2);
    // Removing item 2 leaves three rows.
    QCOMPARE(pick({}).size(), 3);
}

void TestItems::demoItems()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    // With true, initialization loads the demo data of 300 items.
    accountdb::initialize(*db, true);
    const int count = db->scalar(QStringLiteral("select count(*) from BasItem")).toInt();
    QCOMPARE(count, 300);
    // Every item has its mnemonic and a price of each type the system reads;
    // the per-partner prices name a partner of the right kind.
    QCOMPARE(db->scalar(QStringLiteral(
                            "select count(*) from BasItem where fAss = GetPinyinS(fName) and fAss <> ''"))
                 .toInt(),
             count);
    // Every item has at least one price of each listed type.
    for (const char* type : {"CostPriceFixed", "PurPrice", "Pur", "PurLastPrice", "SalLastPrice"})
        QCOMPARE(
            db->scalar(QStringLiteral("select count(distinct fItemID) from BasItemPrice where fType = ?"),
                       {QString::fromLatin1(type)})
                .toInt(),
            count);
    // Pur and PurLastPrice prices must name a partner whose fCp is P, and SalLastPrice prices one
    // whose fCp is C; a missing partner counts as wrong.
    QVERIFY(!db->hasRows(
        QStringLiteral("select 1 from BasItemPrice p left join BasCp c on c.fID = p.fCpID "
                       "where (p.fType in ('Pur', 'PurLastPrice') and coalesce(c.fCp, '') <> 'P') "
                       "or (p.fType = 'SalLastPrice' and coalesce(c.fCp, '') <> 'C')")));
    // Packing sizes of the units 1 and 2.
    QVERIFY(!db->hasRows(QStringLiteral("select 1 from BasItem where fQtyX <= 0 or fQtyT <= 0")));
}

// Runs without a GUI application, since nothing here builds a window.
QTEST_GUILESS_MAIN(TestItems)
#include "tst_items.moc"
