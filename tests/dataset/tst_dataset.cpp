/*
 * Exercises the DataSet layer once per backend row that test::addBackendRows supplies. Each case
 * seeds a scratch database with makeTables, opens a DataSet over one table through itemSet or its
 * own select, and checks states, events, writes and conflicts through DataSet, DataSetModel,
 * DBGrid and DBEdit. Immediate mode writes each post straight to the table. CachedUpdates keeps
 * changed rows in memory until applyUpdates, which must write all of them or none. Several cases
 * open a second connection to the same scratch database to act as another user whose changes the
 * first data set has to notice; formatNumber is checked apart from any database.
 */
#include "platform/DBControls.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "tests/support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QtTest>

using namespace sp;

namespace {

// Units, items with a unique code, and a bill header with lines, enough to
// show master-data writes, look-ups and cached bill lines.
void makeTables(Database& db)
{
    // The tests rely on these constraints: PurDet is keyed by (fID, fSeq) and its fID references
    // PurMas, so a line for a missing header fails when written; BasItem.fCode and PurMas.fNo are
    // unique; BasItem.fUnitID references BasUnit. The seeded numbers feed the checks below:
    // quantities 10, 3 and 7, prices 1.5, 0.2 and 2.25, unit 1 on items 1 and 2 and unit 2 on item
    // 3, and one bill header with one line of quantity 2.
    db.execScript(QStringLiteral(
        "create table BasUnit (fID integer primary key, fName varchar(20) not null);\n"
        "create table BasItem (fID integer primary key, fCode varchar(20) not null unique,\n"
        "  fName varchar(50) not null default '', fUnitID integer references BasUnit(fID),\n"
        "  fQty double precision default 0, fPrice double precision default 0, fFlag varchar(1) default "
        "'');\n"
        "create table PurMas (fID integer primary key, fNo varchar(20) not null unique, fDate varchar(19));\n"
        "create table PurDet (fID integer not null references PurMas(fID), fSeq integer not null,\n"
        "  fItemID integer, fQty double precision default 0, primary key (fID, fSeq));\n"
        "insert into BasUnit values (1, '个');\n"
        "insert into BasUnit values (2, '箱');\n"
        "insert into BasItem (fID, fCode, fName, fUnitID, fQty, fPrice) values (1, 'A01', '螺丝', 1, 10, "
        "1.5);\n"
        "insert into BasItem (fID, fCode, fName, fUnitID, fQty, fPrice) values (2, 'A02', '螺母', 1, 3, "
        "0.2);\n"
        "insert into BasItem (fID, fCode, fName, fUnitID, fQty, fPrice) values (3, 'B01', 'Bolt', 2, 7, "
        "2.25);\n"
        "insert into PurMas values (1, 'P0001', '2026-01-05');\n"
        "insert into PurDet values (1, 1, 1, 2);\n"));
}

// With the default select the rows come in fID order, so row 0 is A01, row 1 A02 and row 2 B01.
// Callers pass a narrower select when they need fewer columns or another order, but posts always
// go to BasItem keyed by fID.
void itemSet(DataSet& ds,
             const QString& sql = QStringLiteral(
                 "select fID, fCode, fName, fUnitID, fQty, fPrice, fFlag from BasItem order by fID"))
{
    ds.setSql(sql);
    ds.setUpdateTable(QStringLiteral("BasItem"), {QStringLiteral("fID")});
}

// Reads through db rather than through a data set, so it counts what has really reached the table;
// table is pasted into the SQL and must be a plain table name.
int count(Database& db, const QString& table)
{
    return db.scalar(QStringLiteral("select count(*) from ") + table).toInt();
}

} // namespace

// Qt Test runs each private slot as a case and feeds it the rows of the matching *_data slot; most
// of those add only the backend column and one row per backend, so nearly every case runs once per
// backend.
class TestDataSet : public QObject {
    Q_OBJECT
private slots:
    void navigationAndStates_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void navigationAndStates();
    void eventsOrderAndAbort_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void eventsOrderAndAbort();
    void immediateWrites_data();
    void immediateWrites();
    void immediateErrorsKeepTheRow_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void immediateErrorsKeepTheRow();
    void cachedUpdatesInOneTransaction_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void cachedUpdatesInOneTransaction();
    void secondUserChangesTheRow_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void secondUserChangesTheRow();
    void closeRefusesPendingRows_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void closeRefusesPendingRows();
    void textWidthAndNulAlike_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void textWidthAndNulAlike();
    void refreshKeepsKey_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void refreshKeepsKey();
    void filterAndLocate_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void filterAndLocate();
    void calcAndLookupFields_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void calcAndLookupFields();
    void keyCollisionGetsFreshKey_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void keyCollisionGetsFreshKey();
    void modelFooterAndGrid_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void modelFooterAndGrid();
    void gridKeysAndSelection_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void gridKeysAndSelection();
    void displayFormats_data();
    void displayFormats();
};

void TestDataSet::navigationAndStates()
{
    QFETCH(QString, backend);
    // Each data row gets its own scratch database for the fetched backend, and makeTables seeds
    // it, so every case starts from the same three items.
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeTables(*db);

    DataSet ds(*db);
    itemSet(ds);
    // Giving a DataSet only its SQL and update table leaves it Inactive; open reads all three rows
    // and puts the cursor on the first, so bof is true and eof false.
    QCOMPARE(ds.state(), DataSet::Inactive);
    ds.open();
    QCOMPARE(ds.state(), DataSet::Browse);
    QCOMPARE(ds.recordCount(), 3);
    QVERIFY(ds.bof());
    QVERIFY(!ds.eof());
    // PostgreSQL hands back "fcode"; the select text gives the case back.
    QCOMPARE(ds.field(QStringLiteral("FCODE")).name(), QStringLiteral("fCode"));
    // Field types follow the column declarations: integer gives Integer, double precision gives
    // Float and varchar gives String.
    QCOMPARE(ds.field(QStringLiteral("fID")).type(), FieldType::Integer);
    QCOMPARE(ds.field(QStringLiteral("fQty")).type(), FieldType::Float);
    QCOMPARE(ds.field(QStringLiteral("fName")).type(), FieldType::String);

    QStringList codes;
    // After next runs past B01, eof is true but currentRow stays 2 because the cursor does not
    // leave the last row. prior from there lands on A02, whose recNo is 2 while its currentRow is
    // 1, so recNo counts from one.
    for (ds.first(); !ds.eof(); ds.next())
        codes << ds[QStringLiteral("fCode")].asString();
    QCOMPARE(codes, (QStringList{QStringLiteral("A01"), QStringLiteral("A02"), QStringLiteral("B01")}));
    QCOMPARE(ds.currentRow(), 2);
    ds.prior();
    QCOMPARE(ds.recNo(), 2);
    QVERIFY(!ds.bof());
    // prior on the first row does not move but sets bof, just as next past the end sets eof;
    // currentRow stays 0.
    ds.first();
    ds.prior();
    QVERIFY(ds.bof());
    QCOMPARE(ds.currentRow(), 0);

    // Edit and cancel restore the row; writes outside edit mode are refused.
    ds.edit();
    QCOMPARE(ds.state(), DataSet::Edit);
    // setValue changes the current value and sets modified, while oldValue keeps the value as
    // read; cancel puts the read value back and returns to Browse.
    ds[QStringLiteral("fName")].setValue(QStringLiteral("x"));
    QVERIFY(ds.modified());
    QCOMPARE(ds[QStringLiteral("fName")].asString(), QStringLiteral("x"));
    QCOMPARE(ds[QStringLiteral("fName")].oldValue().toString(), QStringLiteral("螺丝"));
    ds.cancel();
    QCOMPARE(ds.state(), DataSet::Browse);
    QCOMPARE(ds[QStringLiteral("fName")].asString(), QStringLiteral("螺丝"));
    // Outside Edit or Insert, setValue throws DataSetError rather than changing the row.
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds[QStringLiteral("fName")].setValue(QStringLiteral("y")));

    // Insert goes before the current row; cancel takes it away again.
    ds.moveTo(1);
    // With the cursor on A02 (row 1), insert opens a blank row at row 1 and pushes A02 down to row
    // 2. recordCount includes the unsaved row (4). Cancel removes it and lands back on A02.
    ds.insert();
    QCOMPARE(ds.state(), DataSet::Insert);
    QCOMPARE(ds.recordCount(), 4);
    QCOMPARE(ds.currentRow(), 1);
    QVERIFY(ds[QStringLiteral("fCode")].isNull());
    ds.cancel();
    QCOMPARE(ds.recordCount(), 3);
    QCOMPARE(ds[QStringLiteral("fCode")].asString(), QStringLiteral("A02"));

    // Moving away posts a pending edit, as a bound grid does.
    ds.edit();
    // A text given to a Float field is converted, so "4.5" is stored as the double 4.5; the
    // following next posts it without an explicit post.
    ds[QStringLiteral("fQty")].setValue(QStringLiteral("4.5"));
    QCOMPARE(ds[QStringLiteral("fQty")].value().typeId(), QMetaType::Double);
    ds.next();
    QCOMPARE(ds.state(), DataSet::Browse);
    QCOMPARE(db->scalar(QStringLiteral("select fQty from BasItem where fID = 2")).toDouble(), 4.5);

    // Field settings survive close and reopen; "select *" names come from the dictionary.
    ds.field(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("名称"));
    // close drops the rows but keeps field definitions, so the label set just before returns with
    // the reopened field.
    ds.close();
    QCOMPARE(ds.state(), DataSet::Inactive);
    QCOMPARE(ds.recordCount(), 0);
    ds.open();
    QCOMPARE(ds.field(QStringLiteral("fName")).displayLabel(), QStringLiteral("名称"));

    // registerCanonicalNames takes column spellings from a create-table text, so a select * still
    // reports the fourth BasItem column as fUnitID even where the driver returns another case.
    Field::registerCanonicalNames(QStringLiteral("create table BasItem (fUnitID integer)"));
    DataSet all(*db);
    all.setSql(QStringLiteral("select * from BasItem"));
    all.open();
    QCOMPARE(all.field(3).name(), QStringLiteral("fUnitID"));
}

