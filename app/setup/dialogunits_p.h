#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>

// Dialog units of the setup dialogs' layouts, in pixels of the given font: a quarter of the
// average character width across, an eighth of the line height down.
class DialogUnits
{
public:
    explicit DialogUnits(const QFont &font)
        : m_x(QFontMetrics(font).averageCharWidth())
        , m_y(QFontMetrics(font).height())
    {
    }
    QRect rect(int x, int y, int w, int h) const
    {
        return QRect(x * m_x / 4, y * m_y / 8, w * m_x / 4, h * m_y / 8);
    }
    QSize size(int w, int h) const { return QSize(w * m_x / 4, h * m_y / 8); }

private:
    int m_x;
    int m_y;
};
