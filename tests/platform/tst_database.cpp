#include "platform/Database.h"
#include "platform/Dialect.h"
#include "platform/GbkCodec.h"
#include "tests/support/RoundTripProxy.h"
#include "tests/support/TestDb.h"

#include <QtTest>

using namespace sp;

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void roundTripOddTexts_data();
    void roundTripOddTexts();
    void constraintKinds_data() { test::addBackendColumn(); test::addBackendRows(); }
    void constraintKinds();
    void guardRollsBackAndSavepoints_data() { test::addBackendColumn(); test::addBackendRows(); }
    void guardRollsBackAndSavepoints();
    void boundValuesKeepTheirMeaning_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void boundValuesKeepTheirMeaning();
    void failedStatementsLeaveNothingOnServer_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void failedStatementsLeaveNothingOnServer();
    void oneRoundTripPerStatement_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void oneRoundTripPerStatement();
    void lockedRowIsToldNotWaitedForever_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void lockedRowIsToldNotWaitedForever();
    void dialectDates_data() { test::addBackendColumn(); test::addBackendRows(); }
    void dialectDates();
    void uriParsing();
    void gbk();
};

void TestDatabase::roundTripOddTexts_data()
{
    test::addBackendColumn();
    QTest::addColumn<QString>("text");
    const QList<std::pair<const char*, QString>> texts = {
        {"quote", QStringLiteral("O'Brien")},
        {"doubled quotes", QStringLiteral("it''s '' \"x\"")},
        {"percent and underscore", QStringLiteral("100%_off")},
        {"escape char", QStringLiteral("a!b")},
        {"backslash", QStringLiteral("C:\\temp\\'x")},
        {"chinese", QStringLiteral("深圳市华强贸易有限公司")},
        {"sql", QStringLiteral("'); drop table t; --")},
        {"question mark", QStringLiteral("what?")},
    };
    for (const QString& b : test::backends())
        for (const auto& [name, text] : texts)
            QTest::newRow(qPrintable(b + QLatin1Char('/') + QLatin1String(name))) << b << text;
}

void TestDatabase::roundTripOddTexts()
{
    QFETCH(QString, backend);
    QFETCH(QString, text);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    db->exec(QStringLiteral("create table t (fID %1, fName varchar(100) not null)").arg(dialect::autoKey(db->backend())));
    db->exec(QStringLiteral("insert into t (fName) values (?)"), {text});
    db->exec(QStringLiteral("insert into t (fName) values (?)"), {QStringLiteral("other")});
    QCOMPARE(db->scalar(QStringLiteral("select fName from t where fName = ?"), {text}).toString(), text);
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from t where fName like ?") + QLatin1String(dialect::kLikeEscape),
                        {dialect::likeContains(text)})
                 .toInt(),
             1);
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from t")).toInt(), 2);
}

void TestDatabase::constraintKinds()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    db->exec(QStringLiteral("create table p (fID integer primary key, fCode varchar(10) not null unique)"));
    db->exec(QStringLiteral("create table c (fID integer primary key, fPID integer not null references p(fID))"));
    db->exec(QStringLiteral("insert into p values (1, 'A')"));
    db->exec(QStringLiteral("insert into c values (1, 1)"));
    auto kindOf = [&](const QString& sql) {
        try {
            db->exec(sql);
        } catch (const DbError& e) {
            return e.kind();
        }
        return DbError::Other;
    };
    QCOMPARE(kindOf(QStringLiteral("insert into p values (2, 'A')")), DbError::UniqueViolation);
    QCOMPARE(kindOf(QStringLiteral("insert into p values (1, 'B')")), DbError::UniqueViolation);
    QCOMPARE(kindOf(QStringLiteral("delete from p where fID = 1")), DbError::ForeignKeyViolation);
    QCOMPARE(kindOf(QStringLiteral("insert into c values (2, 9)")), DbError::ForeignKeyViolation);
    QCOMPARE(kindOf(QStringLiteral("insert into p (fID) values (3)")), DbError::NotNullViolation);
    QCOMPARE(kindOf(QStringLiteral("select nonsense from nowhere")), DbError::Other);
}

