// Printers and paper: the template's printer and paper on load, default page
// size, Windows paper codes, our continuous papers, printing pages to PDF.
#include "TemplateFixtures.h"
#include "reportengine/prPrinter.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp::report;
using namespace sp::report::test;

namespace {

// Counts page objects by the text /Type /Page followed by a newline, carriage return, slash, >> or
// space; each of these excludes /Type /Pages, whose next character is s. Returns -1 when the file
// cannot be read.
int pdfPageCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray b = f.readAll();
    return int(b.count("/Type /Page\n") + b.count("/Type /Page\r") + b.count("/Type /Page/") +
               b.count("/Type /Page>>") + b.count("/Type /Page "));
}

} // namespace

class TestPrPrinter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Forms registered by the slots go to a file in m_dir, which is removed along with the test
    // object.
    void initTestCase() { printers().setFormsFile(m_dir.filePath(QStringLiteral("forms.ini"))); }

    void unknownPrinterSelectsTheDefault()
    {
        TPRClass src = sampleTemplate();
        src.PrinterName = QStringLiteral("不存在的打印机");
        TPRClass doc;
        // Loading a template that names an absent printer leaves the default printer selected.
        QVERIFY(doc.LoadFromBlob(src.SaveToBlob()));
        QCOMPARE(printers().selectedPrinter(), printers().defaultPrinterName());
        QVERIFY(printers().printerNames().contains(TPRPrinterList::pdfPrinterName()));
        // The template keeps the name it carried.
        QCOMPARE(doc.PrinterName, QStringLiteral("不存在的打印机"));
    }

    void templatePaperReachesThePrinter()
    {
        TPRClass src = sampleTemplate();
        src.PrinterName.clear();
        // Paper values read in the order applyTemplatePaper shows: code 256, orientation 2, length
        // 2794, width 2410.
        const QByteArray bytes = VersionEncoder(kCurrentVersion, {256, 2, 2794, 2410}).encode(src);
        TPRClass doc;
        QVERIFY(doc.LoadFromBlob(bytes));
        QCOMPARE(processPageState().paper, (PaperValues{256, 2, 2794, 2410}));
        QVERIFY(printers().deviceMode().fields & DM_PAPERSIZE);
        QPrinter printer;
        printers().configure(printer);
        const QSizeF mm = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
        // Length and width are in tenths of a millimetre: 2410 gives a page 241.0 mm wide and 2794
        // one 279.4 mm high, and orientation 2 yields landscape.
        QCOMPARE(qRound(mm.width() * 10), 2410);
        QCOMPARE(qRound(mm.height() * 10), 2794);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        // Saving writes the printer's values back.
        QCOMPARE(doc.SaveToBlob(), bytes);
    }

    void applyTemplatePaper()
    {
        TPRPrinterList& pl = printers();
        // User paper sets the length and width fields and records orientation 1 for kPortrait; a
        // standard code such as 9 then clears both fields and records zero sizes with orientation
        // 2.
        pl.ApplyTemplatePaper(kUserPaper, 1397, 2410, kPortrait);
        QVERIFY(pl.deviceMode().fields & DM_PAPERLENGTH);
        QVERIFY(pl.deviceMode().fields & DM_PAPERWIDTH);
        QCOMPARE(processPageState().paper, (PaperValues{256, 1, 1397, 2410}));
        QCOMPARE(pl.deviceMode().copies, qint16(1));
        pl.ApplyTemplatePaper(9, 1397, 2410, kLandscape);
        QVERIFY(!(pl.deviceMode().fields & DM_PAPERLENGTH));
        QVERIFY(!(pl.deviceMode().fields & DM_PAPERWIDTH));
        QCOMPARE(processPageState().paper, (PaperValues{9, 2, 0, 0}));
    }

    void windowsPaperCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("id");
        QTest::newRow("letter") << 1 << int(QPageSize::Letter);
        QTest::newRow("legal") << 5 << int(QPageSize::Legal);
        QTest::newRow("A3") << 8 << int(QPageSize::A3);
        QTest::newRow("A4") << 9 << int(QPageSize::A4);
        QTest::newRow("A5") << 11 << int(QPageSize::A5);
        QTest::newRow("B5 (JIS)") << 13 << int(QPageSize::JisB5);
        QTest::newRow("unknown falls back to A4") << 9999 << int(QPageSize::A4);
    }
    void windowsPaperCodes()
    {
        QFETCH(int, code);
        QFETCH(int, id);
        // Only the code matters here; orientation 1 with zero length and width is passed for every
        // row.
        QCOMPARE(int(printers().pageSizeFor({qint16(code), 1, 0, 0}).id()), id);
    }

    void defaultPageSize()
    {
        // With a printer installed the default would come from it, so these fixed sizes hold only
        // without one.
        if (!printers().noPrinter())
            QSKIP("a printer is installed on this machine");
        // Clears the remembered size, so the first call falls back to 768 x 1058.
        ForgetPageSize();
        TPRClass doc;
        DefaultPageSize(doc);
        QCOMPARE(doc.PageWidth, 768);
        QCOMPARE(doc.PageHeight, 1058);
        // Once known and still without a printer, new grids take that size.
        processPageState().pageWidth = 700;
        processPageState().pageHeight = 900;
        TPRClass other;
        other.SetPageSize(10, 10);
        DefaultPageSize(other);
        QCOMPARE(other.PageWidth, 700);
        QCOMPARE(other.PageHeight, 900);
    }

    void physicalPageInPagePixels()
    {
        // Code 9 with zero length and width gives 794 x 1123 page pixels, swapped in landscape.
        printers().ApplyTemplatePaper(9, 0, 0, kPortrait);
        QCOMPARE(printers().physicalPagePixels(), QSize(794, 1123));
        printers().ApplyTemplatePaper(9, 0, 0, kLandscape);
        QCOMPARE(printers().physicalPagePixels(), QSize(1123, 794));
    }

    void continuousPapersReplaceNotDuplicate()
    {
        QVERIFY(printers().RegisterContinuousPapers());
        // A second registration still leaves three forms, so the papers are replaced rather than
        // added again.
        QVERIFY(printers().RegisterContinuousPapers());
        const QList<PaperForm> forms = printers().forms();
        QCOMPARE(forms.size(), 3);
        QCOMPARE(forms[1].name, QStringLiteral("241/2"));
        // 139700 microns is 139.7 mm, the same 1397 tenths used in applyTemplatePaper.
        QCOMPARE(forms[1].heightMicrons, 139700);
        const QStringList names = printers().PaperNames(TPRPrinterList::pdfPrinterName());
        QCOMPARE(names.count(QStringLiteral("241/3")), 1);
        QVERIFY(names.contains(QStringLiteral("自定义")));
        const QSizeF mm =
            printers().pageSizeFor({qint16(forms[2].code), 1, 0, 0}).size(QPageSize::Millimeter);
        // The third form's code maps to a 241.0 x 93.1 mm page.
        QCOMPARE(qRound(mm.width() * 10), 2410);
        QCOMPARE(qRound(mm.height() * 10), 931);
    }

    void printRangeToPdf()
    {
        PageStreamList pages;
        for (int i = 0; i < 3; ++i) {
            TPRClass page = sampleTemplate();
            page.SetCellText(0, 0, QStringLiteral("第%1页").arg(i + 1));
            pages.append(page);
        }
        printers().selectPrinter(TPRPrinterList::pdfPrinterName());
        printers().pdfOutputPath = m_dir.filePath(QStringLiteral("range.pdf"));
        QPrinter printer;
        printers().configure(printer);
        QString error;
        // From 2 to 9 over three pages prints pages 2 and 3.
        QCOMPARE(PrintPages(pages, 2, 9, printer, nullptr, &error), 2); // the range is clamped
        QCOMPARE(pdfPageCount(printers().pdfOutputPath), 2);
        // A start after the end prints nothing, and so does a call whose cancelled flag is already
        // set.
        QCOMPARE(PrintPages(pages, 3, 2, printer), 0);
        bool cancelled = true;
        QCOMPARE(PrintPages(pages, 1, 3, printer, &cancelled), 0);

        // A single page is one job.
        printers().pdfOutputPath = m_dir.filePath(QStringLiteral("one.pdf"));
        QPrinter one;
        printers().configure(one);
        QVERIFY(PrintPage(sampleTemplate(), one, &error));
        QCOMPARE(pdfPageCount(printers().pdfOutputPath), 1);
    }
};

QTEST_MAIN(TestPrPrinter)
#include "tst_prprinter.moc"
