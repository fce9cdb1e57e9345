// The station's access level: binds its handshake to the connected channel.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include "platform/debugoutput.h"

// Runs the station's access-level handshakes with a sensor over whichever channel is connected at
// the time. Each SetAccessLevel call first comes here, so the handshake gets the current gateway,
// index and handle again and not those of an earlier connection. The three are copied under the
// gateway mutex and the lock is dropped before the handshake starts, because the transmit callback
// takes that same mutex for each frame. Levels 1 and 5 then go on to the handshake with the
// sensor's source address. RaiseAccessLevel is the entry for callers that hold the level as a
// number.
void Cn2kWxStationData::BindAccessLevel()
{
    Cn2kWxAccessLevel &level = *d->accessLevel;
    if (!level.HasTransmitList())
        level.SetTransmitList(TxPgns);
    Cn2kGateway *gateway = nullptr;
    int index = -1;
    int handle = -1;
    {
        std::lock_guard lock(d->gw.mutex);
        gateway = d->gw.connectedGateway;
        index = d->gw.connectedIndex;
        handle = d->gw.connectedHandle;
    }
    level.BindGateway(gateway, index, handle);
    // A frame leaves only while the channel it was bound to is still the connected one: a
    // message handled during the waits may have closed it and freed its driver.
    level.SetTransmitter([this, gateway, handle](uint32_t pgn, uint8_t destination, int priority,
                             int length, const uint8_t *data) {
        std::lock_guard lock(d->gw.mutex);
        if (!gateway || handle < 0 || d->gw.connectedGateway != gateway
            || d->gw.connectedHandle != handle)
            return int(N2KERR_PARAMETER);
        d->gw.transmitDone = false;
        return gateway->n2kTransmitPgn(handle, pgn, destination, priority, length, data);
    });
}

bool Cn2kWxStationData::SetAccessLevel0(const T_ADDRESSCLAIM_DATA *sensor)
{
    if (!sensor || !d->accessLevel)
        return false;
    BindAccessLevel();
    return true;
}

bool Cn2kWxStationData::SetAccessLevel1(const T_ADDRESSCLAIM_DATA *sensor)
{
    try {
        if (!sensor || !d->accessLevel)
            return false;
        BindAccessLevel();
        // The code is the one last stored by UseAccessLevelKey(1, code); level 5 below takes no
        // stored code.
        return d->accessLevel->SetAccessLevel1(sensor->sourceAddress, d->accessCodes[1]);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::SetAccessLevel1\n");
        return false;
    }
}

bool Cn2kWxStationData::SetAccessLevel2(const T_ADDRESSCLAIM_DATA *sensor)
{
    if (!sensor || !d->accessLevel)
        return false;
    BindAccessLevel();
    return false;
}

bool Cn2kWxStationData::SetAccessLevel5(const T_ADDRESSCLAIM_DATA *sensor)
{
    try {
        if (!sensor || !d->accessLevel)
            return false;
        BindAccessLevel();
        return d->accessLevel->SetAccessLevel5(sensor->sourceAddress);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::SetAccessLevel5\n");
        return false;
    }
}

void Cn2kWxStationData::UseAccessLevelKey(uint32_t level, uint32_t code)
{
    // A level beyond the table is ignored, so a wrong number cannot write past its end.
    if (level < d->accessCodes.size())
        d->accessCodes[level] = code;
}

bool Cn2kWxStationData::RaiseAccessLevel(const T_ADDRESSCLAIM_DATA *sensor, int level)
{
    // Only 5 selects level 5; every other number, 2 for example, runs the level 1 handshake.
    return level == 5 ? SetAccessLevel5(sensor) : SetAccessLevel1(sensor);
}
