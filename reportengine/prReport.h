#pragma once
// The report template model: a page-sized grid of lines and cells, floating
// text boxes, page and printer settings. Data and layout only; widgets that
// show a template hold one of these (see prControl.h), and the generator
// builds thousands of pages from copies of it without any widget.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class QIODevice;

namespace sp::report {

// Every template file starts with its version; we read these and write the last.
constexpr qint32 kFirstVersion = 10000;
constexpr qint32 kCurrentVersion = 10009;
// Page pixels are logical units at this many per inch, whatever the screen.
constexpr int kLogPixels = 96;
// Zoom is kept within these bounds: 0 or less cannot be shown at all.
constexpr qint32 kMinZoom = 10;
constexpr qint32 kMaxZoom = 800;
// Texts longer than this are refused by the reader.
constexpr int kMaxStringBytes = 3000;
// COLORREF values (0x00BBGGRR).
constexpr quint32 kColorBlack = 0x000000;
constexpr quint32 kColorWhite = 0xFFFFFF;

// The message shown for any file we cannot read.
QString formatNotRecognised();

// Millimetres to page pixels: Trunc(m * 96 / 25.4 + 0.5).
qint32 mmToPixels(qint32 mm);

struct PRRect {
    qint32 left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PRRect&) const = default;
    qint32 width() const { return right - left; }
    qint32 height() const { return bottom - top; }
};

// The Windows LOGFONTA record, 60 bytes. The face name is kept as its raw
// 32 bytes so that whatever followed the terminator in an old file is saved
// back unchanged.
struct LogFont {
    qint32 lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
    quint8 lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 1, lfOutPrecision = 0,
           lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
    std::array<char, 32> lfFaceName{};

    static LogFont defaultFont(); // 12 pt "宋体", charset 1
    QString faceName() const;     // GBK bytes up to the terminator
    void setFaceName(const QString& face);
    bool operator==(const LogFont&) const = default;
};

// A picture stored as a complete Windows bitmap file image. The bytes are
// kept exactly; the decoded image is made on first use.
class ReportPicture {
public:
    ReportPicture() = default;
    explicit ReportPicture(QByteArray bmp) : m_bmp(std::move(bmp)) {}
    static ReportPicture fromImage(const QImage& image); // encodes as BMP
    const QByteArray& bmp() const { return m_bmp; }
    bool isNull() const { return m_bmp.isEmpty(); }
    QImage image() const;
    bool operator==(const ReportPicture& o) const { return m_bmp == o.m_bmp; }

private:
    QByteArray m_bmp;
    mutable QImage m_image;
    mutable bool m_decoded = false;
};

class TPRClass;
class TReportLine;

class TReportCell {
public:
    qint32 TextMargin = 5;
    TReportLine* OwnerLine = nullptr;
    TReportCell* OwnerCell = nullptr;
    QList<TReportCell*> SlaveCells;
    qint32 IndexInLine = -1;
    qint32 Left = 0;
    qint32 Width = 0;
    PRRect CellRect;
    PRRect TextRect;
    qint32 Reserved = 0;
    qint32 RequiredHeight = 0;
    qint32 MinHeight = 18;
    qint32 MergedTextHeight = 0;
    quint8 LeftLine = 1, TopLine = 1, RightLine = 1, BottomLine = 1;
    qint32 LeftLineWidth = 1, TopLineWidth = 1, RightLineWidth = 1, BottomLineWidth = 1;
    qint32 Diagonals = 0;
    quint32 TextColor = kColorBlack;
    quint32 BackColor = kColorWhite;
    quint8 PrintText = 1;
    quint8 MergeEqualVertically = 0;
    qint32 HorzAlign = 0;
    qint32 VertAlign = 1;
    QString Text;
    QString DisplayFormat;
    ReportPicture Picture;
    quint8 HasPicture = 0;
    LogFont Font = LogFont::defaultFont();

