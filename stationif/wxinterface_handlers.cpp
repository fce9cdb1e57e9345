/*
 * Turns the callbacks of two marine bus libraries into updates of one shared value cache. The
 * handlers come as overload sets: the NMEA 2000 versions take the sender's bus address first, the
 * NMEA 0183 versions have no address. A report passes a bus or role test, is converted where the
 * record types differ, is written by store under the cache lock, and is announced by an event once
 * the lock is free. Both sets fill mostly the same entries and raise mostly the same events, so a
 * reader of the cache seldom depends on the bus. Address claims, acknowledgements, bus errors and
 * PGN lists go to other functions of the class instead, without a bus test here.
 */
#include "stationif/wxinterface.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Reports of both station libraries. Each runs on the reporting library's thread, acts only while
// that library's bus is selected and (NMEA 2000) only for the sensor of the quantity's role,
// stores into the cache and signals the notify thread. Records are copied field by field from
// pointers that are checked first, so a short or missing record never reaches the cache.

namespace {

// Beyond this age the other heading no longer belongs with a new one.
constexpr uint32_t HeadingPairSeconds = 5;

// Address of a node that does not exist on the bus.
constexpr uint8_t FirstNonNodeAddress = 252;

// Maps the zero-based gain and linear arrays onto the numbered fields of the NMEA 2000 record, so
// gain[0] becomes gain1 and linear[2] becomes linear3. The cache then holds a single calibration
// type whichever bus reported it.
T_N2KCOMPASSCAL compassFrom0183(const T_WX0183_COMPASSCAL &in)
{
    T_N2KCOMPASSCAL out;
    out.state = in.state;
    out.failureReason = in.failureReason;
    out.gain1 = in.gain[0];
    out.gain2 = in.gain[1];
    out.gain3 = in.gain[2];
    out.linear1 = in.linear[0];
    out.linear2 = in.linear[1];
    out.linear3 = in.linear[2];
    out.angular = in.angular;
    out.dampPitchRoll = in.dampPitchRoll;
    out.dampRateGyro = in.dampRateGyro;
    out.statusByte = in.statusByte;
    return out;
}

// The copy lengths come from the source arrays, so each destination array must be at least as long
// as its source. Check this when either record type changes.
T_N2KBOOTINFO bootInfoFrom0183(const T_WX0183_BOOTINFO &in)
{
    T_N2KBOOTINFO out;
    std::copy(std::begin(in.firstVersion), std::end(in.firstVersion), out.firstVersion);
    std::copy(std::begin(in.secondVersion), std::end(in.secondVersion), out.secondVersion);
    std::copy(std::begin(in.imageId), std::end(in.imageId), out.imageId);
    return out;
}

// The order of value[] is the contract here: 0 is the true wind option, 1 and 2 are the GNSS and
// DGNSS modes, and 3 and 4 land in the reserved pair. validBits is passed on unchanged, so its
// bits must mean the same in both record types.
T_N2KOPTIONS optionsFrom0183(const T_WX0183_OPTIONS &in)
{
    T_N2KOPTIONS out;
    out.validBits = in.validBits;
    out.trueWindOption = in.value[0];
    out.gnssMode = in.value[1];
    out.dgnssMode = in.value[2];
    out.reserved[0] = in.value[3];
    out.reserved[1] = in.value[4];
    return out;
}

// Goes field by field because the two depth records are separate types. Feet and metres are both
// taken as reported and neither is computed from the other.
T_N2KWATERDEPTH depthFrom0183(const T_WX0183_WATERDEPTH &in)
{
    T_N2KWATERDEPTH out;
    out.validBits = in.validBits;
    out.sequenceId = in.sequenceId;
    out.depthFeet = in.depthFeet;
    out.depthMetres = in.depthMetres;
    out.offsetMetres = in.offsetMetres;
    return out;
}

// Returns a copy that later readers can walk without checks of their own. A count of -1 becomes 0
// and a count above MaxRecords becomes MaxRecords, so looping up to count stays inside record[].
T_WX0183_ENABLES boundedEnables(const T_WX0183_ENABLES &in)
{
    T_WX0183_ENABLES out = in;
    out.count = std::clamp(out.count, int32_t(0), int32_t(T_WX0183_ENABLES::MaxRecords));
    // Covers the entire array and not just the first count records, so each name ends in a
    // terminator even in unused slots. A name that fills its whole buffer loses its last
    // character.
    for (EN_SENTENCE_T &record : out.record)
        record.name[sizeof record.name - 1] = '\0';
    return out;
}

} // namespace

// Common last step of the handlers that write the cache. The callable runs synchronously, before
// store returns, which is why the lambdas may capture the handler's arguments and record pointers
// by reference. An event of 0 means store without signalling.
template <class Write> void CWxInterface::store(int event, const char *handler, Write &&write)
{
    {
        // The inner block ends the lock before the signal below, so a thread woken by the event
        // does not find the mutex still held by this one. The callable runs with the lock held and
        // should stay short.
        std::lock_guard lock(m_cacheMutex);
        write(m_cache);
    }
    if (event)
        signal(event, handler);
}

