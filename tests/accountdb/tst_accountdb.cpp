/*
 * Tests the account database module once for each backend row the test support adds: initializing
 * an empty database, refusing or forcing over a non-empty one, the seeded rows, the demo data,
 * upgrading a version 1 schema (also from four threads at once), refusing foreign or newer
 * databases, and the keys, unique codes and views the schema defines. Each slot reads its backend
 * from its data function and opens a fresh test::ScratchDb for it. Results are checked with plain
 * SQL through count and fingerprint. fingerprint folds the sorted table list, the column names and
 * the row counts into one string, so an upgrade that changes nothing leaves it equal.
 */
#include "accountdb/AccountDb.h"
#include "accountdb/Password.h"
#include "accountdb/Schema.h"
#include "tests/support/TestDb.h"

#include <QSqlRecord>
#include <QThread>
#include <QtTest>

using namespace sp;

// Every slot except concurrentUpgrade has an inline data function that only adds the shared
// backend column and rows, which is what lets QFETCH(QString, backend) work in each slot.
// concurrentUpgrade_data also adds a versionTable column.
class TestAccountDb : public QObject {
    Q_OBJECT
private slots:
    void initThenUpgradeIsNoop_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void initThenUpgradeIsNoop();
    void refusesNonEmptyWithoutForce_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void refusesNonEmptyWithoutForce();
    void seedRows_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void seedRows();
    void demoData_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void demoData();
    void olderSchemaUpgraded_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void olderSchemaUpgraded();
    void concurrentUpgrade_data();
    void concurrentUpgrade();
    void newerSchemaRefused_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void newerSchemaRefused();
    void databaseRefusesDeletingRowsInUse_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void databaseRefusesDeletingRowsInUse();
    void codesUniqueAmongLiveRows_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void codesUniqueAmongLiveRows();
    void viewsAnswer_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void viewsAnswer();
};

namespace {

// Returns the first value of the query as an int through Database::scalar. It serves both for
// count(*) queries and for reading one integer column, such as x from Foreign1 or fDeptID of an
// employee. A null result reads as 0.
int count(Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toInt();
}

// Everything an upgrade could change, in a comparable form.
QString fingerprint(Database& db)
{
    // The table names are sorted so the order tableNames() reports cannot change the result.
    // Column names are lowercased so the same columns compare equal however the driver reports
    // their case. Each table gives one line such as "basdept(fid,fcode,...)3" for three rows, so
    // an added column, a reordered column, or an added or lost row changes the string.
    QStringList out;
    QStringList tables = db.tableNames();
    tables.sort();
    for (const QString& t : tables) {
        const QSqlRecord rec = db.qdb().record(t);
        QStringList cols;
        for (int i = 0; i < rec.count(); ++i)
            cols << rec.fieldName(i).toLower();
        // The table name comes from tableNames(), so it is put straight into the SQL text rather
        // than passed as a parameter.
        out << t + QLatin1Char('(') + cols.join(',') + QLatin1Char(')') +
                   QString::number(count(db, QStringLiteral("select count(*) from %1").arg(t)));
    }
    return out.join('\n');
}

} // namespace

// A fresh scratch database must read as empty with stored version 0. After initialize without demo
// data it must be non-empty, at the current schema version, and have every schema table. Names are
// compared lowercased because tableNames() reports them that way.
void TestAccountDb::initThenUpgradeIsNoop()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    QVERIFY(accountdb::isEmpty(*db));
    QCOMPARE(accountdb::storedVersion(*db), 0);
    accountdb::initialize(*db, false);
    QVERIFY(!accountdb::isEmpty(*db));
    QCOMPARE(accountdb::storedVersion(*db), accountdb::schemaVersion());
    for (const auto& t : accountdb::schema::tables())
        QVERIFY2(db->tableNames().contains(t.name.toLower()), qPrintable(t.name));
    // Taken right after initialize: an upgrade of a current database must leave tables, columns
    // and row counts exactly as they were.
    const QString before = fingerprint(*db);
    accountdb::upgrade(*db);
    QCOMPARE(fingerprint(*db), before);
    // A fresh connection (as every client start does) upgrades nothing either.
    auto second = scratch.connect();
    accountdb::upgrade(*second);
    QCOMPARE(fingerprint(*second), before);
}

