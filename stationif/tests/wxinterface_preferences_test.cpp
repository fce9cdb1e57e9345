/*
 * Checks how CWxInterface loads, saves and applies the communication and logging preferences it
 * keeps in the registry for each connection number. Tests write known values straight into
 * temporary hives and compare what the interface loads, or save through the interface and inspect
 * the hives. Key paths and the packed NAME are built by helpers here, apart from the code under
 * test. Writes are counted in captured debug output, and fake log switches record what reaches the
 * station libraries. InitRegistry has to come before loading or saving: the fixture calls it for
 * its own object, and further objects call it themselves unless its absence is being tested.
 */
#include "stationif/wxinterface.h"

#include "platform/debugoutput.h"
#include "platform/tests/childprocess.h"
#include "platform/tests/registrytestsupport.h"

#include "hivehelpers.h"
#include "testinterface.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>

using namespace hivehelpers;
using testsupport::ChildProcess;

namespace {

const std::string ProgramKey = "SOFTWARE\\TOLVEK\\Nimbrel";

// Numbers from 1 up have a key of their own, so 2 ends in Connections\Connect2. Numbers below 1
// all share the program key itself.
std::string connectionKey(int n)
{
    return n >= 1 ? ProgramKey + "\\Connections\\Connect" + std::to_string(n) : ProgramKey;
}

std::string keyOf(int n, const std::string &subKey)
{
    // An empty sub key means the connection key itself, without a trailing backslash.
    return subKey.empty() ? connectionKey(n) : connectionKey(n) + "\\" + subKey;
}

// The index is the role number passed to WxSensorId, WxModelId and SaveCommPreferences, so the
// order must not change. Index 7, for example, is the wind sensor that windAddress reads.
const std::array<std::string, 8> RoleKeys
    = { "NMEA 2000\\AttitudeSensor", "NMEA 2000\\CompassSensor", "NMEA 2000\\GPSSensor",
          "NMEA 2000\\WaterDepthSensor", "NMEA 2000\\WaterSpeedSensor",
          "NMEA 2000\\WaterTempSensor", "NMEA 2000\\WeatherSensor", "NMEA 2000\\WindSensor" };
const std::string DeviceKey = "NMEA 2000\\Device";

// The stored layout of a NAME, written out here independently of the code under test.
uint32_t namePart1(uint16_t manufacturer, uint32_t unique)
{
    // The manufacturer sits above the 21 bits of the unique number: 1211 and 0x1FFFFF give
    // 0x977FFFFF. Nothing is masked, so a larger unique number would run into the manufacturer.
    return (uint32_t(manufacturer) << 21) | unique;
}
// Packs three whole bytes, then four bits each for system and industry. The values 1, 2, 3, 4, 5
// give 0x54030201. A system above 15 would spill into the industry bits, as nothing is masked
// here.
uint32_t namePart2(
    uint8_t instance, uint8_t function, uint8_t cls, uint8_t system, uint8_t industry)
{
    return instance | (uint32_t(function) << 8) | (uint32_t(cls) << 16) | (uint32_t(system) << 24)
        | (uint32_t(industry) << 28);
}

// One role's stored values in unpacked form, shared by the code that stores them and the code that
// checks them.
struct RoleSensor
{
    uint8_t address;
    uint16_t manufacturer;
    uint32_t unique;
    uint8_t instance, function, cls, system, industry;
    std::string model, part, serial;
};

// Derives each value from the role number so that mixed-up roles or fields show. Role 3 has
// address 13, manufacturer 1208, function 133, class 82, system 12, industry 7 and serial SN333.
// The industry cycles through 4 to 7 so that it fits in three bits.
RoleSensor roleSensor(int r)
{
    return { uint8_t(10 + r), uint16_t(1211 - r), uint32_t(0x1F0000 + r), uint8_t(r),
        uint8_t(130 + r), uint8_t(85 - r), uint8_t(15 - r), uint8_t(4 + (r % 4)),
        "Model " + std::to_string(r), "Part-" + std::to_string(r), "SN" + std::to_string(r * 111) };
}

// Every communication preference, as stored for connection n.
void storeCommPreferences(int n, RegistryHive hive = User)
{
    store(hive, keyOf(n, ""), "WxIFBus", RegistryValue::number(2));
    store(hive, keyOf(n, "NMEA 0183"), "WxPort", RegistryValue::number(7));
    store(hive, keyOf(n, "NMEA 0183"), "WxBaud", RegistryValue::number(38400));
    store(hive, keyOf(n, "NMEA 0183"), "WxIFDetect", RegistryValue::number(1));
    store(hive, keyOf(n, DeviceKey), "Location", RegistryValue::text("USB 1-1.2"));
    store(hive, keyOf(n, DeviceKey), "Model", RegistryValue::text("Gateway NVG"));
    store(hive, keyOf(n, DeviceKey), "Part", RegistryValue::text("NVG-3"));
    store(hive, keyOf(n, DeviceKey), "SerialNum", RegistryValue::text("GW00042"));
    for (int r = 0; r < 8; ++r) {
        const RoleSensor s = roleSensor(r);
        const std::string key = keyOf(n, RoleKeys[size_t(r)]);
        store(hive, key, "BusAddress", RegistryValue::number(s.address));
        store(
            hive, key, "BusNamePart1", RegistryValue::number(namePart1(s.manufacturer, s.unique)));
        store(hive, key, "BusNamePart2",
            RegistryValue::number(namePart2(s.instance, s.function, s.cls, s.system, s.industry)));
        store(hive, key, "Model", RegistryValue::text(s.model));
        store(hive, key, "Part", RegistryValue::text(s.part));
        store(hive, key, "SerialNum", RegistryValue::text(s.serial));
    }
}

// Mirrors storeCommPreferences value for value, so a change to one needs the same change in the
// other.
void expectStoredCommPreferences(const CWxInterface &wx)
{
    EXPECT_EQ(wx.CommBus(), 2);
    EXPECT_EQ(wx.CommPort(), 7);
    EXPECT_EQ(wx.CommBaud(), 38400);
    EXPECT_EQ(wx.CommDetect(), 1);
    EXPECT_EQ(wx.CommDevLocation(), "USB 1-1.2");
    EXPECT_EQ(wx.CommDevModelId(), "Gateway NVG");
    EXPECT_EQ(wx.CommDevPartNum(), "NVG-3");
    EXPECT_EQ(wx.CommDevSerialNum(), "GW00042");
    for (uint32_t r = 0; r < 8; ++r) {
        // Adds the role's key to failure messages, since the checks below are the same for all
        // eight roles.
        SCOPED_TRACE(RoleKeys[r]);
        const RoleSensor s = roleSensor(int(r));
        T_ADDRESSCLAIM_DATA claim;
        EXPECT_TRUE(wx.WxSensorId(r, claim));
        EXPECT_EQ(claim.sourceAddress, s.address);
        EXPECT_EQ(claim.manufacturerCode, s.manufacturer);
        EXPECT_EQ(claim.uniqueNumber, s.unique);
        EXPECT_EQ(claim.deviceInstance, s.instance);
        EXPECT_EQ(claim.deviceFunction, s.function);
        EXPECT_EQ(claim.deviceClass, s.cls);
        EXPECT_EQ(claim.systemInstance, s.system);
        EXPECT_EQ(claim.industryGroup, s.industry);
        EXPECT_EQ(wx.WxModelId(r), s.model);
        EXPECT_EQ(wx.WxPartNum(r), s.part);
        EXPECT_EQ(wx.WxSerialNum(r), s.serial);
    }
}

void expectDefaults(const CWxInterface &wx)
{
    EXPECT_EQ(wx.CommBus(), 0);
    EXPECT_EQ(wx.CommPort(), 0);
    EXPECT_EQ(wx.CommBaud(), 0);
    EXPECT_EQ(wx.CommDetect(), 2);
    EXPECT_EQ(wx.CommDevLocation(), "");
    EXPECT_EQ(wx.CommDevModelId(), "");
    EXPECT_EQ(wx.CommDevPartNum(), "");
    EXPECT_EQ(wx.CommDevSerialNum(), "");
    for (uint32_t r = 0; r < 8; ++r) {
        T_ADDRESSCLAIM_DATA claim;
        // The call reports that there is no sensor but still fills in the claim, which is why its
        // fields can be checked afterwards. An absent address comes out as 254.
        EXPECT_FALSE(wx.WxSensorId(r, claim)) << r;
        EXPECT_EQ(claim.sourceAddress, 254) << r;
        EXPECT_EQ(claim.deviceInstance, 0) << r;
        EXPECT_EQ(claim.systemInstance, 0) << r;
        EXPECT_EQ(wx.WxModelId(r), "") << r;
        EXPECT_EQ(wx.WxPartNum(r), "") << r;
        EXPECT_EQ(wx.WxSerialNum(r), "") << r;
    }
}

// Every value below a key and its sub keys, by path relative to it.
std::map<std::string, RegistryValue> valuesBelow(RegistryHive hive, const std::string &path)
{
    // Entries are named by relative path, a colon and the value name: "NMEA 0183:WxPort", or
    // ":WxIFBus" for a value directly in the starting key. Keys without values leave no entry.
    std::map<std::string, RegistryValue> values;
    std::function<void(const std::string &)> walk = [&](const std::string &rel) {
        RegistryKey key;
        const std::string full = rel.empty() ? path : path + "\\" + rel;
        // A key that cannot be opened adds nothing, so a missing path yields an empty map rather
        // than an error.
        if (RegistryKey::open(hive, full, platform::RegistryAccess::Read, key)
            != RegistryStatus::Ok)
            return;
        std::string name;
        RegistryValue value;
        for (uint32_t i = 0; key.enumValue(i, name, &value) == RegistryStatus::Ok; ++i)
            values[rel + ":" + name] = value;
        std::vector<std::string> subKeys;
        for (uint32_t i = 0; key.enumSubKey(i, name) == RegistryStatus::Ok; ++i)
            subKeys.push_back(name);
        for (const auto &sub : subKeys)
            walk(rel.empty() ? sub : rel + "\\" + sub);
    };
    walk("");
    return values;
}

// Counts registry writes by the phrase the debug trace uses for them. It depends on that wording,
// and a stored text containing the phrase would be counted too.
int writesIn(const std::string &trace)
{
    int count = 0;
    // Moving one character past each hit keeps find from returning the same one again.
    for (size_t at = 0; (at = trace.find(" set to ", at)) != std::string::npos; ++at)
        ++count;
    return count;
}

class PreferencesTest : public ::testing::Test
{
protected:
    // On a new object the empty product name selects the Nimbrel key that ProgramKey spells out.
    void SetUp() override { ASSERT_TRUE(wx.InitRegistry("")); }

