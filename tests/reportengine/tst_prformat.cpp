// Template byte layout: every accepted version read with its defaults, saving
// in the current version, byte-identical resave, merged blocks, references.
#include "TemplateFixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace sp::report;
using namespace sp::report::test;

class TestPrFormat : public QObject {
    Q_OBJECT

private slots:
    // Loading a template writes its paper values into the process-wide page state (checked further
    // down), so it is reset before every test and no test sees another's leftovers.
    void init() { processPageState() = ProcessPageState(); }

    void everyVersionLoads_data()
    {
        QTest::addColumn<int>("version");
        // One row per accepted version, from kFirstVersion through kCurrentVersion inclusive,
        // named by its number.
        for (int v = kFirstVersion; v <= kCurrentVersion; ++v)
            QTest::newRow(qPrintable(QString::number(v))) << v;
    }
    void everyVersionLoads()
    {
        QFETCH(int, version);
        const TPRClass src = sampleTemplate();
        // The encoder writes the sample in the row's version together with paper values {9, 2, 0,
        // 0}, which must reach processPageState() on load.
        const QByteArray bytes = VersionEncoder(version, {9, 2, 0, 0}).encode(src);
        TPRClass doc;
        QString error;
        // The failure text joins the returned error with LoadErrorDetail, so a failing row shows
        // both.
        QVERIFY2(doc.LoadFromBlob(bytes, &error), qPrintable(error + " " + doc.LoadErrorDetail));
        QCOMPARE(doc.Version, version);
        QCOMPARE(doc.Zoom, 100);

        // Fields of every version.
        QCOMPARE(doc.PageWidth, 794);
        QCOMPARE(doc.MarginLeftMm, 15);
        // The bottom margin is stored in millimetres and read back as pixels; with the 10 mm to 38
        // px rule checked in layoutRules, a 9 mm margin must equal mmToPixels(9).
        QCOMPARE(doc.MarginBottomPx, mmToPixels(9));
        QCOMPARE(doc.DataLine, 12);
        QCOMPARE(doc.FirstFooterLine, 2);
        QCOMPARE(doc.lineCount(), 3);
        QCOMPARE(doc.line(1)->ManualHeight, 40);
        QCOMPARE(doc.cell(0, 0)->Text, QStringLiteral("采购订单"));
        QCOMPARE(doc.cell(2, 0)->Text, QStringLiteral("合计\r\n大写"));
        const TReportCell* c = doc.cell(1, 1);
        QCOMPARE(c->Diagonals, 0x201);
        QCOMPARE(c->BackColor, 0x00FFCCu);
        QCOMPARE(c->Font.faceName(), QStringLiteral("黑体"));
        QCOMPARE(c->Font.lfHeight, -21);
        QCOMPARE(c->Font.lfWeight, 700);
        QCOMPARE(c->MinHeight, 18);
        QCOMPARE(doc.cell(2, 2)->Picture.image().size(), QSize(7, 5));
        QCOMPARE(doc.cell(0, 3)->SlaveCells.size(), 2);
        QCOMPARE(doc.cell(2, 3)->OwnerCell, doc.cell(0, 3));
        QCOMPARE(doc.cell(0, 3)->CellRect.bottom, doc.line(2)->Rect.bottom);
        QCOMPARE(processPageState().paper, (PaperValues{9, 2, 0, 0}));

        // Version-dependent fields: present or the documented default.
        QCOMPARE(doc.ReservedFlag, quint8(version >= 10001 ? 1 : 0));
        QCOMPARE(doc.GroupField, version >= 10002 ? src.GroupField : QString());
        QCOMPARE(c->PrintText, quint8(version >= 10003 ? 0 : 1));
        QCOMPARE(c->MergeEqualVertically, quint8(version >= 10004 ? 1 : 0));
        QCOMPARE(doc.GroupPageBreak, quint8(version >= 10005 ? 1 : 0));
        QCOMPARE(doc.PagedField, version >= 10006 ? src.PagedField : QString());
        QCOMPARE(doc.MoveCells.size(), size_t(version >= 10007 ? 2 : 0));
        QCOMPARE(doc.ShowBackground, quint8(version >= 10008 ? 1 : 0));
        // Before 10008 no background is stored, so the image stays null.
        QCOMPARE(doc.Background.isNull(), version < 10008);
        QCOMPARE(doc.PrinterName, version >= 10009 ? src.PrinterName : QString());
        if (version >= 10007) {
            const TPRMoveCell& m = *doc.MoveCells[0];
            QCOMPARE(m.Text, QStringLiteral("[主表.fDate]"));
            QCOMPARE(m.CharSpacing, 3);
            QCOMPARE(m.TopLineWidth, 2);
            QCOMPARE(m.BackColor, kColorWhite);
            QCOMPARE(doc.MoveCells[1]->Picture.image().size(), QSize(4, 4));
        }

        // Saved in the current version, it reads back to the same model.
        const QByteArray saved = doc.SaveToBlob();
        TPRClass again;
        QVERIFY(again.LoadFromBlob(saved, &error));
        QCOMPARE(again.Version, kCurrentVersion);
        // Loading and saving the saved bytes again must reproduce them exactly, so the writer is
        // stable.
        QCOMPARE(again.SaveToBlob(), saved);
        // Only a current-version input can match the encoder's bytes, since older inputs gain
        // every later field on save.
        if (version == kCurrentVersion)
            QCOMPARE(saved, bytes);
    }

