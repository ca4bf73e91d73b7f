#pragma once
// Fonts and text of report cells: LOGFONT face names mapped to installed
// families, and the one text layout used for measuring and for drawing, so
// that what is measured is what is drawn on screen, paper, PDF and images.
#include "reportengine/prReport.h"

#include <QFont>
#include <QRect>

class QPainter;

namespace sp::report {

// The installed family used for a LOGFONT face name: "宋体" and its kin to a
// serif CJK face, "黑体" and its kin to a sans CJK face, Latin faces as named
// when installed, else their metric equivalents, else a generic family.
QString mapFaceName(const QString& face);

// A QFont sized in page pixels (|lfHeight| is the em height; a positive
// lfHeight is the cell height, ascent plus descent), with weight, italic,
// underline and strike-out honoured.
QFont fontFor(const LogFont& lf);
// |lfHeight| for a negative value; for a positive one, the em height it means.
int emHeight(const LogFont& lf);

// Height of the text laid out with word wrap in `width` pixels; an empty
// text is measured as "汉" and a trailing line break counts one more line.
int measureTextHeight(const LogFont& lf, const QString& text, int width);

// Draws text with word wrap (no prefix processing) starting at top y, lines
// aligned 0 left, 1 centre, 2 right between left and right. charSpacing adds
// pixels between characters. With a clip, nothing is drawn outside it (the
// painter is clipped only when the glyphs would reach it); without one the
// caller clips.
void drawText(QPainter& p, const LogFont& lf, const QString& text, int left, int right, int top,
              int horzAlign, int charSpacing = 0, const QRect* clip = nullptr);

} // namespace sp::report
