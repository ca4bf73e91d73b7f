// Reading and writing the template byte layout. The reader checks every
// count, length and reference against the bytes that are actually there, so a
// damaged or hostile file ends in "报表格式不能识别" and never in a crash or
// an allocation the file cannot pay for.
#include "reportengine/prReport.h"

#include "platform/GbkCodec.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

namespace sp::report {

namespace {

// GBK leaves ASCII as it is; most field names and numbers need no codec.
bool isAscii(const char* p, qsizetype n)
{
    // Any byte of 0x80 or above means the text needs GBK.
    for (qsizetype i = 0; i < n; ++i)
        if (quint8(p[i]) >= 0x80)
            return false;
    return true;
}

// Bytes that are not GBK (a double-byte character cut in two, a code page
// extra) are kept as private-use characters U+F700 + byte, so a template
// saved unchanged gets exactly its old bytes back.
constexpr ushort kRawByteBase = 0xF700;

// Only U+F780..U+F7FF count, because ASCII bytes are never kept raw and so a raw byte is always
// 0x80 or above.
bool isRawByte(QChar c)
{
    return c.unicode() >= kRawByteBase + 0x80 && c.unicode() <= kRawByteBase + 0xFF;
}

// ASCII bytes are copied as they are. For any other byte, that byte and the next are tried as one
// GBK pair, which is accepted only if it decodes to a single character other than "?" and encodes
// back to the same two bytes. Otherwise only the first byte is kept, as U+F700 + byte, and
// decoding resumes at the next one; a lone 0xB0 at the end becomes U+F7B0.
QString decodeLossless(const char* p, qsizetype n)
{
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const quint8 b = quint8(p[i]);
        if (b < 0x80) {
            out.append(QLatin1Char(char(b)));
            ++i;
            continue;
        }
        if (i + 1 < n) {
            const QByteArray pair(p + i, 2);
            const QString ch = fromGbk(pair);
            if (ch.size() == 1 && ch != QLatin1String("?") && toGbk(ch) == pair) {
                out.append(ch);
                i += 2;
                continue;
            }
        }
        out.append(QChar(ushort(kRawByteBase + b)));
        ++i;
    }
    return out;
}

QString decodeText(const char* p, qsizetype n)
{
    // Pure ASCII is read as Latin-1, which gives the same characters without the codec.
    if (isAscii(p, n))
        return QString::fromLatin1(p, n);
    const QString text = fromGbk(QByteArray(p, n));
    // The codec puts "?" for what it cannot read; more of them than the
    // bytes had means something was not GBK.
    if (text.count(QLatin1Char('?')) == QByteArrayView(p, n).count('?'))
        return text;
    // Rebuilt byte by byte so that unreadable bytes come back unchanged on save.
    return decodeLossless(p, n);
}

// Inverse of decodeText. ASCII goes out as Latin-1, and text with no raw-byte characters goes out
// as GBK in one piece. Mixed text becomes GBK runs, with each raw-byte character written back as
// its single byte.
QByteArray encodeText(const QString& s)
{
    bool ascii = true, raw = false;
    for (QChar c : s) {
        ascii = ascii && c.unicode() < 0x80;
        raw = raw || isRawByte(c);
    }
    if (ascii)
        return s.toLatin1();
    if (!raw)
        return toGbk(s);
    QByteArray out;
    qsizetype start = 0;
    // The loop runs up to s.size() so the run after the last raw character is flushed too. "中"
    // followed by U+F7B0 gives the GBK bytes of "中", then 0xB0, then an empty run.
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i < s.size() && !isRawByte(s[i]))
            continue;
        out.append(toGbk(s.mid(start, i - start)));
        if (i < s.size())
            out.append(char(s[i].unicode() - kRawByteBase));
        start = i + 1;
    }
    return out;
}

// Thrown by TemplateReader and caught only in loadBytes, which turns it into the user message and
// keeps the detail in LoadErrorDetail.
struct FormatError {
    QString detail;
};

// Smallest number of bytes a record can take, used to refuse counts that the
// rest of the file could not possibly hold.
constexpr qint64 kLineRecordBytes = 4 * 4 + 16;
constexpr qint64 kLogFontBytes = 60;

