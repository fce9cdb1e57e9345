#pragma once

#include <type_traits>

// The log switch of a station library, as the station interface uses it. The interface calls
// it for the library of the selected bus; the NMEA 0183 and NMEA 2000 station objects are bound
// to it where the interface creates them.
class StationLogSwitch
{
public:
    virtual ~StationLogSwitch() = default;
    // kind 0 raw data, 1 decoded data; `path` is never null. False when a log that was asked for
    // cannot be written.
    virtual bool EnableLogging(int kind, bool on, const char *path) = 0;
};

// Binds any station object that has EnableLogging(int, bool, const char *).
template <class Station> class StationLogSwitchOf final : public StationLogSwitch
{
public:
    explicit StationLogSwitchOf(Station *station)
        : m_station(station)
    {
    }
    bool EnableLogging(int kind, bool on, const char *path) override
    {
        // A library that does not tell is taken at its word.
        if constexpr (std::is_void_v<decltype(m_station->EnableLogging(kind, on, path))>) {
            m_station->EnableLogging(kind, on, path);
            return true;
        } else {
            return m_station->EnableLogging(kind, on, path);
        }
    }

private:
    Station *m_station = nullptr;
};
