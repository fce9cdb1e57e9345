#pragma once

#include <QRect>

// Dialog-unit layout of the options, orientation and offset dialogs, at the program's dialog font
// (about 6 x 13 pixels per character): a quarter character across, an eighth of a line down.
namespace optionsdlu {
constexpr int dx(int units)
{
    return units * 3 / 2;
}
constexpr int dy(int units)
{
    return units * 13 / 8;
}
inline QRect drect(int left, int top, int width, int height)
{
    return QRect(dx(left), dy(top), dx(width), dy(height));
}
} // namespace optionsdlu
