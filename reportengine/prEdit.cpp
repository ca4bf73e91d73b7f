// Editing a template: selection, lines, cells, merged blocks, boundary drags
// and floating cells. The designer calls these from its commands and mouse
// handling; windows that build a default template call them in code.
#include "reportengine/prReport.h"

#include <algorithm>
#include <limits>
#include <map>

namespace sp::report {

namespace {

// The narrowest a cell may get: SetCellWidth raises smaller widths to it, and a column boundary
// drag keeps this much room on both sides of the moved edge.
constexpr qint32 kMinCellWidth = 10;

// A copy carries geometry and formatting; what the user typed or loaded into
// the source (text, format, picture) stays with the source.
std::unique_ptr<TReportCell> copyCell(const TReportCell& src, TReportLine* line)
{
    // Copy-constructed from the source, so width, borders, font, colours and alignment carry over;
    // the following lines then strip the content and the merge links.
    auto c = std::make_unique<TReportCell>(src);
    c->Text.clear();
    c->DisplayFormat.clear();
    c->Picture = ReportPicture();
    c->HasPicture = 0;
    // Without this the copy would claim the source's owner or slaves while neither side lists it;
    // callers link it into a block themselves when it should belong to one.
    c->OwnerCell = nullptr;
    c->SlaveCells.clear();
    // The copy may go into a different line than its source, as in copyLine and SplitCell, so its
    // line is set explicitly.
    c->OwnerLine = line;
    return c;
}

// Linear search by pointer; -1 means c is not among the line's cells.
int positionIn(const TReportLine* line, const TReportCell* c)
{
    for (int i = 0; i < line->cellCount(); ++i)
        if (line->Cells[size_t(i)].get() == c)
            return i;
    return -1;
}

// Null when c is not found in its own line; otherwise whatever the line's cell() returns for the
// next index, which callers test for null.
TReportCell* rightNeighbour(const TReportCell* c)
{
    const int i = positionIn(c->OwnerLine, c);
    return i < 0 ? nullptr : c->OwnerLine->cell(i + 1);
}

} // namespace

void TPRMoveCell::setBorders(bool left, qint32 leftWidth, bool top, qint32 topWidth, bool right,
                             qint32 rightWidth, bool bottom, qint32 bottomWidth)
{
    LeftLine = left;
    LineWidth = leftWidth;
    TopLine = top;
    TopLineWidth = topWidth;
    RightLine = right;
    RightLineWidth = rightWidth;
    BottomLine = bottom;
    BottomLineWidth = bottomWidth;
}

// ---------------------------------------------------------------- selection

void TPRClass::SelectCell(int l, int c)
{
    // Duplicates are skipped, so each cell appears once in Selection however often it is selected;
    // a position cell() does not resolve adds nothing.
    TReportCell* x = cell(l, c);
    if (x && !Selection.contains(x))
        Selection.append(x);
}

void TPRClass::SelectRange(int line1, int cell1, int cell2, int line2)
{
    for (int l = std::min(line1, line2); l <= std::max(line1, line2); ++l)
        for (int c = std::min(cell1, cell2); c <= std::max(cell1, cell2); ++c)
            SelectCell(l, c);
}

void TPRClass::ClearSelection()
{
    Selection.clear();
}

// ---------------------------------------------------------------- lines

std::unique_ptr<TReportLine> TPRClass::copyLine(const TReportLine& src, bool below)
{
    auto l = std::make_unique<TReportLine>();
    l->Owner = this;
    l->MinHeight = src.MinHeight;
    l->ManualHeight = src.ManualHeight;
    for (const auto& sc : src.Cells) {
        auto c = copyCell(*sc, l.get());
        // The copy lies inside or right under the block of its source, so it
        // becomes part of it; above an owner it would start a second block.
        if (sc->isSlave() || (below && sc->isOwner())) {
            // Example: with below set, a source cell that owns a block turns its copy into a slave
            // of that owner, so the block grows by the new line; a source slave's copy always
            // joins the same owner.
            TReportCell* owner = sc->isSlave() ? sc->OwnerCell : sc.get();
            c->OwnerCell = owner;
            owner->SlaveCells.append(c.get());
        }
        l->Cells.push_back(std::move(c));
    }
    return l;
}

void TPRClass::insertLine(int at, std::unique_ptr<TReportLine> line)
{
    // An index outside the line list puts the line first or last instead of failing.
    at = std::clamp(at, 0, lineCount());
    Lines.insert(Lines.begin() + at, std::move(line));
    RecalcLayout();
}

// -1 when l is not one of the template's lines.
static int lineIndexOf(const std::vector<std::unique_ptr<TReportLine>>& lines, const TReportLine* l)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].get() == l)
            return int(i);
    return -1;
}

