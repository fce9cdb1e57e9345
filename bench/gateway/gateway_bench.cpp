// The gateway driver against the gateway emulator on a pseudo-terminal: messages from the bus to
// the caller's notification and reader, the CPU the driver's threads take on a quiet bus, and
// what the spacing of transmitted messages costs the sending thread.
#include "gateway/gatewaylinkbinding.h"
#include "gateway/n2kpelorin.h"
#include "gateway/pelorinhost.h"
#include "gatewayemulator.h"
#include "gatewaylink/gatewaylink.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "platform/tests/registrytestsupport.h"

#include <benchmark/benchmark.h>

#include "bench/common/processcpu.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

// A channel of the driver on the bus of an emulated gateway, found the way the station library
// finds it.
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
        gateway = std::make_unique<Cn2kPelorin>(
            pelorin::makeGatewayLinkBinding(), pelorin::makePlatformHost());
        int count = 0;
        int state = 0;
        ok = gateway->n2kInitialize() == 0 && gateway->n2kGetNumberOfChannels(&count) == 0
            && count == 1 && (handle = gateway->n2kOpenChannel(0, 0, nullptr)) > 0
            && gateway->n2kDefineTxPgn(handle, 130306, 0, 2, false, false) == 0
            && gateway->n2kBusOn(handle, &state) == 0 && state == 2
            && gateway->n2kDefineMode(handle, GW_MODE_SPY, 0, nullptr) == 0
            && gateway->n2kSetNotify(handle, nullptr, &received, GW_EVENT_RX) == 0;
    }
    ~Setup()
    {
        if (gateway)
            gateway->n2kFree();
        gateway.reset();
        emulator->stop();
    }

    testsupport::TempHives hives;
    std::unique_ptr<n2kemu::GatewayEmulator> emulator;
    std::unique_ptr<Cn2kPelorin> gateway;
    platform::Event received;
    int handle = -1;
    bool ok = false;
};

// The emulator sends a burst at a set rate; a reader thread waits on the channel's event and
// reads the channel until it is empty, as the station library's gateway thread does.
void EmulatorToNotification(benchmark::State &state)
{
    Setup setup;
    if (!setup.ok) {
        state.SkipWithError("no emulated gateway on the bus");
        return;
    }
    gatewaylink::N2kMessage m;
    m.priority = 2;
    m.pgn = 130306;
    m.source = 35;
    m.data = { 0, 0xE8, 0x03, 0x5C, 0x3D, 0xFA, 0xFF, 0xFF };
    const auto burst = std::uint64_t(state.range(0));
    const int rate = int(state.range(1));
    std::uint64_t received = 0;
    const auto dropped = [&] { return setup.gateway->Channel(0).receiveDropped.load(); };
    for (auto _ : state) {
        std::uint64_t got = 0;
        const std::uint64_t droppedBefore = dropped();
        std::thread reader([&] {
            std::uint8_t data[223];
            // Ends when every message is counted, or when the emulator has written them all and
            // nothing more arrives (the link may have dropped some of an unpaced burst).
            while (got + dropped() - droppedBefore < burst) {
                if (!setup.received.wait(200)) {
                    if (setup.emulator->burstRemaining() == 0)
                        break;
                    continue;
                }
                T_N2KMSG_ID id = 0;
                int length = 0;
                while (
                    setup.gateway->n2kReadPgn(setup.handle, &id, &length, sizeof data, data) == 0)
                    ++got;
            }
        });
        setup.emulator->sendBurst(burst, m, rate);
        reader.join();
        received += got;
        if (got != burst && rate > 0) {
            static std::string why;
            why = "messages lost: got " + std::to_string(got) + " of " + std::to_string(burst)
                + ", ring dropped "
                + std::to_string(setup.gateway->Channel(0).receiveDropped.load());
            state.SkipWithError(why.c_str());
            break;
        }
    }
    gatewaylink::LinkStats link;
    gatewaylink::linkStats(setup.handle, &link);
    state.counters["ring_dropped"] = double(dropped());
    state.counters["link_dropped"] = double(link.queueDropped + link.framesDropped);
    state.SetItemsProcessed(int64_t(received));
}
// Paced at 20000 and 50000 messages a second (must arrive whole), then as fast as the emulator
// writes (the ring drops and counts what the reader cannot take in time).
BENCHMARK(EmulatorToNotification)
    ->Args({ 40000, 20000 })
    ->Args({ 100000, 50000 })
    ->Args({ 100000, 0 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A channel on a quiet bus: the process's CPU time per second while nothing arrives.
void QuietBusCpu(benchmark::State &state)
{
    Setup setup;
    if (!setup.ok) {
        state.SkipWithError("no emulated gateway on the bus");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = benchsupport::processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += benchsupport::processCpuSeconds() - before;
    }
    state.counters["cpu_ms_per_s"] = cpu * 1000.0 / double(state.iterations());
}
BENCHMARK(QuietBusCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Messages sent back to back on one channel: each waits for the spacing after the one before,
// asleep; the CPU time per message shows the wait costs nothing.
void TransmitBackToBack(benchmark::State &state)
{
    Setup setup;
    if (!setup.ok) {
        state.SkipWithError("no emulated gateway on the bus");
        return;
    }
    const std::uint8_t data[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    std::int64_t sent = 0;
    const double before = benchsupport::processCpuSeconds();
    for (auto _ : state) {
        if (setup.gateway->n2kTransmitPgn(setup.handle, 130306, 255, 2, 8, data) != 0) {
            state.SkipWithError("transmit failed");
            break;
        }
        ++sent;
    }
    state.counters["cpu_ms_per_message"]
        = (benchsupport::processCpuSeconds() - before) * 1000.0 / double(sent);
    state.SetItemsProcessed(sent);
}
BENCHMARK(TransmitBackToBack)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
