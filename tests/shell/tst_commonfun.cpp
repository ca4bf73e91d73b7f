/*
 * Exercises the shell's common helpers on each database backend and on the widget layer: SQL value
 * readers, price and stock lookups, code and bill-number generators, opening forms in tabs and
 * windows, message dialogs, logging, and small text and date utilities. Each database test opens a
 * fresh scratch database through dm(), either seeded by accountdb::initialize or left empty. After
 * every row, cleanup closes that connection, drops the scratch database and clears the terminate
 * handler. Dialogs are observed through RecordingDialogHost, which records each request and hands
 * out queued answers. The last test pairs the shared connection with a second client that commits
 * between every helper call.
 */
#include "accountdb/AccountDb.h"
#include "platform/Dialect.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/FormRegistry.h"
#include "shell/InstallDir.h"
#include "shell/Main.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;

namespace {

// Texts that must travel through SQL unharmed.
const QStringList kOddTexts = {QStringLiteral("O'Brien"),
                               QStringLiteral("it''s \"x\""),
                               QStringLiteral("100%_off"),
                               QStringLiteral("深圳市华强贸易有限公司"),
                               QStringLiteral("'); drop table t; --"),
                               QStringLiteral("a!b\\c")};

// Items, stores and units the price and stock rows refer to.
void addItems(Database& db)
{
    // Four items with ids 1, 2, 3 and 77, coded I1, I2, I3 and I77 from the id; the later tests
    // expect exactly four codes with I1 first.
    for (int id : {1, 2, 3, 77})
        db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName) values (?, ?, ?)"),
                {id, QStringLiteral("I%1").arg(id), QStringLiteral("货品%1").arg(id)});
    // The doubled quote in the SQL literal stores the first store's name with a single quote, and
    // GetStorageText later shows it that way.
    db.exec(QStringLiteral("insert into BasStore (fID, fParentID, fParentCode, fCode, fName) values "
                           "(901, 0, '', '901', '一号''库'), (902, 0, '', '902', '二号库')"));
    // Every InvStorage row in these tests uses unit 901, so this name ends each storage text
    // entry.
    db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (901, '箱')"));
}

// Minimal widget that the form registrations construct; the tests only check where instances land
// and how many there are.
class Dummy : public QLabel {
public:
    explicit Dummy(QWidget* parent) : QLabel(QStringLiteral("dummy"), parent) {}
};

} // namespace

// Qt Test runs the private slots in declaration order, initTestCase once before all of them and
// cleanup after every test function and every data row.
class TestCommonFun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    // addBackendColumn and addBackendRows make the test run once per backend, and the test fetches
    // the backend name from the "backend" column.
    void sqlFunctions_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void sqlFunctions();
    void oddTextsAreBound_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void oddTextsAreBound();
    void costAndLastPrices_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void costAndLastPrices();
    void storageTextAndRootType_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void storageTextAndRootType();
    // Builds its own rows, crossing each backend with each code case.
    void nextChildCode_data();
    void nextChildCode();
    void nextBillID_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void nextBillID();
    void serverTimeWithoutConnection_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void serverTimeWithoutConnection();
    void secondClientCommitsBetweenCalls_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void secondClientCommitsBetweenCalls();

    // These tests need no database connection.
    void openFormInTab();
    void showFormOf();
    void messageDialogs();
    void defaultButtonHasFocus();
    void writeLog();
    void textUtilities();
    void dateUtilities_data();
    void dateUtilities();

private:
    // The connection must go before the scratch database is dropped.
    void openSeeded(const QString& backend)
    {
        // A new scratch database for each row; accountdb::initialize builds the schema and seed
        // rows the tests read, such as the Admin employee and the Bas, Inv and adm tables.
        m_scratch = std::make_unique<test::ScratchDb>(backend);
        dm().open(m_scratch->uri());
        accountdb::initialize(dm().adoERP, false);
    }
    void openEmpty(const QString& backend)
    {
        // No schema at all, so these tests create only the tables they need.
        m_scratch = std::make_unique<test::ScratchDb>(backend);
        dm().open(m_scratch->uri());
    }
    // Temporary install directory, removed with the test object; error.txt from WriteLog and from
    // failing helpers is written here.
    QTemporaryDir m_home;
    std::unique_ptr<test::ScratchDb> m_scratch;
};

void TestCommonFun::initTestCase()
{
    // setInstallDir points installPath into m_home, so every later test reads and writes its log
    // files inside the temporary directory.
    QVERIFY(m_home.isValid());
    setInstallDir(m_home.path());
}

void TestCommonFun::cleanup()
{
    // Several error-path tests have already closed the connection themselves, so this close must
    // also work on a closed connection.
    dm().close();
    m_scratch.reset();
    // The handler set in serverTimeWithoutConnection captures a local counter by reference;
    // clearing it here stops that handler from outliving its test.
    setTerminateHandler({});
    // Otherwise a termination request left by one test would carry into the next.
    clearTerminationRequest();
}

