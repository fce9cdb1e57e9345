/*
 * Exercises the registry through its keys, values and transactions, from the byte layout of single
 * values up to damaged files and processes that share a hive. Tests on the fixture hold temporary
 * hives, and several point NIMBREL_USER_HIVE at a file of their own before opening a key, because
 * the path is looked up when a key is opened. The damage tests spoil a prepared hive, read it back
 * through the registry and compare the result with the files moved aside and the notices given.
 * The process tests start REGISTRY_TEST_CHILD and keep in step with it by lines of its output,
 * while direct sqlite3 calls play another program using the same file.
 */
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/registry.h"
#include "platform/registrydamageprompt.h"

#include "childprocess.h"
#include "damagedhive.h"
#include "registrytestsupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

using namespace platform;
using testsupport::ChildProcess;
using testsupport::TempHives;

namespace {

constexpr auto User = RegistryHive::CurrentUser;
constexpr auto Machine = RegistryHive::LocalMachine;

// Succeeds on a key that is already there too, so tests also use it to get a writable handle. It
// checks with EXPECT because ASSERT cannot be used in a function that returns a value; after a
// failure the test goes on with the key as create left it.
RegistryKey createKey(RegistryHive hive, const std::string &path)
{
    RegistryKey key;
    EXPECT_EQ(RegistryKey::create(hive, path, key), RegistryStatus::Ok) << path;
    return key;
}

std::vector<std::string> subKeyNames(const RegistryKey &key)
{
    std::vector<std::string> names;
    std::string name;
    uint32_t i = 0;
    // Any status other than Ok ends the walk, an error as well as the end of the list.
    for (; key.enumSubKey(i, name) == RegistryStatus::Ok; ++i)
        names.push_back(name);
    // Asks the same index once more to prove that the walk stopped at the end. With two subkeys,
    // indexes 0 and 1 give names and index 2 must give NoMoreItems; without this an error halfway
    // would pass as a shorter list.
    EXPECT_EQ(key.enumSubKey(i, name), RegistryStatus::NoMoreItems);
    return names;
}

std::vector<std::string> valueNames(const RegistryKey &key)
{
    std::vector<std::string> names;
    std::string name;
    uint32_t i = 0;
    for (; key.enumValue(i, name) == RegistryStatus::Ok; ++i)
        names.push_back(name);
    // As for subkeys, tells a finished list from one cut short by an error.
    EXPECT_EQ(key.enumValue(i, name), RegistryStatus::NoMoreItems);
    return names;
}

std::string readFile(const std::string &path)
{
    // Binary mode keeps the bytes as they are, since callers compare whole database files. A file
    // that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// GoogleTest makes a new fixture object for each test, so the hives last exactly as long as one
// test. Keys are locals of the test body and are therefore destroyed before the hives.
class RegistryTest : public ::testing::Test
{
protected:
    TempHives hives;
};

} // namespace

// --- values ----------------------------------------------------------------------------------

TEST(RegistryValueLayout, HelpersBuildAndReadTheStoredBytes)
{
    // Numbers are stored with the lowest byte first on any machine, so 0x12345678 must become 78
    // 56 34 12.
    EXPECT_EQ(
        RegistryValue::number(0x12345678).data, (std::vector<uint8_t> { 0x78, 0x56, 0x34, 0x12 }));
    EXPECT_EQ(RegistryValue::text("ab").data, (std::vector<uint8_t> { 'a', 'b', 0 }));
    EXPECT_EQ(RegistryValue::text("").data, (std::vector<uint8_t> { 0 }));
    // Each string ends with a zero and one more zero ends the list: "a" and "bc" take 2 + 3 + 1 =
    // 6 bytes. An empty list is just that last zero.
    EXPECT_EQ(RegistryValue::multiText({ "a", "bc" }).data,
        (std::vector<uint8_t> { 'a', 0, 'b', 'c', 0, 0 }));
    EXPECT_EQ(RegistryValue::multiText({}).data, (std::vector<uint8_t> { 0 }));

    // Readers take what the type promises and nothing else.
    EXPECT_EQ(RegistryValue::text("7").toNumber(), std::nullopt);
    // A number needs all four of its bytes; two are refused and not padded.
    EXPECT_EQ((RegistryValue { RegistryValueType::Number, { 1, 2 } }.toNumber()), std::nullopt);
    EXPECT_EQ(RegistryValue::number(7).toText(), std::nullopt);
    // A text ends at its first zero or, if it has none, at the end of its data. So the two bytes
    // "ab" are read whole, while 'a', 0, 'b', 0 gives only "a".
    EXPECT_EQ((RegistryValue { RegistryValueType::Text, { 'a', 'b' } }.toText()), "ab");
    EXPECT_EQ((RegistryValue { RegistryValueType::Text, { 'a', 0, 'b', 0 } }.toText()), "a");
    // The last string counts even when its closing zero and the one that ends the list are both
    // absent.
    EXPECT_EQ((RegistryValue { RegistryValueType::MultiText, { 'a', 0, 'b' } }.toMultiText()),
        (std::vector<std::string> { "a", "b" }));
}

TEST_F(RegistryTest, TypedValuesRoundTripWithTheirRawBytes)
{
    // The order matters: values are written in it, and enumValue(i) must later give entry i. New
    // entries therefore need names that differ in more than letter case, or two would share one
    // value and shift the rest. The Utf8Text literal is split because a hex escape takes every hex
    // digit after it, so the C would become part of the escape.
    const std::vector<std::pair<const char *, RegistryValue>> cases = {
        { "NumberZero", RegistryValue::number(0) },
        { "NumberMax", RegistryValue::number(0xFFFFFFFF) },
        { "Text", RegistryValue::text("SOFTWARE\\Maker") },
        { "EmptyText", RegistryValue::text("") },
        { "Utf8Text",
            RegistryValue::text("25 \xC2\xB0"
                                "C") },
        { "Multi", RegistryValue::multiText({ "FTDI\\COMPORT&VID_0403&PID_7E1A", "second" }) },
        { "Binary", RegistryValue::binary({ 0x00, 0x01, 0xFF, 0x00 }) },
        { "EmptyBinary", RegistryValue::binary({}) },
        // Raw layouts that do not match the type survive as they are.
        { "ShortNumber", RegistryValue { RegistryValueType::Number, { 0x34, 0x12 } } },
        { "UnterminatedText", RegistryValue { RegistryValueType::Text, { 'h', 'i' } } },
        { "NoType", RegistryValue { RegistryValueType::None, { 9, 8, 7 } } },
        { "", RegistryValue::text("the key's default value") },
    };
    {
        // This handle ends with its block, so the values are read back through another one, opened
        // for reading only.
        RegistryKey key = createKey(User, "Software\\Types");
        for (const auto &[name, value] : cases)
            ASSERT_EQ(key.setValue(name, value), RegistryStatus::Ok) << name;
    }
    RegistryKey key;
    ASSERT_EQ(
        RegistryKey::open(User, "Software\\Types", RegistryAccess::Read, key), RegistryStatus::Ok);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &[name, expected] = cases[i];
        SCOPED_TRACE(name);
        RegistryValue read;
        ASSERT_EQ(key.queryValue(name, read), RegistryStatus::Ok);
        EXPECT_EQ(read, expected);
        std::string enumerated;
        RegistryValue byIndex;
        // Looking up by index must give the same name, type and bytes as looking up by name, also
        // for the default value with its empty name.
        ASSERT_EQ(key.enumValue(uint32_t(i), enumerated, &byIndex), RegistryStatus::Ok);
        EXPECT_EQ(enumerated, name);
        EXPECT_EQ(byIndex, expected);
    }
    // A value may change its type.
    RegistryKey writable = createKey(User, "Software\\Types");
    // Written through a second handle while the reading one stays open; the query after it goes
    // through the older handle and must see the new type.
    ASSERT_EQ(writable.setValue("Text", RegistryValue::number(5)), RegistryStatus::Ok);
    RegistryValue read;
    ASSERT_EQ(key.queryValue("Text", read), RegistryStatus::Ok);
    EXPECT_EQ(read.toNumber(), 5u);
}

