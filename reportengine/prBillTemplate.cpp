/*
 * Builds a bill template document from a spec, saves a document with a matching paper orientation,
 * and strips named fields out of an existing template. buildBillTemplate measures the columns with
 * estimatedTextWidth and picks portrait or landscape A4. If the table is still too wide, it uses
 * smaller type and then narrower columns until the table fits, and gives any spare width to the
 * text columns. It then stacks lines from top to bottom through addLine and addFieldLines: title,
 * header fields, column titles, data, totals, amount in words, footer and page number.
 * dropTemplateFields works on any document: it deletes the cells under matching detail columns,
 * renumbers or blanks column totals, and deletes lines left without dynamic text.
 */
#include "reportengine/prBillTemplate.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace sp::report {
namespace {

// Page and margin sizes are in millimetres and are turned into page pixels through mmToPixels
// where they are used. kPaperA4 is the paper code that saveTemplateWithPaper writes into the
// printer state.
constexpr qint32 kA4ShortMm = 210;
constexpr qint32 kA4LongMm = 297;
constexpr qint32 kMarginMm = 10;
constexpr qint16 kPaperA4 = 9;
// Text margins on both sides, the rules and what the estimate misses of a
// bold or wider face: a title never wraps.
constexpr int kCellPadding = 24;

// Starts from the default font with a fixed face. lfHeight is the negative pixel height, points ×
// kLogPixels / 72, rounded to the nearest pixel. The weight is 700 for bold and 0 otherwise.
LogFont fontOf(double points, bool bold = false)
{
    LogFont f = LogFont::defaultFont();
    f.setFaceName(QStringLiteral("宋体"));
    f.lfHeight = -qint32(points * kLogPixels / 72.0 + 0.5);
    f.lfWeight = bold ? 700 : 0;
    return f;
}

void noRuling(TReportLine* line)
{
    // Clears all four rules of every cell, so the line prints without a grid.
    for (auto& c : line->Cells)
        c->LeftLine = c->TopLine = c->RightLine = c->BottomLine = 0;
}

// A line of cells of the given widths and height.
TReportLine* addLine(TPRClass& doc, const QList<qint32>& widths, qint32 height, const LogFont& font)
{
    TReportLine* l = doc.AppendLine(int(widths.size()), 10);
    for (int i = 0; i < widths.size(); ++i) {
        TReportCell* c = l->cell(i);
        // Widths below 10 pixels are raised to 10, so the widths of a line can add up to more than
        // was asked.
        c->Width = std::max<qint32>(10, widths.at(i));
        c->Font = font;
        // The cell minimum is lowered to the requested height when larger, so it never exceeds the
        // line's ManualHeight.
        c->MinHeight = std::min<qint32>(c->MinHeight, height);
    }
    l->ManualHeight = height;
    return l;
}

// Widths that add up to exactly `total`, in proportion to `weights`.
QList<qint32> spread(qint32 total, const QList<qint32>& weights)
{
    QList<qint32> out;
    // The sum is at least 1, so empty or all-zero weights never divide by zero. All-zero weights
    // give zeros, with the whole total going to the last entry.
    const qint64 sum = std::max<qint64>(1, std::accumulate(weights.begin(), weights.end(), qint64(0)));
    qint32 used = 0;
    for (int i = 0; i < weights.size(); ++i) {
        // Each width is truncated and the last one takes the remainder, so rounding never loses
        // pixels: spread(100, {1,1,1}) gives 33, 33, 34.
        const qint32 w = i + 1 == weights.size() ? total - used : qint32(qint64(total) * weights.at(i) / sum);
        out << w;
        used += w;
    }
    return out;
}

// Lays the label/value pairs out `perLine` to a line over `width`; a wide
// field gets a line of its own.
void addFieldLines(TPRClass& doc, const QList<BillTemplateField>& fields, int perLine, qint32 width,
                   double points)
{
    const LogFont font = fontOf(points);
    // labelWidth is the widest label, with its colon, plus padding. Every label cell on every line
    // uses it.
    qint32 labelWidth = 0;
    for (const BillTemplateField& f : fields)
        labelWidth =
            std::max(labelWidth, estimatedTextWidth(f.label + QStringLiteral("："), points) + kCellPadding);
    // A row is 1.7 times the type's pixel size, and at least 20.
    const qint32 rowHeight = std::max<qint32>(20, qint32(points * kLogPixels / 72.0 * 1.7));
    QList<const BillTemplateField*> pending;
    // flush writes the pending fields into one line of `pairs` equal label/value shares. With
    // fewer pending fields than pairs, the trailing cells stay empty, so a short last line keeps
    // the same column grid as a full one.
    auto flush = [&](int pairs) {
        if (pending.isEmpty())
            return;
        QList<qint32> pairWidths = spread(width, QList<qint32>(pairs, 1));
        QList<qint32> widths;
        for (int i = 0; i < pairs; ++i) {
            // A label takes at most half of its pair. Width 900 over 3 pairs gives 300 each; a
            // 120-pixel labelWidth leaves 180 for the value, and a 200-pixel one is cut to 150.
            const qint32 label = std::min(labelWidth, pairWidths.at(i) / 2);
            widths << label << pairWidths.at(i) - label;
        }
        TReportLine* l = addLine(doc, widths, rowHeight, font);
        noRuling(l);
        for (int i = 0; i < pending.size(); ++i) {
            l->cell(2 * i)->Text = pending.at(i)->label + QStringLiteral("：");
            l->cell(2 * i + 1)->Text = pending.at(i)->reference;
        }
        pending.clear();
    };
    for (const BillTemplateField& f : fields) {
        // A wide field first flushes whatever is pending on the normal grid, then gets a single
        // pair that spans the whole width.
        if (f.wide) {
            flush(perLine);
            pending << &f;
            flush(1);
            continue;
        }
        pending << &f;
        if (pending.size() == perLine)
            flush(perLine);
    }
    // Writes the remainder, and does nothing when no field is pending.
    flush(perLine);
}

} // namespace

