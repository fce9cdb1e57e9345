/*
 * Records sensor readings as they arrive: a save stores the latest value, widens the low and high
 * bounds where the record has them, and stamps the time, while a clear puts the record back to its
 * default state. These helpers work on the record handed in, ignore a null pointer and take no
 * lock, so a record shared between threads needs its lock held by the caller. Clearing offsets or
 * options resets m_cache under m_cacheMutex first and then passes the request to the station of
 * the selected bus.
 */
#include "stationif/wxinterface.h"

#include "stationif/stationcommands0183.h"
#include "stationif/stationcommands2000.h"

#include "station0183/wxstationdata.h"
#include "station2000/n2kwxstationdata.h"

#include "platform/clock.h"

#include "stationif/guarded_p.h"

#include <cmath>

using stationif_detail::guarded;

namespace {

// Either sign of 999999 marks a bound that has no reading yet, so this number cannot serve as a
// real low or high.
template <class T> bool boundUnset(T bound)
{
    return std::abs(bound) == T(999999);
}

} // namespace

void CWxInterface::ClearSensorDblData(T_WXIFDDATA *record)
{
    if (record)
        *record = T_WXIFDDATA {};
}

void CWxInterface::ClearSensorIntData(T_WXIFIDATA *record)
{
    if (record)
        *record = T_WXIFIDATA {};
}

void CWxInterface::ClearSensorDSoloData(T_WXIFDSOLODATA *record)
{
    if (record)
        *record = T_WXIFDSOLODATA {};
}

void CWxInterface::ClearSensorISoloData(T_WXIFISOLODATA *record)
{
    if (record)
        *record = T_WXIFISOLODATA {};
}

void CWxInterface::ClearSensorHeatData(T_WXIFHEATERDATA *record)
{
    if (record)
        *record = T_WXIFHEATERDATA {};
}

void CWxInterface::SaveSensorDblData(T_WXIFDDATA *record, double v)
{
    if (!record)
        return;
    record->value = v;
    // The comparison alone is not enough: with low at -999999, a first reading of 12.5 is not
    // below it, and only the unset test lets 12.5 in.
    if (v < record->low || boundUnset(record->low))
        record->low = v;
    if (v > record->high || boundUnset(record->high))
        record->high = v;
    record->time = platform::wallSeconds();
}

void CWxInterface::SaveSensorIntData(T_WXIFIDATA *record, int v)
{
    if (!record)
        return;
    record->value = v;
    if (v < record->low || boundUnset(record->low))
        record->low = v;
    if (v > record->high || boundUnset(record->high))
        record->high = v;
    record->time = platform::wallSeconds();
}

void CWxInterface::SaveSensorDSoloData(T_WXIFDSOLODATA *record, double v)
{
    if (!record)
        return;
    record->value = v;
    record->time = platform::wallSeconds();
}

void CWxInterface::SaveSensorISoloData(T_WXIFISOLODATA *record, int v)
{
    if (!record)
        return;
    record->value = v;
    record->time = platform::wallSeconds();
}

WxIFValueCache CWxInterface::CopyValueCache() const
{
    // The lock is held until the return value has been copied, so the caller gets one consistent
    // snapshot.
    std::lock_guard lock(m_cacheMutex);
    return m_cache;
}

void CWxInterface::ClearOffsetInfo(int kind)
{
    guarded("CWxInterface::ClearOffsetInfo", [&] {
        {
            // The inner block ends the lock before the station is called, so the library never
            // runs with m_cacheMutex held by this function.
            std::lock_guard lock(m_cacheMutex);
            if (kind == 0) {
                m_cache.attitudeOffsets = T_N2KOFFSETS {};
            } else if (kind == 1) {
                // Only the offset's bit is dropped; the other valid bits of the depth record
                // survive.
                m_cache.waterDepth.validBits &= ~uint32_t(T_N2KWATERDEPTH::OffsetValid);
                m_cache.waterDepth.offsetMetres = 0.0;
            } else if (kind == 2) {
                m_cache.temperatureOffsets.validBits = 0;
            }
        }
        // A kind other than 0, 1 or 2 leaves the cache alone but still reaches the station.
        if (m_commBus == WxBus0183 && m_station0183)
            m_station0183->ClearOffsetInfo(kind);
        else if (m_commBus == WxBus2000 && m_station2000)
            m_station2000->ClearOffsetInfo(kind);
    });
}

void CWxInterface::ClearOptions()
{
    guarded("CWxInterface::ClearOptions", [&] {
        {
            std::lock_guard lock(m_cacheMutex);
            m_cache.options = T_N2KOPTIONS {};
        }
        if (m_commBus == WxBus0183 && m_station0183)
            m_station0183->ClearOptions();
        else if (m_commBus == WxBus2000 && m_station2000)
            m_station2000->ClearOptions();
    });
}
