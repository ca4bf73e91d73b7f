/*
 * Runs TPRExecute end to end: a template from makeTemplate, data sources bound under the names 主表
 * and 细表, and run(). Each generated page is then read back through loadPage(), or through
 * pageStream() and decodePage(), and compared cell by cell. Master fields fill once, the detail
 * line repeats per record, and DataLine, AddSpace, PagedField and GroupField decide how records
 * split into pages and extra lines. Each test calls setTemplate() and bind() before run(). After a
 * failed run, pageCount() is 0 and pages() is null.
 */
#include "platform/DialogHost.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prExecute.h"
#include "reportengine/prReport.h"

#include <QBuffer>
#include <QtTest>

using namespace sp;
using namespace sp::report;

namespace {

// A template from rows of cell texts; every cell 100 pixels wide, lines 18 high.
TPRClass makeTemplate(const QList<QStringList>& lines, int dataLine = 0, bool addSpace = false,
                      int pageHeight = 1000)
{
    // With dataLine 0, page breaks depend on height alone, as heightBreaksPages relies on.
    // addSpace sets AddSpace to 1, so the last page is padded with blank detail lines.
    TPRClass t;
    t.SetPageSize(800, pageHeight);
    for (const QStringList& texts : lines) {
        // Each line gets one cell per text, so lines in one template may have different cell
        // counts.
        TReportLine* l = t.AppendLine(int(texts.size()), 100);
        for (int c = 0; c < texts.size(); ++c)
            l->cell(c)->Text = texts[c];
    }
    t.DataLine = dataLine;
    t.AddSpace = addSpace ? 1 : 0;
    t.RecalcLayout();
    return t;
}

std::unique_ptr<MemoryDataSource> csv(const char* text)
{
    QString error;
    auto src = parseCsvDataSource(QString::fromUtf8(text), &error);
    // A fixture that fails to parse ends the whole run through qFatal instead of failing a single
    // test.
    if (!src)
        qFatal("bad fixture: %s", qPrintable(error));
    return src;
}

QList<QStringList> pageTexts(const PageSet& pages, int index, int* firstFooter = nullptr)
{
    TPRClass page;
    // Returns an empty list when the page cannot be loaded, which makes the callers' comparisons
    // fail.
    if (!pages.loadPage(index, page))
        return {};
    // FirstFooterLine is the index of the first line after the detail lines. With one header line,
    // ff - 1 is the number of detail lines on the page.
    if (firstFooter)
        *firstFooter = page.FirstFooterLine;
    QList<QStringList> rows;
    for (const auto& l : page.Lines) {
        QStringList r;
        for (const auto& c : l->Cells)
            r << c->Text;
        rows << r;
    }
    return rows;
}

QStringList column(const QList<QStringList>& rows, int c)
{
    QStringList out;
    // value() yields an empty string for lines shorter than c + 1, so every line contributes an
    // entry.
    for (const QStringList& r : rows)
        out << r.value(c);
    return out;
}

const char* kMaster = "fNo,fCust,fAmount:float,fDate:date\nPO-001,华强贸易,1234.56,2026-01-05\n";

} // namespace

class TestReportGen : public QObject {
    Q_OBJECT
private slots:
    void init();
    void noDetailFieldGivesOnePage();
    void emptyDetailGivesNoPage();
    void dataLineWithAddSpace();
    void pagedFieldStartsPages_data();
    void pagedFieldStartsPages();
    void pageAndRunningTotals();
    void totalsWithConstants_data();
    void totalsWithConstants();
    void pageNumberTexts();
    void groupSubtotals();
    void formattedNumbersAreSummed();
    void subtotalPastTheLineCount();
    void dataTextsStayAsTheyAre();
    void fillKinds();
    void snapshotAndFloatingCells();
    void secondRunStartsFromTemplate();
    void pageStreamRoundTrip();
    void pictureFromBlob();
    void mergedHeaderBlock();
    void heightBreaksPages();
    void failures_data();
    void failures();
    void loadRefusesNonTemplate();

private:
    // Installed as the dialog host by init() before each test, so loadRefusesNonTemplate can read
    // back the messages shown.
    RecordingDialogHost m_dialogs;
};