TEST_F(RegistryTest, NamesIgnoreLetterCaseAndKeepTheirSpelling)
{
    bool created = false;
    RegistryKey key;
    ASSERT_EQ(
        RegistryKey::create(User, "Software\\Maker\\Nimbrel", key, &created), RegistryStatus::Ok);
    EXPECT_TRUE(created);
    // The flag still holds true from the first call, so this also checks that create sets it to
    // false for an existing key.
    ASSERT_EQ(
        RegistryKey::create(User, "SOFTWARE\\MAKER\\nimbrel", key, &created), RegistryStatus::Ok);
    EXPECT_FALSE(created) << "the same key in other letter case";
    ASSERT_EQ(key.setValue("WxPort", RegistryValue::number(3)), RegistryStatus::Ok);
    // Meets the value written as "WxPort" and replaces its data. The listing below must show one
    // name in the first spelling, and the query must give 4.
    ASSERT_EQ(key.setValue("WXPORT", RegistryValue::number(4)), RegistryStatus::Ok);

    RegistryKey root;
    ASSERT_EQ(RegistryKey::open(User, "software", RegistryAccess::Read, root), RegistryStatus::Ok);
    EXPECT_EQ(subKeyNames(root), std::vector<std::string> { "Maker" });
    RegistryKey product;
    ASSERT_EQ(root.openSubKey("mAkEr\\NIMBREL", RegistryAccess::Read, product), RegistryStatus::Ok);
    EXPECT_EQ(valueNames(product), std::vector<std::string> { "WxPort" });
    RegistryValue value;
    ASSERT_EQ(product.queryValue("wxport", value), RegistryStatus::Ok);
    EXPECT_EQ(value.toNumber(), 4u);
    // Deleted through one handle and looked up through the other, each time in a different
    // spelling.
    ASSERT_EQ(key.deleteValue("wXpOrT"), RegistryStatus::Ok);
    EXPECT_EQ(product.queryValue("WxPort", value), RegistryStatus::NotFound);
    // The key still has "Nimbrel" below it, so it can go only with the whole-tree flag set.
    EXPECT_EQ(RegistryKey::remove(User, "SOFTWARE\\maker", true), RegistryStatus::Ok);
    EXPECT_TRUE(subKeyNames(root).empty());
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrder)
{
    RegistryKey key = createKey(User, "Order");
    // These names are out of order both with and without regard to letter case, so a listing
    // sorted by name in either way would fail. Subkeys and values share the names, which also
    // shows that the two lists are kept apart.
    for (const char *name : { "Zulu", "alpha", "Mike", "bravo" }) {
        RegistryKey child;
        ASSERT_EQ(key.createSubKey(name, child), RegistryStatus::Ok);
        ASSERT_EQ(key.setValue(name, RegistryValue::number(1)), RegistryStatus::Ok);
    }
    EXPECT_EQ(subKeyNames(key), (std::vector<std::string> { "Zulu", "alpha", "Mike", "bravo" }));
    EXPECT_EQ(valueNames(key), (std::vector<std::string> { "Zulu", "alpha", "Mike", "bravo" }));

    // Overwriting keeps the place; deleting closes the gap; a new one goes last.
    ASSERT_EQ(key.setValue("ZULU", RegistryValue::text("again")), RegistryStatus::Ok);
    ASSERT_EQ(key.deleteValue("alpha"), RegistryStatus::Ok);
    ASSERT_EQ(RegistryKey::remove(User, "Order\\alpha", false), RegistryStatus::Ok);
    // Differs from the deleted "alpha" only in letter case. It must come last and in its new
    // spelling, so neither the old place nor the old name outlives the delete.
    ASSERT_EQ(key.setValue("Alpha", RegistryValue::number(2)), RegistryStatus::Ok);
    RegistryKey child;
    ASSERT_EQ(key.createSubKey("Alpha", child), RegistryStatus::Ok);
    EXPECT_EQ(valueNames(key), (std::vector<std::string> { "Zulu", "Mike", "bravo", "Alpha" }));
    EXPECT_EQ(subKeyNames(key), (std::vector<std::string> { "Zulu", "Mike", "bravo", "Alpha" }));
}