    bool isSlave() const { return OwnerCell != nullptr; }
    bool isOwner() const { return !SlaveCells.isEmpty(); }
    // Neither owner nor slave of a vertically merged block.
    bool isSingle() const { return !OwnerCell && SlaveCells.isEmpty(); }
    qint32 right() const { return Left + Width; }
};

class TReportLine {
public:
    TPRClass* Owner = nullptr;
    qint32 Index = 0;
    qint32 MinHeight = 0;
    qint32 ManualHeight = 0;
    qint32 Top = 0;
    PRRect Rect;
    std::vector<std::unique_ptr<TReportCell>> Cells;

    qint32 height() const { return std::max(MinHeight, ManualHeight); }
    int cellCount() const { return int(Cells.size()); }
    TReportCell* cell(int i) const { return i >= 0 && i < cellCount() ? Cells[size_t(i)].get() : nullptr; }
};

class TPRMoveCell {
public:
    qint32 TextMargin = 5;
    qint32 Left = 0, Top = 0, Width = 0, Height = 0;
    PRRect Rect;
    PRRect TextRect;
    quint8 LeftLine = 1, TopLine = 1, RightLine = 1, BottomLine = 1;
    qint32 LineWidth = 1, TopLineWidth = 1, RightLineWidth = 1, BottomLineWidth = 1;
    qint32 Reserved = 0;
    quint32 TextColor = kColorBlack;
    quint32 BackColor = kColorWhite;
    quint8 PrintText = 1;
    qint32 HorzAlign = 0;
    qint32 VertAlign = 1;
    qint32 CharSpacing = 0;
    QString Text;
    QString DisplayFormat;
    ReportPicture Picture;
    quint8 HasPicture = 0;
    LogFont Font = LogFont::defaultFont();

    // Rect and TextRect follow Left, Top, Width and Height.
    void updateRects();
    // The top edge has a width of its own; left, right and bottom share
    // LineWidth when drawn, the right and bottom widths are only stored.
    void setBorders(bool left, qint32 leftWidth, bool top, qint32 topWidth, bool right, qint32 rightWidth,
                    bool bottom, qint32 bottomWidth);
    void setGeometry(qint32 left, qint32 top, qint32 width, qint32 height);
};

// Paper values as stored in a document: the Windows DEVMODE members
// dmPaperSize, dmOrientation, dmPaperLength and dmPaperWidth (tenths of a mm).
struct PaperValues {
    qint16 paperSize = 9;   // A4
    qint16 orientation = 1; // portrait
    qint16 paperLength = 0;
    qint16 paperWidth = 0;
    bool operator==(const PaperValues&) const = default;
};

// What the process as a whole remembers about pages: the last page size
// computed or loaded, the last zoom and the current printer's paper values.
// The printer side (prPrinter) keeps paper in step with the selected printer
// and installs the hooks; without them the values just live here.
struct ProcessPageState {
    qint32 pageWidth = 0;
    qint32 pageHeight = 0;
    bool pageSizeKnown = false;
    qint32 zoom = 100;
    PaperValues paper;
    // Called when a document names a printer; errors are the hook's business.
    void (*selectPrinter)(const QString& name) = nullptr;
    // Called when a document's paper values are to reach the current printer.
    void (*applyPaper)(const PaperValues& paper) = nullptr;
};
ProcessPageState& processPageState();

class TPRClass {
public:
    TPRClass();
    ~TPRClass();
    // Deep copy: lines, cells, merged blocks and floating cells; the copy has
    // no selection. Pictures share their bytes, so copying is cheap.
    TPRClass(const TPRClass& other);
    TPRClass& operator=(const TPRClass& other);
    TPRClass(TPRClass&&) noexcept;
    TPRClass& operator=(TPRClass&&) noexcept;

    // Designer state (not stored).
    QList<TReportCell*> Selection;
    TPRMoveCell* CurrentMoveCell = nullptr;
    quint8 PrintMode = 0; // 0 design view, 1 output view
    bool CReportEdit = false;
    qint32 Zoom = 100;