void TestCommonFun::sqlFunctions()
{
    QFETCH(QString, backend);
    openSeeded(backend);
    // Created before the calls so that any dialog a helper raised would be recorded; the test
    // expects none.
    RecordingDialogHost host;

    // Swallowing: no row and invalid SQL both give empty text, silently.
    QCOMPARE(GetSqlValue(QStringLiteral("select fName from BasEmployee where fCode = ?"),
                         {QStringLiteral("nobody")}),
             QString());
    // Invalid SQL does not throw from GetSqlValue, unlike the readers checked below.
    QCOMPARE(GetSqlValue(QStringLiteral("select no_such_column from no_such_table")), QString());
    QCOMPARE(GetSqlValue(QStringLiteral("select fCode from BasEmployee where fCode = 'Admin'")),
             QStringLiteral("Admin"));
    // Numbers come back as text, and 2.5 reads as "2.5" on every backend in the list.
    QCOMPARE(GetSqlValue(QStringLiteral("select 2.5")), QStringLiteral("2.5"));
    QVERIFY(host.shown.isEmpty());

    // Propagating.
    QVERIFY_THROWS_EXCEPTION(DbError, GetSqlFloat(QStringLiteral("select nope from nowhere")));
    QVERIFY_THROWS_EXCEPTION(DbError, GetSqlBool(QStringLiteral("select nope from nowhere")));
    QVERIFY_THROWS_EXCEPTION(DbError, SqlHasRows(QStringLiteral("select nope from nowhere")));
    QVERIFY_THROWS_EXCEPTION(DbError, ExecSql(QStringLiteral("update nowhere set x = 1")));
    QStringList items{QStringLiteral("stale")};
    // The list is not checked after the throw; the later successful fill shows what a fill does to
    // old contents.
    QVERIFY_THROWS_EXCEPTION(DbError, FillItemsFromSql(items, QStringLiteral("select nope from nowhere")));

    QCOMPARE(GetSqlFloat(QStringLiteral("select 2.25")), 2.25);
    // A query with no row reads as 0.0 rather than failing.
    QCOMPARE(GetSqlFloat(QStringLiteral("select 1 from BasEmployee where 1 = 0")), 0.0);
    QVERIFY(GetSqlBool(QStringLiteral("select fIsUser from BasEmployee where fCode = 'Admin'")));
    // No row reads as false.
    QVERIFY(!GetSqlBool(QStringLiteral("select 1 from BasEmployee where 1 = 0")));
    QVERIFY(
        SqlHasRows(QStringLiteral("select 1 from BasEmployee where fCode = ?"), {QStringLiteral("Admin")}));
    // The bound comparison is case-sensitive here: 'admin' does not find 'Admin'.
    QVERIFY(
        !SqlHasRows(QStringLiteral("select 1 from BasEmployee where fCode = ?"), {QStringLiteral("admin")}));

    // A batch runs whole or not at all.
    ExecSql(QStringLiteral("create table tBatch (fID integer primary key, fName varchar(20));\n"
                           "insert into tBatch values (1, 'a');\ninsert into tBatch values (2, 'b');"));
    QCOMPARE(GetSqlFloat(QStringLiteral("select count(*) from tBatch")), 2.0);
    // Row 3 goes in first, then row 1 clashes with the primary key; the count still being 2
    // afterwards shows that row 3 was rolled back too.
    QVERIFY_THROWS_EXCEPTION(
        DbError, ExecSql(QStringLiteral(
                     "insert into tBatch values (3, 'c');\ninsert into tBatch values (1, 'dup');")));
    QCOMPARE(GetSqlFloat(QStringLiteral("select count(*) from tBatch")), 2.0);

    // items still held "stale", and after the fill it is exactly b then a, so the fill clears the
    // list and then adds rows in query order.
    FillItemsFromSql(items, QStringLiteral("select fName from tBatch order by fID desc"));
    QCOMPARE(items, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    QSqlQuery q = dm().adoERP.exec(QStringLiteral("select fID, fName from tBatch"));
    // Field lookup ignores case: FNAME matches fName.
    QVERIFY(FieldDefExists(QStringLiteral("fName"), q));
    QVERIFY(FieldDefExists(QStringLiteral("FNAME"), q));
    QVERIFY(!FieldDefExists(QStringLiteral("fNotes"), q));
}

void TestCommonFun::oddTextsAreBound()
{
    QFETCH(QString, backend);
    openSeeded(backend);
    ExecSql(QStringLiteral(
        "create table tOdd (fID integer primary key, fCode varchar(100), fName varchar(100))"));
    // Ids run from 1 upward in list order, so the second loop can predict the fID of each text.
    int id = 0;
    for (const QString& text : kOddTexts) {
        ++id;
        ExecSql(QStringLiteral("insert into tOdd (fID, fCode, fName) values (?, ?, ?)"), {id, text, text});
    }
    id = 0;
    for (const QString& text : kOddTexts) {
        ++id;
        QCOMPARE(GetSqlValue(QStringLiteral("select fName from tOdd where fCode = ?"), {text}), text);
        QCOMPARE(GetSqlFloat(QStringLiteral("select fID from tOdd where fName = ?"), {text}), double(id));
        QVERIFY(SqlHasRows(QStringLiteral("select 1 from tOdd where fName = ?"), {text}));
        QVERIFY(GetSqlBool(QStringLiteral("select fID from tOdd where fName = ?"), {text}));
        QStringList items;
        FillItemsFromSql(items, QStringLiteral("select fCode from tOdd where fName = ?"), {text});
        QCOMPARE(items, QStringList{text});
        // The code generator binds the parent code: quotes and LIKE wildcards are plain text.
        QCOMPARE(NextChildCode(QStringLiteral("tOdd"), QStringLiteral("fCode"), text, 2),
                 text + QStringLiteral("01"));
    }
    // One row per text and no more; a text executed as SQL would change this count or the table.
    QCOMPARE(GetSqlFloat(QStringLiteral("select count(*) from tOdd")), double(kOddTexts.size()));

    // Names from code are checked, never trusted.
    QVERIFY_THROWS_EXCEPTION(DbError, NextChildCode(QStringLiteral("tOdd; drop table tOdd"),
                                                    QStringLiteral("fCode"), QStringLiteral("01"), 2));
    // A table name with a trailing clause and a prefix containing parentheses are both refused
    // with DbError before anything reaches the database.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             NextBillID(QStringLiteral("tOdd where 1=1 --"), QStringLiteral("2026")));
    QVERIFY_THROWS_EXCEPTION(DbError, NextBillID(QStringLiteral("tOdd"), QStringLiteral("2026) or (1=1")));
}

void TestCommonFun::costAndLastPrices()
{
    QFETCH(QString, backend);
    openSeeded(backend);
    // Rows go in through db.exec directly, so the setup does not depend on the helpers under test.
    Database& db = dm().adoERP;
    addItems(db);
    // The fixed cost rows use cp 0, and the last-price rows further down use cp 5 to 8.
    auto price = [&](int item, int cp, const char* type, double p) {
        db.exec(
            QStringLiteral("insert into BasItemPrice (fItemID, fCpID, fType, fPrice) values (?, ?, ?, ?)"),
            {item, cp, QString::fromLatin1(type), p});
    };
    auto stock = [&](int item, int store, double qty, double amt) {
        db.exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) "
                               "values (?, ?, 901, '', ?, ?)"),
                {item, store, qty, amt});
    };
    // Item 1: fixed 8, stock 10 for 120 (average 12). Item 2: fixed 7, stock
    // rows summing to 0. Item 3: nothing at all.
    price(1, 0, "CostPriceFixed", 8);
    // Item 1: 4 for 40 plus 6 for 80 gives 10 for 120, an average of 12.
    stock(1, 901, 4, 40);
    stock(1, 902, 6, 80);
    price(2, 0, "CostPriceFixed", 7);
    // Item 2: 5 + (-5) = 0 units for 50 + (-20) = 30, so no average can be taken.
    stock(2, 901, 5, 50);
    stock(2, 902, -5, -20);
    // Item 77: fixed 6, stock rows whose quantities add up to nothing, which
    // doubles leave as a speck instead of 0: no average from that.
    price(77, 0, "CostPriceFixed", 6);
    // Summed in this order, 0.1 + 0.2 - 0.3 in doubles comes to about 5.55e-17, not 0, while the
    // amounts add up to 3.
    stock(77, 901, 0.1, 1);
    stock(77, 902, 0.2, 2);
    // A distinct batch 'B' keeps this a separate stock row, and its amount of 0 leaves the total
    // at 3.
    db.exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) "
                           "values (77, 901, 901, 'B', -0.3, 0)"));

    struct Case {
        int item, mode;
        double expected;
    };
    // Modes as asserted: 0 and 3 give the fixed price; 1 gives the stock average, or 0 when there
    // is none; 2 gives the average but falls back to the fixed price (item 2 gives 7, item 77
    // gives 6); an unknown mode such as 9 gives 0.
    const QList<Case> cases = {{1, 0, 8}, {1, 3, 8}, {1, 1, 12}, {1, 2, 12}, {1, 9, 0},  {2, 1, 0}, {2, 2, 7},
                               {2, 0, 7}, {3, 0, 0}, {3, 1, 0},  {3, 2, 0},  {77, 1, 0}, {77, 2, 6}};
    // qFuzzyCompare cannot compare against 0, so both sides are shifted by 1.
    for (const Case& c : cases)
        QVERIFY2(qFuzzyCompare(1 + GetCostPrice(c.item, c.mode), 1 + c.expected),
                 qPrintable(QStringLiteral("item %1 mode %2").arg(c.item).arg(c.mode)));

    // Last purchase price 0 falls back to the 'Pur' price.
    price(1, 5, "PurLastPrice", 0);
    // Item 1 with cp 5 has a last purchase price of 0, so its Pur price of 5 is returned.
    price(1, 5, "Pur", 5);
    QCOMPARE(GetPurLastPrice(1, 5), 5.0);
    // cp 6 has a nonzero last price of 9.5, which wins over the Pur price of 5.
    price(1, 6, "PurLastPrice", 9.5);
    price(1, 6, "Pur", 5);
    QCOMPARE(GetPurLastPrice(1, 6), 9.5);
    // cp 7 has neither row, so the result is 0.
    QCOMPARE(GetPurLastPrice(1, 7), 0.0);
    price(1, 8, "SalLastPrice", 21);
    QCOMPARE(GetSalLastPrice(1, 8), 21.0);
    // cp 5 holds only purchase rows, so the sales lookup finds nothing and gives 0.
    QCOMPARE(GetSalLastPrice(1, 5), 0.0);

    // Errors give 0.
    dm().close();
    // With the connection closed, each lookup reports 0 instead of throwing.
    QCOMPARE(GetPurLastPrice(1, 5), 0.0);
    QCOMPARE(GetSalLastPrice(1, 8), 0.0);
    QCOMPARE(GetCostPrice(1, 0), 0.0);
    QCOMPARE(GetCostPrice(2, 2), 0.0);
}