TEST_F(RegistryTest, DeleteRemovesWholeTreesOnlyWhenAsked)
{
    // One call makes the missing keys on the way as well, here "Software" and "Maker".
    RegistryKey top = createKey(User, "Software\\Maker\\Product");
    createKey(User, "Software\\Maker\\Product\\Connections\\Connect1\\NMEA 0183")
        .setValue("WxPort", RegistryValue::number(7));
    createKey(User, "Software\\Maker\\Product\\Connections\\Connect2");
    createKey(User, "Software\\Maker\\Other").setValue("Kept", RegistryValue::number(1));
    top.setValue("WxIFBus", RegistryValue::number(2));

    // Refused because "Connections" is below it. The refusal must change nothing, since the later
    // calls still find the whole tree.
    EXPECT_EQ(
        RegistryKey::remove(User, "Software\\Maker\\Product", false), RegistryStatus::HasSubKeys);
    // A key without subkeys needs no whole-tree flag.
    EXPECT_EQ(RegistryKey::remove(User, "Software\\Maker\\Product\\Connections\\Connect2", false),
        RegistryStatus::Ok);
    EXPECT_EQ(RegistryKey::remove(User, "Software\\Maker\\Product", true), RegistryStatus::Ok);
    EXPECT_EQ(
        RegistryKey::remove(User, "Software\\Maker\\Product", true), RegistryStatus::NotFound);
    EXPECT_EQ(
        RegistryKey::remove(User, "Software\\Maker\\Missing", false), RegistryStatus::NotFound);
    // The empty path is refused even with the flag for whole trees, so a caller that passes an
    // empty string cannot clear a hive.
    EXPECT_EQ(RegistryKey::remove(User, "", true), RegistryStatus::InvalidArgument);

    RegistryKey key;
    // Looks two levels below the removed key, to show that the delete reached further than its
    // direct subkeys.
    EXPECT_EQ(RegistryKey::open(User, "Software\\Maker\\Product\\Connections\\Connect1",
                  RegistryAccess::Read, key),
        RegistryStatus::NotFound);
    ASSERT_EQ(
        RegistryKey::open(User, "Software\\Maker", RegistryAccess::Read, key), RegistryStatus::Ok);
    EXPECT_EQ(subKeyNames(key), std::vector<std::string> { "Other" });

    // A key made again under the old name starts empty: no values came back with it.
    RegistryKey again
        = createKey(User, "Software\\Maker\\Product\\Connections\\Connect1\\NMEA 0183");
    RegistryValue value;
    EXPECT_EQ(again.queryValue("WxPort", value), RegistryStatus::NotFound);
    RegistryKey product;
    // "Product" came back only as a step on the way to the key created above, and it too must have
    // lost its old values.
    ASSERT_EQ(RegistryKey::open(User, "Software\\Maker\\Product", RegistryAccess::Read, product),
        RegistryStatus::Ok);
    EXPECT_EQ(product.queryValue("WxIFBus", value), RegistryStatus::NotFound);
}

TEST_F(RegistryTest, QueryInfoCountsAndMeasures)
{
    RegistryKey key = createKey(User, "Info");
    // An empty key must report zero for the longest name as well as for the counts.
    RegistryKeyInfo info;
    ASSERT_EQ(key.queryInfo(info), RegistryStatus::Ok);
    EXPECT_EQ(info.subKeyCount, 0u);
    EXPECT_EQ(info.valueCount, 0u);
    EXPECT_EQ(info.longestValueName, 0u);

    RegistryKey child;
    key.createSubKey("A", child);
    key.createSubKey("Longest", child);
    // Lies below "A" and not directly below the key, so it must change neither the count nor the
    // longest name.
    key.createSubKey("A\\Grandchild That Does Not Count", child);
    key.setValue("Location", RegistryValue::text("Mast"));
    key.setValue("BusNamePart1", RegistryValue::number(1));
    key.setValue("Raw", RegistryValue::binary(std::vector<uint8_t>(300, 1)));
    ASSERT_EQ(key.queryInfo(info), RegistryStatus::Ok);
    // Only "A" and "Longest" count, and the longer of them has 7 letters.
    EXPECT_EQ(info.subKeyCount, 2u);
    EXPECT_EQ(info.longestSubKeyName, 7u);
    EXPECT_EQ(info.valueCount, 3u);
    // The longest name and the longest data may come from different values: "BusNamePart1" has 12
    // letters, while the 300 bytes belong to "Raw".
    EXPECT_EQ(info.longestValueName, 12u);
    EXPECT_EQ(info.longestValueData, 300u);
}

