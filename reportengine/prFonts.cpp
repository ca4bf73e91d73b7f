#include "reportengine/prFonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSet>
#include <QTextLayout>
#include <QVarLengthArray>
#include <memory>
#include <mutex>
#include <optional>

namespace sp::report {

namespace {

// The old templates were drawn with Windows' Chinese faces, whose em box is
// the whole cell (ascent 7/8 of the em, no leading). The CJK faces we map to
// keep their ideographs in the same box, so line height and baseline follow
// the Windows faces and layouts come out the same size.
constexpr double kCjkAscent = 0.88;

struct FaceInfo {
    QString family;
    bool cjk = false;
};

const QStringList& serifCjkNames()
{
    static const QStringList names = {
        QStringLiteral("宋体"),     QStringLiteral("新宋体"),   QStringLiteral("SimSun"),
        QStringLiteral("NSimSun"),  QStringLiteral("仿宋"),     QStringLiteral("仿宋_GB2312"),
        QStringLiteral("FangSong"), QStringLiteral("楷体"),     QStringLiteral("楷体_GB2312"),
        QStringLiteral("KaiTi"),    QStringLiteral("隶书"),     QStringLiteral("LiSu"),
        QStringLiteral("华文宋体"), QStringLiteral("华文中宋"), QStringLiteral("华文仿宋"),
        QStringLiteral("华文楷体"), QStringLiteral("STSong"),   QStringLiteral("MingLiU"),
        QStringLiteral("PMingLiU"), QStringLiteral("细明体")};
    return names;
}

const QStringList& sansCjkNames()
{
    static const QStringList names = {QStringLiteral("黑体"),     QStringLiteral("SimHei"),
                                      QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                                      QStringLiteral("幼圆"),     QStringLiteral("YouYuan"),
                                      QStringLiteral("华文细黑"), QStringLiteral("华文黑体"),
                                      QStringLiteral("STHeiti"),  QStringLiteral("STXihei"),
                                      QStringLiteral("等线"),     QStringLiteral("DengXian")};
    return names;
}

QString firstInstalled(const QStringList& candidates)
{
    const QStringList families = QFontDatabase::families();
    for (const QString& c : candidates)
        if (families.contains(c, Qt::CaseInsensitive))
            return c;
    return candidates.last();
}

FaceInfo resolve(const QString& face)
{
    auto has = [&](const QStringList& list) { return list.contains(face, Qt::CaseInsensitive); };
    const QStringList serifCjk = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK"),
                                  QStringLiteral("Noto Sans CJK SC")};
    const QStringList sansCjk = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                                 QStringLiteral("Noto Serif CJK SC")};
    if (face.isEmpty() || has(serifCjkNames()))
        return {firstInstalled(serifCjk), true};
    if (has(sansCjkNames()))
        return {firstInstalled(sansCjk), true};
    const QString lower = face.toLower();
    const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                              QStringLiteral("DejaVu Sans")};
    const QStringList serif = {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos"),
                               QStringLiteral("DejaVu Serif")};
    const QStringList mono = {QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"),
                              QStringLiteral("DejaVu Sans Mono")};
    if (QFontDatabase::families().contains(face, Qt::CaseInsensitive))
        return {face, false};
    if (lower.contains(QLatin1String("courier")) || lower.contains(QLatin1String("mono")) ||
        lower == QLatin1String("fixedsys") || lower == QLatin1String("consolas") ||
        lower == QLatin1String("lucida console"))
        return {firstInstalled(mono), false};
    if (lower.contains(QLatin1String("times")) || lower.contains(QLatin1String("roman")) ||
        lower == QLatin1String("georgia") ||
        (lower.contains(QLatin1String("serif")) && !lower.contains(QLatin1String("sans"))))
        return {firstInstalled(serif), false};
    // A Chinese name we do not know is most likely another Song-style face.
    for (QChar ch : face)
        if (ch.unicode() >= 0x2E80)
            return {firstInstalled(serifCjk), true};
    return {firstInstalled(sans), false};
}

FaceInfo faceInfo(const QString& face)
{
    static QMutex mutex;
    static QHash<QString, FaceInfo> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(face);
    if (it != cache.constEnd())
        return *it;
    FaceInfo info = resolve(face);
    cache.insert(face, info);
    return info;
}

struct Metrics {
    QFont font;
    int em = 16;
    int lineHeight = 16;
    int ascent = 14;
};

