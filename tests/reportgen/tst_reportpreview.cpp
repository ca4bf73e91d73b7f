/*
 * Tests TPRExecute's preview, print and failure paths and the page export, each against one
 * three-line template bound to a five-record detail source. init runs before every test. It points
 * the engine's dialogs at the recording host m_dialogs and rebuilds the detail source, so each
 * test sees only the dialogs its own run produced. A successful preview is driven from inside by a
 * zero-delay timer: it reads the status label, clicks the navigation buttons and finally closes
 * the window, and the results are checked once Preview has returned. Failure, an empty source and
 * a missing printer are told apart by whether the preview widget is created and which dialog, if
 * any, is recorded.
 */
#include "platform/DialogHost.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prExecute.h"
#include "reportengine/prPrinter.h"
#include "reportengine/prSheetExport.h"
#include "tests/reportgen/SheetXml.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using namespace sp;
using namespace sp::report;

// The engine's Preview and Print around a run, and the page export.
class TestReportPreview : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function; clearing shown here keeps one test's recorded
    // dialogs out of the next test's checks.
    void init();
    void previewPagesThrough();
    void failedRunShowsTheMessage();
    void emptyReportShowsNothing();
    void printWithoutPrinter();
    void exportPageRange();

private:
    TPRClass listTemplate() const;
    RecordingDialogHost m_dialogs;
    std::unique_ptr<MemoryDataSource> m_detail;
};

void TestReportPreview::init()
{
    setDialogHost(&m_dialogs);
    m_dialogs.shown.clear();
    // The CSV has the header n and five records, 1 to 5, which the template spreads over three
    // pages.
    m_detail = parseCsvDataSource(QStringLiteral("n\n1\n2\n3\n4\n5\n"), nullptr);
}

TPRClass TestReportPreview::listTemplate() const
{
    TPRClass t;
    t.SetPageSize(800, 1000);
    t.AppendLine(1, 200)->cell(0)->Text = QStringLiteral("清单");
    t.AppendLine(1, 200)->cell(0)->Text = QStringLiteral("细表.n");
    t.AppendLine(1, 200)->cell(0)->Text = QStringLiteral("第?/N页");
    t.DataLine = 2;
    t.RecalcLayout();
    return t;
}

void TestReportPreview::previewPagesThrough()
{
    TPRExecute ex;
    ex.setTemplate(listTemplate());
    ex.bind(QStringLiteral("细表"), m_detail.get());
    QStringList statuses;
    QList<int> written;
    ex.onPageWritten = [&](int page) { written << page; };
    ex.onPreviewCreated = [&](QWidget* w) {
        // The clicks are queued on the widget rather than made inside the callback, so they run
        // once the preview is up and processing events; clicking btnClose last lets Preview return
        // to the checks below.
        QTimer::singleShot(0, w, [&, w] {
            auto* status = w->findChild<QLabel*>(QStringLiteral("lblStatus"));
            statuses << status->text();
            w->findChild<QToolButton*>(QStringLiteral("btnNext"))->click();
            statuses << status->text();
            w->findChild<QToolButton*>(QStringLiteral("btnLast"))->click();
            statuses << status->text() + QLatin1Char(' ') +
                            w->findChild<QLineEdit*>(QStringLiteral("edtTo"))->text();
            statuses << QString::number(w->findChild<QToolButton*>(QStringLiteral("btnExcel"))->isEnabled());
            w->findChild<QToolButton*>(QStringLiteral("btnClose"))->click();
        });
    };
    ex.Preview(1);
    // Five records at two per page give pages {1,2}, {3,4} and {5}, so onPageWritten fires for
    // pages 1, 2 and 3.
    QCOMPARE(written, QList<int>({1, 2, 3}));
    QCOMPARE(statuses, QStringList({"第1/3页", "第2/3页", "第3/3页 3", "1"}));
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestReportPreview::failedRunShowsTheMessage()
{
    TPRClass t = listTemplate();
    // The data line now asks for a column total of x; the run fails, and lastError carries the
    // reason checked below.
    t.line(2)->cell(0)->Text = QStringLiteral("列合计(x)");
    TPRExecute ex;
    ex.setTemplate(t);
    ex.bind(QStringLiteral("细表"), m_detail.get());
    bool shown = false;
    ex.onPreviewCreated = [&](QWidget*) { shown = true; };
    ex.Preview(1);
    QVERIFY(!shown);
    // The user sees only the fixed previewErrorMessage in one Information dialog, while the detail
    // stays in lastError.
    QCOMPARE(m_dialogs.messages(), QStringList({TPRExecute::previewErrorMessage()}));
    QCOMPARE(m_dialogs.shown.last().kind, DlgKind::Information);
    QVERIFY(ex.lastError().contains(QStringLiteral("不是整数")));
}

void TestReportPreview::emptyReportShowsNothing()
{
    auto empty = parseCsvDataSource(QStringLiteral("n\n"), nullptr);
    TPRExecute ex;
    ex.setTemplate(listTemplate());
    ex.bind(QStringLiteral("细表"), empty.get());
    bool shown = false;
    ex.onPreviewCreated = [&](QWidget*) { shown = true; };
    // With a header-only source no preview is created and, unlike a failed run, no dialog is
    // recorded either.
    ex.Preview(1);
    QVERIFY(!shown);
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestReportPreview::printWithoutPrinter()
{
    // The check only applies where no printer is installed, so on other machines the test is
    // skipped.
    if (!printers().noPrinter())
        QSKIP("a printer is installed here");
    TPRExecute ex;
    ex.setTemplate(listTemplate());
    ex.bind(QStringLiteral("细表"), m_detail.get());
    ex.Print(1);
    QCOMPARE(m_dialogs.messages(), QStringList({"未安装打印机"}));
    QCOMPARE(m_dialogs.shown.last().caption, QStringLiteral("警告"));
    // pageCount stays 0, so the missing printer is reported before any page is produced.
    QCOMPARE(ex.pageCount(), 0);
}

void TestReportPreview::exportPageRange()
{
    // Pages 2 to 3 of pages of 4 lines each fill rows 1 to 8; row 1 is the
    // first line of page 2.
    TPRExecute ex;
    ex.setTemplate(listTemplate());
    ex.bind(QStringLiteral("细表"), m_detail.get());
    // exportPages reads ex.pages(), which holds pages only after run() has succeeded.
    QVERIFY(ex.run());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.xlsx"));
    QString error;
    QVERIFY2(exportPages(*ex.pages(), 2, 3, path, &error), qPrintable(error));
    const auto rows = test::sheetRows(test::sheetXml(path));
    // Page 2 gives rows 0 to 3 (title, records 3 and 4, footer), but page 3 holds only record 5
    // and adds three rows, seven in all.
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows[0], QStringList({"清单"}));
    QCOMPARE(rows[1], QStringList({"3"}));
    QCOMPARE(rows[3], QStringList({"第 2/3 页"}));
    QCOMPARE(rows[4], QStringList({"清单"}));
    QCOMPARE(rows[5], QStringList({"5"}));
    QCOMPARE(rows[6], QStringList({"第 3/3 页"}));
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
