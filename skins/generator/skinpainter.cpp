/*
 * Paints the theme-dependent pictures: window background, overlays and the control pictures that
 * lie on them. The full-window pictures build on each other: background() gives the field,
 * overlayGround() adds the panels or the emblem, and overlay() adds the fixed titles. The control
 * methods take such a ground from the caller, copy their own rectangle out of it and paint on the
 * copy, so what they leave uncovered matches the window around it. Colours come from the one
 * ThemeStyle that the constructor picks, apart from a few fixed blacks and the LED socket.
 */
#include "skins/generator/skinpainter.h"

#include "skins/generator/paintkit.h"

#include "app/mainwindow/controldesigns.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <numbers>

namespace skins {

// Colours of one theme. The gauge markings are black in the day and dusk themes and white at
// night, the knob and strip-chart texts black by day and white otherwise: faces, plates and plot
// areas are light or dark to match.
struct ThemeStyle
{
    // kStyles fills these members by position. They are all QColor, so a member moved or inserted
    // here without the same change in each theme below still compiles and shifts the colours
    // silently.
    QColor fieldTop, fieldMiddle, fieldBottom;
    QColor panel, panelEdge;
    QColor title, titleShade, rule, accent;
    QColor bezelLight, bezelMiddle, bezelDark, bezelEdge;
    QColor faceLight, faceDark;
    QColor plotTop, plotBottom, plotEdge;
    QColor plateTop, plateBottom, plateEdge, plateTitle;
    QColor emblem;
};

namespace {

// Indexed by theme number minus one. A colour given as a single hex number is opaque, as QColor
// ignores the alpha of such a value; titleShade and emblem need their fourth component because
// they are blended over the field.
const std::array<ThemeStyle, kThemeCount> kStyles { {
    // Day: pale sky and steel, navy lettering, chrome bezels, light faces.
    {
        QColor(0xE6EDF3),
        QColor(0xD3DFE8),
        QColor(0xB5C6D4),
        QColor(0xC9D6E1),
        QColor(0x93A9BC),
        QColor(0x163A5C),
        QColor(255, 255, 255, 170),
        QColor(0x3A7AAA),
        QColor(0x3A7AAA),
        QColor(0xFFFFFF),
        QColor(0xC2CAD2),
        QColor(0x6A7581),
        QColor(0x33404D),
        QColor(0xF7F9FA),
        QColor(0xC8D0D8),
        QColor(0xFAFCFD),
        QColor(0xE2EAF0),
        QColor(0x8298AC),
        QColor(0xF1F5F8),
        QColor(0xD2DDE6),
        QColor(0x8298AC),
        QColor(0x163A5C),
        QColor(22, 58, 92, 70),
    },
    // Dusk: violet to deep blue, amber lettering, brass bezels, cream faces.
    {
        QColor(0x4A3C60),
        QColor(0x2C3757),
        QColor(0x121A2B),
        QColor(0x1B2540),
        QColor(0x7A6238),
        QColor(0xF2B65A),
        QColor(0, 0, 0, 150),
        QColor(0xC7893A),
        QColor(0xD18B2C),
        QColor(0xFCE9B4),
        QColor(0xC89F58),
        QColor(0x6B4B1C),
        QColor(0x261A0A),
        QColor(0xF8F2E4),
        QColor(0xD6C9AC),
        QColor(0x1C2539),
        QColor(0x0E1422),
        QColor(0x8C6E3A),
        QColor(0x2B3652),
        QColor(0x19213A),
        QColor(0x8C6E3A),
        QColor(0xF2B65A),
        QColor(242, 182, 90, 60),
    },
    // Night: near black, dim red lettering that keeps night vision, gunmetal bezels, dark faces.
    {
        QColor(0x0C121C),
        QColor(0x090E16),
        QColor(0x04070B),
        QColor(0x0E141E),
        QColor(0x451A16),
        QColor(0xC2463A),
        QColor(0, 0, 0, 200),
        QColor(0x7E2822),
        QColor(0x7E2822),
        QColor(0x737A84),
        QColor(0x3A4048),
        QColor(0x15181C),
        QColor(0, 0, 0),
        QColor(0x252A31),
        QColor(0x0C0E11),
        QColor(0x0B1017),
        QColor(0x05070A),
        QColor(0x4E1E19),
        QColor(0x151B26),
        QColor(0x0B0F16),
        QColor(0x451A16),
        QColor(0xC2463A),
        QColor(194, 70, 58, 55),
    },
} };

// Takes the picture's place in window coordinates and returns a separate image, so painting on it
// leaves the shared ground untouched. From here on the control's own top left corner is (0, 0).
QImage cut(const QImage &ground, const Picture &picture)
{
    return ground.copy(picture.x, picture.y, picture.width, picture.height);
}

// Layout 1 packs the most gauges and keeps its titles smaller.
int titlePixelSize(bool firstLayout)
{
    // overlay() and label() both take their size from here, which keeps fixed titles and label
    // pictures alike on one screen.
    return firstLayout ? 13 : 15;
}

} // namespace

// Valid themes are 1 to kThemeCount. Theme 0, which the table uses for pictures shared by all
// themes, wraps to a huge index and makes at() throw std::out_of_range.
SkinPainter::SkinPainter(int theme)
    : m_style(kStyles.at(static_cast<std::size_t>(theme - 1)))
{
}

// Picks the overlay number whose ground a control picture is cut from. Overlays 4, 5 and 6 carry
// three, four and five rows of read-out bezels; the third row's bezel ends at y = 484, so a
// layout-3 control reaching y = 536 or lower could no longer share ground 4.
int SkinPainter::groundOverlay(Screen screen)
{
    switch (screen) {
    case Screen::Layout1:
        return 1;
    case Screen::Layout2:
        return 2;
    case Screen::Layout2Both:
        return 3;
    case Screen::Layout3:
    case Screen::None:
        break;
    }
    // The layout-3 overlays differ only below the labels and read-outs in use.
    return 4;
}

QImage SkinPainter::background() const
{
    QImage image(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    // A new QImage has undefined pixels. The accent line covers rows 100 and 101 and the field
    // starts at 102, so the header gets its black from this fill alone.
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The field changes only from top to bottom, so a control picture cut at one place of a row
    // fits every other place of that row.
    const QRectF field(0, kHeaderHeight + 2, kScreenWidth, kScreenHeight - kHeaderHeight - 2);
    // The middle colour sits 40 % down the 666 pixel field, at about y = 368.
    QLinearGradient gradient(field.topLeft(), field.bottomLeft());
    gradient.setColorAt(0, m_style.fieldTop);
    gradient.setColorAt(0.4, m_style.fieldMiddle);
    gradient.setColorAt(1, m_style.fieldBottom);
    painter.fillRect(field, gradient);

    // A soft shadow below the accent line, fading out over the first 10 rows of the field.
    QLinearGradient shade(0, field.top(), 0, field.top() + 10);
    shade.setColorAt(0, QColor(0, 0, 0, 70));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRectF(0, field.top(), kScreenWidth, 10), shade);

    // The header stays pure black: the information boxes are drawn as white text on black.
    painter.fillRect(QRectF(0, kHeaderHeight, kScreenWidth, 2), m_style.accent);
    return image;
}

// The window without its titles, as control pictures need it: a title here would be cut into a
// label that draws its own. Overlays 2 and 3 add nothing to the background.
QImage SkinPainter::overlayGround(int overlay) const
{
    QImage image = background();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (overlay) {
    case 1:
        drawKnobPanel(painter);
        drawEmblem(painter, QPointF(936, 450), 58);
        break;
    case 4:
    case 5:
    case 6:
        // Overlay 4 gets 3 rows, 5 gets 4 and 6 gets 5.
        drawReadoutPanel(painter, overlay - 1);
        break;
    default:
        break;
    }
    return image;
}

QImage SkinPainter::overlay(int overlay) const
{
    QImage image = overlayGround(overlay);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Title &title : titles()) {
        // Overlay n tests bit n-1, so a title with overlays = 6 (binary 110) appears on overlays 2
        // and 3. Numbers start at 1; 0 would shift by a negative count.
        if (title.overlays & (1u << (overlay - 1)))
            drawTitle(painter, QRectF(title.x, title.y, title.width, title.height),
                QString::fromUtf8(title.text.data(), qsizetype(title.text.size())),
                titlePixelSize(overlay == 1));
    }
    return image;
}

