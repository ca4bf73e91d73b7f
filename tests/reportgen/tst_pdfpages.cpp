// PDF output as a reader sees it: pages of the report tests' templates are
// written to PDF, rendered at 100 dpi with pdftoppm and compared pixel for
// pixel with pictures rendered the same way and kept beside the fixtures.
// Any change in glyphs, positions, lines or colours shows up here; a change
// in how the PDF is put together does not.
//
// To refresh the pictures after a deliberate change of the drawing:
//   SUANPAN_PDFPAGES_WRITE=1 tests/tst_pdfpages
#include "reportengine/prDataSource.h"
#include "reportengine/prExecute.h"
#include "reportengine/prPrinter.h"
#include "tests/reportengine/TemplateFixtures.h"

#include <QDir>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp::report;

namespace {

// Joins the compile-time SUANPAN_FIXTURES directory and a relative name; the reference pictures
// live under its pdfpages subdirectory and the CSV data sits beside them.
QString fixture(const QString& name)
{
    return QStringLiteral(SUANPAN_FIXTURES "/") + name;
}

// Returns an empty string when the file cannot be opened, so a missing CSV reaches
// parseCsvDataSource as empty text and the failure shows only through what the parser returns.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A fixed 210 by 297 mm page with zero margins keeps the rendered pictures independent of the
// printer's default paper size and margins.
void preparePrinter(QPrinter& printer, const QString& file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// The purchase order of the command-line report test, with a long name that
// wraps, cells aligned three ways, a shaded title and a diagonal.
TPRClass billTemplate()
{
    TPRClass t;
    t.SetPageSize(794, 1123);
    // Each line is 100 units high and gets one cell per text, so the widths list needs at least as
    // many entries as there are texts.
    auto line = [&](const QStringList& texts, const QList<int>& widths) {
        TReportLine* l = t.AppendLine(int(texts.size()), 100);
        for (int c = 0; c < texts.size(); ++c) {
            l->cell(c)->Text = texts[c];
            l->cell(c)->Width = widths[c];
        }
        return l;
    };
    // The six detail columns add up to 690, which is the width of the title cell and of the other
    // lines too (60+160+60+250+60+100 and 60+330+80+80+40+100 are also 690), so the grid's right
    // edge stays straight.
    const QList<int> columns = {50, 60, 200, 90, 90, 200};
    TReportLine* title = line({"采购订单"}, {690});
    title->cell(0)->HorzAlign = 1;
    title->cell(0)->BackColor = 0xE0E0E0;
    title->cell(0)->Font.setFaceName(QStringLiteral("黑体"));
    title->cell(0)->Font.lfHeight = -24;
    title->cell(0)->Font.lfWeight = 700;
    line({"单号", "主表.fNo", "客户", "主表.fCust", "日期", "主表.fDate"}, {60, 160, 60, 250, 60, 100});
    TReportLine* head = line({"序号", "编码", "品名", "数量", "单价", "金额"}, columns);
    head->cell(0)->Diagonals = 0x001;
    head->cell(2)->BottomLineWidth = 2;
    // Texts naming 主表 and 细表 fields are resolved against the sources that writePdf binds under
    // those names, and the last cell multiplies two of those fields.
    TReportLine* data =
        line({"细表.fSeq", "细表.fCode", "细表.fName", "细表.fQty", "细表.fPrice", "细表.fQty*细表.fPrice"},
             columns);
    data->cell(0)->HorzAlign = 1;
    data->cell(3)->HorzAlign = 2;
    data->cell(4)->HorzAlign = 2;
    data->cell(5)->HorzAlign = 2;
    data->cell(3)->DisplayFormat = QStringLiteral("#,##0");
    data->cell(4)->DisplayFormat = QStringLiteral("0.00");
    data->cell(5)->DisplayFormat = QStringLiteral("#,##0.00");
    data->cell(5)->TextColor = 0x0000C0;
    TReportLine* total = line({"合计", "", "", "列合计(4)", "", "列合计(6)"}, columns);
    total->cell(3)->DisplayFormat = QStringLiteral("#,##0");
    total->cell(5)->DisplayFormat = QStringLiteral("#,##0.00");
    TReportLine* words =
        line({"大写", "主表.fAmount", "备注", "主表.fNotes", "", "第?/N页"}, {60, 330, 80, 80, 40, 100});
    words->cell(1)->DisplayFormat = QStringLiteral("大写");
    t.RecalcLayout();
    return t;
}

// The benchmark's stock report: many pages of the same short texts.
TPRClass tableTemplate()
{
    TPRClass t;
    t.SetPageSize(794, 1123);
    // Table lines are 115 high, and unlike the bill's lines they keep the cells' default widths.
    auto line = [&](const QStringList& texts) {
        TReportLine* l = t.AppendLine(int(texts.size()), 115);
        for (int c = 0; c < texts.size(); ++c)
            l->cell(c)->Text = texts[c];
        return l;
    };
    line({"出库明细表"});
    line({"单号", "主表.fNo", "客户", "主表.fCust", "日期", "主表.fDate"});
    line({"序号", "编码", "品名", "仓库", "数量", "金额"});
    TReportLine* data =
        line({"细表.fSeq", "细表.fCode", "细表.fName", "细表.fStore", "细表.fQty", "细表.fAmount"});
    data->cell(4)->DisplayFormat = QStringLiteral("#,##0.00");
    data->cell(5)->DisplayFormat = QStringLiteral("#,##0.00");
    TReportLine* foot = line({"本页合计", "", "", "", "列合计(5)", "列合计(6)"});
    foot->cell(4)->DisplayFormat = QStringLiteral("#,##0.00");
    foot->cell(5)->DisplayFormat = QStringLiteral("#,##0.00");
    line({"累计", "列累计(6)", "", "", "", "第?/N页"});
    t.RecalcLayout();
    return t;
}

// Every value comes from i alone, so the same n always gives the same data and the same pictures.
// For i = 1 the row is 1, "000001", "物料1 规格1", stores[1], 1.5 and 1.5 × 12.34 = 18.51. Quantities
// repeat every 50 rows and codes repeat every 5000.
std::unique_ptr<MemoryDataSource> stockRows(int n)
{
    auto src = std::make_unique<MemoryDataSource>();
    src->addColumn(QStringLiteral("fSeq"), ValueType::Integer);
    src->addColumn(QStringLiteral("fCode"), ValueType::Text);
    src->addColumn(QStringLiteral("fName"), ValueType::Text);
    src->addColumn(QStringLiteral("fStore"), ValueType::Text);
    src->addColumn(QStringLiteral("fQty"), ValueType::Float);
    src->addColumn(QStringLiteral("fAmount"), ValueType::Float);
    const QString stores[] = {QStringLiteral("原料仓"), QStringLiteral("成品仓"), QStringLiteral("五金仓")};
    for (int i = 1; i <= n; ++i)
        src->appendRow({i, QStringLiteral("%1").arg(i % 5000, 6, 10, QLatin1Char('0')),
                        QStringLiteral("物料%1 规格%2").arg(i % 977).arg(i % 13), stores[i % 3],
                        (i % 50) + 0.5, ((i % 50) + 0.5) * 12.34});
    return src;
}

} // namespace

class TestPdfPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagesLookTheSame_data();
    void pagesLookTheSame();

private:
    QString writePdf(const QString& name);
    QTemporaryDir m_dir;
    QString m_pdftoppm;
};

