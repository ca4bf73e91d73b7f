// Generates a table report over 1,000, 10,000 and 100,000 detail rows and
// prints the time of the two passes, pages per second, the time to write the
// PDF, peak memory and the bytes held per page.
#include "reportengine/prDataSource.h"
#include "reportengine/prExecute.h"
#include "reportengine/prPrinter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace sp::report;

namespace {

// Peak resident set size of the whole process so far, which getrusage reports in kilobytes on
// Linux; it never drops, so each later table row shows the highest value reached by any run before
// it.
long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// CPU time of the whole process in milliseconds, summed over all threads; 2 s and 500,000,000 ns
// give 2500 ms.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Current resident memory in KB, taken from the second field of /proc/self/statm, which counts
// pages; with 4096-byte pages a count of 1000 gives 4000 KB. If the file can't be opened or
// parsed, the result is 0.
long currentRssKb()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Builds the template: a title line, a line pairing labels with master fields, a column header,
// one detail line of detail fields, a per-page footer and a running-total line. Cells name their
// source by the prefix before the dot, which must match the names bound in main.
TPRClass tableTemplate()
{
    TPRClass t;
    t.SetPageSize(794, 1123);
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
    // Only the two numeric columns of the detail and footer lines get a thousands-grouped,
    // two-decimal format.
    data->cell(4)->DisplayFormat = QStringLiteral("#,##0.00");
    data->cell(5)->DisplayFormat = QStringLiteral("#,##0.00");
    TReportLine* foot = line({"本页合计", "", "", "", "列合计(5)", "列合计(6)"});
    foot->cell(4)->DisplayFormat = QStringLiteral("#,##0.00");
    foot->cell(5)->DisplayFormat = QStringLiteral("#,##0.00");
    line({"累计", "列累计(6)", "", "", "", "第?/N页"});
    // Layout is recomputed once, after all lines and formats are in place.
    t.RecalcLayout();
    return t;
}

// Builds n detail rows in memory, with six typed columns named as the template's detail cells
// refer to them.
std::unique_ptr<MemoryDataSource> detailRows(int n)
{
    auto src = std::make_unique<MemoryDataSource>();
    src->addColumn(QStringLiteral("fSeq"), ValueType::Integer);
    src->addColumn(QStringLiteral("fCode"), ValueType::Text);
    src->addColumn(QStringLiteral("fName"), ValueType::Text);
    src->addColumn(QStringLiteral("fStore"), ValueType::Text);
    src->addColumn(QStringLiteral("fQty"), ValueType::Float);
    src->addColumn(QStringLiteral("fAmount"), ValueType::Float);
    // Reserving first avoids regrowth while appending up to 100,000 rows.
    src->reserve(n);
    const QString stores[] = {QStringLiteral("原料仓"), QStringLiteral("成品仓"), QStringLiteral("五金仓")};
    // Row i gets a code from i % 5000 padded to six digits, a store cycling through three, qty (i
    // % 50) + 0.5 and amount qty × 12.34; for i = 12345 the code is 007345, the store index is 0,
    // qty is 45.5 and amount is 561.47.
    for (int i = 1; i <= n; ++i)
        src->appendRow({i, QStringLiteral("%1").arg(i % 5000, 6, 10, QLatin1Char('0')),
                        QStringLiteral("物料%1 规格%2").arg(i % 977).arg(i % 13), stores[i % 3],
                        (i % 50) + 0.5, ((i % 50) + 0.5) * 12.34});
    return src;
}

} // namespace

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform so the benchmark runs without a display, but keeps any
    // platform already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // One master row is shared by every run; only the detail rows change with the size.
    auto master = std::make_unique<MemoryDataSource>();
    master->addColumn(QStringLiteral("fNo"), ValueType::Text);
    master->addColumn(QStringLiteral("fCust"), ValueType::Text);
    master->addColumn(QStringLiteral("fDate"), ValueType::Date);
    master->appendRow(
        {QStringLiteral("CK-2026-000123"), QStringLiteral("深圳市华强贸易有限公司"), QDate(2026, 1, 5)});

    std::printf("%9s %7s %10s %10s %10s %12s %10s %10s %12s %12s\n", "rows", "pages", "count ms", "write ms",
                "pages/s", "pdf pages", "pdf ms", "pdf pg/s", "peak RSS MB", "bytes/page");
    for (int rows : {1000, 10000, 100000}) {
        auto detail = detailRows(rows);
        // A fresh executor and template for each size, so no pages or state carry over between
        // sizes.
        TPRExecute ex;
        ex.setTemplate(tableTemplate());
        ex.bind(QStringLiteral("主表"), master.get());
        ex.bind(QStringLiteral("细表"), detail.get());
        // Memory and CPU are sampled around run() alone, so the growth and CPU figures cover only
        // the two passes.
        const long rssBefore = currentRssKb();
        const double runCpuBefore = cpuMs();
        if (!ex.run()) {
            std::fprintf(stderr, "run failed: %s\n", qPrintable(ex.lastError()));
            return 1;
        }
        const long rssAfter = currentRssKb();
        const double runCpuMs = cpuMs() - runCpuBefore;
        const auto times = ex.lastPassTimes();
        const auto pages = ex.pages();
        const int n = pages->count();
        // Pages per second uses both pass times summed; 500 pages in 250 ms gives 2000 pages/s.
        const double passMs = (times.countingNs + times.writingNs) / 1e6;

        // The PDF of up to 1,000 pages, drawn as on paper.
        const int pdfPages = std::min(n, 1000);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("bench.pdf")));
        printer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        // Building the page streams alone, to tell the engine's share from drawing.
        QElapsedTimer streamClock;
        streamClock.start();
        qint64 streamBytes = 0;
        // Only the first pdfPages pages are measured, the same span the PDF gets.
        for (int i = 0; i < pdfPages; ++i)
            streamBytes += pages->page(i).size();
        const double streamMs = streamClock.nsecsElapsed() / 1e6;
        QElapsedTimer pdfClock;
        pdfClock.start();
        const double cpuBefore = cpuMs();
        QString error;
        // Any return other than pdfPages counts as failure and ends the program with status 1.
        if (writePdfPages(*pages, 1, pdfPages, printer, &error) != pdfPages) {
            std::fprintf(stderr, "pdf failed: %s\n", qPrintable(error));
            return 1;
        }
        const double pdfMs = pdfClock.nsecsElapsed() / 1e6;
        const double pdfCpuMs = cpuMs() - cpuBefore;
        // Peak RSS is shown in MB by dividing KB by 1024, and bytes/page divides what the page
        // store holds by the page count n.
        std::printf("%9d %7d %10.1f %10.1f %10.0f %12d %10.1f %10.0f %12.1f %12.0f\n", rows, n,
                    times.countingNs / 1e6, times.writingNs / 1e6, n / (passMs / 1000.0), pdfPages, pdfMs,
                    pdfPages / (pdfMs / 1000.0), peakRssKb() / 1024.0, double(pages->bytesHeld()) / n);
        // A second line, led by an empty first column of width 9, sits under the row it belongs
        // to; resident growth per page divides the KB grown during run() by n.
        std::printf(
            "%9s both passes cpu %.1f ms; resident growth over the run: %.1f KB per page; PDF cpu %.1f ms "
            "(%.0f pages/s); page streams alone %.1f ms for %d pages (%.0f bytes each)\n",
            "", runCpuMs, double(rssAfter - rssBefore) / n, pdfCpuMs, pdfPages / (pdfCpuMs / 1000.0),
            streamMs, pdfPages, double(streamBytes) / pdfPages);
    }
    return 0;
}
