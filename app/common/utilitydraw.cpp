/*
 * Draws on a caller's painter by saving attributes, setting its own, drawing, and putting the
 * saved ones back. DrawText first measures the text in the given font, then moves a box of that
 * size to the place the flags ask for. Without a painter, or for text without a font or rectangle,
 * nothing is drawn.
 */
#include "app/common/utilitydraw.h"

#include "platform/debugoutput.h"

#include <QFontMetrics>
#include <QPainter>

void CUtilityDraw::DrawLine(
    QPainter *painter, int x1, int y1, int x2, int y2, const QPen *pen, const QBrush *brush)
{
    try {
        if (!painter)
            return;
        const QBrush oldBrush = painter->brush();
        const QPen oldPen = painter->pen();
        if (brush)
            painter->setBrush(*brush);
        if (pen)
            painter->setPen(*pen);
        painter->drawLine(x1, y1, x2, y2);
        painter->setBrush(oldBrush);
        painter->setPen(oldPen);
    } catch (...) {
    }
}

void CUtilityDraw::DrawText(QPainter *painter, const QRect *rect, const QString &text,
    const QFont *font, Qt::BGMode backgroundMode, const QColor &background,
    const QColor &textColour, int placement)
{
    try {
        if (!painter || !font || !rect)
            return;
        const QBrush oldBackground = painter->background();
        const QPen oldPen = painter->pen();
        const QFont oldFont = painter->font();
        painter->setBackground(background);
        painter->setPen(textColour);
        painter->setBackgroundMode(backgroundMode);
        painter->setFont(*font);

        // Measured for the painter's own device, whose resolution affects the size of the font.
        // The empty rectangle does not wrap the text, because no word-wrap flag is given; only its
        // own line breaks divide it.
        const QRect measured = QFontMetrics(*font, painter->device())
                                   .boundingRect(QRect(rect->left(), rect->top(), 0, 0), 0, text);
        const int h = measured.height() + 1;
        const int w = measured.width() + 1;
        const int H = rect->height();
        const int W = rect->width();
        // QRect::right() and bottom() are one less than these sums and would shift the box by a
        // pixel.
        const int right = rect->left() + W;
        const int bottom = rect->top() + H;

        int top = rect->top();
        // Bottom wins over VCenter, and text too tall to centre stays at the top. With top 10, H
        // 50 and h 20, Bottom gives 40 and VCenter 25 + 10 - 10 = 25.
        if (placement & Bottom)
            top = bottom - h;
        else if ((placement & VCenter) && H >= h)
            top = H / 2 + rect->top() - h / 2;

        int left = rect->left();
        if (placement & Right)
            left = right - w;
        else if (placement & Left)
            left = rect->left();
        else if ((placement & HCenter) && W >= w)
            left = W / 2 + rect->left() - w / 2;

        int flags = Qt::TextDontClip | Qt::AlignTop;
        // HCenter also centres the lines of a multi-line text within the box, even where Right or
        // Left placed that box.
        flags |= (placement & HCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
        painter->drawText(QRect(left, top, w, h), flags, text);

        painter->setFont(oldFont);
        painter->setBackground(oldBackground);
        painter->setPen(oldPen);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtilityDraw::DrawText\n");
    }
}