// Places the text from the bottom of the rectangle: with a bottom of 28 the baseline is at 21 and
// the hairline at 24.5. The text is centred by its measured width and neither shortened nor
// wrapped, so a title wider than its column runs over both sides.
void SkinPainter::drawTitle(
    QPainter &painter, const QRectF &rect, const QString &text, int pixelSize) const
{
    const QFont font = paintkit::titleFont(pixelSize);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    const double baseline = rect.bottom() - 7;
    const double left = rect.center().x() - width / 2;

    // The shade goes first, one pixel lower, so that the title covers all but its lower rim.
    painter.setPen(m_style.titleShade);
    painter.drawText(QPointF(left, baseline + 1), text);
    painter.setPen(m_style.title);
    painter.drawText(QPointF(left, baseline), text);

    // A hairline under the title that fades out towards the column's edges.
    const double y = rect.bottom() - 3.5;
    // Both ends have the same y, so the colour varies only from left to right. The ends match
    // those of the line drawn below, which puts the full colour at the column's centre.
    QLinearGradient rule(rect.left() + 6, 0, rect.right() - 6, 0);
    QColor clear = m_style.rule;
    clear.setAlpha(0);
    rule.setColorAt(0, clear);
    rule.setColorAt(0.5, m_style.rule);
    rule.setColorAt(1, clear);
    painter.setPen(QPen(QBrush(rule), 1.0));
    painter.drawLine(QPointF(rect.left() + 6, y), QPointF(rect.right() - 6, y));
}

