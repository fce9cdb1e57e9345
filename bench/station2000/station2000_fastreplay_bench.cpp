// A fast replay end to end: the gateway emulator replays a log as fast as the client takes the
// messages, into n2k-probe (its own process: gateway link, plug-in, station library, notify
// thread, JSON lines). Timed from the first replayed message to the probe's notification of the
// last one; the share dropped is what the probe's summary reports as dropped by the link's queue
// or the plug-in's ring.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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
constexpr uint8_t Sender = 35;
constexpr int ClaimEvery = 500;
// The last message's wind speed in 0.01 m/s, printed by the probe as knots.
constexpr uint16_t LastSpeed = 4321; // the others stay below 11 m/s

// Wind from one node, its address claim every 500 messages; the last message carries its own
// speed so that its notification can be told from the others.
std::vector<n2kemu::LogEntry> windLog(int count)
{
    gatewaylink::N2kName name;
    name.uniqueNumber = 4242;
    name.manufacturerCode = 1211;
    name.function = 130;
    name.deviceClass = 85;
    name.industryGroup = 4;
    std::vector<n2kemu::LogEntry> log;
    log.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        n2kemu::LogEntry e;
        e.timeMs = 1'800'000'000'000 + i;
        e.message.source = Sender;
        if (i % ClaimEvery == 0) {
            e.message.priority = 6;
            e.message.pgn = 60928;
            e.message.data = n2kemu::addressClaim60928(name);
        } else {
            const uint16_t speed = i + 1 == count ? LastSpeed : uint16_t(100 + i % 1000);
            e.message.priority = 2;
            e.message.pgn = 130306;
            e.message.data
                = { uint8_t(i), uint8_t(speed), uint8_t(speed >> 8), 0x5C, 0x3D, 0xFA, 0xFF, 0xFF };
        }
        log.push_back(std::move(e));
    }
    return log;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The probe's line of the last message: its apparent wind speed, far above all others.
bool isLastMessage(const std::string &line)
{
    static const std::string op = "\"NotifyWindSpeedAppKts\", \"args\": [35, ";
    const auto at = line.find(op);
    constexpr double Knots = LastSpeed * 0.01 * 1.9438445;
    return at != std::string::npos && std::atof(line.c_str() + at + op.size()) > Knots - 1;
}

// The number after a label in the probe's summary line; 0 when missing.
double summaryCount(const std::string &summary, const std::string &label)
{
    const auto at = summary.find(label);
    if (at == std::string::npos)
        return 0;
    const auto start = summary.rfind(' ', at - 2);
    return std::atof(summary.c_str() + (start == std::string::npos ? 0 : start + 1));
}

void FastReplayToProbe(benchmark::State &state)
{
    testsupport::TempHives hives;
    const int count = int(state.range(0));
    const auto folder = std::filesystem::temp_directory_path()
        / ("fastreplay-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string out = (folder / "probe.out").string();
    const std::string err = (folder / "probe.err").string();

    for (auto _ : state) {
        n2kemu::EmulatorOptions options;
        options.weatherStation = false;
        n2kemu::GatewayEmulator emulator(options);
        if (!emulator.start()) {
            state.SkipWithError("the emulator did not start");
            break;
        }
        emulator.startReplay(windLog(count), false);
        std::string probe = platform::Library::programDirectory() + "/n2k-probe";
        std::string device = "COM" + std::to_string(emulator.comPort());
        std::vector<char *> argv { probe.data(), const_cast<char *>("--device"), device.data(),
            const_cast<char *>("--sensor"), const_cast<char *>("all=35"), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(
            &actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            state.SkipWithError("n2k-probe did not start");
            break;
        }
        // From the first replayed message to the probe's line of the last one.
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (emulator.stats().replayed == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto start = Clock::now();
        bool seen = false;
        std::ifstream lines(out);
        std::string line;
        while (!seen && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            lines.clear();
            while (!seen && std::getline(lines, line))
                seen = isLastMessage(line);
            // Lost with the rest: wait until the probe has been quiet for a while.
            if (!seen && emulator.stats().replayFinished) {
                const auto size = std::filesystem::file_size(out);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                if (std::filesystem::file_size(out) == size)
                    break;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ::kill(pid, SIGINT);
        int status = 0;
        ::waitpid(pid, &status, 0);
        emulator.stop();
        const std::string summary = slurp(err);
        const double dropped = summaryCount(summary, "dropped (link queue full)")
            + summaryCount(summary, "dropped (receive ring full)");
        state.SetIterationTime(seconds);
        state.counters["messages_per_s"] = seen ? count / seconds : 0;
        state.counters["dropped_share"] = dropped / count;
        state.counters["last_seen"] = seen ? 1 : 0;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(FastReplayToProbe)
    ->Arg(200000)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