// A database holding any table is refused without force. The refusal must leave that table and its
// row in place and must not write a version.
void TestAccountDb::refusesNonEmptyWithoutForce()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    // Not an account database at all: somebody else's table.
    db->exec(QStringLiteral("create table Foreign1 (x integer)"));
    db->exec(QStringLiteral("insert into Foreign1 (x) values (7)"));
    // initialize(db, false) must throw a DbError of kind Refused with that exact message. Reaching
    // QFAIL means it went ahead.
    try {
        accountdb::initialize(*db, false);
        QFAIL("initialize touched a non-empty database");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Refused);
        QCOMPARE(e.message(), QStringLiteral("数据库不是空的"));
    }
    // The query returns the single row's x, so 7 proves the foreign row survived untouched.
    QCOMPARE(count(*db, QStringLiteral("select x from Foreign1")), 7);
    QCOMPARE(accountdb::storedVersion(*db), 1); // tables without a version: the oldest

    // With force the database is rebuilt from nothing, also over an account
    // database with data and foreign keys.
    accountdb::initialize(*db, false, true);
    QVERIFY(!db->tableNames().contains(QStringLiteral("foreign1")));
    // Department 50 is added and every employee is pointed at it, so the second forced initialize
    // must get rid of rows that other rows reference. Afterwards no department is left and only
    // the seeded Admin employee remains.
    db->exec(QStringLiteral("insert into BasDept (fID, fCode, fName) values (50, '50', 'x')"));
    db->exec(QStringLiteral("update BasEmployee set fDeptID = 50"));
    accountdb::initialize(*db, false, true);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from BasDept")), 0);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from BasEmployee")), 1);
    QCOMPARE(accountdb::storedVersion(*db), accountdb::schemaVersion());
}

