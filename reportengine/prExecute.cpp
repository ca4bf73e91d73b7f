/*
 * Runs a report template over bound data sources, stores each resulting page as a compressed
 * record, and lets the pages be previewed, printed, exported to PDF or redesigned. PageBuilder
 * first compiles every template cell into a plan (prepare), then walks the detail source twice: a
 * counting pass that only measures heights to get the page count, and a writing pass that fills
 * lines, keeps column sums and serializes each finished page into a PageSet. PageSet::loadPage
 * later rebuilds a full TPRClass page from one record by copying the template line's cells and
 * relinking merged cells. TPRExecute holds the template, bindings and variables, creates a
 * PageBuilder in run(), turns exceptions into m_lastError, and drives the progress window, the
 * preview window and the designer.
 */
#include "reportengine/prExecute.h"
#include "platform/DialogHost.h"
#include "reportengine/ExpressCalc.h"
#include "reportengine/prDesigner.h"
#include "reportengine/prFormat.h"
#include "reportengine/prFunctions.h"
#include "reportengine/prPaint.h"
#include "reportengine/prPreview.h"
#include "reportengine/prPrinter.h"
#include "reportengine/prSheetExport.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QVBoxLayout>
#include <array>

namespace sp::report {

namespace {

// Sums are kept for the first 41 columns of a line only; cells at a higher index are never summed
// and sumAt reads them as 0.
constexpr int kSumColumns = 41;
constexpr int kCompression = 1; // pages compress tenfold even at the fastest level

// Markers matched against cell texts: the one-character prefixes let parseRef accept a reference,
// the two-character words are binding names and drive how compile classifies a cell.
const QString kMasterPrefix = QStringLiteral("主");
const QString kDetailPrefix = QStringLiteral("细");
const QString kDetailWord = QStringLiteral("细表");
const QString kMasterWord = QStringLiteral("主表");
const QString kRowNumber = QStringLiteral("行号");
const QString kSubtotal = QStringLiteral("小计");

// Only a to z are shifted by 32, so "qMaster" becomes "QMASTER" while CJK and full-width letters
// stay as they are; binding and variable keys are stored in this form, so every lookup must pass
// through it too.
QString upperAscii(const QString& s)
{
    QString u = s;
    for (QChar& c : u)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return u;
}

// Characters that end a field name inside a detail expression; "." is not among them, so a decimal
// number stays whole.
bool isExprOp(QChar c)
{
    return c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('*') || c == QLatin1Char('+') ||
           c == QLatin1Char('-') || c == QLatin1Char('/');
}

// A reference "主表.fNo": the data source by the text before the first "."
// (blanks dropped, upper-cased), the field by the trimmed rest.
struct Ref {
    QString source;
    QString field;
};

// With no "." the whole text becomes the source and the field is empty, which resolveRef rejects.
// Example: "主 表 . fNo " gives source "主表" and field "fNo".
bool parseRef(const QString& text, Ref* ref)
{
    if (!text.startsWith(kMasterPrefix) && !text.startsWith(kDetailPrefix))
        return false;
    const int dot = int(text.indexOf(QLatin1Char('.')));
    QString src = dot < 0 ? text : text.left(dot);
    src.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    ref->source = upperAscii(src);
    ref->field = dot < 0 ? QString() : text.mid(dot + 1).trimmed();
    return true;
}

// compile uses this count to tell a single detail reference (one occurrence) from an expression
// (two or more).
int countOf(const QString& text, const QString& word)
{
    return int(text.count(word));
}

// Only digits, ",", "-" and "." and not blank: a number a column sums.
bool summableText(const QString& text, double* value)
{
    // A blank text never counts as a number, so empty cells add nothing to a column.
    if (text.trimmed().isEmpty())
        return false;
    for (QChar c : text)
        if (!(c.isDigit() || c == QLatin1Char(',') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    // Commas are dropped before parsing, so "1,234.50" adds 1234.5; a text such as "-" passes the
    // character check but counts only if textToFloat accepts it.
    return textToFloat(QString(text).remove(QLatin1Char(',')), value);
}

// Example: line MinHeight 18, cells 20 and 24, ManualHeight 0 gives 24; a ManualHeight of 30 would
// give 30.
qint32 lineHeight(const TReportLine& l)
{
    qint32 minH = l.MinHeight;
    for (const auto& c : l.Cells)
        minH = std::max(minH, c->MinHeight);
    return std::max(minH, l.ManualHeight);
}

// Only Literal cells are resolved again for each page; a Variable's value is fixed when the cell
// is compiled.
enum class Kind { Literal, MasterField, DetailField, DetailExpr, RowNumber, Variable };

// One piece of a detail expression: the literal text before a field, the field index (-1 when the
// piece is text only) and the operator that followed the field.
struct ExprPart {
    QString prefix;
    int field = -1;
    QChar op;
};

// How one template cell is filled, worked out once per run.
struct CellPlan {
    const TReportCell* tpl = nullptr;
    Kind kind = Kind::Literal;
    // The source fill reads: the resolved source for field kinds, the detail source for RowNumber
    // (may be null), the detail source or the 细表 binding for expressions.
    ReportDataSource* src = nullptr;
    int field = -1;
    // Set from the source only for field kinds; other kinds keep Text.
    ValueType type = ValueType::Text;
    QString text; // literal text or variable value
    // Detail expressions.
    QList<ExprPart> parts;
    // Whatever follows the last operator of an expression; tailField is its field index when the
    // tail is not a number, otherwise -1 and the tail is pasted as it stands.
    QString tail;
    int tailField = -1;
    // Subtotal line: 1 the column's group sum, 2 the word 小计.
    int subtotal = 0;
};

struct LinePlan {
    // Index of the template line; it is written into each page record so loadPage copies that
    // line's cells.
    int tplLine = -1;
    QList<CellPlan> cells;
    qint32 height = 0;
};

// One line of the page being assembled.
struct PageLine {
    const LinePlan* plan = nullptr;
    QStringList texts;
    QVector<int> pics;      // -2 the template cell's own picture, >= 0 a picture of the run
    bool resolvable = true; // literal texts are resolved when the page is written
};

} // namespace

// ---------------------------------------------------------------------------
// Building pages back from their compact records.

bool PageSet::loadPage(int index, TPRClass& into) const
{
    // An index outside the set fails without touching into.
    if (index < 0 || index >= count())
        return false;
    // The read order must match writePage: first-footer index and line count, then per line its
    // template index, cell count and (text, picture) pairs, then the floating-cell texts.
    const QByteArray raw = qUncompress(m_pages[size_t(index)]);
    QDataStream in(raw);
    in.setVersion(QDataStream::Qt_6_0);
    // Page settings, margins and floating cells come from the header, which is the template
    // without its lines.
    into = m_header;
    into.Lines.clear();
    qint32 firstFooter = 0, lineCount = 0;
    in >> firstFooter >> lineCount;
    into.FirstFooterLine = firstFooter;
    into.Version = kCurrentVersion;
    // owners maps each template cell that has slaves to its copy on this page; waiting holds
    // copies whose owner has not been read yet, so a merged group links up whichever of its cells
    // arrives first.
    QHash<const TReportCell*, TReportCell*> owners;
    QHash<const TReportCell*, QList<TReportCell*>> waiting;
    // Lines are stacked from the top margin down, each starting where the previous one's height
    // ends.
    qint64 top = m_header.MarginTopPx;
    into.Lines.reserve(size_t(std::max(0, lineCount)));
    for (qint32 li = 0; li < lineCount && in.status() == QDataStream::Ok; ++li) {
        qint32 tplIndex = 0, cellCount = 0;
        in >> tplIndex >> cellCount;
        const TReportLine* tl = m_template.line(tplIndex);
        auto line = std::make_unique<TReportLine>();
        line->Owner = &into;
        line->Index = li;
        // A record naming a template line that does not exist still yields a line, 18 high, and
        // all its cells are read and dropped.
        line->MinHeight = tl ? tl->MinHeight : 18;
        line->ManualHeight = tl ? tl->ManualHeight : 0;
        for (qint32 ci = 0; ci < cellCount; ++ci) {
            QString text;
            qint32 pic = -2;
            in >> text >> pic;
            const TReportCell* tc = tl ? tl->cell(ci) : nullptr;
            // Cells past the template line's count are read and skipped, which keeps the stream
            // position right for the next record.
            if (!tc)
                continue;
            // The page cell starts as a copy of the template cell; links and sizes are reset so it
            // never points back into the template.
            auto c = std::make_unique<TReportCell>(*tc);
            c->OwnerLine = line.get();
            c->OwnerCell = nullptr;
            c->SlaveCells.clear();
            c->IndexInLine = ci;
            c->Reserved = 0;
            c->RequiredHeight = 0;
            c->Text = text;
            // The stored text was already formatted with the mask when the page was written, so
            // the copy carries no mask.
            c->DisplayFormat.clear();
            // An index of -2 or one outside the picture table leaves the template cell's own
            // picture.
            if (pic >= 0 && pic < m_pictures.size()) {
                c->Picture = m_pictures[pic];
                c->HasPicture = 1;
            }
            // The line grows to its tallest cell.
            line->MinHeight = std::max(line->MinHeight, c->MinHeight);
            TReportCell* cp = c.get();
            if (tc->OwnerCell) {
                if (TReportCell* owner = owners.value(tc->OwnerCell)) {
                    cp->OwnerCell = owner;
                    owner->SlaveCells.append(cp);
                } else {
                    waiting[tc->OwnerCell].append(cp);
                }
            }
            if (!tc->SlaveCells.isEmpty()) {
                owners.insert(tc, cp);
                // take removes the waiting list, so each slave is attached to its owner once.
                for (TReportCell* s : waiting.take(tc)) {
                    s->OwnerCell = cp;
                    cp->SlaveCells.append(s);
                }
            }
            line->Cells.push_back(std::move(c));
        }
        // Top is clamped so a very long page cannot wrap the 32-bit coordinate.
        line->Top = qint32(std::clamp<qint64>(top, INT32_MIN, INT32_MAX));
        top += line->height();
        into.Lines.push_back(std::move(line));
    }
    // Floating texts are matched by position; extra texts in the record are read and ignored, and
    // cells without one keep the header's text.
    qint32 moveCount = 0;
    in >> moveCount;
    for (qint32 i = 0; i < moveCount && in.status() == QDataStream::Ok; ++i) {
        QString text;
        in >> text;
        if (i < qint32(into.MoveCells.size()))
            into.MoveCells[size_t(i)]->Text = text;
    }
    // Layout: the first cell keeps its template Left, the others follow on.
    for (auto& l : into.Lines) {
        // A line with no cells starts at the left margin.
        qint64 left = l->Cells.empty() ? into.MarginLeftPx : l->Cells.front()->Left;
        const qint32 lineLeft = qint32(left);
        for (auto& c : l->Cells) {
            c->Left = qint32(left);
            left += c->Width;
        }
        for (auto& c : l->Cells)
            into.UpdateCellRects(c.get());
        l->Rect = {lineLeft, l->Top, qint32(std::min<qint64>(left, INT32_MAX)), l->Top + l->height()};
    }
    for (auto& m : into.MoveCells)
        m->updateRects();
    // False when any read failed; into may then hold a partial page.
    return in.status() == QDataStream::Ok;
}

// Re-encodes one loaded page; an empty array when the page cannot be loaded.
QByteArray PageSet::pageStream(int index) const
{
    TPRClass page;
    if (!loadPage(index, page))
        return {};
    return page.encodePage();
}

// from and to are 1-based and clamped: with 5 pages, from 0 and to 99 become 1 to 5; an empty
// range returns 0 without touching the printer, and the callback loads page n - 1.
int writePdfPages(const PageSet& pages, int from, int to, QPrinter& printer, QString* error)
{
    from = std::max(from, 1);
    to = std::min(to, pages.count());
    if (from > to)
        return 0;
    return WritePdfDocument(
        from, to, printer,
        [&](int n, TPRClass& doc, QString* why) {
            if (pages.loadPage(n - 1, doc))
                return true;
            if (why)
                *why = QStringLiteral("第 %1 页无法读取").arg(n);
            return false;
        },
        nullptr, error);
}

// An estimate of memory held: picture bytes plus each compressed page's capacity and object size;
// squeeze in writePage keeps capacity close to size.
qint64 PageSet::bytesHeld() const
{
    qint64 n = m_pictureBytes;
    for (const QByteArray& p : m_pages)
        n += p.capacity() + qint64(sizeof(QByteArray));
    return n;
}

// ---------------------------------------------------------------------------
// One run of the template over the bound data.

class PageBuilder {
public:
    // The template is copied into the PageSet, so m_tpl points into the set and stays valid for
    // the set's whole life.
    PageBuilder(const TPRClass& tpl, const QList<QPair<QString, ReportDataSource*>>& bindings,
                const QList<QPair<QString, QString>>& variables, QDateTime now)
        : m_bindings(bindings), m_variables(variables), m_now(std::move(now))
    {
        m_set = std::make_shared<PageSet>();
        m_set->m_template = tpl;
        m_tpl = &m_set->m_template;
    }

    // prepare must come before both passes; the counting pass supplies the page count the writing
    // pass prints as "of N". The header is the template without lines, the base loadPage copies.
    // ReportError and calculator errors from prepare or a pass leave through here to
    // TPRExecute::run.
    std::shared_ptr<PageSet> run(const std::function<void(int)>& progress, TPRExecute::PassTimes* times)
    {
        m_progress = progress;
        QElapsedTimer clock;
        clock.start();
        prepare();
        const int count = pass(false, 0);
        times->countingNs = clock.nsecsElapsed();
        pass(true, count);
        times->writingNs = clock.nsecsElapsed() - times->countingNs;
        m_set->m_header = m_set->m_template;
        m_set->m_header.Lines.clear();
        return m_set;
    }

private:
    // Exact match: keys were upper-cased by TPRExecute::bind, and the CJK words used here are
    // unchanged by upperAscii.
    ReportDataSource* binding(const QString& name) const
    {
        for (const auto& b : m_bindings)
            if (b.first == name)
                return b.second;
        return nullptr;
    }

    // An unset variable yields an empty text, so its cell prints blank.
    QString variable(const QString& name) const
    {
        for (const auto& v : m_variables)
            if (v.first == name)
                return v.second;
        return {};
    }

    // The source and field of a valid reference, or false.
    bool resolveRef(const QString& text, ReportDataSource** src, int* field) const
    {
        Ref r;
        if (!parseRef(text, &r))
            return false;
        ReportDataSource* s = binding(r.source);
        if (!s || r.field.isEmpty())
            return false;
        const int f = s->fieldIndex(r.field);
        if (f < 0)
            return false;
        *src = s;
        *field = f;
        return true;
    }

    // Order matters: a master-prefixed reference first, then a text with exactly one 细表 that
    // resolves, then two or more as an expression, then row number, backquote variable and
    // literal. A reference that fails to resolve falls through to the later tests and usually ends
    // as a literal.
    CellPlan compile(const TReportCell* cell, ReportDataSource* detail) const
    {
        CellPlan p;
        p.tpl = cell;
        const QString& t = cell->Text;
        ReportDataSource* src = nullptr;
        int field = -1;
        if (t.startsWith(kMasterPrefix) && resolveRef(t, &src, &field)) {
            p.kind = Kind::MasterField;
        } else if (countOf(t, kDetailWord) == 1 && resolveRef(t, &src, &field)) {
            p.kind = Kind::DetailField;
        } else if (countOf(t, kDetailWord) >= 2) {
            p.kind = Kind::DetailExpr;
            // Before the data line is found m_detail may be null, so the 细表 binding is used
            // instead.
            compileExpr(t, detail ? detail : binding(kDetailWord), &p);
            return p;
        } else if (t.startsWith(kRowNumber)) {
            p.kind = Kind::RowNumber;
            p.src = detail;
            return p;
        } else if (t.startsWith(QLatin1Char('`'))) {
            p.kind = Kind::Variable;
            // "`name" looks up variable "NAME"; its value is fixed for the whole run.
            p.text = variable(upperAscii(t.mid(1)));
            return p;
        } else {
            p.kind = Kind::Literal;
            p.text = t;
            return p;
        }
        p.src = src;
        p.field = field;
        // Reached only for the two field kinds, so src is never null here.
        p.type = src->fieldType(field);
        return p;
    }

    // 细表.fQty*细表.fPrice: the literal pieces, the fields and the operators.
    void compileExpr(const QString& text, ReportDataSource* src, CellPlan* p) const
    {
        p->src = src;
        auto fieldOf = [&](const QString& name) {
            const int f = src ? src->fieldIndex(name.trimmed()) : -1;
            if (f < 0)
                throw ReportError(QStringLiteral("表达式\"%1\"中的字段\"%2\"在细表中不存在").arg(text, name));
            return f;
        };
        QString s = text;
        while (s.contains(kDetailWord)) {
            ExprPart part;
            part.prefix = s.left(s.indexOf(kDetailWord));
            const int dot = int(s.indexOf(kDetailWord + QLatin1Char('.')));
            s = dot < 0 ? s.mid(s.indexOf(kDetailWord) + kDetailWord.size())
                        : s.mid(dot + kDetailWord.size() + 1);
            int op = -1;
            for (int i = 0; i < s.size(); ++i)
                if (isExprOp(s[i])) {
                    op = i;
                    break;
                }
            if (op < 0) {
                // The last field: its value ends the expression.
                if (!part.prefix.isEmpty()) {
                    part.field = -1;
                    p->parts.append(part);
                }
                break;
            }
            part.field = fieldOf(s.left(op));
            part.op = s[op];
            p->parts.append(part);
            s = s.mid(op + 1);
        }
        p->tail = s;
        // A tail that parses as a number stays literal text; anything else must name a detail
        // field.
        if (!s.trimmed().isEmpty() && !textToFloat(s, nullptr))
            p->tailField = fieldOf(s);
    }

    // The text of a field value in a cell (FillCell's field rules).
    QString fieldText(const CellPlan& p, bool master, int* pic, double* value, bool* hasValue)
    {
        const QVariant v = p.src->value(p.field);
        const bool null = !v.isValid() || v.isNull();
        const QString& mask = p.tpl->DisplayFormat;
        if (isNumericType(p.type)) {
            if (null)
                return {};
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok)
                throw ReportError(QStringLiteral("\"%1\"的值\"%2\"不是数值").arg(p.tpl->Text, v.toString()));
            *value = d;
            *hasValue = true;
            if (mask.isEmpty())
                return displayTextOf(v, p.type);
            return formatNumberForCell(d, mask);
        }
        // A blob becomes a picture index and no text; a null blob keeps -2, the template's own
        // picture.
        if (p.type == ValueType::Blob) {
            if (!null)
                *pic = picture(v.toByteArray());
            return {};
        }
        if (!master && null)
            return {};
        if (master && !mask.isEmpty()) {
            if (p.type == ValueType::Date || p.type == ValueType::DateTime) {
                const QDateTime dt = toDateTime(v);
                // An empty date prints as nothing, not as the zero date.
                return dt.isValid() ? formatDateTime(mask, dt) : QString();
            }
            if (p.type == ValueType::Boolean)
                return v.toBool() ? QStringLiteral("●") : QStringLiteral("○");
        }
        return p.src->displayText(p.field);
    }

    // Pictures are kept once per distinct byte content, so the same image on many records is
    // stored once. Data starting with "BM" is kept as it is, other data is decoded with QImage;
    // empty or undecodable data returns -2.
    int picture(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return -2;
        const auto it = m_pictureIndex.constFind(bytes);
        if (it != m_pictureIndex.constEnd())
            return it.value();
        ReportPicture pic;
        if (bytes.startsWith("BM")) {
            pic = ReportPicture(bytes);
        } else {
            const QImage img = QImage::fromData(bytes);
            if (img.isNull())
                return -2;
            pic = ReportPicture::fromImage(img);
        }
        const int index = int(m_set->m_pictures.size());
        m_set->m_pictures.append(pic);
        m_set->m_pictureBytes += pic.bmp().size();
        m_pictureIndex.insert(bytes, index);
        return index;
    }

    // Each field's value is pasted into the expression as text and the calculator evaluates it
    // with the cell's mask, giving both the text and the value a column sums.
    QString exprText(const CellPlan& p, double* value)
    {
        const QString& mask = p.tpl->DisplayFormat;
        auto paste = [&](int field) {
            const double v = p.src->value(field).toDouble();
            // The mask's rounding is kept; its separators and symbols are not
            // something the calculator can read.
            QString s = formatFloat(mask, v);
            // Example: a pasted "1,234.50" becomes "1234.50".
            s.remove(QLatin1Char(','));
            // When the masked text still is not a plain number, such as with a currency sign, the
            // unrounded value is pasted instead.
            return textToFloat(s, nullptr) ? s : floatToStr(v);
        };
        QString r;
        for (const ExprPart& part : p.parts) {
            r += part.prefix;
            if (part.field >= 0)
                r += paste(part.field) + part.op;
        }
        if (p.tailField >= 0)
            r += paste(p.tailField);
        else
            r += p.tail;
        TSmpExprCalc calc;
        // Errors are allowed to be raised by the calculator, so a bad expression ends the run.
        calc.setCanRaiseError(true);
        calc.setFormatStr(mask);
        calc.setExpression(r);
        *value = calc.result();
        return calc.resultText();
    }

    // FillCell in normal mode: the text, the picture and the value a column sums.
    void fill(const CellPlan& p, QString* text, int* pic, double* value, bool* hasValue)
    {
        *pic = -2;
        *hasValue = false;
        switch (p.kind) {
        case Kind::Literal:
        case Kind::Variable:
            *text = p.text;
            return;
        case Kind::MasterField:
            *text = fieldText(p, true, pic, value, hasValue);
            return;
        case Kind::DetailField:
            *text = fieldText(p, false, pic, value, hasValue);
            return;
        case Kind::DetailExpr:
            if (!p.src)
                throw ReportError(QStringLiteral("表达式\"%1\"没有细表").arg(p.tpl->Text));
            *text = exprText(p, value);
            *hasValue = true;
            return;
        case Kind::RowNumber:
            *text = p.src ? QString::number(p.src->recNo()) : QString();
            return;
        }
    }

    // accumulate is true only for data lines, so header and footer cells never add to the sums.
    PageLine fillLine(const LinePlan& lp, bool accumulate)
    {
        PageLine pl;
        pl.plan = &lp;
        pl.texts.reserve(lp.cells.size());
        pl.pics.reserve(lp.cells.size());
        for (int j = 0; j < lp.cells.size(); ++j) {
            const CellPlan& cp = lp.cells[j];
            QString text;
            int pic = -2;
            double value = 0;
            bool hasValue = false;
            fill(cp, &text, &pic, &value, &hasValue);
            if (accumulate && j < kSumColumns) {
                // The value itself is summed, so "1,234.50" counts as 1234.5.
                double v = value;
                // Field cells add only when they had a numeric value; other kinds add when their
                // text looks like a number, so a row-number column with rows 1 to 3 adds 6.
                if (hasValue || (cp.kind != Kind::MasterField && cp.kind != Kind::DetailField &&
                                 summableText(text, &v))) {
                    // Three totals: the page sum is cleared after each page, the running sum
                    // covers the whole run, the group sum is cleared after each subtotal line.
                    m_pageSum[j] += v;
                    m_runningSum[j] += v;
                    m_groupSum[j] += v;
                }
            }
            pl.texts.append(text);
            pl.pics.append(pic);
        }
        return pl;
    }

    // Not resolvable, so page-time rules leave it alone; plan value 1 prints the group sum through
    // the cell mask, 2 prints 小计, every other cell stays blank.
    PageLine subtotalLine()
    {
        PageLine pl;
        pl.plan = &m_dataPlan;
        pl.resolvable = false;
        for (int j = 0; j < m_dataPlan.cells.size(); ++j) {
            const CellPlan& cp = m_dataPlan.cells[j];
            QString text;
            if (cp.subtotal == 1)
                text = formatFloat(cp.tpl->DisplayFormat, j < kSumColumns ? m_groupSum[j] : 0.0);
            else if (cp.subtotal == 2)
                text = kSubtotal;
            pl.texts.append(text);
            pl.pics.append(-2);
        }
        return pl;
    }

    // Padding line: data-line height, all cells empty, not resolved.
    PageLine blankLine() const
    {
        PageLine pl;
        pl.plan = &m_dataPlan;
        pl.resolvable = false;
        for (int j = 0; j < m_dataPlan.cells.size(); ++j) {
            pl.texts.append(QString());
            pl.pics.append(-2);
        }
        return pl;
    }

    // Works out the plans of header, data line and footer as the header walk does.
    void prepare()
    {
        m_detail = nullptr;
        m_dataLine = -1;
        const int n = m_tpl->lineCount();
        for (int i = 0; i < n && m_dataLine < 0; ++i) {
            const TReportLine* tl = m_tpl->line(i);
            LinePlan lp;
            lp.tplLine = i;
            lp.height = lineHeight(*tl);
            for (const auto& c : tl->Cells) {
                if (c->Text.startsWith(kRowNumber))
                    m_detail = binding(kDetailWord);
                lp.cells.append(compile(c.get(), m_detail));
                ReportDataSource* src = nullptr;
                int field = -1;
                if (c->Text.startsWith(kDetailPrefix) && resolveRef(c->Text, &src, &field)) {
                    m_dataLine = i;
                    m_detail = src;
                    // The partial plan of this line is dropped; the data line is compiled again
                    // below with the final detail source.
                    break;
                }
            }
            if (m_dataLine < 0)
                m_headerPlans.append(lp);
        }
        // Without a data line there are no footer plans and no grouping; pass then writes a single
        // header-only page.
        if (m_dataLine >= 0) {
            const TReportLine* dl = m_tpl->line(m_dataLine);
            m_dataPlan.tplLine = m_dataLine;
            m_dataPlan.height = lineHeight(*dl);
            for (const auto& c : dl->Cells)
                m_dataPlan.cells.append(compile(c.get(), m_detail));
            for (int i = m_dataLine + 1; i < n; ++i) {
                const TReportLine* tl = m_tpl->line(i);
                LinePlan lp;
                lp.tplLine = i;
                lp.height = lineHeight(*tl);
                for (const auto& c : tl->Cells)
                    lp.cells.append(compile(c.get(), m_detail));
                m_footerPlans.append(lp);
            }
            prepareGrouping();
        }
        prepareFloating();
        // Snapshots are needed only when a literal or pending floating text mentions 细表 or 主表, so
        // otherwise no record is copied.
        m_needSnapshot = false;
        auto scan = [&](const QString& t) {
            if (t.contains(kDetailWord) || t.contains(kMasterWord))
                m_needSnapshot = true;
        };
        for (const auto* plans : {&m_headerPlans, &m_footerPlans})
            for (const LinePlan& lp : *plans)
                for (const CellPlan& cp : lp.cells)
                    if (cp.kind == Kind::Literal)
                        scan(cp.text);
        for (const CellPlan& cp : m_dataPlan.cells)
            if (cp.kind == Kind::Literal)
                scan(cp.text);
        for (int i = 0; i < m_floatPending.size(); ++i)
            if (m_floatPending[i])
                scan(m_floatTexts[i]);
    }

    // Accepts "fName" or "细表.fName"; -1 when there is no detail source or no such field.
    int detailFieldNamed(const QString& name) const
    {
        QString n = name.trimmed();
        if (n.startsWith(kDetailWord + QLatin1Char('.')))
            n = n.mid(kDetailWord.size() + 1).trimmed();
        return m_detail ? m_detail->fieldIndex(n) : -1;
    }

    // A paged field wins: when it is set, grouping is not applied. With a group field, every
    // non-blank data-line cell must be a detail field of the detail source or a row number:
    // numeric fields show the group sum, and a text field naming the group field shows 小计.
    void prepareGrouping()
    {
        const QString& group = m_tpl->GroupField;
        const QString& paged = m_tpl->PagedField;
        if (!paged.isEmpty()) {
            m_pagedField = detailFieldNamed(paged);
            if (m_pagedField < 0)
                throw ReportError(QStringLiteral("分页字段\"%1\"在细表中不存在").arg(paged));
        }
        if (!group.isEmpty() && paged.isEmpty()) {
            m_groupField = detailFieldNamed(group);
            if (m_groupField < 0)
                throw ReportError(QStringLiteral("分组字段\"%1\"在细表中不存在").arg(group));
            const QString groupName = m_detail->fieldName(m_groupField);
            for (CellPlan& cp : m_dataPlan.cells) {
                const QString& t = cp.tpl->Text;
                if (cp.kind == Kind::DetailField && cp.src == m_detail) {
                    if (isNumericType(cp.type))
                        cp.subtotal = 1;
                    else if (t.contains(groupName, Qt::CaseInsensitive) || t.contains(group.trimmed()))
                        cp.subtotal = 2;
                } else if (!t.trimmed().isEmpty() && cp.kind != Kind::RowNumber) {
                    throw ReportError(
                        QStringLiteral("按\"%1\"分组时，明细行的单元格\"%2\"必须是细表的字段").arg(group, t));
                }
            }
        }
    }

    // Floating cells: master fields are filled in now, in the run's own copy
    // of the template; other texts wait for the page.
    void prepareFloating()
    {
        m_floatTexts.clear();
        m_floatPending.clear();
        for (const auto& m : m_tpl->MoveCells) {
            QString text = m->Text;
            bool pending = true;
            ReportDataSource* src = nullptr;
            int field = -1;
            if (text.startsWith(kMasterWord) && resolveRef(text, &src, &field)) {
                pending = false;
                const QVariant v = src->value(field);
                const bool null = !v.isValid() || v.isNull();
                const ValueType type = src->fieldType(field);
                if (isNumericType(type)) {
                    if (!null)
                        text = formatNumberForCell(v.toDouble(),
                                                   m->DisplayFormat.isEmpty() ? QString() : m->DisplayFormat);
                } else if (type == ValueType::Date || type == ValueType::DateTime) {
                    const QDateTime dt = toDateTime(v);
                    // An invalid or null date gives an empty text.
                    text = dt.isValid() ? formatDateTime(m->DisplayFormat, dt) : QString();
                } else {
                    text = null ? QString() : src->displayText(field);
                }
            }
            m_floatTexts.append(text);
            m_floatPending.append(pending);
        }
    }

    // Called after a record is filled and before next(), so at a page break it holds the last
    // record placed on that page.
    void takeSnapshot()
    {
        m_snapNames.clear();
        m_snapTexts.clear();
        if (!m_detail)
            return;
        const int n = m_detail->fieldCount();
        for (int f = 0; f < n; ++f) {
            m_snapNames.append(m_detail->fieldName(f));
            m_snapTexts.append(m_detail->displayText(f));
        }
    }

    // Case-insensitive name match; empty when the field is unknown or no snapshot was taken.
    QString snapshotText(const QString& name) const
    {
        const QString n = name.trimmed();
        for (int i = 0; i < m_snapNames.size(); ++i)
            if (m_snapNames[i].compare(n, Qt::CaseInsensitive) == 0)
                return m_snapTexts[i];
        return {};
    }

    // Reads from the 主表 binding; found is false when there is no such binding or field.
    QString masterText(const QString& name, bool* found) const
    {
        ReportDataSource* m = binding(kMasterWord);
        const int f = m ? m->fieldIndex(name.trimmed()) : -1;
        *found = f >= 0;
        return f >= 0 ? m->displayText(f) : QString();
    }

    double sumAt(const std::array<double, kSumColumns>& sums, int j) const
    {
        // A column index outside the sum arrays reads 0.
        return j >= 0 && j < kSumColumns ? sums[size_t(j)] : 0.0;
    }

    // Rules 1 to 5, shared by grid and floating cells; true when one applied.
    bool resolveCommon(const QString& text, const QString& mask, int page, int count, QString* out) const
    {
        // Page number texts first, with page and count from the counting pass. At write time
        // m_pageSum holds just this page, because it is cleared after each page is written;
        // m_runningSum holds everything up to this page's last line.
        if (pageNumberText(text, page, count, out))
            return true;
        switch (columnTotalKind(text)) {
        case ColumnTotalKind::PageSum:
            *out = columnTotalText(text, mask, [&](int j) { return sumAt(m_pageSum, j); });
            return true;
        case ColumnTotalKind::RunningSum:
            *out = columnTotalText(text, mask, [&](int j) { return sumAt(m_runningSum, j); });
            return true;
        case ColumnTotalKind::None:
            break;
        }
        return false;
    }

    // The text between the first "(" and the next ")", or to the end when no ")" follows;
    // "主表(fName)" gives "fName".
    static QString argumentOf(const QString& text)
    {
        const int open = int(text.indexOf(QLatin1Char('(')));
        const int close = int(text.indexOf(QLatin1Char(')'), open));
        return close < 0 ? text.mid(open + 1) : text.mid(open + 1, close - open - 1);
    }

    QString snapshotLookup(const QString& text) const
    {
        const QString name = argumentOf(text);
        if (text.startsWith(kMasterWord)) {
            bool found = false;
            const QString m = masterText(name, &found);
            if (found)
                return m;
        }
        return snapshotText(name);
    }

    // True for one ASCII character followed by 列, such as "A列…"; texts like this are handled by
    // column totals and not read as calls.
    bool columnWordAt1(const QString& text) const
    {
        return text.size() >= 2 && text[0].unicode() < 0x80 && text[1] == QStringLiteral("列")[0];
    }

    // After the shared rules, texts with no "(" past the first character and column texts stay as
    // they are; 主表(…) and 细表(…) read the snapshot or master. Otherwise a 主表.field argument is
    // replaced by its value, "F(主表.fName)" becoming "F(Ann)", before built-in functions run with
    // the run's time.
    QString resolveGrid(const QString& text, const QString& mask, int page, int count) const
    {
        QString out;
        if (resolveCommon(text, mask, page, count, &out))
            return out;
        if (text.indexOf(QLatin1Char('('), 1) < 0)
            return text;
        if (columnWordAt1(text))
            return text;
        if (text.startsWith(kMasterWord) || text.startsWith(kDetailWord))
            return snapshotLookup(text);
        QString call = text;
        if (call.contains(kMasterWord + QLatin1Char('.'))) {
            const QString arg = argumentOf(call);
            Ref r;
            bool found = false;
            // When the argument is not a reference, it is replaced by an empty text.
            const QString value = parseRef(arg.trimmed(), &r) ? masterText(r.field, &found) : QString();
            const int open = int(call.indexOf(QLatin1Char('(')));
            call = call.left(open + 1) + value + call.mid(open + 1 + arg.size());
        }
        if (builtInFunction(call, m_now, &out))
            return out;
        return text;
    }

    // Like resolveGrid, plus bracket placeholders: only the first "[...]" is read and the text
    // outside it is not returned, so "合计[主表.fTotal]" shows just the master value.
    QString resolveFloating(const QString& text, const QString& mask, int page, int count) const
    {
        QString out;
        if (resolveCommon(text, mask, page, count, &out))
            return out;
        if (text.contains(QLatin1Char('(')) && !columnWordAt1(text)) {
            if (text.startsWith(kMasterWord) || text.startsWith(kDetailWord))
                return snapshotLookup(text);
            if (builtInFunction(text, m_now, &out))
                return out;
            return text;
        }
        const int open = int(text.indexOf(QLatin1Char('[')));
        if (open < 0)
            return text;
        const int close = int(text.indexOf(QLatin1Char(']'), open));
        const QString inner = close < 0 ? text.mid(open + 1) : text.mid(open + 1, close - open - 1);
        // Inner text without a source word is returned without its brackets.
        if (!inner.contains(kMasterWord) && !inner.contains(kDetailWord))
            return inner;
        Ref r;
        if (!parseRef(inner.trimmed(), &r))
            return inner;
        if (r.source == kMasterWord) {
            bool found = false;
            return masterText(r.field, &found);
        }
        // A detail field shows the last record of the page, not the next one.
        return snapshotText(r.field);
    }

    // Literal, non-empty texts of resolvable lines are resolved now, when page and count are
    // known; filled field texts are written as they are. Each page is compressed separately and
    // squeezed, then progress reports its number.
    void writePage(const QList<const PageLine*>& lines, int firstFooter, int page, int count)
    {
        QByteArray raw;
        {
            QDataStream out(&raw, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_6_0);
            out << qint32(firstFooter) << qint32(lines.size());
            for (const PageLine* pl : lines) {
                out << qint32(pl->plan->tplLine) << qint32(pl->texts.size());
                for (int j = 0; j < pl->texts.size(); ++j) {
                    const CellPlan& cp = pl->plan->cells[j];
                    const QString& t = pl->texts[j];
                    const bool resolve = pl->resolvable && cp.kind == Kind::Literal && !t.isEmpty();
                    out << (resolve ? resolveGrid(t, cp.tpl->DisplayFormat, page, count) : t)
                        << qint32(pl->pics[j]);
                }
            }
            out << qint32(m_floatTexts.size());
            for (int i = 0; i < m_floatTexts.size(); ++i)
                out << (m_floatPending[i]
                            ? resolveFloating(m_floatTexts[i], m_tpl->MoveCells[size_t(i)]->DisplayFormat,
                                              page, count)
                            : m_floatTexts[i]);
        }
        QByteArray packed = qCompress(raw, kCompression);
        packed.squeeze();
        m_set->m_pages.push_back(std::move(packed));
        if (m_progress)
            m_progress(page);
    }

    // One pass: the counting pass returns the page count, the writing pass
    // keeps the pages as well.
    int pass(bool write, int count)
    {
        // Both passes start from zeroed sums and no snapshot, so they break pages at the same
        // places and give the same count.
        m_pageSum.fill(0);
        m_runningSum.fill(0);
        m_groupSum.fill(0);
        m_snapNames.clear();
        m_snapTexts.clear();
        int page = 1;

        QList<PageLine> header;
        qint64 H = 0;
        // Header and footer are filled once per pass and repeated on every page; only their
        // literal texts change per page.
        for (const LinePlan& lp : m_headerPlans) {
            if (write)
                header.append(fillLine(lp, false));
            H += lp.height;
        }
        // Without a data line: one page of header lines, first footer equal to the line count, and
        // no footer.
        if (m_dataLine < 0) {
            if (write) {
                QList<const PageLine*> lines;
                for (const PageLine& pl : header)
                    lines.append(&pl);
                writePage(lines, int(lines.size()), 1, count);
            }
            return 1;
        }

        // Both passes rewind and walk the whole detail source; with no records no page is written
        // and 0 is returned.
        m_detail->first();
        QList<PageLine> footer;
        qint64 F = 0;
        for (const LinePlan& lp : m_footerPlans) {
            if (write)
                footer.append(fillLine(lp, false));
            F += lp.height;
        }

        const qint64 pageHeight = m_tpl->PageHeight;
        const qint64 margins = qint64(m_tpl->MarginTopPx) + m_tpl->MarginBottomPx;
        // A positive DataLine fixes the number of data lines per page; 0 leaves the page to fill
        // by height.
        const int dataLine = m_tpl->DataLine;
        const qint64 dh = m_dataPlan.height;
        QList<PageLine> details;
        qint64 D = 0;
        int C = 0;
        QString groupText, pagedText;
        while (!m_detail->eof()) {
            if (write)
                details.append(fillLine(m_dataPlan, true));
            D += dh;
            ++C;
            if (write && m_needSnapshot)
                takeSnapshot();
            if (m_groupField >= 0)
                groupText = m_detail->displayText(m_groupField);
            if (m_pagedField >= 0)
                pagedText = m_detail->displayText(m_pagedField);
            m_detail->next();
            const bool atEnd = m_detail->eof();
            // A paged break needs a next record whose paged value differs from the one just
            // placed.
            const bool pagedBreak =
                m_pagedField >= 0 && !atEnd && m_detail->displayText(m_pagedField) != pagedText;
            // A group ends at the last record or when the group text changes; its subtotal line
            // counts as a data line in height and count.
            if (m_groupField >= 0 && (atEnd || m_detail->displayText(m_groupField) != groupText)) {
                if (write)
                    details.append(subtotalLine());
                m_groupSum.fill(0);
                D += dh;
                ++C;
            }
            // ">=": a subtotal line may step over the count.
            const bool full = dataLine > 0 && C >= dataLine;
            const bool tooHigh = pageHeight < margins + H + D + F;
            if (atEnd || pagedBreak || full || tooHigh) {
                if (m_tpl->AddSpace) {
                    int blanks = 0;
                    // Padding: at the end with a fixed count up to DataLine lines; at the end by
                    // height, blank lines while they fit (lines of 30 from 510 give 3, ending at
                    // exactly 1000); at a paged break with a fixed count up to DataLine. A page
                    // closed as full or too high gets none.
                    if (atEnd && dataLine > 0) {
                        blanks = std::max(0, dataLine - C);
                    } else if (atEnd && dataLine == 0 && dh > 0) {
                        for (qint64 d = D; margins + H + d + F < pageHeight; d += dh)
                            ++blanks;
                    } else if (pagedBreak && dataLine > 0) {
                        blanks = std::max(0, dataLine - C);
                    }
                    if (write)
                        for (int b = 0; b < blanks; ++b)
                            details.append(blankLine());
                }
                if (write) {
                    QList<const PageLine*> lines;
                    for (const PageLine& pl : header)
                        lines.append(&pl);
                    for (const PageLine& pl : details)
                        lines.append(&pl);
                    // Footer lines start after header and data lines, and loadPage stores this
                    // index as FirstFooterLine.
                    const int firstFooter = int(lines.size());
                    for (const PageLine& pl : footer)
                        lines.append(&pl);
                    writePage(lines, firstFooter, page, count);
                }
                // Only the page sum is cleared, so running totals carry over to the next page.
                m_pageSum.fill(0);
                ++page;
                details.clear();
                D = 0;
                C = 0;
            }
        }
        // page has already moved past the last written page, so this is the number of pages.
        return page - 1;
    }

    QList<QPair<QString, ReportDataSource*>> m_bindings;
    QList<QPair<QString, QString>> m_variables;
    QDateTime m_now;
    std::shared_ptr<PageSet> m_set;
    const TPRClass* m_tpl = nullptr;
    std::function<void(int)> m_progress;

    // The source pass walks; null until prepare finds a detail reference or row number.
    ReportDataSource* m_detail = nullptr;
    // Template index of the data line, -1 when there is none.
    int m_dataLine = -1;
    QList<LinePlan> m_headerPlans;
    LinePlan m_dataPlan;
    QList<LinePlan> m_footerPlans;
    // Detail field indexes for grouping and paging, -1 when unused.
    int m_groupField = -1;
    int m_pagedField = -1;
    QStringList m_floatTexts;
    QList<bool> m_floatPending;
    bool m_needSnapshot = false;
    QStringList m_snapNames;
    QStringList m_snapTexts;
    std::array<double, kSumColumns> m_pageSum{};
    std::array<double, kSumColumns> m_runningSum{};
    std::array<double, kSumColumns> m_groupSum{};
    // Raw picture bytes mapped to their index in the set, so repeated images are stored once.
    QHash<QByteArray, int> m_pictureIndex;
};

// ---------------------------------------------------------------------------

TPRExecute::TPRExecute(QObject* parent) : QObject(parent) {}

TPRExecute::~TPRExecute() = default;

// A fresh template is loaded so a failed load leaves the current one untouched; on failure the
// loader's error is kept and a warning with the generic message is shown.
bool TPRExecute::loadInto(const std::function<bool(TPRClass&, QString*)>& load)
{
    TPRClass fresh;
    QString error;
    if (!load(fresh, &error)) {
        m_lastError = error.isEmpty() ? formatNotRecognised() : error;
        DialogRequest r;
        r.message = formatNotRecognised();
        r.caption = QStringLiteral("提示");
        r.kind = DlgKind::Warning;
        r.buttons = {DlgButton::Ok};
        dialogHost().show(r);
        return false;
    }
    m_template = std::move(fresh);
    m_hasTemplate = true;
    return true;
}

bool TPRExecute::setReportField(const QByteArray& blob)
{
    // An empty blob is refused without a dialog.
    if (blob.isEmpty())
        return false;
    const bool ok = loadInto([&](TPRClass& t, QString* e) { return t.LoadFromBlob(blob, e); });
    if (ok) {
        // The file path is cleared, so Design and showOrPrint use the blob.
        m_reportField = blob;
        m_reportFile.clear();
    }
    return ok;
}

bool TPRExecute::setReportFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const bool ok = loadInto([&](TPRClass& t, QString* e) { return t.LoadFromFile(path, e); });
    // The blob is kept, but Design and showOrPrint check the file path first.
    if (ok)
        m_reportFile = path;
    return ok;
}

void TPRExecute::setTemplate(const TPRClass& model)
{
    m_template = model;
    m_hasTemplate = true;
}

// Names are trimmed and upper-cased; binding an existing name again replaces its source.
void TPRExecute::bind(const QString& name, ReportDataSource* source)
{
    const QString key = upperAscii(name.trimmed());
    for (auto& b : m_bindings)
        if (b.first == key) {
            b.second = source;
            return;
        }
    m_bindings.append({key, source});
}

void TPRExecute::clearBindings()
{
    m_bindings.clear();
    // The flag is cleared too, so the next run resolves Datasources again.
    m_bindingsFromDatasources = false;
}

ReportDataSource* TPRExecute::binding(const QString& name) const
{
    const QString key = upperAscii(name.trimmed());
    for (const auto& b : m_bindings)
        if (b.first == key)
            return b.second;
    return nullptr;
}

QList<QPair<QString, QString>> TPRExecute::datasourceLines() const
{
    // "主表:QMaster": the binding name, then the component that serves it.
    QList<QPair<QString, QString>> out;
    for (const QString& line : Datasources) {
        // Split at the first colon; lines without a colon are skipped.
        const int colon = int(line.indexOf(QLatin1Char(':')));
        if (colon >= 0)
            out.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return out;
}

void TPRExecute::bindFromDatasources()
{
    // Runs only with no bindings and a resolver; components the resolver cannot find are skipped,
    // and the flag is set even if none resolved.
    if (!m_bindings.isEmpty() || !m_resolver)
        return;
    for (const auto& [binding, component] : datasourceLines())
        if (ReportDataSource* src = m_resolver(component))
            m_bindings.append({upperAscii(binding), src});
    m_bindingsFromDatasources = true;
}

void TPRExecute::SetVariable(const QString& name, const QString& value)
{
    // The key is upper-cased but not trimmed; compile looks up "`Name" as "NAME".
    const QString key = upperAscii(name);
    for (auto& v : m_variables)
        if (v.first == key) {
            v.second = value;
            return;
        }
    m_variables.append({key, value});
}

QString TPRExecute::variable(const QString& name) const
{
    const QString key = upperAscii(name);
    for (const auto& v : m_variables)
        if (v.first == key)
            return v.second;
    return {};
}

bool TPRExecute::run()
{
    // Old pages are dropped first, so a failed run leaves none.
    m_pages.reset();
    m_lastError.clear();
    bindFromDatasources();
    // Read before the run so bindings made from Datasources are cleared afterwards, on success or
    // failure.
    const bool ownBindings = m_bindingsFromDatasources;
    try {
        PageBuilder builder(m_template, m_bindings, m_variables,
                            m_clock ? m_clock() : QDateTime::currentDateTime());
        m_pages = builder.run(onPageWritten, &m_times);
    } catch (const ReportError& e) {
        m_lastError = e.message();
    } catch (const ExprError& e) {
        m_lastError = e.message();
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
    }
    if (ownBindings)
        clearBindings();
    // Any caught error drops the pages and reports failure; the message stays in m_lastError.
    if (!m_lastError.isEmpty()) {
        m_pages.reset();
        return false;
    }
    return true;
}

namespace {

// One-button dialog through the platform's dialog host.
void tell(const QString& message, const QString& caption, DlgKind kind)
{
    DialogRequest r;
    r.message = message;
    r.caption = caption;
    r.kind = kind;
    r.buttons = {DlgButton::Ok};
    dialogHost().show(r);
}

// The small window "提示" that shows which page is being written.
class ProcessWindow : public QWidget {
public:
    // A tool window kept on top of others while pages are written.
    ProcessWindow() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("frmProcess"));
        setWindowTitle(QStringLiteral("提示"));
        m_label = new QLabel(QStringLiteral("正在处理："), this);
        m_label->setObjectName(QStringLiteral("lblProcess"));
        auto* v = new QVBoxLayout(this);
        v->addWidget(m_label);
        resize(220, 60);
    }
    void showPage(int page)
    {
        m_label->setText(QStringLiteral("正在处理：第 %1 页").arg(page));
        // User input is excluded, so the label repaints during the run without the user acting on
        // the application.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    QLabel* m_label;
};

} // namespace

void TPRExecute::Preview(int printMode)
{
    showOrPrint(printMode, false);
}

void TPRExecute::Print(int printMode)
{
    // Without a printer nothing runs; pages are dropped and Datasources bindings cleared, as after
    // a run.
    if (printers().noPrinter()) {
        tell(QStringLiteral("未安装打印机"), QStringLiteral("警告"), DlgKind::Warning);
        m_pages.reset();
        if (m_bindingsFromDatasources)
            clearBindings();
        return;
    }
    showOrPrint(printMode, true);
}

void TPRExecute::showOrPrint(int printMode, bool print)
{
    const QString failure = print ? printErrorMessage() : previewErrorMessage();
    std::unique_ptr<ProcessWindow> window;
    // The progress window is made only under a QApplication; other applications run without it.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        window = std::make_unique<ProcessWindow>();
        window->show();
    }
    const auto saved = onPageWritten;
    // The callback captures window by reference; it is swapped back before window is destroyed,
    // and the previous callback still gets each page.
    onPageWritten = [&](int page) {
        if (window)
            window->showPage(page);
        if (saved)
            saved(page);
    };
    const bool ok = run();
    onPageWritten = saved;
    window.reset();
    if (!ok) {
        tell(failure, QStringLiteral("提示"), DlgKind::Information);
        return;
    }
    // No pages means nothing is shown and no message is given.
    if (pageCount() == 0)
        return;
    // The pages stay alive while the window shows them.
    const std::shared_ptr<PageSet> pages = m_pages;
    // Exceptions from the window are kept in m_lastError and shown as the same generic failure.
    try {
        TfrmPreview w;
        w.setEnableEdit(EnableEdit);
        w.setPrintMode(printMode);
        if (!m_reportFile.isEmpty())
            w.setTemplateFile(m_reportFile);
        else if (!m_reportField.isEmpty())
            w.setTemplateBlob(reportFieldLabel);
        // Editing the template from the preview: design, then run again; the
        // window shows the fresh pages (kept alive by m_pages).
        w.editHandler = [this]() -> const PageSource* {
            if (!Design())
                return nullptr;
            // A failed rerun returns null to the window and shows the preview failure message.
            if (!run()) {
                tell(previewErrorMessage(), QStringLiteral("提示"), DlgKind::Information);
                return nullptr;
            }
            return m_pages.get();
        };
        w.exportHandler = [](const PageSource& source, int from, int to) {
            QString error;
            // An empty path from exportPagesAndOpen means failure, and its error is shown.
            if (exportPagesAndOpen(source, from, to, &error).isEmpty())
                tell(error, QStringLiteral("提示"), DlgKind::Error);
        };
        if (onPreviewCreated)
            onPreviewCreated(&w);
        w.ShowOrPrint(pages.get(), print);
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        tell(failure, QStringLiteral("提示"), DlgKind::Information);
    }
}