void TestReportGen::init()
{
    setDialogHost(&m_dialogs);
    // Cleared for each test, so counts such as shown.size() cover only the current test.
    m_dialogs.shown.clear();
}

// Only the master is bound, so no line repeats and a single page results. '第?/N页' becomes '第 1/1
// 页', and the backtick cell reads the variable set by SetVariable. FirstFooterLine is 3, past the
// last line, when there is no detail line.
void TestReportGen::noDetailFieldGivesOnePage()
{
    TPRExecute ex;
    ex.setTemplate(makeTemplate({{"采购订单", "主表.fNo"}, {"客户", "主表.fCust"}, {"第?/N页", "`打印人"}}));
    auto master = csv(kMaster);
    ex.bind(QStringLiteral("主表"), master.get());
    ex.SetVariable(QStringLiteral("打印人"), QStringLiteral("张三"));
    QVERIFY2(ex.run(), qPrintable(ex.lastError()));
    QCOMPARE(ex.pageCount(), 1);
    int ff = -1;
    const auto rows = pageTexts(*ex.pages(), 0, &ff);
    QCOMPARE(rows, (QList<QStringList>{{"采购订单", "PO-001"}, {"客户", "华强贸易"}, {"第 1/1 页", "张三"}}));
    QCOMPARE(ff, 3);
}

// A bound detail source with no records gives zero pages, and run() still succeeds.
void TestReportGen::emptyDetailGivesNoPage()
{
    TPRExecute ex;
    ex.setTemplate(makeTemplate({{"主表.fNo"}, {"细表.fName"}, {"合计"}}));
    auto master = csv(kMaster);
    auto detail = csv("fName\n");
    ex.bind(QStringLiteral("主表"), master.get());
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY(ex.run());
    QCOMPARE(ex.pageCount(), 0);
}

// DataLine 3 with AddSpace: seven records need ceil(7/3) = 3 pages. The row number keeps counting
// across pages (7 on the last page), and the last page is padded with two blank lines to fill its
// three detail slots.
void TestReportGen::dataLineWithAddSpace()
{
    TPRExecute ex;
    ex.setTemplate(makeTemplate({{"标题"}, {"行号", "细表.fName"}, {"第?页"}}, 3, true));
    auto detail = csv("fName\na\nb\nc\nd\ne\nf\ng\n");
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY2(ex.run(), qPrintable(ex.lastError()));
    QCOMPARE(ex.pageCount(), 3);
    int ff = 0;
    QCOMPARE(pageTexts(*ex.pages(), 0, &ff),
             (QList<QStringList>{{"标题"}, {"1", "a"}, {"2", "b"}, {"3", "c"}, {"第 1 页"}}));
    QCOMPARE(ff, 4);
    QCOMPARE(column(pageTexts(*ex.pages(), 1), 1), QStringList({"", "d", "e", "f", ""}));
    const auto last = pageTexts(*ex.pages(), 2, &ff);
    QCOMPARE(last, (QList<QStringList>{{"标题"}, {"7", "g"}, {"", ""}, {"", ""}, {"第 3 页"}}));
    QCOMPARE(ff, 4);
}

// Types A, B and C have 2, 1 and 3 records. Each type gets its own page, and AddSpace pads every
// page to the DataLine of 3.
void TestReportGen::pagedFieldStartsPages_data()
{
    QTest::addColumn<bool>("addSpace");
    QTest::addColumn<QList<int>>("detailLines");
    QTest::newRow("page per value") << false << QList<int>{2, 1, 3};
    QTest::newRow("filled to the data line") << true << QList<int>{3, 3, 3};
}

