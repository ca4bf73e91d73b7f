/*
 * Paints one report page with QPainter. paintPage scales the page's pixel coordinates into a
 * target rectangle, and paintContent draws the screen decorations when asked, then the grid cells
 * line by line, then the move cells, and finally inverts the selected cells in design view.
 * PaintOptions, built by screenOptions or printOptions, choose between the design and print look.
 * renderImage paints a page into a white RGB32 image. The helpers clamp the coordinates read from
 * a file and reuse the current pen where they can.
 */
#include "reportengine/prPaint.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>

namespace sp::report {

namespace {

// Reads the value as 0x00BBGGRR: the low byte is red, the next byte green and the third byte blue,
// so 0x0000FF is pure red.
QColor colorRef(quint32 c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

const QColor kGuide(192, 192, 192);
const QColor kMarks(128, 128, 128);

// Pen widths come from the file; anything silly is drawn as something sane.
int penWidth(qint32 w)
{
    // A width of 0 or less is drawn as 1, and 80 as 50.
    return std::clamp(w, 1, 50);
}

// Ruled edges and the text of cells share one kind of pen (flat caps, mitred
// joins; text reads only its colour), so a page of black text and black
// lines sets its pen once instead of twice for every cell, and no pen is
// built per stroke.
void usePen(QPainter& p, const QColor& color, int width, Qt::PenStyle style)
{
    // Returns early only when every property matches. A pen set elsewhere, such as the default-cap
    // pens of the diagonals and decorations, fails the check and is replaced.
    const QPen& cur = p.pen();
    if (cur.style() == style && cur.width() == width && cur.color() == color &&
        cur.capStyle() == Qt::FlatCap && cur.joinStyle() == Qt::MiterJoin && !cur.isCosmetic() &&
        cur.brush().style() == Qt::SolidPattern)
        return;
    p.setPen(QPen(color, width, style, Qt::FlatCap, Qt::MiterJoin));
}

void stroke(QPainter& p, int x1, int y1, int x2, int y2, const QColor& color, int width, Qt::PenStyle style)
{
    usePen(p, color, penWidth(width), style);
    p.drawLine(QPoint(x1, y1), QPoint(x2, y2));
}

// Coordinates from a file can be anything; drawing works on values clamped
// far outside any page, so no sum overflows.
int cl(qint64 v)
{
    // Keeps coordinates within ±1,000,000, so sums and the +1 and -1 adjustments stay inside int.
    return int(std::clamp<qint64>(v, -1000000, 1000000));
}

PRRect clamped(const PRRect& r)
{
    return {cl(r.left), cl(r.top), cl(r.right), cl(r.bottom)};
}

bool isBlank(const QString& s)
{
    return s.trimmed().isEmpty();
}

// Vertical start of the text inside its text rectangle.
int textTop(const PRRect& tr, int vertAlign, int em)
{
    // Alignment 0 puts the text 2 pixels below the top, 2 puts it 2 pixels above the bottom, and
    // any other value centres it. For top 10, bottom 31 and em 12, half the free height is 4.5,
    // which rounds to 4 under the default ties-to-even rounding, giving 14.
    switch (vertAlign) {
    case 0:
        return tr.top + 2;
    case 2:
        return tr.bottom - em - 2;
    default:
        // Half the free height, rounded to the nearest integer, ties to even.
        return tr.top + int(std::nearbyint((double(tr.bottom) - tr.top - em) / 2.0));
    }
}

// Treats right and bottom as exclusive, like a Windows RECT. QRect's corner points are inclusive,
// so 1 is taken off: (0, 0, 10, 5) gives a rectangle 10 wide and 5 high.
QRect gdiRect(qint64 l, qint64 t, qint64 r, qint64 b)
{
    auto c = [](qint64 v) { return int(std::clamp<qint64>(v, -1000000, 1000000)); };
    return QRect(QPoint(c(l), c(t)), QPoint(c(r) - 1, c(b) - 1));
}

void drawPicture(QPainter& p, const ReportPicture& pic, const QRect& r)
{
    if (pic.isNull() || r.width() <= 0 || r.height() <= 0)
        return;
    const QImage img = pic.image();
    if (!img.isNull())
        p.drawImage(r, img);
}

// In print view, a ruled top or bottom edge is left out when the cell merges vertically and its
// neighbour has the same non-blank text, so a run of equal values reads as one cell. Blank text
// never counts as equal. The text is hidden when PrintText is 0, or when it repeats the cell above
// inside such a run.
void drawCell(QPainter& p, const TPRClass& doc, const TReportCell& c, const PaintOptions& opt)
{
    const PRRect r = clamped(c.CellRect);
    if (r.right < r.left || r.bottom < r.top)
        return;
    const bool design = opt.designView;
    const bool lines = doc.PrintLines == 1;
    const TReportCell* above = doc.cellAbove(&c);
    const TReportCell* below = doc.cellBelow(&c);
    const bool blank = isBlank(c.Text);

    bool topDrawn = false, bottomDrawn = false;
    if (!design) {
        topDrawn =
            c.TopLine && lines && (c.MergeEqualVertically == 0 || !above || above->Text != c.Text || blank);
        bottomDrawn = c.BottomLine && lines &&
                      (c.MergeEqualVertically == 0 || !below || below->Text != c.Text || blank);
    }

    // 1. Fill, over (Left, Top + 1, Right + 1, Bottom).
    if (c.BackColor != kColorWhite)
        p.fillRect(gdiRect(r.left, qint64(r.top) + 1, qint64(r.right) + 1, r.bottom), colorRef(c.BackColor));

    // 2. Text.
    bool showText = !c.Text.isEmpty();
    if (showText && !design) {
        if (c.PrintText == 0)
            showText = false;
        else if (c.MergeEqualVertically == 1 && !topDrawn && above && above->Text == c.Text)
            showText = false;
    }
    if (showText) {
        const PRRect tr = clamped(c.TextRect);
        int left = cl(qint64(r.left) + c.TextMargin);
        int right = cl(qint64(r.right) - c.TextMargin);
        // When the two text margins take up the whole cell width, the stored text rectangle's
        // sides are used instead.
        if (2 * qint64(c.TextMargin) >= c.Width) {
            left = tr.left;
            right = tr.right;
        }
        const QRect clip = gdiRect(r.left, r.top, r.right, r.bottom);
        usePen(p, design && c.PrintText == 0 ? kGuide : colorRef(c.TextColor), 1, Qt::SolidLine);
        drawText(p, c.Font, displayText(c.Text), left, right, textTop(tr, c.VertAlign, emHeight(c.Font)),
                 c.HorzAlign, 0, &clip);
    }

    // 3. Edges.
    const bool firstCell = c.IndexInLine == 0;
    const bool firstLine = c.OwnerLine && c.OwnerLine->Index == 0;
    // In design view an unruled right or bottom edge always gets a dotted guide, an unruled left
    // edge only on a line's first cell, and an unruled top edge only on the first line.
    if (design) {
        auto edge = [&](bool ruled, bool guide, int x1, int y1, int x2, int y2, qint32 w) {
            if (ruled)
                stroke(p, x1, y1, x2, y2, Qt::black, w, Qt::SolidLine);
            else if (guide)
                stroke(p, x1, y1, x2, y2, kGuide, 1, Qt::DotLine);
        };
        edge(c.RightLine, true, r.right, r.top, r.right, r.bottom, c.RightLineWidth);
        edge(c.BottomLine, true, r.left, r.bottom, r.right, r.bottom, c.BottomLineWidth);
        edge(c.LeftLine, firstCell, r.left, r.top, r.left, r.bottom, c.LeftLineWidth);
        edge(c.TopLine, firstLine, r.left, r.top, r.right, r.top, c.TopLineWidth);
    } else {
        if (c.LeftLine && lines)
            stroke(p, r.left, r.top, r.left, r.bottom, Qt::black, c.LeftLineWidth, Qt::SolidLine);
        if (c.RightLine && lines)
            stroke(p, r.right, r.top, r.right, r.bottom, Qt::black, c.RightLineWidth, Qt::SolidLine);
        if (topDrawn)
            stroke(p, r.left, r.top, r.right, r.top, Qt::black, c.TopLineWidth, Qt::SolidLine);
        if (bottomDrawn)
            stroke(p, r.left, r.bottom, r.right, r.bottom, Qt::black, c.BottomLineWidth, Qt::SolidLine);
    }

    // 4. Diagonals.
    if (lines && c.Diagonals != 0) {
        const int midY = int(std::floor((double(r.top) + r.bottom) / 2.0 + 0.5));
        const int midX = int(std::floor((double(r.left) + r.right) / 2.0 + 0.5));
        const QPoint tl(r.left + 1, r.top + 1), trp(r.right - 1, r.top + 1);
        const QPen diagonalPen(Qt::black, 1);
        auto diag = [&](int bit, QPoint from, QPoint to) {
            if (c.Diagonals & bit) {
                // This default-cap pen does not pass usePen's check, so the next ruled edge or
                // text sets its own pen again.
                p.setPen(diagonalPen);
                p.drawLine(from, to);
            }
        };
        diag(0x001, tl, QPoint(r.right - 1, r.bottom - 1));
        diag(0x002, tl, QPoint(r.right - 1, midY));
        diag(0x004, tl, QPoint(midX, r.bottom - 1));
        diag(0x100, trp, QPoint(r.left + 1, r.bottom - 1));
        diag(0x200, trp, QPoint(r.left + 1, midY));
        diag(0x400, trp, QPoint(midX, r.bottom - 1));
    }
}

// The back colour is filled after the picture, so a non-white back colour covers it. In design
// view, text containing '[' is blue, non-printing text is grey and character spacing is ignored.
// Ruled edges are drawn in design view or when PrintLines is 1, and unruled ones only as design
// guides, dash-dot for the current move cell. Every edge except the top uses LineWidth.
void drawMoveCell(QPainter& p, const TPRClass& doc, const TPRMoveCell& m, const PaintOptions& opt)
{
    const bool design = opt.moveCellsDesignView;
    const PRRect r = clamped(m.Rect);
    const PRRect tr = clamped(m.TextRect);
    if (m.HasPicture == 1)
        drawPicture(p, m.Picture, gdiRect(r.left, r.top, r.right, r.bottom));
    if (m.BackColor != kColorWhite)
        p.fillRect(gdiRect(r.left, r.top, r.right, r.bottom), colorRef(m.BackColor));
    if (!m.Text.isEmpty() && (design || m.PrintText != 0)) {
        QColor color = colorRef(m.TextColor);
        if (design && m.Text.contains(QLatin1Char('[')))
            color = QColor(0, 0, 255);
        else if (design && m.PrintText == 0)
            color = kGuide;
        const QRect clip = gdiRect(r.left, r.top, r.right, r.bottom);
        usePen(p, color, 1, Qt::SolidLine);
        drawText(p, m.Font, displayText(m.Text), tr.left, tr.right,
                 textTop(tr, m.VertAlign, emHeight(m.Font)), m.HorzAlign, design ? 0 : m.CharSpacing, &clip);
    }
    const bool lines = doc.PrintLines == 1;
    const Qt::PenStyle guide = doc.CurrentMoveCell == &m ? Qt::DashDotLine : Qt::DotLine;
    auto edge = [&](bool ruled, int x1, int y1, int x2, int y2, qint32 w) {
        if (ruled && (design || lines))
            stroke(p, x1, y1, x2, y2, Qt::black, w, Qt::SolidLine);
        else if (!ruled && design)
            stroke(p, x1, y1, x2, y2, kGuide, 1, guide);
    };
    edge(m.LeftLine, r.left, r.top, r.left, r.bottom, m.LineWidth);
    edge(m.TopLine, r.left, r.top, r.right, r.top, m.TopLineWidth);
    edge(m.RightLine, r.right, r.top, r.right, r.bottom, m.LineWidth);
    edge(m.BottomLine, r.left, r.bottom, r.right, r.bottom, m.LineWidth);
}

// Draws a frame at the page edge and a second one 3 pixels inside it, then 15-pixel grey marks at
// the four margin corners. The background picture comes last and is drawn over the frames and
// marks.
void drawDecorations(QPainter& p, const TPRClass& doc)
{
    const int w = cl(doc.PageWidth), h = cl(doc.PageHeight);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, w - 1, h - 1));
    p.drawRect(QRect(3, 3, w - 7, h - 7));
    const int l = cl(doc.MarginLeftPx), t = cl(doc.MarginTopPx), r = cl(qint64(w) - doc.MarginRightPx),
              b = cl(qint64(h) - doc.MarginBottomPx);
    p.setPen(QPen(kMarks, 1));
    // Each mark points away from the printable area.
    p.drawLine(l, t, l, t - 15);
    p.drawLine(l, t, l - 15, t);
    p.drawLine(r, t, r, t - 15);
    p.drawLine(r, t, r + 15, t);
    p.drawLine(l, b, l, b + 15);
    p.drawLine(l, b, l - 15, b);
    p.drawLine(r, b, r, b + 15);
    p.drawLine(r, b, r + 15, b);
    if (doc.ShowBackground == 1)
        drawPicture(p, doc.Background, QRect(0, 0, w, h));
}

} // namespace

