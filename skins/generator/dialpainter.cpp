#include "skins/generator/dialpainter.h"

#include "skins/generator/paintkit.h"
#include "skins/generator/picturetable.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>

namespace skins {

namespace {

using Palette = DialPainter::Palette;

// Light faces keep their darkest grey bright enough for blue figures (3:1 needs a luminance of
// about 0.32 under pure blue); dark faces keep their lightest dark enough for red ones (about
// 0.04 under pure red), the sheen and rings included.
const std::array<Palette, kThemeCount> kPalettes { {
    // Day: cool white to pale steel.
    { QColor(0xF4F7F9), QColor(0xC9D2DA), 34, QColor(20, 24, 28, 55), QColor(0xE2E7EB),
        QColor(0xA9B1B9), QColor(0xDCE8F2), QColor(0xC2D4E4), QColor(0xA8BDD0), QColor(0x90A8BE),
        QColor(30, 40, 52, 150) },
    // Dusk: cream, as the frames' faces.
    { QColor(0xF7F0E1), QColor(0xD6C8AA), 30, QColor(40, 30, 12, 55), QColor(0xE9E0CC),
        QColor(0xB3A587), QColor(0xE6E2D6), QColor(0xCFCAB9), QColor(0xB4AE99), QColor(0x9E9884),
        QColor(40, 32, 18, 150) },
    // Night: gunmetal to black.
    { QColor(0x1C2026), QColor(0x08090B), 6, QColor(150, 160, 170, 40), QColor(0x30353C),
        QColor(0x121418), QColor(0x24303D), QColor(0x1A232D), QColor(0x131A22), QColor(0x0B1015),
        QColor(200, 210, 220, 110) },
} };

// The levelling assistant's gauge marks its scales in black on a mid-toned attitude face.
const Palette kSetupPalette { QColor(0x959BA2), QColor(0x62686F), 34, QColor(20, 24, 28, 55),
    QColor(0xB8BEC4), QColor(0x73797F), QColor(0x9AAABA), QColor(0x7D8FA1), QColor(0x5F7284),
    QColor(0x4A5A6A), QColor(230, 236, 242, 150) };

QImage face(const Palette &palette, int size, bool lightAtTop)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size);
    fill.setColorAt(0, lightAtTop ? palette.faceLight : palette.faceDark);
    fill.setColorAt(1, lightAtTop ? palette.faceDark : palette.faceLight);
    painter.fillRect(image.rect(), fill);

    // A soft sheen off the centre keeps the face from looking flat.
    const double half = size / 2.0;
    QRadialGradient sheen(QPointF(half, lightAtTop ? half * 0.6 : half * 1.4), half);
    sheen.setColorAt(0, QColor(255, 255, 255, palette.sheen));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(image.rect(), sheen);
    return image;
}

void ring(QPainter &painter, const QColor &colour, double half, double fraction, double strength)
{
    QColor pen = colour;
    pen.setAlpha(static_cast<int>(colour.alpha() * strength));
    painter.setPen(QPen(pen, std::max(1.0, half / 120)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(half, half), half * fraction, half * fraction);
}

QImage attitudeFace(const Palette &palette, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = size / 2.0;
    // Sky above, sea below, as on an attitude indicator.
    QLinearGradient sky(0, 0, 0, half);
    sky.setColorAt(0, palette.skyTop);
    sky.setColorAt(1, palette.skyBottom);
    painter.fillRect(QRectF(0, 0, size, half), sky);
    QLinearGradient sea(0, half, 0, size);
    sea.setColorAt(0, palette.seaTop);
    sea.setColorAt(1, palette.seaBottom);
    painter.fillRect(QRectF(0, half, size, size - half), sea);
    painter.setPen(QPen(palette.horizon, std::max(1.0, size / 160.0)));
    painter.drawLine(QPointF(size * 0.08, half), QPointF(size * 0.92, half));
    // No titles: the gauges that stand on this face name their scales with their own captions.
    return image;
}

} // namespace

DialPainter::DialPainter(int theme)
    : m_palette(kPalettes[static_cast<std::size_t>(std::clamp(theme, 1, kThemeCount) - 1)])
{
}

QImage DialPainter::plainFace(int size, bool inverse) const
{
    return face(m_palette, size, !inverse);
}

QImage DialPainter::barometerFace(int size) const
{
    QImage image = face(m_palette, size, true);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = size / 2.0;
    ring(painter, m_palette.ring, half, 0.52, 1.1);
    // A small engraved hub plate where the two needles turn.
    QRadialGradient hub(QPointF(half - 2, half + 8), half * 0.16);
    hub.setColorAt(0, m_palette.hubLight);
    hub.setColorAt(1, m_palette.hubDark);
    QColor edge = m_palette.ring;
    edge.setAlpha(std::min(255, edge.alpha() * 2));
    painter.setPen(QPen(edge, 1.0));
    painter.setBrush(hub);
    painter.drawEllipse(QPointF(half, half + size * 0.025), half * 0.14, half * 0.14);
    return image;
}

QImage DialPainter::compassFace(int size, bool inverse) const
{
    QImage image = face(m_palette, size, !inverse);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = size / 2.0;
    // Rings where the wind markers begin and where the bow-up labels stand.
    ring(painter, m_palette.ring, half, 0.28, 1.0);
    ring(painter, m_palette.ring, half, 0.55, 0.73);
    QRadialGradient centre(QPointF(half, half), half * 0.28);
    centre.setColorAt(0, QColor(255, 255, 255, m_palette.sheen));
    centre.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(centre);
    painter.drawEllipse(QPointF(half, half), half * 0.28, half * 0.28);
    return image;
}

QImage DialPainter::pitchRollFace(int size) const
{
    return attitudeFace(m_palette, size);
}

QImage DialPainter::setupGaugeFrame(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(0xC0C0C0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = size / 2.0;
    const QImage face = attitudeFace(kSetupPalette, size);
    paintkit::drawRoundBezel(painter, QPointF(half, half), half - 1, half / 1.07,
        paintkit::Bezel { QColor(0xFFFFFF), QColor(0xC2CAD2), QColor(0x6A7581), QColor(0x33404D) },
        kSetupPalette.skyTop, kSetupPalette.seaBottom);
    // The attitude face inside the dial.
    QPainterPath dial;
    dial.addEllipse(QPointF(half, half), half / 1.07 - 1, half / 1.07 - 1);
    painter.setClipPath(dial);
    painter.drawImage(0, 0, face);
    return image;
}

} // namespace skins
