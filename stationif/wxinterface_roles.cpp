// The sensors assigned to the roles, the source role and the selected gateway device.
#include "stationif/wxinterface.h"

#include "stationif/stationcommands2000.h"

#include "platform/debugoutput.h"

#include "stationif/guarded_p.h"
#include "stationif/wxiftext_p.h"

#include <array>
#include <mutex>

using stationif_detail::copyOut;
using stationif_detail::copyText;
using stationif_detail::guarded;

namespace {

// Compared with the manufacturer code of a sensor's address claim in IsTolvekSensor.
constexpr uint16_t MakerCode = 1211;
constexpr uint32_t WeatherStationProduct = 6402;

} // namespace

// Assigns a sensor to a role, or empties the role when the source address is NO_ADDRESS. The
// station, if there is one, is told in both cases. The sensor passed in must not be the role's own
// record, because that is cleared before the copy.
void CWxInterface::SetSensor(uint32_t role, const T_IFN2KSENSOR &sensor)
{
    if (role >= uint32_t(WxRoleCount))
        return;
    guarded("CWxInterface::SetSensor", [&] {
        platform::debugOutputF("CWxInterface::SetSensor: Setting %d for %d\n",
            int(sensor.sensor.sourceAddress), int(role));
        if (m_station2000)
            m_station2000->SetSensor(&sensor.sensor, int(role));
        // The table is only looked at: a search of the bus here would hold up the caller for
        // seconds, and the discovery fills the table before roles are chosen.
        const int index = sensor.sensor.sourceAddress == NO_ADDRESS
            ? -1
            : findSensor("FindSensorNum", -1, sensor.sensor, sensor.model, sensor.part,
                sensor.serial, false);
        std::lock_guard lock(m_tableMutex);
        T_IFN2KSENSOR &record = m_sensorRoles[role];
        record = T_IFN2KSENSOR {};
        // Set explicitly because 0 is a valid bus address: an emptied role must not look like one
        // assigned to node 0.
        record.sensor = T_ADDRESSCLAIM_DATA { NO_ADDRESS, 0, 0, 0, 0, 0, 0, 0, 0 };
        record.sensorIndex = -1;
        if (sensor.sensor.sourceAddress != NO_ADDRESS) {
            record.sensor = sensor.sensor;
            copyText(record.model, sensor.model);
            copyText(record.part, sensor.part);
            copyText(record.serial, sensor.serial);
            // Stays -1 when the sensor is not in the table; the role is still assigned with its
            // claim and texts.
            record.sensorIndex = index;
        }
        publishRoleAddresses();
    });
}

// Gives the station the sensors of all roles, unassigned ones included. The claims are copied
// under the lock and handed over after its release, so the station calls do not keep the table
// locked.
void CWxInterface::giveStationRoles()
{
    if (!m_station2000)
        return;
    std::array<T_ADDRESSCLAIM_DATA, WxRoleCount> roles {};
    {
        std::lock_guard lock(m_tableMutex);
        for (size_t role = 0; role < roles.size(); ++role)
            roles[role] = m_sensorRoles[role].sensor;
    }
    for (size_t role = 0; role < roles.size(); ++role)
        m_station2000->SetSensor(&roles[role], int(role));
}

// The role is remembered on any bus, but only a station on the NMEA 2000 bus is told. It gets the
// sensor with role -1, where SetSensor passes the role number.
void CWxInterface::SetSourceSensor(uint32_t role)
{
    if (role >= uint32_t(WxRoleCount))
        return;
    guarded("CWxInterface::SetSourceSensor", [&] {
        m_sourceRole = role;
        T_ADDRESSCLAIM_DATA sensor;
        {
            std::lock_guard lock(m_tableMutex);
            sensor = m_sensorRoles[role].sensor;
        }
        if (m_commBus == WxBus2000 && m_station2000)
            m_station2000->SetSensor(&sensor, -1);
    });
}

// On any other bus the chosen role is ignored and the weather role is reported.
uint32_t CWxInterface::GetSourceSensor() const
{
    return m_commBus == WxBus2000 ? m_sourceRole.load() : uint32_t(WxRoleWeather);
}

// Reads the separate address table without taking m_tableMutex, so a caller never waits for work
// on the sensor table.
int CWxInterface::GetSensorUsed(int role) const
{
    return role >= 0 && role < WxRoleCount ? m_roleAddress[size_t(role)].load() : NO_ADDRESS;
}

// Tells whether the role's claim carries an identity. Address and instances do not count: a claim
// with just address 35 gives false. The claim is filled in even then, but left alone if the role
// is out of range.
bool CWxInterface::WxSensorId(uint32_t role, T_ADDRESSCLAIM_DATA &claim) const
{
    if (role >= uint32_t(WxRoleCount))
        return false;
    std::lock_guard lock(m_tableMutex);
    claim = m_sensorRoles[role].sensor;
    return claim.uniqueNumber != 0 || claim.manufacturerCode != 0 || claim.deviceFunction != 0
        || claim.deviceClass != 0 || claim.industryGroup != 0;
}

