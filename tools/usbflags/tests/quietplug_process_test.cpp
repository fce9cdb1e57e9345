// The built program, run as a process against private hives and a fake device tree.

#include "tools/usbflags/usbflags.h"

#include "platform/comports.h"
#include "usbflagstestsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// The test programs are built from unity sources: this file's helpers keep to their own
// namespace, apart from those of the files compiled with it.
namespace quietplug_process_test {

using namespace platform;
using usbflagstest::keyPath;
using usbflagstest::usbFlagValues;

namespace {

namespace fs = std::filesystem;

struct ProcessResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct RunOptions
{
    std::vector<std::string> args;
    bool debugOutput = false; // NIMBREL_DEBUG_OUTPUT, which sends the debugger output to stderr
    std::optional<std::string> machineHive; // NIMBREL_MACHINE_HIVE instead of the test's
    std::optional<uid_t> user; // run as this user (needs root)

    static RunOptions traced(std::optional<std::string> hive = {}, std::optional<uid_t> user = {})
    {
        RunOptions options;
        options.debugOutput = true;
        options.machineHive = std::move(hive);
        options.user = user;
        return options;
    }
};

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs quietplug with the test's environment and the given changes; waits for its end.
ProcessResult runQuietplug(const fs::path &workDir, const RunOptions &options = {})
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("NIMBREL_DEBUG_OUTPUT=")
            || (options.machineHive && entry.starts_with("NIMBREL_MACHINE_HIVE=")))
            continue;
        env.push_back(entry);
    }
    if (options.debugOutput)
        env.push_back("NIMBREL_DEBUG_OUTPUT=1");
    if (options.machineHive)
        env.push_back("NIMBREL_MACHINE_HIVE=" + *options.machineHive);
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = { QUIETPLUG_PROGRAM };
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string outPath = (workDir / "stdout.txt").string();
    const std::string errPath = (workDir / "stderr.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        if (options.user && (setgid(*options.user) != 0 || setuid(*options.user) != 0))
            _exit(125);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ProcessResult run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

std::string expectedLines(bool firstRun)
{
    std::string lines;
    for (const char *name : quietplug::UsbFlagNames) {
        lines += firstRun && lines.empty()
            ? "OpenMasterKey: \"HKEY_LOCAL_MACHINE\\" + keyPath() + "\" created in Registry\n"
            : "OpenMasterKey: Opened \"HKEY_LOCAL_MACHINE\\" + keyPath() + "\" Key\n";
        lines += "CRegistry::SetValue: RegSetValueEx() " + std::string(name) + " set to 1\n";
    }
    return lines;
}

std::vector<std::pair<std::string, RegistryValue>> allFlagsSet()
{
    std::vector<std::pair<std::string, RegistryValue>> values;
    for (const char *name : quietplug::UsbFlagNames)
        values.emplace_back(name, RegistryValue::binary({ 1 }));
    return values;
}

size_t count(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

class QuietplugProcessTest : public ::testing::Test
{
protected:
    testsupport::TempHives hives;
    testsupport::FakeSysfs sysfs { hives.sysfs() };
};

} // namespace

TEST_F(QuietplugProcessTest, WritesTheFlagsSilentlyAndAgainOnASecondRun)
{
    RunOptions withArguments;
    withArguments.args = { "--help", "COM3" };
    ProcessResult first = runQuietplug(hives.dir, withArguments);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "") << "nothing reaches the console without debugger output";
    EXPECT_EQ(usbFlagValues(), allFlagsSet());

    ASSERT_EQ(RegistryKey::remove(RegistryHive::LocalMachine, keyPath(), true), RegistryStatus::Ok);
    ProcessResult traced = runQuietplug(hives.dir, RunOptions::traced());
    EXPECT_EQ(traced.exitCode, 0);
    EXPECT_EQ(traced.out, "");
    EXPECT_EQ(traced.err, expectedLines(true));

    ProcessResult again = runQuietplug(hives.dir, RunOptions::traced());
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.err, expectedLines(false));
    EXPECT_EQ(usbFlagValues(), allFlagsSet());
}

