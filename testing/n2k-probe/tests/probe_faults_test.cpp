// End to end: n2k-probe as its own process over a gateway emulator that goes away, comes back,
// stays silent or sends bad frames; what the probe prints, how it ends and how soon.

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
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
#include "n2kencoders.h"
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
// Temperatures go in hundredths of a kelvin.
constexpr double kTemperatureTolerance = 0.05;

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
    // Waits until the probe streams: connected, and a signal now closes the channel and ends it
    // cleanly. The gateway sends messages well before the probe's connection is done, so only the
    // probe can say so (it does with debug output).
    static bool probeStreams(const ProbeProcess &probe)
    {
        return probe.waitForError("n2k-probe: waiting for notifications", kEnds);
    }
    // Waits until the gateway has the session up and this many more messages went to the PC.
    bool gatewaySends(uint64_t messages)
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
    // Waits until the frame faults set are used up: every damaged frame is queued for the PC.
    bool faultsUsedUp()
    {
        const auto deadline = Clock::now() + kEnds;
        for (;;) {
            const n2kemu::EmulatorFaults f = emulator->faults();
            if (f.corruptFrames == 0 && f.truncatedFrames == 0 && f.oversizeFrames == 0)
                return true;
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Puts a water temperature from the station on the bus until the probe prints it: then the
    // probe's driver has read every frame queued for the PC before it. The station sends no water
    // temperature of its own here, which would overwrite the value before the library reports it.
    // Sent again now and then, as a full link queue may drop it, and after the station's claim:
    // the library reports the temperature only from the node given the role, and under load the
    // probe may not have seen the claim that gives it.
    bool probeReadsPast(const ProbeProcess &probe, double waterC)
    {
        gatewaylink::N2kMessage environment;
        environment.pgn = 130310;
        environment.priority = 5;
        environment.source = emulator->weatherStation()->address();
        environment.data = n2kemu::environment130310(0, waterC, 20.0, 1013.0);
        const std::string printed = "{\"op\": \"NotifyWaterTempC\", \"args\": ["
            + std::to_string(environment.source) + ", ";
        const auto deadline = Clock::now() + kEnds;
        for (;;) {
            emulator->putOnBus(emulator->weatherStation()->addressClaim());
            emulator->putOnBus(environment);
            const auto resend = Clock::now() + std::chrono::seconds(1);
            while (Clock::now() < resend) {
                const std::string output = probe.output();
                for (auto at = output.find(printed); at != std::string::npos;
                     at = output.find(printed, at + 1)) {
                    const char *from = output.data() + at + printed.size();
                    double celsius = 0;
                    if (std::from_chars(from, output.data() + output.size(), celsius).ec
                            == std::errc()
                        && std::abs(celsius - waterC) < kTemperatureTolerance)
                        return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (Clock::now() > deadline)
                return false;
        }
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
    ProbeProcess probe({ "--device", device, "--seconds", "120" }, true, folder);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probeStreams(probe)) << probe.errors();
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
    ProbeProcess probe({ "--device", device, "--seconds", "120" }, true, folder);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probeStreams(probe)) << probe.errors();
    ASSERT_TRUE(emulator->replug());
    ASSERT_TRUE(probe.waitForError("n2k-probe: connected again to", kEnds)) << probe.errors();
    // Wind from the gateway's second session reaches the probe.
    ASSERT_TRUE(emulator->waitFor([](const auto &s) { return s.replugs == 1; }, 1000));
    ASSERT_TRUE(gatewaySends(20)) << "filtered " << emulator->stats().messagesFiltered;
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
    ProbeProcess probe({ "--device", device, "--seconds", "120" }, true, folder);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probeStreams(probe)) << probe.errors();
    n2kemu::EmulatorFaults bad;
    bad.corruptFrames = 3;
    emulator->setFaults(bad);
    ASSERT_TRUE(faultsUsedUp());
    // The driver counts the bad frames of a read after it passed that read's messages on: a
    // message printed may have come in the same read as the bad frames, one sent after it was
    // printed comes in a later read.
    ASSERT_TRUE(probeReadsPast(probe, 1.0)) << probe.output();
    ASSERT_TRUE(probeReadsPast(probe, 2.0)) << probe.output();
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
