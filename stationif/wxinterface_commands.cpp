// Bus selection and the routing of the program's commands to the library of the selected bus.
#include "stationif/wxinterface.h"

#include "stationif/stationcommands0183.h"
#include "stationif/stationcommands2000.h"
#include "stationif/wxifutility.h"

#include "platform/debugoutput.h"
#include "platform/messages.h"

#include "stationif/guarded_p.h"

#include <chrono>
#include <thread>

using stationif_detail::guarded;

namespace {

// Time given to a command that asks for a wait before events are processed and the next step
// follows.
constexpr auto CommandPause = std::chrono::milliseconds(10);

// Sets a flag for the lifetime of the object.
class FlagScope
{
public:
    explicit FlagScope(std::atomic<bool> &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    // Runs on every way out of the scope, an exception included. It writes false instead of
    // restoring an earlier value, so two scopes on the same flag must not overlap: the inner one
    // would clear it too early.
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    std::atomic<bool> &m_flag;
};

} // namespace

void CWxInterface::ProcessEvents()
{
    // With a utility object its own event handling is used; without one the platform's message
    // pump takes over, so waiting commands still let messages through.
    if (m_utility)
        m_utility->ProcessEvents();
    else
        platform::pumpMessages();
}

void CWxInterface::PumpWait(int ms)
{
    platform::pumpFor(ms);
}

// Returns the mode the station had before, for the caller to hand back in a second call, or -1
// when there is nothing to restore: no station, a negative mode, or a failure before the mode
// could be read.
int CWxInterface::SetMode(StationCommands2000 *station, int mode)
{
    if (!station || mode < 0)
        return -1;
    int previous = -1;
    try {
        previous = station->GetMode();
        // Already in the wanted mode, so no DefineMode is sent. The mode is still returned, and
        // the caller's later restore is then normally a no-op too.
        if (previous == mode)
            return previous;
        station->DefineMode(mode);
        return previous;
    } catch (...) {
        // If GetMode worked and DefineMode threw, previous holds the mode that was read, so the
        // caller still tries to restore it.
        stationif_detail::reportException("CWxInterface::SetMode");
        return previous;
    }
}

// Common path for commands to the source role on NMEA 2000: check the bus and role, copy the
// role's address claim, optionally switch to mode 0, run the call, wait or pump, and put the mode
// back. False means either that the call never ran or that the link is down afterwards; it says
// nothing about the node's answer.
template <class Call> bool CWxInterface::route2000(RouteTarget target, unsigned steps, Call &&call)
{
    // Read once, so the mode switch, the command and the restore all go to the same station
    // object.
    StationCommands2000 *station = m_station2000;
    if (m_commBus != WxBus2000 || !station || !sourceRoleValid())
        return false;
    T_ADDRESSCLAIM_DATA claim;
    {
        // The claim is copied under the lock and the lock is dropped before the call. The pointer
        // given to the call refers to this local copy, so later table changes do not show in it,
        // and it must not be kept after the call returns.
        std::lock_guard lock(m_tableMutex);
        claim = m_sensorRoles[m_sourceRole.load()].sensor;
    }
    // A Node command needs an address to send to. A Role command goes on without one, so its
    // callee may receive a claim whose address is NO_ADDRESS.
    if (target == RouteTarget::Node && claim.sourceAddress == NO_ADDRESS)
        return false;
    // Without RouteSwitch the value is -1, the same as a mode that could not be read, and the
    // restore below is skipped.
    const int previous = steps & RouteSwitch ? SetMode(station, 0) : -1;
    call(*station, uint32_t(claim.sourceAddress), &claim);
    // RouteWait already includes the event processing, so it wins when both flags are set;
    // RoutePump processes events without the pause.
    if (steps & RouteWait) {
        std::this_thread::sleep_for(CommandPause);
        ProcessEvents();
    } else if (steps & RoutePump) {
        ProcessEvents();
    }
    // The restore comes after the wait, so the station stays in mode 0 while the pause runs and
    // events are processed.
    if (steps & RouteSwitch && previous >= 0)
        SetMode(station, previous);
    // The library drops a command while no gateway is connected.
    return station->GetCommStatus();
}

// Returns the logs that were meant to be on but could not be started on the new bus, each with its
// path, so that the caller can report them. An empty list means that no such failure was recorded.
std::vector<WxLogNotWritten> CWxInterface::SetCommBus(int bus)
{
    std::vector<WxLogNotWritten> notWritten;
    guarded("CWxInterface::SetCommBus", [&] {
        // The library of the old bus stops writing; the person's choice stays as it is and goes
        // on with the new bus.
        if (bus != m_commBus) {
            // Both calls must come before m_commBus is assigned, while the old bus is still the
            // selected one.
            passLogging(WxLogRaw, false, "");
            passLogging(WxLogData, false, "");
        }
        // Any number other than the two known buses becomes WxBusNone. The comparison above uses
        // the raw argument, so an unknown number also counts as a change when no bus is selected.
        m_commBus = bus == WxBus0183 || bus == WxBus2000 ? bus : WxBusNone;
        // Paths and flags are copied before the first EnableLogging call, so the second call and
        // the reported paths do not depend on what the first one does to the members.
        const std::string rawPath = m_logRawPath, dataPath = m_logDataPath;
        const bool rawOn = m_logRawFlag, dataOn = m_logDataFlag;
        // The call is made for a log that is off as well, to pass that state on; its failure is
        // reported only if the log was wanted.
        if (!EnableLogging(WxLogRaw, rawOn, rawPath.c_str()) && rawOn)
            notWritten.push_back({ WxLogRaw, rawPath });
        if (!EnableLogging(WxLogData, dataOn, dataPath.c_str()) && dataOn)
            notWritten.push_back({ WxLogData, dataPath });
    });
    return notWritten;
}

bool CWxInterface::IsValidWxAPI() const
{
    // True only when the selected bus has its library object. It does not tell whether a port or
    // gateway is connected; GetCommStatus does that.
    return (m_commBus == WxBus0183 && m_station0183) || (m_commBus == WxBus2000 && m_station2000);
}

// ---- firmware jobs --------------------------------------------------------------------------

void CWxInterface::BootLoaderProgram(const char *file, int baud, int connection, bool flag)
{
    guarded("CWxInterface::BootLoaderProgram", [&] {
        // m_bootLoaderCall is true exactly while this call runs, including the time spent inside
        // the library.
        FlagScope busy(m_bootLoaderCall);
        // NMEA 0183 takes the baud rate and ignores flag; NMEA 2000 takes flag and the role's
        // claim and ignores baud. The route uses Role and no steps, so a node without an address
        // is accepted and the station's mode is not touched. Its result is dropped, since this
        // method reports none.
        if (m_commBus == WxBus0183 && m_station0183)
            m_station0183->BootLoaderProgram(file, baud, connection);
        else
            route2000(RouteTarget::Role, 0, [&](StationCommands2000 &s, uint32_t, auto claim) {
                s.BootLoaderProgram(file, claim, connection, flag);
            });
    });
}

void CWxInterface::BootLoaderQueryVersion(int regionMask, int connection, bool flag)
{
    guarded("CWxInterface::BootLoaderQueryVersion", [&] {
        FlagScope busy(m_bootLoaderCall);
        // The region mask goes to either bus unchanged; only NMEA 2000 uses flag.
        if (m_commBus == WxBus0183 && m_station0183)
            m_station0183->BootLoaderQueryVersion(regionMask, connection);
        else
            route2000(RouteTarget::Role, 0, [&](StationCommands2000 &s, uint32_t, auto claim) {
                s.BootLoaderQueryVersion(regionMask, claim, connection, flag);
            });
    });
}

void CWxInterface::BootLoaderVerify(const char *file, int baud, int connection)
{
    guarded("CWxInterface::BootLoaderVerify", [&] {
        FlagScope busy(m_bootLoaderCall);
        if (m_commBus == WxBus0183 && m_station0183)
            m_station0183->BootLoaderVerify(file, baud, connection);
        else
            route2000(RouteTarget::Role, 0, [&](StationCommands2000 &s, uint32_t, auto claim) {
                s.BootLoaderVerify(file, claim, connection);
            });
    });
}

void CWxInterface::BootLoaderStop()
{
    guarded("CWxInterface::BootLoaderStop", [&] {
        // Goes straight to the station instead of through route2000, so a running job can be
        // stopped even if the source role is no longer valid. It leaves m_bootLoaderCall alone.
        if (m_commBus == WxBus0183 && m_station0183)
            m_station0183->BootLoaderStop();
        else if (m_commBus == WxBus2000 && m_station2000)
            m_station2000->BootLoaderStop();
    });
}

// ---- compass calibration ----------------------------------------------------------------------

// NMEA 0183 takes the command without an answer: the result is whether it went out on the port,
// as for every other command; NMEA 2000 gives the library's result.
#define COMPASS_COMMAND(Name, Params, Args0183, Args2000)                                          \
    bool CWxInterface::Name Params                                                                 \
    {                                                                                              \
        return guarded("CWxInterface::" #Name, false, [&] {                                        \
            if (m_commBus == WxBus0183 && m_station0183) {                                         \
                m_station0183->Name Args0183;                                                      \
                return m_station0183->LastCommandSent();                                           \
            }                                                                                      \
            bool result = false;                                                                   \
            route2000(RouteTarget::Role, 0,                                                        \
                [&](StationCommands2000 &s, uint32_t, auto claim) { result = s.Name Args2000; });  \
            return result;                                                                         \
        });                                                                                        \
    }

