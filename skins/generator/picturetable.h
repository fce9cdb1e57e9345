// Every picture file the program and its dialogs load, as data: name, size, kind, place on the
// screen and the text it carries. The generator draws from this table and the tests check the
// written files against it; nothing else decides which files exist.
//
// The pictures are drawn to be used so: a gauge frame covers its whole control and already shows
// a face inside its bezel; a gauge back is stretched into the dial, a circle of half the control's
// size divided by the gauge's frame offset (1.07, the compass 1.09). A strip back covers the whole
// chart with its plot area 5 pixels in; a knob back keeps its top 14 pixels for its title; the
// LED back has a dark socket in its middle. Control pictures are cut from the overlay under them,
// so their corners continue the window around the control.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skins {

inline constexpr int kThemeCount = 3;
inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;
// The black band of information boxes and animated indicators along the top edge.
inline constexpr int kHeaderHeight = 100;

enum class Kind {
    ThemeBackground, // full window, per theme
    Overlay, // full window, per theme and screen variant
    GaugeFrame,
    StripBack,
    LedBack,
    Label,
    KnobBack,
    GaugeBack, // the plain gauge face shared by all gauges, one per theme
    BarometerBack,
    CenterBack,
    PitchRollBack,
    Windsock, // animated GIFs of the top band
    WarningFlag,
    SatelliteConnected,
    SatelliteNotConnected,
    FreezingPoint,
    SensorTopView, // orientation dialogs
    SensorSideView,
    SensorBackView,
    DialogBackground,
    SetupGaugeFrame,
};

// The screen variant whose overlay a control picture sits on. Layout 2 with both the weather
// and the water group has its own column grid and its own picture names ("S2a").
enum class Screen { None, Layout1, Layout2, Layout2Both, Layout3 };

struct Picture
{
    // Relative to the program's folder, forward slashes; "{t}" stands for the theme number in
    // pictures that exist once per theme.
    std::string_view name;
    Kind kind;
    Screen screen;
    // Place of the control on the 1024 x 768 window (themed control pictures only) and the size of
    // the picture.
    int x, y, width, height;
    // Titles of a label, '|' between the screen columns it spans; the title of a knob back.
    std::string_view text = {};
    // Kind-specific number: overlay number 1..6, frame offset in hundredths for gauge frames,
    // wind band or flag number for indicators, inverse (1) for gauge backs.
    int param = 0;
    // Frames of an animated GIF; 1 for still pictures.
    int frames = 1;
};

// A fixed title that an overlay carries (titles that depend on which gauges are present are
// label pictures instead). overlays: bit n-1 set for overlay number n.
struct Title
{
    unsigned overlays;
    int x, y, width, height;
    std::string_view text;
};

// Gauge columns of a screen variant: left edges of the strip-chart tiles and their width.
struct Columns
{
    std::span<const int> left;
    int width = 0;
};

std::span<const Picture> pictures();
std::span<const Title> titles();
Columns columns(Screen screen);

bool isThemed(const Picture &picture);
bool isGif(const Picture &picture);

// The file name of a picture for theme 1..3 ("{t}" replaced; the theme is ignored otherwise).
std::string fileName(const Picture &picture, int theme);

// One written file: every themed picture once per theme, every other picture once.
struct PictureFile
{
    const Picture *picture = nullptr;
    int theme = 0; // 1..3, or 0 for pictures shared by all themes
    std::string name;
};
std::vector<PictureFile> pictureFiles();

// The titles of a label, one per screen column whose tile starts inside the label, left to right
// (empty entries for columns without a title).
std::vector<std::string_view> labelTitles(const Picture &label);

} // namespace skins
