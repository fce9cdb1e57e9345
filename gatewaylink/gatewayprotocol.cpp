/*
 * Converts between the gateway's byte layouts and plain structs, without shared state. Outgoing
 * data is first laid out by one of the message, command or response encoders and then wrapped by
 * encodeFrame, which adds the length, checksum and byte doubling. The decoders take frame data
 * that has already been unwrapped, and return nothing when its size does not fit the layout.
 * Multi-byte fields travel low byte first.
 */
#include "gatewaylink/gatewayprotocol.h"

#include <algorithm>

namespace gatewaylink {

// Commands not listed, unknown ones included, count as one part.
int responsePartCount(uint8_t commandId)
{
    switch (commandId) {
    case command::kProductInfo:
        return 5;
    case command::kReceiveList:
        return 2;
    case command::kTransmitList:
        return 4;
    default:
        return 1;
    }
}

uint8_t frameChecksum(uint8_t id, std::span<const uint8_t> data)
{
    // Id 0xA1 with the single data byte 0x00 sums to 0xA2, so the checksum is 0x5E and the total
    // 0x100. Unsigned arithmetic makes the negation wrap as needed.
    unsigned sum = id + unsigned(data.size());
    for (uint8_t b : data)
        sum += b;
    return uint8_t(-sum);
}

void encodeFrame(uint8_t id, std::span<const uint8_t> data, std::vector<uint8_t> &out)
{
    // Longer data is cut, not refused. This comes before the length and checksum are worked out,
    // so both describe the bytes really sent.
    if (data.size() > size_t(kMaxFrameData))
        data = data.first(kMaxFrameData);
    // A data byte 0x10 goes out as 10 10, so a receiver cannot mistake data for the frame's end.
    // The start and end marks bypass this, as their DLE must stay single. Length and checksum
    // count the bytes before doubling.
    const auto put = [&out](uint8_t b) {
        out.push_back(b);
        if (b == kDle)
            out.push_back(kDle);
    };
    out.push_back(kDle);
    out.push_back(kStx);
    put(id);
    put(uint8_t(data.size()));
    for (uint8_t b : data)
        put(b);
    put(frameChecksum(id, data));
    out.push_back(kDle);
    out.push_back(kEtx);
}

std::vector<uint8_t> encodeFrame(uint8_t id, std::span<const uint8_t> data)
{
    std::vector<uint8_t> out;
    out.reserve(data.size() * 2 + 8);
    encodeFrame(id, data, out);
    return out;
}

std::vector<uint8_t> encodeReceivedMessage(const N2kMessage &m)
{
    // At most 244 data bytes fit beside the 11-byte header in a frame; the rest is cut.
    const size_t length = std::min(m.data.size(), size_t(kMaxFrameData - kReceivedHeaderSize));
    std::vector<uint8_t> out;
    out.reserve(kReceivedHeaderSize + length);
    out.push_back(m.priority & 7);
    out.push_back(uint8_t(m.pgn));
    out.push_back(uint8_t(m.pgn >> 8));
    out.push_back(uint8_t(m.pgn >> 16));
    out.push_back(m.destination);
    out.push_back(m.source);
    putU32(out, m.timestamp);
    out.push_back(uint8_t(length));
    out.insert(out.end(), m.data.begin(), m.data.begin() + length);
    return out;
}

// Leaves the PGN as it was sent: unlike GatewayPort::handleFrame, it does not put the destination
// into the low byte.
std::optional<N2kMessage> decodeReceivedMessage(std::span<const uint8_t> d)
{
    if (d.size() < size_t(kReceivedHeaderSize) || d[10] + size_t(kReceivedHeaderSize) != d.size())
        return std::nullopt;
    N2kMessage m;
    m.priority = d[0] & 7;
    m.pgn = d[1] | d[2] << 8 | (d[3] & 0x03) << 16;
    m.destination = d[4];
    m.source = d[5];
    m.timestamp = getU32(d, 6);
    m.data.assign(d.begin() + kReceivedHeaderSize, d.end());
    return m;
}

std::vector<uint8_t> encodeMessageToSend(const N2kMessage &m)
{
    // With the 6-byte header there is room for 249 bytes. GatewayPort::sendMessage already refuses
    // more than 223.
    const size_t length = std::min(m.data.size(), size_t(kMaxFrameData - kSendHeaderSize));
    std::vector<uint8_t> out;
    out.reserve(kSendHeaderSize + length);
    out.push_back(m.priority & 7);
    out.push_back(uint8_t(m.pgn));
    out.push_back(uint8_t(m.pgn >> 8));
    out.push_back(uint8_t(m.pgn >> 16));
    out.push_back(m.destination);
    out.push_back(uint8_t(length));
    out.insert(out.end(), m.data.begin(), m.data.begin() + length);
    return out;
}

// This layout has no source or timestamp, so both keep their default of 0.
std::optional<N2kMessage> decodeMessageToSend(std::span<const uint8_t> d)
{
    if (d.size() < size_t(kSendHeaderSize) || d[5] + size_t(kSendHeaderSize) != d.size())
        return std::nullopt;
    N2kMessage m;
    m.priority = d[0] & 7;
    m.pgn = d[1] | d[2] << 8 | (d[3] & 0x03) << 16;
    m.destination = d[4];
    m.data.assign(d.begin() + kSendHeaderSize, d.end());
    return m;
}

std::vector<uint8_t> encodeCommand(const Command &c)
{
    std::vector<uint8_t> out;
    out.reserve(1 + c.data.size());
    out.push_back(c.id);
    out.insert(out.end(), c.data.begin(), c.data.end());
    return out;
}

std::optional<Command> decodeCommand(std::span<const uint8_t> d)
{
    // The id alone is a valid command with empty data; only a frame without an id is refused.
    if (d.empty())
        return std::nullopt;
    return Command { d[0], std::vector<uint8_t>(d.begin() + 1, d.end()) };
}

std::vector<uint8_t> encodeResponse(const ResponsePart &p)
{
    std::vector<uint8_t> out;
    out.reserve(kResponseHeaderSize + p.data.size());
    out.push_back(p.commandId);
    out.push_back(p.sequence);
    putU16(out, p.model);
    putU32(out, p.serial);
    // The signed error travels as its 32-bit pattern, so -1 becomes FF FF FF FF and decodeResponse
    // casts it back.
    putU32(out, uint32_t(p.error));
    out.insert(out.end(), p.data.begin(), p.data.end());
    return out;
}

std::optional<ResponsePart> decodeResponse(std::span<const uint8_t> d)
{
    // There is no inner length: everything after the 12 header bytes is data, and exactly 12 bytes
    // give an empty part.
    if (d.size() < size_t(kResponseHeaderSize))
        return std::nullopt;
    ResponsePart p;
    p.commandId = d[0];
    p.sequence = d[1];
    p.model = getU16(d, 2);
    p.serial = getU32(d, 4);
    p.error = int32_t(getU32(d, 8));
    p.data.assign(d.begin() + kResponseHeaderSize, d.end());
    return p;
}

uint64_t N2kName::pack() const
{
    // Each narrow field is masked so that an oversized value cannot spill into its neighbour, and
    // widened before the shift because shifting a 32-bit value by 32 or more is undefined.
    // Manufacturer code 1 lands on bit 21, giving 0x200000. Bit 48 stays 0.
    return uint64_t(uniqueNumber & 0x1FFFFF) | uint64_t(manufacturerCode & 0x7FF) << 21
        | uint64_t(deviceInstance) << 32 | uint64_t(function) << 40
        | uint64_t(deviceClass & 0x7F) << 49 | uint64_t(systemInstance & 0x0F) << 56
        | uint64_t(industryGroup & 0x07) << 60 | uint64_t(arbitraryAddressCapable ? 1 : 0) << 63;
}

N2kName N2kName::unpack(uint64_t v)
{
    N2kName n;
    n.uniqueNumber = uint32_t(v & 0x1FFFFF);
    n.manufacturerCode = uint16_t((v >> 21) & 0x7FF);
    // The cast keeps just the low 8 bits, so the full-byte fields need no mask. Bit 48 is not
    // read, so a NAME with it set does not come back unchanged from pack().
    n.deviceInstance = uint8_t(v >> 32);
    n.function = uint8_t(v >> 40);
    n.deviceClass = uint8_t((v >> 49) & 0x7F);
    n.systemInstance = uint8_t((v >> 56) & 0x0F);
    n.industryGroup = uint8_t((v >> 60) & 0x07);
    n.arbitraryAddressCapable = (v >> 63) != 0;
    return n;
}

} // namespace gatewaylink