void TestDatabase::guardRollsBackAndSavepoints()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    db->exec(QStringLiteral("create table t (v integer primary key)"));
    {
        TransactionGuard g(*db);
        db->exec(QStringLiteral("insert into t values (1)"));
    } // no commit: rolled back
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from t")).toInt(), 0);

    // A failing inner step rolls back only its savepoint; the outer commit keeps the rest.
    db->transact([&] {
        db->exec(QStringLiteral("insert into t values (1)"));
        try {
            db->transact([&] {
                db->exec(QStringLiteral("insert into t values (2)"));
                db->exec(QStringLiteral("insert into t values (1)")); // duplicate
            });
            QFAIL("duplicate accepted");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::UniqueViolation);
        }
        db->exec(QStringLiteral("insert into t values (3)"));
    });
    QCOMPARE(db->rows(QStringLiteral("select v from t order by v")).size(), 2);
    QCOMPARE(db->scalar(QStringLiteral("select sum(v) from t")).toInt(), 4);
    QCOMPARE(db->transactionDepth(), 0);
}

// Values reach the server with the type the statement gives them, unharmed,
// whatever they contain, and question marks in texts and comments are text.
void TestDatabase::boundValuesKeepTheirMeaning()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    db->exec(
        QStringLiteral("create table t (fID integer primary key, fCode varchar(20), fQty double precision, "
                       "fNote varchar(200), fPic %1)")
            .arg(dialect::blobType(db->backend())));
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    const QString odd = QStringLiteral("a\\'b''c\\\\n?$1 -- /* 中文 */ E'x'");
    db->exec(QStringLiteral("insert into t (fID, fCode, fQty, fNote, fPic) values (?, ?, ?, ?, ?) -- why?"),
             {1, 42, 0.1 + 0.2, odd, bytes});
    db->exec(QStringLiteral("insert into t (fID, fCode, fQty, fNote) values (?, '?', ?, /* ? */ ?)"),
             {QStringLiteral("2"), 1e-300, QStringLiteral("x")});
    QCOMPARE(db->scalar(QStringLiteral("select fNote from t where fID = ?"), {1}).toString(), odd);
    QCOMPARE(db->scalar(QStringLiteral("select fQty from t where fID = 1")).toDouble(), 0.1 + 0.2);
    QCOMPARE(db->scalar(QStringLiteral("select fID from t where fQty = ?"), {0.1 + 0.2}).toInt(), 1);
    QCOMPARE(db->scalar(QStringLiteral("select fPic from t where fID = 1")).toByteArray(), bytes);
    // A number for a text column and a text for a number column, as parameters allow.
    QCOMPARE(db->scalar(QStringLiteral("select fID from t where fCode = ?"), {42}).toInt(), 1);
    QCOMPARE(
        db->scalar(QStringLiteral("select fCode from t where fID = ?"), {QStringLiteral("2")}).toString(),
        QStringLiteral("?"));
    QCOMPARE(db->scalar(QStringLiteral("select fQty from t where fID = 2")).toDouble(), 1e-300);
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from t where fNote is null or fNote = ?"),
                        {QVariant(QMetaType(QMetaType::QString))})
                 .toInt(),
             0);
    QCOMPARE(db->scalar(QStringLiteral("select ? + 1"), {41}).toInt(), 42);
    QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("select ? , ?"), {1}));
    QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("select ?"), {1, 2}));
}