void TestReportGen::pagedFieldStartsPages()
{
    QFETCH(bool, addSpace);
    QFETCH(QList<int>, detailLines);
    TPRClass t = makeTemplate({{"头"}, {"细表.fType", "细表.fQty"}, {"列合计(2)"}}, 3, addSpace);
    t.PagedField = QStringLiteral("fType");
    t.GroupField = QStringLiteral("fType"); // ignored while a paged field is set
    TPRExecute ex;
    ex.setTemplate(t);
    auto detail = csv("fType,fQty\nA,1\nA,2\nB,3\nC,4\nC,5\nC,6\n");
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY2(ex.run(), qPrintable(ex.lastError()));
    QCOMPARE(ex.pageCount(), detailLines.size());
    // Page totals of fQty per type: A is 1 + 2 = 3, B is 3, and C is 4 + 5 + 6 = 15.
    const QStringList totals = {"3", "3", "15"};
    for (int p = 0; p < detailLines.size(); ++p) {
        int ff = 0;
        const auto rows = pageTexts(*ex.pages(), p, &ff);
        QCOMPARE(ff - 1, detailLines[p]);
        QCOMPARE(rows.last().first(), totals[p]);
        for (const QStringList& r : rows)
            QVERIFY(!r.contains(QStringLiteral("小计")));
    }
}

// There is no header line, and DataLine 2 splits five records over three pages. Column 1 of the
// total line is the page total and column 2 the running total: 3/3, then 7/10, then 5/15.
void TestReportGen::pageAndRunningTotals()
{
    TPRExecute ex;
    ex.setTemplate(makeTemplate({{"细表.fName", "细表.fQty"}, {"列合计(2)", "列累计(2)"}}, 2));
    auto detail = csv("fName,fQty\na,1\nb,2\nc,3\nd,4\ne,5\n");
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY(ex.run());
    QCOMPARE(ex.pageCount(), 3);
    QCOMPARE(pageTexts(*ex.pages(), 0).last(), QStringList({"3", "3"}));
    QCOMPARE(pageTexts(*ex.pages(), 1).last(), QStringList({"7", "10"}));
    QCOMPARE(pageTexts(*ex.pages(), 2).last(), QStringList({"5", "15"}));
}

// Column a sums to 3 and b to 30. '+10' adds ten for 43, while a single-digit '+5' is dropped,
// giving 33. The difference gives 27 shown with two decimals, and 大写 renders 33 as the words
// shown. A column past the two-cell line adds nothing, leaving 3.
void TestReportGen::totalsWithConstants_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("result");
    QTest::newRow("two columns plus 10") << "列合计(1)+(2)+10"
                                         << "0"
                                         << "43";
    QTest::newRow("single digit constant ignored") << "列合计(1)+(2)+5"
                                                   << "0"
                                                   << "33";
    QTest::newRow("difference") << "列合计(2)-(1)"
                                << "0.00"
                                << "27.00";
    QTest::newRow("in words") << "列合计(1)+(2)"
                              << "大写"
                              << "叁拾叁圆整";
    QTest::newRow("column beyond the line") << "列合计(1)+(9)"
                                            << "0"
                                            << "3";
}

void TestReportGen::totalsWithConstants()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, result);
    TPRClass t = makeTemplate({{"细表.a", "细表.b"}, {text}});
    t.line(1)->cell(0)->DisplayFormat = format;
    TPRExecute ex;
    ex.setTemplate(t);
    auto detail = csv("a,b\n1,10\n2,20\n");
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY2(ex.run(), qPrintable(ex.lastError()));
    QCOMPARE(pageTexts(*ex.pages(), 0).last().first(), result);
}

