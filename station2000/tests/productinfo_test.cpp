// Product and configuration information of the nodes, and the store the client collects from.

#include <cstring>
#include <string>

#include "station2000/tests/decodertest.h"

namespace {

// Writes a text as a fixed 32-byte field padded with 0xFF: "AB12" takes 4 bytes and gets 28 bytes
// of padding. A text may be at most 32 bytes long, since the subtraction is unsigned and would
// wrap.
Frame &text32(Frame &f, const std::string &text)
{
    for (char c : text)
        f.u8(uint8_t(c));
    return f.fill(32 - text.size(), 0xFF);
}

// Builds the full 134-byte message: two 16-bit numbers, four 32-byte texts and two closing bytes.
// The decoder finds the fields by position, so the order must stay.
Frame productInfo(const std::string &modelId, const std::string &software,
    const std::string &modelVersion, const std::string &serial)
{
    Frame f;
    f.u16(2100).u16(1701);
    text32(f, modelId);
    text32(f, software);
    text32(f, modelVersion);
    text32(f, serial);
    return f.u8(1).u8(2);
}

class ProductInfo : public DecoderFixture<>
{
protected:
    static constexpr uint8_t Maker = 35, Other = 36;
    void SetUp() override
    {
        DecoderFixture<>::SetUp();
        // Maker keeps the manufacturer code from RoleNodes::node(), Other gets 135. That code
        // decides whether the texts are split, so both nodes must be in the address table before a
        // test decodes.
        T_ADDRESSCLAIM_DATA maker = RoleNodes::node(Maker);
        T_ADDRESSCLAIM_DATA other = RoleNodes::node(Other);
        other.manufacturerCode = 135;
        access.addressTable().UpdateClaimedAddresses(Maker, &maker);
        access.addressTable().UpdateClaimedAddresses(Other, &other);
        access.takeSignals();
    }
    // Takes the next entry out of the store, so each call needs a message of its own. EXPECT_TRUE
    // is used because ASSERT_TRUE does not compile in a function that returns a value.
    T_TOLPRODUCT_INFO collect()
    {
        T_TOLPRODUCT_INFO info;
        EXPECT_TRUE(station.GetNextSensorInfo(&info));
        return info;
    }
};

TEST_F(ProductInfo, MakersSensorIsSplitIntoItsPieces)
{
    ASSERT_TRUE(access.decode(
        126996, Maker, productInfo("  AB12 Weather", "1.234,0.456", "AB-123,,X", "WX0012345")));
    EXPECT_EQ(
        access.takeSignals(), signals({ EvInfoProduct, EvInfoModel, EvInfoVersion, EvInfoNumber }));
    const T_N2KPRODUCTINFO p = d.productInfo.load();
    EXPECT_EQ(p.sourceAddress, Maker);
    EXPECT_EQ(p.databaseVersion, 2100);
    EXPECT_EQ(p.productCode, 1701);
    EXPECT_STREQ(p.modelId, "  AB12 Weather");
    EXPECT_STREQ(p.modelSerialCode, "WX0012345");
    EXPECT_EQ(p.certificationLevel, 1);
    EXPECT_EQ(p.loadEquivalency, 2);

    // The client's record is cut from the same texts. The model is the first word without its
    // leading blanks, and the two software pieces land in reverse order: "1.234" in second,
    // "0.456" in first.
    const T_TOLPRODUCT_INFO info = collect();
    EXPECT_EQ(info.sourceAddress, Maker);
    EXPECT_EQ(info.productCode, 1701u);
    EXPECT_STREQ(info.modelId, "AB12");
    EXPECT_STREQ(info.firmware[0].second, "1.234");
    EXPECT_STREQ(info.firmware[0].first, "0.456");
    EXPECT_EQ(info.firmwareEntryBits[0], 3u);
    EXPECT_STREQ(info.softwareWordA, "----");
    EXPECT_STREQ(info.softwareVersion, "1.234,0.456");
    EXPECT_STREQ(info.partNumber, "AB-123");
    EXPECT_STREQ(info.modelWord2, "");
    EXPECT_STREQ(info.modelWord3, "X");
    EXPECT_STREQ(info.modelVersion, "AB-123,,X");
    EXPECT_STREQ(info.serialCode, "WX0012345");
    // The empty piece between the two commas still takes the place of word 2, so "X" becomes word
    // 3, but its bit stays clear.
    EXPECT_EQ(info.validBits & (TOLVALID_PART_NUMBER | TOLVALID_MODEL_WORD2 | TOLVALID_MODEL_WORD3),
        TOLVALID_PART_NUMBER | TOLVALID_MODEL_WORD3);
    T_TOLPRODUCT_INFO again;
    EXPECT_FALSE(station.GetNextSensorInfo(&again));
}

TEST_F(ProductInfo, AnotherMakersSensorKeepsItsTextsWhole)
{
    access.decode(126996, Other, productInfo("Log", "1.234,0.456", "AB-123,,X", "9"));
    const T_TOLPRODUCT_INFO info = collect();
    EXPECT_STREQ(info.softwareVersion, "1.234,0.456");
    EXPECT_STREQ(info.firmware[0].first, "");
    EXPECT_EQ(info.firmwareEntryBits[0], 0u);
    EXPECT_STREQ(info.softwareWordA, "----");
    EXPECT_STREQ(info.softwareWordB, "----");
    EXPECT_STREQ(info.modelVersion, "AB-123,,X");
    EXPECT_STREQ(info.partNumber, ""); // "----", but not marked as given
    EXPECT_EQ(info.validBits & TOLVALID_PART_NUMBER, 0u);
}

TEST_F(ProductInfo, SoftwareVersionPiecesLandByTheirCount)
{
    struct Case
    {
        const char *software;
        const char *v0first, *v0second, *v1first, *v1second, *v2first, *v2second, *a, *b;
    };
    // Software pieces are stored in pairs, the later one in first. Four pieces give one pair and
    // the two words; eight give the pairs 1,2 and 3,4, then the words e and f, then the pair 7,8.
    // A lone piece goes into first, and the piece "99" shows as "---".
    const Case cases[] = {
        { "2.5", "2.5", "", "", "", "", "", "----", "----" },
        { "1.0,2.0,ab,cd", "2.0", "1.0", "", "", "", "", "ab", "cd" },
        { "1,2,3,4,e,f,7,8", "2", "1", "4", "3", "8", "7", "e", "f" },
        { "99,1.5", "1.5", "---", "", "", "", "", "----", "----" },
    };
    for (const Case &c : cases) {
        access.decode(126996, Maker, productInfo("M", c.software, "", ""));
        const T_TOLPRODUCT_INFO info = collect();
        EXPECT_STREQ(info.firmware[0].first, c.v0first) << c.software;
        EXPECT_STREQ(info.firmware[0].second, c.v0second) << c.software;
        EXPECT_STREQ(info.firmware[1].first, c.v1first) << c.software;
        EXPECT_STREQ(info.firmware[1].second, c.v1second) << c.software;
        EXPECT_STREQ(info.firmware[2].first, c.v2first) << c.software;
        EXPECT_STREQ(info.firmware[2].second, c.v2second) << c.software;
        EXPECT_STREQ(info.softwareWordA, c.a) << c.software;
        EXPECT_STREQ(info.softwareWordB, c.b) << c.software;
    }
}

TEST_F(ProductInfo, FullStoreStillReportsTheProduct)
{
    for (int i = 0; i < 20; ++i)
        access.decode(126996, Maker, productInfo("M", "1", "P", "S"));
    access.takeSignals();
    // With the store full, only EvInfoProduct is raised: the latest product in d.productInfo is
    // kept apart from the store, while the other three signals need a stored entry.
    access.decode(126996, Other, productInfo("N", "1", "P", "S"));
    EXPECT_EQ(access.takeSignals(), signals({ EvInfoProduct }));
    EXPECT_STREQ(d.productInfo.load().modelId, "N");
    // Collected entries are taken again.
    collect();
    access.decode(126996, Other, productInfo("N", "1", "P", "S"));
    EXPECT_EQ(
        access.takeSignals(), signals({ EvInfoProduct, EvInfoModel, EvInfoVersion, EvInfoNumber }));
}

TEST_F(ProductInfo, ShortMessageKeepsDefaults)
{
    // The message ends after the two numbers, and a product code of 0xFFFF means not available. So
    // the database version is marked as given, the product code is not, and the absent
    // certification level reads 254.
    access.decode(126996, Other, Frame().u16(2100).u16(0xFFFF));
    const T_N2KPRODUCTINFO p = d.productInfo.load();
    EXPECT_EQ(p.databaseVersion, 2100);
    EXPECT_STREQ(p.modelId, "");
    EXPECT_EQ(p.certificationLevel, 254);
    const T_TOLPRODUCT_INFO info = collect();
    EXPECT_EQ(info.validBits & TOLVALID_PRODUCT_CODE, 0u);
    EXPECT_EQ(info.validBits & TOLVALID_DATABASE_VERSION, TOLVALID_DATABASE_VERSION);
    // A complete message from address 252 leaves nothing to collect. The short message's entry was
    // already taken out, so it cannot hide a stored one here.
    access.decode(126996, 252, productInfo("M", "1", "P", "S"));
    access.takeSignals();
    T_TOLPRODUCT_INFO none;
    EXPECT_FALSE(station.GetNextSensorInfo(&none));
}

TEST(ParseString, PiecesBetweenDelimiters)
{
    Cn2kWxStationData station;
    struct Case
    {
        const char *text;
        int max;
        std::vector<std::string> pieces;
    };
    // An empty piece counts at the start or between two delimiters, but not after a closing one:
    // "a,,b," gives three pieces. With a limit of 2, the pieces after the second are dropped, not
    // joined to it.
    const Case cases[] = {
        { "a,,b,", 8, { "a", "", "b" } },
        { "", 8, {} },
        { "abc", 8, { "abc" } },
        { ",x", 8, { "", "x" } },
        { "1,2,3,4", 2, { "1", "2" } },
    };
    for (const Case &c : cases) {
        std::vector<std::string> pieces;
        EXPECT_EQ(station.ParseString(c.text, ",", pieces, c.max), int(c.pieces.size())) << c.text;
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

// The length byte counts itself and the control byte: "Mast head" has 9 characters and is
// announced as 11, an empty text as 2. One byte of length allows at most 253 characters.
Frame &configText(Frame &f, const std::string &text, uint8_t control = 1)
{
    f.u8(uint8_t(text.size() + 2)).u8(control);
    for (char c : text)
        f.u8(uint8_t(c));
    return f;
}

TEST_F(ProductInfo, ConfigurationTexts)
{
    Frame f;
    configText(configText(configText(f, "Mast head"), ""), "Tolvek");
    ASSERT_TRUE(access.decode(126998, 40, f));
    EXPECT_EQ(access.takeSignals(), signals({ EvInfoConfig }));
    T_N2KINFOCONFIG c = d.infoConfig.load();
    EXPECT_EQ(c.sourceAddress, 40);
    EXPECT_STREQ(c.installation1, "Mast head");
    EXPECT_STREQ(c.installation2, "");
    EXPECT_STREQ(c.manufacturerInfo, "Tolvek"); // the last text ends the message

    // Another control byte keeps a text; a text running past the end is dropped.
    Frame g;
    configText(configText(g, "Bow", 0), "Port");
    // Announces 20 bytes where a single character follows. The dropped text leaves
    // manufacturerInfo empty instead of the earlier "Tolvek", whereas control byte 0 lets "Mast
    // head" stand, although that came from another node.
    g.u8(20).u8(1).u8('x');
    access.decode(126998, 41, g);
    c = d.infoConfig.load();
    EXPECT_STREQ(c.installation1, "Mast head");
    EXPECT_STREQ(c.installation2, "Port");
    EXPECT_STREQ(c.manufacturerInfo, "");

    const std::string longText(80, 'y');
    Frame h;
    configText(h, longText);
    access.decode(126998, 41, h);
    EXPECT_EQ(std::string(d.infoConfig.load().installation1), std::string(70, 'y'));
}

} // namespace