// The access level exists only on NMEA 2000. CompassCalDampRateGyro(5, 1) becomes
// CompassCalDampRateGyro(5) on NMEA 0183 and CompassCalDampRateGyro(claim, 5, 1) on NMEA 2000.
// When the route refuses, because of the bus or the source role, the library call never runs and
// the result stays false.
COMPASS_COMMAND(
    CompassCalCommand, (int command, int accessLevel), (command), (claim, command, accessLevel))
COMPASS_COMMAND(CompassCalDampPitchRoll, (uint32_t damping, int accessLevel), (damping),
    (claim, damping, accessLevel))
COMPASS_COMMAND(CompassCalDampRateGyro, (int damping, int accessLevel), (damping),
    (claim, damping, accessLevel))
COMPASS_COMMAND(CompassCalSetAll,
    (uint32_t gain1, uint32_t gain2, uint32_t gain3, int linear1, int linear2, int linear3,
        uint32_t angular, int accessLevel),
    (gain1, gain2, gain3, linear1, linear2, linear3, angular),
    (claim, gain1, gain2, gain3, linear1, linear2, linear3, angular, accessLevel))
COMPASS_COMMAND(CompassCalSetAngular, (uint32_t angular, int accessLevel), (angular),
    (claim, angular, accessLevel))