qint32 estimatedTextWidth(const QString& text, double pointSize)
{
    // An em is the point size in page pixels. Each UTF-16 unit below U+2E80 counts half an em and
    // any other counts a full em; the sum is rounded up. "ab中" therefore measures two em, and a
    // character outside the BMP counts twice.
    const double em = pointSize * kLogPixels / 72.0;
    double w = 0;
    for (const QChar ch : text)
        w += ch.unicode() < 0x2E80 ? em / 2 : em;
    return qint32(std::ceil(w));
}

TPRClass buildBillTemplate(const BillTemplateSpec& spec, BillTemplateFit* fitOut)
{
    const qint32 shortPx = mmToPixels(kA4ShortMm);
    const qint32 longPx = mmToPixels(kA4LongMm);
    const qint32 margins = 2 * mmToPixels(kMarginMm);
    const QList<BillTemplateColumn>& cols = spec.columns;

    // A column's natural width is the wider of its label and `chars` copies of one CJK character,
    // plus padding.
    auto naturalWidths = [&cols](double points) {
        QList<qint32> w;
        for (const BillTemplateColumn& c : cols)
            w << std::max(estimatedTextWidth(c.label, points),
                          estimatedTextWidth(QString(c.chars, QChar(0x4E00)), points)) +
                     kCellPadding;
        return w;
    };
    auto total = [](const QList<qint32>& w) { return std::accumulate(w.begin(), w.end(), qint32(0)); };

    BillTemplateFit fit;
    fit.pointSize = kLinePointSize;
    QList<qint32> widths = naturalWidths(fit.pointSize);
    // Landscape is chosen only when the 10-point natural widths overflow the portrait printable
    // width.
    fit.landscape = total(widths) > shortPx - margins;
    fit.printableWidth = (fit.landscape ? longPx : shortPx) - margins;
    if (total(widths) > fit.printableWidth) {
        // Smaller type first, in half points, down to the legible minimum;
        // what still does not fit is narrowed to the paper.
        const double wanted = kLinePointSize * fit.printableWidth / total(widths);
        fit.pointSize = std::max(kMinLinePointSize, std::floor(wanted * 2) / 2);
        widths = naturalWidths(fit.pointSize);
        if (total(widths) > fit.printableWidth) {
            // Every width is then scaled by the remaining ratio and rounded down, keeping at least
            // 10.
            const double factor = double(fit.printableWidth) / total(widths);
            for (qint32& w : widths)
                w = std::max<qint32>(10, qint32(std::floor(w * factor)));
            // Columns held at 10 pixels may still overflow: take it from the widest.
            while (total(widths) > fit.printableWidth) {
                auto widest = std::max_element(widths.begin(), widths.end());
                // Stops once every column is at 10. An overflow remains only when there are too
                // many columns to fit at 10 each.
                if (*widest <= 10)
                    break;
                --*widest;
            }
        }
    }
    // Spare room goes to the non-numeric columns in proportion to their current widths, or to
    // every column when all of them are numeric.
    if (!cols.isEmpty() && total(widths) < fit.printableWidth) {
        // The room left goes to the text columns, so the table spans the page.
        QList<int> textCols;
        for (int i = 0; i < cols.size(); ++i)
            if (!cols.at(i).numeric)
                textCols << i;
        if (textCols.isEmpty())
            for (int i = 0; i < cols.size(); ++i)
                textCols << i;
        QList<qint32> weights;
        for (int i : textCols)
            weights << widths.at(i);
        const QList<qint32> extra = spread(fit.printableWidth - total(widths), weights);
        for (int k = 0; k < textCols.size(); ++k)
            widths[textCols.at(k)] += extra.at(k);
    }
    // Without columns, the title and field lines span the full printable width.
    const qint32 tableWidth = cols.isEmpty() ? fit.printableWidth : total(widths);
    fit.tableWidth = tableWidth;

    TPRClass doc;
    // For landscape, the page size swaps its sides; the margins are passed in millimetres.
    doc.SetPageSize(fit.landscape ? longPx : shortPx, fit.landscape ? shortPx : longPx);
    doc.SetMargins(kMarginMm, kMarginMm, kMarginMm, kMarginMm);
    doc.AddSpace = 0;
    doc.DataLine = 0;

    const double pt = fit.pointSize;
    const LogFont lineFont = fontOf(pt);
    // Data rows are 1.8 times the type's pixel size and at least 18. Column titles get 4 pixels
    // more.
    const qint32 lineHeight = std::max<qint32>(18, qint32(pt * kLogPixels / 72.0 * 1.8));

    // Title: the company, then the bill's caption.
    TReportLine* company = addLine(doc, {tableWidth}, 30, fontOf(14, true));
    company->cell(0)->Text = spec.company;
    company->cell(0)->HorzAlign = 1;
    noRuling(company);
    TReportLine* caption = addLine(doc, {tableWidth}, 40, fontOf(18, true));
    caption->cell(0)->Text = spec.caption;
    caption->cell(0)->HorzAlign = 1;
    noRuling(caption);

    // Header fields go four to a line in landscape and three in portrait.
    addFieldLines(doc, spec.header, fit.landscape ? 4 : 3, tableWidth, pt);

    if (!cols.isEmpty()) {
        TReportLine* titles = addLine(doc, widths, lineHeight + 4, fontOf(pt, true));
        TReportLine* data = addLine(doc, widths, lineHeight, lineFont);
        int firstSum = -1;
        int wordsColumn = -1;
        for (int i = 0; i < cols.size(); ++i) {
            const BillTemplateColumn& c = cols.at(i);
            titles->cell(i)->Text = c.label;
            titles->cell(i)->HorzAlign = 1;
            TReportCell* d = data->cell(i);
            // A data cell holds the detail prefix followed by the field name. dropTemplateFields
            // finds the data line and its columns through this prefix.
            d->Text = QStringLiteral("细表.") + c.field;
            d->DisplayFormat = c.displayFormat;
            d->HorzAlign = c.numeric ? 2 : 0;
            // firstSum is the first column with any total. wordsColumn is the first Amount column,
            // replaced by any Amount column whose field is fAmount in any case.
            if (c.sum != BillTemplateColumn::NoSum && firstSum < 0)
                firstSum = i;
            if (c.sum == BillTemplateColumn::Amount &&
                (wordsColumn < 0 || c.field.compare(QStringLiteral("fAmount"), Qt::CaseInsensitive) == 0))
                wordsColumn = i;
        }
        if (firstSum >= 0) {
            // "合 计" over the columns before the first sum; sums only of
            // quantities and amounts.
            const int lead = std::max(1, firstSum);
            QList<qint32> w{std::accumulate(widths.begin(), widths.begin() + lead, qint32(0))};
            for (int i = lead; i < cols.size(); ++i)
                w << widths.at(i);
            TReportLine* sums = addLine(doc, w, lineHeight, fontOf(pt, true));
            sums->cell(0)->Text = QStringLiteral("合 计");
            sums->cell(0)->HorzAlign = 1;
            for (int i = lead; i < cols.size(); ++i) {
                const BillTemplateColumn& c = cols.at(i);
                if (c.sum == BillTemplateColumn::NoSum)
                    continue;
                TReportCell* s = sums->cell(i - lead + 1);
                // A total names its column's 1-based position on the data line; dropTemplateFields
                // renumbers these positions when columns are removed.
                s->Text = QStringLiteral("列累计(%1)").arg(i + 1);
                s->DisplayFormat = c.displayFormat;
                s->HorzAlign = 2;
            }
            if (wordsColumn >= 0) {
                // The amount-in-words line reuses the label cell's width. One cell spans the rest
                // of the table and shows the chosen amount column's total in the 大写 display
                // format.
                TReportLine* words = addLine(doc, {w.first(), tableWidth - w.first()}, lineHeight, lineFont);
                words->cell(0)->Text = QStringLiteral("金额大写");
                words->cell(0)->HorzAlign = 1;
                words->cell(1)->Text = QStringLiteral("列累计(%1)").arg(wordsColumn + 1);
                words->cell(1)->DisplayFormat = QStringLiteral("大写");
            }
        }
    }

    // The print time is appended to a copy of the footer. All footer fields share one line unless
    // a field is wide.
    QList<BillTemplateField> footer = spec.footer;
    footer << BillTemplateField{QStringLiteral("打印时间"), QStringLiteral("日期时间(yyyy-mm-dd hh:nn)")};
    addFieldLines(doc, footer, int(footer.size()), tableWidth, pt);
    // The page number uses the line type size, but at most 9 points.
    TReportLine* page = addLine(doc, {tableWidth}, 22, fontOf(std::min(pt, 9.0)));
    page->cell(0)->Text = QStringLiteral("第?页共N页");
    page->cell(0)->HorzAlign = 1;
    noRuling(page);
    // Layout is computed once, after every line is in place.
    doc.RecalcLayout();
    if (fitOut)
        *fitOut = fit;
    return doc;
}

