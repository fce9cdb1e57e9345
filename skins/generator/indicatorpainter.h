// Draws the frames of the animated indicators of the top band (windsock, warning flags,
// satellite, freezing point). Every frame is opaque and covers the whole picture on black, the
// colour of the band behind the indicators.
#pragma once

#include "skins/generator/picturetable.h"

#include <QImage>

#include <vector>

namespace skins {

struct Animation
{
    std::vector<QImage> frames;
    int delay = 10; // hundredths of a second per frame
};

class IndicatorPainter
{
public:
    static Animation animation(const Picture &picture);

private:
    static QImage windsock(int width, int height, int band, int frame, int frames);
    static QImage warningFlags(int width, int height, int flags, int frame, int frames);
    static QImage satellite(int width, int height, bool connected, int frame, int frames);
    static QImage freezingPoint(int width, int height, int frame, int frames);
};

} // namespace skins
