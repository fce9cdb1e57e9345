// The station library on the gateway emulator: messages from the bus through the gateway plug-in
// and the station's gateway thread to its dispatcher, and the CPU both take on a quiet bus.

#include <benchmark/benchmark.h>

#include "bench/common/processcpu.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "gatewayemulator.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "platform/tests/registrytestsupport.h"
#include "station2000/n2kwxstationdata.h"
#include "station2000/tests/recordingcallback.h"

namespace {

size_t occurrences(const std::string &text, std::string_view needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// The station connected to the emulated gateway's channel, as the program connects it.
class Setup
{
public:
    Setup()
    {
        static platform::ApplicationScope application;
        n2kemu::EmulatorOptions options;
        options.weatherStation = false;
        emulator = std::make_unique<n2kemu::GatewayEmulator>(options);
        if (!emulator->start())
            return;
        char port[16];
        std::snprintf(port, sizeof port, "COM%02d", emulator->comPort());
        station = std::make_unique<Cn2kWxStationData>();
        if (!station->Init(nullptr, 1, &callback, "", false))
            return;
        // Listing the channels re-initialises the drivers, so it is done once, before connecting.
        const int channels = station->GetChannels();
        int found = -1;
        for (int channel = 0; channel < channels; ++channel) {
            char text[50] = {};
            station->GetChannelProp(channel, 1, text, sizeof text);
            if (std::string_view(text) == port)
                found = channel;
        }
        ok = found >= 0 && station->Connect(found)
            && platform::pumpUntil([this] { return emulator->stats().sessionStarted; }, 3000);
    }
    ~Setup()
    {
        if (station)
            station->CleanUp();
        station.reset();
        if (emulator)
            emulator->stop();
    }

    testsupport::TempHives hives;
    std::unique_ptr<n2kemu::GatewayEmulator> emulator;
    RecordingCallback callback;
    std::unique_ptr<Cn2kWxStationData> station;
    bool ok = false;
};

// The emulator sends a burst at a set rate; every message the gateway thread hands to the
// dispatcher leaves its receive trace line, which is what is counted.
void EmulatorToDispatcher(benchmark::State &state)
{
    Setup setup;
    if (!setup.ok) {
        state.SkipWithError("the station did not connect to the emulated gateway");
        return;
    }
    gatewaylink::N2kMessage m;
    m.priority = 2;
    m.pgn = 130306;
    m.source = 35;
    m.data = { 0, 0xE8, 0x03, 0x5C, 0x3D, 0xFA, 0xFF, 0xFF };
    constexpr std::string_view seen = "ParsePgn: Rcvd 130306 from 35\n";
    const auto burst = size_t(state.range(0));
    const int rate = int(state.range(1));
    size_t received = 0;
    platform::DebugOutputCapture trace;
    for (auto _ : state) {
        trace.clear();
        setup.emulator->sendBurst(burst, m, rate);
        size_t got = 0;
        // Ends when every message is counted, or once the emulator has written them all and
        // nothing more arrives for a while.
        size_t before = 0;
        for (;;) {
            platform::pumpUntil([] { return false; }, 100);
            got = occurrences(trace.text(), seen);
            if (got >= burst)
                break;
            if (setup.emulator->burstRemaining() == 0 && got == before)
                break;
            before = got;
        }
        received += got;
        if (got != burst && rate > 0) {
            static std::string why;
            why = "messages lost: got " + std::to_string(got) + " of " + std::to_string(burst);
            state.SkipWithError(why.c_str());
            break;
        }
    }
    state.counters["dropped_share"]
        = 1.0 - double(received) / double(burst * uint64_t(state.iterations()));
    state.SetItemsProcessed(int64_t(received));
}
// Paced at 20000 messages a second (must arrive whole), then bursts as fast as the emulator
// writes: what the plug-in's ring cannot hold until the gateway thread takes it is dropped.
BENCHMARK(EmulatorToDispatcher)
    ->Args({ 40000, 20000 })
    ->Args({ 1000, 0 })
    ->Args({ 5000, 0 })
    ->Args({ 100000, 0 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A connected station on a quiet bus: the process's CPU time per second while nothing arrives
// (gateway plug-in, gateway thread and notify thread all waiting), with the main thread asleep
// and, for comparison, with it pumping its messages as the program's window thread does.
void QuietBusCpu(benchmark::State &state)
{
    Setup setup;
    if (!setup.ok) {
        state.SkipWithError("the station did not connect to the emulated gateway");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = benchsupport::processCpuSeconds();
        if (state.range(0))
            platform::pumpFor(1000);
        else
            std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += benchsupport::processCpuSeconds() - before;
    }
    state.counters["cpu_ms_per_s"] = cpu * 1000.0 / double(state.iterations());
}
BENCHMARK(QuietBusCpu)
    ->ArgName("pumping")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
