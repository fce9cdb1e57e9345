// The address claim decoder.

#include "station2000/tests/decodertest.h"

namespace {

using Network = DecoderFixture<>;

// NAME bytes of a claim: unique number 0x0A1B2C, maker 1211, instance 3, function 130, class 85,
// system instance 2, industry group 4, arbitrary-address capable.
const std::vector<uint8_t> weatherStationName = { 0x2C, 0x1B, 0x6A, 0x97, 0x03, 0x82, 0xAA, 0xC2 };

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