// One definition per Datasources line; names and labels are filled only when the resolver finds
// the component, otherwise they stay empty.
QList<DataFieldDef> TPRExecute::dataFieldDefs() const
{
    QList<DataFieldDef> defs;
    for (const auto& [binding, component] : datasourceLines()) {
        DataFieldDef def;
        def.binding = binding;
        def.component = component;
        if (ReportDataSource* src = m_resolver ? m_resolver(def.component) : nullptr) {
            for (int f = 0; f < src->fieldCount(); ++f) {
                def.fieldNames << src->fieldName(f);
                def.fieldLabels << src->fieldLabel(f);
            }
        }
        defs.append(def);
    }
    return defs;
}

bool TPRExecute::Design()
{
    // The PDF printer is always there, so only a platform without any
    // printer support at all stops here; editing needs no paper.
    if (printers().printerNames().isEmpty()) {
        tell(QStringLiteral("没有安装打印机"), QStringLiteral("警告"), DlgKind::Warning);
        return false;
    }
    TfrmDesigner designer;
    designer.setDataFieldDefs(dataFieldDefs());
    // Saving goes through storeReportField when it is set and stops on its failure; otherwise, or
    // after it succeeds, the bytes become the engine's blob.
    FunctionBlobTarget field(reportFieldLabel, [this](const QByteArray& bytes, QString* error) {
        if (storeReportField && !storeReportField(bytes, error))
            return false;
        m_reportField = bytes;
        return true;
    });
    // Copied before the designer runs; as elsewhere, the file path wins over the blob.
    const QString file = m_reportFile;
    if (!file.isEmpty())
        designer.openFile(file);
    else if (!m_reportField.isEmpty())
        designer.openBlob(m_reportField, &field);
    if (onDesignerCreated)
        onDesignerCreated(&designer);
    designer.exec();
    // The engine runs what was saved, wherever it was saved to.
    if (!file.isEmpty())
        setReportFile(file);
    else if (!m_reportField.isEmpty())
        setReportField(m_reportField);
    // True even when reloading the saved template failed and showed its warning.
    return true;
}

// Fixed texts shown by showOrPrint and the preview's edit handler when a run or the window fails.
QString TPRExecute::previewErrorMessage()
{
    return QStringLiteral("打印预览时发生错误,请检查各项参数与模板设置等是否正确");
}

QString TPRExecute::printErrorMessage()
{
    return QStringLiteral("打印时发生错误，请检查各项参数与模板设置等是否正确");
}

} // namespace sp::report
