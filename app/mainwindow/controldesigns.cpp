/*
 * Holds the starting look of the gauges, knobs and buttons in constant tables keyed by control id.
 * Small builders each fill one part, such as a needle or a tick set; dial builders assemble the
 * parts into models, and the tables store the results. Lookups either point into a table or hand
 * out a copy of the model, with a default model for an unknown id. Positions within a model
 * matter: parts name their scale and font by index, and the drawing code picks captions and tick
 * sets by theirs, so reordering a list changes what is drawn.
 */
#include "app/mainwindow/controldesigns.h"

#include <algorithm>
#include <array>

using namespace instruments;

namespace controldesigns {

namespace {

// Colours keep red in the lowest byte and blue in the highest, the reverse of the usual web order.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;

// Fonts by number, sizes in dial radii: 0 small, 1 bold, 2 larger bold, 3 large bold.
std::array<FontSpec, 4> gaugeFonts()
{
    // The order is the font number that captions and tick sets refer to. centre() and clock() each
    // replace one entry for their own dial after base() has filled the list.
    return { FontSpec { QStringLiteral("Liberation Sans"), 0.12, false },
        FontSpec { QStringLiteral("Liberation Sans"), 0.15, true },
        FontSpec { QStringLiteral("Liberation Sans"), 0.18, true },
        FontSpec { QStringLiteral("Liberation Sans"), 0.22, true } };
}

GaugeNeedle pointer(std::int16_t scale, double length, double width, std::uint32_t colour = kBlack)
{
    GaugeNeedle n;
    n.scale = scale;
    n.length = length;
    n.width = width;
    n.colour = colour;
    n.colour2 = colour;
    return n;
}

// Start, stop and step are in the units of the scale named first. Passing the same inner and outer
// radius gives ticks of no length, which is how the dials below get figures without lines.
GaugeTickSet ticks(std::int16_t scale, double inner, double outer, double label, double start,
    double stop, double step, bool labels, int labelEvery = 1, double width = 0.02)
{
    GaugeTickSet t;
    t.scale = scale;
    t.innerRadius = inner;
    t.outerRadius = outer;
    t.labelRadius = label;
    t.start = start;
    t.stop = stop;
    t.step = step;
    t.labelsShown = labels;
    t.labelEvery = labelEvery;
    t.width = width;
    return t;
}

// Positions are measured from the dial's centre with y growing upwards, as the frame in base() has
// it, so -0.7 is in the lower part.
GaugeCaption caption(double x, double y, std::int16_t font, const QString &text = {})
{
    GaugeCaption c;
    c.x = x;
    c.y = y;
    c.font = font;
    c.text = text;
    return c;
}

GaugeBand band(double inner, double outer, std::uint32_t colour)
{
    GaugeBand b;
    b.innerRadius = inner;
    b.outerRadius = outer;
    b.colour = colour;
    return b;
}

GaugeModel base(double frame)
{
    // A frame above 1 leaves a margin round the dial: 1.07 spans -1.07 to 1.07 both ways. Callers
    // fill in scales, tick sets and needles themselves.
    GaugeModel m;
    m.frameLeft = m.frameBottom = -frame;
    m.frameRight = m.frameTop = frame;
    m.fonts = gaugeFonts();
    m.hubs = { GaugeHub {} };
    return m;
}

// One value on a 270-degree scale: temperatures, humidity, water speed.
GaugeModel measuring(double minimum, double maximum, double step)
{
    // The scale runs from 225 degrees over the top to 135, which is 135 degrees on each side. The
    // middle value therefore stands at the top, such as 10 for a range of -30 to 50.
    GaugeModel m = base(1.07);
    m.scales = { GaugeScale { minimum, maximum, 0.0, 0.05, 225.0, 135.0, false } };
    m.tickSets = { ticks(0, 0.62, 0.55, 0.85, minimum, maximum, step, true, 2) };
    m.captions = { caption(0.0, -0.7, 1, QStringLiteral("---")) };
    m.bands = { band(0.45, 0.5, kRed), band(0.45, 0.5, kBlue) };
    m.needles = { pointer(0, 0.65, 0.08) };
    return m;
}

// Wind speed on scale 0 and its angle (relative) or direction on scale 1.
GaugeModel wind(double frame, bool relative)
{
    // Scales 2 and 3 only carry angle figures. For a relative wind they are mirrored half circles,
    // so 30, 90 and 150 appear on both sides. Otherwise scale 2 goes all the way round with 0, 90,
    // 180 and 270, and the labels on scale 3 are off.
    GaugeModel m = base(frame);
    m.scales = { GaugeScale { 0.0, 100.0, 0.0, 0.1, 235.0, 125.0, false },
        GaugeScale { 0.0, 360.0, 0.0, 0.1, 0.0, 360.0, false },
        relative ? GaugeScale { 0.0, 180.0, 0.0, 0.12, 0.0, 180.0, false }
                 : GaugeScale { 0.0, 360.0, 0.0, 0.12, 0.0, 360.0, false },
        GaugeScale { 0.0, 180.0, 0.0, 0.12, 360.0, 180.0, true } };
    GaugeTickSet sides = ticks(2, 0.7, 0.7, 0.5, relative ? 30.0 : 0.0, relative ? 150.0 : 270.0,
        relative ? 60.0 : 90.0, true);
    GaugeTickSet port = ticks(3, 0.7, 0.7, 0.5, 30.0, 150.0, 60.0, relative);
    m.tickSets = { ticks(0, 0.65, 0.7, 0.85, 0.0, 100.0, 10.0, true, 2),
        ticks(1, 0.0, 0.0, 0.7, 0.0, 330.0, 30.0, false), sides, port };
    // All nine captions are created so that each index exists; only the last one starts with text.
    m.captions.assign(9, caption(0.0, -0.5, 0));
    m.captions[8] = caption(-0.03, -0.69, 1, QStringLiteral("--- ---"));
    m.bands = { band(0.62, 0.67, kRed), band(0.62, 0.67, kBlue) };
    m.needles = { pointer(0, 0.65, 0.08), pointer(1, 0.36, 0.1, kRed) };
    return m;
}

GaugeModel barometer()
{
    GaugeModel m = base(1.07);
    // Both scales cover the same arc and nearly the same pressures, as 934 mbar is about 27.6 inHg
    // and 1064 about 31.4. Needles on either scale can thus be compared by eye.
    m.scales = { GaugeScale { 934.0, 1064.0, 0.0, 0.05, 225.0, 135.0, false },
        GaugeScale { 27.6, 31.4, 0.0, 0.05, 225.0, 135.0, false } };
    // Twelve sets start as one unlabelled tick at 934, with start equal to stop. Set 0 is then
    // replaced by the labelled one at 950, 1000 and 1050.
    m.tickSets.assign(12, ticks(0, 0.74, 0.8, 0.87, 934.0, 934.0, 10.0, false, 1, 0.015));
    m.tickSets[0] = ticks(0, 0.72, 0.8, 0.86, 950.0, 1050.0, 50.0, true);
    m.tickSets[0].labelFont = 1;
    m.captions = { caption(0.0, -0.55, 1) };
    m.bands = { band(0.45, 0.5, kRed), band(0.45, 0.5, kBlue) };
    GaugeNeedle reference = pointer(1, 0.45, 0.06, kRed);
    reference.draggable = true;
    m.needles = { pointer(0, 0.65, 0.08), reference };
    return m;
}

GaugeModel centre()
{
    GaugeModel m = base(1.09);
    m.scales = { GaugeScale { 0.0, 360.0, 0.0, 0.0, 0.0, 360.0, false },
        GaugeScale { 0.0, 180.0, 0.0, 0.0, 0.0, 180.0, false },
        GaugeScale { 0.0, 180.0, 0.0, 0.0, 360.0, 180.0, true } };
    GaugeTickSet marker = ticks(0, 0.28, 0.28, 0.5, 0.0, 0.0, 0.0, false, 1, 0.025);
    GaugeTickSet bowLabels = ticks(1, 0.55, 0.55, 0.78, 0.0, 180.0, 30.0, false);
    // Copied from the starboard figures so that both sides keep the same radii and step; only the
    // scale differs, and that one runs backwards from 360 to 180.
    GaugeTickSet portLabels = bowLabels;
    portLabels.scale = 2;
    // The drawing code relies on this order: 0 is the card's figures, 2 and 3 the apparent and
    // true wind markers, 4 and 5 the bow figures.
    m.tickSets = { ticks(0, 0.9, 0.98, 0.78, 0.0, 330.0, 30.0, true),
        ticks(0, 0.94, 0.98, 0.78, 0.0, 355.0, 5.0, false, 1, 0.01), marker, marker, bowLabels,
        portLabels };
    // The wind read-outs keep inside the card's figures however the card turns, also in the
    // layout that writes every caption in font 3: here no larger than font 1.
    m.fonts[3] = m.fonts[1];
    m.captions = { caption(0.0, 0.42, 1, QStringLiteral("---\u00B0HDG")),
        caption(-0.3, -0.22, 0, QStringLiteral("APP")),
        caption(-0.3, -0.38, 1, QStringLiteral("---\u00B0")),
        caption(0.3, -0.22, 0, QStringLiteral("TRUE")),
        caption(0.3, -0.38, 1, QStringLiteral("---\u00B0")), caption(0.0, -0.6, 0) };
    // The length and width are the ones heading() writes back whenever the heading is valid, so a
    // change here needs the same change there.
    m.needles = { pointer(0, 0.35, 0.08, kBlue) };
    return m;
}

GaugeModel clock()
{
    GaugeModel m = base(1.07);
    m.scales = { GaugeScale { 0.0, 12.0, 0.0, 0.05, 0.0, 360.0, false },
        GaugeScale { 0.0, 60.0, 0.0, 0.05, 0.0, 360.0, false } };
    // Hours start at 1 and minutes end at 59, because 0 and 12, like 0 and 60, share one angle and
    // would be drawn over each other.
    m.tickSets = { ticks(0, 0.68, 0.63, 0.87, 1.0, 12.0, 1.0, true, 1, 0.02),
        ticks(1, 0.7, 0.74, 1.0, 0.0, 59.0, 1.0, false, 1, 0.0) };
    // The time caption in seven-segment digits.
    m.fonts[2] = FontSpec { QStringLiteral("DSEG7 Classic"), 0.16, false };
    m.captions = { caption(0.0, -0.4, 2, QStringLiteral("00:00")) };
    m.needles = { pointer(0, 0.45, 0.08), pointer(1, 0.62, 0.06), pointer(1, 0.7, 0.02, kRed) };
    return m;
}

GaugeModel satellites()
{
    // Takes scale, ticks and bands from measuring() and replaces the single caption and needle
    // with two of each, both needles on the same scale.
    GaugeModel m = measuring(0.0, 12.0, 1.0);
    m.captions = { caption(-0.25, -0.7, 1, QStringLiteral("---")),
        caption(0.25, -0.7, 1, QStringLiteral("---")) };
    m.needles = { pointer(0, 0.65, 0.08), pointer(0, 0.45, 0.08, kRed) };
    return m;
}

GaugeModel pitchRoll()
{
    GaugeModel m = base(1.07);
    m.hubs.clear();
    m.scales = { GaugeScale { -90.0, 90.0, 0.0, -0.75, 300.0, 60.0, false },
        GaugeScale { -90.0, 90.0, 0.0, 0.45, 300.0, 60.0, false } };
    m.tickSets = { ticks(0, 0.5, 0.6, 0.7, -90.0, 90.0, 15.0, true, 2),
        ticks(1, 0.38, 0.46, 0.3, -90.0, 90.0, 15.0, false) };
    m.captions = { caption(0.0, -0.55, 0, QStringLiteral("ROLL")),
        caption(0.0, 0.42, 0, QStringLiteral("PITCH")),
        caption(0.0, -0.85, 1, QStringLiteral("--\u00B0")),
        caption(0.0, 0.2, 1, QStringLiteral("--\u00B0")) };
    GaugeNeedle roll = pointer(0, 7.0, 8.0);
    roll.style = NeedleStyle::Marker;
    roll.markerRadius = 0.49;
    // Copied after the style is set, so pitch is a marker too. Each marker radius lies just inside
    // the ticks of its scale: 0.49 against 0.5, and 0.37 against 0.38.
    GaugeNeedle pitch = roll;
    pitch.scale = 1;
    pitch.markerRadius = 0.37;
    m.needles = { roll, pitch };
    return m;
}

// The count has to match the entries: with too few, the rest would be empty designs with id 0. The
// models are built during static initialisation, so initialisers of statics in other sources must
// not rely on them.
const std::array<GaugeDesign, 14> kGauges = { {
    { 1038, "AirTempGauge", measuring(-30.0, 50.0, 5.0) },
    { 1037, "AppWindGauge", wind(1.06, true) },
    { 1048, "BarometerGauge", barometer() },
    { 1039, "CenterGauge", centre() },
    { 1040, "ClockGauge", clock() },
    { 1043, "DewpointGauge", measuring(-40.0, 50.0, 5.0) },
    { 1047, "GPSGauge", satellites() },
    { 1045, "HeatIndexGauge", measuring(10.0, 65.0, 5.0) },
    { 1044, "HumidityGauge", measuring(0.0, 100.0, 10.0) },
    { 1448, "PitchRollGauge", pitchRoll() },
    { 1046, "TrueWindGauge", wind(1.07, false) },
    { 1041, "WaterWindGauge", wind(1.07, false) },
    { 1042, "WaterSpeedGauge", measuring(0.0, 100.0, 10.0) },
    { 1054, "WindChillGauge", measuring(-65.0, 10.0, 5.0) },
} };

// `initial` is where the knob stands before any preference is loaded: the position of the
// window's own starting value, so a first run shows what is in force.
KnobModel selector(std::initializer_list<const char *> texts, double initial = 0.0)
{
    // Texts get positions 0, 1, 2 and so on in list order, and the counter ends one past the last.
    // Four speed units give 0 to 3, and an initial 1 selects KTS. For an empty list the maximum is
    // held at 0 instead of -1.
    KnobModel k;
    k.value = initial;
    double value = 0.0;
    for (const char *text : texts)
        k.texts.push_back(KnobText { QString::fromUtf8(text), value++, kBlack });
    k.minimum = 0.0;
    k.maximum = std::max(0.0, value - 1.0);
    k.positionMode = 1;
    return k;
}

// Unlike selector(), each text brings its own position, so labels can be spaced unevenly. The
// initial value is taken as given and has to lie within the range.
KnobModel dial(double minimum, double maximum,
    std::initializer_list<std::pair<const char *, double>> texts, double initial)
{
    KnobModel k;
    for (const auto &[text, value] : texts)
        k.texts.push_back(KnobText { QString::fromUtf8(text), value, kBlack });
    k.minimum = minimum;
    k.maximum = maximum;
    k.value = initial;
    k.positionMode = 0;
    k.faceColour = 0xC0C0C0;
    return k;
}

const std::array<KnobDesign, 11> kKnobs = { {
    { 1014, "SpeedUnits", selector({ "MPH", "KTS", "KPH", "M/S" }, 1.0) },
    { 1015, "Theme", selector({ "1", "2", "3" }, 1.0) },
    { 1016, "TempUnits", selector({ "\u00B0F", "\u00B0C" }, 0.0) },
    { 1017, "CenterOrient", selector({ "NORTH", "COG", "BOW" }, 1.0) },
    // The handler reads position 0 as true and 1 as magnetic.
    { 1018, "Compass", selector({ "TRUE", "MAG" }, 1.0) },
    { 1021, "BarometerUnits", selector({ "inHg", "mBar", "hPa" }) },
    { 1022, "WindChillRef", selector({ "APP", "TRUE" }) },
    { 1020, "TimeZone",
        dial(-13.0, 13.0, { { "-13", -13.0 }, { "0", 0.0 }, { "+13", 13.0 } }, -4.0) },
    { 1019, "StripTime",
        dial(3.0, 75.0, { { "3", 3.0 }, { "24", 24.0 }, { "48", 48.0 }, { "75", 75.0 } }, 24.0) },
    { 1026, "HeatLamp", selector({ "AUTO", "OFF" }, 1.0) },
    { 1023, "DistanceUnits", selector({ "FEET", "METERS" }) },
} };

ButtonModel button(const char *caption, double size = 12.0)
{
    ButtonModel b;
    b.caption = QString::fromUtf8(caption);
    b.font.size = size;
    return b;
}

const std::array<ButtonDesign, 7> kButtons = { {
    { 1058, "Setup", button("SETUP") },
    { 1056, "Minimise", button("_") },
    { 1055, "Exit", button("X") },
    { 1049, "PreviousLayout", button("\u25C0", 22.0) },
    { 1036, "NextLayout", button("\u25B6", 22.0) },
    { 1057, "Second", button("") },
    { 1030, "ExitLarge", button("EXIT", 18.0) },
} };

// Searches in table order, so the first entry wins if an id occurs twice. The pointer refers to
// the static table and stays valid while the program runs; an unknown id gives null.
template <typename Design, std::size_t N>
const Design *findIn(const std::array<Design, N> &table, int id)
{
    const auto it
        = std::find_if(table.begin(), table.end(), [id](const Design &d) { return d.id == id; });
    return it == table.end() ? nullptr : &*it;
}

} // namespace

const GaugeDesign *findGauge(int controlId)
{
    return findIn(kGauges, controlId);
}
const KnobDesign *findKnob(int controlId)
{
    return findIn(kKnobs, controlId);
}
const ButtonDesign *findButton(int controlId)
{
    return findIn(kButtons, controlId);
}

// Returns a copy, so the caller can change it without touching the table.
GaugeModel gaugeDesign(int controlId)
{
    const GaugeDesign *d = findGauge(controlId);
    return d ? d->model : GaugeModel {};
}

KnobModel knobDesign(int controlId)
{
    const KnobDesign *d = findKnob(controlId);
    return d ? d->model : KnobModel {};
}

ButtonModel buttonDesign(int controlId)
{
    const ButtonDesign *d = findButton(controlId);
    return d ? d->model : ButtonModel {};
}

StripModel stripDesign(int)
{
    // Every strip chart starts alike; the program sets ranges, span and colours.
    StripModel m;
    m.frameWidth = StripFrameWidth;
    return m;
}

LedModel ledDesign(int)
{
    return LedModel {};
}

std::span<const GaugeDesign> gauges()
{
    // A view of the static table, nothing is copied.
    return kGauges;
}
std::span<const KnobDesign> knobs()
{
    return kKnobs;
}
std::span<const ButtonDesign> buttons()
{
    return kButtons;
}

} // namespace controldesigns