// Only the exact texts "False" and "True" become a hollow or filled circle; any other text is
// returned unchanged.
QString displayText(const QString& text)
{
    if (text == QLatin1String("False"))
        return QStringLiteral("○");
    if (text == QLatin1String("True"))
        return QStringLiteral("●");
    return text;
}

// On screen, the grid and the move cells take the design look when PrintMode is 0, and the page
// decorations are always shown.
PaintOptions screenOptions(const TPRClass& doc)
{
    PaintOptions o;
    o.designView = doc.PrintMode == 0;
    o.moveCellsDesignView = o.designView;
    o.screenDecorations = true;
    return o;
}

// For printing, the grid cells always take the print look, the move cells take the design look
// when PrintMode is 0, and there are no decorations.
PaintOptions printOptions(const TPRClass& doc)
{
    PaintOptions o;
    o.designView = false;
    o.moveCellsDesignView = doc.PrintMode == 0;
    o.screenDecorations = false;
    return o;
}

// With no area given, the whole page is drawn. The loop stops at the first line whose Top lies
// below the area, and within a line at the first cell that starts right of or below it. Lines and
// cells must therefore be in increasing position, or later ones are skipped.
void paintContent(QPainter& p, const TPRClass& doc, const PaintOptions& opt)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (opt.screenDecorations)
        drawDecorations(p, doc);
    const QRect area =
        opt.area.isEmpty() ? QRect(0, 0, std::max(doc.PageWidth, 1), std::max(doc.PageHeight, 1)) : opt.area;
    for (const auto& l : doc.Lines) {
        if (l->Top > area.bottom())
            break;
        for (const auto& cp : l->Cells) {
            const TReportCell& c = *cp;
            const PRRect r = clamped(c.CellRect);
            if (r.left > area.right() || r.top > area.bottom())
                break;
            if (r.right < area.left() || r.bottom < area.top())
                continue;
            // A cell's picture is drawn 3 pixels inside its rectangle, for slave cells too, but
            // only non-slave cells get a fill, text and edges.
            if (c.HasPicture == 1)
                drawPicture(p, c.Picture,
                            gdiRect(qint64(r.left) + 3, qint64(r.top) + 3, qint64(r.right) - 3,
                                    qint64(r.bottom) - 3));
            if (!c.isSlave())
                drawCell(p, doc, c, opt);
        }
    }
    for (const auto& m : doc.MoveCells)
        drawMoveCell(p, doc, *m, opt);
    // Difference blending with white inverts the colours under each selected cell. Without blend
    // support, as on some print engines, no selection is shown.
    if (opt.designView && !doc.Selection.isEmpty() && p.paintEngine()->hasFeature(QPaintEngine::BlendModes)) {
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        for (const TReportCell* c : doc.Selection)
            p.fillRect(gdiRect(c->CellRect.left, c->CellRect.top, c->CellRect.right, c->CellRect.bottom),
                       Qt::white);
        p.restore();
    }
}

// Scales each axis on its own: an 800-pixel-wide page in a 400-wide target is drawn at 0.5. A page
// without size or an empty target draws nothing, and save and restore leave the caller's transform
// unchanged.
void paintPage(QPainter& p, const TPRClass& doc, const QRectF& target, const PaintOptions& opt)
{
    if (doc.PageWidth <= 0 || doc.PageHeight <= 0 || target.isEmpty())
        return;
    p.save();
    p.translate(target.topLeft());
    p.scale(target.width() / doc.PageWidth, target.height() / doc.PageHeight);
    paintContent(p, doc, opt);
    p.restore();
}

// A size of zero or less, or more than 400 million pixels, returns a null image instead of
// allocating it.
QImage renderImage(const TPRClass& doc, int width, int height, const PaintOptions& opt)
{
    if (width <= 0 || height <= 0 || qint64(width) * height > 400LL * 1000 * 1000)
        return {};
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, doc, QRectF(0, 0, width, height), opt);
    p.end();
    return img;
}

} // namespace sp::report