// Gate of the NMEA 2000 handlers: the sender must be the sensor now assigned to the role. The
// range test stands before the array access, so an out-of-range role gives false instead of
// reading past m_roleAddress. The NO_ADDRESS test keeps a report carrying that address from
// matching a role whose entry holds the same value.
bool CWxInterface::fromRole(uint32_t role, uint8_t src) const
{
    return onBus(WxBus2000) && role < uint32_t(WxRoleCount) && m_roleAddress[role].load() == src
        && src != NO_ADDRESS;
}

// For answers about settings of the sensor behind m_sourceRole, whatever quantity it supplies. The
// role is loaded once and may be out of range, in which case fromRole refuses the report.
bool CWxInterface::fromSourceRole(uint8_t src) const
{
    return fromRole(m_sourceRole.load(), src);
}

// For reports that are not tied to one quantity, such as boot loader progress and format codes.
// One matching role is enough, and a sensor holding several roles still yields a single true.
bool CWxInterface::fromAnyRole(uint8_t src) const
{
    for (uint32_t role = 0; role < uint32_t(WxRoleCount); ++role) {
        if (fromRole(role, src))
            return true;
    }
    return false;
}

// Replaces bits 0 to 2 of the cached mask and keeps the higher ones: cached 0x9 with incoming 0x6
// gives 0x8 | 0x6 = 0xE. The values are copied whether or not their bits are set, so readers have
// to consult validBits. The pointer must give access to three values. Call it with the cache lock
// held, as the handlers do from inside store.
void CWxInterface::applyOffsets(T_N2KOFFSETS &cached, uint32_t validBits, const int32_t *values)
{
    constexpr uint32_t OffsetBits = 0x7;
    cached.validBits = (cached.validBits & ~OffsetBits) | (validBits & OffsetBits);
    std::copy(values, values + 3, cached.value);
}

// ---- NMEA 2000 ---------------------------------------------------------------------------

#define N2K_VALUE(Name, Role, Event, Entry)                                                        \
    void CWxInterface::Name(uint8_t src, double v)                                                 \
    {                                                                                              \
        if (fromRole(Role, src))                                                                   \
            store(Event, "CWxInterface::" #Name,                                                   \
                [&](WxIFValueCache &c) { SaveSensorDblData(&c.Entry, v); });                       \
    }

// Each line defines one complete handler: the role whose sensor may report the quantity, the event
// to raise and the cache entry to fill. A wrong role here makes the handler drop the reports of
// the right sensor without any trace.
N2K_VALUE(NotifyAirTempC, WxRoleWeather, EvAirTemp, airTemp)
N2K_VALUE(NotifyAttPitchD, WxRoleAttitude, EvPitch, pitch)
N2K_VALUE(NotifyAttRollD, WxRoleAttitude, EvRoll, roll)
N2K_VALUE(NotifyBarometricPressureIn, WxRoleWeather, EvPressureIn, pressureIn)
N2K_VALUE(NotifyBarometricPressureBars, WxRoleWeather, EvPressureBars, pressureBars)
N2K_VALUE(NotifyDewPointC, WxRoleWeather, EvDewPoint, dewPoint)
N2K_VALUE(NotifyHeatIndexC, WxRoleWeather, EvHeatIndex, heatIndex)
N2K_VALUE(NotifyHumidityRel, WxRoleWeather, EvHumidity, humidity)
N2K_VALUE(NotifyRateOfTurnD, WxRoleAttitude, EvRateOfTurn, rateOfTurn)
N2K_VALUE(NotifyWindChillAppC, WxRoleWeather, EvWindChillApp, windChillApp)
N2K_VALUE(NotifyWindChillTrueC, WxRoleWeather, EvWindChillTrue, windChillTrue)
N2K_VALUE(NotifyWindSpeedAppKts, WxRoleWind, EvWindSpeedApp, windSpeedApp)
N2K_VALUE(NotifyWindSpeedTrueKts, WxRoleWind, EvWindSpeedTrue, windSpeedTrue)
#undef N2K_VALUE

#define N2K_SOLO(Name, Role, Event, Entry)                                                         \
    void CWxInterface::Name(uint8_t src, double v)                                                 \
    {                                                                                              \
        if (fromRole(Role, src))                                                                   \
            store(Event, "CWxInterface::" #Name,                                                   \
                [&](WxIFValueCache &c) { SaveSensorDSoloData(&c.Entry, v); });                     \
    }

N2K_SOLO(NotifyGPSSogKts, WxRoleGPS, EvSog, sog)
N2K_SOLO(NotifyMagneticVar, WxRoleGPS, EvMagneticVar, magneticVar)
N2K_SOLO(NotifyWindDirAppTBow, WxRoleWind, EvWindAngleApp, windAngleApp)
#undef N2K_SOLO

void CWxInterface::NotifyAttYawD(uint8_t src, double v)
{
    // The program has no yaw operation: the value is kept and nothing is signalled.
    if (fromRole(WxRoleAttitude, src))
        store(0, "CWxInterface::NotifyAttYawD",
            [&](WxIFValueCache &c) { SaveSensorDblData(&c.yaw, v); });
}

// Touches the result alone, so the percentage and the boot information from earlier reports stay
// in the cache.
void CWxInterface::NotifyBootLoaderDone(uint8_t src, int result)
{
    if (fromAnyRole(src))
        store(EvBootDone, "CWxInterface::NotifyBootLoaderDone",
            [&](WxIFValueCache &c) { c.boot.result = result; });
}

