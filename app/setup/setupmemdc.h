#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

class CSetupDIB;

// An off-screen surface over a rectangle of a target surface: drawing in the target's coordinates
// lands in its own bitmap, which the owner copies to the target in one block, so that a picture
// composed of several layers appears without flicker. It starts filled with the background.
class CSetupMemDC
{
public:
    // A null rectangle covers the whole target.
    CSetupMemDC(QImage *target, const QColor &background, const QRect *rect = nullptr);
    ~CSetupMemDC();
    CSetupMemDC(const CSetupMemDC &) = delete;
    CSetupMemDC &operator=(const CSetupMemDC &) = delete;

    QPainter &painter() { return m_painter; }
    const QRect &rect() const { return m_rect; }
    const QImage &bitmap() const { return m_bitmap; }

    void fill(const QRect &area, const QColor &colour);
    // The picture stretched onto the rectangle, replacing what is there.
    void stretch(const CSetupDIB &picture, const QRect &dest);
    // The mask ANDed onto the rectangle, then the picture ORed over it: where the picture is
    // black (and the mask white) the background stays.
    void drawTransparent(const CSetupDIB &picture, const CSetupDIB *mask, const QRect &dest);
    // Copies an area (target coordinates, cut to what this surface covers) to the target.
    void copyTo(const QRect &area) const;

private:
    QImage *m_target;
    QRect m_rect;
    QImage m_bitmap;
    QPainter m_painter;
};
