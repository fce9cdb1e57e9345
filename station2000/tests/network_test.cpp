// The address claim decoder.

#include "station2000/tests/decodertest.h"

namespace {

using Network = DecoderFixture<>;

// NAME bytes of a claim: unique number 0x0A1B2C, maker 1211, instance 3, function 130, class 85,
// system instance 2, industry group 4, arbitrary-address capable.
const std::vector<uint8_t> weatherStationName = { 0x2C, 0x1B, 0x6A, 0x97, 0x03, 0x82, 0xAA, 0xC2 };

// The NAME is packed little-endian, so some fields share bytes: 0x6A gives its low five bits
// (0x0A) to the top of the unique number and its high three bits (3) to the maker, which is 0x97 *
// 8 + 3 = 1211. Byte 0xAA shifted right by one is class 85, and 0xC2 holds system instance 2 in
// its low four bits and industry group 4 in the three above them.
TEST_F(Network, AddressClaimEntersTheAddressTableAndWakesTheClient)
{
    ASSERT_TRUE(access.decode(60928, 35, weatherStationName));
    EXPECT_EQ(access.takeSignals(), signals({ EvAddressClaim }));
    T_ADDRESSCLAIM_DATA claim;
    ASSERT_TRUE(access.addressTable().GetAddressClaim(35, &claim));
    EXPECT_EQ(claim.sourceAddress, 35);
    EXPECT_EQ(claim.uniqueNumber, 0x0A1B2Cu);
    EXPECT_EQ(claim.manufacturerCode, 1211);
    EXPECT_EQ(claim.deviceInstance, 3);
    EXPECT_EQ(claim.deviceFunction, 130);
    EXPECT_EQ(claim.deviceClass, 85);
    EXPECT_EQ(claim.systemInstance, 2);
    EXPECT_EQ(claim.industryGroup, 4);
}

TEST_F(Network, ClaimsThatCannotBeANodesAreIgnored)
{
    struct Case
    {
        const char *name;
        uint8_t sender;
        size_t length;
    };
    // The first three senders carry a whole eight-byte NAME, so only their address can be the
    // reason for refusal. The last case uses a valid address but is one byte short. The table must
    // hold no claim for 35 beforehand, or the final check would find that one.
    for (const Case &c : { Case { "null address", 254, 8 }, Case { "from 253", 253, 8 },
             Case { "from 252", 252, 8 }, Case { "short", 35, 7 } }) {
        const std::vector<uint8_t> data(
            weatherStationName.begin(), weatherStationName.begin() + std::ptrdiff_t(c.length));
        access.decode(60928, c.sender, data);
        EXPECT_TRUE(access.takeSignals().none()) << c.name;
        T_ADDRESSCLAIM_DATA claim;
        EXPECT_FALSE(access.addressTable().GetAddressClaim(c.sender, &claim)) << c.name;
    }
}

} // namespace

namespace {

// takeSignals empties the set it returns, so each check sees only what was signalled since the one
// before.
TEST_F(Network, IsoAcknowledgement)
{
    const Frame full = Frame().u8(1).u8(0xFF).fill(3, 0xFF).u24(126996);
    ASSERT_TRUE(access.decode(59392, 35, full));
    EXPECT_EQ(access.takeSignals(), signals({ EvBusAck }));
    T_N2KBUSACK ack = d.busAck.load();
    EXPECT_EQ(ack.sourceAddress, 35);
    EXPECT_EQ(ack.control, 1);
    EXPECT_EQ(ack.groupFunction, 0xFF);
    EXPECT_EQ(ack.pgn, 126996u);

    // Seven bytes: the fields reached are updated, nothing is reported.
    access.decode(59392, 36, Frame().u8(2).u8(7).fill(5, 0xFF));
    EXPECT_TRUE(access.takeSignals().none());
    // The PGN occupies bytes 5 to 7, so a seven-byte frame ends inside it. The record then mixes
    // both messages: sender, control and group function come from node 36, the PGN is still 126996
    // from node 35.
    ack = d.busAck.load();
    EXPECT_EQ(ack.sourceAddress, 36);
    EXPECT_EQ(ack.control, 2);
    EXPECT_EQ(ack.groupFunction, 7);
    EXPECT_EQ(ack.pgn, 126996u);

    // The frame is complete this time, so the sender address alone keeps it out and the record
    // stays with node 36.
    access.decode(59392, 252, full);
    EXPECT_TRUE(access.takeSignals().none());
    EXPECT_EQ(d.busAck.load().sourceAddress, 36);
}

// Entry i carries 126000 + i, so a stored value shows which position in the frame it was read
// from.
Frame pgnList(uint8_t group, int count)
{
    Frame f;
    f.u8(group);
    for (int i = 0; i < count; ++i)
        f.u24(uint32_t(126000 + i));
    return f;
}

// Group function 0 fills the transmit list and 1 the receive list, each with its own signal. The
// first frame has 1 + 3 * 3 + 2 = 12 bytes, and its last two are too few for another three-byte
// entry.
TEST_F(Network, PgnListsOfANode)
{
    ASSERT_TRUE(access.decode(126464, 40, pgnList(0, 3).u8(0x01).u8(0x02)));
    EXPECT_EQ(access.takeSignals(), signals({ EvPgnListTx }));
    auto tx = d.pgnListTx.load();
    EXPECT_EQ(tx.source, 40);
    EXPECT_EQ(tx.value[0], 126000u);
    EXPECT_EQ(tx.value[2], 126002u);
    EXPECT_EQ(tx.value[3], 0u); // the part entry at the end is not read

    access.decode(126464, 41, pgnList(1, 102));
    EXPECT_EQ(access.takeSignals(), signals({ EvPgnListRx }));
    auto rx = d.pgnListRx.load();
    EXPECT_EQ(rx.source, 41);
    EXPECT_EQ(rx.value[99], 126099u);

    struct Case
    {
        const char *name;
        uint8_t sender;
        Frame frame;
    };
    for (const Case &c : { Case { "another group function", 40, pgnList(2, 3) },
             Case { "no PGN", 40, pgnList(0, 0).u8(1) }, Case { "from 252", 252, pgnList(0, 3) },
             Case { "empty", 40, Frame() } }) {
        access.decode(126464, c.sender, c.frame);
        EXPECT_TRUE(access.takeSignals().none()) << c.name;
    }
    // The refused frames from node 40 must not clear or overwrite the list that node delivered
    // earlier.
    EXPECT_EQ(d.pgnListTx.load().value[0], 126000u);
}

// The flag is set only by an acknowledgement (2) that names PGN 60928, here from the peer being
// waited for. The first two frames each miss one of these conditions. The last meets both, but one
// of its two four-bit parameter codes is not zero, so it counts as received and not as clean.
TEST_F(Network, GroupFunctionAcknowledgementOfOtherPgnsOnlyTraces)
{
    d.instanceAckPeer = 12;
    access.decode(126208, 12, Frame().u8(2).u24(126998).u8(0).u8(2).u8(0x00));
    EXPECT_FALSE(d.instanceAckReceived);
    access.decode(126208, 12, Frame().u8(1).u24(60928).u8(0).u8(2).u8(0x00)); // a command
    EXPECT_FALSE(d.instanceAckReceived);
    access.decode(126208, 12, Frame().u8(2).u24(60928).u8(0).u8(2).u8(0x10));
    EXPECT_TRUE(d.instanceAckReceived);
    EXPECT_FALSE(d.instanceAckClean); // parameter 1 has error 1
    EXPECT_TRUE(access.takeSignals().none());
    EXPECT_TRUE(access.decode(126992, 12, Frame().fill(8, 0)));
}

} // namespace