// Checks what initialize seeds without demo data: the Admin user, the navigation registry, one
// bill type per bill, the parameters and the column dictionary.
void TestAccountDb::seedRows()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);

    // There must be exactly one Admin. Its password is stored as a hash that verifies the empty
    // password, and fIsUser and fStatus are both 1.
    const QList<QVariantList> admin = db->rows(
        QStringLiteral("select fID, fPassword, fIsUser, fStatus from BasEmployee where fCode = 'Admin'"));
    QCOMPARE(admin.size(), 1);
    QVERIFY(isPasswordHash(admin.first().at(1).toString()));
    QVERIFY(verifyPassword(QString(), admin.first().at(1).toString()));
    QCOMPARE(admin.first().at(2).toInt(), 1);
    QCOMPARE(admin.first().at(3).toInt(), 1);

    // One navigation entry per window that can be opened, each in a group and
    // with its own caption (tabs are found by caption).
    const QStringList editors = {QStringLiteral("frmBasAreaC"),
                                 QStringLiteral("frmBasCType"),
                                 QStringLiteral("frmBasItemType"),
                                 QStringLiteral("frmBasStore"),
                                 QStringLiteral("frmBasUnit"),
                                 QStringLiteral("frmBasItem"),
                                 QStringLiteral("frmBasCustomer"),
                                 QStringLiteral("frmBasAreaP"),
                                 QStringLiteral("frmBasPType"),
                                 QStringLiteral("frmBasProvider"),
                                 QStringLiteral("frmSysChangePassword"),
                                 QStringLiteral("frmBasDept"),
                                 QStringLiteral("frmBasEmployee"),
                                 QStringLiteral("frmInvItemtake"),
                                 QStringLiteral("frmPurOrder"),
                                 QStringLiteral("frmSalOrderout"),
                                 QStringLiteral("frmSalContract"),
                                 QStringLiteral("frmPurOrderin"),
                                 QStringLiteral("frmInvTransfer"),
                                 QStringLiteral("frmBasUserRight"),
                                 QStringLiteral("frmInvStockin"),
                                 QStringLiteral("frmInvCheck"),
                                 QStringLiteral("frmSysCompanyInfo"),
                                 QStringLiteral("frmSysBillType"),
                                 QStringLiteral("frmBasAccountFee"),
                                 QStringLiteral("frmInvStockout"),
                                 QStringLiteral("frmSalOrder"),
                                 QStringLiteral("frmBasAccount"),
                                 QStringLiteral("frmInvItemback"),
                                 QStringLiteral("frmCasRevenue"),
                                 QStringLiteral("frmCasReceipt"),
                                 QStringLiteral("frmCasPayment"),
                                 QStringLiteral("frmCasExpense"),
                                 QStringLiteral("frmSalArm"),
                                 QStringLiteral("frmPurApm"),
                                 QStringLiteral("frmPurPlan"),
                                 QStringLiteral("frmQuaPurin"),
                                 QStringLiteral("frmSysOnlineUser"),
                                 QStringLiteral("frmPurContract"),
                                 QStringLiteral("frmBasAccounts"),
                                 QStringLiteral("frmBasTransit"),
                                 QStringLiteral("frmBasDictions"),
                                 QStringLiteral("frmSpePost"),
                                 QStringLiteral("frmInvAssemble"),
                                 QStringLiteral("frmReportCenter")};
    // For each form the join must find exactly one enabled function inside an enabled module, and
    // its caption must not be blank.
    for (const QString& form : editors) {
        const QList<QVariantList> f =
            db->rows(QStringLiteral(
                         "select f.fName, m.fName from admFunction f join AdmModule m on m.fID = f.fModuleID "
                         "where f.fForm = ? and f.fEnable = 1 and m.fEnable = 1"),
                     {form});
        QVERIFY2(f.size() == 1, qPrintable(form));
        QVERIFY2(!f.first().at(0).toString().trimmed().isEmpty(), qPrintable(form));
    }
    // No frmList forms are registered, and no caption appears twice. The second query groups by
    // fName and counts groups with more than one row.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from admFunction where fForm like 'frmList%'")), 0);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from (select fName from admFunction group by fName "
                                       "having count(*) > 1) d")),
             0);
    QCOMPARE(
        db->scalar(QStringLiteral("select fName from admFunction where fForm = 'frmPurOrder'")).toString(),
        QStringLiteral("采购订单"));

    // Every bill kind has its bill type with a number prefix and length.
    for (const auto& t : accountdb::schema::tables()) {
        // A table ending in "Mas" is a bill header, except BasDictMas and SpeTechMas. chopped(3)
        // strips the suffix, so PurOrderMas gives PurOrder. That bill must have exactly one bill
        // type for form frmPurOrder, with a non-empty prefix, a number length of 4 and detail
        // table PurOrderDet.
        if (!t.name.endsWith(QLatin1String("Mas")) || t.name == QLatin1String("BasDictMas") ||
            t.name == QLatin1String("SpeTechMas"))
            continue;
        const QString bill = t.name.chopped(3);
        const QList<QVariantList> bt =
            db->rows(QStringLiteral("select fCode, fLength, fTableDetail from admBillType where fForm = ?"),
                     {QString("frm" + bill)});
        QVERIFY2(bt.size() == 1, qPrintable(bill));
        QVERIFY(!bt.first().at(0).toString().isEmpty());
        QCOMPARE(bt.first().at(1).toInt(), 4);
        QCOMPARE(bt.first().at(2).toString(), QString(bill + "Det"));
    }

    // Each of these parameters must have a row with a non-empty value. IsLog in particular is
    // seeded as "否".
    const QStringList params = {
        QStringLiteral("IsLog"),      QStringLiteral("ListDays"),      QStringLiteral("BatchNo"),
        QStringLiteral("Precision"),  QStringLiteral("CostPriceType"), QStringLiteral("PrintChecked"),
        QStringLiteral("IsDiscount"), QStringLiteral("MultiUnits"),    QStringLiteral("Negative")};
    for (const QString& p : params)
        QVERIFY2(db->hasRows(QStringLiteral("select 1 from admParam where fCode = ? and fValue <> ''"), {p}),
                 qPrintable(p));
    QCOMPARE(db->scalar(QStringLiteral("select fValue from admParam where fCode = 'IsLog'")).toString(),
             QStringLiteral("否"));
    // The column dictionary of the bill-type window lists the line columns.
    QCOMPARE(db->scalar(QStringLiteral(
                            "select fTitle from AdmTable where fTable = 'PurOrderDet' and fField = 'fQty'"))
                 .toString(),
             QStringLiteral("数量"));
    // The dictionary rows reached through frmInvStockin's bill type must be the same rows as those
    // of InvStockinDet, and there must be more than ten of them.
    QCOMPARE(count(*db, QStringLiteral(
                            "select count(*) from AdmTable a join admBillType b on b.fTableDetail = a.fTable "
                            "where b.fForm = 'frmInvStockin'")),
             count(*db, QStringLiteral("select count(*) from AdmTable where fTable = 'InvStockinDet'")));
    QVERIFY(count(*db, QStringLiteral("select count(*) from AdmTable where fTable = 'InvStockinDet'")) > 10);
    // No demo data without asking for it.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from BasItem")), 0);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from admCompany")), 0);
}

