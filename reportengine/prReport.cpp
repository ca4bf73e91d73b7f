/*
 * Implements the template model declared in prReport.h: unit conversion, GBK face names, lazily
 * decoded pictures, floating-cell rectangles, the process-wide page state, deep copy and move of a
 * template, layout and the minimal building operations. Geometry from files is summed in 64 bits
 * and squeezed back through sat32, so extreme values saturate instead of wrapping. RecalcLayout is
 * the point every structural change ends in: it assigns cell indices, positions and line tops, and
 * only then the rectangles that cellAbove, cellBelow and drawing rely on.
 */
#include "reportengine/prReport.h"

#include "platform/GbkCodec.h"
#include "reportengine/prFonts.h"

#include <QBuffer>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <limits>

namespace sp::report {

namespace {

// Geometry from a file can be anything; sums are made wide and saturated so
// a hostile value never overflows.
qint32 sat32(qint64 v)
{
    // Out-of-range values stick at the qint32 limits; for example Left 2147483600 plus Width 100
    // gives 2147483647 rather than a negative number.
    return qint32(
        std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

QString formatNotRecognised()
{
    return QStringLiteral("报表格式不能识别");
}

qint32 mmToPixels(qint32 mm)
{
    // Worked example: 10 mm gives 10 * 96 / 25.4 = 37.80, plus 0.5 is 38.30, truncated to 38
    // pixels, the default margin.
    return sat32(qint64(double(mm) * kLogPixels / 25.4 + 0.5));
}

// ---------------------------------------------------------------- LogFont

LogFont LogFont::defaultFont()
{
    LogFont lf;
    // 96 * 120 / 720 = 16, plus 0.5 truncates to 16, so the height is -16: a negative LOGFONT
    // height asks for a character height of 16 pixels, which is 12 pt at 96 per inch.
    lf.lfHeight = -qint32(kLogPixels * 120 / 720.0 + 0.5);
    lf.lfCharSet = 1;
    lf.setFaceName(QStringLiteral("宋体"));
    return lf;
}

QString LogFont::faceName() const
{
    // With no NUL in the 32 bytes the whole array is taken as the name.
    const auto end = std::find(lfFaceName.begin(), lfFaceName.end(), '\0');
    return fromGbk(QByteArray(lfFaceName.data(), qsizetype(end - lfFaceName.begin())));
}

void LogFont::setFaceName(const QString& face)
{
    // Zeroing first means any bytes an old file kept after the terminator are dropped once a name
    // is set.
    lfFaceName.fill('\0');
    QByteArray bytes = toGbk(face);
    // Keep room for the terminator and never cut a double-byte character.
    qsizetype n = std::min<qsizetype>(bytes.size(), 31);
    // Only when the name is cut: walk whole characters (a byte of 0x81 or more starts a two-byte
    // pair) and, if the last pair would straddle byte 31, stop before its lead byte. Example: a
    // lead byte at 30 moves i to 32, so n becomes 30.
    if (n < bytes.size()) {
        qsizetype i = 0;
        while (i < n)
            i += (quint8(bytes[i]) >= 0x81 && i + 1 < bytes.size()) ? 2 : 1;
        if (i > n)
            n -= 1;
    }
    std::memcpy(lfFaceName.data(), bytes.constData(), size_t(n));
}

// ---------------------------------------------------------------- pictures

ReportPicture ReportPicture::fromImage(const QImage& image)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // The image is converted to 32-bit RGB before being written as a BMP.
    image.convertToFormat(QImage::Format_RGB32).save(&buf, "BMP");
    return ReportPicture(bytes);
}

QImage ReportPicture::image() const
{
    // Decoding happens at most once; the flag is set even for empty bytes or a failed decode,
    // which then keep returning a null image.
    if (!m_decoded) {
        m_decoded = true;
        if (!m_bmp.isEmpty())
            m_image = QImage::fromData(m_bmp, "BMP");
    }
    return m_image;
}

// ---------------------------------------------------------------- floating cells

void TPRMoveCell::updateRects()
{
    // The text rectangle is inset 2 pixels on the left and top, 1 on the right and not at all at
    // the bottom.
    Rect = {Left, Top, sat32(qint64(Left) + Width), sat32(qint64(Top) + Height)};
    TextRect = {sat32(qint64(Left) + 2), sat32(qint64(Top) + 2), sat32(qint64(Left) + Width - 1),
                sat32(qint64(Top) + Height)};
}

void TPRMoveCell::setGeometry(qint32 left, qint32 top, qint32 width, qint32 height)
{
    Left = left;
    Top = top;
    Width = width;
    Height = height;
    updateRects();
}

// ---------------------------------------------------------------- process state

ProcessPageState& processPageState()
{
    // A function-local static, created on first use and shared by every template in the process.
    static ProcessPageState state;
    return state;
}

// ---------------------------------------------------------------- TPRClass

TPRClass::TPRClass()
    : MarginLeftPx(mmToPixels(10)), MarginRightPx(mmToPixels(10)), MarginTopPx(mmToPixels(10)),
      MarginBottomPx(mmToPixels(10))
{
}

TPRClass::~TPRClass() = default;

// Members start default-initialised and the move assignment below fills them in.
TPRClass::TPRClass(TPRClass&& o) noexcept
{
    *this = std::move(o);
}

TPRClass& TPRClass::operator=(TPRClass&& o) noexcept
{
    if (this == &o)
        return *this;
    // Member-wise move, then the lines learn their new owner.
    Selection = std::move(o.Selection);
    // The cells keep their addresses because lines and cells move as unique_ptrs, so Selection,
    // CurrentMoveCell, OwnerLine and merge pointers stay valid; only the lines' back pointer to
    // the template has to change.
    CurrentMoveCell = o.CurrentMoveCell;
    Lines = std::move(o.Lines);
    MoveCells = std::move(o.MoveCells);
    o.CurrentMoveCell = nullptr;
    o.Selection.clear();
    o.Lines.clear();
    o.MoveCells.clear();
    copyHeader(o);
    for (auto& l : Lines)
        l->Owner = this;
    return *this;
}

TPRClass::TPRClass(const TPRClass& other)
{
    copyFrom(other);
}

TPRClass& TPRClass::operator=(const TPRClass& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

void TPRClass::copyHeader(const TPRClass& o)
{
    PrintMode = o.PrintMode;
    CReportEdit = o.CReportEdit;
    Zoom = o.Zoom;
    PageWidth = o.PageWidth;
    PageHeight = o.PageHeight;
    MarginLeftPx = o.MarginLeftPx;
    MarginRightPx = o.MarginRightPx;
    MarginTopPx = o.MarginTopPx;
    MarginBottomPx = o.MarginBottomPx;
    AddSpace = o.AddSpace;
    Version = o.Version;
    ReservedFlag = o.ReservedFlag;
    PrintLines = o.PrintLines;
    GroupField = o.GroupField;
    PagedField = o.PagedField;
    GroupPageBreak = o.GroupPageBreak;
    MarginLeftMm = o.MarginLeftMm;
    MarginRightMm = o.MarginRightMm;
    MarginTopMm = o.MarginTopMm;
    MarginBottomMm = o.MarginBottomMm;
    FirstFooterLine = o.FirstFooterLine;
    ReservedByte2 = o.ReservedByte2;
    DataLine = o.DataLine;
    ReservedInt = o.ReservedInt;
    ShowBackground = o.ShowBackground;
    Background = o.Background;
    PrinterName = o.PrinterName;
    StoredPaper = o.StoredPaper;
}

void TPRClass::copyFrom(const TPRClass& o)
{
    // Selection and CurrentMoveCell would point into the other template, so the copy starts
    // without them.
    Selection.clear();
    CurrentMoveCell = nullptr;
    copyHeader(o);
    // Cells first, by value; merge references are then remapped through the
    // positions, which are the same in both grids.
    QHash<const TReportCell*, TReportCell*> map;
    std::vector<std::unique_ptr<TReportLine>> lines;
    lines.reserve(o.Lines.size());
    for (const auto& ol : o.Lines) {
        auto l = std::make_unique<TReportLine>();
        l->Owner = this;
        l->Index = ol->Index;
        l->MinHeight = ol->MinHeight;
        l->ManualHeight = ol->ManualHeight;
        l->Top = ol->Top;
        l->Rect = ol->Rect;
        l->Cells.reserve(ol->Cells.size());
        for (const auto& oc : ol->Cells) {
            // The copied cell still points at the source's owner and slaves; only cells in a
            // merged block are recorded so those pointers can be swapped for their copies below.
            auto c = std::make_unique<TReportCell>(*oc);
            c->OwnerLine = l.get();
            if (oc->OwnerCell || !oc->SlaveCells.isEmpty())
                map.insert(oc.get(), c.get());
            l->Cells.push_back(std::move(c));
        }
        lines.push_back(std::move(l));
    }
    // A merge pointer with no copy in the map becomes null, and null slaves are dropped, so no
    // copied cell can point into the source template.
    for (auto& l : lines) {
        for (auto& c : l->Cells) {
            if (c->OwnerCell)
                c->OwnerCell = map.value(c->OwnerCell, nullptr);
            for (auto& s : c->SlaveCells)
                s = map.value(s, nullptr);
            c->SlaveCells.removeAll(nullptr);
        }
    }
    // The new lines are built completely before the old ones are released.
    Lines = std::move(lines);
    MoveCells.clear();
    MoveCells.reserve(o.MoveCells.size());
    for (const auto& m : o.MoveCells)
        MoveCells.push_back(std::make_unique<TPRMoveCell>(*m));
}

TReportCell* TPRClass::cell(int l, int c) const
{
    const TReportLine* ln = line(l);
    return ln ? ln->cell(c) : nullptr;
}

TReportCell* TPRClass::cellAbove(const TReportCell* c) const
{
    if (!c || !c->OwnerLine)
        return nullptr;
    // Relies on IndexInLine and Index set by RecalcLayout; on the first line this asks for line -1
    // and yields null.
    return cell(c->OwnerLine->Index - 1, c->IndexInLine);
}

TReportCell* TPRClass::cellBelow(const TReportCell* c) const
{
    if (!c || !c->OwnerLine)
        return nullptr;
    return cell(c->OwnerLine->Index + 1, c->IndexInLine);
}

void TPRClass::UpdateCellRects(TReportCell* c) const
{
    // The cell must belong to a line; the block's rectangle runs down over every slave's line.
    // Example: an owner in an 18-pixel line with two slaves in 20-pixel lines gets a bottom of top
    // + 58.
    const TReportLine* l = c->OwnerLine;
    const qint64 top = l->Top;
    qint64 bottom = top + l->height();
    for (const TReportCell* s : c->SlaveCells)
        if (s->OwnerLine)
            bottom += s->OwnerLine->height();
    c->CellRect = {c->Left, sat32(top), sat32(qint64(c->Left) + c->Width), sat32(bottom)};
    // Only an unmerged cell with VertAlign 1 has its text area raised 2 pixels off the bottom
    // edge.
    const qint64 textBottom = (c->isSingle() && c->VertAlign == 1) ? bottom - 2 : bottom;
    c->TextRect = {sat32(qint64(c->Left) + 2), sat32(top + 2), sat32(qint64(c->CellRect.right) - 1),
                   sat32(textBottom)};
}

void TPRClass::RecalcLayout()
{
    for (auto& l : Lines) {
        qint64 left = MarginLeftPx;
        qint32 idx = 0;
        for (auto& c : l->Cells) {
            // A line's MinHeight is only ever raised here, to its tallest cell's MinHeight, never
            // lowered.
            l->MinHeight = std::max(l->MinHeight, c->MinHeight);
            c->IndexInLine = idx++;
            c->Left = sat32(left);
            left += c->Width;
        }
    }
    // Tops accumulate from the top margin; example: margin 38 and lines of 18 and 20 give tops 38,
    // 56 and 76.
    qint64 top = MarginTopPx;
    for (size_t i = 0; i < Lines.size(); ++i) {
        TReportLine* l = Lines[i].get();
        l->Index = qint32(i);
        l->Top = sat32(top);
        top += l->height();
    }
    // A separate pass, because an owner's rectangle needs the heights of the lines below it, which
    // are only known after the tops are set.
    for (auto& l : Lines) {
        qint64 width = 0;
        for (auto& c : l->Cells) {
            UpdateCellRects(c.get());
            width += c->Width;
        }
        const qint32 left = l->Cells.empty() ? MarginLeftPx : l->Cells.front()->Left;
        l->Rect = {left, l->Top, sat32(left + width), sat32(qint64(l->Top) + l->height())};
    }
}

void TPRClass::RecalcInformationalHeights(TReportCell* c) const
{
    if (c->isSlave())
        return;
    // Slaves are skipped; noRoom means the two text margins leave no width for text, and the
    // measuring width is then clamped to 1..100000.
    const qint64 lines = qint64(c->TopLineWidth) + c->BottomLineWidth;
    const bool noRoom = 2 * qint64(c->TextMargin) >= c->Width;
    auto measured = [&](int floor) -> qint64 {
        const int w = int(std::clamp<qint64>(qint64(c->Width) - 2 * qint64(c->TextMargin), 1, 100000));
        return std::max<qint64>(measureTextHeight(c->Font, c->Text, w), floor) + lines + 2;
    };
    // An owner's RequiredHeight stays the bare 18 plus edges while its measured text goes to
    // MergedTextHeight; a single cell measures with a floor of 16. Example: edges 1 + 1 and text
    // of 14 give max(14, 16) + 2 + 2 = 20.
    if (c->isOwner()) {
        c->MergedTextHeight = noRoom ? sat32(lines + 18) : sat32(measured(10));
        c->RequiredHeight = sat32(lines + 18);
    } else {
        c->RequiredHeight = noRoom ? sat32(lines + 18) : sat32(measured(16));
    }
}

void TPRClass::RecalcAllInformationalHeights()
{
    for (auto& l : Lines)
        for (auto& c : l->Cells)
            RecalcInformationalHeights(c.get());
}

void TPRClass::SetZoom(qint32 percent)
{
    Zoom = std::clamp(percent, kMinZoom, kMaxZoom);
    // The process remembers the zoom too, for templates made later.
    processPageState().zoom = Zoom;
}

qint32 TPRClass::zoomedWidth() const
{
    // Example: PageWidth 794 at Zoom 150 gives 1191.
    return sat32(qint64(double(PageWidth) * Zoom / 100.0 + 0.5));
}

qint32 TPRClass::zoomedHeight() const
{
    return sat32(qint64(double(PageHeight) * Zoom / 100.0 + 0.5));
}

void TPRClass::SetMargins(qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    // Unchanged margins skip the relayout; otherwise pixel margins are recomputed from millimetres
    // and the grid is laid out again.
    if (left == MarginLeftMm && top == MarginTopMm && right == MarginRightMm && bottom == MarginBottomMm)
        return;
    MarginLeftMm = left;
    MarginTopMm = top;
    MarginRightMm = right;
    MarginBottomMm = bottom;
    MarginLeftPx = mmToPixels(left);
    MarginTopPx = mmToPixels(top);
    MarginRightPx = mmToPixels(right);
    MarginBottomPx = mmToPixels(bottom);
    RecalcLayout();
}

void TPRClass::SetPageSize(qint32 width, qint32 height)
{
    // Neither relayouts nor touches the process-wide page size.
    PageWidth = width;
    PageHeight = height;
}

void TPRClass::ClearGrid()
{
    // Floating cells and CurrentMoveCell are left alone.
    Selection.clear();
    Lines.clear();
}

bool TPRClass::NewTable(int columns, int rows)
{
    // Only an empty grid can get a new table.
    if (!Lines.empty() || columns <= 0 || rows <= 0)
        return false;
    const qint32 available = zoomedWidth() - MarginLeftPx - MarginRightPx;
    // Example: zoomed width 794 less margins of 38 each is 718; four columns give 179.5 + 0.5,
    // truncated to 180; a width under 10 is raised to 10.
    const qint32 w = std::max<qint32>(10, qint32(double(available) / columns + 0.5));
    for (int r = 0; r < rows; ++r)
        AppendLine(columns, w);
    return true;
}

TReportLine* TPRClass::AppendLine(int cells, qint32 cellWidth)
{
    auto l = std::make_unique<TReportLine>();
    l->Owner = this;
    for (int i = 0; i < cells; ++i) {
        auto c = std::make_unique<TReportCell>();
        c->OwnerLine = l.get();
        // No cell is narrower than 10 pixels.
        c->Width = std::max<qint32>(10, cellWidth);
        l->Cells.push_back(std::move(c));
    }
    Lines.push_back(std::move(l));
    RecalcLayout();
    return Lines.back().get();
}

void TPRClass::SetCellText(int l, int c, const QString& text)
{
    if (TReportCell* x = cell(l, c))
        x->Text = text;
}

void TPRClass::SetLineHeight(int l, qint32 height)
{
    if (TReportLine* x = line(l)) {
        x->ManualHeight = height;
        RecalcLayout();
    }
}

bool TPRClass::MergeVertically(int first, int last, int cellIndex)
{
    TReportCell* owner = cell(first, cellIndex);
    if (!owner || owner->isSlave() || last <= first)
        return false;
    // Every target line is checked before any pointer is changed, so a failed merge leaves the
    // grid as it was.
    for (int l = first + 1; l <= last; ++l)
        if (!cell(l, cellIndex))
            return false;
    for (int l = first + 1; l <= last; ++l) {
        TReportCell* s = cell(l, cellIndex);
        // Skipping cells that already belong to this owner keeps SlaveCells free of duplicates
        // when a merge is repeated.
        if (s->OwnerCell == owner)
            continue;
        s->OwnerCell = owner;
        owner->SlaveCells.append(s);
    }
    RecalcLayout();
    return true;
}

TPRMoveCell* TPRClass::AddMoveCell(qint32 left, qint32 top, qint32 width, qint32 height)
{
    auto m = std::make_unique<TPRMoveCell>();
    // The defaults rule all four edges; a cell added here starts with none.
    m->LeftLine = m->TopLine = m->RightLine = m->BottomLine = 0;
    m->setGeometry(left, top, width, height);
    MoveCells.push_back(std::move(m));
    return MoveCells.back().get();
}

} // namespace sp::report
