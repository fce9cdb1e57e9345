#include "app/mainwindow/stationlink.h"

#include "stationif/wxinterface.h"

uint32_t StationLink::GetSourceSensor()
{
    CWxInterface *wx = Interface();
    return wx ? wx->GetSourceSensor() : WxRoleNone;
}

bool StationLink::GetSensorInfo(uint32_t role, uint32_t item, char *buffer, int size)
{
    CWxInterface *wx = Interface();
    return wx && wx->GetSensorInfo(role, item, buffer, size);
}

void StationLink::QueryHeater(bool flag)
{
    if (CWxInterface *wx = Interface())
        wx->QueryHeater(flag);
}

void StationLink::QueryInfo()
{
    if (CWxInterface *wx = Interface())
        wx->QueryInfo();
}

int StationLink::CommPort()
{
    CWxInterface *wx = Interface();
    return wx ? wx->CommPort() : 0;
}

bool StationLink::IsPortInRegistry(int port)
{
    CWxInterface *wx = Interface();
    return wx && wx->IsPortInRegistry(port);
}

bool StationLink::DataStreamInitiated()
{
    CWxInterface *wx = Interface();
    return wx && wx->DataStreamInitiated();
}

long StationLink::CommDataTime()
{
    CWxInterface *wx = Interface();
    return wx ? wx->CommDataTime() : 0;
}
