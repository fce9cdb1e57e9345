#pragma once

// How well one colour stands out on another, as the web's contrast rules weigh it: what the
// pixel tests of the display's texts and traces hold the drawing to.
#include <QColor>

#include <algorithm>
#include <cmath>

namespace colourcontrast {

// How light a colour looks, 0 (black) to 1 (white).
inline double relativeLuminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour))
        + 0.0722 * linear(qBlue(colour));
}

// Contrast ratio of two colours, 1 (alike) to 21 (black on white).
inline double contrast(QRgb a, QRgb b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace colourcontrast
