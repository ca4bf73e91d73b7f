/*
 * Runs the report subcommand of the SUANPAN_CLI executable as a child process and checks what it
 * writes: the PDF's text through pdftotext, the XLSX rows through sheetRows, detail lines taken
 * from an SQLite query, and the error output and exit code of bad invocations. initTestCase must
 * run first, because it builds a purchase-order template and saves it to m_template inside m_dir,
 * and every test passes that file to the CLI. Outputs are written to the same temporary directory,
 * and the fixtures' CSV files supply the master and detail data.
 */
#include "platform/Database.h"
#include "reportengine/prReport.h"
#include "tests/reportgen/SheetXml.h"

#include <QtTest>

using namespace sp::report;

// suanpan-cli report over a bill template and CSV data, checked through the
// text of the PDF and the rows of the spreadsheet.
class TestReportCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfShowsResolvedCells();
    void xlsxRowsArePageLines();
    void sqlDetail();
    void failures_data();
    void failures();

private:
    int cli(const QStringList& args, QString* out = nullptr, QString* err = nullptr);
    QString fixture(const QString& name) const { return QStringLiteral(SUANPAN_FIXTURES "/") + name; }
    QTemporaryDir m_dir;
    QString m_template;
};

// Returns -1 when the process does not finish within two minutes. Otherwise it returns the exit
// code, with stdout and stderr decoded as UTF-8 when the caller asks for them.
int TestReportCli::cli(const QStringList& args, QString* out, QString* err)
{
    QProcess p;
    p.start(QStringLiteral(SUANPAN_CLI), QStringList{QStringLiteral("report")} + args);
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

void TestReportCli::initTestCase()
{
    // A purchase order: title and header fields, a data line of six detail
    // fields with an expression, a footer with totals, words and page numbers.
    TPRClass t;
    t.SetPageSize(794, 1123);
    // Lines are 100 high, and every width list adds up to 690, for example 60+330+80+80+40+100 for
    // the last line.
    auto line = [&](const QStringList& texts, const QList<int>& widths) {
        TReportLine* l = t.AppendLine(int(texts.size()), 100);
        for (int c = 0; c < texts.size(); ++c) {
            l->cell(c)->Text = texts[c];
            l->cell(c)->Width = widths[c];
        }
        return l;
    };
    const QList<int> columns = {50, 60, 200, 90, 90, 200};
    line({"采购订单"}, {690})->cell(0)->HorzAlign = 1;
    line({"单号", "主表.fNo", "客户", "主表.fCust", "日期", "主表.fDate"}, {60, 160, 60, 250, 60, 100});
    line({"序号", "编码", "品名", "数量", "单价", "金额"}, columns);
    TReportLine* data =
        line({"细表.fSeq", "细表.fCode", "细表.fName", "细表.fQty", "细表.fPrice", "细表.fQty*细表.fPrice"},
             columns);
    data->cell(3)->DisplayFormat = QStringLiteral("#,##0");
    data->cell(4)->DisplayFormat = QStringLiteral("0.00");
    data->cell(5)->DisplayFormat = QStringLiteral("#,##0.00");
    TReportLine* total = line({"合计", "", "", "列合计(4)", "", "列合计(6)"}, columns);
    total->cell(3)->DisplayFormat = QStringLiteral("#,##0");
    total->cell(5)->DisplayFormat = QStringLiteral("#,##0.00");
    // The cell whose text starts with a backtick takes its value from the --var option:
    // pdfShowsResolvedCells passes 打印人=张三 and expects 张三 in the PDF.
    TReportLine* words =
        line({"大写", "主表.fAmount", "打印人", "`打印人", "", "第?/N页"}, {60, 330, 80, 80, 40, 100});
    words->cell(1)->DisplayFormat = QStringLiteral("大写");
    t.RecalcLayout();
    // Every test shares the saved template file, and if saving fails, initTestCase fails and the
    // remaining tests do not run.
    m_template = m_dir.filePath(QStringLiteral("bill.prt"));
    QString error;
    QVERIFY2(t.SaveToFile(m_template, &error), qPrintable(error));
}

void TestReportCli::pdfShowsResolvedCells()
{
    const QString pdf = m_dir.filePath(QStringLiteral("bill.pdf"));
    QString out, err;
    QCOMPARE(cli({"--template", m_template, "--master", fixture("bill_master.csv"), "--detail",
                  fixture("bill_detail.csv"), "--var", "打印人=张三", "--out", pdf},
                 &out, &err),
             0);
    // The CLI's stdout reports the pages written, and the bill data must fit on one page.
    QVERIFY2(out.contains(QStringLiteral("1 of 1 pages")), qPrintable(out + err));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // pdftotext reads some characters back as CJK radicals (页, 角) and loses
    // digits that follow Latin letters in this font, so the checks keep to
    // texts without them.
    for (const char* expected :
         {"采购订单", "2026-0001", "深圳市华强贸易有限公司", "2026-01-05", "螺栓", "001", "1,000", "0.96",
          "960.00", "1,500", "1,230.00", "壹仟贰佰叁拾肆圆伍", "陆分", "张三", "第 1/1"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)),
                 qPrintable(QString::fromUtf8(expected) + "\n" + text));
    // No field reference or total expression may appear unresolved in the text.
    QVERIFY(!text.contains(QStringLiteral("细表")));
    QVERIFY(!text.contains(QStringLiteral("列合计")));
}