// The result is -1 both for a role out of range and for a sensor without a table index.
int CWxInterface::WxSensorNum(uint32_t role) const
{
    if (role >= uint32_t(WxRoleCount))
        return -1;
    std::lock_guard lock(m_tableMutex);
    return m_sensorRoles[role].sensorIndex;
}

// The returned string is built before the lock is released, so it is a copy that later role
// changes do not touch.
std::string CWxInterface::WxModelId(uint32_t role) const
{
    std::lock_guard lock(m_tableMutex);
    return role < uint32_t(WxRoleCount) ? m_sensorRoles[role].model : "";
}

std::string CWxInterface::WxPartNum(uint32_t role) const
{
    std::lock_guard lock(m_tableMutex);
    return role < uint32_t(WxRoleCount) ? m_sensorRoles[role].part : "";
}

std::string CWxInterface::WxSerialNum(uint32_t role) const
{
    std::lock_guard lock(m_tableMutex);
    return role < uint32_t(WxRoleCount) ? m_sensorRoles[role].serial : "";
}

// Copies from the string version's result, so the lock is already released when out is written. A
// role out of range returns 0 and leaves out untouched.
int CWxInterface::WxModelId(uint32_t role, char *out, int max) const
{
    return role < uint32_t(WxRoleCount) ? copyOut(WxModelId(role).c_str(), out, max) : 0;
}

int CWxInterface::WxPartNum(uint32_t role, char *out, int max) const
{
    return role < uint32_t(WxRoleCount) ? copyOut(WxPartNum(role).c_str(), out, max) : 0;
}

int CWxInterface::WxSerialNum(uint32_t role, char *out, int max) const
{
    return role < uint32_t(WxRoleCount) ? copyOut(WxSerialNum(role).c_str(), out, max) : 0;
}

// Finds the lowest other role with the same sensor name, or -1. If roles 2 and 5 share a sensor,
// asking for 5 gives 2 and asking for 2 gives 5.
int CWxInterface::RepeatSensor(int role) const
{
    if (role < 0 || role >= WxRoleCount)
        return -1;
    std::lock_guard lock(m_tableMutex);
    for (int other = 0; other < WxRoleCount; ++other) {
        if (other != role
            && sameName(m_sensorRoles[size_t(other)].sensor, m_sensorRoles[size_t(role)].sensor))
            return other;
    }
    return -1;
}

// Replaces the connected state and the four texts under one lock, so the CommDev readers do not
// see a half-copied text.
void CWxInterface::SetCommDevice(const T_IFN2KDEVICE &device)
{
    std::lock_guard lock(m_tableMutex);
    m_commDevice.connected = device.connected;
    copyText(m_commDevice.location, device.location);
    copyText(m_commDevice.model, device.model);
    copyText(m_commDevice.part, device.part);
    copyText(m_commDevice.serial, device.serial);
}

int CWxInterface::CommDevLocation(char *out, int max) const
{
    std::lock_guard lock(m_tableMutex);
    return copyOut(m_commDevice.location, out, max);
}

int CWxInterface::CommDevModelId(char *out, int max) const
{
    std::lock_guard lock(m_tableMutex);
    return copyOut(m_commDevice.model, out, max);
}

int CWxInterface::CommDevPartNum(char *out, int max) const
{
    std::lock_guard lock(m_tableMutex);
    return copyOut(m_commDevice.part, out, max);
}

int CWxInterface::CommDevSerialNum(char *out, int max) const
{
    std::lock_guard lock(m_tableMutex);
    return copyOut(m_commDevice.serial, out, max);
}

// True for a sensor with the maker's code or, whatever its manufacturer, with the boot state
// ability bit. An address not in the table gives false.
bool CWxInterface::IsTolvekSensor(uint8_t address)
{
    std::lock_guard lock(m_tableMutex);
    // The index is looked up and used under the same lock, so the table can't change in between.
    const int i = LocateSensor(address, nullptr);
    if (i < 0)
        return false;
    const T_2000SENSOR_DEF &d = m_sensors[size_t(i)].def;
    return d.sensor.manufacturerCode == MakerCode || (d.abilityBits & SENSORABILITY_BOOTSTATE);
}

// Goes by the product code alone; the manufacturer is not checked.
bool CWxInterface::IsStelvane(uint8_t address)
{
    std::lock_guard lock(m_tableMutex);
    const int i = LocateSensor(address, nullptr);
    return i >= 0 && m_sensors[size_t(i)].def.productCode == WeatherStationProduct;
}

// Bit number role of abilityBits stands for that role: role 3 tests 1 << 3 = 8. The range check
// comes first and also keeps the shift count from being negative.
bool CWxInterface::IsSensorFunction(uint8_t address, int role)
{
    if (role < 0 || role >= WxRoleCount)
        return false;
    std::lock_guard lock(m_tableMutex);
    const int i = LocateSensor(address, nullptr);
    return i >= 0 && (m_sensors[size_t(i)].def.abilityBits & (1u << role)) != 0;
}