// With demo data, at least 200 live items are required. Rows flagged 'X' count as removed, as
// codesUniqueAmongLiveRows shows. There must also be at least ten customers and ten providers
// through their views, two stores and exactly one company row.
void TestAccountDb::demoData()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, true);
    QVERIFY(count(*db, QStringLiteral("select count(*) from BasItem where fFlag <> 'X'")) >= 200);
    QVERIFY(count(*db, QStringLiteral("select count(*) from vBasCustomer")) >= 10);
    QVERIFY(count(*db, QStringLiteral("select count(*) from vBasProvider")) >= 10);
    QVERIFY(count(*db, QStringLiteral("select count(*) from BasStore")) >= 2);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from admCompany")), 1);
    // Every demo user can sign in with an empty password and has rights.
    const QList<QVariantList> users =
        db->rows(QStringLiteral("select fID, fCode, fPassword from BasEmployee where fIsUser = 1 and fStatus "
                                "= 1 and fCode <> 'Admin'"));
    // At least three active users besides Admin. Each must verify the empty password and hold at
    // least one right with fRun = 1.
    QVERIFY(users.size() >= 3);
    for (const QVariantList& u : users) {
        QVERIFY2(verifyPassword(QString(), u.at(2).toString()), qPrintable(u.at(1).toString()));
        QVERIFY(count(*db, QStringLiteral("select count(*) from admUserRight where fUserID = ? and fRun = 1"),
                      {u.at(0)}) > 0);
    }
    // The rights name existing functions, so the navigation shows them.
    QCOMPARE(count(*db, QStringLiteral(
                            "select count(*) from admUserRight r where not exists "
                            "(select 1 from admFunction f where f.fCode = r.fCode and f.fForm = r.fForm)")),
             0);
    // Items point at existing types, units and stores (the keys hold that),
    // and the demo is repeatable: a second database gets the same codes.
    test::ScratchDb other(backend);
    // A second scratch database initialized the same way must produce identical item codes and
    // names in fID order, so the demo data does not vary between runs.
    auto db2 = other.connect();
    accountdb::initialize(*db2, true);
    QCOMPARE(db2->rows(QStringLiteral("select fCode, fName from BasItem order by fID")),
             db->rows(QStringLiteral("select fCode, fName from BasItem order by fID")));
}

