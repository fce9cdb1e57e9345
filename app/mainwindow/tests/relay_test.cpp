// Notifications from the station interface's thread reach the main window on the GUI thread.
#include "mainwindowtestsupport.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

using namespace mwtest;

namespace {

// A bound on the wait for a frame's end, so that a frame that never ends fails instead of hanging.
constexpr int kFrameEndsWithinMs = 10'000;

class Relay : public testing::Test
{
protected:
    Log log;
    TestDlg dlg { log };
};

TEST_F(Relay, ReportsFromAnotherThreadArriveOnTheGuiThreadNewestFirst)
{
    CWxIFGuiRelay relay(dlg);
    std::thread station([&] {
        for (int i = 1; i <= 200; ++i)
            relay.NotifyAirTempC(i);
        relay.NotifyHumidityRel(55);
    });
    station.join();
    EXPECT_TRUE(dlg.airTempsSeen.empty()); // nothing runs on the caller's thread
    platform::pumpMessages();
    ASSERT_EQ(dlg.airTempsSeen, std::vector<double> { 200 });
    EXPECT_EQ(dlg.handlerThreads.front(), std::this_thread::get_id());
    EXPECT_EQ(dlg.Records().humidity.current, 55);
    EXPECT_EQ(dlg.Records().airTemp.current, 200);
}

TEST_F(Relay, EveryReportTakenBetweenDeliveriesIsNotLost)
{
    CWxIFGuiRelay relay(dlg);
    for (int round = 1; round <= 3; ++round) {
        std::thread station([&] { relay.NotifyAirTempC(round * 10); });
        station.join();
        // Within the frame that the last delivery began, the frame's end brings it.
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return dlg.airTempsSeen.size() == size_t(round); }, kFrameEndsWithinMs));
    }
    EXPECT_EQ(dlg.airTempsSeen, (std::vector<double> { 10, 20, 30 }));
}

TEST_F(Relay, RecordsAreCopiedWhenReported)
{
    CWxIFGuiRelay relay(dlg);
    SetupSpy spy;
    spy.sizeOf = [](uint32_t, uintptr_t) { return sizeof(ReplyAttitudeOffsets); };
    dlg.SetupWindow() = spy.target.handle();
    T_N2KOFFSETS offsets { 7, { 1, 2, 3 } };
    std::thread station([&] { relay.NotifyOffsetAttitude(&offsets); });
    station.join();
    offsets.value[0] = 99; // the station's buffer moves on
    platform::pumpMessages();
    ASSERT_EQ(spy.received.size(), 1u);
    ReplyAttitudeOffsets reply;
    std::memcpy(&reply, spy.received[0].bytes.data(), sizeof reply);
    EXPECT_EQ(reply.offset[0], 1);
}

TEST_F(Relay, PassthruDataAndNullRecordsTravelSafely)
{
    CWxIFGuiRelay relay(dlg);
    const uint8_t data[3] = { 1, 2, 3 };
    relay.NotifyPgnPassthru(0x11, 130306, 5, 3, data);
    relay.NotifyCompassCal(nullptr);
    relay.NotifyRSense(nullptr);
    relay.NotifySettingsEnable(nullptr);
    EXPECT_EQ(relay.DeliverPending(), 4);
}

// The table is copied as the kind of the bus when it is reported and read as that kind when it
// is delivered, even when the bus changed in between: the window keeps it as that kind.
struct EnableTableCase
{
    const char *name;
    int busWhenReported;
    int busWhenDelivered;
    size_t size;
};

const EnableTableCase kEnableTableCases[] = {
    { "Nmea2000", WxBus2000, WxBus2000, sizeof(T_N2KPGNENABLES) },
    { "Nmea0183", WxBus0183, WxBus0183, sizeof(T_WX0183_ENABLES) },
    { "Nmea0183ThenNmea2000", WxBus0183, WxBus2000, sizeof(T_WX0183_ENABLES) },
    { "Nmea2000ThenNmea0183", WxBus2000, WxBus0183, sizeof(T_N2KPGNENABLES) },
};

