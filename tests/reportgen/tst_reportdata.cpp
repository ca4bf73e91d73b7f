/*
 * Checks the data sources a report reads and the sheet writer: CSV text through
 * parseCsvDataSource, SQL through querySqlDataSource, an open DataSet through DataSetSource, and
 * writeSheet by reading its output back with the sheet XML helpers. Every source is walked the
 * same way: first(), then next() until eof(), with recNo() counting from 1. In each case tested
 * here, fieldIndex() matches names regardless of case. CSV parsing returns null and fills the
 * error text on bad input. A column's type comes from a name:type suffix in the header or is
 * inferred from its values.
 */
#include "platform/DataSet.h"
#include "platform/Database.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prSheetExport.h"
#include "tests/reportgen/SheetXml.h"
#include "tests/support/TestDb.h"

#include <QtTest>

using namespace sp;
using namespace sp::report;

// Data sources a report runs over (CSV, SQL, the application's data set) and
// the spreadsheet writer the exports share.
class TestReportData : public QObject {
    Q_OBJECT
private slots:
    void csvTypes_data();
    void csvTypes();
    void csvValues();
    void csvErrors_data();
    void csvErrors();
    // Shares its backend column and rows with dataSetAdapter_data, so both tests read the same
    // backend names through QFETCH and build a scratch database for each one.
    void sqlSource_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void sqlSource();
    void dataSetAdapter_data()
    {
        test::addBackendColumn();
        test::addBackendRows();
    }
    void dataSetAdapter();
    void sheetRowsAndMargins();
    void sheetNumbers_data();
    void sheetNumbers();
    void sheetUnwritable();
};

// Each row names a kCsv column and its expected type. An empty cell does not block inference:
// price has 1.5 and a blank, and due is blank on row two. One non-numeric value ('a' in mixed) or
// a leading zero ('007' in zip) turns the column to text.
void TestReportData::csvTypes_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("type");
    QTest::newRow("declared text keeps numbers as text") << "code" << int(ValueType::Text);
    QTest::newRow("declared float") << "qty" << int(ValueType::Float);
    QTest::newRow("inferred integer") << "n" << int(ValueType::Integer);
    QTest::newRow("inferred float") << "price" << int(ValueType::Float);
    QTest::newRow("inferred date") << "day" << int(ValueType::Date);
    QTest::newRow("inferred datetime") << "at" << int(ValueType::DateTime);
    QTest::newRow("mixed is text") << "mixed" << int(ValueType::Text);
    QTest::newRow("leading zeros are text") << "zip" << int(ValueType::Text);
    QTest::newRow("all empty is text") << "empty" << int(ValueType::Text);
    QTest::newRow("declared date") << "due" << int(ValueType::Date);
}

// The second record gives 'at' a date with no time, so a column mixing datetimes and plain dates
// is still expected to be DateTime.
static const char* kCsv = "code:text,qty:float,n,price,day,at,mixed,zip,empty,due:date\n"
                          "001,2,1,1.5,2026-01-05,2026-01-05 08:00:00,a,007,,2026-02-01\n"
                          "002,,2,,2026-01-06,2026-01-06,1,010,,\n";

void TestReportData::csvTypes()
{
    QFETCH(QString, column);
    QFETCH(int, type);
    QString error;
    auto src = parseCsvDataSource(QString::fromUtf8(kCsv), &error);
    QVERIFY2(src, qPrintable(error));
    const int f = src->fieldIndex(column);
    QVERIFY(f >= 0);
    QCOMPARE(int(src->fieldType(f)), type);
}

void TestReportData::csvValues()
{
    // Covers the parser's quoting rules in one text: a leading byte-order mark, CRLF line ends, a
    // comma and doubled quotes inside quotes, a newline inside a quoted field and a trailing blank
    // line.
    const QString text = QStringLiteral("\xFEFF"
                                        "名称,备注,Amount\r\n"
                                        "\"螺丝, M6\",\"他说\"\"好\"\"\",12.5\r\n"
                                        "\"两行\n文字\",,-3\r\n"
                                        "\r\n");
    QString error;
    auto src = parseCsvDataSource(text, &error);
    QVERIFY2(src, qPrintable(error));
    QCOMPARE(src->fieldCount(), 3);
    // The trailing blank line adds no record, and the byte-order mark does not become part of the
    // first field name.
    QCOMPARE(src->recordCount(), 2);
    QCOMPARE(src->fieldName(0), QStringLiteral("名称"));
    QCOMPARE(src->fieldIndex(QStringLiteral("amount")), 2);
    src->first();
    QCOMPARE(src->recNo(), 1);
    QCOMPARE(src->displayText(0), QStringLiteral("螺丝, M6"));
    // A doubled quote inside a quoted field reads as one quote character.
    QCOMPARE(src->displayText(1), QStringLiteral("他说\"好\""));
    QCOMPARE(src->value(2).toDouble(), 12.5);
    src->next();
    QCOMPARE(src->recNo(), 2);
    QCOMPARE(src->displayText(0), QStringLiteral("两行\n文字"));
    // An empty unquoted field is null.
    QVERIFY(src->isNull(1));
    QCOMPARE(src->displayText(2), QStringLiteral("-3"));
    src->next();
    QVERIFY(src->eof());
}

