// The template editing interface without any window: lines, cells, merged
// blocks, splitting, boundary drags, floating cells, and a template built
// with it that survives a save and a load.
#include "TemplateFixtures.h"
#include "reportengine/prReport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace sp::report;

namespace {

// "60 60/60 60": lines of cell widths.
TPRClass buildGrid(const QString& spec)
{
    // The page size is fixed so page-edge limits match across tests.
    TPRClass doc;
    doc.SetPageSize(794, 1123);
    for (const QString& line : spec.split(QLatin1Char('/'))) {
        const QStringList widths = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The line is created with one cell per width in the spec. The widths are then written
        // directly.
        TReportLine* l = doc.AppendLine(int(widths.size()), 10);
        for (int i = 0; i < widths.size(); ++i)
            l->cell(i)->Width = widths[i].toInt();
    }
    // Writing widths directly does not move the cells, so the layout is recomputed to give each
    // cell its Left and CellRect.
    doc.RecalcLayout();
    return doc;
}

// Lines "/", cells " ": width, 'text', ^L.C for a slave and its owner, and
// hN: before a line with a fixed height.
QString dump(const TPRClass& doc)
{
    QStringList lines;
    for (const auto& l : doc.Lines) {
        QStringList cells;
        for (const auto& c : l->Cells) {
            QString s = QString::number(c->Width);
            if (!c->Text.isEmpty())
                s += QLatin1Char('\'') + c->Text + QLatin1Char('\'');
            // Only slave cells have an owner.
            if (c->OwnerCell)
                s += QStringLiteral("^%1.%2")
                         .arg(c->OwnerCell->OwnerLine->Index)
                         .arg(c->OwnerCell->IndexInLine);
            cells << s;
        }
        QString text = cells.join(QLatin1Char(' '));
        // A zero ManualHeight leaves the line without a prefix.
        if (l->ManualHeight)
            text.prepend(QStringLiteral("h%1:").arg(l->ManualHeight));
        lines << text;
    }
    return lines.join(QLatin1Char('/'));
}

// Every owner lists exactly the cells that name it, each in a line below it
// at the same left edge and width.
bool blocksConsistent(const TPRClass& doc, QString* why)
{
    // Checks both directions: each listed slave names this owner and lies in a strictly lower line
    // with the same Left and Width, and each slave is listed by its owner. The reason is written
    // only on failure.
    for (const auto& l : doc.Lines)
        for (const auto& c : l->Cells) {
            for (const TReportCell* s : c->SlaveCells) {
                if (s->OwnerCell != c.get() || s->OwnerLine->Index <= l->Index || s->Left != c->Left ||
                    s->Width != c->Width) {
                    *why = QStringLiteral("slave of %1.%2").arg(l->Index).arg(c->IndexInLine);
                    return false;
                }
            }
            if (c->OwnerCell && !c->OwnerCell->SlaveCells.contains(c.get())) {
                *why = QStringLiteral("orphan %1.%2").arg(l->Index).arg(c->IndexInLine);
                return false;
            }
        }
    return true;
}

// Splits "L.C" into a line and a cell index. A missing part becomes 0 through value()'s empty
// default.
QPair<int, int> cellRef(const QString& ref)
{
    const QStringList p = ref.split(QLatin1Char('.'));
    return {p.value(0).toInt(), p.value(1).toInt()};
}

// "0-1@2": lines 0..1 merged at cell 2; "0.0=甲": a text.
void prepare(TPRClass& doc, const QString& merges, const QString& texts, const QString& selection)
{
    for (const QString& m : merges.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList at = m.split(QLatin1Char('@'));
        const QStringList range = at[0].split(QLatin1Char('-'));
        QVERIFY(doc.MergeVertically(range[0].toInt(), range[1].toInt(), at[1].toInt()));
    }
    for (const QString& t : texts.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // section() keeps everything after the first '=', so a text may itself contain '='.
        const auto [l, c] = cellRef(t.section(QLatin1Char('='), 0, 0));
        doc.SetCellText(l, c, t.section(QLatin1Char('='), 1));
    }
    // SelectCell adds to the selection, so several references give a multi-cell selection.
    for (const QString& s : selection.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto [l, c] = cellRef(s);
        doc.SelectCell(l, c);
    }
}

// Runs one named editing command on the model and returns whether it changed anything.
// SetCellWidth returns nothing, so it always counts as a change.
bool runOperation(TPRClass& doc, const QString& op)
{
    const QStringList w = op.split(QLatin1Char(' '));
    const QString& name = w[0];
    if (name == QLatin1String("AddLine"))
        return doc.AddLine();
    if (name == QLatin1String("InsertLineAbove"))
        return doc.InsertLineAbove();
    if (name == QLatin1String("InsertLineBelow"))
        return doc.InsertLineBelow();
    if (name == QLatin1String("DeleteLines"))
        return doc.DeleteLines();
    if (name == QLatin1String("AddCell"))
        return doc.AddCell();
    if (name == QLatin1String("InsertCell"))
        return doc.InsertCell();
    if (name == QLatin1String("DeleteCells"))
        return doc.DeleteCells();
    if (name == QLatin1String("MergeCells"))
        return doc.MergeCells();
    if (name == QLatin1String("UnmergeCell"))
        return doc.UnmergeCell();
    if (name == QLatin1String("SplitCell"))
        return doc.SplitCell(w[1].toInt());
    if (name == QLatin1String("SetCellWidth")) {
        doc.SetCellWidth(w[1].toInt());
        return true;
    }
    if (name == QLatin1String("ColumnDrag")) {
        const auto [l, c] = cellRef(w[1]);
        const TReportCell* pressed = doc.cell(l, c);
        // "ColumnDrag L.C d" moves the pressed cell's right edge d pixels from where it is now.
        return doc.MoveColumnBoundary(pressed, pressed->right() + w[2].toInt());
    }
    if (name == QLatin1String("LineDrag")) {
        const auto [l, c] = cellRef(w[1]);
        const TReportCell* pressed = doc.cell(l, c);
        // "LineDrag L.C d" moves the bottom of the pressed cell's rectangle by d pixels.
        return doc.MoveLineBoundary(pressed, pressed->CellRect.bottom + w[2].toInt());
    }
    // qFatal does not return, so an unknown name aborts the run and no value is needed after it.
    qFatal("unknown operation %s", qPrintable(op));
}

} // namespace

