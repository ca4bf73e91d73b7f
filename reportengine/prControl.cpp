/*
 * A widget that shows one TPRClass document scaled by its zoom and edits cell text in place with
 * one QPlainTextEdit, created on first use. toPage and toWidget convert between widget and page
 * coordinates, and hit tests, painting and the editor's geometry all go through them. The editor
 * writes each change into the cell or floating cell it was opened on, and closeEditor writes the
 * final text and hides it. Loading, zooming, a mouse press and opening another editor each close
 * the editor first.
 */
#include "reportengine/prControl.h"

#include "reportengine/prPaint.h"
#include "reportengine/prPrinter.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>

namespace sp::report {

namespace {
constexpr int kEditorLimit = 3000;
}

TPRControl::TPRControl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("prGrid"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    printers(); // templates loaded here select their printer and paper
    // The default page size, in page pixels, until a template is loaded.
    m_doc.SetPageSize(770, 1037);
    refresh();
}

bool TPRControl::loadPage(const QByteArray& stream, QString* error)
{
    closeEditor();
    // PrintMode is kept from before decodePage and put back after it; the zoom always returns to
    // 100.
    const quint8 mode = m_doc.PrintMode;
    if (!TPRClass::decodePage(stream, m_doc, error))
        return false;
    m_doc.PrintMode = mode;
    m_doc.Zoom = 100;
    refresh();
    return true;
}

void TPRControl::SetZoom(int percent)
{
    closeEditor();
    m_doc.SetZoom(percent);
    refresh();
}

void TPRControl::refresh()
{
    resize(std::max(1, m_doc.zoomedWidth()), std::max(1, m_doc.zoomedHeight()));
    update();
}

QPoint TPRControl::toPage(const QPoint& p) const
{
    const double z = m_doc.Zoom / 100.0;
    return QPoint(int(p.x() / z), int(p.y() / z));
}

QRect TPRControl::toWidget(const PRRect& r) const
{
    const double z = m_doc.Zoom / 100.0;
    // QRect's two-point constructor treats right and bottom as inclusive, hence the minus one.
    return QRect(QPoint(int(r.left * z), int(r.top * z)),
                 QPoint(int(r.right * z) - 1, int(r.bottom * z) - 1));
}

TReportCell* TPRControl::cellAt(const QPoint& pos) const
{
    const QPoint p = toPage(pos);
    for (const auto& l : m_doc.Lines)
        for (const auto& c : l->Cells) {
            const PRRect& r = c->CellRect;
            // Cells for which isSlave() holds are skipped. Bounds are half-open, and the first
            // containing cell in line order wins.
            if (!c->isSlave() && p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom)
                return c.get();
        }
    return nullptr;
}

TPRMoveCell* TPRControl::moveCellAt(const QPoint& pos) const
{
    const QPoint p = toPage(pos);
    for (const auto& m : m_doc.MoveCells) {
        const PRRect& r = m->Rect;
        if (p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom)
            return m.get();
    }
    return nullptr;
}

void TPRControl::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    PaintOptions opt = screenOptions(m_doc);
    const double z = m_doc.Zoom / 100.0;
    const QRect r = event->rect();
    // The dirty rectangle is mapped to page coordinates and widened by 2 pixels on each side to
    // cover rounding from the zoom.
    opt.area =
        QRect(int(r.left() / z) - 2, int(r.top() / z) - 2, int(r.width() / z) + 4, int(r.height() / z) + 4);
    paintPage(p, m_doc, QRectF(0, 0, width(), height()), opt);
}

void TPRControl::placeEditor(const PRRect& textRect, const LogFont& font, int horzAlign, const QString& text)
{
    if (!m_editor) {
        m_editor = new QPlainTextEdit(this);
        m_editor->setObjectName(QStringLiteral("prCellEditor"));
        m_editor->setFrameShape(QFrame::NoFrame);
        // Each change is copied into the edited cell and repainted. Text over kEditorLimit
        // characters is cut and set back, which fires this handler again with the shorter text.
        connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
            QString t = m_editor->toPlainText();
            if (t.size() > kEditorLimit) {
                t.truncate(kEditorLimit);
                m_editor->setPlainText(t);
                return;
            }
            if (m_editCell)
                m_editCell->Text = t;
            else if (m_editMove)
                m_editMove->Text = t;
            update();
            emit edited();
        });
    }
    QFont f = fontFor(font);
    // The font's pixel size is scaled by the zoom, with at least 1 pixel.
    f.setPixelSize(std::max(1, int(f.pixelSize() * m_doc.Zoom / 100.0)));
    m_editor->setFont(f);
    // Signals are blocked while the cell's own text is loaded, so opening emits no edited and
    // writes nothing back.
    m_editor->blockSignals(true);
    m_editor->setPlainText(text);
    m_editor->blockSignals(false);
    QTextOption opt = m_editor->document()->defaultTextOption();
    opt.setAlignment(horzAlign == 1 ? Qt::AlignHCenter : horzAlign == 2 ? Qt::AlignRight : Qt::AlignLeft);
    m_editor->document()->setDefaultTextOption(opt);
    m_editor->setGeometry(toWidget(textRect));
    m_editor->show();
    m_editor->setFocus();
}

bool TPRControl::openEditor(TReportCell* cell)
{
    closeEditor();
    // A null cell, a cell 10 pixels wide or less, or a disabled widget opens nothing, but the
    // previous editor has still been closed.
    if (!cell || cell->Width <= 10 || !isEnabled())
        return false;
    m_editCell = cell;
    placeEditor(cell->TextRect, cell->Font, cell->HorzAlign, cell->Text);
    return true;
}

bool TPRControl::openEditor(TPRMoveCell* cell)
{
    closeEditor();
    if (!cell || !isEnabled())
        return false;
    m_editMove = cell;
    placeEditor(cell->TextRect, cell->Font, cell->HorzAlign, cell->Text);
    return true;
}

void TPRControl::followEditor()
{
    if (!m_editor || !m_editor->isVisible())
        return;
    if (m_editCell)
        m_editor->setGeometry(toWidget(m_editCell->TextRect));
    else if (m_editMove)
        m_editor->setGeometry(toWidget(m_editMove->TextRect));
}

void TPRControl::closeEditor()
{
    if (m_editor && m_editor->isVisible()) {
        const QString t = m_editor->toPlainText();
        if (m_editCell)
            m_editCell->Text = t;
        else if (m_editMove)
            m_editMove->Text = t;
        m_editor->hide();
        update();
    }
    m_editCell = nullptr;
    m_editMove = nullptr;
}

void TPRControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Floating cells are tested first, so a double click goes to them over any grid cell beneath.
    if (TPRMoveCell* m = moveCellAt(event->position().toPoint()))
        openEditor(m);
    else
        openEditor(cellAt(event->position().toPoint()));
}

void TPRControl::mousePressEvent(QMouseEvent* event)
{
    // Any press writes back and closes an open editor before normal handling.
    closeEditor();
    QWidget::mousePressEvent(event);
}

} // namespace sp::report
