#pragma once

// The quantities of the data store: their numbers, file names, the role whose sensor owns them
// and where their values are in the value cache.

#include "stationif/wxifrecords.h"
#include "stationif/wxinterface.h"

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr size_t DataStoreRecordSize = 8; // f32 value, i32 time, little-endian
inline constexpr const char *DataStoreMutexName = "DataStoreMutex";

void encodeDataStoreRecord(float value, int32_t time, uint8_t *out);
void decodeDataStoreRecord(const uint8_t *in, float &value, int32_t &time);

struct WxStoredQuantity
{
    int number;
    const char *name;
    uint32_t role;
    T_WXIFDDATA WxIFValueCache::*value; // null for an integer quantity
    T_WXIFIDATA WxIFValueCache::*integer;
    // For the two pressures: the other pressure and its factor, when the own value is unusable.
    T_WXIFDDATA WxIFValueCache::*fallback;
    double fallbackFactor;
};

inline constexpr double MillibarsToInches = 0.029529971444518;
inline constexpr double InchesToMillibars = 33.86388;

inline constexpr WxStoredQuantity StoredQuantities[] = {
    { 1, "AirTempC", WxRoleWeather, &WxIFValueCache::airTemp, nullptr, nullptr, 0 },
    { 2, "BPIn", WxRoleWeather, &WxIFValueCache::pressureIn, nullptr, &WxIFValueCache::pressureBars,
        MillibarsToInches },
    { 3, "BPBars", WxRoleWeather, &WxIFValueCache::pressureBars, nullptr,
        &WxIFValueCache::pressureIn, InchesToMillibars },
    { 4, "DewpointC", WxRoleWeather, &WxIFValueCache::dewPoint, nullptr, nullptr, 0 },
    { 5, "GPSSatsInUse", WxRoleGPS, nullptr, &WxIFValueCache::satsUsed, nullptr, 0 },
    { 6, "GPSSatsInView", WxRoleGPS, nullptr, &WxIFValueCache::satsInView, nullptr, 0 },
    { 7, "HeatIndexC", WxRoleWeather, &WxIFValueCache::heatIndex, nullptr, nullptr, 0 },
    { 8, "HumidityRelPercent", WxRoleWeather, &WxIFValueCache::humidity, nullptr, nullptr, 0 },
    { 9, "RateOfTurnD", WxRoleAttitude, &WxIFValueCache::rateOfTurn, nullptr, nullptr, 0 },
    { 10, "WaterSpeedKts", WxRoleWaterSpeed, &WxIFValueCache::waterSpeed, nullptr, nullptr, 0 },
    { 11, "WindChillAppC", WxRoleWeather, &WxIFValueCache::windChillApp, nullptr, nullptr, 0 },
    { 12, "WindChillTrueC", WxRoleWeather, &WxIFValueCache::windChillTrue, nullptr, nullptr, 0 },
    { 13, "WindSpeedAppKts", WxRoleWind, &WxIFValueCache::windSpeedApp, nullptr, nullptr, 0 },
    { 14, "WindSpeedTrueKts", WxRoleWind, &WxIFValueCache::windSpeedTrue, nullptr, nullptr, 0 },
    { 15, "WindSpeedTrueRefToWaterKts", WxRoleWind, &WxIFValueCache::windSpeedTrueWater, nullptr,
        nullptr, 0 },
};

// The quantity of number 1..15, or null.
inline const WxStoredQuantity *storedQuantity(int number)
{
    return number >= 1 && number <= 15 ? &StoredQuantities[number - 1] : nullptr;
}

struct WxStoredRole
{
    uint32_t role;
    const char *name;
};

// The five roles that own stored quantities, in the order of the diagnostic lines.
inline constexpr std::array<WxStoredRole, 5> StoredRoles = { {
    { WxRoleAttitude, "Attitude" },
    { WxRoleGPS, "GPS" },
    { WxRoleWaterSpeed, "WaterSpeed" },
    { WxRoleWeather, "Weather" },
    { WxRoleWind, "Wind" },
} };
// Indexes into StoredRoles: the order of storing (Weather, Attitude, GPS, WaterSpeed, Wind) and
// of compaction (Weather, GPS, Attitude, Wind, WaterSpeed).
inline constexpr size_t StoreOrder[] = { 3, 0, 1, 2, 4 };
inline constexpr size_t CompactOrder[] = { 3, 1, 0, 4, 2 };