    // A 10009 document written elsewhere comes back byte for byte, including
    // bytes after the face name's terminator and flag bytes other than 0/1.
    void unchangedResaveIsByteIdentical()
    {
        TPRClass src = sampleTemplate();
        // These values lie outside what the model itself would produce: a byte past the face
        // name's terminator, a line flag of 2, and set reserved and informational heights. The
        // save must write them back unchanged.
        src.cell(0, 0)->Font.lfFaceName[20] = 'x';
        src.cell(0, 1)->LeftLine = 2;
        src.cell(1, 0)->Reserved = 77;
        src.cell(1, 0)->RequiredHeight = 31;
        src.cell(0, 3)->MergedTextHeight = 55;
        src.ReservedInt = -4;
        // Paper code 256 with explicit sizes matches the user-defined paper used in the page-setup
        // tests.
        const QByteArray bytes = VersionEncoder(kCurrentVersion, {256, 1, 2794, 2410}).encode(src);
        // The temporary directory and both files are removed when it goes out of scope, at the end
        // of the test.
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.prt")),
                      out = dir.filePath(QStringLiteral("out.prt"));
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        TPRClass doc;
        QString error;
        // This goes through the file path calls rather than the blob calls used elsewhere.
        QVERIFY2(doc.LoadFromFile(in, &error), qPrintable(error));
        QVERIFY2(doc.SaveToFile(out, &error), qPrintable(error));
        QFile g(out);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), bytes);
    }

    // A text cut in the middle of a double-byte character, or holding a byte
    // GBK does not define, still comes back byte for byte.
    void nonGbkBytesSurviveResave()
    {
        TPRClass src;
        src.SetPageSize(500, 500);
        src.AppendLine(2, 100);
        // The ASCII texts have the same byte counts as the runs that replace them, 4 and 6, so the
        // replacement keeps every length field in the encoded bytes valid.
        src.SetCellText(0, 0, QStringLiteral("XYZW"));
        src.SetCellText(0, 1, QStringLiteral("MNOPQR"));
        QByteArray bytes = VersionEncoder(kCurrentVersion).encode(src);
        bytes.replace(QByteArray("XYZW"), QByteArray::fromHex("4180ffb1"));
        bytes.replace(QByteArray("MNOPQR"), QByteArray::fromHex("b1a8b1ed41b1"));
        TPRClass doc;
        QVERIFY(doc.LoadFromBlob(bytes));
        // Only the readable start of the text is checked; the rest must still round-trip as raw
        // bytes.
        QVERIFY(doc.cell(0, 1)->Text.startsWith(QStringLiteral("报表")));
        QCOMPARE(doc.SaveToBlob(), bytes);
    }

    void stringsAreGbkBytes()
    {
        TPRClass doc;
        doc.SetPageSize(500, 500);
        doc.AppendLine(1, 100);
        doc.SetCellText(0, 0, QStringLiteral("报表"));
        const QByteArray bytes = doc.SaveToBlob();
        // The expected byte run is fixed, so any change to how the writer prefixes or encodes cell
        // text fails here.
        QVERIFY(bytes.contains(QByteArray::fromHex("04000000b1a8b1ed")));
        // The face name of the default font is "宋体" in GBK.
        QVERIFY(bytes.contains(QByteArray::fromHex("cbcecce5000000")));
    }

    void version10000Defaults()
    {
        TPRClass src;
        src.SetPageSize(600, 800);
        src.AppendLine(2, 100);
        // The file is written in version 10000, so every field added later is missing and must
        // take its default.
        const QByteArray bytes = VersionEncoder(10000).encode(src);
        TPRClass doc;
        QVERIFY(doc.LoadFromBlob(bytes));
        const TReportCell* c = doc.cell(0, 1);
        QCOMPARE(c->PrintText, quint8(1));
        QCOMPARE(c->MergeEqualVertically, quint8(0));
        QCOMPARE(doc.ReservedFlag, quint8(0));
        QVERIFY(doc.GroupField.isEmpty());
        QVERIFY(doc.PagedField.isEmpty());
        QCOMPARE(doc.GroupPageBreak, quint8(0));
        QCOMPARE(doc.ShowBackground, quint8(0));
        QVERIFY(doc.PrinterName.isEmpty());
        QVERIFY(doc.MoveCells.empty());
    }

    void negativeOwnerMeansNotMerged_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("cell");
        // The rows cover a negative line, a negative cell, both, and a value other than -1, since
        // any negative index counts as no owner.
        QTest::newRow("both -1") << -1 << -1;
        QTest::newRow("line -1") << -1 << 0;
        QTest::newRow("cell -1") << 0 << -1;
        QTest::newRow("line -7") << -7 << 1;
    }
    void negativeOwnerMeansNotMerged()
    {
        QFETCH(int, line);
        QFETCH(int, cell);
        TPRClass src;
        src.SetPageSize(600, 800);
        src.AppendLine(2, 100);
        src.AppendLine(2, 100);
        QByteArray bytes = VersionEncoder(kCurrentVersion).encode(src);
        // The last cell's owner reference sits before its slave count and the
        // 28 trailing bytes (printer name, paper, footer line, floating count).
        const qsizetype at = bytes.size() - 28 - 4 - 8;
        qToLittleEndian<qint32>(line, bytes.data() + at);
        qToLittleEndian<qint32>(cell, bytes.data() + at + 4);
        TPRClass doc;
        QVERIFY(doc.LoadFromBlob(bytes));
        // The altered cell and an untouched one must both load as single cells, not as members of
        // a block.
        QVERIFY(doc.cell(1, 1)->isSingle());
        QVERIFY(doc.cell(0, 0)->isSingle());
    }

    void unsupportedVersionKeepsContent_data()
    {
        QTest::addColumn<int>("version");
        // The rows are one version below the accepted range, one above it, and zero.
        QTest::newRow("9999") << 9999;
        QTest::newRow("10010") << 10010;
        QTest::newRow("0") << 0;
    }
    void unsupportedVersionKeepsContent()
    {
        QFETCH(int, version);
        TPRClass doc = sampleTemplate();
        // This is a snapshot of the current model, so the test can prove a rejected load leaves it
        // untouched.
        QByteArray before = doc.encodePage();
        QByteArray bytes = sampleTemplate().SaveToBlob();
        // The version is the first little-endian 32-bit value of the blob.
        qToLittleEndian<qint32>(version, bytes.data());
        QString error;
        QVERIFY(!doc.LoadFromBlob(bytes, &error));
        QCOMPARE(error, QStringLiteral("报表格式不能识别"));
        QCOMPARE(doc.encodePage(), before);
    }

    void copyIsDeepAndKeepsBlocks()
    {
        const TPRClass src = sampleTemplate();
        // The copy must rebuild owner, slave and line-owner pointers inside itself rather than
        // sharing the source's cells.
        TPRClass copy = src;
        QCOMPARE(copy.encodePage(), src.encodePage());
        QVERIFY(copy.cell(1, 3)->OwnerCell == copy.cell(0, 3));
        QVERIFY(copy.cell(0, 3)->SlaveCells.contains(copy.cell(2, 3)));
        QVERIFY(copy.line(0)->Owner == &copy);
        // Editing the copy must leave the source's text as it was, which shows the copy is deep.
        copy.SetCellText(0, 0, QStringLiteral("改"));
        QCOMPARE(src.cell(0, 0)->Text, QStringLiteral("采购订单"));
        // After a move, each line's Owner must point at the new object.
        TPRClass moved = std::move(copy);
        QVERIFY(moved.line(2)->Owner == &moved);
    }

    void pageStreamLeavesProcessStateAlone()
    {
        TPRClass src = sampleTemplate();
        src.StoredPaper = {256, 2, 1397, 2410};
        // Unlike a saved blob, the page stream carries the paper in StoredPaper only.
        const QByteArray page = src.encodePage();
        processPageState().paper = {9, 1, 0, 0};
        processPageState().pageSizeKnown = false;
        TPRClass doc;
        // decodePage fills the document's StoredPaper but must not touch the process-wide paper or
        // pageSizeKnown, which LoadFromBlob does set.
        QVERIFY(TPRClass::decodePage(page, doc));
        QCOMPARE(doc.StoredPaper, (PaperValues{256, 2, 1397, 2410}));
        QCOMPARE(processPageState().paper, (PaperValues{9, 1, 0, 0}));
        QVERIFY(!processPageState().pageSizeKnown);
        QCOMPARE(doc.encodePage(), page);
    }

    void loadStreamAtPosition()
    {
        const QByteArray doc1 = sampleTemplate().SaveToBlob();
        // "prefix" is 6 bytes, so the document starts at offset 6.
        QByteArray buf = QByteArray("prefix") + doc1 + QByteArray("tail");
        QBuffer b(&buf);
        QVERIFY(b.open(QIODevice::ReadOnly));
        TPRClass doc;
        QVERIFY(doc.LoadFromStream(b, 6));
        // The stream must stop exactly at the end of the document, before "tail".
        QCOMPARE(b.pos(), 6 + doc1.size());
        QCOMPARE(doc.lineCount(), 3);
    }

    void layoutRules()
    {
        TPRClass doc;
        doc.SetPageSize(800, 1000);
        doc.AppendLine(3, 50);
        doc.AppendLine(2, 70);
        doc.cell(0, 1)->MinHeight = 30;
        doc.SetLineHeight(1, 12); // below the cells' minimum: the minimum wins
        doc.RecalcLayout();
        QCOMPARE(doc.line(0)->Top, doc.MarginTopPx);
        QCOMPARE(doc.line(0)->height(), 30);
        QCOMPARE(doc.line(1)->height(), 18); // an empty line still gets 18
        QCOMPARE(doc.line(1)->Top, doc.MarginTopPx + 30);
        QCOMPARE(doc.cell(0, 2)->Left, doc.MarginLeftPx + 100);
        QCOMPARE(doc.line(0)->Rect,
                 (PRRect{doc.MarginLeftPx, doc.MarginTopPx, doc.MarginLeftPx + 150, doc.MarginTopPx + 30}));
        const TReportCell* c = doc.cell(1, 1);
        // The text area is inset 2 px on the left, top and bottom and 1 px on the right of the
        // cell rectangle.
        QCOMPARE(c->TextRect,
                 (PRRect{c->Left + 2, c->CellRect.top + 2, c->CellRect.right - 1, c->CellRect.bottom - 2}));
        QCOMPARE(mmToPixels(10), 38);
        QCOMPARE(LogFont::defaultFont().lfHeight, -16);
    }

    void informationalHeights()
    {
        TPRClass doc;
        doc.SetPageSize(800, 1000);
        doc.AppendLine(2, 60);
        doc.AppendLine(2, 60);
        // After this merge the test treats cell (0,1) as a block owner and (0,0) as single.
        doc.MergeVertically(0, 1, 1);
        TReportCell* single = doc.cell(0, 0);
        doc.RecalcInformationalHeights(single);
        QCOMPARE(single->RequiredHeight, 16 + 1 + 1 + 2); // "汉" at 16 px is one 16 px line
        single->Text = QStringLiteral("一二三四五六七八九十");
        doc.RecalcInformationalHeights(single);
        // Ten characters do not fit on one line at this width, so more than one text line is
        // counted.
        QVERIFY(single->RequiredHeight > 16 + 4);
        single->TextMargin = 30;
        doc.RecalcInformationalHeights(single);
        // With a 30 px text margin, the expected height is written as 1 + 1 + 18 instead of coming
        // from the text lines.
        QCOMPARE(single->RequiredHeight, 1 + 1 + 18);
        TReportCell* owner = doc.cell(0, 1);
        doc.RecalcInformationalHeights(owner);
        // For the owner, RequiredHeight and MergedTextHeight are both 20, the latter written as
        // one 16 px line plus 4.
        QCOMPARE(owner->RequiredHeight, 20);
        QCOMPARE(owner->MergedTextHeight, 16 + 4);
    }
};

QTEST_MAIN(TestPrFormat)
#include "tst_prformat.moc"
