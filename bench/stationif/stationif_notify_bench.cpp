// The station interface's path from a station library's report to the program's callback.
#include "stationif/wxinterface.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Makes the start and stop of the delivery thread reachable, so a benchmark can choose whether
// stored reports are also delivered.
class BenchInterface : public CWxInterface
{
public:
    using CWxInterface::ConsumeNotifyEvent;
    using CWxInterface::SetCallbackServer;
    using CWxInterface::StartNotifyThread;
    using CWxInterface::StopNotifyThread;
};

// Counts deliveries of one quantity and lets a waiter see each.
class CountingCallbacks : public WxIFCallbacks
{
public:
    // Raised after last is published and the mutex released, so a waiter can see the newest value
    // a moment before the count includes it. BM_FloodCoalesces therefore stops the thread before
    // it reads the final count.
    std::atomic<uint64_t> airTemp = 0;
    // Guards last. Waiters test last while holding it, so a delivery cannot slip in between the
    // test and the sleep and go unnoticed.
    std::mutex mutex;
    std::condition_variable changed;
    // Both waiting benchmarks send 1 as their first value, so this starting 0 cannot be taken for
    // a delivery.
    double last = 0;

    // Wakes the waiters after the inner block has released the mutex, so a woken thread does not
    // run straight into a lock still held here.
    void NotifyAirTempC(double v) override
    {
        {
            std::lock_guard lock(mutex);
            last = v;
        }
        airTemp.fetch_add(1);
        changed.notify_all();
    }
    // The remaining callbacks are empty: other quantities neither add to the count nor wake a
    // waiter.
    void NotifyAttPitchD(double) override { }
    void NotifyAttRollD(double) override { }
    void NotifyBarometricPressureIn(double) override { }
    void NotifyBarometricPressureBars(double) override { }
    void NotifyBootLoaderDone(int) override { }
    void NotifyBootLoaderInfo(int, const T_N2KBOOTINFO *) override { }
    void NotifyBootLoaderProgram(double, int) override { }
    void NotifyCompassCal(const T_N2KCOMPASSCAL *) override { }
    void NotifyDewpointC(double) override { }
    void NotifyFormatCodeApp(int) override { }
    void NotifyFormatCodeEE(int) override { }
    void NotifyGPSCog(double, double) override { }
    void NotifyGPSMode(int) override { }
    void NotifyGPSNumSatsInView(int) override { }
    void NotifyGPSNumSatsUsed(int) override { }
    void NotifyGPSPosition(double, double, int) override { }
    void NotifyGPSSogKts(double) override { }
    void NotifyHeading(double, double) override { }
    void NotifyHeatIndexC(double) override { }
    void NotifyHeater(int, int, bool) override { }
    void NotifyHumidityRel(double) override { }
    void NotifyInfoModel() override { }
    void NotifyInfoNumber() override { }
    void NotifyInfoVersion() override { }
    void NotifyMagneticVar(double) override { }
    void NotifyOffsetAttitude(const T_N2KOFFSETS *) override { }
    void NotifyOffsetTemperature(const T_N2KOFFSETS *) override { }
    void NotifyPgnPassthru(uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t *) override { }
    void NotifyPOSTResult(const T_N2KPOSTRESULT *) override { }
    void NotifyRain(const T_WXIFRAINDATA *) override { }
    void NotifyRateOfTurnD(double) override { }
    void NotifyRSense(const uint8_t *) override { }
    void NotifySettingsAltitude(int, int, int) override { }
    void NotifySettingsEnable(const void *) override { }
    void NotifySettingsOption(const T_N2KOPTIONS *) override { }
    void NotifyWaterDepth(const T_N2KWATERDEPTH *) override { }
    void NotifyWaterSpeedCal(const T_N2KSPEEDCAL *) override { }
    void NotifyWaterSpeedKts(double, uint8_t) override { }
    void NotifyWaterSpeedPulse(const T_N2KSPEEDPULSE *) override { }
    void NotifyWaterTempC(double) override { }
    void NotifyWindChillAppC(double) override { }
    void NotifyWindChillTrueC(double) override { }
    void NotifyWindDirAppTBow(double) override { }
    void NotifyWindDirTrueTNorth(double, double) override { }
    void NotifyWindDirSpeedTrueTBow(double, double) override { }
    void NotifyWindSpeedAppKts(double) override { }
    void NotifyWindSpeedTrueKts(double) override { }
};

