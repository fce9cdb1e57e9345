/*
 * Exercises the notify thread, which turns pending events into calls on the program's callbacks,
 * and the Init and Clean orders that start and stop it. A report made on the test's thread leaves
 * a value and an event; the notify thread takes the event and calls a RecordingCallbacks object,
 * whose hook lets a test delay or break the delivery. Because two threads are involved, a wait on
 * a recorded count, a promise or a trace text comes before the calls are compared. The later tests
 * run Init, Clean and deletion in several orders, and let one station library fail.
 */
#include "stationif/wxinterface.h"

#include "platform/debugoutput.h"
#include "platform/tests/registrytestsupport.h"

#include "recordingcallbacks.h"
#include "testinterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using Strings = std::vector<std::string>;

// Polls until done() holds; false only after a minute, as a safety net.
template <class Done> bool waitUntil(Done done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The condition runs again on each turn, so it may have side effects; the test without
    // callbacks uses this to send its value anew.
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Holds the notify thread inside the first call until released.
class Gate
{
public:
    void hold(RecordingCallbacks &callbacks)
    {
        // The hook captures the gate by address, so no callback may run once the gate is gone.
        // Until release is called, a stop that waits for the thread cannot finish either.
        callbacks.hook = [this](const std::string &) {
            // exchange lets one call into the branch: the first finds true and leaves false, and
            // later calls pass at once. It also protects set_value, which throws when used twice
            // on one promise.
            if (m_first.exchange(false)) {
                m_entered.set_value();
                m_released.wait();
            }
        };
    }
    void waitEntered() { m_enteredFuture.wait(); }
    void release() { m_release.set_value(); }

private:
    std::atomic<bool> m_first = true;
    std::promise<void> m_entered;
    // Members are built in order of declaration, so each promise must stay above the future taken
    // from it.
    std::future<void> m_enteredFuture = m_entered.get_future();
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};

class Notify : public testing::Test
{
protected:
    void SetUp() override
    {
        wx.SetCallbackServer(&callbacks);
        wx.SetCommBus(WxBus0183);
        ASSERT_TRUE(wx.StartNotifyThread());
    }
    // Also runs after a test that has stopped the thread itself, so stopping twice has to work.
    void TearDown() override { wx.StopNotifyThread(); }

    // Declared before wx and so destroyed after it, because the thread of wx calls into this
    // object.
    RecordingCallbacks callbacks;
    TestInterface wx;
    IWxNotifyCallback &nmea = wx;
    n2kCallback &n2k = wx;
};

TEST_F(Notify, PendingEventsGoOutInTheirOrderOnceEachWithTheNewestValue)
{
    Gate gate;
    gate.hold(callbacks);
    // This value occupies the thread inside the gate, so what follows stays pending until release.
    nmea.NotifyWindSpeedAppKts(1.0);
    gate.waitEntered();
    nmea.NotifyWaterSpeedKts(3.0, 7);
    const uint8_t data[2] = { 0xAB, 0xCD };
    n2k.NotifyPgnPassthru(0x09F80163, 130306, 77, 2, data);
    // Twenty reports set one event, and the cache holds the last value, hence a single call with
    // 20.
    for (int i = 1; i <= 20; ++i)
        nmea.NotifyAirTempC(i);
    // The event of the call in progress has already been taken, so this sets it again and a second
    // wind speed call is due.
    nmea.NotifyWindSpeedAppKts(2.0);
    gate.release();
    ASSERT_TRUE(callbacks.waitFor(5));
    // Give a surplus delivery the chance to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Delivery follows the thread's own event order: water speed was reported before air
    // temperature but arrives later. 167248227 is 0x09F80163 in decimal, and the water speed byte
    // 7 arrives as 255, as for other NMEA 0183 reports.
    EXPECT_EQ(callbacks.calls(),
        (Strings { "NotifyWindSpeedAppKts(1)", "NotifyAirTempC(20)",
            "NotifyPgnPassthru(167248227,130306,77,2)", "NotifyWaterSpeedKts(3,255)",
            "NotifyWindSpeedAppKts(2)" }));
}

TEST_F(Notify, ACallbackThatThrowsIsReportedAndTheNextValuesStillArrive)
{
    platform::DebugOutputCapture debug;
    callbacks.hook = [](const std::string &op) {
        if (op == "NotifyAirTempC")
            throw std::runtime_error("program fault");
    };
    nmea.NotifyAirTempC(1.0);
    nmea.NotifyHumidityRel(50.0);
    // The air temperature call throws before it is recorded, so the first recorded call is the
    // humidity.
    ASSERT_TRUE(callbacks.waitFor(1));
    // Sent after the exception, this value shows that the thread itself survived, not just that it
    // finished its current pass.
    nmea.NotifyDewPointC(4.0);
    ASSERT_TRUE(callbacks.waitFor(2));
    EXPECT_EQ(callbacks.calls(), (Strings { "NotifyHumidityRel(50)", "NotifyDewpointC(4)" }));
    EXPECT_TRUE(debug.contains("EXCEPTION THROWN: CWxInterface::NotifyThread\n"));
}

TEST_F(Notify, InformationEventsAreTraced)
{
    platform::DebugOutputCapture debug;
    nmea.NotifyInfoModel("NMB-WX1");
    ASSERT_TRUE(callbacks.waitFor(1));
    EXPECT_EQ(callbacks.calls(), Strings { "NotifyInfoModel()" });
    EXPECT_TRUE(debug.contains("CWxInterface::NotifyThread: NotifyInfoModel Callback\n"));
}

TEST_F(Notify, StopEndsTheThreadBeforePendingEvents)
{
    Gate gate;
    gate.hold(callbacks);
    nmea.NotifyAirTempC(1.0);
    gate.waitEntered();
    // Pending while the thread is held. The stop is requested before the release, so this value
    // must never be delivered.
    nmea.NotifyHumidityRel(50.0);
    platform::DebugOutputCapture debug;
    // StopNotifyThread blocks until the busy callback returns, so it needs a thread of its own;
    // otherwise the test could not reach release.
    std::thread stopper([&] { wx.StopNotifyThread(); });
    // The stop has been asked for once the stopper says it waits for the busy callback.
    EXPECT_TRUE(waitUntil([&] {
        return debug.contains("CWxInterface::StopNotifyThread: a callback is still busy");
    }));
    // Reached even if the wait failed, since EXPECT carries on where ASSERT would return. Leaving
    // with stopper still joinable would terminate the program.
    gate.release();
    stopper.join();
    EXPECT_FALSE(wx.NotifyThreadRunning());
    EXPECT_EQ(callbacks.calls(), Strings { "NotifyAirTempC(1)" });
}

TEST(NotifyWithoutCallbacks, EventsAreConsumedAndNothingIsCalled)
{
    TestInterface wx;
    wx.SetCommBus(WxBus0183);
    ASSERT_TRUE(wx.StartNotifyThread());
    // Sent until the notify thread is seen to have taken it: an event still pending is taken
    // back here, and sent again.
    EXPECT_TRUE(waitUntil([&] {
        static_cast<IWxNotifyCallback &>(wx).NotifyAirTempC(1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // True from ConsumeNotifyEvent means the event was still pending after 10 ms, so the
        // notify thread has not taken it yet and the loop goes round again.
        return !wx.ConsumeNotifyEvent(CWxInterface::EvAirTemp);
    }));
    // Installed later, the callbacks get the next value.
    RecordingCallbacks callbacks;
    wx.SetCallbackServer(&callbacks);
    static_cast<IWxNotifyCallback &>(wx).NotifyAirTempC(2.0);
    ASSERT_TRUE(callbacks.waitFor(1));
    EXPECT_EQ(callbacks.calls(), Strings { "NotifyAirTempC(2)" });
}

// ---- lifecycle with both station libraries ---------------------------------------------------

enum class Step { Init, InitNoThreads, Clean };

struct LifecycleCase
{
    const char *name;
    std::vector<Step> steps;
};

// Deletion follows the steps of each row, so the empty row covers an object that was never
// initialised.
const LifecycleCase LifecycleCases[] = {
    { "DeleteOnly", {} },
    { "InitDelete", { Step::Init } },
    { "InitCleanDelete", { Step::Init, Step::Clean } },
    { "CleanDelete", { Step::Clean } },
    { "InitCleanInitDelete", { Step::Init, Step::Clean, Step::Init } },
    { "InitInitDelete", { Step::Init, Step::Init } },
    { "InitCleanCleanDelete", { Step::Init, Step::Clean, Step::Clean } },
    { "NoThreadsInitDelete", { Step::InitNoThreads } },
    { "NoThreadsThenThreads", { Step::InitNoThreads, Step::Init, Step::Clean } },
};

void PrintTo(const LifecycleCase &c, std::ostream *os)
{
    *os << c.name;
}

class Lifecycle : public testing::TestWithParam<LifecycleCase>
{
protected:
    testsupport::TempHives hives;
};

TEST_P(Lifecycle, EveryOrderLeavesAConsistentObject)
{
    RecordingCallbacks callbacks;
    // Held by pointer so that the deletion is a step of the test, made while callbacks still
    // exists.
    auto wx = std::make_unique<TestInterface>();
    bool threads = false, initialised = false;
    for (Step step : GetParam().steps) {
        if (step == Step::Clean) {
            wx->Clean();
            initialised = threads = false;
            EXPECT_EQ(wx->CommBus(), WxBusNone);
        } else {
            const bool noThreads = step == Step::InitNoThreads;
            ASSERT_TRUE(wx->Init(nullptr, ".", &callbacks, 1, noThreads, false, "NimbrelTest"));
            initialised = true;
            // A plain Init turns the expectation on and only Clean turns it off. In
            // NoThreadsThenThreads it goes false, true, false.
            threads = threads || !noThreads;
        }
        EXPECT_EQ(wx->StationInitialized(WxBus0183), initialised);
        EXPECT_EQ(wx->StationInitialized(WxBus2000), initialised);
        EXPECT_EQ(wx->NotifyThreadRunning(), threads);
    }
    if (threads) {
        // A report is dropped unless its bus is selected, so the bus must be set before the
        // delivery is checked.
        wx->SetCommBus(WxBus0183);
        static_cast<IWxNotifyCallback &>(*wx).NotifyAirTempC(6.5);
        ASSERT_TRUE(callbacks.waitFor(1));
        EXPECT_EQ(callbacks.calls(), Strings { "NotifyAirTempC(6.5)" });
    }
    wx.reset();
}

INSTANTIATE_TEST_SUITE_P(WxInterface, Lifecycle, testing::ValuesIn(LifecycleCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LifecycleClean, WaitsForTheCallbackInProgressBeforeFreeingWhatItUses)
{
    testsupport::TempHives hives;
    RecordingCallbacks callbacks;
    std::atomic<bool> callbackDone = false;
    std::promise<void> entered;
    callbacks.hook = [&](const std::string &) {
        // One report is sent in this test, so this runs once; a second call would throw.
        entered.set_value();
        // Keeps the callback busy while Clean starts. The flag is set after the pause, so a Clean
        // that returned early would find it still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        callbackDone = true;
    };
    TestInterface wx;
    ASSERT_TRUE(wx.Init(nullptr, ".", &callbacks, 1, false, false, ""));
    wx.SetCommBus(WxBus0183);
    static_cast<IWxNotifyCallback &>(wx).NotifyAirTempC(1.0);
    // Clean may start only once the callback is running. Otherwise the thread could be stopped
    // before it took the event, and the flag would stay false.
    entered.get_future().wait();
    wx.Clean();
    EXPECT_TRUE(callbackDone);
    EXPECT_FALSE(wx.NotifyThreadRunning());
}

TEST(LifecycleInit, ANullCallbackInstallsNothingAndALaterInitInstallsIt)
{
    // A value that came in before the second Init belongs to the interface's earlier life: the
    // callbacks that Init installs never see it, whether or not a notify thread ran at the time.
    // Without one the value is certainly still pending when the second Init starts the thread;
    // the air temperature is the first event the thread serves, so it would show before the
    // humidity that is waited for.
    for (const bool threadBefore : { false, true }) {
        SCOPED_TRACE(threadBefore ? "notify thread before" : "no notify thread before");
        testsupport::TempHives hives;
        RecordingCallbacks callbacks;
        TestInterface wx;
        ASSERT_TRUE(wx.Init(nullptr, ".", nullptr, 1, !threadBefore, false, ""));
        wx.SetCommBus(WxBus0183);
        static_cast<IWxNotifyCallback &>(wx).NotifyAirTempC(1.0);
        ASSERT_TRUE(wx.Init(nullptr, ".", &callbacks, 1, false, false, ""));
        EXPECT_EQ(wx.CommBus(), WxBusNone);
        // The second Init has reset the bus to none, so without this the humidity would be dropped
        // and the wait would fail.
        wx.SetCommBus(WxBus0183);
        static_cast<IWxNotifyCallback &>(wx).NotifyHumidityRel(55.0);
        ASSERT_TRUE(callbacks.waitFor(1, 30000));
        EXPECT_EQ(callbacks.calls(), (Strings { "NotifyHumidityRel(55)" }));
        wx.Clean();
    }
}

// A station library whose own initialisation fails.
class FailingStationInterface : public TestInterface
{
public:
    // WxBusNone matches neither library, so nothing fails until a test sets this, which it must do
    // before Init.
    int failingBus = WxBusNone;

protected:
    bool InitStationLibrary(int bus, int connection, bool noThreads) override
    {
        // The real initialisation still runs and only its result is replaced, so Init has to cope
        // with a library that was set up and then reported as failed.
        const bool ok = TestInterface::InitStationLibrary(bus, connection, noThreads);
        return bus == failingBus ? false : ok;
    }
};

TEST(LifecycleInit, AStationLibraryThatFailsIsReportedAndTheOtherStillServes)
{
    struct Case
    {
        int failing, working;
        const char *text;
    };
    const Case cases[] = {
        { WxBus0183, WxBus2000, "UNABLE TO INITIALIZE TOLVEK NIMBREL NMEA 0183 INTERFACE" },
        { WxBus2000, WxBus0183, "UNABLE TO INITIALIZE TOLVEK NIMBREL NMEA 2000 INTERFACE" },
    };
    testsupport::TempHives hives;
    for (const Case &c : cases) {
        // A fresh capture for each case, so a text traced in the first cannot satisfy the second.
        platform::DebugOutputCapture debug;
        RecordingCallbacks callbacks;
        FailingStationInterface wx;
        wx.failingBus = c.failing;
        // The program goes on with the other bus, so Init itself still succeeds.
        EXPECT_TRUE(wx.Init(nullptr, ".", &callbacks, 1, false, false, ""));
        EXPECT_TRUE(debug.contains(c.text)) << c.text;
        EXPECT_FALSE(wx.StationInitialized(c.failing));
        EXPECT_TRUE(wx.StationInitialized(c.working));
        EXPECT_TRUE(wx.NotifyThreadRunning());
    }
}

} // namespace