void TestCommonFun::storageTextAndRootType()
{
    QFETCH(QString, backend);
    openSeeded(backend);
    Database& db = dm().adoERP;
    addItems(db);
    db.exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) values "
                           "(77, 901, 901, 'B1', 2.5, 10)"));
    // Format as asserted: batch, a dot, store name, a colon, quantity, a space, unit name, then a
    // semicolon.
    QCOMPARE(GetStorageText(77), QStringLiteral("B1.一号'库:2.5 箱;"));
    db.exec(QStringLiteral("delete from InvStorage"));
    db.exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) values "
                           "(77, 901, 901, '', 3, 10)"));
    // An empty batch drops both the batch and its dot.
    QCOMPARE(GetStorageText(77), QStringLiteral("一号'库:3 箱;"));
    // Item 78 has no stock, so the text is empty.
    QCOMPARE(GetStorageText(78), QString());

    // Type tree 1 > 2 > 3; type 9 hangs below a missing parent.
    for (const auto& [id, parent] : QList<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}, {9, 50}})
        db.exec(QStringLiteral("insert into BasItemType (fID, fParentID, fCode, fName) values (?, ?, ?, ?)"),
                {id, parent, QStringLiteral("T%1").arg(id), QStringLiteral("类%1").arg(id)});
    // 3 climbs through 2 to 1, whose parent 0 ends the walk; a root returns itself.
    QCOMPARE(GetRootTypeID(3), qint64(1));
    QCOMPARE(GetRootTypeID(1), qint64(1));
    // The parent 50 of type 9 does not exist, so the walk gives -1, as the unknown id 404 does.
    QCOMPARE(GetRootTypeID(9), qint64(-1));
    QCOMPARE(GetRootTypeID(404), qint64(-1));

    // A failure is written to error.txt and gives what was built.
    QFile::remove(installPath(QStringLiteral("error.txt")));
    dm().close();
    // Nothing was built before the failing select, so the partial result is empty.
    QCOMPARE(GetStorageText(77), QString());
    QFile log(installPath(QStringLiteral("error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The logged line names the failing step.
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("getstorage select")));
}