namespace {
// A version 1 database: the employee table still without the columns added
// later, the password in clear text, most tables missing.
void createVersion1(Database& db, bool versionTable)
{
    // versionTable chooses whether admSchemaVersion exists holding 1. Without it, storedVersion
    // still reads 1 for a database that has tables (see refusesNonEmptyWithoutForce). Admin's
    // password is the clear text 'abc' and employee 2 has an empty one.
    if (versionTable)
        db.execScript(QStringLiteral("create table admSchemaVersion (fVersion integer not null);\n"
                                     "insert into admSchemaVersion (fVersion) values (1);\n"));
    db.execScript(QStringLiteral(
        "create table BasDept (fID integer not null primary key, fParentID integer not null default 0, "
        "fParentCode varchar(50) not null default '', fCode varchar(50) not null default '', "
        "fName varchar(50) not null default '', fFlag varchar(1) not null default '');\n"
        "create table BasEmployee (fID integer not null primary key, fCode varchar(50) not null default '', "
        "fName varchar(50) not null default '', fDeptID integer, fPassword varchar(200) not null default '', "
        "fStatus smallint not null default 1, fIsUser smallint not null default 1, "
        "fFlag varchar(1) not null default '');\n"
        "insert into BasDept (fID, fCode, fName) values (1, '01', '总经办');\n"
        "insert into BasEmployee (fID, fCode, fName, fDeptID, fPassword) values (1, 'Admin', '管理员', 1, "
        "'abc');\n"
        "insert into BasEmployee (fID, fCode, fName, fDeptID, fPassword) values (2, '001', '张三', 1, "
        "'');\n"));
}
} // namespace

// Upgrades the hand-built version 1 database to the current schema. Rows, added columns, hashed
// passwords, the registry and the views are checked, and then a second upgrade must be a no-op.
void TestAccountDb::olderSchemaUpgraded()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    createVersion1(*db, true);
    QCOMPARE(accountdb::storedVersion(*db), 1);

    accountdb::upgrade(*db);

    QCOMPARE(accountdb::storedVersion(*db), accountdb::schemaVersion());
    const QSqlRecord rec =
        db->qdb().record(db->isPostgres() ? QStringLiteral("basemployee") : QStringLiteral("BasEmployee"));
    // These columns are absent from createVersion1's BasEmployee, so finding them proves the
    // upgrade added them.
    for (const char* col : {"fViewOthersBill", "fParentID", "fIsManager", "fViewCstPrice"})
        QVERIFY2(rec.indexOf(QLatin1String(col)) >= 0, col);
    for (const auto& t : accountdb::schema::tables())
        QVERIFY2(db->tableNames().contains(t.name.toLower()), qPrintable(t.name));
    // Rows kept; the added columns carry their defaults; the clear-text
    // passwords are now hashes of the same (case-insensitive) passwords.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from BasEmployee")), 2);
    QCOMPARE(db->scalar(QStringLiteral("select fName from BasEmployee where fCode = 'Admin'")).toString(),
             QStringLiteral("管理员"));
    const QString admin =
        db->scalar(QStringLiteral("select fPassword from BasEmployee where fCode = 'Admin'")).toString();
    QVERIFY(isPasswordHash(admin));
    // The clear-text 'abc' became a hash that accepts "ABC" but not "abd". So matching ignores
    // case but still needs the same letters.
    QVERIFY(verifyPassword(QStringLiteral("ABC"), admin));
    QVERIFY(!verifyPassword(QStringLiteral("abd"), admin));
    QVERIFY(verifyPassword(
        QString(), db->scalar(QStringLiteral("select fPassword from BasEmployee where fID = 2")).toString()));
    // count reads the single value here: employee 2 existed before the column was added and must
    // hold its default 0.
    QCOMPARE(count(*db, QStringLiteral("select fViewOthersBill from BasEmployee where fID = 2")), 0);
    // The registry is filled in and the views work.
    QVERIFY(count(*db, QStringLiteral("select count(*) from admFunction")) > 40);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from vSpeIO")), 0);
    // A second upgrade finds nothing to do.
    const QString after = fingerprint(*db);
    accountdb::upgrade(*db);
    QCOMPARE(fingerprint(*db), after);
}