    qint32 PageWidth = 0, PageHeight = 0;
    qint32 MarginLeftPx, MarginRightPx, MarginTopPx, MarginBottomPx;
    quint8 AddSpace = 0;
    qint32 Version = kCurrentVersion;
    quint8 ReservedFlag = 0;
    quint8 PrintLines = 1;
    QString GroupField;
    QString PagedField;
    quint8 GroupPageBreak = 0;
    qint32 MarginLeftMm = 10, MarginRightMm = 10, MarginTopMm = 10, MarginBottomMm = 10;
    qint32 FirstFooterLine = 0;
    quint8 ReservedByte2 = 1;
    qint32 DataLine = 0;
    qint32 ReservedInt = 1;
    quint8 ShowBackground = 0;
    ReportPicture Background;
    std::vector<std::unique_ptr<TReportLine>> Lines;
    std::vector<std::unique_ptr<TPRMoveCell>> MoveCells;
    QString PrinterName;
    // The paper values the document carried when it was read (informational;
    // saving writes the current printer's values, see ProcessPageState).
    PaperValues StoredPaper;
    // Why the last load failed (byte position and what was wrong), for logs
    // and the command line; the user sees formatNotRecognised().
    QString LoadErrorDetail;

    int lineCount() const { return int(Lines.size()); }
    TReportLine* line(int i) const { return i >= 0 && i < lineCount() ? Lines[size_t(i)].get() : nullptr; }
    TReportCell* cell(int line, int cell) const;
    // The cell with the same index in the line above or below, if any.
    TReportCell* cellAbove(const TReportCell* c) const;
    TReportCell* cellBelow(const TReportCell* c) const;

    // --- File layout. Loading is all or nothing: on any failure the model
    // keeps what it held and the error says why ("报表格式不能识别").
    bool LoadFromBlob(const QByteArray& blob, QString* error = nullptr);
    QByteArray SaveToBlob();
    // Reads the document starting at pos; the device is left after it.
    bool LoadFromStream(QIODevice& device, qint64 pos, QString* error = nullptr);
    bool SaveToStream(QIODevice& device, qint64 pos, QString* error = nullptr);
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    bool SaveToFile(const QString& path, QString* error = nullptr);
    // Page streams: one generated page in this same layout, without touching
    // the process-wide printer and page state (the page carries its own paper).
    static bool decodePage(const QByteArray& bytes, TPRClass& into, QString* error = nullptr);
    QByteArray encodePage() const;

    // --- Layout.
    void RecalcLayout();
    // Recomputes RequiredHeight and MergedTextHeight of one cell (needs a
    // QGuiApplication for font metrics). Layout never reads them.
    void RecalcInformationalHeights(TReportCell* cell) const;
    void RecalcAllInformationalHeights();
    // The cell rectangles of one cell given its line's top and height.
    void UpdateCellRects(TReportCell* cell) const;

    // Clamped to kMinZoom..kMaxZoom.
    void SetZoom(qint32 percent);
    // Zoomed size: Trunc(PageWidth * Zoom / 100 + 0.5).
    qint32 zoomedWidth() const;
    qint32 zoomedHeight() const;
    void SetMargins(qint32 left, qint32 top, qint32 right, qint32 bottom);
    std::array<qint32, 4> GetMargins() const
    {
        return {MarginLeftMm, MarginTopMm, MarginRightMm, MarginBottomMm};
    }
    void SetPageSize(qint32 width, qint32 height);
    void ClearGrid();

    // --- Minimal building operations for templates made in code; the
    // designer's editing operations build on these.
    // Creates `rows` lines of `columns` equal cells over the printable width.
    bool NewTable(int columns, int rows);
    TReportLine* AppendLine(int cells, qint32 cellWidth);
    void SetCellText(int line, int cell, const QString& text);
    void SetLineHeight(int line, qint32 height);
    // Makes the cell at `cellIndex` of line `first` own the cells at the same
    // index of the lines first+1 .. last.
    bool MergeVertically(int first, int last, int cellIndex);
    TPRMoveCell* AddMoveCell(qint32 left, qint32 top, qint32 width = 90, qint32 height = 18);