void TestDataSet::eventsOrderAndAbort()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeTables(*db);

    DataSet ds(*db);
    itemSet(ds);
    QStringList log;
    // check makes a before-handler that logs its name and returns true so the action goes on; note
    // makes an after-handler that only logs. Both capture log by reference, so log must outlive
    // every call on ds.
    auto check = [&](const char* name) {
        return [&log, name](DataSet&) {
            log << QLatin1String(name);
            return true;
        };
    };
    auto note = [&](const char* name) { return [&log, name](DataSet&) { log << QLatin1String(name); }; };
    ds.beforeInsert = check("beforeInsert");
    ds.beforeScroll = check("beforeScroll");
    ds.afterInsert = note("afterInsert");
    ds.afterScroll = note("afterScroll");
    ds.afterOpen = note("afterOpen");
    ds.afterPost = note("afterPost");
    ds.beforeDelete = check("beforeDelete");
    ds.afterDelete = note("afterDelete");
    // onNewRecord runs while the new row is in Insert state, so setValue is allowed there, and
    // fCode is already filled before afterInsert.
    ds.onNewRecord = [&](DataSet& d) {
        log << QStringLiteral("newRecord");
        d[QStringLiteral("fCode")].setValue(QStringLiteral("N1"));
    };
    ds.open();
    // Opening fires afterOpen, then afterScroll for landing on the first row; no before-handler
    // runs on open.
    QCOMPARE(log, (QStringList{QStringLiteral("afterOpen"), QStringLiteral("afterScroll")}));

    log.clear();
    // append places the new row after the last of the three read rows, so currentRow becomes 3,
    // and it runs beforeInsert, beforeScroll, onNewRecord, afterInsert and afterScroll in that
    // order.
    ds.append();
    QCOMPARE(log, (QStringList{QStringLiteral("beforeInsert"), QStringLiteral("beforeScroll"),
                               QStringLiteral("newRecord"), QStringLiteral("afterInsert"),
                               QStringLiteral("afterScroll")}));
    QCOMPARE(ds[QStringLiteral("fCode")].asString(), QStringLiteral("N1"));
    QCOMPARE(ds.currentRow(), 3);

    // A before-post handler refusing, by answer or by a silent abort: nothing is written.
    ds.beforePost = [&](DataSet&) { return false; };
    // A before-post handler that returns false makes post throw Abort. tryPost instead returns
    // false, and it does so also when the handler itself throws Abort. In both cases the row stays
    // in Insert and BasItem keeps three rows.
    QVERIFY_THROWS_EXCEPTION(Abort, ds.post());
    QCOMPARE(ds.state(), DataSet::Insert);
    ds.beforePost = [&](DataSet&) -> bool { throw Abort(); };
    QVERIFY(!ds.tryPost());
    QCOMPARE(ds.state(), DataSet::Insert);
    QCOMPARE(count(*db, QStringLiteral("BasItem")), 3);

    // Required fields are checked after beforePost, which may still fill them (a new key).
    ds.field(QStringLiteral("fID")).setRequired(true).setDisplayLabel(QStringLiteral("编号"));
    // With fID required and beforePost leaving it empty, post throws DataSetError whose message
    // starts with the field's display label, which is why the label is set first.
    ds.beforePost = [&](DataSet&) { return true; };
    try {
        ds.post();
        QFAIL("empty required field accepted");
    } catch (const DataSetError& e) {
        QCOMPARE(e.message(), QStringLiteral("编号不能为空"));
    }
    // The handler fills a missing fID with max(fID) + 1 read on the data set's own connection:
    // with ids 1 to 3 in BasItem it gives 4, which the query after post finds. The required check
    // passes because it runs after beforePost.
    ds.beforePost = [&](DataSet& d) {
        log << QStringLiteral("beforePost");
        if (d[QStringLiteral("fID")].isNull())
            d[QStringLiteral("fID")].setValue(
                d.database().scalar(QStringLiteral("select coalesce(max(fID), 0) + 1 from BasItem")));
        return true;
    };
    log.clear();
    ds.post();
    // Only afterPost follows beforePost: posting an inserted row fires no scroll events.
    QCOMPARE(log, (QStringList{QStringLiteral("beforePost"), QStringLiteral("afterPost")}));
    QCOMPARE(db->scalar(QStringLiteral("select fCode from BasItem where fID = 4")).toString(),
             QStringLiteral("N1"));

    // Field validation refuses a value before it is stored; change follows a stored value.
    Field& qty = ds.field(QStringLiteral("fQty"));
    // onValidate sees the proposed value before it is stored and refuses it by throwing, so the
    // field keeps its old value, here the 0 the insert brought back.
    qty.onValidate = [](Field&, const QVariant& v) {
        if (v.toDouble() < 0)
            throw DataSetError(QStringLiteral("数量不能小于0"));
    };
    // onChange runs only after a value is stored, so the refused -1 logs nothing and setValue(2)
    // logs "change 2".
    qty.onChange = [&](Field& f) { log << QStringLiteral("change ") + f.asString(); };
    log.clear();
    ds.edit();
    QVERIFY_THROWS_EXCEPTION(DataSetError, qty.setValue(-1));
    QCOMPARE(qty.asFloat(), 0.0);
    qty.setValue(2);
    QCOMPARE(log, (QStringList{QStringLiteral("change 2")}));
    ds.post();

    // A refused delete deletes nothing; an allowed one runs its events in order.
    ds.beforeDelete = [&](DataSet&) { return false; };
    QVERIFY_THROWS_EXCEPTION(Abort, ds.remove());
    QCOMPARE(count(*db, QStringLiteral("BasItem")), 4);
    ds.beforeDelete = check("beforeDelete");
    log.clear();
    // Removing the last row (id 4, row 3) leaves the cursor on row 2 with three rows, and
    // beforeScroll and afterScroll wrap the move between the delete events.
    ds.remove();
    QCOMPARE(log, (QStringList{QStringLiteral("beforeDelete"), QStringLiteral("beforeScroll"),
                               QStringLiteral("afterDelete"), QStringLiteral("afterScroll")}));
    QCOMPARE(count(*db, QStringLiteral("BasItem")), 3);
    QCOMPARE(ds.recordCount(), 3);
    QCOMPARE(ds.currentRow(), 2);
}

// Adds one row per backend and text, named backend/case. The texts hold quotes, non-Latin
// characters, backslashes and a statement separator, and each must come back from the table
// exactly as typed.
void TestDataSet::immediateWrites_data()
{
    test::addBackendColumn();
    QTest::addColumn<QString>("text");
    const QList<std::pair<const char*, QString>> texts = {
        {"quotes", QStringLiteral("O'Brien's \"best\"")},
        {"chinese", QStringLiteral("深圳市华强贸易有限公司")},
        {"backslash and sql", QStringLiteral("C:\\x\\'); delete from BasItem; --")},
    };
    for (const QString& b : test::backends())
        for (const auto& [name, text] : texts)
            QTest::newRow(qPrintable(b + QLatin1Char('/') + QLatin1String(name))) << b << text;
}