void TestReportCli::xlsxRowsArePageLines()
{
    const QString xlsx = m_dir.filePath(QStringLiteral("bill.xlsx"));
    QCOMPARE(cli({"--template", m_template, "--master", fixture("bill_master.csv"), "--detail",
                  fixture("bill_detail.csv"), "--out", xlsx}),
             0);
    const QList<QStringList> rows = sp::test::sheetRows(sp::test::sheetXml(xlsx));
    // Each page line becomes one spreadsheet row, giving nine rows: the title, the header fields,
    // the column heads, the four detail lines in rows 3 to 6, the total line and the words line.
    QCOMPARE(rows.size(), 9);
    QCOMPARE(rows[0], QStringList({"采购订单"}));
    QCOMPARE(rows[1].value(1), QStringLiteral("2026-0001"));
    // Numbers are stored as numbers (shown with the digits of the page).
    QCOMPARE(rows[3], QStringList({"1", "001", "六角螺栓", "100", "1.2", "120"}));
    QCOMPARE(rows[6].value(5), QStringLiteral("960"));
    QCOMPARE(rows[7].value(5), QStringLiteral("1230"));
    QCOMPARE(rows[8].value(5), QStringLiteral("第 1/1 页"));
}

void TestReportCli::sqlDetail()
{
    // The detail lines from a query on an SQLite account file.
    const QString file = m_dir.filePath(QStringLiteral("lines.db"));
    {
        // The inner scope ends the Database object before the CLI process opens the same file.
        sp::Database db;
        db.open(sp::DbUri::sqlite(file));
        db.execScript(
            QStringLiteral("create table PurOrderDet (fID integer, fSeq integer, fCode varchar(20), "
                           "fName varchar(40), fQty numeric(12,2), fPrice numeric(12,4));\n"));
        db.exec(QStringLiteral("insert into PurOrderDet values (1, 1, '001', '螺栓', 10, 2.5)"));
        db.exec(QStringLiteral("insert into PurOrderDet values (1, 2, '002', '垫圈', 4, 0.25)"));
        // The query's where clause must leave out this fID 2 row.
        db.exec(QStringLiteral("insert into PurOrderDet values (2, 1, '009', '别的单', 1, 1)"));
    }
    const QString xlsx = m_dir.filePath(QStringLiteral("sql.xlsx"));
    QString out, err;
    QCOMPARE(cli({"--template", m_template, "--master", fixture("bill_master.csv"), "--detail-sql",
                  "sqlite:" + file,
                  "select fSeq, fCode, fName, fQty, fPrice from PurOrderDet where fID = 1 order by fSeq",
                  "--out", xlsx},
                 &out, &err),
             0);
    const QList<QStringList> rows = sp::test::sheetRows(sp::test::sheetXml(xlsx));
    // There are seven rows: the three top lines, two detail lines, the total and the words line.
    // The amounts are 10 × 2.5 = 25 and 4 × 0.25 = 1, so the total column reads 26.
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows[3], QStringList({"1", "001", "螺栓", "10", "2.5", "25"}));
    QCOMPARE(rows[4], QStringList({"2", "002", "垫圈", "4", "0.25", "1"}));
    QCOMPARE(rows[5].value(5), QStringLiteral("26"));
}

void TestReportCli::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // The placeholders stand for the template and for paths under m_dir, and failures() replaces
    // them before running the CLI. Each row pairs its arguments with a fragment that stderr must
    // contain.
    const QString tpl = QStringLiteral("@TEMPLATE@");
    QTest::newRow("empty detail") << QStringList{"--template", tpl,     "--detail",
                                                 "@EMPTY@",    "--out", "@OUT@.pdf"}
                                  << "没有生成任何页";
    // The master CSV is passed as the template so that its format is not recognised.
    QTest::newRow("not a template") << QStringList{"--template", "@MASTER@", "--out", "@OUT@.pdf"}
                                    << "报表格式不能识别";
    QTest::newRow("missing csv") << QStringList{"--template",       tpl,     "--detail",
                                                "/nonexistent.csv", "--out", "@OUT@.pdf"}
                                 << "无法打开文件";
    // A .txt output name is rejected, and the message only has to mention the --out option.
    QTest::newRow("bad output") << QStringList{"--template", tpl, "--out", "@OUT@.txt"} << "--out";
    QTest::newRow("bad sql uri") << QStringList{"--template", tpl,     "--detail-sql", "nosuch://x",
                                                "select 1",   "--out", "@OUT@.pdf"}
                                 << "细表";
}

void TestReportCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // empty.csv holds only the header line, so the "empty detail" case has zero detail rows and no
    // page. The file is rewritten for every data row, since WriteOnly truncates it.
    const QString empty = m_dir.filePath(QStringLiteral("empty.csv"));
    QFile f(empty);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("fSeq,fCode,fName,fQty,fPrice\n");
    f.close();
    for (QString& a : args) {
        a.replace(QStringLiteral("@TEMPLATE@"), m_template);
        a.replace(QStringLiteral("@EMPTY@"), empty);
        a.replace(QStringLiteral("@MASTER@"), fixture("bill_master.csv"));
        a.replace(QStringLiteral("@OUT@"), m_dir.filePath(QStringLiteral("failed")));
    }
    QString out, err;
    // Any non-zero result counts as a failure here, including -1 from a timeout.
    QVERIFY(cli(args, &out, &err) != 0);
    QVERIFY2(err.contains(message), qPrintable(err));
    // A failed run must not leave a PDF at the output path.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("failed.pdf"))));
}

// No GUI application object is created, because all drawing happens in the child process.
QTEST_GUILESS_MAIN(TestReportCli)
#include "tst_reportcli.moc"
