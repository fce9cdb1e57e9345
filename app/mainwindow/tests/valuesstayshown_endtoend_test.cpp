// The main window on each bus's emulator, over the real station interface and station libraries,
// set up as an earlier run leaves the settings: every quantity the emulator sends reaches the
// window and stays shown for as long as it keeps sending, through the start-up's sentence
// enables, identity queries and data time-outs.
#include "mainwindowendtoend.h"
#include "platform/clock.h"
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace mainwindowendtoend;

// How long every quantity must then stay shown: many times the longest data time-out, well
// past the sentence enables and identity queries that follow the sensor's first answer, and two
// of the window's minute turns (data-store naming, the silence watchdog).
constexpr int kWatchMs = 120000;

enum class Bus { Nmea0183, Nmea2000 };

// Names the case in test listings.
void PrintTo(Bus bus, std::ostream *os)
{
    *os << (bus == Bus::Nmea0183 ? "NMEA 0183" : "NMEA 2000");
}

std::string busName(const ::testing::TestParamInfo<Bus> &info)
{
    return info.param == Bus::Nmea0183 ? "Nmea0183" : "Nmea2000";
}

class ValuesStayShown : public MainWindowEndToEnd, public ::testing::WithParamInterface<Bus>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Bus::Nmea0183)
            ASSERT_NO_FATAL_FAILURE(startInstrument());
        else
            ASSERT_NO_FATAL_FAILURE(startGateway());
        ASSERT_NO_FATAL_FAILURE(startWindow());
    }
};

TEST_P(ValuesStayShown, EveryQuantityTheEmulatorSendsStaysShown)
{
    ASSERT_TRUE(everyQuantityShown());

    // From here on every quantity keeps arriving; the first one that the window blanks fails
    // the test, with the time it went.
    const int64_t watchStart = platform::monotonicMs();
    std::string lost;
    platform::pumpUntil(
        [&] {
            lost = notShown();
            return !lost.empty() || platform::monotonicMs() - watchStart >= kWatchMs;
        },
        kWatchMs + 30000);
    EXPECT_EQ(lost, "") << "blanked " << (platform::monotonicMs() - watchStart) / 1000
                        << " s after every quantity was shown";
}

INSTANTIATE_TEST_SUITE_P(
    Buses, ValuesStayShown, ::testing::Values(Bus::Nmea0183, Bus::Nmea2000), busName);

} // namespace
