// The boot loader's frames byte by byte, and the decoders of the sensor's answers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "station2000/n2kbootloaderprotocol.h"

namespace {

using Proto = Cn2kBootLoaderProtocol;
using Bytes = std::vector<uint8_t>;

// The builders run while kFrames is initialised, before main, so they may not depend on anything a
// test sets up. The expected bytes are literals and share no code with the builders.
struct GoldenFrame
{
    const char *name;
    Bytes frame;
    Bytes expected;
};

// The maker's header word 0x9CBB: code 1211, reserved bits set, industry group 4.
const GoldenFrame kFrames[] = {
    { "boot-state query", Proto::BootStateQuery(),
        { 0xBB, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF } },
    { "master reset", Proto::MasterReset(), { 0xBB, 0x9C, 0x01, 0xFF, 0xFF, 0xFF } },
    { "launch boot loader", Proto::LaunchBootLoader(), { 0xBB, 0x9C, 0x02, 0xFF, 0xFF, 0xFF } },
    { "launch application", Proto::LaunchApplication(), { 0xBB, 0x9C, 0x03, 0xFF, 0xFF, 0xFF } },
    { "unlock", Proto::BootLoaderCommand(1, Proto::CmdUnlock, 0xFF),
        { 0xBB, 0x9C, 0x0A, 0x01, 0x01, 0xFF } },
    { "set region 3", Proto::BootLoaderCommand(252, Proto::CmdSetRegion, 3),
        { 0xBB, 0x9C, 0x0A, 0xFC, 0x06, 0x03 } },
    { "data record", Proto::DataRecord(7, "S9030000FC"),
        { 0xBB, 0x9C, 0x0B, 0x07, 0x0C, 0x01, 'S', '9', '0', '3', '0', '0', '0', '0', 'F', 'C' } },
    { "status request", Proto::StatusRequest(),
        { 0x00, 0x00, 0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x01, 0xBB, 0x04, 0x03,
            0x04, 0x04, 0x06 } },
    { "version request", Proto::VersionRequest(),
        { 0x00, 0x00, 0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x01, 0xBB, 0x04, 0x03,
            0x04, 0x04, 0x05 } },
    { "function-4 command", Proto::Function4Command(80),
        { 0x01, 0x00, 0xEF, 0x01, 0xF8, 0x04, 0x01, 0xBB, 0x04, 0x03, 0x04, 0x04, 0x04, 0x05, 0x50,
            0x00 } },
};

TEST(BootLoaderProtocol, FramesMatchTheirGoldenBytes)
{
    for (const GoldenFrame &g : kFrames)
        EXPECT_EQ(g.frame, g.expected) << g.name;
}

TEST(BootLoaderProtocol, DataRecordCarriesAtMost250Characters)
{
    const std::string full(250, 'A');
    const Bytes frame = Proto::DataRecord(1, full);
    ASSERT_EQ(frame.size(), 256u);
    // The length byte counts the text plus two: 10 characters give 0x0C in the table above, 250
    // give 252.
    EXPECT_EQ(frame[4], 252);
    // One character too many gives an empty frame, not a shortened one, so a caller has to check
    // for empty before sending.
    EXPECT_TRUE(Proto::DataRecord(1, std::string(251, 'A')).empty());
}

TEST(BootLoaderProtocol, SequencesRunFromOneTo252ThenZero)
{
    uint8_t sequence = 0;
    std::vector<uint8_t> seen;
    // 254 steps cover the 252 numbers, the zero after them and the restart at 1.
    for (int i = 0; i < 254; ++i) {
        sequence = Proto::NextSequence(sequence);
        seen.push_back(sequence);
    }
    EXPECT_EQ(seen.front(), 1);
    EXPECT_EQ(seen[251], 252);
    EXPECT_EQ(seen[252], 0); // the 253rd
    EXPECT_EQ(seen[253], 1);
}

TEST(BootLoaderProtocol, DestinationOf252AndAboveIsEveryone)
{
    // The limit applies to the full 32-bit address: a bare cast to uint8_t would turn 300 into 44,
    // a single node's address.
    const std::pair<uint32_t, uint8_t> cases[]
        = { { 0, 0 }, { 35, 35 }, { 251, 251 }, { 252, 255 }, { 254, 255 }, { 300, 255 } };
    for (const auto &[address, destination] : cases)
        EXPECT_EQ(Proto::Destination(address), destination) << address;
}

TEST(BootLoaderProtocol, BootStateNeedsTheMakersCode)
{
    // 0xF9 is 1111 1001 in binary: the low three bits give state 1, and the set bits above them
    // are ignored.
    const Bytes good = { 0xBB, 0x9C, 0xF9, 0xFF };
    ASSERT_TRUE(Proto::DecodeBootState(good.data(), 3));
    EXPECT_EQ(*Proto::DecodeBootState(good.data(), 3), 1); // bits 0-2
    // 0x9C01 keeps the industry group but has 1025 in its low 11 bits, where 1211 is required.
    const Bytes otherMaker = { 0x01, 0x9C, 0x01 };
    EXPECT_FALSE(Proto::DecodeBootState(otherMaker.data(), 3));
    EXPECT_FALSE(Proto::DecodeBootState(good.data(), 2));
}

TEST(BootLoaderProtocol, StatusAndVersionReplies)
{
    // The last byte packs two fields, mode 2 in the low three bits and status 7 above them: 2 + 56
    // = 0x3A.
    const Bytes status = { 0xBB, 0x9C, 0x06, 0x11, 0x02, uint8_t(2 | (7 << 3)) };
    const auto s = Proto::DecodeStatus(status.data(), int(status.size()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sequence, 0x11);
    EXPECT_EQ(s->region, 2);
    EXPECT_EQ(s->mode, 2);
    EXPECT_EQ(s->status, 7);
    EXPECT_FALSE(Proto::DecodeStatus(status.data(), 5));
    // 0x1CBB still has 1211 in its low 11 bits, so only the industry group in the top three bits
    // can cause the refusal.
    Bytes wrongIndustry = status;
    wrongIndustry[1] = 0x1C; // industry group 0
    EXPECT_FALSE(Proto::DecodeStatus(wrongIndustry.data(), 6));
    EXPECT_FALSE(Proto::DecodeVersion(status.data(), 6));

    // Words arrive low byte first, so 0x34 0x12 reads as 0x1234. The second version comes before
    // the first one, and 0xFE 0xFF is passed on as 0xFFFE like any other number.
    const Bytes version = { 0xBB, 0x9C, 0x05, 0x34, 0x12, 0x03, 0x02, 0x01, 0xFE, 0xFF };
    const auto v = Proto::DecodeVersion(version.data(), int(version.size()));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->identifier, 0x1234);
    EXPECT_EQ(v->region, 3);
    EXPECT_EQ(v->secondVersion, 0x0102);
    EXPECT_EQ(v->firstVersion, 0xFFFE);
    EXPECT_FALSE(Proto::DecodeVersion(version.data(), 9));
}

struct AckCase
{
    const char *name;
    Bytes data;
    bool decoded;
    int pgnError;
    bool clean;
};

TEST(BootLoaderProtocol, AcknowledgementsAreCleanOnlyWithoutAnyErrorCode)
{
    // The PGN error is the low half of the fifth byte: 0xF0 gives 0, 0xF3 gives 3. A reply that
    // ends before that byte still decodes, with 254 as its error, and so is not clean. A count of
    // 9 with one parameter byte present is judged by that byte alone.
    const AckCase cases[] = {
        { "clean, four parameters", { 2, 0x00, 0xEF, 0x01, 0xF0, 4, 0x00, 0x00 }, true, 0, true },
        { "a parameter error", { 2, 0x00, 0xEF, 0x01, 0xF0, 4, 0x00, 0x10 }, true, 0, false },
        { "a PGN error", { 2, 0x00, 0xEF, 0x01, 0xF3, 0 }, true, 3, false },
        { "no PGN error byte", { 2, 0x07, 0xFF, 0x00 }, true, 254, false },
        { "parameters cut short count as given", { 2, 0x00, 0xEF, 0x01, 0xF0, 9, 0x00 }, true, 0,
            true },
        { "not an acknowledgement", { 1, 0x00, 0xEF, 0x01, 0xF0, 0 }, false, 0, false },
        { "too short", { 2, 0x00, 0xEF }, false, 0, false },
    };
    for (const AckCase &c : cases) {
        const auto a = Proto::DecodeAcknowledgement(c.data.data(), int(c.data.size()));
        // A wrong outcome ends the test here, because the lines below dereference the result.
        ASSERT_EQ(bool(a), c.decoded) << c.name;
        if (!a)
            continue;
        EXPECT_EQ(a->pgnError, c.pgnError) << c.name;
        EXPECT_EQ(a->clean(), c.clean) << c.name;
    }
}

} // namespace