TEST_F(Relay, TheEnableTableTravelsAsTheKindItWasCopiedAs)
{
    uint8_t fill = 0x30;
    for (const auto &c : kEnableTableCases) {
        auto link = std::make_unique<RecordingWxInterface>(log);
        RecordingWxInterface &station = *link;
        dlg.m_station = std::move(link);
        CWxIFGuiRelay relay(dlg);
        relay.SetBusSource([&station] { return station.CommBus(); });
        SetupSpy spy;
        spy.sizeOf = [&c](uint32_t, uintptr_t) { return c.size; };
        dlg.SetupWindow() = spy.target.handle();

        // Each case its own bytes, so a table kept by an earlier case does not count.
        ++fill;
        station.bus = c.busWhenReported;
        const std::vector<uint8_t> sent(c.size, fill);
        std::vector<uint8_t> table = sent;
        relay.NotifySettingsEnable(table.data());
        table.assign(table.size(), 0); // the station's buffer moves on
        station.bus = c.busWhenDelivered;
        platform::pumpMessages();

        ASSERT_EQ(spy.received.size(), 1u) << c.name;
        EXPECT_EQ(spy.received[0].message, WM_ENABLE_MSG) << c.name;
        EXPECT_EQ(spy.received[0].bytes, sent) << c.name;
        const void *kept = c.busWhenReported == WxBus2000
            ? static_cast<const void *>(&dlg.m_replies.pgnEnables)
            : static_cast<const void *>(&dlg.m_replies.sentenceEnables);
        EXPECT_EQ(std::memcmp(kept, sent.data(), c.size), 0) << c.name;
        dlg.SetupWindow() = {};
        dlg.m_station.reset();
    }
}

// A handler that pumps messages (the heater's does) may let newer reports through; an older
// report taken before must not follow them.
TEST_F(Relay, AnOlderReportNeverFollowsANewerOne)
{
    class PumpingDlg : public TestDlg
    {
    public:
        using TestDlg::TestDlg;
        CWxIFGuiRelay *relay = nullptr;
        std::vector<double> humidities;
        void NotifyAirTempC(double v) override
        {
            relay->NotifyHumidityRel(60);
            relay->DeliverPending(); // as a nested pump would
            TestDlg::NotifyAirTempC(v);
        }
        void NotifyHumidityRel(double v) override
        {
            humidities.push_back(v);
            TestDlg::NotifyHumidityRel(v);
        }
    };
    PumpingDlg pumping(log);
    CWxIFGuiRelay relay(pumping);
    pumping.relay = &relay;
    relay.NotifyAirTempC(20);
    relay.NotifyHumidityRel(40);
    relay.DeliverPending();
    EXPECT_EQ(pumping.humidities, std::vector<double> { 60 });
    EXPECT_EQ(pumping.Records().humidity.current, 60);
}

TEST_F(Relay, ReportsDuringADeliveryWaitForTheNext)
{
    class ReportingDlg : public TestDlg
    {
    public:
        using TestDlg::TestDlg;
        CWxIFGuiRelay *relay = nullptr;
        void NotifyAirTempC(double v) override
        {
            if (v < 3)
                relay->NotifyAirTempC(v + 1);
            TestDlg::NotifyAirTempC(v);
        }
    };
    ReportingDlg reporting(log);
    CWxIFGuiRelay relay(reporting);
    reporting.relay = &relay;
    relay.NotifyAirTempC(1);
    EXPECT_EQ(relay.DeliverPending(), 1);
    EXPECT_EQ(relay.DeliverPending(), 1);
    EXPECT_EQ(reporting.airTempsSeen, (std::vector<double> { 1, 2 }));
    platform::pumpMessages(); // the wake-up posted for the third
    EXPECT_EQ(reporting.airTempsSeen, (std::vector<double> { 1, 2, 3 }));
}

