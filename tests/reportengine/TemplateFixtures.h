/*
 * Builds the inputs the report-engine tests load and compare: sampleImage paints small two-tone
 * pictures, sampleTemplate fills a TPRClass with non-default texts, colours, fonts, merges,
 * pictures and floating cells, and VersionEncoder turns such a model into bytes.
 * VersionEncoder::encode walks the model in one fixed order: header flags and strings, page size
 * and margins, every line's cell count, each line with its cells, then printer, paper, footer line
 * and floating cells. It appends little-endian 32-bit integers, single bytes, length-prefixed GBK
 * strings and raw bitmap bytes to the public out buffer. Which optional fields appear depends only
 * on the version given to the constructor, and the paper values come from the constructor rather
 * than the model.
 */
#pragma once
// Templates for the engine's tests: a rich sample built in code, and an
// encoder of our own that writes the byte layout of any accepted version, so
// the reader is checked against an independent writer and not against itself.
#include "platform/GbkCodec.h"
#include "reportengine/prReport.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtEndian>

namespace sp::report::test {

// The black top-left quarter keeps the picture from being one flat colour, so a mirrored or
// shifted bitmap shows up; for 7×5, integer division gives a 3×2 black block.
inline QImage sampleImage(int w, int h, QColor color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, Qt::black);
    return img;
}

// Three lines of four cells: a merged block over lines 0..2 of column 3 (the
// owner's slave list points forwards), diagonals, colours, fonts, a picture,
// pictures in a floating cell and a background.
inline TPRClass sampleTemplate()
{
    TPRClass doc;
    doc.SetPageSize(794, 1123);
    doc.AddSpace = 1;
    doc.PrintLines = 1;
    doc.ReservedFlag = 1;
    // Chinese text here and in the other strings makes str() write multi-byte GBK, so a length
    // counted in characters instead of bytes would break the round trip.
    doc.GroupField = QStringLiteral("细表.fStore");
    doc.PagedField = QStringLiteral("细表.fNo");
    doc.GroupPageBreak = 1;
    doc.DataLine = 12;
    doc.FirstFooterLine = 2;
    doc.PrinterName = QStringLiteral("财务部打印机");
    doc.SetMargins(15, 12, 11, 9);
    // Each line gets a different second argument (120, 121, 122), so lines read back in the wrong
    // order do not compare equal.
    for (int i = 0; i < 3; ++i)
        doc.AppendLine(4, 120 + i);
    doc.SetLineHeight(1, 40);
    doc.SetCellText(0, 0, QStringLiteral("采购订单"));
    doc.SetCellText(0, 1, QStringLiteral("主表.fNo"));
    doc.SetCellText(1, 0, QStringLiteral("细表.fName"));
    doc.SetCellText(1, 1, QStringLiteral("True"));
    // The CR LF pair puts a line break inside one cell text, and that break must survive encoding.
    doc.SetCellText(2, 0, QStringLiteral("合计\r\n大写"));
    doc.SetCellText(0, 3, QStringLiteral("备注"));
    TReportCell* c = doc.cell(1, 1);
    // 0x001 | 0x200 is 0x201, the value the CLI dump test expects for this cell.
    c->Diagonals = 0x001 | 0x200;
    c->TextColor = 0x0000FF;
    c->BackColor = 0x00FFCC;
    c->PrintText = 0;
    c->MergeEqualVertically = 1;
    c->HorzAlign = 2;
    c->VertAlign = 0;
    c->DisplayFormat = QStringLiteral("0.00");
    c->LeftLine = 0;
    c->BottomLineWidth = 2;
    c->Font.setFaceName(QStringLiteral("黑体"));
    // A negative height here and a positive 14 on the picture cell cover both signs of the same
    // field.
    c->Font.lfHeight = -21;
    c->Font.lfWeight = 700;
    c->Font.lfItalic = 1;
    c->Font.lfUnderline = 1;
    // This 7×5 picture is what the dump test checks as width 7 and height 5.
    TReportCell* pic = doc.cell(2, 2);
    pic->Picture = ReportPicture::fromImage(sampleImage(7, 5, Qt::red));
    pic->HasPicture = 1;
    pic->Font.setFaceName(QStringLiteral("Arial"));
    pic->Font.lfHeight = 14;
    pic->Font.lfStrikeOut = 1;
    doc.MergeVertically(0, 2, 3);
    TPRMoveCell* m = doc.AddMoveCell(300, 900, 150, 24);
    m->Text = QStringLiteral("[主表.fDate]");
    m->DisplayFormat = QStringLiteral("yyyy年MM月dd日");
    m->CharSpacing = 3;
    m->HorzAlign = 1;
    m->TopLine = 1;
    m->TopLineWidth = 2;
    m->TextColor = 0x112233;
    TPRMoveCell* m2 = doc.AddMoveCell(20, 1000, 60, 60);
    m2->Picture = ReportPicture::fromImage(sampleImage(4, 4, Qt::blue));
    m2->HasPicture = 1;
    // The background is written only when ShowBackground is exactly 1, so both are set together.
    doc.Background = ReportPicture::fromImage(sampleImage(3, 3, Qt::green));
    doc.ShowBackground = 1;
    doc.RecalcLayout();
    return doc;
}

