/*
 * Checks the registry writer and WriteUsbFlags against temporary hives, comparing both the stored
 * values and the exact debugger output. The first group of tests calls the Log methods directly
 * and needs no hive. The fixture tests go through SetValue or WriteUsbFlags, then read the key
 * back with usbFlagValues. Because whole texts are compared, a change to the wording, order or
 * number of log lines fails here.
 */
#include "tools/usbflags/registry.h"
#include "tools/usbflags/usbflags.h"

#include "platform/debugoutput.h"
#include "usbflagstestsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace platform;
using quietplug::CRegistry;
using usbflagstest::keyPath;
using usbflagstest::usbFlagValues;

namespace {

// keyPath() builds its string on first call, so it can be used here during static initialisation.
const std::string CreatedLine
    = "OpenMasterKey: \"HKEY_LOCAL_MACHINE\\" + keyPath() + "\" created in Registry\n";
const std::string OpenedLine
    = "OpenMasterKey: Opened \"HKEY_LOCAL_MACHINE\\" + keyPath() + "\" Key\n";

std::string setLine(const std::string &name, int data)
{
    return "CRegistry::SetValue: RegSetValueEx() " + name + " set to " + std::to_string(data)
        + "\n";
}

size_t count(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches would count too.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

class UsbFlagsRegistryTest : public ::testing::Test
{
protected:
    // Declared first, so the hives are set up before the other members and torn down after them.
    testsupport::TempHives hives;
    CRegistry registry;
    DebugOutputCapture debug;
};

} // namespace

TEST(UsbFlagsRegistryLines, KeyDisposition)
{
    // 1 and 2 are the class's own constants; 0 and 7 lie on either side of them and reach the
    // default branch.
    const struct
    {
        uint32_t disposition;
        std::string line;
    } cases[] = {
        { 1, CreatedLine },
        { 2, OpenedLine },
        { 0, "OpenMasterKey: " + keyPath() + " Disposition returned 0 (with Success)\n" },
        { 7, "OpenMasterKey: " + keyPath() + " Disposition returned 7 (with Success)\n" },
    };
    for (const auto &c : cases) {
        // A fresh capture for each case keeps earlier lines out of the comparison.
        DebugOutputCapture debug;
        CRegistry().LogKeyDisposition(c.disposition);
        EXPECT_EQ(debug.text(), c.line) << "disposition " << c.disposition;
    }
}

TEST(UsbFlagsRegistryLines, ErrorsCarryTheStoreText)
{
    DebugOutputCapture debug;
    CRegistry registry;
    registry.LogCreateKeyError(RegistryStatus::AccessDenied);
    // The second line has no line feed of its own.
    EXPECT_EQ(debug.text(),
        "OpenMasterKey: RegCreateKeyEx() - Access is denied.\n"
        "OpenMasterKey: Unable to Read \""
            + keyPath() + "\" Registry Key");

    debug.clear();
    registry.LogSetValueError(RegistryStatus::StoreError, "IgnoreHWSerNum04037E1A");
    EXPECT_EQ(debug.text(),
        "SetValue: IgnoreHWSerNum04037E1A RegSetValueEx() - The registry store could not be read "
        "or written.\n");
}

TEST(UsbFlagsRegistryLines, ALongLineIsCutToItsBuffer)
{
    DebugOutputCapture debug;
    const std::string name(1500, 'N');
    CRegistry().LogSetValueError(RegistryStatus::InvalidArgument, name.c_str());
    // The buffer of 1000 holds 999 characters and the terminator: the 10 of "SetValue: " and 989
    // of the 1500 N's. The rest of the line, its line feed included, is lost.
    EXPECT_EQ(debug.text(), ("SetValue: " + name).substr(0, 999));
}

TEST_F(UsbFlagsRegistryTest, FirstValueCreatesTheKeyLaterOnesOpenIt)
{
    const uint8_t on = 1;
    EXPECT_TRUE(registry.SetValue("IgnoreHWSerNum04037E10", &on));
    EXPECT_TRUE(registry.SetValue("IgnoreHWSerNum04037E18", &on));
    EXPECT_EQ(debug.text(),
        CreatedLine + setLine("IgnoreHWSerNum04037E10", 1) + OpenedLine
            + setLine("IgnoreHWSerNum04037E18", 1));

    // One byte is written, whatever follows it.
    const uint8_t bytes[] = { 7, 2, 3 };
    EXPECT_TRUE(registry.SetValue("Other", bytes));
    const auto values = usbFlagValues();
    // Values come back in the order they were first written, so "Other" is the third, at index 2.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].second, RegistryValue::binary({ 1 }));
    EXPECT_EQ(values[2].first, "Other");
    EXPECT_EQ(values[2].second, RegistryValue::binary({ 7 }));
}

TEST_F(UsbFlagsRegistryTest, ExistingValuesOfTheNameBecomeTheSingleByte)
{
    {
        // The block ends the seeding handle's life before WriteUsbFlags opens the key for itself.
        RegistryKey key;
        ASSERT_EQ(
            RegistryKey::create(RegistryHive::LocalMachine, keyPath(), key), RegistryStatus::Ok);
        key.setValue("IgnoreHWSerNum04037E10", RegistryValue::binary({ 0 }));
        key.setValue("IgnoreHWSerNum04037E18", RegistryValue::binary({ 1, 1, 1, 1 }));
        key.setValue("IgnoreHWSerNum04037E1A", RegistryValue::number(7));
        // The lower-case name checks that the store matches names without regard to case: the flag
        // must replace this value, not add a second one.
        key.setValue("ignorehwsernum04037e11", RegistryValue::text("yes"));
        key.setValue("IgnoreHWSerNum04036001", RegistryValue::binary({ 1 }));
    }
    EXPECT_EQ(quietplug::WriteUsbFlags(registry), 0);

    // The order counts as well. Replaced values keep their seeded places, and 7E17, the one flag
    // not seeded, is added at the end.
    const std::vector<std::pair<std::string, RegistryValue>> expected = {
        { "IgnoreHWSerNum04037E10", RegistryValue::binary({ 1 }) },
        { "IgnoreHWSerNum04037E18", RegistryValue::binary({ 1 }) },
        { "IgnoreHWSerNum04037E1A", RegistryValue::binary({ 1 }) },
        { "ignorehwsernum04037e11", RegistryValue::binary({ 1 }) }, // keeps its spelling
        { "IgnoreHWSerNum04036001", RegistryValue::binary({ 1 }) }, // not ours: untouched
        { "IgnoreHWSerNum04037E17", RegistryValue::binary({ 1 }) },
    };
    EXPECT_EQ(usbFlagValues(), expected);
    // Seeding already created the key, so each of the five flags opens it and none reports a
    // creation.
    EXPECT_EQ(count(debug.text(), OpenedLine), 5u);
    EXPECT_EQ(count(debug.text(), CreatedLine), 0u);
}

TEST_F(UsbFlagsRegistryTest, AValueTheStoreRefusesIsReportedAndTheNextIsStillWritten)
{
    const uint8_t on = 1;
    const std::string tooLong(20000, 'x');
    EXPECT_FALSE(registry.SetValue(tooLong.c_str(), &on));
    // The key is opened before the value is tried, so the creation line comes first even though
    // the write fails. The error line is again cut to 999 characters.
    EXPECT_EQ(debug.text(), CreatedLine + ("SetValue: " + tooLong).substr(0, 999));
    // An empty list would also result from a missing key; the opened line expected below shows
    // that the key was left in place.
    EXPECT_TRUE(usbFlagValues().empty());

    debug.clear();
    EXPECT_TRUE(registry.SetValue("IgnoreHWSerNum04037E1A", &on));
    EXPECT_EQ(debug.text(), OpenedLine + setLine("IgnoreHWSerNum04037E1A", 1));
}

TEST_F(UsbFlagsRegistryTest, MissingNameOrDataWritesNothing)
{
    const uint8_t on = 1;
    EXPECT_FALSE(registry.SetValue(nullptr, &on));
    EXPECT_FALSE(registry.SetValue("IgnoreHWSerNum04037E1A", nullptr));
    EXPECT_FALSE(registry.OpenMasterKey(nullptr));
    EXPECT_FALSE(usbflagstest::usbFlagKeyExists());
    // The argument checks come before the key is opened, so a refused call neither creates the key
    // nor logs anything.
    EXPECT_EQ(debug.text(), "");
}

TEST_F(UsbFlagsRegistryTest, WritesTheFiveFlagsInOrder)
{
    EXPECT_EQ(quietplug::WriteUsbFlags(registry), 0);
    std::vector<std::pair<std::string, RegistryValue>> expected;
    std::string lines;
    for (const char *name : quietplug::UsbFlagNames) {
        expected.emplace_back(name, RegistryValue::binary({ 1 }));
        // lines is empty only in the first round, so the first flag expects the key to be created
        // and the other four expect it to be opened.
        lines += (lines.empty() ? CreatedLine : OpenedLine) + setLine(name, 1);
    }
    EXPECT_EQ(usbFlagValues(), expected);
    EXPECT_EQ(debug.text(), lines);
}

TEST_F(UsbFlagsRegistryTest, AHiveThatCannotBeOpenedFailsEveryFlagAndStillEndsWithZero)
{
    // The fixture has already set up its hives, so the path is replaced here, before the first key
    // is opened.
    setenv("NIMBREL_MACHINE_HIVE", usbflagstest::unwritableMachineHive(hives).c_str(), 1);
    EXPECT_EQ(quietplug::WriteUsbFlags(registry), 0);
    const std::string text = debug.text();
    EXPECT_EQ(count(text,
                  "OpenMasterKey: RegCreateKeyEx() - The registry store could not be read or "
                  "written.\n"),
        5u);
    EXPECT_EQ(count(text, "OpenMasterKey: Unable to Read \"" + keyPath() + "\" Registry Key"), 5u);
    // Each flag stops in OpenMasterKey, which gives five pairs of error lines and no attempt to
    // set a value.
    EXPECT_EQ(count(text, "RegSetValueEx()"), 0u);

    const uint8_t on = 1;
    // WriteUsbFlags drops the result of each write, so the false return is checked with a direct
    // call.
    EXPECT_FALSE(registry.SetValue("IgnoreHWSerNum04037E1A", &on));
}
