// The NMEA 2000 gateway devices and the table of sensors seen on the bus.
#include "stationif/wxinterface.h"

#include "stationif/stationcommands2000.h"

#include "platform/debugoutput.h"

#include "stationif/guarded_p.h"
#include "stationif/wxiftext_p.h"

#include <algorithm>

using stationif_detail::copyText;
using stationif_detail::guarded;

namespace {

// NMEA 2000 nodes use the source addresses 0 to 251; 254 is the null address and 255 addresses all
// nodes.
constexpr uint8_t LastNodeAddress = 251;

// True for a row that LocateSensor made from an address alone, since ClearSensor leaves these
// fields at 0. Such a row can still take over the claim of its node.
bool hasNoName(const T_ADDRESSCLAIM_DATA &c)
{
    return c.deviceClass == 0 && c.deviceFunction == 0 && c.manufacturerCode == 0
        && c.industryGroup == 0;
}

} // namespace

// Blanks one row without touching m_sensorCount. It takes no lock itself; ClearSensors and
// LocateSensor call it with m_tableMutex held. The limit is MaxSensors and not the count, because
// ClearSensors also blanks rows that are not in use.
void CWxInterface::ClearSensor(int index)
{
    if (index < 0 || index >= MaxSensors)
        return;
    SensorEntry &e = m_sensors[size_t(index)];
    e.def = T_2000SENSOR_DEF {};
    // The address needs its own mark, because 0 is a valid node address. GetSensors skips rows
    // that carry NO_ADDRESS.
    e.def.sensor = T_ADDRESSCLAIM_DATA { NO_ADDRESS, 0, 0, 0, 0, 0, 0, 0, 0 };
    e.pgnCount = 0;
    e.pgns.fill(T_PGN {});
}

void CWxInterface::ClearSensors()
{
    std::lock_guard lock(m_tableMutex);
    for (int i = 0; i < MaxSensors; ++i)
        ClearSensor(i);
    m_sensorCount = 0;
}

// Finds the row of a sensor or adds one, and returns its index, or -1 if there is none and none
// can be added. With a claim the lookup goes by name and the address argument is ignored; without
// one it goes by address. The index is sure to fit the table only while the caller holds
// m_tableMutex, which is why the update methods lock before calling.
int CWxInterface::LocateSensor(uint8_t address, const T_ADDRESSCLAIM_DATA *claim)
{
    std::lock_guard lock(m_tableMutex);
    for (int i = 0; i < m_sensorCount; ++i) {
        T_ADDRESSCLAIM_DATA &known = m_sensors[size_t(i)].def.sensor;
        if (claim) {
            if (sameName(known, *claim))
                return i;
            // Messages may arrive before the address claim. If data from node 35 has made row 0,
            // the later claim from 35 completes row 0 instead of adding row 1, and the texts and
            // PGNs gathered so far stay with the sensor.
            if (known.sourceAddress == claim->sourceAddress && hasNoName(known)) {
                known = *claim;
                platform::debugOutputF("CWxInterface::LocateSensor: Address w/o Name @ %03d\n", i);
                return i;
            }
        } else if (address <= LastNodeAddress && known.sourceAddress == address) {
            return i;
        }
    }
    // Tested after the search, so sensors already known are still found in a full table.
    if (m_sensorCount >= MaxSensors)
        return -1;
    if (claim) {
        const int i = m_sensorCount++;
        ClearSensor(i);
        m_sensors[size_t(i)].def.sensor = *claim;
        platform::debugOutputF("CWxInterface::LocateSensor: New sensor (Name) @ %03d\n", i);
        return i;
    }
    // An address above 251 belongs to no single node and gets no row.
    if (address > LastNodeAddress)
        return -1;
    const int i = m_sensorCount++;
    ClearSensor(i);
    m_sensors[size_t(i)].def.sensor.sourceAddress = address;
    platform::debugOutputF("CWxInterface::LocateSensor: New sensor (Address) @ %03d\n", i);
    return i;
}

// Finds the record of a PGN within one sensor's row or adds it. The result is -1 if the row is not
// in use or already holds WXIF_SENSOR_PGNS records.
int CWxInterface::LocatePgnData(int index, uint32_t pgn)
{
    std::lock_guard lock(m_tableMutex);
    if (index < 0 || index >= m_sensorCount)
        return -1;
    SensorEntry &e = m_sensors[size_t(index)];
    for (int i = 0; i < e.pgnCount; ++i) {
        if (e.pgns[size_t(i)].pgn == pgn)
            return i;
    }
    if (e.pgnCount >= WXIF_SENSOR_PGNS)
        return -1;
    platform::debugOutput("New PGN\n");
    const int i = e.pgnCount++;
    // The blank record has ticks 0, which UpdateSensorPassthru reads as no earlier message.
    e.pgns[size_t(i)] = T_PGN {};
    e.pgns[size_t(i)].pgn = pgn;
    return i;
}

