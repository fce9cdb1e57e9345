#pragma once

#include <cstdint>

// Records that travel through IWxNotifyCallback and into CWxStationData. Their layouts are those
// of the NMEA 2000 station library's records of the same quantities, so the station interface
// copies either kind into one cache; the sizes are checked below because receivers copy them as
// blocks of bytes.

// No value has arrived for this quantity.
inline constexpr int NO_DATA_VALUE_0183 = 888888;
// A field that was not carried.
inline constexpr int NOT_CARRIED_0183 = 999999;

// Identity texts of the instrument (the reply to QueryVersionInfo).
struct T_WX0183_VERSIONINFO
{
    uint32_t validBits = 0; // bit 0 text A, bit 1 text B, bit 2 text C, bit 3 text D
    uint32_t firmwareValid[4] = {}; // bit 0 first text valid, bit 1 second text valid
    char textA[260] = {};
    char textB[260] = {};
    char textC[260] = {};
    char textD[260] = {};
    char firmwareFirst[4][260] = {};
    char firmwareSecond[4][260] = {};
};
static_assert(sizeof(T_WX0183_VERSIONINFO) == 3140);

// Attitude offsets: bit n of validBits set when value n came (azimuth, pitch, roll, whole degrees).
struct T_WX0183_OFFSETS
{
    uint32_t validBits = 0;
    int32_t value[3] = {};
};
static_assert(sizeof(T_WX0183_OFFSETS) == 16);

// Compass calibration state; NOT_CARRIED_0183 marks a field the reply did not carry.
struct T_WX0183_COMPASSCAL
{
    int32_t state = 0; // 0 stopped, 1 completed, 2 failed, 5 started
    int32_t failureReason = 0;
    int32_t gain[3] = {};
    int32_t linear[3] = {};
    int32_t angular = 0;
    int32_t dampPitchRoll = 0;
    int32_t dampRateGyro = 0;
    int32_t statusByte = 0;
};
static_assert(sizeof(T_WX0183_COMPASSCAL) == 48);

// Versions of the four flash regions reported by a boot-loader query; 0xFFFFFFFF = not available.
struct T_WX0183_BOOTINFO
{
    uint32_t firstVersion[4] = {};
    uint32_t secondVersion[4] = {};
    uint32_t imageId[4] = {};
};
static_assert(sizeof(T_WX0183_BOOTINFO) == 48);

struct T_WX0183_WATERDEPTH
{
    static constexpr uint32_t DepthValid = 1;
    static constexpr uint32_t OffsetValid = 2;
    uint32_t validBits = 0;
    uint8_t sequenceId = 255;
    double depthFeet = NO_DATA_VALUE_0183;
    double depthMetres = NO_DATA_VALUE_0183; // below the transducer plus the offset when it came
    double offsetMetres = NO_DATA_VALUE_0183;
    uint8_t reserved[8] = {};
};
static_assert(sizeof(T_WX0183_WATERDEPTH) == 40);

// Option settings: bit 0 true-wind option, bit 1 GNSS mode, bit 2 DGNSS mode, bits 3 and 4 the
// two further options.
struct T_WX0183_OPTIONS
{
    uint32_t validBits = 0;
    int32_t value[5] = {};
};
static_assert(sizeof(T_WX0183_OPTIONS) == 24);

// One self-test result byte per test number; 0xFF = no result.
inline constexpr int POST_RESULT_SIZE_0183 = 30;

// Rain: accumulation since the last reset (mm), rain duration (s), intensity (mm/h), peak
// intensity (mm/h); a value that never came is NO_DATA_VALUE_0183 with time 0.
struct T_WX0183_RAIN
{
    struct Item
    {
        double value = NO_DATA_VALUE_0183;
        uint32_t time = 0; // wall-clock seconds of the report
    };
    Item item[4];
};
static_assert(sizeof(T_WX0183_RAIN) == 64);

// One sentence-enable record.
struct EN_SENTENCE_T
{
    static constexpr uint32_t Enabled = 1;
    static constexpr uint32_t UseFineInterval = 2;
    static constexpr uint32_t InRegistry = 4;
    char name[24] = {}; // at most 19 characters
    uint32_t flags = 0;
    int32_t interval = 0; // tenths of a second
    int32_t fineInterval = 0; // hundredths of a second
};
static_assert(sizeof(EN_SENTENCE_T) == 36);

// The sentence-enable table of one enable set.
struct T_WX0183_ENABLES
{
    static constexpr int MaxRecords = 50;
    int32_t count = 0;
    uint32_t flags = 0; // bit 0: the instrument takes fine intervals
    EN_SENTENCE_T record[MaxRecords];
};
static_assert(sizeof(T_WX0183_ENABLES) == 1808);