// The bytes readCell takes when both texts are empty, there is no picture and no merged cells: 181
// before version 10003, plus one byte each for PrintText (10003) and MergeEqualVertically (10004).
qint64 minCellBytes(qint32 version)
{
    qint64 n = 4 * 4 + 16 * 2 + 3 * 4 + 4 * (1 + 4) + 3 * 4 + 2 * 4 + 2 * 4 + 1 + kLogFontBytes + 2 * 4 + 4;
    if (version >= 10003)
        ++n;
    if (version >= 10004)
        ++n;
    return n;
}

// The same measure for readMoveCell, which comes to 158 bytes.
constexpr qint64 kMoveCellBytes = 16 * 2 + 5 * 4 + 4 * (1 + 4) + 4 + 1 + 3 * 4 + 2 * 4 + 1 + kLogFontBytes;

} // namespace

// Reads little-endian fields from a byte array it does not own, so the array must outlive the
// reader. Every read checks the bytes left first and throws FormatError through fail, so a parse
// is a plain run of calls with no error check after each one.
class TemplateReader {
public:
    TemplateReader(const QByteArray& bytes) : m_data(bytes.constData()), m_size(bytes.size()) {}

    qint64 pos() const { return m_pos; }
    qint64 remaining() const { return m_size - m_pos; }

    // The n < 0 test also catches negative lengths, which a damaged count can produce.
    void need(qint64 n, const char* what)
    {
        if (n < 0 || n > remaining())
            fail(QStringLiteral("%1 past the end at byte %2").arg(QLatin1String(what)).arg(m_pos));
    }
    [[noreturn]] void fail(const QString& detail) { throw FormatError{detail}; }

    qint32 i32(const char* what = "integer")
    {
        need(4, what);
        const qint32 v = qFromLittleEndian<qint32>(m_data + m_pos);
        m_pos += 4;
        return v;
    }
    quint8 u8(const char* what = "flag")
    {
        need(1, what);
        return quint8(m_data[m_pos++]);
    }
    PRRect rect()
    {
        PRRect r;
        r.left = i32("rectangle");
        r.top = i32("rectangle");
        r.right = i32("rectangle");
        r.bottom = i32("rectangle");
        return r;
    }
    QString str(const char* what)
    {
        const qint64 at = m_pos;
        const qint32 n = i32(what);
        // The length is checked against kMaxStringBytes before need, so a text never takes more
        // than that limit even when the file is long enough.
        if (n < 0 || n > kMaxStringBytes)
            fail(QStringLiteral("%1 of %2 bytes at byte %3").arg(QLatin1String(what)).arg(n).arg(at));
        need(n, what);
        const QString text = decodeText(m_data + m_pos, n);
        m_pos += n;
        return text;
    }
    ReportPicture bmp(const char* what)
    {
        // The bitmap file header tells the length of the whole image.
        need(14, what);
        // The 14-byte file header starts with "BM" and holds the bitmap's total length, header
        // included, at offset 2.
        if (m_data[m_pos] != 'B' || m_data[m_pos + 1] != 'M')
            fail(QStringLiteral("%1 is not a bitmap at byte %2").arg(QLatin1String(what)).arg(m_pos));
        const quint32 size = qFromLittleEndian<quint32>(m_data + m_pos + 2);
        // 26 is the 14-byte file header plus the smallest 12-byte info header, and the whole
        // length must still be in the buffer.
        if (size < 26 || qint64(size) > remaining())
            fail(QStringLiteral("%1 of %2 bytes at byte %3").arg(QLatin1String(what)).arg(size).arg(m_pos));
        QByteArray bytes(m_data + m_pos, qsizetype(size));
        m_pos += size;
        return ReportPicture(std::move(bytes));
    }
    LogFont font()
    {
        // One check covers all 60 bytes: five integers, eight flag bytes and the 32-byte face
        // name. This is why the name can be copied without a check of its own.
        need(kLogFontBytes, "font");
        LogFont f;
        f.lfHeight = i32();
        f.lfWidth = i32();
        f.lfEscapement = i32();
        f.lfOrientation = i32();
        f.lfWeight = i32();
        f.lfItalic = u8();
        f.lfUnderline = u8();
        f.lfStrikeOut = u8();
        f.lfCharSet = u8();
        f.lfOutPrecision = u8();
        f.lfClipPrecision = u8();
        f.lfQuality = u8();
        f.lfPitchAndFamily = u8();
        std::memcpy(f.lfFaceName.data(), m_data + m_pos, 32);
        m_pos += 32;
        return f;
    }

private:
    const char* m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};