void TestCommonFun::nextChildCode_data()
{
    test::addBackendColumn();
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("expected");
    // A child is a code two characters longer than the parent that starts with it, and the next
    // code is the highest two-digit suffix plus 1. After 0199 it wraps to 0100; 010355 is a
    // grandchild, so 0103 is the highest child; 01AB has a non-numeric suffix that counts as 0;
    // with an empty parent, 07 is the highest top-level code.
    const QList<std::tuple<const char*, QStringList, QString, QString>> cases = {
        {"no child",
         {QStringLiteral("01"), QStringLiteral("02")},
         QStringLiteral("01"),
         QStringLiteral("0101")},
        {"after 0109",
         {QStringLiteral("01"), QStringLiteral("0101"), QStringLiteral("0109")},
         QStringLiteral("01"),
         QStringLiteral("0110")},
        {"after 0199 wraps",
         {QStringLiteral("01"), QStringLiteral("0199")},
         QStringLiteral("01"),
         QStringLiteral("0100")},
        {"grandchildren do not count",
         {QStringLiteral("0103"), QStringLiteral("010355")},
         QStringLiteral("01"),
         QStringLiteral("0104")},
        {"top level",
         {QStringLiteral("01"), QStringLiteral("07"), QStringLiteral("0799")},
         QString(),
         QStringLiteral("08")},
        {"not a number counts as 0", {QStringLiteral("01AB")}, QStringLiteral("01"), QStringLiteral("0101")},
        {"percent is no wildcard", {QStringLiteral("0X05")}, QStringLiteral("0%"), QStringLiteral("0%01")},
    };
    // Each row name is the backend name, a slash, then the case name.
    for (const QString& b : test::backends())
        for (const auto& [name, codes, parent, expected] : cases)
            QTest::newRow(qPrintable(b + QLatin1Char('/') + QLatin1String(name)))
                << b << codes << parent << expected;
}