// The result is stored and the event raised even when info is null, and the previous boot
// information is then kept. A waiting caller thus learns of a failure that comes without data.
void CWxInterface::NotifyBootLoaderInfo(uint8_t src, int result, const void *info)
{
    if (fromAnyRole(src))
        store(EvBootInfo, "CWxInterface::NotifyBootLoaderInfo", [&](WxIFValueCache &c) {
            c.boot.result = result;
            // The untyped pointer carries no length, so the library must supply a full record laid
            // out like the cached one. The same holds for the other NMEA 2000 records copied by
            // memcpy.
            if (info)
                std::memcpy(&c.boot.info, info, sizeof c.boot.info);
        });
}

void CWxInterface::NotifyBootLoaderProgram(uint8_t src, double percent, int result)
{
    if (fromAnyRole(src))
        store(EvBootProgress, "CWxInterface::NotifyBootLoaderProgram", [&](WxIFValueCache &c) {
            c.boot.percent = percent;
            c.boot.result = result;
        });
}

// A null cal leaves the cached calibration as it was but still raises EvCompassCal. The event
// therefore tells that an answer came, not that the values changed.
void CWxInterface::NotifyCompassCal(uint8_t src, const void *cal)
{
    if (fromSourceRole(src))
        store(EvCompassCal, "CWxInterface::NotifyCompassCal", [&](WxIFValueCache &c) {
            if (cal)
                std::memcpy(&c.compassCal, cal, sizeof c.compassCal);
        });
}

void CWxInterface::NotifyFormatCodeApp(uint8_t src, int code)
{
    if (fromAnyRole(src))
        store(EvFormatApp, "CWxInterface::NotifyFormatCodeApp",
            [&](WxIFValueCache &c) { c.formatCodeApp = code; });
}

void CWxInterface::NotifyFormatCodeEE(uint8_t src, int code)
{
    if (fromAnyRole(src))
        store(EvFormatEE, "CWxInterface::NotifyFormatCodeEE",
            [&](WxIFValueCache &c) { c.formatCodeEE = code; });
}

// True and magnetic course are saved under one lock, so a reader holding the lock cannot see one
// from this report and the other from the last.
void CWxInterface::NotifyGPSCog(uint8_t src, double trueDegrees, double magneticDegrees)
{
    if (fromRole(WxRoleGPS, src))
        store(EvCog, "CWxInterface::NotifyGPSCog", [&](WxIFValueCache &c) {
            SaveSensorDSoloData(&c.cogTrue, trueDegrees);
            SaveSensorDSoloData(&c.cogMag, magneticDegrees);
        });
}

void CWxInterface::NotifyGPSMode(uint8_t src, int mode)
{
    if (fromRole(WxRoleGPS, src))
        store(EvGpsMode, "CWxInterface::NotifyGPSMode",
            [&](WxIFValueCache &c) { SaveSensorISoloData(&c.gpsMode, mode); });
}

void CWxInterface::NotifyGPSNumSatsUsed(uint8_t src, int count)
{
    if (fromRole(WxRoleGPS, src))
        store(EvSatsUsed, "CWxInterface::NotifyGPSNumSatsUsed",
            [&](WxIFValueCache &c) { SaveSensorIntData(&c.satsUsed, count); });
}

void CWxInterface::NotifyGPSNumSatsInView(uint8_t src, int count)
{
    if (fromRole(WxRoleGPS, src))
        store(EvSatsInView, "CWxInterface::NotifyGPSNumSatsInView",
            [&](WxIFValueCache &c) { SaveSensorIntData(&c.satsInView, count); });
}

// Latitude, longitude and fix method belong to one fix and are written in a single store call.
// Splitting them could let a reader combine coordinates of two different fixes.
void CWxInterface::NotifyGPSPosition(uint8_t src, double latitude, double longitude, int method)
{
    if (fromRole(WxRoleGPS, src))
        store(EvPosition, "CWxInterface::NotifyGPSPosition", [&](WxIFValueCache &c) {
            SaveSensorDSoloData(&c.latitude, latitude);
            SaveSensorDSoloData(&c.longitude, longitude);
            SaveSensorISoloData(&c.gnssMethod, method);
        });
}

// NMEA 2000 delivers true and magnetic heading in separate calls, so each arrival also judges the
// age of the other one. Both kinds raise the same EvHeading.
void CWxInterface::saveHeading(bool magnetic, double v)
{
    // The clock is read before the lock is taken, which keeps that call out of the locked section.
    const uint32_t now = platform::wallSeconds();
    store(EvHeading,
        magnetic ? "CWxInterface::NotifyHeadingMag" : "CWxInterface::NotifyHeadingTrue",
        [&](WxIFValueCache &c) {
            T_WXIFDSOLODATA &mine = magnetic ? c.headingMag : c.headingTrue;
            T_WXIFDSOLODATA &other = magnetic ? c.headingTrue : c.headingMag;
            SaveSensorDSoloData(&mine, v);
            // With the other heading stamped 100, it is kept when now is 105 and cleared when now
            // is 106. This stops a stale value from being shown beside a fresh one after the
            // sensor ceases to send that kind.
            if (now > other.time + HeadingPairSeconds)
                ClearSensorDSoloData(&other);
        });
}

void CWxInterface::NotifyHeadingMag(uint8_t src, double v)
{
    if (fromRole(WxRoleCompass, src))
        saveHeading(true, v);
}