// DataLine 1 puts one record per page, giving five pages; on page 2, '?' becomes 2 and 'N' becomes
// 5. Patterns with text before and after gain spaces around the numbers, '?/N' does not, and the
// square brackets are dropped.
void TestReportGen::pageNumberTexts()
{
    TPRExecute ex;
    ex.setTemplate(makeTemplate({{"第?页", "第?/N页", "第N-?页", "?/N", "[第?页]"}, {"细表.x"}}, 1));
    auto detail = csv("x\n1\n2\n3\n4\n5\n");
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY(ex.run());
    QCOMPARE(ex.pageCount(), 5);
    QCOMPARE(pageTexts(*ex.pages(), 1).first(),
             QStringList({"第 2 页", "第 2/5 页", "第 5-2 页", "2/5", "第 2 页"}));
}

// A 小计 line follows each fType group, holding its fQty sum in the detail cell's 0.0 format. The
// grand total 7 uses its own unformatted cell.
void TestReportGen::groupSubtotals()
{
    TPRClass t = makeTemplate({{"细表.fType", "细表.fQty"}, {"列合计(2)"}});
    t.GroupField = QStringLiteral("fType");
    t.line(0)->cell(1)->DisplayFormat = QStringLiteral("0.0");
    TPRExecute ex;
    ex.setTemplate(t);
    auto detail = csv("fType,fQty\nA,1\nA,2\nB,4\n");
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY2(ex.run(), qPrintable(ex.lastError()));
    QCOMPARE(ex.pageCount(), 1);
    QCOMPARE(pageTexts(*ex.pages(), 0),
             (QList<QStringList>{
                 {"A", "1.0"}, {"A", "2.0"}, {"小计", "3.0"}, {"B", "4.0"}, {"小计", "4.0"}, {"7"}}));
}

// Totals use the values, not the grouped display text: 1000 × 2.5 + 3 × 1.5 = 2504.5 and 1234.5 +
// 1000 = 2234.5. Each is shown through the total cells' own format.
void TestReportGen::formattedNumbersAreSummed()
{
    TPRClass t = makeTemplate({{"细表.fAmount", "细表.fQty*细表.fPrice"}, {"列合计(1)", "列合计(2)"}});
    t.line(0)->cell(0)->DisplayFormat = QStringLiteral("#,##0.00");
    t.line(0)->cell(1)->DisplayFormat = QStringLiteral("#,##0.00");
    t.line(1)->cell(0)->DisplayFormat = QStringLiteral("#,##0.00");
    t.line(1)->cell(1)->DisplayFormat = QStringLiteral("#,##0.00");
    TPRExecute ex;
    ex.setTemplate(t);
    auto detail = csv("fAmount:float,fQty,fPrice\n1234.5,1000,2.5\n1000,3,1.5\n");
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY2(ex.run(), qPrintable(ex.lastError()));
    QCOMPARE(pageTexts(*ex.pages(), 0),
             (QList<QStringList>{{"1,234.50", "2,500.00"}, {"1,000.00", "4.50"}, {"2,234.50", "2,504.50"}}));
}

void TestReportGen::subtotalPastTheLineCount()
{
    // DataLine 2: the second A and its subtotal make three lines; the page
    // must still end there instead of running on by height.
    TPRClass t = makeTemplate({{"细表.fType", "细表.fQty"}}, 2);
    t.GroupField = QStringLiteral("fType");
    TPRExecute ex;
    ex.setTemplate(t);
    auto detail = csv("fType,fQty\nA,1\nA,2\nB,4\nB,5\nC,6\n");
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY(ex.run());
    // Each page holds one group: A and B each fill the three lines with their subtotal, and C's
    // single record and subtotal end the run.
    QCOMPARE(ex.pageCount(), 3);
    QCOMPARE(pageTexts(*ex.pages(), 0), (QList<QStringList>{{"A", "1"}, {"A", "2"}, {"小计", "3"}}));
    QCOMPARE(pageTexts(*ex.pages(), 1), (QList<QStringList>{{"B", "4"}, {"B", "5"}, {"小计", "9"}}));
    QCOMPARE(pageTexts(*ex.pages(), 2), (QList<QStringList>{{"C", "6"}, {"小计", "6"}}));
}