void TestCommonFun::nextChildCode()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, codes);
    QFETCH(QString, parent);
    QFETCH(QString, expected);
    openEmpty(backend);
    // Only the one column that NextChildCode reads.
    ExecSql(QStringLiteral("create table tCode (fCode varchar(50))"));
    for (const QString& c : codes)
        ExecSql(QStringLiteral("insert into tCode (fCode) values (?)"), {c});
    // The last argument is the width of each level's suffix, 2 in every case.
    QCOMPARE(NextChildCode(QStringLiteral("tCode"), QStringLiteral("fCode"), parent, 2), expected);
}

void TestCommonFun::nextBillID()
{
    QFETCH(QString, backend);
    openEmpty(backend);
    ExecSql(QStringLiteral("create table tBillMas (fID bigint primary key)"));
    // Ids are the year followed by six digits, year * 1000000 + n, and the first bill of a year
    // gets n = 1.
    const qint64 year = QDate::currentDate().year();
    const QString prefix = QString::number(year);
    QCOMPARE(NextBillID(QStringLiteral("tBillMas"), prefix), year * 1000000 + 1);
    // Bills of other years do not count.
    ExecSql(QStringLiteral("insert into tBillMas values (?)"), {(year - 1) * 1000000 + 500});
    ExecSql(QStringLiteral("insert into tBillMas values (?)"), {(year + 1) * 1000000 + 7});
    QCOMPARE(NextBillID(QStringLiteral("tBillMas"), prefix), year * 1000000 + 1);
    ExecSql(QStringLiteral("insert into tBillMas values (?)"), {year * 1000000 + 41});
    // The highest id this year ends in 41, so the next one ends in 42.
    QCOMPARE(NextBillID(QStringLiteral("tBillMas"), prefix), year * 1000000 + 42);
    // Errors propagate.
    QVERIFY_THROWS_EXCEPTION(DbError, NextBillID(QStringLiteral("tNoSuchTable"), prefix));
}

void TestCommonFun::serverTimeWithoutConnection()
{
    QFETCH(QString, backend);
    openEmpty(backend);
    RecordingDialogHost host;
    int terminated = 0;
    // Counts calls instead of ending the process.
    setTerminateHandler([&] { ++terminated; });
    const QString t = GetServerTime();
    // Expected format is year-month-day, a space, then hours and minutes.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$")).match(t).hasMatch(),
             qPrintable(t));
    QCOMPARE(terminated, 0);
    // Without a connection the program does not end (the connection is
    // opened again in the background, and the open windows stay): no time,
    // no box, a line in error.txt.
    dm().close();
    QCOMPARE(GetServerTime(), QString());
    QCOMPARE(terminated, 0);
    QVERIFY(host.shown.isEmpty());
}

void TestCommonFun::openFormInTab()
{
    // Static, so each registration is made only once per process and outlives this function.
    static FormRegistrar<Dummy> a(QStringLiteral("TfrmSalOrder"));
    static FormRegistrar<Dummy> b(QStringLiteral("TfrmListSalOrder"));
    TfrmMain main;
    // One page exists before any form opens.
    QCOMPARE(main.pageCount(), 1);

    // With "list" as the last argument, the caption gains 列表; gOpenArg records the argument and
    // the page stores the form name in its "formName" property.
    QWidget* list = OpenFormInTab(QStringLiteral("frmSalOrder"), QStringLiteral("销售订单"),
                                  QStringLiteral("0301"), QStringLiteral("list"));
    QCOMPARE(main.pageCount(), 2);
    QCOMPARE(main.pageCaption(1), QStringLiteral("销售订单列表"));
    QCOMPARE(main.currentPage(), list->parentWidget());
    QCOMPARE(session().gOpenArg, QStringLiteral("0301"));
    QCOMPARE(list->parentWidget()->property("formName").toString(), QStringLiteral("frmSalOrder"));

    // Same caption: same page, a second instance on top of the first.
    QWidget* editor =
        OpenFormInTab(QStringLiteral("frmSalOrder"), QStringLiteral("销售订单"), QStringLiteral("New"));
    QWidget* editor2 =
        OpenFormInTab(QStringLiteral("frmSalOrder"), QStringLiteral("销售订单"), QStringLiteral("SO1"));
    // Three pages: the first one, the list page, and one page shared by both editors; gOpenArg
    // holds the latest argument.
    QCOMPARE(main.pageCount(), 3);
    QCOMPARE(editor->parentWidget(), editor2->parentWidget());
    QVERIFY(editor != editor2);
    QCOMPARE(session().gOpenArg, QStringLiteral("SO1"));
    // Direct children only, so widgets nested inside each Dummy are not counted; the later
    // instance is the last child.
    const auto onPage = editor->parentWidget()->findChildren<Dummy*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(onPage.size(), 2);
    QCOMPARE(onPage.last(), editor2);

    // ActivateTab finds the page by caption, case-sensitively.
    QCOMPARE(ActivateTab(QStringLiteral("销售订单列表")), list->parentWidget());
    // Activating a page opens nothing new.
    QCOMPARE(main.pageCount(), 3);

    // Class lookup ignores case; an unknown class names itself.
    QVERIFY(isFormClassRegistered(QStringLiteral("tfrmsalorder")));
    try {
        // The form name gets a T prefix for the class lookup, and the error message shows that
        // class name.
        OpenFormInTab(QStringLiteral("frmNoSuch"), QStringLiteral("无"), {});
        QFAIL("no error");
    } catch (const FormClassNotFound& e) {
        QCOMPARE(e.message(), QStringLiteral("找不到窗体类 TfrmNoSuch"));
    }
    QCOMPARE(main.pageCount(), 3); // no empty page left behind
    // The navigation tells the user instead.
    RecordingDialogHost host;
    // openFunction reports the unknown form class with false and exactly one dialog, here with a
    // trailing space in the form name.
    QVERIFY(!main.openFunction(
        NavFunction{1, QStringLiteral("9901"), QStringLiteral("未知"), QStringLiteral("frmNoSuch ")}));
    QCOMPARE(host.shown.size(), 1);
    QCOMPARE(host.lastMessage(), QStringLiteral("该功能尚未提供：未知"));
}