void CWxInterface::NotifyHeadingTrue(uint8_t src, double v)
{
    if (fromRole(WxRoleCompass, src))
        saveHeading(false, v);
}

// The whole heater record is replaced at once, so no field of an earlier report survives.
void CWxInterface::NotifyHeater(uint8_t src, int first, int second, bool on)
{
    if (fromRole(WxRoleWeather, src))
        store(EvHeater, "CWxInterface::NotifyHeater", [&](WxIFValueCache &c) {
            c.heater = T_WXIFHEATERDATA { first, second, on };
        });
}

void CWxInterface::NotifyOffsetAttitude(uint8_t src, const void *offsets)
{
    if (!offsets || !fromSourceRole(src))
        return;
    // Copying into a typed local first avoids reading fields through a pointer of unknown
    // alignment, and it happens before the cache lock is taken. applyOffsets then merges the
    // values instead of overwriting the whole cached record.
    T_N2KOFFSETS in;
    std::memcpy(&in, offsets, sizeof in);
    store(EvOffsetAttitude, "CWxInterface::NotifyOffsetAttitude",
        [&](WxIFValueCache &c) { applyOffsets(c.attitudeOffsets, in.validBits, in.value); });
}

void CWxInterface::NotifyOffsetTemperature(uint8_t src, const void *offsets)
{
    if (!offsets || !fromSourceRole(src))
        return;
    T_N2KOFFSETS in;
    std::memcpy(&in, offsets, sizeof in);
    store(EvOffsetTemperature, "CWxInterface::NotifyOffsetTemperature",
        [&](WxIFValueCache &c) { applyOffsets(c.temperatureOffsets, in.validBits, in.value); });
}

void CWxInterface::NotifyPOSTResult(uint8_t src, const uint8_t *results)
{
    if (results && fromSourceRole(src))
        store(EvPOST, "CWxInterface::NotifyPOSTResult",
            [&](WxIFValueCache &c) { std::memcpy(c.post.result, results, sizeof c.post.result); });
}

// One sensor can hold several roles, and the value is stored for each role its address matches.
// The early bus test saves taking the cache lock when NMEA 0183 is selected.
void CWxInterface::NotifyRSense(uint8_t src, uint32_t sense)
{
    if (!onBus(WxBus2000))
        return;
    bool matched = false;
    // Event 0 is passed because it is not known until the loop has run whether any role matched.
    // The signal follows after store has released the lock, and a report from an unassigned
    // address raises none.
    store(0, "CWxInterface::NotifyRSense", [&](WxIFValueCache &c) {
        for (uint32_t role = 0; role < uint32_t(WxRoleCount); ++role) {
            if (fromRole(role, src)) {
                // Keeps the low byte alone, so 0x1FF is stored as 0xFF.
                c.rSense[role] = uint8_t(sense & 0xFF);
                matched = true;
            }
        }
    });
    if (matched)
        signal(EvRSense, "CWxInterface::NotifyRSense");
}

// The slot order 0 altitude, 1 use2d, 2 pressure is shared with the NMEA 0183 overload. Change
// both together, since readers cannot tell which one filled the array.
void CWxInterface::NotifySettingsAltitude(uint8_t src, int altitude, int use2d, int pressure)
{
    if (fromSourceRole(src))
        store(EvFixedAltitude, "CWxInterface::NotifySettingsAltitude", [&](WxIFValueCache &c) {
            c.fixedAltitude[0] = altitude;
            c.fixedAltitude[1] = use2d;
            c.fixedAltitude[2] = pressure;
        });
}

// PGN enables have their own cache entry and event, apart from the sentence enables of NMEA 0183,
// because the two lists have different types. A null pointer still raises the event and leaves the
// old list in place.
void CWxInterface::NotifySettingsEnable(uint8_t src, const void *enables)
{
    if (fromSourceRole(src))
        store(EvEnables2000, "CWxInterface::NotifySettingsEnable", [&](WxIFValueCache &c) {
            if (enables)
                std::memcpy(&c.pgnEnables, enables, sizeof c.pgnEnables);
        });
}

void CWxInterface::NotifySettingsOption(uint8_t src, const void *options)
{
    if (options && fromSourceRole(src))
        store(EvOptions, "CWxInterface::NotifySettingsOption",
            [&](WxIFValueCache &c) { std::memcpy(&c.options, options, sizeof c.options); });
}

void CWxInterface::NotifyWaterDepth(uint8_t src, const void *depth)
{
    if (depth && fromRole(WxRoleWaterDepth, src))
        store(EvWaterDepth, "CWxInterface::NotifyWaterDepth",
            [&](WxIFValueCache &c) { std::memcpy(&c.waterDepth, depth, sizeof c.waterDepth); });
}

void CWxInterface::NotifyWaterSpeedCal(uint8_t src, const void *cal)
{
    if (cal && fromSourceRole(src))
        store(EvSpeedCal, "CWxInterface::NotifyWaterSpeedCal",
            [&](WxIFValueCache &c) { std::memcpy(&c.speedCal, cal, sizeof c.speedCal); });
}

// The sequence id is stored with the speed under the same lock, so the two stay matched.
void CWxInterface::NotifyWaterSpeedKts(uint8_t src, double knots, uint8_t sequenceId)
{
    if (fromRole(WxRoleWaterSpeed, src))
        store(EvWaterSpeed, "CWxInterface::NotifyWaterSpeedKts", [&](WxIFValueCache &c) {
            SaveSensorDblData(&c.waterSpeed, knots);
            c.waterSpeedByte = sequenceId;
        });
}

