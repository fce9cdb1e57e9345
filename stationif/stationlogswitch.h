#pragma once

// The log switch of a station library, as the station interface uses it. The interface calls
// it for the library of the selected bus; the NMEA 0183 and NMEA 2000 station objects are bound
// to it where the interface creates them.
class StationLogSwitch
{
public:
    virtual ~StationLogSwitch() = default;
    // kind 0 raw data, 1 decoded data; `path` is never null.
    virtual void EnableLogging(int kind, bool on, const char *path) = 0;
};

// Binds any station object that has EnableLogging(int, bool, const char *).
template <class Station> class StationLogSwitchOf final : public StationLogSwitch
{
public:
    explicit StationLogSwitchOf(Station *station)
        : m_station(station)
    {
    }
    void EnableLogging(int kind, bool on, const char *path) override
    {
        m_station->EnableLogging(kind, on, path);
    }

private:
    Station *m_station = nullptr;
};