// A handler may run a loop of its own for long (a dialog the person opens while a pump inside it
// lets the click through): the reports that were taken with it still reach the window meanwhile,
// and none is handled twice once the loop ends.
TEST_F(Relay, ReportsTakenWithOneThatRunsANestedLoopAreDeliveredInsideIt)
{
    class LoopingDlg : public TestDlg
    {
    public:
        using TestDlg::TestDlg;
        bool humiditySeenInside = false;
        void NotifyAirTempC(double v) override
        {
            TestDlg::NotifyAirTempC(v);
            humiditySeenInside = platform::pumpUntil(
                [&] { return !humiditiesSeen.empty(); }, kFrameEndsWithinMs);
        }
        void NotifyHumidityRel(double v) override
        {
            humiditiesSeen.push_back(v);
            TestDlg::NotifyHumidityRel(v);
        }
        std::vector<double> humiditiesSeen;
    };
    LoopingDlg looping(log);
    CWxIFGuiRelay relay(looping);
    std::thread station([&] {
        relay.NotifyAirTempC(20);
        relay.NotifyHumidityRel(40);
        relay.NotifyDewpointC(8);
    });
    station.join();
    platform::pumpMessages(); // the wake-up
    EXPECT_TRUE(looping.humiditySeenInside)
        << "a report taken with the looping one waited for its loop to end";
    EXPECT_EQ(looping.Records().dewPoint.current, 8);
    platform::pumpMessages();
    EXPECT_EQ(looping.airTempsSeen, std::vector<double> { 20 });
    EXPECT_EQ(looping.humiditiesSeen, std::vector<double> { 40 });
}

TEST_F(Relay, NothingIsTakenOrDeliveredAfterClose)
{
    CWxIFGuiRelay relay(dlg);
    relay.NotifyAirTempC(1);
    relay.Close();
    relay.NotifyAirTempC(2);
    platform::pumpMessages();
    EXPECT_EQ(relay.DeliverPending(), 0);
    EXPECT_TRUE(dlg.airTempsSeen.empty());
}

TEST_F(Relay, AHandlerThatThrowsIsReportedAndTheOthersStillRun)
{
    class ThrowingDlg : public TestDlg
    {
    public:
        using TestDlg::TestDlg;
        void NotifyDewpointC(double) override { throw std::runtime_error("bad"); }
    };
    ThrowingDlg throwing(log);
    CWxIFGuiRelay relay(throwing);
    platform::DebugOutputCapture capture;
    relay.NotifyDewpointC(5);
    relay.NotifyHumidityRel(50);
    EXPECT_EQ(relay.DeliverPending(), 1);
    EXPECT_TRUE(capture.contains("EXCEPTION THROWN: CWxIFGuiRelay::DeliverPending"));
    EXPECT_EQ(throwing.Records().humidity.current, 50);
}

// The station interface's notify thread keeps reporting while the window cleans up. Its Clean
// stops that thread (here: the stand-in's Clean joins it); nothing may reach the window after the
// clean-up began, and nothing may wait for the window while it waits for the thread.
TEST_F(Relay, ShutdownWhileReportsStillArrive)
{
    platform::ScriptedPrompter prompter;
    prompter.answer(platform::MessageAnswer::Ok);
    std::atomic<bool> stop = false;
    std::atomic<int> reported = 0;
    std::thread notifyThread;
    dlg.SetStationLinkFactory([&] {
        auto link = std::make_unique<RecordingWxInterface>(log);
        link->onClean = [&] {
            stop = true;
            if (notifyThread.joinable())
                notifyThread.join();
        };
        return link;
    });
    dlg.OnInitDialog();
    CWxIFGuiRelay *relay = dlg.Relay();
    ASSERT_NE(relay, nullptr);
    notifyThread = std::thread([&] {
        for (int i = 0; !stop; ++i) {
            relay->NotifyAirTempC(i % 40);
            T_N2KOFFSETS offsets { 1, { i, 0, 0 } };
            relay->NotifyOffsetAttitude(&offsets);
            ++reported;
        }
    });
    platform::pumpUntil(
        [&] { return reported >= 1000 && dlg.airTempsSeen.size() >= 3; }, platform::kInfinite);
    const size_t before = dlg.airTempsSeen.size();
    EXPECT_GT(before, 0u);
    dlg.Clean();
    EXPECT_FALSE(notifyThread.joinable());
    EXPECT_TRUE(relay->IsClosed());
    platform::pumpMessages();
    EXPECT_EQ(dlg.airTempsSeen.size(), before);
}

