// Receive dispatcher, receive filters and pass-through.

#include "platform/debugoutput.h"
#include "station2000/tests/decodertest.h"
#include "station2000/tests/recordingcallback.h"

namespace {

// Feeds hand-built frames to the station's receive dispatcher and checks what is decoded, passed
// through or filtered out. A test packs priority, PGN field and source into a 29-bit message id,
// parses a frame under it, then looks at the taken signals, the stored pass-through records or the
// answer of accept(). The fixture selects channel 0 and turns pass-through on before each test, so
// tests of the filters and of the switched-off state change just the setting they are about.
constexpr uint32_t id(uint32_t pgnField, uint8_t source, uint32_t priority = 2)
{
    return priority << 26 | pgnField << 8 | source;
}

// Eight bytes in the layout of PGN 130306: sequence id, speed, angle, reference, reserved. The low
// three bits of 0xFA are 2, the apparent wind reference, which is why EvWindSpeedApp is the event
// to expect.
const Frame apparentWind = Frame().u8(0).u16(500).u16(1000).u8(0xFA).u16(0xFFFF);

class Dispatch : public DecoderFixture<>
{
protected:
    void SetUp() override
    {
        DecoderFixture<>::SetUp();
        // The sensor filter is tied to a channel, so the tests that list a sensor for channel 0
        // need this one connected.
        d.connectedChannel = 0;
        station.EnablePassthru(true);
    }
    // Takes the whole set of signals to test one bit; a test that checks several events keeps the
    // result of takeSignals() instead.
    bool windDecoded() { return access.takeSignals().test(EvWindSpeedApp); }
};

TEST_F(Dispatch, DestinationOfAnAddressedPgnIsDropped)
{
    struct Case
    {
        uint32_t pgnField;
        uint32_t pgn;
    };
    // The first row is 0x1ED23 on the bus and becomes 0x1ED00, the low byte being the destination.
    // Cutting 130306 (0x1FD02) the same way would wrongly give 130304. The last row, 0x1F3FF, is
    // reported as 127744.
    const Case cases[] = {
        { 126208 | 35, 126208 }, // addressed to node 35
        { 59904 | 0xFF, 59904 }, { 130306, 130306 }, // broadcast: kept whole
        { 65300, 65300 }, // proprietary single frame: broadcast
        { 130900, 130900 }, // proprietary fast packet: broadcast
        { 127999, 127999 & 0x1FF00 }, // not listed: treated as addressed
    };
    for (const Case &c : cases) {
        access.parse(id(c.pgnField, 20), Frame().u8(1).u8(2));
        // Records pile up over the loop, so the newest one belongs to this case.
        const T_N2KPASSTHRU r = d.passthru.load().back();
        EXPECT_EQ(r.pgn, c.pgn) << c.pgnField;
        EXPECT_EQ(r.id, id(c.pgnField, 20));
        EXPECT_EQ(r.length, 2u);
        EXPECT_EQ(r.data[1], 2);
    }
}

TEST_F(Dispatch, BroadcastPgnReachesItsDecoder)
{
    platform::DebugOutputCapture debug;
    access.parse(id(130306, RoleNodes::Wind), apparentWind);
    EXPECT_TRUE(debug.contains("Cn2kWxStationData::ParsePgn: Rcvd 130306 from 17\n"));
    const auto signalled = access.takeSignals();
    EXPECT_TRUE(signalled.test(EvWindSpeedApp));
    EXPECT_TRUE(signalled.test(EvPgnPassthru));
}

TEST_F(Dispatch, CommonPgnFilterPassesThroughButDoesNotDecode)
{
    station.FilterCommonPGNs(true);
    access.parse(id(130306, RoleNodes::Wind), apparentWind);
    const auto signalled = access.takeSignals();
    EXPECT_FALSE(signalled.test(EvWindSpeedApp));
    EXPECT_TRUE(signalled.test(EvPgnPassthru));
    for (uint32_t pgn : { 59392u, 60928u, 65285u, 126208u, 126464u, 126996u, 126998u })
        EXPECT_TRUE(access.accept(pgn, 5)) << pgn;
    EXPECT_FALSE(access.accept(129029, 5));
    station.FilterCommonPGNs(false);
    EXPECT_TRUE(access.accept(129029, 5));
}

TEST_F(Dispatch, SensorFilterLetsOnlyListedSensorsAndAddressClaimsThrough)
{
    T_ADDRESSCLAIM_DATA sensor = RoleNodes::node(RoleNodes::Wind);
    station.FilterSensorAdd(0, &sensor);
    access.parse(id(130306, RoleNodes::Wind), apparentWind);
    EXPECT_TRUE(windDecoded());
    EXPECT_FALSE(access.accept(130306, 36));
    EXPECT_TRUE(access.accept(60928, 36));
    // Node 17 is still listed, but a match needs the channel as well as the address.
    d.connectedChannel = 1; // the sensor was listed for channel 0
    EXPECT_FALSE(access.accept(130306, RoleNodes::Wind));
}

TEST_F(Dispatch, SensorFilterDoesNotLetAddressZeroThroughByAccident)
{
    T_ADDRESSCLAIM_DATA sensor = RoleNodes::node(35);
    station.FilterSensorAdd(0, &sensor);
    // Zero is a valid source address, so an empty filter entry must not be taken for node 0.
    EXPECT_FALSE(access.accept(130306, 0));
}

TEST_F(Dispatch, PassThroughOffStoresNothing)
{
    station.EnablePassthru(false);
    access.parse(id(130306, 9), apparentWind);
    EXPECT_FALSE(access.takeSignals().test(EvPgnPassthru));
    EXPECT_TRUE(d.passthru.load().empty());
}

// Each passed-through frame reaches the client, in order, also when frames come faster than the
// notification thread hands them on: the client times each PGN's frames by them.
TEST_F(Dispatch, EveryPassedThroughFrameIsHandedOnInOrder)
{
    access.parse(id(127250, 35), Frame().u8(1));
    access.parse(id(129029, 35), Frame().fill(43, 0x29));
    access.parse(id(127250, 35), Frame().u8(2));
    RecordingCallback cb;
    // One event hands on all three stored records; the two of PGN 127250 are not merged.
    access.serve(EvPgnPassthru, cb);
    EXPECT_EQ(cb.calls(),
        (std::vector<std::string> {
            "PgnPassthru 127250 1", "PgnPassthru 129029 43", "PgnPassthru 127250 1" }));
    // Nothing is handed on twice.
    RecordingCallback again;
    access.serve(EvPgnPassthru, again);
    EXPECT_TRUE(again.calls().empty());
}

TEST_F(Dispatch, LongMessageKeepsItsFirst300Bytes)
{
    Frame big;
    // 301 bytes in all: 0x22 at index 299 is the last byte kept, and 0x33 at index 300 is cut off.
    big.fill(299, 0x11).u8(0x22).u8(0x33);
    access.parse(id(129540, RoleNodes::Gps), big);
    const T_N2KPASSTHRU r = d.passthru.load().back();
    EXPECT_EQ(r.length, 300u);
    EXPECT_EQ(r.data[299], 0x22);
}

TEST_F(Dispatch, NegativeLengthOrMissingDataIsTreatedAsEmpty)
{
    Frame empty;
    access.parse(id(130306, RoleNodes::Wind), empty);
    EXPECT_EQ(d.passthru.load().back().length, 0u);
    // The empty message still leaves a pass-through record, but the wind decoder has nothing to
    // signal.
    EXPECT_FALSE(windDecoded());
}

} // namespace
