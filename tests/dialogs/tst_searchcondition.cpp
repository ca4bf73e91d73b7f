/*
 * Tests the search-condition builder and the helpers around it. buildCondition turns a list of
 * ConditionRow values into four things: a display text, a placeholder SQL fragment with its
 * params, a description, and an error. clientPredicate turns the same rows into an in-memory
 * filter, and rowsForDataSet derives grid rows from a DataSet's labelled fields.
 * conditionsOnBothSides runs every case from cases() against the sample table on each backend in
 * three ways: a raw query, a server-filtered DataSet and a client-filtered DataSet. All three must
 * give the same sorted IDs. Database tests put their ScratchDb in m_scratch, and cleanup closes
 * the data module before dropping it.
 */
#include "accountdb/AccountDb.h"
#include "framework/SearchCondition.h"
#include "platform/DataSet.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace sp;
using namespace sp::search;

namespace {

// A small table of every kind of value the grid searches, with the awkward
// ones: a quote, upper case, empty text, nulls, a date with a time.
void createSample(Database& db)
{
    // fDate is text of up to 19 characters, so one column can hold both a plain date and row 5's
    // date with a time.
    db.exec(QStringLiteral("create table tCond (fID integer not null primary key, fName varchar(50), "
                           "fQty double precision, fDate varchar(19), fOk integer, fEmpID integer)"));
    // QVariant() stores SQL null. Row 4 has empty text and row 5 has a null name, so the cases can
    // tell empty from null. Row 3 has a null fOk and fEmpID, and row 4 has a zero fEmpID.
    const QList<QVariantList> rows = {
        {1, QStringLiteral("abc"), 1.5, QStringLiteral("2024-01-01"), 1, 11},
        {2, QStringLiteral("O'Brien"), 2.0, QStringLiteral("2024-01-15"), 0, 12},
        {3, QStringLiteral("ABCD"), 3.0, QStringLiteral("2024-02-01"), QVariant(), QVariant()},
        {4, QString(""), QVariant(), QVariant(), 0, 0},
        {5, QVariant(), 10.0, QStringLiteral("2024-01-31 10:00:00"), 1, 11},
        {6, QStringLiteral("100%_off"), 0.5, QStringLiteral("2023-12-31"), 0, 12},
    };
    // The values are bound as parameters, so O'Brien's quote and the percent and underscore in row
    // 6 need no escaping here.
    for (const auto& r : rows)
        db.exec(QStringLiteral(
                    "insert into tCond (fID, fName, fQty, fDate, fOk, fEmpID) values (?, ?, ?, ?, ?, ?)"),
                r);
}

// The label doubles as the field name. For Lookup rows the field becomes fEmpName, the key field
// is fEmpID, the given value becomes the key, and the value becomes a name of its own. Lookup
// cases therefore match on fEmpID, as the fEmpID=7 text in oldConditionText shows.
ConditionRow row(const QString& field, ValueKind kind, Compare c, const QString& value,
                 const QString& combinator = kAnd)
{
    ConditionRow r;
    r.label = field;
    r.field = field;
    r.kind = kind;
    r.compare = c;
    r.value = value;
    r.combinator = combinator;
    if (kind == ValueKind::Lookup) {
        r.field = QStringLiteral("fEmpName");
        r.keyFields = {QStringLiteral("fEmpID")};
        r.key = value;
        r.value = QStringLiteral("someone");
    }
    return r;
}

// name labels failures, rows is the grid as typed, and ids is the expected result in ascending
// order.
struct Case {
    const char* name;
    QList<ConditionRow> rows;
    QList<int> ids;
};

// Each row's combinator joins it to the next row, and and binds tighter than or. In "and binds
// tighter than or" the rows read fQty>5 or (fName='abc' and fQty<2). Row 5 passes with 10>5, and
// row 1 passes with abc and 1.5<2, giving {1, 5}. Text Equal and Contains ignore case, but the
// "text greater" case expects only 'abc' above 'a'. Dates are typed as yyMMdd, and row 5's time
// does not stop it from equalling 240131. Not-equal leaves nulls out, while IsEmpty takes both
// empty and null text.
QList<Case> cases()
{
    const auto T = ValueKind::Text;
    const auto N = ValueKind::Number;
    const auto D = ValueKind::Date;
    const auto B = ValueKind::Boolean;
    const auto L = ValueKind::Lookup;
    const QString name = QStringLiteral("fName"), qty = QStringLiteral("fQty"),
                  date = QStringLiteral("fDate"), ok = QStringLiteral("fOk");
    return {
        {"text contains, any case", {row(name, T, Compare::Contains, QStringLiteral("abc"))}, {1, 3}},
        {"text contains a quote", {row(name, T, Compare::Contains, QStringLiteral("'"))}, {2}},
        {"text contains like wildcards literally",
         {row(name, T, Compare::Contains, QStringLiteral("%_"))},
         {6}},
        {"text equal, any case", {row(name, T, Compare::Equal, QStringLiteral("ABC"))}, {1}},
        {"text equal with a quote", {row(name, T, Compare::Equal, QStringLiteral("o'brien"))}, {2}},
        {"text not equal leaves nulls out",
         {row(name, T, Compare::NotEqual, QStringLiteral("abc"))},
         {2, 3, 4, 6}},
        {"text greater", {row(name, T, Compare::Greater, QStringLiteral("a"))}, {1}},
        {"text empty", {row(name, T, Compare::IsEmpty, QString())}, {4, 5}},
        {"text not empty", {row(name, T, Compare::IsNotEmpty, QString())}, {1, 2, 3, 6}},
        {"number equal", {row(qty, N, Compare::Equal, QStringLiteral("2"))}, {2}},
        {"number greater", {row(qty, N, Compare::Greater, QStringLiteral("2"))}, {3, 5}},
        {"number less", {row(qty, N, Compare::Less, QStringLiteral("1.5"))}, {6}},
        {"number at least", {row(qty, N, Compare::GreaterEqual, QStringLiteral("3"))}, {3, 5}},
        {"number at most", {row(qty, N, Compare::LessEqual, QStringLiteral("1.5"))}, {1, 6}},
        {"number not equal", {row(qty, N, Compare::NotEqual, QStringLiteral("10"))}, {1, 2, 3, 6}},
        {"number empty", {row(qty, N, Compare::IsEmpty, QString())}, {4}},
        {"date range from two rows",
         {row(date, D, Compare::GreaterEqual, QStringLiteral("240101")),
          row(date, D, Compare::LessEqual, QStringLiteral("240131"))},
         {1, 2, 5}},
        {"date equal", {row(date, D, Compare::Equal, QStringLiteral("240131"))}, {5}},
        {"date not empty", {row(date, D, Compare::IsNotEmpty, QString())}, {1, 2, 3, 5, 6}},
        {"boolean yes", {row(ok, B, Compare::Equal, QStringLiteral("是"))}, {1, 5}},
        {"boolean no", {row(ok, B, Compare::Equal, QStringLiteral("否"))}, {2, 4, 6}},
        {"look-up by key", {row(QString(), L, Compare::Equal, QStringLiteral("12"))}, {2, 6}},
        {"look-up empty", {row(QString(), L, Compare::IsEmpty, QString())}, {3, 4}},
        {"and binds tighter than or",
         {row(qty, N, Compare::Greater, QStringLiteral("5"), kOr),
          row(name, T, Compare::Equal, QStringLiteral("abc")),
          row(qty, N, Compare::Less, QStringLiteral("2"))},
         {1, 5}},
        {"or then and",
         {row(name, T, Compare::Equal, QStringLiteral("abcd"), kOr),
          row(qty, N, Compare::GreaterEqual, QStringLiteral("2")),
          row(date, D, Compare::Less, QStringLiteral("240201"))},
         {2, 3, 5}},
        {"rows without value add nothing, last combinator dropped",
         {row(name, T, Compare::Contains, QStringLiteral("  ")),
          row(qty, N, Compare::Equal, QStringLiteral(" 2 "), kOr),
          row(date, D, Compare::GreaterEqual, QString(), kOr)},
         {2}},
    };
}

// Reads fID from every record and sorts the list, so a DataSet's own order cannot fail a
// comparison with the ascending Case::ids.
QList<int> idsOf(DataSet& ds)
{
    QList<int> ids;
    for (int i = 0; i < ds.recordCount(); ++i)
        ids << ds.valueAt(i, QStringLiteral("fID")).toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

class TestSearchCondition : public QObject {
    Q_OBJECT
private slots:
    // Points the install directory at a temporary directory for the whole run, so files written by
    // the code under test stay out of the real one.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setInstallDir(m_home.path());
    }
    // The data module is closed before its scratch database is dropped, so no connection outlives
    // the database.
    void cleanup()
    {
        dm().close();
        m_scratch.reset();
    }

    void oldConditionText();
    void emptyAndUnreadable();
    void gridRowsFromDataSet();

    // Adds the backend column and one row per backend, so the test body runs once for each.
    void conditionsOnBothSides_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void conditionsOnBothSides();
    void nameResolution_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void nameResolution();

private:
    QTemporaryDir m_home;
    std::unique_ptr<test::ScratchDb> m_scratch;
};

// The text form keeps the literal values, such as yyMMdd dates or like with percent signs, while
// the params carry the same values in row order for the placeholders in sql.
void TestSearchCondition::oldConditionText()
{
    // The shown form stays what users know; the server gets placeholders.
    BuiltCondition c = buildCondition(
        {row(QStringLiteral("fDate"), ValueKind::Date, Compare::GreaterEqual, QStringLiteral("240101")),
         row(QStringLiteral("fDate"), ValueKind::Date, Compare::LessEqual, QStringLiteral("240131"))});
    QCOMPARE(
        c.text,
        QStringLiteral("convert(varchar(6),fDate,12)>='240101' and convert(varchar(6),fDate,12)<='240131'"));
    QCOMPARE(c.params, (QVariantList{QStringLiteral("240101"), QStringLiteral("240131")}));
    QVERIFY(!c.sql.contains(QStringLiteral("240101")));

    c = buildCondition(
        {row(QStringLiteral("fName"), ValueKind::Text, Compare::Contains, QStringLiteral("abc"))});
    QCOMPARE(c.text, QStringLiteral("fName like '%abc%'"));
    c = buildCondition(
        {row(QStringLiteral("fName"), ValueKind::Text, Compare::Equal, QStringLiteral("abc"))});
    QCOMPARE(c.text, QStringLiteral("fName='abc'"));
    c = buildCondition(
        {row(QStringLiteral("fName"), ValueKind::Text, Compare::Equal, QStringLiteral("x' or '1'='1"))});
    // An injection-shaped value adds no quote to sql at all; the whole string goes in as one
    // parameter.
    QVERIFY(!c.sql.contains(QLatin1Char('\'')));
    QCOMPARE(c.params.size(), 1);

    c = buildCondition(
        {row(QStringLiteral("fName"), ValueKind::Text, Compare::Equal, QStringLiteral("a"), kOr),
         row(QStringLiteral("fQty"), ValueKind::Number, Compare::Equal, QStringLiteral("2"), kOr)});
    // Both rows carry kOr, but the last row's combinator has no following row and is dropped.
    QCOMPARE(c.text, QStringLiteral("fName='a' or fQty=2"));
    // The description uses each row's label and the words the builder chooses for the comparison
    // and combinator, not SQL operators.
    QCOMPARE(c.description, QStringLiteral("fName 等于 a 或者 fQty 等于 2"));

    ConditionRow emp = row(QString(), ValueKind::Lookup, Compare::Equal, QStringLiteral("7"));
    // A lookup compares its key field with its key, here fEmpID with 7, and ignores the shown
    // name.
    QCOMPARE(buildCondition({emp}).text, QStringLiteral("fEmpID=7"));
}

void TestSearchCondition::emptyAndUnreadable()
{
    // No rows, or a value that is only blanks, build an empty condition. With no rows,
    // clientPredicate yields nothing that tests as true, so there is no filter.
    QVERIFY(buildCondition({}).isEmpty());
    QVERIFY(buildCondition(
                {row(QStringLiteral("fName"), ValueKind::Text, Compare::Contains, QStringLiteral(" "))})
                .isEmpty());
    QVERIFY(!clientPredicate({}));

    // A number value that does not parse gives an empty condition with an error set, not a partial
    // SQL fragment.
    BuiltCondition c = buildCondition(
        {row(QStringLiteral("fQty"), ValueKind::Number, Compare::Equal, QStringLiteral("1;drop"))});
    QVERIFY(c.isEmpty());
    QVERIFY(!c.error.isEmpty());
    // A date must be typed as six digits. The dashed form is refused, and the error names the
    // expected format.
    c = buildCondition(
        {row(QStringLiteral("fDate"), ValueKind::Date, Compare::Equal, QStringLiteral("2024-01-01"))});
    QVERIFY(c.isEmpty());
    QVERIFY(c.error.contains(QStringLiteral("yyMMdd")));

    // Empty tests need no value.
    c = buildCondition({row(QStringLiteral("fName"), ValueKind::Text, Compare::IsEmpty, QString())});
    // IsEmpty and IsNotEmpty make a condition without any bound value.
    QVERIFY(!c.isEmpty());
    QVERIFY(c.params.isEmpty());
}

// Only fields with a display label become rows. Four labelled fields give five rows because the
// date gives two, a from-row with GreaterEqual and a to-row with LessEqual. Every row starts with
// key "0" and the kAnd combinator.
void TestSearchCondition::gridRowsFromDataSet()
{
    m_scratch = std::make_unique<test::ScratchDb>(QStringLiteral("sqlite"));
    auto db = m_scratch->connect();
    DataSet ds(*db);
    ds.setSql(QStringLiteral("select 1 as fID, 'x' as fName, 1.5 as fQty, '2024-01-01' as fDate, 1 as fOk"));
    ds.open();
    // No labelled field: nothing to search.
    QVERIFY(rowsForDataSet(ds).isEmpty());

    ds.field(QStringLiteral("fName")).setDisplayLabel(QStringLiteral("品名"));
    ds.field(QStringLiteral("fQty")).setDisplayLabel(QStringLiteral("数量")).setType(FieldType::Float);
    ds.field(QStringLiteral("fDate")).setDisplayLabel(QStringLiteral("日期")).setType(FieldType::Date);
    ds.field(QStringLiteral("fOk")).setDisplayLabel(QStringLiteral("审核")).setType(FieldType::Boolean);
    const QList<ConditionRow> rows = rowsForDataSet(ds);
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.at(0).label, QStringLiteral("品名"));
    QCOMPARE(rows.at(0).compare, Compare::Contains);
    QCOMPARE(rows.at(1).compare, Compare::Equal);
    QCOMPARE(rows.at(2).compare, Compare::GreaterEqual);
    QCOMPARE(rows.at(3).compare, Compare::LessEqual);
    QCOMPARE(rows.at(3).kind, ValueKind::Date);
    QCOMPARE(rows.at(4).kind, ValueKind::Boolean);
    for (const auto& r : rows) {
        QCOMPARE(r.key, QStringLiteral("0"));
        QCOMPARE(r.combinator, kAnd);
    }
}

