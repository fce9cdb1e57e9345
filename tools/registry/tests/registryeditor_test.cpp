#include "tools/registry/registryeditor.h"

#include "platform/registry.h"
#include "platform/tests/damagedhive.h"
#include "platform/tests/registrytestsupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace platform;

namespace {

struct Result
{
    int exit = -1;
    std::string out;
    std::string err;
};

Result run(const std::vector<std::string> &args)
{
    std::ostringstream out;
    std::ostringstream err;
    Result r;
    r.exit = RegistryEditor().run(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

class RegistryEditorTest : public ::testing::Test
{
protected:
    testsupport::TempHives hives;
};

} // namespace

TEST_F(RegistryEditorTest, SetGetListAndDelete)
{
    struct Step
    {
        std::vector<std::string> args;
        int exit;
        std::string out;
    };
    const Step steps[] = {
        { { "set", "Software\\Maker\\Nimbrel", "WxPort", "number", "7" }, 0, "" },
        { { "set", "Software\\Maker\\Nimbrel", "Mask", "number", "0xFFFFFFFF" }, 0, "" },
        { { "set", "Software\\Maker\\Nimbrel", "Offset", "number", "-2" }, 0, "" },
        { { "set", "Software\\Maker\\Nimbrel", "Location", "text", "Mast head" }, 0, "" },
        { { "set", "Software\\Maker\\Nimbrel", "Raw", "binary", "01 ff:0A" }, 0, "" },
        { { "set", "Software\\Maker\\Nimbrel", "", "text", "default" }, 0, "" },
        { { "set", "Software\\Maker\\Nimbrel\\NMEA 0183", "WxBaud", "number", "4800" }, 0, "" },
        { { "get", "software\\maker\\nimbrel", "wxport" }, 0, "7\n" },
        { { "get", "Software\\Maker\\Nimbrel", "Mask" }, 0, "4294967295\n" },
        { { "get", "Software\\Maker\\Nimbrel", "Offset" }, 0, "4294967294\n" },
        { { "get", "Software\\Maker\\Nimbrel", "Raw" }, 0, "01 ff 0a\n" },
        { { "get", "Software\\Maker\\Nimbrel", "" }, 0, "default\n" },
        { { "list", "Software\\Maker\\Nimbrel" }, 0,
            "NMEA 0183\\\n"
            "WxPort\tnumber\t7\n"
            "Mask\tnumber\t4294967295\n"
            "Offset\tnumber\t4294967294\n"
            "Location\ttext\tMast head\n"
            "Raw\tbinary\t01 ff 0a\n"
            "(default)\ttext\tdefault\n" },
        { { "delete", "Software\\Maker\\Nimbrel", "Raw" }, 0, "" },
        { { "get", "Software\\Maker\\Nimbrel", "Raw" }, 1, "" },
        { { "delete", "Software\\Maker" }, 0, "" },
        { { "list", "Software" }, 0, "" },
        { { "list", "Software\\Maker" }, 1, "" },
    };
    for (const auto &step : steps) {
        std::string line;
        for (const auto &a : step.args)
            line += "[" + a + "] ";
        SCOPED_TRACE(line);
        const Result r = run(step.args);
        EXPECT_EQ(r.exit, step.exit) << r.err;
        EXPECT_EQ(r.out, step.out);
        EXPECT_EQ(r.err.empty(), step.exit == 0) << r.err;
    }
}

TEST_F(RegistryEditorTest, MachineHiveIsSeparateAndShowsTheDeviceView)
{
    EXPECT_EQ(run({ "--machine", "set", "SYSTEM\\CurrentControlSet\\Control\\UsbFlags",
                      "IgnoreHWSerNum04037E1A", "binary", "01" })
                  .exit,
        0);
    EXPECT_EQ(
        run({ "get", "SYSTEM\\CurrentControlSet\\Control\\UsbFlags", "IgnoreHWSerNum04037E1A" })
            .exit,
        1);
    EXPECT_EQ(run({ "--machine", "get", "SYSTEM\\CurrentControlSet\\Control\\UsbFlags",
                      "IgnoreHWSerNum04037E1A" })
                  .out,
        "01\n");

    testsupport::FakeSysfs sysfs(hives.sysfs());
    sysfs.addUsbSerial("ttyUSB0", 0x0403, 0x7E1A, "GW1", "Gateway", "1-1");
    const Result list = run({ "--machine", "list",
        "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_7E1A\\0000" });
    EXPECT_EQ(list.exit, 0) << list.err;
    EXPECT_EQ(list.out,
        "Device Parameters\\\n"
        "HardwareID\tmulti-text\tFTDI\\COMPORT&VID_0403&PID_7E1A\n"
        "FriendlyName\ttext\tGateway (COM1)\n"
        "Driver\ttext\t{4d36e978-e325-11ce-bfc1-08002be10318}\\0000\n");
    const Result denied
        = run({ "--machine", "set", "HARDWARE\\DEVICEMAP\\SERIALCOMM", "x", "text", "COM9" });
    EXPECT_EQ(denied.exit, 1);
    EXPECT_NE(denied.err.find("Access is denied"), std::string::npos) << denied.err;
}

TEST_F(RegistryEditorTest, BadCommandLinesSayWhatIsWrong)
{
    struct Case
    {
        std::vector<std::string> args;
        int exit;
        const char *message;
    };
    const Case cases[] = {
        { {}, 2, "no command given" },
        { { "frobnicate", "Key" }, 2, "wrong command or arguments: frobnicate" },
        { { "get", "Key" }, 2, "wrong command or arguments: get" },
        { { "set", "Key", "Value", "number" }, 2, "wrong command or arguments: set" },
        { { "set", "Key", "Value", "number", "12abc" }, 2, "not a 32-bit number: 12abc" },
        { { "set", "Key", "Value", "number", "4294967296" }, 2, "not a 32-bit number" },
        { { "set", "Key", "Value", "number", "-2147483649" }, 2, "not a 32-bit number" },
        { { "set", "Key", "Value", "binary", "0g" }, 2, "not hex bytes: 0g" },
        { { "set", "Key", "Value", "binary", "123" }, 2, "not hex bytes" },
        { { "set", "Key", "Value", "dword", "1" }, 2, "unknown type dword" },
        { { "--verbose", "list", "Key" }, 2, "unknown option --verbose" },
        { { "list", "Missing" }, 1, "cannot open Missing: The system cannot find" },
        { { "list", "Bad\\\\Path" }, 1, "cannot open Bad\\\\Path: The parameter is incorrect" },
        { { "delete", "Missing" }, 1, "cannot delete Missing" },
        { { "delete", "", "Value" }, 1, "cannot delete value \"Value\" of " },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = run(c.args);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Words after the command are data, even when they look like options.
    EXPECT_EQ(run({ "set", "Key", "--machine", "text", "--help" }).exit, 0);
    EXPECT_EQ(run({ "get", "Key", "--machine" }).out, "--help\n");
    EXPECT_EQ(run({ "--help" }).exit, 0);
}

TEST_F(RegistryEditorTest, ADamagedSettingsFileIsReportedReplacedAndTheCommandRunsOnTheNewOne)
{
    using testsupport::HiveDamage;
    struct Case
    {
        HiveDamage damage;
        std::vector<std::string> args;
        std::string out; // what the new file still answers
    };
    const Case cases[] = {
        { HiveDamage::MiddlePage, { "list", "Settings\\K000" }, "Number\tnumber\t0\n" },
        { HiveDamage::LaterPages, { "get", "Settings\\K001", "Number" }, "1\n" },
        { HiveDamage::Header, { "list", "Settings\\K199" }, "Number\tnumber\t199\n" },
        { HiveDamage::Truncated, { "set", "Settings\\New", "v", "number", "3" }, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testsupport::hiveDamageName(c.damage));
        const std::string path
            = (hives.dir / (std::string(testsupport::hiveDamageName(c.damage)) + ".db")).string();
        testsupport::writeTestHive(RegistryHive::CurrentUser, path, path + ".other");
        testsupport::damageHive(path, c.damage);
        setenv("NIMBREL_USER_HIVE", path.c_str(), 1);

        const Result r = run(c.args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
        EXPECT_NE(r.err.find("nimbrel-registry: The settings file " + path + " was damaged."),
            std::string::npos)
            << r.err;
        // Told once: the next command finds a sound file.
        const Result again = run({ "get", "Settings\\K000", "Number" });
        EXPECT_EQ(again.exit, 0) << again.err;
        EXPECT_EQ(again.err, "");
    }
}