bool TPRClass::AddLine()
{
    // Refused with no lines or with more than one cell selected; the last line is copied with
    // below set, so blocks reaching down to it extend into the new line.
    if (Selection.size() > 1 || Lines.empty())
        return false;
    insertLine(lineCount(), copyLine(*Lines.back(), true));
    return true;
}

bool TPRClass::InsertLineAbove()
{
    const TReportCell* sel = selectedCell();
    if (!sel)
        return false;
    const int at = lineIndexOf(Lines, sel->OwnerLine);
    if (at < 0)
        return false;
    // The copy goes in at the selected line's index, above it; owners of the source line do not
    // adopt its cells, only slaves do.
    insertLine(at, copyLine(*sel->OwnerLine, false));
    return true;
}

bool TPRClass::InsertLineBelow()
{
    const TReportCell* sel = selectedCell();
    if (!sel)
        return false;
    const int at = lineIndexOf(Lines, sel->OwnerLine);
    if (at < 0)
        return false;
    auto copy = copyLine(*sel->OwnerLine, true);
    // The copy is fixed at the height the source line has now, not at the source's ManualHeight
    // setting.
    copy->ManualHeight = sel->OwnerLine->height();
    insertLine(at + 1, std::move(copy));
    return true;
}

// Detaches c from both directions: from the block it is a slave of, and from any block it owns,
// whose slaves become free cells. Only slaves still pointing at c are reset.
void TPRClass::releaseMerge(TReportCell* c)
{
    if (c->OwnerCell) {
        c->OwnerCell->SlaveCells.removeAll(c);
        c->OwnerCell = nullptr;
    }
    for (TReportCell* s : c->SlaveCells)
        if (s->OwnerCell == c)
            s->OwnerCell = nullptr;
    c->SlaveCells.clear();
}

bool TPRClass::DeleteLines()
{
    // Each line holding a selected cell is deleted once, however many of its cells are selected.
    QList<TReportLine*> doomed;
    for (TReportCell* c : Selection)
        if (c->OwnerLine && !doomed.contains(c->OwnerLine))
            doomed.append(c->OwnerLine);
    if (doomed.isEmpty())
        return false;
    // Merge links are cut before the lines are destroyed, so no surviving cell keeps an owner or
    // slave pointer into a deleted line.
    for (TReportLine* l : doomed)
        for (auto& c : l->Cells)
            releaseMerge(c.get());
    // Selected cells are all in doomed lines, so the list would otherwise hold destroyed cells.
    Selection.clear();
    std::erase_if(Lines, [&](const std::unique_ptr<TReportLine>& l) { return doomed.contains(l.get()); });
    RecalcLayout();
    return true;
}

// ---------------------------------------------------------------- cells

void TPRClass::removeCell(TReportCell* c)
{
    releaseMerge(c);
    Selection.removeAll(c);
    TReportLine* l = c->OwnerLine;
    const int i = positionIn(l, c);
    if (i >= 0)
        l->Cells.erase(l->Cells.begin() + i);
}

bool TPRClass::AddCell()
{
    // Appends a copy of the line's last cell, not of the selected one, at the end of the selected
    // cell's line.
    if (Selection.size() != 1)
        return false;
    TReportLine* l = Selection.first()->OwnerLine;
    l->Cells.push_back(copyCell(*l->Cells.back(), l));
    RecalcLayout();
    return true;
}

