/*
 * Draws the picture by one of three routes: a plain drawImage when the painter is scaled, turned,
 * shifted by part of a pixel or clipped; a single drawImage when the engine's system clip has at
 * most one rectangle; otherwise one clipped drawImage for each rectangle of that clip that the
 * picture touches.
 */
#include "instruments/blitimage.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace instruments {

void blitImage(QPainter &painter, QPoint at, const QImage &image, QRect source)
{
    if (source.isNull())
        source = image.rect();
    const QTransform device = painter.deviceTransform();
    const bool wholePixels = device.type() <= QTransform::TxTranslate
        && device.dx() == std::trunc(device.dx()) && device.dy() == std::trunc(device.dy());
    if (!wholePixels || painter.hasClipping()) {
        painter.drawImage(at, image, source);
        return;
    }
    const QPaintEngine *engine = painter.paintEngine();
    const QRegion region = engine ? engine->systemClip() : QRegion();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (region.rectCount() <= 1) {
        painter.drawImage(at, image, source);
    } else {
        // The region is in device pixels.
        const QRect target = device.mapRect(QRect(at, source.size()));
        const QPoint offset(static_cast<int>(device.dx()), static_cast<int>(device.dy()));
        for (const QRect &rect : region) {
            const QRect part = rect & target;
            if (part.isEmpty())
                continue;
            // Clip rectangles are set in the painter's own coordinates: with a shift of (10, 5),
            // device corner (12, 9) becomes (2, 4).
            painter.setClipRect(part.translated(-offset));
            painter.drawImage(at, image, source);
        }
    }
    painter.restore();
}

} // namespace instruments