COMPASS_COMMAND(CompassCalSetGain,
    (uint32_t gain1, uint32_t gain2, uint32_t gain3, int accessLevel), (gain1, gain2, gain3),
    (claim, gain1, gain2, gain3, accessLevel))
COMPASS_COMMAND(CompassCalSetLinear, (int linear1, int linear2, int linear3, int accessLevel),
    (linear1, linear2, linear3), (claim, linear1, linear2, linear3, accessLevel))

#undef COMPASS_COMMAND

// ---- link state ---------------------------------------------------------------------------

bool CWxInterface::GetCommStatus() const
{
    // With no bus selected, or with the selected bus lacking its library, the link counts as down.
    return guarded("CWxInterface::GetCommStatus", false, [&] {
        if (m_commBus == WxBus0183 && m_station0183)
            return m_station0183->GetCommStatus();
        if (m_commBus == WxBus2000 && m_station2000)
            return m_station2000->GetCommStatus();
        return false;
    });
}

int CWxInterface::GetCommBaud() const
{
    return guarded("CWxInterface::GetCommBaud", -1, [&] {
        // Only NMEA 0183 has a baud rate to report here; -1 stands for every other case, NMEA 2000
        // included.
        return m_commBus == WxBus0183 && m_station0183 ? m_station0183->GetCommBaud() : -1;
    });
}

