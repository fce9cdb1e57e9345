#pragma once

#include "stationif/wxifrecords.h"

#include <memory>
#include <string>

class CWxInterface;

// What the communications dialogs ask of the station interface, on the window thread. The
// program's link forwards every call to its CWxInterface; tests put a recording one in its place,
// so the order of the calls and the answers of a bus can be checked without hardware.
class CommsLink
{
public:
    virtual ~CommsLink() = default;

    // The applied settings.
    virtual int CommBus() = 0;
    virtual int CommPort() = 0;
    virtual int CommBaud() = 0;
    virtual int CommDetect() = 0;
    virtual std::string CommDevLocation() = 0;
    virtual std::string CommDevModelId() = 0;
    virtual std::string CommDevPartNum() = 0;
    virtual std::string CommDevSerialNum() = 0;
    virtual std::string WxModelId(int role) = 0;
    virtual std::string WxPartNum(int role) = 0;
    virtual std::string WxSerialNum(int role) = 0;
    virtual bool WxSensorId(int role, T_ADDRESSCLAIM_DATA &claim) = 0;
    virtual void SetCommBus(int bus) = 0;
    virtual void SetCommBaud(int baud) = 0;
    virtual void SetCommPort(int port) = 0;
    virtual void SetCommDetect(int mode) = 0;
    virtual void SetCommDevice(const T_IFN2KDEVICE &device) = 0;
    virtual void SetSensor(int role, const T_IFN2KSENSOR &sensor) = 0;
    virtual void SetSourceSensor(int role) = 0;
    virtual void InitWxStation() = 0;
    virtual void SaveCommPreferences(int connection, int role) = 0;

    // Gateway devices and sensors.
    virtual bool Connect(int channel) = 0;
    virtual bool Disconnect(int channel) = 0;
    virtual bool IsConnected(int channel) = 0;
    virtual int FindCommDevice(
        const char *location, const char *model, const char *part, const char *serial)
        = 0;
    virtual int GetDevices(T_IFN2KDEVICE *devices, int max) = 0;
    virtual int GetSensors(int channel, T_IFN2KSENSOR *sensors, int max) = 0;
    virtual int FindSensors(int channel) = 0;
    virtual void GetSensorFunctions(int channel) = 0;
    virtual bool IsSensorFunction(uint8_t address, int role) = 0;
    virtual bool IsTolvekSensor(uint8_t address) = 0;
    virtual int GetNumSensors() = 0;
    virtual void GetSensor(int index, T_2000SENSOR_DEF *record) = 0;
    virtual void GetPgnData(uint8_t address, uint32_t pgn, T_PGN *record) = 0;
    virtual std::string GetManufacturerName(uint16_t code) = 0;
    virtual std::string GetFunctionName(uint8_t deviceClass, uint8_t function) = 0;
    virtual bool DefineMode(int mode) = 0;
    virtual void EnablePassthru(bool on) = 0;

    // NMEA 0183 ports and the data stream.
    virtual int GetPorts(int *ports) = 0; // room for 256
    virtual int GetBauds(int *bauds, int max) = 0;
    virtual int PortsInRegistry() = 0;
    virtual bool IsPortInRegistry(int port) = 0;
    virtual bool IsPortOpen(int port) = 0;
    virtual bool IsPortStarted(int port) = 0;
    virtual int StartWxDataStream(int port, int baud, bool requestData, int attempts) = 0;
    virtual void StopWxDataStream() = 0;
    virtual void LoadEnables(int set) = 0;
    virtual void WaitTransmit(int ms) = 0;
    virtual void EnableTransmission(bool on) = 0;

    // Data logging.
    // False when the log asked for cannot be written.
    virtual bool EnableLogging(int kind, bool on, const char *path) = 0;
    virtual void GetLogSettings(int kind, bool &on, std::string &path) = 0;
    virtual void SaveLogPreferences(int connection) = 0;
};

// The program's link over a station interface that the caller keeps alive.
std::unique_ptr<CommsLink> CreateCommsLink(CWxInterface *wxInterface);