void TestDataSet::immediateWrites()
{
    QFETCH(QString, backend);
    QFETCH(QString, text);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    // other is a second connection to the same scratch database, standing for another user whose
    // writes ds sees only after a refresh.
    auto other = scratch.connect();
    makeTables(*db);

    DataSet ds(*db);
    itemSet(ds);
    ds.open();
    ds.append();
    ds[QStringLiteral("fID")].setValue(10);
    // fCode is varchar(20), so it takes only the first 20 characters; fName is varchar(50), which
    // fits each whole text.
    ds[QStringLiteral("fCode")].setValue(text.left(20));
    ds[QStringLiteral("fName")].setValue(text);
    ds.post();
    QCOMPARE(db->scalar(QStringLiteral("select fName from BasItem where fID = 10")).toString(), text);
    // Column defaults come back with the insert.
    QCOMPARE(ds[QStringLiteral("fFlag")].value().toString(), QString());
    // After the insert, fFlag holds its column default, an empty string that is not null, and
    // fPrice holds its default 0, so the row in memory matches the table without a refresh.
    QVERIFY(!ds[QStringLiteral("fFlag")].value().isNull());
    QCOMPARE(ds[QStringLiteral("fPrice")].asFloat(), 0.0);

    // Only changed fields are written: another user's change of the price stays.
    other->exec(QStringLiteral("update BasItem set fPrice = 99 where fID = 10"));
    // The update writes only fName, so the price of 99 that other wrote stays in the table even
    // though ds still holds 0.
    ds.edit();
    ds[QStringLiteral("fName")].setValue(QString(text + QStringLiteral("改")));
    ds.post();
    QCOMPARE(db->scalar(QStringLiteral("select fName from BasItem where fID = 10")).toString(),
             text + QStringLiteral("改"));
    QCOMPARE(db->scalar(QStringLiteral("select fPrice from BasItem where fID = 10")).toDouble(), 99.0);

    // The row as read here still has the old price: a delete waits for a refresh.
    QVERIFY(ds.locate(QStringLiteral("fName"), QString(text + QStringLiteral("改"))));
    // remove checks the row as read, which still has price 0, against the table, which now has 99,
    // and fails with DbError. After refresh the row carries 99 and the delete goes through.
    QVERIFY_THROWS_EXCEPTION(DbError, ds.remove());
    ds.refresh();
    QVERIFY(ds.locate(QStringLiteral("fName"), QString(text + QStringLiteral("改"))));
    ds.remove();
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from BasItem where fID = 10")).toInt(), 0);
    QCOMPARE(count(*db, QStringLiteral("BasItem")), 3);
    // transactionDepth 0 shows that no write, whether it failed or succeeded, left a transaction
    // open on db.
    QCOMPARE(db->transactionDepth(), 0);
}

void TestDataSet::immediateErrorsKeepTheRow()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    auto other = scratch.connect();
    makeTables(*db);

    DataSet ds(*db);
    itemSet(ds);
    ds.open();
    ds.append();
    ds[QStringLiteral("fID")].setValue(11);
    ds[QStringLiteral("fCode")].setValue(QStringLiteral("A01")); // taken
    ds[QStringLiteral("fName")].setValue(QStringLiteral("新货"));
    // A taken fCode makes post throw DbError of kind UniqueViolation. The row stays in Insert with
    // every typed value, so changing fCode to A11 and posting again inserts it with the name
    // already typed.
    try {
        ds.post();
        QFAIL("duplicate code accepted");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::UniqueViolation);
    }
    // Nothing typed is lost: the row is still being inserted and can be mended.
    QCOMPARE(ds.state(), DataSet::Insert);
    QCOMPARE(ds[QStringLiteral("fName")].asString(), QStringLiteral("新货"));
    ds[QStringLiteral("fCode")].setValue(QStringLiteral("A11"));
    ds.post();
    QCOMPARE(db->scalar(QStringLiteral("select fName from BasItem where fCode = 'A11'")).toString(),
             QStringLiteral("新货"));

    // A row another user deleted meanwhile cannot be updated silently.
    QVERIFY(ds.locate(QStringLiteral("fCode"), QStringLiteral("A02")));
    // other deletes A02 after ds read it, so the update of fQty finds nothing to change. post
    // throws DbError and leaves ds in Edit for the user to cancel.
    other->exec(QStringLiteral("delete from BasItem where fCode = 'A02'"));
    ds.edit();
    ds[QStringLiteral("fQty")].setValue(5);
    QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
    QCOMPARE(ds.state(), DataSet::Edit);
    ds.cancel();

    // A delete refused by a reference keeps the row.
    DataSet units(*db);
    // Unit 1 is still used by A01, so removing it, the first unit, throws DbError of kind
    // ForeignKeyViolation. Both the data set and the table keep two units.
    units.setSql(QStringLiteral("select fID, fName from BasUnit order by fID"));
    units.setUpdateTable(QStringLiteral("BasUnit"), {QStringLiteral("fID")});
    units.open();
    try {
        units.remove();
        QFAIL("unit in use deleted");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::ForeignKeyViolation);
    }
    QCOMPARE(units.recordCount(), 2);
    QCOMPARE(count(*db, QStringLiteral("BasUnit")), 2);
    QCOMPARE(db->transactionDepth(), 0);
}

void TestDataSet::cachedUpdatesInOneTransaction()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeTables(*db);

    DataSet det(*db);
    // The ? in the select is bound from the list given with it, here header 1, so det holds that
    // bill's one line (seq 1, quantity 2).
    det.setSql(QStringLiteral("select fID, fSeq, fItemID, fQty from PurDet where fID = ? order by fSeq"),
               {1});
    det.setUpdateTable(QStringLiteral("PurDet"), {QStringLiteral("fID"), QStringLiteral("fSeq")});
    // In CachedUpdates a post changes only memory and marks the row. rowStatus tells Modified from
    // Inserted, and pendingUpdateCount counts the marked rows.
    det.setUpdateMode(DataSet::CachedUpdates);
    det.open();
    QCOMPARE(det.recordCount(), 1);

    det.edit();
    det[QStringLiteral("fQty")].setValue(5);
    det.post();
    QCOMPARE(det.rowStatus(), DataSet::Modified);
    // addLine appends and posts one line for item 2. The posts stay in the cache, so the table
    // still has one line after two more are added.
    auto addLine = [&](int id, int seq, double qty) {
        det.append();
        det[QStringLiteral("fID")].setValue(id);
        det[QStringLiteral("fSeq")].setValue(seq);
        det[QStringLiteral("fItemID")].setValue(2);
        det[QStringLiteral("fQty")].setValue(qty);
        det.post();
    };
    addLine(1, 2, 3);
    addLine(999, 3, 4); // no such header
    // Three rows are pending: the edited seq 1 and the new seq 2 and seq 3. The line with fID 999
    // only fails its foreign key when it is written.
    QCOMPARE(det.pendingUpdateCount(), 3);
    QCOMPARE(count(*db, QStringLiteral("PurDet")), 1);

    // One bad line: nothing is written, the cache stays for another try.
    try {
        // applyUpdates writes all pending rows in one transaction. The bad line makes it throw
        // ForeignKeyViolation, the edit of seq 1 is rolled back with it (quantity still 2), and
        // all three rows stay pending.
        det.applyUpdates();
        QFAIL("line without header accepted");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::ForeignKeyViolation);
    }
    QCOMPARE(count(*db, QStringLiteral("PurDet")), 1);
    QCOMPARE(db->scalar(QStringLiteral("select fQty from PurDet where fSeq = 1")).toDouble(), 2.0);
    QCOMPARE(det.pendingUpdateCount(), 3);
    QCOMPARE(db->transactionDepth(), 0);

    // The failed line is mended in the cache; it still reports Inserted after the edit because it
    // has never been written.
    QVERIFY(det.locate(QStringLiteral("fSeq"), 3));
    det.edit();
    det[QStringLiteral("fID")].setValue(1);
    det.post();
    QCOMPARE(det.rowStatus(), DataSet::Inserted);

    // Inside an outer transaction that fails afterwards, a kept cache can be applied again.
    {
        // applyUpdates(true) writes inside the outer transaction but keeps the cache. When the
        // guard rolls back, the table returns to one line, and the kept cache lets the same three
        // rows be applied again.
        TransactionGuard outer(*db);
        det.applyUpdates(true);
        QCOMPARE(count(*db, QStringLiteral("PurDet")), 3);
    } // rolled back
    QCOMPARE(count(*db, QStringLiteral("PurDet")), 1);
    QCOMPARE(det.pendingUpdateCount(), 3);
    // Plain applyUpdates writes and then clears the cache: no rows pending, three lines in the
    // table, and seq 1 now holds 5.
    det.applyUpdates();
    QCOMPARE(det.pendingUpdateCount(), 0);
    QCOMPARE(count(*db, QStringLiteral("PurDet")), 3);
    QCOMPARE(db->scalar(QStringLiteral("select fQty from PurDet where fSeq = 1")).toDouble(), 5.0);

    // Deletes and edits are cached too; cancelUpdates brings the rows back as read.
    det.first();
    // Removing seq 1 and editing seq 3 leaves two visible rows and two pending ones. cancelUpdates
    // drops both, so seq 1 returns and seq 3 is back to its read quantity of 4.
    det.remove();
    QVERIFY(det.locate(QStringLiteral("fSeq"), 3));
    det.edit();
    det[QStringLiteral("fQty")].setValue(40);
    det.post();
    QCOMPARE(det.recordCount(), 2);
    QCOMPARE(det.pendingUpdateCount(), 2);
    det.cancelUpdates();
    QCOMPARE(det.recordCount(), 3);
    QCOMPARE(det.pendingUpdateCount(), 0);
    QVERIFY(det.locate(QStringLiteral("fSeq"), 3));
    QCOMPARE(det[QStringLiteral("fQty")].asFloat(), 4.0);

    // A new line that reuses a deleted line's key: the delete goes first.
    QVERIFY(det.locate(QStringLiteral("fSeq"), 2));
    // Deleting seq 2 and adding a new (1, 2) leaves two pending rows with one key. applyUpdates
    // writes the delete before the insert, otherwise the insert would break the primary key; the
    // stored quantity 8 shows the insert landed.
    det.remove();
    addLine(1, 2, 8);
    det.applyUpdates();
    QCOMPARE(db->scalar(QStringLiteral("select fQty from PurDet where fSeq = 2")).toDouble(), 8.0);
    QCOMPARE(count(*db, QStringLiteral("PurDet")), 3);
}