void CWxInterface::WaitTransmit(int milliseconds)
{
    guarded("CWxInterface::WaitTransmit", [&] {
        if (m_commBus == WxBus0183 && m_station0183)
            m_station0183->WaitTransmit(milliseconds);
        else if (m_commBus == WxBus2000 && m_station2000)
            m_station2000->WaitTransmit(milliseconds);
    });
}

void CWxInterface::StopWxDataStream()
{
    // Whatever the bus: a port left open would keep the instrument's port busy.
    guarded("CWxInterface::StopWxDataStream", [&] {
        if (m_station0183)
            m_station0183->StopWxDataStream();
    });
}

// ---- NMEA 0183 only -----------------------------------------------------------------------

#define ONLY_0183(Name, Params, Call)                                                              \
    bool CWxInterface::Name Params                                                                 \
    {                                                                                              \
        return guarded("CWxInterface::" #Name, false, [&] {                                        \
            if (m_commBus != WxBus0183 || !m_station0183)                                          \
                return false;                                                                      \
            m_station0183->Call;                                                                   \
            return m_station0183->LastCommandSent();                                               \
        });                                                                                        \
    }

// On any other bus these return false without sending anything. LastCommandSent is read straight
// after the call, so it speaks for that command; a further command placed between the two would
// change its meaning. SaveTxInfo is the one whose library call has another name, SaveEnables.
ONLY_0183(DisableAllWxData, (), DisableAllWxData())
ONLY_0183(EnableAutoHeatLamp, (bool on), EnableAutoHeatLamp(on))
ONLY_0183(EnableTransmission, (bool on), EnableTransmission(on))
ONLY_0183(EnableSentence, (const EN_SENTENCE_T *sentence), EnableSentence(sentence))
ONLY_0183(LoadEnables, (int set), LoadEnables(set))
ONLY_0183(QueryFormatCode, (), QueryFormatCode())
ONLY_0183(QueryNumberInfo, (), QueryNumberInfo())
ONLY_0183(ResetRain, (const char *which), ResetRain(which))
ONLY_0183(SendCommand, (const char *text), SendCommand(text))
ONLY_0183(UpdateEEFormat, (int format, bool versionKnown, int connection),
    UpdateEEFormat(format, versionKnown, connection))
ONLY_0183(SaveTxInfo, (), SaveEnables())

#undef ONLY_0183

void CWxInterface::QueryHeater(bool flag)
{
    guarded("CWxInterface::QueryHeater", [&] {
        if (m_commBus == WxBus0183 && m_station0183)
            m_station0183->QueryHeater(flag);
        // Events are processed whichever bus is selected, even when no query was sent.
        ProcessEvents();
    });
}

// ---- both buses -----------------------------------------------------------------------------

// Name: the operation; Call0183: the NMEA 0183 call, or NOTHING_0183; Steps and Call2000: the
// NMEA 2000 command to the source role's node. The result: whether the command could go out.
#define ROUTED(Name, Params, Call0183, Target, Steps, Call2000)                                    \
    bool CWxInterface::Name Params                                                                 \
    {                                                                                              \
        return guarded("CWxInterface::" #Name, false, [&] {                                        \
            if (m_commBus == WxBus0183 && m_station0183) {                                         \
                bool sent = false;                                                                 \
                Call0183;                                                                          \
                return sent;                                                                       \
            }                                                                                      \
            return route2000(RouteTarget::Target, Steps,                                           \
                [&]([[maybe_unused]] StationCommands2000 &s, [[maybe_unused]] uint32_t address,    \
                    [[maybe_unused]] const T_ADDRESSCLAIM_DATA *claim) { Call2000; });             \
        });                                                                                        \
    }