TEST_F(RegistryTest, RefusesBadPathsNamesAndAccess)
{
    RegistryKey key;
    // One letter over the limit for a single name; the create after the loop shows that 255
    // letters are still accepted.
    const std::string longName(256, 'k');
    // Covers an empty part in the middle, at the front and at the end, a lone separator, and a
    // name that is too long, both as the first part and after a good one.
    const std::vector<std::string> badPaths
        = { "a\\\\b", "\\a", "a\\", "\\", longName, "ok\\" + longName };
    for (const std::string &path : badPaths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(RegistryKey::open(User, path, RegistryAccess::Read, key),
            RegistryStatus::InvalidArgument);
        EXPECT_EQ(RegistryKey::create(User, path, key), RegistryStatus::InvalidArgument);
        EXPECT_EQ(RegistryKey::remove(User, path, true), RegistryStatus::InvalidArgument);
    }
    EXPECT_EQ(RegistryKey::create(User, std::string(255, 'k'), key), RegistryStatus::Ok);
    // The key is still open from the create just before, so the check below shows that a failed
    // open closes an earlier key and does not leave it in use.
    EXPECT_EQ(
        RegistryKey::open(User, "Missing", RegistryAccess::Read, key), RegistryStatus::NotFound);
    EXPECT_FALSE(key.isOpen()) << "a failed open leaves the key closed";

    createKey(User, "ReadOnly").setValue("v", RegistryValue::number(1));
    ASSERT_EQ(RegistryKey::open(User, "ReadOnly", RegistryAccess::Read, key), RegistryStatus::Ok);
    // The value exists, so the refusal comes from the access the key was opened with and not from
    // a failed lookup.
    EXPECT_EQ(key.setValue("v", RegistryValue::number(2)), RegistryStatus::AccessDenied);
    EXPECT_EQ(key.deleteValue("v"), RegistryStatus::AccessDenied);
    RegistryKey writable;
    ASSERT_EQ(
        RegistryKey::open(User, "readonly", RegistryAccess::Write, writable), RegistryStatus::Ok);
    // With write access a missing value is NotFound, which keeps it apart from the AccessDenied
    // above.
    EXPECT_EQ(writable.deleteValue("missing"), RegistryStatus::NotFound);

    // A key that was never opened and, below, one closed by hand must answer alike, with
    // InvalidArgument rather than NotFound.
    RegistryKey closed;
    RegistryValue value;
    std::string name;
    RegistryKeyInfo info;
    EXPECT_EQ(closed.queryValue("v", value), RegistryStatus::InvalidArgument);
    EXPECT_EQ(closed.setValue("v", value), RegistryStatus::InvalidArgument);
    EXPECT_EQ(closed.enumSubKey(0, name), RegistryStatus::InvalidArgument);
    EXPECT_EQ(closed.queryInfo(info), RegistryStatus::InvalidArgument);
    key.close();
    EXPECT_EQ(key.queryValue("v", value), RegistryStatus::InvalidArgument);
}

// A handle does not keep its key alive. Once the key is removed, calls through the handle give
// NotFound, and a write must not quietly make the key again.
TEST_F(RegistryTest, KeyDeletedBehindAnOpenHandle)
{
    RegistryKey key = createKey(User, "Doomed");
    ASSERT_EQ(RegistryKey::remove(User, "Doomed", true), RegistryStatus::Ok);
    std::string name;
    RegistryKeyInfo info;
    EXPECT_EQ(key.setValue("v", RegistryValue::number(1)), RegistryStatus::NotFound);
    EXPECT_EQ(key.enumSubKey(0, name), RegistryStatus::NotFound);
    EXPECT_EQ(key.enumValue(0, name), RegistryStatus::NotFound);
    EXPECT_EQ(key.queryInfo(info), RegistryStatus::NotFound);
    RegistryKey child;
    EXPECT_EQ(key.openSubKey("x", RegistryAccess::Read, child), RegistryStatus::NotFound);
    // Starts as true so that the failing call has to set it to false; otherwise the check below
    // would prove nothing.
    bool created = true;
    EXPECT_EQ(key.createSubKey("x", child, &created), RegistryStatus::NotFound);
    EXPECT_FALSE(created);
    RegistryKey gone;
    EXPECT_EQ(
        RegistryKey::open(User, "Doomed", RegistryAccess::Read, gone), RegistryStatus::NotFound)
        << "the deleted key was not brought back";
}

TEST_F(RegistryTest, HivesAreSeparateFilesChosenByTheEnvironment)
{
    // The same path and value name in both hives, so a mix-up of the two would show as the wrong
    // text.
    createKey(User, "Software\\Maker").setValue("Where", RegistryValue::text("user"));
    createKey(Machine, "Software\\Maker").setValue("Where", RegistryValue::text("machine"));
    RegistryKey key;
    RegistryValue value;
    ASSERT_EQ(
        RegistryKey::open(User, "Software\\Maker", RegistryAccess::Read, key), RegistryStatus::Ok);
    ASSERT_EQ(key.queryValue("Where", value), RegistryStatus::Ok);
    EXPECT_EQ(value.toText(), "user");
    ASSERT_EQ(RegistryKey::open(Machine, "Software\\Maker", RegistryAccess::Read, key),
        RegistryStatus::Ok);
    ASSERT_EQ(key.queryValue("Where", value), RegistryStatus::Ok);
    EXPECT_EQ(value.toText(), "machine");
    EXPECT_EQ(registryHivePath(User), hives.userHive());
    EXPECT_TRUE(std::filesystem::exists(hives.userHive()));
    EXPECT_TRUE(std::filesystem::exists(hives.machineHive()));

    // Another file is another hive; a key opened before keeps its own.
    RegistryKey before = createKey(User, "Software\\Maker");
    const std::string other = (hives.dir / "other.db").string();
    // Changed while "before" is open. The next open must follow the variable to a file without
    // that key, while the open handle goes on reading the first file.
    setenv("NIMBREL_USER_HIVE", other.c_str(), 1);
    EXPECT_EQ(RegistryKey::open(User, "Software\\Maker", RegistryAccess::Read, key),
        RegistryStatus::NotFound);
    ASSERT_EQ(before.queryValue("Where", value), RegistryStatus::Ok);
    EXPECT_EQ(value.toText(), "user");
    setenv("NIMBREL_USER_HIVE", hives.userHive().c_str(), 1);
}