void TestReportGen::dataTextsStayAsTheyAre()
{
    // Values from the data are printed as they are, even when they look like
    // page texts or functions; an empty master date prints as nothing.
    TPRClass t = makeTemplate({{"主表.fName", "主表.fDate"}, {"细表.fName"}});
    t.line(0)->cell(1)->DisplayFormat = QStringLiteral("yyyy-mm-dd");
    TPRExecute ex;
    ex.setTemplate(t);
    auto master = csv("fName,fDate:date\n第?页,\n");
    auto detail = csv("fName\n年(2024)款\n列合计(1)\n?/N\n");
    ex.bind(QStringLiteral("主表"), master.get());
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY2(ex.run(), qPrintable(ex.lastError()));
    QCOMPARE(pageTexts(*ex.pages(), 0),
             (QList<QStringList>{{"第?页", ""}, {"年(2024)款"}, {"列合计(1)"}, {"?/N"}}));
}

// Each template line covers one kind of fill. The first has master fields with formats and a
// variable. The second is a detail line with a row number, an expression and dates. The third is a
// closing line of functions after the two detail records.
void TestReportGen::fillKinds()
{
    TPRClass t = makeTemplate({{"主表.fAmount", "主表.fDate", "主表.fNo", "`printer", "数支(主表.fAmount)"},
                               {"行号", "细表.fName", "细表.fQty*细表.fPrice", "细表.fQty", "细表.fDay"},
                               {"细表(fName)", "日期时间(yyyy)", "月()", "不是函数(1)", "`未定义"}});
    t.line(0)->cell(0)->DisplayFormat = QStringLiteral("大写");
    t.line(0)->cell(1)->DisplayFormat = QStringLiteral("yyyy年m月d日");
    t.line(1)->cell(2)->DisplayFormat = QStringLiteral("0.00");
    t.line(1)->cell(4)->DisplayFormat = QStringLiteral("yyyy/mm/dd");
    TPRExecute ex;
    ex.setTemplate(t);
    // A fixed clock of 2026-10-20 makes the clock-based functions in the last line deterministic:
    // they give year 2026 and month 10, not the master's January date.
    ex.setClock([] { return QDateTime(QDate(2026, 10, 20), QTime(9, 0)); });
    // Set in upper case but read as `printer, so variable names match regardless of case.
    ex.SetVariable(QStringLiteral("PRINTER"), QStringLiteral("李四"));
    auto master = csv(kMaster);
    auto detail = csv("fName,fQty,fPrice,fDay:date\n螺丝,3,1.333,2026-02-03\n螺母,,2,\n");
    ex.bind(QStringLiteral("主表"), master.get());
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY2(ex.run(), qPrintable(ex.lastError()));
    const auto rows = pageTexts(*ex.pages(), 0);
    QCOMPARE(rows[0], QStringList({"壹仟贰佰叁拾肆圆伍角陆分", "2026年1月5日", "PO-001", "李四",
                                   "００００￥１２３４５６"}));
    // Values pasted into an expression keep the mask's rounding: 3.00 × 1.33.
    QCOMPARE(rows[1], QStringList({"1", "螺丝", "3.99", "3", "2026-02-03"}));
    // A blank quantity makes the product 0.00, while the quantity and the blank date print as
    // empty.
    QCOMPARE(rows[2], QStringList({"2", "螺母", "0.00", "", ""}));
    // In the last line, 细表(fName) gives the last record's name, an unknown function prints as
    // written and an undefined variable prints empty.
    QCOMPARE(rows[3], QStringList({"螺母", "2026", "壹拾", "不是函数(1)", ""}));
}

