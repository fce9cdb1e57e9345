// What each station event delivers to the client.

#include <algorithm>

#include "station2000/tests/decodertest.h"
#include "station2000/tests/recordingcallback.h"

namespace {

// Cuts a recorded call at its first space, leaving the operation name. A call without arguments
// comes back whole, because find then returns npos.
std::string opName(const std::string &call)
{
    return call.substr(0, call.find(' '));
}

// The array is indexed by StationEvent, and position 0 has no operation, so the loop starts at 1.
// A new event needs its name at the same position here, or the names after it are compared with
// the wrong events.
TEST(NotifyEvents, EachEventCallsItsOperation)
{
    // Position in the wait order -> operation; the same order as the client's interface except
    // position, satellites and the three water-speed events.
    const char *expected[StationEventCount] = {
        nullptr,
        "AddressClaim",
        "AirTempC",
        "AttPitchD",
        "AttRollD",
        "AttYawD",
        "BarometricPressureBars",
        "BootLoaderDone",
        "BootLoaderInfo",
        "BootLoaderProgram",
        "BootState",
        "BusAck",
        "BusError",
        "CompassCal",
        "DewPointC",
        "FormatCodeApp",
        "FormatCodeEE",
        "GPSCog",
        "GPSMode",
        "GPSPosition",
        "GPSNumSatsUsed",
        "GPSNumSatsInView",
        "GPSSogKts",
        "HeadingMag",
        "HeadingTrue",
        "Heater",
        "HeatIndexC",
        "HumidityRel",
        "InfoConfig",
        "InfoModel",
        "InfoNumber",
        "InfoProduct",
        "InfoVersion",
        "MagneticVar",
        "OffsetAttitude",
        "OffsetTemperature",
        "PgnListRx",
        "PgnListTx",
        "PgnNotify",
        "PgnPassthru",
        "POSTResult",
        "RateOfTurnD",
        "RSense",
        "SettingsAltitude",
        "SettingsEnable",
        "SettingsOption",
        "WaterDepth",
        "WaterSpeedKts",
        "WaterSpeedPulse",
        "WaterSpeedCal",
        "WaterTempC",
        "WindChillAppC",
        "WindChillTrueC",
        "WindDirAppTBow",
        "WindDirTrueTNorth",
        "WindDirSpeedTrueTBow",
        "WindSpeedAppKts",
        "WindSpeedTrueKts",
    };
    Cn2kWxStationData station;
    Cn2kWxStationDataTestAccess access(station);
    // An address claim is delivered only when the table has a change to report, so one node is
    // entered beforehand.
    const T_ADDRESSCLAIM_DATA node = RoleNodes::node(7);
    access.addressTable().UpdateClaimedAddresses(7, &node);
    for (int e = 1; e < StationEventCount; ++e) {
        // A pass-through notice hands on the frames that came; here one did.
        if (e == EvPgnPassthru)
            access.priv().passthru.update([](auto &queue) { queue.emplace_back(); });
        // A fresh recorder for each event makes the count below cover that event alone.
        RecordingCallback cb;
        access.serve(StationEvent(e), cb);
        const auto calls = cb.calls();
        // Stops the test here on a miscount, since calls[0] is read next.
        ASSERT_EQ(calls.size(), 1u) << e;
        EXPECT_EQ(opName(calls[0]), expected[e]) << e;
    }
}

using Notify = DecoderFixture<>;

// The value is stored in bar and multiplied by 1000 on delivery: 1.5 becomes 1500. The 16 before
// it is the sender's address.
TEST_F(Notify, PressureIsDeliveredInMillibars)
{
    Cn2kWxStationDataPrivate::storeValue(d.pressure, 1.5, 0, RoleNodes::Weather);
    RecordingCallback cb;
    access.serve(EvPressure, cb);
    EXPECT_EQ(cb.calls(), std::vector<std::string> { "BarometricPressureBars 16 1500" });
}

// The message counts tenths of a pascal: 1013250 is 101325 Pa, which is 1.01325 bar and reaches
// the client as 1013.25.
TEST_F(Notify, ActualPressureArrivesAsMillibars)
{
    ASSERT_TRUE(
        access.decode(130314, RoleNodes::Weather, Frame().u8(0).u8(0).u8(0).i32(1013250).u8(0xFF)));
    RecordingCallback cb;
    access.serve(EvPressure, cb);
    EXPECT_EQ(cb.calls(), std::vector<std::string> { "BarometricPressureBars 16 1013.25" });
}

// Serving takes the error word and leaves 0 behind. The second serve still calls the client, now
// with 0, so the same bits (0x14 is 20) are not reported twice.
TEST_F(Notify, BusErrorWordIsReportedOnce)
{
    d.connectedChannel = 2;
    d.busErrorBits = 0x14;
    RecordingCallback cb;
    access.serve(EvBusError, cb);
    access.serve(EvBusError, cb);
    EXPECT_EQ(cb.calls(), (std::vector<std::string> { "BusError 2 20", "BusError 2 0" }));
}

// Only the address changes between the two updates. The rest of the claim is the same, so the
// table sees one node moving from 30 to 31. The third serve finds no change and makes no call.
TEST_F(Notify, NodeThatMovesIsReportedOnceWithItsNewAddress)
{
    T_ADDRESSCLAIM_DATA node = RoleNodes::node(30);
    access.addressTable().UpdateClaimedAddresses(30, &node);
    RecordingCallback cb;
    access.serve(EvAddressClaim, cb);
    node.sourceAddress = 31;
    access.addressTable().UpdateClaimedAddresses(31, &node);
    access.serve(EvAddressClaim, cb);
    access.serve(EvAddressClaim, cb);
    EXPECT_EQ(cb.calls(), (std::vector<std::string> { "AddressClaim 30", "AddressClaim 31" }));
}

// Speed comes in hundredths of a metre per second: 500 is 5 m/s, or 9.71922 knots. Position comes
// in units of 1e-16 degree, so 1e17 is 10 degrees. The last number of each call repeats the first
// byte of its frame, 2 and 1.
TEST_F(Notify, ValuesCarryTheirSender)
{
    const Frame f = Frame().u8(2).u16(500).u16(0xFFFF).u8(0).u16(0xFFFF);
    ASSERT_TRUE(access.decode(128259, RoleNodes::WaterSpeed, f));
    ASSERT_TRUE(access.decode(129029, RoleNodes::Gps,
        Frame()
            .u8(1)
            .u16(0)
            .u32(0)
            .i64(100000000000000000LL)
            .i64(200000000000000000LL)
            .i64(0)
            .u8(0x10)
            .u8(0xFC)));
    RecordingCallback cb;
    access.serve(EvWaterSpeed, cb);
    access.serve(EvGpsPosition, cb);
    EXPECT_EQ(cb.calls(),
        (std::vector<std::string> { "WaterSpeedKts 14 9.71922 2", "GPSPosition 12 10 20 1" }));
}

TEST_F(Notify, PgnNotificationDeliversTheTable)
{
    station.EnablePgnNotification(true);
    ASSERT_TRUE(access.decode(129541, 60, Frame().u8(0)));
    RecordingCallback cb;
    access.serve(EvPgnNotify, cb);
    EXPECT_EQ(cb.calls(), std::vector<std::string> { "PgnNotify 8" });
    station.EnablePgnNotification(false);
    ASSERT_TRUE(access.decode(130306, 61, Frame().u8(0)));
    // A source address of -1 marks a free entry. Sender 60 holds entry 0, so 61 would have gone
    // into entry 1 had notification been on. Its message is still decoded.
    EXPECT_EQ(d.pgnFlags.load()[1].sourceAddress, -1);
    station.EnablePgnNotification(true); // turning it on starts afresh
    EXPECT_EQ(d.pgnFlags.load()[0].sourceAddress, -1);
}

// Senders 0 to 49 take every entry, so the message from 200 finds no room. It must still decode
// and signal, and must not push out an earlier sender.
TEST_F(Notify, FullPgnNotificationTableSkipsMarkingButStillSignals)
{
    station.EnablePgnNotification(true);
    for (uint8_t a = 0; a < 50; ++a)
        ASSERT_TRUE(access.decode(129541, a, Frame().u8(0)));
    // Drops the signals of the fifty messages, so the one checked below can only come from sender
    // 200.
    access.takeSignals();
    ASSERT_TRUE(access.decode(130306, 200, Frame().u8(0)));
    EXPECT_TRUE(access.takeSignals().test(EvPgnNotify));
    const auto flags = d.pgnFlags.load();
    EXPECT_TRUE(std::none_of(
        flags.begin(), flags.end(), [](const T_N2KPGNFLAGS &f) { return f.sourceAddress == 200; }));
}

} // namespace