// Besides coming from the water speed sensor, the report needs a valid source role to be selected.
// That role need not be the water speed role itself.
void CWxInterface::NotifyWaterSpeedPulse(uint8_t src, const void *pulse)
{
    if (pulse && fromRole(WxRoleWaterSpeed, src) && m_sourceRole.load() < uint32_t(WxRoleCount))
        store(EvSpeedPulse, "CWxInterface::NotifyWaterSpeedPulse",
            [&](WxIFValueCache &c) { std::memcpy(&c.speedPulse, pulse, sizeof c.speedPulse); });
}

// The temperature is assigned directly and does not go through the SaveSensor helpers that most
// other measured values use.
void CWxInterface::NotifyWaterTempC(uint8_t src, double v)
{
    if (fromRole(WxRoleWaterTemp, src))
        store(EvWaterTemp, "CWxInterface::NotifyWaterTempC",
            [&](WxIFValueCache &c) { c.waterTemp = v; });
}

void CWxInterface::NotifyWindDirTrueTNorth(uint8_t src, double trueDegrees, double magneticDegrees)
{
    if (fromRole(WxRoleWind, src))
        store(EvWindDirNorth, "CWxInterface::NotifyWindDirTrueTNorth", [&](WxIFValueCache &c) {
            SaveSensorDSoloData(&c.windDirTrueNorth, trueDegrees);
            SaveSensorDSoloData(&c.windDirMagNorth, magneticDegrees);
        });
}

// The speed goes to windSpeedTrueWater, an entry separate from the windSpeedTrue that
// NotifyWindSpeedTrueKts fills.
void CWxInterface::NotifyWindDirSpeedTrueTBow(uint8_t src, double degrees, double knots)
{
    if (fromRole(WxRoleWind, src))
        store(EvWindTrueBow, "CWxInterface::NotifyWindDirSpeedTrueTBow", [&](WxIFValueCache &c) {
            SaveSensorDSoloData(&c.windDirTrueBow, degrees);
            SaveSensorDblData(&c.windSpeedTrueWater, knots);
        });
}

// Needs no role, since an address claim can come from a device that has not been assigned to one.
void CWxInterface::NotifyAddressClaim(const void *claim)
{
    if (claim)
        SaveDeviceAddressClaimInfo(static_cast<const T_ADDRESSCLAIM_DATA *>(claim));
}

void CWxInterface::NotifyBootState(uint8_t src, int state)
{
    UpdateSensorBootState(src, state);
}

// The trace line is written before the null test, so an acknowledgement without a record still
// leaves a mark in the debug output.
void CWxInterface::NotifyBusAck(const void *ack)
{
    platform::debugOutput("CWxInterface::NotifyBusAck: Notifified of bus ack/nack\n");
    if (!ack)
        return;
    const auto &a = *static_cast<const T_N2KBUSACK *>(ack);
    SetBusAck(a.sourceAddress, a.pgn, a.groupFunction, a.control);
}

void CWxInterface::NotifyBusError(int channel, uint32_t errorBits)
{
    platform::debugOutput("CWxInterface::NotifyBusError: Notifified of bus error\n");
    // Bit 0 alone decides: errorBits 0x3 reaches SetBusError, while 0x6 is just traced.
    if (errorBits & 0x1)
        SetBusError(channel);
}

void CWxInterface::NotifyInfoConfig(
    uint8_t src, const char *text1, const char *text2, const char *text3)
{
    platform::debugOutputF("CWxInterface::NotifyInfoConfig: BusAddress %d\n", int(src));
    // Reports from addresses 252 to 255 are traced but not stored.
    if (src < 252)
        UpdateSensorConfig(src, text1, text2, text3);
}

// The second argument separates the two lists: 1 for the received PGNs here, 0 for the transmitted
// ones in NotifyPgnListTx.
void CWxInterface::NotifyPgnListRx(uint8_t src, const uint32_t *pgns)
{
    UpdateSensorPgnList(src, 1, pgns);
}

void CWxInterface::NotifyPgnListTx(uint8_t src, const uint32_t *pgns)
{
    UpdateSensorPgnList(src, 0, pgns);
}