// A failed statement inside a transaction leaves nothing behind on the
// server: 200 of them used to leave 200 prepared statements.
void TestDatabase::failedStatementsLeaveNothingOnServer()
{
    QFETCH(QString, backend);
    if (backend != QLatin1String("postgresql"))
        QSKIP("a PostgreSQL session's prepared statements");
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    db->exec(QStringLiteral("create table t (v integer primary key)"));
    db->exec(QStringLiteral("insert into t values (?)"), {1});
    const QString count = QStringLiteral("select count(*) from pg_prepared_statements");
    const int before = db->scalar(count).toInt();
    for (int i = 0; i < 200; ++i) {
        try {
            db->transact([&] {
                db->exec(QStringLiteral("insert into t values (?)"), {i + 10});
                db->exec(QStringLiteral("insert into t values (?)"), {1}); // duplicate
            });
            QFAIL("duplicate accepted");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::UniqueViolation);
        }
    }
    QCOMPARE(db->scalar(count).toInt(), before);
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from t")).toInt(), 1);
}

void TestDatabase::oneRoundTripPerStatement()
{
    QFETCH(QString, backend);
    if (backend != QLatin1String("postgresql"))
        QSKIP("SQLite has no server to talk to");
    test::ScratchDb scratch(backend);
    test::RoundTripProxy relay(scratch.uri());
    Database db;
    db.open(relay.uri());
    db.exec(
        QStringLiteral("create table t (fID integer primary key, fName varchar(20), fQty double precision)"));
    relay.reset();
    for (int i = 0; i < 50; ++i)
        db.exec(QStringLiteral("insert into t values (?, ?, ?)"),
                {i, QStringLiteral("行%1").arg(i), i * 1.5});
    QCOMPARE(relay.roundTrips(), 50L);
    relay.reset();
    QCOMPARE(db.scalar(QStringLiteral("select sum(fQty) from t where fID < ?"), {10}).toDouble(), 67.5);
    QCOMPARE(relay.roundTrips(), 1L);
    // A bill's lines in one transaction: the lines plus begin and commit.
    relay.reset();
    db.transact([&] {
        for (int i = 100; i < 120; ++i)
            db.exec(QStringLiteral("insert into t values (?, ?, ?)"), {i, QStringLiteral("x"), 1});
    });
    QCOMPARE(relay.roundTrips(), 22L);
    db.close();
}

// A row another user keeps locked ends the wait after the lock time-out with
// a message the user understands.
void TestDatabase::lockedRowIsToldNotWaitedForever()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto a = scratch.connect();
    auto b = scratch.connect();
    QCOMPARE(b->lockTimeout(), Database::kDefaultLockTimeoutMs);
    if (b->isPostgres())
        QCOMPARE(b->scalar(QStringLiteral("show lock_timeout")).toString(), QStringLiteral("10s"));
    a->exec(QStringLiteral("create table t (v integer primary key, w integer)"));
    a->exec(QStringLiteral("insert into t values (1, 0)"));
    b->setLockTimeout(300);
    a->begin();
    a->exec(QStringLiteral("update t set w = 1 where v = 1"));
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 2; ++round) {
        try {
            if (round == 0)
                b->exec(QStringLiteral("update t set w = 2 where v = ?"), {1});
            else
                b->transact([&] { b->exec(QStringLiteral("update t set w = 3 where v = ?"), {1}); });
            QFAIL("locked row written");
        } catch (const DbError& e) {
            QVERIFY(e.kind() == DbError::LockTimeout || e.kind() == DbError::Busy);
            QCOMPARE(e.message(), QStringLiteral("数据正被其他用户使用，请稍后再试"));
        }
        QCOMPARE(b->transactionDepth(), 0);
    }
    QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
    a->commit();
    b->exec(QStringLiteral("update t set w = 2 where v = ?"), {1});
    QCOMPARE(a->scalar(QStringLiteral("select w from t")).toInt(), 2);
}

