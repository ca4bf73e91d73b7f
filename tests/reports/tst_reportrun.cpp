// The run of a report: the read-only report connection refuses every text
// that would write, condition values are bound (whatever they hold), each
// session has its own rows, procedure reports run only when registered and
// with typed arguments, the catalogue is edited in one transaction, rights
// come from the report's own row, and every seeded report gives the rows
// worked out by hand on a known account.
#include "accountdb/AccountDb.h"
#include "accountdb/Procedures.h"
#include "reports/ReportExport.h"
#include "reports/ReportFilter.h"
#include "reports/ReportService.h"
#include "reports/ReportText.h"
#include "tests/reports/ReportFixture.h"
#include "tests/support/TestDb.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp;
using namespace sp::reports;
using namespace sp::test;

namespace {

// Dates are parsed as yyyy-MM-dd; an empty or malformed string yields an invalid QDate, which
// selectWithoutFrom uses to leave the end date unset.
Conditions given(const QString& begin, const QString& end)
{
    Conditions c;
    c.begin = QDate::fromString(begin, QStringLiteral("yyyy-MM-dd"));
    c.end = QDate::fromString(end, QStringLiteral("yyyy-MM-dd"));
    return c;
}

// Builds a BoundText holding only the text and no values, so the session receives the SQL exactly
// as written; the refusal, error and export tests send raw statements this way.
BoundText plain(const QString& sql)
{
    BoundText b;
    b.addText(sql);
    return b;
}

// scratch is declared before db, so it is constructed first and db's initializer can call
// scratch.connect(); members are destroyed in reverse order, so the connection closes before the
// scratch database goes. The schema is created before makeReportData inserts the hand-worked rows.
struct Account {
    explicit Account(const QString& backend) : scratch(backend), db(scratch.connect())
    {
        accountdb::initialize(*db, false);
        makeReportData(*db);
    }
    ScratchDb scratch;
    std::unique_ptr<Database> db;
};

} // namespace

// Each database test has a _data slot that adds the backend column and its rows, so it runs once
// per backend; placeholders, dateChoices and parameterDialogText need no database.
class TestReportRun : public QObject {
    Q_OBJECT
private slots:
    void placeholders_data();
    void placeholders();
    void dateChoices();
    void refusedTexts_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void refusedTexts();
    void boundValues_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void boundValues();
    void selectWithoutFrom_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void selectWithoutFrom();
    void twoSessions_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void twoSessions();
    void errorsAndCancel_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void errorsAndCancel();
    void procedureReport_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void procedureReport();
    void seededReports_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void seededReports();
    void rights_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void rights();
    void catalogue_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void catalogue();
    void exportCsv_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void exportCsv();
    void searchFilter_data()
    {
        addBackendColumn();
        addBackendRows();
    }
    void searchFilter();
    void parameterDialogText();
};

// Placeholder words, how often each is replaced, and literals as one value.
void TestReportRun::placeholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rendered");
    QTest::addColumn<QStringList>("values");
    // Each quoted 开始日期 becomes its own ?, so the begin date is bound twice and the end date once,
    // in text order.
    QTest::newRow("开始日期 twice, each in quotes")
        << QStringLiteral("select * from t where d >= '开始日期' and e >= '开始日期' and f <= '截止日期'")
        << QStringLiteral("select * from t where d >= ? and e >= ? and f <= ?")
        << QStringList{QStringLiteral("2024-01-01"), QStringLiteral("2024-01-01"),
                       QStringLiteral("2024-01-31")};
    // c.period 2024-01-01 is bound as 202401, and the second :期间 stays a literal.
    QTest::newRow(":期间 twice: the first only")
        << QStringLiteral("select ':期间' as a, ':期间' as b")
        << QStringLiteral("select ? as a, ':期间' as b") << QStringList{QStringLiteral("202401")};
    // The whole literal becomes one value: '%:品名%' turns into %O'Brien%, with the quote inside the
    // value, and ':品号' takes the item code " A1 " trimmed to A1.
    QTest::newRow("literal around a word is one value")
        << QStringLiteral("select 1 from BasItem where fName like '%:品名%' and fCode = ':品号'")
        << QStringLiteral("select 1 from BasItem where fName like ? and fCode = ?")
        << QStringList{QStringLiteral("%O'Brien%"), QStringLiteral("A1")};
    // An unquoted word is replaced as well, while the double-quoted column name and the text after
    // -- stay as written.
    QTest::newRow("bare word, comment and quoted name untouched")
        << QStringLiteral("select 开始日期 as \"开始日期\" -- 截止日期\nfrom t")
        << QStringLiteral("select ? as \"开始日期\" -- 截止日期\nfrom t")
        << QStringList{QStringLiteral("2024-01-01")};
    // The partner value keeps its inner space and quotes as data, bound at both places.
    QTest::newRow("every :客户, free value once")
        << QStringLiteral("select ':客户', ':客户', '^批次^', '^批次^'")
        << QStringLiteral("select ?, ?, ?, '^批次^'")
        << QStringList{QStringLiteral("甲 'x'"), QStringLiteral("甲 'x'"), QStringLiteral("B7")};
    // A doubled quote and a quoted question mark are plain text; with no values,
    // scanPlaceholders(...).any() must be false.
    QTest::newRow("no placeholder") << QStringLiteral("select 'a''b' from t where x = '?'")
                                    << QStringLiteral("select 'a''b' from t where x = '?'") << QStringList{};
}

