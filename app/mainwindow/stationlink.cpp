/*
 * Passes the main window's calls on to the station interface and stands in for it with fixed
 * answers when there is none. Each method asks Interface() anew and keeps no pointer, so a link
 * may gain or lose its interface between two calls. When Interface() gives null, commands are
 * dropped and queries return a neutral value such as 0, false, -1, -99 or an empty string or list,
 * so callers need no null check of their own. The methods add no state, conversion or locking:
 * arguments and results pass through as they are.
 */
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
    // The && stops at a null interface, so the buffer is then left unwritten; look at the result
    // before reading it.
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
    // The 0 is not the time of any data, so an age worked out from it means nothing;
    // DataStreamInitiated() is false in the same case.
    return wx ? wx->CommDataTime() : 0;
}

void StationLink::WaitForDataStream(int seconds)
{
    // Without an interface this returns at once instead of using up the seconds, so its return
    // alone does not tell that a stream runs.
    if (CWxInterface *wx = Interface())
        wx->WaitForDataStream(seconds);
}

bool StationLink::DefineMode(int mode)
{
    CWxInterface *wx = Interface();
    return wx && wx->DefineMode(mode);
}

bool StationLink::GatewaySetUpGivenUp()
{
    CWxInterface *wx = Interface();
    return wx && wx->GatewaySetUpGivenUp();
}

void StationLink::LoadCommPreferences(int connection)
{
    if (auto *w = Interface())
        w->LoadCommPreferences(connection);
}

void StationLink::LoadLogPreferences(int connection)
{
    if (auto *w = Interface())
        w->LoadLogPreferences(connection);
}

int StationLink::GetPorts(int *ports)
{
    auto *w = Interface();
    // No capacity is passed, unlike in GetBauds(), so the caller must provide an array large
    // enough for whatever the interface writes. Without an interface the array stays untouched and
    // the count is 0.
    return w ? w->GetPorts(ports) : 0;
}

int StationLink::GetBauds(int *bauds, int capacity)
{
    // GetBauds is a static member of CWxInterface, so the object is only tested, not used: the
    // test makes a link without an interface offer no rates.
    return Interface() ? CWxInterface::GetBauds(bauds, capacity) : 0;
}

std::vector<WxLogNotWritten> StationLink::SetCommBus(int bus)
{
    auto *w = Interface();
    return w ? w->SetCommBus(bus) : std::vector<WxLogNotWritten>();
}

std::vector<WxLogNotWritten> StationLink::TakeLogsNotWritten()
{
    auto *w = Interface();
    return w ? w->TakeLogsNotWritten() : std::vector<WxLogNotWritten>();
}

void StationLink::InitWxStation()
{
    if (auto *w = Interface())
        w->InitWxStation();
}

void StationLink::SetSourceSensor(uint32_t role)
{
    if (auto *w = Interface())
        w->SetSourceSensor(role);
}

// The const queries go through a link that is not const only to reach its interface.
#define LINK_QUERY(expression, fallback)                                                           \
    auto *w = const_cast<StationLink *>(this)->Interface();                                        \
    return w ? w->expression : fallback

int StationLink::CommBaud() const
{
    // The macro expands to a declaration of w and a return, so it has to stand alone in a function
    // body and cannot follow an if without braces.
    LINK_QUERY(CommBaud(), 0);
}

int StationLink::CommDetect() const
{
    LINK_QUERY(CommDetect(), 0);
}

void StationLink::SetCommPort(int port)
{
    if (auto *w = Interface())
        w->SetCommPort(port);
}

void StationLink::SetCommBaud(int baud)
{
    if (auto *w = Interface())
        w->SetCommBaud(baud);
}

int StationLink::RestartWxDataStream(int attempts)
{
    auto *w = Interface();
    // StartWxDataStream() answers the same -99 without an interface, so a caller can handle both
    // results alike.
    return w ? w->RestartWxDataStream(attempts) : -99;
}

int StationLink::StartWxDataStream(int port, int baud, bool requestData, int attempts)
{
    auto *w = Interface();
    return w ? w->StartWxDataStream(port, baud, requestData, attempts) : -99;
}

std::string StationLink::CommDevLocation() const
{
    LINK_QUERY(CommDevLocation(), std::string());
}

std::string StationLink::CommDevModelId() const
{
    LINK_QUERY(CommDevModelId(), std::string());
}

std::string StationLink::CommDevPartNum() const
{
    LINK_QUERY(CommDevPartNum(), std::string());
}

std::string StationLink::CommDevSerialNum() const
{
    LINK_QUERY(CommDevSerialNum(), std::string());
}

int StationLink::FindCommDevice(
    const char *location, const char *model, const char *part, const char *serial)
{
    auto *w = Interface();
    return w ? w->FindCommDevice(location, model, part, serial) : -1;
}

bool StationLink::Connect(int channel)
{
    auto *w = Interface();
    return w && w->Connect(channel);
}

bool StationLink::IsConnected(int channel) const
{
    LINK_QUERY(IsConnected(channel), false);
}

int StationLink::RepeatSensor(int role) const
{
    LINK_QUERY(RepeatSensor(role), -1);
}

bool StationLink::WxSensorId(uint32_t role, T_ADDRESSCLAIM_DATA &claim) const
{
    // With no interface claim keeps what the caller had in it, so it may be used only after a true
    // result.
    LINK_QUERY(WxSensorId(role, claim), false);
}

std::string StationLink::WxModelId(uint32_t role) const
{
    LINK_QUERY(WxModelId(role), std::string());
}

std::string StationLink::WxPartNum(uint32_t role) const
{
    LINK_QUERY(WxPartNum(role), std::string());
}

std::string StationLink::WxSerialNum(uint32_t role) const
{
    LINK_QUERY(WxSerialNum(role), std::string());
}

int StationLink::WxSensorNum(uint32_t role) const
{
    LINK_QUERY(WxSensorNum(role), -1);
}

void StationLink::SetSensor(uint32_t role, const T_IFN2KSENSOR &sensor)
{
    if (auto *w = Interface())
        w->SetSensor(role, sensor);
}

int StationLink::FindSensorAddress(int channel, const T_ADDRESSCLAIM_DATA &claim, const char *model,
    const char *part, const char *serial)
{
    auto *w = Interface();
    // The cast makes both arms of the conditional an int. Not found differs between the two
    // searches: NO_ADDRESS here, -1 in FindSensorNum().
    return w ? w->FindSensorAddress(channel, claim, model, part, serial) : int(NO_ADDRESS);
}

int StationLink::FindSensorNum(int channel, const T_ADDRESSCLAIM_DATA &claim, const char *model,
    const char *part, const char *serial)
{
    auto *w = Interface();
    return w ? w->FindSensorNum(channel, claim, model, part, serial) : -1;
}

void StationLink::SetWxDataStoreIdType(int kind, const char *name)
{
    if (auto *w = Interface())
        w->SetWxDataStoreIdType(kind, name);
}

void StationLink::EnableTransmission(bool on)
{
    // As in the other void methods, a request made without an interface is dropped and the caller
    // gets no sign of it.
    if (auto *w = Interface())
        w->EnableTransmission(on);
}

void StationLink::DisableAllWxData()
{
    if (auto *w = Interface())
        w->DisableAllWxData();
}

void StationLink::EnableSentence(const EN_SENTENCE_T *sentence)
{
    if (auto *w = Interface())
        w->EnableSentence(sentence);
}

#undef LINK_QUERY