namespace {
// Ends its own modal loop with result 7 one event-loop turn after being shown, so ShowModalFormOf
// returns without user input.
class DummyDialog : public QDialog {
public:
    explicit DummyDialog(QWidget* parent) : QDialog(parent) {}
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        // The zero timer lets exec finish showing the dialog and enter its loop before done(7)
        // ends it.
        QTimer::singleShot(0, this, [this] { done(7); });
    }
};
} // namespace

void TestCommonFun::showFormOf()
{
    static FormRegistrar<DummyDialog> d(QStringLiteral("TfrmDummyDialog"));
    static FormRegistrar<Dummy> w(QStringLiteral("TfrmDummyWindow"));
    // The helper returns the dialog's exec result, 7.
    QCOMPARE(ShowModalFormOf(QStringLiteral("TfrmDummyDialog")), 7);
    // Lookup ignores case, and the result is a visible top-level window.
    QPointer<QWidget> form = ShowFormOf(QStringLiteral("tfrmdummywindow"));
    QVERIFY(form && form->isVisible() && form->isWindow());
    form->close(); // frees itself
    // QPointer becomes null once the widget is deleted; QTRY_VERIFY spins the event loop so a
    // deferred delete can run.
    QTRY_VERIFY(form.isNull());
    QVERIFY_THROWS_EXCEPTION(FormClassNotFound, ShowModalFormOf(QStringLiteral("TfrmMissing")));
}

void TestCommonFun::messageDialogs()
{
    RecordingDialogHost host;
    // Answers are used in request order: the first question gets No, the second gets Yes.
    host.answers = {DlgButton::No, DlgButton::Yes};
    QVERIFY(!AskYesNo(QStringLiteral("删除吗?")));
    QVERIFY(AskYesNo(QStringLiteral("删除吗?")));
    ShowTip(QStringLiteral("供应商名称不能为空"));
    QCOMPARE(host.shown.size(), 3);
    const DialogRequest& ask = host.shown.at(0);
    QCOMPARE(ask.caption, QStringLiteral("提示"));
    QCOMPARE(ask.kind, DlgKind::Confirmation);
    QCOMPARE(ask.buttons, (QList<DlgButton>{DlgButton::Yes, DlgButton::No}));
    // defaultButton is a 1-based position in buttons: 1 is Yes here, and 2 in the later call is
    // No.
    QCOMPARE(ask.defaultButton, 1);
    const DialogRequest& tip = host.shown.at(2);
    QCOMPARE(tip.caption, QStringLiteral("提示"));
    QCOMPARE(tip.kind, DlgKind::Warning);
    QCOMPARE(tip.buttons, QList<DlgButton>{DlgButton::Ok});
    QCOMPARE(tip.message, QStringLiteral("供应商名称不能为空"));

    // The answer queue is empty by now, so the recording host returns the default button.
    QCOMPARE(MessageDlgCn(QStringLiteral("继续?"), QStringLiteral("确认"), DlgKind::Confirmation, 2,
                          {DlgButton::Yes, DlgButton::No}),
             DlgButton::No); // the default answer of the recording host is the default button
    QCOMPARE(host.shown.last().defaultButton, 2);
}

void TestCommonFun::defaultButtonHasFocus()
{
    // The real dialog: button 2 of Yes/No gets the focus and the Chinese caption.
    QString focused;
    // Fires while the modal loop of MessageDlgCn is running; records the focused button and the
    // default button, then clicks the default to close the box.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (auto* b = qobject_cast<QPushButton*>(box->focusWidget()))
            focused = b->text();
        if (box->defaultButton())
            focused += QLatin1Char('|') + box->defaultButton()->text();
        // Clicking the default ends exec, so MessageDlgCn returns that button.
        box->defaultButton()->click();
    });
    const DlgButton r = MessageDlgCn(QStringLiteral("继续?"), QStringLiteral("确认"), DlgKind::Confirmation,
                                     2, {DlgButton::Yes, DlgButton::No});
    QCOMPARE(r, DlgButton::No);
    // The check looks only at the part after the separator, which is the text of the No button
    // that the box used as its default.
    QVERIFY2(focused.endsWith(QStringLiteral("|否(&N)")), qPrintable(focused));
}