    // Declared before the interface, so the temporary hives are in place when it is constructed
    // and are still there when it is destroyed.
    testsupport::TempHives hives;
    platform::DebugOutputCapture capture;
    TestInterface wx;
};

// --- loading ---------------------------------------------------------------------------------

TEST_F(PreferencesTest, NothingStoredGivesTheDefaults)
{
    wx.LoadCommPreferences(1);
    wx.LoadLogPreferences(1);
    expectDefaults(wx);
    EXPECT_EQ(wx.GetLogSettings(WxLogRaw), WxLogSettings {});
    EXPECT_EQ(wx.GetLogSettings(WxLogData), WxLogSettings {});
    EXPECT_EQ(subKeyCount(User, ""), 0) << "loading writes nothing";
}

TEST_F(PreferencesTest, LoadingAnEmptyConnectionResetsWhatWasLoadedBefore)
{
    storeCommPreferences(1);
    wx.LoadCommPreferences(1);
    expectStoredCommPreferences(wx);
    // Nothing is stored for connection 5, so a field that loading skipped would still show its
    // value from connection 1.
    wx.LoadCommPreferences(5);
    expectDefaults(wx);
}

TEST_F(PreferencesTest, LoadingFallsBackToMachineWideSettings)
{
    // Only the machine hive is filled, so every value has to come from there.
    storeCommPreferences(1, Machine);
    wx.LoadCommPreferences(1);
    expectStoredCommPreferences(wx);
}

TEST_F(PreferencesTest, TheProgramKeyServesConnectionNumbersBelowOne)
{
    storeCommPreferences(-1);
    for (int n : { -1, 0 }) {
        // A new object for each number, so that values loaded for -1 cannot hide a failed load for
        // 0.
        TestInterface other;
        ASSERT_TRUE(other.InitRegistry(""));
        other.LoadCommPreferences(n);
        expectStoredCommPreferences(other);
    }
}

// One stored number and what the interface should make of it. The number is unsigned like the
// registry value, so negative cases are written as casts: uint32_t(-3) is stored as 4294967293.
struct RangeCase
{
    std::string subKey;
    std::string name;
    uint32_t stored;
    std::function<int(const CWxInterface &)> loaded;
    int expected;
};

void PrintTo(const RangeCase &c, std::ostream *os)
{
    *os << c.name << " " << int32_t(c.stored);
}

class PreferenceRangeTest : public PreferencesTest, public ::testing::WithParamInterface<RangeCase>
{
};

TEST_P(PreferenceRangeTest, ValuesOutOfRangeLoadAsTheDefault)
{
    const RangeCase &c = GetParam();
    // This is the only value stored, so the result depends on nothing else in the connection.
    store(User, keyOf(1, c.subKey), c.name, RegistryValue::number(c.stored));
    wx.LoadCommPreferences(1);
    EXPECT_EQ(c.loaded(wx), c.expected);
}

// These wrappers give the table one getter type, whichever preference a case reads.
int bus(const CWxInterface &wx)
{
    return wx.CommBus();
}
int port(const CWxInterface &wx)
{
    return wx.CommPort();
}
int baud(const CWxInterface &wx)
{
    return wx.CommBaud();
}
int detect(const CWxInterface &wx)
{
    return wx.CommDetect();
}
int windAddress(const CWxInterface &wx)
{
    T_ADDRESSCLAIM_DATA claim;
    // The result is ignored because the claim is filled in either way, with 254 when the stored
    // address is refused.
    wx.WxSensorId(7, claim);
    return claim.sourceAddress;
}

// Cases sit at the edges of the accepted ranges: port 256 loads but 257 becomes 0, address 251
// loads but 252 becomes 254. The last case stores 273, whose low byte is 17. It must load as 254,
// so the range check has to see the whole number before it is narrowed to a byte.
INSTANTIATE_TEST_SUITE_P(Settings, PreferenceRangeTest,
    ::testing::Values(RangeCase { "", "WxIFBus", 0, bus, 0 },
        RangeCase { "", "WxIFBus", 1, bus, 1 }, RangeCase { "", "WxIFBus", 2, bus, 2 },
        RangeCase { "", "WxIFBus", 3, bus, 0 }, RangeCase { "", "WxIFBus", uint32_t(-1), bus, 0 },
        RangeCase { "NMEA 0183", "WxPort", 1, port, 1 },
        RangeCase { "NMEA 0183", "WxPort", 256, port, 256 },
        RangeCase { "NMEA 0183", "WxPort", 257, port, 0 },
        RangeCase { "NMEA 0183", "WxPort", uint32_t(-3), port, 0 },
        RangeCase { "NMEA 0183", "WxBaud", 4800, baud, 4800 },
        RangeCase { "NMEA 0183", "WxBaud", 115200, baud, 115200 },
        RangeCase { "NMEA 0183", "WxBaud", 0, baud, 0 },
        RangeCase { "NMEA 0183", "WxBaud", 1234, baud, 0 },
        RangeCase { "NMEA 0183", "WxBaud", 230400, baud, 0 },
        RangeCase { "NMEA 0183", "WxIFDetect", 0, detect, 0 },
        RangeCase { "NMEA 0183", "WxIFDetect", 1, detect, 1 },
        RangeCase { "NMEA 0183", "WxIFDetect", 3, detect, 2 },
        RangeCase { "NMEA 0183", "WxIFDetect", uint32_t(-1), detect, 2 },
        RangeCase { "NMEA 2000\\WindSensor", "BusAddress", 0, windAddress, 0 },
        RangeCase { "NMEA 2000\\WindSensor", "BusAddress", 251, windAddress, 251 },
        RangeCase { "NMEA 2000\\WindSensor", "BusAddress", 252, windAddress, 254 },
        RangeCase { "NMEA 2000\\WindSensor", "BusAddress", 255, windAddress, 254 },
        RangeCase { "NMEA 2000\\WindSensor", "BusAddress", 256 + 17, windAddress, 254 }));

TEST_F(PreferencesTest, TextsAreCutToTheirRecords)
{
    // Texts of 45 and 300 characters both come back with 39, for the gateway as well as for a
    // role. Overlong text is shortened, not replaced by the default.
    store(User, keyOf(1, DeviceKey), "Location", RegistryValue::text(std::string(45, 'L')));
    store(User, keyOf(1, RoleKeys[2]), "SerialNum", RegistryValue::text(std::string(300, 'S')));
    wx.LoadCommPreferences(1);
    EXPECT_EQ(wx.CommDevLocation(), std::string(39, 'L'));
    EXPECT_EQ(wx.WxSerialNum(2), std::string(39, 'S'));
}

TEST_F(PreferencesTest, AMissingNamePartZeroesTheFieldsItCarries)
{
    store(User, keyOf(1, RoleKeys[0]), "BusAddress", RegistryValue::number(30));
    // Part 1 is left out, so the unique number and manufacturer must read as zero while the fields
    // of part 2 load normally.
    store(User, keyOf(1, RoleKeys[0]), "BusNamePart2",
        RegistryValue::number(namePart2(1, 2, 3, 4, 5)));
    wx.LoadCommPreferences(1);
    T_ADDRESSCLAIM_DATA claim;
    // A valid address is enough for the role to count as known, even with half of its NAME
    // missing.
    EXPECT_TRUE(wx.WxSensorId(0, claim));
    EXPECT_EQ(claim.sourceAddress, 30);
    EXPECT_EQ(claim.uniqueNumber, 0u);
    EXPECT_EQ(claim.manufacturerCode, 0);
    EXPECT_EQ(claim.deviceFunction, 2);
    EXPECT_EQ(claim.industryGroup, 5);
}

// --- saving ----------------------------------------------------------------------------------

TEST_F(PreferencesTest, EveryCommunicationPreferenceRoundTrips)
{
    storeCommPreferences(1);
    wx.LoadCommPreferences(1);
    expectStoredCommPreferences(wx);

    wx.SaveCommPreferences(2, -1);
    // Comparing the raw trees also finds missing or extra values, which a check through the
    // interface could miss.
    EXPECT_EQ(valuesBelow(User, connectionKey(2)), valuesBelow(User, connectionKey(1)));

    // A new object holds nothing from the first load, so its values can only come from the store.
    TestInterface fresh;
    ASSERT_TRUE(fresh.InitRegistry(""));
    fresh.LoadCommPreferences(2);
    expectStoredCommPreferences(fresh);
}

TEST_F(PreferencesTest, DefaultsAreSavedAsTheyLoad)
{
    wx.LoadCommPreferences(1);
    wx.SaveCommPreferences(1, -1);
    // Defaults are written out as real values, including empty texts. Address 254 is outside the
    // accepted range, but that range falls back to 254, so it loads unchanged.
    EXPECT_EQ(stored(User, keyOf(1, ""), "WxIFBus"), RegistryValue::number(0));
    EXPECT_EQ(stored(User, keyOf(1, "NMEA 0183"), "WxIFDetect"), RegistryValue::number(2));
    EXPECT_EQ(stored(User, keyOf(1, RoleKeys[5]), "BusAddress"), RegistryValue::number(254));
    EXPECT_EQ(stored(User, keyOf(1, RoleKeys[5]), "SerialNum"), RegistryValue::text(""));

    TestInterface fresh;
    ASSERT_TRUE(fresh.InitRegistry(""));
    fresh.LoadCommPreferences(1);
    expectDefaults(fresh);
}

TEST_F(PreferencesTest, SettersReachTheStore)
{
    wx.SetCommPort(12);
    wx.SetCommBaud(9600);
    wx.SetCommDetect(1);
    // Role 8 is past the last one, so no sensor is saved while the common settings still are.
    wx.SaveCommPreferences(3, 8);
    EXPECT_EQ(stored(User, keyOf(3, "NMEA 0183"), "WxPort"), RegistryValue::number(12));
    EXPECT_EQ(stored(User, keyOf(3, "NMEA 0183"), "WxBaud"), RegistryValue::number(9600));
    EXPECT_EQ(stored(User, keyOf(3, "NMEA 0183"), "WxIFDetect"), RegistryValue::number(1));

    // The setter falls back to 0 for unknown values, whereas loading falls back to 2: a 3 gives 0
    // here but 2 in the range table above.
    const std::pair<int, int> detectCases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 0 }, { -1, 0 } };
    for (auto [given, kept] : detectCases) {
        wx.SetCommDetect(given);
        EXPECT_EQ(wx.CommDetect(), kept) << given;
    }
}

