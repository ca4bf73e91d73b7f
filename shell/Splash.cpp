/*
 * Builds the fixed-size start-up window with a company label and a waiting line, and paints its
 * picture in code. setCompanyName and paintNow repaint synchronously and then pump pending events,
 * so the window updates before the application's event loop runs.
 */
#include "shell/Splash.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace sp {

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(458, 315);
    lblCompany = new QLabel(this);
    lblCompany->setObjectName(QStringLiteral("lblCompany"));
    lblCompany->setGeometry(20, 200, 418, 30);
    lblCompany->setAlignment(Qt::AlignCenter);
    QFont f = lblCompany->font();
    f.setPointSize(14);
    f.setBold(true);
    lblCompany->setFont(f);
    lblCompany->setStyleSheet(QStringLiteral("color: red;"));
    auto* lblWait = new QLabel(QStringLiteral("正在启动 请稍候..."), this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setGeometry(20, 260, 418, 24);
    lblWait->setAlignment(Qt::AlignCenter);
    // Centred on the primary screen's full geometry. With no primary screen the window keeps Qt's
    // placement.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TfrmSplash::setCompanyName(const QString& name)
{
    lblCompany->setText(name);
    paintNow();
}

void TfrmSplash::paintNow()
{
    repaint();
    // User input is held back, so clicks are not handled in the middle of start-up.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmSplash::paintEvent(QPaintEvent*)
{
    // The picture: an abacus frame drawn in code, so no image file ships.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xF7, 0xF1, 0xE3));
    g.setColorAt(1, QColor(0xE2, 0xD3, 0xB0));
    p.fillRect(rect(), g);
    p.setPen(QPen(QColor(0x6B, 0x4A, 0x2B), 4));
    p.drawRect(QRectF(60, 40, 338, 130));
    p.drawLine(QPointF(60, 80), QPointF(398, 80));
    p.setPen(QPen(QColor(0x6B, 0x4A, 0x2B), 2));
    // Nine rods 35 px apart, from x 90 to x 370. Each has one upper bead alternating between y 60
    // and y 68, and four lower beads 14 px apart, each pushed down 8 px when (i + b) % 3 is 0.
    for (int i = 0; i < 9; ++i) {
        const double x = 90 + i * 35;
        p.drawLine(QPointF(x, 40), QPointF(x, 170));
        p.setBrush(QColor(0x9C, 0x3D, 0x25));
        p.drawEllipse(QPointF(x, 60 + (i % 2) * 8), 10, 6);
        for (int b = 0; b < 4; ++b)
            p.drawEllipse(QPointF(x, 100 + b * 14 + ((i + b) % 3 == 0 ? 8 : 0)), 10, 6);
    }
    p.setPen(QColor(0x40, 0x2A, 0x14));
    QFont f = font();
    f.setPointSize(22);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 170, width(), 34), Qt::AlignCenter, QStringLiteral("算盘"));
}

} // namespace sp