void TestReportRun::placeholders()
{
    QFETCH(QString, text);
    QFETCH(QString, rendered);
    QFETCH(QStringList, values);
    Conditions c = given(QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31"));
    c.period = QDate(2024, 1, 1);
    c.itemName = QStringLiteral("O'Brien");
    c.itemCode = QStringLiteral(" A1 ");
    c.partner = QStringLiteral("甲 'x'");
    c.free = QStringLiteral("B7");
    // The scan is made separately and passed in; the last check ties its any() to whether any
    // values are expected.
    const BoundText b = bindPlaceholders(text, scanPlaceholders(text), c);
    QCOMPARE(b.render(false), rendered);
    QStringList got;
    for (const QVariant& v : b.values)
        got << v.toString();
    QCOMPARE(got, values);
    QCOMPARE(scanPlaceholders(text).any(), !values.isEmpty());
}

// The default choice shows both dates and the partner trimmed of its spaces; All binds 1900-01-01
// and 2099-01-01, and UpTo opens only the start.
void TestReportRun::dateChoices()
{
    const QString text = QStringLiteral("select 1 where a between '开始日期' and '截止日期' and b = ':客户'");
    Conditions c = given(QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"));
    c.partner = QStringLiteral(" 甲厂 ");
    BoundText b = bindPlaceholders(text, scanPlaceholders(text), c);
    QCOMPARE(b.conditions, QStringLiteral("日期范围:2024年03月01日～2024年03月31日 客户:甲厂"));
    c.dateChoice = DateChoice::All;
    b = bindPlaceholders(text, scanPlaceholders(text), c);
    QCOMPARE(b.conditions, QStringLiteral("日期范围:无限制 客户:甲厂"));
    QCOMPARE(b.values.value(0).toString(), QStringLiteral("1900-01-01"));
    QCOMPARE(b.values.value(1).toString(), QStringLiteral("2099-01-01"));
    c.dateChoice = DateChoice::UpTo;
    b = bindPlaceholders(text, scanPlaceholders(text), c);
    QCOMPARE(b.values.value(0).toString(), QStringLiteral("1900-01-01"));
    QCOMPARE(b.values.value(1).toString(), QStringLiteral("2024-03-31"));
    QCOMPARE(b.conditions, QStringLiteral("日期范围:截至2024年03月31日 客户:甲厂"));
}

// Texts that would write, switch the connection's mode, reach other
// connections or files: each is refused and nothing changes.
void TestReportRun::refusedTexts()
{
    // Every text goes through one session opened on the account, while the checks read db, the
    // main connection.
    QFETCH(QString, backend);
    Account a(backend);
    Database& db = *a.db;
    QTemporaryDir dir;
    const QString attached = dir.filePath(QStringLiteral("x.db"));
    // On PostgreSQL the pid is the main connection's backend, so pg_terminate_backend would end
    // the very connection that ping() checks afterwards; on other backends the text uses 1.
    const QString pid = db.isPostgres() ? db.scalar(QStringLiteral("select pg_backend_pid()")).toString()
                                        : QStringLiteral("1");
    // Both SQLite and PostgreSQL forms are sent to every backend; any DbError with a message
    // counts as refused, whether the backend rejects the text as a write or cannot parse it.
    const QStringList texts = {
        QStringLiteral("delete from BasUnit"),
        QStringLiteral("update BasUnit set fName = 'x'"),
        QStringLiteral("insert into BasUnit (fID, fName) values (9, 'y')"),
        QStringLiteral("select 1; delete from BasUnit"),
        QStringLiteral("select 1 as a; update BasUnit set fName = 'x';"),
        QStringLiteral("with d as (delete from BasUnit returning fID) select * from d"),
        QStringLiteral("attach database '%1' as x").arg(attached),
        QStringLiteral("select 1 from BasUnit; attach database '%1' as x").arg(attached),
        QStringLiteral("pragma query_only = 0"),
        QStringLiteral("pragma writable_schema = 1"),
        QStringLiteral("create table x (a int)"),
        QStringLiteral("drop table BasUnit"),
        QStringLiteral("begin"),
        QStringLiteral("commit"),
        QStringLiteral("vacuum into '%1'").arg(attached),
        QStringLiteral("select set_config('transaction_read_only', 'off', false)"),
        QStringLiteral("select set_config('role', 'suanpan', false), 1 as a"),
        QStringLiteral("select pg_terminate_backend(%1)").arg(pid),
        QStringLiteral("select 1) as q; delete from BasUnit; select * from (select 1"),
    };
    ReportSession session;
    session.open(db);
    // After each text the seeded unit row must be untouched, the main connection alive and the
    // attached file absent, so a text that got through is caught at once.
    for (const QString& text : texts) {
        bool refused = false;
        QString message;
        try {
            session.fill(plain(text));
        } catch (const DbError& e) {
            refused = true;
            message = e.message();
        }
        QVERIFY2(refused, qPrintable(QStringLiteral("ran: ") + text));
        QVERIFY2(!message.isEmpty(), qPrintable(text));
        QCOMPARE(db.rows(QStringLiteral("select fID, fName from BasUnit")).size(), 1);
        QCOMPARE(db.scalar(QStringLiteral("select fName from BasUnit where fID = 1")).toString(),
                 QStringLiteral("个"));
        QVERIFY2(db.ping(), qPrintable(QStringLiteral("the main connection is gone after: ") + text));
        QVERIFY2(!QFile::exists(attached), qPrintable(text));
    }
    // Table names are compared in lower case; x must be absent because create table was refused.
    QVERIFY(db.tableNames().contains(QStringLiteral("basunit")));
    QVERIFY(!db.tableNames().contains(QStringLiteral("x")));
    // The session still runs reports after all that.
    const QString t = session.fill(plain(QStringLiteral("select fName from BasUnit")));
    QCOMPARE(rowTexts(session.db(), QStringLiteral("select * from ") + t), QStringList{QStringLiteral("个")});
}

// Values with quotes, %, -- and ; are values: they find the row holding
// exactly that text and nothing else.
void TestReportRun::boundValues()
{
    QFETCH(QString, backend);
    Account a(backend);
    const QStringList names = {QStringLiteral("O'Brien"), QStringLiteral("50%折扣"), QStringLiteral("a--b"),
                               QStringLiteral("x; delete from BasItem"), QStringLiteral("' or '1'='1")};
    // Ids 11 to 15 and codes Q11 to Q15 follow the order of names; id is reset to 10 below so that
    // ++id pairs each name with its code again.
    int id = 10;
    for (const QString& n : names)
        a.db->exec(QStringLiteral("insert into BasItem (fID, fCode, fName) values (?, ?, ?)"),
                   {++id, QStringLiteral("Q%1").arg(id), n});
    const QString text = QStringLiteral("select fCode from BasItem where fName = ':品名' order by fCode");
    ReportSession session;
    session.open(*a.db);
    id = 10;
    for (const QString& n : names) {
        Conditions c;
        c.itemName = n;
        const QString t = session.fill(bindPlaceholders(text, scanPlaceholders(text), c));
        QCOMPARE(rowTexts(session.db(), QStringLiteral("select * from ") + t),
                 QStringList{QStringLiteral("Q%1").arg(++id)});
    }
    // Inside a larger literal the value is still only text.
    Conditions c;
    // Only "a--b" contains --b, so the like finds Q13 alone.
    c.itemName = QStringLiteral("--b");
    const QString like = QStringLiteral("select fCode from BasItem where fName like '%:品名%'");
    const QString t = session.fill(bindPlaceholders(like, scanPlaceholders(like), c));
    QCOMPARE(rowTexts(session.db(), QStringLiteral("select * from ") + t),
             QStringList{QStringLiteral("Q13")});
    // Three seeded items plus the five inserted here; none of the bound values deleted anything.
    QCOMPARE(a.db->scalar(QStringLiteral("select count(*) from BasItem")).toInt(), 8);
}

// A select without FROM runs as written (the text is not rewritten).
void TestReportRun::selectWithoutFrom()
{
    QFETCH(QString, backend);
    Account a(backend);
    ReportSession session;
    session.open(*a.db);
    // Only 开始日期 appears, so only the begin date is bound, and it comes back as the value of 开始;
    // 'from' in the select list is just a value.
    const QString text = QStringLiteral("select '开始日期' as 开始, 42 as 答案, 'from' as 词");
    const QString t =
        session.fill(bindPlaceholders(text, scanPlaceholders(text), given(QStringLiteral("2024-02-29"), {})));
    QCOMPARE(session.columns(t),
             (QStringList{QStringLiteral("开始"), QStringLiteral("答案"), QStringLiteral("词")}));
    QCOMPARE(rowTexts(session.db(), QStringLiteral("select * from ") + t),
             QStringList{QStringLiteral("2024-02-29|42|from")});
}

// Two report windows: each its own connection and tables; a run of one
// leaves the other's rows as they were; a new run drops the previous tables.
void TestReportRun::twoSessions()
{
    // Report 0602's default variant lists stock per store and item: A1 has rows in 一号仓 (3) and 二号仓
    // (4), and A2 one row in 一号仓, hence 2 and 1 rows.
    QFETCH(QString, backend);
    Account a(backend);
    const std::optional<ReportDef> def = findReport(*a.db, QStringLiteral("0602"));
    QVERIFY(def);
    const QList<ReportVariant> variants = reportVariants(*a.db, def->id);
    ReportSession one;
    ReportSession two;
    one.open(*a.db);
    two.open(*a.db);
    RunRequest r1;
    r1.conditions.itemCode = QStringLiteral("A1");
    RunRequest r2;
    r2.conditions.itemCode = QStringLiteral("A2");
    const RunResult res1 = runReport(one, *def, variants, {}, r1);
    const RunResult res2 = runReport(two, *def, variants, {}, r2);
    QCOMPARE(one.rowCount(res1.table), qint64(2));
    QCOMPARE(two.rowCount(res2.table), qint64(1));
    QCOMPARE(one.db().scalar(QStringLiteral("select max(品号) from ") + res1.table).toString(),
             QStringLiteral("A1"));
    // Every table from one's first run must be gone after its second run, while two's table still
    // answers with A2.
    const QStringList before = one.tables();
    runReport(one, *def, variants, {}, r2);
    for (const QString& old : before)
        QVERIFY2(!one.tables().contains(old), qPrintable(old));
    QCOMPARE(two.db().scalar(QStringLiteral("select max(品号) from ") + res2.table).toString(),
             QStringLiteral("A2"));
}

// The database's own message comes back; a run stops at its time-out and
// when cancelled.
void TestReportRun::errorsAndCancel()
{
    QFETCH(QString, backend);
    Account a(backend);
    ReportSession session;
    session.open(*a.db);
    try {
        session.fill(plain(QStringLiteral("select fNoSuchColumn from BasUnit")));
        QFAIL("an unknown column ran");
    } catch (const DbError& e) {
        // Compared case-insensitively because PostgreSQL folds unquoted identifiers to lower case.
        QVERIFY2(e.message().contains(QStringLiteral("fnosuchcolumn"), Qt::CaseInsensitive),
                 qPrintable(e.message()));
    }
    // The recursive text never ends, so only the time-out or a cancel can stop it.
    const QString endless = QStringLiteral(
        "with recursive r(n) as (select 1 union all select n + 1 from r) select count(*) from r");
    session.setTimeout(300);
    try {
        session.fill(plain(endless));
        QFAIL("an endless text ended");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("超过")), qPrintable(e.message()));
    }
    session.setTimeout(0);
    int polls = 0;
    // The poll returns true on its first two calls and false on the third, which must stop the run
    // with the cancel message.
    session.setPoll([&polls] { return ++polls < 3; });
    try {
        session.fill(plain(endless));
        QFAIL("a cancelled text ended");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QStringLiteral("报表已取消"));
    }
    // With the poll cleared and no time-out, a simple text runs again on the same session.
    session.setPoll({});
    const QString t = session.fill(plain(QStringLiteral("select 1 as a")));
    QCOMPARE(session.rowCount(t), qint64(1));
}