// The list has WXIF_SENSOR_PGNS places, and 0 marks a free one, so a single pass both finds and
// appends. In the list 127250, 0, 0 the PGN 130306 is written to position 1, while 127250 gives
// position 0 and changes nothing. A full list without the PGN gives -1.
int CWxInterface::LocatePgnList(int, uint32_t pgn, uint32_t *list)
{
    if (!list)
        return -1;
    for (int i = 0; i < WXIF_SENSOR_PGNS; ++i) {
        if (list[i] == pgn)
            return i;
        if (list[i] == 0) {
            platform::debugOutput("LocatePgnList: New PGN\n");
            list[i] = pgn;
            return i;
        }
    }
    return -1;
}

// Searches all MaxDevices slots, not just the first m_deviceCount. The result is the slot's
// position, or -1 if no slot has this channel.
int CWxInterface::LocateDevice(int channel) const
{
    std::lock_guard lock(m_tableMutex);
    for (int i = 0; i < MaxDevices; ++i) {
        if (m_devices[size_t(i)].channel == channel)
            return i;
    }
    return -1;
}

// Like the other updates by address, this adds a row for a node not seen before and does nothing
// if LocateSensor returns -1. The bit set in infoBits tells which group of fields has been filled.
void CWxInterface::UpdateSensorModelId(uint8_t address, const char *model)
{
    std::lock_guard lock(m_tableMutex);
    const int i = LocateSensor(address, nullptr);
    if (i < 0)
        return;
    T_2000SENSOR_DEF &d = m_sensors[size_t(i)].def;
    copyText(d.modelId, model);
    d.infoBits |= SENSORINFO_MODEL;
}

void CWxInterface::UpdateSensorNumbers(
    uint8_t address, uint32_t productCode, const char *part, const char *serial)
{
    std::lock_guard lock(m_tableMutex);
    const int i = LocateSensor(address, nullptr);
    if (i < 0)
        return;
    T_2000SENSOR_DEF &d = m_sensors[size_t(i)].def;
    d.productCode = productCode;
    copyText(d.partNumber, part);
    copyText(d.serialCode, serial);
    d.infoBits |= SENSORINFO_NUMBERS;
}

// Stores a product record, which has no part number, so that field keeps its value although
// SENSORINFO_NUMBERS is set.
void CWxInterface::UpdateSensorProduct(uint8_t address, uint16_t productCode, const char *modelId,
    const char *softwareVersion, const char *modelVersion, const char *serialCode,
    uint32_t databaseVersion, uint16_t certificationLevel, uint16_t loadEquivalency)
{
    std::lock_guard lock(m_tableMutex);
    const int i = LocateSensor(address, nullptr);
    if (i < 0)
        return;
    T_2000SENSOR_DEF &d = m_sensors[size_t(i)].def;
    d.productCode = productCode;
    copyText(d.productModelId, modelId);
    copyText(d.softwareVersion, softwareVersion);
    copyText(d.modelVersion, modelVersion);
    copyText(d.serialCode, serialCode);
    d.databaseVersion = databaseVersion;
    d.certificationLevel = certificationLevel;
    d.loadEquivalency = loadEquivalency;
    d.infoBits |= SENSORINFO_VERSIONS | SENSORINFO_NUMBERS;
    // The model text goes into the row twice: as productModelId above and here as modelId, which
    // GetSensors hands out and SENSORINFO_MODEL stands for. The nested call locks m_tableMutex
    // again and finds the same row by address.
    UpdateSensorModelId(address, modelId);
    platform::debugOutputF("CWxInterface::UpdateSensorProduct: %d %03d %s %s %s %s\n", i,
        int(address), d.productModelId, d.softwareVersion, d.modelVersion, d.serialCode);
}