// Writes the document in the layout of `version`, leaving out the fields
// that version does not have.
class VersionEncoder {
public:
    // A default PaperValues leaves the four paper fields value-initialised; tst_prcli passes {9,
    // 1, 0, 0}, which encode writes as paperSize, orientation, paperLength and paperWidth.
    VersionEncoder(qint32 version, PaperValues paper = {}) : m_version(version), m_paper(paper) {}

    // Each optional field is gated by the lowest version that has it, and file order is not
    // version order: PagedField (10006) comes before GroupPageBreak (10005). For example, 10004
    // writes ReservedFlag, GroupField, PrintText and MergeEqualVertically, but no PagedField,
    // GroupPageBreak, background, PrinterName or floating cells.
    QByteArray encode(const TPRClass& d)
    {
        // Cleared first so one encoder can encode several models without mixing their bytes.
        out.clear();
        i32(m_version);
        u8(d.AddSpace);
        u8(d.PrintLines);
        if (m_version >= 10001)
            u8(d.ReservedFlag);
        if (m_version >= 10002)
            str(d.GroupField);
        if (m_version >= 10006)
            str(d.PagedField);
        if (m_version >= 10005)
            u8(d.GroupPageBreak);
        if (m_version >= 10008) {
            // The flag is written for every 10008+ file, but bitmap bytes follow only when it is
            // exactly 1; they carry no length prefix, so a reader has to take their extent from
            // the bitmap data itself.
            u8(d.ShowBackground);
            if (d.ShowBackground == 1)
                out.append(d.Background.bmp());
        }
        // A fixed 100, written whatever the model holds.
        i32(100);
        i32(d.PageWidth);
        i32(d.PageHeight);
        i32(d.MarginLeftPx);
        i32(d.MarginTopPx);
        i32(d.MarginRightPx);
        i32(d.MarginBottomPx);
        i32(d.MarginLeftMm);
        i32(d.MarginTopMm);
        i32(d.MarginRightMm);
        i32(d.MarginBottomMm);
        u8(d.ReservedByte2);
        i32(d.DataLine);
        i32(d.ReservedInt);
        // All per-line cell counts come before any line record, so a reader knows the shape of the
        // whole grid before it reads the first cell.
        i32(d.lineCount());
        for (const auto& l : d.Lines)
            i32(l->cellCount());
        for (const auto& l : d.Lines) {
            i32(l->Index);
            i32(l->MinHeight);
            i32(l->ManualHeight);
            i32(l->Top);
            rect(l->Rect);
            for (const auto& cp : l->Cells) {
                const TReportCell& c = *cp;
                i32(c.TextMargin);
                i32(c.IndexInLine);
                i32(c.Left);
                i32(c.Width);
                rect(c.CellRect);
                rect(c.TextRect);
                i32(c.Reserved);
                i32(c.RequiredHeight);
                i32(c.MergedTextHeight);
                u8(c.LeftLine);
                i32(c.LeftLineWidth);
                u8(c.TopLine);
                i32(c.TopLineWidth);
                u8(c.RightLine);
                i32(c.RightLineWidth);
                u8(c.BottomLine);
                i32(c.BottomLineWidth);
                i32(c.Diagonals);
                // Colours are cast to qint32 so i32 writes their bit pattern unchanged.
                i32(qint32(c.TextColor));
                i32(qint32(c.BackColor));
                if (m_version >= 10003)
                    u8(c.PrintText);
                if (m_version >= 10004)
                    u8(c.MergeEqualVertically);
                i32(c.HorzAlign);
                i32(c.VertAlign);
                str(c.Text);
                str(c.DisplayFormat);
                u8(c.HasPicture);
                if (c.HasPicture == 1)
                    out.append(c.Picture.bmp());
                font(c.Font);
                // The owner and each slave are stored as (line index, cell index) pairs rather
                // than pointers; see ref.
                ref(c.OwnerCell);
                i32(qint32(c.SlaveCells.size()));
                for (const TReportCell* s : c.SlaveCells)
                    ref(s);
            }
        }
        // PrinterName exists only from 10009, but the four paper values and FirstFooterLine are
        // written for every version.
        if (m_version >= 10009)
            str(d.PrinterName);
        i32(m_paper.paperSize);
        i32(m_paper.orientation);
        i32(m_paper.paperLength);
        i32(m_paper.paperWidth);
        i32(d.FirstFooterLine);
        // Versions below 10007 have no floating-cell section, so those cells are dropped.
        if (m_version >= 10007) {
            i32(qint32(d.MoveCells.size()));
            for (const auto& mp : d.MoveCells) {
                const TPRMoveCell& m = *mp;
                rect(m.Rect);
                rect(m.TextRect);
                i32(m.TextMargin);
                i32(m.Left);
                i32(m.Width);
                i32(m.Top);
                i32(m.Height);
                u8(m.LeftLine);
                i32(m.LineWidth);
                u8(m.TopLine);
                i32(m.TopLineWidth);
                u8(m.RightLine);
                i32(m.RightLineWidth);
                u8(m.BottomLine);
                i32(m.BottomLineWidth);
                i32(qint32(m.TextColor));
                u8(m.PrintText);
                i32(m.HorzAlign);
                i32(m.VertAlign);
                i32(m.CharSpacing);
                str(m.Text);
                str(m.DisplayFormat);
                u8(m.HasPicture);
                if (m.HasPicture == 1)
                    out.append(m.Picture.bmp());
                font(m.Font);
            }
        }
        return out;
    }

    // Holds the bytes of the most recent encode; encode also returns them by value.
    QByteArray out;

private:
    // Fixed little-endian order, whatever the host, so the bytes match the file layout on any
    // machine.
    void i32(qint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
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
    // The length prefix counts GBK bytes, not characters: "采购订单" has four characters and is
    // written as i32(8) followed by 8 bytes. An empty string is just i32(0), with no terminator.
    void str(const QString& s)
    {
        const QByteArray b = sp::toGbk(s);
        i32(qint32(b.size()));
        out.append(b);
    }
    // Five integers, eight single bytes and a 32-byte face name make 60 bytes per font, with no
    // length prefix on the name.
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
    // A null pointer becomes (-1, -1); otherwise the pair is the owner line's Index and the cell's
    // IndexInLine, so the reference depends on both indices being current.
    void ref(const TReportCell* c)
    {
        if (!c) {
            i32(-1);
            i32(-1);
        } else {
            i32(c->OwnerLine->Index);
            i32(c->IndexInLine);
        }
    }
    // Written as the first four bytes and compared against every version gate in encode.
    qint32 m_version;
    PaperValues m_paper;
};

} // namespace sp::report::test
