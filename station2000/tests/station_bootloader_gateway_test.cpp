// A firmware job on a channel of a driver other than Pelorin: the channel carries the boot
// loader's receive list for the job, gets the station's lists back after it, and the station
// takes the channel's notifications again. What happens around a running job: its bus errors,
// and the station cleaned up from a message handled during one of its waits.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/library.h"
#include "platform/messages.h"
#include "station2000/n2kwxstationdata.h"
#include "station2000/tests/fakegateway.h"
#include "station2000/tests/recordingcallback.h"
#include "station2000/tests/stationtestaccess.h"

namespace {

// The fake driver plug-in, enabled with one channel for the length of a test.
class FakeDriver
{
public:
    FakeDriver()
    {
        EXPECT_TRUE(m_plugin.load("Tamsel.dll")) << m_plugin.errorText();
        if (auto control = m_plugin.resolveAs<T_FAKEGATEWAYCONTROL>(FAKE_GATEWAY_CONTROL_NAME))
            m_control = control();
        if (!m_control)
            return;
        m_control->reset();
        m_control->enabled = true;
        m_control->channels = { FakeGatewayChannel {} };
    }
    ~FakeDriver()
    {
        if (m_control)
            m_control->reset();
    }
    FakeGatewayControl *control() const { return m_control; }

private:
    platform::Library m_plugin;
    FakeGatewayControl *m_control = nullptr;
};

// Runs an action on this thread, as a message handled during the job's first wait: once the
// job has handed its first frame to the driver.
class OnFirstFrame
{
public:
    OnFirstFrame(FakeGatewayControl &control, std::function<void()> action)
        : m_action(std::move(action))
        , m_window([this](uint32_t message, uintptr_t, intptr_t) {
            if (message == platform::kAppMessage && m_action) {
                std::exchange(m_action, nullptr)();
                m_ran = true;
            }
            return intptr_t(0);
        })
    {
        m_watcher = std::thread([&control, window = m_window.handle()] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < end) {
                {
                    std::lock_guard lock(control.mutex);
                    if (!control.transmitted.empty())
                        break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            window.post(platform::kAppMessage);
        });
    }
    ~OnFirstFrame() { m_watcher.join(); }
    bool ran() const { return m_ran; }

private:
    std::function<void()> m_action;
    platform::MessageTarget m_window;
    std::thread m_watcher;
    bool m_ran = false;
};

TEST(StationBootLoaderGateway, TheJobsReceiveListStandsOnlyWhileTheJobRuns)
{
    platform::ApplicationScope app;
    platform::Library plugin;
    ASSERT_TRUE(plugin.load("Tamsel.dll")) << plugin.errorText();
    FakeGatewayControl *control
        = plugin.resolveAs<T_FAKEGATEWAYCONTROL>(FAKE_GATEWAY_CONTROL_NAME)();
    ASSERT_NE(control, nullptr);
    control->reset();
    control->enabled = true;
    control->channels = { FakeGatewayChannel {} };

    RecordingCallback cb;
    {
        Cn2kWxStationData station;
        ASSERT_TRUE(station.Init(nullptr, 1, &cb, "", false));
        const int channel = station.GetChannels() - 1; // after Pelorin's, if any
        ASSERT_GE(channel, 0);
        ASSERT_TRUE(station.Connect(channel));
        control->takeCalls();

        T_ADDRESSCLAIM_DATA sensor;
        sensor.sourceAddress = 40;
        station.BootLoaderProgram("", &sensor, 1, false); // no file: the job ends at once
        const std::vector<std::string> calls = control->takeCalls();

        const auto at = [&](const std::string &call, size_t from = 0) {
            return size_t(std::find(calls.begin() + long(from), calls.end(), call) - calls.begin());
        };
        const size_t off1 = at("n2kBusOff 7"), on1 = at("n2kBusOn 7");
        const size_t off2 = at("n2kBusOff 7", on1 + 1), on2 = at("n2kBusOn 7", on1 + 1);
        ASSERT_LT(on2, calls.size()) << ::testing::PrintToString(calls);
        ASSERT_LT(off1, on1);
        ASSERT_LT(off2, on2);
        const auto defined = [&](size_t from, size_t to, const std::string &call) {
            return std::find(calls.begin() + long(from), calls.begin() + long(to), call)
                != calls.begin() + long(to);
        };
        // The job's list: the maker's frames, none of the weather PGNs.
        EXPECT_TRUE(defined(off1, on1, "n2kDefineRxPgn 126720 FFFFFFFE"));
        EXPECT_FALSE(defined(off1, on1, "n2kDefineRxPgn 130306 FFFFFFFE"));
        // Afterwards the station's own lists again.
        EXPECT_TRUE(defined(off2, on2, "n2kDefineRxPgn 130306 FFFFFFFE"));
        EXPECT_TRUE(defined(off2, on2, "n2kDefineTxPgn 126720 -1 6"));
        // And the station's gateway thread is notified again.
        EXPECT_EQ(calls.back(), "n2kSetNotify 7 nowindow event 5F");

        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                const auto c = cb.calls();
                return std::find(c.begin(), c.end(), "BootLoaderDone 40 -79") != c.end();
            },
            5000));
        station.CleanUp();
    }
    control->reset();
}