void TestCommonFun::writeLog()
{
    const QString path = installPath(QStringLiteral("error.txt"));
    QFile::remove(path);
    WriteLog(QStringLiteral("第一行 O'Brien"));
    WriteLog(QStringLiteral("second"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Empty parts are skipped, so a trailing newline does not count as a line.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Each line starts with a minute-precision timestamp and a space, followed by the message.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2} "));
    QVERIFY(stamp.match(lines.at(0)).hasMatch());
    QVERIFY(lines.at(0).endsWith(QStringLiteral(" 第一行 O'Brien")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" second")));
    // A path that cannot be opened raises nothing.
    WriteLog(QStringLiteral("x"), QStringLiteral("no/such/dir/e.txt")); // swallowed
    // The test expects false from this call.
    QVERIFY(!NotifyDbLauncher(2));
}

void TestCommonFun::textUtilities()
{
    // A 7-character code loses its first three characters; the 2-character and empty inputs come
    // back unchanged.
    QCOMPARE(BatchBarCode(QStringLiteral("2401234")), QStringLiteral("1234"));
    QCOMPARE(BatchBarCode(QStringLiteral("ab")), QStringLiteral("ab"));
    QCOMPARE(BatchBarCode(QString()), QString());
    QCOMPARE(RepeatString(QStringLiteral("0"), 3), QStringLiteral("000"));
    QCOMPARE(RepeatString(QStringLiteral("ab"), 2), QStringLiteral("abab"));
    QCOMPARE(RepeatString(QStringLiteral("0"), 0), QString());
    // Zero and negative counts both give an empty string.
    QCOMPARE(RepeatString(QStringLiteral("0"), -2), QString());
    QCOMPARE(ReplaceFirst(QStringLiteral("a-b-c"), QStringLiteral("-"), QStringLiteral("+")),
             QStringLiteral("a+b-c"));
    QCOMPARE(ReplaceFirst(QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("y")),
             QStringLiteral("abc"));
    // Matching is case-sensitive, so "Abc" is skipped and the second "abc" is replaced.
    QCOMPARE(ReplaceFirst(QStringLiteral("Abc abc"), QStringLiteral("abc"), QStringLiteral("X")),
             QStringLiteral("Abc X"));
    QVERIFY(!GetComputerNameText().isEmpty());
    // The system directory always carries a trailing slash.
    QVERIFY(GetSystemDir().endsWith(QLatin1Char('/')));
}

void TestCommonFun::dateUtilities_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("days");
    // Rows cover the leap rules: divisible by 4 is leap, except centuries, which are leap only
    // when divisible by 400 (1900 is not, 2000 is).
    QTest::newRow("leap february") << QDate(2024, 2, 10) << 29;
    QTest::newRow("february") << QDate(2023, 2, 28) << 28;
    QTest::newRow("century not leap") << QDate(1900, 2, 1) << 28;
    QTest::newRow("400 leap") << QDate(2000, 2, 29) << 29;
    QTest::newRow("april") << QDate(2026, 4, 30) << 30;
    QTest::newRow("december") << QDate(2026, 12, 31) << 31;
}

void TestCommonFun::dateUtilities()
{
    QFETCH(QDate, date);
    QFETCH(int, days);
    QCOMPARE(DaysOfMonth(date.year(), date.month()), days);
    // First and last day keep the year and month of the input date.
    QCOMPARE(MonthFirstDay(date), QDate(date.year(), date.month(), 1));
    QCOMPARE(MonthLastDay(date), QDate(date.year(), date.month(), days));
}

QTEST_MAIN(TestCommonFun)
#include "tst_commonfun.moc"

