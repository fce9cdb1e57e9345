// Network-management decoders: the address claim that every node sends.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

namespace {

constexpr uint8_t HighestNodeAddress = 251;
constexpr int AddressClaimLength = 8;
constexpr uint32_t UniqueNumberMask = 0x1FFFFF;
constexpr int ManufacturerShift = 21;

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