// Editing commands run straight on TPRClass, without any window. The data-driven operations slot
// compares each result through dump() and checks block consistency and layout after every command.
class TestPrEdit : public QObject {
    Q_OBJECT

private slots:
    // Columns: a grid spec, vertical merges, texts, the selection, one command, whether it reports
    // a change, and the dumped grid afterwards.
    void operations_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("merges");
        QTest::addColumn<QString>("texts");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("result");

        const QString none;
        // Merging.
        QTest::newRow("merge two cells of a line") << "60 60 60" << none << "0.0=甲 0.1=乙"
                                                   << "0.0 0.1"
                                                   << "MergeCells" << true << "120'甲' 60";
        QTest::newRow("merge a square over two lines") << "60 60/60 60" << none << "0.0=上 1.0=下"
                                                       << "0.0 0.1 1.0 1.1"
                                                       << "MergeCells" << true << "120'上下'/120'下'^0.0";
        QTest::newRow("merge of differing spans does nothing")
            << "60 60 60/60 60 60" << none << none << "0.0 0.1 1.0"
            << "MergeCells" << false << "60 60 60/60 60 60";
        QTest::newRow("merge of one cell does nothing") << "60 60" << none << none << "0.0"
                                                        << "MergeCells" << false << "60 60";
        QTest::newRow("merge over an unselected cell does nothing") << "60 60 60" << none << none << "0.0 0.2"
                                                                    << "MergeCells" << false << "60 60 60";
        QTest::newRow("merge of lines apart does nothing") << "60/60/60" << none << none << "0.0 2.0"
                                                           << "MergeCells" << false << "60/60/60";
        QTest::newRow("merge takes in the slaves of a selected block")
            << "60 60/60 60/60 60"
            << "0-1@0" << none << "0.0 2.0"
            << "MergeCells" << true << "60 60/60^0.0 60/60^0.0 60";
        QTest::newRow("merge of two blocks side by side") << "60 60/60 60"
                                                          << "0-1@0 0-1@1" << none << "0.0 0.1"
                                                          << "MergeCells" << true << "120/120^0.0";
        // The selection holds the slave but not its owner, so the merge is refused.
        QTest::newRow("merge with a slave whose owner stays out does nothing")
            << "60 60/60 60"
            << "0-1@0" << none << "1.0 1.1"
            << "MergeCells" << false << "60 60/60^0.0 60";
        QTest::newRow("unmerge releases the block") << "60/60/60"
                                                    << "0-2@0" << none << "0.0"
                                                    << "UnmergeCell" << true << "60/60/60";
        QTest::newRow("unmerge of a single cell does nothing") << "60/60" << none << none << "0.0"
                                                               << "UnmergeCell" << false << "60/60";

