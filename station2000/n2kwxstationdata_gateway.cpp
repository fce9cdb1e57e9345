// The gateway drivers: bound by file name at run time. Until a driver is bound no channel is
// connected, so these do nothing.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

void Cn2kWxStationData::InitializeGateway()
{
    // Builds the receive and transmit PGN lists, loads the gateway drivers, starts the gateway
    // thread again when it does not run and resets the connection state: filled by the gateway
    // binding.
}

void Cn2kWxStationData::CleanGateway()
{
    // Disconnects, releases and unloads the gateway drivers: filled by the gateway binding. It
    // must keep the gateway thread from using a driver it frees.
}

void Cn2kWxStationData::EnableGatewayLogging(bool, const char *)
{
    // Hands the traffic log to the connected channel's driver: filled by the gateway binding.
    // Without a connected channel nothing happens.
}

void Cn2kWxStationData::InitializeGatewayThread()
{
    // Starts the thread that reads the connected channel and calls ParsePgn for each message:
    // filled by the gateway thread's task.
}

void Cn2kWxStationData::CleanGatewayThread()
{
    // Stops and joins the gateway thread: filled by the gateway thread's task.
}