TEST(StationBootLoaderGateway, AJobsChannelFailureReachesTheStationsWordWhenTheJobEnds)
{
    platform::ApplicationScope app;
    FakeDriver driver;
    FakeGatewayControl *control = driver.control();
    ASSERT_NE(control, nullptr);
    Cn2kWxStationData station;
    Cn2kWxStationDataTestAccess access(station);
    ASSERT_TRUE(station.Init(nullptr, 1, nullptr, "", true)); // nothing takes the signals
    ASSERT_TRUE(station.Connect(station.GetChannels() - 1));
    access.takeSignals();

    T_ADDRESSCLAIM_DATA sensor;
    sensor.sourceAddress = 40;
    {
        OnFirstFrame busFails(*control, [&] { control->raise(GW_EVENT_ERROR, 1); });
        station.BootLoaderQueryVersion(1, &sensor, 1, false);
        EXPECT_TRUE(busFails.ran());
    }
    const auto signals = access.takeSignals();
    EXPECT_TRUE(signals.test(EvBusError));
    EXPECT_TRUE(signals.test(EvBootLoaderDone));
    // The driver told the job alone; the station's bus-error report carries it on afterwards.
    EXPECT_EQ(access.priv().busErrorBits.load(), 1u);
    station.CleanUp();
}

TEST(StationBootLoaderGateway, CleanUpDuringAJobStopsTheJobBeforeTheDriverGoes)
{
    platform::ApplicationScope app;
    FakeDriver driver;
    FakeGatewayControl *control = driver.control();
    ASSERT_NE(control, nullptr);
    RecordingCallback cb;
    Cn2kWxStationData station;
    ASSERT_TRUE(station.Init(nullptr, 1, &cb, "", false));
    ASSERT_TRUE(station.Connect(station.GetChannels() - 1));

    T_ADDRESSCLAIM_DATA sensor;
    sensor.sourceAddress = 40;
    size_t framesAtCleanUp = 0;
    {
        OnFirstFrame cleanUp(*control, [&] {
            station.CleanUp();
            std::lock_guard lock(control->mutex);
            framesAtCleanUp = control->transmitted.size();
        });
        station.BootLoaderQueryVersion(1, &sensor, 1, false);
        ASSERT_TRUE(cleanUp.ran());
    }
    std::lock_guard lock(control->mutex);
    EXPECT_EQ(control->liveObjects, 0);
    EXPECT_EQ(control->callsAfterFree, 0);
    EXPECT_EQ(control->transmitted.size(), framesAtCleanUp);
    ASSERT_FALSE(control->calls.empty());
    EXPECT_EQ(control->calls.back(), "n2kFree");
}

} // namespace
