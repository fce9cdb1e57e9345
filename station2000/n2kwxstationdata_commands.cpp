// Requests and commands to sensors: ISO requests, group-function requests and commands, and the
// maker's short proprietary frames.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"

namespace {

constexpr uint32_t IsoRequestPgn = 59904;
constexpr uint32_t AddressClaimPgn = 60928;
constexpr uint32_t BootStateQueryPgn = 65286;
constexpr uint32_t GroupFunctionPgn = 126208;
constexpr uint32_t PgnListPgn = 126464;
constexpr uint32_t ProprietaryPgn = 126720;
constexpr uint32_t ProductInfoPgn = 126996;
constexpr uint32_t ConfigInfoPgn = 126998;
constexpr uint32_t WindDataPgn = 130306;

constexpr uint8_t GroupRequest = 0, GroupCommand = 1;
constexpr uint8_t PriorityUnchanged = 0xF8;
constexpr uint32_t IntervalUnchanged = 0xFFFFFFFF;
constexpr uint16_t OffsetUnchanged = 0xFFFF;
constexpr uint8_t Broadcast = 255;

constexpr int PairBytesMax = 249;
// Limits the whole frame of a proprietary request, whereas the pair limit above counts only the
// caller's bytes.
constexpr int RequestFrameMax = 200;
constexpr size_t ConfigTextMax = 70;
constexpr uint8_t TextControlAscii = 1;
constexpr uint32_t InstanceAckSeconds = 5;

constexpr uint8_t FunctionResetEeprom = 130;
constexpr uint8_t FunctionDebugLevel = 131;

// Requests reach an address below 253; 253 and above go to everyone.
uint8_t requestDestination(uint32_t address)
{
    return address >= 253 ? Broadcast : uint8_t(address);
}
// Commands reach an address below 252 only.
uint8_t commandDestination(uint32_t address)
{
    return address >= 252 ? Broadcast : uint8_t(address);
}

FrameWriter isoRequest(uint32_t pgn)
{
    FrameWriter f;
    f.u24(pgn);
    return f;
}

FrameWriter requestHead(uint32_t pgn, uint32_t interval, uint16_t offset)
{
    FrameWriter f;
    // Ten bytes: function 1, PGN 3, interval 4, offset 2. The pair count therefore belongs at
    // index 10, the first pair's field number at 11 and its value from 12.
    f.u8(GroupRequest).u24(pgn).u32(interval).u16(offset);
    return f;
}

FrameWriter commandHead(uint32_t pgn, uint8_t priority)
{
    FrameWriter f;
    // Five bytes: function 1, PGN 3, priority 1. The pair count follows at index 5 and the first
    // pair starts at index 6.
    f.u8(GroupCommand).u24(pgn).u8(priority);
    return f;
}

// The optional pairs of a PGN's priority or rate: the maker's identity for a proprietary PGN,
// the wind reference of wind data. Returns their number.
int settingPairs(FrameWriter &f, uint32_t pgn, int windReference)
{
    int count = 0;
    if (CPgnTable::IsProprietary(pgn)) {
        n2kmaker::identityPairs(f);
        // The identity consists of two pairs, which is also why the proprietary methods below add
        // 2 to the caller's count.
        count += 2;
    }
    if (pgn == WindDataPgn && windReference >= 0) {
        // Field 4 holds the reference in three bits, hence the mask. A negative reference means
        // the caller gave none, and the pair is left out.
        f.u8(4).u8(uint32_t(windReference) & 7);
        ++count;
    }
    return count;
}

void traceFrame(const char *head, const FrameWriter &f)
{
    // Sixteen bytes in two groups need 33 characters and a terminator, so the buffer has room to
    // spare.
    char text[64] = {};
    for (int i = 0; i < 16; ++i) {
        // Bytes past the end of a short frame are shown as 00; the size printed beside the dump
        // tells how many are real.
        const unsigned byte = i < f.size() ? f.data()[i] : 0;
        std::snprintf(text + 2 * i + (i >= 8 ? 1 : 0), 3, "%02X", byte);
        // Byte 7 fills positions 14 and 15 and snprintf puts its terminator at 16. The space
        // replaces that terminator, and byte 8 goes on at 17; without it the text would end after
        // eight bytes.
        if (i == 7)
            text[16] = ' ';
    }
    platform::debugOutputF("%s(%d) %s\n", head, f.size(), text);
}

} // namespace

