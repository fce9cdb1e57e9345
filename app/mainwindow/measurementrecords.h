#pragma once

#include "station2000/n2krecords.h"

#include <array>
#include <cstdint>

// What the main window keeps of every measured quantity. Values are in the records' fixed units
// (degrees Celsius, knots, millibars, feet, degrees); conversion happens only for display.

// 888888: nothing received; 999999: timed out or not derivable (and the seed of a lowest value);
// -999999: the seed of a highest value.
inline constexpr double kNoData = NO_DATA_DOUBLE;
inline constexpr double kInvalidated = 999999.0;
inline constexpr int kNoDataInt = NO_DATA_VALUE;
inline constexpr int kInvalidatedInt = 999999;

// Data lies strictly between the markers.
constexpr bool IsValidValue(double v)
{
    return v > -kNoData && v < kNoData;
}
constexpr bool IsValidValue(int v)
{
    return v > -kNoDataInt && v < kNoDataInt;
}

// When a quantity last arrived and how long it may stay silent. The value handlers stamp it;
// the data time-out check reads it.
struct HeartBeat
{
    int32_t lastUpdate = 0; // wall seconds
    uint8_t timedOut = 0;
    int32_t nextRedraw = 0; // wall seconds
    uint64_t previousArrival = 0; // 100 ns units; 0 none yet
    int32_t timeOut = 0; // seconds
    int32_t baseTimeOut = 0; // seconds
    double meanInterval = 0.0; // ms
    int32_t count = 0;
};

// A quantity shown with its extremes and trend.
template <class T> struct BasicValueRecord
{
    static constexpr T kStartCurrent = T(kNoDataInt);
    T current = kStartCurrent;
    T previous = kStartCurrent;
    T highest = T(-kInvalidatedInt);
    T lowest = T(kInvalidatedInt);
    uint8_t falling = 0;
    uint8_t rising = 0;
    HeartBeat heartBeat;

    // current = v; extremes and trend only from data, so a marker never becomes a highest or
    // lowest value nor a trend.
    void Store(T v)
    {
        current = v;
        if (!IsValidValue(v))
            return;
        if (v < lowest)
            lowest = v;
        if (v > highest)
            highest = v;
        if (IsValidValue(previous)) {
            if (v > previous)
                rising = 1;
            else if (v < previous)
                falling = 1;
        }
    }
    void Advance() { previous = current; }
    void Reset() { *this = BasicValueRecord(); }
};
using ValueRecord = BasicValueRecord<double>;
using IntValueRecord = BasicValueRecord<int32_t>;

// A quantity shown without extremes or trend.
struct SingleValue
{
    double value = kNoData;
    HeartBeat heartBeat;
};

// A wind: its speed, its directions and the copies the centre gauge shows. 999999: no direction.
struct WindRecord
{
    ValueRecord speed;
    double dirMagnetic = kInvalidated; // from magnetic north
    double dirTrue = kInvalidated; // from true north
    double angleBow = kInvalidated; // from the bow
    double bowCopy = kInvalidated;
    double magneticCopy = kInvalidated;
    double trueCopy = kInvalidated;
    HeartBeat heartBeat;
};

struct GpsBlock
{
    double cogTrue = kInvalidated;
    double cogMagnetic = kInvalidated;
    double sogKts = kInvalidated;
    double latitude = kInvalidated;
    double longitude = kInvalidated;
    int32_t mode = kInvalidatedInt;
    int32_t positionMethod = kInvalidatedInt; // the third position value; the first one stays
    HeartBeat cogBeat, positionBeat, sogBeat;
};

struct HeadingBlock
{
    double headingTrue = kInvalidated;
    double headingMagnetic = kInvalidated;
    double magneticVariation = 0.0;
    HeartBeat heartBeat;
};

// Wind chill as the sensor sends it, or else derived from the air temperature.
struct WindChillPair
{
    ValueRecord apparent;
    ValueRecord trueWind;
    HeartBeat heartBeat; // shared by both
    uint8_t fromSensor = 0; // set by the first valid wind chill of the sensor
    int32_t sensorArrival = 0; // wall seconds of the sensor's last valid wind chill
};

struct RainRecord
{
    std::array<double, 4> values { kNoData, kNoData, kNoData, kNoData };
    HeartBeat firstBeat, fourthBeat;
};

inline constexpr int kZAzoreStates = 8;
struct ZAzoreRecord
{
    std::array<uint8_t, kZAzoreStates> states { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    HeartBeat heartBeat;
};

struct HeaterRecord
{
    int32_t first = kInvalidatedInt;
    int32_t second = kInvalidatedInt;
    bool on = false;
};

// Every record the main window keeps, in one place so a reset is one assignment per group.
struct MeasurementRecords
{
    ValueRecord airTemp;
    WindRecord appWind;
    ValueRecord pitch;
    ValueRecord roll;
    ValueRecord pressure; // millibars
    ValueRecord dewPoint;
    ValueRecord heatIndex;
    ValueRecord humidity;
    IntValueRecord satsUsed;
    IntValueRecord satsInView;
    GpsBlock gps;
    HeadingBlock heading;
    SingleValue rateOfTurn;
    WindRecord trueWind;
    SingleValue waterDepth; // feet
    ValueRecord waterSpeed;
    SingleValue waterTemp;
    WindRecord waterWind; // speed and bow-angle copy only
    WindChillPair windChill;
    RainRecord rain;
    ZAzoreRecord zAzore;
    HeaterRecord heater;
};

// The screen groups that optional sensors switch on, and the requests to the painting.
struct ScreenGroups
{
    bool weather = false; // humidity, dew point or heat index arrived
    bool water = false; // water speed or water-relative wind arrived
    bool heatIndexMode = false; // heat-index gauge in place of wind chill
};

// Per-gauge "has data" flags; a disabled gauge shows no data.
enum class Gauge : int {
    AirTemp,
    AppWind,
    Barometer,
    Center,
    DewPoint,
    GPS,
    HeatIndex,
    Humidity,
    TrueWind,
    WaterWind,
    WaterSpeed,
    WindChill,
    PitchRoll,
    Pitch,
    Roll,
    Count
};
inline constexpr int kGaugeCount = static_cast<int>(Gauge::Count);