void TestSearchCondition::conditionsOnBothSides()
{
    QFETCH(QString, backend);
    m_scratch = std::make_unique<test::ScratchDb>(backend);
    auto db = m_scratch->connect();
    createSample(*db);
    DataSet server(*db);
    server.setSql(QStringLiteral("select fID, fName, fQty, fDate, fOk, fEmpID from tCond"));
    DataSet client(*db);
    // The client set is opened once, unfiltered; each case only swaps its in-memory filter.
    client.setSql(server.sql());
    client.open();
    for (const Case& c : cases()) {
        const BuiltCondition b = buildCondition(c.rows);
        QVERIFY2(b.error.isEmpty(), c.name);
        QList<int> ids;
        // b.params bind to the placeholders in b.sql in order. The order by clause makes the list
        // match the ascending Case::ids.
        for (const auto& r : db->rows(QStringLiteral("select fID from tCond where ") + b.sql +
                                          QStringLiteral(" order by fID"),
                                      b.params))
            ids << r.at(0).toInt();
        QVERIFY2(ids == c.ids,
                 qPrintable(QStringLiteral("%1 (server): %2").arg(QLatin1String(c.name), b.sql)));

        // The server set is reopened with each case's filter and then closed, so the next
        // setSqlFilter starts from a closed set.
        server.setSqlFilter(b.sql, b.params);
        server.open();
        QVERIFY2(idsOf(server) == c.ids, c.name);
        server.close();

        client.setFilter(clientPredicate(c.rows));
        QVERIFY2(idsOf(client) == c.ids,
                 qPrintable(QStringLiteral("%1 (client)").arg(QLatin1String(c.name))));
    }
}

