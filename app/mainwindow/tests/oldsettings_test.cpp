// The moving of older releases' machine-wide settings into the user's hive: the conversions of
// names and codes, the older sentence forms, the keys deleted once everything below them moved,
// and the keys that stay when something did not.
#include "startuptestsupport.h"

#include "hivehelpers.h"
#include "registrytestsupport.h"
#include "stationif/wxregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The test programs are built from unity sources: this file's helpers keep to their own
// namespace, apart from those of the files compiled with it.
namespace oldsettings_test {

using namespace startuptest;
using namespace hivehelpers;
using platform::RegistryValue;

namespace {

// Puts settings into a temporary machine hive, runs one of the dialog's move methods, and compares
// what arrives in the user hive and which machine keys are left. The narrow tests call the mover
// for one part, such as one connection, its sentences, its alarms or the sensor names, and expect
// 0 on success. Later tests run MovePreferences over a whole tree, or reach the move through
// LoadPreferences. A machine key may go only when nothing that still has to be moved is left in or
// below it, so the checks for missing keys matter as much as those for copied values.
const std::string kMaker = "SOFTWARE\\TOLVEK";
const std::string kProgram = kMaker + "\\Nimbrel";
const std::string kConnections = kProgram + "\\Connections";

// The path is relative to a hive, so the same string finds the old key under Machine and the new
// one under User.
std::string connection(int n)
{
    return kConnections + "\\Connect" + std::to_string(n);
}

class OldSettings : public testing::Test
{
protected:
    // Comes first so that the temporary hives are in place before the dialog is built and outlast
    // it.
    testsupport::TempHives hives;
    Log log;
    StartupDlg dlg { log };
};

struct InstanceCase
{
    const char *name;
    const char *oldName;
    RegistryValue stored;
    // A key below the connection's, or no characters when the value stays in the connection key
    // itself. It must not be null, because the test reads its first character.
    const char *newSubKey;
    const char *newName;
    RegistryValue expected;
};

// GoogleTest finds this by the argument's namespace and prints the case by name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const InstanceCase &c, std::ostream *os)
{
    *os << c.name;
}

class InstanceValue : public OldSettings, public testing::WithParamInterface<InstanceCase>
{
};

// The case's value is the only thing in the machine hive, so once it has moved the connection key
// is empty and must be gone. A value that was copied but not deleted would leave the key behind.
TEST_P(InstanceValue, ConvertedAndMoved)
{
    const auto &c = GetParam();
    store(Machine, connection(1), c.oldName, c.stored);
    EXPECT_EQ(dlg.MoveInstancePreferences(1), 0);
    const std::string key = *c.newSubKey ? connection(1) + "\\" + c.newSubKey : connection(1);
    EXPECT_EQ(stored(User, key, c.newName), c.expected);
    EXPECT_FALSE(keyExists(Machine, connection(1)));
}

// Keeps the bit pattern, so negative numbers can be written plainly in the table: -13 is stored as
// 4294967283.
RegistryValue number(int32_t v)
{
    return RegistryValue::number(uint32_t(v));
}

// Some rows only rename, as LogData to LogDataFlag, and some only convert, as speed codes 3, 18
// and 10 to 1, 3 and 0. Others do both: LogTime 32 becomes ChartTime 24, while 30 is kept. Values
// outside the accepted set are replaced, not refused: a layout of 7 becomes 1, the text x becomes
// 3, and an offset of -13 hours becomes -4. The port, baud rate and detect values also move down
// into the sentence subkey.
INSTANTIATE_TEST_SUITE_P(Conversions, InstanceValue,
    testing::Values(InstanceCase { "layoutText2", "Screen Layout", RegistryValue::text("2"), "",
                        "Screen Layout", number(2) },
        InstanceCase { "layoutTextX", "Screen Layout", RegistryValue::text("x"), "",
            "Screen Layout", number(3) },
        InstanceCase {
            "layoutNumber7", "Screen Layout", number(7), "", "Screen Layout", number(1) },
        InstanceCase { "logTime30", "LogTime", number(30), "", "ChartTime", number(30) },
        InstanceCase { "logTime32", "LogTime", number(32), "", "ChartTime", number(24) },
        InstanceCase { "logTime78", "LogTime", number(78), "", "ChartTime", number(24) },
        InstanceCase { "speed3", "SpeedUnits", number(3), "", "SpeedUnits", number(1) },
        InstanceCase { "speed18", "SpeedUnits", number(18), "", "SpeedUnits", number(3) },
        InstanceCase { "speed10", "SpeedUnits", number(10), "", "SpeedUnits", number(0) },
        InstanceCase {
            "barometer13", "BarometerUnits", number(13), "", "BarometerUnits", number(0) },
        InstanceCase {
            "barometer16", "BarometerUnits", number(16), "", "BarometerUnits", number(1) },
        InstanceCase { "compass11", "CompassUnits", number(11), "", "CompassUnits", number(0) },
        InstanceCase { "course9", "CourseUnits", number(9), "", "CourseSetting", number(1) },
        InstanceCase { "distance20", "DistanceUnits", number(20), "", "DistanceUnits", number(1) },
        InstanceCase { "theme6", "ThemeUnits", number(6), "", "Theme", number(1) },
        InstanceCase {
            "windChill15", "WindChillType", number(15), "", "WindChillSetting", number(0) },
        InstanceCase { "gmtMinus13", "GMTOffset", number(-13), "", "GMTOffset", number(-4) },
        InstanceCase { "gmt5", "GMTOffset", number(5), "", "GMTOffset", number(5) },
        InstanceCase { "gauges7", "NumberOfGauges", number(7), "", "NumberOfGauges", number(8) },
        InstanceCase { "equivTemp", "EquivTempGauge", number(1), "", "HeatIndexFlag", number(1) },
        InstanceCase { "logData", "LogData", number(1), "", "LogDataFlag", number(1) },
        InstanceCase { "logPath", "Log Path", RegistryValue::text("/var/log/wx"), "",
            "Data Log Path", RegistryValue::text("/var/log/wx") },
        InstanceCase { "rawPath", "Raw Path", RegistryValue::text("/var/raw"), "",
            "Raw Data Log Path", RegistryValue::text("/var/raw") },
        InstanceCase { "baud", "WxBaud", number(4800), "NMEA 0183", "WxBaud", number(4800) },
        InstanceCase { "port", "WxPort", number(3), "NMEA 0183", "WxPort", number(3) },
        InstanceCase { "detect5", "WxIFDetect", number(5), "NMEA 0183", "WxIFDetect", number(2) },
        InstanceCase { "bus3", "WxIFBus", number(3), "", "WxIFBus", number(0) }),
    [](const auto &info) { return std::string(info.param.name); });

// The old number packs two fields: the high byte is the on switch and the low byte the second
// field. 0x0114 gives 1 and 20, and the third field is filled in as ten times the second, so the
// text is 1,20,200; 0x000A gives 0,10,100. The result goes to the subkey under the name without
// its Setting ending.
TEST_F(OldSettings, OldestSentenceNumbersInTheConnectionKey)
{
    store(Machine, connection(1), "GGASetting", number(0x0114));
    store(Machine, connection(1), "ZDASetting", number(0x000A));
    EXPECT_EQ(dlg.MoveInstancePreferences(1), 0);
    EXPECT_EQ(stored(User, connection(1) + "\\NMEA 0183", "GGA"), RegistryValue::text("1,20,200"));
    EXPECT_EQ(stored(User, connection(1) + "\\NMEA 0183", "ZDA"), RegistryValue::text("0,10,100"));
    EXPECT_FALSE(keyExists(Machine, connection(1)));
}

// Mixes three forms in one key. The two-part text 1,20 gains the third field 200, and the number
// 0x0105 unpacks to 1,5,50. The RMC text already has three parts and must pass unchanged: its 55
// is not recalculated to 100. The version is written as 1 although 2 was stored.
TEST_F(OldSettings, OlderSentenceKey)
{
    const std::string key = connection(1) + "\\NMEA 0183";
    store(Machine, key, "Version", number(2));
    store(Machine, key, "GGASetting", RegistryValue::text("1,20"));
    store(Machine, key, "RMC", RegistryValue::text("0,10,55"));
    store(Machine, key, "HDGSetting", number(0x0105));
    EXPECT_EQ(dlg.Move0183Preferences(1), 0);
    EXPECT_EQ(stored(User, key, "GGA"), RegistryValue::text("1,20,200"));
    EXPECT_EQ(stored(User, key, "RMC"), RegistryValue::text("0,10,55"));
    EXPECT_EQ(stored(User, key, "HDG"), RegistryValue::text("1,5,50"));
    EXPECT_EQ(stored(User, key, "Version"), number(1));
    EXPECT_FALSE(keyExists(Machine, key));
}

// A key with no values counts as moved. It is deleted from the machine hive, and no empty copy is
// made for the user.
TEST_F(OldSettings, EmptySentenceKeyIsDeleted)
{
    createKey(Machine, connection(1) + "\\NMEA 0183");
    EXPECT_EQ(dlg.Move0183Preferences(1), 0);
    EXPECT_FALSE(keyExists(Machine, connection(1) + "\\NMEA 0183"));
    EXPECT_FALSE(keyExists(User, connection(1) + "\\NMEA 0183"));
}

// Values sit two levels down, under Low and High, so those subkeys must be emptied and deleted
// before the alarm key above them can go. Alarm values keep their type and number: unit 2 stays 2,
// where the connection's own unit codes are converted.
TEST_F(OldSettings, Alarms)
{
    store(Machine, connection(1) + "\\DepthAlarm\\Low", "Value", RegistryValue::text("10.5"));
    store(Machine, connection(1) + "\\DepthAlarm\\Low", "Enabled", number(1));
    store(Machine, connection(1) + "\\WindTrueSpeedAlarm\\High", "Unit", number(2));
    EXPECT_EQ(dlg.MoveAlarmPreferences(1), 0);
    EXPECT_EQ(
        stored(User, connection(1) + "\\DepthAlarm\\Low", "Value"), RegistryValue::text("10.5"));
    EXPECT_EQ(stored(User, connection(1) + "\\DepthAlarm\\Low", "Enabled"), number(1));
    EXPECT_EQ(stored(User, connection(1) + "\\WindTrueSpeedAlarm\\High", "Unit"), number(2));
    EXPECT_FALSE(keyExists(Machine, connection(1) + "\\DepthAlarm"));
    EXPECT_FALSE(keyExists(Machine, connection(1) + "\\WindTrueSpeedAlarm"));
}

// The two identity parts change name from IdPart to BusNamePart. Both have the top bit set, so a
// conversion that lost the sign bit or clamped large numbers would show. The shared parent key
// disappears only after both the device and the sensor below it have moved.
TEST_F(OldSettings, GatewayDeviceAndSensorsKeepTheWholeName)
{
    const std::string device = connection(1) + "\\NMEA 2000\\Device";
    const std::string weather = connection(1) + "\\NMEA 2000\\WeatherSensor";
    store(Machine, device, "Location", RegistryValue::text("usb-1.2"));
    store(Machine, device, "SerialNum", RegistryValue::text("G100"));
    store(Machine, weather, "BusAddress", number(12));
    store(Machine, weather, "IdPart1", number(int32_t(0x92345678)));
    store(Machine, weather, "IdPart2", number(int32_t(0xC0A85504)));
    store(Machine, weather, "Model", RegistryValue::text("NWS-4"));
    EXPECT_EQ(dlg.Move2000Preferences(1), 0);
    EXPECT_EQ(stored(User, device, "Location"), RegistryValue::text("usb-1.2"));
    EXPECT_EQ(stored(User, device, "SerialNum"), RegistryValue::text("G100"));
    EXPECT_EQ(stored(User, weather, "BusAddress"), number(12));
    EXPECT_EQ(stored(User, weather, "BusNamePart1"), number(int32_t(0x92345678)));
    EXPECT_EQ(stored(User, weather, "BusNamePart2"), number(int32_t(0xC0A85504)));
    EXPECT_EQ(stored(User, weather, "Model"), RegistryValue::text("NWS-4"));
    EXPECT_FALSE(keyExists(Machine, connection(1) + "\\NMEA 2000"));
}

// SN2 is not copied, yet the move still returns 0 and deletes the key: a name that is left out on
// purpose must not count as a failure.
TEST_F(OldSettings, SensorNames)
{
    const std::string key = kProgram + "\\Identifiers";
    store(Machine, key, "SN1", RegistryValue::text("Mast head"));
    store(Machine, key, "SN2", RegistryValue::text(""));
    EXPECT_EQ(dlg.MoveIDPreferences(), 0);
    EXPECT_EQ(stored(User, key, "SN1"), RegistryValue::text("Mast head"));
    EXPECT_FALSE(stored(User, key, "SN2"));
    EXPECT_FALSE(keyExists(Machine, key));
}

// One value of the wrong type makes the result -1 but does not stop the rest: SN1 still reaches
// the user hive. SN3 stays where it was, so the key that holds it must stay too.
TEST_F(OldSettings, ASensorNameStoredAsANumberKeepsTheKey)
{
    const std::string key = kProgram + "\\Identifiers";
    store(Machine, key, "SN1", RegistryValue::text("Mast head"));
    store(Machine, key, "SN3", number(5));
    EXPECT_EQ(dlg.MoveIDPreferences(), -1);
    EXPECT_EQ(stored(User, key, "SN1"), RegistryValue::text("Mast head"));
    EXPECT_EQ(stored(Machine, key, "SN3"), number(5));
}

// Covers each level that MovePreferences has to empty: the program key, one connection with a unit
// code and a packed sentence number, and the sensor names. RunFirstTime is there as a value that
// is dropped, not moved.
void storeOldRelease()
{
    store(Machine, kProgram, "Debug", number(0));
    store(Machine, kProgram, "Simulator", number(1));
    store(Machine, kProgram, "QZ Path", RegistryValue::text("C:/QZ"));
    store(Machine, kProgram, "RunFirstTime", number(1));
    store(Machine, connection(1), "SpeedUnits", number(3));
    store(Machine, connection(1), "GGASetting", number(0x0114));
    store(Machine, kProgram + "\\Identifiers", "SN1", RegistryValue::text("Mast head"));
}

TEST_F(OldSettings, EverythingMovedLeavesNoMachineKeys)
{
    storeOldRelease();
    dlg.MovePreferences();
    EXPECT_EQ(stored(User, kProgram, "Debug"), number(0));
    EXPECT_EQ(stored(User, kProgram, "Simulator"), number(1));
    EXPECT_EQ(stored(User, kProgram, "QZ Path"), RegistryValue::text("C:/QZ"));
    EXPECT_FALSE(stored(User, kProgram, "RunFirstTime"));
    EXPECT_EQ(stored(User, connection(1), "SpeedUnits"), number(1));
    EXPECT_EQ(stored(User, kProgram + "\\Identifiers", "SN1"), RegistryValue::text("Mast head"));
    // The topmost key can go only if every key below it went first, so this one check covers the
    // whole tree.
    EXPECT_FALSE(keyExists(Machine, kMaker));
    // Asked of a newly made registry object, so the answer cannot come from state kept in the
    // dialog.
    EXPECT_TRUE(CWxRegistry().ConvertedToUser());
}

// The program's own key goes as usual, but its parent still has a child that this program does not
// own, and neither may be touched.
TEST_F(OldSettings, TheMakerKeyStaysWhileAnotherProductIsUnderIt)
{
    storeOldRelease();
    store(Machine, kMaker + "\\Other", "Setting", number(1));
    dlg.MovePreferences();
    EXPECT_FALSE(keyExists(Machine, kProgram));
    EXPECT_EQ(stored(Machine, kMaker + "\\Other", "Setting"), number(1));
}

// There is no first connection here, so a search that stopped at the first missing number would
// never reach the second and its 18 would not become 3.
TEST_F(OldSettings, AConnectionAfterAGapIsMovedNotLost)
{
    store(Machine, connection(2), "SpeedUnits", number(18));
    dlg.MovePreferences();
    EXPECT_EQ(stored(User, connection(2), "SpeedUnits"), number(3));
    EXPECT_FALSE(keyExists(Machine, kProgram));
}

TEST_F(OldSettings, NothingIsDeletedWhenTheUserHiveCannotBeWritten)
{
    storeOldRelease();
    // An ordinary file takes the place of a folder, so no hive can be created below it and each
    // write to the user hive fails.
    const auto blocker = hives.dir / "not-a-folder";
    testsupport::writeFile(blocker, "a file where the hive's folder should be\n");
    // Set after the old values are stored and just before the move, so only the move meets the
    // failure.
    setenv("NIMBREL_USER_HIVE", (blocker / "user.db").c_str(), 1);
    dlg.MovePreferences();
    // Put back before the checks, so that whatever follows uses the temporary user hive again.
    setenv("NIMBREL_USER_HIVE", hives.userHive().c_str(), 1);
    // The old values must still be there in their old form, with speed 3 and sentence number
    // 0x0114 unconverted: deleting depends on the copy having succeeded.
    EXPECT_EQ(stored(Machine, kProgram, "Debug"), number(0));
    EXPECT_EQ(stored(Machine, connection(1), "SpeedUnits"), number(3));
    EXPECT_EQ(stored(Machine, connection(1), "GGASetting"), number(0x0114));
    EXPECT_EQ(stored(Machine, kProgram + "\\Identifiers", "SN1"), RegistryValue::text("Mast head"));
    EXPECT_TRUE(keyExists(Machine, kConnections));
    // The obsolete value goes anyway: it was never to be moved.
    EXPECT_FALSE(stored(Machine, kProgram, "RunFirstTime"));
}

struct LoadCase
{
    const char *name;
    int connection;
    // True when loading is expected to empty the machine hive, which also decides the speed code
    // read back.
    bool moved;
};

void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class MoveOnLoad : public OldSettings, public testing::WithParamInterface<LoadCase>
{
};

// Loading as connection 1 runs the move first, so the stored 3 is read back as 1 and the program
// key is gone. Connection 2 leaves the machine hive alone.
TEST_P(MoveOnLoad, OnlyTheFirstCopyMoves)
{
    const auto &c = GetParam();
    store(Machine, connection(c.connection), "SpeedUnits", number(3));
    // Must come before the load, since the connection number decides both which key is read and
    // whether the move runs.
    dlg.SetConnection(c.connection);
    ASSERT_TRUE(dlg.LoadPreferences());
    EXPECT_EQ(keyExists(Machine, kProgram), !c.moved);
    // Read back either way: converted from the user's hive after the move, else unconverted
    // through the fallback to the machine hive.
    EXPECT_EQ(dlg.m_speedUnits, c.moved ? 1 : 3);
}

INSTANTIATE_TEST_SUITE_P(Copies, MoveOnLoad,
    testing::Values(LoadCase { "first", 1, true }, LoadCase { "second", 2, false }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

} // namespace oldsettings_test
