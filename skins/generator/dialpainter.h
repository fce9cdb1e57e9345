// Draws the gauge faces, one set per theme. The gauges write their markings black and blue (and
// dark red) in the day and dusk themes and white and red (and green) at night: a face is light
// under the first and dark under the second, so that every caption and figure stands out from it.
#pragma once

#include <QColor>
#include <QImage>

namespace skins {

class DialPainter
{
public:
    // The faces of theme 1..3.
    explicit DialPainter(int theme);

    QImage plainFace(int size, bool inverse) const;
    QImage barometerFace(int size) const;
    QImage compassFace(int size, bool inverse) const;
    QImage pitchRollFace(int size) const;
    // The frame of the levelling assistant's gauge: its corners are one flat colour, which the
    // dialog replaces by its own background colour.
    static QImage setupGaugeFrame(int size);

    struct Palette
    {
        QColor faceLight, faceDark;
        int sheen; // alpha of the white sheen over the face
        QColor ring; // the engraved rings, with their alpha
        QColor hubLight, hubDark;
        QColor skyTop, skyBottom, seaTop, seaBottom, horizon;
    };

private:
    Palette m_palette;
};

} // namespace skins