void Cn2kWxStationData::CommandPgn(
    uint32_t address, uint32_t pgn, int nParams, int length, const uint8_t *params)
{
    try {
        FrameWriter f = commandHead(pgn, PriorityUnchanged);
        // The count is the caller's: params must already hold that many encoded pairs, since
        // nothing here looks inside them.
        f.u8(uint32_t(nParams));
        if (length >= 1 && length <= PairBytesMax && params)
            f.bytes(params, length);
        TransmitPgn(int(GroupFunctionPgn), commandDestination(address), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::CommandPgn\n");
    }
}

bool Cn2kWxStationData::CommandProprietaryPgn(
    uint32_t address, uint32_t pgn, int nParams, int length, const uint8_t *params)
{
    try {
        // A PGN that is not proprietary sends nothing and still returns true. The result tells
        // only that no exception occurred, not that the sensor accepted the command.
        if (!CPgnTable::IsProprietary(pgn))
            return true;
        FrameWriter f = commandHead(pgn, PriorityUnchanged);
        // The identity pairs come before the caller's own: with one parameter the frame announces
        // three pairs.
        f.u8(uint32_t(nParams + 2));
        n2kmaker::identityPairs(f);
        if (length >= 1 && length <= PairBytesMax && params)
            f.bytes(params, length);
        TransmitPgn(int(GroupFunctionPgn), commandDestination(address), f.size(), f.data());
        ProcessEvents(false);
        return true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::CommandProprietaryPgn\n");
        return false;
    }
}

void Cn2kWxStationData::RequestPgn(
    uint32_t address, uint32_t pgn, uint32_t interval, uint16_t offset)
{
    try {
        platform::debugOutput(
            "Cn2kWxStationData::RequestPgn: Requesting PGN using Request Group\n");
        FrameWriter f = requestHead(pgn, interval, offset);
        // No pairs follow, so the request names the PGN as a whole and does not narrow it by field
        // values.
        f.u8(0);
        TransmitPgn(int(GroupFunctionPgn), requestDestination(address), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::RequestPgn\n");
    }
}

void Cn2kWxStationData::RequestProprietaryPgn(uint32_t address, uint32_t pgn, int nParams,
    int length, const uint8_t *params, uint32_t interval, uint16_t offset)
{
    try {
        // A pair needs a field number and at least one value byte, so a length of 1 counts as no
        // parameters.
        const bool withParams = length > 1 && params;
        FrameWriter f = requestHead(pgn, interval, offset);
        // With one pair of two bytes the count is 3. Without usable parameters only the two
        // identity pairs are announced.
        f.u8(nParams > 0 && withParams ? uint32_t(nParams + 2) : 2u);
        n2kmaker::identityPairs(f);
        // The size already includes the head, the count and the identity, so the caller's bytes
        // get only what is left of the 200.
        if (withParams)
            f.bytes(params, std::min(length, RequestFrameMax - f.size()));
        TransmitPgn(int(GroupFunctionPgn), commandDestination(address), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::RequestProprietaryPgn\n");
    }
}

void Cn2kWxStationData::RequestMultiProprietaryPgn(
    uint32_t address, uint32_t pgn, uint32_t function)
{
    try {
        FrameWriter f = requestHead(pgn, IntervalUnchanged, OffsetUnchanged);
        // Three pairs: the two of the identity, and field 4 with the function code that picks one
        // message among those sharing the PGN.
        f.u8(3);
        n2kmaker::identityPairs(f);
        f.u8(4).u8(function);
        TransmitPgn(int(GroupFunctionPgn), requestDestination(address), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::RequestMultiProprietaryPgn\n");
    }
}

void Cn2kWxStationData::QueryAddresses()
{
    try {
        const FrameWriter f = isoRequest(AddressClaimPgn);
        TransmitPgn(int(IsoRequestPgn), Broadcast, f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::QueryAddresses\n");
    }
}

void Cn2kWxStationData::QueryBootStates()
{
    try {
        FrameWriter f;
        // Two header bytes and six of filling make a full eight-byte frame.
        f.u16(n2kmaker::Header).fill(6, 0xFF);
        TransmitPgn(int(BootStateQueryPgn), Broadcast, f.size(), f.data());
        ProcessEvents(true);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::QueryBootStates\n");
    }
}

void Cn2kWxStationData::QueryConfigInfo(uint32_t address)
{
    try {
        const FrameWriter f = isoRequest(ConfigInfoPgn);
        TransmitPgn(int(IsoRequestPgn), requestDestination(address), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::QueryConfigInfo\n");
    }
}

void Cn2kWxStationData::QueryProductInfo(uint32_t address)
{
    try {
        platform::debugOutputF("Cn2kWxStationData::QueryProductInfo: Address %d\n", int(address));
        const FrameWriter f = isoRequest(ProductInfoPgn);
        TransmitPgn(int(IsoRequestPgn), requestDestination(address), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::QueryProductInfo\n");
    }
}

void Cn2kWxStationData::QueryPgn(uint32_t address, uint32_t pgn)
{
    try {
        const FrameWriter f = isoRequest(pgn);
        platform::debugOutputF("Cn2kWxStationData::QueryPgn: ISO for %02X %02X %02X\n", f.data()[0],
            f.data()[1], f.data()[2]);
        TransmitPgn(int(IsoRequestPgn), requestDestination(address), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::QueryPgn\n");
    }
}

void Cn2kWxStationData::QueryPgns(uint32_t address, bool useGroupFunction)
{
    try {
        // Computed once, as the group-function branch sends two frames to the same address.
        const uint8_t destination = requestDestination(address);
        if (!useGroupFunction) {
            platform::debugOutput("Cn2kWxStationData::QueryPgns: Querying for PGNs using ISO\n");
            const FrameWriter f = isoRequest(PgnListPgn);
            TransmitPgn(int(IsoRequestPgn), destination, f.size(), f.data());
            ProcessEvents(false);
            return;
        }
        // Field 1 of the PGN list selects the list: 0 transmit, then 1 receive.
        FrameWriter f = requestHead(PgnListPgn, IntervalUnchanged, OffsetUnchanged);
        // One pair: field 1 with value 0, then a closing zero byte. That makes 14 bytes, so b[13]
        // in the trace below is the last one.
        f.u8(1).u8(1).u8(0).u8(0);
        const uint8_t *b = f.data();
        platform::debugOutputF("Cn2kWxStationData::QueryPgns: Querying for PGNs using Request "
                               "Group %02X%02X%02X%02X%02X%02X%02X%02X "
                               "%02X%02X%02X%02X%02X%02X\n",
            b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13]);
        TransmitPgn(int(GroupFunctionPgn), destination, f.size(), f.data());
        ProcessEvents(false);
        // Index 12 is the value of field 1, after ten head bytes, the count and the field number.
        // The same frame then goes out again asking for the other list; the trace above shows only
        // the first.
        f.set(12, 1);
        TransmitPgn(int(GroupFunctionPgn), destination, f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::QueryPgns\n");
    }
}

void Cn2kWxStationData::SetPgnPriority(
    uint32_t address, uint32_t pgn, uint8_t priority, int windReference)
{
    try {
        if (pgn == 0)
            return;
        // The priority goes in the low four bits and the upper four are set: priority 3 gives
        // 0xF3.
        FrameWriter f = commandHead(pgn, 0xF0 | (priority & 0x0F));
        // Holds the place of the pair count, which is known only after settingPairs has run and is
        // then written to index 5.
        f.u8(0);
        const int count = settingPairs(f, pgn, windReference);
        f.set(5, uint8_t(count));
        traceFrame("Cn2kWxStationData::SetPgnPriority: ", f);
        TransmitPgn(int(GroupFunctionPgn), commandDestination(address), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::SetPgnPriority\n");
    }
}

void Cn2kWxStationData::SetPgnRate(
    uint32_t address, uint32_t pgn, uint32_t interval, int windReference, uint16_t offset)
{
    try {
        if (pgn == 0)
            return;
        FrameWriter f = requestHead(pgn, interval, offset);
        // Holds the place of the pair count at index 10, behind the longer request head.
        f.u8(0);
        const int count = settingPairs(f, pgn, windReference);
        f.set(10, uint8_t(count));
        traceFrame("Cn2kWxStationData::SetPgnRate: ", f);
        TransmitPgn(int(GroupFunctionPgn), commandDestination(address), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::SetPgnRate\n");
    }
}

void Cn2kWxStationData::SetSensorConfigInfo(uint32_t address, const char *text1, const char *text2)
{
    try {
        // An address from 252 up is refused here and not widened to a broadcast as in the other
        // commands, which would give every sensor on the bus the same text.
        if (address >= 252 || (!text1 && !text2))
            return;
        FrameWriter f = commandHead(ConfigInfoPgn, PriorityUnchanged);
        f.u8(0);
        int count = 0;
        const char *texts[] = { text1, text2 };
        for (uint8_t field = 1; field <= 2; ++field) {
            const char *text = texts[field - 1];
            // A null text leaves its field out of the command, while an empty one is sent as a
            // field without characters.
            if (!text)
                continue;
            const size_t n = strnlen(text, ConfigTextMax);
            // The length byte counts itself and the control byte as well as the text: "Mast" is
            // sent as field, 6, 1 and four characters. With both texts at 70 characters the frame
            // has 6 + 2 * 73 = 152 bytes.
            f.u8(field).u8(uint32_t(n + 2)).u8(TextControlAscii);
            f.bytes(reinterpret_cast<const uint8_t *>(text), int(n));
            ++count;
        }
        f.set(5, uint8_t(count));
        TransmitPgn(int(GroupFunctionPgn), uint8_t(address), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::SetSensorConfigInfo\n");
    }
}

bool Cn2kWxStationData::SetSensorDeviceInstance(uint32_t address, uint8_t instance)
{
    try {
        if (!d->addressTable || address >= 252)
            return false;
        T_ADDRESSCLAIM_DATA probe;
        probe.sourceAddress = uint8_t(address);
        // The address must already be in the table, as the new instance is recorded under this
        // index once the sensor has confirmed it.
        const int index = d->addressTable->FindByFields(&probe, Cn2kWxAddress::FieldAddress);
        if (index < 0)
            return false;
        // The flags are cleared and the expected peer is set before the command goes out. Done
        // afterwards, this could wipe out a quick answer, and a leftover acknowledgement could
        // pass for the new one.
        d->instanceAckReceived = false;
        d->instanceAckClean = false;
        d->instanceAckPeer = uint8_t(address);
        const uint32_t start = platform::wallSeconds();
        // Fields 3 and 4 of the address claim: the lower 3 and the upper 5 bits of the instance.
        FrameWriter f = commandHead(AddressClaimPgn, PriorityUnchanged);
        // Instance 43 is sent as 3 in field 3 and 5 in field 4, since 5 * 8 + 3 = 43.
        f.u8(2).u8(3).u8(instance & 7u).u8(4).u8(uint32_t(instance) >> 3);
        TransmitPgn(int(GroupFunctionPgn), uint8_t(address), f.size(), f.data());
        ProcessEvents(false);
        // Ends on the acknowledgement, on a bus error or on the clock. With start at 100 the clock
        // test first holds at 106, as it compares whole seconds. The limit of 6000 ms does not
        // depend on the wall clock, so setting that clock back cannot prolong the wait.
        platform::pumpUntil(
            [&] {
                return d->instanceAckReceived || d->busErrorBits != 0
                    || platform::wallSeconds() > start + InstanceAckSeconds;
            },
            int(InstanceAckSeconds + 1) * 1000);
        // No acknowledgement is expected any more, whatever ended the wait.
        d->instanceAckPeer = NO_ADDRESS;
        // An answer alone is not enough, it must also be clean. Otherwise the table keeps the old
        // instance, so it changes only after the sensor has agreed.
        if (!d->instanceAckReceived || !d->instanceAckClean)
            return false;
        d->addressTable->SetDeviceInstance(index, instance);
        return true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::SetSensorDeviceInstance\n");
        return false;
    }
}

void Cn2kWxStationData::SetDebugLevel(uint32_t address, uint32_t level)
{
    try {
        FrameWriter f;
        // Only the low 16 bits of the level are sent: 0x12345 goes out as 0x2345.
        f.u16(n2kmaker::Header).u8(FunctionDebugLevel).u8(0).u16(level & 0xFFFF);
        TransmitPgn(int(ProprietaryPgn), requestDestination(address), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData:: QueryPgns\n");
    }
}

void Cn2kWxStationData::ResetEE(int level, const T_ADDRESSCLAIM_DATA *sensor, int)
{
    try {
        // The handshake has to succeed before the reset is sent. If it fails, the method returns
        // without a frame and the caller is not told.
        if (!sensor || !RaiseAccessLevel(sensor, level))
            return;
        FrameWriter f;
        f.u16(n2kmaker::Header).u8(FunctionResetEeprom).u8(0xF0).u16(0xFFFF);
        TransmitPgn(
            int(ProprietaryPgn), requestDestination(sensor->sourceAddress), f.size(), f.data());
        ProcessEvents(false);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::ResetEE\n");
    }
}

void Cn2kWxStationData::WaitTransmit(int ms)
{
    // A negative time counts as 0. The outcome is only traced, so a caller that needs it has to
    // ask IsTransmitDone afterwards.
    if (platform::pumpUntil([&] { return IsTransmitDone(); }, std::max(ms, 0)))
        platform::debugOutput("Cn2kWxStationData::WaitTransmit: Transmission complete\n");
    else
        platform::debugOutput("Cn2kWxStationData::WaitTransmit: Timed Out\n");
}