bool TPRClass::InsertCell()
{
    if (Selection.size() != 1)
        return false;
    TReportCell* sel = Selection.first();
    TReportLine* l = sel->OwnerLine;
    const int i = positionIn(l, sel);
    if (i < 0)
        return false;
    // The copy takes the selected cell's index, pushing the selected cell one place right.
    l->Cells.insert(l->Cells.begin() + i, copyCell(*sel, l));
    RecalcLayout();
    return true;
}

bool TPRClass::DeleteCells()
{
    if (Selection.isEmpty())
        return false;
    // Deleting a block's owner takes its slaves with it, so no slave is left without an owner.
    QList<TReportCell*> doomed = Selection;
    for (TReportCell* c : Selection)
        for (TReportCell* s : c->SlaveCells)
            if (!doomed.contains(s))
                doomed.append(s);
    for (TReportCell* c : doomed)
        removeCell(c);
    Selection.clear();
    // Lines left without any cells are removed.
    std::erase_if(Lines, [](const std::unique_ptr<TReportLine>& l) { return l->Cells.empty(); });
    RecalcLayout();
    return true;
}

bool TPRClass::MergeCells()
{
    if (Selection.size() < 2)
        return false;
    QList<TReportCell*> sel = Selection;
    for (TReportCell* c : Selection)
        for (TReportCell* s : c->SlaveCells)
            if (!sel.contains(s))
                sel.append(s);
    // A cell of a block whose owner stays outside would end up in two blocks.
    for (const TReportCell* c : sel)
        if (c->OwnerCell && !sel.contains(c->OwnerCell))
            return false;

    // std::map keeps the line indexes ascending, so lines are checked and merged top to bottom.
    std::map<int, QList<TReportCell*>> byLine;
    for (TReportCell* c : sel) {
        const int l = lineIndexOf(Lines, c->OwnerLine);
        if (l < 0)
            return false;
        byLine[l].append(c);
    }
    // Every line gives the same left and right edge, and the cells between
    // them are all selected: a gap or a hole would leave cells overlapping.
    qint32 left = 0, right = 0;
    int previous = -1;
    for (auto& [index, cells] : byLine) {
        // The selected lines must be consecutive; a skipped line breaks the rectangle.
        if (previous >= 0 && index != previous + 1)
            return false;
        previous = index;
        std::sort(cells.begin(), cells.end(), [](const TReportCell* a, const TReportCell* b) {
            return positionIn(a->OwnerLine, a) < positionIn(b->OwnerLine, b);
        });
        const int first = positionIn(cells.front()->OwnerLine, cells.front());
        const int last = positionIn(cells.back()->OwnerLine, cells.back());
        // Example: cells at positions 1 and 3 of a line give 3 - 1 + 1 = 3 against 2 selected
        // cells, so the merge is refused.
        if (last - first + 1 != cells.size())
            return false;
        const qint32 l = cells.front()->Left;
        const qint32 r = cells.back()->CellRect.right;
        if (index == byLine.begin()->first) {
            left = l;
            right = r;
        } else if (l != left || r != right) {
            return false;
        }
    }

    // Old blocks are dissolved first so the new block is built from free cells.
    for (TReportCell* c : sel)
        releaseMerge(c);
    QList<TReportCell*> survivors;
    for (auto& [index, cells] : byLine) {
        // Each line keeps its leftmost selected cell and gives it the widths of the others: widths
        // 40 and 60 become one cell of width 100, and the second cell is destroyed.
        TReportCell* keep = cells.front();
        for (int i = 1; i < cells.size(); ++i) {
            keep->Width += cells[i]->Width;
            removeCell(cells[i]);
        }
        survivors.append(keep);
    }
    // The top line's survivor owns the block; the survivors below become its slaves and their text
    // is appended to the owner's in line order.
    TReportCell* owner = survivors.front();
    for (int i = 1; i < survivors.size(); ++i) {
        TReportCell* s = survivors[i];
        s->OwnerCell = owner;
        owner->SlaveCells.append(s);
        owner->Text += s->Text;
    }
    // Only the owner stays selected, since the other merged cells are slaves or gone.
    Selection = {owner};
    RecalcLayout();
    return true;
}

