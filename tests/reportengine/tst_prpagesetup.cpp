// The "设置" and "页面设置" dialogs, driven without showing them.
#include "TemplateFixtures.h"
#include "platform/DialogHost.h"
#include "reportengine/prPageSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp::report;
using namespace sp::report::test;

class TestPrPageSetup : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Messages the dialogs raise are recorded here instead of being shown; lastMessage() lets
    // tests check them.
    sp::RecordingDialogHost m_host;

private slots:
    void initTestCase()
    {
        // The host is installed once for all tests and removed in cleanupTestCase.
        sp::setDialogHost(&m_host);
        // The paper forms file lives in the temporary directory, so the tests never read or write
        // a shared one.
        printers().setFormsFile(m_dir.filePath(QStringLiteral("forms.ini")));
    }
    void cleanupTestCase() { sp::setDialogHost(nullptr); }

    void settingAppliesToTheGrid()
    {
        TPRClass doc = sampleTemplate();
        TfrmSetting dlg;
        dlg.loadFrom(doc);
        // loadFrom copies the sample's values into the widgets, which are checked here before
        // anything is edited.
        QCOMPARE(dlg.edtDataLine->text(), QStringLiteral("12"));
        QCOMPARE(dlg.cboGroupField->currentText(), QStringLiteral("细表.fStore"));
        QVERIFY(dlg.chkAddSpace->isChecked());
        QCOMPARE(dlg.LeftMargin->value(), 15);
        QVERIFY(dlg.cboPrinter->findText(TPRPrinterList::pdfPrinterName()) >= 0);
        QVERIFY(dlg.cboPaper->count() > 0);

        dlg.edtDataLine->setText(QStringLiteral("8"));
        dlg.cboPagedField->setEditText(QStringLiteral("细表.fDept"));
        dlg.chkAddSpace->setChecked(false);
        dlg.LeftMargin->setValue(20);
        dlg.cboPrinter->setCurrentText(TPRPrinterList::pdfPrinterName());
        // applyTo returns true and writes the values back. The margin is also converted to pixels
        // and the layout is redone, so cell (0,0) moves to the new margin.
        QVERIFY(dlg.applyTo(doc));
        QCOMPARE(doc.DataLine, 8);
        QCOMPARE(doc.PagedField, QStringLiteral("细表.fDept"));
        QCOMPARE(doc.AddSpace, quint8(0));
        QCOMPARE(doc.MarginLeftMm, 20);
        QCOMPARE(doc.MarginLeftPx, mmToPixels(20));
        QCOMPARE(doc.cell(0, 0)->Left, mmToPixels(20));
        QCOMPARE(doc.PrinterName, TPRPrinterList::pdfPrinterName());
        // The page size depends on the installed printers, so it is checked only when there are
        // none.
        if (printers().noPrinter())
            QCOMPARE(QSize(doc.PageWidth, doc.PageHeight), QSize(768, 1058));
    }

    void nonNumericDataLineChangesNothing()
    {
        TPRClass doc = sampleTemplate();
        const QByteArray before = doc.encodePage();
        TfrmSetting dlg;
        dlg.loadFrom(doc);
        dlg.edtDataLine->setText(QStringLiteral("十"));
        dlg.cboGroupField->setEditText(QStringLiteral("other"));
        // A non-numeric data line makes applyTo fail as a whole; the edited group field is not
        // written either, and the encoded page stays identical.
        QVERIFY(!dlg.applyTo(doc));
        QCOMPARE(m_host.lastMessage(), QStringLiteral("'十' is not a valid integer value"));
        QCOMPARE(doc.encodePage(), before);
    }

    void pageSetupPaperAndOrientation()
    {
        TfrmPageSetup dlg;
        TPRPageSetting s;
        s.Title = QStringLiteral("采购订单");
        // A copy count of 0 is raised to 1, and an unknown printer name falls back to the selected
        // printer.
        s.Copies = 0;
        dlg.setup(QStringLiteral("没有这台打印机"), s);
        QCOMPARE(dlg.setting().Copies, 1);
        QCOMPARE(dlg.edtTitle->text(), QStringLiteral("采购订单"));
        QCOMPARE(dlg.cmbPrinterNames->currentText(), printers().selectedPrinter());
        dlg.cmbPrinterNames->setCurrentText(TPRPrinterList::pdfPrinterName());
        QVERIFY(dlg.cmbPaperNames->currentText().startsWith(QLatin1String("A4")));

        // Switching to landscape swaps the stored width and height.
        dlg.rbLandscape->setChecked(true);
        QCOMPARE(dlg.setting().PaperWidth, 2970);
        QCOMPARE(dlg.setting().PaperHeight, 2100);
        const int a5 = dlg.cmbPaperNames->findText(QStringLiteral("A5"), Qt::MatchStartsWith);
        QVERIFY(a5 >= 0);
        dlg.cmbPaperNames->setCurrentIndex(a5);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // signal is emitted by hand to run the dialog's paper handler.
        emit dlg.cmbPaperNames->activated(a5);
        QCOMPARE(dlg.setting().PaperCode, 11);
        QCOMPARE(dlg.setting().PaperWidth, 2100);
        QCOMPARE(dlg.setting().PaperHeight, 1480);

        // apply returns the chosen printer, makes it the selected printer, and writes the paper
        // code and orientation into the process-wide page state.
        QCOMPARE(dlg.apply(), TPRPrinterList::pdfPrinterName());
        QCOMPARE(printers().selectedPrinter(), TPRPrinterList::pdfPrinterName());
        QCOMPARE(processPageState().paper, (PaperValues{11, 2, 0, 0}));
    }

    void userDefinedPaperKeepsItsSize()
    {
        TfrmPageSetup dlg;
        TPRPageSetting s;
        s.PaperCode = kUserPaper;
        s.PaperWidth = 2410;
        s.PaperHeight = 1397;
        dlg.setup(TPRPrinterList::pdfPrinterName(), s);
        // No paper of that size: the last item, the user-defined one.
        QCOMPARE(dlg.cmbPaperNames->currentIndex(), dlg.cmbPaperNames->count() - 1);
        dlg.apply();
        // The stored sizes come in reverse order: height 1397 first, then width 2410.
        QCOMPARE(processPageState().paper, (PaperValues{256, 1, 1397, 2410}));
    }
};

QTEST_MAIN(TestPrPageSetup)
#include "tst_prpagesetup.moc"