        // Splitting.
        QTest::newRow("splitting 30 pixels into 5 gives 3 parts of 10")
            << "30 60" << none << "0.0=文"
            << "0.0"
            << "SplitCell 5" << true << "10'文' 10 10 60";
        // No part may drop under 10: in the row before, 30 into 5 would give 6, so 3 parts of 10
        // are made. Here 50 into 3 gives 16 with 2 left over, and the middle part takes 18.
        QTest::newRow("split in the middle: the remainder lands next to the cell")
            << "60 50 60" << none << none << "0.1"
            << "SplitCell 3" << true << "60 16 18 16 60";
        QTest::newRow("split of a block owner splits its slaves")
            << "60 24/60 24"
            << "0-1@1" << none << "0.1"
            << "SplitCell 2" << true << "60 12 12/60 12^0.1 12^0.2";
        // Two parts would each be under 10, since 17 halved gives 8.
        QTest::newRow("split of a cell too narrow for two parts") << "17" << none << none << "0.0"
                                                                  << "SplitCell 2" << false << "17";
        // At most 50 parts are allowed, so 51 is refused even with room for them.
        QTest::newRow("split into more than 50 parts is refused") << "900" << none << none << "0.0"
                                                                  << "SplitCell 51" << false << "900";
        QTest::newRow("split with two cells selected does nothing") << "60 60" << none << none << "0.0 0.1"
                                                                    << "SplitCell 2" << false << "60 60";

        // Lines.
        QTest::newRow("AddLine copies the last line without its texts")
            << "60 40" << none << "0.0=x" << none << "AddLine" << true << "60'x' 40/60 40";
        QTest::newRow("AddLine with two cells selected does nothing") << "60 40" << none << none << "0.0 0.1"
                                                                      << "AddLine" << false << "60 40";
        // With no selection the last line is copied. Because it sits under a block, the new line
        // becomes another slave of it.
        QTest::newRow("AddLine below a block extends it")
            << "60/60"
            << "0-1@0" << none << none << "AddLine" << true << "60/60^0.0/60^0.0";
        // The new line is put above the owner, and the block moves down one line with its owner.
        QTest::newRow("InsertLineAbove an owner starts no second block")
            << "60/60"
            << "0-1@0" << none << "0.0"
            << "InsertLineAbove" << true << "60/60/60^1.0";
        QTest::newRow("InsertLineAbove a slave stays in the block")
            << "60/60"
            << "0-1@0" << none << "1.0"
            << "InsertLineAbove" << true << "60/60^0.0/60^0.0";
        QTest::newRow("InsertLineAbove without a selection does nothing")
            << "60" << none << none << none << "InsertLineAbove" << false << "60";
        // The inserted copy gets a fixed height of 18.
        QTest::newRow("InsertLineBelow fixes the copy's height")
            << "60 60/30 30" << none << none << "1.0"
            << "InsertLineBelow" << true << "60 60/30 30/h18:30 30";
        // Deleting a slave's line shortens the block.
        QTest::newRow("DeleteLines of a slave keeps the rest of the block")
            << "60/60/60"
            << "0-2@0" << none << "1.0"
            << "DeleteLines" << true << "60/60^0.0";
        // Deleting the owner's line frees the slaves, which become plain cells again.
        QTest::newRow("DeleteLines of an owner releases its slaves") << "60/60/60"
                                                                     << "0-2@0" << none << "0.0"
                                                                     << "DeleteLines" << true << "60/60";

        // Cells.
        QTest::newRow("AddCell appends a copy of the last cell") << "60 40" << none << "0.1=t"
                                                                 << "0.0"
                                                                 << "AddCell" << true << "60 40't' 40";
        QTest::newRow("InsertCell inserts a copy before the cell") << "60 40" << none << "0.1=t"
                                                                   << "0.1"
                                                                   << "InsertCell" << true << "60 40 40't'";
        QTest::newRow("AddCell with two cells selected does nothing") << "60 40" << none << none << "0.0 0.1"
                                                                      << "AddCell" << false << "60 40";
        // The block goes entirely, and the second line, left empty, is removed as well.
        QTest::newRow("DeleteCells takes the block and the emptied line") << "60 60/60"
                                                                          << "0-1@0" << none << "0.0"
                                                                          << "DeleteCells" << true << "60";
        QTest::newRow("DeleteCells of a slave leaves its owner alone")
            << "60 60/60 60/60 60"
            << "0-2@0" << none << "1.0"
            << "DeleteCells" << true << "60 60/60/60^0.0 60";
        QTest::newRow("SetCellWidth never below 10") << "60 40" << none << none << "0.0"
                                                     << "SetCellWidth 3" << true << "10 40";