// Appends fields in the same encoding the reader takes. The field order in saveBytes must match
// loadBytes, readCell and readMoveCell exactly.
class TemplateWriter {
public:
    QByteArray out;

    void i32(qint32 v)
    {
        char b[4];
        qToLittleEndian<qint32>(v, b);
        out.append(b, 4);
    }
    void u8(quint8 v) { out.append(char(v)); }
    void rect(const PRRect& r)
    {
        i32(r.left);
        i32(r.top);
        i32(r.right);
        i32(r.bottom);
    }
    void str(const QString& s)
    {
        QByteArray bytes = encodeText(s);
        if (bytes.size() > kMaxStringBytes) {
            // Readers refuse longer texts, so cut at a character boundary.
            qsizetype i = 0, keep = 0;
            while (i < bytes.size()) {
                // A byte of 0x81 or more is taken as the first of a two-byte GBK character, so a
                // pair is never split. Bytes are kept while the next character still fits within
                // kMaxStringBytes.
                const qsizetype step = quint8(bytes[i]) >= 0x81 ? 2 : 1;
                if (i + step > kMaxStringBytes)
                    break;
                i += step;
                keep = i;
            }
            bytes.truncate(keep);
        }
        i32(qint32(bytes.size()));
        out.append(bytes);
    }
    void font(const LogFont& f)
    {
        i32(f.lfHeight);
        i32(f.lfWidth);
        i32(f.lfEscapement);
        i32(f.lfOrientation);
        i32(f.lfWeight);
        u8(f.lfItalic);
        u8(f.lfUnderline);
        u8(f.lfStrikeOut);
        u8(f.lfCharSet);
        u8(f.lfOutPrecision);
        u8(f.lfClipPrecision);
        u8(f.lfQuality);
        u8(f.lfPitchAndFamily);
        out.append(f.lfFaceName.data(), 32);
    }
    void picture(quint8 has, const ReportPicture& p)
    {
        u8(has);
        if (has == 1) {
            // A flag of 1 with no picture writes a blank 1×1 bitmap, because readers expect a
            // bitmap after that flag. Any other flag value writes only the flag.
            if (p.isNull())
                out.append(ReportPicture::fromImage(QImage(1, 1, QImage::Format_RGB32)).bmp());
            else
                out.append(p.bmp());
        }
    }
};

namespace {

struct CellRef {
    // Line and cell index in the grid; -1, -1 is written when there is no cell.
    qint32 line, cell;
};

// Field order must match the cell part of saveBytes. Merge references come back as positions
// through owner and slaves, because the cells they name may not exist yet.
void readCell(TemplateReader& r, qint32 version, TReportCell& c, CellRef& owner, QList<CellRef>& slaves,
              qint64 totalCells)
{
    c.TextMargin = r.i32();
    c.IndexInLine = r.i32();
    c.Left = r.i32();
    c.Width = r.i32();
    c.CellRect = r.rect();
    c.TextRect = r.rect();
    c.Reserved = r.i32();
    c.RequiredHeight = r.i32();
    c.MergedTextHeight = r.i32();
    // MinHeight is not in the file, so every loaded cell starts at 18.
    c.MinHeight = 18;
    c.LeftLine = r.u8();
    c.LeftLineWidth = r.i32();
    c.TopLine = r.u8();
    c.TopLineWidth = r.i32();
    c.RightLine = r.u8();
    c.RightLineWidth = r.i32();
    c.BottomLine = r.u8();
    c.BottomLineWidth = r.i32();
    c.Diagonals = r.i32();
    c.TextColor = quint32(r.i32());
    c.BackColor = quint32(r.i32());
    // Fields added in later versions get defaults for older files: the text is printed and there
    // is no vertical merging.
    c.PrintText = version >= 10003 ? r.u8() : 1;
    c.MergeEqualVertically = version >= 10004 ? r.u8() : 0;
    c.HorzAlign = r.i32();
    c.VertAlign = r.i32();
    c.Text = r.str("cell text");
    c.DisplayFormat = r.str("display format");
    c.HasPicture = r.u8();
    if (c.HasPicture == 1)
        c.Picture = r.bmp("cell picture");
    c.Font = r.font();
    owner.line = r.i32("merge reference");
    owner.cell = r.i32("merge reference");
    const qint64 at = r.pos();
    const qint32 n = r.i32("slave count");
    // There can be at most one slave per cell in the grid, and each needs 8 bytes still in the
    // buffer, so reserve never asks for more than the file can hold.
    if (n < 0 || n > totalCells || qint64(n) * 8 > r.remaining())
        r.fail(QStringLiteral("slave count %1 at byte %2").arg(n).arg(at));
    slaves.reserve(n);
    for (qint32 i = 0; i < n; ++i) {
        CellRef s;
        s.line = r.i32("merge reference");
        s.cell = r.i32("merge reference");
        slaves.append(s);
    }
}

void readMoveCell(TemplateReader& r, TPRMoveCell& m)
{
    m.Rect = r.rect();
    m.TextRect = r.rect();
    m.TextMargin = r.i32();
    m.Left = r.i32();
    m.Width = r.i32();
    m.Top = r.i32();
    m.Height = r.i32();
    m.LeftLine = r.u8();
    m.LineWidth = r.i32();
    m.TopLine = r.u8();
    m.TopLineWidth = r.i32();
    m.RightLine = r.u8();
    m.RightLineWidth = r.i32();
    m.BottomLine = r.u8();
    m.BottomLineWidth = r.i32();
    m.TextColor = quint32(r.i32());
    // The floating cell record has no background colour, so white is set.
    m.BackColor = kColorWhite;
    m.PrintText = r.u8();
    m.HorzAlign = r.i32();
    m.VertAlign = r.i32();
    m.CharSpacing = r.i32();
    m.Text = r.str("floating cell text");
    m.DisplayFormat = r.str("display format");
    m.HasPicture = r.u8();
    if (m.HasPicture == 1)
        m.Picture = r.bmp("floating cell picture");
    m.Font = r.font();
}

} // namespace

