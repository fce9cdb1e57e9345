/*
 * Checks how CWxRegistry turns a product name, a connection number and a sub key into a key path,
 * and that values pass unchanged to the registry class beneath it. The WxRegistryNames tests
 * compare names and settings held in the object; the fixture tests write to the registry under
 * TempHives. Results are mostly confirmed by looking into the hives directly with stored and
 * keyExists, so a path built wrongly in the same way by reader and writer still shows. The master
 * key type decides which hive is used, so it is set before the calls that depend on it.
 */
#include "stationif/wxregistry.h"

#include "platform/debugoutput.h"
#include "platform/tests/registrytestsupport.h"

#include "hivehelpers.h"

#include <gtest/gtest.h>

using namespace hivehelpers;

namespace {

// Spelled out instead of asked from CWxRegistry, so a change in how the class builds the name
// makes the tests fail. It matches the product name a new object starts with.
const std::string ProgramKey = "SOFTWARE\\TOLVEK\\Nimbrel";

class WxRegistryTest : public ::testing::Test
{
protected:
    // Comes first so that the hives are in place before the registry object is built and are
    // removed after it is gone.
    testsupport::TempHives hives;
    platform::DebugOutputCapture capture;
    CWxRegistry registry;
};

// Numbers of zero and below give the bare "Connect" without digits. An empty product name drops
// its level of the path without leaving a doubled backslash.
TEST(WxRegistryNames, KeyNamesFollowTheProductAndConnection)
{
    struct Case
    {
        std::string product;
        int n;
        std::string software;
        std::string connections;
        std::string connected;
    } cases[] = {
        { "Nimbrel", 1, ProgramKey, ProgramKey + "\\Connections",
            ProgramKey + "\\Connections\\Connect1" },
        { "Nimbrel", 12, ProgramKey, ProgramKey + "\\Connections",
            ProgramKey + "\\Connections\\Connect12" },
        { "Nimbrel", 0, ProgramKey, ProgramKey + "\\Connections",
            ProgramKey + "\\Connections\\Connect" },
        { "Nimbrel", -1, ProgramKey, ProgramKey + "\\Connections",
            ProgramKey + "\\Connections\\Connect" },
        { "", 2, "SOFTWARE\\TOLVEK", "SOFTWARE\\TOLVEK\\Connections",
            "SOFTWARE\\TOLVEK\\Connections\\Connect2" },
        { "Other", 3, "SOFTWARE\\TOLVEK\\Other", "SOFTWARE\\TOLVEK\\Other\\Connections",
            "SOFTWARE\\TOLVEK\\Other\\Connections\\Connect3" },
    };
    for (const auto &c : cases) {
        CWxRegistry registry;
        ASSERT_TRUE(registry.SetProductKeyName(c.product));
        EXPECT_EQ(registry.SoftwareKeyName(), c.software) << c.product;
        EXPECT_EQ(registry.ConnectionsKeyName(), c.connections) << c.product;
        EXPECT_EQ(registry.ConnectedKeyName(c.n), c.connected) << c.product << " " << c.n;
    }
}

// The limit is 259 characters. The refused call comes first, so the name found afterwards must be
// the initial one, neither cleared nor cut to length.
TEST(WxRegistryNames, AnOverlongProductNameIsRefusedWhole)
{
    CWxRegistry registry;
    EXPECT_EQ(registry.ProductKeyName(), "Nimbrel");
    EXPECT_FALSE(registry.SetProductKeyName(std::string(260, 'p')));
    EXPECT_EQ(registry.ProductKeyName(), "Nimbrel");
    EXPECT_TRUE(registry.SetProductKeyName(std::string(259, 'p')));
    EXPECT_EQ(registry.ProductKeyName(), std::string(259, 'p'));
}

TEST(WxRegistryNames, MasterKeyTypeReachesTheRegistryClass)
{
    // Types 3 and 4 are kept; the others tried here fall back to 0.
    const std::pair<int, int> cases[] = { { 3, 3 }, { 4, 4 }, { 1, 0 }, { -1, 0 } };
    for (auto [given, kept] : cases) {
        CWxRegistry registry;
        registry.SetMasterKeyType(given);
        EXPECT_EQ(registry.MasterKeyType(), kept) << given;
    }
}

struct PathCase
{
    std::string product;
    std::string subKey;
    int n;
    std::string path;
};

// For values, a connection number of zero or below means the program key itself, not the bare
// "Connect" key that ConnectedKeyName gives for it. With a positive number, an empty sub key means
// the connection key.
TEST_F(WxRegistryTest, ValuesLandUnderTheKeyOfTheConnection)
{
    const PathCase cases[] = {
        { "Nimbrel", "NMEA 0183", 2, ProgramKey + "\\Connections\\Connect2\\NMEA 0183" },
        { "Nimbrel", "NMEA 0183", -1, ProgramKey + "\\NMEA 0183" },
        { "Nimbrel", "NMEA 0183", 0, ProgramKey + "\\NMEA 0183" },
        { "Nimbrel", "", 3, ProgramKey + "\\Connections\\Connect3" },
        { "Nimbrel", "", -1, ProgramKey },
        { "Nimbrel", "NMEA 2000\\Device", 1,
            ProgramKey + "\\Connections\\Connect1\\NMEA 2000\\Device" },
        { "", "NMEA 0183", -1, "SOFTWARE\\TOLVEK\\NMEA 0183" },
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(registry.SetProductKeyName(c.product));
        // A fresh number per case keeps an earlier write from passing for a new one: the cases
        // with -1 and 0 share a path, and must read 2 and then 3.
        ++number;
        ASSERT_TRUE(registry.WriteNumber(c.subKey, "WxPort", number, c.n));
        EXPECT_EQ(stored(User, c.path, "WxPort"), RegistryValue::number(uint32_t(number)));
        int32_t read = 0;
        ASSERT_TRUE(registry.ReadNumber(c.subKey, "WxPort", read, c.n));
        EXPECT_EQ(read, number);
        ASSERT_TRUE(registry.WriteString(c.subKey, "Model", "WX" + std::to_string(number), c.n));
        EXPECT_EQ(
            stored(User, c.path, "Model"), RegistryValue::text("WX" + std::to_string(number)));
        EXPECT_TRUE(registry.KeyExists(c.subKey, c.n));
    }
}

TEST_F(WxRegistryTest, EveryReaderAndWriterFormPassesThrough)
{
    // The unsigned values have their top bit set, so a conversion that went through a narrower or
    // signed type with a range check would show.
    ASSERT_TRUE(registry.WriteNumber("Sub", "U32", uint32_t(0xFFFFFFF0), 1));
    ASSERT_TRUE(registry.WriteNumber("Sub", "U16", uint16_t(0x8001), 1));
    ASSERT_TRUE(registry.WriteNumber("Sub", "I32", int32_t(-5), 1));
    int32_t i32 = 0;
    uint32_t u32 = 0;
    uint16_t u16 = 0;
    int32_t low = 0;
    ASSERT_TRUE(registry.ReadNumber("Sub", "U32", u32, 1));
    EXPECT_EQ(u32, 0xFFFFFFF0u);
    ASSERT_TRUE(registry.ReadNumber("Sub", "U16", u16, 1));
    EXPECT_EQ(u16, 0x8001);
    ASSERT_TRUE(registry.ReadNumber("Sub", "I32", i32, 1));
    EXPECT_EQ(i32, -5);
    ASSERT_TRUE(registry.ReadNumberLow16("Sub", "I32", low, 1));
    // The low 16 bits are not sign-extended: -5 is 0xFFFFFFFB, which leaves 0xFFFB, or 65531.
    EXPECT_EQ(low, 0xFFFB);

    ASSERT_TRUE(registry.WriteString("Identifiers", "SN1", "Mast", -1));
    ASSERT_TRUE(registry.WriteString("Identifiers", "SN2", "Bow", -1));
    const auto strings = registry.ReadStrings("Identifiers", 259, 30, -1);
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[1].name, "SN2");
    EXPECT_EQ(strings[1].value, "Bow");
    std::string text;
    // The limit of 2 shortens the text and the read still succeeds.
    ASSERT_TRUE(registry.ReadString("Identifiers", "SN1", text, 2, -1));
    EXPECT_EQ(text, "Ma");
    uint32_t longest = 0;
    // This form returns the number of values, with 0 for a missing key. The longest length is that
    // of the value names, 3 for "SN1", and not of the data, where "Mast" would give 4.
    EXPECT_EQ(registry.KeyExists("Identifiers", &longest, -1), 2);
    EXPECT_EQ(longest, 3u);
    platform::RegistryKey key;
    ASSERT_TRUE(registry.OpenMasterKey("Identifiers", -1, key, true));
    EXPECT_EQ(key.path(), ProgramKey + "\\Identifiers");
    ASSERT_TRUE(registry.OpenMasterKey(ProgramKey + "\\Fresh", key, false));
    EXPECT_TRUE(keyExists(User, ProgramKey + "\\Fresh")) << "opening for writing creates";
}

