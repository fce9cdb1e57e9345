#include "stationif/briselcommands.h"

#include "station2000/n2kwxstationdata.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"

#include <algorithm>
#include <array>

namespace {

constexpr int IsoRequestPgn = 59904;
constexpr int GroupFunctionPgn = 126208;
constexpr int BootStatePgn = 65286;
constexpr uint32_t AddressClaimPgn = 60928;
constexpr uint32_t ProductInfoPgn = 126996;
constexpr uint32_t ConfigInfoPgn = 126998;
constexpr uint32_t PgnListPgn = 126464;
constexpr uint32_t Broadcast = 255;
// The maker's proprietary header: code 1211, reserved bits set, industry group 4.
constexpr uint16_t MakerHeader = 1211 | (3 << 11) | (4 << 13);

// Addresses above the last node address of a request go to everybody.
uint32_t requestDestination(uint32_t address)
{
    return address >= 253 ? Broadcast : address;
}

void putPgn(uint8_t *out, uint32_t pgn)
{
    out[0] = uint8_t(pgn);
    out[1] = uint8_t(pgn >> 8);
    out[2] = uint8_t(pgn >> 16);
}

} // namespace

BriselCommands::BriselCommands(Cn2kWxStationData *station)
    : m_station(station)
{
}

void BriselCommands::unavailable(const char *operation)
{
    platform::debugOutputF(
        "BriselCommands::%s: not offered by the NMEA 2000 station library\n", operation);
}

void BriselCommands::isoRequest(uint32_t address, uint32_t pgn)
{
    uint8_t frame[3];
    putPgn(frame, pgn);
    m_station->TransmitPgn(IsoRequestPgn, int(requestDestination(address)), 3, frame);
    m_station->ProcessEvents(false);
}

int BriselCommands::GetChannels()
{
    return m_station->GetChannels();
}
void BriselCommands::GetChannelProp(int channel, int property, void *out, int size)
{
    m_station->GetChannelProp(channel, property, out, size);
}
bool BriselCommands::Connect(int channel)
{
    return m_station->Connect(channel);
}
bool BriselCommands::Disconnect(int channel)
{
    return m_station->Disconnect(channel);
}
bool BriselCommands::GetCommStatus()
{
    return m_station->GetCommStatus();
}
int BriselCommands::GetMode()
{
    return m_station->GetMode();
}
bool BriselCommands::DefineMode(int mode)
{
    return m_station->DefineMode(mode);
}
void BriselCommands::ReinitializeDevice(int channel)
{
    m_station->ReinitializeDevice(channel);
}
void BriselCommands::FlushBuffers()
{
    m_station->FlushBuffers();
}

void BriselCommands::WaitTransmit(int milliseconds)
{
    const int64_t deadline = platform::monotonicMs() + std::max(milliseconds, 0);
    while (!m_station->IsTransmitDone() && platform::monotonicMs() < deadline)
        m_station->ProcessEvents(true);
}

void BriselCommands::SetSensor(const T_ADDRESSCLAIM_DATA *sensor, int role)
{
    m_station->SetSensor(sensor, role);
}
bool BriselCommands::GetNextSensorInfo(T_TOLPRODUCT_INFO *out)
{
    return m_station->GetNextSensorInfo(out);
}
void BriselCommands::FilterCommonPGNs(bool on)
{
    m_station->FilterCommonPGNs(on);
}
void BriselCommands::FilterSensorAdd(int channel, const T_ADDRESSCLAIM_DATA *sensor)
{
    m_station->FilterSensorAdd(channel, sensor);
}
void BriselCommands::FilterSensorClear()
{
    m_station->FilterSensorClear();
}
void BriselCommands::EnablePassthru(bool on)
{
    m_station->EnablePassthru(on);
}
void BriselCommands::EnablePgnNotification(bool on)
{
    m_station->EnablePgnNotification(on);
}
bool BriselCommands::GetPGNHelp(uint32_t, uint8_t, PGN_HELP_T *, bool)
{
    unavailable("GetPGNHelp");
    return false;
}
void BriselCommands::ClearOffsetInfo(int kind)
{
    m_station->ClearOffsetInfo(kind);
}
void BriselCommands::ClearOptions()
{
    m_station->ClearOptions();
}

void BriselCommands::QueryAddresses()
{
    isoRequest(Broadcast, AddressClaimPgn);
}

void BriselCommands::QueryBootStates()
{
    std::array<uint8_t, 8> frame;
    frame.fill(0xFF);
    frame[0] = uint8_t(MakerHeader);
    frame[1] = uint8_t(MakerHeader >> 8);
    m_station->TransmitPgn(BootStatePgn, int(Broadcast), int(frame.size()), frame.data());
    m_station->ProcessEvents(true);
}

void BriselCommands::QueryConfigInfo(uint32_t address)
{
    isoRequest(address, ConfigInfoPgn);
}

void BriselCommands::QueryProductInfo(uint32_t address)
{
    platform::debugOutputF("Cn2kWxStationData::QueryProductInfo: Address %d\n", int(address));
    isoRequest(address, ProductInfoPgn);
}

void BriselCommands::QueryPgn(uint32_t address, uint32_t pgn)
{
    isoRequest(address, pgn);
}

void BriselCommands::QueryPgns(uint32_t address, bool useGroupFunction)
{
    if (useGroupFunction) {
        unavailable("QueryPgns");
        return;
    }
    platform::debugOutput("Cn2kWxStationData::QueryPgns: Querying for PGNs using ISO\n");
    isoRequest(address, PgnListPgn);
}