// The label of a lookup row picks the base table searched: employees, partners, transport
// companies or departments. The typed text matches part of a name. When found, the key and full
// name are written into the row; otherwise a message is returned. When both employees start with
// the typed character, the table expects 901.
void TestSearchCondition::nameResolution()
{
    QFETCH(QString, backend);
    m_scratch = std::make_unique<test::ScratchDb>(backend);
    dm().open(m_scratch->uri());
    Database& db = dm().adoERP;
    accountdb::initialize(db, false);
    // The doubled quote stores a name containing one quote. The "客户" case types that quote and
    // must still find the name.
    db.exec(QStringLiteral("insert into BasEmployee (fID, fCode, fName) values (901, 'E901', '张三丰'), "
                           "(902, 'E902', '张无忌')"));
    db.exec(QStringLiteral(
        "insert into BasCp (fID, fCp, fCode, fName) values (901, 'C', 'C901', '深圳华强''电子')"));
    db.exec(QStringLiteral("insert into BasDept (fID, fParentID, fParentCode, fCode, fName) values "
                           "(901, 0, '', 'D901', '销售部')"));
    db.exec(QStringLiteral("insert into BasTransit (fID, fName) values (901, '顺达物流')"));

    struct R {
        const char* label;
        const char* typed;
        bool found;
        const char* key;
        const char* name;
        const char* message;
    };
    const R table[] = {
        {"业务员", "张", true, "901", "张三丰", ""},   {"经办人", "无忌", true, "902", "张无忌", ""},
        {"制单人", "李", false, "", "", "没有此人员"}, {"客户", "华强'", true, "901", "深圳华强'电子", ""},
        {"供应商", "%", false, "", "", "没有此单位"},  {"运输公司", "顺达", true, "901", "顺达物流", ""},
        {"部门", "销售", true, "901", "销售部", ""},   {"办事处", "北京", false, "", "", "没有此单位"},
    };
    // "%" finds nothing, so typed wildcards are matched literally. "办事处" has no matching row, so
    // it gets the not-found message.
    for (const R& t : table) {
        ConditionRow r;
        r.label = QString::fromUtf8(t.label);
        r.value = QString::fromUtf8(t.typed);
        r.kind = ValueKind::Lookup;
        const NameResolution res = resolveRow(r);
        QVERIFY2(res.tried, t.label);
        QVERIFY2(res.found == t.found, t.label);
        QCOMPARE(res.message, QString::fromUtf8(t.message));
        if (t.found) {
            QCOMPARE(r.key, QString::fromUtf8(t.key));
            QCOMPARE(r.value, QString::fromUtf8(t.name));
        } else {
            // Typed text and key stay as they were.
            QCOMPARE(r.key, QStringLiteral("0"));
            QCOMPARE(r.value, QString::fromUtf8(t.typed));
        }
    }
    // A label that is not one of the lookup labels is not tried at all.
    QVERIFY(!resolveName(QStringLiteral("品名"), QStringLiteral("张")).tried);
}

QTEST_MAIN(TestSearchCondition)
#include "tst_searchcondition.moc"