TEST_F(WxRegistryTest, EmptyValueNamesAreRefused)
{
    int32_t number = 0;
    std::string text;
    EXPECT_FALSE(registry.WriteNumber("Sub", "", 1, 1));
    EXPECT_FALSE(registry.WriteString("Sub", "", "x", 1));
    EXPECT_FALSE(registry.ReadNumber("Sub", "", number, 1));
    EXPECT_FALSE(registry.ReadString("Sub", "", text, 10, 1));
    EXPECT_FALSE(registry.DeleteValue("Sub", "", 1));
    // The refusal has to come before the key is opened for writing, since such an opening would
    // create it.
    EXPECT_FALSE(keyExists(User, ProgramKey));
}

TEST_F(WxRegistryTest, AnOverlongFullPathIsRefusedNotShortened)
{
    const std::string base = registry.ConnectedKeyName(1);
    // One character is taken off for the backslash that joins the two parts, so the full path is
    // exactly MaxKeyPathLength long.
    const std::string fits = pathOfLength(CRegistry::MaxKeyPathLength - base.size() - 1);
    EXPECT_TRUE(registry.WriteNumber(fits, "V", 1, 1));
    // Clears the way for the last check: tooLong cut by one character is exactly this path, so a
    // shortened write would bring the key back.
    EXPECT_TRUE(registry.DeleteSubKey(fits, 1));

    const std::string tooLong = fits + "s";
    EXPECT_FALSE(registry.WriteNumber(tooLong, "V", 1, 1));
    EXPECT_FALSE(registry.WriteString(tooLong, "V", "x", 1));
    EXPECT_FALSE(registry.DeleteSubKey(tooLong, 1));
    // Nothing was written to any shortened form of the path.
    EXPECT_EQ(registry.KeyExists(fits, nullptr, 1), 0);
}

