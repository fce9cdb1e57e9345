// The main window's preferences on private hives: defaults, the rules of each value and its knob,
// the round trip through the exit, the writes of changed values only, and the forgetting of
// unused sensor names.
#include "startuptestsupport.h"

#include "app/comms/interfacedlg.h"
#include "hivehelpers.h"
#include "instruments/knob.h"
#include "platform/prompter.h"
#include "platform/registrydamageprompt.h"
#include "registrytestsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>

using namespace startuptest;
using namespace hivehelpers;
using platform::RegistryValue;

namespace {

const std::string kProgram = "SOFTWARE\\TOLVEK\\Nimbrel";
// Settings of one connection live in a numbered key below the program's. Most tests use connection
// 1 and check that a value lands in the right one of the two keys.
const std::string kConnect1 = kProgram + "\\Connections\\Connect1";

// rfind with position 0 can match only at the start, so this is a prefix test. Other log entries
// are left out, and the order of the knob writes is kept.
Log knobs(const Log &log)
{
    Log out;
    for (const auto &entry : log)
        if (entry.rfind("Knob ", 0) == 0)
            out.push_back(entry);
    return out;
}

// The order of the members matters: the hives and the log are built before the dialog, which holds
// a reference to the log, and are destroyed after it.
class Preferences : public testing::Test
{
protected:
    // Must be set before loading, because the default firmware folder is derived from it. It also
    // keeps the sensor data folders of these tests inside the temporary directory.
    void SetUp() override { dlg.m_startDirectory = hives.dir.string(); }