// BM_HandlerRejected reports from node 99, so this address must stay different from 99.
constexpr uint8_t WeatherNode = 35;

// Gives WeatherNode the weather role and selects the NMEA 2000 bus. Without the role, its reports
// would meet the same guard that turns node 99 away.
void assignWeather(BenchInterface &wx)
{
    T_IFN2KSENSOR sensor;
    sensor.sensor.sourceAddress = WeatherNode;
    wx.SetSensor(WxRoleWeather, sensor);
    wx.SetCommBus(WxBus2000);
}

// One NMEA 2000 report: guard, store under the cache lock, signal; nobody delivers.
void BM_HandlerStore(benchmark::State &state)
{
    BenchInterface wx;
    assignWeather(wx);
    n2kCallback &n2k = wx;
    // Grows by 0.1 with each report, so the handler is given a new value each time.
    double v = 0;
    for (auto _ : state)
        n2k.NotifyAirTempC(WeatherNode, v += 0.1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandlerStore);

// A report from a node that holds no role: the guard alone.
void BM_HandlerRejected(benchmark::State &state)
{
    BenchInterface wx;
    assignWeather(wx);
    n2kCallback &n2k = wx;
    for (auto _ : state)
        n2k.NotifyAirTempC(99, 1.0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandlerRejected);

// From a report to the program's callback and back, one at a time.
void BM_ReportToCallbackLatency(benchmark::State &state)
{
    BenchInterface wx;
    CountingCallbacks callbacks;
    wx.SetCallbackServer(&callbacks);
    assignWeather(wx);
    wx.StartNotifyThread();
    n2kCallback &n2k = wx;
    double v = 0;
    for (auto _ : state) {
        v += 1;
        // Sent before the mutex is taken. If the delivery comes first, the predicate is already
        // true and the wait returns at once.
        n2k.NotifyAirTempC(WeatherNode, v);
        std::unique_lock lock(callbacks.mutex);
        // Comparing doubles for equality works here because v takes whole numbers, which a double
        // holds exactly up to 2 to the power of 53.
        callbacks.changed.wait(lock, [&] { return callbacks.last == v; });
    }
    wx.StopNotifyThread();
    state.SetItemsProcessed(state.iterations());
}
// Measured in wall-clock time, as this thread sleeps while the delivery is made and its CPU time
// would leave that wait out.
BENCHMARK(BM_ReportToCallbackLatency)->UseRealTime();

// A station reporting as fast as it can while the program takes each delivery: how many reports
// the handler takes and how many calls the program gets (newest wins in between).
void BM_FloodCoalesces(benchmark::State &state)
{
    BenchInterface wx;
    CountingCallbacks callbacks;
    wx.SetCallbackServer(&callbacks);
    assignWeather(wx);
    wx.StartNotifyThread();
    n2kCallback &n2k = wx;
    uint64_t reports = 0;
    const uint64_t before = callbacks.airTemp.load();
    for (auto _ : state) {
        n2k.NotifyAirTempC(WeatherNode, double(++reports));
    }
    // The last report always arrives.
    {
        std::unique_lock lock(callbacks.mutex);
        // Waits for the last value and not for a number of calls, because values overtaken by
        // newer ones are not delivered and the number is not known beforehand.
        callbacks.changed.wait(lock, [&] { return callbacks.last == double(reports); });
    }
    wx.StopNotifyThread();
    state.SetItemsProcessed(int64_t(reports));
    // Read against the reports counter: 1000 reports with 40 deliveries would mean that 960 values
    // were overtaken before they reached the program.
    state.counters["deliveries"] = double(callbacks.airTemp.load() - before);
    state.counters["reports"] = double(reports);
}
BENCHMARK(BM_FloodCoalesces)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