// Two users edit the same row: the later save must not overwrite the earlier
// one unseen, and the refused user keeps what was typed.
void TestDataSet::secondUserChangesTheRow()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    auto db2 = scratch.connect();
    makeTables(*db);
    // Item 2's price is stored as the double computed from 0.1 + 0.2, so the later save of item 2
    // compares against a value read back from the table and not against a literal.
    db->exec(QStringLiteral("update BasItem set fPrice = ? where fID = 2"), {0.1 + 0.2});
    const QString changed = QStringLiteral("记录已被其他用户修改，请刷新后再试");

    // a and b read the same rows over two connections, so each holds the table as it was when it
    // opened.
    DataSet a(*db), b(*db2);
    itemSet(a);
    itemSet(b);
    a.open();
    b.open();
    // Reads fName for id straight from the table through db, outside both data sets.
    auto nameOf = [&](int id) {
        return db->scalar(QStringLiteral("select fName from BasItem where fID = ?"), {id}).toString();
    };

    // Update against update: the first save wins, the second is refused.
    QVERIFY(a.locate(QStringLiteral("fID"), 1));
    QVERIFY(b.locate(QStringLiteral("fID"), 1));
    a.edit();
    a[QStringLiteral("fName")].setValue(QStringLiteral("甲改的"));
    a.post();
    b.edit();
    b[QStringLiteral("fName")].setValue(QStringLiteral("乙改的"));
    // a posted first, so b's row as read no longer matches the table. post throws DbError of kind
    // Conflict with the refresh message, and the table keeps a's name. b stays in Edit with its
    // typed text, and db2 has no transaction left open.
    try {
        b.post();
        QFAIL("second save overwrote the first");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Conflict);
        QCOMPARE(e.message(), changed);
    }
    QCOMPARE(nameOf(1), QStringLiteral("甲改的"));
    QCOMPARE(b.state(), DataSet::Edit);
    QCOMPARE(b[QStringLiteral("fName")].asString(), QStringLiteral("乙改的"));
    QCOMPARE(db2->transactionDepth(), 0);
    // Only after cancel and refresh does b hold a's name as its old value, and then the same
    // change saves and replaces it.
    b.cancel();
    b.refresh();
    b.edit();
    b[QStringLiteral("fName")].setValue(QStringLiteral("乙改的"));
    b.post();
    QCOMPARE(nameOf(1), QStringLiteral("乙改的"));

    // Saves of different columns of one row, and of a computed double and
    // an empty (null) column, go through: only what was written is compared.
    QVERIFY(a.locate(QStringLiteral("fID"), 2));
    QVERIFY(b.locate(QStringLiteral("fID"), 2));
    // a changes fQty while b, still holding the old quantity, changes fPrice and fFlag. Both saves
    // go through because each compares only the columns it writes, including the computed price
    // and fFlag's empty old value.
    a.edit();
    a[QStringLiteral("fQty")].setValue(30);
    a.post();
    b.edit();
    b[QStringLiteral("fPrice")].setValue(0.5);
    b[QStringLiteral("fFlag")].setValue(QStringLiteral("Y"));
    b.post();
    QCOMPARE(db->scalar(QStringLiteral("select fQty from BasItem where fID = 2")).toDouble(), 30.0);
    QCOMPARE(db->scalar(QStringLiteral("select fPrice from BasItem where fID = 2")).toDouble(), 0.5);

    // Delete against update: the changed row is not deleted unseen ...
    a.refresh();
    QVERIFY(a.locate(QStringLiteral("fID"), 3));
    QVERIFY(b.locate(QStringLiteral("fID"), 3));
    b.edit();
    b[QStringLiteral("fQty")].setValue(70);
    b.post();
    try {
        a.remove();
        QFAIL("changed row deleted");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Conflict);
        QCOMPARE(e.message(), changed);
    }
    QCOMPARE(count(*db, QStringLiteral("BasItem")), 3);
    QVERIFY(a.locate(QStringLiteral("fID"), 3));
    // ... and an update of a deleted row says so.
    a.refresh();
    QVERIFY(a.locate(QStringLiteral("fID"), 3));
    a.remove();
    b.edit();
    b[QStringLiteral("fName")].setValue(QStringLiteral("晚了"));
    try {
        b.post();
        QFAIL("update of a deleted row accepted");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Conflict);
        QVERIFY(e.message().contains(QStringLiteral("删除")));
    }
    b.cancel();
    // A row both users delete is simply gone.
    b.remove();
    // b's own delete of the already deleted row does not throw, and two items remain.
    QCOMPARE(count(*db, QStringLiteral("BasItem")), 2);

    // Cached updates: one conflicting row writes nothing of the batch.
    DataSet c(*db2);
    // c works over db2 in cached mode and holds edits of items 1 and 2. a then saves item 2 first,
    // so item 2 conflicts when c applies and the whole batch rolls back: item 1 keeps its name,
    // item 2 keeps a's, and both rows stay pending.
    itemSet(c);
    c.setUpdateMode(DataSet::CachedUpdates);
    c.open();
    // a rereads so that it holds item 1's name as b saved it; its own later save of item 2 is then
    // not refused.
    a.refresh();
    for (int id : {1, 2}) {
        QVERIFY(c.locate(QStringLiteral("fID"), id));
        c.edit();
        c[QStringLiteral("fName")].setValue(QStringLiteral("批量%1").arg(id));
        c.post();
    }
    QVERIFY(a.locate(QStringLiteral("fID"), 2));
    a.edit();
    a[QStringLiteral("fName")].setValue(QStringLiteral("先到"));
    a.post();
    QVERIFY_THROWS_EXCEPTION(DbError, c.applyUpdates());
    QCOMPARE(nameOf(1), QStringLiteral("乙改的"));
    QCOMPARE(nameOf(2), QStringLiteral("先到"));
    QCOMPARE(c.pendingUpdateCount(), 2);
    QCOMPARE(db2->transactionDepth(), 0);
}

void TestDataSet::closeRefusesPendingRows()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeTables(*db);
    DataSet ds(*db);
    itemSet(ds);
    ds.setUpdateMode(DataSet::CachedUpdates);
    ds.open();
    ds.close(); // nothing pending
    ds.open();
    // One cached insert and one cached delete make two pending rows. close throws DataSetError and
    // leaves the set open, so pending work is never dropped by closing.
    ds.append();
    ds[QStringLiteral("fID")].setValue(9);
    ds[QStringLiteral("fCode")].setValue(QStringLiteral("N9"));
    ds.post();
    ds.first();
    ds.remove();
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.close());
    QVERIFY(ds.isActive());
    QCOMPARE(ds.pendingUpdateCount(), 2);
    // Once applyUpdates has cleared the cache, close succeeds and N9 is in the table.
    ds.applyUpdates();
    ds.close();
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from BasItem where fCode = 'N9'")).toInt(), 1);
    ds.open();
    // A cached edit counts as pending too; after cancelUpdates discards it, close is allowed.
    ds.edit();
    ds[QStringLiteral("fName")].setValue(QStringLiteral("x"));
    ds.post();
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.close());
    ds.cancelUpdates();
    ds.close();
    QVERIFY(!ds.isActive());
}