// Each row pairs bad input with a fragment the error must contain. The date 2026-13-40 fails on
// its month, and 'a,b' followed by three values fails because a row may not be wider than the
// header.
void TestReportData::csvErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file") << ""
                                << "没有标题行";
    QTest::newRow("bad declared number") << "a:int\nx\n"
                                         << "不是int";
    QTest::newRow("bad declared date") << "a:date\n2026-13-40\n"
                                       << "不是date";
    QTest::newRow("unknown type") << "a:money\n1\n"
                                  << "类型不能识别";
    QTest::newRow("too many values") << "a,b\n1,2,3\n"
                                     << "列数多于标题";
    QTest::newRow("open quote") << "a\n\"x\n"
                                << "引号";
    QTest::newRow("nameless column") << "a,,c\n1,2,3\n"
                                     << "没有名称";
}

void TestReportData::csvErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QString error;
    // Failure means a null result, and only a fragment of the message is matched, so the rest of
    // the wording may change.
    QVERIFY(!parseCsvDataSource(text, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

// Types come from the query's columns: varchar reads as Text, numeric(12,2) as Float and integer
// as Integer. fDate, a varchar holding one date and one null, is expected as Date. The computed
// fDouble is only required to be numeric.
void TestReportData::sqlSource()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    db->execScript(QStringLiteral("create table t (fCode varchar(10), fQty numeric(12,2), fNum integer, "
                                  "fDate varchar(10), fName varchar(20));\n"));
    db->exec(QStringLiteral("insert into t values (?, ?, ?, ?, ?)"),
             {QStringLiteral("001"), 2.5, 3, QStringLiteral("2026-01-05"), QStringLiteral("螺丝'")});
    db->exec(QStringLiteral("insert into t values (?, ?, ?, ?, ?)"),
             {QStringLiteral("002"), QVariant(), 4, QVariant(), QStringLiteral("螺母")});
    // The where clause takes its value from the parameter list; 'x' matches neither name, so both
    // rows remain.
    auto src =
        querySqlDataSource(*db,
                           QStringLiteral("select fCode, fQty, fNum, fDate, fName, fQty * 2 as fDouble "
                                          "from t where fName <> ? order by fCode"),
                           {QStringLiteral("x")});
    QCOMPARE(src->recordCount(), 2);
    QCOMPARE(int(src->fieldType(src->fieldIndex(QStringLiteral("fCode")))), int(ValueType::Text));
    QCOMPARE(int(src->fieldType(src->fieldIndex(QStringLiteral("fQty")))), int(ValueType::Float));
    QCOMPARE(int(src->fieldType(src->fieldIndex(QStringLiteral("fNum")))), int(ValueType::Integer));
    QCOMPARE(int(src->fieldType(src->fieldIndex(QStringLiteral("fDate")))), int(ValueType::Date));
    QVERIFY(isNumericType(src->fieldType(src->fieldIndex(QStringLiteral("fDouble")))));
    src->first();
    QCOMPARE(src->displayText(src->fieldIndex(QStringLiteral("FCODE"))), QStringLiteral("001"));
    // Display drops trailing zeros despite the column's two decimals: 2.5 shows as '2.5', and 2.5
    // × 2 shows as '5'.
    QCOMPARE(src->displayText(src->fieldIndex(QStringLiteral("fQty"))), QStringLiteral("2.5"));
    QCOMPARE(src->displayText(src->fieldIndex(QStringLiteral("fDouble"))), QStringLiteral("5"));
    QCOMPARE(toDateTime(src->value(src->fieldIndex(QStringLiteral("fDate")))).date(), QDate(2026, 1, 5));
    QCOMPARE(src->displayText(src->fieldIndex(QStringLiteral("fName"))), QStringLiteral("螺丝'"));
    src->next();
    QVERIFY(src->isNull(src->fieldIndex(QStringLiteral("fQty"))));
    QVERIFY(src->isNull(src->fieldIndex(QStringLiteral("fDate"))));
    src->next();
    QVERIFY(src->eof());
}

// The adapter honours the display format set on the DataSet field. The amounts are i × 1000.5, so
// row 2 holds 2001 and shows as '2,001.00'.
void TestReportData::dataSetAdapter()
{
    QFETCH(QString, backend);
    test::ScratchDb scratch(backend);
    auto db = scratch.connect();
    db->execScript(QStringLiteral("create table d (fID integer, fAmount numeric(12,2));\n"));
    for (int i = 1; i <= 3; ++i)
        db->exec(QStringLiteral("insert into d values (?, ?)"), {i, i * 1000.5});
    DataSet ds(*db);
    ds.setSql(QStringLiteral("select fID, fAmount from d order by fID"));
    ds.open();
    ds.field(QStringLiteral("fAmount")).setDisplayFormat(QStringLiteral("#,##0.00"));
    DataSetSource src(ds);
    QCOMPARE(src.recordCount(), 3);
    QVERIFY(isNumericType(src.fieldType(src.fieldIndex(QStringLiteral("famount")))));
    QStringList seen;
    for (src.first(); !src.eof(); src.next())
        seen << QString::number(src.recNo()) + QLatin1Char(':') +
                    src.displayText(src.fieldIndex(QStringLiteral("fAmount")));
    QCOMPARE(seen, QStringList({"1:1,000.50", "2:2,001.00", "3:3,001.50"}));
}

// Writes three rows, one with an empty middle cell and one with characters that need escaping in
// XML. It then parses the file's sheet XML to check the cells and the page margins.
void TestReportData::sheetRowsAndMargins()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    const QList<QStringList> rows = {
        {QStringLiteral("采购订单"), QString(), QStringLiteral("第 1 页")},
        {QStringLiteral("品名"), QStringLiteral("数量")},
        {QStringLiteral("螺丝 <M6> & \"垫圈\""), QStringLiteral("12.50")},
    };
    QString error;
    // The margin list runs left, top, right, bottom in millimetres, as the captures below show.
    QVERIFY2(writeSheet(path, rows, {20, 15, 25.4, 5}, &error), qPrintable(error));
    const QString xml = test::sheetXml(path);
    QVERIFY(!xml.isEmpty());
    const QList<QStringList> back = test::sheetRows(xml);
    QCOMPARE(back.size(), 3);
    // The empty middle cell comes back as an empty string, so later cells keep their columns.
    QCOMPARE(back[0], QStringList({"采购订单", "", "第 1 页"}));
    QCOMPARE(back[1], QStringList({"品名", "数量"}));
    // '12.50' reads back as '12.5', which means it was stored as a number. The text with markup
    // characters comes back intact.
    QCOMPARE(back[2], QStringList({"螺丝 <M6> & \"垫圈\"", "12.5"}));
    // Millimetres become inches: 20 mm left, 25.4 mm right, 15 top, 5 bottom.
    static const QRegularExpression marginRe(QStringLiteral(
        "<pageMargins left=\"([0-9.]+)\" right=\"([0-9.]+)\" top=\"([0-9.]+)\" bottom=\"([0-9.]+)\""));
    const auto m = marginRe.match(xml);
    QVERIFY2(m.hasMatch(), qPrintable(xml.left(2000)));
    QVERIFY(qAbs(m.captured(1).toDouble() - 20 / 25.4) < 1e-6);
    QVERIFY(qAbs(m.captured(2).toDouble() - 1.0) < 1e-6);
    QVERIFY(qAbs(m.captured(3).toDouble() - 15 / 25.4) < 1e-6);
    QVERIFY(qAbs(m.captured(4).toDouble() - 5 / 25.4) < 1e-6);
}

