// The preview window over page streams: paging, zoom, printing a range, edits
// that never reach paper, the edit-template command.
#include "TemplateFixtures.h"
#include "platform/DialogHost.h"
#include "reportengine/prControl.h"
#include "reportengine/prPreview.h"
#include "reportengine/prPrinter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace sp::report;
using namespace sp::report::test;

namespace {

// Each page is a copy of sampleTemplate whose cell (0, 0) reads one numeral from 甲乙丙丁戊 plus 页; mid
// gives an empty string past the fifth, so later pages would carry only 页.
PageStreamList makePages(int n)
{
    PageStreamList pages;
    for (int i = 0; i < n; ++i) {
        TPRClass page = sampleTemplate();
        // Page marks in Chinese numerals: text extraction from the PDF keeps
        // them whole.
        page.SetCellText(0, 0, QStringLiteral("甲乙丙丁戊").mid(i, 1) + QStringLiteral("页"));
        pages.append(page);
    }
    return pages;
}

QString pdfText(const QString& path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // An empty result means the extraction tool is missing, and callers then skip their checks on
    // the PDF content.
    if (tool.isEmpty())
        return {};
    QProcess p;
    // The output argument - sends the extracted text to standard output, read back after waiting
    // up to 30 s.
    p.start(tool, {path, QStringLiteral("-")});
    p.waitForFinished(30000);
    // Fonts map some ideographs to their radical code points; NFKC folds
    // them back.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

class TestPrPreview : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Records dialogs instead of showing them, so messages can be read back with lastMessage.
    sp::RecordingDialogHost m_host;

    QToolButton* button(TfrmPreview& w, const char* name)
    {
        return w.findChild<QToolButton*>(QLatin1String(name));
    }
    QString status(TfrmPreview& w) { return w.findChild<QLabel*>(QStringLiteral("lblStatus"))->text(); }

private slots:
    void initTestCase()
    {
        // Installed once for all slots; cleanupTestCase clears it before this member is destroyed.
        sp::setDialogHost(&m_host);
        // The forms file and every PDF live in m_dir, which is removed along with the test object.
        printers().setFormsFile(m_dir.filePath(QStringLiteral("forms.ini")));
        printers().selectPrinter(TPRPrinterList::pdfPrinterName());
    }
    void cleanupTestCase() { sp::setDialogHost(nullptr); }
    void init() { m_host.shown.clear(); }

    void onePage()
    {
        PageStreamList pages = makePages(1);
        TfrmPreview w;
        // The checks are queued to run once ShowOrPrint enters its event loop; the scope guard
        // accepts the dialog even when a failed check returns early from the lambda, so the call
        // below can return.
        QTimer::singleShot(0, &w, [&] {
            const auto close = qScopeGuard([&] { w.accept(); });
            QCOMPARE(status(w), QStringLiteral("第1/1页"));
            QVERIFY(!button(w, "btnPrior")->isEnabled());
            QVERIFY(!button(w, "btnFirst")->isEnabled());
            // With one page, Next and Last stay enabled, and clicking them keeps the current page
            // at 1.
            QVERIFY(button(w, "btnNext")->isEnabled());
            QVERIFY(button(w, "btnLast")->isEnabled());
            button(w, "btnNext")->click();
            button(w, "btnLast")->click();
            QCOMPARE(w.currentPage(), 1);
            QCOMPARE(w.grid()->model().cell(0, 0)->Text, QStringLiteral("甲页"));
            button(w, "btnClose")->click();
            QVERIFY(!w.isVisible());
        });
        w.ShowOrPrint(&pages, false);
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    void pagingAndZoom()
    {
        PageStreamList pages = makePages(3);
        TfrmPreview w;
        QTimer::singleShot(0, &w, [&] {
            const auto close = qScopeGuard([&] { w.accept(); });
            button(w, "btnNext")->click();
            QCOMPARE(status(w), QStringLiteral("第2/3页"));
            QCOMPARE(w.grid()->model().cell(0, 0)->Text, QStringLiteral("乙页"));
            // The From field follows the page now shown.
            QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("edtFrom"))->text(), QStringLiteral("2"));
            button(w, "btnLast")->click();
            QVERIFY(!button(w, "btnNext")->isEnabled());
            button(w, "btnPrior")->click();
            QCOMPARE(w.currentPage(), 2);
            button(w, "btnFirst")->click();
            QCOMPARE(w.currentPage(), 1);

            // The third item of the scale list, "120%", shows 125 percent.
            auto* scale = w.findChild<QComboBox*>(QStringLiteral("cboScale"));
            scale->setCurrentIndex(2);
            emit scale->activated(2);
            QCOMPARE(w.zoom(), 125);
            // 794 × 1.25 = 992.5, and adding 0.5 before truncation gives 993.
            QCOMPARE(w.grid()->width(), int(794 * 1.25 + 0.5));
            // In this dialog btnZoomOut raises the percentage, 125 to 135, and btnZoomIn lowers
            // it.
            button(w, "btnZoomOut")->click();
            QCOMPARE(w.zoom(), 135);
            // Zoom never reaches zero.
            for (int i = 0; i < 30; ++i)
                button(w, "btnZoomIn")->click();
            // Thirty steps of 10 down from 135 would pass zero, so landing exactly on kMinZoom
            // shows the floor holds.
            QCOMPARE(w.zoom(), kMinZoom);
            QVERIFY(w.grid()->width() > 0);
            w.resize(800, 600);
            // fit sizes the page to the 800 x 600 window, which the test bounds between kMinZoom
            // and 100.
            w.fit();
            QVERIFY(w.zoom() >= kMinZoom && w.zoom() <= 100);
            w.accept();
        });
        w.ShowOrPrint(&pages, false);
    }

