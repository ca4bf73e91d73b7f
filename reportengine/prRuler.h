#pragma once
// A ruler along the designer's page: ticks and labels in page units and a
// hair line that follows the mouse.
#include <QWidget>

namespace sp::report {

class TprRuler : public QWidget {
    Q_OBJECT
public:
    explicit TprRuler(Qt::Orientation orientation, QWidget* parent = nullptr);

    // "cm" (default), "mm" or "in".
    void setUnit(const QString& unit);
    QString unit() const { return m_unit; }
    void setZoom(int percent);
    // Where page pixel 0 lies along the ruler, in ruler pixels.
    void setOrigin(int origin);
    int origin() const { return m_origin; }
    // The hair line at a page pixel; negative hides it.
    void setHairLine(int pagePixel);
    int hairLine() const { return m_hair; }
    // The ruler pixel of a page pixel at the current zoom and origin.
    int toRuler(double pagePixel) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
    QString m_unit = QStringLiteral("cm");
    int m_zoom = 100;
    int m_origin = 0;
    int m_hair = -1;
};

} // namespace sp::report