// Everything of a LOGFONT that the drawing reads, plus the character
// spacing; the face stays in its stored bytes so nothing is decoded per cell.
struct FontKey {
    qint32 height = 0, weight = 0, spacing = 0;
    quint8 italic = 0, underline = 0, strikeOut = 0;
    std::array<char, 32> face{};
    bool operator==(const FontKey&) const = default;
};

size_t qHash(const FontKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.height, k.weight, k.spacing, k.italic, k.underline, k.strikeOut,
                      QByteArrayView(k.face.data(), qsizetype(k.face.size())));
}

FontKey keyOf(const LogFont& lf, int charSpacing)
{
    FontKey k;
    k.height = lf.lfHeight;
    k.weight = lf.lfWeight;
    k.spacing = charSpacing;
    k.italic = lf.lfItalic;
    k.underline = lf.lfUnderline;
    k.strikeOut = lf.lfStrikeOut;
    k.face = lf.lfFaceName;
    return k;
}

int computeEm(const LogFont& lf)
{
    if (lf.lfHeight < 0)
        return int(std::clamp<qint64>(-qint64(lf.lfHeight), 1, 2000));
    if (lf.lfHeight == 0)
        return 16;
    const FaceInfo info = faceInfo(lf.faceName());
    if (info.cjk)
        return std::min(lf.lfHeight, 2000);
    QFont probe(info.family);
    probe.setPixelSize(100);
    const QFontMetricsF fm(probe);
    const double cell = fm.ascent() + fm.descent();
    return int(std::clamp(qRound(lf.lfHeight * 100.0 / (cell > 0 ? cell : 100.0)), 1, 2000));
}

Metrics computeMetrics(const LogFont& lf, int charSpacing)
{
    const FaceInfo info = faceInfo(lf.faceName());
    Metrics m;
    m.font = fontFor(lf);
    m.em = computeEm(lf);
    if (charSpacing != 0)
        m.font.setLetterSpacing(QFont::AbsoluteSpacing, std::clamp(charSpacing, -100, 1000));
    if (info.cjk) {
        m.lineHeight = m.em;
        m.ascent = qRound(m.em * kCjkAscent);
    } else {
        const QFontMetricsF fm(m.font);
        m.lineHeight = std::max(1, qRound(fm.height()));
        m.ascent = qRound(fm.ascent());
    }
    return m;
}

// A report uses a handful of fonts over thousands of cells: the QFont and
// its metrics are made once per font (per thread, as painting may run on
// several). The entry's address stays valid until the cache is cleared.
struct MetricsEntry {
    Metrics metrics;
    quint32 id = 0; // distinguishes fonts in the text cache
    // Whether a clip can be judged from the characters' own boxes: not with
    // decorations (they run along the whole line) or changed spacing.
    bool plainInk = true;
    // Ink box (from the pen position on the base line) and advance of each
    // character drawn in this font so far.
    struct CharInk {
        QRectF box;
        qreal advance = 0;
    };
    mutable QHash<char16_t, CharInk> chars;
    mutable std::optional<QFontMetricsF> fm;

    const CharInk& charInk(QChar ch) const
    {
        auto it = chars.constFind(ch.unicode());
        if (it != chars.constEnd())
            return *it;
        if (!fm)
            fm.emplace(metrics.font);
        return *chars.insert(ch.unicode(), CharInk{fm->boundingRect(ch), fm->horizontalAdvance(ch)});
    }
};

QStringList paragraphs(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

void layoutInto(QTextLayout& layout, int width)
{
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    opt.setUseDesignMetrics(true);
    layout.setTextOption(opt);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
    }
    layout.endLayout();
}

// Lays out one paragraph; calls fn(line) for each line.
template <typename Fn> void layoutParagraph(const QString& para, const QFont& font, int width, Fn fn)
{
    QTextLayout layout(para, font);
    layoutInto(layout, width);
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        fn(line);
    }
}

// One paragraph laid out in one font and width, kept for the next cell
// with the same text: a report repeats its headers, store names, units and
// amounts on every page, and shaping them is most of the cost of a cell.
struct LaidOut {
    QTextLayout layout;
    QList<qreal> widths;  // natural width of each line
    QList<qreal> ascents; // ascent of each line
    // Where each line's glyphs may put ink, relative to the point the line
    // is drawn at; worked out when first asked.
    mutable QList<QRectF> ink;
    mutable bool inkKnown = false;