        // Column boundary.
        QTest::newRow("column drag moves the edge in every line")
            << "60 60/60 60" << none << none << none << "ColumnDrag 0.0 20" << true << "80 40/80 40";
        QTest::newRow("column drag only in lines with a selected cell")
            << "60 60/60 60" << none << none << "1.1"
            << "ColumnDrag 0.0 20" << true << "60 60/80 40";
        // The cell keeps its minimum of 10, and the neighbour grows to 120 minus 10, which is 110.
        QTest::newRow("column drag stops 10 right of the cell's left")
            << "60 60" << none << none << none << "ColumnDrag 0.0 -100" << true << "10 110";
        QTest::newRow("column drag stops 10 left of the neighbour's right")
            << "60 60" << none << none << none << "ColumnDrag 0.0 100" << true << "110 10";
        QTest::newRow("column drag of a last cell stops 10 before the page edge")
            << "60" << none << none << none << "ColumnDrag 0.0 5000" << true << "746";
        QTest::newRow("column drag against a block reaching lower does nothing")
            << "60 60/60 60"
            << "0-1@1" << none << "0.0"
            << "ColumnDrag 0.0 20" << false << "60 60/60 60^0.1";
        QTest::newRow("column drag takes a selected block's slaves along")
            << "60 60/60 60/60 60"
            << "0-1@0" << none << "0.0"
            << "ColumnDrag 0.0 20" << true << "80 40/80^0.0 40/60 60";
        QTest::newRow("column drag into a block's slave does nothing")
            << "60 60/60 60"
            << "0-1@1" << none << "1.0"
            << "ColumnDrag 1.0 20" << false << "60 60/60 60^0.1";

