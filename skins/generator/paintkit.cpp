/*
 * Supplies the fonts and the metal and compass shapes that several pictures draw. loadFonts() has
 * to run after the QGuiApplication exists and before text is drawn, because the font functions ask
 * for the family by name and Qt silently substitutes another one when it is absent. The drawing
 * functions save the painter on entry and restore it on return, so the caller's pen, brush and
 * hints survive. They paint from the outside in, each smaller shape covering the middle of the one
 * before.
 */
#include "skins/generator/paintkit.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace skins::paintkit {

namespace {

// The two weights that titleFont() and plainFont() ask for.
constexpr const char *kFontFiles[] = {
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// The size is in pixels and not in points, so the text does not depend on the screen resolution Qt
// assumes.
QFont font(int pixelSize, QFont::Weight weight)
{
    QFont result(QStringLiteral("Liberation Sans"));
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    result.setHintingPreference(QFont::PreferNoHinting);
    result.setStyleStrategy(QFont::PreferAntialias);
    return result;
}

} // namespace

bool loadFonts()
{
    bool all = true;
    // The call stands before "&& all" so that each file is tried even after one has failed; the
    // other way round, the first failure would skip the rest.
    for (const char *file : kFontFiles)
        all = QFontDatabase::addApplicationFont(QString::fromUtf8(file)) >= 0 && all;
    return all;
}

QFont titleFont(int pixelSize)
{
    return font(pixelSize, QFont::Bold);
}

QFont plainFont(int pixelSize)
{
    return font(pixelSize, QFont::Normal);
}

void drawRoundBezel(QPainter &painter, QPointF centre, double outer, double dial,
    const Bezel &bezel, const QColor &faceLight, const QColor &faceDark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Width left for shadow and rim. With outer 100 and dial 80 it is 20, so the shadow is 5, the
    // rim's radius 94.2 and the bevel's 86.4.
    const double room = outer - dial;
    // Big dials get a shadow and a thicker rim; small ones keep every pixel for the dial.
    const double shadow = room > 8 ? std::min(6.0, room * 0.25) : 0.0;
    // The 0.8 leaves space for the edge line, half of whose width lies outside the rim.
    const double rim = outer - 0.8 - shadow;

    if (shadow > 0) {
        const QPointF shadowCentre = centre + QPointF(0, shadow * 0.5);
        QRadialGradient gradient(shadowCentre, rim + shadow);
        // The shadow begins beneath the rim, which is painted over it, so no gap shows between the
        // two.
        gradient.setColorAt((rim - shadow) / (rim + shadow), QColor(0, 0, 0, 110));
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(shadowCentre, rim + shadow, rim + shadow);
    }

    const QRectF box(centre.x() - rim, centre.y() - rim, 2 * rim, 2 * rim);
    QLinearGradient ring(box.topLeft(), box.bottomRight());
    ring.setColorAt(0, bezel.light);
    ring.setColorAt(0.45, bezel.middle);
    ring.setColorAt(1, bezel.dark);
    painter.setPen(QPen(bezel.edge, 1.0));
    painter.setBrush(ring);
    painter.drawEllipse(centre, rim, rim);

    // The inner half of the rim catches the light from the other side: a bevel.
    const double bevel = dial + (rim - dial) * 0.45;
    // A bevel thinner than one pixel would just blur the rim, so small dials go without.
    if (bevel - dial >= 1.0) {
        QLinearGradient inner(box.bottomRight(), box.topLeft());
        inner.setColorAt(0, bezel.light);
        inner.setColorAt(0.5, bezel.middle);
        inner.setColorAt(1, bezel.dark);
        painter.setPen(Qt::NoPen);
        painter.setBrush(inner);
        painter.drawEllipse(centre, bevel, bevel);
    }

    // The light sits 0.35 of the radius above the centre. From there the bottom of the dial is
    // 1.35 radii away, exactly where faceDark is reached.
    QRadialGradient face(centre - QPointF(0, dial * 0.35), dial * 1.35);
    face.setColorAt(0, faceLight);
    face.setColorAt(1, faceDark);
    painter.setPen(QPen(withAlpha(bezel.edge, 200), 1.0));
    painter.setBrush(face);
    painter.drawEllipse(centre, dial, dial);
    painter.restore();
}

void drawBezelRect(QPainter &painter, const QRectF &rect, double radius, const Bezel &bezel)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ring(rect.topLeft(), rect.bottomRight());
    ring.setColorAt(0, bezel.light);
    ring.setColorAt(0.45, bezel.middle);
    ring.setColorAt(1, bezel.dark);
    painter.setPen(QPen(bezel.edge, 1.0));
    painter.setBrush(ring);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void drawCompassRose(QPainter &painter, QPointF centre, double radius, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
    painter.drawEllipse(centre, radius * 0.82, radius * 0.82);
    // One tick every 5 degrees; the even ones, every 10 degrees, reach further in. Angle zero
    // points up and angles grow clockwise, hence sine for x and minus cosine for y.
    for (int tick = 0; tick < 72; ++tick) {
        const double angle = tick * std::numbers::pi / 36;
        const double inner = radius * (tick % 2 == 0 ? 0.88 : 0.92);
        painter.drawLine(centre + QPointF(std::sin(angle), -std::cos(angle)) * inner,
            centre + QPointF(std::sin(angle), -std::cos(angle)) * radius);
    }
    // Eight points, the cardinal ones longer; each point split into a lit and a shaded half.
    for (int point = 0; point < 8; ++point) {
        const double angle = point * std::numbers::pi / 4;
        // Even points are the cardinal ones; at 0.78 they end just inside the inner circle at
        // 0.82.
        const double length = radius * (point % 2 == 0 ? 0.78 : 0.5);
        const double width = radius * 0.12;
        const QPointF tip = centre + QPointF(std::sin(angle), -std::cos(angle)) * length;
        // At right angles to the point, so adding and subtracting it gives the two halves.
        const QPointF side(std::cos(angle) * width, std::sin(angle) * width);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPolygon(QPolygonF({ centre, tip, centre + side }));
        // Half the alpha lets the background through, which shades the half without a second
        // colour.
        painter.setBrush(withAlpha(colour, colour.alpha() / 2));
        painter.drawPolygon(QPolygonF({ centre, tip, centre - side }));
    }
    painter.restore();
}

} // namespace skins::paintkit