// The window takes reports at most once per display frame: the first after a quiet frame at once,
// the ones that come within a frame together at its end, newest first and in the order of a
// delivery without frames. The frame's end is read from the process's clock, which the test moves.
class RelayFrames : public Relay
{
protected:
    class OrderDlg : public TestDlg
    {
    public:
        using TestDlg::TestDlg;
        std::vector<std::string> seen;
        void NotifyAirTempC(double v) override
        {
            seen.push_back("air " + std::to_string(int(v)));
            TestDlg::NotifyAirTempC(v);
        }
        void NotifyHumidityRel(double v) override
        {
            seen.push_back("humidity " + std::to_string(int(v)));
            TestDlg::NotifyHumidityRel(v);
        }
        void NotifyWindSpeedAppKts(double v) override
        {
            seen.push_back("wind " + std::to_string(int(v)));
            TestDlg::NotifyWindSpeedAppKts(v);
        }
    };

    platform::FakeClock clock;
    platform::ScopedClock scopedClock { clock };
    OrderDlg order { log };
    CWxIFGuiRelay relay { order };

    void reportFromTheStation(const std::function<void()> &reports)
    {
        std::thread station(reports);
        station.join();
    }
};

TEST_F(RelayFrames, ReportsWithinAFrameWakeTheWindowOnceAtItsEndNewestFirstInOrder)
{
    reportFromTheStation([&] { relay.NotifyAirTempC(1); });
    EXPECT_EQ(platform::pumpMessages(), 1); // after a quiet frame: at once
    ASSERT_EQ(order.seen, std::vector<std::string> { "air 1" });

    reportFromTheStation([&] {
        relay.NotifyWindSpeedAppKts(7);
        relay.NotifyAirTempC(2);
        relay.NotifyHumidityRel(40);
        relay.NotifyAirTempC(3);
        relay.NotifyHumidityRel(50);
    });
    clock.advance(CWxIFGuiRelay::kFrameMs - 1);
    EXPECT_EQ(platform::pumpMessages(), 0); // no wake-up within the frame
    relay.EndFrame(); // a tick before the frame's end by the clock takes nothing
    EXPECT_EQ(order.seen.size(), 1u);

    clock.advance(1);
    ASSERT_TRUE(platform::pumpUntil([&] { return order.seen.size() > 1; }, kFrameEndsWithinMs));
    EXPECT_EQ(order.seen, (std::vector<std::string> { "air 1", "air 3", "humidity 50", "wind 7" }));
    EXPECT_EQ(order.Records().airTemp.current, 3);
}

// Each delivery begins a frame, so a report waits at most one frame from when it came.
TEST_F(RelayFrames, AReportWaitsAtMostOneFrame)
{
    relay.NotifyAirTempC(1);
    EXPECT_EQ(platform::pumpMessages(), 1);
    for (int frame = 2; frame <= 4; ++frame) {
        reportFromTheStation([&] { relay.NotifyAirTempC(frame); }); // just as the frame began
        relay.EndFrame();
        clock.advance(CWxIFGuiRelay::kFrameMs - 1);
        relay.EndFrame();
        EXPECT_EQ(order.airTempsSeen.size(), size_t(frame - 1)) << frame;
        clock.advance(1);
        relay.EndFrame();
        ASSERT_EQ(order.airTempsSeen.size(), size_t(frame)) << frame;
        EXPECT_EQ(order.airTempsSeen.back(), frame);
    }
}

// A frame with nothing to deliver ends the pacing: the next report wakes the window at once, also
// when the frame's last tick has not come yet.
TEST_F(RelayFrames, AReportAfterAQuietFrameIsDeliveredAtOnce)
{
    relay.NotifyAirTempC(1);
    EXPECT_EQ(platform::pumpMessages(), 1);
    clock.advance(CWxIFGuiRelay::kFrameMs);
    relay.EndFrame(); // nothing waited
    clock.advance(100);
    reportFromTheStation([&] { relay.NotifyAirTempC(2); });
    EXPECT_EQ(platform::pumpMessages(), 1);

    clock.advance(CWxIFGuiRelay::kFrameMs); // the frame's tick is still to come
    reportFromTheStation([&] { relay.NotifyAirTempC(3); });
    EXPECT_EQ(platform::pumpMessages(), 1);
    EXPECT_EQ(order.airTempsSeen, (std::vector<double> { 1, 2, 3 }));
}

