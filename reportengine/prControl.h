#pragma once
// The widget that shows one template or page: a TPRClass drawn at its zoom,
// with the in-place text editor. All data and layout stay in the model.
#include "reportengine/prReport.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class QPlainTextEdit;

namespace sp::report {

class TPRControl : public QWidget {
    Q_OBJECT
public:
    explicit TPRControl(QWidget* parent = nullptr);

    TPRClass& model() { return m_doc; }
    const TPRClass& model() const { return m_doc; }

    // Loads a page stream; the zoom goes back to 100 as with any load.
    bool loadPage(const QByteArray& stream, QString* error = nullptr);
    void SetZoom(int percent);
    int zoom() const { return m_doc.Zoom; }
    // Resizes the widget to the zoomed page size and repaints.
    void refresh();

    // Opens the in-place editor over a cell's text (cells wider than 10 px).
    bool openEditor(TReportCell* cell);
    bool openEditor(TPRMoveCell* cell);
    void closeEditor();
    QPlainTextEdit* editor() const { return m_editor; }

    // The cell or floating cell at a point of the widget.
    TReportCell* cellAt(const QPoint& pos) const;
    TPRMoveCell* moveCellAt(const QPoint& pos) const;

    TReportCell* editingCell() const { return m_editCell; }
    TPRMoveCell* editingMoveCell() const { return m_editMove; }
    // Puts an open editor back over its cell's text rectangle, after the
    // cell moved or the zoom changed.
    void followEditor();

signals:
    void edited();

protected:
    QPoint toPage(const QPoint& p) const;
    QRect toWidget(const PRRect& r) const;

    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void placeEditor(const PRRect& textRect, const LogFont& font, int horzAlign, const QString& text);

    TPRClass m_doc;
    QPointer<QPlainTextEdit> m_editor;
    TReportCell* m_editCell = nullptr;
    TPRMoveCell* m_editMove = nullptr;
};

} // namespace sp::report