// The same text is refused (or kept) on both backends: a text longer than its
// column before the write, naming the field; a NUL is dropped.
void TestDataSet::textWidthAndNulAlike()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeTables(*db);
    DataSet ds(*db);
    itemSet(ds);
    ds.open();
    ds[QStringLiteral("fName")].setDisplayLabel(QStringLiteral("名称"));
    // maxLength comes from the declared varchar width, 20 for fCode and 50 for fName; the numeric
    // fQty reports 0.
    QCOMPARE(ds[QStringLiteral("fCode")].maxLength(), 20);
    QCOMPARE(ds[QStringLiteral("fName")].maxLength(), 50);
    QCOMPARE(ds[QStringLiteral("fQty")].maxLength(), 0);

    // Each case holds the text typed, whether post accepts it, and what the table and field then
    // hold.
    struct Case {
        QString name;
        bool accepted;
        QString stored;
    };
    const QList<Case> cases = {
        {QString(50, QChar(0x8D27)), true, QString(50, QChar(0x8D27))}, // 50 Chinese characters fit
        {QString(51, QLatin1Char('x')), false, {}},
        {QStringLiteral("A") + QString(50, QChar(0x4E00)), false, {}},
        {QString(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")), true, QStringLiteral("abcd")},
    };
    // The width counts characters: 50 CJK characters fit, while 51 Latin letters, or one letter
    // plus 50 CJK characters, are refused with a DataSetError naming the display label and the
    // width 50. A NUL inside the text is dropped, so a, b, NUL, c, d is stored and shown as abcd.
    for (const Case& c : cases) {
        QVERIFY(ds.locate(QStringLiteral("fID"), 1));
        ds.edit();
        ds[QStringLiteral("fName")].setValue(c.name);
        if (c.accepted) {
            ds.post();
            QCOMPARE(db->scalar(QStringLiteral("select fName from BasItem where fID = 1")).toString(),
                     c.stored);
            QCOMPARE(ds[QStringLiteral("fName")].asString(), c.stored);
            continue;
        }
        try {
            ds.post();
            QFAIL("over-long text accepted");
        } catch (const DataSetError& e) {
            QCOMPARE(e.message(), QStringLiteral("名称超过最大长度 50"));
        }
        // A refused text leaves the row in Edit; cancel restores it so the next case starts from
        // the read row.
        QCOMPARE(ds.state(), DataSet::Edit);
        ds.cancel();
    }
    // A NUL in a bound value is dropped too, also outside a data set.
    db->exec(QStringLiteral("update BasItem set fCode = ? where fID = 2"),
             {QString(QStringLiteral("N") + QChar(0) + QStringLiteral("UL"))});
    // The bound text N, NUL, U, L is stored as the three letters N, U, L, so Database::exec drops
    // the NUL as well.
    QCOMPARE(db->scalar(QStringLiteral("select fCode from BasItem where fID = 2")).toString(),
             QStringLiteral("NUL"));

    // A bound edit box takes the width as its maximum length.
    DataSource src;
    // DataSource sits between the data set and bound controls; bind ties each edit box to one
    // field by name.
    src.setDataSet(&ds);
    DBEdit edit;
    edit.bind(&src, QStringLiteral("fCode"));
    QCOMPARE(edit.maxLength(), 20);
    DBEdit qty;
    qty.bind(&src, QStringLiteral("fQty"));
    // fQty has width 0, so the box keeps 32767 instead of being limited to 0 characters.
    QCOMPARE(qty.maxLength(), 32767);
}

void TestDataSet::refreshKeepsKey()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    auto other = scratch.connect();
    makeTables(*db);

    DataSet ds(*db);
    // Ordered by fCode, item 3 (B01) starts at row 2 of three.
    itemSet(ds, QStringLiteral("select fID, fCode, fName from BasItem order by fCode"));
    int scrolls = 0;
    ds.afterScroll = [&](DataSet&) { ++scrolls; };
    ds.open();
    QVERIFY(ds.locate(QStringLiteral("fID"), 3));
    // other adds A00 and A03 and renames item 3. After refresh the five rows sort A00, A01, A02,
    // A03, B01, so item 3 is at row 4 with its new name: refresh finds the row again by its fID
    // key, not by its row number.
    other->exec(
        QStringLiteral("insert into BasItem (fID, fCode, fName) values (5, 'A00', 'x'), (6, 'A03', 'y')"));
    other->exec(QStringLiteral("update BasItem set fName = 'Bolt M8' where fID = 3"));
    ds.refresh();
    QCOMPARE(ds.recordCount(), 5);
    QCOMPARE(ds[QStringLiteral("fID")].asInteger(), qint64(3));
    QCOMPARE(ds.currentRow(), 4);
    QCOMPARE(ds[QStringLiteral("fName")].asString(), QStringLiteral("Bolt M8"));
    // afterScroll ran at least for open, the locate and the refresh.
    QVERIFY(scrolls >= 3);

    // refresh is refused with DataSetError while a row is being edited, so typed changes are not
    // lost by a reread.
    ds.edit();
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.refresh());
    ds.cancel();

    // The row went away meanwhile: the data set stays open on some row.
    other->exec(QStringLiteral("delete from BasItem where fID = 3"));
    // With item 3 gone its key cannot be found. refresh still succeeds with four rows and leaves
    // the cursor on a valid row.
    ds.refresh();
    QCOMPARE(ds.recordCount(), 4);
    QVERIFY(ds.currentRow() >= 0);
}