// Each backend gets two rows, named for example backend + "/with version table", so both ways
// storedVersion finds version 1 are raced.
void TestAccountDb::concurrentUpgrade_data()
{
    test::addBackendColumn();
    QTest::addColumn<bool>("versionTable");
    for (const QString& b : test::backends()) {
        QTest::newRow(qPrintable(b + "/with version table")) << b << true;
        QTest::newRow(qPrintable(b + "/without version table")) << b << false;
    }
}

// Four threads each open their own Database on the scratch URI and upgrade the same version 1
// database at once. Only DbError is caught, and its message is collected under the mutex.
void TestAccountDb::concurrentUpgrade()
{
    QFETCH(QString, backend);
    QFETCH(bool, versionTable);
    test::ScratchDb scratch(backend);
    {
        // Kept in its own block so this setup connection's lifetime ends before the threads start.
        auto db = scratch.connect();
        createVersion1(*db, versionTable);
    }
    // Four clients start at once on the old database, each upgrading on connect.
    QStringList errors;
    QMutex lock;
    QList<QThread*> threads;
    for (int i = 0; i < 4; ++i)
        threads << QThread::create([&] {
            try {
                Database db;
                db.open(scratch.uri());
                accountdb::upgrade(db);
            } catch (const DbError& e) {
                QMutexLocker l(&lock);
                errors << e.message();
            }
        });
    for (QThread* t : threads)
        t->start();
    // Each thread is joined before it is deleted. QThread::create hands ownership to the caller.
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    // After the race there must be no collected errors and the version must be current.
    // admSchemaVersion must hold exactly one row, so racing upgrades did not each insert a
    // version. There must be one Admin whose password is a hash.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    auto db = scratch.connect();
    QCOMPARE(accountdb::storedVersion(*db), accountdb::schemaVersion());
    QCOMPARE(count(*db, QStringLiteral("select count(*) from admSchemaVersion")), 1);
    QCOMPARE(count(*db, QStringLiteral("select count(*) from BasEmployee where fCode = 'Admin'")), 1);
    QVERIFY(isPasswordHash(
        db->scalar(QStringLiteral("select fPassword from BasEmployee where fCode = 'Admin'")).toString()));
}

// A database holding only an unrelated table is refused by upgrade with kind Refused, and its
// table list must stay exactly other1.
void TestAccountDb::newerSchemaRefused()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    // Somebody else's database is left alone.
    db->exec(QStringLiteral("create table Other1 (x integer)"));
    try {
        accountdb::upgrade(*db);
        QFAIL("a foreign database was upgraded");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Refused);
    }
    QCOMPARE(db->tableNames(), QStringList{QStringLiteral("other1")});
    db->exec(QStringLiteral("drop table Other1"));
    // Once it is empty again it is initialized. Then the stored version is set one above
    // schemaVersion(), which upgrade must also refuse.
    accountdb::initialize(*db, false);
    db->exec(QStringLiteral("update admSchemaVersion set fVersion = ?"), {accountdb::schemaVersion() + 1});
    try {
        accountdb::upgrade(*db);
        QFAIL("a newer database was accepted");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbError::Refused);
    }
}