// A role argument for SaveCommPreferences and the roles it should write: a negative number means
// all, 0 to 7 just that one, and anything higher none.
struct RoleSaveCase
{
    int role;
    std::vector<int> saved;
};

void PrintTo(const RoleSaveCase &c, std::ostream *os)
{
    *os << "role " << c.role;
}

class RoleSaveTest : public PreferencesTest, public ::testing::WithParamInterface<RoleSaveCase>
{
};

TEST_P(RoleSaveTest, SavesTheRolesAskedFor)
{
    storeCommPreferences(1);
    wx.LoadCommPreferences(1);
    wx.SaveCommPreferences(2, GetParam().role);

    // The bus, the port and the gateway device are saved whichever role is asked for, even when no
    // role matches.
    EXPECT_EQ(stored(User, keyOf(2, ""), "WxIFBus"), RegistryValue::number(2));
    EXPECT_EQ(stored(User, keyOf(2, "NMEA 0183"), "WxPort"), RegistryValue::number(7));
    EXPECT_EQ(stored(User, keyOf(2, DeviceKey), "Location"), RegistryValue::text("USB 1-1.2"));
    EXPECT_EQ(stored(User, keyOf(2, DeviceKey), "SerialNum"), RegistryValue::text("GW00042"));
    EXPECT_FALSE(stored(User, keyOf(2, DeviceKey), "BusAddress"))
        << "the gateway device has no address claim";
    for (int r = 0; r < 8; ++r) {
        const bool expected = std::find(GetParam().saved.begin(), GetParam().saved.end(), r)
            != GetParam().saved.end();
        // Connection 2 starts out empty, so a role key found here was made by this save. Testing
        // for the key also catches one created without values.
        EXPECT_EQ(keyExists(User, keyOf(2, RoleKeys[size_t(r)])), expected) << RoleKeys[size_t(r)];
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, RoleSaveTest,
    ::testing::Values(RoleSaveCase { -1, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        RoleSaveCase { -5, { 0, 1, 2, 3, 4, 5, 6, 7 } }, RoleSaveCase { 0, { 0 } },
        RoleSaveCase { 3, { 3 } }, RoleSaveCase { 7, { 7 } }, RoleSaveCase { 8, {} },
        RoleSaveCase { 100, {} }));

TEST_F(PreferencesTest, OnlyChangedValuesAreWritten)
{
    storeCommPreferences(1);
    wx.LoadCommPreferences(1);
    // Drops the earlier trace, so that only writes made by the save are counted.
    capture.clear();
    wx.SaveCommPreferences(1, -1);
    EXPECT_EQ(writesIn(capture.text()), 0) << capture.text();

    wx.SetCommPort(8);
    capture.clear();
    wx.SaveCommPreferences(1, -1);
    EXPECT_EQ(writesIn(capture.text()), 1) << capture.text();
    EXPECT_TRUE(capture.contains("WxPort set to 8 (8)")) << capture.text();
}

TEST_F(PreferencesTest, AChangeOfLetterCaseOnlyWritesNothing)
{
    storeCommPreferences(1);
    wx.LoadCommPreferences(1);
    // The store is altered after loading, so the interface still holds SN777 while the registry
    // has sn777. The save then meets a difference in letter case alone and must leave the stored
    // spelling as it is.
    store(User, keyOf(1, RoleKeys[7]), "SerialNum", RegistryValue::text("sn777"));
    store(User, keyOf(1, DeviceKey), "Model", RegistryValue::text("GATEWAY nvg"));
    capture.clear();
    wx.SaveCommPreferences(1, -1);
    EXPECT_EQ(writesIn(capture.text()), 0) << capture.text();
    EXPECT_EQ(stored(User, keyOf(1, RoleKeys[7]), "SerialNum"), RegistryValue::text("sn777"));
    EXPECT_EQ(stored(User, keyOf(1, DeviceKey), "Model"), RegistryValue::text("GATEWAY nvg"));
}

TEST_F(PreferencesTest, ChangesGoToTheUserHiveAndLeaveMachineWideSettings)
{
    storeCommPreferences(1, Machine);
    wx.LoadCommPreferences(1);
    // The loaded values came from the machine hive, but the change must not go back there: 4800
    // appears in the user hive while 38400 stays in the other.
    wx.SetCommBaud(4800);
    wx.SaveCommPreferences(1, -1);
    EXPECT_EQ(stored(User, keyOf(1, "NMEA 0183"), "WxBaud"), RegistryValue::number(4800));
    EXPECT_EQ(stored(Machine, keyOf(1, "NMEA 0183"), "WxBaud"), RegistryValue::number(38400));
}

TEST_F(PreferencesTest, TheNameIsStoredInTwoNumbers)
{
    // The top 11 bits of 0x977FFFFF are 0x4BB and the low 21 are 0x1FFFFF. In 0x9A558201 the low
    // bytes are 01, 82 and 55, followed by A for the system and 9 for the industry. Binary 1001
    // cut to three bits leaves 1.
    store(User, keyOf(1, RoleKeys[6]), "BusNamePart1", RegistryValue::number(0x977FFFFF));
    store(User, keyOf(1, RoleKeys[6]), "BusNamePart2", RegistryValue::number(0x9A558201));
    wx.LoadCommPreferences(1);
    T_ADDRESSCLAIM_DATA claim;
    wx.WxSensorId(6, claim);
    EXPECT_EQ(claim.uniqueNumber, 0x1FFFFFu);
    EXPECT_EQ(claim.manufacturerCode, 0x4BB); // 1211
    EXPECT_EQ(claim.deviceInstance, 0x01);
    EXPECT_EQ(claim.deviceFunction, 0x82);
    EXPECT_EQ(claim.deviceClass, 0x55);
    EXPECT_EQ(claim.systemInstance, 0x0A);
    EXPECT_EQ(claim.industryGroup, 1) << "three bits of bits 28-31";

    wx.SaveCommPreferences(2, 6);
    EXPECT_EQ(
        stored(User, keyOf(2, RoleKeys[6]), "BusNamePart1"), RegistryValue::number(0x977FFFFF));
    // The top bit was dropped on loading, so the leading 9 is saved as 1 and the other digits are
    // unchanged.
    EXPECT_EQ(
        stored(User, keyOf(2, RoleKeys[6]), "BusNamePart2"), RegistryValue::number(0x1A558201));
}

TEST_F(PreferencesTest, AnIndustryGroupAboveSevenKeepsItsLowThreeBits)
{
    // The 9 fills the four highest bits as 1001, and its low three bits give 1. Going through a
    // save and a new object shows that the reduced value is what gets stored.
    store(User, keyOf(1, RoleKeys[1]), "BusNamePart2",
        RegistryValue::number(namePart2(0, 0, 0, 0, 9)));
    wx.LoadCommPreferences(1);
    wx.SaveCommPreferences(2, 1);
    TestInterface fresh;
    ASSERT_TRUE(fresh.InitRegistry(""));
    fresh.LoadCommPreferences(2);
    T_ADDRESSCLAIM_DATA claim;
    fresh.WxSensorId(1, claim);
    EXPECT_EQ(claim.industryGroup, 1);
}

TEST_F(PreferencesTest, AnotherProductKeepsItsOwnKey)
{
    TestInterface other;
    ASSERT_TRUE(other.InitRegistry("Harbour"));
    other.SetCommPort(4);
    other.SaveCommPreferences(1, 8);
    EXPECT_EQ(stored(User, "SOFTWARE\\TOLVEK\\Harbour\\Connections\\Connect1\\NMEA 0183", "WxPort"),
        RegistryValue::number(4));
    // Not even an empty key may appear under the default product.
    EXPECT_FALSE(keyExists(User, ProgramKey));
    // On a new object an empty name selects Nimbrel, but here Harbour was chosen before and stays
    // in force.
    ASSERT_TRUE(other.InitRegistry(""));
    other.SetCommPort(5);
    other.SaveCommPreferences(1, 8);
    EXPECT_EQ(stored(User, "SOFTWARE\\TOLVEK\\Harbour\\Connections\\Connect1\\NMEA 0183", "WxPort"),
        RegistryValue::number(5))
        << "an empty name keeps the product";
}

TEST_F(PreferencesTest, WithoutARegistryNothingIsReadOrWritten)
{
    storeCommPreferences(1);
    // InitRegistry is deliberately not called on this object. Loads and saves must then do
    // nothing, even though connection 1 has values to read.
    TestInterface bare;
    bare.LoadCommPreferences(1);
    bare.LoadLogPreferences(1);
    bare.SetCommPort(3);
    bare.SaveCommPreferences(2, -1);
    bare.SaveLogPreferences(2);
    // Setters work on the object's own fields and so need no registry.
    EXPECT_EQ(bare.CommPort(), 3);
    // The default of 2 is set by loading, which had no effect here, so the initial 0 remains.
    EXPECT_EQ(bare.CommDetect(), 0);
    EXPECT_FALSE(keyExists(User, connectionKey(2)));
}

// --- logging ---------------------------------------------------------------------------------

TEST_F(PreferencesTest, LogSettingsRoundTrip)
{
    // Log paths are not subject to the 39-character cut of the device texts, so this one has to
    // come back whole.
    const std::string longPath = "/data/" + pathOfLength(600);
    wx.SetLogSettings(WxLogRaw, true, "/var/log/nimbrel raw");
    wx.SetLogSettings(WxLogData, true, longPath.c_str());
    wx.SaveLogPreferences(4);
    EXPECT_EQ(stored(User, keyOf(4, ""), "LogRawFlag"), RegistryValue::number(1));
    EXPECT_EQ(stored(User, keyOf(4, ""), "Data Log Path"), RegistryValue::text(longPath));

    TestInterface fresh;
    ASSERT_TRUE(fresh.InitRegistry(""));
    fresh.LoadLogPreferences(4);
    EXPECT_EQ(fresh.GetLogSettings(WxLogRaw), (WxLogSettings { true, "/var/log/nimbrel raw" }));
    EXPECT_EQ(fresh.GetLogSettings(WxLogData), (WxLogSettings { true, longPath }));
}

TEST_F(PreferencesTest, LogSettingsAreWrittenEvenWhenUnchanged)
{
    wx.SaveLogPreferences(1);
    EXPECT_EQ(stored(User, keyOf(1, ""), "LogDataFlag"), RegistryValue::number(0));
    EXPECT_EQ(stored(User, keyOf(1, ""), "Raw Data Log Path"), RegistryValue::text(""));
    capture.clear();
    wx.SaveLogPreferences(1);
    // Two flags and two paths are written again although nothing changed, unlike the communication
    // preferences, where an unchanged save writes nothing.
    EXPECT_EQ(writesIn(capture.text()), 4) << capture.text();
}

TEST_F(PreferencesTest, LoadingLogSettingsClearsWhatIsMissing)
{
    // Any difference between 5 and 1 is lost on loading: the flag simply reads as on. No paths are
    // stored, so both old ones must be cleared.
    store(User, keyOf(1, ""), "LogRawFlag", RegistryValue::number(5));
    store(User, keyOf(1, ""), "LogDataFlag", RegistryValue::number(0));
    wx.SetLogSettings(WxLogRaw, false, "/old/raw");
    wx.SetLogSettings(WxLogData, true, "/old/data");
    wx.LoadLogPreferences(1);
    EXPECT_EQ(wx.GetLogSettings(WxLogRaw), (WxLogSettings { true, "" }));
    EXPECT_EQ(wx.GetLogSettings(WxLogData), (WxLogSettings { false, "" }));
}

TEST_F(PreferencesTest, SetLogSettingsStoresOnlyKnownKindsAndPassesNothingOn)
{
    FakeLogSwitch nmea0183;
    FakeLogSwitch nmea2000;
    // Both switches are bound and a bus is selected below, so a call passed on by mistake would
    // have somewhere to arrive.
    wx.BindStationLogging(&nmea0183, &nmea2000);
    store(User, keyOf(1, ""), "WxIFBus", RegistryValue::number(2));
    wx.LoadCommPreferences(1);

    wx.SetLogSettings(WxLogRaw, true, "/raw");
    // A null path leaves "/raw" in place, but the flag still changes to off.
    wx.SetLogSettings(WxLogRaw, false, nullptr);
    wx.SetLogSettings(2, true, "/other");
    EXPECT_EQ(wx.GetLogSettings(WxLogRaw), (WxLogSettings { false, "/raw" }))
        << "no path keeps the stored one";
    EXPECT_EQ(wx.GetLogSettings(WxLogData), WxLogSettings {});
    // An unknown kind gives an empty optional, not settings with default values.
    EXPECT_FALSE(wx.GetLogSettings(2));
    EXPECT_FALSE(wx.GetLogSettings(-1));
    EXPECT_TRUE(nmea0183.calls.empty());
    EXPECT_TRUE(nmea2000.calls.empty());
}

// One EnableLogging call: the selected bus, which libraries are bound, the arguments, which
// library should receive the call, and both settings as they should stand afterwards.
struct LoggingCase
{
    const char *what;
    int bus;
    bool bind0183;
    bool bind2000;
    int kind;
    bool on;
    const char *path;
    bool to0183;
    bool to2000;
    std::optional<WxLogSettings> raw; // stored afterwards
    std::optional<WxLogSettings> data;
};

void PrintTo(const LoggingCase &c, std::ostream *os)
{
    *os << c.what;
}

class EnableLoggingTest : public PreferencesTest, public ::testing::WithParamInterface<LoggingCase>
{
};

TEST_P(EnableLoggingTest, StoresAndPassesOnToTheLibraryOfTheSelectedBus)
{
    const LoggingCase &c = GetParam();
    store(User, keyOf(1, ""), "WxIFBus", RegistryValue::number(uint32_t(c.bus)));
    wx.LoadCommPreferences(1);
    ASSERT_EQ(wx.CommBus(), c.bus);
    // Known settings are placed first so that a change to the wrong kind shows. The switches are
    // bound only after this.
    wx.SetLogSettings(WxLogRaw, true, "/before/raw");
    wx.SetLogSettings(WxLogData, true, "/before/data");
    FakeLogSwitch nmea0183;
    FakeLogSwitch nmea2000;
    wx.BindStationLogging(c.bind0183 ? &nmea0183 : nullptr, c.bind2000 ? &nmea2000 : nullptr);

    wx.EnableLogging(c.kind, c.on, c.path);

    // A null path is expected to arrive as an empty text. It also clears the stored path, whereas
    // SetLogSettings keeps the old one.
    const FakeLogSwitch::Call call { c.kind, c.on, c.path ? c.path : "" };
    EXPECT_EQ(
        nmea0183.calls, c.to0183 ? std::vector { call } : std::vector<FakeLogSwitch::Call> {});
    EXPECT_EQ(
        nmea2000.calls, c.to2000 ? std::vector { call } : std::vector<FakeLogSwitch::Call> {});
    EXPECT_EQ(wx.GetLogSettings(WxLogRaw), c.raw);
    EXPECT_EQ(wx.GetLogSettings(WxLogData), c.data);
}

const WxLogSettings BeforeRaw { true, "/before/raw" };
const WxLogSettings BeforeData { true, "/before/data" };
// Has to stay above the table and at this scope: a case there keeps the pointer from c_str(), so
// the string must be built first and last as long as the tests.
const std::string LongPath = "/logs/" + std::string(600, 'x');

// The bus alone decides who is called. With no bus, or with its library unbound, the settings are
// stored and the call goes nowhere, not to the other library. An unknown kind is the reverse:
// passed on but not stored.
INSTANTIATE_TEST_SUITE_P(Buses, EnableLoggingTest,
    ::testing::Values(LoggingCase { "Nmea0183Raw", 1, true, true, WxLogRaw, true, "/logs/raw", true,
                          false, WxLogSettings { true, "/logs/raw" }, BeforeData },
        LoggingCase { "Nmea2000Data", 2, true, true, WxLogData, true, "/logs/data", false, true,
            BeforeRaw, WxLogSettings { true, "/logs/data" } },
        LoggingCase { "NoBus", 0, true, true, WxLogRaw, false, "/logs/raw", false, false,
            WxLogSettings { false, "/logs/raw" }, BeforeData },
        LoggingCase { "UnknownKindIsStillPassedOn", 2, true, true, 2, true, "/logs/x", false, true,
            BeforeRaw, BeforeData },
        LoggingCase { "NoPathIsAnEmptyOne", 1, true, true, WxLogData, false, nullptr, true, false,
            BeforeRaw, WxLogSettings { false, "" } },
        LoggingCase { "LibraryMissing", 1, false, true, WxLogRaw, true, "/logs/raw", false, false,
            WxLogSettings { true, "/logs/raw" }, BeforeData },
        LoggingCase { "LongPathWhole", 2, true, true, WxLogRaw, true, LongPath.c_str(), false, true,
            WxLogSettings { true, LongPath }, BeforeData }),
    [](const auto &info) { return std::string(info.param.what); });

// --- two copies of the program ---------------------------------------------------------------

TEST_F(PreferencesTest, TwoCopiesWithTheirOwnConnectionsKeepTheirOwnValues)
{
    // Both processes are started before either is waited for, so their work on the shared hives
    // can overlap.
    ChildProcess first(PREFERENCES_CHILD, { "1", "3", "4800", "/logs/one", "25" });
    ChildProcess second(PREFERENCES_CHILD, { "2", "9", "115200", "/logs/two", "25" });
    EXPECT_EQ(first.finish(), std::make_pair(0, std::string("3 4800 /logs/one\n")));
    EXPECT_EQ(second.finish(), std::make_pair(0, std::string("9 115200 /logs/two\n")));

    for (auto [n, port, baud, path] :
        { std::tuple { 1, 3, 4800, "/logs/one" }, std::tuple { 2, 9, 115200, "/logs/two" } }) {
        // Reading back through a new object checks what is in the store, beyond what each process
        // printed about itself.
        TestInterface copy;
        ASSERT_TRUE(copy.InitRegistry(""));
        copy.LoadCommPreferences(n);
        copy.LoadLogPreferences(n);
        EXPECT_EQ(copy.CommPort(), port) << n;
        EXPECT_EQ(copy.CommBaud(), baud) << n;
        EXPECT_EQ(copy.GetLogSettings(WxLogRaw), (WxLogSettings { true, path })) << n;
    }
}

} // namespace