TEST_F(QuietplugProcessTest, WithoutWriteRightsNothingIsWrittenAndTheExitCodeIsZero)
{
    struct Case
    {
        const char *what;
        RunOptions options;
    };
    std::vector<Case> cases;
    cases.push_back({ "hive cannot be created",
        RunOptions::traced(usbflagstest::unwritableMachineHive(hives)) });
    if (geteuid() == 0) {
        // A hive that exists and that the user may read but not write. The folders on the way
        // must let the user through, or the program could not even be started.
        const fs::path shared = hives.dir / "readonly";
        fs::create_directories(shared);
        const std::string hive = (shared / "machine.db").string();
        setenv("NIMBREL_MACHINE_HIVE", hive.c_str(), 1);
        {
            RegistryKey key;
            ASSERT_EQ(
                RegistryKey::create(RegistryHive::LocalMachine, "SYSTEM", key), RegistryStatus::Ok);
        }
        setenv("NIMBREL_MACHINE_HIVE", hives.machineHive().c_str(), 1);
        fs::permissions(hives.dir,
            fs::perms::owner_all | fs::perms::group_exec | fs::perms::group_read
                | fs::perms::others_exec | fs::perms::others_read);
        fs::permissions(shared,
            fs::perms::owner_all | fs::perms::group_exec | fs::perms::group_read
                | fs::perms::others_exec | fs::perms::others_read);
        cases.push_back({ "hive of another user", RunOptions::traced(hive, uid_t(65534)) });
    }

    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult run = runQuietplug(hives.dir, c.options);
        if (c.options.user && run.exitCode == 127 && run.err.empty())
            GTEST_SKIP() << "the program cannot be started by an unprivileged user here";
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(count(run.err, "OpenMasterKey: RegCreateKeyEx() - "), 5u) << run.err;
        EXPECT_EQ(
            count(run.err, "OpenMasterKey: Unable to Read \"" + keyPath() + "\" Registry Key"), 5u);
        EXPECT_EQ(count(run.err, "RegSetValueEx()"), 0u);
        if (c.options.machineHive && fs::exists(*c.options.machineHive)) {
            setenv("NIMBREL_MACHINE_HIVE", c.options.machineHive->c_str(), 1);
            EXPECT_FALSE(usbflagstest::usbFlagKeyExists());
            setenv("NIMBREL_MACHINE_HIVE", hives.machineHive().c_str(), 1);
        }
    }
    EXPECT_FALSE(usbflagstest::usbFlagKeyExists());
}

// What the flags are for: once they are set, every unit of a flagged model that is plugged in
// gets the same COM number, while models that are not flagged still count their units apart.
TEST_F(QuietplugProcessTest, AfterARunEveryUnitOfAModelKeepsOneComNumber)
{
    auto plugIn = [&](const std::string &tty, uint16_t product, const std::string &serial,
                      const std::string &busPort) {
        sysfs.addUsbSerial(tty, 0x0403, product, serial, "Device", busPort);
        return comPortForDevicePath("/dev/" + tty).value_or(-1);
    };

    // Before: each gateway unit is a new device with a number of its own.
    EXPECT_EQ(plugIn("ttyUSB0", 0x7E1A, "GW0001", "1-1"), 1);
    sysfs.unplug("ttyUSB0");
    EXPECT_EQ(plugIn("ttyUSB0", 0x7E1A, "GW0002", "1-1"), 2);
    sysfs.unplug("ttyUSB0");

    ASSERT_EQ(runQuietplug(hives.dir).exitCode, 0);

    struct Step
    {
        uint16_t product;
        const char *serial;
        int com;
    };
    const Step steps[] = {
        { 0x7E1A, "GW0003", 3 }, // the model's first unit under the flag takes a new number
        { 0x7E1A, "GW0004", 3 },
        { 0x7E1A, "GW0001", 3 }, // also a unit that had a number of its own before
        { 0x7E10, "CV0001", 4 },
        { 0x7E10, "CV0002", 4 },
        { 0x7E18, "CB0001", 5 },
        { 0x7E18, "CB0002", 5 },
        { 0x6001, "FT0001", 6 }, // a plain FTDI cable is not flagged
        { 0x6001, "FT0002", 7 },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.serial);
        EXPECT_EQ(plugIn("ttyUSB0", step.product, step.serial, "1-1"), step.com);
        sysfs.unplug("ttyUSB0");
    }
}

TEST_F(QuietplugProcessTest, TheProgramCarriesItsVersion)
{
    const std::string program = readFile(QUIETPLUG_PROGRAM);
    EXPECT_NE(program.find(std::string("1.0.0.2") + '\0'), std::string::npos);
}

} // namespace quietplug_process_test
