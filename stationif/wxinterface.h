#pragma once

#include "stationif/addressclaim.h"
#include "stationif/wxifrecords.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CWxRegistry;
class StationLogSwitch;

// Buses.
inline constexpr int WxBusNone = 0;
inline constexpr int WxBus0183 = 1;
inline constexpr int WxBus2000 = 2;
// Kinds of data log.
inline constexpr int WxLogRaw = 0;
inline constexpr int WxLogData = 1;
// Sensor roles 0..7: attitude, compass, GPS, water depth, water speed, water temperature,
// weather, wind.
inline constexpr int WxRoleCount = 8;

// One data-log setting as the interface keeps it.
struct WxLogSettings
{
    bool on = false;
    std::string path;
    bool operator==(const WxLogSettings &) const = default;
};

// The station interface: the program's one object between it and the two station libraries.
// Used from the program's window thread.
class CWxInterface
{
public:
    CWxInterface();
    ~CWxInterface();
    CWxInterface(const CWxInterface &) = delete;
    CWxInterface &operator=(const CWxInterface &) = delete;

    // Bus selection.
    int CommBus() const { return m_commBus; }

    // NMEA 0183 port settings.
    int CommPort() const { return m_commPort; }
    void SetCommPort(int port) { m_commPort = port; }
    int CommBaud() const { return m_commBaud; }
    void SetCommBaud(int baud) { m_commBaud = baud; }
    int CommDetect() const { return m_commDetect; }
    // Keeps 1 and 2; anything else becomes 0.
    void SetCommDetect(int mode);

    // The selected gateway device.
    std::string CommDevLocation() const { return m_commDevice.location; }
    std::string CommDevModelId() const { return m_commDevice.model; }
    std::string CommDevPartNum() const { return m_commDevice.part; }
    std::string CommDevSerialNum() const { return m_commDevice.serial; }

    // The node of each sensor role 0..7. WxSensorId copies the role's claim and tells whether it
    // holds a NAME; false for a role of 8 or more. The texts are empty for such a role.
    bool WxSensorId(uint32_t role, T_ADDRESSCLAIM_DATA &claim) const;
    std::string WxModelId(uint32_t role) const;
    std::string WxPartNum(uint32_t role) const;
    std::string WxSerialNum(uint32_t role) const;

    // Preferences, under the key of connection n (1 or more), or under the program key (-1).
    // Loading checks every value: one out of range gives the value's default.
    void LoadCommPreferences(int n);
    // Writes only what changed, always into the user's settings; role 0..7 saves that role's
    // sensor, a negative role all eight, any other none.
    void SaveCommPreferences(int n, int role);
    void LoadLogPreferences(int n);
    void SaveLogPreferences(int n);

    // Stores the setting of kind WxLogRaw or WxLogData and passes all three arguments to the
    // station library of the selected bus (a null path as an empty one).
    void EnableLogging(int kind, bool on, const char *path);
    // Stores as EnableLogging does (a null path leaves the stored path) and passes nothing on.
    void SetLogSettings(int kind, bool on, const char *path);
    // Nothing for a kind other than WxLogRaw and WxLogData.
    std::optional<WxLogSettings> GetLogSettings(int kind) const;

protected:
    // The registry part of initialisation: creates the registry object when there is none and
    // gives it the product key name when that is not empty.
    bool InitRegistry(std::string_view productKeyName);
    // The station libraries' log switches, bound where the station objects are created; null
    // while a library object does not exist.
    void BindStationLogging(StationLogSwitch *nmea0183, StationLogSwitch *nmea2000);

private:
    bool LoadN2KPreferences(int n);
    bool LoadN2KSensorPreference(std::string_view key, int n, T_ADDRESSCLAIM_DATA *claim,
        char *model, size_t modelLength, char *part, size_t partLength, char *serial,
        size_t serialLength);
    void SaveN2KSensorPreference(std::string_view key, int n, const T_ADDRESSCLAIM_DATA *claim,
        const char *model, const char *part, const char *serial);
    void UpdatePreference(std::string_view subKey, std::string_view name, int32_t number, int n);
    void UpdatePreference(
        std::string_view subKey, std::string_view name, std::string_view text, int n);
    void storeLogSetting(int kind, bool on, const char *path);

    // Selected bus and the NMEA 0183 and NMEA 2000 settings.
    int m_commBus = WxBusNone;
    int m_commPort = 0;
    int m_commBaud = 0;
    int m_commDetect = 0;
    T_IFN2KDEVICE m_commDevice;

    std::array<T_IFN2KSENSOR, WxRoleCount> m_sensorRoles {};

    std::unique_ptr<CWxRegistry> m_registry;

    // Logging.
    bool m_logRawFlag = false;
    bool m_logDataFlag = false;
    std::string m_logRawPath;
    std::string m_logDataPath;
    StationLogSwitch *m_nmea0183Logging = nullptr;
    StationLogSwitch *m_nmea2000Logging = nullptr;
};
