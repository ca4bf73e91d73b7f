/*
 * Draws a tinted strip of ticks and labels for page measurements at the current zoom, plus an
 * optional dotted red hair line. Each setter stores its value and repaints, and toRuler maps page
 * pixels to ruler pixels for both the ticks and the hair line.
 */
#include "reportengine/prRuler.h"

#include "reportengine/prReport.h"

#include <QPainter>

namespace sp::report {

TprRuler::TprRuler(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), m_orientation(orientation)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 225));
    setPalette(pal);
    // The strip is as thick as sizeHint says: 22 pixels tall when horizontal, 28 wide when
    // vertical.
    if (orientation == Qt::Horizontal)
        setFixedHeight(sizeHint().height());
    else
        setFixedWidth(sizeHint().width());
}

QSize TprRuler::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(200, 22) : QSize(28, 200);
}

void TprRuler::setUnit(const QString& unit)
{
    m_unit = unit;
    update();
}

void TprRuler::setZoom(int percent)
{
    // A zoom below 1 percent is raised to 1, so page positions never collapse onto the origin.
    m_zoom = std::max(1, percent);
    update();
}

void TprRuler::setOrigin(int origin)
{
    // An unchanged value skips the repaint.
    if (origin == m_origin)
        return;
    m_origin = origin;
    update();
}

void TprRuler::setHairLine(int pagePixel)
{
    if (pagePixel == m_hair)
        return;
    m_hair = pagePixel;
    update();
}

int TprRuler::toRuler(double pagePixel) const
{
    // Scales by percent, then shifts: at zoom 150 and origin 20, page pixel 100 lands at 20 + 150
    // = 170.
    return m_origin + int(pagePixel * m_zoom / 100.0);
}

void TprRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool horz = m_orientation == Qt::Horizontal;
    const int length = horz ? width() : height();
    const int depth = horz ? height() : width();
    // Page pixels per minor tick; a label every `major` ticks.
    double step = kLogPixels / 25.4; // one millimetre
    int major = 10;
    int labelEvery = 1;
    // For "cm" the millimetre ticks stay and every tenth one is labelled with its centimetre
    // count. "in" uses eighth-inch ticks labelled per inch. "mm" labels only every tenth major
    // tick, so every 100 mm, and shows millimetres (100, 200).
    if (m_unit == QLatin1String("in")) {
        step = kLogPixels / 8.0;
        major = 8;
    } else if (m_unit == QLatin1String("mm")) {
        labelEvery = 10;
    }
    p.setPen(Qt::black);
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    for (int i = 0;; ++i) {
        const int pos = toRuler(i * step);
        if (pos > length)
            break;
        if (pos < 0)
            continue;
        const bool isMajor = i % major == 0;
        // Tick lengths on a 22-pixel horizontal ruler: 11 for a major tick, 7 at the half (5 mm,
        // half inch), 4 otherwise.
        const int tick = isMajor ? depth / 2 : (i % (major / 2) == 0 ? depth / 3 : depth / 5);
        if (horz)
            p.drawLine(pos, depth - tick, pos, depth);
        else
            p.drawLine(depth - tick, pos, depth, pos);
        // Tick 0 is never labelled.
        if (isMajor && i > 0 && (i / major) % labelEvery == 0) {
            const QString label = QString::number(m_unit == QLatin1String("mm") ? i : i / major);
            if (horz)
                p.drawText(pos + 2, 10, label);
            else
                p.drawText(2, pos + 10, label);
        }
    }
    if (m_hair >= 0) {
        p.setPen(QPen(Qt::red, 1, Qt::DotLine));
        // m_hair is in page pixels, so it goes through the same mapping as the ticks.
        const int pos = toRuler(m_hair);
        if (horz)
            p.drawLine(pos, 0, pos, depth);
        else
            p.drawLine(0, pos, depth, pos);
    }
}

} // namespace sp::report