QByteArray saveTemplateWithPaper(TPRClass& doc)
{
    // The document takes the paper of the process's printer state when
    // saved; the template's own orientation goes there for that moment.
    PaperValues& paper = processPageState().paper;
    // The process-wide paper values are kept and replaced by A4. Orientation is 2 when the page is
    // wider than tall and 1 otherwise. The old values are restored right after saving, so later
    // documents see the old paper again.
    const PaperValues kept = paper;
    paper = PaperValues{};
    paper.paperSize = kPaperA4;
    paper.orientation = doc.PageWidth > doc.PageHeight ? 2 : 1;
    QByteArray bytes = doc.SaveToBlob();
    paper = kept;
    return bytes;
}

bool dropTemplateFields(TPRClass& doc, const QStringList& fields)
{
    if (fields.isEmpty())
        return false;
    QStringList alternatives;
    for (const QString& f : fields)
        alternatives << QRegularExpression::escape(f);
    // Names are escaped and joined as alternatives. The lookahead stops a name from matching the
    // start of a longer one, so fPrice does not match fPriceTax. Whitespace around the dot and any
    // letter case are accepted.
    const QString names = QStringLiteral("(?:%1)(?![A-Za-z0-9_])").arg(alternatives.join(QLatin1Char('|')));
    const QRegularExpression detailRef(QStringLiteral("细表\\s*\\.\\s*") + names,
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression masterRef(QStringLiteral("主表\\s*\\.\\s*") + names,
                                       QRegularExpression::CaseInsensitiveOption);

    TReportLine* data = nullptr;
    // The data line is the first line that has a cell containing the detail prefix.
    for (int l = 0; l < doc.lineCount() && !data; ++l)
        for (const auto& c : doc.line(l)->Cells)
            if (c->Text.contains(QStringLiteral("细表"))) {
                data = doc.line(l);
                break;
            }
    bool changed = false;
    QList<int> removed; // data-line positions, ascending
    QList<QPair<qint32, qint32>> spans;
    if (data) {
        for (const auto& c : data->Cells)
            if (detailRef.match(c->Text).hasMatch()) {
                // removed collects the positions of the dropped data cells, and spans collects
                // their horizontal extents, both in line order.
                removed << c->IndexInLine;
                spans << qMakePair(c->Left, c->right());
            }
    }
    if (!spans.isEmpty()) {
        doc.ClearSelection();
        for (auto& l : doc.Lines)
            for (auto& c : l->Cells) {
                // overlap adds up a cell's intersection with every dropped span. A fully covered
                // cell is selected for deletion. A partly covered one, such as the merged total
                // label or the words line, only loses the covered width, keeping at least 10.
                qint32 overlap = 0;
                for (const auto& [from, to] : spans)
                    overlap += std::max(0, std::min(to, c->right()) - std::max(from, c->Left));
                if (overlap <= 0)
                    continue;
                if (overlap >= c->Width)
                    doc.Selection.append(c.get());
                else
                    c->Width = std::max<qint32>(10, c->Width - overlap);
            }
        doc.DeleteCells();
        changed = true;
    }
    // Column totals name data-line positions: renumber, or blank a total of
    // a column that went.
    static const QRegularExpression position(QStringLiteral("\\((\\s*\\d+\\s*)\\)"));
    auto fixText = [&](QString& text) {
        // Any text that still names a dropped field through a detail or master reference is
        // cleared.
        if (masterRef.match(text).hasMatch() || detailRef.match(text).hasMatch()) {
            text.clear();
            changed = true;
            return;
        }
        if (removed.isEmpty() ||
            !(text.contains(QStringLiteral("列累计")) || text.contains(QStringLiteral("列合计"))))
            return;
        QString out;
        qsizetype at = 0;
        bool blank = false;
        for (auto it = position.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // old is the 0-based position named. The text is blanked if that position was dropped;
            // otherwise the number drops by the count of removed positions before it. With
            // positions 1 and 3 removed, (5) becomes (3), and (2) empties the text.
            const int old = m.captured(1).trimmed().toInt() - 1;
            if (removed.contains(old))
                blank = true;
            const int shifted =
                old - int(std::count_if(removed.begin(), removed.end(), [old](int r) { return r < old; }));
            out += text.mid(at, m.capturedStart() - at) + QStringLiteral("(%1)").arg(shifted + 1);
            at = m.capturedEnd();
        }
        out += text.mid(at);
        text = blank ? QString() : out;
        // changed is set for every total text once columns were removed, even when no number
        // moved.
        changed = true;
    };
    // A text is dynamic when it holds a detail or master reference or a column total.
    auto dynamic = [](const QString& t) {
        return t.contains(QStringLiteral("细表")) || t.contains(QStringLiteral("主表")) ||
               t.contains(QStringLiteral("列累计")) || t.contains(QStringLiteral("列合计"));
    };
    QList<TReportLine*> emptied; // lines left with their labels only
    for (auto& l : doc.Lines) {
        bool had = false, has = false;
        for (auto& c : l->Cells) {
            had = had || dynamic(c->Text);
            fixText(c->Text);
            has = has || dynamic(c->Text);
        }
        // A line that had dynamic text and now has none keeps only labels, so every one of its
        // cells is deleted below.
        if (had && !has)
            emptied << l.get();
    }
    if (!emptied.isEmpty()) {
        doc.ClearSelection();
        for (TReportLine* l : emptied)
            for (auto& c : l->Cells)
                doc.Selection.append(c.get());
        doc.DeleteCells();
    }
    // Floating cells only have their texts fixed; none of them are deleted.
    for (auto& m : doc.MoveCells)
        fixText(m->Text);
    doc.RecalcLayout();
    return changed;
}

} // namespace sp::report
