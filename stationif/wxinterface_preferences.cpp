/*
 * Loads and saves the connection, sensor and log settings through m_registry, passing n on to its
 * reads and writes. Loading the connection replaces unacceptable numbers with defaults, then fills
 * the gateway device and the role records and publishes the role addresses. Saving these goes
 * through UpdatePreference, which writes only what differs from the stored value. The log settings
 * have their own load and save. Switching a log stores the setting before handing it to the
 * logging of the bus in use, and a refused traffic log is remembered in a flag until it is
 * collected.
 */
#include "stationif/wxinterface.h"

#include "stationif/stationcommands2000.h"
#include "stationif/stationlogswitch.h"
#include "stationif/wxregistry.h"

#include "stationif/guarded_p.h"

#include <algorithm>
#include <cstring>

using stationif_detail::guarded;

namespace {

// Loading and saving share these names. After a change to one, values stored under the old name
// are no longer found and their settings load as missing.
constexpr std::string_view BusValue = "WxIFBus";
constexpr std::string_view Nmea0183Key = "NMEA 0183";
constexpr std::string_view PortValue = "WxPort";
constexpr std::string_view BaudValue = "WxBaud";
constexpr std::string_view DetectValue = "WxIFDetect";
constexpr std::string_view DeviceKey = "NMEA 2000\\Device";
constexpr std::string_view LocationValue = "Location";
constexpr std::string_view AddressValue = "BusAddress";
constexpr std::string_view NamePart1Value = "BusNamePart1";
constexpr std::string_view NamePart2Value = "BusNamePart2";
constexpr std::string_view ModelValue = "Model";
constexpr std::string_view PartValue = "Part";
constexpr std::string_view SerialValue = "SerialNum";
constexpr std::string_view LogRawFlagValue = "LogRawFlag";
constexpr std::string_view LogDataFlagValue = "LogDataFlag";
constexpr std::string_view LogRawPathValue = "Raw Data Log Path";
constexpr std::string_view LogDataPathValue = "Data Log Path";

// Indexed by role number, in step with m_sensorRoles. Reordering the entries would load stored
// sensors into other roles.
constexpr std::array<std::string_view, WxRoleCount> RoleKeys = {
    "NMEA 2000\\AttitudeSensor",
    "NMEA 2000\\CompassSensor",
    "NMEA 2000\\GPSSensor",
    "NMEA 2000\\WaterDepthSensor",
    "NMEA 2000\\WaterSpeedSensor",
    "NMEA 2000\\WaterTempSensor",
    "NMEA 2000\\WeatherSensor",
    "NMEA 2000\\WindSensor",
};

// Device and sensor texts: what the records hold.
constexpr size_t TextLength = 39;
// For texts that must not be cut at TextLength, such as the log paths.
constexpr size_t WholeText = std::string::npos;

// What a stored setting may be; anything else is replaced by the setting's default, so that a
// damaged or hand-edited value never reaches a port, a baud rate or a bus command.
constexpr int DefaultBus = WxBusNone;
constexpr int DefaultPort = 0;
constexpr int DefaultBaud = 0;
constexpr int DefaultDetect = 2;
constexpr uint8_t NoAddress = 254;

// COM1..COM256 (the port lists hold 256 ports); 0 none.
constexpr int MaxPort = 256;
// The rates the NMEA 0183 link supports; 0 none chosen.
constexpr std::array<int, 7> Bauds = { 0, 4800, 9600, 19200, 38400, 57600, 115200 };
// 0 off, 1 and 2 the detection modes.
constexpr int MaxDetect = 2;
// A claimed address is 0..251; 254 means no node.
constexpr int MaxClaimedAddress = 251;

// Accepts the whole range between the two constants, so it relies on the numeric order of the bus
// values.
bool validBus(int32_t v)
{
    return v >= WxBusNone && v <= WxBus2000;
}
bool validPort(int32_t v)
{
    return v >= 0 && v <= MaxPort;
}
bool validBaud(int32_t v)
{
    return std::find(Bauds.begin(), Bauds.end(), v) != Bauds.end();
}
bool validDetect(int32_t v)
{
    return v >= 0 && v <= MaxDetect;
}
// 251 and 254 pass; 252, 253 and 255 do not.
bool validAddress(int32_t v)
{
    return (v >= 0 && v <= MaxClaimedAddress) || v == NoAddress;
}

// Identity number in bits 0-20, manufacturer code in bits 21-31.
constexpr uint32_t UniqueNumberMask = 0x1FFFFF;
constexpr uint32_t ManufacturerMask = 0x7FF;
constexpr int ManufacturerShift = 21;

// Manufacturer 3 with unique number 5 gives 3 << 21 | 5 = 0x600005. The masks keep an oversized
// unique number from spilling into the manufacturer bits.
uint32_t packNamePart1(const T_ADDRESSCLAIM_DATA &c)
{
    return (uint32_t(c.manufacturerCode & ManufacturerMask) << ManufacturerShift)
        | (c.uniqueNumber & UniqueNumberMask);
}

// Instance, function and class in bytes 0-2, system instance in bits 24-27, industry group from
// bit 28 (read back as 3 bits).
uint32_t packNamePart2(const T_ADDRESSCLAIM_DATA &c)
{
    // Instance 1, function 130, class 85, system instance 0 and industry group 4 give 0x40558201.
    // The casts widen the fields before shifting, so that no bits are lost.
    return uint32_t(c.deviceInstance) | (uint32_t(c.deviceFunction) << 8)
        | (uint32_t(c.deviceClass) << 16) | (uint32_t(c.systemInstance & 0x0F) << 24)
        | (uint32_t(c.industryGroup) << 28);
}

// Reverses packNamePart1: 0x600005 gives unique number 5 and manufacturer 3. The other fields of
// the claim are left as they are.
void unpackNamePart1(uint32_t v, T_ADDRESSCLAIM_DATA &c)
{
    c.uniqueNumber = v & UniqueNumberMask;
    c.manufacturerCode = uint16_t((v >> ManufacturerShift) & ManufacturerMask);
}

void unpackNamePart2(uint32_t v, T_ADDRESSCLAIM_DATA &c)
{
    c.deviceInstance = uint8_t(v);
    c.deviceFunction = uint8_t(v >> 8);
    c.deviceClass = uint8_t(v >> 16);
    c.systemInstance = uint8_t((v >> 24) & 0x0F);
    // Bit 31 is dropped: a top digit of 0xC reads back as group 4.
    c.industryGroup = uint8_t((v >> 28) & 0x07);
}

// Cuts the text to length characters and always ends it with a zero, so out must hold length + 1
// bytes: 40 for a TextLength of 39.
void copyText(char *out, size_t length, std::string_view text)
{
    const size_t n = std::min(text.size(), length);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Folds only A to Z, independent of the locale. Texts of different lengths are unequal, because
// both ends are given to std::equal.
bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

// Without a registry the members keep their values. Otherwise each one is set, from the store or
// from its default, before the sensors are loaded.
void CWxInterface::LoadCommPreferences(int n)
{
    guarded("CWxInterface::LoadCommPreferences", [&] {
        if (!m_registry)
            return;
        // A missing number and an unacceptable one end alike in the fallback: a stored baud of
        // 14400 becomes 0, a detect mode of 5 becomes 2.
        const auto load = [&](std::string_view key, std::string_view name, int fallback,
                              bool (*valid)(int32_t)) {
            int32_t v = 0;
            return m_registry->ReadNumber(key, name, v, n) && valid(v) ? int(v) : fallback;
        };
        m_commBus = load({}, BusValue, DefaultBus, validBus);
        m_commPort = load(Nmea0183Key, PortValue, DefaultPort, validPort);
        m_commBaud = load(Nmea0183Key, BaudValue, DefaultBaud, validBaud);
        m_commDetect = load(Nmea0183Key, DetectValue, DefaultDetect, validDetect);
        LoadN2KPreferences(n);
    });
}

// Returns true only if each value of the device and of the roles could be read. A missing one does
// not stop the load; the rest is still filled in.
bool CWxInterface::LoadN2KPreferences(int n)
{
    return guarded("CWxInterface::LoadN2KPreferences", false, [&] {
        if (!m_registry)
            return false;
        std::string location;
        bool complete = m_registry->ReadString(DeviceKey, LocationValue, location, TextLength, n);
        copyText(m_commDevice.location, TextLength, complete ? location : std::string());
        // The &= evaluates its right side even when complete is already false, so an earlier gap
        // never skips a later load. An && here would.
        complete &= LoadN2KSensorPreference(DeviceKey, n, nullptr, m_commDevice.model, TextLength,
            m_commDevice.part, TextLength, m_commDevice.serial, TextLength);
        for (int role = 0; role < WxRoleCount; ++role) {
            T_IFN2KSENSOR &r = m_sensorRoles[size_t(role)];
            complete &= LoadN2KSensorPreference(RoleKeys[size_t(role)], n, &r.sensor, r.model,
                TextLength, r.part, TextLength, r.serial, TextLength);
        }
        // Comes after the loop so that the addresses published are those just loaded.
        publishRoleAddresses();
        return complete;
    });
}

// Fills one record from its key. The gateway device passes a null claim, as it has texts but no
// address or name parts. Each buffer must hold one byte more than the length given for it. The
// result tells whether the values were present, not whether the address was acceptable.
bool CWxInterface::LoadN2KSensorPreference(std::string_view key, int n, T_ADDRESSCLAIM_DATA *claim,
    char *model, size_t modelLength, char *part, size_t partLength, char *serial,
    size_t serialLength)
{
    return guarded("CWxInterface::LoadN2KSensorPreference", false, [&] {
        if (key.empty() || !m_registry || !model || !part || !serial)
            return false;
        // Emptied first, so a text that can't be read ends up empty instead of keeping its former
        // content.
        model[0] = part[0] = serial[0] = '\0';
        bool complete = true;
        if (claim) {
            int32_t address = 0;
            const bool present = m_registry->ReadNumber(key, AddressValue, address, n);
            // A missing or unacceptable address becomes 254, no node. Falling back to 0 would name
            // a claimable address.
            claim->sourceAddress = present && validAddress(address) ? uint8_t(address) : NoAddress;
            uint32_t part1 = 0;
            uint32_t part2 = 0;
            const bool present1 = m_registry->ReadNumber(key, NamePart1Value, part1, n);
            const bool present2 = m_registry->ReadNumber(key, NamePart2Value, part2, n);
            // A missing part clears its fields, so no identity of a previous load is left in the
            // claim.
            unpackNamePart1(present1 ? part1 : 0, *claim);
            unpackNamePart2(present2 ? part2 : 0, *claim);
            complete = present && present1 && present2;
        }
        std::string text;
        if (m_registry->ReadString(key, ModelValue, text, modelLength, n))
            copyText(model, modelLength, text);
        else
            complete = false;
        if (m_registry->ReadString(key, PartValue, text, partLength, n))
            copyText(part, partLength, text);
        else
            complete = false;
        if (m_registry->ReadString(key, SerialValue, text, serialLength, n))
            copyText(serial, serialLength, text);
        else
            complete = false;
        return complete;
    });
}

// A negative role saves all the roles, a valid one only that role, and one past the last saves
// none. The connection settings and the gateway device are saved in each case.
void CWxInterface::SaveCommPreferences(int n, int role)
{
    guarded("CWxInterface::SaveCommPreferences", [&] {
        UpdatePreference({}, BusValue, m_commBus, n);
        UpdatePreference(Nmea0183Key, PortValue, m_commPort, n);
        UpdatePreference(Nmea0183Key, BaudValue, m_commBaud, n);
        UpdatePreference(Nmea0183Key, DetectValue, m_commDetect, n);
        UpdatePreference(DeviceKey, LocationValue, std::string_view(m_commDevice.location), n);
        SaveN2KSensorPreference(
            DeviceKey, n, nullptr, m_commDevice.model, m_commDevice.part, m_commDevice.serial);
        for (int r = 0; r < WxRoleCount; ++r) {
            if (role >= 0 && role != r)
                continue;
            const T_IFN2KSENSOR &s = m_sensorRoles[size_t(r)];
            SaveN2KSensorPreference(RoleKeys[size_t(r)], n, &s.sensor, s.model, s.part, s.serial);
        }
    });
}

// A null claim or text leaves what is stored under those names untouched, while an empty text is
// compared and saved like any other.
void CWxInterface::SaveN2KSensorPreference(std::string_view key, int n,
    const T_ADDRESSCLAIM_DATA *claim, const char *model, const char *part, const char *serial)
{
    guarded("CWxInterface::SaveN2KSensorPreference", [&] {
        if (key.empty())
            return;
        if (claim) {
            UpdatePreference(key, AddressValue, int32_t(claim->sourceAddress), n);
            // A manufacturer code of 1024 or more sets bit 31, so the number passed on is
            // negative. The bits are unchanged, and loading reads them into a uint32_t.
            UpdatePreference(key, NamePart1Value, int32_t(packNamePart1(*claim)), n);
            UpdatePreference(key, NamePart2Value, int32_t(packNamePart2(*claim)), n);
        }
        if (model)
            UpdatePreference(key, ModelValue, std::string_view(model), n);
        if (part)
            UpdatePreference(key, PartValue, std::string_view(part), n);
        if (serial)
            UpdatePreference(key, SerialValue, std::string_view(serial), n);
    });
}

// Writes only if the value is missing or different, so saving unchanged settings costs reads but
// no writes.
void CWxInterface::UpdatePreference(
    std::string_view subKey, std::string_view name, int32_t number, int n)
{
    guarded("CWxInterface::UpdatePreference", [&] {
        if (name.empty() || !m_registry)
            return;
        // Chosen before the read, so that the comparison and the write both work under the user
        // key type.
        m_registry->SetMasterKeyType(CRegistry::KeyTypeUser);
        int32_t stored = 0;
        if (!m_registry->ReadNumber(subKey, name, stored, n) || stored != number)
            m_registry->WriteNumber(subKey, name, number, n);
    });
}

// The text counterpart of the number version. Case is ignored in the comparison, so a change of
// letter case alone is not written.
void CWxInterface::UpdatePreference(
    std::string_view subKey, std::string_view name, std::string_view text, int n)
{
    guarded("CWxInterface::UpdatePreference", [&] {
        if (name.empty() || !m_registry)
            return;
        m_registry->SetMasterKeyType(CRegistry::KeyTypeUser);
        std::string stored;
        // Read in full: cut to 39 characters, a longer stored text could pass for equal to the
        // shorter new one and stay in place.
        if (!m_registry->ReadString(subKey, name, stored, WholeText, n)
            || !equalIgnoringCase(stored, text))
            m_registry->WriteString(subKey, name, text, n);
    });
}

void CWxInterface::LoadLogPreferences(int n)
{
    guarded("CWxInterface::LoadLogPreferences", [&] {
        if (!m_registry)
            return;
        // A flag that is missing counts as off; any number but 0 counts as on.
        const auto flag = [&](std::string_view name) {
            int32_t v = 0;
            return m_registry->ReadNumber({}, name, v, n) && v != 0;
        };
        const auto path = [&](std::string_view name, std::string &out) {
            // Cleared before reading, so a missing path gives an empty one and not the path held
            // before.
            out.clear();
            std::string stored;
            if (m_registry->ReadString({}, name, stored, WholeText, n))
                out = std::move(stored);
        };
        m_logRawFlag = flag(LogRawFlagValue);
        m_logDataFlag = flag(LogDataFlagValue);
        path(LogRawPathValue, m_logRawPath);
        path(LogDataPathValue, m_logDataPath);
    });
}

// Writes the four values each time without comparing them first, unlike UpdatePreference.
void CWxInterface::SaveLogPreferences(int n)
{
    guarded("CWxInterface::SaveLogPreferences", [&] {
        if (!m_registry)
            return;
        m_registry->WriteNumber({}, LogRawFlagValue, int32_t(m_logRawFlag ? 1 : 0), n);
        m_registry->WriteNumber({}, LogDataFlagValue, int32_t(m_logDataFlag ? 1 : 0), n);
        m_registry->WriteString({}, LogRawPathValue, m_logRawPath, n);
        m_registry->WriteString({}, LogDataPathValue, m_logDataPath, n);
    });
}

// Changes only the members; nothing is written to the registry or passed to a running log. Kinds
// other than the two logs are ignored.
void CWxInterface::storeLogSetting(int kind, bool on, const char *path)
{
    if (kind != WxLogRaw && kind != WxLogData)
        return;
    (kind == WxLogRaw ? m_logRawFlag : m_logDataFlag) = on;
    // Null keeps the path held so far, whereas an empty text replaces it.
    if (path)
        (kind == WxLogRaw ? m_logRawPath : m_logDataPath) = path;
}

bool CWxInterface::EnableLogging(int kind, bool on, const char *path)
{
    return guarded("CWxInterface::EnableLogging", false, [&] {
        // Null becomes an empty text here, so switching a log without a path also clears the
        // stored path. SetLogSettings passes null through and keeps it.
        const char *given = path ? path : "";
        // Whoever switches the log is told by the answer: a refusal found before is told with it.
        if (kind == WxLogRaw)
            m_trafficLogRefusalUntold = false;
        storeLogSetting(kind, on, given);
        return passLogging(kind, on, given);
    });
}

// Hands the switch to the logging of the bus in use and returns its answer. With no bus chosen, or
// no logging object for it, the result is true and the setting is merely stored.
bool CWxInterface::passLogging(int kind, bool on, const char *path)
{
    if (m_commBus == WxBus0183 && m_nmea0183Logging)
        return m_nmea0183Logging->EnableLogging(kind, on, path);
    if (m_commBus == WxBus2000 && m_nmea2000Logging)
        return m_nmea2000Logging->EnableLogging(kind, on, path);
    return true;
}

std::vector<WxLogNotWritten> CWxInterface::TakeLogsNotWritten()
{
    std::vector<WxLogNotWritten> notWritten;
    guarded("CWxInterface::TakeLogsNotWritten", [&] {
        // The exchange comes first, so the flag is used up even if the bus or the raw log setting
        // then rules out a report. Each refusal is thus told at most once.
        if (m_trafficLogRefusalUntold.exchange(false) && m_commBus == WxBus2000 && m_logRawFlag)
            notWritten.push_back({ WxLogRaw, m_logRawPath });
    });
    return notWritten;
}

// Takes a refusal from the station and turns it into an event. Without a station or a refusal
// nothing changes.
void CWxInterface::handOnLogRefusal()
{
    if (!m_station2000 || !m_station2000->TakeTrafficLogRefusal())
        return;
    // Set before the signal, so that a receiver that calls TakeLogsNotWritten at once finds the
    // refusal.
    m_trafficLogRefusalUntold = true;
    signal(EvLogNotWritten, "CWxInterface::handOnLogRefusal");
}

// Stores the setting without switching a log; EnableLogging does both.
void CWxInterface::SetLogSettings(int kind, bool on, const char *path)
{
    guarded("CWxInterface::SetLogSettings", [&] { storeLogSetting(kind, on, path); });
}

// An unknown kind gives no value, which a caller can tell from a log that is switched off.
std::optional<WxLogSettings> CWxInterface::GetLogSettings(int kind) const
{
    return guarded("CWxInterface::GetLogSettings", std::optional<WxLogSettings>(),
        [&]() -> std::optional<WxLogSettings> {
            if (kind == WxLogRaw)
                return WxLogSettings { m_logRawFlag, m_logRawPath };
            if (kind == WxLogData)
                return WxLogSettings { m_logDataFlag, m_logDataPath };
            return std::nullopt;
        });
}
