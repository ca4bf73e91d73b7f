#include "reportengine/prFonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QTextLayout>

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

Metrics metricsFor(const LogFont& lf, int charSpacing = 0)
{
    const FaceInfo info = faceInfo(lf.faceName());
    Metrics m;
    m.font = fontFor(lf);
    m.em = emHeight(lf);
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

QStringList paragraphs(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

// Lays out one paragraph; calls fn(line) for each line.
template <typename Fn> void layoutParagraph(const QString& para, const QFont& font, int width, Fn fn)
{
    QTextLayout layout(para, font);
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
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        fn(line);
    }
}

} // namespace

QString mapFaceName(const QString& face)
{
    return faceInfo(face).family;
}

int emHeight(const LogFont& lf)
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

QFont fontFor(const LogFont& lf)
{
    QFont f(mapFaceName(lf.faceName()));
    f.setPixelSize(emHeight(lf));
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
    const Metrics m = metricsFor(lf);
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
              int horzAlign, int charSpacing)
{
    const Metrics m = metricsFor(lf, charSpacing);
    const int width = std::max(1, right - left);
    int y = top;
    for (const QString& para : paragraphs(text)) {
        if (para.isEmpty()) {
            y += m.lineHeight;
            continue;
        }
        layoutParagraph(para, m.font, width, [&](QTextLine& line) {
            const qreal w = line.naturalTextWidth();
            qreal x = left;
            if (horzAlign == 1)
                x = left + (width - w) / 2.0;
            else if (horzAlign == 2)
                x = right - w;
            line.setPosition(QPointF(0, 0));
            line.draw(&p, QPointF(x, y + m.ascent - line.ascent()));
            y += m.lineHeight;
        });
    }
}

} // namespace sp::report