// The comma operator fixes the order: the command runs first, then LastCommandSent is read, and
// only that second value lands in sent.
#define SEND_0183(Call) sent = (m_station0183->Call, m_station0183->LastCommandSent())
// Leaves sent at false, so an operation without an NMEA 0183 form returns false there and does not
// fall through to route2000.
#define NOTHING_0183 (void)sent

// Some NMEA 0183 forms carry less than the NMEA 2000 ones. QueryOffsetInfo sends only kind 0, so
// kind 1 returns false there; QueryPOSTInfo drops its kind, and ResetEE drops both arguments.
// ResetEE and SetPaddleSpeed are routed as Role and so do not require a node address; the rest are
// routed as Node and are refused without one.
ROUTED(QueryConfigInfo, (), NOTHING_0183, Node, RouteSwitch | RoutePump, s.QueryConfigInfo(address))
ROUTED(QueryFixedAltitude, (), SEND_0183(QueryFixedAltitude()), Node, RouteSwitch | RoutePump,
    s.QueryFixedAltitude(address))
ROUTED(SetFixedAltitude, (int altitude, int use2d, int pressure),
    SEND_0183(SetFixedAltitude(altitude, use2d, pressure)), Node, RouteSwitch | RoutePump,
    s.SetFixedAltitude(address, altitude, use2d, pressure))
ROUTED(SetOffsetTemperature, (int instance, int offset),
    SEND_0183(SetOffsetTemperature(instance, offset)), Node, RouteSwitch | RoutePump,
    s.SetOffsetTemperature(claim, instance, offset))
ROUTED(QueryOffsetInfo, (uint32_t kind, uint32_t value),
    if (kind == 0) SEND_0183(QueryOffsetInfo(0, value)), Node, RouteSwitch | RouteWait,
    s.QueryOffsetInfo(claim, kind, value))
ROUTED(QueryOptionInfo, (int option), SEND_0183(QueryOption(option)), Node, RouteSwitch | RouteWait,
    s.QueryOption(address, option))
ROUTED(QueryPOSTInfo, (int kind), SEND_0183(QueryPOST()), Node, RouteSwitch | RouteWait,
    s.QueryPOST(address, kind))
ROUTED(QueryTxInfo, (), SEND_0183(QueryEnables()), Node, RouteSwitch | RouteWait,
    s.QueryPgnSettings(address))
ROUTED(QueryVersionInfo, (), SEND_0183(QueryVersionInfo()), Node, RouteSwitch | RouteWait, {
    platform::debugOutput("CWxInterface::QueryVersionInfo: QueryProductInfo\n");
    s.QueryProductInfo(address);
})
ROUTED(QueryWaterSpeedCal, (), NOTHING_0183, Node, RouteSwitch | RouteWait,
    s.QueryWaterSpeedCal(claim))
ROUTED(SetOffsetAttitude, (int azimuth, int pitch, int roll),
    SEND_0183(SetOffsetAttitude(azimuth, pitch, roll)), Node, RouteSwitch | RouteWait,
    s.SetOffsetAttitude(claim, azimuth, pitch, roll))
ROUTED(SetOffsetDepth, (int millimetres), SEND_0183(SetOffsetDepth(millimetres)), Node,
    RouteSwitch | RouteWait, s.SetOffsetDepth(claim, millimetres))
ROUTED(SetOption, (int option, int value), SEND_0183(SetOption(option, value)), Node,
    RouteSwitch | RouteWait, s.SetOption(address, option, value))