    // --- Editing, as the designer and the windows that build default
    // templates use it. Commands that act on "the selected cell" take the
    // first of Selection. Each returns whether it changed the grid; every
    // change ends with RecalcLayout.
    void SelectCell(int line, int cell);
    // Cells cell1..cell2 of every line line1..line2.
    void SelectRange(int line1, int cell1, int cell2, int line2);
    void ClearSelection();
    bool isSelected(const TReportCell* c) const { return Selection.contains(const_cast<TReportCell*>(c)); }
    TReportCell* selectedCell() const { return Selection.isEmpty() ? nullptr : Selection.first(); }

    bool AddLine();         // at most one cell selected: copy of the last line below it
    bool InsertLineAbove(); // copy of the selected cell's line at its position
    bool InsertLineBelow(); // copy right below it, with the line's height fixed
    bool DeleteLines();     // every line holding a selected cell
    bool AddCell();         // one selected: copy of its line's last cell appended
    bool InsertCell();      // one selected: copy of it inserted before it
    bool DeleteCells();     // selected cells and their blocks' slaves; empty lines go
    bool MergeCells();
    bool UnmergeCell();
    // Splits the one selected cell into min(parts, Trunc(width / 12 + 0.5))
    // cells; parts outside 2..50 do nothing.
    bool SplitCell(int parts);

    // Per-selection setters.
    void SetBorders(bool left, qint32 leftWidth, bool top, qint32 topWidth, bool right, qint32 rightWidth,
                    bool bottom, qint32 bottomWidth);
    void SetAlignment(qint32 horz, qint32 vert);
    void SetCellWidth(qint32 width); // never below 10
    void SetCellFont(const LogFont& font);
    void SetTextColor(quint32 color);
    void SetBackColor(quint32 color);
    void SetDiagonals(qint32 diagonals);
    void SetPrintText(bool print);
    void SetMergeEqualVertically(bool merge);
    void SetDisplayFormat(const QString& format);

    // Boundary drags in page pixels. The range is where the boundary may go
    // while dragging; moving clamps to it.
    struct Range {
        qint32 min = 0, max = 0;
    };
    // The bottom edge of the line (of a merged block, its lowest line).
    Range LineBoundaryRange(const TReportCell* pressed) const;
    bool MoveLineBoundary(const TReportCell* pressed, qint32 bottom);
    // The right edge shared by the pressed cell and every cell ending where
    // it ends (only in lines with a selected cell or right neighbour, when
    // there are such lines).
    Range ColumnBoundaryRange(const TReportCell* pressed) const;
    bool MoveColumnBoundary(const TReportCell* pressed, qint32 right);

    // --- Floating cells.
    // A 90 x 18 floating cell without ruled edges at a point outside the grid.
    TPRMoveCell* AddMoveCellAt(qint32 x, qint32 y);
    bool DeleteMoveCell(TPRMoveCell* cell);
    void DeleteAllMoveCells();
    TReportCell* gridCellAt(qint32 x, qint32 y) const; // slaves are found as their owner
    TPRMoveCell* moveCellAt(qint32 x, qint32 y) const;

private:
    QList<TReportCell*> columnBoundaryCells(const TReportCell* pressed) const;
    Range columnRangeFor(const QList<TReportCell*>& moved) const;
    std::unique_ptr<TReportLine> copyLine(const TReportLine& src, bool below);
    void insertLine(int at, std::unique_ptr<TReportLine> line);
    void releaseMerge(TReportCell* c);
    void removeCell(TReportCell* c);
    void copyFrom(const TPRClass& other);
    void copyHeader(const TPRClass& other);
    bool loadBytes(const QByteArray& bytes, qint64& consumed, bool applyToProcess, QString* error);
    QByteArray saveBytes(bool fromProcess) const;
    friend class TemplateReader;
    friend class TemplateWriter;
};

} // namespace sp::report