TEST_F(WxRegistryTest, ConvertedToUserLooksForMachineWideSettingsOnly)
{
    // A type other than the default 0 makes it visible at the end whether the call restores what
    // it found.
    registry.SetMasterKeyType(3);
    EXPECT_TRUE(registry.ConvertedToUser()) << "nothing anywhere";
    createKey(User, ProgramKey);
    EXPECT_TRUE(registry.ConvertedToUser()) << "the user's own settings do not count";
    createKey(Machine, ProgramKey);
    EXPECT_FALSE(registry.ConvertedToUser());
    EXPECT_EQ(registry.MasterKeyType(), 3) << "the key type is given back";
}

// Three scopes of deletion: DeleteValue takes one value, DeleteSubKey works within a connection,
// and DeleteKey expects a full path. The Debug value sits directly in the program key and must
// outlive them.
TEST_F(WxRegistryTest, DeletesByConnectionKeyAndPath)
{
    ASSERT_TRUE(registry.WriteNumber("NMEA 0183", "WxPort", 3, 2));
    ASSERT_TRUE(registry.WriteNumber("", "WxIFBus", 1, 2));
    ASSERT_TRUE(registry.WriteNumber("", "Debug", 1, -1));

    EXPECT_TRUE(registry.DeleteValue("", "WxIFBus", 2));
    EXPECT_FALSE(stored(User, registry.ConnectedKeyName(2), "WxIFBus"));
    EXPECT_TRUE(registry.DeleteSubKey("", 2)) << "the connection key with its sub keys";
    EXPECT_FALSE(keyExists(User, registry.ConnectedKeyName(2)));
    EXPECT_TRUE(keyExists(User, registry.ConnectionsKeyName()));

    // An empty path is refused and leaves the program key in place.
    EXPECT_FALSE(registry.DeleteKey(""));
    EXPECT_TRUE(keyExists(User, ProgramKey));
    EXPECT_TRUE(registry.DeleteKey(registry.ConnectionsKeyName()));
    EXPECT_FALSE(keyExists(User, registry.ConnectionsKeyName()));
    EXPECT_TRUE(stored(User, ProgramKey, "Debug"));
}

