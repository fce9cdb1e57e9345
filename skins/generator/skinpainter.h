// Draws the pictures of one theme: the window background, the overlays of the screen variants and
// the pictures of the controls that sit on them. A control picture starts as the part of its
// overlay that the control covers, so that its corners blend into the window around it.
#pragma once

#include "skins/generator/picturetable.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace skins {

struct ThemeStyle;

class SkinPainter
{
public:
    explicit SkinPainter(int theme); // 1..3

    QImage background() const;
    // An overlay without its titles: the ground that control pictures are cut from.
    QImage overlayGround(int overlay) const;
    QImage overlay(int overlay) const;

    // The overlay whose ground the controls of a screen variant sit on.
    static int groundOverlay(Screen screen);

    QImage gaugeFrame(const QImage &ground, const Picture &picture) const;
    QImage stripBack(const QImage &ground, const Picture &picture) const;
    QImage ledBack(const QImage &ground, const Picture &picture) const;
    QImage knobBack(const QImage &ground, const Picture &picture) const;
    QImage label(const QImage &ground, const Picture &picture) const;

private:
    void drawTitle(QPainter &painter, const QRectF &rect, const QString &text, int pixelSize) const;
    void drawKnobPanel(QPainter &painter) const;
    void drawReadoutPanel(QPainter &painter, int rows) const;
    void drawEmblem(QPainter &painter, QPointF centre, double radius) const;

    const ThemeStyle &m_style;
};

} // namespace skins
