// The notify thread: order, coalescing, clients that throw, and shutting down.

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

#include "platform/debugoutput.h"
#include "platform/numbertext.h"
#include "station2000/tests/decodertest.h"
#include "station2000/tests/recordingcallback.h"

namespace {

using namespace std::chrono_literals;

// Real time only bounds a wait for the notify thread; the tests do not depend on it.
bool waitFor(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

Frame pressure(int32_t decipascal)
{
    return Frame().u8(0).u8(0).u8(0).i32(decipascal).u8(0xFF);
}
Frame airTemperature(uint16_t centiKelvin)
{
    return Frame().u8(0).u16(0xFFFF).u16(centiKelvin).u16(0xFFFF).u8(0xFF);
}
const Frame trueWind = Frame().u8(0).u16(500).u16(1000).u8(0xF8).u16(0xFFFF);

class NotifyThread : public DecoderFixture<>
{
protected:
    // The recorder goes before the station: no call may reach it afterwards.
    void TearDown() override { station.CleanUp(); }
    // Starts the notify thread once everything signalled so far is waiting.
    void startNotifying() { ASSERT_TRUE(station.Init(nullptr, 1, &cb, nullptr, false)); }
    bool waitForCalls(size_t n)
    {
        return waitFor([&] { return cb.calls().size() >= n; });
    }
    RecordingCallback cb;
};

TEST_F(NotifyThread, ServesTogetherSignalledEventsInPositionOrderWithTheNewestValues)
{
    using N = RoleNodes;
    ASSERT_TRUE(access.decode(130314, N::Weather, pressure(1000000)));
    ASSERT_TRUE(access.decode(130314, N::Weather, pressure(1500000))); // 1.5 bar wins
    ASSERT_TRUE(
        access.decode(127257, N::Attitude, Frame().u8(0).i16(1000).i16(2000).i16(3000).u8(0xFF)));
    Frame satellites;
    satellites.u8(0).u8(0xFC).u8(1).u8(1).i16(0).u16(0).u16(0).i32(0).u8(0xF2);
    ASSERT_TRUE(access.decode(129540, N::Gps, satellites));
    ASSERT_TRUE(access.decode(129025, N::Gps, Frame().i32(100000000).i32(200000000)));
    startNotifying();
    ASSERT_TRUE(waitForCalls(7));
    const std::vector<std::string> expected = {
        "AttPitchD 10 11.46",
        "AttRollD 10 17.19",
        "AttYawD 10 5.73",
        "BarometricPressureBars 16 1500",
        "GPSPosition 12 10 20 888888",
        "GPSNumSatsUsed 12 1",
        "GPSNumSatsInView 12 1",
    };
    EXPECT_EQ(cb.calls(), expected);
}

TEST_F(NotifyThread, KeepsDeliveringLaterEventsWhileAnEarlierOneKeepsArriving)
{
    // Shared with the callback, which may still run after the body has returned.
    auto busy = std::make_shared<std::atomic<int>>(0);
    cb.onCall = [this, busy](const std::string &call) {
        // Air temperature arrives again while it is being delivered.
        if (call.rfind("AirTempC", 0) == 0 && ++*busy < 200)
            access.decode(130310, RoleNodes::Weather, airTemperature(29315));
    };
    ASSERT_TRUE(access.decode(130310, RoleNodes::Weather, airTemperature(29315)));
    ASSERT_TRUE(access.decode(130306, RoleNodes::Wind, trueWind));
    startNotifying();
    ASSERT_TRUE(waitForCalls(3));
    const auto calls = cb.calls();
    EXPECT_EQ(calls[0].rfind("AirTempC", 0), 0u);
    EXPECT_EQ(calls[1].rfind("WindDirTrueTNorth", 0), 0u);
    EXPECT_EQ(calls[2].rfind("WindSpeedTrueKts", 0), 0u);
}

TEST_F(NotifyThread, ClientThatThrowsIsReportedAndDeliveryGoesOn)
{
    platform::DebugOutputCapture debug;
    cb.onCall = [](const std::string &call) {
        if (call.rfind("AirTempC", 0) == 0)
            throw std::runtime_error("client failure");
    };
    ASSERT_TRUE(access.decode(130310, RoleNodes::Weather, airTemperature(29315)));
    ASSERT_TRUE(access.decode(130306, RoleNodes::Wind, trueWind));
    startNotifying();
    ASSERT_TRUE(waitForCalls(2));
    ASSERT_TRUE(access.decode(130314, RoleNodes::Weather, pressure(1000000)));
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(cb.calls().back(), "BarometricPressureBars 16 1000");
    EXPECT_TRUE(debug.contains("EXCEPTION THROWN: Cn2kWxStationData::NotifyThread\n"));
}

TEST_F(NotifyThread, CleanUpWaitsForACallInProgressAndNothingIsDeliveredAfterIt)
{
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    cb.onCall = [&, released](const std::string &) {
        entered.set_value();
        released.wait();
    };
    startNotifying();
    ASSERT_TRUE(access.decode(130310, RoleNodes::Weather, airTemperature(29315)));
    entered.get_future().wait();
    auto cleanUp = std::async(std::launch::async, [&] { station.CleanUp(); });
    EXPECT_EQ(cleanUp.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    cleanUp.get();
    cb.onCall = nullptr;
    ASSERT_TRUE(access.decode(130306, RoleNodes::Wind, trueWind));
    // The wind events are served (taken) without a client: nothing reaches the recorder.
    ASSERT_TRUE(waitFor([&] { return access.takeSignals().none(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(cb.calls().size(), 1u);
}

TEST_F(NotifyThread, NullCallbackKeepsTheRegisteredOne)
{
    startNotifying();
    ASSERT_TRUE(station.SetCallbackServer(nullptr));
    ASSERT_TRUE(access.decode(130310, RoleNodes::Weather, airTemperature(29315)));
    EXPECT_TRUE(waitForCalls(1));
}

TEST_F(NotifyThread, DestructorStopsTheThreadPromptly)
{
    auto station2 = std::make_unique<Cn2kWxStationData>();
    ASSERT_TRUE(station2->Init(nullptr, 1, &cb, nullptr, false));
    const auto start = std::chrono::steady_clock::now();
    station2.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Latitude and longitude travel together: a delivery never pairs one message's latitude with
// another's longitude.
TEST_F(NotifyThread, PositionIsNeverTornBetweenTwoMessages)
{
    std::atomic<int> torn = 0;
    std::atomic<int> delivered = 0;
    std::atomic<int> unread = 0;
    cb.onCall = [&](const std::string &call) {
        if (call.rfind("GPSPosition ", 0) != 0)
            return;
        double latitude = 0, longitude = 0;
        if (platform::scanNumbers(call.c_str(), "GPSPosition %*d %lf %lf", &latitude, &longitude)
            != 2) {
            ++unread;
            return;
        }
        torn += std::fabs(longitude - 2 * latitude) > 1e-6;
        ++delivered;
    };
    startNotifying();
    for (int32_t i = 1; i <= 20000; ++i)
        access.decode(129025, RoleNodes::Gps, Frame().i32(i * 1000).i32(i * 2000));
    // The newest one comes last.
    EXPECT_TRUE(waitFor([&] {
        const auto calls = cb.calls();
        return !calls.empty() && calls.back() == "GPSPosition 12 2 4 888888";
    }));
    station.CleanUp();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(delivered, 0);
    EXPECT_EQ(unread, 0);
}

TEST(NotifyThreadInit, WithoutEventsInitFails)
{
    Cn2kWxStationData station;
    Cn2kWxStationDataTestAccess(station).priv().events.reset();
    EXPECT_FALSE(station.Init(nullptr, 1, nullptr, nullptr, true));
}

TEST(NotifyThreadInit, FailedSignalIsReportedWithAnIntegerCode)
{
    Cn2kWxStationData station;
    Cn2kWxStationDataTestAccess access(station);
    RoleNodes::assign(station);
    access.priv().events.reset();
    platform::DebugOutputCapture debug;
    ASSERT_TRUE(access.decode(130310, RoleNodes::Weather, airTemperature(29315)));
    EXPECT_TRUE(debug.contains("130310: Error 6 signaling event\n"));
    EXPECT_NEAR(access.priv().airTemp.load().value.value, 20.0, 1e-9); // the value stays stored
}

TEST(NotifyThreadInit, WithoutANotifyThreadTheDestructorGoesOnAtOnce)
{
    auto station = std::make_unique<Cn2kWxStationData>();
    ASSERT_TRUE(station->Init(nullptr, 1, nullptr, nullptr, true));
    // Only the destructor is timed: loading the drivers takes its own time. Releasing them is
    // slow under a sanitizer on a loaded machine, but stays well below the 3 s a notify thread
    // would be given to end.
    const auto start = std::chrono::steady_clock::now();
    station.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
}

} // namespace
