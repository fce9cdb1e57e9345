#pragma once

// The state of each instrument control. A model holds everything a control shows; the program's
// design table fills in the initial values (how many scales, tick sets, captions and needles a
// gauge has, angles, fonts, knob texts), and property writes change them afterwards.
//
// Geometry of a gauge: lengths are in units of the dial radius, the dial's centre is (0, 0) and
// y grows upwards. Angles are in degrees, 0 at twelve o'clock, growing clockwise. Colours are
// COLORREF values (red in the low byte).

#include <QImage>
#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace instruments {

struct FontSpec
{
    QString family = QStringLiteral("Liberation Sans");
    double size = 0.12; // gauges: of the dial radius; other controls: pixels
    bool bold = false;
};

struct GaugeScale
{
    double minimum = 0.0;
    double maximum = 100.0;
    double x = 0.0; // centre of the scale's arcs
    double y = 0.0;
    double startAngle = 225.0; // where the minimum stands
    double stopAngle = 135.0; // where the maximum stands
    bool counterClockwise = false;
};

struct GaugeTickSet
{
    std::int16_t scale = 0;
    std::uint32_t colour = 0;
    double rotation = 0.0; // turns the whole set (a compass card)
    std::int16_t labelFont = 0;
    double innerRadius = 0.8; // equal radii draw no tick lines
    double outerRadius = 0.9;
    bool labelsShown = true;
    double labelRadius = 0.7;
    double start = 0.0; // values on the scale
    double stop = 100.0;
    double width = 0.015; // line width; 0 draws a hairline
    double step = 10.0;
    int labelEvery = 1; // label every n-th tick
};

struct GaugeCaption
{
    QString text;
    std::uint32_t colour = 0;
    std::int16_t font = 0;
    double x = 0.0; // centre of the text
    double y = 0.0;
};

struct GaugeBand
{
    std::int16_t scale = 0;
    std::uint32_t colour = 0x0000FF;
    double innerRadius = 0.45;
    double outerRadius = 0.5;
    double start = 0.0; // values on the scale
    double stop = 0.0;
};

// The pivot caps over the needles.
struct GaugeHub
{
    std::uint32_t colour = 0;
    double radius = 0.07;
    std::int16_t scale = 0;
};

enum class NeedleStyle : std::uint8_t {
    Pointer, // from the scale's centre outwards; length and width in dial radii
    Marker, // a triangle pointing out to the marker radius; length and width in hundredths
};

struct GaugeNeedle
{
    std::int16_t scale = 0;
    std::uint32_t colour = 0;
    std::uint32_t colour2 = 0; // outline
    bool shown = true;
    double length = 0.65; // 0 hides the needle
    double width = 0.08;
    double value = 0.0;
    NeedleStyle style = NeedleStyle::Pointer;
    double markerRadius = 0.9;
    bool draggable = false; // the user may turn it with the mouse
};

struct GaugeModel
{
    double frameLeft = -1.07; // the control's area in dial radii
    double frameRight = 1.07;
    double frameTop = 1.07;
    double frameBottom = -1.07;
    QImage backPicture; // fills the dial
    QImage framePicture; // fills the whole control, under the dial
    std::uint32_t faceColour = 0xE8E8E8;
    std::uint32_t rimColour = 0x505050;
    std::vector<GaugeScale> scales;
    std::vector<GaugeTickSet> tickSets;
    std::vector<GaugeCaption> captions;
    std::vector<GaugeBand> bands;
    std::vector<GaugeHub> hubs;
    std::vector<GaugeNeedle> needles;
    std::array<FontSpec, 4> fonts;
    int currentScale = 0;
    int currentTickSet = 0;
    int currentCaption = 0;
    int currentBand = 0;
    int currentHub = 0;
    int currentNeedle = 0;
};

struct KnobText
{
    QString text;
    double value = 0.0; // the value it labels
    std::uint32_t colour = 0;
};

struct KnobModel
{
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    std::int16_t positionMode = 1; // non-zero: the knob stops only at its texts' values
    double step = 1.0; // otherwise the knob moves in these steps
    std::uint32_t faceColour = 0x606060;
    QImage backPicture;
    std::vector<KnobText> texts;
    int currentText = 0;
    double startAngle = 45.0; // of the minimum; measured from three o'clock, counter-clockwise
    double stopAngle = -45.0;
    FontSpec font { QStringLiteral("Liberation Sans"), 10.0, true };
};

struct StripPen
{
    double rangeUpper = 100.0; // the values at the top and bottom of the plot
    double rangeLower = 0.0;
    double labelLower = 0.0; // the values written at the bottom and top of the value axis
    double labelUpper = 100.0;
    std::deque<QPointF> points; // x: day number, sorted ascending
};

struct StripModel
{
    QImage backPicture;
    std::int32_t capacity = 10000; // points kept per pen; the oldest go first
    std::uint32_t gridColour = 0xFFFFFF;
    std::uint32_t traceColour = 0xFFFFFF;
    std::uint32_t textColour = 0;
    std::uint32_t frameColour = 0;
    std::uint32_t fillColour = 0; // plot background where no back picture is set
    double span = 1.0; // days shown
    double position = 0.0; // day number at the right edge
    std::int16_t autoScroll = 1; // a point beyond the right edge moves the time axis on
    std::vector<StripPen> pens { StripPen {} };
    int currentPen = 0;
    // The reference marker: a level line with a dot where it was placed.
    std::int32_t markerShown = 0;
    std::uint32_t markerColour = 0x00FF00;
    std::int16_t markerLabel = 0; // non-zero writes the level beside the dot
    std::int32_t markerWidth = 2;
    double markerSize = 0.01; // dot radius, of the plot height
    std::int32_t markerStyle = 1; // 1: level line and dot; other: dot only
    bool markerPlaced = false;
    double markerX = 0.0;
    double markerY = 0.0;
    FontSpec font { QStringLiteral("Liberation Sans"), 9.0, false };
    int timeDivisions = 4;
    // Pixels at each edge that the back picture's frame takes: the plot and every text keep
    // inside them, so that no text stands over the frame.
    int frameWidth = 0;
};

struct LedModel
{
    QImage backPicture;
    bool lit = true;
    std::uint32_t colour = 0x00C0FF; // amber
};

struct ButtonModel
{
    QString caption;
    std::uint32_t faceColour = 0x303030;
    std::uint32_t textColour = 0xFFFFFF;
    FontSpec font { QStringLiteral("Liberation Sans"), 12.0, true };
};

} // namespace instruments
