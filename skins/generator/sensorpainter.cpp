#include "skins/generator/sensorpainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace skins {

namespace {

// Nothing of the sensor may be pure black, or it would turn transparent in the dialogs.
const QColor kShellLight(0xF6F7F8);
const QColor kShellMiddle(0xC9CED3);
const QColor kShellDark(0x7D848B);
const QColor kOutline(0x3C4248);
const QColor kTab(0xE2701E);
const QColor kTransducer(0x2C3238);

QImage blackCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// A cylinder seen from the side: lit a little left of its middle, dark at both edges.
QLinearGradient cylinder(const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0, kShellDark);
    gradient.setColorAt(0.35, kShellLight);
    gradient.setColorAt(0.7, kShellMiddle);
    gradient.setColorAt(1, kShellDark);
    return gradient;
}

// The housing from the side or from behind; `tabRight` puts the alignment tab on the right edge.
QImage elevation(int width, int height, bool tabRight)
{
    QImage image = blackCanvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width;
    const double h = height;
    const double centre = w / 2;

    // Mounting pole and collar.
    const QRectF pole(centre - w * 0.1, h * 0.6, w * 0.2, h * 0.4 - 1);
    painter.setPen(QPen(kOutline, 1));
    painter.setBrush(cylinder(pole));
    painter.drawRect(pole);
    const QRectF collar(centre - w * 0.19, h * 0.56, w * 0.38, h * 0.06);
    painter.setBrush(cylinder(collar));
    painter.drawRoundedRect(collar, 2, 2);

    // Body.
    const QRectF body(w * 0.12, h * 0.27, w * 0.76, h * 0.3);
    painter.setBrush(cylinder(body));
    painter.drawRoundedRect(body, 6, 6);
    const QRectF band(body.left(), body.top() + body.height() * 0.62, body.width(), h * 0.025);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x59616A));
    painter.drawRect(band);

    // Posts of the open sensing gap, and the cap above it.
    painter.setPen(QPen(kOutline, 1));
    painter.setBrush(cylinder(QRectF(0, 0, w * 0.05, 1)));
    for (double x : { w * 0.22, w * 0.73 })
        painter.drawRect(QRectF(x, h * 0.14, w * 0.05, h * 0.13));
    const QRectF cap(w * 0.14, h * 0.04, w * 0.72, h * 0.11);
    painter.setBrush(cylinder(cap));
    painter.drawRoundedRect(cap, 8, 8);

    // Alignment tab: on the bow side in the side view, towards the viewer from behind.
    painter.setBrush(kTab);
    if (tabRight) {
        painter.drawRoundedRect(QRectF(body.right() - 1, body.top() + body.height() * 0.25,
                                    w * 0.07, body.height() * 0.3),
            1.5, 1.5);
    } else {
        painter.drawRoundedRect(QRectF(centre - w * 0.05, body.top() + body.height() * 0.2, w * 0.1,
                                    body.height() * 0.28),
            1.5, 1.5);
    }
    return image;
}

} // namespace

QImage SensorPainter::topView(int width, int height)
{
    QImage image = blackCanvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width / 2.0, height / 2.0);
    const double radius = std::min(width, height) * 0.42;

    // Alignment tab at the top edge, pointing to the front of the sensor.
    painter.setPen(QPen(kOutline, 1));
    painter.setBrush(kTab);
    painter.drawRoundedRect(QRectF(centre.x() - radius * 0.12, centre.y() - radius * 1.16,
                                radius * 0.24, radius * 0.26),
        2, 2);

    QRadialGradient shell(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.4);
    shell.setColorAt(0, kShellLight);
    shell.setColorAt(0.6, kShellMiddle);
    shell.setColorAt(1, kShellDark);
    painter.setBrush(shell);
    painter.drawEllipse(centre, radius, radius);

    // The cap with its four ultrasonic transducers.
    QRadialGradient cap(centre - QPointF(radius * 0.2, radius * 0.2), radius * 0.8);
    cap.setColorAt(0, QColor(0xFFFFFF));
    cap.setColorAt(1, QColor(0xB3B9BF));
    painter.setBrush(cap);
    painter.drawEllipse(centre, radius * 0.62, radius * 0.62);
    painter.setBrush(kTransducer);
    for (int k = 0; k < 4; ++k) {
        const double angle = std::numbers::pi / 4 + k * std::numbers::pi / 2;
        const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * radius * 0.4;
        painter.drawEllipse(at, radius * 0.09, radius * 0.09);
    }
    // Forward mark on the cap.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTab);
    painter.drawPolygon(QPolygonF(
        { centre + QPointF(0, -radius * 0.5), centre + QPointF(-radius * 0.1, -radius * 0.32),
            centre + QPointF(radius * 0.1, -radius * 0.32) }));
    return image;
}

QImage SensorPainter::sideView(int width, int height)
{
    return elevation(width, height, true);
}

QImage SensorPainter::backView(int width, int height)
{
    return elevation(width, height, false);
}

QImage SensorPainter::dialogBackground(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, QColor(0xF4F8FB));
    fill.setColorAt(1, QColor(0xD3E0EA));
    painter.fillRect(image.rect(), fill);
    // Faint graph paper; the dialogs draw their black labels and guide lines over it.
    painter.setPen(QPen(QColor(120, 150, 175, 40), 1));
    for (int x = 10; x < width; x += 20)
        painter.drawLine(x, 0, x, height);
    for (int y = 10; y < height; y += 20)
        painter.drawLine(0, y, width, y);
    return image;
}

} // namespace skins
