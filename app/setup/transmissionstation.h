#pragma once

#include "station2000/n2krecords.h"
#include "stationif/wxifrecords.h"

#include <cstdint>
#include <memory>

class CWxData;
class CWxInterface;

// What the transmission and NMEA 2000 settings dialogs ask of the station interface. The
// program's dialogs reach CWxInterface through it; tests put a recording one in its place.
class CTransmissionStation
{
public:
    virtual ~CTransmissionStation() = default;

    virtual int CommBus() const = 0;
    virtual int GetSensorUsed(int role) const = 0;
    virtual bool GetPGNHelp(uint32_t pgn, uint8_t subId, PGN_HELP_T *help, bool fallback) = 0;
    virtual void GetSensor(int index, T_2000SENSOR_DEF *sensor) const = 0;
    // Whether the command went out to the sensor.
    virtual bool SetSensorConfigInfo(const char *text1, const char *text2) = 0;
    virtual void QueryConfigInfo() = 0;
    virtual bool SetSensorDeviceInstance(uint8_t instance) = 0;

    // The station interface object itself behind this interface.
    static std::unique_ptr<CTransmissionStation> ForInterface(CWxInterface *wx);
};

// A dialog's way to its station: the main window's interface (through CWxData, looked up anew
// at each use since the main window may replace it), or one a test put in its place.
class CTransmissionStationRef
{
public:
    void SetData(CWxData *data) { m_data = data; }
    CWxData *data() const { return m_data; }
    // Takes the place of the main window's interface; null gives it back.
    void SetStation(CTransmissionStation *station) { m_override = station; }
    CTransmissionStation *injected() const { return m_override; }
    // Null when there is no interface.
    CTransmissionStation *get();
    // True without CWxData, as the dialogs then must not send anything.
    bool IsSimulating() const;

private:
    CWxData *m_data = nullptr;
    CTransmissionStation *m_override = nullptr;
    CWxInterface *m_wrapped = nullptr;
    std::unique_ptr<CTransmissionStation> m_adapter;
};
