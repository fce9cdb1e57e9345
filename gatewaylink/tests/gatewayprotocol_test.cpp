/*
 * Checks the gateway's byte formats in both directions: whole frames against fixed wire bytes,
 * then the messages, response headers and 64-bit names by packing, unpacking and comparing. One
 * table of golden frames drives two tests, one through the encoder and one through the reader, so
 * a mistake shared by both sides still shows against the fixed bytes. Expected bytes are written
 * as hex text and parsed into vectors before they are compared.
 */
#include "gatewaylink/framereader.h"
#include "gatewaylink/gatewayprotocol.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

using namespace gatewaylink;

namespace {

// Spaces between bytes are optional: "A102" and "A1 02" both give A1, 02. A pair that does not
// begin with a number makes stoi throw, which fails the test.
std::vector<uint8_t> hex(const std::string &text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Copies each frame's bytes into storage while the reader's callback runs, then points the
// returned frames at those copies. The caller owns storage and keeps it for as long as it uses the
// frames.
std::vector<Frame> framesOf(FrameReader &reader, const std::vector<uint8_t> &bytes,
    std::vector<std::vector<uint8_t>> &storage)
{
    std::vector<Frame> frames;
    reader.feed(bytes, [&](const Frame &f) {
        storage.emplace_back(f.data.begin(), f.data.end());
        frames.push_back(Frame { f.id, {} });
    });
    // storage keeps the entries of earlier calls, so this call's are the last ones: with two old
    // entries and one new, 3 - 1 + 0 picks index 2.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i].data = storage[storage.size() - frames.size() + i];
    return frames;
}

} // namespace

// The frames every public description of the protocol agrees on.
struct GoldenFrame
{
    const char *name;
    uint8_t id;
    const char *data;
    // The complete frame, from 10 02 to 10 03, with each 0x10 inside it doubled; data above is the
    // same content before doubling.
    const char *wire;
};

void PrintTo(const GoldenFrame &c, std::ostream *os)
{
    *os << c.name;
}

class GoldenFrames : public testing::TestWithParam<GoldenFrame>
{
};

TEST_P(GoldenFrames, EncodeGivesTheWireBytes)
{
    const auto &c = GetParam();
    EXPECT_EQ(encodeFrame(c.id, hex(c.data)), hex(c.wire));
}

TEST_P(GoldenFrames, ReaderGivesBackTheData)
{
    const auto &c = GetParam();
    FrameReader reader;
    std::vector<std::vector<uint8_t>> storage;
    // Byte by byte: a frame split across any read boundary still comes out whole.
    std::vector<Frame> frames;
    for (uint8_t b : hex(c.wire)) {
        auto got = framesOf(reader, { b }, storage);
        frames.insert(frames.end(), got.begin(), got.end());
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].id, c.id);
    EXPECT_EQ(std::vector<uint8_t>(frames[0].data.begin(), frames[0].data.end()), hex(c.data));
    EXPECT_EQ(reader.stats().dropped(), 0u);
}

