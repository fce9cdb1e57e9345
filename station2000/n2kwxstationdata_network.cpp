// Network-management decoders: address claims, acknowledgements and PGN lists.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include "platform/debugoutput.h"

namespace {

constexpr uint8_t HighestNodeAddress = 251;
constexpr int AddressClaimLength = 8;
constexpr uint32_t UniqueNumberMask = 0x1FFFFF;
constexpr int ManufacturerShift = 21;
constexpr uint32_t AddressClaimPgn = 60928;
constexpr uint32_t AccessLevelPgn = 65287;
constexpr int GroupAcknowledge = 2;

} // namespace

void Cn2kWxStationData::ParsePgn_060928(uint8_t source, int length, const uint8_t *data)
{
    if (source > HighestNodeAddress || length < AddressClaimLength)
        return;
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
    claim.industryGroup = (data[7] >> 4) & 0x07;
    if (d->addressTable)
        d->addressTable->UpdateClaimedAddresses(source, &claim);
    UpdateMonitorAddresses();
    const int channel = d->connectedChannel.load();
    if (FilterSensorFind(channel, source) >= 0)
        FilterSensorAdd(channel, &claim);
}

void Cn2kWxStationData::ParsePgn_126208(uint8_t source, int length, const uint8_t *data)
{
    const int function = length >= 1 ? data[0] : 254;
    if (function != GroupAcknowledge || length < 4)
        return;
    const uint32_t pgn = Cn2kWxUtilityParse::Get24(data + 1);
    if (pgn == AccessLevelPgn) {
        if (d->accessLevel)
            d->accessLevel->ParsePgn_126208(source, length, data);
        return;
    }
    const int pgnError = length > 4 ? data[4] & 0x0F : 254;
    bool paramError = false;
    if (length > 5 && data[5] < 255) {
        const int count = data[5];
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
        d->instanceAckClean = pgnError == 0 && !paramError;
        d->instanceAckReceived = true;
    }
    platform::debugOutputF("ParsePgn_126208: PGN %06X (%d) PgnErr %d with %s ParamErrors\n",
        unsigned(pgn), int(pgn), pgnError, paramError ? "" : "NO");
}
