/*
 * Composes picture layers in a bitmap the size of m_rect and hands the result to a target image in
 * one copy. The painter is begun in the constructor and stays active until the destructor, and
 * fill, stretch and drawTransparent draw through it. The target image stays unchanged until copyTo
 * is called.
 */
#include "app/setup/setupmemdc.h"

#include "app/setup/setupdib.h"

// A null target without a rectangle gives an empty m_rect; the bitmap is still at least 1 by 1,
// because a painter cannot begin on a null image.
CSetupMemDC::CSetupMemDC(QImage *target, const QColor &background, const QRect *rect)
    : m_target(target)
    , m_rect(rect ? *rect : (target ? target->rect() : QRect()))
    , m_bitmap(m_rect.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32)
{
    m_painter.begin(&m_bitmap);
    // With m_rect at (100, 50), a point drawn at (100, 50) lands on bitmap pixel (0, 0); copyTo
    // makes the same shift when it reads.
    m_painter.translate(-m_rect.topLeft());
    fill(m_rect, background);
}

CSetupMemDC::~CSetupMemDC()
{
    m_painter.end();
}

void CSetupMemDC::fill(const QRect &area, const QColor &colour)
{
    m_painter.fillRect(area, colour);
}

void CSetupMemDC::stretch(const CSetupDIB &picture, const QRect &dest)
{
    if (!picture.IsValid())
        return;
    m_painter.setCompositionMode(QPainter::CompositionMode_Source);
    m_painter.drawImage(dest, picture.toImage());
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CSetupMemDC::drawTransparent(
    const CSetupDIB &picture, const CSetupDIB *mask, const QRect &dest)
{
    if (!picture.IsValid())
        return;
    const QSize size = dest.size();
    if (mask && mask->IsValid()) {
        // A black mask pixel clears the surface, so that the OR below leaves the picture's own
        // colour there instead of a mix with the background.
        m_painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        m_painter.drawImage(dest.topLeft(), mask->toImage().scaled(size));
    }
    m_painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    m_painter.drawImage(dest.topLeft(), picture.toImage().scaled(size));
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CSetupMemDC::copyTo(const QRect &area) const
{
    if (!m_target)
        return;
    const QRect part = area.intersected(m_rect).intersected(m_target->rect());
    if (part.isEmpty())
        return;
    QPainter target(m_target);
    target.setCompositionMode(QPainter::CompositionMode_Source);
    target.drawImage(part.topLeft(), m_bitmap, part.translated(-m_rect.topLeft()));
}
