// Report engine figures: templates loaded and saved per second (10 lines x
// 8 cells), page streams encoded and decoded per second, and full A4 pages of
// 40 lines x 8 cells of Chinese text drawn to PDF per second.
#include "reportengine/prPaint.h"
#include "reportengine/prReport.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>

using namespace sp::report;

namespace {

// Builds a 794 x 1123 px page of `lines` lines, each with `cells` equal-width cells of a fixed
// manual height.
TPRClass makeTemplate(int lines, int cells, int lineHeight)
{
    TPRClass doc;
    doc.SetPageSize(794, 1123);
    // The space between the margins is split evenly; any remainder from the integer division stays
    // unused.
    const int width = (794 - doc.MarginLeftPx - doc.MarginRightPx) / cells;
    static const QString words[] = {QStringLiteral("商品名称"), QStringLiteral("规格型号"),
                                    QStringLiteral("数量"),     QStringLiteral("单价"),
                                    QStringLiteral("金额合计"), QStringLiteral("仓库"),
                                    QStringLiteral("备注说明"), QStringLiteral("供应商")};
    for (int l = 0; l < lines; ++l) {
        doc.AppendLine(cells, width);
        doc.line(l)->ManualHeight = lineHeight;
        for (int c = 0; c < cells; ++c) {
            doc.SetCellText(l, c, words[(l + c) % 8] + QString::number(l * cells + c));
            // Alignments 0, 1 and 2 repeat across the columns.
            doc.cell(l, c)->HorzAlign = c % 3;
        }
    }
    doc.cell(0, 0)->Diagonals = 0x001;
    doc.MergeVertically(0, 1, 7);
    doc.RecalcLayout();
    return doc;
}

// Calls fn until the given time is used up and returns calls per second from the real elapsed
// time. For example, 5,000 calls over 2,004 ms give about 2,495 per second.
template <typename Fn> double perSecond(double seconds, Fn fn)
{
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    while (t.elapsed() < seconds * 1000) {
        fn();
        ++n;
    }
    return n * 1000.0 / double(t.elapsed());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TPRClass small = makeTemplate(10, 8, 24);
    const QByteArray blob = small.SaveToBlob();
    const double loads = perSecond(2.0, [&] {
        TPRClass doc;
        doc.LoadFromBlob(blob);
    });
    const double saves = perSecond(2.0, [&] { small.SaveToBlob(); });
    TPRClass loaded;
    // Reuses one template object, so this measures loading into an existing template followed by
    // saving it.
    const double roundTrips = perSecond(2.0, [&] {
        loaded.LoadFromBlob(blob);
        loaded.SaveToBlob();
    });

    const TPRClass page = makeTemplate(40, 8, 24);
    const QByteArray stream = page.encodePage();
    // Copy-constructs the page each time.
    const double copies = perSecond(1.0, [&] { TPRClass copy = page; });
    const double encodes = perSecond(1.0, [&] { page.encodePage(); });
    const double decodes = perSecond(1.0, [&] {
        TPRClass doc;
        TPRClass::decodePage(stream, doc);
    });

    QByteArray pdfBytes;
    QBuffer buf(&pdfBytes);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buf);
    // At 300 dpi, pdf.width() and pdf.height() give the A4 page in device pixels, the rectangle
    // each page is painted into.
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    int pages = 0;
    QElapsedTimer t;
    t.start();
    // The options are taken once, outside the timed loop.
    const PaintOptions opt = printOptions(page);
    while (t.elapsed() < 3000) {
        // A new page comes before every page except the first, so the PDF does not start with an
        // empty page.
        if (pages > 0)
            pdf.newPage();
        paintPage(p, page, QRectF(0, 0, pdf.width(), pdf.height()), opt);
        ++pages;
    }
    p.end();
    const double pdfPages = pages * 1000.0 / double(t.elapsed());

    // 794 x 1123 is A4 at 96 dpi. The image is filled white before each paint so every run draws
    // on a clean page.
    QImage img(794, 1123, QImage::Format_RGB32);
    const double screenPages = perSecond(2.0, [&] {
        img.fill(Qt::white);
        QPainter ip(&img);
        paintPage(ip, page, QRectF(0, 0, 794, 1123), opt);
    });

    std::printf("template 10x8 (%lld bytes): %.0f loads/s, %.0f saves/s, %.0f load+save/s\n",
                static_cast<long long>(blob.size()), loads, saves, roundTrips);
    std::printf("page 40x8 (%lld bytes): %.0f copies/s, %.0f page-stream encodes/s, %.0f decodes/s\n",
                static_cast<long long>(stream.size()), copies, encodes, decodes);
    std::printf("A4 page 40x8 Chinese text: %.1f pages/s to PDF (%d pages, %.0f KB), %.1f pages/s to a "
                "96-dpi image\n",
                pdfPages, pages, pdfBytes.size() / 1024.0, screenPages);
    return 0;
}
