// Drawing pieces that several pictures share: fonts, metal bezels, the compass rose.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace skins::paintkit {

// Loads the bundled system fonts once; false when a font file is missing.
bool loadFonts();

// Liberation Sans Bold (Arial's metrics) at a pixel size, hinting off so that text looks alike at
// every size.
QFont titleFont(int pixelSize);
QFont plainFont(int pixelSize);

struct Bezel
{
    QColor light, middle, dark, edge;
};

// A round metal bezel from `outer` in to `dial`, its dial filled from `faceLight` at the top to
// `faceDark` at the rim; a soft shadow below it where there is room.
void drawRoundBezel(QPainter &painter, QPointF centre, double outer, double dial,
    const Bezel &bezel, const QColor &faceLight, const QColor &faceDark);
void drawBezelRect(QPainter &painter, const QRectF &rect, double radius, const Bezel &bezel);

void drawCompassRose(QPainter &painter, QPointF centre, double radius, const QColor &colour);

} // namespace skins::paintkit