// Another client commits between every read and write of this one. No helper
// may leave a read open behind it: on SQLite a stale read snapshot keeps the
// connection from ever taking the write lock again ("database is locked").
void TestCommonFun::secondClientCommitsBetweenCalls()
{
    QFETCH(QString, backend);
    openSeeded(backend);
    Database& db = dm().adoERP;
    addItems(db);
    db.exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty, fAmt) values "
                           "(1, 901, 901, 'B1', 4, 40), (1, 902, 901, '', 6, 66)"));
    db.exec(
        QStringLiteral("insert into BasItemPrice (fItemID, fCpID, fType, fPrice) values "
                       "(1, 0, 'CostPriceFixed', 9), (1, 5, 'PurLastPrice', 8), (1, 5, 'SalLastPrice', 7)"));
    db.exec(QStringLiteral("insert into BasItemType (fID, fParentID, fCode, fName) values "
                           "(1, 0, '01', 'a'), (2, 1, '0101', 'b')"));
    // The message rows below name this user as both sender and receiver.
    session().gUserID = 1;
    for (int i = 0; i < 3; ++i)
        db.exec(QStringLiteral("insert into admMessage (fSenderID, fReceiverID, fType, fRead, fForm) values "
                               "(1, 1, 'Receive', '1', 'frmX')"));
    // Created through the shared connection; both clients write to it, so each client's commits
    // land on the other's table.
    ExecSql(QStringLiteral("create table tTwo (fID integer primary key, fWho varchar(10), fN integer)"));

    // A second connection to the same scratch database.
    std::unique_ptr<Database> other = m_scratch->connect();
    int otherWrites = 0;
    int ownWrites = 0;
    // Each entry pairs a helper name with a call that checks the helper's result.
    const QList<std::pair<const char*, std::function<void()>>> helpers = {
        {"GetSqlValue",
         [] {
             QCOMPARE(GetSqlValue(QStringLiteral("select fCode from BasItem order by fID")),
                      QStringLiteral("I1"));
         }},
        {"GetSqlFloat",
         [] { QCOMPARE(GetSqlFloat(QStringLiteral("select fID from BasItem order by fID")), 1.0); }},
        {"GetSqlBool", [] { QVERIFY(GetSqlBool(QStringLiteral("select fID from BasItem order by fID"))); }},
        {"SqlHasRows", [] { QVERIFY(SqlHasRows(QStringLiteral("select fID from BasItem"))); }},
        {"FillItemsFromSql",
         [] {
             QStringList items;
             FillItemsFromSql(items, QStringLiteral("select fCode from BasItem order by fID"));
             QCOMPARE(items.size(), 4);
         }},
        {"GetStorageText", [] { QVERIFY(!GetStorageText(1).isEmpty()); }},
        {"GetCostPrice",
         [] {
             QCOMPARE(GetCostPrice(1, 0), 9.0);
             // Stock of 4 for 40 plus 6 for 66 gives 106 / 10 = 10.6 for both average modes.
             QCOMPARE(GetCostPrice(1, 1), 10.6);
             QCOMPARE(GetCostPrice(1, 2), 10.6);
         }},
        {"GetPurLastPrice", [] { QCOMPARE(GetPurLastPrice(1, 5), 8.0); }},
        {"GetSalLastPrice", [] { QCOMPARE(GetSalLastPrice(1, 5), 7.0); }},
        {"GetRootTypeID", [] { QCOMPARE(GetRootTypeID(2), qint64(1)); }},
        {"GetServerTime", [] { QVERIFY(!GetServerTime().isEmpty()); }},
        {"NextChildCode",
         [] {
             QCOMPARE(NextChildCode(QStringLiteral("BasItemType"), QStringLiteral("fCode"),
                                    QStringLiteral("01"), 2),
                      QStringLiteral("0102"));
         }},
        {"NextBillID", [] { QVERIFY(NextBillID(QStringLiteral("tTwo"), QStringLiteral("0")) > 1000); }},
        {"watchdog", [] { watchdogRound(); }},
    };
    RecordingDialogHost host;
    for (const auto& [name, call] : helpers) {
        // Two rounds per helper, so a read left open by the first call would show up in the
        // second.
        for (int round = 0; round < 2; ++round) {
            // An autocommit write by the other client just before each call.
            other->exec(QStringLiteral("insert into tTwo (fID, fWho, fN) values (?, 'other', 0)"),
                        {1000 + ++otherWrites});
            call();
            // A failed QCOMPARE inside the lambda returns only from the lambda; this check stops
            // the test and names the helper.
            if (QTest::currentTestFailed())
                QFAIL(name);
            // The other client commits a transaction right after the call.
            other->transact([&] {
                other->exec(QStringLiteral("insert into tTwo (fID, fWho, fN) values (?, 'other', 0)"),
                            {1000 + ++otherWrites});
            });
            // A write in a transaction of its own, then a bound statement and a batch.
            try {
                db.transact([&] {
                    db.exec(QStringLiteral("insert into tTwo (fID, fWho, fN) values (?, 'own', 1)"),
                            {++ownWrites});
                });
                other->exec(QStringLiteral("update tTwo set fN = fN + 1 where fWho = 'other'"));
                ExecSql(QStringLiteral("insert into tTwo (fID, fWho, fN) values (?, 'own', 2)"),
                        {++ownWrites});
                other->exec(QStringLiteral("update tTwo set fN = fN + 1 where fWho = 'other'"));
                // The id is formatted into the text rather than bound, so the unbound path of
                // ExecSql is exercised as well.
                ExecSql(QStringLiteral("insert into tTwo (fID, fWho, fN) values (%1, 'own', 3)")
                            .arg(++ownWrites));
            } catch (const DbError& e) {
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), e.message())));
            }
        }
    }
    // Counted through the other connection, so every write of this connection must have been
    // committed.
    QCOMPARE(other->scalar(QStringLiteral("select count(*) from tTwo where fWho = 'own'")).toInt(),
             ownWrites);
    QCOMPARE(other->scalar(QStringLiteral("select count(*) from tTwo where fWho = 'other'")).toInt(),
             otherWrites);
    // No helper raised a dialog along the way.
    QVERIFY(host.shown.isEmpty());
    // Releases the second connection before cleanup drops the scratch database.
    other.reset();
}
