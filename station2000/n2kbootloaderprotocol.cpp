// The boot loader's frames and the decoders of its answers.

#include "station2000/n2kbootloaderprotocol.h"

namespace {

// These lead codes are the first byte of a 126208 message: Request126720 and Function4Command
// write one, DecodeAcknowledgement tests for one. They are separate from the Function values of
// the class, which stand in byte 2 of a 126720 frame after the two header bytes.
constexpr uint8_t FnRequest = 0;
constexpr uint8_t FnCommandGroup = 1;
constexpr uint8_t FnAcknowledge = 2;
constexpr uint8_t PriorityUnchanged = 0xF8;
constexpr uint8_t GlobalAddress = 255;
constexpr uint8_t HighestUnicast = 251;
constexpr int ShortFrameLength = 6;
constexpr int BootStateQueryLength = 8;
constexpr int StatusReplyLength = 6;
constexpr int VersionReplyLength = 10;
constexpr uint8_t TextControl = 1;

// Low byte first, whatever the host's byte order; bits above 15 are dropped. 1211 (0x04BB) goes
// out as BB 04.
void put16(Cn2kBootLoaderProtocol::Frame &f, uint32_t v)
{
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
}
// A PGN takes three bytes, low byte first: 126720 (0x1EF00) becomes 00 EF 01.
void put24(Cn2kBootLoaderProtocol::Frame &f, uint32_t v)
{
    put16(f, v);
    f.push_back(uint8_t(v >> 16));
}
// Reads two bytes unchecked, so callers test the length first. Reading byte by byte also works at
// odd offsets such as data + 3.
uint32_t get16(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

} // namespace

uint8_t Cn2kBootLoaderProtocol::Destination(uint32_t address)
{
    // The comparison comes before the narrowing; a bare cast would turn 300 into the unicast
    // address 44.
    return address > HighestUnicast ? GlobalAddress : uint8_t(address);
}

uint8_t Cn2kBootLoaderProtocol::NextSequence(uint8_t previous)
{
    // Results stay within 0 to 252 (252 gives 0), so a command never carries RequestSequence, 255,
    // and its status reply can be told from a requested one.
    return uint8_t((unsigned(previous) + 1) % SequenceModulus);
}

// HeaderWord is 0x9CBB, so the frame starts BB 9C. IsMakersHeader takes the same word apart.
void Cn2kBootLoaderProtocol::PutHeader(Frame &frame)
{
    put16(frame, HeaderWord);
}

// Field number and value pairs: field 1 in two bytes, field 3 in one. The caller writes the pair
// count beforehand and must include these two.
void Cn2kBootLoaderProtocol::PutProprietaryPairs(Frame &frame)
{
    frame.push_back(1);
    put16(frame, ManufacturerCode);
    frame.push_back(3);
    frame.push_back(IndustryGroup);
}

Cn2kBootLoaderProtocol::Frame Cn2kBootLoaderProtocol::BootStateQuery()
{
    Frame f;
    PutHeader(f);
    // resize fills just the bytes added after the header, giving BB 9C and six times FF.
    f.resize(BootStateQueryLength, 0xFF);
    return f;
}

Cn2kBootLoaderProtocol::Frame Cn2kBootLoaderProtocol::ShortFunction(uint8_t function)
{
    Frame f;
    PutHeader(f);
    f.push_back(function);
    f.resize(ShortFrameLength, 0xFF);
    return f;
}

Cn2kBootLoaderProtocol::Frame Cn2kBootLoaderProtocol::BootLoaderCommand(
    uint8_t sequence, uint8_t command, uint8_t parameter)
{
    Frame f;
    PutHeader(f);
    f.push_back(FnCommand);
    f.push_back(sequence);
    f.push_back(command);
    f.push_back(parameter);
    return f;
}

Cn2kBootLoaderProtocol::Frame Cn2kBootLoaderProtocol::DataRecord(
    uint8_t sequence, std::string_view line)
{
    // Besides the protocol limit, this keeps the length byte below from wrapping: 250 + 2 = 252
    // still fits.
    if (line.size() > size_t(MaxRecordLength))
        return {};
    Frame f;
    f.reserve(line.size() + 6);
    PutHeader(f);
    f.push_back(FnData);
    f.push_back(sequence);
    // The length counts itself and the control byte as well as the text: a line of 10 characters
    // gives 12.
    f.push_back(uint8_t(line.size() + 2));
    f.push_back(TextControl);
    f.insert(f.end(), line.begin(), line.end());
    return f;
}

Cn2kBootLoaderProtocol::Frame Cn2kBootLoaderProtocol::Request126720(uint8_t what)
{
    Frame f;
    f.push_back(FnRequest);
    put24(f, PgnProprietary);
    put16(f, 0xFFFF);
    put16(f, 0xFFFF); // interval unchanged
    put16(f, 0xFFFF); // offset unchanged
    // Three pairs follow: fields 1 and 3 from PutProprietaryPairs, then field 4 with the wanted
    // function.
    f.push_back(3);
    PutProprietaryPairs(f);
    f.push_back(4);
    f.push_back(what);
    return f;
}

Cn2kBootLoaderProtocol::Frame Cn2kBootLoaderProtocol::Function4Command(uint16_t value)
{
    Frame f;
    f.push_back(FnCommandGroup);
    put24(f, PgnProprietary);
    f.push_back(PriorityUnchanged);
    // Four pairs here, since field 5 carries the value; the count must change with the pairs.
    f.push_back(4);
    PutProprietaryPairs(f);
    f.push_back(4);
    f.push_back(Function4);
    f.push_back(5);
    put16(f, value);
    return f;
}

bool Cn2kBootLoaderProtocol::IsMakersHeader(const uint8_t *data, int length, bool checkIndustry)
{
    if (!data || length < 2)
        return false;
    const uint32_t word = get16(data);
    // The mask removes the reserved and industry bits: 0x9CBB & 0x7FF = 1211. The top three bits
    // of the same word give industry group 4.
    if ((word & 0x7FF) != ManufacturerCode)
        return false;
    return !checkIndustry || ((word >> 13) & 7) == IndustryGroup;
}

std::optional<int> Cn2kBootLoaderProtocol::DecodeBootState(const uint8_t *data, int length)
{
    // The industry group is not compared here, unlike in the other two maker decoders.
    // IsMakersHeader also rejects null before data[2] is read.
    if (length < 3 || !IsMakersHeader(data, length, false))
        return std::nullopt;
    return data[2] & 7;
}

std::optional<Cn2kBootLoaderProtocol::StatusReply> Cn2kBootLoaderProtocol::DecodeStatus(
    const uint8_t *data, int length)
{
    if (length < StatusReplyLength || !IsMakersHeader(data, length, true) || data[2] != FnStatus)
        return std::nullopt;
    StatusReply r;
    r.sequence = data[3];
    r.region = data[4];
    // One byte holds both: 0x13 gives mode 3 from the low three bits and status 2 from the upper
    // five.
    r.mode = data[5] & 7;
    r.status = uint8_t(data[5] >> 3);
    return r;
}

std::optional<Cn2kBootLoaderProtocol::VersionReply> Cn2kBootLoaderProtocol::DecodeVersion(
    const uint8_t *data, int length)
{
    if (length < VersionReplyLength || !IsMakersHeader(data, length, true) || data[2] != FnVersion)
        return std::nullopt;
    VersionReply r;
    r.identifier = uint16_t(get16(data + 3));
    r.region = data[5];
    // The second version comes before the first in the message.
    r.secondVersion = uint16_t(get16(data + 6));
    r.firstVersion = uint16_t(get16(data + 8));
    return r;
}

std::optional<Cn2kBootLoaderProtocol::Acknowledgement>
Cn2kBootLoaderProtocol::DecodeAcknowledgement(const uint8_t *data, int length)
{
    if (!data || length < 4 || data[0] != FnAcknowledge)
        return std::nullopt;
    Acknowledgement a;
    a.pgn = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16;
    // In a message of just four bytes pgnError keeps its 254, so clean() is false.
    if (length > 4)
        a.pgnError = data[4] & 0x0F;
    // A count of 255 is taken as no count, and no parameter codes are read.
    if (length > 5 && data[5] < 255) {
        const int count = data[5];
        for (int k = 0; k < count; ++k) {
            // Two codes share a byte, low half first: k = 0 and 1 read byte 6, k = 2 reads byte 7.
            // With 0x10 in byte 6, parameter 0 is fine and parameter 1 sets the error. A count
            // larger than the message stops at its end.
            const int at = 6 + k / 2;
            if (at >= length)
                break;
            const int code = (k % 2 == 0) ? (data[at] & 0x0F) : (data[at] >> 4);
            if (code != 0)
                a.parameterError = true;
        }
    }
    return a;
}