    const QList<QRectF>& lineInk(const MetricsEntry& f) const
    {
        if (inkKnown)
            return ink;
        const QString text = layout.text();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // The boxes are from the base line; lines are drawn from their top.
            const QRectF box = inkOfLine(f, text, line.textStart(), line.textLength(), widths[i]);
            ink << (box == kEverywhere ? box : box.translated(0, ascents[i]));
        }
        inkKnown = true;
        return ink;
    }

    // From the characters' boxes: every character starts at or after the
    // line's start and ends by its natural width, so the union of the boxes
    // widened by the largest overhangs holds all the ink. Characters whose
    // glyphs the shaper may move or merge (marks, surrogate pairs, controls)
    // are not judged: the line then counts as reaching everywhere.
    static QRectF inkOfLine(const MetricsEntry& f, const QString& text, int from, int length, qreal width)
    {
        if (!f.plainInk)
            return kEverywhere;
        qreal top = 0, bottom = 0, leftOver = 0, rightOver = 0;
        bool any = false;
        for (int k = from; k < from + length && k < text.size(); ++k) {
            const QChar ch = text.at(k);
            if (ch.isSpace())
                continue;
            const QChar::Category cat = ch.category();
            if (ch.isSurrogate() || cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
                cat == QChar::Mark_Enclosing || cat == QChar::Other_Control || cat == QChar::Other_Format)
                return kEverywhere;
            const MetricsEntry::CharInk& ci = f.charInk(ch);
            if (ci.box.isEmpty())
                continue;
            top = any ? std::min(top, ci.box.top()) : ci.box.top();
            bottom = any ? std::max(bottom, ci.box.bottom()) : ci.box.bottom();
            leftOver = std::min(leftOver, ci.box.left());
            rightOver = std::max(rightOver, ci.box.right() - ci.advance);
            any = true;
        }
        if (!any)
            return {};
        return QRectF(QPointF(leftOver, top), QPointF(width + rightOver, bottom));
    }

    static inline const QRectF kEverywhere{-1e6, -1e6, 2e6, 2e6};
};

struct TextKey {
    QString text;
    quint32 font = 0;
    int width = 0;
    bool operator==(const TextKey&) const = default;
};

size_t qHash(const TextKey& k, size_t seed)
{
    return qHashMulti(seed, k.text, k.font, k.width);
}

// The caches of one thread. The main thread's are emptied when the
// application object goes, before the font system they refer to.
struct Caches {
    QHash<FontKey, std::shared_ptr<MetricsEntry>> metrics;
    QHash<TextKey, std::shared_ptr<LaidOut>> texts;
    // Hashes of texts met once: a text is kept only when it comes again, so
    // running numbers and codes that never repeat cost no cache upkeep.
    QSet<size_t> seen;
    quint32 nextFontId = 0;
};

Caches& caches();

const MetricsEntry& metricsEntry(const LogFont& lf, int charSpacing)
{
    Caches& c = caches();
    const FontKey key = keyOf(lf, charSpacing);
    auto it = c.metrics.constFind(key);
    if (it != c.metrics.constEnd())
        return **it;
    if (c.metrics.size() >= 256)
        c.metrics.clear(); // templates with absurdly many fonts: start over
    auto e = std::make_shared<MetricsEntry>();
    e->metrics = computeMetrics(lf, charSpacing);
    e->id = ++c.nextFontId;
    e->plainInk = charSpacing == 0 && !lf.lfUnderline && !lf.lfStrikeOut;
    c.metrics.insert(key, e);
    return *e;
}

const Metrics& metricsFor(const LogFont& lf, int charSpacing = 0)
{
    return metricsEntry(lf, charSpacing).metrics;
}
void clearCaches();

Caches& caches()
{
    thread_local Caches c;
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(clearCaches); });
    return c;
}

void clearCaches()
{
    Caches& c = caches();
    c.texts.clear();
    c.seen.clear();
    c.metrics.clear();
}