TEST(RegistryHivePath, DefaultsToTheXdgConfigFolder)
{
    const char *oldXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied because the environment calls below may change or free the text that getenv returned.
    const std::string saved = oldXdg ? oldXdg : "";
    // Both variables take precedence over the default folder, so they have to go before the
    // default can be seen.
    unsetenv("NIMBREL_USER_HIVE");
    unsetenv("NIMBREL_MACHINE_HIVE");
    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    EXPECT_EQ(registryHivePath(User), "/xdg/config/nimbrel/user-registry.db");
    EXPECT_EQ(registryHivePath(Machine), "/xdg/config/nimbrel/machine-registry.db");
    setenv("NIMBREL_MACHINE_HIVE", "/elsewhere/m.db", 1);
    EXPECT_EQ(registryHivePath(Machine), "/elsewhere/m.db");
    unsetenv("NIMBREL_MACHINE_HIVE");
    // Only whether the pointer was null is used here, not the text behind it. That keeps a
    // variable that was unset apart from one that was set but empty.
    if (oldXdg)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RegistryTest, TransactionCommitsAllOrNothing)
{
    {
        RegistryTransaction transaction(User);
        ASSERT_TRUE(transaction.isActive());
        // The key is not told about the transaction: work on a hive joins the one that is open on
        // it.
        createKey(User, "Tx\\Dropped").setValue("a", RegistryValue::number(1));
        // dies without commit
    }
    RegistryKey key;
    // Looks for the parent, which the create had made on the way; undoing must remove that too and
    // not only the last key.
    EXPECT_EQ(RegistryKey::open(User, "Tx", RegistryAccess::Read, key), RegistryStatus::NotFound);
    {
        RegistryTransaction transaction(User);
        RegistryKey kept = createKey(User, "Tx\\Kept");
        kept.setValue("a", RegistryValue::number(1));
        // A failing step inside leaves the steps before it in place.
        EXPECT_EQ(RegistryKey::remove(User, "Tx\\Missing", true), RegistryStatus::NotFound);
        kept.setValue("b", RegistryValue::number(2));
        EXPECT_EQ(transaction.commit(), RegistryStatus::Ok);
        // A transaction can be committed once; after that it is over and a second commit is
        // refused.
        EXPECT_EQ(transaction.commit(), RegistryStatus::InvalidArgument);
    }
    ASSERT_EQ(RegistryKey::open(User, "Tx\\Kept", RegistryAccess::Read, key), RegistryStatus::Ok);
    EXPECT_EQ(valueNames(key), (std::vector<std::string> { "a", "b" }));

    // Nested: the inner part can be undone alone; only the outer commit makes anything last.
    {
        RegistryTransaction outer(User);
        RegistryKey kept = createKey(User, "Tx\\Kept");
        kept.setValue("c", RegistryValue::number(3));
        {
            RegistryTransaction undone(User);
            ASSERT_TRUE(undone.isActive());
            // Written through a key opened in the outer part, yet undone with the inner one: the
            // innermost open transaction decides, not where the key came from.
            kept.setValue("d", RegistryValue::number(4));
        }
        {
            RegistryTransaction inner(User);
            kept.setValue("e", RegistryValue::number(5));
            // Ok here only hands "e" to the outer transaction, which could still undo it.
            EXPECT_EQ(inner.commit(), RegistryStatus::Ok);
        }
        EXPECT_EQ(outer.commit(), RegistryStatus::Ok);
    }
    // Of the three nested writes "c" and "e" remain and "d" is gone. The reading key was opened
    // before the transaction and sees the result without being opened again.
    EXPECT_EQ(valueNames(key), (std::vector<std::string> { "a", "b", "c", "e" }));
}

namespace {

void writeGarbage(const std::string &path)
{
    const std::string garbage = "this is not a database, but a settings file someone cares about\n";
    std::string content;
    // The line is 64 bytes long, so 128 copies make exactly 8192 bytes. The file begins with plain
    // text where SQLite expects its header.
    while (content.size() < 8192)
        content += garbage;
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete when the function returns.
    std::ofstream(path, std::ios::binary) << content;
}

// SQLite opens this file without complaint, so the registry has to notice from something else that
// it is not one of its hives.
void writeForeignDatabase(const std::string &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(
        db, "CREATE TABLE keys(x); INSERT INTO keys VALUES('precious')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

TEST_F(RegistryTest, DamagedOrForeignHiveIsMovedAsideAndANewOneStarted)
{
    const std::pair<const char *, void (*)(const std::string &)> cases[] = {
        { "not a database at all", writeGarbage },
        { "another program's database", writeForeignDatabase },
    };
    for (const auto &[what, write] : cases) {
        SCOPED_TRACE(what);
        // Each case gets a file named after it, so the search below finds only what this case
        // moved aside.
        const std::string path = (hives.dir / (std::string(what) + ".db")).string();
        write(path);
        // Read before the registry first meets the file, to have the untouched bytes for the
        // comparison.
        const std::string content = readFile(path);
        setenv("NIMBREL_USER_HIVE", path.c_str(), 1);

        // Has to be in place before the create, since that call meets the bad file and reports it.
        DebugOutputCapture capture;
        RegistryKey key;
        ASSERT_EQ(RegistryKey::create(User, "Fresh", key), RegistryStatus::Ok);
        EXPECT_EQ(key.setValue("v", RegistryValue::number(1)), RegistryStatus::Ok);
        EXPECT_TRUE(capture.contains("is not a valid database")) << capture.text();

        std::vector<std::filesystem::path> aside;
        for (const auto &entry : std::filesystem::directory_iterator(hives.dir))
            if (entry.path().filename().string().rfind(std::string(what) + ".db.damaged-", 0) == 0)
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0].string()), content) << "the damaged file is kept untouched";
        EXPECT_TRUE(capture.contains(aside[0].string())) << capture.text();
    }
}

