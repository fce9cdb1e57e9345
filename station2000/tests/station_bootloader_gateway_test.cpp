// A firmware job on a channel of a driver other than Pelorin: the channel carries the boot
// loader's receive list for the job, gets the station's lists back after it, and the station
// takes the channel's notifications again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/messages.h"
#include "station2000/n2kwxstationdata.h"
#include "station2000/tests/fakegateway.h"
#include "station2000/tests/recordingcallback.h"

namespace {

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

} // namespace
