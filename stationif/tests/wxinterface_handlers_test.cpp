/*
 * Feeds reports to the interface through its two callback faces, one for NMEA 2000 and one for
 * NMEA 0183, and compares the value cache and the pending events with what should be left behind.
 * The fixture gives fixed node addresses to roles and selects a bus. It starts no notify thread,
 * so an event stays pending until the test takes it. A table of guard cases covers which bus,
 * sender and source role let a report in. The separate tests after it cover what needs several
 * reports, a controlled clock or oversized input.
 */
#include "stationif/wxinterface.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"

#include "testinterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Depth serves two roles, water depth and water speed. Stranger is assigned to no role, so a
// report from 99 is one from an unknown sender.
constexpr uint8_t Weather = 30, Wind = 31, Gps = 32, Attitude = 33, Depth = 34, Compass = 35,
                  Stranger = 99;

// The interface with a bus selected and a few roles assigned; no station library, no thread.
class Handlers : public testing::Test
{
protected:
    // Assigns the roles first, then the bus, then the source role. With WxRoleNone the last step
    // is skipped, so the interface keeps the source role it started with.
    void select(int bus, uint32_t sourceRole = WxRoleNone)
    {
        // Depth is listed under two roles; the rSense case relies on this, since one report from
        // node 34 must show in both slots.
        const std::pair<uint32_t, uint8_t> roles[] = { { WxRoleWeather, Weather },
            { WxRoleWind, Wind }, { WxRoleGPS, Gps }, { WxRoleAttitude, Attitude },
            { WxRoleWaterDepth, Depth }, { WxRoleWaterSpeed, Depth }, { WxRoleCompass, Compass } };
        for (auto [role, address] : roles) {
            T_IFN2KSENSOR sensor;
            sensor.sensor.sourceAddress = address;
            // The address doubles as the unique number, so the two Depth entries describe one and
            // the same node, while the other sensors differ in both fields.
            sensor.sensor.uniqueNumber = address;
            wx.SetSensor(role, sensor);
        }
        wx.SetCommBus(bus);
        if (sourceRole != WxRoleNone)
            wx.SetSourceSensor(sourceRole);
    }
    // The events that are set, in order (each is taken).
    std::vector<int> takeEvents()
    {
        std::vector<int> set;
        // Event numbers run from 1 to NotifyEventCount inclusive. The result is in ascending event
        // number, not in the order of the reports, and a second call straight after finds nothing
        // left.
        for (int e = 1; e <= CWxInterface::NotifyEventCount; ++e) {
            if (wx.ConsumeNotifyEvent(e))
                set.push_back(e);
        }
        return set;
    }

    TestInterface wx;
    // Both references name the same object. Several handlers exist in both interfaces, with a
    // sender address in the NMEA 2000 form, so the reference used decides which bus a report comes
    // from.
    n2kCallback &n2k = wx;
    IWxNotifyCallback &nmea = wx;
};

// One row: the bus and source role to set up, the report to send, and the events and cache state
// expected afterwards.
struct GuardCase
{
    const char *name;
    int bus;
    uint32_t sourceRole;
    // Receives both faces and may use one that does not match the selected bus, which is how the
    // wrong-bus rows work.
    std::function<void(n2kCallback &, IWxNotifyCallback &)> report;
    // List these in ascending event number, as takeEvents returns them; leave it empty when
    // nothing may be signalled.
    std::vector<int> events;
    std::function<bool(const WxIFValueCache &)> stored; // true when the cache shows the report
    // The answer that stored must give. It is separate from events: a yaw report is kept without
    // an event, and a compass calibration without a record signals an event but keeps nothing.
    bool kept;
};

using W = CWxInterface;
using V = WxIFValueCache;

// The comparison is exact, which suits 21.5 and -3.5 because binary floating point holds both
// without rounding. A dropped report must leave 888888.0 in the field, so those rows ask whether
// the value differs from it and expect false.
bool airTempIs(const V &c, double v)
{
    return c.airTemp.value == v;
}

