#pragma once
// Drawing a template or a generated page onto any QPainter: screen, printer,
// PDF and image share this one code path. No widget is involved.
#include "reportengine/prFonts.h"
#include "reportengine/prReport.h"

#include <QImage>
#include <QRect>

class QPainter;

namespace sp::report {

struct PaintOptions {
    // Grid cells in design view (dotted guides, PrintText grey, selection
    // shown) or in output view (preview and paper).
    bool designView = false;
    // Floating cells have their own view: a printed grid that is in design
    // view prints its floating cells with their guides.
    bool moveCellsDesignView = false;
    // Page outline, margin marks and background picture: screen only.
    bool screenDecorations = true;
    // Logical area being painted; cells wholly outside it are skipped. Empty
    // means the whole page.
    QRect area;
};

// Options for the screen in the model's current PrintMode.
PaintOptions screenOptions(const TPRClass& doc);
// Options for paper: cells in output view, no outline, marks or background.
PaintOptions printOptions(const TPRClass& doc);

// Maps the logical page (PageWidth x PageHeight) anisotropically onto target
// and draws it.
void paintPage(QPainter& p, const TPRClass& doc, const QRectF& target, const PaintOptions& opt);
// Draws in logical page coordinates; the caller has set up the transform.
void paintContent(QPainter& p, const TPRClass& doc, const PaintOptions& opt);
// Convenience: the page drawn into a white image of the given size.
QImage renderImage(const TPRClass& doc, int width, int height, const PaintOptions& opt);

// Text as drawn: "True" and "False" become the filled and empty circles.
QString displayText(const QString& text);

} // namespace sp::report