// Without pdftoppm no page can be rendered, so the whole test is skipped rather than failed.
void TestPdfPages::initTestCase()
{
    m_pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (m_pdftoppm.isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
}

// Writes the PDF of one case; returns its path, or empty on failure.
QString TestPdfPages::writePdf(const QString& name)
{
    const QString file = m_dir.filePath(name + QStringLiteral(".pdf"));
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, file);
    QString error;
    if (name == QLatin1String("sample")) {
        // The engine tests' rich sample, drawn as on paper.
        const TPRClass sample = sp::report::test::sampleTemplate();
        // This case does no data binding: the callback hands WritePdfDocument a copy of the engine
        // tests' template, and the case succeeds only if exactly one page was written.
        const int n = WritePdfDocument(
            1, 1, printer,
            [&](int, TPRClass& doc, QString*) {
                doc = sample;
                return true;
            },
            nullptr, &error);
        return n == 1 ? file : QString();
    }
    // The other cases run a template against a one-row master source and a detail source. The bill
    // reads both from CSV fixtures, and the table uses 130 generated rows, for which the test data
    // expects three pages.
    TPRExecute ex;
    std::unique_ptr<ReportDataSource> master, detail;
    if (name == QLatin1String("bill")) {
        ex.setTemplate(billTemplate());
        master = parseCsvDataSource(readText(fixture(QStringLiteral("bill_master.csv"))), &error);
        detail = parseCsvDataSource(readText(fixture(QStringLiteral("bill_detail.csv"))), &error);
    } else {
        ex.setTemplate(tableTemplate());
        auto m = std::make_unique<MemoryDataSource>();
        m->addColumn(QStringLiteral("fNo"), ValueType::Text);
        m->addColumn(QStringLiteral("fCust"), ValueType::Text);
        m->addColumn(QStringLiteral("fDate"), ValueType::Date);
        m->appendRow(
            {QStringLiteral("CK-2026-000123"), QStringLiteral("深圳市华强贸易有限公司"), QDate(2026, 1, 5)});
        master = std::move(m);
        detail = stockRows(130);
    }
    // A null source, such as one from a CSV that could not be read or parsed, ends the case with
    // an empty path, and pagesLookTheSame reports that as a failure.
    if (!master || !detail)
        return {};
    // The bind names must match the prefixes used in the templates' field texts.
    ex.bind(QStringLiteral("主表"), master.get());
    ex.bind(QStringLiteral("细表"), detail.get());
    // pageCount and pages are read only after run has succeeded.
    if (!ex.run())
        return {};
    const int pages = ex.pageCount();
    // The path is returned only when every page from 1 to pageCount was written.
    return writePdfPages(*ex.pages(), 1, pages, printer, &error) == pages ? file : QString();
}

