// Network-management decoders: address claims, acknowledgements and PGN lists.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include "platform/debugoutput.h"

namespace {

// Senders 252 to 255 are turned away by the decoders that test against this.
constexpr uint8_t HighestNodeAddress = 251;
constexpr int AddressClaimLength = 8;
constexpr uint32_t UniqueNumberMask = 0x1FFFFF;
// The 11 bits above the 21-bit unique number remain after this shift, so the result fits a
// uint16_t.
constexpr int ManufacturerShift = 21;
constexpr uint32_t AddressClaimPgn = 60928;
constexpr uint32_t AccessLevelPgn = 65287;
constexpr int GroupAcknowledge = 2;
constexpr int AcknowledgedPgnOffset = 5;
constexpr int AcknowledgementLength = 8;
constexpr int PgnListEntrySize = 3;

} // namespace

void Cn2kWxStationData::ParsePgn_060928(uint8_t source, int length, const uint8_t *data)
{
    if (source > HighestNodeAddress || length < AddressClaimLength)
        return;
    // The bytes are least significant first, and the casts keep the top byte from being shifted
    // into the sign bit of an int. Bytes 01 00 60 97 give 0x97600001: unique number 1,
    // manufacturer 1211.
    const uint32_t identity = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16
        | uint32_t(data[3]) << 24;
    T_ADDRESSCLAIM_DATA claim;
    claim.sourceAddress = source;
    claim.uniqueNumber = identity & UniqueNumberMask;
    claim.manufacturerCode = uint16_t(identity >> ManufacturerShift);
    claim.deviceInstance = data[4];
    claim.deviceFunction = data[5];
    claim.deviceClass = uint8_t(data[6] >> 1);
    claim.systemInstance = data[7] & 0x0F;
    // The top bit is masked off: 0xC0 gives group 4 and system instance 0.
    claim.industryGroup = (data[7] >> 4) & 0x07;
    // No event is raised here; serve() collects changed claims from the table through
    // TakeChanges().
    if (d->addressTable)
        d->addressTable->UpdateClaimedAddresses(source, &claim);
    if (d->monitorUpdate)
        UpdateMonitorAddresses();
    // Read once, so the search and the addition below use the same channel even if the connection
    // changes meanwhile.
    const int channel = d->connectedChannel.load();
    if (FilterSensorFind(channel, source) >= 0)
        FilterSensorAdd(channel, &claim);
}

void Cn2kWxStationData::ParsePgn_126208(uint8_t source, int length, const uint8_t *data)
{
    if (source > HighestNodeAddress)
        return;
    // An empty payload yields 254, which is not an acknowledgement, so it is dropped. The PGN in
    // bytes 1 to 3 needs the four bytes demanded next.
    const int function = length >= 1 ? data[0] : 254;
    if (function != GroupAcknowledge || length < 4)
        return;
    const uint32_t pgn = Cn2kWxUtilityParse::Get24(data + 1);
    // Handled apart and left early, so these replies do not touch the device-instance flags below.
    if (pgn == AccessLevelPgn) {
        if (d->accessLevel)
            d->accessLevel->ParsePgn_126208(source, length, data);
        return;
    }
    // A payload that ends before this byte yields 254, which is non-zero and so cannot count as a
    // clean acknowledgement.
    const int pgnError = length > 4 ? data[4] & 0x0F : 254;
    bool paramError = false;
    if (length > 5 && data[5] < 255) {
        const int count = data[5];
        // Each byte holds two codes, low half first. With a count of 3, byte 6 gives parameters 0
        // and 1, byte 7 gives parameter 2 and its high half is skipped. A payload shorter than the
        // count ends the loop early.
        for (int k = 0; 2 * k < count && 6 + k < length; ++k) {
            const uint8_t b = data[6 + k];
            for (int half = 0; half < 2 && 2 * k + half < count; ++half) {
                const int code = half == 0 ? b & 0x0F : b >> 4;
                paramError |= code != 0;
                platform::debugOutputF(
                    "ParsePgn_126208: Parameter %d Error %d ", 2 * k + half, code);
            }
            platform::debugOutput("\n");
        }
    }
    // Only the node the device-instance command went to can acknowledge it.
    if (pgn == AddressClaimPgn && source == d->instanceAckPeer.load()) {
        // Set before the received flag, so a thread that sees that flag raised reads the outcome
        // of this reply rather than an older one.
        d->instanceAckClean = pgnError == 0 && !paramError;
        d->instanceAckReceived = true;
    }
    platform::debugOutputF("ParsePgn_126208: PGN %06X (%d) PgnErr %d with %s ParamErrors\n",
        unsigned(pgn), int(pgn), pgnError, paramError ? "" : "NO");
}

void Cn2kWxStationData::ParsePgn_059392(uint8_t source, int length, const uint8_t *data)
{
    if (source > HighestNodeAddress)
        return;
    // A short acknowledgement updates the fields it reaches but is not reported.
    const bool complete = length >= AcknowledgementLength;
    // Fields beyond the end of a short payload keep the values of an earlier acknowledgement,
    // though the sender is replaced.
    d->busAck.update([&](T_N2KBUSACK &ack) {
        ack.sourceAddress = source;
        if (length >= 1)
            ack.control = data[0];
        if (length >= 2)
            ack.groupFunction = data[1];
        if (complete)
            ack.pgn = Cn2kWxUtilityParse::Get24(data + AcknowledgedPgnOffset);
    });
    if (complete)
        d->notify(EvBusAck, "059392");
}

void Cn2kWxStationData::ParsePgn_126464(uint8_t source, int length, const uint8_t *data)
{
    if (source > HighestNodeAddress || length < 1)
        return;
    const int group = data[0];
    if (group != 0 && group != 1)
        return;
    platform::debugOutputF("ParsePgn_126464: Source %d Group %d\n", source, group);
    // Zero-filled, so entries after the last received PGN read as 0.
    T_N2KPGNLIST list {};
    int count = 0;
    // A trailing partial entry is ignored: length 8 gives entries at 1 and 4 and leaves byte 7
    // unread.
    for (int pos = 1; pos + PgnListEntrySize <= length; pos += PgnListEntrySize) {
        const uint32_t pgn = Cn2kWxUtilityParse::Get24(data + pos);
        platform::debugOutputF("ParsePgn_126464: Pgn %06d (%06X)\n", int(pgn), unsigned(pgn));
        // PGNs beyond the table's size are counted for the log but not stored.
        if (count < N2K_PGNLIST_SIZE)
            list[size_t(count)] = pgn;
        ++count;
    }
    // An empty list leaves the stored one in place and raises no event.
    if (count == 0)
        return;
    platform::debugOutputF("ParsePgn_12464: Reporting %d PGNs\n", count);
    // Group 0 is the sender's transmit list, group 1 its receive list; each has its own record and
    // event.
    auto &record = group == 0 ? d->pgnListTx : d->pgnListRx;
    record.store({ list, source });
    d->notify(group == 0 ? EvPgnListTx : EvPgnListRx, "126464");
}

void Cn2kWxStationData::ParsePgn_126992(uint8_t, int, const uint8_t *)
{
    // System time: nothing here uses it.
}