// Neighbouring rows tend to change one condition at a time. For example, 21.5 from Weather on NMEA
// 2000 is kept, while the same value from Wind, or with NMEA 0183 selected, is not, so a failing
// row points to one guard.
const GuardCase GuardCases[] = {
    { "n2k weather value from the weather node", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyAirTempC(Weather, 21.5); },
        { W::EvAirTemp }, [](const V &c) { return airTempIs(c, 21.5); }, true },
    { "n2k weather value from another role's node", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyAirTempC(Wind, 21.5); }, {},
        [](const V &c) { return !airTempIs(c, 888888.0); }, false },
    { "n2k value from a node that holds no role", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyWindSpeedAppKts(Stranger, 9); }, {},
        [](const V &c) { return c.windSpeedApp.value != 888888.0; }, false },
    { "n2k value from the no-address node", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyWaterTempC(254, 9); }, {},
        [](const V &c) { return c.waterTemp != 888888.0; }, false },
    { "n2k value from the right node while NMEA 0183 is selected", WxBus0183, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyAirTempC(Weather, 21.5); }, {},
        [](const V &c) { return !airTempIs(c, 888888.0); }, false },
    { "n2k value while no bus is selected", WxBusNone, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyGPSSogKts(Gps, 5); }, {},
        [](const V &c) { return c.sog.value != 888888.0; }, false },
    { "0183 value on NMEA 0183", WxBus0183, WxRoleNone,
        [](n2kCallback &, IWxNotifyCallback &w) { w.NotifyAirTempC(-3.5); }, { W::EvAirTemp },
        [](const V &c) { return airTempIs(c, -3.5); }, true },
    { "0183 value while NMEA 2000 is selected", WxBus2000, WxRoleNone,
        [](n2kCallback &, IWxNotifyCallback &w) { w.NotifyAirTempC(-3.5); }, {},
        [](const V &c) { return !airTempIs(c, 888888.0); }, false },
    { "n2k yaw keeps the yaw and signals nothing", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyAttYawD(Attitude, 12); }, {},
        [](const V &c) { return c.yaw.value == 12 && c.roll.value == 888888.0; }, true },
    { "0183 yaw keeps the yaw and signals nothing", WxBus0183, WxRoleNone,
        [](n2kCallback &, IWxNotifyCallback &w) { static_cast<W &>(w).NotifyAttYawD(7.0); }, {},
        [](const V &c) { return c.yaw.value == 7; }, true },
    { "n2k roll from the attitude node", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyAttRollD(Attitude, -4); }, { W::EvRoll },
        [](const V &c) { return c.roll.value == -4; }, true },
    { "0183 satellites used carry the GPS mode", WxBus0183, WxRoleNone,
        [](n2kCallback &, IWxNotifyCallback &w) { w.NotifyGPSNumSatsUsed(7, 3); },
        { W::EvGpsMode, W::EvSatsUsed },
        [](const V &c) { return c.satsUsed.value == 7 && c.gpsMode.value == 3; }, true },
    { "n2k satellites used alone", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyGPSNumSatsUsed(Gps, 9); },
        { W::EvSatsUsed },
        [](const V &c) { return c.satsUsed.value == 9 && c.gpsMode.value == 888888; }, true },
    { "source-role reply before any source role is chosen", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifySettingsAltitude(Weather, 120, 1, 0); },
        {}, [](const V &c) { return c.fixedAltitude[0] == 120; }, false },
    { "source-role reply from the source node", WxBus2000, WxRoleWeather,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifySettingsAltitude(Weather, 120, 1, 0); },
        { W::EvFixedAltitude }, [](const V &c) { return c.fixedAltitude[0] == 120; }, true },
    { "source-role reply from another role's node", WxBus2000, WxRoleWeather,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifySettingsAltitude(Gps, 120, 1, 0); }, {},
        [](const V &c) { return c.fixedAltitude[0] == 120; }, false },
    { "n2k compass calibration without a record still signals", WxBus2000, WxRoleWeather,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyCompassCal(Weather, nullptr); },
        { W::EvCompassCal }, [](const V &c) { return c.compassCal.state != 0; }, false },
    { "n2k format code from any role's node", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyFormatCodeApp(Depth, 42); },
        { W::EvFormatApp }, [](const V &c) { return c.formatCodeApp == 42; }, true },
    { "n2k boot-loader report from a stranger", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyBootLoaderDone(Stranger, -3); }, {},
        [](const V &c) { return c.boot.result == -3; }, false },
    { "n2k Z-Azore goes to every role of the node", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyRSense(Depth, 0x102); }, { W::EvRSense },
        [](const V &c) {
            // The report carries 0x102 but 2 is expected, which is its low byte (0x102 = 256 + 2).
            // The weather slot must stay 0, so the value may not spill into a role of another
            // node.
            return c.rSense[WxRoleWaterDepth] == 2 && c.rSense[WxRoleWaterSpeed] == 2
                && c.rSense[WxRoleWeather] == 0;
        },
        true },
    { "n2k Z-Azore from a stranger", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyRSense(Stranger, 3); }, {},
        [](const V &c) { return c.rSense[0] || c.rSense[7]; }, false },
    { "pass-through is kept whatever the bus and sender", WxBus0183, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) {
            const uint8_t data[3] = { 1, 2, 3 };
            // The low byte of the id is 0x63, or 99, which is Stranger, and NMEA 0183 is selected.
            // Neither the bus guard nor the role guard may therefore apply here.
            n.NotifyPgnPassthru(0x09F80163, 130306, 5, 3, data);
        },
        { W::EvPassthru },
        [](const V &c) {
            return c.passthru.source == 0x63 && c.passthru.length == 3 && c.passthru.data[2] == 3;
        },
        true },
    { "paddle-wheel pulse needs a source role", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) {
            T_N2KSPEEDPULSE p;
            p.sequence = 4;
            // This row and the next differ only in the source role: none here, Wind there. Wind is
            // not a role of the sending node, so a source role must be chosen, but it need not
            // belong to the sender.
            n.NotifyWaterSpeedPulse(Depth, &p);
        },
        {}, [](const V &c) { return c.speedPulse.sequence == 4; }, false },
    { "paddle-wheel pulse from the water-speed node", WxBus2000, WxRoleWind,
        [](n2kCallback &n, IWxNotifyCallback &) {
            T_N2KSPEEDPULSE p;
            p.sequence = 4;
            n.NotifyWaterSpeedPulse(Depth, &p);
        },
        { W::EvSpeedPulse }, [](const V &c) { return c.speedPulse.sequence == 4; }, true },
    { "n2k water speed keeps its byte", WxBus2000, WxRoleNone,
        [](n2kCallback &n, IWxNotifyCallback &) { n.NotifyWaterSpeedKts(Depth, 4.5, 7); },
        { W::EvWaterSpeed },
        [](const V &c) { return c.waterSpeed.value == 4.5 && c.waterSpeedByte == 7; }, true },
    { "0183 water speed byte is always 255", WxBus0183, WxRoleNone,
        [](n2kCallback &, IWxNotifyCallback &w) { w.NotifyWaterSpeedKts(4.5, 7); },
        { W::EvWaterSpeed },
        [](const V &c) { return c.waterSpeed.value == 4.5 && c.waterSpeedByte == 255; }, true },
    { "0183 null records are dropped", WxBus0183, WxRoleNone,
        [](n2kCallback &, IWxNotifyCallback &w) {
            // The probe joins its two conditions with "or", so a change in either the first POST
            // result or the water depth bits makes it true and fails the row.
            w.NotifyOffsetAttitude(nullptr);
            w.NotifyRain(nullptr);
            w.NotifyPOSTResult(nullptr);
            w.NotifySettingsEnable(nullptr);
            w.NotifySettingsOption(nullptr);
            w.NotifyWaterDepth(nullptr);
            w.NotifyInfoVersion(nullptr);
        },
        {}, [](const V &c) { return c.post.result[0] != 0xFF || c.waterDepth.validBits != 0; },
        false },
    { "n2k null records are dropped", WxBus2000, WxRoleWaterDepth,
        [](n2kCallback &n, IWxNotifyCallback &) {
            // The source role is one the sending node holds, and the same node holds water speed
            // too, so a wrong source node is not what keeps these records out.
            n.NotifyOffsetAttitude(Depth, nullptr);
            n.NotifyOffsetTemperature(Depth, nullptr);
            n.NotifyPOSTResult(Depth, nullptr);
            n.NotifySettingsOption(Depth, nullptr);
            n.NotifyWaterDepth(Depth, nullptr);
            n.NotifyWaterSpeedCal(Depth, nullptr);
            n.NotifyWaterSpeedPulse(Depth, nullptr);
        },
        {}, [](const V &c) { return c.post.result[0] != 0xFF || c.waterDepth.validBits != 0; },
        false },
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// GuardCase. Without it a failure would show the raw bytes of the row.
void PrintTo(const GuardCase &c, std::ostream *os)
{
    *os << c.name;
}

