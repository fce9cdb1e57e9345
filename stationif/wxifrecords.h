#pragma once

#include "station2000/n2kaddressclaim.h"

#include <cstdint>

// Records that the station interface hands to the program by value. Texts are NUL-terminated,
// at most 39 characters.

// One gateway device (one channel of the NMEA 2000 station library).
struct T_IFN2KDEVICE
{
    uint8_t busError = 0;
    uint8_t connected = 0;
    int32_t channel = -1;
    char location[40] = {};
    char model[40] = {};
    char part[40] = {};
    char serial[40] = {};
    uint8_t properties[288] = {};
};

// The node that serves one sensor role.
struct T_IFN2KSENSOR
{
    T_ADDRESSCLAIM_DATA sensor;
    int32_t sensorIndex = -1; // into the sensor table; -1 none
    char model[40] = {};
    char part[40] = {};
    char serial[40] = {};
};

#include "station0183/wxrecords.h"
#include "station2000/n2krecords.h"

// The newest values as the station interface keeps them. Times are wall seconds since 1970.
// A bound of +999999 or -999999 counts as not set yet.
inline constexpr double WXIF_UNSET_BOUND = 999999.0;

struct T_WXIFDDATA
{
    double value = NO_DATA_DOUBLE;
    double high = WXIF_UNSET_BOUND;
    double low = -WXIF_UNSET_BOUND;
    uint32_t time = 0;
    bool operator==(const T_WXIFDDATA &) const = default;
};

struct T_WXIFIDATA
{
    int32_t value = NO_DATA_VALUE;
    int32_t high = 999999;
    int32_t low = -999999;
    uint32_t time = 0;
    bool operator==(const T_WXIFIDATA &) const = default;
};

struct T_WXIFDSOLODATA
{
    double value = NO_DATA_DOUBLE;
    uint32_t time = 0;
    bool operator==(const T_WXIFDSOLODATA &) const = default;
};

struct T_WXIFISOLODATA
{
    int32_t value = NO_DATA_VALUE;
    uint32_t time = 0;
    bool operator==(const T_WXIFISOLODATA &) const = default;
};

struct T_WXIFHEATERDATA
{
    int32_t first = 999999;
    int32_t second = 999999;
    bool on = false;
    bool operator==(const T_WXIFHEATERDATA &) const = default;
};

// Rain as the NMEA 0183 station reports it: accumulation (mm), duration (s), intensity (mm/h),
// peak intensity (mm/h), each with the time it came.
struct T_WXIFRAINDATA
{
    struct Item
    {
        double value = NO_DATA_DOUBLE;
        uint32_t time = 0;
    };
    Item item[4];
};

// The newest message handed through for the diagnostics view.
inline constexpr uint32_t WXIF_PASSTHRU_BYTES = 300;
struct T_WXIFPASSTHRU
{
    uint8_t source = 0; // low 8 bits of the id
    uint32_t id = 0;
    uint32_t pgn = 0;
    uint8_t data[WXIF_PASSTHRU_BYTES] = {};
    uint32_t length = 0; // bytes in data, never more than WXIF_PASSTHRU_BYTES
    uint32_t timeStamp = 0;
};

// The boot-loader job's latest report.
struct T_WXIFBOOTSTATUS
{
    int32_t result = 0;
    double percent = 0.0;
    T_N2KBOOTINFO info {};
};

inline constexpr int WXIF_ROLE_COUNT = 8;

// One entry per quantity. Written by the station libraries' notification handlers, copied whole
// by the notify thread before each delivery.
struct WxIFValueCache
{
    T_WXIFDDATA airTemp, pitch, roll, yaw, pressureIn, pressureBars, dewPoint, humidity, heatIndex,
        rateOfTurn, waterSpeed, windChillApp, windChillTrue, windSpeedApp, windSpeedTrue,
        windSpeedTrueWater;
    T_WXIFDSOLODATA headingTrue, headingMag, cogTrue, cogMag, latitude, longitude, sog, magneticVar,
        windAngleApp, windDirTrueBow, windDirTrueNorth, windDirMagNorth;
    T_WXIFIDATA satsUsed, satsInView;
    T_WXIFISOLODATA gnssMethod, gpsMode;
    T_WXIFHEATERDATA heater;
    double waterTemp = NO_DATA_DOUBLE;
    uint8_t waterSpeedByte = 255;
    T_N2KCOMPASSCAL compassCal {};
    T_WXIFBOOTSTATUS boot;
    int32_t formatCodeApp = 0;
    int32_t formatCodeEE = 0;
    T_N2KOFFSETS attitudeOffsets {};
    T_N2KOFFSETS temperatureOffsets {};
    T_WXIFPASSTHRU passthru;
    T_N2KPOSTRESULT post;
    T_WXIFRAINDATA rain;
    uint8_t rSense[WXIF_ROLE_COUNT] = {};
    int32_t fixedAltitude[3] = { 999999, 254, 0 };
    T_N2KOPTIONS options {};
    T_N2KWATERDEPTH waterDepth;
    T_WX0183_ENABLES sentenceEnables {};
    T_N2KPGNENABLES pgnEnables {};
    T_N2KSPEEDCAL speedCal {};
    T_N2KSPEEDPULSE speedPulse {};
};

// One entry of the sensor table as the program sees it. Texts are NUL-terminated, at most 49
// (names) or 79 (configuration) characters.
inline constexpr int WXIF_SENSOR_PGNS = 50;
struct T_2000SENSOR_DEF
{
    T_ADDRESSCLAIM_DATA sensor; // address 254: entry not available
    uint16_t certificationLevel = 0;
    uint16_t loadEquivalency = 0;
    uint32_t databaseVersion = 0;
    uint32_t productCode = 0;
    char productModelId[50] = {}; // as the product information gave it
    char modelId[50] = {};
    char modelVersion[50] = {};
    char partNumber[50] = {};
    char serialCode[50] = {};
    char modelWord3[50] = {};
    char softwareVersion[50] = {};
    char firmwareFirst[4][50] = {};
    char firmwareSecond[4][50] = {};
    char modelWord2[50] = {};
    char softwareWordA[50] = {};
    char softwareWordB[50] = {};
    char config[3][80] = {};
    uint32_t infoBits = 0;
    uint32_t abilityBits = 0;
    uint32_t rxPgns[WXIF_SENSOR_PGNS] = {};
    uint32_t txPgns[WXIF_SENSOR_PGNS] = {};
};

// Information bits of T_2000SENSOR_DEF.
enum : uint32_t {
    SENSORINFO_MODEL = 1,
    SENSORINFO_NUMBERS = 2,
    SENSORINFO_VERSIONS = 4,
    SENSORINFO_CLAIM = 8,
    SENSORINFO_CONFIG = 16,
    SENSORINFO_RXPGNS = 32,
    SENSORINFO_TXPGNS = 64,
};
// Ability bits: bit n for sensor role n, and the answer to the maker's boot-state query.
inline constexpr uint32_t SENSORABILITY_BOOTSTATE = 256;

// The last message of one PGN from one sensor.
struct T_PGN
{
    uint32_t id = 0;
    uint32_t pgn = 0;
    uint32_t ticks = 0; // milliseconds since start of the reception
    uint32_t interval = 0; // milliseconds since the reception before; 0 for the first
    uint32_t length = 0;
    uint8_t data[300] = {};
};

// A manufacturer's name by NMEA 2000 manufacturer code.
struct T_MANUFACTURERS
{
    uint32_t code = 0;
    char name[40] = {};
};

// One stored record of a quantity, as GetLogData hands it out.
struct LOGDATA
{
    int32_t time = 0;
    double value = 0.0;
};