ROUTED(SetSensorConfigInfo, (const char *text1, const char *text2), NOTHING_0183, Node,
    RouteSwitch | RouteWait, s.SetSensorConfigInfo(address, text1, text2))
ROUTED(ResetEE, (int kind, int accessLevel), SEND_0183(ResetEE()), Role, RouteSwitch,
    s.ResetEE(kind, claim, accessLevel))
ROUTED(SetPaddleSpeed, (int first, int second, uint32_t *values, int accessLevel), NOTHING_0183,
    Role, RouteSwitch, s.SetPaddleSpeed(first, second, values, claim, accessLevel))
ROUTED(SetPgnPriority, (uint32_t pgn, uint8_t priority, int windReference), NOTHING_0183, Node,
    RouteSwitch, s.SetPgnPriority(address, pgn, priority, windReference))
ROUTED(SetPgnRate, (uint32_t pgn, uint32_t interval, int windReference, uint16_t offset),
    NOTHING_0183, Node, RouteSwitch, s.SetPgnRate(address, pgn, interval, windReference, offset))

#undef SEND_0183
#undef NOTHING_0183
#undef ROUTED

bool CWxInterface::QueryInfo()
{
    return guarded("CWxInterface::QueryInfo", false, [&] {
        if (m_commBus == WxBus0183 && m_station0183) {
            m_station0183->QueryInfo();
            return m_station0183->LastCommandSent();
        }
        // Only RouteSwitch is given because the call does its own waiting: both queries go out
        // under one switch to mode 0, with a pause and event processing after each, and the
        // earlier mode returns after the second.
        return route2000(RouteTarget::Node, RouteSwitch,
            [&](StationCommands2000 &s, uint32_t address, const T_ADDRESSCLAIM_DATA *) {
                s.QueryProductInfo(address);
                std::this_thread::sleep_for(CommandPause);
                ProcessEvents();
                s.QueryPOST(address, 0);
                std::this_thread::sleep_for(CommandPause);
                ProcessEvents();
            });
    });
}

// The role comes from the caller instead of m_sourceRole, so this repeats the switch, wait and
// restore of route2000 rather than using it.
void CWxInterface::RequestProprietaryPgn(int role, uint32_t pgn, int nParams, int length,
    uint8_t *params, uint32_t interval, uint16_t offset)
{
    guarded("CWxInterface::RequestProprietaryPgn", [&] {
        StationCommands2000 *station = m_station2000;
        // The role is range-checked before it is used for the address lookup; valid roles run from
        // 0 to WxRoleCount - 1.
        if (m_commBus != WxBus2000 || !station || role < 0 || role >= WxRoleCount)
            return;
        const uint32_t address = uint32_t(GetSensorUsed(role));
        const int previous = SetMode(station, 0);
        station->RequestProprietaryPgn(address, pgn, nParams, length, params, interval, offset);
        std::this_thread::sleep_for(CommandPause);
        ProcessEvents();
        if (previous >= 0)
            SetMode(station, previous);
    });
}