    testsupport::TempHives hives;
    Log log;
    StartupDlg dlg { log };
};

TEST_F(Preferences, WithNothingStoredTheConstructionValuesStand)
{
    // An empty registry is no failure: loading returns true and leaves every field as constructed.
    ASSERT_TRUE(dlg.LoadPreferences());
    EXPECT_TRUE(dlg.DebugOutputOn());
    EXPECT_FALSE(dlg.IsSimulating());
    EXPECT_EQ(dlg.SimulatorBits(), 0u);
    EXPECT_EQ(dlg.ScreenLayout(), 1);
    EXPECT_EQ(dlg.GaugeCount(), 8);
    EXPECT_FALSE(dlg.m_groups.heatIndexMode);
    EXPECT_EQ(dlg.m_speedUnits, 0);
    EXPECT_EQ(dlg.m_distanceUnits, 0);
    EXPECT_EQ(dlg.m_theme, 1);
    EXPECT_EQ(dlg.m_temperatureUnits, 1);
    EXPECT_EQ(dlg.m_courseSetting, 1);
    EXPECT_EQ(dlg.m_compassUnits, 1);
    EXPECT_EQ(dlg.m_pressureUnits, 0);
    EXPECT_EQ(dlg.m_windChillSetting, 0);
    EXPECT_EQ(dlg.m_heatLampSelection, 1);
    EXPECT_EQ(dlg.m_chartHours, 24);
    EXPECT_EQ(dlg.m_gmtOffset, -4); // the clock shows UTC - 4 hours
    EXPECT_EQ(std::string(dlg.GetQZPath()), hives.dir.string() + "/QZ");
    EXPECT_EQ(dlg.m_softwareMode, 1u);
    EXPECT_GT(dlg.m_enables0183.count, 0); // the program's sentence defaults
    // No stored value means no knob write either; the knobs keep the positions they were built
    // with.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(subKeyCount(User, ""), 0) << "loading writes nothing";
}

// One stored number and what loading must make of it, both in the dialog's field and on the knob.
// The two can differ, since some values are kept although the knob has no position for them.
struct LoadCase
{
    // Also the suffix of the generated test's name, so it must be unique and made of letters and
    // digits.
    const char *name;
    const char *valueName;
    // Signed, though the registry holds unsigned 32-bit numbers: -1 is stored as 0xFFFFFFFF and
    // must be read back as -1.
    int32_t stored;
    std::function<int(StartupDlg &)> field;
    int expected;
    // Each entry reads control, value, property. Property 40 is the position of a selector and
    // property 0 the value of a knob with a range, so "Knob 1019 48 0" sets the chart knob to 48.
    // An empty list demands that no knob is touched.
    Log knobWrites;
};

// googletest finds this overload by the argument's type and prints the case's name on a failure
// instead of the bytes of the structure.
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each case gets a fixture of its own, so its hives hold just the one value under test.
class LoadRule : public Preferences, public testing::WithParamInterface<LoadCase>
{
};

TEST_P(LoadRule, FieldAndKnob)
{
    const auto &c = GetParam();
    store(User, kConnect1, c.valueName, RegistryValue::number(uint32_t(c.stored)));
    ASSERT_TRUE(dlg.LoadPreferences());
    EXPECT_EQ(c.field(dlg), c.expected);
    // Compares the complete list, so a second write, or a write to another knob, fails as well as
    // a wrong position.
    EXPECT_EQ(knobs(log), c.knobWrites);
}

// This and the readers below give the table one uniform way to name the field it checks, whether
// the dialog offers a method or a plain member.
int layout(StartupDlg &d)
{
    return d.ScreenLayout();
}
int gauges(StartupDlg &d)
{
    return d.GaugeCount();
}
int speed(StartupDlg &d)
{
    return d.m_speedUnits;
}
int theme(StartupDlg &d)
{
    return d.m_theme;
}
int temperature(StartupDlg &d)
{
    return d.m_temperatureUnits;
}
int compass(StartupDlg &d)
{
    return d.m_compassUnits;
}
int course(StartupDlg &d)
{
    return d.m_courseSetting;
}
int barometer(StartupDlg &d)
{
    return d.m_pressureUnits;
}
int chart(StartupDlg &d)
{
    return d.m_chartHours;
}
int gmt(StartupDlg &d)
{
    return d.m_gmtOffset;
}
int distance(StartupDlg &d)
{
    return d.m_distanceUnits;
}
int windChill(StartupDlg &d)
{
    return d.m_windChillSetting;
}
int heatLamp(StartupDlg &d)
{
    return d.m_heatLampSelection;
}

// Three outcomes occur. A value may be corrected in the field: 12 gauges become 10, barometer unit
// 9 becomes 2. It may be kept while the knob shows a substitute: theme 5 stays 5 with the knob at
// 2. Or it may be refused, leaving the default and the knob alone: chart time 0 stays 24. Knob
// positions need not equal the stored codes: speed code 1 is position 0 and code 0 is position 1,
// and the two temperature codes are swapped likewise.
INSTANTIATE_TEST_SUITE_P(Values, LoadRule,
    testing::Values(LoadCase { "layout2", "Screen Layout", 2, layout, 2, {} },
        LoadCase { "layout4", "Screen Layout", 4, layout, 1, {} },
        LoadCase { "layout0", "Screen Layout", 0, layout, 1, {} },
        LoadCase { "gauges0", "NumberOfGauges", 0, gauges, 6, {} },
        LoadCase { "gauges7", "NumberOfGauges", 7, gauges, 8, {} },
        LoadCase { "gauges9", "NumberOfGauges", 9, gauges, 8, {} },
        LoadCase { "gauges12", "NumberOfGauges", 12, gauges, 10, {} },
        LoadCase { "speedMph", "SpeedUnits", 1, speed, 1, { "Knob 1014 0 40" } },
        LoadCase { "speedKnots", "SpeedUnits", 0, speed, 0, { "Knob 1014 1 40" } },
        LoadCase { "speedMps", "SpeedUnits", 3, speed, 3, { "Knob 1014 3 40" } },
        // A speed code outside the four units is kept and leaves the knob (at knots).
        LoadCase { "speedUnknown", "SpeedUnits", 7, speed, 7, {} },
        LoadCase { "speedNegative", "SpeedUnits", -1, speed, -1, {} },
        LoadCase { "theme0", "Theme", 0, theme, 0, { "Knob 1015 0 40" } },
        // Theme 5 shows the third skin theme, -3 the first; the knob stands at 2 for both.
        LoadCase { "theme5", "Theme", 5, theme, 5, { "Knob 1015 2 40" } },
        LoadCase { "themeNegative", "Theme", -3, theme, -3, { "Knob 1015 2 40" } },
        LoadCase { "celsius", "TempUnits", 0, temperature, 0, { "Knob 1016 1 40" } },
        LoadCase { "fahrenheit", "TempUnits", 1, temperature, 1, { "Knob 1016 0 40" } },
        // Anything but 1 is Celsius.
        LoadCase { "temperatureOther", "TempUnits", 2, temperature, 2, { "Knob 1016 1 40" } },
        LoadCase { "northUp", "CourseSetting", 0, course, 0, { "Knob 1017 0 40" } },
        LoadCase { "bowUp", "CourseSetting", 2, course, 2, { "Knob 1017 2 40" } },
        // Anything but north up and course up is bow up.
        LoadCase { "courseOther", "CourseSetting", 3, course, 3, { "Knob 1017 2 40" } },
        LoadCase { "courseNegative", "CourseSetting", -1, course, -1, { "Knob 1017 2 40" } },
        LoadCase { "compassTrue", "CompassUnits", 0, compass, 0, { "Knob 1018 0 40" } },
        // Anything but true is magnetic, on the knob and in every direction shown.
        LoadCase { "compassOther", "CompassUnits", 2, compass, 1, { "Knob 1018 1 40" } },
        LoadCase { "millibars", "BarometerUnits", 1, barometer, 1, { "Knob 1021 1 40" } },
        // Anything but inHg and mbar is hPa, on the knob and on the gauge.
        LoadCase { "barometerOther", "BarometerUnits", 9, barometer, 2, { "Knob 1021 2 40" } },
        LoadCase { "metres", "DistanceUnits", 1, distance, 1, { "Knob 1023 1 40" } },
        LoadCase { "distanceOther", "DistanceUnits", 5, distance, 5, { "Knob 1023 0 40" } },
        LoadCase { "trueWindChill", "WindChillSetting", 1, windChill, 1, { "Knob 1022 1 40" } },
        LoadCase { "windChillOther", "WindChillSetting", 3, windChill, 3, { "Knob 1022 1 40" } },
        LoadCase { "heatLampAuto", "HeatLampSelection", 0, heatLamp, 0, { "Knob 1026 0 40" } },
        LoadCase { "heatLampOther", "HeatLampSelection", 2, heatLamp, 2, { "Knob 1026 1 40" } },
        LoadCase { "chart48", "ChartTime", 48, chart, 48, { "Knob 1019 48 0" } },
        // Spans beyond the knob's 3 to 75 hours are kept; one without width is not.
        LoadCase { "chart1", "ChartTime", 1, chart, 1, { "Knob 1019 1 0" } },
        LoadCase { "chart100", "ChartTime", 100, chart, 100, { "Knob 1019 100 0" } },
        LoadCase { "chart0", "ChartTime", 0, chart, 24, {} },
        LoadCase { "chartNegative", "ChartTime", -6, chart, 24, {} },
        LoadCase { "gmtPlus5", "GMTOffset", 5, gmt, 5, { "Knob 1020 5 0" } },
        // Offsets beyond the knob's 13 hours are kept while they stay within a day.
        LoadCase { "gmtPlus14", "GMTOffset", 14, gmt, 14, { "Knob 1020 14 0" } },
        LoadCase { "gmtMinus23", "GMTOffset", -23, gmt, -23, { "Knob 1020 -23 0" } },
        LoadCase { "gmt24", "GMTOffset", 24, gmt, -4, {} },
        LoadCase { "gmt40", "GMTOffset", 40, gmt, -4, {} }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Preferences, HeatIndexFlagFallsBackToTheProgramKey)
{
    store(User, kProgram, "HeatIndexFlag", RegistryValue::number(1));
    ASSERT_TRUE(dlg.LoadPreferences());
    EXPECT_TRUE(dlg.m_groups.heatIndexMode);
    // The connection now has a value of its own, and it wins over the program's 1 although it is
    // 0: a stored zero is not the same as a missing value.
    store(User, kConnect1, "HeatIndexFlag", RegistryValue::number(0));
    ASSERT_TRUE(dlg.LoadPreferences());
    EXPECT_FALSE(dlg.m_groups.heatIndexMode);
}

TEST_F(Preferences, ProgramSwitches)
{
    store(User, kProgram, "Debug", RegistryValue::number(0));
    // Bits 0 to 3, 7 and 16 are set. SimulatorBits gives 0x8F, without bit 16.
    store(User, kProgram, "Simulator", RegistryValue::number(0x1008F));
    store(User, kProgram, "QZ Path", RegistryValue::text("/srv/firmware"));
    // 0x3E is binary 11 1110. Bits 4 and 5 are dropped on loading, which leaves 1110, or 0xE.
    store(User, kConnect1, "SoftwareMode", RegistryValue::number(0x3E));
    ASSERT_TRUE(dlg.LoadPreferences());
    EXPECT_FALSE(dlg.DebugOutputOn());
    EXPECT_TRUE(dlg.IsSimulating());
    EXPECT_EQ(dlg.SimulatorBits(), 0x8Fu);
    EXPECT_TRUE(dlg.m_groups.weather); // bit 1
    EXPECT_TRUE(dlg.m_groups.water); // bit 3
    EXPECT_EQ(std::string(dlg.GetQZPath()), "/srv/firmware");
    EXPECT_EQ(dlg.m_softwareMode, 0xEu);
}

TEST_F(Preferences, SimulatorChoicesCountOnlyWhileItRuns)
{
    // Bits 1, 2, 3 and 7 are set as in the test above, but bits 0 and 16 are clear. The simulator
    // is then off, and the remaining choices read as 0 instead of 0x8E.
    store(User, kProgram, "Simulator", RegistryValue::number(0x8E));
    ASSERT_TRUE(dlg.LoadPreferences());
    EXPECT_FALSE(dlg.IsSimulating());
    EXPECT_EQ(dlg.SimulatorBits(), 0u);
}

TEST_F(Preferences, RoundTripThroughTheExit)
{
    // Every value set here differs from the one the dialog is constructed with, for example 3
    // hours instead of -4. A setting that is not saved or not loaded would therefore come back as
    // its default and fail below. A new setting needs a value chosen the same way.
    dlg.m_screenLayout = 3;
    dlg.m_groups.heatIndexMode = true;
    dlg.m_pressureUnits = 2;
    dlg.m_chartHours = 12;
    dlg.m_compassUnits = 0;
    dlg.m_courseSetting = 2;
    dlg.m_distanceUnits = 1;
    dlg.m_gmtOffset = 3;
    dlg.m_heatLampSelection = 0;
    dlg.m_speedUnits = 2;
    dlg.m_temperatureUnits = 0;
    dlg.m_theme = 2;
    dlg.m_windChillSetting = 1;
    dlg.SetQZPath("/data/qz");
    ASSERT_TRUE(dlg.SavePreferences());

    // A second dialog with a log of its own: what it shows can have come only through the
    // registry, not from fields of the first.
    Log other;
    StartupDlg again(other);
    ASSERT_TRUE(again.LoadPreferences());
    EXPECT_EQ(again.ScreenLayout(), 3);
    EXPECT_TRUE(again.m_groups.heatIndexMode);
    EXPECT_EQ(again.m_pressureUnits, 2);
    EXPECT_EQ(again.m_chartHours, 12);
    EXPECT_EQ(again.m_compassUnits, 0);
    EXPECT_EQ(again.m_courseSetting, 2);
    EXPECT_EQ(again.m_distanceUnits, 1);
    EXPECT_EQ(again.m_gmtOffset, 3);
    EXPECT_EQ(again.m_heatLampSelection, 0);
    EXPECT_EQ(again.m_speedUnits, 2);
    EXPECT_EQ(again.m_temperatureUnits, 0);
    EXPECT_EQ(again.m_theme, 2);
    EXPECT_EQ(again.m_windChillSetting, 1);
    EXPECT_EQ(std::string(again.GetQZPath()), "/data/qz");
    // The display choices belong to the connection, the firmware folder to the program.
    EXPECT_EQ(stored(User, kConnect1, "Theme"), RegistryValue::number(2));
    EXPECT_EQ(stored(User, kProgram, "QZ Path"), RegistryValue::text("/data/qz"));
    // Switches the exit does not save.
    for (const char *name : { "Debug", "Simulator", "DataStoreIDType" })
        EXPECT_FALSE(stored(User, kProgram, name)) << name;
    EXPECT_FALSE(stored(User, kConnect1, "SoftwareMode"));
}

TEST_F(Preferences, TheExitSavesTheCommunicationsOfAStationThatIsStillThere)
{
    // The dialog owns the station, and the station reports its calls to the fixture's log. That is
    // how the test sees that saving the dialog's preferences passes on to the station's
    // communications settings.
    dlg.m_station = std::make_unique<ScriptedStation>(log);
    ASSERT_TRUE(dlg.SavePreferences());
    EXPECT_NE(std::find(log.begin(), log.end(), "SaveCommPreferences 1 -1"), log.end());
    dlg.m_station.reset();
}

// --- writing only what changed ---------------------------------------------------------------

TEST_F(Preferences, NumbersAreWrittenWhenMissingOrChanged)
{
    // The arguments are a subkey, the value's name, the value and the connection. Connection 1
    // leads to Connections\Connect1, while -1 leads to the program's own key, as the firmware
    // folder and the device port show.
    dlg.UpdatePreference("", "ChartTime", int32_t(12), 1);
    EXPECT_EQ(stored(User, kConnect1, "ChartTime"), RegistryValue::number(12));
    dlg.UpdatePreference("", "ChartTime", int32_t(48), 1);
    EXPECT_EQ(stored(User, kConnect1, "ChartTime"), RegistryValue::number(48));
    // An equal value found among the machine-wide settings is not copied to the user's.
    const std::string connect2 = kProgram + "\\Connections\\Connect2";
    // The comparison reads the machine-wide hive when the user has no value. An equal number
    // leaves the user's hive without even the key; a different one is written to the user's hive.
    store(Machine, connect2, "Theme", RegistryValue::number(2));
    dlg.UpdatePreference("", "Theme", int32_t(2), 2);
    EXPECT_FALSE(keyExists(User, connect2));
    dlg.UpdatePreference("", "Theme", int32_t(1), 2);
    EXPECT_EQ(stored(User, connect2, "Theme"), RegistryValue::number(1));
    dlg.UpdatePreference("", "", int32_t(2), 1);
    // Here the subkey is used together with connection -1, so the path is the program key followed
    // by NMEA 2000\Device. A 16-bit value is stored as the same kind of number as a 32-bit one.
    dlg.UpdatePreference("NMEA 2000\\Device", "Port", uint16_t(7), -1);
    EXPECT_EQ(stored(User, kProgram + "\\NMEA 2000\\Device", "Port"), RegistryValue::number(7));
}

TEST_F(Preferences, WhileSimulatingChangedNumbersStayButNewOnesAreWritten)
{
    dlg.m_simulating = true;
    store(User, kConnect1, "ChartTime", RegistryValue::number(12));
    // ChartTime exists with 12, so the 48 is a change and is held back.
    dlg.UpdatePreference("", "ChartTime", int32_t(48), 1);
    dlg.UpdatePreference("", "Flags", uint16_t(3), 1);
    // Flags was missing, so the 3 just above was written. By now it exists, and the 4 counts as a
    // change: the stored value stays 3.
    dlg.UpdatePreference("", "Flags", uint16_t(4), 1);
    dlg.UpdatePreference("", "GMTOffset", int32_t(2), 1);
    EXPECT_EQ(stored(User, kConnect1, "ChartTime"), RegistryValue::number(12));
    EXPECT_EQ(stored(User, kConnect1, "Flags"), RegistryValue::number(3));
    EXPECT_EQ(stored(User, kConnect1, "GMTOffset"), RegistryValue::number(2));
}

TEST_F(Preferences, TextsDifferingOnlyInLetterCaseAreNotWritten)
{
    store(User, kProgram, "QZ Path", RegistryValue::text("/Data/QZ"));
    // The comparison ignores letter case, so this equals the stored path and the old spelling
    // stays.
    dlg.UpdatePreference("", "QZ Path", "/data/qz", -1);
    EXPECT_EQ(stored(User, kProgram, "QZ Path"), RegistryValue::text("/Data/QZ"));
    dlg.m_simulating = true; // texts are written while simulating too
    dlg.UpdatePreference("", "QZ Path", "/data/firmware", -1);
    EXPECT_EQ(stored(User, kProgram, "QZ Path"), RegistryValue::text("/data/firmware"));
}

// --- sensor names ----------------------------------------------------------------------------

struct RemoveCase
{
    const char *name;
    // The name the user gave the sensor. Empty means it was left unnamed, one of the two
    // conditions for forgetting it.
    const char *userName;
    // Whether a folder named after the serial number lies in the start directory, standing for
    // data recorded from the sensor.
    bool dataFolder;
    bool removed;
};

void PrintTo(const RemoveCase &c, std::ostream *os)
{
    *os << c.name;
}

class RemoveSerial : public Preferences, public testing::WithParamInterface<RemoveCase>
{
};

TEST_P(RemoveSerial, OnlyAnUnnamedEntryWithoutData)
{
    const auto &c = GetParam();
    const std::string identifiers = kProgram + "\\Identifiers";
    // A second unnamed entry without data, which would qualify for removal too. It has to stay,
    // because only the serial number asked for may go.
    store(User, identifiers, "OTHER1", RegistryValue::text(""));
    store(User, identifiers, "SN42", RegistryValue::text(c.userName));
    if (c.dataFolder)
        std::filesystem::create_directories(hives.dir / "SN42");
    // Asked for in lower case while the entry and its folder are in upper case. The entry must be
    // found regardless of case, and so must the folder, or the case with data would lose its
    // entry.
    dlg.RemoveSerialNumber(std::string("sn42"));
    EXPECT_EQ(stored(User, identifiers, "SN42").has_value(), !c.removed);
    EXPECT_TRUE(stored(User, identifiers, "OTHER1"));
}

// The entry goes only when both conditions hold: no name and no data folder. Either one alone
// keeps it.
INSTANTIATE_TEST_SUITE_P(Entries, RemoveSerial,
    testing::Values(RemoveCase { "unnamedWithoutData", "", false, true },
        RemoveCase { "named", "Mast head", false, false },
        RemoveCase { "unnamedWithData", "", true, false }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Preferences, AfterSearchingTheMachineWideNamesWritesGoToTheUser)
{
    // The names exist only in the machine-wide hive, so the search for SN42 has to look there. The
    // write that follows must not be led to that hive by the earlier search.
    createKey(Machine, kProgram + "\\Identifiers");
    dlg.RemoveSerialNumber(std::string("SN42"));
    dlg.SetConnection(2);
    EXPECT_EQ(dlg.SetDataStore(), 1);
    EXPECT_EQ(stored(User, kProgram, "DataStoreIDType"), RegistryValue::number(1));
    EXPECT_FALSE(stored(Machine, kProgram, "DataStoreIDType"));
}

TEST_F(Preferences, RemoveSerialNumberWithoutIdentifiersDoesNothing)
{
    dlg.RemoveSerialNumber(std::string("SN42"));
    // Looking for the entry must not create the Identifiers key as a side effect.
    EXPECT_EQ(subKeyCount(User, ""), 0);
}

// --- the screen ------------------------------------------------------------------------------

TEST_F(Preferences, KnobsOfTheScreenShowTheLoadedChoices)
{
    // With recording off, the knob writes reach the real controls, whose properties are read back
    // below.
    dlg.recordKnobs = false;
    store(User, kConnect1, "Theme", RegistryValue::number(2));
    store(User, kConnect1, "SpeedUnits", RegistryValue::number(1));
    store(User, kConnect1, "ChartTime", RegistryValue::number(48));
    store(User, kConnect1, "GMTOffset", RegistryValue::number(uint32_t(-7)));
    ASSERT_TRUE(dlg.LoadPreferences());
    // A control that is not found gives -999, which matches none of the expected values, so the
    // test fails at that line instead of following a null pointer. The properties are those of the
    // load table: 40 for a selector's position, 0 for a value.
    const auto value = [&](const char *name, int property) {
        auto *knob = dlg.findChild<CKnob *>(QString::fromLatin1(name));
        return knob ? std::get<double>(knob->getProperty(property)) : -999.0;
    };
    EXPECT_EQ(value("Theme", 40), 2.0);
    // Speed code 1 is miles per hour, which sits at position 0 of the knob.
    EXPECT_EQ(value("SpeedUnits", 40), 0.0);
    EXPECT_EQ(value("StripTime", 0), 48.0);
    EXPECT_EQ(value("TimeZone", 0), -7.0);
}

TEST_F(Preferences, TheLoadedThemeColoursTheScreen)
{
    const auto knobText = [&] {
        auto *knob = dlg.findChild<CKnob *>(QStringLiteral("Theme"));
        return knob ? instruments::toInt(knob->getProperty(8)) : -1;
    };
    // Only whether the colour is white is compared: yes for theme 2, no for theme 0. One dialog
    // goes through both, so the second pass also shows that the colours follow a newly loaded
    // theme.
    for (const auto &[theme, white] : { std::pair { 0, false }, std::pair { 2, true } }) {
        store(User, kConnect1, "Theme", RegistryValue::number(uint32_t(theme)));
        ASSERT_TRUE(dlg.LoadPreferences());
        dlg.SetScreenColors();
        EXPECT_EQ(knobText() == 0xFFFFFF, white) << theme;
    }
}

TEST_F(Preferences, TheSetupButtonSavesAChangedFilterMode)
{
    platform::ScriptedPrompter prompter;
    // Queued before OnInitDialog, because the disclaimer asks its question while the dialog
    // starts.
    prompter.answer(platform::MessageAnswer::Ok); // the disclaimer
    // Replaces the real station by a scripted one, so that the start-up needs no serial port. The
    // factory has to be in place before OnInitDialog.
    dlg.SetStationLinkFactory([&] {
        auto link = std::make_unique<ScriptedStation>(log);
        link->bus = WxBus0183;
        link->port = 4;
        link->baud = 4800;
        link->ports = { 4 };
        link->restartResult = 0;
        return link;
    });
    dlg.OnInitDialog();
    ASSERT_NE(dlg.GetInterfaceDlg(), nullptr);
    EXPECT_EQ(dlg.m_softwareMode, 1u);
    // The setup dialog runs its own event loop inside OnClickFpbtnSetup. The timer is queued first
    // and fires within that loop, changes the mode and closes the dialog; without it the click
    // would not return.
    QTimer::singleShot(0, &dlg, [&] {
        dlg.GetInterfaceDlg()->SetSoftwareMode(false); // the legacy filter box checked
        dlg.SetupDlg().reject();
    });
    dlg.OnClickFpbtnSetup();
    EXPECT_EQ(dlg.m_softwareMode, 0u);
    // The changed mode is stored although the setup dialog was closed by reject: the choice made
    // in the interface page counts, not the way the dialog ends.
    EXPECT_EQ(stored(User, kConnect1, "SoftwareMode"), RegistryValue::number(0));
    dlg.Clean();
}

// --- a settings file that cannot be written ---------------------------------------------------

// While it lives, this process cannot write beyond the start of any file, as on a full disk: the
// settings file's changes fail (an error, not the signal that would end the process).
class WritesRefused
{
public:
    WritesRefused()
    {
        // Comes before the limit is lowered. By default this signal ends the process; when it is
        // ignored, a write beyond the limit fails with an error instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit none = m_old;
        // Only the soft limit drops to 0. The hard limit is left alone, so the process may raise
        // the soft one again without special rights.
        none.rlim_cur = 0;
        // A constructor cannot use ASSERT, so the result is kept and the test asks for it through
        // refusing().
        m_refusing = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~WritesRefused()
    {
        // Undone in reverse order: the limit is lifted before the signal gets its old handler
        // back, so no write in between can end the process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool refusing() const { return m_refusing; }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_refusing = false;
};

TEST_F(Preferences, ChoicesThatCannotBeSavedAtTheExitAreToldOnceBeforeTheEnd)
{
    platform::ScriptedPrompter prompter;
    // Stores theme 1 while writing still works. The 2 set below is then a real change, and the
    // refusal meets a file that already exists.
    dlg.UpdatePreference("", "Theme", int32_t(1), 1); // the file is there and open
    {
        // As the program holds it around its window's run.
        platform::RegistryDamagePrompt told;
        dlg.m_theme = 2;
        dlg.m_chartHours = 12;
        dlg.m_speedUnits = 2;
        {
            // The limit covers the whole process, not just the settings file, so this scope holds
            // nothing but the saving.
            WritesRefused refused;
            ASSERT_TRUE(refused.refusing());
            dlg.SavePreferences();
        }
        // Read once writing is possible again, to prove that the refused value did not reach the
        // user's settings.
        EXPECT_NE(stored(User, kConnect1, "Theme"), RegistryValue::number(2)) << "it was saved";
    }
    // Taken after the surrounding block has ended, so a message shown as late as the end of "told"
    // is counted as well.
    const auto boxes = prompter.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "three choices lost: one box says it before the end";
    EXPECT_EQ(boxes[0].icon, platform::MessageIcon::Warning);
    EXPECT_NE(boxes[0].text.find("The settings file " + hives.userHive() + " could not be written"),
        std::string::npos)
        << boxes[0].text;

    // A later change that goes out is saved as usual, and nothing more is told.
    dlg.UpdatePreference("", "Theme", int32_t(2), 1);
    // The earlier failure must not leave the settings refusing: with the limit lifted, the same
    // value 2 that was lost before is now stored.
    EXPECT_EQ(stored(User, kConnect1, "Theme"), RegistryValue::number(2));
    EXPECT_EQ(prompter.messageBoxes().size(), 1u);
}

} // namespace