// --- damaged hives ------------------------------------------------------------------------------

namespace {

// What the test content still gives through the registry; a value read back wrong is a failure.
struct Survivors
{
    uint32_t keys = 0;
    // Number and Text are counted apart, so a key can add up to two.
    uint32_t values = 0;
};

// Tries each key of the test content. A key or value that is gone is simply not counted, but a
// status other than Ok or NotFound, or a value with the wrong content, fails the test. The first
// open is often what makes the registry meet the damage, so callers set up their recording before
// calling this.
Survivors countSurvivors(RegistryHive hive)
{
    Survivors found;
    for (int n = 0; n < testsupport::TestHiveKeys; ++n) {
        RegistryKey key;
        const RegistryStatus status
            = RegistryKey::open(hive, testsupport::testKeyPath(n), RegistryAccess::Read, key);
        EXPECT_TRUE(status == RegistryStatus::Ok || status == RegistryStatus::NotFound);
        if (status != RegistryStatus::Ok)
            continue;
        ++found.keys;
        RegistryValue value;
        if (key.queryValue("Number", value) == RegistryStatus::Ok) {
            EXPECT_EQ(value, RegistryValue::number(uint32_t(n)));
            ++found.values;
        }
        if (key.queryValue("Text", value) == RegistryStatus::Ok) {
            EXPECT_EQ(value, RegistryValue::text(testsupport::testHiveText(n)));
            ++found.values;
        }
    }
    return found;
}

// Finds files by the prefix the registry gives them, such as "live.db.damaged-". A database can
// have a write-ahead log and shared memory beside it; those names are left out so that one damaged
// hive counts as one file.
std::vector<std::filesystem::path> movedAside(
    const std::filesystem::path &dir, const std::string &file)
{
    std::vector<std::filesystem::path> aside;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(file + ".damaged-", 0) == 0 && name.find("-wal") == std::string::npos
            && name.find("-shm") == std::string::npos)
            aside.push_back(entry.path());
    }
    return aside;
}

// Collects damage notices for as long as it lives. The handler keeps a pointer to this object, so
// it must stay where it was built; the mutex member already rules out copying and moving.
class RecordedDamage
{
public:
    RecordedDamage()
    {
        setRegistryDamageHandler([this](const RegistryDamageNotice &notice) {
            // The lock allows a notice to arrive on another thread than the one that reads the
            // list.
            std::lock_guard lock(m_mutex);
            m_notices.push_back(notice);
        });
    }
    // Runs before the members are destroyed, so the handler is taken away while the mutex and the
    // list it uses still exist.
    ~RecordedDamage() { setRegistryDamageHandler({}); }
    std::vector<RegistryDamageNotice> notices() const
    {
        std::lock_guard lock(m_mutex);
        // Gives a copy, which the caller can go through after the lock is released.
        return m_notices;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<RegistryDamageNotice> m_notices;
};

// The numbers are lower limits and not exact results, so a repair that saves more still passes.
struct DamageCase
{
    testsupport::HiveDamage damage;
    uint32_t minimumKeys; // of TestHiveKeys
    uint32_t minimumValues; // of twice as many
};

// Joins the parameter to the ordinary fixture, which gives these tests their own temporary hives
// as well.
class DamagedHive : public RegistryTest, public ::testing::WithParamInterface<DamageCase>
{
};

} // namespace

TEST_P(DamagedHive, IsMovedAsideAndWhatCanBeReadIsKeptInANewOne)
{
    const DamageCase &c = GetParam();
    for (const RegistryHive hive : { User, Machine }) {
        SCOPED_TRACE(hive == User ? "user hive" : "machine hive");
        const std::string file = hive == User ? "damaged-user.db" : "damaged-machine.db";
        const std::string path = (hives.dir / file).string();
        testsupport::writeTestHive(hive, path, path + ".other");
        testsupport::damageHive(path, c.damage);
        // Taken after the damage and before the registry is pointed at the file, so it holds
        // exactly the bytes that must turn up in the file moved aside.
        const std::string damaged = readFile(path);

        // Made new for each hive and before its first open, so the count of one notice belongs to
        // this hive alone.
        RecordedDamage recorded;
        setenv(testsupport::hiveVariable(hive), path.c_str(), 1);
        const Survivors found = countSurvivors(hive);
        std::printf("%s: %u of %d keys and %u of %d values kept\n",
            testsupport::hiveDamageName(c.damage), found.keys, testsupport::TestHiveKeys,
            found.values, 2 * testsupport::TestHiveKeys);
        EXPECT_GE(found.keys, c.minimumKeys);
        EXPECT_GE(found.values, c.minimumValues);

        const auto aside = movedAside(hives.dir, file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0].string()), damaged) << "the damaged file is kept as it was";
        const auto notices = recorded.notices();
        ASSERT_EQ(notices.size(), 1u) << "told once";
        EXPECT_EQ(notices[0].hive, hive);
        EXPECT_EQ(notices[0].path, path);
        EXPECT_EQ(notices[0].movedTo, aside[0].string());
        // The count takes in the parent of the test keys, which countSurvivors does not open: 200
        // keys found means 201 in the notice.
        EXPECT_EQ(notices[0].keysSaved, found.keys + 1) << "and \"Settings\" itself";
        EXPECT_EQ(notices[0].valuesSaved, found.values);

        // The new file is sound: it takes writes and keeps them.
        RegistryKey key;
        ASSERT_EQ(RegistryKey::create(hive, "Settings\\New", key), RegistryStatus::Ok);
        EXPECT_EQ(key.setValue("v", RegistryValue::number(5)), RegistryStatus::Ok);
        // Counts again after the write: the saved values must still be there, and the check below
        // shows that the new file was not itself taken for damaged.
        EXPECT_EQ(countSurvivors(hive).values, found.values);
        EXPECT_EQ(recorded.notices().size(), 1u);
    }
}