// Parses into a local document and moves it into this object only after every record has been
// read. A refused file therefore leaves the current template as it was, apart from
// LoadErrorDetail. consumed receives the number of bytes the template took.
bool TPRClass::loadBytes(const QByteArray& bytes, qint64& consumed, bool applyToProcess, QString* error)
{
    TemplateReader r(bytes);
    TPRClass doc;
    try {
        const qint32 version = r.i32("version");
        // Versions outside kFirstVersion..kCurrentVersion are refused, and each optional field is
        // read only from the version that added it.
        if (version < kFirstVersion || version > kCurrentVersion)
            r.fail(QStringLiteral("version %1").arg(version));
        doc.Version = version;
        doc.AddSpace = r.u8();
        doc.PrintLines = r.u8();
        doc.ReservedFlag = version >= 10001 ? r.u8() : 0;
        doc.GroupField = version >= 10002 ? r.str("group field") : QString();
        doc.PagedField = version >= 10006 ? r.str("paged field") : QString();
        doc.GroupPageBreak = version >= 10005 ? r.u8() : 0;
        doc.ShowBackground = version >= 10008 ? r.u8() : 0;
        if (doc.ShowBackground == 1)
            doc.Background = r.bmp("background");
        // The stored zoom is skipped, so a loaded template always shows at 100.
        r.i32("zoom");
        doc.Zoom = 100;
        doc.PageWidth = r.i32();
        doc.PageHeight = r.i32();
        doc.MarginLeftPx = r.i32();
        doc.MarginTopPx = r.i32();
        doc.MarginRightPx = r.i32();
        doc.MarginBottomPx = r.i32();
        doc.MarginLeftMm = r.i32();
        doc.MarginTopMm = r.i32();
        doc.MarginRightMm = r.i32();
        doc.MarginBottomMm = r.i32();
        doc.ReservedByte2 = r.u8();
        doc.DataLine = r.i32();
        doc.ReservedInt = r.i32();

        // The grid: all cell counts first, then the line records.
        const qint64 countAt = r.pos();
        const qint32 lineCount = r.i32("line count");
        // Each line needs its 4-byte cell count plus its fixed record, so a count the remaining
        // bytes cannot hold stops before cellCounts is allocated.
        if (lineCount < 0 || qint64(lineCount) * (4 + kLineRecordBytes) > r.remaining())
            r.fail(QStringLiteral("line count %1 at byte %2").arg(lineCount).arg(countAt));
        std::vector<qint32> cellCounts(size_t(lineCount), 0);
        qint64 totalCells = 0;
        const qint64 cellBytes = minCellBytes(version);
        for (qint32 i = 0; i < lineCount; ++i) {
            const qint64 at = r.pos();
            const qint32 n = r.i32("cell count");
            totalCells += std::max<qint32>(n, 0);
            // The running total of cells at their smallest size, plus every line record, must
            // still fit. With 2 lines and 3 cells so far at version 10004, that is 3 × 183 + 2 ×
            // 32 = 613 bytes.
            if (n < 0 || totalCells * cellBytes + qint64(lineCount) * kLineRecordBytes > r.remaining())
                r.fail(QStringLiteral("cell count %1 at byte %2").arg(n).arg(at));
            cellCounts[size_t(i)] = n;
        }
        // All lines and cells are created empty before any is read, so merge references can be
        // resolved by position afterwards.
        doc.Lines.reserve(size_t(lineCount));
        for (qint32 i = 0; i < lineCount; ++i) {
            auto l = std::make_unique<TReportLine>();
            l->Owner = &doc;
            l->Cells.reserve(size_t(cellCounts[size_t(i)]));
            for (qint32 j = 0; j < cellCounts[size_t(i)]; ++j) {
                auto c = std::make_unique<TReportCell>();
                c->OwnerLine = l.get();
                l->Cells.push_back(std::move(c));
            }
            doc.Lines.push_back(std::move(l));
        }
        struct Pending {
            TReportCell* cell;
            CellRef owner;
            QList<CellRef> slaves;
            qint64 at;
        };
        std::vector<Pending> pending;
        for (auto& l : doc.Lines) {
            l->Index = r.i32();
            l->MinHeight = r.i32();
            l->ManualHeight = r.i32();
            l->Top = r.i32();
            l->Rect = r.rect();
            for (auto& c : l->Cells) {
                // p.at keeps the cell's byte offset for the error text, and only cells with an
                // owner or slaves are queued.
                Pending p{c.get(), {-1, -1}, {}, r.pos()};
                readCell(r, version, *c, p.owner, p.slaves, totalCells);
                if (p.owner.line >= 0 && p.owner.cell >= 0)
                    pending.push_back(std::move(p));
                else if (!p.slaves.isEmpty())
                    pending.push_back(std::move(p));
            }
        }
        // References may point forwards, so they are resolved once every
        // cell exists; one that points outside the grid refuses the file.
        for (Pending& p : pending) {
            if (p.owner.line >= 0 && p.owner.cell >= 0) {
                TReportCell* o = doc.cell(p.owner.line, p.owner.cell);
                // A position outside the grid, for which doc.cell gives null, or a cell naming
                // itself refuses the whole file.
                if (!o || o == p.cell)
                    r.fail(QStringLiteral("merge reference (%1, %2) of the cell at byte %3")
                               .arg(p.owner.line)
                               .arg(p.owner.cell)
                               .arg(p.at));
                p.cell->OwnerCell = o;
            }
            for (const CellRef& s : p.slaves) {
                TReportCell* sc = doc.cell(s.line, s.cell);
                if (!sc || sc == p.cell)
                    r.fail(QStringLiteral("merged cell reference (%1, %2) of the cell at byte %3")
                               .arg(s.line)
                               .arg(s.cell)
                               .arg(p.at));
                p.cell->SlaveCells.append(sc);
            }
        }

        doc.PrinterName = version >= 10009 ? r.str("printer name") : QString();
        // DEVMODE members are 16-bit: truncated when read.
        doc.StoredPaper.paperSize = qint16(r.i32("paper"));
        doc.StoredPaper.orientation = qint16(r.i32("paper"));
        doc.StoredPaper.paperLength = qint16(r.i32("paper"));
        doc.StoredPaper.paperWidth = qint16(r.i32("paper"));
        doc.FirstFooterLine = r.i32("first footer line");
        doc.RecalcLayout();
        if (version >= 10007) {
            const qint64 at = r.pos();
            const qint32 n = r.i32("floating cell count");
            if (n < 0 || qint64(n) * kMoveCellBytes > r.remaining())
                r.fail(QStringLiteral("floating cell count %1 at byte %2").arg(n).arg(at));
            doc.MoveCells.reserve(size_t(n));
            for (qint32 i = 0; i < n; ++i) {
                auto m = std::make_unique<TPRMoveCell>();
                readMoveCell(r, *m);
                doc.MoveCells.push_back(std::move(m));
            }
        }
    } catch (const FormatError& e) {
        LoadErrorDetail = e.detail;
        if (error)
            *error = formatNotRecognised();
        return false;
    }
    // The byte after the last record; LoadFromStream seeks there.
    consumed = r.pos();

    // Keep the designer-side state of this control, take everything else.
    const quint8 mode = PrintMode;
    const bool edit = CReportEdit;
    *this = std::move(doc);
    PrintMode = mode;
    CReportEdit = edit;
    LoadErrorDetail.clear();

    // A template load publishes page size, printer and paper to the process-wide page state; page
    // decodes pass false and leave that state untouched. The printer and paper callbacks are
    // called only when they are set.
    if (applyToProcess) {
        ProcessPageState& st = processPageState();
        st.pageWidth = PageWidth;
        st.pageHeight = PageHeight;
        st.pageSizeKnown = true;
        st.zoom = 100;
        if (!PrinterName.isEmpty() && st.selectPrinter)
            st.selectPrinter(PrinterName);
        st.paper = StoredPaper;
        if (st.applyPaper)
            st.applyPaper(StoredPaper);
    }
    return true;
}