void TestAccountDb::databaseRefusesDeletingRowsInUse()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, true);

    // Passes only when the statement throws a DbError of kind ForeignKeyViolation. A DbError of
    // another kind fails at QCOMPARE, and a statement that succeeds fails with its SQL in the
    // message.
    const auto expectFk = [&](const QString& sql, const QVariantList& params) {
        try {
            db->exec(sql, params);
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::ForeignKeyViolation);
            return;
        }
        QFAIL(qPrintable("not refused: " + sql));
    };
    // A department with employees.
    const int dept = count(*db, QStringLiteral("select fDeptID from BasEmployee where fCode = '001'"));
    expectFk(QStringLiteral("delete from BasDept where fID = ?"), {dept});
    // A unit, a type and a store that items use.
    expectFk(QStringLiteral("delete from BasUnit where fID = 3"), {});
    expectFk(QStringLiteral("delete from BasItemType where fID = 2"), {});
    expectFk(QStringLiteral("delete from BasStore where fID = 1"), {});
    // A line naming an item that does not exist.
    db->exec(QStringLiteral(
        "insert into InvStockinMas (fID, fNo, fDate) values (2026900001, 'RK26059001', '2026-05-01')"));
    // Item 99999 does not exist, so inserting this line must violate the item key even though its
    // header exists.
    expectFk(QStringLiteral("insert into InvStockinDet (fID, fSeq, fItemID, fUnitID, fStoreID, fQty) values "
                            "(2026900001, 1, 99999, 3, 1, 1)"),
             {});
    // An item on a bill line cannot go; the bill's lines go with the bill.
    db->exec(QStringLiteral("delete from BasItemPrice where fItemID = 200"));
    db->exec(QStringLiteral("insert into InvStockinDet (fID, fSeq, fItemID, fUnitID, fStoreID, fQty) values "
                            "(2026900001, 1, 200, 3, 3, 10)"));
    expectFk(QStringLiteral("delete from BasItem where fID = 200"), {});
    // A customer with a sales order.
    // A key no demo order takes.
    db->exec(QStringLiteral("insert into SalOrderMas (fID, fNo, fDate, fCpID) values (2026900002, "
                            "'XD26059001', '2026-05-01', 1)"));
    // Customer 1 is named by the sales order just inserted, so deleting it must be refused.
    expectFk(QStringLiteral("delete from BasCp where fID = 1"), {});
    // Not refused: rows nobody uses, and a bill header taking its lines along.
    db->exec(QStringLiteral("delete from BasDept where fID = 5"));
    QCOMPARE(count(*db, QStringLiteral("select count(*) from BasDept where fID = 5")), 0);
    db->exec(QStringLiteral("delete from InvStockinMas where fID = 2026900001"));
    QCOMPARE(count(*db, QStringLiteral("select count(*) from InvStockinDet where fID = 2026900001")), 0);
    db->exec(QStringLiteral("delete from BasItem where fID = 200"));
    QCOMPARE(count(*db, QStringLiteral("select count(*) from BasItem where fID = 200")), 0);
}

