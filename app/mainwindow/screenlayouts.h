#pragma once

#include <QRect>

#include <array>
#include <optional>
#include <span>
#include <string>

// Where every control of the main window stands in each of the three screen layouts, as data:
// the gauges with their strip charts and skin codes, the two label statics and their label
// codes, the heater LED, the buttons and the knobs. The screen model applies a plan to its
// controls; the tests read the plans directly.
namespace screenlayouts {

// The fourteen gauge records, in the window's order.
enum class Dial {
    AirTemp,
    AppWind,
    Barometer,
    Center,
    Clock,
    Dewpoint,
    GPS,
    HeatIndex,
    Humidity,
    PitchRoll,
    TrueWind,
    WaterWind,
    WaterSpeed,
    WindChill,
};
inline constexpr int GaugeCount = 14;

enum class Knob {
    SpeedUnits,
    Theme,
    TempUnits,
    CenterOrient,
    Compass,
    BarometerUnits,
    WindChillRef,
    TimeZone,
    StripTime,
    HeatLamp,
    DistanceUnits,
};
inline constexpr int KnobCount = 11;
inline constexpr int ButtonCount = 7;
inline constexpr int LabelSlots = 13;

inline constexpr int LedId = 1255;
inline constexpr int HeaterStaticId = 1408;

struct GaugeInfo
{
    Dial gauge;
    const char *name; // as the diagnostics name it: "AirTempGauge"
    const char *stripName; // "AirTempStrip"; null without a strip chart
    int gaugeId;
    int stripId; // 0: none
    int dataItem;
};
struct KnobInfo
{
    Knob knob;
    const char *name;
    int id;
    const char *number; // of its back picture
    QRect rect; // in layout 1, the only layout that shows knobs
};
struct ButtonInfo
{
    int id;
    QRect rect; // empty: hidden
};

std::span<const GaugeInfo> gaugeInfos();
const GaugeInfo &info(Dial g);
std::span<const KnobInfo> knobInfos();
std::span<const ButtonInfo> buttonInfos();
// The label statics by slot: 1397, 1395, 1396, 1398 ... 1407.
std::span<const int> labelStaticIds();
inline constexpr int LargeExitButton = 1030;

// Which sensor groups are present and what stands where the wind chill stands.
struct Groups
{
    bool weather = false;
    bool water = false;
    bool heater = false;
    bool heatIndexMode = false;

    bool both() const { return weather && water; }
};

// How a layout decides a control's visibility: "flags" follows the record's view flags, so that a
// gauge switched to its strip chart stays switched.
enum class Visibility { Flags, Shown, Hidden };

struct GaugePlace
{
    Dial gauge;
    std::string skinCode;
    std::optional<QRect> gaugeRect; // none: not moved
    std::optional<QRect> stripRect;
    Visibility visibility = Visibility::Flags;
};

struct LabelPlace
{
    int slot = 0;
    QRect rect;
    std::string code; // empty: no label
};

struct Plan
{
    int layout = 1;
    std::vector<GaugePlace> gauges;
    std::array<LabelPlace, 2> labels;
    QRect ledRect;
    QRect heaterStaticRect;
};

// The plan of layout 1, 2 or 3 (any other number gives layout 3, as the window reads it).
Plan planLayout(int layout, const Groups &groups);
// Layouts as "Screen Layout" stores them: 1..3, anything else 1.
int layoutFromPreference(int value);

} // namespace screenlayouts