// DataLine 2 spreads three records over two pages. On each page, the footer's 细表(fName) and the
// floating '[细表.fName]' give that page's last record, b then c. Floating cells also take formats
// and page texts, and an unknown bracketed name prints without its brackets.
void TestReportGen::snapshotAndFloatingCells()
{
    TPRClass t = makeTemplate({{"细表.fName"}, {"细表(fName)", "主表(fCust)"}}, 2);
    TPRMoveCell* title = t.AddMoveCell(10, 10);
    title->Text = QStringLiteral("主表.fAmount");
    title->DisplayFormat = QStringLiteral("#,##0.0");
    t.AddMoveCell(10, 40)->Text = QStringLiteral("[细表.fName]");
    t.AddMoveCell(10, 70)->Text = QStringLiteral("第?/N页");
    t.AddMoveCell(10, 100)->Text = QStringLiteral("[备注]");
    TPRExecute ex;
    ex.setTemplate(t);
    auto master = csv(kMaster);
    auto detail = csv("fName\na\nb\nc\n");
    ex.bind(QStringLiteral("主表"), master.get());
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY(ex.run());
    QCOMPARE(ex.pageCount(), 2);
    for (int p = 0; p < 2; ++p) {
        TPRClass page;
        QVERIFY(ex.pages()->loadPage(p, page));
        const QString last = p == 0 ? QStringLiteral("b") : QStringLiteral("c");
        QCOMPARE(page.Lines.back()->cell(0)->Text, last);
        QCOMPARE(page.Lines.back()->cell(1)->Text, QStringLiteral("华强贸易"));
        QCOMPARE(page.MoveCells[0]->Text, QStringLiteral("1,234.6"));
        QCOMPARE(page.MoveCells[1]->Text, last);
        QCOMPARE(page.MoveCells[2]->Text, QStringLiteral("第 %1/2 页").arg(p + 1));
        QCOMPARE(page.MoveCells[3]->Text, QStringLiteral("备注"));
    }
}

// Each run starts again from the stored template. After rebinding, the second run fills 'B-2' into
// both the line and the floating cell, and reportTemplate() still holds the field text.
void TestReportGen::secondRunStartsFromTemplate()
{
    TPRClass t = makeTemplate({{"主表.fNo"}});
    t.AddMoveCell(10, 10)->Text = QStringLiteral("主表.fNo");
    TPRExecute ex;
    ex.setTemplate(t);
    auto first = csv("fNo\nA-1\n");
    auto second = csv("fNo\nB-2\n");
    ex.bind(QStringLiteral("主表"), first.get());
    QVERIFY(ex.run());
    TPRClass page;
    QVERIFY(ex.pages()->loadPage(0, page));
    QCOMPARE(page.MoveCells[0]->Text, QStringLiteral("A-1"));
    ex.bind(QStringLiteral("主表"), second.get());
    QVERIFY(ex.run());
    QVERIFY(ex.pages()->loadPage(0, page));
    QCOMPARE(page.MoveCells[0]->Text, QStringLiteral("B-2"));
    QCOMPARE(page.Lines[0]->cell(0)->Text, QStringLiteral("B-2"));
    QCOMPARE(ex.reportTemplate().MoveCells[0]->Text, QStringLiteral("主表.fNo"));
}

