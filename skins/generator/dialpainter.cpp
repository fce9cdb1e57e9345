#include "skins/generator/dialpainter.h"

#include "skins/generator/paintkit.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace skins {

namespace {

const QColor kGreyLight(0x959BA2);
const QColor kGreyDark(0x62686F);

QImage greyFace(int size, bool lightAtTop)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size);
    fill.setColorAt(0, lightAtTop ? kGreyLight : kGreyDark);
    fill.setColorAt(1, lightAtTop ? kGreyDark : kGreyLight);
    painter.fillRect(image.rect(), fill);

    // A soft sheen off the centre keeps the face from looking flat.
    const double half = size / 2.0;
    QRadialGradient sheen(QPointF(half, lightAtTop ? half * 0.6 : half * 1.4), half);
    sheen.setColorAt(0, QColor(255, 255, 255, 34));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(image.rect(), sheen);
    return image;
}

void ring(QPainter &painter, double half, double fraction, int alpha)
{
    painter.setPen(QPen(QColor(20, 24, 28, alpha), std::max(1.0, half / 120)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(half, half), half * fraction, half * fraction);
}

} // namespace

QImage DialPainter::plainFace(int size, bool inverse)
{
    return greyFace(size, !inverse);
}

QImage DialPainter::barometerFace(int size)
{
    QImage image = greyFace(size, true);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = size / 2.0;
    ring(painter, half, 0.52, 60);
    // A small engraved hub plate where the two needles turn.
    QRadialGradient hub(QPointF(half - 2, half + 8), half * 0.16);
    hub.setColorAt(0, QColor(0xB8BEC4));
    hub.setColorAt(1, QColor(0x73797F));
    painter.setPen(QPen(QColor(30, 34, 38, 120), 1.0));
    painter.setBrush(hub);
    painter.drawEllipse(QPointF(half, half + size * 0.025), half * 0.14, half * 0.14);
    return image;
}

QImage DialPainter::compassFace(int size, bool inverse)
{
    QImage image = greyFace(size, !inverse);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = size / 2.0;
    // Rings where the wind markers begin and where the bow-up labels stand.
    ring(painter, half, 0.28, 55);
    ring(painter, half, 0.55, 40);
    QRadialGradient centre(QPointF(half, half), half * 0.28);
    centre.setColorAt(0, QColor(255, 255, 255, 30));
    centre.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(centre);
    painter.drawEllipse(QPointF(half, half), half * 0.28, half * 0.28);
    return image;
}

QImage DialPainter::pitchRollFace(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double half = size / 2.0;
    // Sky above, sea below, as on an attitude indicator, both mid-toned.
    QLinearGradient sky(0, 0, 0, half);
    sky.setColorAt(0, QColor(0x9AAABA));
    sky.setColorAt(1, QColor(0x7D8FA1));
    painter.fillRect(QRectF(0, 0, size, half), sky);
    QLinearGradient sea(0, half, 0, size);
    sea.setColorAt(0, QColor(0x5F7284));
    sea.setColorAt(1, QColor(0x4A5A6A));
    painter.fillRect(QRectF(0, half, size, size - half), sea);
    painter.setPen(QPen(QColor(230, 236, 242, 150), std::max(1.0, size / 160.0)));
    painter.drawLine(QPointF(size * 0.08, half), QPointF(size * 0.92, half));
    // No titles: the gauges that stand on this face name their scales with their own captions.
    return image;
}

QImage DialPainter::setupGaugeFrame(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(0xC0C0C0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = size / 2.0;
    const QImage face = pitchRollFace(size);
    paintkit::drawRoundBezel(painter, QPointF(half, half), half - 1, half / 1.07,
        paintkit::Bezel { QColor(0xFFFFFF), QColor(0xC2CAD2), QColor(0x6A7581), QColor(0x33404D) },
        QColor(0x9AAABA), QColor(0x4A5A6A));
    // The attitude face inside the dial.
    QPainterPath dial;
    dial.addEllipse(QPointF(half, half), half / 1.07 - 1, half / 1.07 - 1);
    painter.setClipPath(dial);
    painter.drawImage(0, 0, face);
    return image;
}

} // namespace skins
