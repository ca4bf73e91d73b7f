// Drawing checked by pixels: ruled edges, diagonals, text position, the
// merge-equal rule, design guides. Expectations are computed, not stored.
#include "reportengine/prPaint.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

using namespace sp::report;

namespace {

// A pixel counts as ink when its grey level is under 100 of 255, so grey design text (150 to 250)
// and the guide colour never count as dark.
bool dark(QRgb c)
{
    return qGray(c) < 100;
}

// Matches only RGB 192, 192, 192; its grey level of 192 keeps guide pixels out of dark().
bool isGuide(QRgb c)
{
    return qRed(c) == 192 && qGreen(c) == 192 && qBlue(c) == 192;
}

// One line of cells 60 px wide, 40 px high, starting at (10, 10).
TPRClass grid(int lines, int cells)
{
    TPRClass doc;
    doc.SetPageSize(200, 200);
    // With a 10 px margin the first cell spans x 10 to 70 and y 10 to 50; a second line adds y 50
    // to 90 and a second cell x 70 to 130, the coordinates every pixel check relies on.
    doc.MarginLeftPx = doc.MarginTopPx = 10;
    for (int i = 0; i < lines; ++i) {
        doc.AppendLine(cells, 60);
        doc.SetLineHeight(i, 40);
    }
    doc.PrintMode = 1;
    doc.RecalcLayout();
    return doc;
}

QImage output(const TPRClass& doc)
{
    // Rendering at the page's own size maps one page pixel to one image pixel; zoomScalesThePage
    // asks for twice that size instead.
    return renderImage(doc, doc.PageWidth, doc.PageHeight, printOptions(doc));
}

// Bounding box of dark pixels inside r.
QRect ink(const QImage& img, const QRect& r)
{
    // A null rectangle united with a 1 x 1 rectangle becomes that rectangle, so the box grows from
    // the first dark pixel and stays null when none is found, which the tests read as nothing
    // drawn; right() and bottom() are inclusive, so the loops visit exactly the pixels of r.
    QRect box;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (dark(img.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestPrPaint : public QObject {
    Q_OBJECT

private slots:
    void ruledEdges()
    {
        TPRClass doc = grid(1, 1);
        doc.cell(0, 0)->BottomLineWidth = 2;
        QImage img = output(doc);
        // The cell's edges fall on x 10, x 70 and y 10, while (5, 30) lies in the margin.
        QVERIFY(dark(img.pixel(10, 30)));  // left
        QVERIFY(dark(img.pixel(70, 30)));  // right
        QVERIFY(dark(img.pixel(40, 10)));  // top
        QVERIFY(!dark(img.pixel(40, 30))); // inside
        QVERIFY(!dark(img.pixel(5, 30)));
        // A bottom rule of width 2 around y 50 must darken exactly two of the five rows 48 to 52.
        int bottomRows = 0;
        for (int y = 48; y <= 52; ++y)
            bottomRows += dark(img.pixel(40, y)) ? 1 : 0;
        QCOMPARE(bottomRows, 2);

        doc.cell(0, 0)->LeftLine = 0;
        img = output(doc);
        QVERIFY(!dark(img.pixel(10, 30)));
        QVERIFY(dark(img.pixel(70, 30)));

        // With PrintLines off, no rule of any width leaves ink anywhere on the page.
        doc.PrintLines = 0;
        img = output(doc);
        QVERIFY(ink(img, QRect(0, 0, 200, 200)).isNull());
    }

    void diagonals()
    {
        TPRClass doc = grid(1, 1);
        TReportCell* c = doc.cell(0, 0);
        // All four borders are off, so any ink comes from the diagonal alone.
        c->TopLine = c->BottomLine = c->LeftLine = c->RightLine = 0;
        c->Diagonals = 0x001;
        QImage img = output(doc);
        // From (11, 11) to (69, 49): at x = 40 the line is at y = 30.
        auto darkNear = [&](int x, int y) {
            // Allows one pixel of vertical slack, since a rasterised diagonal need not hit the
            // computed row exactly.
            return dark(img.pixel(x, y - 1)) || dark(img.pixel(x, y)) || dark(img.pixel(x, y + 1));
        };
        QVERIFY(darkNear(40, 30));
        QVERIFY(darkNear(12, 12));
        QVERIFY(darkNear(68, 48));
        // At x = 60 the line lies near y = 43, so (60, 20) is well above it.
        QVERIFY(!dark(img.pixel(60, 20)));
        // 0x200: from the top right to the left edge at mid height (y = 30).
        c->Diagonals = 0x200;
        img = output(doc);
        QVERIFY(darkNear(12, 30));
        // Passes when (40, 30) is clear or when ink lies near (40, 20), where a line from the top
        // right corner down to (11, 30) crosses x = 40.
        QVERIFY(!darkNear(40, 30) || darkNear(40, 20));
        QVERIFY(!dark(img.pixel(20, 45)));
        doc.PrintLines = 0;
        QVERIFY(ink(output(doc), QRect(0, 0, 200, 200)).isNull());
    }

    void textPosition_data()
    {
        // Vertical centres follow from the 16 px em box: centred, (36 - 16) / 2 = 10 puts its top
        // at 22 and centre at 30; at the top 14 + 8 = 22; at the bottom the box runs 32 to 48,
        // centre 40.
        QTest::addColumn<int>("horz");
        QTest::addColumn<int>("vert");
        QTest::addColumn<double>("centreX");
        QTest::addColumn<double>("centreY");
        // TextRect of a single centred cell is (12, 12, 69, 48); the em box is
        // 16 px; the text runs between Left + 5 and Right - 5.
        QTest::newRow("centre, centre") << 1 << 1 << 40.0 << 30.0; // starts at 12 + 10 = 22
        QTest::newRow("right, top") << 2 << 0 << 57.0 << 22.0;     // starts at 12 + 2 = 14
        QTest::newRow("left, bottom") << 0 << 2 << 23.0 << 40.0;   // TextRect bottom 50 - 16 - 2
    }
    void textPosition()
    {
        QFETCH(int, horz);
        QFETCH(int, vert);
        QFETCH(double, centreX);
        QFETCH(double, centreY);
        TPRClass doc = grid(1, 1);
        TReportCell* c = doc.cell(0, 0);
        c->TopLine = c->BottomLine = c->LeftLine = c->RightLine = 0;
        // A single ideograph fills most of its em box, so its ink box stands in for the text
        // position.
        c->Text = QStringLiteral("汉");
        c->HorzAlign = horz;
        c->VertAlign = vert;
        doc.RecalcLayout();
        // The search stays inside the cell, (11, 11) to (68, 48).
        const QRect box = ink(output(doc), QRect(11, 11, 58, 38));
        QVERIFY(!box.isNull());
        const QPointF centre = QRectF(box).center();
        QVERIFY2(qAbs(centre.x() - centreX) <= 2.5, qPrintable(QStringLiteral("x %1").arg(centre.x())));
        QVERIFY2(qAbs(centre.y() - centreY) <= 2.5, qPrintable(QStringLiteral("y %1").arg(centre.y())));
        QVERIFY(box.height() >= 12 && box.height() <= 17);
    }

    void mergeEqualVerticallyDropsTheRule()
    {
        TPRClass doc = grid(2, 2);
        for (int l = 0; l < 2; ++l)
            for (int c = 0; c < 2; ++c)
                doc.cell(l, c)->MergeEqualVertically = 1;
        // Column 0 holds equal texts in both lines and column 1 different ones, so only column 0
        // is expected to merge.
        doc.SetCellText(0, 0, QStringLiteral("甲"));
        doc.SetCellText(1, 0, QStringLiteral("甲"));
        doc.SetCellText(0, 1, QStringLiteral("甲"));
        doc.SetCellText(1, 1, QStringLiteral("乙"));
        QImage img = output(doc);
        // The boundary between the lines is y = 50.
        QVERIFY(!dark(img.pixel(40, 50)));
        QVERIFY(dark(img.pixel(100, 50)));
        QVERIFY(!ink(img, QRect(12, 12, 56, 36)).isNull()); // upper text
        QVERIFY(ink(img, QRect(12, 52, 56, 36)).isNull());  // lower equal text not repeated
        QVERIFY(!ink(img, QRect(72, 52, 56, 36)).isNull()); // different text shown
        // The merged block keeps its outer rules at y 10 and y 90.
        QVERIFY(dark(img.pixel(40, 10)) && dark(img.pixel(40, 90)));

        // Without the flag both texts and the rule are drawn.
        doc.cell(0, 0)->MergeEqualVertically = doc.cell(1, 0)->MergeEqualVertically = 0;
        img = output(doc);
        QVERIFY(dark(img.pixel(40, 50)));
        QVERIFY(!ink(img, QRect(12, 52, 56, 36)).isNull());
    }

    void printTextAndDesignGuides()
    {
        TPRClass doc = grid(1, 2);
        TReportCell* c = doc.cell(0, 0);
        c->Text = QStringLiteral("汉字");
        // PrintText 0 hides the text in print output, as the blank ink box below confirms.
        c->PrintText = 0;
        c->RightLine = 0;
        doc.cell(0, 1)->LeftLine = 0; // else the neighbour rules the same edge
        QImage img = output(doc);
        QVERIFY(ink(img, QRect(12, 12, 56, 36)).isNull());

        doc.PrintMode = 0;
        img = renderImage(doc, 200, 200, screenOptions(doc));
        // Design view: the text in grey, the unruled right edge as a grey guide.
        bool greyText = false;
        for (int y = 12; y < 48; ++y)
            for (int x = 12; x < 68; ++x)
                greyText = greyText || (qGray(img.pixel(x, y)) < 250 && qGray(img.pixel(x, y)) > 150);
        QVERIFY(greyText);
        // No pixel of the text area is dark, so the text is drawn only in grey.
        QVERIFY(ink(img, QRect(12, 12, 56, 36)).isNull());
        int guide = 0, black = 0;
        for (int y = 12; y < 48; ++y) {
            // x = 70 is the edge the two cells share, ruled by neither once both flags are
            // cleared.
            guide += isGuide(img.pixel(70, y)) ? 1 : 0;
            black += dark(img.pixel(70, y)) ? 1 : 0;
        }
        QVERIFY(guide > 5);
        QCOMPARE(black, 0);
        // Page outline and margin marks appear on screen only.
        QVERIFY(dark(img.pixel(0, 100)) && dark(img.pixel(3, 100)));
        QVERIFY(!dark(output(doc).pixel(0, 100)));
    }

    void trueFalseAreCircles()
    {
        // Only the exact texts True and False become filled and hollow circles; lower-case true
        // passes through unchanged.
        QCOMPARE(displayText(QStringLiteral("True")), QStringLiteral("●"));
        QCOMPARE(displayText(QStringLiteral("False")), QStringLiteral("○"));
        QCOMPARE(displayText(QStringLiteral("true")), QStringLiteral("true"));
    }

    void fontsMapToInstalledFaces_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("family");
        QTest::newRow("宋体") << QStringLiteral("宋体") << QStringLiteral("Noto Serif CJK SC");
        QTest::newRow("新宋体") << QStringLiteral("新宋体") << QStringLiteral("Noto Serif CJK SC");
        QTest::newRow("黑体") << QStringLiteral("黑体") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("微软雅黑") << QStringLiteral("微软雅黑") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("Arial") << QStringLiteral("Arial") << QStringLiteral("Liberation Sans");
        QTest::newRow("Times New Roman")
            << QStringLiteral("Times New Roman") << QStringLiteral("Liberation Serif");
        QTest::newRow("Courier New") << QStringLiteral("Courier New") << QStringLiteral("Liberation Mono");
        QTest::newRow("installed face") << QStringLiteral("DejaVu Sans") << QStringLiteral("DejaVu Sans");
    }
    void fontsMapToInstalledFaces()
    {
        QFETCH(QString, face);
        QFETCH(QString, family);
        // Rows whose target family is absent are skipped, since the resolved family could not
        // match the mapping.
        if (!QFontDatabase::hasFamily(family))
            QSKIP("font not installed; scripts/setup-deps.sh installs it");
        QCOMPARE(mapFaceName(face), family);
        // What Qt resolves the font to is that family.
        LogFont lf = LogFont::defaultFont();
        lf.setFaceName(face);
        // Besides the name mapping, the font built by fontFor must resolve to that same family.
        QCOMPARE(QFontInfo(fontFor(lf)).family(), family);
    }

    void logFontMembersAreHonoured()
    {
        LogFont lf = LogFont::defaultFont();
        lf.lfHeight = -21;
        lf.lfWeight = 700;
        lf.lfItalic = 1;
        lf.lfUnderline = 1;
        lf.lfStrikeOut = 1;
        const QFont f = fontFor(lf);
        // A negative height is taken as the pixel size itself: -21 gives 21.
        QCOMPARE(f.pixelSize(), 21);
        QCOMPARE(f.weight(), QFont::Bold);
        QVERIFY(f.italic() && f.underline() && f.strikeOut());
        lf.lfHeight = 16; // a positive height is the cell height
        lf.setFaceName(QStringLiteral("Arial"));
        QVERIFY(emHeight(lf) < 16 && emHeight(lf) >= 12);
        // The default font's em height is the 16 px that the text position expectations assume.
        QCOMPARE(emHeight(LogFont::defaultFont()), 16);
    }

    void zoomScalesThePage()
    {
        TPRClass doc = grid(1, 1);
        // A 400 x 400 image of the 200 x 200 page doubles every coordinate: the left edge at 10
        // lands on 20, the right edge at 70 on 140 and row 30 on 60, with one pixel allowed for
        // rounding; (80, 60) is inside the cell.
        const QImage img = renderImage(doc, 400, 400, printOptions(doc));
        QVERIFY(dark(img.pixel(20, 60)) || dark(img.pixel(21, 60)));
        QVERIFY(dark(img.pixel(140, 60)) || dark(img.pixel(141, 60)));
        QVERIFY(!dark(img.pixel(80, 60)));
    }
};

QTEST_MAIN(TestPrPaint)
#include "tst_prpaint.moc"