void TestDataSet::filterAndLocate()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeTables(*db);

    DataSet ds(*db);
    itemSet(ds);
    ds.open();
    // setFilter hides the rows whose predicate is false. With quantities 10, 3 and 7 only A01 and
    // B01 pass, and the cursor moves to the first visible row.
    ds.setFilter([](const DataSet& d) { return d[QStringLiteral("fQty")].asFloat() > 5; });
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(ds.currentRow(), 0);
    QCOMPARE(ds[QStringLiteral("fCode")].asString(), QStringLiteral("A01"));
    // The first flag makes matching ignore case and the second allows a partial match: {true,
    // true} finds Bolt from "bo", with neither flag both "bo" and "BOLT" fail, and {false, true}
    // further down finds a name from its first character.
    QVERIFY(ds.locate(QStringLiteral("fName"), QStringLiteral("bo"), {true, true}));
    QCOMPARE(ds[QStringLiteral("fCode")].asString(), QStringLiteral("B01"));
    QVERIFY(!ds.locate(QStringLiteral("fName"), QStringLiteral("bo")));
    QVERIFY(!ds.locate(QStringLiteral("fName"), QStringLiteral("BOLT")));
    // locate searches only visible rows and does not move when it fails, so the cursor stays on
    // B01.
    QVERIFY(!ds.locate(QStringLiteral("fCode"), QStringLiteral("A02"))); // filtered out
    QCOMPARE(ds[QStringLiteral("fCode")].asString(), QStringLiteral("B01"));

    ds.clearFilter();
    QCOMPARE(ds.recordCount(), 3);
    // Several field names are joined by semicolons, with one value each, and all must match: A02
    // with unit 1 is found, while A02 with unit 2 is not.
    QVERIFY(ds.locate(QStringLiteral("fCode;fUnitID"), QVariantList{QStringLiteral("A02"), 1}));
    QCOMPARE(ds[QStringLiteral("fID")].asInteger(), qint64(2));
    QVERIFY(!ds.locate(QStringLiteral("fCode;fUnitID"), QVariantList{QStringLiteral("A02"), 2}));
    QVERIFY(ds.locate(QStringLiteral("fName"), QStringLiteral("螺"), {false, true}));
    QCOMPARE(ds[QStringLiteral("fCode")].asString(), QStringLiteral("A01"));
    QVERIFY(ds.locate(QStringLiteral("fID"), QStringLiteral("3"))); // typed text meets a number
    // lookup returns another field of the first matching row without moving, here A02's name,
    // while the cursor stays on item 3 at row 2.
    QCOMPARE(ds.lookup(QStringLiteral("fCode"), QStringLiteral("A02"), QStringLiteral("fName")).toString(),
             QStringLiteral("螺母"));
    QCOMPARE(ds.currentRow(), 2); // lookup does not move

    // Sorting in memory keeps the current row; numbers sort by value.
    ds.sortBy(QStringLiteral("fQty"), true);
    // Passing true sorts descending. Quantities 10, 7 and 3 put A01, B01 and A02 in that order,
    // and the cursor follows B01 to row 1. The sort goes by number, whereas as text 3 would come
    // before 10.
    QCOMPARE(ds.currentRow(), 1);
    QCOMPARE(ds[QStringLiteral("fCode")].asString(), QStringLiteral("B01"));
    QCOMPARE(ds.valueAt(0, QStringLiteral("fCode")).toString(), QStringLiteral("A01"));
    QCOMPARE(ds.valueAt(2, QStringLiteral("fCode")).toString(), QStringLiteral("A02"));
    // With two fields the second breaks ties: unit 2 (B01) comes first, then the unit 1 codes
    // descending, A02 before A01.
    ds.sortBy(QStringLiteral("fUnitID;fCode"), true);
    QCOMPARE(ds.valueAt(0, QStringLiteral("fCode")).toString(), QStringLiteral("B01"));
    QCOMPARE(ds.valueAt(1, QStringLiteral("fCode")).toString(), QStringLiteral("A02"));
    // Without the flag the sort is ascending, which puts B01 (id 3) back at row 2.
    ds.sortBy(QStringLiteral("fID"));
    QCOMPARE(ds.currentRow(), 2);

    // A condition for the server (the find dialogs), ordered by result columns.
    ds.setSqlFilter(QStringLiteral("fQty >= ? and fName <> ?"), {5, QStringLiteral("O'x")},
                    QStringLiteral("fCode desc"));
    // setSqlFilter takes effect on the next refresh. The bound condition keeps A01 (quantity 10)
    // and B01 (quantity 7), and the order text sorts them by fCode descending, so B01 becomes row
    // 0 while the cursor stays on it by its key.
    ds.refresh();
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(ds[QStringLiteral("fCode")].asString(), QStringLiteral("B01")); // stayed on its key
    ds.first();
    QCOMPARE(ds[QStringLiteral("fCode")].asString(), QStringLiteral("B01"));
    // The order text "1; drop" is refused by setSqlFilter itself with DataSetError, before any
    // refresh runs.
    QVERIFY_THROWS_EXCEPTION(DataSetError,
                             ds.setSqlFilter(QStringLiteral("1=1"), {}, QStringLiteral("1; drop")));
    // An empty setSqlFilter removes the condition, and the refresh brings back all three rows.
    ds.setSqlFilter({});
    ds.refresh();
    QCOMPARE(ds.recordCount(), 3);

    // Shown texts can be replaced per field.
    ds.field(QStringLiteral("fUnitID")).onGetText = [](const Field&, const QVariant& v) {
        return v.toInt() == 1 ? QStringLiteral("个") : QStringLiteral("其他");
    };
    // onGetText replaces only the shown text. displayTextAt reads row 0 (A01, unit 1), while
    // displayText reads the current row, B01, whose unit 2 gets the other text.
    QCOMPARE(ds.displayTextAt(0, ds.field(QStringLiteral("fUnitID"))), QStringLiteral("个"));
    QCOMPARE(ds.field(QStringLiteral("fUnitID")).displayText(), QStringLiteral("其他"));

    // A new row that fails the filter stays visible until the filter is set again.
    ds.setFilter(
        [](const DataSet& d) { return d[QStringLiteral("fCode")].asString().startsWith(QLatin1Char('A')); });
    // Only codes starting with A pass, two rows. The posted C07 stays visible (three rows) until
    // the filter is set again, which hides it.
    QCOMPARE(ds.recordCount(), 2);
    ds.append();
    ds[QStringLiteral("fID")].setValue(7);
    ds[QStringLiteral("fCode")].setValue(QStringLiteral("C07"));
    ds.post();
    QCOMPARE(ds.recordCount(), 3);
    ds.setFilter(
        [](const DataSet& d) { return d[QStringLiteral("fCode")].asString().startsWith(QLatin1Char('A')); });
    QCOMPARE(ds.recordCount(), 2);
}

void TestDataSet::calcAndLookupFields()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeTables(*db);

    DataSet units(*db);
    // units has no update table; here it only supplies look-up values, and it gets an update table
    // further down before it is edited.
    units.setSql(QStringLiteral("select fID, fName from BasUnit"));
    units.open();

    DataSet ds(*db);
    itemSet(ds, QStringLiteral("select fID, fCode, fUnitID, fQty, fPrice from BasItem order by fID"));
    // sUnit takes fUnitID, finds the units row whose fID equals it and shows that row's fName.
    // sUnitBySql does the same from its own select, so it sees source changes only after
    // refreshLookups.
    ds.addLookupField(QStringLiteral("sUnit"), {QStringLiteral("fUnitID")}, &units, {QStringLiteral("fID")},
                      QStringLiteral("fName"));
    ds.addLookupField(QStringLiteral("sUnitBySql"), QStringLiteral("fUnitID"),
                      QStringLiteral("select fID, fName from BasUnit"), QStringLiteral("fID"),
                      QStringLiteral("fName"));
    // addCalcField returns the new field so that a format can be chained; its value comes only
    // from onCalcFields.
    ds.addCalcField(QStringLiteral("cAmount"), FieldType::Float).setDisplayFormat(QStringLiteral("#,##0.00"));
    int calcs = 0;
    // onCalcFields runs once per row on open (three calls) and again after each change, setting
    // quantity times price: for A01, 10 x 1.5 = 15, shown as 15.00.
    ds.onCalcFields = [&](DataSet& d) {
        ++calcs;
        d[QStringLiteral("cAmount")].setValue(d[QStringLiteral("fQty")].asFloat() *
                                              d[QStringLiteral("fPrice")].asFloat());
    };
    ds.open();
    QCOMPARE(calcs, 3);
    QCOMPARE(ds[QStringLiteral("sUnit")].asString(), QStringLiteral("个"));
    QCOMPARE(ds[QStringLiteral("sUnitBySql")].asString(), QStringLiteral("个"));
    QCOMPARE(ds[QStringLiteral("cAmount")].asFloat(), 15.0);
    QCOMPARE(ds[QStringLiteral("cAmount")].displayText(), QStringLiteral("15.00"));
    QCOMPARE(ds.valueAt(2, QStringLiteral("sUnit")).toString(), QStringLiteral("箱"));
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds[QStringLiteral("cAmount")].setValue(1));

    // Calculated values follow every change; choosing a shown unit name stores its key.
    ds.edit();
    // Setting fQty to 20 recomputes cAmount at once, 20 x 1.5 = 30. Setting sUnit to a unit name
    // looks it up in units and stores that unit's fID, 2, in fUnitID, which sUnitBySql then shows.
    // A name with no unit row is refused with DataSetError.
    ds[QStringLiteral("fQty")].setValue(20);
    QCOMPARE(ds[QStringLiteral("cAmount")].asFloat(), 30.0);
    ds[QStringLiteral("sUnit")].setValue(QStringLiteral("箱"));
    QCOMPARE(ds[QStringLiteral("fUnitID")].asInteger(), qint64(2));
    QCOMPARE(ds[QStringLiteral("sUnitBySql")].asString(), QStringLiteral("箱"));
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds[QStringLiteral("sUnit")].setValue(QStringLiteral("吨")));
    ds.post(); // look-up and calculated fields are never written (the table has no such columns)
    QCOMPARE(db->scalar(QStringLiteral("select fUnitID from BasItem where fID = 1")).toInt(), 2);
    QCOMPARE(db->scalar(QStringLiteral("select fQty from BasItem where fID = 1")).toDouble(), 20.0);
    QCOMPARE(ds[QStringLiteral("cAmount")].asFloat(), 30.0);

    // Look-ups follow their source: a renamed unit shows at once.
    units.setUpdateTable(QStringLiteral("BasUnit"), {QStringLiteral("fID")});
    // sUnit reads the open units set, so a rename posted through units shows in ds at once;
    // sUnitBySql catches up only after refreshLookups rereads its select.
    QVERIFY(units.locate(QStringLiteral("fID"), 2));
    units.edit();
    units[QStringLiteral("fName")].setValue(QStringLiteral("大箱"));
    units.post();
    QCOMPARE(ds[QStringLiteral("sUnit")].asString(), QStringLiteral("大箱"));
    ds.refreshLookups();
    QCOMPARE(ds[QStringLiteral("sUnitBySql")].asString(), QStringLiteral("大箱"));

    // Filters and locate see calculated and look-up values.
    ds.setFilter([](const DataSet& d) { return d[QStringLiteral("cAmount")].asFloat() > 10; });
    QCOMPARE(ds.recordCount(), 2); // 30 and 15.75
    // Both filter and locate see calculated and look-up values: 30 and 15.75 pass the filter while
    // 3 x 0.2 = 0.6 does not, and locate matches on the renamed unit shown by sUnit.
    QVERIFY(ds.locate(QStringLiteral("sUnit"), QStringLiteral("大箱")));

    // In a grid a look-up column is edited by choosing one of the shown values.
    ds.clearFilter();
    DBGrid grid;
    grid.setDataSet(&ds);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // columnOf maps a field name to its model column, so the position of look-up columns in the
    // grid does not matter.
    const QModelIndex cell = grid.model()->index(0, grid.model()->columnOf(QStringLiteral("sUnit")));
    QCOMPARE(cell.data().toString(), QStringLiteral("大箱"));
    grid.view()->setCurrentIndex(cell);
    grid.view()->edit(cell);
    // The editor for a look-up cell is a combo box named lookupEditor that lists the two unit
    // names. Choosing one and pressing Return stores that unit's fID in fUnitID.
    auto* box = grid.view()->findChild<QComboBox*>(QStringLiteral("lookupEditor"));
    QVERIFY(box);
    QCOMPARE(box->count(), 2);
    box->setCurrentText(QStringLiteral("个"));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_COMPARE(ds.state(), DataSet::Edit); // the delegate commits on the next event loop turn
    QCOMPARE(ds[QStringLiteral("fUnitID")].asInteger(), qint64(1));
    ds.post();
    QCOMPARE(db->scalar(QStringLiteral("select fUnitID from BasItem where fID = 1")).toInt(), 1);
}