        // Line boundary.
        QTest::newRow("line drag fixes the line's height")
            << "60/60" << none << none << none << "LineDrag 0.0 30" << true << "h48:60/60";
        // The line never shrinks below 5, so a drag far above its top leaves a height of 5.
        QTest::newRow("line drag stops 5 below the line's top")
            << "60/60" << none << none << none << "LineDrag 0.0 -100" << true << "h5:60/60";
        // The drag is applied to the block's lowest line only, and the owner's line keeps no fixed
        // height.
        QTest::newRow("line drag of a block sizes its lowest line")
            << "60 60/60 60"
            << "0-1@0" << none << none << "LineDrag 0.0 10" << true << "60 60/h28:60^0.0 60";
    }

    void operations()
    {
        QFETCH(QString, grid);
        QFETCH(QString, merges);
        QFETCH(QString, texts);
        QFETCH(QString, selection);
        QFETCH(QString, operation);
        QFETCH(bool, changed);
        QFETCH(QString, result);

        // The grid, merges, texts and selection are built fresh for each row, so the rows do not
        // share state.
        TPRClass doc = buildGrid(grid);
        prepare(doc, merges, texts, selection);
        const QString before = dump(doc);
        QCOMPARE(runOperation(doc, operation), changed);
        QCOMPARE(dump(doc), result);
        // A refused command must leave the grid exactly as it was.
        if (!changed)
            QCOMPARE(dump(doc), before);
        QString why;
        QVERIFY2(blocksConsistent(doc, &why), qPrintable(why));
        // Layout followed: cells abut and lines stack.
        for (const auto& l : doc.Lines) {
            // Cells must abut from the left margin: each Left is the running sum of the widths
            // before it.
            qint32 left = doc.MarginLeftPx;
            for (const auto& c : l->Cells) {
                QCOMPARE(c->Left, left);
                QCOMPARE(c->CellRect.right, c->Left + c->Width);
                left += c->Width;
            }
        }
        // Whatever is left selected is still in the grid.
        for (const TReportCell* c : doc.Selection)
            QVERIFY(doc.cell(c->OwnerLine->Index, c->IndexInLine) == c);
    }

    // After a square merge only the owner stays selected, and its rectangle reaches down to the
    // slave line's bottom.
    void mergeLeavesTheOwnerSelected()
    {
        TPRClass doc = buildGrid(QStringLiteral("60 60/60 60"));
        doc.SelectRange(0, 0, 1, 1);
        QVERIFY(doc.MergeCells());
        QCOMPARE(doc.Selection.size(), 1);
        QCOMPARE(doc.Selection.first(), doc.cell(0, 0));
        QCOMPARE(doc.cell(0, 0)->CellRect.bottom, doc.line(1)->Rect.bottom);
    }

    void copiesTakeFormattingButNotContent()
    {
        TPRClass doc = buildGrid(QStringLiteral("60 40"));
        // src is kept as a pointer, so the checks below show it is not one of the copies.
        TReportCell* src = doc.cell(0, 0);
        src->Text = QStringLiteral("主表.fNo");
        src->DisplayFormat = QStringLiteral("0.00");
        src->Picture = ReportPicture::fromImage(test::sampleImage(4, 4, Qt::red));
        src->HasPicture = 1;
        src->TextColor = 0x0000FF;
        src->Diagonals = 0x101;
        src->HorzAlign = 2;
        src->Font.setFaceName(QStringLiteral("黑体"));
        doc.SelectCell(0, 0);
        QVERIFY(doc.InsertCell());
        QVERIFY(doc.InsertLineBelow());
        for (const TReportCell* copy : {doc.cell(0, 0), doc.cell(1, 1)}) {
            QVERIFY(copy != src);
            QVERIFY(copy->Text.isEmpty());
            QVERIFY(copy->DisplayFormat.isEmpty());
            QVERIFY(copy->Picture.isNull());
            QCOMPARE(copy->HasPicture, quint8(0));
            // Width and styling are copied, while text, format and picture start empty.
            QCOMPARE(copy->Width, 60);
            QCOMPARE(copy->TextColor, 0x0000FFu);
            QCOMPARE(copy->Diagonals, 0x101);
            QCOMPARE(copy->HorzAlign, 2);
            QCOMPARE(copy->Font.faceName(), QStringLiteral("黑体"));
        }
        QCOMPARE(src->Text, QStringLiteral("主表.fNo"));
    }

    // Random drags over grids with blocks and selections: whatever is
    // dragged where, no cell ends narrower than 10 and blocks stay whole.
    void boundaryDragsKeepCellsWide()
    {
        // The fixed seed makes the 300 rounds repeat the same drags on every run.
        QRandomGenerator rng(20240607);
        for (int round = 0; round < 300; ++round) {
            TPRClass doc = buildGrid(QStringLiteral("40 30 20 50/40 30 20 50/40 30 70/110 20 30"));
            doc.MergeVertically(0, 1, 1);
            if (round % 2)
                doc.MergeVertically(1, 2, 0);
            for (int drag = 0; drag < 12; ++drag) {
                doc.ClearSelection();
                if (rng.bounded(2))
                    doc.SelectCell(rng.bounded(4), rng.bounded(4));
                const TReportLine* l = doc.line(rng.bounded(doc.lineCount()));
                const TReportCell* pressed = l->cell(rng.bounded(l->cellCount()));
                // A pressed slave is replaced by its owner, so that drags start from the top of a
                // block.
                if (pressed->isSlave())
                    pressed = pressed->OwnerCell;
                // bounded(-200, 200) excludes 200, giving offsets from -200 to 199 pixels.
                doc.MoveColumnBoundary(pressed, pressed->right() + rng.bounded(-200, 200));
                for (const auto& line : doc.Lines)
                    for (const auto& c : line->Cells)
                        QVERIFY2(c->Width >= 10,
                                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(dump(doc))));
                QString why;
                QVERIFY2(blocksConsistent(doc, &why), qPrintable(why + QLatin1Char(' ') + dump(doc)));
            }
        }
    }

    void columnRangeShowsTheLimits()
    {
        TPRClass doc = buildGrid(QStringLiteral("60 60/30 90"));
        // For cell 0 with a 60-wide neighbour, the edge can travel from 10 past the left margin to
        // 10 short of the pair's combined 120.
        const TPRClass::Range r = doc.ColumnBoundaryRange(doc.cell(0, 0));
        QCOMPARE(r.min, doc.MarginLeftPx + 10);
        QCOMPARE(r.max, doc.MarginLeftPx + 120 - 10);
        // The line boundary can go from 5 below the line's top down to 10 above the 1123-high
        // page's bottom.
        const TPRClass::Range h = doc.LineBoundaryRange(doc.cell(1, 1));
        QCOMPARE(h.min, doc.line(1)->Top + 5);
        QCOMPARE(h.max, 1123 - 10);
    }

    void newTableOnlyOnAnEmptyGrid()
    {
        TPRClass doc;
        doc.SetPageSize(794, 1123);
        QVERIFY(doc.NewTable(6, 5));
        QCOMPARE(doc.lineCount(), 5);
        // Each cell gets the printable width divided by 6, rounded to the nearest pixel.
        const qint32 w = qint32((794 - doc.MarginLeftPx - doc.MarginRightPx) / 6.0 + 0.5);
        for (const auto& l : doc.Lines) {
            QCOMPARE(l->cellCount(), 6);
            QCOMPARE(l->cell(0)->Width, w);
        }
        QCOMPARE(doc.line(0)->Top, doc.MarginTopPx);
        // A grid that already has lines refuses a new table and keeps its 5 lines.
        QVERIFY(!doc.NewTable(2, 2));
        QCOMPARE(doc.lineCount(), 5);
    }

    void perSelectionSetters()
    {
        TPRClass doc = buildGrid(QStringLiteral("60 60 60"));
        doc.SelectCell(0, 0);
        doc.SelectCell(0, 2);
        doc.SelectCell(0, 2); // already selected: no second entry
        QCOMPARE(doc.Selection.size(), 2);
        LogFont f = LogFont::defaultFont();
        f.setFaceName(QStringLiteral("楷体"));
        f.lfWeight = 700;
        // Flag and width pairs in the order left, top, right, bottom, as the checks below read
        // them.
        doc.SetBorders(false, 1, true, 2, false, 1, true, 2);
        doc.SetAlignment(1, 2);
        doc.SetCellFont(f);
        doc.SetTextColor(0x00FF00);
        doc.SetBackColor(0xCCCCCC);
        doc.SetDiagonals(0x404);
        doc.SetPrintText(false);
        doc.SetMergeEqualVertically(true);
        doc.SetDisplayFormat(QStringLiteral("大写"));
        for (int i : {0, 2}) {
            const TReportCell* c = doc.cell(0, i);
            QCOMPARE(c->LeftLine, quint8(0));
            QCOMPARE(c->TopLineWidth, 2);
            QCOMPARE(c->BottomLine, quint8(1));
            QCOMPARE(c->HorzAlign, 1);
            QCOMPARE(c->VertAlign, 2);
            QCOMPARE(c->Font, f);
            QCOMPARE(c->TextColor, 0x00FF00u);
            QCOMPARE(c->BackColor, 0xCCCCCCu);
            QCOMPARE(c->Diagonals, 0x404);
            QCOMPARE(c->PrintText, quint8(0));
            QCOMPARE(c->MergeEqualVertically, quint8(1));
            QCOMPARE(c->DisplayFormat, QStringLiteral("大写"));
        }
        // Every setter touches only the selected cells, so the middle cell keeps its defaults.
        const TReportCell* untouched = doc.cell(0, 1);
        QCOMPARE(untouched->LeftLine, quint8(1));
        QCOMPARE(untouched->HorzAlign, 0);
        QVERIFY(untouched->DisplayFormat.isEmpty());
    }

    void floatingCells()
    {
        TPRClass doc = buildGrid(QStringLiteral("60 60"));
        const TReportCell* c = doc.cell(0, 0);
        // No floating cell may be added on top of a grid cell, so null is returned.
        QVERIFY(!doc.AddMoveCellAt(c->Left + 5, c->CellRect.top + 5)); // on the grid
        TPRMoveCell* m = doc.AddMoveCellAt(300, 600);
        QVERIFY(m);
        QCOMPARE(m->Rect, (PRRect{300, 600, 390, 618}));
        QCOMPARE(m->LeftLine + m->TopLine + m->RightLine + m->BottomLine, 0);
        // m2 overlaps m, so the lookup shows the more recently added cell wins.
        TPRMoveCell* m2 = doc.AddMoveCellAt(320, 605);
        QCOMPARE(doc.moveCellAt(330, 610), m2); // the later one lies on top
        // The left pair sets LineWidth, while the top width goes to TopLineWidth.
        m2->setBorders(true, 2, true, 3, false, 1, true, 1);
        QCOMPARE(m2->LineWidth, 2);
        QCOMPARE(m2->TopLineWidth, 3);
        QCOMPARE(m2->RightLine, quint8(0));
        doc.CurrentMoveCell = m2;
        // Deleting the current floating cell clears CurrentMoveCell. A second delete finds nothing
        // and returns false.
        QVERIFY(doc.DeleteMoveCell(m2));
        QVERIFY(!doc.CurrentMoveCell);
        QVERIFY(!doc.DeleteMoveCell(m2));
        QCOMPARE(doc.moveCellAt(330, 610), m);
        doc.DeleteAllMoveCells();
        QVERIFY(doc.MoveCells.empty());
    }

    // A bill-like template built only with the editing interface, saved to a
    // file and read back into a fresh model.
    void roundTrip()
    {
        TPRClass doc;
        doc.SetPageSize(794, 1123);
        QVERIFY(doc.NewTable(5, 4));
        doc.SelectRange(0, 0, 4, 0);
        QVERIFY(doc.MergeCells());
        doc.SetCellText(0, 0, QStringLiteral("采购订单"));
        doc.SetAlignment(1, 1);
        LogFont title = LogFont::defaultFont();
        // In LOGFONT, a negative lfHeight gives the character height in pixels.
        title.lfHeight = -29;
        title.lfWeight = 700;
        doc.SetCellFont(title);
        doc.SetLineHeight(0, 40);
        doc.ClearSelection();
        doc.SelectRange(1, 4, 4, 3); // a block over lines 1..3, last column
        QVERIFY(doc.MergeCells());
        doc.SetCellText(1, 4, QStringLiteral("备注"));
        doc.ClearSelection();
        doc.SelectCell(2, 1);
        QVERIFY(doc.SplitCell(3));
        doc.SetCellText(2, 0, QStringLiteral("细表.fName"));
        doc.ClearSelection();
        doc.SelectCell(2, 3);
        doc.SetDisplayFormat(QStringLiteral("0.00"));
        doc.SetDiagonals(0x001);
        doc.SetBackColor(0x00FFFF);
        doc.ClearSelection();
        // With no selection, the copied line lands below the block in column 4 and joins it.
        QVERIFY(doc.AddLine());
        doc.SetCellText(4, 0, QStringLiteral("第?/N页"));
        TPRMoveCell* m = doc.AddMoveCellAt(500, 900);
        QVERIFY(m);
        m->Text = QStringLiteral("[主表.fDate]");
        m->CharSpacing = 2;
        m->setBorders(true, 1, true, 2, true, 1, true, 1);
        // No cell is selected, so the edge moves in every line it can.
        doc.MoveColumnBoundary(doc.cell(3, 0), doc.cell(3, 0)->right() + 15);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bill.prt"));
        QString error;
        QVERIFY2(doc.SaveToFile(path, &error), qPrintable(error));
        TPRClass back;
        QVERIFY2(back.LoadFromFile(path, &error), qPrintable(error));
        // Text, widths, blocks and fixed heights survive the file.
        QCOMPARE(dump(back), dump(doc));
        QString why;
        QVERIFY2(blocksConsistent(back, &why), qPrintable(why));
        QCOMPARE(back.cell(0, 0)->Font, title);
        QCOMPARE(back.cell(0, 0)->CellRect, doc.cell(0, 0)->CellRect);
        QCOMPARE(back.cell(1, 4)->SlaveCells.size(), 3); // the added line joined the block above it
        QCOMPARE(back.cell(2, 3)->DisplayFormat, QStringLiteral("0.00"));
        QCOMPARE(back.cell(2, 3)->Diagonals, 0x001);
        QCOMPARE(back.cell(2, 3)->BackColor, 0x00FFFFu);
        QCOMPARE(int(back.MoveCells.size()), 1);
        QCOMPARE(back.MoveCells[0]->Text, QStringLiteral("[主表.fDate]"));
        QCOMPARE(back.MoveCells[0]->CharSpacing, 2);
        QCOMPARE(back.MoveCells[0]->TopLineWidth, 2);
        // Nothing was lost on the way: saving the loaded copy gives the same bytes.
        QCOMPARE(back.SaveToBlob(), doc.SaveToBlob());
    }
};

QTEST_MAIN(TestPrEdit)
#include "tst_predit.moc"
