/*
 * Forwards the calls of the StationCommands2000 interface to one Cn2kWxStationData object, so
 * callers can work through the interface without knowing the station class. Arguments and results
 * pass through unchanged, apart from a cast in CompassCalCommand and a copied node record in three
 * of the boot-loader calls. The only state here is the station pointer: whatever must last from
 * one call to the next, such as the mode or the filters, is the station's to keep. Pointers are
 * otherwise handed on without a check.
 */
#include "stationif/briselcommands.h"

#include "station2000/n2kwxstationdata.h"

#include "platform/debugoutput.h"

// Only stores the pointer. It must not be null, because the methods dereference it without a test,
// and the station must outlive this object.
BriselCommands::BriselCommands(Cn2kWxStationData *station)
    : m_station(station)
{
}

int BriselCommands::GetChannels()
{
    return m_station->GetChannels();
}
// The untyped buffer and its size belong together: size must describe the memory behind out, since
// nothing here compares the two.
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
bool BriselCommands::SetUpGivenUp()
{
    return m_station->SetUpGivenUp();
}
bool BriselCommands::TakeTrafficLogRefusal()
{
    return m_station->TakeTrafficLogRefusal();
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
    m_station->WaitTransmit(milliseconds);
}

void BriselCommands::SetSensor(const T_ADDRESSCLAIM_DATA *sensor, int role)
{
    m_station->SetSensor(sensor, role);
}
// No position is kept on this side, so whatever "next" means from one call to another is decided
// by the station alone.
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
bool BriselCommands::GetPGNHelp(uint32_t pgn, uint8_t subId, PGN_HELP_T *help, bool full)
{
    return m_station->GetPGNHelp(pgn, subId, help, full);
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
    m_station->QueryAddresses();
}
void BriselCommands::QueryBootStates()
{
    m_station->QueryBootStates();
}
void BriselCommands::QueryConfigInfo(uint32_t address)
{
    m_station->QueryConfigInfo(address);
}
void BriselCommands::QueryProductInfo(uint32_t address)
{
    m_station->QueryProductInfo(address);
}
void BriselCommands::QueryPgn(uint32_t address, uint32_t pgn)
{
    m_station->QueryPgn(address, pgn);
}
void BriselCommands::QueryPgns(uint32_t address, bool useGroupFunction)
{
    m_station->QueryPgns(address, useGroupFunction);
}
// The interval is 32 bits wide and the offset 16. Both are plain integers, so swapping them still
// compiles and would silently cut the interval to its low 16 bits.
void BriselCommands::RequestPgn(uint32_t address, uint32_t pgn, uint32_t interval, uint16_t offset)
{
    m_station->RequestPgn(address, pgn, interval, offset);
}
void BriselCommands::QueryPOST(uint32_t address, int kind)
{
    m_station->QueryPOST(address, kind);
}
void BriselCommands::QueryOffsetInfo(
    const T_ADDRESSCLAIM_DATA *sensor, uint32_t kind, uint32_t value)
{
    m_station->QueryOffsetInfo(sensor, kind, value);
}
void BriselCommands::QueryOption(uint32_t address, int option)
{
    m_station->QueryOption(address, option);
}
void BriselCommands::QueryPgnSettings(uint32_t address)
{
    m_station->QueryPgnSettings(address);
}
void BriselCommands::QueryWaterSpeedCal(const T_ADDRESSCLAIM_DATA *sensor)
{
    m_station->QueryWaterSpeedCal(sensor);
}
void BriselCommands::QueryFixedAltitude(uint32_t address)
{
    m_station->QueryFixedAltitude(address);
}
// params is passed as the caller's own memory, not as a copy, and is not const. nParams and length
// are both int and stand side by side, so the compiler can't catch them in the wrong order.
void BriselCommands::RequestProprietaryPgn(uint32_t address, uint32_t pgn, int nParams, int length,
    uint8_t *params, uint32_t interval, uint16_t offset)
{
    m_station->RequestProprietaryPgn(address, pgn, nParams, length, params, interval, offset);
}
void BriselCommands::SetFixedAltitude(uint32_t address, int altitude, int use2d, int pressure)
{
    m_station->SetFixedAltitude(address, altitude, use2d, pressure);
}
void BriselCommands::SetOffsetTemperature(
    const T_ADDRESSCLAIM_DATA *sensor, int instance, int offset)
{
    m_station->SetOffsetTemperature(sensor, instance, offset);
}
void BriselCommands::SetOffsetAttitude(
    const T_ADDRESSCLAIM_DATA *sensor, int azimuth, int pitch, int roll)
{
    m_station->SetOffsetAttitude(sensor, azimuth, pitch, roll);
}
void BriselCommands::SetOffsetDepth(const T_ADDRESSCLAIM_DATA *sensor, int millimetres)
{
    m_station->SetOffsetDepth(sensor, millimetres);
}
void BriselCommands::SetOption(uint32_t address, int option, int value)
{
    m_station->SetOption(address, option, value);
}
// Both texts go on as bare pointers with no copy made here, so they must stay valid at least until
// the call returns.
void BriselCommands::SetSensorConfigInfo(uint32_t address, const char *text1, const char *text2)
{
    m_station->SetSensorConfigInfo(address, text1, text2);
}
// Here kind comes before the sensor, unlike the offset and compass calls, which start with the
// sensor.
void BriselCommands::ResetEE(int kind, const T_ADDRESSCLAIM_DATA *sensor, int accessLevel)
{
    m_station->ResetEE(kind, sensor, accessLevel);
}
// The values array comes without a count and is not const, so the station works on the caller's
// array itself. The caller must supply as many elements as the station expects.
void BriselCommands::SetPaddleSpeed(
    int first, int second, uint32_t *values, const T_ADDRESSCLAIM_DATA *sensor, int accessLevel)
{
    m_station->SetPaddleSpeed(first, second, values, sensor, accessLevel);
}
void BriselCommands::SetPgnPriority(
    uint32_t address, uint32_t pgn, uint8_t priority, int windReference)
{
    m_station->SetPgnPriority(address, pgn, priority, windReference);
}
// windReference stands between the interval and the offset, while RequestPgn has those two next to
// each other. Keep this in mind when turning one call into the other, as the integers convert
// without an error.
void BriselCommands::SetPgnRate(
    uint32_t address, uint32_t pgn, uint32_t interval, int windReference, uint16_t offset)
{
    m_station->SetPgnRate(address, pgn, interval, windReference, offset);
}
bool BriselCommands::SetSensorDeviceInstance(uint32_t address, uint8_t instance)
{
    return m_station->SetSensorDeviceInstance(address, instance);
}
bool BriselCommands::CompassCalCommand(const T_ADDRESSCLAIM_DATA *sensor, int command, int level)
{
    // The interface carries the command as an int, and the station wants its enum. The cast
    // changes only the type and checks no range, so the caller must pass a value that the enum
    // has.
    return m_station->CompassCalCommand(sensor, T_ENUM_COMPASSCALCMDS(command), level);
}
bool BriselCommands::CompassCalDampPitchRoll(
    const T_ADDRESSCLAIM_DATA *sensor, uint32_t damping, int level)
{
    return m_station->CompassCalDampPitchRoll(sensor, damping, level);
}
bool BriselCommands::CompassCalDampRateGyro(
    const T_ADDRESSCLAIM_DATA *sensor, int damping, int level)
{
    return m_station->CompassCalDampRateGyro(sensor, damping, level);
}
// Takes in one call what CompassCalSetGain, CompassCalSetLinear and CompassCalSetAngular take
// separately. The gains and the angular value are unsigned and the linear values signed, but they
// convert into each other silently, so the order has to be kept by hand.
bool BriselCommands::CompassCalSetAll(const T_ADDRESSCLAIM_DATA *sensor, uint32_t gain1,
    uint32_t gain2, uint32_t gain3, int linear1, int linear2, int linear3, uint32_t angular,
    int level)
{
    return m_station->CompassCalSetAll(
        sensor, gain1, gain2, gain3, linear1, linear2, linear3, angular, level);
}
bool BriselCommands::CompassCalSetAngular(
    const T_ADDRESSCLAIM_DATA *sensor, uint32_t angular, int level)
{
    return m_station->CompassCalSetAngular(sensor, angular, level);
}
bool BriselCommands::CompassCalSetGain(
    const T_ADDRESSCLAIM_DATA *sensor, uint32_t gain1, uint32_t gain2, uint32_t gain3, int level)
{
    return m_station->CompassCalSetGain(sensor, gain1, gain2, gain3, level);
}
bool BriselCommands::CompassCalSetLinear(
    const T_ADDRESSCLAIM_DATA *sensor, int linear1, int linear2, int linear3, int level)
{
    return m_station->CompassCalSetLinear(sensor, linear1, linear2, linear3, level);
}
// The firmware jobs take the node record by pointer; they get a copy, so the caller's stays as
// it was.
void BriselCommands::BootLoaderProgram(
    const char *file, const T_ADDRESSCLAIM_DATA *sensor, int connection, bool allowLoader)
{
    // The record is dereferenced for the copy below, so a null sensor has to stop here. The caller
    // gets no result and learns of it only from the diagnostic output.
    if (!sensor)
        return platform::debugOutput("BriselCommands::BootLoaderProgram: no sensor\n");
    // The copy is a local variable: its address is good only until this method returns, so the
    // station must not hold on to it for work that goes on later.
    T_ADDRESSCLAIM_DATA node = *sensor;
    m_station->BootLoaderProgram(file, &node, connection, allowLoader);
}
void BriselCommands::BootLoaderQueryVersion(
    int regions, const T_ADDRESSCLAIM_DATA *sensor, int connection, bool allowLoader)
{
    // Same guard as in BootLoaderProgram: without a record there is nothing to copy, and the
    // station is not called at all.
    if (!sensor)
        return platform::debugOutput("BriselCommands::BootLoaderQueryVersion: no sensor\n");
    T_ADDRESSCLAIM_DATA node = *sensor;
    m_station->BootLoaderQueryVersion(regions, &node, connection, allowLoader);
}
void BriselCommands::BootLoaderVerify(
    const char *file, const T_ADDRESSCLAIM_DATA *sensor, int connection)
{
    if (!sensor)
        return platform::debugOutput("BriselCommands::BootLoaderVerify: no sensor\n");
    // A member-by-member copy: if the record holds pointers, what they point to is still shared
    // with the caller.
    T_ADDRESSCLAIM_DATA node = *sensor;
    m_station->BootLoaderVerify(file, &node, connection);
}
// Needs no sensor, so it has neither the null check nor the copy of the other boot-loader calls.
void BriselCommands::BootLoaderStop()
{
    m_station->BootLoaderStop();
}