// Three records at DataLine 2 give two pages; page index 1 holds only c, so its page total is
// 3.00. The decoded page keeps the version, footer index and printer name, and carries already
// formatted text with an empty DisplayFormat.
void TestReportGen::pageStreamRoundTrip()
{
    TPRClass t = makeTemplate({{"头", "主表.fNo"}, {"细表.fName", "细表.fQty"}, {"第?/N页", "列合计(2)"}}, 2);
    t.line(1)->cell(1)->DisplayFormat = QStringLiteral("0.00");
    t.line(2)->cell(1)->DisplayFormat = QStringLiteral("0.00");
    t.PrinterName = QStringLiteral("打印机甲");
    TPRExecute ex;
    ex.setTemplate(t);
    auto master = csv(kMaster);
    auto detail = csv("fName,fQty\na,1\nb,2\nc,3\n");
    ex.bind(QStringLiteral("主表"), master.get());
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY(ex.run());
    const QByteArray stream = ex.pages()->pageStream(1);
    QVERIFY(!stream.isEmpty());
    TPRClass page;
    QString error;
    QVERIFY2(TPRClass::decodePage(stream, page, &error), qPrintable(error));
    QCOMPARE(page.Version, kCurrentVersion);
    QCOMPARE(page.FirstFooterLine, 2);
    QCOMPARE(page.PrinterName, QStringLiteral("打印机甲"));
    QCOMPARE(page.lineCount(), 3);
    QCOMPARE(page.line(0)->cell(1)->Text, QStringLiteral("PO-001"));
    QCOMPARE(page.line(1)->cell(0)->Text, QStringLiteral("c"));
    QCOMPARE(page.line(1)->cell(1)->Text, QStringLiteral("3.00"));
    QCOMPARE(page.line(1)->cell(1)->DisplayFormat, QString());
    QCOMPARE(page.line(2)->cell(0)->Text, QStringLiteral("第 2/2 页"));
    QCOMPARE(page.line(2)->cell(1)->Text, QStringLiteral("3.00"));
    // Lines follow on from the top margin.
    QCOMPARE(page.line(0)->Top, page.MarginTopPx);
    QCOMPARE(page.line(1)->Top, page.line(0)->Top + page.line(0)->height());
}

// The blob column holds a base64 PNG. The generated cell carries the decoded 8 × 6 image and no
// text, while the empty blob on row b sets no picture.
void TestReportGen::pictureFromBlob()
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    const QString text = QStringLiteral("fName,fPic:blob\na,") + QString::fromLatin1(png.toBase64()) +
                         QStringLiteral("\nb,\n");
    QString error;
    auto detail = parseCsvDataSource(text, &error);
    QVERIFY2(detail, qPrintable(error));
    TPRExecute ex;
    ex.setTemplate(makeTemplate({{"细表.fName", "细表.fPic"}}));
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY(ex.run());
    TPRClass page;
    QVERIFY(TPRClass::decodePage(ex.pages()->pageStream(0), page));
    QCOMPARE(page.line(0)->cell(1)->HasPicture, quint8(1));
    QCOMPARE(page.line(0)->cell(1)->Picture.image().size(), QSize(8, 6));
    QCOMPARE(page.line(0)->cell(1)->Text, QString());
    QCOMPARE(page.line(1)->cell(1)->HasPicture, quint8(0));
}

void TestReportGen::mergedHeaderBlock()
{
    TPRClass t = makeTemplate({{"名称", "主表.fNo"}, {"", "x"}, {"细表.fName", "y"}});
    QVERIFY(t.MergeVertically(0, 1, 0));
    TPRExecute ex;
    ex.setTemplate(t);
    auto master = csv(kMaster);
    auto detail = csv("fName\na\n");
    ex.bind(QStringLiteral("主表"), master.get());
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY(ex.run());
    TPRClass page;
    QVERIFY(TPRClass::decodePage(ex.pages()->pageStream(0), page));
    TReportCell* owner = page.cell(0, 0);
    QCOMPARE(owner->SlaveCells.size(), 1);
    QCOMPARE(owner->SlaveCells[0], page.cell(1, 0));
    QCOMPARE(page.cell(1, 0)->OwnerCell, owner);
    QCOMPARE(owner->CellRect.bottom, page.line(1)->Top + page.line(1)->height());
}

