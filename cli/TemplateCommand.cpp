// suanpan-cli template: look into report templates, bring old ones to the
// current layout and draw them to PDF or PNG without the client.
#include "cli/CliCommand.h"
#include "reportengine/prPaint.h"
#include "reportengine/prReport.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>

namespace {

using namespace sp::report;

// A rectangle as [left, top, right, bottom].
QJsonArray rectJson(const PRRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Writes '#' and lowercase hex padded to at least six digits, so 0xFF gives "#0000ff". The value
// is printed as stored, without reordering bytes; a value above 0xFFFFFF gives more than six
// digits.
QString colorJson(quint32 c)
{
    return QStringLiteral("#%1").arg(c, 6, 16, QLatin1Char('0'));
}

// Copies every stored font field as it is. It adds mappedFamily, the family that mapFaceName
// returns for the face name, so the dump shows both.
QJsonObject fontJson(const LogFont& f)
{
    QJsonObject o;
    o[QStringLiteral("faceName")] = f.faceName();
    o[QStringLiteral("mappedFamily")] = mapFaceName(f.faceName());
    o[QStringLiteral("lfHeight")] = f.lfHeight;
    o[QStringLiteral("lfWidth")] = f.lfWidth;
    o[QStringLiteral("lfEscapement")] = f.lfEscapement;
    o[QStringLiteral("lfOrientation")] = f.lfOrientation;
    o[QStringLiteral("lfWeight")] = f.lfWeight;
    o[QStringLiteral("lfItalic")] = f.lfItalic;
    o[QStringLiteral("lfUnderline")] = f.lfUnderline;
    o[QStringLiteral("lfStrikeOut")] = f.lfStrikeOut;
    o[QStringLiteral("lfCharSet")] = f.lfCharSet;
    o[QStringLiteral("lfOutPrecision")] = f.lfOutPrecision;
    o[QStringLiteral("lfClipPrecision")] = f.lfClipPrecision;
    o[QStringLiteral("lfQuality")] = f.lfQuality;
    o[QStringLiteral("lfPitchAndFamily")] = f.lfPitchAndFamily;
    return o;
}

// A picture is described only when its flag is exactly 1 and it holds data; otherwise the value is
// JSON null. The byte count, pixel size and SHA-256 hex let two dumps be compared without carrying
// the image bytes.
QJsonValue pictureJson(quint8 has, const ReportPicture& p)
{
    if (has != 1 || p.isNull())
        return QJsonValue::Null;
    QJsonObject o;
    const QByteArray& b = p.bmp();
    o[QStringLiteral("bytes")] = b.size();
    // 26 bytes cover the farthest field read, the 32-bit height at offset 22.
    if (b.size() >= 26) {
        // BITMAPINFOHEADER or BITMAPCOREHEADER after the 14-byte file header.
        const quint32 headerSize = qFromLittleEndian<quint32>(b.constData() + 14);
        // A 12-byte core header holds 16-bit width and height at offsets 18 and 20. Any other
        // header size is read as 32-bit fields at 18 and 22; the height's absolute value is taken
        // because bitmaps stored top-down carry a negative height.
        if (headerSize == 12) {
            o[QStringLiteral("width")] = qFromLittleEndian<quint16>(b.constData() + 18);
            o[QStringLiteral("height")] = qFromLittleEndian<quint16>(b.constData() + 20);
        } else {
            o[QStringLiteral("width")] = qFromLittleEndian<qint32>(b.constData() + 18);
            o[QStringLiteral("height")] = qAbs(qFromLittleEndian<qint32>(b.constData() + 22));
        }
    }
    o[QStringLiteral("sha256")] =
        QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
    return o;
}

// A cell is referred to as [line index, index in line]. The result is [-1, -1] for no cell or for
// a cell without an owning line; doc is not used.
QJsonArray cellRef(const TPRClass& doc, const TReportCell* c)
{
    Q_UNUSED(doc);
    if (!c || !c->OwnerLine)
        return {-1, -1};
    return {c->OwnerLine->Index, c->IndexInLine};
}

// Builds one object with three parts: the header fields, then each line with its cells, then the
// move cells. Values are written as stored, reserved fields included, so the dump shows the file's
// content rather than an interpretation of it.
QJsonObject dumpJson(const TPRClass& doc)
{
    QJsonObject h;
    h[QStringLiteral("version")] = doc.Version;
    h[QStringLiteral("addSpace")] = doc.AddSpace;
    h[QStringLiteral("printLines")] = doc.PrintLines;
    h[QStringLiteral("reservedFlag")] = doc.ReservedFlag;
    h[QStringLiteral("groupField")] = doc.GroupField;
    h[QStringLiteral("pagedField")] = doc.PagedField;
    h[QStringLiteral("groupPageBreak")] = doc.GroupPageBreak;
    h[QStringLiteral("showBackground")] = doc.ShowBackground;
    h[QStringLiteral("background")] = pictureJson(doc.ShowBackground, doc.Background);
    h[QStringLiteral("zoom")] = doc.Zoom;
    h[QStringLiteral("pageWidth")] = doc.PageWidth;
    h[QStringLiteral("pageHeight")] = doc.PageHeight;
    h[QStringLiteral("marginsPx")] =
        QJsonArray{doc.MarginLeftPx, doc.MarginTopPx, doc.MarginRightPx, doc.MarginBottomPx};
    h[QStringLiteral("marginsMm")] =
        QJsonArray{doc.MarginLeftMm, doc.MarginTopMm, doc.MarginRightMm, doc.MarginBottomMm};
    h[QStringLiteral("reservedByte2")] = doc.ReservedByte2;
    h[QStringLiteral("dataLine")] = doc.DataLine;
    h[QStringLiteral("reservedInt")] = doc.ReservedInt;
    h[QStringLiteral("printerName")] = doc.PrinterName;
    QJsonObject paper;
    paper[QStringLiteral("paperSize")] = doc.StoredPaper.paperSize;
    paper[QStringLiteral("orientation")] = doc.StoredPaper.orientation;
    paper[QStringLiteral("paperLength")] = doc.StoredPaper.paperLength;
    paper[QStringLiteral("paperWidth")] = doc.StoredPaper.paperWidth;
    h[QStringLiteral("paper")] = paper;
    h[QStringLiteral("firstFooterLine")] = doc.FirstFooterLine;

    QJsonArray lines;
    for (const auto& l : doc.Lines) {
        QJsonObject lo;
        lo[QStringLiteral("index")] = l->Index;
        lo[QStringLiteral("minHeight")] = l->MinHeight;
        lo[QStringLiteral("manualHeight")] = l->ManualHeight;
        // The computed height() is written next to the stored MinHeight and ManualHeight.
        lo[QStringLiteral("height")] = l->height();
        lo[QStringLiteral("top")] = l->Top;
        lo[QStringLiteral("rect")] = rectJson(l->Rect);
        QJsonArray cells;
        for (const auto& cp : l->Cells) {
            const TReportCell& c = *cp;
            QJsonObject co;
            co[QStringLiteral("indexInLine")] = c.IndexInLine;
            co[QStringLiteral("textMargin")] = c.TextMargin;
            co[QStringLiteral("left")] = c.Left;
            co[QStringLiteral("width")] = c.Width;
            co[QStringLiteral("cellRect")] = rectJson(c.CellRect);
            co[QStringLiteral("textRect")] = rectJson(c.TextRect);
            co[QStringLiteral("reserved")] = c.Reserved;
            co[QStringLiteral("requiredHeight")] = c.RequiredHeight;
            co[QStringLiteral("minHeight")] = c.MinHeight;
            co[QStringLiteral("mergedTextHeight")] = c.MergedTextHeight;
            co[QStringLiteral("lines")] = QJsonArray{c.LeftLine, c.TopLine, c.RightLine, c.BottomLine};
            co[QStringLiteral("lineWidths")] =
                QJsonArray{c.LeftLineWidth, c.TopLineWidth, c.RightLineWidth, c.BottomLineWidth};
            co[QStringLiteral("diagonals")] = c.Diagonals;
            co[QStringLiteral("textColor")] = colorJson(c.TextColor);
            co[QStringLiteral("backColor")] = colorJson(c.BackColor);
            co[QStringLiteral("printText")] = c.PrintText;
            co[QStringLiteral("mergeEqualVertically")] = c.MergeEqualVertically;
            co[QStringLiteral("horzAlign")] = c.HorzAlign;
            co[QStringLiteral("vertAlign")] = c.VertAlign;
            co[QStringLiteral("text")] = c.Text;
            co[QStringLiteral("displayFormat")] = c.DisplayFormat;
            co[QStringLiteral("hasPicture")] = c.HasPicture;
            co[QStringLiteral("picture")] = pictureJson(c.HasPicture, c.Picture);
            co[QStringLiteral("font")] = fontJson(c.Font);
            // Merged cells are written as references, not nested objects. ownerCell points to the
            // cell that owns the merge, and slaveCells lists the cells merged into this one.
            co[QStringLiteral("ownerCell")] = cellRef(doc, c.OwnerCell);
            QJsonArray slaves;
            for (const TReportCell* s : c.SlaveCells)
                slaves.append(cellRef(doc, s));
            co[QStringLiteral("slaveCells")] = slaves;
            cells.append(co);
        }
        lo[QStringLiteral("cells")] = cells;
        lines.append(lo);
    }
    QJsonArray moves;
    // Move cells go into their own array.
    for (const auto& mp : doc.MoveCells) {
        const TPRMoveCell& m = *mp;
        QJsonObject mo;
        mo[QStringLiteral("textMargin")] = m.TextMargin;
        mo[QStringLiteral("left")] = m.Left;
        mo[QStringLiteral("top")] = m.Top;
        mo[QStringLiteral("width")] = m.Width;
        mo[QStringLiteral("height")] = m.Height;
        mo[QStringLiteral("rect")] = rectJson(m.Rect);
        mo[QStringLiteral("textRect")] = rectJson(m.TextRect);
        mo[QStringLiteral("lines")] = QJsonArray{m.LeftLine, m.TopLine, m.RightLine, m.BottomLine};
        mo[QStringLiteral("lineWidth")] = m.LineWidth;
        mo[QStringLiteral("topLineWidth")] = m.TopLineWidth;
        mo[QStringLiteral("rightLineWidth")] = m.RightLineWidth;
        mo[QStringLiteral("bottomLineWidth")] = m.BottomLineWidth;
        mo[QStringLiteral("textColor")] = colorJson(m.TextColor);
        mo[QStringLiteral("backColor")] = colorJson(m.BackColor);
        mo[QStringLiteral("printText")] = m.PrintText;
        mo[QStringLiteral("horzAlign")] = m.HorzAlign;
        mo[QStringLiteral("vertAlign")] = m.VertAlign;
        mo[QStringLiteral("charSpacing")] = m.CharSpacing;
        mo[QStringLiteral("text")] = m.Text;
        mo[QStringLiteral("displayFormat")] = m.DisplayFormat;
        mo[QStringLiteral("hasPicture")] = m.HasPicture;
        mo[QStringLiteral("picture")] = pictureJson(m.HasPicture, m.Picture);
        mo[QStringLiteral("font")] = fontJson(m.Font);
        moves.append(mo);
    }
    QJsonObject root;
    root[QStringLiteral("header")] = h;
    root[QStringLiteral("lines")] = lines;
    root[QStringLiteral("moveCells")] = moves;
    return root;
}

// On failure it prints the path and the load error, adds LoadErrorDetail in parentheses when that
// is set, and returns false.
bool load(const QString& path, TPRClass& doc, QTextStream& err)
{
    QString error;
    if (!doc.LoadFromFile(path, &error)) {
        err << "suanpan-cli template: " << path << ": " << error;
        if (!doc.LoadErrorDetail.isEmpty())
            err << " (" << doc.LoadErrorDetail << ")";
        err << "\n";
        return false;
    }
    return true;
}

// The first word that is not an option is the input. --out and --zoom take the next word. An
// option given last without its value is not an option here: it becomes the input if none is set
// yet, otherwise it is refused as unexpected.
int render(const QStringList& args, QTextStream& err)
{
    QString in, out;
    int zoom = 100;
    bool design = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--out") && i + 1 < args.size()) {
            out = args[++i];
        } else if (a == QLatin1String("--zoom") && i + 1 < args.size()) {
            bool ok = false;
            zoom = args[++i].toInt(&ok);
            // A zoom outside kMinZoom to kMaxZoom is refused with exit 2.
            if (!ok || zoom < kMinZoom || zoom > kMaxZoom) {
                err << "suanpan-cli template render: --zoom takes " << kMinZoom << " to " << kMaxZoom << "\n";
                return 2;
            }
        } else if (a == QLatin1String("--design")) {
            design = true;
        } else if (in.isEmpty()) {
            in = a;
        } else {
            err << "suanpan-cli template render: unexpected argument \"" << a << "\"\n";
            return 2;
        }
    }
    if (in.isEmpty() || out.isEmpty()) {
        err << "usage: suanpan-cli template render FILE --out OUT.pdf|OUT.png [--zoom N] [--design]\n";
        return 2;
    }
    TPRClass doc;
    if (!load(in, doc, err))
        return 1;
    // The mode and zoom are set before the paint options are chosen, so the options read the
    // document as it will be drawn.
    doc.PrintMode = design ? 0 : 1;
    doc.SetZoom(zoom);
    // The design view is the designer's screen; the output view is the page
    // as it goes on paper.
    const PaintOptions opt = design ? screenOptions(doc) : printOptions(doc);
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        QPdfWriter pdf(out);
        pdf.setCreator(QStringLiteral("suanpan-cli"));
        // Resolution is four times kLogPixels. The page is the document's size scaled by the zoom,
        // in points, with ExactMatch so it is not snapped to a standard paper size; zoom 150 makes
        // a page width of 100 come out 150 points wide.
        pdf.setResolution(kLogPixels * 4);
        pdf.setPageSize(QPageSize(QSizeF(doc.PageWidth * zoom / 100.0, doc.PageHeight * zoom / 100.0),
                                  QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p;
        if (!p.begin(&pdf)) {
            err << "suanpan-cli template render: cannot write " << out << "\n";
            return 1;
        }
        // Paints one page into the writer's whole device area.
        paintPage(p, doc, QRectF(0, 0, pdf.width(), pdf.height()), opt);
        p.end();
        return 0;
    }
    // A suffix other than pdf or png is refused only after the template has loaded.
    if (suffix != QLatin1String("png")) {
        err << "suanpan-cli template render: the output must end in .pdf or .png\n";
        return 2;
    }
    // The PNG is drawn at the document's zoomed size. A null image and a failed save both give
    // exit 1.
    const QImage img = renderImage(doc, doc.zoomedWidth(), doc.zoomedHeight(), opt);
    if (img.isNull() || !img.save(out, "PNG")) {
        err << "suanpan-cli template render: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}

// dump writes indented JSON to standard output. resave loads IN and writes it to OUT through
// SaveToFile. render passes the remaining words on. A wrong argument count for dump or resave, or
// an unknown subcommand, falls through to the usage message with exit 2.
int run(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString sub = args.value(0);
    if (sub == QLatin1String("dump") && args.size() == 2) {
        TPRClass doc;
        if (!load(args[1], doc, err))
            return 1;
        out << QString::fromUtf8(QJsonDocument(dumpJson(doc)).toJson(QJsonDocument::Indented));
        return 0;
    }
    if (sub == QLatin1String("resave") && args.size() == 3) {
        TPRClass doc;
        if (!load(args[1], doc, err))
            return 1;
        QString error;
        if (!doc.SaveToFile(args[2], &error)) {
            err << "suanpan-cli template: " << args[2] << ": " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (sub == QLatin1String("render"))
        return render(args.mid(1), err);
    err << "usage: suanpan-cli template dump FILE | resave IN OUT | render FILE --out OUT.pdf|OUT.png "
           "[--zoom N] [--design]\n";
    return 2;
}

// Registers "template" at static initialization with its usage line for the help listing.
const sp::cli::CliRegistrar templateCommand(
    {QStringLiteral("template"),
     QStringLiteral(
         "template dump FILE | template resave IN OUT | template render FILE --out OUT.pdf|OUT.png "
         "[--zoom N] [--design]"),
     run});

} // namespace