// Writes the new instance into the tables, sends it, and takes it back if the library refuses. The
// result is the library's own answer, not route2000's link state, and it stays false when the
// route never makes the call.
bool CWxInterface::SetSensorDeviceInstance(uint8_t instance)
{
    return guarded("CWxInterface::SetSensorDeviceInstance", false, [&] {
        bool result = false;
        route2000(RouteTarget::Node, RouteSwitch | RouteWait,
            [&](StationCommands2000 &s, uint32_t address, const T_ADDRESSCLAIM_DATA *) {
                T_IFN2KSENSOR &source = m_sensorRoles[m_sourceRole.load()];
                uint8_t old = 0;
                int index = -1;
                bool tabled = false;
                {
                    // Index and old value are read under one lock, so they belong together, and
                    // the lock is released before writeInstance takes it again.
                    std::lock_guard lock(m_tableMutex);
                    index = source.sensorIndex;
                    tabled = index >= 0 && index < m_sensorCount;
                    old = source.sensor.deviceInstance;
                }
                // The records change only through the source's sensor-table entry: a source
                // role without one is left as it is.
                auto writeInstance = [&](uint8_t value) {
                    std::lock_guard lock(m_tableMutex);
                    if (!tabled)
                        return;
                    m_sensors[size_t(index)].def.sensor.deviceInstance = value;
                    // Several roles may use the same sensor, and each holds its own copy of the
                    // record. If two roles point to entry 3, both copies change along with the
                    // entry, so the tables do not disagree.
                    for (T_IFN2KSENSOR &role : m_sensorRoles) {
                        if (role.sensorIndex == index)
                            role.sensor.deviceInstance = value;
                    }
                };
                // The tables carry the new value before the command goes out. For a change from 0
                // to 2 they show 2 during the send and return to 0 if it is refused.
                writeInstance(instance);
                result = s.SetSensorDeviceInstance(address, instance);
                if (!result)
                    writeInstance(old);
            });
        return result;
    });
}

void CWxInterface::InitWxStation()
{
    guarded("CWxInterface::InitWxStation", [&] {
        if (m_commBus == WxBus0183 && m_station0183) {
            // Nothing is sent until the data stream has been started, so calling this earlier has
            // no effect on NMEA 0183.
            if (m_station0183->DataStreamInitiated()) {
                m_station0183->QueryInfo();
                m_station0183->EnableTransmission(true);
            }
            return;
        }
        if (m_commBus != WxBus2000 || !m_station2000)
            return;
        // A negative index means no selected device was found; it has to be ruled out before the
        // index is used on m_devices.
        const int device = findSelectedDevice();
        if (device < 0)
            return;
        {
            std::lock_guard lock(m_tableMutex);
            m_commDevice = m_devices[size_t(device)];
        }
        bool connected = false;
        {
            std::lock_guard lock(m_tableMutex);
            connected = m_commDevice.connected != 0;
        }
        if (!connected) {
            // Connect runs without m_tableMutex held by this function; the lock is taken
            // afterwards just to store the outcome in m_commDevice.
            connected = Connect(device);
            std::lock_guard lock(m_tableMutex);
            m_commDevice.connected = connected ? 1 : 0;
        }
        if (!connected)
            return;
        // The station passes on only what its roles' nodes send. A search that was given up (or
        // never ran) left it without them while this table holds the stored ones: without this
        // every value would be dropped although the link is up.
        giveStationRoles();
        // The weather role is preferred as the source. If it has no address, the lowest-numbered
        // role that has one is taken: with addresses on roles 3 and 5 only, role 3 becomes the
        // source.
        if (GetSensorUsed(WxRoleWeather) == NO_ADDRESS) {
            for (uint32_t role = 0; role < uint32_t(WxRoleCount); ++role) {
                if (GetSensorUsed(int(role)) != NO_ADDRESS) {
                    platform::debugOutput("InitInterface: NMEA 2000 Sensor selected\n");
                    SetSourceSensor(role);
                    break;
                }
            }
        } else {
            platform::debugOutput("CWxInterface::InitWxStation: NMEA 2000 Sensor selected\n");
            SetSourceSensor(WxRoleWeather);
        }
        // The loop above may find no role with an address and leave the source role as it was, so
        // both the role and its address are checked before anything is sent.
        if (!sourceRoleValid())
            return;
        const uint8_t address = uint8_t(GetSensorUsed(int(m_sourceRole.load())));
        if (address == NO_ADDRESS)
            return;
        // The three queries go directly to the station, without a switch to mode 0 or a pause;
        // events are processed after each one before the next is sent.
        m_station2000->QueryProductInfo(address);
        ProcessEvents();
        m_station2000->QueryPgns(address, false);
        ProcessEvents();
        m_station2000->QueryConfigInfo(address);
        ProcessEvents();
    });
}