// Adds the abilities reported by each device to its entry in the sensor table and writes one
// summary line per known device. The flags pointer must lead to an array of N2K_PGNFLAGS_COUNT
// entries unless an earlier entry ends the list.
void CWxInterface::NotifyPgnNotify(const void *flags)
{
    if (!flags)
        return;
    const auto *entries = static_cast<const T_N2KPGNFLAGS *>(flags);
    std::string report = "CWxInterface::NotifyPgnNotify:\n";
    {
        // The lock spans the lookup and the update, so index i still refers to the same sensor
        // when its bits are changed. The finished report is printed after the lock is released.
        std::lock_guard lock(m_tableMutex);
        for (int e = 0; e < N2K_PGNFLAGS_COUNT; ++e) {
            const T_N2KPGNFLAGS &entry = entries[e];
            // The first address outside 1 to 255 ends the list, so entries behind it are not read.
            // An address without a sensor entry is merely skipped, further down.
            if (entry.sourceAddress <= 0 || entry.sourceAddress > 255)
                break;
            const uint8_t source = uint8_t(entry.sourceAddress);
            const int i = LocateSensor(source, nullptr);
            if (i < 0)
                continue;
            // Kind bits 0 and 2..8 are the roles 0..7; kind bit 1 is the boot-state answer.
            const uint32_t k = entry.kindBits;
            // Bit 0 stays, bits 2 to 8 move down by one, and bit 1 goes to bit 8. For k = 0x7 this
            // gives 0x1 | 0x2 | 0x100 = 0x103.
            const uint32_t ability = (k & 0x1) | ((k >> 1) & 0xFE) | (k & 0x2 ? 0x100 : 0);
            // Bits are added and never cleared here, so abilities learned from earlier answers
            // remain.
            m_sensors[size_t(i)].def.abilityBits |= ability;
            char line[64];
            static constexpr char Letters[] = "ABCGDSTEW";
            // Nine marks plus the terminator fill the ten bytes exactly. An unset bit prints as a
            // blank so the columns line up: k = 0x7 gives ABC and six blanks. A tenth kind needs a
            // longer array, another letter and a new loop bound.
            char marks[10] = {};
            for (int bit = 0; bit < 9; ++bit)
                marks[bit] = k & (1u << bit) ? Letters[bit] : ' ';
            std::snprintf(line, sizeof line, "   %03d %s\n", int(source), marks);
            report += line;
        }
    }
    platform::debugOutput(report);
}

// Hands a raw message to three places in turn: the debug output, the sensor's own pass-through
// data and the cache. There is no bus or role test, so a message from any source is taken.
void CWxInterface::NotifyPgnPassthru(
    uint32_t id, uint32_t pgn, uint32_t timeStamp, uint32_t length, const uint8_t *data)
{
    // A null data pointer counts as zero bytes and a long message is cut to the cache buffer size.
    // The loop and the copy below rely on this bound.
    const uint32_t kept = data ? std::min(length, WXIF_PASSTHRU_BYTES) : 0;
    // The trace line stays below 1997 characters.
    std::string line = "NotifyPgnPassthru: Received " + std::to_string(id & 0xFF) + " ";
    char hex[32];
    std::snprintf(hex, sizeof hex, "%06X (%06X)->", unsigned(id), unsigned(pgn));
    line += hex;
    // Each byte adds three characters, so the room is tested before it is appended. Long messages
    // are shortened in the trace, not in the cache.
    for (uint32_t i = 0; i < kept && line.size() + 3 < 1997; ++i) {
        std::snprintf(hex, sizeof hex, "%02X ", data[i]);
        line += hex;
    }
    line += '\n';
    platform::debugOutput(line);
    // Receives the full length, not the shortened one. The low byte of the 29-bit identifier is
    // the source address, so 0x09F80123 comes from 0x23, which the trace prints as 35.
    UpdateSensorPassthru(uint8_t(id & 0xFF), id, pgn, timeStamp, length, data);
    store(EvPassthru, "CWxInterface::NotifyPgnPassthru", [&](WxIFValueCache &c) {
        c.passthru.source = uint8_t(id & 0xFF);
        c.passthru.id = id;
        c.passthru.pgn = pgn;
        c.passthru.timeStamp = timeStamp;
        c.passthru.length = kept;
        // Clearing the buffer first keeps the tail of a longer earlier message from showing behind
        // a shorter one. The copy is skipped for zero bytes because data may then be null.
        std::fill(std::begin(c.passthru.data), std::end(c.passthru.data), 0);
        if (kept)
            std::memcpy(c.passthru.data, data, kept);
    });
}

// ---- NMEA 0183 ---------------------------------------------------------------------------

#define WX_VALUE(Name, Event, Entry)                                                               \
    void CWxInterface::Name(double v)                                                              \
    {                                                                                              \
        if (onBus(WxBus0183))                                                                      \
            store(Event, "CWxInterface::" #Name,                                                   \
                [&](WxIFValueCache &c) { SaveSensorDblData(&c.Entry, v); });                       \
    }

// With no sender address on this bus, bus selection is the sole gate. Entries and events match
// those of the NMEA 2000 handlers, and so do the handler names passed on, so the name alone does
// not tell which bus reported.
WX_VALUE(NotifyAirTempC, EvAirTemp, airTemp)
WX_VALUE(NotifyAttPitchD, EvPitch, pitch)
WX_VALUE(NotifyAttRollD, EvRoll, roll)
WX_VALUE(NotifyBarometricPressureIn, EvPressureIn, pressureIn)
WX_VALUE(NotifyBarometricPressureBars, EvPressureBars, pressureBars)
WX_VALUE(NotifyDewPointC, EvDewPoint, dewPoint)
WX_VALUE(NotifyHeatIndexC, EvHeatIndex, heatIndex)
WX_VALUE(NotifyHumidityRel, EvHumidity, humidity)
WX_VALUE(NotifyRateOfTurnD, EvRateOfTurn, rateOfTurn)
WX_VALUE(NotifyWindChillAppC, EvWindChillApp, windChillApp)
WX_VALUE(NotifyWindChillTrueC, EvWindChillTrue, windChillTrue)
WX_VALUE(NotifyWindSpeedAppKts, EvWindSpeedApp, windSpeedApp)
WX_VALUE(NotifyWindSpeedTrueKts, EvWindSpeedTrue, windSpeedTrue)
#undef WX_VALUE

