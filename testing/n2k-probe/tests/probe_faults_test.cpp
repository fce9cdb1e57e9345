// End to end: n2k-probe as its own process over a gateway emulator that goes away, comes back,
// stays silent or sends bad frames; what the probe prints, how it ends and how soon.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gatewayemulator.h"
#include "platform/library.h"
#include "platform/tests/registrytestsupport.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// n2k-probe running in its own process, its output in files.
class ProbeProcess
{
public:
    ProbeProcess(const std::vector<std::string> &arguments, bool debugOutput,
        const std::filesystem::path &folder)
        : m_out((folder / "probe.out").string())
        , m_err((folder / "probe.err").string())
    {
        std::vector<std::string> args { platform::Library::programDirectory() + "/n2k-probe" };
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            if (std::string(*e).rfind("NIMBREL_DEBUG_OUTPUT=", 0) != 0)
                env.emplace_back(*e);
        env.emplace_back(std::string("NIMBREL_DEBUG_OUTPUT=") + (debugOutput ? "1" : "0"));
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(
            &actions, STDERR_FILENO, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProbeProcess()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }
    void signal(int number) { ::kill(m_pid, number); }
    // The exit status (128 + N for a signal that killed it); -1 when it still runs after the time.
    int wait(std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (!m_status) {
            int raw = 0;
            const pid_t done = ::waitpid(m_pid, &raw, WNOHANG);
            if (done == m_pid)
                m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            else if (Clock::now() > deadline)
                return -1;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return *m_status;
    }
    // Waits until standard error holds the text.
    bool waitForError(const std::string &text, std::chrono::milliseconds timeout) const
    {
        const auto deadline = Clock::now() + timeout;
        while (errors().find(text) == std::string::npos) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string output() const { return slurp(m_out); }
    std::string errors() const { return slurp(m_err); }

private:
    std::string m_out;
    std::string m_err;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Generous: the machine may be loaded; the waits these tests cut short last minutes.
constexpr auto kEnds = std::chrono::seconds(60);

class ProbeFaults : public testing::Test
{
protected:
    void start(bool linked = false)
    {
        n2kemu::EmulatorOptions o;
        o.restartMs = 50;
        o.station.schedule = { { 130306, 20 } };
        if (linked)
            o.linkPath = (folder / "gateway").string();
        emulator = std::make_unique<n2kemu::GatewayEmulator>(o);
        std::string error;
        ASSERT_TRUE(emulator->start(&error)) << error;
        ASSERT_GT(emulator->comPort(), 0);
        device = "COM" + std::to_string(emulator->comPort());
    }
    void TearDown() override
    {
        if (emulator)
            emulator->stop();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Waits until the probe is on the bus (a channel search reads the gateway too) and this many
    // more messages went to it.
    bool streaming(uint64_t messages = 20)
    {
        const int timeout = int(std::chrono::milliseconds(kEnds).count());
        if (!emulator->waitFor([](const auto &s) { return s.receptionEnabled; }, timeout))
            return false;
        const uint64_t before = emulator->stats().messagesToPc;
        return emulator->waitFor(
            [&](const n2kemu::EmulatorStats &s) {
                return s.receptionEnabled && s.messagesToPc >= before + messages;
            },
            timeout);
    }

    testsupport::TempHives hives;
    std::filesystem::path folder = [] {
        const auto f = std::filesystem::temp_directory_path()
            / ("n2k-probe-faults-" + std::to_string(::getpid()) + "-"
                + std::to_string(Clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(f);
        return f;
    }();
    std::unique_ptr<n2kemu::GatewayEmulator> emulator;
    std::string device;
};

int occurrences(const std::string &text, const std::string &needle)
{
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

TEST_F(ProbeFaults, AnUnpluggedGatewayIsReportedAndEndsTheProbe)
{
    start();
    ProbeProcess probe({ "--device", device, "--seconds", "120" }, false, folder);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(streaming());
    emulator->unplug();
    ASSERT_EQ(probe.wait(kEnds), 4) << probe.errors();
    const std::string output = probe.output();
    ASSERT_EQ(occurrences(output, "{\"op\": \"NotifyBusError\", \"args\": ["), 1) << output;
    const auto from = output.find("NotifyBusError");
    const std::string line = output.substr(from, output.find('\n', from) - from);
    EXPECT_TRUE(line.ends_with(", 1]}")) << line << ": bit 0, the channel failed";
    const std::string errors = probe.errors();
    EXPECT_NE(errors.find("reported a failed channel"), std::string::npos) << errors;
    EXPECT_NE(errors.find("n2k-probe: lost the gateway on"), std::string::npos) << errors;
    EXPECT_NE(errors.find(", port lost\n"), std::string::npos) << errors;
}

TEST_F(ProbeFaults, AGatewayThatComesBackIsConnectedAgainAndSendsOn)
{
    start(true);
    ProbeProcess probe({ "--device", device, "--seconds", "120" }, false, folder);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(streaming());
    ASSERT_TRUE(emulator->replug());
    ASSERT_TRUE(probe.waitForError("n2k-probe: connected again to", kEnds)) << probe.errors();
    // Wind from the gateway's second session reaches the probe.
    ASSERT_TRUE(emulator->waitFor([](const auto &s) { return s.replugs == 1; }, 1000));
    ASSERT_TRUE(streaming(20)) << "filtered " << emulator->stats().messagesFiltered;
    const auto deadline = Clock::now() + kEnds;
    std::string output;
    for (;;) {
        output = probe.output();
        const auto error = output.find("NotifyBusError");
        if (error != std::string::npos
            && output.find("NotifyWindSpeedAppKts", error) != std::string::npos)
            break;
        ASSERT_LT(Clock::now(), deadline) << output;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    probe.signal(SIGTERM);
    EXPECT_EQ(probe.wait(kEnds), 0) << probe.errors();
    EXPECT_EQ(probe.errors().find("lost the gateway"), std::string::npos) << probe.errors();
}

TEST_F(ProbeFaults, ASignalEndsTheWaitForASilentGatewayAndDebugOutputSaysWhatItWaitsFor)
{
    start();
    n2kemu::EmulatorFaults silent;
    silent.silent = true;
    emulator->setFaults(silent);
    ProbeProcess probe({ "--device", device }, true, folder);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(
        probe.waitForError("n2k-probe: waiting for the gateways to answer the search", kEnds))
        << probe.errors();
    const auto signalled = Clock::now();
    probe.signal(SIGTERM);
    // The search alone would hold it for minutes.
    EXPECT_EQ(probe.wait(kEnds), 128 + SIGTERM) << probe.errors();
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(30));
    EXPECT_NE(probe.errors().find("n2k-probe: stopped by a signal"), std::string::npos);
}

TEST_F(ProbeFaults, WithoutDebugOutputTheProbeSaysNothingOfItsWaits)
{
    start();
    ProbeProcess probe({ "--device", device, "--count", "5", "--seconds", "60" }, false, folder);
    ASSERT_TRUE(probe.started());
    EXPECT_EQ(probe.wait(kEnds), 0);
    EXPECT_EQ(probe.errors().find("waiting for"), std::string::npos) << probe.errors();
}

TEST_F(ProbeFaults, TheSummaryCountsTheBadFramesTheLinkDropped)
{
    start();
    ProbeProcess probe({ "--device", device, "--seconds", "120" }, false, folder);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(streaming());
    n2kemu::EmulatorFaults bad;
    bad.corruptFrames = 3;
    emulator->setFaults(bad);
    // The fault is used up once three more frames went out.
    ASSERT_TRUE(streaming(10));
    probe.signal(SIGINT);
    ASSERT_EQ(probe.wait(kEnds), 0) << probe.errors();
    const std::string errors = probe.errors();
    EXPECT_NE(
        errors.find(" dropped (link queue full), 0 dropped (receive ring full), 3 bad frames, "
                    "0 malformed frames"),
        std::string::npos)
        << errors;
    EXPECT_NE(errors.find("n2k-probe: link: "), std::string::npos) << errors;
}

} // namespace