// The item ledger: the registered procedure gives the rows the stock
// inquiry's procedure writes; arguments are checked by type; a procedure
// that is not registered does not run.
void TestReportRun::procedureReport()
{
    QFETCH(QString, backend);
    Account a(backend);
    const std::optional<ReportDef> def = findReport(*a.db, QStringLiteral("0603"));
    QVERIFY(def);
    const QList<ReportParam> params = reportParams(*a.db, def->id);
    QCOMPARE(params.size(), 4);
    ReportSession session;
    session.open(*a.db);
    RunRequest req;
    req.arguments = {{QStringLiteral("货品"), QStringLiteral("A1")},
                     {QStringLiteral("仓库"), QStringLiteral("一号仓")},
                     {QStringLiteral("起始日期"), QStringLiteral("2024-01-10")},
                     {QStringLiteral("截止日期"), QStringLiteral("2024-02-29")}};
    // No variants are given; the report runs from its definition with the four named arguments.
    const RunResult res = runReport(session, *def, {}, params, req);
    // Worked for A1 in 一号仓 from 01-10, with columns in, out, balance, price, amount. RK001 (20 at
    // 2 on 01-05) gives the opening balance 20 worth 40. CK001 takes 15, leaving 5, with amount
    // 15×2=30. CK002 takes 2, leaving 3, with amount 2×2=4. RK002 went into 二号仓 and is not listed.
    const QStringList expected = {QStringLiteral("0|2024-01-10|期初||0|0|20|0|40"),
                                  QStringLiteral("1|2024-01-20|CK001|InvStockout|0|15|5|2|30"),
                                  QStringLiteral("2|2024-02-10|CK002|InvStockout|0|2|3|2|4")};
    QCOMPARE(rowTexts(session.db(), QStringLiteral("select * from ") + res.table), expected);

    // The same rows as the stock inquiry's own procedure.
    accountdb::callProcedure(*a.db, QStringLiteral("RptItemStoreIO"),
                             {{QStringLiteral("@ItemID"), 1},
                              {QStringLiteral("@StoreID"), 1},
                              {QStringLiteral("@BegDate"), QStringLiteral("20240110")},
                              {QStringLiteral("@EndDate"), QStringLiteral("20240229")}});
    QCOMPARE(rowTexts(*a.db, QStringLiteral("select fSeq, fNo, fQtyIn, fQtyOut, fQtyBal from TempItemStoreIO "
                                            "order by fSeq")),
             rowTexts(session.db(),
                      QStringLiteral("select 序号, 单号, 入库数量, 出库数量, 结存数量 from ") + res.table));

    // Typed arguments.
    RunRequest bad = req;
    // 2024-02-30 is no date, so the run throws DbError.
    bad.arguments[QStringLiteral("截止日期")] = QStringLiteral("2024-02-30");
    QVERIFY_THROWS_EXCEPTION(DbError, runReport(session, *def, {}, params, bad));
    QList<ReportParam> numbered = params;
    // An extra 数字 parameter: "5x" is refused and "5" is accepted.
    numbered.append({0, 5, QStringLiteral("数量"), QStringLiteral("Qty"), QStringLiteral("数字"), 10});
    bad = req;
    bad.arguments[QStringLiteral("数量")] = QStringLiteral("5x");
    QVERIFY_THROWS_EXCEPTION(DbError, runReport(session, *def, {}, numbered, bad));
    bad.arguments[QStringLiteral("数量")] = QStringLiteral("5");
    runReport(session, *def, {}, numbered, bad);

    // The same report naming SppStorage, which is not registered, must fail with an error that
    // names it.
    ReportDef other = *def;
    other.storedProcedure = QStringLiteral("exec SppStorage");
    try {
        runReport(session, other, {}, params, req);
        QFAIL("an unregistered procedure ran");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("SppStorage")), qPrintable(e.message()));
    }
}