bool TPRClass::UnmergeCell()
{
    // Needs exactly one selected cell that owns a block; its slaves become free cells and keep
    // their widths and positions.
    if (Selection.size() != 1 || !Selection.first()->isOwner())
        return false;
    TReportCell* owner = Selection.first();
    for (TReportCell* s : owner->SlaveCells)
        s->OwnerCell = nullptr;
    owner->SlaveCells.clear();
    RecalcLayout();
    return true;
}

bool TPRClass::SplitCell(int n)
{
    // n must lie between 2 and 50.
    if (Selection.size() != 1 || n < 2 || n > 50)
        return false;
    TReportCell* c = Selection.first();
    // Parts are limited to roughly 12 pixels each: width 50 with n = 5 gives int(50 / 12.0 + 0.5)
    // = 4 parts, partWidth 12 and rest 2, so the widths sum back to 50.
    const int parts = std::min(n, int(c->Width / 12.0 + 0.5));
    if (parts < 2)
        return false;
    const qint32 partWidth = c->Width / parts;
    const qint32 rest = c->Width - partWidth * parts;
    c->Width = partWidth;
    // A block's slaves shrink with their owner so the block's column stays one width.
    for (TReportCell* s : c->SlaveCells)
        s->Width = partWidth;
    const QList<TReportCell*> slaves = c->SlaveCells;
    for (int k = 1; k < parts; ++k) {
        const qint32 w = partWidth + (k == parts - 1 ? rest : 0);
        TReportLine* l = c->OwnerLine;
        auto part = copyCell(*c, l);
        part->Width = w;
        TReportCell* p = part.get();
        // Each part goes right after c, pushing earlier parts right; the last part, which carries
        // the rest, ends up next to c. For width 50 the line reads 12, 14, 12, 12.
        l->Cells.insert(l->Cells.begin() + positionIn(l, c) + 1, std::move(part));
        for (TReportCell* s : slaves) {
            TReportLine* sl = s->OwnerLine;
            auto sp = copyCell(*s, sl);
            sp->Width = w;
            // Each part owns copies of the original slaves, so a split block becomes side-by-side
            // blocks of the same height.
            sp->OwnerCell = p;
            p->SlaveCells.append(sp.get());
            sl->Cells.insert(sl->Cells.begin() + positionIn(sl, s) + 1, std::move(sp));
        }
    }
    RecalcLayout();
    return true;
}

// ---------------------------------------------------------------- setters

void TPRClass::SetBorders(bool left, qint32 leftWidth, bool top, qint32 topWidth, bool right,
                          qint32 rightWidth, bool bottom, qint32 bottomWidth)
{
    // Borders do not change the layout, so no RecalcLayout follows here.
    for (TReportCell* c : Selection) {
        c->LeftLine = left;
        c->LeftLineWidth = leftWidth;
        c->TopLine = top;
        c->TopLineWidth = topWidth;
        c->RightLine = right;
        c->RightLineWidth = rightWidth;
        c->BottomLine = bottom;
        c->BottomLineWidth = bottomWidth;
    }
}

void TPRClass::SetAlignment(qint32 horz, qint32 vert)
{
    for (TReportCell* c : Selection) {
        c->HorzAlign = horz;
        c->VertAlign = vert;
    }
    RecalcLayout(); // the text rectangle of a single cell depends on VertAlign
}

void TPRClass::SetCellWidth(qint32 width)
{
    // Example: SetCellWidth(4) gives every selected cell width 10.
    for (TReportCell* c : Selection)
        c->Width = std::max(kMinCellWidth, width);
    RecalcLayout();
}

void TPRClass::SetCellFont(const LogFont& font)
{
    for (TReportCell* c : Selection)
        c->Font = font;
}