void BriselCommands::RequestPgn(uint32_t address, uint32_t pgn, uint32_t interval, uint16_t offset)
{
    uint8_t frame[11] = {};
    frame[0] = 0; // request
    putPgn(frame + 1, pgn);
    for (int i = 0; i < 4; ++i)
        frame[4 + i] = uint8_t(interval >> (8 * i));
    frame[8] = uint8_t(offset);
    frame[9] = uint8_t(offset >> 8);
    frame[10] = 0;
    m_station->TransmitPgn(
        GroupFunctionPgn, int(requestDestination(address)), int(sizeof frame), frame);
    m_station->ProcessEvents(false);
}

void BriselCommands::QueryPOST(uint32_t, int)
{
    unavailable("QueryPOST");
}
void BriselCommands::QueryOffsetInfo(const T_ADDRESSCLAIM_DATA *, uint32_t, uint32_t)
{
    unavailable("QueryOffsetInfo");
}
void BriselCommands::QueryOption(uint32_t, int)
{
    unavailable("QueryOption");
}
void BriselCommands::QueryPgnSettings(uint32_t)
{
    unavailable("QueryPgnSettings");
}
void BriselCommands::QueryWaterSpeedCal(const T_ADDRESSCLAIM_DATA *)
{
    unavailable("QueryWaterSpeedCal");
}
void BriselCommands::QueryFixedAltitude(uint32_t)
{
    unavailable("QueryFixedAltitude");
}
void BriselCommands::RequestProprietaryPgn(
    uint32_t, uint32_t, int, int, uint8_t *, uint32_t, uint16_t)
{
    unavailable("RequestProprietaryPgn");
}
void BriselCommands::SetFixedAltitude(uint32_t, int, int, int)
{
    unavailable("SetFixedAltitude");
}
void BriselCommands::SetOffsetTemperature(const T_ADDRESSCLAIM_DATA *, int, int)
{
    unavailable("SetOffsetTemperature");
}
void BriselCommands::SetOffsetAttitude(const T_ADDRESSCLAIM_DATA *, int, int, int)
{
    unavailable("SetOffsetAttitude");
}
void BriselCommands::SetOffsetDepth(const T_ADDRESSCLAIM_DATA *, int)
{
    unavailable("SetOffsetDepth");
}
void BriselCommands::SetOption(uint32_t, int, int)
{
    unavailable("SetOption");
}
void BriselCommands::SetSensorConfigInfo(uint32_t, const char *, const char *)
{
    unavailable("SetSensorConfigInfo");
}
void BriselCommands::ResetEE(int, const T_ADDRESSCLAIM_DATA *, int)
{
    unavailable("ResetEE");
}
void BriselCommands::SetPaddleSpeed(int, int, uint32_t *, const T_ADDRESSCLAIM_DATA *, int)
{
    unavailable("SetPaddleSpeed");
}
void BriselCommands::SetPgnPriority(uint32_t, uint32_t, uint8_t, int)
{
    unavailable("SetPgnPriority");
}
void BriselCommands::SetPgnRate(uint32_t, uint32_t, uint32_t, int, uint16_t)
{
    unavailable("SetPgnRate");
}
bool BriselCommands::SetSensorDeviceInstance(uint32_t, uint8_t)
{
    unavailable("SetSensorDeviceInstance");
    return false;
}
bool BriselCommands::CompassCalCommand(const T_ADDRESSCLAIM_DATA *, int, int)
{
    unavailable("CompassCalCommand");
    return false;
}
bool BriselCommands::CompassCalDampPitchRoll(const T_ADDRESSCLAIM_DATA *, uint32_t, int)
{
    unavailable("CompassCalDampPitchRoll");
    return false;
}
bool BriselCommands::CompassCalDampRateGyro(const T_ADDRESSCLAIM_DATA *, int, int)
{
    unavailable("CompassCalDampRateGyro");
    return false;
}
bool BriselCommands::CompassCalSetAll(
    const T_ADDRESSCLAIM_DATA *, uint32_t, uint32_t, uint32_t, int, int, int, uint32_t, int)
{
    unavailable("CompassCalSetAll");
    return false;
}
bool BriselCommands::CompassCalSetAngular(const T_ADDRESSCLAIM_DATA *, uint32_t, int)
{
    unavailable("CompassCalSetAngular");
    return false;
}
bool BriselCommands::CompassCalSetGain(
    const T_ADDRESSCLAIM_DATA *, uint32_t, uint32_t, uint32_t, int)
{
    unavailable("CompassCalSetGain");
    return false;
}
bool BriselCommands::CompassCalSetLinear(const T_ADDRESSCLAIM_DATA *, int, int, int, int)
{
    unavailable("CompassCalSetLinear");
    return false;
}
void BriselCommands::BootLoaderProgram(const char *, const T_ADDRESSCLAIM_DATA *, int, bool)
{
    unavailable("BootLoaderProgram");
}
void BriselCommands::BootLoaderQueryVersion(int, const T_ADDRESSCLAIM_DATA *, int, bool)
{
    unavailable("BootLoaderQueryVersion");
}
void BriselCommands::BootLoaderVerify(const char *, const T_ADDRESSCLAIM_DATA *, int)
{
    unavailable("BootLoaderVerify");
}
void BriselCommands::BootLoaderStop()
{
    unavailable("BootLoaderStop");
}