// Always writes the current version's layout with zoom 100, whatever Version and Zoom hold.
// fromProcess takes the paper from the process-wide page state instead of StoredPaper.
QByteArray TPRClass::saveBytes(bool fromProcess) const
{
    TemplateWriter w;
    // Only a size guess of about 8 cells of 220 bytes per line; the array grows past it as needed.
    w.out.reserve(1024 + qsizetype(Lines.size()) * 8 * 220);
    w.i32(kCurrentVersion);
    w.u8(AddSpace);
    w.u8(PrintLines);
    w.u8(ReservedFlag);
    w.str(GroupField);
    w.str(PagedField);
    w.u8(GroupPageBreak);
    w.picture(ShowBackground, Background);
    w.i32(100);
    w.i32(PageWidth);
    w.i32(PageHeight);
    w.i32(MarginLeftPx);
    w.i32(MarginTopPx);
    w.i32(MarginRightPx);
    w.i32(MarginBottomPx);
    w.i32(MarginLeftMm);
    w.i32(MarginTopMm);
    w.i32(MarginRightMm);
    w.i32(MarginBottomMm);
    w.u8(ReservedByte2);
    w.i32(DataLine);
    w.i32(ReservedInt);

    w.i32(qint32(Lines.size()));
    for (const auto& l : Lines)
        w.i32(qint32(l->Cells.size()));
    // References are written as positions, which layout keeps current.
    auto position = [this](const TReportCell* c, qint32& li, qint32& ci) {
        // A null pointer or a cell not found in Lines gives -1, -1, which the reader treats as no
        // reference. The search walks the whole grid for each reference.
        li = -1;
        ci = -1;
        for (size_t i = 0; c && i < Lines.size(); ++i) {
            if (Lines[i].get() != c->OwnerLine)
                continue;
            const auto& cells = Lines[i]->Cells;
            for (size_t j = 0; j < cells.size(); ++j)
                if (cells[j].get() == c) {
                    li = qint32(i);
                    ci = qint32(j);
                }
        }
    };
    for (const auto& l : Lines) {
        w.i32(l->Index);
        w.i32(l->MinHeight);
        w.i32(l->ManualHeight);
        w.i32(l->Top);
        w.rect(l->Rect);
        for (const auto& cp : l->Cells) {
            const TReportCell& c = *cp;
            w.i32(c.TextMargin);
            w.i32(c.IndexInLine);
            w.i32(c.Left);
            w.i32(c.Width);
            w.rect(c.CellRect);
            w.rect(c.TextRect);
            w.i32(c.Reserved);
            w.i32(c.RequiredHeight);
            w.i32(c.MergedTextHeight);
            w.u8(c.LeftLine);
            w.i32(c.LeftLineWidth);
            w.u8(c.TopLine);
            w.i32(c.TopLineWidth);
            w.u8(c.RightLine);
            w.i32(c.RightLineWidth);
            w.u8(c.BottomLine);
            w.i32(c.BottomLineWidth);
            w.i32(c.Diagonals);
            w.i32(qint32(c.TextColor));
            w.i32(qint32(c.BackColor));
            w.u8(c.PrintText);
            w.u8(c.MergeEqualVertically);
            w.i32(c.HorzAlign);
            w.i32(c.VertAlign);
            w.str(c.Text);
            w.str(c.DisplayFormat);
            w.picture(c.HasPicture, c.Picture);
            w.font(c.Font);
            qint32 li, ci;
            position(c.OwnerCell, li, ci);
            w.i32(li);
            w.i32(ci);
            w.i32(qint32(c.SlaveCells.size()));
            for (const TReportCell* s : c.SlaveCells) {
                position(s, li, ci);
                w.i32(li);
                w.i32(ci);
            }
        }
    }
    w.str(PrinterName);
    const PaperValues paper = fromProcess ? processPageState().paper : StoredPaper;
    w.i32(paper.paperSize);
    w.i32(paper.orientation);
    w.i32(paper.paperLength);
    w.i32(paper.paperWidth);
    w.i32(FirstFooterLine);
    w.i32(qint32(MoveCells.size()));
    for (const auto& mp : MoveCells) {
        // A copy, so the rectangles can be updated in this const method without changing the
        // stored cell.
        TPRMoveCell m = *mp;
        m.updateRects();
        w.rect(m.Rect);
        w.rect(m.TextRect);
        w.i32(m.TextMargin);
        w.i32(m.Left);
        w.i32(m.Width);
        w.i32(m.Top);
        w.i32(m.Height);
        w.u8(m.LeftLine);
        w.i32(m.LineWidth);
        w.u8(m.TopLine);
        w.i32(m.TopLineWidth);
        w.u8(m.RightLine);
        w.i32(m.RightLineWidth);
        w.u8(m.BottomLine);
        w.i32(m.BottomLineWidth);
        w.i32(qint32(m.TextColor));
        w.u8(m.PrintText);
        w.i32(m.HorzAlign);
        w.i32(m.VertAlign);
        w.i32(m.CharSpacing);
        w.str(m.Text);
        w.str(m.DisplayFormat);
        w.picture(m.HasPicture, m.Picture);
        w.font(m.Font);
    }
    return w.out;
}

