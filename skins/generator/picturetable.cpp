/*
 * Holds the fixed list of pictures and the list of titles for the overlays, with the functions
 * that read them. pictureFiles() expands the first list into output files: a name with {t} gives
 * one file for each theme, any other name gives one file. The lists are constant arrays that live
 * as long as the program, so the spans and pointers handed out stay valid. Strips, gauges, labels,
 * titles and columns that share a place on the screen are separate entries, so their numbers have
 * to be changed together.
 */
#include "skins/generator/picturetable.h"

#include <array>

namespace skins {

namespace {

using K = Kind;
using S = Screen;

// Frame offsets (control extent over dial radius) of the gauges: the dial face inside a frame has
// the radius half the control's size divided by this.
constexpr int kDial = 107;
// Used for the compass frames in place of kDial. By the rule above, a larger value means a smaller
// dial in a control of the same size.
constexpr int kCompassDial = 109;

// Values go by position: name, kind, screen, x, y, width, height, text, a number whose meaning
// depends on the kind, and the frame count. Values at the end may be left out, but the text must
// be given as "" when a number follows: windsock5-10.gif ends in "", 2, 4 for band 2 in four
// frames. A strip is centred on its gauge: in layout 1 a strip 156 wide and a gauge 118 wide
// differ by 38, so the gauge at 231 has its strip at 212.
constexpr Picture kPictures[] = {
    // Theme backgrounds and the overlays of the six screen variants.
    { "Skins/T{t}/T{t}_1024x768.skn", K::ThemeBackground, S::None, 0, 0, 1024, 768, "", 0 },
    { "Skins/T{t}/T{t}_S1_005.skn", K::Overlay, S::Layout1, 0, 0, 1024, 768, "", 1 },
    { "Skins/T{t}/T{t}_S2_005.skn", K::Overlay, S::Layout2, 0, 0, 1024, 768, "", 2 },
    { "Skins/T{t}/T{t}_S2_008.skn", K::Overlay, S::Layout2Both, 0, 0, 1024, 768, "", 3 },
    { "Skins/T{t}/T{t}_S3_005.skn", K::Overlay, S::Layout3, 0, 0, 1024, 768, "", 4 },
    { "Skins/T{t}/T{t}_S3_006.skn", K::Overlay, S::Layout3, 0, 0, 1024, 768, "", 5 },
    { "Skins/T{t}/T{t}_S3_008.skn", K::Overlay, S::Layout3, 0, 0, 1024, 768, "", 6 },

    // Layout 1: gauges 118 x 118, strips 156 x 130.
    { "Skins/T{t}/T{t}_S1_G0101.skn", K::GaugeFrame, S::Layout1, 231, 156, 118, 118, "", kDial },
    { "Skins/T{t}/T{t}_S1_G0102.skn", K::GaugeFrame, S::Layout1, 391, 156, 118, 118, "", kDial },
    { "Skins/T{t}/T{t}_S1_G0103.skn", K::GaugeFrame, S::Layout1, 551, 156, 118, 118, "", kDial },
    { "Skins/T{t}/T{t}_S1_G0104.skn", K::GaugeFrame, S::Layout1, 711, 156, 118, 118, "", kDial },
    { "Skins/T{t}/T{t}_S1_G0201.skn", K::GaugeFrame, S::Layout1, 231, 314, 118, 118, "", kDial },
    { "Skins/T{t}/T{t}_S1_G0301.skn", K::GaugeFrame, S::Layout1, 370, 308, 264, 264, "",
        kCompassDial },
    { "Skins/T{t}/T{t}_S1_G0302.skn", K::GaugeFrame, S::Layout1, 649, 340, 186, 186, "", kDial },
    { "Skins/T{t}/T{t}_S1_G0401.skn", K::GaugeFrame, S::Layout1, 231, 480, 118, 118, "", kDial },
    { "Skins/T{t}/T{t}_S1_G0501.skn", K::GaugeFrame, S::Layout1, 231, 644, 118, 118, "", kDial },
    { "Skins/T{t}/T{t}_S1_G0502.skn", K::GaugeFrame, S::Layout1, 391, 644, 118, 118, "", kDial },
    { "Skins/T{t}/T{t}_S1_G0503.skn", K::GaugeFrame, S::Layout1, 551, 644, 118, 118, "", kDial },
    { "Skins/T{t}/T{t}_S1_G0504.skn", K::GaugeFrame, S::Layout1, 711, 644, 118, 118, "", kDial },
    { "Skins/T{t}/T{t}_S1_S0101.skn", K::StripBack, S::Layout1, 212, 150, 156, 130 },
    { "Skins/T{t}/T{t}_S1_S0102.skn", K::StripBack, S::Layout1, 372, 150, 156, 130 },
    { "Skins/T{t}/T{t}_S1_S0103.skn", K::StripBack, S::Layout1, 532, 150, 156, 130 },
    { "Skins/T{t}/T{t}_S1_S0201.skn", K::StripBack, S::Layout1, 212, 308, 156, 130 },
    { "Skins/T{t}/T{t}_S1_S0302.skn", K::StripBack, S::Layout1, 634, 338, 216, 190 },
    { "Skins/T{t}/T{t}_S1_S0401.skn", K::StripBack, S::Layout1, 212, 474, 156, 130 },
    { "Skins/T{t}/T{t}_S1_S0501.skn", K::StripBack, S::Layout1, 212, 638, 156, 130 },
    { "Skins/T{t}/T{t}_S1_S0502.skn", K::StripBack, S::Layout1, 372, 638, 156, 130 },
    { "Skins/T{t}/T{t}_S1_S0503.skn", K::StripBack, S::Layout1, 532, 638, 156, 130 },
    { "Skins/T{t}/T{t}_S1_S0504.skn", K::StripBack, S::Layout1, 692, 638, 156, 130 },
    { "Skins/T{t}/T{t}_S1_LD01.skn", K::LedBack, S::Layout1, 991, 100, 30, 30 },
    { "Skins/T{t}/T{t}_S1_L020101.skn", K::Label, S::Layout1, 212, 288, 156, 20, "HEAT INDEX" },
    { "Skins/T{t}/T{t}_S1_L020102.skn", K::Label, S::Layout1, 212, 288, 156, 20, "WIND CHILL" },
    { "Skins/T{t}/T{t}_S1_L050001.skn", K::Label, S::Layout1, 212, 600, 636, 38,
        "DEW POINT|||HUMIDITY" },
    { "Skins/T{t}/T{t}_S1_L050002.skn", K::Label, S::Layout1, 212, 600, 636, 38,
        "WATER SPEED|||WIND REL. WATER" },
    { "Skins/T{t}/T{t}_S1_L050003.skn", K::Label, S::Layout1, 212, 600, 636, 38,
        "DEW POINT|WATER SPEED|WIND REL. WATER|HUMIDITY" },
    // Knob backs exist for layout 1 only, where the knobs are shown.
    { "Skins/T{t}/T{t}_S1_K01.skn", K::KnobBack, S::Layout1, 20, 116, 152, 60, "SPEED UNITS" },
    { "Skins/T{t}/T{t}_S1_K02.skn", K::KnobBack, S::Layout1, 20, 182, 152, 60, "THEME" },
    { "Skins/T{t}/T{t}_S1_K03.skn", K::KnobBack, S::Layout1, 20, 248, 152, 60, "TEMP UNITS" },
    { "Skins/T{t}/T{t}_S1_K04.skn", K::KnobBack, S::Layout1, 20, 312, 152, 60, "ORIENTATION" },
    { "Skins/T{t}/T{t}_S1_K05.skn", K::KnobBack, S::Layout1, 20, 374, 152, 60, "COMPASS" },
    { "Skins/T{t}/T{t}_S1_K06.skn", K::KnobBack, S::Layout1, 20, 436, 152, 60, "PRESSURE UNITS" },
    { "Skins/T{t}/T{t}_S1_K07.skn", K::KnobBack, S::Layout1, 20, 500, 152, 60, "WIND CHILL" },
    { "Skins/T{t}/T{t}_S1_K08.skn", K::KnobBack, S::Layout1, 20, 564, 152, 96, "TIME ZONE" },
    { "Skins/T{t}/T{t}_S1_K09.skn", K::KnobBack, S::Layout1, 20, 668, 152, 96, "CHART HOURS" },
    { "Skins/T{t}/T{t}_S1_K10.skn", K::KnobBack, S::Layout1, 848, 158, 152, 60, "HEATER" },
    { "Skins/T{t}/T{t}_S1_K11.skn", K::KnobBack, S::Layout1, 848, 248, 152, 60, "DEPTH UNITS" },

    // Layout 2 without both groups: gauges 138 x 138 in the columns 103, 327, 558, 783, strips
    // 170 x 150 standing 16 left of and 6 above their gauge. A name used in two columns is drawn
    // at the first; the field behind the gauges is the same along a row.
    { "Skins/T{t}/T{t}_S2_G0101.skn", K::GaugeFrame, S::Layout2, 103, 150, 138, 138, "", kDial },
    { "Skins/T{t}/T{t}_S2_G0102.skn", K::GaugeFrame, S::Layout2, 327, 150, 138, 138, "", kDial },
    { "Skins/T{t}/T{t}_S2_G0103.skn", K::GaugeFrame, S::Layout2, 558, 150, 138, 138, "", kDial },
    { "Skins/T{t}/T{t}_S2_G0104.skn", K::GaugeFrame, S::Layout2, 783, 150, 138, 138, "", kDial },
    { "Skins/T{t}/T{t}_S2_G020101.skn", K::GaugeFrame, S::Layout2, 51, 320, 242, 242, "", kDial },
    { "Skins/T{t}/T{t}_S2_G020201.skn", K::GaugeFrame, S::Layout2, 365, 295, 294, 294, "",
        kCompassDial },
    { "Skins/T{t}/T{t}_S2_G020202.skn", K::GaugeFrame, S::Layout2, 365, 295, 294, 294, "",
        kCompassDial },
    { "Skins/T{t}/T{t}_S2_G020301.skn", K::GaugeFrame, S::Layout2, 731, 320, 242, 242, "", kDial },
    { "Skins/T{t}/T{t}_S2_G0301.skn", K::GaugeFrame, S::Layout2, 103, 624, 138, 138, "", kDial },
    { "Skins/T{t}/T{t}_S2_G0302.skn", K::GaugeFrame, S::Layout2, 327, 624, 138, 138, "", kDial },
    { "Skins/T{t}/T{t}_S2_G0303.skn", K::GaugeFrame, S::Layout2, 558, 624, 138, 138, "", kDial },
    { "Skins/T{t}/T{t}_S2_G0304.skn", K::GaugeFrame, S::Layout2, 783, 624, 138, 138, "", kDial },
    { "Skins/T{t}/T{t}_S2_S0101.skn", K::StripBack, S::Layout2, 87, 144, 170, 150 },
    { "Skins/T{t}/T{t}_S2_S0102.skn", K::StripBack, S::Layout2, 311, 144, 170, 150 },
    { "Skins/T{t}/T{t}_S2_S0103.skn", K::StripBack, S::Layout2, 542, 144, 170, 150 },
    { "Skins/T{t}/T{t}_S2_S0104.skn", K::StripBack, S::Layout2, 767, 144, 170, 150 },
    { "Skins/T{t}/T{t}_S2_S020301.skn", K::StripBack, S::Layout2, 712, 314, 280, 254 },
    { "Skins/T{t}/T{t}_S2_S0301.skn", K::StripBack, S::Layout2, 87, 618, 170, 150 },
    { "Skins/T{t}/T{t}_S2_S0302.skn", K::StripBack, S::Layout2, 311, 618, 170, 150 },
    { "Skins/T{t}/T{t}_S2_S0303.skn", K::StripBack, S::Layout2, 542, 618, 170, 150 },
    { "Skins/T{t}/T{t}_S2_LD01.skn", K::LedBack, S::Layout2, 991, 100, 30, 30 },
    { "Skins/T{t}/T{t}_S2_L010101.skn", K::Label, S::Layout2, 87, 104, 170, 40, "HEAT INDEX" },
    { "Skins/T{t}/T{t}_S2_L010102.skn", K::Label, S::Layout2, 87, 104, 170, 40, "WIND CHILL" },
    { "Skins/T{t}/T{t}_S2_L030002.skn", K::Label, S::Layout2, 87, 573, 850, 45,
        "GPS SATELLITES|DEW POINT|HUMIDITY|TIME" },
    { "Skins/T{t}/T{t}_S2_L030003.skn", K::Label, S::Layout2, 87, 573, 850, 45,
        "GPS SATELLITES|WATER SPEED|WIND REL. WATER|TIME" },

    // Layout 2 with both groups: five columns 35, 239, 443, 647, 851.
    { "Skins/T{t}/T{t}_S2a_G0101.skn", K::GaugeFrame, S::Layout2Both, 35, 150, 138, 138, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_G0102.skn", K::GaugeFrame, S::Layout2Both, 239, 150, 138, 138, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_G0103.skn", K::GaugeFrame, S::Layout2Both, 443, 150, 138, 138, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_G0104.skn", K::GaugeFrame, S::Layout2Both, 647, 150, 138, 138, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_G0105.skn", K::GaugeFrame, S::Layout2Both, 851, 150, 138, 138, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_G020101.skn", K::GaugeFrame, S::Layout2Both, 51, 320, 242, 242, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_G020201.skn", K::GaugeFrame, S::Layout2Both, 365, 295, 294, 294, "",
        kCompassDial },
    { "Skins/T{t}/T{t}_S2a_G020301.skn", K::GaugeFrame, S::Layout2Both, 731, 320, 242, 242, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_G0301.skn", K::GaugeFrame, S::Layout2Both, 35, 624, 138, 138, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_G0302.skn", K::GaugeFrame, S::Layout2Both, 239, 624, 138, 138, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_G0303.skn", K::GaugeFrame, S::Layout2Both, 647, 624, 138, 138, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_G0304.skn", K::GaugeFrame, S::Layout2Both, 443, 624, 138, 138, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_G0305.skn", K::GaugeFrame, S::Layout2Both, 851, 624, 138, 138, "",
        kDial },
    { "Skins/T{t}/T{t}_S2a_S0101.skn", K::StripBack, S::Layout2Both, 19, 144, 170, 150 },
    { "Skins/T{t}/T{t}_S2a_S0102.skn", K::StripBack, S::Layout2Both, 223, 144, 170, 150 },
    { "Skins/T{t}/T{t}_S2a_S0103.skn", K::StripBack, S::Layout2Both, 427, 144, 170, 150 },
    { "Skins/T{t}/T{t}_S2a_S0104.skn", K::StripBack, S::Layout2Both, 631, 144, 170, 150 },
    { "Skins/T{t}/T{t}_S2a_S0105.skn", K::StripBack, S::Layout2Both, 835, 144, 170, 150 },
    { "Skins/T{t}/T{t}_S2a_S020301.skn", K::StripBack, S::Layout2Both, 712, 314, 280, 254 },
    { "Skins/T{t}/T{t}_S2a_S0301.skn", K::StripBack, S::Layout2Both, 19, 618, 170, 150 },
    { "Skins/T{t}/T{t}_S2a_S0302.skn", K::StripBack, S::Layout2Both, 223, 618, 170, 150 },
    { "Skins/T{t}/T{t}_S2a_S0303.skn", K::StripBack, S::Layout2Both, 631, 618, 170, 150 },
    { "Skins/T{t}/T{t}_S2a_S0304.skn", K::StripBack, S::Layout2Both, 427, 618, 170, 150 },
    { "Skins/T{t}/T{t}_S2a_LD01.skn", K::LedBack, S::Layout2Both, 991, 100, 30, 30 },
    { "Skins/T{t}/T{t}_S2a_L010101.skn", K::Label, S::Layout2Both, 19, 104, 170, 40, "HEAT INDEX" },
    { "Skins/T{t}/T{t}_S2a_L010102.skn", K::Label, S::Layout2Both, 19, 104, 170, 40, "WIND CHILL" },

    // Layout 3: the compass alone, the other quantities as read-outs on the right.
    { "Skins/T{t}/T{t}_S3_G0101.skn", K::GaugeFrame, S::Layout3, 24, 112, 648, 648, "",
        kCompassDial },
    { "Skins/T{t}/T{t}_S3_LD01.skn", K::LedBack, S::Layout3, 991, 100, 30, 30 },
    { "Skins/T{t}/T{t}_S3_L020001.skn", K::Label, S::Layout3, 690, 237, 315, 40,
        "AIR TEMP|HEAT INDEX" },
    { "Skins/T{t}/T{t}_S3_L020002.skn", K::Label, S::Layout3, 690, 237, 315, 40,
        "AIR TEMP|WIND CHILL" },
    { "Skins/T{t}/T{t}_S3_L040001.skn", K::Label, S::Layout3, 690, 495, 315, 40,
        "HUMIDITY|DEW POINT" },
    { "Skins/T{t}/T{t}_S3_L040002.skn", K::Label, S::Layout3, 690, 495, 315, 40,
        "WATER SPEED|WIND REL. WATER" },

    // Gauge faces, per theme: light or dark against the theme's markings. The plain face serves
    // gauges of 118 and 138 pixels and is stretched to the dial.
    { "Skins/T{t}/T{t}_grad_gray_1.bmp", K::GaugeBack, S::None, 0, 0, 138, 138, "", 0 },
    { "Skins/T{t}/T{t}_grad_gray_1_inverse.bmp", K::GaugeBack, S::None, 0, 0, 138, 138, "", 1 },
    { "Skins/T{t}/T{t}_barometer_1.skn", K::BarometerBack, S::None, 0, 0, 186, 186, "", 0 },
    { "Skins/T{t}/T{t}_barometer_2.skn", K::BarometerBack, S::None, 0, 0, 242, 242, "", 0 },
    { "Skins/T{t}/T{t}_center_1.skn", K::CenterBack, S::None, 0, 0, 264, 264, "", 0 },
    { "Skins/T{t}/T{t}_center_2.skn", K::CenterBack, S::None, 0, 0, 294, 294, "", 0 },
    { "Skins/T{t}/T{t}_center_3_inverse.skn", K::CenterBack, S::None, 0, 0, 648, 648, "", 1 },
    { "Skins/T{t}/T{t}_pitchroll_2.skn", K::PitchRollBack, S::None, 0, 0, 242, 242, "", 0 },

    // Animated indicators of the top band: windsock by true wind band, then the warning flags.
    { "windsock-0-3.gif", K::Windsock, S::None, 0, 0, 94, 94, "", 0, 4 },
    { "windsock-3-5.gif", K::Windsock, S::None, 0, 0, 94, 94, "", 1, 4 },
    { "windsock5-10.gif", K::Windsock, S::None, 0, 0, 94, 94, "", 2, 4 },
    { "windsock10-15.gif", K::Windsock, S::None, 0, 0, 94, 94, "", 3, 4 },
    { "windsock15-20.gif", K::Windsock, S::None, 0, 0, 94, 94, "", 4, 4 },
    { "warningflag1.gif", K::WarningFlag, S::None, 0, 0, 94, 94, "", 1, 4 },
    { "warningflag2.gif", K::WarningFlag, S::None, 0, 0, 94, 94, "", 2, 4 },
    { "warningflag3.gif", K::WarningFlag, S::None, 0, 0, 94, 94, "", 3, 4 },
    { "warningflag4.gif", K::WarningFlag, S::None, 0, 0, 94, 94, "", 4, 4 },
    // The satellite's window is 94 x 64 and paints the picture from row 2 on, 90 wide.
    { "satellite-connected.gif", K::SatelliteConnected, S::None, 0, 0, 90, 66, "", 0, 4 },
    { "satellite-notconnected.gif", K::SatelliteNotConnected, S::None, 0, 0, 90, 66, "", 0, 2 },
    { "freezingpoint.gif", K::FreezingPoint, S::None, 0, 0, 94, 94, "", 0, 4 },

    // Orientation dialogs: sensor views with black as the transparent colour, their background,
    // and the frame of the levelling assistant's gauge.
    { "Stelvane_top.bmp", K::SensorTopView, S::None, 0, 0, 128, 128 },
    { "VT_side.bmp", K::SensorSideView, S::None, 0, 0, 96, 144 },
    { "VT_back.bmp", K::SensorBackView, S::None, 0, 0, 96, 144 },
    { "Background.bmp", K::DialogBackground, S::None, 0, 0, 320, 240 },
    { "PitchRoll_Setup.skn", K::SetupGaugeFrame, S::None, 0, 0, 240, 240 },
};

// One bit for each overlay, numbered like the last value of the Overlay rows above: overlay n has
// bit n - 1. This is the single overlay of layout 1.
constexpr unsigned kOverlay1 = 1u << 0;
// Layout 2 without both groups, four columns.
constexpr unsigned kOverlay2 = 1u << 1;
// Layout 2 with both groups, five columns. Despite the 3 in its name it has nothing to do with
// layout 3.
constexpr unsigned kOverlay3 = 1u << 2;
// Bits 3 to 5 are overlays 4, 5 and 6, the three variants of layout 3, which have four titles in
// common.
constexpr unsigned kLayout3 = (1u << 3) | (1u << 4) | (1u << 5);
// Also contained in kLayout3, so this overlay gets the common titles and four more of its own.
constexpr unsigned kOverlay6 = 1u << 5;

// Each row holds the mask of the overlays that carry the title, then x, y, width, height and the
// text. One row can serve two overlays, as PITCH & ROLL does, because that gauge stands at the
// same place in both variants of layout 2. Places whose title can change are left out here and
// filled by Label pictures: layout 2 has no title at 87, 104 because the HEAT INDEX and WIND CHILL
// labels go there. A new title must not overlap such a label.
constexpr Title kTitles[] = {
    { kOverlay1, 212, 124, 156, 24, "AIR TEMP" },
    { kOverlay1, 372, 124, 156, 24, "APPARENT WIND" },
    { kOverlay1, 532, 124, 156, 24, "TRUE WIND" },
    { kOverlay1, 692, 124, 156, 24, "TIME" },
    { kOverlay1, 370, 282, 264, 24, "COMPASS" },
    { kOverlay1, 634, 312, 216, 24, "BAROMETER" },
    { kOverlay1, 212, 446, 156, 26, "GPS SATELLITES" },

    { kOverlay2, 311, 104, 170, 40, "AIR TEMP" },
    { kOverlay2, 542, 104, 170, 40, "APPARENT WIND" },
    { kOverlay2, 767, 104, 170, 40, "TRUE WIND" },
    { kOverlay2, 87, 573, 170, 45, "GPS SATELLITES" },
    { kOverlay2, 767, 573, 170, 45, "TIME" },
    { kOverlay3, 223, 104, 170, 40, "AIR TEMP" },
    { kOverlay3, 427, 104, 170, 40, "APPARENT WIND" },
    { kOverlay3, 631, 104, 170, 40, "TRUE WIND" },
    { kOverlay3, 835, 104, 170, 40, "WIND REL. WATER" },
    { kOverlay3, 19, 573, 170, 45, "GPS SATELLITES" },
    { kOverlay3, 223, 573, 170, 45, "DEW POINT" },
    { kOverlay3, 427, 573, 170, 45, "HUMIDITY" },
    { kOverlay3, 631, 573, 170, 45, "WATER SPEED" },
    { kOverlay3, 835, 573, 170, 45, "TIME" },
    { kOverlay2 | kOverlay3, 51, 296, 242, 22, "PITCH & ROLL" },
    { kOverlay2 | kOverlay3, 712, 294, 280, 20, "BAROMETER" },

    { kLayout3, 694, 110, 138, 40, "APPARENT WIND" },
    { kLayout3, 859, 110, 138, 40, "TRUE WIND" },
    { kLayout3, 694, 366, 138, 40, "BAROMETER" },
    { kLayout3, 859, 366, 138, 40, "TIME" },
    { kOverlay6, 694, 495, 138, 40, "HUMIDITY" },
    { kOverlay6, 859, 495, 138, 40, "DEW POINT" },
    { kOverlay6, 694, 624, 138, 40, "WATER SPEED" },
    { kOverlay6, 859, 624, 138, 40, "WIND REL. WATER" },
};

// Left edges of the columns, the same x values as the strips and titles of layout 1. They are 160
// apart and 156 wide, which leaves 4 pixels between neighbours.
constexpr std::array kColumns1 { 212, 372, 532, 692 };
// The steps are 224, 231 and 225, so the positions are listed and cannot be calculated from a
// fixed distance.
constexpr std::array kColumns2 { 87, 311, 542, 767 };
// Evenly spaced by 204, which leaves 34 pixels between columns 170 wide.
constexpr std::array kColumns2Both { 19, 223, 427, 631, 835 };
// Two columns of read-outs to the right of the compass, whose frame ends at 24 + 648 = 672.
constexpr std::array kColumns3 { 694, 859 };

} // namespace

// The order of the rows is also the order of the files that pictureFiles() returns.
std::span<const Picture> pictures()
{
    return kPictures;
}

// Titles for all overlays together; the mask in each row tells which overlays it belongs to.
std::span<const Title> titles()
{
    return kTitles;
}

// Gives the left edges of a screen's columns, from left to right, and the one width they share.
// The wide labels span exactly these columns: in layout 1 the last one ends at 692 + 156 = 848, as
// does the label at 212 that is 636 wide. Moving a column therefore means changing the labels,
// strips and titles as well.
Columns columns(Screen screen)
{
    switch (screen) {
    case Screen::Layout1:
        return { kColumns1, 156 };
    case Screen::Layout2:
        return { kColumns2, 170 };
    case Screen::Layout2Both:
        return { kColumns2Both, 170 };
    case Screen::Layout3:
        return { kColumns3, 138 };
    // Named instead of using a default branch, so that a compiler with switch warnings on can
    // report a new Screen value that has no case.
    case Screen::None:
        break;
    }
    // Pictures that belong to no screen, such as gauge faces and indicators, have no columns to
    // offer.
    return {};
}

// The name alone decides: putting {t} into a row's name is enough to have it written for each
// theme.
bool isThemed(const Picture &picture)
{
    return picture.name.find("{t}") != std::string_view::npos;
}

// Looks at the ending of the name, in lower case, and not at the kind. In the table these are
// exactly the rows that give a frame count, so a new animation needs both.
bool isGif(const Picture &picture)
{
    return picture.name.ends_with(".gif");
}

// Puts the theme number in place of each {t}: with theme 2, Skins/T{t}/T{t}_S1_K01.skn becomes
// Skins/T2/T2_S1_K01.skn. A name without the placeholder comes back unchanged. The theme number is
// not checked against kThemeCount.
std::string fileName(const Picture &picture, int theme)
{
    // A copy to edit, as the name in the table is constant.
    std::string name(picture.name);
    const std::string number = std::to_string(theme);
    // The themed names hold the placeholder twice, once for the folder and once for the file, so
    // one replacement would not do. The search goes on from the place just replaced; digits cannot
    // form a new {t}, so the loop ends.
    for (auto at = name.find("{t}"); at != std::string::npos; at = name.find("{t}", at))
        name.replace(at, 3, number);
    return name;
}

// Lists the files in table order, with the themes of one picture next to each other in rising
// order. Each entry pairs the finished name with a pointer to its row, so size, kind and text are
// looked up there and not repeated.
std::vector<PictureFile> pictureFiles()
{
    std::vector<PictureFile> files;
    // Has to be a reference: the address of the row is stored below, and with a copy it would
    // point to a loop variable that is gone after each pass.
    for (const Picture &picture : kPictures) {
        if (isThemed(picture)) {
            // Themes count from 1, which leaves 0 free to mark files that belong to no theme.
            for (int theme = 1; theme <= kThemeCount; ++theme)
                files.push_back({ &picture, theme, fileName(picture, theme) });
        } else {
            // The name holds no placeholder and is taken as it stands.
            files.push_back({ &picture, 0, std::string(picture.name) });
        }
    }
    return files;
}

// Splits the text at each bar and keeps empty parts, because the place of a part matters: "DEW
// POINT|||HUMIDITY" gives DEW POINT, two empty parts and HUMIDITY, four parts for the four columns
// of layout 1. A text without a bar gives one part, and an empty text gives one empty part, so the
// result is never empty. The parts are views into the label's text and must not outlive it.
std::vector<std::string_view> labelTitles(const Picture &label)
{
    std::vector<std::string_view> parts;
    std::string_view rest = label.text;
    while (true) {
        const auto bar = rest.find('|');
        // Without a further bar this is npos, and substr() then takes all that is left, so the
        // last part needs no code of its own.
        parts.push_back(rest.substr(0, bar));
        // Tested after the part has been added, otherwise the last title would be lost.
        if (bar == std::string_view::npos)
            break;
        // Drops the part and its bar. A bar at the very end leaves an empty rest, which the next
        // pass adds as an empty part.
        rest.remove_prefix(bar + 1);
    }
    return parts;
}

} // namespace skins
