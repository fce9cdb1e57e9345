// A picture blitted rectangle by rectangle gives the pixels QPainter::drawImage gives, in every
// kind of repaint the program's windows meet.
#include "instruments/blitimage.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegion>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every alpha, with many fully opaque and fully clear pixels, as skins and gauge faces have.
QImage noise(QSize size, quint32 seed, QImage::Format format)
{
    // The pixels are written in premultiplied ARGB whatever format is asked for, so one seed
    // starts from the same picture for each format.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // A quarter of the pixels become opaque, and a third of the remaining three quarters,
            // another quarter, become clear. About half keep a random alpha.
            int alpha = random.bounded(256);
            if (random.bounded(4) == 0)
                alpha = 255;
            else if (random.bounded(3) == 0)
                alpha = 0;
            // setPixel stores the value as it stands, so the colour has to be premultiplied here
            // to be valid for the image's format.
            image.setPixel(x, y,
                qPremultiply(qRgba(random.bounded(256), random.bounded(256), random.bounded(256),
                    alpha)));
        }
    return image.convertToFormat(format);
}

struct Case
{
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    QImage::Format format;
    QPoint widget; // where the painted widget stands in the device
    std::vector<QRect> region; // what is repainted, in device pixels; none: all
    QRect source;
    bool ownClip;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class BlitImage : public ::testing::TestWithParam<Case>
{
protected:
    // Both runs build device and picture from the same seeds, so the drawing call is the only
    // thing that can make the results differ.
    QImage paint(bool blit) const
    {
        const Case &c = GetParam();
        QImage device = noise(QSize(300, 260), 1, c.format);
        QRegion region;
        for (const QRect &rect : c.region)
            region += rect;
        // The system clip is in device pixels and is not moved by the translation below, as when a
        // window repaints a child widget.
        device.paintEngine()->setSystemClip(region);
        QPainter painter(&device);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
            | QPainter::SmoothPixmapTransform);
        painter.translate(c.widget);
        // This clip is in the painter's translated coordinates: with the widget at (9, 2) its
        // corner (10, 12) lands on device pixel (19, 14).
        if (c.ownClip)
            painter.setClipRect(QRect(10, 12, 90, 70));
        const QImage picture = noise(QSize(160, 150), 2, c.format);
        if (blit)
            instruments::blitImage(painter, QPoint(3, 4), picture, c.source);
        else if (c.source.isNull())
            painter.drawImage(QPoint(3, 4), picture);
        else
            painter.drawImage(QPoint(3, 4), picture, c.source);
        // What the painter is left with is as it was.
        painter.fillRect(QRect(0, 0, 20, 20), QColor(10, 200, 30, 140));
        painter.end();
        return device;
    }
};

TEST_P(BlitImage, SamePixelsAsDrawImage)
{
    EXPECT_EQ(paint(true), paint(false));
}

// The picture drawn at (3, 4) without an offset covers x 3 to 162 and y 4 to 153, so all three
// rectangles cut it and leave gaps between them.
const std::vector<QRect> kThreeRects { QRect(0, 0, 300, 40), QRect(20, 40, 120, 100),
    QRect(150, 90, 60, 100) };

INSTANTIATE_TEST_SUITE_P(Repaints, BlitImage,
    ::testing::Values(Case { "whole", QImage::Format_ARGB32_Premultiplied, {}, {}, {}, false },
        Case { "oneRect", QImage::Format_ARGB32_Premultiplied, {}, { QRect(5, 6, 100, 90) }, {},
            false },
        Case { "threeRects", QImage::Format_ARGB32_Premultiplied, {}, kThreeRects, {}, false },
        Case { "childWidget", QImage::Format_ARGB32_Premultiplied, QPoint(37, 21), kThreeRects,
            {}, false },
        Case { "opaqueSkin", QImage::Format_RGB32, {}, kThreeRects, {}, false },
        Case { "partOfPicture", QImage::Format_RGB32, QPoint(9, 2), kThreeRects,
            QRect(20, 10, 100, 120), false },
        Case { "ownClip", QImage::Format_ARGB32_Premultiplied, QPoint(9, 2), kThreeRects, {},
            true }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