// Each case gives the damage, the fewest keys and the fewest values; the counts printed by the
// test show how close a result comes to them. The last argument names the cases, and GoogleTest
// needs those names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Registry, DamagedHive,
    // Every key survives through its index; values are lost with the pages that held them.
    ::testing::Values(DamageCase { testsupport::HiveDamage::LaterPages, 200, 295 },
        DamageCase { testsupport::HiveDamage::MiddlePage, 200, 368 },
        DamageCase { testsupport::HiveDamage::Header, 200, 400 },
        DamageCase { testsupport::HiveDamage::Truncated, 200, 167 }),
    [](const auto &info) { return std::string(testsupport::hiveDamageName(info.param.damage)); });

TEST_F(RegistryTest, DamageMetByAnOperationReplacesTheFileAndTheOperationStillWorks)
{
    const std::string path = (hives.dir / "live.db").string();
    testsupport::writeTestHive(User, path, (hives.dir / "other.db").string());
    setenv("NIMBREL_USER_HIVE", path.c_str(), 1);
    RegistryKey first;
    // Opened while the file is still sound, so the damage is met later by a connection already in
    // use and not while opening the hive.
    ASSERT_EQ(RegistryKey::open(User, testsupport::testKeyPath(0), RegistryAccess::Write, first),
        RegistryStatus::Ok);

    // The file is damaged behind the open hive, and another writer makes this process read it
    // from disk again.
    testsupport::damageHive(path, testsupport::HiveDamage::LaterPages);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // Any committed write would do, since it tells SQLite's other connections that their cached
    // pages are out of date. This one needs only the first page, where user_version is kept, so it
    // can succeed although later pages are damaged.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    RecordedDamage recorded;
    const Survivors found = countSurvivors(User);
    EXPECT_GE(found.keys, 1u);
    EXPECT_EQ(recorded.notices().size(), 1u);
    EXPECT_EQ(movedAside(hives.dir, "live.db").size(), 1u);
    // A key opened before the damage names the same key in the new file.
    EXPECT_EQ(first.setValue("Later", RegistryValue::number(9)), RegistryStatus::Ok);
    RegistryValue value;
    // Key 0 was written with the number 0. Reading it through the old handle shows that the handle
    // reaches the saved content and not just an empty key of the same name.
    EXPECT_EQ(first.queryValue("Number", value), RegistryStatus::Ok);
    EXPECT_EQ(value, RegistryValue::number(0));
}

TEST_F(RegistryTest, TheUserIsToldOnceOnTheThreadOfThePrompt)
{
    // Stands in for the user and keeps the message boxes it is asked to show, so they can be
    // counted and read below.
    ScriptedPrompter prompter;
    RegistryDamagePrompt prompt;
    const std::string path = (hives.dir / "told.db").string();
    testsupport::writeTestHive(User, path, (hives.dir / "other.db").string());
    testsupport::damageHive(path, testsupport::HiveDamage::MiddlePage);
    setenv("NIMBREL_USER_HIVE", path.c_str(), 1);
    // Met on another thread, and used again afterwards.
    std::thread([] { countSurvivors(User); }).join();
    // By now the new file is in place, so this second use, on the test's own thread, must not lead
    // to another message.
    countSurvivors(User);
    // The damage was met on a thread that has already ended, so the message can appear only when
    // this thread handles its own messages; up to five seconds are allowed for that.
    EXPECT_TRUE(pumpUntil([&] { return !prompter.messageBoxes().empty(); }, 5000));
    // One more round after the first box gives a second one, if it were waiting, the chance to
    // appear before the boxes are counted.
    pumpMessages();
    const auto boxes = prompter.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, MessageIcon::Warning);
    EXPECT_NE(boxes[0].text.find("The settings file " + path + " was damaged."), std::string::npos)
        << boxes[0].text;
    EXPECT_NE(
        boxes[0].text.find("moved aside to " + movedAside(hives.dir, "told.db").at(0).string()),
        std::string::npos)
        << boxes[0].text;
}

// --- several processes -------------------------------------------------------------------------

