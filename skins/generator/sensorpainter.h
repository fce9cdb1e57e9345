// Draws the weather sensor as the orientation dialogs show it: from above, from the side and
// from behind, on pure black, which those dialogs treat as transparent; and their background.
#pragma once

#include <QImage>

namespace skins {

class SensorPainter
{
public:
    static QImage topView(int width, int height);
    static QImage sideView(int width, int height);
    static QImage backView(int width, int height);
    static QImage dialogBackground(int width, int height);
};

} // namespace skins