void TestDataSet::keyCollisionGetsFreshKey()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db1 = scratch.connect();
    auto db2 = scratch.connect();
    makeTables(*db1);

    // max + 1 computed in the client when a bill is started, as the bill keys are.
    auto gen = [](DataSet& d) {
        // With only the seeded header (fID 1), the first call gives 2. Both connections read the
        // same max, so they hand out the same key until one of them has written it.
        return d.database().scalar(QStringLiteral("select coalesce(max(fID), 2026000000) + 1 from PurMas"));
    };
    // setup gives each data set the PurMas select, the key generator and an onNewRecord that calls
    // generateKey, so append fills fID at once.
    auto setup = [&](DataSet& ds, DataSet::UpdateMode mode) {
        ds.setSql(QStringLiteral("select fID, fNo, fDate from PurMas order by fID"));
        ds.setUpdateTable(QStringLiteral("PurMas"), {QStringLiteral("fID")});
        ds.setUpdateMode(mode);
        ds.setKeyGenerator(gen);
        ds.onNewRecord = [](DataSet& d) { d.generateKey(); };
        ds.open();
    };
    // For each mode, a and b both get the same key on append. a saves first, so b's insert
    // collides on the primary key. The collision is met by generating a fresh key and retrying: b
    // ends on first + 1 with its own bill number stored, and onKeyChanged gets the old key.
    for (DataSet::UpdateMode mode : {DataSet::Immediate, DataSet::CachedUpdates}) {
        const QString n = mode == DataSet::Immediate ? QStringLiteral("I") : QStringLiteral("C");
        DataSet a(*db1), b(*db2);
        setup(a, mode);
        setup(b, mode);
        a.append();
        b.append();
        QCOMPARE(a[QStringLiteral("fID")].asInteger(), b[QStringLiteral("fID")].asInteger());
        const qint64 first = a[QStringLiteral("fID")].asInteger();
        a[QStringLiteral("fNo")].setValue(QString(n + QStringLiteral("1")));
        b[QStringLiteral("fNo")].setValue(QString(n + QStringLiteral("2")));
        QVariantList movedFrom;
        // onKeyChanged receives the key values the row had before they were replaced, one entry
        // per key field, here just fID.
        b.onKeyChanged = [&](DataSet&, const QVariantList& old) { movedFrom = old; };
        a.post();
        b.post();
        // In cached mode the collision shows only when applyUpdates writes, so the retry happens
        // there.
        if (mode == DataSet::CachedUpdates) {
            a.applyUpdates();
            b.applyUpdates();
        }
        QCOMPARE(a[QStringLiteral("fID")].asInteger(), first);
        QCOMPARE(b[QStringLiteral("fID")].asInteger(), first + 1);
        QCOMPARE(movedFrom.size(), 1);
        QCOMPARE(movedFrom.first().toLongLong(), first);
        QCOMPARE(db1->scalar(QStringLiteral("select fNo from PurMas where fID = ?"), {first + 1}).toString(),
                 n + QStringLiteral("2"));
    }
    // One seeded header plus two per mode gives five.
    QCOMPARE(count(*db1, QStringLiteral("PurMas")), 5);

    // A bill saved as header and lines in one transaction: the lines follow a header key that had to move.
    DataSet h1(*db1), h2(*db2), lines(*db2);
    // With headers 1 to 5 stored, h1 and h2 both get key 6. h1 is written first, so h2's key has
    // to move.
    setup(h1, DataSet::CachedUpdates);
    setup(h2, DataSet::CachedUpdates);
    // lines starts empty by selecting header -1, and it caches both new lines under h2's key as it
    // stands before the collision is known.
    lines.setSql(QStringLiteral("select fID, fSeq, fItemID, fQty from PurDet where fID = ? order by fSeq"),
                 {-1});
    lines.setUpdateTable(QStringLiteral("PurDet"), {QStringLiteral("fID"), QStringLiteral("fSeq")});
    lines.setUpdateMode(DataSet::CachedUpdates);
    lines.open();
    h1.append();
    h2.append();
    const qint64 taken = h1[QStringLiteral("fID")].asInteger();
    QCOMPARE(h2[QStringLiteral("fID")].asInteger(), taken);
    h1[QStringLiteral("fNo")].setValue(QStringLiteral("B1"));
    h1.post();
    h1.applyUpdates();
    h2[QStringLiteral("fNo")].setValue(QStringLiteral("B2"));
    h2.post();
    for (int seq = 1; seq <= 2; ++seq) {
        lines.append();
        lines[QStringLiteral("fID")].setValue(h2[QStringLiteral("fID")].value());
        lines[QStringLiteral("fSeq")].setValue(seq);
        lines[QStringLiteral("fQty")].setValue(seq * 10);
        lines.post();
    }
    // When h2's key moves, the handler rewrites fID on every cached line; because lines is cached,
    // these are edits of pending inserts.
    h2.onKeyChanged = [&](DataSet& h, const QVariantList&) {
        for (lines.first(); !lines.eof(); lines.next()) {
            lines.edit();
            lines[QStringLiteral("fID")].setValue(h[QStringLiteral("fID")].value());
            lines.post();
        }
    };
    // transact runs both applies in one transaction on db2, header before lines, so the lines are
    // rewritten before they are written. applyUpdates(true) keeps each cache until commitUpdates
    // runs after transact returns.
    db2->transact([&] {
        h2.applyUpdates(true);
        lines.applyUpdates(true);
    });
    h2.commitUpdates();
    lines.commitUpdates();
    // h2 ends on taken + 1 (7), both lines are stored under it and none under taken, and PurMas
    // holds five headers plus h1 and h2, seven in all.
    QCOMPARE(h2[QStringLiteral("fID")].asInteger(), taken + 1);
    QCOMPARE(db1->scalar(QStringLiteral("select count(*) from PurDet where fID = ?"), {taken + 1}).toInt(),
             2);
    QCOMPARE(db1->scalar(QStringLiteral("select count(*) from PurDet where fID = ?"), {taken}).toInt(), 0);
    QCOMPARE(count(*db1, QStringLiteral("PurMas")), 7);

    // A taken bill number is no key collision: it is not retried but handed to the user.
    DataSet c(*db1);
    // Here fID is fresh but fNo repeats the seeded number. That unique violation is not treated as
    // a key collision, so post throws, the row stays in Insert and no header is added.
    setup(c, DataSet::Immediate);
    c.append();
    c[QStringLiteral("fNo")].setValue(QStringLiteral("P0001"));
    try {
        c.post();
        QFAIL("duplicate number accepted");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::UniqueViolation);
    }
    QCOMPARE(c.state(), DataSet::Insert);
    QCOMPARE(count(*db1, QStringLiteral("PurMas")), 7);
}

