// The gateway drivers: bound by file name at run time. Until a driver is bound no channel is
// connected, so these do nothing.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

void Cn2kWxStationData::InitializeGateway()
{
    // Loads the gateway drivers and starts the gateway thread: filled by the gateway binding.
}

void Cn2kWxStationData::CleanGateway()
{
    // Releases and unloads the gateway drivers: filled by the gateway binding.
}

void Cn2kWxStationData::EnableGatewayLogging(bool, const char *)
{
    // Hands the traffic log to the connected channel's driver: filled by the gateway binding.
    // Without a connected channel nothing happens.
}
