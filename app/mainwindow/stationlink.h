#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CWxInterface;
class WxIFCallbacks;
struct EN_SENTENCE_T;
struct T_ADDRESSCLAIM_DATA;
struct T_IFN2KSENSOR;
struct WxLogNotWritten;

// What the main window does with the station interface during its start-up and clean-up. The
// program's link drives CWxInterface; tests put a recording one in its place where the real
// interface would need a gateway or an instrument.
class StationLink
{
public:
    virtual ~StationLink() = default;

    virtual bool Init(void *window, const char *startDirectory, WxIFCallbacks *callbacks,
        int connection, bool simulating, bool dataStore, const char *productName)
        = 0;
    virtual void InitApplicationInfo(const char *version, const char *serialCode,
        const char *config1, const char *config2, const char *config3)
        = 0;
    virtual void InitAddressInfo(int preferredAddress, int uniqueNumber, int manufacturerCode,
        int deviceInstance, int deviceFunction, int deviceClass, int systemInstance,
        int industryGroup)
        = 0;
    virtual void LoadEnables(int which) = 0;
    virtual void WaitTransmit(int ms) = 0;
    virtual void SaveCommPreferences(int connection, int role) = 0;
    virtual void Clean() = 0;
    // Safe from any thread.
    virtual int CommBus() const = 0;
    // The interface object itself; null for a link without one.
    virtual CWxInterface *Interface() = 0;

    // Interface start-up, data-store naming and sentence enabling. Each goes to Interface(); a
    // link without one does nothing and answers as an interface without ports, devices, stored
    // sensors or a library would.
    virtual void LoadCommPreferences(int connection);
    virtual void LoadLogPreferences(int connection);
    virtual int GetPorts(int *ports);
    virtual int GetBauds(int *bauds, int capacity);
    virtual std::vector<WxLogNotWritten> SetCommBus(int bus);
    virtual std::vector<WxLogNotWritten> TakeLogsNotWritten();
    virtual void InitWxStation();
    virtual void SetSourceSensor(uint32_t role);
    virtual int CommBaud() const;
    virtual int CommDetect() const;
    virtual void SetCommPort(int port);
    virtual void SetCommBaud(int baud);
    virtual int RestartWxDataStream(int attempts);
    virtual int StartWxDataStream(int port, int baud, bool requestData, int attempts);
    virtual std::string CommDevLocation() const;
    virtual std::string CommDevModelId() const;
    virtual std::string CommDevPartNum() const;
    virtual std::string CommDevSerialNum() const;
    virtual int FindCommDevice(
        const char *location, const char *model, const char *part, const char *serial);
    virtual bool Connect(int channel);
    virtual bool IsConnected(int channel) const;
    virtual int RepeatSensor(int role) const;
    virtual bool WxSensorId(uint32_t role, T_ADDRESSCLAIM_DATA &claim) const;
    virtual std::string WxModelId(uint32_t role) const;
    virtual std::string WxPartNum(uint32_t role) const;
    virtual std::string WxSerialNum(uint32_t role) const;
    virtual int WxSensorNum(uint32_t role) const;
    virtual void SetSensor(uint32_t role, const T_IFN2KSENSOR &sensor);
    virtual int FindSensorAddress(int channel, const T_ADDRESSCLAIM_DATA &claim, const char *model,
        const char *part, const char *serial);
    virtual int FindSensorNum(int channel, const T_ADDRESSCLAIM_DATA &claim, const char *model,
        const char *part, const char *serial);
    virtual void SetWxDataStoreIdType(int kind, const char *name);
    virtual void EnableTransmission(bool on);
    virtual void DisableAllWxData();
    virtual void EnableSentence(const EN_SENTENCE_T *sentence);

    // Sensor identity, the heater query and the NMEA 0183 silence watchdog. The interface object
    // answers by default; a link without one has no sensor, no port and no stream.
    virtual uint32_t GetSourceSensor();
    virtual bool GetSensorInfo(uint32_t role, uint32_t item, char *buffer, int size);
    virtual void QueryHeater(bool flag);
    virtual void QueryInfo();
    virtual int CommPort();
    virtual bool IsPortInRegistry(int port);
    virtual bool DataStreamInitiated();
    virtual long CommDataTime();
    // Waits, handling messages, until the NMEA 0183 stream runs or the seconds have passed.
    virtual void WaitForDataStream(int seconds);
    // The NMEA 2000 filter mode of the gateway; false when it was not set.
    virtual bool DefineMode(int mode);
    // The gateway's set-up was given up; the next mode change in a scope the person may give up
    // does it again.
    virtual bool GatewaySetUpGivenUp();
};

// The program's link: owns the CWxInterface object from creation until the link is destroyed.
std::unique_ptr<StationLink> CreateWxInterfaceLink();