TEST_F(RegistryTest, TwoProcessesWritingOneHiveLoseNothing)
{
    constexpr int Count = 1000;
    // Opened before the children write: reads must still see what they commit.
    RegistryKey watcher = createKey(User, "Hammer");
    {
        // Both are started before either is waited for, so that their writes overlap.
        ChildProcess first(REGISTRY_TEST_CHILD, { "hammer", "first", std::to_string(Count) });
        ChildProcess second(REGISTRY_TEST_CHILD, { "hammer", "second", std::to_string(Count) });
        ASSERT_TRUE(first.started() && second.started());
        EXPECT_EQ(first.wait(), 0);
        EXPECT_EQ(second.wait(), 0);
    }
    RegistryValue counter;
    ASSERT_EQ(watcher.queryValue("Counter", counter), RegistryStatus::Ok);
    // Both children raise the same counter, 1000 times each, so it must reach 2000. If one wrote
    // back a number it had read before the other's write, the sum would be lower.
    EXPECT_EQ(counter.toNumber(), uint32_t(2 * Count)) << "a read-add-write was lost";
    RegistryKey values;
    ASSERT_EQ(watcher.openSubKey("Values", RegistryAccess::Read, values), RegistryStatus::Ok);
    RegistryKeyInfo info;
    ASSERT_EQ(values.queryInfo(info), RegistryStatus::Ok);
    // Names carry the child's own prefix, from "first_0" to "second_999", so no write replaces
    // another and all 2000 must be there.
    EXPECT_EQ(info.valueCount, uint32_t(2 * Count));
    for (const char *name : { "first", "second" })
        for (int i = 0; i < Count; ++i) {
            RegistryValue value;
            ASSERT_EQ(values.queryValue(std::string(name) + "_" + std::to_string(i), value),
                RegistryStatus::Ok);
            EXPECT_EQ(value.toNumber(), uint32_t(i));
        }
}

// Processes that find the hive's file half made by another (there, and the other in the middle
// of writing its first state) wait for it like for any other busy hive, and then all open it.
TEST_F(RegistryTest, ProcessesMeetingAHiveBeingCreatedWaitForIt)
{
    constexpr int Processes = 3;
    const std::string path = (hives.dir / "being-created.db").string();
    setenv("NIMBREL_USER_HIVE", path.c_str(), 1);
    sqlite3 *creator = nullptr;
    ASSERT_EQ(sqlite3_open_v2(
                  path.c_str(), &creator, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        SQLITE_OK);
    // Takes the write lock at once, with nothing written yet. The children therefore find a file
    // that exists, has no content and is locked.
    ASSERT_EQ(sqlite3_exec(creator, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < Processes; ++i) {
        children.push_back(std::make_unique<ChildProcess>(
            REGISTRY_TEST_CHILD, std::vector<std::string> { "create", "P" + std::to_string(i) }));
        ASSERT_TRUE(children.back()->started());
        // Waits until each child is running, so that the time needed to start them does not use up
        // the time under the lock.
        ASSERT_EQ(children.back()->readLine(), "ready");
    }
    // Lets the children go on, in a loop of its own so that they all try the hive at nearly the
    // same moment.
    for (auto &child : children)
        child->closeInput();
    // Long enough for the children to meet the other's lock on an idle machine; a busy one only
    // makes the test weaker, never wrong.
    const bool answeredWhileLocked = children.back()->outputWithin(2000);
    // Ends the lock without having written anything, so the children are left to make the hive's
    // first state themselves.
    sqlite3_exec(creator, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(creator);
    for (auto &child : children) {
        // The early answer is not a failure by itself; it only chooses the message that explains a
        // wrong line.
        EXPECT_EQ(child->readLine(), "created")
            << (answeredWhileLocked ? "gave up while the hive was being made"
                                    : "failed after the hive was made");
        EXPECT_EQ(child->wait(), 0);
    }

    RegistryKey key;
    ASSERT_EQ(RegistryKey::open(User, "Created", RegistryAccess::Read, key), RegistryStatus::Ok);
    // Each child left a value under its own name. Finding P0, P1 and P2 together shows that no
    // child replaced the file another had already set up.
    for (int i = 0; i < Processes; ++i) {
        RegistryValue value;
        EXPECT_EQ(key.queryValue("P" + std::to_string(i), value), RegistryStatus::Ok) << i;
    }
}

TEST_F(RegistryTest, WriterKilledInTheMiddleLeavesAWholeHive)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        ChildProcess child(REGISTRY_TEST_CHILD, { "churn" });
        ASSERT_TRUE(child.started());
        // The checks below need a generation that is already committed, so the delay starts only
        // after the child has reported.
        ASSERT_EQ(child.readLine(), "ready");
        // The delay grows from 10 to 80 milliseconds over the eight rounds, so the kill lands at
        // different points of the child's work.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + 10 * round));
        child.killHard();

        // The newest committed generation is there whole; nothing of a half-written one.
        RegistryKey key;
        ASSERT_EQ(RegistryKey::open(User, "Churn", RegistryAccess::Read, key), RegistryStatus::Ok);
        RegistryValue generation;
        ASSERT_EQ(key.queryValue("Generation", generation), RegistryStatus::Ok);
        // The texts of one generation begin with its number: for generation 12 each must start
        // with "12:". A text left from another generation would show by its prefix.
        const std::string prefix = std::to_string(generation.toNumber().value_or(0)) + ":";
        RegistryKeyInfo info;
        ASSERT_EQ(key.queryInfo(info), RegistryStatus::Ok);
        // Fifty values V0 to V49 and "Generation" itself.
        EXPECT_EQ(info.valueCount, 51u);
        for (int i = 0; i < 50; ++i) {
            RegistryValue value;
            ASSERT_EQ(key.queryValue("V" + std::to_string(i), value), RegistryStatus::Ok);
            // A search that may match only at the start gives 0 if the text begins with the prefix
            // and npos otherwise, so a missing or wrong text fails too.
            EXPECT_EQ(value.toText().value_or("").rfind(prefix, 0), 0u) << "V" << i;
        }
        // And the file itself is sound.
        sqlite3 *db = nullptr;
        // A separate connection, opened for reading only, lets SQLite judge the file without going
        // through the registry.
        ASSERT_EQ(sqlite3_open_v2(hives.userHive().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        sqlite3_stmt *check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
        // A sound database gives a single row reading "ok"; otherwise the rows describe the
        // problems, and the first one shows in the failed comparison.
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
        // Has to come before the close, because sqlite3_close refuses to close a connection that
        // still has a statement.
        sqlite3_finalize(check);
        sqlite3_close(db);
    }
}