// A report reads the process's clock before it takes the relay's lock. This clock holds a report
// on another thread right after its reading, until the test lets it go on and store it.
class HoldingClock : public platform::Clock
{
public:
    explicit HoldingClock(const platform::FakeClock &time)
        : m_time(time)
    {
    }
    int64_t monotonicMs() const override
    {
        const int64_t now = m_time.monotonicMs();
        if (std::this_thread::get_id() != m_guiThread) {
            std::unique_lock lock(m_mutex);
            m_read = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        }
        return now;
    }
    int64_t wallMs() const override { return m_time.wallMs(); }

    bool waitUntilRead() const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(
            lock, std::chrono::milliseconds(kFrameEndsWithinMs), [this] { return m_read; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    const platform::FakeClock &m_time;
    const std::thread::id m_guiThread = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable bool m_read = false;
    bool m_released = false;
};

// A report made on the station's thread under a holding clock; it goes on when this ends.
class HeldReport
{
public:
    HeldReport(HoldingClock &clock, std::function<void()> report)
        : m_clock(clock)
        , m_station(std::move(report))
    {
    }
    ~HeldReport()
    {
        m_clock.release();
        m_station.join();
    }

private:
    HoldingClock &m_clock;
    std::thread m_station;
};

// The frame's tick that finds nothing waiting ends the frame; a report that read the clock before
// that tick and stores only after it must still wake the window, or it would wait for the next
// report, for ever when none comes.
TEST_F(RelayFrames, AReportThatReadTheClockBeforeAQuietFrameEndedStillWakesTheWindow)
{
    relay.NotifyAirTempC(1);
    ASSERT_EQ(platform::pumpMessages(), 1); // a frame begins
    HoldingClock holding(clock);
    platform::ScopedClock heldClock(holding);
    {
        HeldReport report(holding, [&] { relay.NotifyAirTempC(2); });
        ASSERT_TRUE(holding.waitUntilRead());
        clock.advance(CWxIFGuiRelay::kFrameMs);
        relay.EndFrame(); // nothing waits yet
    } // the report is stored now
    EXPECT_EQ(platform::pumpMessages(), 1) << "the report was stored without a wake-up";
    EXPECT_EQ(order.airTempsSeen, (std::vector<double> { 1, 2 }));
}

// A reset of the records that the setup sheet posts while a report waits for the frame's end
// comes after that report: the report must not show, one frame later, on the reset records.
TEST_F(Relay, AReportWaitingForTheFramesEndIsTakenBeforeAResetPostedAfterIt)
{
    platform::ScriptedPrompter prompter;
    prompter.answer(platform::MessageAnswer::Ok);
    dlg.SetStationLinkFactory([&] { return std::make_unique<RecordingWxInterface>(log); });
    dlg.OnInitDialog();
    CWxIFGuiRelay *relay = dlg.Relay();
    ASSERT_NE(relay, nullptr);
    platform::FakeClock clock;
    platform::ScopedClock scopedClock(clock);
    const auto report = [&](double v) {
        std::thread station([&] { relay->NotifyAirTempC(v); });
        station.join();
    };

    report(20);
    platform::pumpMessages();
    ASSERT_EQ(dlg.airTempsSeen, std::vector<double> { 20 }); // a frame begins
    report(25); // waits for the frame's end
    dlg.Handle().post(WM_BROADCAST_MSG, BcResetRecords, 0);
    platform::pumpMessages();
    clock.advance(CWxIFGuiRelay::kFrameMs);
    relay->EndFrame();
    platform::pumpMessages();

    EXPECT_EQ(dlg.airTempsSeen, (std::vector<double> { 20, 25 }));
    EXPECT_EQ(dlg.Records().airTemp.current, MeasurementRecords().airTemp.current)
        << "a report from before the reset shows after it";
    dlg.Clean();
}

} // namespace
