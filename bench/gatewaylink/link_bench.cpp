// The whole receive path: the gateway emulator writes frames into a pseudo-terminal, the link's
// reader thread decodes and queues them, and a consumer thread woken by the receive callback
// reads them, as the gateway driver does.
#include "gatewayemulator.h"
#include "gatewaylink/gatewaylink.h"
#include "platform/tests/registrytestsupport.h"

#include <benchmark/benchmark.h>

#include "bench/common/processcpu.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using namespace gatewaylink;

namespace {

// The flag remembers a callback that comes before the consumer waits, so that wakeup is not lost.
// Several callbacks may merge into one, so the consumer has to empty the queue each time it wakes.
struct Wakeup
{
    std::mutex mutex;
    std::condition_variable cv;
    bool pending = false;
    static void onReceive(void *user)
    {
        auto *self = static_cast<Wakeup *>(user);
        std::lock_guard lock(self->mutex);
        self->pending = true;
        self->cv.notify_one();
    }
};

class Setup
{
public:
    Setup()
    {
        n2kemu::EmulatorOptions options;
        options.weatherStation = false;
        emulator = std::make_unique<n2kemu::GatewayEmulator>(options);
        // The steps run in order and stop at the first failure; ok is true only once the emulator
        // has seen the connection, within 3 seconds.
        ok = emulator->start() && newHandle(&handle) == StatusOk
            && openPort(handle, emulator->comPort(), 115200) == StatusOk
            && emulator->waitFor([](const auto &s) { return s.pcConnected; }, 3000);
    }
    ~Setup()
    {
        cleanUp();
        emulator->stop();
    }
    // Separate from the constructor because IdleLinkCpu needs an open link with no session
    // started.
    bool startSession()
    {
        return setOperatingMode(handle, 2) == StatusOk
            && emulator->waitFor([](const auto &s) { return s.sessionStarted; }, 3000);
    }

    // Declared first, so it is built before the emulator and destroyed after it.
    testsupport::TempHives hives;
    std::unique_ptr<n2kemu::GatewayEmulator> emulator;
    int handle = -1;
    bool ok = false;
};

// The benchmark's own thread is the consumer here. Each iteration sends one burst and ends when
// every message is either read or counted as dropped by the queue.
void EmulatorToReceiveCallback(benchmark::State &state)
{
    Setup setup;
    if (!setup.ok || !setup.startSession()) {
        state.SkipWithError("no emulator");
        return;
    }
    Wakeup wakeup;
    setReceiveCallback(setup.handle, &Wakeup::onReceive, &wakeup);
    N2kMessage m;
    m.priority = 2;
    m.pgn = 130306;
    m.source = 35;
    m.data = { 0, 0xE8, 0x03, 0x5C, 0x3D, 0xFA, 0xFF, 0xFF };
    const uint64_t burst = uint64_t(state.range(0));
    const int rate = int(state.range(1));
    uint64_t received = 0;
    auto record = std::make_unique<ReceivedMessageRecord>();
    for (auto _ : state) {
        uint64_t got = 0;
        LinkStats before, now;
        linkStats(setup.handle, &before);
        setup.emulator->sendBurst(burst, m, rate);
        while (true) {
            linkStats(setup.handle, &now);
            // Drops are taken relative to the start of the burst: with a burst of 100000, 99400
            // read and 600 newly dropped make it complete. Frames dropped before the queue are not
            // counted here, so such a loss ends in the timeout below.
            if (got + now.queueDropped - before.queueDropped >= burst)
                break;
            std::unique_lock lock(wakeup.mutex);
            if (!wakeup.cv.wait_for(lock, std::chrono::seconds(5), [&] { return wakeup.pending; }))
                break;
            // Cleared before reading: a message arriving during the drain sets it again and brings
            // another pass. Clearing it afterwards could erase that signal and leave the message
            // waiting.
            wakeup.pending = false;
            // The callback needs this mutex, so holding it while reading would stall the thread
            // that delivers messages.
            lock.unlock();
            while (readMessage(setup.handle, record.get()) == StatusOk)
                ++got;
        }
        received += got;
        // A rate of 0 is the unpaced run, where drops are accepted; a paced run fails on any
        // shortfall.
        if (got != burst && rate > 0) {
            LinkStats stats;
            linkStats(setup.handle, &stats);
            const auto emu = setup.emulator->stats();
            static std::string why;
            why = "messages lost or late: got " + std::to_string(got) + " of "
                + std::to_string(burst) + ", queue dropped " + std::to_string(stats.queueDropped)
                + ", frames dropped " + std::to_string(stats.framesDropped) + ", emulator sent "
                + std::to_string(emu.messagesToPc) + ", output dropped "
                + std::to_string(emu.outputDropped);
            state.SkipWithError(why.c_str());
            break;
        }
    }
    // Read without subtracting the earlier snapshot, so the counters cover all iterations and not
    // just the last burst.
    LinkStats stats;
    linkStats(setup.handle, &stats);
    state.counters["queue_dropped"] = double(stats.queueDropped);
    state.counters["frames_dropped"] = double(stats.framesDropped);
    state.SetItemsProcessed(int64_t(received));
}
// Paced at 20000, 50000 and 200000 messages a second (must arrive whole), then as fast as the
// emulator can write (the bounded queue may drop when the consumer falls behind; counted).
BENCHMARK(EmulatorToReceiveCallback)
    ->Args({ 40000, 20000 })
    ->Args({ 100000, 50000 })
    ->Args({ 400000, 200000 })
    ->Args({ 100000, 0 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An open link on a gateway that sends nothing: the process's CPU time per second of waiting.
void IdleLinkCpu(benchmark::State &state)
{
    // The session is deliberately not started; only the open port is measured.
    Setup setup;
    if (!setup.ok) {
        state.SkipWithError("no emulator");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = benchsupport::processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += benchsupport::processCpuSeconds() - before;
    }
    // Each iteration sleeps one second, so iterations stand for seconds: 0.004 s of CPU over 2
    // iterations gives 2 ms per second.
    state.counters["cpu_ms_per_s"] = cpu * 1000.0 / double(state.iterations());
}
BENCHMARK(IdleLinkCpu)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
