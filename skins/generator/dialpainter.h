// Draws the gauge faces that all themes share. Their grey sits between the black markings of the
// day and dusk themes and the white markings of the night theme, so both read on it.
#pragma once

#include <QImage>

namespace skins {

class DialPainter
{
public:
    static QImage plainFace(int size, bool inverse);
    static QImage barometerFace(int size);
    static QImage compassFace(int size, bool inverse);
    static QImage pitchRollFace(int size);
    // The frame of the levelling assistant's gauge: its corners are one flat colour, which the
    // dialog replaces by its own background colour.
    static QImage setupGaugeFrame(int size);
};

} // namespace skins