void TestDatabase::dialectDates()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    const Backend b = db->backend();
    db->exec(QStringLiteral("create table d (fDate varchar(19))"));
    db->exec(QStringLiteral("insert into d values (?)"), {QDateTime(QDate(2024, 2, 28), QTime(13, 5, 9))});
    using dialect::DateStyle;
    QCOMPARE(db->scalar(QStringLiteral("select fDate from d")).toString(), QStringLiteral("2024-02-28 13:05:09"));
    QCOMPARE(db->scalar(QStringLiteral("select ") + dialect::dateText(QStringLiteral("fDate"), DateStyle::Iso) + QStringLiteral(" from d")).toString(), QStringLiteral("2024-02-28"));
    QCOMPARE(db->scalar(QStringLiteral("select ") + dialect::dateText(QStringLiteral("fDate"), DateStyle::Compact) + QStringLiteral(" from d")).toString(), QStringLiteral("20240228"));
    QCOMPARE(db->scalar(QStringLiteral("select ") + dialect::dateText(QStringLiteral("fDate"), DateStyle::Short) + QStringLiteral(" from d")).toString(), QStringLiteral("240228"));
    QCOMPARE(db->scalar(QStringLiteral("select ") + dialect::dateText(QStringLiteral("fDate"), DateStyle::Minute) + QStringLiteral(" from d")).toString(), QStringLiteral("2024-02-28 13:05"));
    QCOMPARE(db->scalar(QStringLiteral("select ") + dialect::addDays(b, QStringLiteral("fDate"), QStringLiteral("2")) + QStringLiteral(" from d")).toString(), QStringLiteral("2024-03-01"));
    QCOMPARE(db->scalar(QStringLiteral("select ") + dialect::addDays(b, QStringLiteral("fDate"), QStringLiteral("-59")) + QStringLiteral(" from d")).toString(), QStringLiteral("2023-12-31"));
    const QString now = db->scalar(QStringLiteral("select ") + dialect::now(b)).toString();
    QVERIFY2(QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid(), qPrintable(now));
    QCOMPARE(db->scalar(QStringLiteral("select ") + dialect::currentYear(b)).toInt(), QDate::currentDate().year());
    QCOMPARE(db->scalar(QStringLiteral("select ") + dialect::toInteger(b, QStringLiteral("'12'"))).toInt(), 12);
    QCOMPARE(db->scalar(QStringLiteral("select ") + dialect::toInteger(b, QStringLiteral("'1a'"))).toInt(), 0);
    db->exec(dialect::createTempTableAs(QStringLiteral("tmp_x"), QStringLiteral("select fDate from d")));
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from tmp_x")).toInt(), 1);
    db->exec(dialect::dropTempTable(b, QStringLiteral("tmp_x")));
}

void TestDatabase::uriParsing()
{
    const DbUri s = DbUri::parse(QStringLiteral("sqlite:/tmp/a b.db"));
    QCOMPARE(s.backend, Backend::SQLite);
    QCOMPARE(s.path, QStringLiteral("/tmp/a b.db"));
    const DbUri p = DbUri::parse(QStringLiteral("postgresql://u:p%40ss@db.local:6543/acct"));
    QCOMPARE(p.backend, Backend::PostgreSQL);
    QCOMPARE(p.user, QStringLiteral("u"));
    QCOMPARE(p.password, QStringLiteral("p@ss"));
    QCOMPARE(p.port, 6543);
    QCOMPARE(p.database, QStringLiteral("acct"));
    QVERIFY_THROWS_EXCEPTION(DbError, DbUri::parse(QStringLiteral("mysql://x")));
    QVERIFY_THROWS_EXCEPTION(DbError, DbUri::parse(QStringLiteral("postgresql://host")));
}

void TestDatabase::gbk()
{
    const QString text = QStringLiteral("主数据库=帐套");
    const QByteArray bytes = toGbk(text);
    QCOMPARE(bytes.size(), 13); // 6 characters of 2 bytes and '='
    QCOMPARE(fromGbk(bytes), text);
    QVERIFY(!isValidUtf8(bytes));
    QVERIFY(isValidUtf8(text.toUtf8()));
}

QTEST_MAIN(TestDatabase)
#include "tst_database.moc"