#define WX_SOLO(Name, Event, Entry)                                                                \
    void CWxInterface::Name(double v)                                                              \
    {                                                                                              \
        if (onBus(WxBus0183))                                                                      \
            store(Event, "CWxInterface::" #Name,                                                   \
                [&](WxIFValueCache &c) { SaveSensorDSoloData(&c.Entry, v); });                     \
    }

WX_SOLO(NotifyGPSSogKts, EvSog, sog)
WX_SOLO(NotifyMagneticVar, EvMagneticVar, magneticVar)
WX_SOLO(NotifyWindDirAppTBow, EvWindAngleApp, windAngleApp)
#undef WX_SOLO

void CWxInterface::NotifyAttYawD(double v)
{
    if (onBus(WxBus0183))
        store(0, "CWxInterface::NotifyAttYawD",
            [&](WxIFValueCache &c) { SaveSensorDblData(&c.yaw, v); });
}

void CWxInterface::NotifyBootLoaderDone(int result)
{
    if (onBus(WxBus0183))
        store(EvBootDone, "CWxInterface::NotifyBootLoaderDone",
            [&](WxIFValueCache &c) { c.boot.result = result; });
}

// As on NMEA 2000, a null info still stores the result and raises the event. The record is
// converted, not copied as bytes, because its type differs from the cached one.
void CWxInterface::NotifyBootLoaderInfo(int result, const T_WX0183_BOOTINFO *info)
{
    if (onBus(WxBus0183))
        store(EvBootInfo, "CWxInterface::NotifyBootLoaderInfo", [&](WxIFValueCache &c) {
            c.boot.result = result;
            if (info)
                c.boot.info = bootInfoFrom0183(*info);
        });
}

void CWxInterface::NotifyBootLoaderProgram(double percent, int result)
{
    if (onBus(WxBus0183))
        store(EvBootProgress, "CWxInterface::NotifyBootLoaderProgram", [&](WxIFValueCache &c) {
            c.boot.percent = percent;
            c.boot.result = result;
        });
}

// The event is raised for a null cal too, with the cached calibration left unchanged, which
// matches the NMEA 2000 overload.
void CWxInterface::NotifyCompassCal(const T_WX0183_COMPASSCAL *cal)
{
    if (onBus(WxBus0183))
        store(EvCompassCal, "CWxInterface::NotifyCompassCal", [&](WxIFValueCache &c) {
            if (cal)
                c.compassCal = compassFrom0183(*cal);
        });
}

void CWxInterface::NotifyFormatCodeApp(int code)
{
    if (onBus(WxBus0183))
        store(EvFormatApp, "CWxInterface::NotifyFormatCodeApp",
            [&](WxIFValueCache &c) { c.formatCodeApp = code; });
}

void CWxInterface::NotifyFormatCodeEE(int code)
{
    if (onBus(WxBus0183))
        store(EvFormatEE, "CWxInterface::NotifyFormatCodeEE",
            [&](WxIFValueCache &c) { c.formatCodeEE = code; });
}

void CWxInterface::NotifyGPSCog(double trueDegrees, double magneticDegrees)
{
    if (onBus(WxBus0183))
        store(EvCog, "CWxInterface::NotifyGPSCog", [&](WxIFValueCache &c) {
            SaveSensorDSoloData(&c.cogTrue, trueDegrees);
            SaveSensorDSoloData(&c.cogMag, magneticDegrees);
        });
}

void CWxInterface::NotifyGPSPosition(double latitude, double longitude, int method)
{
    if (onBus(WxBus0183))
        store(EvPosition, "CWxInterface::NotifyGPSPosition", [&](WxIFValueCache &c) {
            SaveSensorDSoloData(&c.latitude, latitude);
            SaveSensorDSoloData(&c.longitude, longitude);
            SaveSensorISoloData(&c.gnssMethod, method);
        });
}

// One report carries both the satellite count and the mode, which NMEA 2000 delivers in separate
// calls. Both values are stored before the first event goes out, so a thread woken by either one
// finds the pair complete.
void CWxInterface::NotifyGPSNumSatsUsed(int satellites, int mode)
{
    if (!onBus(WxBus0183))
        return;
    store(EvGpsMode, "CWxInterface::NotifyGPSNumSatsUsed", [&](WxIFValueCache &c) {
        SaveSensorIntData(&c.satsUsed, satellites);
        SaveSensorISoloData(&c.gpsMode, mode);
    });
    signal(EvSatsUsed, "CWxInterface::NotifyGPSNumSatsUsed");
}

void CWxInterface::NotifyGPSNumSatsInView(int satellites)
{
    if (onBus(WxBus0183))
        store(EvSatsInView, "CWxInterface::NotifyGPSNumSatsInView",
            [&](WxIFValueCache &c) { SaveSensorIntData(&c.satsInView, satellites); });
}

// Both headings arrive together and are saved together, so the age check of saveHeading is not
// needed here.
void CWxInterface::NotifyHeading(double magneticDegrees, double trueDegrees)
{
    if (onBus(WxBus0183))
        store(EvHeading, "CWxInterface::NotifyHeading", [&](WxIFValueCache &c) {
            SaveSensorDSoloData(&c.headingMag, magneticDegrees);
            SaveSensorDSoloData(&c.headingTrue, trueDegrees);
        });
}

