#pragma once

// Internals of Cn2kWxStationData shared by its source files.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "pgntable/pgntable.h"
#include "station2000/n2kcallbackserver.h"
#include "station2000/n2krecords.h"
#include "station2000/n2kwxaccesslevel.h"
#include "station2000/n2kwxaddress.h"
#include "station2000/n2kwxgateway_p.h"
#include "station2000/n2kwxutilityparse.h"

#include "platform/event.h"
#include "platform/thread.h"

class Cn2kWxBootLoader;
class Cn2kWxStationData;
class n2kCallback;

// The station's events in the order the notify thread serves them (lowest first).
enum StationEvent : int {
    EvQuit,
    EvAddressClaim,
    EvAirTemp,
    EvPitch,
    EvRoll,
    EvYaw,
    EvPressure,
    EvBootLoaderDone,
    EvBootLoaderInfo,
    EvBootLoaderProgram,
    EvBootState,
    EvBusAck,
    EvBusError,
    EvCompassCal,
    EvDewPoint,
    EvFormatCodeApp,
    EvFormatCodeEE,
    EvGpsCog,
    EvGpsMode,
    EvGpsPosition,
    EvGpsSatsUsed,
    EvGpsSatsInView,
    EvGpsSog,
    EvHeadingMag,
    EvHeadingTrue,
    EvHeater,
    EvHeatIndex,
    EvHumidity,
    EvInfoConfig,
    EvInfoModel,
    EvInfoNumber,
    EvInfoProduct,
    EvInfoVersion,
    EvMagneticVar,
    EvOffsetAttitude,
    EvOffsetTemperature,
    EvPgnListRx,
    EvPgnListTx,
    EvPgnNotify,
    EvPgnPassthru,
    EvPostResult,
    EvRateOfTurn,
    EvRSense,
    EvSettingsAltitude,
    EvSettingsEnable,
    EvSettingsOption,
    EvWaterDepth,
    EvWaterSpeed,
    EvWaterSpeedPulse,
    EvWaterSpeedCal,
    EvWaterTemp,
    EvWindChillApp,
    EvWindChillTrue,
    EvWindDirApp,
    EvWindDirTrueNorth,
    EvWindDirTrueBow,
    EvWindSpeedApp,
    EvWindSpeedTrue,
    StationEventCount
};
static_assert(StationEventCount == 58);

// Role numbers of the decoders.
enum SensorRole : int {
    RoleCurrent = -1,
    RoleAttitude = 0,
    RoleCompass = 1,
    RoleGps = 2,
    RoleWaterDepth = 3,
    RoleWaterSpeed = 4,
    RoleWaterTemp = 5,
    RoleWeather = 6,
    RoleWind = 7,
};