void TestReportGen::heightBreaksPages()
{
    // Page 300 high, margins about 38 each, header and footer 18 each: after
    // the line that passes the bottom the page ends.
    TPRExecute ex;
    ex.setTemplate(makeTemplate({{"头"}, {"细表.n"}, {"尾"}}, 0, false, 300));
    QString rows = QStringLiteral("n\n");
    for (int i = 1; i <= 30; ++i)
        rows += QString::number(i) + QLatin1Char('\n');
    auto detail = parseCsvDataSource(rows, nullptr);
    ex.bind(QStringLiteral("细表"), detail.get());
    QVERIFY(ex.run());
    const TPRClass& t = ex.reportTemplate();
    // With margins of 38 each, room is 300 - 76 - 36 = 188, so perPage is 188 / 18 + 1 = 11 and 30
    // rows take 3 pages. The + 1 counts the line that passes the bottom.
    const int room = t.PageHeight - t.MarginTopPx - t.MarginBottomPx - 36;
    const int perPage = room / 18 + 1;
    QCOMPARE(ex.pageCount(), (30 + perPage - 1) / perPage);
    int ff = 0;
    pageTexts(*ex.pages(), 0, &ff);
    QCOMPARE(ff - 1, perPage);
}

// A row with an empty message must run; every other row must fail with an error containing that
// fragment.
void TestReportGen::failures_data()
{
    QTest::addColumn<QList<QStringList>>("lines");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("message");
    QStringList wide;
    for (int i = 0; i < 45; ++i)
        wide << QStringLiteral("细表.n");
    QTest::newRow("non-integer column") << QList<QStringList>{{"细表.n"}, {"列合计(a)"}} << ""
                                        << "不是整数";
    QTest::newRow("calculator error") << QList<QStringList>{{"细表.n", "合计细表.n+细表.n"}} << ""
                                      << "invalid at position";
    QTest::newRow("unknown expression field") << QList<QStringList>{{"细表.n", "细表.n*细表.nope"}} << ""
                                              << "nope";
    QTest::newRow("group with a literal cell") << QList<QStringList>{{"细表.n", "文字"}} << "n"
                                               << "必须是细表的字段";
    QTest::newRow("unknown group field") << QList<QStringList>{{"细表.n"}} << "nope"
                                         << "分组字段";
    // This is the only row expected to run; failures() then requires the first cell of the last
    // line to read 0.
    QTest::newRow("45 cells") << QList<QStringList>{wide, {"列合计(45)"}} << ""
                              << "";
}

void TestReportGen::failures()
{
    QFETCH(QList<QStringList>, lines);
    QFETCH(QString, group);
    QFETCH(QString, message);
    TPRClass t = makeTemplate(lines);
    t.GroupField = group;
    TPRExecute ex;
    ex.setTemplate(t);
    auto detail = csv("n\n1\n2\n");
    ex.bind(QStringLiteral("细表"), detail.get());
    const bool ok = ex.run();
    if (message.isEmpty()) {
        QVERIFY2(ok, qPrintable(ex.lastError()));
        QCOMPARE(pageTexts(*ex.pages(), 0).last().first(), QStringLiteral("0"));
    } else {
        // A failed run keeps no pages: pageCount() is 0 and pages() is null.
        QVERIFY(!ok);
        QVERIFY2(ex.lastError().contains(message), qPrintable(ex.lastError()));
        QCOMPARE(ex.pageCount(), 0);
        QVERIFY(!ex.pages());
    }
}

// Bytes that are not a template are refused with one dialog message, and the current template
// stays in place. An empty array is then refused without a second message.
void TestReportGen::loadRefusesNonTemplate()
{
    TPRExecute ex;
    ex.setTemplate(makeTemplate({{"原来的"}}));
    QVERIFY(!ex.setReportField(QByteArray("not a template at all")));
    QCOMPARE(m_dialogs.lastMessage(), QStringLiteral("报表格式不能识别"));
    QCOMPARE(ex.reportTemplate().line(0)->cell(0)->Text, QStringLiteral("原来的"));
    QVERIFY(!ex.setReportField(QByteArray()));
    QCOMPARE(m_dialogs.shown.size(), 1);
    // A saved template loads from a blob.
    TPRClass t = makeTemplate({{"新的"}});
    QVERIFY(ex.setReportField(t.SaveToBlob()));
    QCOMPARE(ex.reportTemplate().line(0)->cell(0)->Text, QStringLiteral("新的"));
}

QTEST_MAIN(TestReportGen)
#include "tst_reportgen.moc"