void TestDataSet::modelFooterAndGrid()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeTables(*db);

    DataSet ds(*db);
    itemSet(ds, QStringLiteral("select fID, fCode, fName, fQty from BasItem order by fID"));
    // defineField sets field options before open, and open keeps them. Hiding fID leaves the model
    // three columns: code, name and quantity.
    ds.defineField(QStringLiteral("fID")).setVisible(false);
    ds.defineField(QStringLiteral("fCode")).setDisplayLabel(QStringLiteral("品号"));
    ds.defineField(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("品名"));
    ds.defineField(QStringLiteral("fQty"))
        .setDisplayLabel(QStringLiteral("数量"))
        .setDisplayFormat(QStringLiteral("#,##0.00"));
    // QAbstractItemModelTester checks every change the model reports against Qt's model rules and,
    // in QtTest mode, fails the case on a breach. It is attached before open, so the resets from
    // opening are checked too.
    DataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ds.open();

    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("品号"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("数量"));
    // The model shows formatted text, so 10 under #,##0.00 reads 10.00.
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("10.00"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("螺丝"));

    // Footers are set per field: Text shows fixed text, Count the number of visible rows and Sum
    // the total of visible values, here 10 + 3 + 7 = 20, shown as 20.00.
    model.setFooter(QStringLiteral("fCode"), DataSetModel::Text, QStringLiteral("合计"));
    model.setFooter(QStringLiteral("fName"), DataSetModel::Count);
    model.setFooter(QStringLiteral("fQty"), DataSetModel::Sum);
    QCOMPARE(model.footerText(0), QStringLiteral("合计"));
    QCOMPARE(model.footerValue(1).toInt(), 3);
    QCOMPARE(model.footerValue(2).toDouble(), 20.0);
    QCOMPARE(model.footerText(2), QStringLiteral("20.00"));

    // Footers follow the filter: A01 and B01 remain, sum 17 and count 2.
    ds.setFilter([](const DataSet& d) { return d[QStringLiteral("fQty")].asFloat() > 5; });
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.footerValue(2).toDouble(), 17.0);
    QCOMPARE(model.footerValue(1).toInt(), 2);

    // Typing in a cell starts editing; the sum follows the edited value at once.
    QVERIFY(model.setData(model.index(1, 2), 1234.5));
    // setData on row 1 (B01) moves the data set there and starts Edit. The sum already uses the
    // unsaved value, 10 + 1234.5 = 1244.5. Text that does not convert is refused and leaves 1234.5
    // in place.
    QCOMPARE(ds.state(), DataSet::Edit);
    QCOMPARE(ds.currentRow(), 1);
    QCOMPARE(model.footerText(2), QStringLiteral("1,244.50"));
    QVERIFY(!model.setData(model.index(1, 2), QStringLiteral("abc"))); // refused, not stored
    ds.post();
    QCOMPARE(db->scalar(QStringLiteral("select fQty from BasItem where fID = 3")).toDouble(), 1234.5);

    // A pending insert counts as a model row, and cancel takes it away.
    ds.append();
    QCOMPARE(model.rowCount(), 3);
    ds.cancel();
    QCOMPARE(model.rowCount(), 2);

    // The grid follows the data set's row and the other way round; widths by field name.
    DBGrid grid;
    // The grid's fQty footer shows the same sum of 10 and the saved 1234.5.
    grid.setDataSet(&ds);
    grid.setFooter(QStringLiteral("fQty"), DataSetModel::Sum);
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.footerText(2), QStringLiteral("1,244.50"));
    // Widths are matched to fields regardless of case, so fcode sets fCode. columnWidths reports
    // names as the fields spell them and leaves out the hidden fID.
    grid.setColumnWidths({{QStringLiteral("fName"), 150}, {QStringLiteral("fcode"), 80}});
    QCOMPARE(grid.columnWidths().value(QStringLiteral("fName")), 150);
    QCOMPARE(grid.columnWidths().value(QStringLiteral("fCode")), 80);
    QVERIFY(!grid.columnWidths().contains(QStringLiteral("fID")));
    // Selecting a cell moves the data set, and moving the data set moves the view: with two rows
    // under the filter, last is row 1.
    grid.view()->setCurrentIndex(grid.model()->index(0, 1));
    QCOMPARE(ds.currentRow(), 0);
    ds.last();
    QCOMPARE(grid.view()->currentIndex().row(), 1);
    ds.clearFilter();
    QCOMPARE(grid.model()->rowCount(), 3);

    // With controls suspended views hear nothing; resuming resets them once.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // While controls are disabled the model hears neither the scroll nor the edit, so there is no
    // dataChanged and no reset. enableControls resets once, and the sum becomes 1 + 3 + 1234.5 =
    // 1238.5 after A01's quantity was set to 1.
    ds.disableControls();
    ds.first();
    ds.edit();
    ds[QStringLiteral("fQty")].setValue(1);
    ds.post();
    ds.next();
    QCOMPARE(changes.count(), 0);
    QCOMPARE(resets.count(), 0);
    ds.enableControls();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.footerValue(2).toDouble(), 1238.5);

    // A model outliving its data set shows nothing instead of crashing.
    auto* gone = new DataSet(*db);
    // The model is made after gone is open and reports three rows. After the delete it reports no
    // rows and no columns, so a view over it can outlive its data set.
    itemSet(*gone);
    gone->open();
    DataSetModel orphan(gone);
    QCOMPARE(orphan.rowCount(), 3);
    delete gone;
    QCOMPARE(orphan.rowCount(), 0);
    QCOMPARE(orphan.columnCount(), 0);
}

void TestDataSet::gridKeysAndSelection()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    makeTables(*db);

    DataSet ds(*db);
    itemSet(ds, QStringLiteral("select fID, fCode, fName, fQty from BasItem order by fID"));
    ds.open();
    DBGrid grid;
    grid.setDataSet(&ds);
    // setEnterMovesNext makes Return move as Tab does. With column 2 hidden, Return on fCode
    // (column 1) goes to fQty (column 3), and from there to column 0 of the next row, which also
    // moves the data set to row 1.
    grid.setEnterMovesNext(true);
    grid.view()->setColumnHidden(2, true); // fName
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTableView* view = grid.view();

    // Enter walks the visible columns and then the next row, as Tab does.
    view->setFocus();
    view->setCurrentIndex(grid.model()->index(0, 1));
    QCOMPARE(grid.currentField()->name(), QStringLiteral("fCode"));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(view->currentIndex().column(), 3);
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(view->currentIndex(), grid.model()->index(1, 0));
    QCOMPARE(ds.currentRow(), 1);

    // Enter in an open editor stores the value and moves on.
    const QModelIndex qty = grid.model()->index(1, 3);
    // Opening the editor on row 1's quantity puts focus in it. Typing 42 and pressing Return
    // stores the value and moves to row 2, column 0, and leaving row 1 posts the edit.
    view->setCurrentIndex(qty);
    view->edit(qty);
    auto* editor = qobject_cast<QWidget*>(QApplication::focusWidget());
    QVERIFY(editor && editor != view);
    QTest::keyClicks(editor, QStringLiteral("42"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(view->currentIndex(), grid.model()->index(2, 0));
    QCOMPARE(ds.state(), DataSet::Browse); // leaving the row posted it
    QCOMPARE(db->scalar(QStringLiteral("select fQty from BasItem where fID = 2")).toDouble(), 42.0);

    // Pick dialogs read the selected rows in the order they were picked.
    grid.setMultiSelect(true);
    // With multi-select on, selectedRows lists rows in the order they were picked (2, then 0), not
    // sorted. With nothing selected it returns just the current row.
    QItemSelectionModel* sel = view->selectionModel();
    sel->select(grid.model()->index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    sel->select(grid.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(grid.selectedRows(), (QList<int>{2, 0}));
    sel->clearSelection();
    QCOMPARE(grid.selectedRows(), (QList<int>{ds.currentRow()}));

    // A click on header section 1 emits titleClicked once, carrying the Field* of that column,
    // fCode.
    QSignalSpy titles(&grid, &DBGrid::titleClicked);
    QHeaderView* header = view->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.first().first().value<Field*>()->name(), QStringLiteral("fCode"));
}

// Each row pairs a pattern and a value with the text formatNumber must return. 0 forces a digit, #
// drops one that would be zero, a comma groups thousands, and text after the number is kept as
// written, so % does not scale 12.34. Halves round away from zero even for 2.675, whose double
// lies just below it; 999.995 carries to 1,000.00, and a value that rounds to zero loses its minus
// sign.
void TestDataSet::displayFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("two places") << "0.00" << 1234.5 << "1234.50";
    QTest::newRow("thousands") << "#,##0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("optional places") << "0.####" << 2.5 << "2.5";
    QTest::newRow("optional places, whole") << "0.####" << 3.0 << "3";
    QTest::newRow("negative whole") << "#,##0" << -1234.6 << "-1,235";
    QTest::newRow("negative rounds to zero") << "#,##0.00" << -0.001 << "0.00";
    QTest::newRow("half away from zero") << "0.00" << 2.675 << "2.68";
    QTest::newRow("carry") << "#,##0.00" << 999.995 << "1,000.00";
    QTest::newRow("no leading zero") << "#.##" << 0.5 << ".5";
    QTest::newRow("suffix") << "0.0%" << 12.34 << "12.3%";
}

void TestDataSet::displayFormats()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, text);
    // formatNumber is checked on its own for each row, with no database or data set.
    QCOMPARE(formatNumber(value, format), text);
}

// QTEST_MAIN creates the application object that the grid and edit-box cases need and runs every
// slot; the moc include supplies the Q_OBJECT code for the class defined in this source file.
QTEST_MAIN(TestDataSet)
#include "tst_dataset.moc"