// Only plain integers, decimals and correctly grouped numbers are written as numbers. Codes with
// leading zeros, wrong grouping such as '12,34', dates and 17-digit values stay text.
void TestReportData::sheetNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("integer") << "12" << true;
    QTest::newRow("decimal") << "-12.50" << true;
    QTest::newRow("grouped") << "1,234.50" << true;
    QTest::newRow("leading zeros code") << "007" << false;
    QTest::newRow("bad grouping") << "12,34" << false;
    QTest::newRow("date") << "2026-01-05" << false;
    QTest::newRow("too many digits") << "12345678901234567" << false;
}

void TestReportData::sheetNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("n.xlsx"));
    QString error;
    QVERIFY2(writeSheet(path, {{text}}, {}, &error), qPrintable(error));
    const QString xml = test::sheetXml(path);
    // A cell counts as a string when it has the inline or shared string type; anything else is
    // taken as numeric.
    const bool isString =
        xml.contains(QStringLiteral("t=\"inlineStr\"")) || xml.contains(QStringLiteral("t=\"s\""));
    QCOMPARE(!isString, number);
}

void TestReportData::sheetUnwritable()
{
    QString error;
    // writeSheet must return false and give a non-empty message when the file cannot be created at
    // the given path.
    QVERIFY(!writeSheet(QStringLiteral("/nonexistent-dir/x.xlsx"), {{QStringLiteral("a")}}, {}, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestReportData)
#include "tst_reportdata.moc"