// The length byte counts data before doubling: the transmit list entry has 14 bytes and says 0E,
// although its 0x10 takes two bytes on the wire.
INSTANTIATE_TEST_SUITE_P(Protocol, GoldenFrames,
    testing::Values(
        GoldenFrame { "SetOperatingMode2", 0xA1, "11 02 00", "10 02 A1 03 11 02 00 49 10 03" },
        GoldenFrame { "Send127250", 0x94, "06 12 F1 01 FF 08 01 A9 5D FF 7F FF 7F FD",
            "10 02 94 0E 06 12 F1 01 FF 08 01 A9 5D FF 7F FF 7F FD 4D 10 03" },
        GoldenFrame { "TransmitListEntry126992", 0xA1, "47 10 F0 01 00 00 E8 03 00 00 00 00 00 00",
            "10 02 A1 0E 47 10 10 F0 01 00 00 E8 03 00 00 00 00 00 00 1E 10 03" },
        // The length byte itself is 0x10: it is doubled too.
        GoldenFrame { "LengthIsDle", 0xA1, "4B 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
            "10 02 A1 10 10 4B 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 8C 10 03" },
        // The checksum is 0x10: doubled.
        GoldenFrame { "ChecksumIsDle", 0xA1, "4E", "10 02 A1 01 4E 10 10 10 03" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Protocol, ChecksumMakesTheSumZero)
{
    const auto data = hex("11 02 00");
    EXPECT_EQ(frameChecksum(0xA1, data), 0x49);
    // The length, 3, is part of the sum. The total is 0x100, and the cast keeps only its low byte.
    EXPECT_EQ(uint8_t(0xA1 + 3 + 0x11 + 0x02 + 0x00 + 0x49), 0);
}

TEST(Protocol, LongestMessageRoundTrips)
{
    N2kMessage m;
    m.priority = 3;
    m.pgn = 129029;
    m.source = 0x10;
    m.destination = 255;
    m.timestamp = 0x10101010;
    m.data.resize(kMaxMessageData);
    std::iota(m.data.begin(), m.data.end(), 0); // includes 0x10, doubled on the wire
    const auto wire = encodeFrame(kIdMessageReceived, encodeReceivedMessage(m));
    FrameReader reader;
    // Set only inside the callback, so it stays empty if the reader never delivers a frame.
    std::optional<N2kMessage> back;
    reader.feed(wire, [&](const Frame &f) {
        EXPECT_EQ(f.id, kIdMessageReceived);
        back = decodeReceivedMessage(f.data);
    });
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
}

TEST(Protocol, ReceivedMessageLengthMustMatchTheFrame)
{
    N2kMessage m;
    m.pgn = 130306;
    m.data = { 1, 2, 3 };
    auto data = encodeReceivedMessage(m);
    ASSERT_TRUE(decodeReceivedMessage(data));
    data.push_back(0); // one byte more than DL + 11
    EXPECT_FALSE(decodeReceivedMessage(data));
    // Down from 15 bytes to 13, one less than the 3 + 11 = 14 that fit.
    data.resize(data.size() - 2);
    EXPECT_FALSE(decodeReceivedMessage(data));
    EXPECT_FALSE(decodeReceivedMessage(std::vector<uint8_t>(10)));
}

TEST(Protocol, MessageToSendCarriesNoSource)
{
    N2kMessage m;
    m.priority = 6;
    m.pgn = 127250;
    m.destination = 255;
    m.data = hex("01 A9 5D FF 7F FF 7F FD");
    // Priority, PGN with its low byte first (127250 is 0x1F112), destination and length make a
    // six-byte header with no source or timestamp. The comparison below holds because m leaves
    // those two at their defaults.
    EXPECT_EQ(encodeMessageToSend(m), hex("06 12 F1 01 FF 08 01 A9 5D FF 7F FF 7F FD"));
    auto back = decodeMessageToSend(encodeMessageToSend(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
}

TEST(Protocol, ResponseHeaderRoundTrips)
{
    ResponsePart p { 0x42, 1, 0x1234, 0xDEADBEEF, -5, { 1, 2, 3 } };
    auto data = encodeResponse(p);
    ASSERT_EQ(data.size(), size_t(kResponseHeaderSize + 3));
    EXPECT_EQ(data[12], 1); // data starts 11 bytes after the command id
    auto back = decodeResponse(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, p);
    // One byte short of the 12-byte header, so it must be refused before any field is used.
    EXPECT_FALSE(decodeResponse(std::span<const uint8_t>(data).first(11)));
}

TEST(Protocol, NameFieldsPackIntoTheirBits)
{
    N2kName n;
    n.uniqueNumber = 0x1ABCDE;
    n.manufacturerCode = 1211;
    n.deviceInstance = 0x23;
    n.function = 130;
    n.deviceClass = 85;
    n.systemInstance = 5;
    n.industryGroup = 4;
    n.arbitraryAddressCapable = true;
    const uint64_t v = n.pack();
    EXPECT_EQ(v & 0x1FFFFF, 0x1ABCDEu);
    EXPECT_EQ((v >> 21) & 0x7FF, 1211u);
    EXPECT_EQ((v >> 32) & 0xFF, 0x23u);
    EXPECT_EQ((v >> 40) & 0xFF, 130u);
    // The device class starts at bit 49, not 48: the function field ends at bit 47, and bit 48
    // belongs to none of the fields checked here.
    EXPECT_EQ((v >> 49) & 0x7F, 85u);
    EXPECT_EQ((v >> 56) & 0x0F, 5u);
    EXPECT_EQ((v >> 60) & 0x07, 4u);
    EXPECT_EQ(v >> 63, 1u);
    EXPECT_EQ(N2kName::unpack(v), n);
}