void TPRClass::SetTextColor(quint32 color)
{
    for (TReportCell* c : Selection)
        c->TextColor = color;
}

void TPRClass::SetBackColor(quint32 color)
{
    for (TReportCell* c : Selection)
        c->BackColor = color;
}

void TPRClass::SetDiagonals(qint32 diagonals)
{
    for (TReportCell* c : Selection)
        c->Diagonals = diagonals;
}

void TPRClass::SetPrintText(bool print)
{
    for (TReportCell* c : Selection)
        c->PrintText = print;
}

void TPRClass::SetMergeEqualVertically(bool merge)
{
    for (TReportCell* c : Selection)
        c->MergeEqualVertically = merge;
}

void TPRClass::SetDisplayFormat(const QString& format)
{
    for (TReportCell* c : Selection)
        c->DisplayFormat = format;
}

// ---------------------------------------------------------------- boundary drags

static TReportLine* lowestLineOf(const TReportCell* c)
{
    // A slave defers to its owner, so the whole block is searched and the lowest line of the block
    // is found.
    if (c->OwnerCell)
        c = c->OwnerCell;
    TReportLine* lowest = c->OwnerLine;
    for (const TReportCell* s : c->SlaveCells)
        if (s->OwnerLine && s->OwnerLine->Top > lowest->Top)
            lowest = s->OwnerLine;
    return lowest;
}

TPRClass::Range TPRClass::LineBoundaryRange(const TReportCell* pressed) const
{
    const TReportLine* l = lowestLineOf(pressed);
    // The boundary stays at least 5 pixels below the line's top and 10 above the page bottom; on a
    // page too short for that, max is raised to min.
    const qint32 min = l->Top + 5;
    return {min, std::max(min, PageHeight - 10)};
}

bool TPRClass::MoveLineBoundary(const TReportCell* pressed, qint32 bottom)
{
    if (!pressed)
        return false;
    const Range r = LineBoundaryRange(pressed);
    TReportLine* l = lowestLineOf(pressed);
    // Example: top 100 and a requested bottom of 102 are clamped to 105, giving height 5.
    const qint32 height = std::clamp(bottom, r.min, r.max) - l->Top;
    // An unchanged height returns false without a relayout.
    if (height == l->ManualHeight)
        return false;
    l->ManualHeight = height;
    RecalcLayout();
    return true;
}

QList<TReportCell*> TPRClass::columnBoundaryCells(const TReportCell* pressed) const
{
    QList<TReportCell*> candidates;
    if (!pressed)
        return candidates;
    // Every non-slave cell whose right edge lies on the pressed cell's right edge is a candidate.
    const qint32 edge = pressed->right();
    bool involved = false;
    for (const auto& l : Lines)
        for (const auto& c : l->Cells) {
            if (c->isSlave() || c->right() != edge)
                continue;
            candidates.append(c.get());
            const TReportCell* n = rightNeighbour(c.get());
            // involved notes whether any candidate, or the cell to its right, is selected; if so
            // only those candidates move, otherwise the whole edge down the page moves.
            involved = involved || isSelected(c.get()) || (n && isSelected(n));
        }
    QList<TReportCell*> moved;
    for (TReportCell* c : candidates) {
        const TReportCell* n = rightNeighbour(c);
        if (!involved || isSelected(c) || (n && isSelected(n)))
            moved.append(c);
    }
    // A block moves as a whole.
    for (int i = 0; i < moved.size(); ++i)
        for (TReportCell* s : moved[i]->SlaveCells)
            if (!moved.contains(s))
                moved.append(s);
    return moved;
}