void SkinPainter::drawKnobPanel(QPainter &painter) const
{
    QColor fill = m_style.panel;
    fill.setAlpha(190);
    painter.setPen(QPen(m_style.panelEdge, 1.0));
    painter.setBrush(fill);
    // Half-pixel coordinates put a one-pixel pen exactly on one row or column of pixels; whole
    // numbers would smear it over two under antialiasing. The translucent fill lets the field's
    // gradient show through.
    painter.drawRoundedRect(QRectF(10.5, 108.5, 171, 657), 10, 10);
}

// rows may be 0 to 5: kRowTops has five entries and its index is not checked. The panel keeps its
// full height whatever the number of rows.
void SkinPainter::drawReadoutPanel(QPainter &painter, int rows) const
{
    QColor fill = m_style.panel;
    fill.setAlpha(200);
    painter.setPen(QPen(m_style.panelEdge, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(682.5, 104.5, 335, 659), 10, 10);

    // Bezels around the read-out rectangles the program fills in black.
    constexpr std::array kRowTops { 153, 282, 411, 540, 669 };
    // Rows are 129 pixels apart. The right window ends at 859 + 138 = 997 and its bezel at 1001,
    // inside the panel's edge at 1017.5. These places must stay in step with the rectangles the
    // program fills.
    constexpr std::array kColumnLefts { 694, 859 };
    for (int row = 0; row < rows; ++row) {
        for (int left : kColumnLefts) {
            const QRectF window(left, kRowTops[row], 138, 69);
            // The bezel reaches 4 pixels beyond the window on each side. The black comes after it,
            // so whatever the bezel call paints inside the window is covered.
            paintkit::drawBezelRect(painter, window.adjusted(-4, -4, 4, 4), 6,
                paintkit::Bezel { m_style.bezelLight, m_style.bezelMiddle, m_style.bezelDark,
                    m_style.bezelEdge });
            painter.fillRect(window, Qt::black);
        }
    }
}

void SkinPainter::drawEmblem(QPainter &painter, QPointF centre, double radius) const
{
    paintkit::drawCompassRose(painter, centre, radius, m_style.emblem);

    QFont font = paintkit::titleFont(22);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    painter.setFont(font);
    painter.setPen(m_style.emblem);
    // Placed relative to the rose: for centre y = 450 and radius 58 the word's box spans 526 to
    // 554, and the smaller line below starts at 552.
    const QRectF word(centre.x() - 80, centre.y() + radius + 18, 160, 28);
    painter.drawText(word, Qt::AlignCenter, QStringLiteral("NIMBREL"));
    QFont small = paintkit::titleFont(10);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(small);
    painter.drawText(
        word.translated(0, 26), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("MARINE WEATHER"));
}

// Expects a square picture, as half the width serves for both centre coordinates, and a positive
// param.
QImage SkinPainter::gaugeFrame(const QImage &ground, const Picture &picture) const
{
    QImage image = cut(ground, picture);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = picture.width / 2.0;
    // param is the frame offset in hundredths, the same ratio the control uses to size its dial: a
    // 214 pixel wide picture with param 107 has half = 107 and dial = 100.
    const double dial = half * 100.0 / picture.param;
    paintkit::drawRoundBezel(painter, QPointF(half, half), half, dial,
        paintkit::Bezel {
            m_style.bezelLight, m_style.bezelMiddle, m_style.bezelDark, m_style.bezelEdge },
        m_style.faceLight, m_style.faceDark);
    return image;
}

QImage SkinPainter::stripBack(const QImage &ground, const Picture &picture) const
{
    QImage image = cut(ground, picture);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0.5, 0.5, picture.width - 1, picture.height - 1);
    paintkit::drawBezelRect(painter, tile, 8,
        paintkit::Bezel {
            m_style.bezelLight, m_style.bezelMiddle, m_style.bezelDark, m_style.bezelEdge });

    // The plot's edge line ends where the charts' frame width does. The panel carries no grid:
    // where the plot and its texts stand within it is the chart's to decide (the width of its
    // value texts moves the plot), and the chart draws its grid there itself.
    const double inset = controldesigns::StripFrameWidth - 1.0;
    // The tile already starts at 0.5, hence the one pixel less in the inset. With a frame width of
    // 5 the edge line is centred on 4.5 and fills pixel 4, the last of the frame, and the plot
    // area begins at pixel 5.
    const QRectF plot = tile.adjusted(inset, inset, -inset, -inset);
    QLinearGradient fill(plot.topLeft(), plot.bottomLeft());
    fill.setColorAt(0, m_style.plotTop);
    fill.setColorAt(1, m_style.plotBottom);
    painter.setPen(QPen(m_style.plotEdge, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(plot, 4, 4);

    return image;
}

QImage SkinPainter::ledBack(const QImage &ground, const Picture &picture) const
{
    QImage image = cut(ground, picture);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(picture.width / 2.0, picture.height / 2.0);
    // The smaller side decides, so the LED's ring stays round and inside a picture that is not
    // square. For 40 x 40 pixels outer is 19, the bezel's radius 20 and the socket's 13.3.
    const double outer = std::min(picture.width, picture.height) / 2.0 - 1;
    paintkit::drawRoundBezel(painter, centre, outer + 1, outer * 0.7,
        paintkit::Bezel {
            m_style.bezelLight, m_style.bezelMiddle, m_style.bezelDark, m_style.bezelEdge },
        QColor(0x30363D), QColor(0x07090B));
    return image;
}

QImage SkinPainter::knobBack(const QImage &ground, const Picture &picture) const
{
    QImage image = cut(ground, picture);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate(0.5, 0.5, picture.width - 1, picture.height - 1);
    QLinearGradient fill(plate.topLeft(), plate.bottomLeft());
    fill.setColorAt(0, m_style.plateTop);
    fill.setColorAt(1, m_style.plateBottom);
    painter.setPen(QPen(m_style.plateEdge, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(plate, 7, 7);

    // Four small screw heads hold the plate.
    for (QPointF at :
        { QPointF(6, 6), QPointF(plate.right() - 5.5, 6), QPointF(6, plate.bottom() - 5.5),
            QPointF(plate.right() - 5.5, plate.bottom() - 5.5) }) {
        // The highlight is shifted up and to the left, so the heads look lit from there. Their
        // centres lie 6 pixels in from each side: plate.right() is the width minus 0.5, and 5.5
        // less makes the width minus 6.
        QRadialGradient head(at - QPointF(0.8, 0.8), 2.6);
        head.setColorAt(0, m_style.bezelLight);
        head.setColorAt(1, m_style.bezelDark);
        painter.setPen(Qt::NoPen);
        painter.setBrush(head);
        painter.drawEllipse(at, 2.2, 2.2);
    }

    // A string_view need not end in a zero byte, so the length is passed along.
    const QString title = QString::fromUtf8(picture.text.data(), qsizetype(picture.text.size()));
    QFont font = paintkit::titleFont(10);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    painter.setFont(font);
    painter.setPen(m_style.plateTitle);
    // The box ends at y = 14, within the strip a knob back keeps for its title, and its 12 pixel
    // margins clear the screw heads, which reach to 8.2.
    painter.drawText(QRectF(12, 2, picture.width - 24, 12), Qt::AlignCenter, title);
    return image;
}

// Pairs the screen's columns with the label's titles by counting, so the columns accepted in the
// loop must be the same ones, in the same order, that labelTitles() makes entries for.
QImage SkinPainter::label(const QImage &ground, const Picture &picture) const
{
    QImage image = cut(ground, picture);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Columns grid = columns(picture.screen);
    const auto texts = labelTitles(picture);
    std::size_t next = 0;
    for (int left : grid.left) {
        // A column may start up to 8 pixels left of the label, while the right end is exclusive: a
        // label at x = 200 with width 300 takes columns starting from 192 to 499. Its title's
        // rectangle can then begin at a negative x, as left - picture.x turns window into picture
        // coordinates.
        if (left < picture.x - 8 || left >= picture.x + picture.width)
            continue;
        if (next < texts.size() && !texts[next].empty())
            drawTitle(painter, QRectF(left - picture.x, 0, grid.width, picture.height),
                QString::fromUtf8(texts[next].data(), qsizetype(texts[next].size())),
                titlePixelSize(picture.screen == Screen::Layout1));
        // Counts columns without a title too. For the text "A||C" the second column stays empty
        // and C still lands in the third.
        ++next;
    }
    return image;
}

} // namespace skins