// Every seeded report against the rows worked out by hand.
void TestReportRun::seededReports()
{
    QFETCH(QString, backend);
    Account a(backend);
    struct Case {
        QString code;
        int variant;
        Conditions conditions;
        QStringList rows;
    };
    // The partner 甲 is only part of 甲厂's name and still selects its order.
    Conditions supplier = given(QStringLiteral("2024-01-01"), QStringLiteral("2024-02-29"));
    supplier.partner = QStringLiteral("甲");
    // Hand-worked rows. 0602 variant 1 sums per store (一号仓 3+8=11, worth 6+40=46), and variant 2
    // sums per type (原料 3+4=7, worth 16). 0604 for February opens A1 in 一号仓 at 20-15=5 and closes
    // at 3 after CK002. 0608 lists only A1 of CG001, with 10-4=6 open and 6×5=30. 0611 gives 甲厂
    // 100+60-50=110, since FK002 falls after the range. 0612 flags A1 at 3+4=7 under 10 and A2 at
    // 8 over 5.
    const QList<Case> cases = {
        {QStringLiteral("0602"),
         0,
         {},
         {QStringLiteral("一号仓|原料|A1|电阻|R1|个||3|6"), QStringLiteral("二号仓|原料|A1|电阻|R1|个||4|10"),
          QStringLiteral("一号仓|成品|A2|电容||个||8|40")}},
        {QStringLiteral("0602"), 1, {}, {QStringLiteral("一号仓|11|46"), QStringLiteral("二号仓|4|10")}},
        {QStringLiteral("0602"), 2, {}, {QStringLiteral("原料|7|16"), QStringLiteral("成品|8|40")}},
        {QStringLiteral("0604"),
         0,
         given(QStringLiteral("2024-02-01"), QStringLiteral("2024-02-29")),
         {QStringLiteral("一号仓|A1|电阻|个|5|0|2|3|6"), QStringLiteral("二号仓|A1|电阻|个|0|4|0|4|10"),
          QStringLiteral("一号仓|A2|电容|个|8|0|0|8|40")}},
        {QStringLiteral("0605"),
         0,
         given(QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31")),
         {QStringLiteral("2024-01-05|RK001|入库单|一号仓|A1|电阻|个|20|2|40"),
          QStringLiteral("2024-01-05|RK001|入库单|一号仓|A2|电容|个|8|5|40")}},
        {QStringLiteral("0606"),
         0,
         given(QStringLiteral("2024-01-01"), QStringLiteral("2024-02-29")),
         {QStringLiteral("2024-01-20|CK001|出库单|一号仓|A1|电阻|个|15|2|30"),
          QStringLiteral("2024-02-10|CK002|出库单|一号仓|A1|电阻|个|2|2|4")}},
        {QStringLiteral("0607"),
         0,
         supplier,
         {QStringLiteral("2024-01-10|CG001|甲厂|A1|电阻|个|10|5|50|4|已审核"),
          QStringLiteral("2024-01-10|CG001|甲厂|A2|电容|个|10|5|50|10|已审核")}},
        {QStringLiteral("0608"), 0, {}, {QStringLiteral("2024-01-10|CG001|甲厂|A1|电阻|个|10|4|6|5|30")}},
        {QStringLiteral("0609"),
         0,
         given(QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31")),
         {QStringLiteral("2024-01-12|CH001|甲厂|2024-03-01|500|已审核||年度")}},
        {QStringLiteral("0610"),
         0,
         given(QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31")),
         {QStringLiteral("2024-01-08|QG001|采购部|A1|电阻|个|30|10|补货|未审核")}},
        {QStringLiteral("0611"),
         0,
         given(QStringLiteral("2024-01-01"), QStringLiteral("2024-02-29")),
         {QStringLiteral("P001|甲厂|100|60|50|110"), QStringLiteral("P002|乙厂|0|0|0|0")}},
        {QStringLiteral("0612"),
         0,
         {},
         {QStringLiteral("A1|电阻|个|10|100|7|低于最低库存"),
          QStringLiteral("A2|电容|个|0|5|8|高于最高库存")}},
        {QStringLiteral("0613"),
         0,
         {},
         {QStringLiteral("请购单|QG001|2024-01-08|0"), QStringLiteral("采购订单|CG002|2024-02-15|30")}},
    };
    ReportSession session;
    session.open(*a.db);
    // covered collects each tested code plus 0603; every code in admReport must be in it, so a
    // seeded report without a case here fails the test.
    QSet<QString> covered;
    for (const Case& c : cases) {
        const std::optional<ReportDef> def = findReport(*a.db, c.code);
        QVERIFY2(def, qPrintable(c.code));
        // Each report is reachable from the navigation under the group "报表中心".
        QCOMPARE(a.db->scalar(QStringLiteral("select m.fCode from admFunction f join AdmModule m on m.fID = "
                                             "f.fModuleID where f.fCode = ? and f.fForm = 'frmReports'"),
                              {c.code})
                     .toString(),
                 QStringLiteral("06"));
        RunRequest req;
        req.conditions = c.conditions;
        req.variant = c.variant;
        const RunResult res =
            runReport(session, *def, reportVariants(*a.db, def->id), reportParams(*a.db, def->id), req);
        QCOMPARE(rowTexts(session.db(), QStringLiteral("select * from ") + res.table), c.rows);
        covered << c.code;
    }
    covered << QStringLiteral("0603"); // procedureReport
    const QList<QVariantList> all = a.db->rows(QStringLiteral("select fCode from admReport"));
    // At least ten reports are required, so an empty catalogue cannot pass the loop below with
    // nothing checked.
    QVERIFY(all.size() >= 10);
    for (const QVariantList& r : all)
        QVERIFY2(covered.contains(r.value(0).toString()), qPrintable(r.value(0).toString()));
    // 0612 is flagged as an alarm report and must carry an alarm note.
    const std::optional<ReportDef> alarm = findReport(*a.db, QStringLiteral("0612"));
    QVERIFY(alarm->alarm && !alarm->alarmNote.isEmpty());
}

// A user without a rights row for the report code has no right; the row of
// the report's navigation entry gives them; the administrator has all.
void TestReportRun::rights()
{
    QFETCH(QString, backend);
    Account a(backend);
    Database& db = *a.db;
    db.exec(
        QStringLiteral("insert into BasEmployee (fID, fCode, fName, fIsUser) values (50, 'U1', '张三', 1)"));
    // User 50 has no admUserRight row yet, so every right is false.
    ReportRights r = reportRights(db, 50, false, QStringLiteral("0602"));
    QVERIFY(!r.search && !r.print && !r.add && !r.edit && !r.del && !r.admin);
    db.exec(QStringLiteral("insert into admUserRight (fUserID, fCode, fForm, fRun, fSearch, fPrint) values "
                           "(50, '0602', 'frmReports', 1, 1, 0)"));
    r = reportRights(db, 50, false, QStringLiteral("0602"));
    QVERIFY(r.search && !r.print && !r.admin);
    // Another report keeps nothing of it.
    r = reportRights(db, 50, false, QStringLiteral("0604"));
    QVERIFY(!r.search);
    // The administrator flag gives every right, without any rights row for user 1.
    r = reportRights(db, 1, true, QStringLiteral("0604"));
    QVERIFY(r.search && r.print && r.admin);
}

// Adding, renaming and deleting a report carry its navigation entry,
// rights, variants, parameters and templates along, in one transaction.
void TestReportRun::catalogue()
{
    QFETCH(QString, backend);
    Account a(backend);
    Database& db = *a.db;
    // The id of module 06, under which each report added below is filed.
    const qint64 module =
        db.scalar(QStringLiteral("select fID from AdmModule where fCode = '06'")).toLongLong();
    struct Bad {
        QString code;
        QString name;
    };
    // An empty code, the frm-prefixed code, the existing 0602, 0101 and an empty name must each
    // throw DbError; the count below confirms that no R1 function row exists yet.
    for (const Bad& b :
         {Bad{QString(), QStringLiteral("x")}, Bad{QStringLiteral("frmX"), QStringLiteral("x")},
          Bad{QStringLiteral("0602"), QStringLiteral("x")}, Bad{QStringLiteral("0101"), QStringLiteral("x")},
          Bad{QStringLiteral("R1"), QString()}})
        QVERIFY_THROWS_EXCEPTION(DbError, addReport(db, module, b.code, b.name));
    const int reportsBefore = db.scalar(QStringLiteral("select count(*) from admReport")).toInt();
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from admFunction where fCode = 'R1'")).toInt(), 0);

    // The code is trimmed, so the function row is found as R1, with form frmReports.
    const qint64 id = addReport(db, module, QStringLiteral(" R1 "), QStringLiteral("新报表"));
    QCOMPARE(db.scalar(QStringLiteral("select fForm from admFunction where fCode = 'R1'")).toString(),
             QStringLiteral("frmReports"));
    ReportDef def = *reportById(db, id);
    def.sqlBase = QStringLiteral("select 1 as a");
    def.total = true;
    saveReport(db, def, {{0, QStringLiteral("全部"), QStringLiteral("select * from #基本查询")}},
               {{0, 1, QStringLiteral("起始日期"), QStringLiteral("BegDate"), QStringLiteral("日期"), 10}});
    db.exec(QStringLiteral(
        "insert into admUserRight (fUserID, fCode, fForm, fSearch) values (1, 'R1', 'frmReports', 1)"));
    db.exec(QStringLiteral("insert into admReportFile (fForm, fDescription) values ('R1', '默认')"));
    QCOMPARE(reportVariants(db, id).size(), 1);

    // Renaming carries the function name and the rights and template rows that are keyed by the
    // code.
    renameReport(db, id, QStringLiteral("R2"), QStringLiteral("改名"));
    QCOMPARE(db.scalar(QStringLiteral("select fName from admFunction where fCode = 'R2'")).toString(),
             QStringLiteral("改名"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from admUserRight where fCode = 'R2'")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from admReportFile where fForm = 'R2'")).toInt(), 1);

    deleteReport(db, id);
    // For rows keyed by code, "%1 > 0" lets every query take arg(id); since id is positive, the
    // test reduces to the code alone.
    for (const QString& sql :
         {QStringLiteral("select count(*) from admReportTotal where fReportID = %1"),
          QStringLiteral("select count(*) from admReportParam where fReportID = %1"),
          QStringLiteral("select count(*) from admFunction where fCode = 'R2' and %1 > 0"),
          QStringLiteral("select count(*) from admUserRight where fCode = 'R2' and %1 > 0"),
          QStringLiteral("select count(*) from admReportFile where fForm = 'R2' and %1 > 0")})
        QVERIFY2(db.scalar(sql.arg(id)).toInt() == 0, qPrintable(sql));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from admReport")).toInt(), reportsBefore);
    // The next report takes the same key and inherits nothing.
    const qint64 next = addReport(db, module, QStringLiteral("R3"), QStringLiteral("又一个"));
    // With the deleted row gone the same key comes back, and no variant or parameter left behind
    // attaches to it.
    QCOMPARE(next, id);
    QCOMPARE(reportVariants(db, next).size(), 0);
    QCOMPARE(reportParams(db, next).size(), 0);
}

void TestReportRun::exportCsv()
{
    QFETCH(QString, backend);
    Account a(backend);
    // Item 20 has the name a,"b" and no fQtyMin.
    a.db->exec(QStringLiteral("insert into BasItem (fID, fCode, fName) values (20, 'Q1', 'a,\"b\"')"));
    ReportSession session;
    session.open(*a.db);
    const QString t =
        session.fill(plain(QStringLiteral("select fCode as 品号, fName as 品名, fQtyMin as 数量 from BasItem "
                                          "where fID in (1, 20) order by fID")));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("r.csv"));
    QString error;
    QVERIFY2(exportRunTable(session, t, csv, {}, &error), qPrintable(error));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Headers come from the column aliases; a value holding a comma and quotes is wrapped in
    // quotes, with each inner quote doubled.
    QCOMPARE(QString::fromUtf8(f.readAll()),
             QStringLiteral("品号,品名,数量\nA1,电阻,10\nQ1,\"a,\"\"b\"\"\",0\n"));
    const QString xlsx = dir.filePath(QStringLiteral("r.xlsx"));
    QVERIFY2(exportRunTable(session, t, xlsx, {QStringLiteral("标题"), QStringLiteral("条件"), {}}, &error),
             qPrintable(error));
    QVERIFY(QFileInfo(xlsx).size() > 0);
    // A successful export leaves no .part file beside the result.
    QVERIFY(!QFile::exists(xlsx + QStringLiteral(".part")));
}

// The search over a run's table: dates compared as dates (991231 before
// 000101), null tests, like with bound values, numbers, and only the
// table's own column names.
void TestReportRun::searchFilter()
{
    QFETCH(QString, backend);
    Account a(backend);
    ReportSession session;
    session.open(*a.db);
    // The four rows hold a date before 2000, one on 2000-01-01, one with a time on 01-31 and one
    // in February; the remarks are text, null, empty and a literal percent sign.
    const QString t = session.fill(plain(QStringLiteral(
        "select 'N1' as 单号, '1999-12-31' as 日期, 5 as 数量, 'x' as 备注 union all "
        "select 'N2', '2000-01-01', 7, null union all select 'N3', '2024-01-31 10:00:00', 9, '' union all "
        "select 'N4', '2024-02-01', 11, 'a%b'")));
    const QStringList cols = session.columns(t);
    // 日期 is classed as a date, though its values were written as text.
    const QList<ColumnKind> kinds = columnKinds(session, t, cols);
    QCOMPARE(kinds,
             (QList<ColumnKind>{ColumnKind::Text, ColumnKind::Date, ColumnKind::Number, ColumnKind::Text}));
    // There is one starting row per column, except two for the date: a from and a to.
    QList<FilterRow> start = filterRowsFor(cols, kinds);
    QCOMPARE(start.size(), 5); // two rows for the date
    QCOMPARE(start.at(1).compare, QStringLiteral("大于等于"));
    QCOMPARE(start.at(2).compare, QStringLiteral("小于等于"));
    QCOMPARE(start.at(3).compare, QStringLiteral("等于"));
    QCOMPARE(start.at(4).compare, QStringLiteral("包含"));

    struct Case {
        QList<FilterRow> rows;
        QStringList found;
    };
    // Six-digit dates are read as yymmdd: 991231 is 1999-12-31 and 240131 is 2024-01-31, and that
    // upper bound still takes N3 at 10:00 on that day.
    const FilterRow from{QStringLiteral("日期"), ColumnKind::Date, QStringLiteral("大于等于"),
                         QStringLiteral("991231")};
    const FilterRow to{QStringLiteral("日期"), ColumnKind::Date, QStringLiteral("小于等于"),
                       QStringLiteral("240131")};
    // 大于 000101 excludes N2, which falls on that very day. 为空值 takes both the null and the empty
    // remark. The % in a% is matched literally, so only a%b matches. The quoted or-text is just a
    // value and finds nothing. 或者 joins its row to the next by OR, giving all four; otherwise rows
    // are joined by AND, so "not 9 and contains N" leaves N1, N2 and N4.
    const QList<Case> cases = {
        {{from, to}, {QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3")}},
        {{{QStringLiteral("日期"), ColumnKind::Date, QStringLiteral("大于"), QStringLiteral("000101")}},
         {QStringLiteral("N3"), QStringLiteral("N4")}},
        {{{QStringLiteral("备注"), ColumnKind::Text, QStringLiteral("为空值"), {}}},
         {QStringLiteral("N2"), QStringLiteral("N3")}},
        {{{QStringLiteral("备注"), ColumnKind::Text, QStringLiteral("不为空值"), {}}},
         {QStringLiteral("N1"), QStringLiteral("N4")}},
        {{{QStringLiteral("备注"), ColumnKind::Text, QStringLiteral("包含"), QStringLiteral("a%")}},
         {QStringLiteral("N4")}},
        {{{QStringLiteral("备注"), ColumnKind::Text, QStringLiteral("包含"), QStringLiteral("' or '1'='1")}},
         {}},
        {{{QStringLiteral("数量"), ColumnKind::Number, QStringLiteral("大于"), QStringLiteral("6"),
           QStringLiteral("或者")},
          {QStringLiteral("单号"), ColumnKind::Text, QStringLiteral("等于"), QStringLiteral("N1")}},
         {QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3"), QStringLiteral("N4")}},
        {{{QStringLiteral("数量"), ColumnKind::Number, QStringLiteral("不等于"), QStringLiteral("9")},
          {QStringLiteral("单号"), ColumnKind::Text, QStringLiteral("包含"), QStringLiteral("N")}},
         {QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N4")}},
    };
    for (const Case& c : cases) {
        // f.where refers to its values by position, and they are passed to forEachRow separately;
        // the callback returns true for every row, so all matches are collected.
        const Filter f = buildFilter(c.rows, cols);
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        QVERIFY(!f.where.isEmpty());
        QStringList found;
        session.forEachRow(QStringLiteral("select 单号 from %1 where %2 order by 单号").arg(t, f.where),
                           f.values, [&found](const QVariantList& r) {
                               found << r.value(0).toString();
                               return true;
                           });
        QCOMPARE(found, c.found);
    }
    // Nothing to search for; a name that is no column; a bad date or number.
    QVERIFY(buildFilter(start, cols).where.isEmpty());
    QVERIFY(!buildFilter({{QStringLiteral("x\" or 1=1 --"), ColumnKind::Text, QStringLiteral("等于"),
                           QStringLiteral("1")}},
                         cols)
                 .error.isEmpty());
    QVERIFY(!buildFilter({{QStringLiteral("日期"), ColumnKind::Date, QStringLiteral("等于"),
                           QStringLiteral("241301")}},
                         cols)
                 .error.isEmpty());
    QVERIFY(!buildFilter(
                 {{QStringLiteral("数量"), ColumnKind::Number, QStringLiteral("等于"), QStringLiteral("5x")}},
                 cols)
                 .error.isEmpty());
}

// The parameter dialog's defaults and argument text.
void TestReportRun::parameterDialogText()
{
    // 截止日期 takes the month's last day (2024 is a leap year, so 02-29), 起始日期 takes its first day,
    // another date name takes the given day, and a non-date name takes nothing.
    QCOMPARE(paramDefault(QStringLiteral("截止日期"), QDate(2024, 2, 10)), QStringLiteral("2024-02-29"));
    QCOMPARE(paramDefault(QStringLiteral("起始日期"), QDate(2024, 2, 10)), QStringLiteral("2024-02-01"));
    QCOMPARE(paramDefault(QStringLiteral("交货日期"), QDate(2024, 2, 10)), QStringLiteral("2024-02-10"));
    QCOMPARE(paramDefault(QStringLiteral("供应商"), QDate(2024, 2, 10)), QString());
    const QList<ReportParam> params = {{0, 1, QStringLiteral("起始日期"), {}, QStringLiteral("字符"), 10},
                                       {0, 2, QStringLiteral("数量"), {}, QStringLiteral("数字"), 10},
                                       {0, 3, QStringLiteral("客户"), {}, QStringLiteral("字符"), 50}};
    // 字符 values are quoted with inner quotes doubled, and 数字 values are trimmed and left bare; all
    // are joined by commas.
    QCOMPARE(argumentText(params,
                          {QStringLiteral("2024-02-01"), QStringLiteral(" 5 "), QStringLiteral("O'Brien")}),
             QStringLiteral("'2024-02-01',5,'O''Brien'"));
}

QTEST_MAIN(TestReportRun)
#include "tst_reportrun.moc"
