#pragma once

// The gateway's serial protocol as pure functions: framing, the NMEA 2000 message layouts and the
// command/response layouts. No I/O here; the link and the gateway emulator both build on it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gatewaylink {

constexpr uint8_t kDle = 0x10;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;

// Frame ids.
constexpr uint8_t kIdMessageReceived = 0x93; // gateway -> PC
constexpr uint8_t kIdMessageToSend = 0x94; // PC -> gateway
constexpr uint8_t kIdResponse = 0xA0; // gateway -> PC
constexpr uint8_t kIdCommand = 0xA1; // PC -> gateway

constexpr int kMaxFrameData = 255; // the length byte's range
// Fast-packet messages arrive reassembled, never longer than this.
constexpr int kMaxMessageData = 223;
constexpr int kReceivedHeaderSize = 11; // priority, PGN x3, destination, source, time x4, length
constexpr int kSendHeaderSize = 6; // priority, PGN x3, destination, length
constexpr int kResponseHeaderSize = 12; // command id, sequence, model u16, serial u32, error i32

// Gateway command ids (the byte after the command frame's length).
namespace command {
constexpr uint8_t kReinitialise = 0x00;
constexpr uint8_t kCommitToEeprom = 0x01;
// Hardware information and the old baud command have no public layout; ours is below.
constexpr uint8_t kHardwareInfo = 0x10;
constexpr uint8_t kOperatingMode = 0x11;
constexpr uint8_t kBauds = 0x12;
constexpr uint8_t kPortOptions = 0x13;
constexpr uint8_t kTotalTime = 0x15;
constexpr uint8_t kPortBaud = 0x17;
constexpr uint8_t kProductInfo = 0x41;
constexpr uint8_t kCanConfig = 0x42;
constexpr uint8_t kConfigText1 = 0x43;
constexpr uint8_t kConfigText2 = 0x44;
constexpr uint8_t kConfigText3 = 0x45;
constexpr uint8_t kAddReceivePgn = 0x46;
constexpr uint8_t kAddTransmitPgn = 0x47;
constexpr uint8_t kReceiveList = 0x48;
constexpr uint8_t kTransmitList = 0x49;
constexpr uint8_t kDeleteLists = 0x4A;
constexpr uint8_t kActivateLists = 0x4B;
constexpr uint8_t kRestoreDefaultLists = 0x4C;
constexpr uint8_t kStartupStatus = 0xF0; // unsolicited, after every restart
constexpr uint8_t kNegativeAck = 0xF4; // unsolicited; the error is in the header
} // namespace command

// Our layouts where the public protocol has none (gateways that do not know them stay silent or
// answer with a negative acknowledgement, which callers handle as a missing answer):
//
// Hardware information (0x10), read only, no data sent. Response data, all u32:
//   number 1, version B (x100), version C (x1000), hardware D (x100), number 2, number 3.
// Bauds (0x12). Sent data: u8 count, then count index bytes {CAN bit-rate index, serial baud
//   index}; no data reads. Response data: u8 count, then count index bytes as sent.
constexpr int kHardwareInfoDataSize = 24;

// How many parts a command's response comes in.
int responsePartCount(uint8_t commandId);

// Frame encoding. Appends DLE STX id len data checksum DLE ETX to out, every DLE between STX and
// the closing DLE ETX doubled (length and checksum included). data is at most 255 bytes.
void encodeFrame(uint8_t id, std::span<const uint8_t> data, std::vector<uint8_t> &out);
std::vector<uint8_t> encodeFrame(uint8_t id, std::span<const uint8_t> data);
// The checksum byte that makes id + len + data + checksum = 0 mod 256.
uint8_t frameChecksum(uint8_t id, std::span<const uint8_t> data);

// A destination-specific PGN (PDU1) carries its destination in its own byte.
constexpr bool isDestinationSpecific(uint32_t pgn)
{
    return ((pgn >> 8) & 0xFF) < 240;
}

struct N2kMessage
{
    uint8_t priority = 6;
    uint32_t pgn = 0; // for PDU1 PGNs the low byte is 0
    uint8_t destination = 255;
    uint8_t source = 0;
    uint32_t timestamp = 0; // gateway milliseconds
    std::vector<uint8_t> data;

    bool operator==(const N2kMessage &) const = default;
};

// 0x93 frame data (gateway to PC).
std::vector<uint8_t> encodeReceivedMessage(const N2kMessage &message);
std::optional<N2kMessage> decodeReceivedMessage(std::span<const uint8_t> frameData);
// 0x94 frame data (PC to gateway); there is no source and no time.
std::vector<uint8_t> encodeMessageToSend(const N2kMessage &message);
std::optional<N2kMessage> decodeMessageToSend(std::span<const uint8_t> frameData);

// 0xA1 frame data: command id then its data.
struct Command
{
    uint8_t id = 0;
    std::vector<uint8_t> data;
    bool operator==(const Command &) const = default;
};
std::vector<uint8_t> encodeCommand(const Command &command);
std::optional<Command> decodeCommand(std::span<const uint8_t> frameData);

// 0xA0 frame data: one part of a response.
struct ResponsePart
{
    uint8_t commandId = 0;
    uint8_t sequence = 0;
    uint16_t model = 0;
    uint32_t serial = 0;
    int32_t error = 0;
    std::vector<uint8_t> data;
    bool operator==(const ResponsePart &) const = default;
};
std::vector<uint8_t> encodeResponse(const ResponsePart &part);
std::optional<ResponsePart> decodeResponse(std::span<const uint8_t> frameData);

// Little-endian field helpers shared by both sides.
inline void putU16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void putU32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
inline void putU64(std::vector<uint8_t> &out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
inline uint16_t getU16(std::span<const uint8_t> d, size_t at)
{
    return uint16_t(d[at] | (d[at + 1] << 8));
}
inline uint32_t getU32(std::span<const uint8_t> d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16
        | uint32_t(d[at + 3]) << 24;
}
inline uint64_t getU64(std::span<const uint8_t> d, size_t at)
{
    return uint64_t(getU32(d, at)) | uint64_t(getU32(d, at + 4)) << 32;
}

// The 64-bit NMEA 2000 NAME.
struct N2kName
{
    uint32_t uniqueNumber = 0; // 21 bits
    uint16_t manufacturerCode = 0; // 11 bits
    uint8_t deviceInstance = 0; // lower 3 bits and upper 5 bits together
    uint8_t function = 0;
    uint8_t deviceClass = 0; // 7 bits (bit 48 is reserved)
    uint8_t systemInstance = 0; // 4 bits
    uint8_t industryGroup = 0; // 3 bits
    bool arbitraryAddressCapable = false;

    uint64_t pack() const;
    static N2kName unpack(uint64_t name);
    bool operator==(const N2kName &) const = default;
};

} // namespace gatewaylink
