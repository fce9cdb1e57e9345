#pragma once

#include <QPoint>
#include <QRect>

class QImage;
class QPainter;

namespace instruments {

// Draws a picture unscaled at a whole-pixel position, the same pixels as QPainter::drawImage
// gives, sooner. A repaint whose region is made of several rectangles sends Qt's raster engine
// through its general path, which hands the rows to a thread pool (waking those threads costs
// more than the blending itself); rectangle by rectangle it blends the rows directly. Smoothing
// and antialiasing change nothing here but also take the general path, so they are left off.
// A painter that is scaled, turned or already clipped by its user draws as drawImage does.
// An empty source is the whole picture.
void blitImage(QPainter &painter, QPoint at, const QImage &image, QRect source = QRect());

} // namespace instruments