    void printRangeIsClamped()
    {
        PageStreamList pages = makePages(3);
        printers().pdfOutputPath = m_dir.filePath(QStringLiteral("p.pdf"));
        TfrmPreview w;
        QTimer::singleShot(0, &w, [&] {
            const auto close = qScopeGuard([&] { w.accept(); });
            w.findChild<QLineEdit*>(QStringLiteral("edtFrom"))->setText(QStringLiteral("0"));
            w.findChild<QLineEdit*>(QStringLiteral("edtTo"))->setText(QStringLiteral("99"));
            // From 0 and To 99 are clamped to the three pages.
            QVERIFY(w.printRange());
            QCOMPARE(w.lastPrinted(), 3);
            w.findChild<QLineEdit*>(QStringLiteral("edtFrom"))->setText(QStringLiteral("abc"));
            // A non-integer From prints nothing: the call fails, the message is recorded and
            // lastPrinted returns to 0.
            QVERIFY(!w.printRange());
            QCOMPARE(m_host.lastMessage(), QStringLiteral("'abc' is not a valid integer value"));
            QCOMPARE(w.lastPrinted(), 0);
            w.accept();
        });
        w.ShowOrPrint(&pages, false);
    }

    void printWithoutShowing()
    {
        PageStreamList pages = makePages(4);
        printers().pdfOutputPath = m_dir.filePath(QStringLiteral("all.pdf"));
        TfrmPreview w;
        // No timer is queued: with the print flag set, the call prints all four pages and returns
        // without a visible dialog.
        w.ShowOrPrint(&pages, true);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.lastPrinted(), 4);
        QVERIFY(QFile::exists(printers().pdfOutputPath));
    }

    void editsNeverReachPaper()
    {
        PageStreamList pages = makePages(2);
        printers().pdfOutputPath = m_dir.filePath(QStringLiteral("edit.pdf"));
        TfrmPreview w;
        // Set before ShowOrPrint, so the grid opens with editing allowed.
        w.setEnableEdit(true);
        QTimer::singleShot(0, &w, [&] {
            const auto close = qScopeGuard([&] { w.accept(); });
            TPRControl* grid = w.grid();
            QVERIFY(grid->isEnabled());
            QVERIFY(grid->openEditor(grid->model().cell(0, 0)));
            grid->editor()->setPlainText(QStringLiteral("改过"));
            QCOMPARE(grid->model().cell(0, 0)->Text, QStringLiteral("改过"));
            // Printing the current page puts the stored text back into the grid and prints that
            // text, not the edit.
            QVERIFY(w.printCurrent());
            QCOMPARE(w.lastPrinted(), 1);
            QCOMPARE(grid->model().cell(0, 0)->Text, QStringLiteral("甲页"));
            const QString text = pdfText(printers().pdfOutputPath);
            if (!text.isEmpty()) {
                QVERIFY(text.contains(QStringLiteral("甲")));
                QVERIFY(!text.contains(QStringLiteral("改")));
            }
            w.accept();
        });
        w.ShowOrPrint(&pages, false);
    }

    void editTemplate()
    {
        PageStreamList pages = makePages(3);
        // Declared before w, so it is destroyed after the dialog whose handler returns its
        // address.
        PageStreamList regenerated = makePages(2);
        TfrmPreview w;
        QTimer::singleShot(0, &w, [&] {
            const auto close = qScopeGuard([&] { w.accept(); });
            button(w, "btnEdit")->click();
            // Without an editHandler, the command only reports a message.
            QCOMPARE(m_host.lastMessage(), QStringLiteral("设计器尚未提供"));
            w.editHandler = [&]() -> const PageSource* { return &regenerated; };
            button(w, "btnLast")->click();
            // The two regenerated pages replace the three, and the view returns to page 1 although
            // page 3 was shown.
            button(w, "btnEdit")->click();
            QCOMPARE(w.pageCount(), 2);
            QCOMPARE(w.currentPage(), 1);
            QCOMPARE(status(w), QStringLiteral("第1/2页"));
            w.accept();
        });
        w.ShowOrPrint(&pages, false);
    }

    void noPagesDoesNothing()
    {
        PageStreamList none;
        TfrmPreview w;
        // No timer is queued, so the test relies on an empty list returning at once without
        // showing the dialog.
        w.ShowOrPrint(&none, false);
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestPrPreview)
#include "tst_prpreview.moc"