// The key is held back while a product key remains below it. Deleting with an empty sub key and
// connection -1 removes the program key with its connections, after which the maker key can go;
// its parent stays.
TEST_F(WxRegistryTest, TheMakerKeyGoesOnlyOnceNoProductIsLeft)
{
    for (int type : { 0, 4 }) {
        SCOPED_TRACE(type);
        const RegistryHive hive = type == 4 ? Machine : User;
        createKey(hive, ProgramKey + "\\Connections\\Connect1");
        registry.SetMasterKeyType(type);
        EXPECT_FALSE(registry.DeleteCompanyKey());
        EXPECT_TRUE(keyExists(hive, ProgramKey));
        EXPECT_TRUE(registry.DeleteSubKey("", -1));
        EXPECT_TRUE(keyExists(hive, "SOFTWARE\\TOLVEK"));
        EXPECT_TRUE(registry.DeleteCompanyKey());
        EXPECT_FALSE(keyExists(hive, "SOFTWARE\\TOLVEK"));
        EXPECT_TRUE(keyExists(hive, "SOFTWARE"));
    }
}

// Under type 0 one call removes the key from one hive, machine-wide before the user's own, so
// clearing both takes two calls. Writes under the same type go to the user hive.
TEST_F(WxRegistryTest, DeletingUnderTheDefaultTypeTakesTheMachineWideKeyFirst)
{
    createKey(User, ProgramKey + "\\Connections\\Connect1");
    createKey(Machine, ProgramKey + "\\Connections\\Connect1");
    EXPECT_TRUE(registry.DeleteSubKey("", 1));
    EXPECT_FALSE(keyExists(Machine, registry.ConnectedKeyName(1)));
    EXPECT_TRUE(keyExists(User, registry.ConnectedKeyName(1)));
    // Then the user's, which the machine hive no longer has.
    EXPECT_TRUE(registry.DeleteSubKey("", 1));
    EXPECT_FALSE(keyExists(User, registry.ConnectedKeyName(1)));
}

TEST_F(WxRegistryTest, DebugStringsReachTheRegistryClass)
{
    // The silent write comes first because the capture keeps collecting text; after a logged write
    // it could not be expected to be empty.
    registry.EnableDebugStrings(false);
    ASSERT_TRUE(registry.WriteNumber("", "Quiet", 1, 1));
    EXPECT_EQ(capture.text(), "");
    registry.EnableDebugStrings(true);
    ASSERT_TRUE(registry.WriteNumber("", "Loud", 1, 1));
    EXPECT_TRUE(capture.contains("CRegistry:WriteNumber: Loud set to 1 (1)\n")) << capture.text();
}

} // namespace
