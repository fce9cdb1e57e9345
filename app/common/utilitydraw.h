#pragma once

#include <QColor>
#include <QString>

class QBrush;
class QFont;
class QPainter;
class QPen;
class QRect;

// A line or a placed text on a painter, leaving the painter's pen, brush, font and background
// colour as they were.
class CUtilityDraw
{
public:
    // Placement of DrawText; without a vertical flag the text sits at the top, without a
    // horizontal one at the left.
    enum Placement {
        Bottom = 0x01,
        Right = 0x02,
        Left = 0x04,
        VCenter = 0x08,
        HCenter = 0x10,
    };

    virtual ~CUtilityDraw() = default;

    // A null pen or brush keeps the painter's.
    static void DrawLine(
        QPainter *painter, int x1, int y1, int x2, int y2, const QPen *pen, const QBrush *brush);
    // Places the text's measured box within the rectangle and draws it unclipped. The background
    // mode is left as set here.
    static void DrawText(QPainter *painter, const QRect *rect, const QString &text,
        const QFont *font, Qt::BGMode backgroundMode, const QColor &background,
        const QColor &textColour, int placement);
};
