#pragma once

#include <cstdint>
#include <memory>

class CWxInterface;
class WxIFCallbacks;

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
};

// The program's link: owns the CWxInterface object from creation until the link is destroyed.
std::unique_ptr<StationLink> CreateWxInterfaceLink();