// A record handed from the gateway thread to the notify thread: written and copied whole under
// its own lock, so a reader never sees half of an update; the newest value wins.
template <class T> class Guarded
{
public:
    T load() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void store(const T &value)
    {
        std::lock_guard lock(m_mutex);
        m_value = value;
    }
    template <class F> auto update(F &&f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value {};
};

// A value and the node it came from.
template <class T> struct Sourced
{
    T value {};
    uint8_t source = NO_ADDRESS;
};

struct DirectionPair
{
    T_N2KDSOLODATA trueNorth;
    T_N2KDSOLODATA magnetic;
};

struct GpsPosition
{
    T_N2KDSOLODATA latitude;
    T_N2KDSOLODATA longitude;
    T_N2KISOLODATA method;
};

struct BowWind
{
    T_N2KDSOLODATA direction;
    T_N2KDDATA speed;
};

struct WaterSpeed
{
    T_N2KDDATA speed;
    uint8_t sequenceId = 255;
};

struct AltitudeSettings
{
    int32_t altitude = 999999; // tenths of a metre
    int32_t switch2D = 999999;
    int32_t pressureSetting = 999999;
};

struct BootLoaderReport
{
    double progress = 0.0;
    int32_t result = 0;
    T_N2KBOOTINFO info;
};

struct ProductRecord
{
    enum : uint32_t { InUse = 1, Complete = 2, Reported = 4 };
    uint32_t state = 0;
    T_TOLPRODUCT_INFO info;
};

// Unit conversions of received fields, with the system's own constants.
namespace n2kunits {
inline constexpr double DegreesPerRadian = 57.3;
inline constexpr double KnotsPerMetrePerSecond = 1.9438445;
inline constexpr double FeetPerMetre = 3.2808398950131235;

inline double celsius(uint32_t centiKelvin)
{
    return centiKelvin * 0.01 - 273.15;
}
inline double knots(uint32_t centiMetresPerSecond)
{
    return centiMetresPerSecond * 0.01 * KnotsPerMetrePerSecond;
}
inline double degrees(double tenThousandthRadians)
{
    return tenThousandthRadians * 0.0001 * DegreesPerRadian;
}
inline double barFromHectopascal(uint32_t hPa)
{
    return hPa * 100.0 * 0.01 / 1000.0;
}
inline double single(double v)
{
    return double(float(v));
}
inline double wrap360(double v)
{
    while (v >= 360.0)
        v -= 360.0;
    while (v < 0.0)
        v += 360.0;
    return v;
}
// Nearest tenth, halves away from zero.
inline double roundTenths(double x)
{
    const double scaled = x * 10.0;
    long long n = static_cast<long long>(scaled);
    if (std::fabs(scaled) - std::fabs(double(n)) >= 0.5)
        n += x < 0 ? -1 : 1;
    return double(n) / 10.0;
}
} // namespace n2kunits

// Not-available limits of received fields.
namespace n2klimits {
inline bool validU16(uint32_t raw)
{
    return raw < 0xFFFE;
}
inline bool validI16(uint32_t raw)
{
    return int16_t(uint16_t(raw)) < 0x7FFD;
}
inline bool validI32(uint32_t raw)
{
    return int32_t(raw) < 0x7FFFFFFD;
}
inline bool validI64(uint64_t raw)
{
    return int64_t(raw) < 0x7FFFFFFFFFFFFFFDLL;
}
} // namespace n2klimits

// An outgoing payload built field by field, little-endian; bytes beyond its capacity are dropped.
class FrameWriter
{
public:
    static constexpr int Capacity = 300;
    FrameWriter &u8(uint32_t v)
    {
        if (m_size < Capacity)
            m_bytes[size_t(m_size++)] = uint8_t(v);
        return *this;
    }
    FrameWriter &u16(uint32_t v) { return u8(v).u8(v >> 8); }
    FrameWriter &u24(uint32_t v) { return u16(v).u8(v >> 16); }
    FrameWriter &u32(uint32_t v) { return u16(v).u16(v >> 16); }
    FrameWriter &bytes(const uint8_t *p, int n)
    {
        for (int i = 0; p && i < n; ++i)
            u8(p[i]);
        return *this;
    }
    FrameWriter &fill(int n, uint8_t v)
    {
        for (int i = 0; i < n; ++i)
            u8(v);
        return *this;
    }
    void set(int index, uint8_t v)
    {
        if (index >= 0 && index < m_size)
            m_bytes[size_t(index)] = v;
    }
    const uint8_t *data() const { return m_bytes.data(); }
    int size() const { return m_size; }

private:
    std::array<uint8_t, Capacity> m_bytes {};
    int m_size = 0;
};

// The maker's identity in outgoing frames.
namespace n2kmaker {
inline constexpr uint16_t Code = 1211;
inline constexpr uint8_t IndustryGroup = 4;
// Bytes 0-1 of the maker's proprietary frames: code, reserved bits set, industry group.
inline constexpr uint16_t Header = Code | 0x1800 | IndustryGroup << 13;
// Opens the parameter list of a group function on a proprietary PGN: {1, code}, {3, group}.
inline FrameWriter &identityPairs(FrameWriter &f)
{
    return f.u8(1).u16(Code).u8(3).u8(IndustryGroup);
}
} // namespace n2kmaker

class Cn2kWxStationDataPrivate
{
public:
    explicit Cn2kWxStationDataPrivate(Cn2kWxStationData *q);
    ~Cn2kWxStationDataPrivate();

    // Wakes the notify thread for the event; false (with an error code) when that failed.
    bool signal(StationEvent event, int *errorCode);
    // Signals, reporting a failure under the decoder's name.
    void notify(StationEvent event, const char *reporter);
    // Calls the client's operation of the event with the stored values.
    void serve(StationEvent event, n2kCallback &cb);
    // serve() on the registered client, if any; a client that throws is reported and skipped.
    void deliver(StationEvent event);
    // The notify thread: each round serves every signalled event, lowest position first.
    void notifyLoop(platform::Event &stop);
    void stopNotifyThread();
    // The reception time of a message: seconds since 1970.
    uint32_t now() const;

    // ORs a kind bit into the sender's PGN-notification entry while marking is on.
    void markKind(uint8_t sender, uint32_t kindBit, const char *reporter);
    // The entry of the address, taking a free one; -1 when all belong to other addresses.
    static int findSensorPgnFlags(T_N2KPGNFLAGS_TABLE &table, uint8_t address);

    void refreshRoleCache();

    // Writes a value and its time into a record of a quantity and remembers the sender.
    template <class Rec>
    static void storeValue(
        Guarded<Sourced<Rec>> &record, double value, uint32_t time, uint8_t sender)
    {
        record.update([&](Sourced<Rec> &s) {
            s.value.value = value;
            s.value.time = time;
            s.source = sender;
        });
    }
    // Writes a value only: the record's time stays.
    template <class Rec>
    static void storeValueOnly(Guarded<Sourced<Rec>> &record, double value, uint8_t sender)
    {
        record.update([&](Sourced<Rec> &s) {
            if constexpr (std::is_arithmetic_v<Rec>)
                s.value = value;
            else
                s.value.value = value;
            s.source = sender;
        });
    }

    Cn2kWxStationData *q;
    Cn2kWxUtilityParse parse;

    // Client.
    std::recursive_mutex callbackMutex; // held while a callback runs and while the holder changes
    std::unique_ptr<Cn2kCallbackServer> callbackServer;
    void *window = nullptr;
    int connection = 0;
    std::string startDirectory;

    // Roles.
    mutable std::mutex roleMutex;
    std::array<T_N2KROLEENTRY, 10> roles {};
    std::array<std::atomic<uint8_t>, 9> roleAddress {}; // role + 1 -> address; 254 none

    // PGN notification.
    std::atomic<bool> pgnNotifyOn = false;
    Guarded<T_N2KPGNFLAGS_TABLE> pgnFlags;

    // Catalogue of PGNs: which are broadcast.
    CPgnTable pgnTable;
    bool isBroadcast(uint32_t pgn);
    enum : uint32_t { CacheValid = 1, CacheBroadcast = 2 };
    std::array<std::atomic<uint32_t>, 64> broadcastCache {};

    // Receive filters.
    std::atomic<bool> filterCommonPgns = false;
    mutable std::mutex filterMutex;
    int filterCount = 0;
    std::array<T_N2KSENSORFILTER, 5> filters {};

    // The first error-log write of a run (process-wide) starts the file afresh.
    static std::atomic<bool> firstErrorLogWrite;
    // A faulty node can send invalid frames without end: the error log of a run stops at this
    // size with one line saying so (process-wide, cleared when a run starts the file afresh).
    static constexpr std::uintmax_t ErrorLogLimitBytes = 8u * 1024 * 1024;
    static std::atomic<bool> errorLogFull;

    // Logging settings.
    std::mutex loggingMutex;
    bool decodedLogOn = false;
    std::string decodedLogPath;

    // Address table.
    std::unique_ptr<Cn2kWxAddress> addressTable;

    // Product information.
    std::mutex productMutex;
    std::array<ProductRecord, 20> products {};

    // Values and replies, each with the node it came from.
    Guarded<Sourced<T_N2KDDATA>> airTemp, pitch, roll, yaw, pressure, dewPoint, heatIndex, humidity,
        rateOfTurn, windChillApp, windChillTrue, windSpeedApp, windSpeedTrue;
    Guarded<Sourced<T_N2KDSOLODATA>> gpsSog, headingMag, headingTrue, magneticVar, windDirApp;
    Guarded<Sourced<DirectionPair>> gpsCog, windDirTrueNorth;
    Guarded<Sourced<GpsPosition>> gpsPosition;
    Guarded<Sourced<T_N2KIDATA>> gpsMode, gpsSatsUsed, gpsSatsInView;
    Guarded<Sourced<BowWind>> windTrueBow;
    Guarded<Sourced<WaterSpeed>> waterSpeed;
    Guarded<Sourced<double>> waterTemp;
    Guarded<Sourced<T_N2KWATERDEPTH>> waterDepth;
    Guarded<Sourced<T_N2KHEATERDATA>> heater;
    Guarded<Sourced<int32_t>> bootState, formatCodeApp, formatCodeEE;
    Guarded<Sourced<BootLoaderReport>> bootLoader;
    std::atomic<bool> bootLoaderBusy = false; // from a job's start to its end
    std::mutex bootLoaderMutex; // the job pointer, so a stop request never reaches a deleted job
    Cn2kWxBootLoader *bootLoaderJob = nullptr;
    std::array<std::atomic<uint8_t>, 3> bootLoaderSource {}; // done, info, progress
    Guarded<T_N2KBUSACK> busAck;
    std::atomic<uint32_t> busErrorBits = 0;
    std::atomic<int> connectedChannel = -1;
    Guarded<Sourced<T_N2KCOMPASSCAL>> compassCal;
    Guarded<T_N2KINFOCONFIG> infoConfig;
    std::array<std::atomic<uint8_t>, 3> infoSource {}; // model, number, version
    Guarded<T_N2KPRODUCTINFO> productInfo;
    Guarded<Sourced<T_N2KOFFSETS>> offsetAttitude, offsetTemperature;
    Guarded<Sourced<T_N2KPGNLIST>> pgnListRx, pgnListTx;
    // Every passed-through frame, oldest first, until the notification thread hands them on: the
    // client times each PGN's frames, so none may be lost to a newer one. A client that stops
    // taking them loses the oldest beyond the bound.
    static constexpr size_t PassthruQueueMax = 1024;
    Guarded<std::deque<T_N2KPASSTHRU>> passthru;
    std::atomic<bool> passthruOn = false;
    // Whether an address claim refreshes the gateway's monitor list; cleared by Init and set by
    // nothing in the station: the list follows the sensor roles only.
    std::atomic<bool> monitorUpdate = false;
    Guarded<Sourced<T_N2KPOSTRESULT>> postResult;
    Guarded<Sourced<uint32_t>> rSense;
    Guarded<Sourced<AltitudeSettings>> altitude;
    Guarded<Sourced<T_N2KPGNENABLES>> pgnEnables;
    Guarded<Sourced<T_N2KOPTIONS>> options;
    Guarded<Sourced<T_N2KSPEEDCAL>> speedCal;
    Guarded<Sourced<T_N2KSPEEDPULSE>> speedPulse;

    // One auto-reset event per station event; position 0 (quit) is the notify thread's own stop
    // event. Null when the events could not be made.
    std::unique_ptr<std::array<platform::Event, StationEventCount>> events;
    platform::Thread notifyThread;

    // Access level of the station's commands, and the code of each level.
    std::unique_ptr<Cn2kWxAccessLevel> accessLevel;
    std::array<uint32_t, 6> accessCodes {};
    // The acknowledgement of the device-instance command and the node it is awaited from.
    std::atomic<bool> instanceAckReceived = false;
    std::atomic<bool> instanceAckClean = false;
    std::atomic<uint8_t> instanceAckPeer = NO_ADDRESS;
    // Entries of the PGN enable settings gathered so far.
    std::atomic<uint32_t> pgnEnableCount = 0;

    // Gateway drivers, the connected channel and the gateway thread.
    GatewayBinding gw;
};