TPRClass::Range TPRClass::columnRangeFor(const QList<TReportCell*>& moved) const
{
    // The range is the intersection of each moved cell's limits: each moved cell keeps at least
    // kMinCellWidth, as does its right neighbour, or the page margin for a line's last cell. Left
    // 50 and neighbour right 200 give 60 to 190.
    Range r{std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    for (const TReportCell* c : moved) {
        r.min = std::max(r.min, c->Left + kMinCellWidth);
        const TReportCell* n = rightNeighbour(c);
        r.max = std::min(r.max, n ? n->right() - kMinCellWidth : PageWidth - kMinCellWidth);
    }
    return r;
}

TPRClass::Range TPRClass::ColumnBoundaryRange(const TReportCell* pressed) const
{
    const QList<TReportCell*> moved = columnBoundaryCells(pressed);
    if (moved.isEmpty())
        return {};
    Range r = columnRangeFor(moved);
    // Unlike MoveColumnBoundary, which refuses an empty range, this reports a collapsed range at
    // min.
    r.max = std::max(r.max, r.min);
    return r;
}

bool TPRClass::MoveColumnBoundary(const TReportCell* pressed, qint32 right)
{
    const QList<TReportCell*> moved = columnBoundaryCells(pressed);
    if (moved.isEmpty())
        return false;
    const qint32 edge = pressed->right();
    qint32 lowest = std::numeric_limits<qint32>::min();
    QList<TReportCell*> neighbours;
    for (const TReportCell* c : moved) {
        // The lowest bottom of the moved cells limits how far down a neighbour may reach.
        lowest = std::max(lowest, c->CellRect.bottom);
        if (TReportCell* n = rightNeighbour(c))
            neighbours.append(n);
    }
    // The neighbours must form whole blocks that end with the moved cells,
    // or a block would be cut into cells of different widths.
    for (const TReportCell* n : neighbours) {
        if (n->OwnerCell && !neighbours.contains(n->OwnerCell))
            return false;
        if (n->CellRect.bottom > lowest)
            return false;
    }
    const Range r = columnRangeFor(moved);
    if (r.max < r.min)
        return false;
    const qint32 x = std::clamp(right, r.min, r.max);
    // Returns false when the clamped position equals the current edge, without a relayout.
    if (x == edge)
        return false;
    for (TReportCell* c : moved) {
        // Neighbours keep their right edge and take up the change: moving an edge from 100 to 120
        // gives a neighbour ending at 200 width 80, and the moved cell starting at 50 width 70.
        if (TReportCell* n = rightNeighbour(c))
            n->Width = n->right() - x;
        c->Width = x - c->Left;
    }
    RecalcLayout();
    return true;
}

// ---------------------------------------------------------------- floating cells

TReportCell* TPRClass::gridCellAt(qint32 x, qint32 y) const
{
    // Slaves are skipped, so only a free cell or a block's owner is returned; rectangles include
    // their left and top edges but not their right and bottom.
    for (const auto& l : Lines)
        for (const auto& c : l->Cells) {
            const PRRect& r = c->CellRect;
            if (!c->isSlave() && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return c.get();
        }
    return nullptr;
}

TPRMoveCell* TPRClass::moveCellAt(qint32 x, qint32 y) const
{
    // The last one is drawn on top.
    for (auto it = MoveCells.rbegin(); it != MoveCells.rend(); ++it) {
        const PRRect& r = (*it)->Rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return it->get();
    }
    return nullptr;
}

TPRMoveCell* TPRClass::AddMoveCellAt(qint32 x, qint32 y)
{
    // Refused on a grid cell; a new floating cell starts 90 by 18 at the point.
    if (gridCellAt(x, y))
        return nullptr;
    return AddMoveCell(x, y, 90, 18);
}

bool TPRClass::DeleteMoveCell(TPRMoveCell* cell)
{
    const auto it = std::find_if(MoveCells.begin(), MoveCells.end(),
                                 [&](const std::unique_ptr<TPRMoveCell>& m) { return m.get() == cell; });
    if (it == MoveCells.end())
        return false;
    // The current floating cell is cleared before the cell is destroyed, so it never points at a
    // deleted cell.
    if (CurrentMoveCell == cell)
        CurrentMoveCell = nullptr;
    MoveCells.erase(it);
    return true;
}

void TPRClass::DeleteAllMoveCells()
{
    // Cleared first for the same reason as in DeleteMoveCell.
    CurrentMoveCell = nullptr;
    MoveCells.clear();
}

} // namespace sp::report
