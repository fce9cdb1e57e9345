#include "gatewaylink/framereader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gatewaylink;

namespace {

const std::vector<uint8_t> kGood = { 0x10, 0x02, 0xA1, 0x03, 0x11, 0x02, 0x00, 0x49, 0x10, 0x03 };

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

// Damaged input before a good frame: the damage is dropped and counted under its cause, and
// the good frame that follows still comes out.
struct Damage
{
    const char *name;
    std::vector<uint8_t> bytes;
    uint64_t FrameReaderStats::*counter;
    uint64_t count;
};

void PrintTo(const Damage &c, std::ostream *os)
{
    *os << c.name;
}

class FrameReaderDamage : public testing::TestWithParam<Damage>
{
};

TEST_P(FrameReaderDamage, DropsCountsAndResynchronises)
{
    const auto &c = GetParam();
    FrameReader reader;
    int good = 0;
    reader.feed(join({ c.bytes, kGood }), [&](const Frame &f) {
        EXPECT_EQ(f.id, 0xA1);
        EXPECT_EQ(f.data.size(), 3u);
        ++good;
    });
    EXPECT_EQ(good, 1);
    EXPECT_EQ(reader.stats().*c.counter, c.count);
    EXPECT_EQ(reader.stats().frames, 1u);
}

static std::vector<uint8_t> oversize()
{
    std::vector<uint8_t> v = { 0x10, 0x02, 0x93, 0xFF };
    v.insert(v.end(), 400, 0x42);
    v.push_back(0x10);
    v.push_back(0x10); // an escaped DLE inside the junk is not a frame start
    v.push_back(0x02);
    v.push_back(0x10);
    v.push_back(0x03);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Reader, FrameReaderDamage,
    testing::Values(
        Damage { "Garbage", { 0x55, 0xAA, 0x03 }, &FrameReaderStats::discardedBytes, 3 },
        Damage { "StrayDleEtx", { 0x10, 0x03 }, &FrameReaderStats::discardedBytes, 2 },
        Damage { "BadChecksum", { 0x10, 0x02, 0xA1, 0x03, 0x11, 0x02, 0x00, 0x48, 0x10, 0x03 },
            &FrameReaderStats::badChecksum, 1 },
        // Cut off before its end: the next DLE STX starts over.
        Damage { "TruncatedByNextStart", { 0x10, 0x02, 0x94, 0x0E, 0x06, 0x12 },
            &FrameReaderStats::restarted, 1 },
        // The length byte promises more than arrived before DLE ETX.
        Damage { "ShortOfItsLength", { 0x10, 0x02, 0xA1, 0x05, 0x11, 0x02, 0x47, 0x10, 0x03 },
            &FrameReaderStats::badLength, 1 },
        Damage { "LongerThanItsLength", { 0x10, 0x02, 0xA1, 0x01, 0x11, 0x02, 0x4B, 0x10, 0x03 },
            &FrameReaderStats::badLength, 1 },
        Damage { "Empty", { 0x10, 0x02, 0x10, 0x03 }, &FrameReaderStats::badLength, 1 },
        // An unescaped 0x10 followed by a byte that is no escape.
        Damage { "BadEscape", { 0x10, 0x02, 0xA1, 0x03, 0x10, 0x55, 0x00, 0x10, 0x03 },
            &FrameReaderStats::badEscape, 1 },
        Damage { "Oversize", oversize(), &FrameReaderStats::oversize, 1 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FrameReader, FrameOfMaximumLengthWithEveryByteEscapedIsWhole)
{
    // 255 data bytes of 0x10: 512 bytes between STX and ETX on the wire, more than an 8-bit
    // index or a fixed 255-byte buffer can hold.
    std::vector<uint8_t> data(255, 0x10);
    const auto wire = encodeFrame(0x93, data);
    EXPECT_GT(wire.size(), 512u);
    FrameReader reader;
    int frames = 0;
    reader.feed(wire, [&](const Frame &f) {
        EXPECT_EQ(std::vector<uint8_t>(f.data.begin(), f.data.end()), data);
        ++frames;
    });
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(reader.stats().dropped(), 0u);
}

TEST(FrameReader, EscapedEtxInsideTheDataDoesNotEndTheFrame)
{
    // Data "10 03": a reader that searches for DLE ETX without un-escaping ends early.
    const std::vector<uint8_t> data = { 0x10, 0x03, 0x10, 0x02 };
    FrameReader reader;
    std::vector<uint8_t> got;
    reader.feed(
        encodeFrame(0xA0, data), [&](const Frame &f) { got.assign(f.data.begin(), f.data.end()); });
    EXPECT_EQ(got, data);
}

TEST(FrameReader, ResetForgetsAFrameInProgress)
{
    FrameReader reader;
    int frames = 0;
    const auto count = [&](const Frame &) { ++frames; };
    reader.feed(std::span(kGood).first(6), count);
    reader.reset();
    reader.feed(std::span(kGood).subspan(6), count);
    EXPECT_EQ(frames, 0);
    reader.feed(kGood, count);
    EXPECT_EQ(frames, 1);
}