// Handlers already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class GuardTest : public Handlers, public testing::WithParamInterface<GuardCase>
{
};

TEST_P(GuardTest, StoresAndSignalsOnlyForTheSelectedBusAndRole)
{
    const GuardCase &c = GetParam();
    select(c.bus, c.sourceRole);
    // Discards events raised by the setup, so that the next call returns just those of the report.
    takeEvents();
    c.report(n2k, nmea);
    EXPECT_EQ(takeEvents(), c.events);
    // For a dropped report the probe must be false: with air temperature, that means the field
    // still reads 888888.0.
    EXPECT_EQ(c.stored(wx.CopyValueCache()), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Handlers, GuardTest, testing::ValuesIn(GuardCases), [](const auto &info) {
    // Test names may not contain spaces or punctuation, so "n2k Z-Azore from a stranger" becomes
    // "n2k_Z_Azore_from_a_stranger". Names must stay distinct after this change, because
    // GoogleTest rejects duplicates.
    std::string name = info.param.name;
    // The cast at the isalnum call matters because a negative char value is undefined there.
    for (char &c : name)
        if (!isalnum(uint8_t(c)))
            c = '_';
    return name;
});

TEST_F(Handlers, AHeadingIsPassedWithTheOtherOnlyWhileThatIsAtMostFiveSecondsOld)
{
    platform::FakeClock clock(1'800'000'000'000);
    // Replaces the clock for the length of this test, so the age of a heading is exactly the sum
    // of the advance steps.
    platform::ScopedClock scoped(clock);
    select(WxBus2000);
    n2k.NotifyHeadingTrue(Compass, 90);
    // An age of exactly 5000 ms still counts as fresh, so the true heading of 90 stays. The
    // further 1000 ms makes it 6000 ms old, and the next magnetic report must reset it to its
    // default.
    clock.advance(5000);
    n2k.NotifyHeadingMag(Compass, 80);
    EXPECT_EQ(wx.CopyValueCache().headingTrue.value, 90);
    clock.advance(1000);
    n2k.NotifyHeadingMag(Compass, 81);
    const WxIFValueCache c = wx.CopyValueCache();
    EXPECT_EQ(c.headingMag.value, 81);
    EXPECT_EQ(c.headingTrue, T_WXIFDSOLODATA {});
    // Three reports leave a single event, as a pending event is not counted. Nothing was taken
    // earlier, so this also requires that select leaves no event behind.
    EXPECT_EQ(takeEvents(), std::vector<int> { CWxInterface::EvHeading });
    // And the other way round.
    clock.advance(6000);
    // The magnetic heading of 81 is now 6000 ms old, so the true heading must push it out.
    n2k.NotifyHeadingTrue(Compass, 91);
    EXPECT_EQ(wx.CopyValueCache().headingMag, T_WXIFDSOLODATA {});
}

TEST_F(Handlers, PassThroughKeepsAtMostItsBufferAndNothingFromANullPointer)
{
    select(WxBus2000);
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    n2k.NotifyPgnPassthru(0x0DF80563, 130310, 9, uint32_t(data.size()), data.data());
    WxIFValueCache c = wx.CopyValueCache();
    EXPECT_EQ(c.passthru.length, WXIF_PASSTHRU_BYTES);
    // The pattern wraps at 256, so index 299 holds 299 - 256 = 43. Finding it shows that the copy
    // reached at least that far.
    EXPECT_EQ(c.passthru.data[299], uint8_t(299));
    EXPECT_EQ(c.passthru.pgn, 130310u);
    // The stated length of 12 must not count when the pointer is null: the length becomes 0, while
    // the PGN is still taken over.
    n2k.NotifyPgnPassthru(0x0DF80563, 130311, 10, 12, nullptr);
    c = wx.CopyValueCache();
    EXPECT_EQ(c.passthru.length, 0u);
    EXPECT_EQ(c.passthru.data[0], 0);
    EXPECT_EQ(c.passthru.pgn, 130311u);
}

TEST_F(Handlers, SentenceEnableTableIsBounded)
{
    select(WxBus0183);
    T_WX0183_ENABLES table;
    table.count = 9999;
    // Fills the whole name, leaving no terminator in the input.
    std::memset(table.record[3].name, 'X', sizeof table.record[3].name);
    nmea.NotifySettingsEnable(&table);
    const WxIFValueCache c = wx.CopyValueCache();
    EXPECT_EQ(c.sentenceEnables.count, T_WX0183_ENABLES::MaxRecords);
    // strnlen would return 24 for a name without a terminator; 23 shows that the cached copy ends
    // in one.
    EXPECT_EQ(strnlen(c.sentenceEnables.record[3].name, 24), 23u);
    // The lower bound: a negative count must become 0, not pass as a small number.
    table.count = -4;
    nmea.NotifySettingsEnable(&table);
    EXPECT_EQ(wx.CopyValueCache().sentenceEnables.count, 0);
}

TEST_F(Handlers, OffsetsReplaceOnlyTheirThreeMaskBits)
{
    select(WxBus2000, WxRoleWeather);
    // The first report offers eight bits. After the second only 0x2 may remain: bits 0 and 2 are
    // replaced rather than merged, and nothing above the third bit survives.
    T_N2KOFFSETS in { 0xFF, { 1, 2, 3 } };
    n2k.NotifyOffsetTemperature(Weather, &in);
    in = { 0x2, { 4, 5, 6 } };
    n2k.NotifyOffsetTemperature(Weather, &in);
    const T_N2KOFFSETS cached = wx.CopyValueCache().temperatureOffsets;
    EXPECT_EQ(cached.validBits, 0x2u);
    // The values are taken over whatever the mask says: bit 2 is clear in 0x2, yet the third value
    // has become 6.
    EXPECT_EQ(cached.value[2], 6);
}

TEST(SourceRole, StartsAsNoneAndIsReportedAsWeatherOffNmea2000)
{
    TestInterface wx;
    wx.SetCommBus(WxBus2000);
    EXPECT_EQ(wx.GetSourceSensor(), uint32_t(WxRoleNone));
    wx.SetSourceSensor(WxRoleWind);
    EXPECT_EQ(wx.GetSourceSensor(), uint32_t(WxRoleWind));
    // 8 is not accepted as a role, so the call must leave the earlier choice of Wind in place.
    wx.SetSourceSensor(8);
    EXPECT_EQ(wx.GetSourceSensor(), uint32_t(WxRoleWind));
    wx.SetCommBus(WxBus0183);
    EXPECT_EQ(wx.GetSourceSensor(), uint32_t(WxRoleWeather));
    // -1 is no role, and role 7 has no sensor here because this test assigns none; both give 254,
    // the no-address node.
    EXPECT_EQ(wx.GetSensorUsed(-1), 254);
    EXPECT_EQ(wx.GetSensorUsed(7), 254);
}

} // namespace