void TestPdfPages::pagesLookTheSame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pages");
    QTest::newRow("sample") << QStringLiteral("sample") << 1;
    QTest::newRow("bill") << QStringLiteral("bill") << 1;
    QTest::newRow("table") << QStringLiteral("table") << 3;
}

void TestPdfPages::pagesLookTheSame()
{
    QFETCH(QString, name);
    QFETCH(int, pages);
    const QString pdf = writePdf(name);
    QVERIFY(!pdf.isEmpty());
    const QString prefix = m_dir.filePath(name);
    QProcess p;
    // -r 100 renders at 100 dpi and -png writes one PNG per page, named from the prefix in the
    // temporary directory.
    p.start(m_pdftoppm, {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), pdf, prefix});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    const bool write = qEnvironmentVariableIsSet("SUANPAN_PDFPAGES_WRITE");
    // With pages = 3 the number has one digit, so page 2 is read as table-2.png; a case with 12
    // pages would read table-02.png.
    for (int i = 1; i <= pages; ++i) {
        // pdftoppm numbers pages with as many digits as the last page needs.
        const QString rendered = QStringLiteral("%1-%2.png")
                                     .arg(prefix)
                                     .arg(i, QString::number(pages).size(), 10, QLatin1Char('0'));
        const QString reference = fixture(QStringLiteral("pdfpages/%1-%2.png").arg(name).arg(i));
        QImage got(rendered);
        QVERIFY2(!got.isNull(), qPrintable(rendered));
        // Both images are converted to RGB32, so pixels are compared as 32-bit QRgb words whatever
        // format each PNG was stored in.
        got = got.convertToFormat(QImage::Format_RGB32);
        // In write mode the rendered page replaces the reference and no comparison is made.
        if (write) {
            QDir().mkpath(QFileInfo(reference).path());
            QVERIFY(got.save(reference));
            continue;
        }
        QImage want(reference);
        QVERIFY2(!want.isNull(), qPrintable(reference));
        want = want.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(got.size(), want.size());
        // Every differing pixel is counted, but only the first is recorded; the scan goes row by
        // row, so firstDiff is the topmost difference and the leftmost within that row.
        int differing = 0;
        QPoint firstDiff;
        for (int y = 0; y < got.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(want.constScanLine(y));
            for (int x = 0; x < got.width(); ++x)
                if (a[x] != b[x] && differing++ == 0)
                    firstDiff = QPoint(x, y);
        }
        // On a mismatch the rendered page is saved as got-name-N.png and the temporary directory
        // is kept after the test, so that picture and the PDF can be inspected at the path given
        // in the message.
        if (differing) {
            got.save(m_dir.filePath(QStringLiteral("got-%1-%2.png").arg(name).arg(i)));
            m_dir.setAutoRemove(false);
        }
        QVERIFY2(differing == 0,
                 qPrintable(QStringLiteral("page %1: %2 pixels differ, first at (%3, %4); kept in %5")
                                .arg(i)
                                .arg(differing)
                                .arg(firstDiff.x())
                                .arg(firstDiff.y())
                                .arg(m_dir.path())));
    }
}

// QTEST_MAIN provides a GUI application object, which QPrinter and font handling in this process
// need.
QTEST_MAIN(TestPdfPages)
#include "tst_pdfpages.moc"