void CWxInterface::NotifyHeater(int first, int second, bool on)
{
    if (onBus(WxBus0183))
        store(EvHeater, "CWxInterface::NotifyHeater", [&](WxIFValueCache &c) {
            c.heater = T_WXIFHEATERDATA { first, second, on };
        });
}

// The record is read inside the lambda, which is fine because store runs it before this handler
// returns. The pointer need not stay valid after that.
void CWxInterface::NotifyOffsetAttitude(const T_WX0183_OFFSETS *offsets)
{
    if (offsets && onBus(WxBus0183))
        store(EvOffsetAttitude, "CWxInterface::NotifyOffsetAttitude", [&](WxIFValueCache &c) {
            applyOffsets(c.attitudeOffsets, offsets->validBits, offsets->value);
        });
}

void CWxInterface::NotifyPOSTResult(const uint8_t *results)
{
    // The copy length is taken from the cached array. This check stops the build if that size ever
    // departs from the size of the NMEA 0183 result block, where the copy would read too much or
    // too little.
    static_assert(sizeof(T_N2KPOSTRESULT::result) == POST_RESULT_SIZE_0183);
    if (results && onBus(WxBus0183))
        store(EvPOST, "CWxInterface::NotifyPOSTResult",
            [&](WxIFValueCache &c) { std::memcpy(c.post.result, results, sizeof c.post.result); });
}

// Items are rebuilt one at a time from value and time because the two item types differ. The loop
// runs over the cached array, so the incoming record must have at least as many items.
void CWxInterface::NotifyRain(const T_WX0183_RAIN *rain)
{
    if (rain && onBus(WxBus0183))
        store(EvRain, "CWxInterface::NotifyRain", [&](WxIFValueCache &c) {
            for (size_t i = 0; i < std::size(c.rain.item); ++i)
                c.rain.item[i] = { rain->item[i].value, rain->item[i].time };
        });
}

void CWxInterface::NotifySettingsAltitude(int altitude, int use2d, int pressure)
{
    if (onBus(WxBus0183))
        store(EvFixedAltitude, "CWxInterface::NotifySettingsAltitude", [&](WxIFValueCache &c) {
            c.fixedAltitude[0] = altitude;
            c.fixedAltitude[1] = use2d;
            c.fixedAltitude[2] = pressure;
        });
}

// The list is bounded before the lock is taken, and the cache receives the corrected copy. Unlike
// the NMEA 2000 overload, a null pointer raises no event.
void CWxInterface::NotifySettingsEnable(const T_WX0183_ENABLES *enables)
{
    if (enables && onBus(WxBus0183)) {
        const T_WX0183_ENABLES bounded = boundedEnables(*enables);
        store(EvEnables0183, "CWxInterface::NotifySettingsEnable",
            [&](WxIFValueCache &c) { c.sentenceEnables = bounded; });
    }
}

void CWxInterface::NotifySettingsOption(const T_WX0183_OPTIONS *options)
{
    if (options && onBus(WxBus0183))
        store(EvOptions, "CWxInterface::NotifySettingsOption",
            [&](WxIFValueCache &c) { c.options = optionsFrom0183(*options); });
}

void CWxInterface::NotifyWaterDepth(const T_WX0183_WATERDEPTH *depth)
{
    if (depth && onBus(WxBus0183))
        store(EvWaterDepth, "CWxInterface::NotifyWaterDepth",
            [&](WxIFValueCache &c) { c.waterDepth = depthFrom0183(*depth); });
}

// The second parameter is ignored and the byte is set to 255, so a sequence id left by an earlier
// NMEA 2000 report does not stay beside the new speed.
void CWxInterface::NotifyWaterSpeedKts(double knots, uint8_t)
{
    if (onBus(WxBus0183))
        store(EvWaterSpeed, "CWxInterface::NotifyWaterSpeedKts", [&](WxIFValueCache &c) {
            SaveSensorDblData(&c.waterSpeed, knots);
            c.waterSpeedByte = 255;
        });
}

void CWxInterface::NotifyWaterTempC(double v)
{
    if (onBus(WxBus0183))
        store(EvWaterTemp, "CWxInterface::NotifyWaterTempC",
            [&](WxIFValueCache &c) { c.waterTemp = v; });
}

void CWxInterface::NotifyWindDirTrueTNorth(double trueDegrees, double magneticDegrees)
{
    if (onBus(WxBus0183))
        store(EvWindDirNorth, "CWxInterface::NotifyWindDirTrueTNorth", [&](WxIFValueCache &c) {
            SaveSensorDSoloData(&c.windDirTrueNorth, trueDegrees);
            SaveSensorDSoloData(&c.windDirMagNorth, magneticDegrees);
        });
}

// Angle and speed are stored as one pair, in the same entries as on NMEA 2000, with the speed
// again in windSpeedTrueWater.
void CWxInterface::NotifyWindDirSpeedTrueTBow(double degrees, double knots)
{
    if (onBus(WxBus0183))
        store(EvWindTrueBow, "CWxInterface::NotifyWindDirSpeedTrueTBow", [&](WxIFValueCache &c) {
            SaveSensorDSoloData(&c.windDirTrueBow, degrees);
            SaveSensorDblData(&c.windSpeedTrueWater, knots);
        });
}