void CWxInterface::UpdateSensorVersions(const T_TOLPRODUCT_VALID &, uint8_t address,
    uint32_t databaseVersion, const char *softwareVersion, const char *modelVersion,
    const char *modelWord2, const char *modelWord3, const char *softwareWordA,
    const char *softwareWordB, const T_TOLPRODUCT_FIRMWARE_VERSION *firmware)
{
    std::lock_guard lock(m_tableMutex);
    const int i = LocateSensor(address, nullptr);
    if (i < 0)
        return;
    T_2000SENSOR_DEF &d = m_sensors[size_t(i)].def;
    d.databaseVersion = databaseVersion;
    copyText(d.softwareVersion, softwareVersion);
    copyText(d.modelVersion, modelVersion);
    copyText(d.modelWord2, modelWord2);
    copyText(d.modelWord3, modelWord3);
    copyText(d.softwareWordA, softwareWordA);
    copyText(d.softwareWordB, softwareWordB);
    // Without a firmware array the earlier firmware texts stay; otherwise it must have four
    // entries.
    for (int k = 0; firmware && k < 4; ++k) {
        copyText(d.firmwareFirst[k], firmware[k].first);
        copyText(d.firmwareSecond[k], firmware[k].second);
    }
    d.infoBits |= SENSORINFO_VERSIONS;
}

void CWxInterface::UpdateSensorConfig(
    uint8_t address, const char *text1, const char *text2, const char *text3)
{
    std::lock_guard lock(m_tableMutex);
    const int i = LocateSensor(address, nullptr);
    if (i < 0)
        return;
    T_2000SENSOR_DEF &d = m_sensors[size_t(i)].def;
    copyText(d.config[0], text1);
    copyText(d.config[1], text2);
    copyText(d.config[2], text3);
    d.infoBits |= SENSORINFO_CONFIG;
}

// Sets no bit in infoBits, so a reader cannot tell from there whether these two values have
// arrived.
void CWxInterface::UpdateSensorInfo(
    uint8_t address, uint16_t certificationLevel, uint16_t loadEquivalency)
{
    std::lock_guard lock(m_tableMutex);
    const int i = LocateSensor(address, nullptr);
    if (i < 0)
        return;
    m_sensors[size_t(i)].def.certificationLevel = certificationLevel;
    m_sensors[size_t(i)].def.loadEquivalency = loadEquivalency;
}

// Replaces the sensor's transmit list if kind is 0, and its receive list for any other value. The
// given list must end with 0 or have WXIF_SENSOR_PGNS entries. A null list changes no PGNs, but
// the sensor still gets its row, since LocateSensor runs first.
void CWxInterface::UpdateSensorPgnList(uint8_t address, char kind, const uint32_t *list)
{
    std::lock_guard lock(m_tableMutex);
    const int i = LocateSensor(address, nullptr);
    if (i < 0 || !list)
        return;
    T_2000SENSOR_DEF &d = m_sensors[size_t(i)].def;
    const bool transmit = kind == 0;
    uint32_t *own = transmit ? d.txPgns : d.rxPgns;
    // Emptied before the given list is read, so list must not point to this same array.
    std::fill(own, own + WXIF_SENSOR_PGNS, 0u);
    platform::debugOutput(transmit ? "UpdateSensorPgnList: Transmit Pgns...\n"
                                   : "UpdateSensorPgnList: Receive Pgns...\n");
    for (int k = 0; k < WXIF_SENSOR_PGNS && list[k] != 0; ++k) {
        // Going through LocatePgnList drops duplicates: 127250, 127250, 130306 is stored as two
        // entries, and the positions logged are 0, 0 and 1.
        const int position = LocatePgnList(i, list[k], own);
        platform::debugOutputF(transmit ? "UpdateSensorPgnList %d TxPgn#%d: %d\n"
                                        : "UpdateSensorPgnList %d RxPgn#%d: %d\n",
            i, position, int(list[k]));
    }
    d.infoBits |= transmit ? SENSORINFO_TXPGNS : SENSORINFO_RXPGNS;
}

// Keeps the latest message of each PGN of a sensor, together with the time since the one before.
void CWxInterface::UpdateSensorPassthru(uint8_t address, uint32_t id, uint32_t pgn, uint32_t ticks,
    uint32_t length, const uint8_t *data)
{
    std::lock_guard lock(m_tableMutex);
    const int i = LocateSensor(address, nullptr);
    if (i < 0)
        return;
    const int k = LocatePgnData(i, pgn);
    if (k < 0)
        return;
    T_PGN &record = m_sensors[size_t(i)].pgns[size_t(k)];
    record.id = id;
    // Has to be computed before record.ticks is overwritten. The first message gives 0; ticks of
    // 1000 followed by 1250 give 250.
    record.interval = record.ticks != 0 ? ticks - record.ticks : 0;
    record.ticks = ticks;
    // The length as reported; the bytes only as far as they came and fit.
    record.length = length;
    // Cleared first, so that a short message does not show bytes of a longer one before it: after
    // 8 bytes and then 3, bytes 3 to 7 are 0.
    std::fill(std::begin(record.data), std::end(record.data), uint8_t(0));
    if (data)
        std::copy_n(data, std::min<uint32_t>(length, sizeof record.data), record.data);
}

