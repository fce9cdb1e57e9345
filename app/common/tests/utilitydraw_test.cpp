/*
 * Draws lines and text into a small white image and judges the result by its pixels. The helper
 * inkBox turns whatever was drawn into a bounding box, which is compared with positions worked out
 * from the font metrics. Other checks look at the painter's state after a call and at calls with
 * null arguments. The painter is ended before the pixels are read.
 */
#include "app/common/utilitydraw.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

namespace {

// The box of every pixel that is not the fill colour.
QRect inkBox(const QImage &image, QRgb fill)
{
    // Starts as a null rectangle, and uniting that with a pixel yields just the pixel. An image
    // without ink therefore returns a null box, which the check for skipped calls relies on.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != fill)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

class UtilityDraw : public ::testing::Test
{
protected:
    // A new QImage has undefined content, so it must be filled before pixels can be compared with
    // white.
    UtilityDraw() { image.fill(Qt::white); }
    QImage image { 200, 120, QImage::Format_RGB32 };
    QFont font { QStringLiteral("DejaVu Sans"), 12 };
};

TEST_F(UtilityDraw, LineWithThePenAndPainterRestored)
{
    QPainter painter(&image);
    const QPen before(Qt::green);
    painter.setPen(before);
    const QPen pen(QColor(Qt::red), 1);
    const QBrush brush(Qt::blue);
    CUtilityDraw::DrawLine(&painter, 10, 50, 150, 50, &pen, &brush);
    EXPECT_EQ(painter.pen(), before);
    EXPECT_EQ(painter.brush().style(), Qt::NoBrush);
    // A null painter must be ignored, not dereferenced.
    CUtilityDraw::DrawLine(nullptr, 0, 0, 10, 10, &pen, &brush);
    painter.end();
    EXPECT_EQ(image.pixel(80, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(80, 60), qRgb(255, 255, 255));
}

TEST_F(UtilityDraw, TextPlacementInTheRectangle)
{
    // Covers x from 20 to 179 and y from 10 to 109, so the edges used in the cases are 180 and
    // 110. QRect::right() would give 179.
    const QRect rect(20, 10, 160, 100);
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("NE");
    const int w = metrics.boundingRect(QRect(), 0, text).width() + 1;
    const int h = metrics.boundingRect(QRect(), 0, text).height() + 1;
    struct Case
    {
        const char *name;
        int flags;
        int left; // of the drawing box
        int top;
    };
    // Centring halves the rectangle and the text separately in integers. If h were 15, the
    // vertically centred top would be 50 + 10 - 7 = 53 and the bottom-aligned one 110 - 15 = 95.
    const Case cases[] = {
        { "top left", 0, 20, 10 },
        { "bottom", CUtilityDraw::Bottom, 20, 110 - h },
        { "right, vertically centred", CUtilityDraw::Right | CUtilityDraw::VCenter, 180 - w,
            50 + 10 - h / 2 },
        { "left", CUtilityDraw::Left, 20, 10 },
        { "centred", CUtilityDraw::HCenter | CUtilityDraw::VCenter, 80 + 20 - w / 2,
            50 + 10 - h / 2 },
    };
    for (const Case &c : cases) {
        // Wipes the previous case, whose ink would otherwise widen the measured box.
        image.fill(Qt::white);
        QPainter painter(&image);
        CUtilityDraw::DrawText(&painter, &rect, text, &font, Qt::OpaqueMode, QColor(Qt::yellow),
            QColor(Qt::black), c.flags);
        painter.end();
        // The opaque background shows where the text went; centring within the drawing box
        // may shift it by the box's spare pixel.
        const QRect ink = inkBox(image, qRgb(255, 255, 255));
        EXPECT_NEAR(ink.left(), c.left, 1) << c.name;
        EXPECT_EQ(ink.top(), c.top) << c.name;
        EXPECT_LE(ink.right(), c.left + w) << c.name;
    }
}

TEST_F(UtilityDraw, TextTallerOrWiderThanTheRectangle)
{
    const QRect low(20, 10, 40, 4); // lower than the text: centring gives way to the top
    QPainter painter(&image);
    // With a transparent background the ink is just the glyphs, which do not fill the drawing box.
    // That is why the checks below are bounds, not exact positions.
    CUtilityDraw::DrawText(&painter, &low, QStringLiteral("A long label"), &font,
        Qt::TransparentMode, QColor(Qt::white), QColor(Qt::black),
        CUtilityDraw::HCenter | CUtilityDraw::VCenter);
    painter.end();
    const QRect ink = inkBox(image, qRgb(255, 255, 255));
    // The text is wider than the 40 pixels available, so plain centring would start it left of 20.
    // It has to begin at the left edge and overrun on the right.
    EXPECT_GE(ink.left(), 20);
    EXPECT_GT(ink.right(), 60); // runs past the right edge, unclipped
    EXPECT_GE(ink.top(), 10);
    EXPECT_GT(ink.bottom(), 14);
}

TEST_F(UtilityDraw, RightAlignedTextInALowRectangleSitsAtTheTop)
{
    const QRect low(20, 30, 100, 4);
    QPainter painter(&image);
    CUtilityDraw::DrawText(&painter, &low, QStringLiteral("NE"), &font, Qt::OpaqueMode,
        QColor(Qt::yellow), QColor(Qt::black), CUtilityDraw::Right | CUtilityDraw::VCenter);
    painter.end();
    const QRect ink = inkBox(image, qRgb(255, 255, 255));
    const int w = QFontMetrics(font).boundingRect(QRect(), 0, QStringLiteral("NE")).width() + 1;
    // Plain centring would give 30 + 2 - h / 2, which lies above the rectangle for text taller
    // than it. The top edge wins, while the right alignment to 120 still holds.
    EXPECT_EQ(ink.top(), 30);
    EXPECT_NEAR(ink.left(), 120 - w, 1);
    EXPECT_LE(ink.right(), 120);
}

TEST_F(UtilityDraw, TextRestoresThePainterAndSkipsNulls)
{
    QPainter painter(&image);
    const QFont oldFont(QStringLiteral("DejaVu Serif"), 7);
    painter.setFont(oldFont);
    painter.setPen(Qt::green);
    const QRect rect(0, 0, 100, 40);
    CUtilityDraw::DrawText(&painter, &rect, QStringLiteral("x"), &font, Qt::OpaqueMode,
        QColor(Qt::yellow), QColor(Qt::red), 0);
    EXPECT_EQ(painter.font(), oldFont);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
    // Font and pen are put back, but the background mode is not: a new painter starts in
    // Qt::TransparentMode and here it stays opaque. Code that draws text afterwards with the same
    // painter must set the mode it needs.
    EXPECT_EQ(painter.backgroundMode(), Qt::OpaqueMode);

    // Removes the "x" drawn above, so that ink found at the end could come only from the three
    // calls with a null argument.
    image.fill(Qt::white);
    CUtilityDraw::DrawText(&painter, nullptr, QStringLiteral("x"), &font, Qt::OpaqueMode,
        QColor(Qt::yellow), QColor(Qt::red), 0);
    CUtilityDraw::DrawText(&painter, &rect, QStringLiteral("x"), nullptr, Qt::OpaqueMode,
        QColor(Qt::yellow), QColor(Qt::red), 0);
    CUtilityDraw::DrawText(nullptr, &rect, QStringLiteral("x"), &font, Qt::OpaqueMode,
        QColor(Qt::yellow), QColor(Qt::red), 0);
    painter.end();
    EXPECT_TRUE(inkBox(image, qRgb(255, 255, 255)).isNull());
}

} // namespace