std::shared_ptr<const LaidOut> laidOut(const QString& para, const MetricsEntry& f, int width)
{
    // Bounded: a long report brings ever new codes and numbers; when the
    // cache is full it starts again, which costs one more shaping per text.
    constexpr qsizetype kMaxEntries = 8192;
    Caches& c = caches();
    TextKey key{para, f.id, width};
    auto it = c.texts.constFind(key);
    if (it != c.texts.constEnd())
        return *it;
    const size_t h = qHash(key, 0);
    bool keep = c.seen.contains(h);
    if (!keep) {
        if (c.seen.size() >= 8 * kMaxEntries)
            c.seen.clear();
        c.seen.insert(h);
    } else if (c.texts.size() >= kMaxEntries) {
        c.texts.clear();
    }
    auto lo = std::make_shared<LaidOut>();
    lo->layout.setText(para);
    lo->layout.setFont(f.metrics.font);
    layoutInto(lo->layout, width);
    for (int i = 0; i < lo->layout.lineCount(); ++i) {
        QTextLine line = lo->layout.lineAt(i);
        line.setPosition(QPointF(0, 0));
        lo->widths << line.naturalTextWidth();
        lo->ascents << line.ascent();
    }
    if (keep)
        c.texts.insert(std::move(key), lo);
    return lo;
}

} // namespace

QString mapFaceName(const QString& face)
{
    return faceInfo(face).family;
}

int emHeight(const LogFont& lf)
{
    if (lf.lfHeight <= 0)
        return computeEm(lf);
    return metricsFor(lf).em;
}

QFont fontFor(const LogFont& lf)
{
    QFont f(mapFaceName(lf.faceName()));
    f.setPixelSize(computeEm(lf));
    if (lf.lfWeight > 0)
        f.setWeight(QFont::Weight(std::clamp(lf.lfWeight, 1, 1000)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

int measureTextHeight(const LogFont& lf, const QString& text, int width)
{
    const Metrics& m = metricsFor(lf);
    const QString t = text.isEmpty() ? QStringLiteral("汉") : text;
    int lines = 0;
    for (const QString& para : paragraphs(t)) {
        if (para.isEmpty()) {
            ++lines; // an empty paragraph, or a trailing break, is one line of "A"
            continue;
        }
        layoutParagraph(para, m.font, std::max(1, width), [&](QTextLine&) { ++lines; });
    }
    return lines * m.lineHeight;
}

void drawText(QPainter& p, const LogFont& lf, const QString& text, int left, int right, int top,
              int horzAlign, int charSpacing, const QRect* clip)
{
    const MetricsEntry& f = metricsEntry(lf, charSpacing);
    const Metrics& m = f.metrics;
    const int width = std::max(1, right - left);
    // Most cells hold one short line: no paragraph split for them.
    const bool single = !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
    const QStringList paras = single ? QStringList{text} : paragraphs(text);

    struct Placed {
        std::shared_ptr<const LaidOut> lo;
        int y;
    };
    QVarLengthArray<Placed, 4> placed;
    int y = top;
    for (const QString& para : paras) {
        if (para.isEmpty()) {
            y += m.lineHeight;
            continue;
        }
        auto lo = laidOut(para, f, width);
        const int lines = lo->layout.lineCount();
        placed.append({std::move(lo), y});
        y += m.lineHeight * lines;
    }
    auto origin = [&](const LaidOut& lo, int y0, int i) {
        const qreal w = lo.widths[i];
        qreal x = left;
        if (horzAlign == 1)
            x = left + (width - w) / 2.0;
        else if (horzAlign == 2)
            x = right - w;
        return QPointF(x, y0 + m.lineHeight * i + m.ascent - lo.ascents[i]);
    };

    // The cell's clip is set only when some glyph reaches beyond it or close
    // to its edge: a clip costs a saved and restored painter state, which on
    // paper and in a PDF means the whole graphics state written out again.
    bool needClip = false;
    if (clip) {
        const QRectF inside = QRectF(*clip).adjusted(0.5, 0.5, -0.5, -0.5);
        for (const Placed& pl : placed) {
            const QList<QRectF>& ink = pl.lo->lineInk(f);
            for (int i = 0; i < ink.size() && !needClip; ++i)
                if (!ink[i].isEmpty() && !inside.contains(ink[i].translated(origin(*pl.lo, pl.y, i))))
                    needClip = true;
            if (needClip)
                break;
        }
    }
    if (needClip) {
        p.save();
        p.setClipRect(*clip, Qt::IntersectClip);
    }
    for (const Placed& pl : placed)
        for (int i = 0; i < pl.lo->layout.lineCount(); ++i)
            pl.lo->layout.lineAt(i).draw(&p, origin(*pl.lo, pl.y, i));
    if (needClip)
        p.restore();
}

} // namespace sp::report