// The report only makes sure that the node has a row; its value is not kept.
void CWxInterface::UpdateSensorAbility(uint8_t address, uint32_t)
{
    LocateSensor(address, nullptr);
}

void CWxInterface::UpdateSensorBootState(uint8_t address, int)
{
    LocateSensor(address, nullptr);
}

// Counts rows whatever their address, so the number can be larger than what GetSensors returns.
int CWxInterface::GetNumSensors() const
{
    std::lock_guard lock(m_tableMutex);
    return m_sensorCount;
}

void CWxInterface::GetSensor(int index, T_2000SENSOR_DEF *out) const
{
    guarded("CWxInterface::GetSensor", [&] {
        if (!out)
            return;
        // Written before anything can fail: if the index is out of range or there is no NMEA 2000
        // station, the caller finds NO_ADDRESS here and the other fields as they were.
        out->sensor.sourceAddress = NO_ADDRESS;
        std::lock_guard lock(m_tableMutex);
        if (index >= 0 && index < m_sensorCount && m_station2000)
            *out = m_sensors[size_t(index)].def;
    });
}

int CWxInterface::GetSensors(int, T_IFN2KSENSOR *out, int max) const
{
    return guarded("CWxInterface::GetSensors", 0, [&] {
        if (!out || !m_station2000)
            return 0;
        std::lock_guard lock(m_tableMutex);
        int n = 0;
        for (int i = 0; i < m_sensorCount && n < max; ++i) {
            const T_2000SENSOR_DEF &d = m_sensors[size_t(i)].def;
            if (d.sensor.sourceAddress == NO_ADDRESS)
                continue;
            T_IFN2KSENSOR &o = out[n++];
            o = T_IFN2KSENSOR {};
            o.sensor = d.sensor;
            // The row in the table, not the place in out. If row 1 has no address, rows 0 and 2
            // become out[0] and out[1] with the indexes 0 and 2, which GetSensor accepts.
            o.sensorIndex = i;
            copyText(o.model, d.modelId);
            copyText(o.part, d.partNumber);
            copyText(o.serial, d.serialCode);
        }
        return n;
    });
}

// A pure lookup that, unlike LocateSensor, never adds a row.
int CWxInterface::GetSensorNumFromAddress(uint8_t address) const
{
    if (address >= 252)
        return -1;
    std::lock_guard lock(m_tableMutex);
    for (int i = 0; i < m_sensorCount; ++i) {
        if (m_sensors[size_t(i)].def.sensor.sourceAddress == address)
            return i;
    }
    return -1;
}

void CWxInterface::GetPgnData(uint8_t address, uint32_t pgn, T_PGN *out)
{
    guarded("CWxInterface::GetPgnData", [&] {
        if (!out)
            return;
        *out = T_PGN {};
        std::lock_guard lock(m_tableMutex);
        // Both lookups add what they do not find, so asking for an unseen PGN reserves a record
        // and returns it with only pgn set. If there is no room, out stays blank.
        const int i = LocateSensor(address, nullptr);
        const int k = i < 0 ? -1 : LocatePgnData(i, pgn);
        if (k >= 0)
            *out = m_sensors[size_t(i)].pgns[size_t(k)];
    });
}

int CWxInterface::GetDevices(T_IFN2KDEVICE *devices, int max)
{
    return guarded("CWxInterface::GetDevices", 0, [&] {
        if (!devices)
            return 0;
        // Brings the device table up to date first. A port in use is passed back as the result in
        // place of a count, so callers have to test for that code before using the number.
        if (IdentifyDevices() == N2KERR_PORT_IN_USE)
            return int(N2KERR_PORT_IN_USE);
        std::lock_guard lock(m_tableMutex);
        // Limits the count to the table and to the caller's array: with 3 devices, a max of 2
        // gives 2 and a negative max gives 0.
        const int count = std::clamp(std::min(m_deviceCount, max), 0, MaxDevices);
        std::copy_n(m_devices.begin(), count, devices);
        return count;
    });
}

bool CWxInterface::IsConnected(int channel) const
{
    std::lock_guard lock(m_tableMutex);
    // A negative channel asks whether any known device is connected. From 0 up, the channel is
    // used as the position in m_devices.
    if (channel < 0)
        return std::any_of(m_devices.begin(), m_devices.begin() + m_deviceCount,
            [](const T_IFN2KDEVICE &d) { return d.connected != 0; });
    return channel < MaxDevices && m_devices[size_t(channel)].connected != 0;
}
