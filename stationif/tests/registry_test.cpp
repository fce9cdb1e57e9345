/*
 * Checks how CRegistry reads, writes, deletes and reports values in a user hive and a machine
 * hive. The master key type decides which hive an operation reaches, so many tests set it first
 * and then look at both hives. State is prepared and inspected through hivehelpers, which goes
 * around CRegistry, so an error in the class cannot confirm itself. Debug output is captured and
 * compared as text, often in full, which also catches extra lines. Most tests walk a table of
 * cases, and three suites run one test body per parameter.
 */
#include "stationif/registry.h"

#include "platform/debugoutput.h"
#include "platform/tests/registrytestsupport.h"

#include "hivehelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hivehelpers;
using platform::DebugOutputCapture;

namespace {

constexpr const char *Key = "SOFTWARE\\TOLVEK\\Test";

// Members are built in this order and destroyed in reverse, so the hives and the capture exist
// before the registry object and outlast it. GoogleTest makes a new fixture for each test and each
// parameter, so nothing carries over between them.
class RegistryTest : public ::testing::Test
{
protected:
    testsupport::TempHives hives;
    DebugOutputCapture capture;
    CRegistry registry;
};

// --- names ---------------------------------------------------------------------------------

struct NameCase
{
    std::string first;
    std::string second;
    std::string expected;
};

TEST(RegistryNames, KeyNameJoinsWhatIsGivenAndRefusesTooLong)
{
    // The separator counts towards the length: 600 + 1 + 698 gives 1299, the longest name
    // accepted. One more character gives 1300, and the result is then empty rather than cut.
    const std::string a600(600, 'a');
    const std::string b698(698, 'b');
    const NameCase cases[] = {
        { "SOFTWARE", "TOLVEK", "SOFTWARE\\TOLVEK" },
        { "SOFTWARE", "", "SOFTWARE" },
        { "", "TOLVEK", "TOLVEK" },
        { "", "", "" },
        { a600, b698, a600 + "\\" + b698 }, // 1299 characters
        { a600, b698 + "b", "" }, // 1300
        { std::string(1300, 'x'), "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CRegistry::KeyName(c.first, c.second), c.expected)
            << c.first.size() << " + " << c.second.size();
}

TEST(RegistryNames, SoftwareKeyNameIsRefusedRatherThanFallingBackToTheMakerKey)
{
    // 16 is the length of "SOFTWARE\TOLVEK\" (8 + 1 + 6 + 1), so this name fills the path to
    // exactly 1299. With one more character the result has to be empty: getting "SOFTWARE\TOLVEK"
    // instead would make a caller work on, or delete, the parent key.
    const std::string fits(1299 - 16, 'p');
    const NameCase cases[] = {
        { "Nimbrel", "", "SOFTWARE\\TOLVEK\\Nimbrel" },
        { "", "", "SOFTWARE\\TOLVEK" },
        { fits, "", "SOFTWARE\\TOLVEK\\" + fits },
        { fits + "p", "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CRegistry::SoftwareKeyName(c.first), c.expected) << c.first.size();
}

TEST(RegistryNames, OnlyKnownMasterKeyTypesAreKept)
{
    const std::pair<int, int> cases[]
        = { { -1, 0 }, { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 3 }, { 4, 4 }, { 5, 0 }, { 1000, 0 } };
    for (auto [given, kept] : cases) {
        CRegistry registry;
        // Starting from 4 shows that an unknown type resets the setting to 0 instead of leaving
        // the earlier one in place.
        registry.SetMasterKeyType(4);
        registry.SetMasterKeyType(given);
        EXPECT_EQ(registry.MasterKeyType(), kept) << given;
    }
}

// --- which hive ------------------------------------------------------------------------------

struct HiveCase
{
    int type;
    RegistryHive writes;
    // Whether a value stored only in the user hive is found; readsMachine is the same for the
    // machine hive.
    bool readsUser;
    bool readsMachine;
    // The hive that loses the key when both have it. For type 0 this is not the hive written to:
    // it writes to the user hive but deletes from the machine hive.
    RegistryHive deletes;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it
// the structure would be shown as raw bytes.
void PrintTo(const HiveCase &c, std::ostream *os)
{
    *os << "type " << c.type;
}

class RegistryHiveTest : public RegistryTest, public ::testing::WithParamInterface<HiveCase>
{
};

TEST_P(RegistryHiveTest, WritesReadsAndDeletesInTheHivesOfTheKeyType)
{
    const HiveCase &c = GetParam();
    registry.SetMasterKeyType(c.type);
    // Both copies are needed: type 4 does not create a missing key when writing, and the delete at
    // the end must have a key in each hive to choose from.
    createKey(User, Key);
    createKey(Machine, Key);

    ASSERT_TRUE(registry.WriteNumber(Key, "Written", int32_t(7)));
    EXPECT_EQ(stored(c.writes, Key, "Written"), RegistryValue::number(7));
    const RegistryHive other = c.writes == User ? Machine : User;
    EXPECT_FALSE(stored(other, Key, "Written"));

    // Reads fall back by key: a key missing in the user hive is looked for in the machine hive.
    const std::string userOnly = std::string(Key) + "U";
    // Separate keys, because the fallback works on whole keys: with `Key` present in both hives, a
    // lookup would stop at the user's.
    const std::string machineOnly = std::string(Key) + "M";
    store(User, userOnly, "Value", RegistryValue::number(1));
    store(Machine, machineOnly, "Value", RegistryValue::number(2));
    int32_t v = 0;
    EXPECT_EQ(registry.ReadNumber(userOnly, "Value", v), c.readsUser);
    EXPECT_EQ(registry.ReadNumber(machineOnly, "Value", v), c.readsMachine);

    store(User, Key, "Both", RegistryValue::number(10));
    store(Machine, Key, "Both", RegistryValue::number(20));
    ASSERT_TRUE(registry.ReadNumber(Key, "Both", v));
    // Type 4 does not look at the user hive, so it gets 20 although the user's 10 is there.
    EXPECT_EQ(v, c.readsUser ? 10 : 20) << "the user's value wins when there is one";

    EXPECT_TRUE(registry.DeleteSubKey(Key, true));
    EXPECT_FALSE(keyExists(c.deletes, Key));
    EXPECT_TRUE(keyExists(c.deletes == User ? Machine : User, Key))
        << "a delete touches one hive only";
}

// The generated names, such as "Type0", have to be unique and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(KeyTypes, RegistryHiveTest,
    ::testing::Values(HiveCase { 0, User, true, true, Machine },
        HiveCase { 3, User, true, true, User }, HiveCase { 4, Machine, false, true, Machine }),
    [](const auto &info) { return "Type" + std::to_string(info.param.type); });

TEST_F(RegistryTest, UnderMachineTypeAWriteToAMissingKeyFailsAndCreatesNothing)
{
    registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
    EXPECT_FALSE(registry.WriteNumber(Key, "Value", int32_t(1)));
    EXPECT_FALSE(registry.WriteString(Key, "Text", "x"));
    EXPECT_FALSE(keyExists(Machine, Key));
    EXPECT_FALSE(keyExists(User, Key));
    // Reports are expected here without a call to EnableDebugStrings, so a new CRegistry starts
    // with them switched on.
    EXPECT_TRUE(capture.contains("OpenMasterKey: RegCreateKeyEx() - SOFTWARE\\TOLVEK\\Test "
                                 "The system cannot find the file specified.\n"))
        << capture.text();
}

TEST_F(RegistryTest, UserTypesCreateMissingKeysWhenWriting)
{
    for (int type : { 0, 3 }) {
        registry.SetMasterKeyType(type);
        // The type is part of the path, so the second round also begins with a missing key and its
        // "Created" line is its own.
        const std::string path = std::string(Key) + "\\Deep\\Er" + std::to_string(type);
        capture.clear();
        ASSERT_TRUE(registry.WriteString(path, "Text", "x"));
        EXPECT_EQ(stored(User, path, "Text"), RegistryValue::text("x"));
        EXPECT_TRUE(capture.contains("OpenMasterKey: " + path + " Created\n")) << capture.text();
        // An existing key is written without a creation.
        capture.clear();
        ASSERT_TRUE(registry.WriteString(path, "Text", "y"));
        EXPECT_FALSE(capture.contains("Created")) << capture.text();
    }
}

TEST_F(RegistryTest, OpenMasterKeyHandsBackAKeyOfTheChosenHive)
{
    createKey(Machine, Key);
    platform::RegistryKey key;
    // The first flag selects the machine hive and the second asks for write access.
    ASSERT_TRUE(registry.OpenMasterKey(Key, key, true, false));
    EXPECT_EQ(key.hive(), Machine);
    EXPECT_TRUE(key.isReadOnly());
    EXPECT_FALSE(registry.OpenMasterKey(Key, key, false, false)) << "not in the user hive";
    // Opening for writing creates the missing key, which is why this succeeds right after the
    // read-only open of the same path failed.
    ASSERT_TRUE(registry.OpenMasterKey(Key, key, false, true));
    EXPECT_EQ(key.hive(), User);
    EXPECT_FALSE(key.isReadOnly());
}

// --- numbers ---------------------------------------------------------------------------------

struct NumberCase
{
    // Also the name of the stored value, so each case reads its own.
    const char *name;
    RegistryValue stored;
    std::optional<uint32_t> raw; // nothing: every reader fails
};

// Values shorter than four bytes are filled up with zeros and read with the lowest byte first: the
// bytes 01 02 give 0x0201, and the text "1" gives 0x31. Five bytes are refused, not cut to four.
TEST_F(RegistryTest, NumbersAreTheFirstFourBytesWhateverTheType)
{
    const NumberCase cases[] = {
        { "dword", RegistryValue::number(0x12345678), 0x12345678 },
        { "all ones", RegistryValue::number(0xFFFFFFFF), 0xFFFFFFFF },
        { "two bytes", RegistryValue::binary({ 0x01, 0x02 }), 0x0201 },
        { "no bytes", RegistryValue::binary({}), 0 },
        { "text", RegistryValue::text("1"), 0x31 },
        { "five bytes", RegistryValue::binary({ 1, 2, 3, 4, 5 }), std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store(User, Key, c.name, c.stored);
        // Starting values that match none of the expected results, so an output that was wrongly
        // written, or wrongly left alone, shows up.
        int32_t i32 = -7;
        uint32_t u32 = 7;
        int32_t low = -7;
        uint16_t u16 = 7;
        ASSERT_EQ(registry.ReadNumber(Key, c.name, i32), c.raw.has_value());
        ASSERT_EQ(registry.ReadNumber(Key, c.name, u32), c.raw.has_value());
        ASSERT_EQ(registry.ReadNumberLow16(Key, c.name, low), c.raw.has_value());
        ASSERT_EQ(registry.ReadNumber(Key, c.name, u16), c.raw.has_value());
        // A failed read must leave the caller's variable untouched, so a default placed there
        // beforehand survives.
        if (!c.raw) {
            EXPECT_EQ(i32, -7) << "the output stays as it was";
            EXPECT_EQ(u32, 7u);
            EXPECT_EQ(low, -7);
            EXPECT_EQ(u16, 7);
            continue;
        }
        EXPECT_EQ(i32, int32_t(*c.raw));
        EXPECT_EQ(u32, *c.raw);
        // The low half is not sign-extended: 0x12345678 gives 0x5678, and 0xFFFFFFFF gives 65535,
        // not -1.
        EXPECT_EQ(low, int32_t(*c.raw & 0xFFFF));
        // The 16-bit reader drops the upper half of a larger number instead of failing.
        EXPECT_EQ(u16, uint16_t(*c.raw));
    }
}

TEST_F(RegistryTest, EveryWriteFormStoresAFourByteNumber)
{
    ASSERT_TRUE(registry.WriteNumber(Key, "Signed", int32_t(-2)));
    ASSERT_TRUE(registry.WriteNumber(Key, "Unsigned", uint32_t(0x80000000)));
    // 0xBEEF has its top bit set, so a sign extension on the way in or out would turn it into
    // 0xFFFFBEEF. The expected 0x0000BEEF shows that it is widened with zeros.
    ASSERT_TRUE(registry.WriteNumber(Key, "Short", uint16_t(0xBEEF)));
    EXPECT_EQ(stored(User, Key, "Signed"), RegistryValue::number(0xFFFFFFFE));
    EXPECT_EQ(stored(User, Key, "Unsigned"), RegistryValue::number(0x80000000));
    EXPECT_EQ(stored(User, Key, "Short"), RegistryValue::number(0xBEEF));

    // A 16-bit number reads back the same through every reader.
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int32_t low = 0;
    uint16_t u16 = 0;
    ASSERT_TRUE(registry.ReadNumber(Key, "Short", i32));
    ASSERT_TRUE(registry.ReadNumber(Key, "Short", u32));
    ASSERT_TRUE(registry.ReadNumberLow16(Key, "Short", low));
    ASSERT_TRUE(registry.ReadNumber(Key, "Short", u16));
    EXPECT_EQ(i32, 0xBEEF);
    EXPECT_EQ(u32, 0xBEEFu);
    EXPECT_EQ(low, 0xBEEF);
    EXPECT_EQ(u16, 0xBEEF);
}

// --- texts -----------------------------------------------------------------------------------

TEST_F(RegistryTest, WriteStringStoresEmptyTextsButNeverTheUnnamedValue)
{
    ASSERT_TRUE(registry.WriteString(Key, "Text", "something"));
    // Written over an existing text, so that ignoring the empty one would leave "something"
    // behind.
    ASSERT_TRUE(registry.WriteString(Key, "Text", ""));
    EXPECT_EQ(stored(User, Key, "Text"), RegistryValue::text(""));

    // `Key` already exists from the writes above; only a key not yet created can show that a
    // refused write makes none.
    const std::string other = std::string(Key) + "\\Other";
    EXPECT_FALSE(registry.WriteString(other, "", "default"));
    EXPECT_FALSE(registry.WriteNumber(other, "", int32_t(1)));
    EXPECT_FALSE(keyExists(User, other)) << "a refused write creates no key";
}

TEST_F(RegistryTest, ReadStringCutsToTheMaximumAndReadsLongValuesWhole)
{
    const std::string longText(700, 'L');
    store(User, Key, "Long", RegistryValue::text(longText));
    store(User, Key, "Short", RegistryValue::text("abcdef"));
    struct Case
    {
        const char *name;
        // Counts the characters of the text without a terminator: 6 keeps all of "abcdef" and 3
        // keeps "abc". With 0 the read still succeeds and returns an empty text.
        size_t max;
        std::string expected;
    } cases[] = {
        { "Short", 100, "abcdef" },
        { "Short", 6, "abcdef" },
        { "Short", 3, "abc" },
        { "Short", 0, "" },
        { "Long", 1000, longText },
        { "Long", 519, longText.substr(0, 519) },
    };
    for (const auto &c : cases) {
        // Not empty, so that the case with a maximum of 0 proves the output was really
        // overwritten.
        std::string text = "unchanged";
        ASSERT_TRUE(registry.ReadString(Key, c.name, text, c.max)) << c.name << " " << c.max;
        EXPECT_EQ(text, c.expected) << c.name << " " << c.max;
    }
}

TEST_F(RegistryTest, ReadStringRefusesOtherTypesSilentlyAndReportsMissingValues)
{
    store(User, Key, "Number", RegistryValue::number(5));
    store(User, Key, "Many", RegistryValue::multiText({ "a", "b" }));
    std::string text = "unchanged";
    EXPECT_FALSE(registry.ReadString(Key, "Number", text, 100));
    EXPECT_FALSE(registry.ReadString(Key, "Many", text, 100));
    // Has to come before the read of the missing value, which adds a line. The last check compares
    // the whole output, so it also confirms that the two type mismatches added nothing.
    EXPECT_EQ(capture.text(), "");
    EXPECT_FALSE(registry.ReadString(Key, "Missing", text, 100));
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(capture.text(),
        "CRegistry::ReadString: SOFTWARE\\TOLVEK\\Test Missing RegQueryValueEx() - The system "
        "cannot find the file specified.\n");
}

TEST_F(RegistryTest, ReadStringsListsTextValuesUpToTheUnnamedValue)
{
    // The order of these calls matters, since values are expected back in the order they were
    // stored. "Count" is skipped as a number, and the unnamed value ends the list, so "Third" is
    // not reached. Sorted by name, the unnamed value would come first and the list would be empty.
    store(User, Key, "First", RegistryValue::text("one"));
    store(User, Key, "Count", RegistryValue::number(3));
    store(User, Key, "Second", RegistryValue::text("two"));
    store(User, Key, "", RegistryValue::text("default"));
    store(User, Key, "Third", RegistryValue::text("three"));

    using SV = CRegistry::StringValue;
    // The first limit is the length of a value name, the second the number of entries.
    EXPECT_EQ(registry.ReadStrings(Key, 259, 30),
        (std::vector<SV> { { "First", "one" }, { "Second", "two" } }));
    EXPECT_EQ(registry.ReadStrings(Key, 259, 1), (std::vector<SV> { { "First", "one" } }))
        << "never more than asked for";
    // A limit of 3 shortens the names, "Second" to "Sec", and drops no entry. The three-letter
    // texts would fit either way.
    EXPECT_EQ(
        registry.ReadStrings(Key, 3, 30), (std::vector<SV> { { "Fir", "one" }, { "Sec", "two" } }));
    EXPECT_TRUE(registry.ReadStrings(Key, 259, 0).empty());
    EXPECT_TRUE(registry.ReadStrings(std::string(Key) + "\\Missing", 259, 30).empty());
    EXPECT_TRUE(
        capture.contains("CRegistry::ReadStrings: loaded SOFTWARE\\TOLVEK\\Test\\Second two\n"))
        << capture.text();
}

// --- deleting --------------------------------------------------------------------------------

TEST_F(RegistryTest, DeleteSubKeyCases)
{
    // Keeps the deletes in the user hive, where the cases create their keys; the default type
    // would try the machine hive first.
    registry.SetMasterKeyType(CRegistry::KeyTypeUser);
    const std::string tree = std::string(Key) + "\\Tree";
    struct Case
    {
        const char *what;
        std::vector<std::string> keys; // created first
        std::string path;
        bool recurse;
        // Success and absence are separate matters: deleting a missing key succeeds with `recurse`
        // and fails without it, yet the key is gone in both cases.
        bool result;
        bool gone;
    } cases[] = {
        { "missing, recursive", {}, tree, true, true, true },
        { "missing, not recursive", {}, tree, false, false, true },
        { "leaf", { tree }, tree, false, true, true },
        { "with subkeys, not recursive", { tree + "\\A\\B" }, tree, false, false, false },
        { "with subkeys, recursive", { tree + "\\A\\B", tree + "\\C" }, tree, true, true, true },
        { "deeper than any fixed buffer", { tree + "\\" + pathOfLength(1100) }, tree, true, true,
            true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Storing a value also creates the keys above it, so "A\B" gives the tree a subkey with a
        // subkey of its own. The deepest path has 25 + 1 + 1100 = 1126 characters, still under the
        // limit of 1299.
        for (const auto &k : c.keys)
            store(User, k, "v", RegistryValue::number(1));
        EXPECT_EQ(registry.DeleteSubKey(c.path, c.recurse), c.result);
        EXPECT_EQ(!keyExists(User, c.path), c.gone);
        // Removes what a refused delete left behind, so the next case starts without the tree.
        registry.DeleteSubKey(tree, true);
    }
}

TEST_F(RegistryTest, DefaultTypeDeletesInTheMachineHiveFirstAndInTheUsersWhenThatFails)
{
    struct Case
    {
        const char *what;
        bool inUser, inMachine, recurse;
        // The user's copy stays only when the machine's was there to be deleted: one call removes
        // at most one of them. With `recurse`, a key missing from the machine hive must still lead
        // on to the user hive, even though a key missing from both counts as success.
        bool result, userKept;
    } cases[] = {
        { "in both hives", true, true, true, true, true },
        { "machine's only", false, true, false, true, false },
        { "user's only, not recursive", true, false, false, true, false },
        { "user's only, recursive", true, false, true, true, false },
        { "in neither, recursive", false, false, true, true, false },
        { "in neither, not recursive", false, false, false, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inUser)
            createKey(User, Key);
        if (c.inMachine)
            createKey(Machine, Key);
        EXPECT_EQ(registry.DeleteSubKey(Key, c.recurse), c.result);
        EXPECT_FALSE(keyExists(Machine, Key));
        EXPECT_EQ(keyExists(User, Key), c.userKept);
        // Reads fall back from the user hive to the machine hive, and the machine's copy is gone
        // by now, so the answer depends on the user's copy alone.
        EXPECT_EQ(registry.KeyExists(Key), c.userKept) << "what reads still find";
        // Goes straight to the user hive to clear the copy kept by the first case, which would
        // otherwise be found by the following ones.
        platform::RegistryKey::remove(User, Key, true);
    }
}

TEST_F(RegistryTest, MissingKeyIsReportedWhenDeletingRecursively)
{
    EXPECT_TRUE(registry.DeleteSubKey(Key, true));
    // The whole output is compared: the default type tries both hives, but the missing key is
    // reported once.
    EXPECT_EQ(capture.text(), "CRegistry::DeleteNodeRecurse: Key not found.\n");
}

TEST_F(RegistryTest, ReadOnlyMachineKeysAreNotDeleted)
{
    // The machine hive shows a key for this simulated USB adapter. The helper is a temporary, but
    // what it adds stays after the statement, as the next check confirms.
    testsupport::FakeSysfs(hives.sysfs())
        .addUsbSerial("ttyUSB0", 0x0403, 0x7E1A, "GW000001", "Gateway", "1-1");
    registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
    const std::string path = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
    // Must hold before the delete is tried: a recursive delete of a missing key returns true, so
    // the refusal below means something only if the key exists.
    ASSERT_TRUE(registry.KeyExists(path));
    EXPECT_FALSE(registry.DeleteSubKey(path, true));
    EXPECT_TRUE(registry.KeyExists(path));
}

TEST_F(RegistryTest, DeleteValueWorksInTheWritableHiveOnly)
{
    store(User, Key, "Value", RegistryValue::number(1));
    store(Machine, Key, "Value", RegistryValue::number(2));
    // Under the default type only the user's value goes, whereas DeleteSubKey with the same type
    // begins in the machine hive.
    EXPECT_TRUE(registry.DeleteValue(Key, "Value"));
    EXPECT_FALSE(stored(User, Key, "Value"));
    EXPECT_TRUE(stored(Machine, Key, "Value"));
    // The machine hive still holds a value of this name; a delete does not fall back to it the way
    // a read would.
    EXPECT_FALSE(registry.DeleteValue(Key, "Value")) << "already gone";
    EXPECT_FALSE(registry.DeleteValue(std::string(Key) + "\\Missing", "Value"));
    EXPECT_FALSE(keyExists(User, std::string(Key) + "\\Missing")) << "deleting creates nothing";

    registry.SetMasterKeyType(CRegistry::KeyTypeMachine);
    EXPECT_TRUE(registry.DeleteValue(Key, "Value"));
    EXPECT_FALSE(stored(Machine, Key, "Value"));
}

// --- keys ------------------------------------------------------------------------------------

TEST_F(RegistryTest, KeyExistsCountsValues)
{
    uint32_t longest = 99;
    EXPECT_FALSE(registry.KeyExists(Key));
    // With a second argument the result is the number of values instead of a yes or no. It is 0
    // for a missing key and for one without values, so this form cannot tell them apart. For a
    // missing key the longest length is not written and stays 99.
    EXPECT_EQ(registry.KeyExists(Key, &longest), 0);
    EXPECT_EQ(longest, 99u);
    createKey(Machine, Key);
    EXPECT_TRUE(registry.KeyExists(Key));
    EXPECT_EQ(registry.KeyExists(Key, &longest), 0);
    // This creates the user's key, which from now on answers in place of the empty one in the
    // machine hive. Of its two names "Longest" is the longer, with 7 characters.
    store(User, Key, "A", RegistryValue::number(1));
    store(User, Key, "Longest", RegistryValue::text("x"));
    EXPECT_EQ(registry.KeyExists(Key, &longest), 2);
    EXPECT_EQ(longest, 7u);
    EXPECT_EQ(registry.KeyExists(Key, nullptr), 2);
}

struct PathCase
{
    const char *what;
    std::string path;
    bool accepted;
};

// Prints the length, because a path near the limit would flood a failure message.
void PrintTo(const PathCase &c, std::ostream *os)
{
    *os << c.what << " path of " << c.path.size();
}

class RegistryPathTest : public RegistryTest, public ::testing::WithParamInterface<PathCase>
{
};

TEST_P(RegistryPathTest, PathsAreUsedWholeOrRefused)
{
    const PathCase &c = GetParam();
    // Created without CRegistry, so even the path that is too long exists, and a refusal cannot be
    // mistaken for a missing key. An empty path would mean the hive's root, so nothing is created
    // for it.
    if (!c.path.empty())
        createKey(Machine, c.path);

    // From here each step builds on the one before: the writes create the key in the user hive,
    // the reads find it there, and "Text" is removed before the key is deleted.
    EXPECT_EQ(registry.WriteNumber(c.path, "Number", int32_t(5)), c.accepted);
    EXPECT_EQ(registry.WriteString(c.path, "Text", "t"), c.accepted);
    int32_t number = 0;
    std::string text;
    EXPECT_EQ(registry.ReadNumber(c.path, "Number", number), c.accepted);
    EXPECT_EQ(registry.ReadString(c.path, "Text", text, 10), c.accepted);
    // One entry, since "Number" is not a text; the count two lines below includes it and is 2.
    EXPECT_EQ(registry.ReadStrings(c.path, 10, 10).size(), c.accepted ? 1u : 0u);
    EXPECT_EQ(registry.KeyExists(c.path), c.accepted);
    EXPECT_EQ(registry.KeyExists(c.path, nullptr), c.accepted ? 2 : 0);
    platform::RegistryKey key;
    EXPECT_EQ(registry.OpenMasterKey(c.path, key, true, false), c.accepted);
    EXPECT_EQ(registry.DeleteValue(c.path, "Text"), c.accepted);
    EXPECT_EQ(registry.DeleteSubKey(c.path, true), c.accepted);
    // DeleteSubKey has already removed the machine's copy of an accepted path, and a recursive
    // delete of a missing key counts as success.
    EXPECT_EQ(registry.DeleteNode(Machine, c.path, true), c.accepted);

    // A refused path touched nothing: not the hive's root, not a shortened path.
    platform::RegistryKey root;
    platform::RegistryKeyInfo info;
    ASSERT_EQ(platform::RegistryKey::open(User, "", platform::RegistryAccess::Read, root),
        RegistryStatus::Ok);
    ASSERT_EQ(root.queryInfo(info), RegistryStatus::Ok);
    EXPECT_EQ(info.valueCount, 0u);
    if (!c.accepted && !c.path.empty()) {
        // The key made at the start must survive both recursive deletes.
        EXPECT_TRUE(keyExists(Machine, c.path));
    }
    // An accepted path leaves its user copy, since the deletes went to the machine hive; its first
    // name is the single key below the root.
    EXPECT_EQ(subKeyCount(User, ""), c.accepted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RegistryPathTest,
    ::testing::Values(PathCase { "Empty", "", false },
        PathCase { "Longest", pathOfLength(CRegistry::MaxKeyPathLength), true },
        PathCase { "TooLong", pathOfLength(CRegistry::MaxKeyPathLength + 1), false }),
    [](const auto &info) { return std::string(info.param.what); });

TEST(RegistryPathHelper, BuildsPathsOfTheAskedLength)
{
    // The lengths lie around the 200 characters a name gets. For 201 a full name would leave one
    // character, too few for a separator and a letter, so the names become 198 and 2: 198 + 1 + 2
    // = 201. For 202 it is 200 + 1 + 1.
    for (size_t n : { 1u, 200u, 201u, 202u, 203u, 1299u, 1300u })
        EXPECT_EQ(pathOfLength(n).size(), n);
}

// --- reports ---------------------------------------------------------------------------------

struct ReportCase
{
    const char *what;
    // Passed to EnableDebugStrings before the action runs.
    bool debug;
    std::function<void(CRegistry &)> action;
    // The entire output of the action, so a line too many fails as well as a missing one.
    std::string expected;
};

void PrintTo(const ReportCase &c, std::ostream *os)
{
    *os << c.what;
}

class RegistryReportTest : public RegistryTest, public ::testing::WithParamInterface<ReportCase>
{
};

TEST_P(RegistryReportTest, WritesTheTraceLines)
{
    store(User, Key, "Port", RegistryValue::number(0x1F));
    store(User, Key, "Name", RegistryValue::text("Wind"));
    // Drops whatever the preparation may have written, so that only the action's lines are
    // compared.
    capture.clear();
    registry.EnableDebugStrings(GetParam().debug);
    GetParam().action(registry);
    EXPECT_EQ(capture.text(), GetParam().expected);
}

const std::string NotFound = "The system cannot find the file specified.";

INSTANTIATE_TEST_SUITE_P(Lines, RegistryReportTest,
    ::testing::Values(ReportCase { "LoadedNumber", false,
                          [](CRegistry &r) {
                              // The "loaded" lines appear even with debug strings off. The number
                              // is shown in hexadecimal and then in decimal, 0x1F as "1F (31)".
                              int32_t v;
                              r.ReadNumber(Key, "Port", v);
                          },
                          "CRegistry::ReadNumber: loaded SOFTWARE\\TOLVEK\\Test\\Port 1F (31)\n" },
        ReportCase { "LoadedString", false,
            [](CRegistry &r) {
                std::string v;
                r.ReadString(Key, "Name", v, 100);
            },
            "CRegistry::ReadString: loaded SOFTWARE\\TOLVEK\\Test\\Name Wind\n" },
        ReportCase { "QueryError", true,
            [](CRegistry &r) {
                uint32_t v;
                r.ReadNumber(Key, "Gone", v);
            },
            "CRegistry::ReadNumber: SOFTWARE\\TOLVEK\\Test Gone RegQueryValueEx() - " + NotFound
                + "\n" },
        ReportCase { "QueryErrorQuiet", false,
            [](CRegistry &r) {
                uint32_t v;
                r.ReadNumber(Key, "Gone", v);
            },
            "" },
        ReportCase { "OpenError", true,
            [](CRegistry &r) {
                // Here the key itself is missing, so the report comes from opening it and
                // ReadNumber adds no line of its own.
                uint32_t v;
                r.ReadNumber("SOFTWARE\\None", "Gone", v);
            },
            "OpenMasterKey: SOFTWARE\\None RegOpenKeyEx() - " + NotFound + "\n" },
        ReportCase { "SetNumber", true, [](CRegistry &r) { r.WriteNumber(Key, "Port", -1); },
            "CRegistry:WriteNumber: Port set to FFFFFFFF (-1)\n" },
        ReportCase { "SetString", true, [](CRegistry &r) { r.WriteString(Key, "Name", "Gust"); },
            "CRegistry:WriteString: Name set to Gust\n" },
        ReportCase { "SetQuiet", false,
            [](CRegistry &r) {
                // The first write would report a set value and the second a created key too; with
                // debug strings off neither does.
                r.WriteString(Key, "Name", "Gust");
                r.WriteString("SOFTWARE\\New", "Name", "Gust");
            },
            "" },
        ReportCase { "Created", true,
            [](CRegistry &r) { r.WriteString("SOFTWARE\\New", "Name", "Gust"); },
            "OpenMasterKey: SOFTWARE\\New Created\n"
            "CRegistry:WriteString: Name set to Gust\n" },
        ReportCase { "TooLongData", true,
            [](CRegistry &r) {
                // The text "Wind" does not fit into the four bytes of a number, so the query fails
                // with a different error from that of a missing value.
                uint32_t v;
                r.ReadNumber(Key, "Name", v);
            },
            "CRegistry::ReadNumber: SOFTWARE\\TOLVEK\\Test Name RegQueryValueEx() - More data "
            "is available.\n" },
        ReportCase { "SetError", true,
            [](CRegistry &r) { r.WriteNumber(Key, std::string(20000, 'n'), 1); },
            "CRegistry:WriteNumber: SOFTWARE\\TOLVEK\\Test " + std::string(20000, 'n')
                + " RegSetValueEx() - The parameter is incorrect.\n" },
        ReportCase { "ReadOnlyKey", true,
            [](CRegistry &r) {
                // The write is refused while the key is being opened, so the line comes from
                // OpenMasterKey and no set error follows.
                r.SetMasterKeyType(CRegistry::KeyTypeMachine);
                r.WriteNumber("HARDWARE\\DEVICEMAP\\SERIALCOMM", "Port", 1);
            },
            "OpenMasterKey: RegCreateKeyEx() - HARDWARE\\DEVICEMAP\\SERIALCOMM Access is "
            "denied.\n" }),
    [](const auto &info) { return std::string(info.param.what); });

} // namespace