bool TPRClass::LoadFromBlob(const QByteArray& blob, QString* error)
{
    qint64 consumed = 0;
    // Loading from a blob also applies page size, printer and paper to the process.
    return loadBytes(blob, consumed, true, error);
}

QByteArray TPRClass::SaveToBlob()
{
    // Sets this object to zoom 100 and the current version and refreshes the floating-cell
    // rectangles before writing. The paper saved is the process's current one.
    Zoom = 100;
    Version = kCurrentVersion;
    for (auto& m : MoveCells)
        m->updateRects();
    return saveBytes(true);
}

bool TPRClass::LoadFromStream(QIODevice& device, qint64 pos, QString* error)
{
    // A sequential device cannot seek, so it is read from wherever it currently stands.
    if (!device.isReadable() || (!device.isSequential() && !device.seek(pos))) {
        if (error)
            *error = device.errorString();
        return false;
    }
    // Everything up to the end is read, because the template may be followed by other data.
    const QByteArray bytes = device.readAll();
    qint64 consumed = 0;
    if (!loadBytes(bytes, consumed, true, error))
        return false;
    // Leaves a seekable device just after the template, so the data that follows can be read from
    // there.
    if (!device.isSequential())
        device.seek(pos + consumed);
    return true;
}

bool TPRClass::SaveToStream(QIODevice& device, qint64 pos, QString* error)
{
    const QByteArray bytes = SaveToBlob();
    // A short write counts as a failure.
    if (!device.isWritable() || (!device.isSequential() && !device.seek(pos)) ||
        device.write(bytes) != bytes.size()) {
        if (error)
            *error = device.errorString();
        return false;
    }
    return true;
}

bool TPRClass::LoadFromFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Position 0, since a template file holds the template at its start.
    return LoadFromStream(f, 0, error);
}

bool TPRClass::SaveToFile(const QString& path, QString* error)
{
    // Written beside the old file and renamed over it only when complete: a
    // full disk or a crash mid-write leaves the old template readable.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (!SaveToStream(f, 0, error)) {
        // Discards the temporary file so the old template is kept.
        f.cancelWriting();
        return false;
    }
    // commit() would rename a file whose buffered tail failed to reach the
    // disk; flushing first catches that.
    if (!f.flush()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool TPRClass::decodePage(const QByteArray& bytes, TPRClass& into, QString* error)
{
    qint64 consumed = 0;
    // Decodes a stored page into into without touching the process page state; exportPages reads
    // pages this way.
    return into.loadBytes(bytes, consumed, false, error);
}

QByteArray TPRClass::encodePage() const
{
    // Unlike SaveToBlob, keeps the page's own stored paper and changes nothing in this object.
    return saveBytes(false);
}

} // namespace sp::report