void TestAccountDb::codesUniqueAmongLiveRows()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, false);
    // Passes only when the statement throws a DbError of kind UniqueViolation. Another kind, or
    // success, fails the test.
    const auto expectUnique = [&](const QString& sql) {
        try {
            db->exec(sql);
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::UniqueViolation);
            return;
        }
        QFAIL(qPrintable("not refused: " + sql));
    };
    db->exec(QStringLiteral("insert into BasDept (fID, fCode, fName) values (1, '01', 'a')"));
    // A second live department with code '01' is refused.
    expectUnique(QStringLiteral("insert into BasDept (fID, fCode, fName) values (2, '01', 'b')"));
    // A removed row ("X") frees its code.
    db->exec(QStringLiteral("update BasDept set fFlag = 'X' where fID = 1"));
    db->exec(QStringLiteral("insert into BasDept (fID, fCode, fName) values (2, '01', 'b')"));
    // Code '02' is new but fID 2 is taken, so the primary key refusal is also reported as
    // UniqueViolation.
    expectUnique(QStringLiteral("insert into BasDept (fID, fCode, fName) values (2, '02', 'c')")); // key
    // Customers and providers may share a code, not a name.
    db->exec(QStringLiteral("insert into BasCpType (fID, fCp, fCode, fName) values (1, 'C', '01', 't')"));
    // Customer and provider with the same code '001' are both accepted because they differ in fCp.
    db->exec(QStringLiteral(
        "insert into BasCp (fID, fCp, fCode, fName, fTypeID) values (1, 'C', '001', '甲', 1)"));
    db->exec(QStringLiteral(
        "insert into BasCp (fID, fCp, fCode, fName, fTypeID) values (2, 'P', '001', '乙', 1)"));
    // A second customer with code '001' is refused. A provider named like customer 1 is refused
    // too, so names are unique across both kinds.
    expectUnique(QStringLiteral(
        "insert into BasCp (fID, fCp, fCode, fName, fTypeID) values (3, 'C', '001', '丙', 1)"));
    expectUnique(QStringLiteral(
        "insert into BasCp (fID, fCp, fCode, fName, fTypeID) values (3, 'P', '002', '甲', 1)"));
    // Bill numbers are unique within a bill table.
    db->exec(QStringLiteral(
        "insert into PurOrderMas (fID, fNo, fDate, fCpID) values (1, 'CG26050001', '2026-05-01', 2)"));
    // A repeated bill number in PurOrderMas is refused, and so is a new number under an existing
    // fID.
    expectUnique(QStringLiteral(
        "insert into PurOrderMas (fID, fNo, fDate, fCpID) values (2, 'CG26050001', '2026-05-01', 2)"));
    expectUnique(QStringLiteral(
        "insert into PurOrderMas (fID, fNo, fDate, fCpID) values (1, 'CG26050002', '2026-05-01', 2)"));
}

// With demo data, every schema view must answer a one-row select. The lines after that check what
// the receivables and stock views compute.
void TestAccountDb::viewsAnswer()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    accountdb::initialize(*db, true);
    // Every view can be read.
    for (const auto& v : accountdb::schema::views())
        db->rows(QStringLiteral("select * from %1 limit 1").arg(v.name));
    // Receivables: a confirmed invoice is a debit, a confirmed receipt a
    // credit; unconfirmed bills do not count.
    db->exec(QStringLiteral("insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values (1, "
                            "'XF1', '2026-05-01', 1, 500, 1)"));
    db->exec(QStringLiteral("insert into SalArmMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values (2, "
                            "'XF2', '2026-05-01', 1, 70, 0)"));
    db->exec(QStringLiteral("insert into CasReceiptMas (fID, fNo, fDate, fCpID, fAmount, fCheckFlag) values "
                            "(1, 'SK1', '2026-05-02', 1, 120, 1)"));
    // Customer 1 has a confirmed invoice of 500 as debit and a confirmed receipt of 120 as credit.
    // The unconfirmed 70 is left out, so 500 − 120 = 380.
    QCOMPARE(db->scalar(QStringLiteral(
                            "select sum(coalesce(fD,0))-sum(coalesce(fC,0)) from vSalArm where fCpID = 1"))
                 .toDouble(),
             380.0);
    // vBasCustomer must show only rows with fCp 'C'.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from vBasCustomer where fCp <> 'C'")), 0);
    db->exec(QStringLiteral("insert into InvStockinMas (fID, fNo, fDate) values (1, 'RK1', '2026-05-01')"));
    db->exec(QStringLiteral(
        "insert into InvStockinDet (fID, fSeq, fItemID, fUnitID, fStoreID, fQty) values (1, 1, 7, 3, 1, 1)"));
    // One stock-in line for item 7 must show up as exactly one row of vSpeIO.
    QCOMPARE(count(*db, QStringLiteral("select count(*) from vSpeIO where fItemID = 7")), 1);
}

// Runs the tests without a GUI application, so they need no display. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAccountDb)
#include "tst_accountdb.moc"
