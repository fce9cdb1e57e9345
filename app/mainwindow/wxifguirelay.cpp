#include "app/mainwindow/wxifguirelay.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "stationif/wxinterface.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kWakeMessage = platform::kAppMessage + 0x3F0;
constexpr uint32_t kOwedMessage = platform::kAppMessage + 0x3F1;
constexpr uint32_t kFrameTimer = 1;
constexpr uint32_t kOwedTimer = 2;

// One slot per operation, in the interface's order; lower slots are delivered first.
enum Slot : int {
    SAirTemp,
    SPitch,
    SRoll,
    SPressureIn,
    SPressureBars,
    SBootDone,
    SBootInfo,
    SBootProgram,
    SCompassCal,
    SDewPoint,
    SFormatApp,
    SFormatEE,
    SCog,
    SGpsMode,
    SSatsInView,
    SSatsUsed,
    SPosition,
    SSog,
    SHeading,
    SHeatIndex,
    SHeater,
    SHumidity,
    SInfoModel,
    SInfoNumber,
    SInfoVersion,
    SMagneticVar,
    SOffsetAttitude,
    SOffsetTemperature,
    SPassthru,
    SPOST,
    SRain,
    SRateOfTurn,
    SRSense,
    SAltitude,
    SEnables,
    SOptions,
    SWaterDepth,
    SSpeedCal,
    SWaterSpeed,
    SSpeedPulse,
    SWaterTemp,
    SWindChillApp,
    SWindChillTrue,
    SWindAngleApp,
    SWindDirNorth,
    SWindTrueBow,
    SWindSpeedApp,
    SWindSpeedTrue,
    SLogNotWritten,
    SCount
};
static_assert(SCount == CWxIFGuiRelay::kOperations);

template <class T> std::shared_ptr<const T> copyOf(const T *record)
{
    return record ? std::make_shared<const T>(*record) : nullptr;
}

} // namespace

CWxIFGuiRelay::CWxIFGuiRelay(WxIFCallbacks &target)
    : m_target(target)
    , m_tables(dynamic_cast<EnableTableTarget *>(&target))
    , m_gui(std::make_unique<platform::MessageTarget>(
          [this](uint32_t message, uintptr_t wParam, intptr_t) {
              if (message == kWakeMessage)
                  DeliverPending();
              else if (message == kOwedMessage)
                  DeliverOwed();
              else if (message == platform::kTimerMessage && wParam == kFrameTimer)
                  EndFrame();
              else if (message == platform::kTimerMessage && wParam == kOwedTimer)
                  DeliverOwed();
              return intptr_t(0);
          }))
{
}

CWxIFGuiRelay::~CWxIFGuiRelay()
{
    Close();
}

void CWxIFGuiRelay::SetBusSource(std::function<int()> bus)
{
    std::lock_guard lock(m_mutex);
    m_bus = std::move(bus);
}

void CWxIFGuiRelay::Close()
{
    std::array<Call, kOperations> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_pending);
        m_bus = nullptr;
    }
}

void CWxIFGuiRelay::put(int slot, Call call)
{
    bool wake = false;
    Call replaced;
    const int64_t now = platform::monotonicMs();
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        replaced = std::exchange(m_pending[slot], std::move(call));
        // Within a frame, the frame's timer takes it.
        if (!m_wakePosted && now >= m_frameEndsMs) {
            m_wakePosted = true;
            wake = true;
        }
    }
    // The target is alive for as long as this object; a post to it never blocks.
    if (wake && !m_gui->post(kWakeMessage)) {
        std::lock_guard lock(m_mutex);
        m_wakePosted = false;
    }
}

// Takes each call that was waiting when the delivery began, one at a time and as it stands then:
// a handler that pumps messages may deliver newer calls in between, and an older call must not
// follow them. Calls that come meanwhile wait for the next wake-up, so a busy station cannot
// keep the GUI thread here.
int CWxIFGuiRelay::DeliverPending()
{
    Slots waiting {};
    {
        std::lock_guard lock(m_mutex);
        m_wakePosted = false;
        for (int slot = 0; slot < kOperations; ++slot)
            waiting[slot] = bool(m_pending[slot]);
    }
    return Deliver(waiting);
}

// The calls a delivery still owed while one of its calls ran a loop of its own.
int CWxIFGuiRelay::DeliverOwed()
{
    m_gui->stopTimer(kOwedTimer);
    m_owedArmed = false;
    Slots owed {};
    {
        std::lock_guard lock(m_mutex);
        owed = std::exchange(m_owed, Slots {});
    }
    return Deliver(owed);
}

int CWxIFGuiRelay::Deliver(const Slots &waiting)
{
    // A call may run a loop of its own for long (a dialog opened from a pump inside it): the
    // calls taken with it must not wait for that loop's end, since one that the station sends
    // once (an identity, a self-test) would not come again. They are owed from the start; a loop
    // that runs longer than a frame takes those still pending, a call that only pumps a moment
    // leaves them to this loop. A slot taken already is empty and owes nothing.
    if (std::count(waiting.begin(), waiting.end(), true) > 1) {
        {
            std::lock_guard lock(m_mutex);
            for (int slot = 0; slot < kOperations; ++slot)
                m_owed[slot] = m_owed[slot] || waiting[slot];
        }
        if (!m_owedArmed)
            m_owedArmed = m_gui->startTimer(kOwedTimer, kFrameMs) != 0 || m_gui->post(kOwedMessage);
    }
    int delivered = 0;
    for (int slot = 0; slot < kOperations; ++slot) {
        if (!waiting[slot])
            continue;
        Call call;
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                break;
            call = std::exchange(m_pending[slot], nullptr);
        }
        if (!call)
            continue;
        try {
            call(m_target);
            ++delivered;
        } catch (const std::exception &e) {
            platform::debugOutputF(
                "EXCEPTION THROWN: CWxIFGuiRelay::DeliverPending: %s\n", e.what());
        } catch (...) {
            platform::debugOutput("EXCEPTION THROWN: CWxIFGuiRelay::DeliverPending\n");
        }
    }
    bool stillOwed = false;
    {
        // Every slot of this delivery has been taken, here or by a loop inside it.
        std::lock_guard lock(m_mutex);
        for (int slot = 0; slot < kOperations; ++slot) {
            if (waiting[slot])
                m_owed[slot] = false;
            stillOwed = stillOwed || m_owed[slot];
        }
    }
    if (!stillOwed && m_owedArmed) {
        m_gui->stopTimer(kOwedTimer);
        m_owedArmed = false;
    }
    if (delivered > 0) {
        // Without a timer (no event loop) nothing may wait for a frame's end.
        const bool timed = m_gui->startTimer(kFrameTimer, kFrameMs) != 0;
        const int64_t frameEnds
            = timed ? platform::monotonicMs() + kFrameMs : std::numeric_limits<int64_t>::min();
        std::lock_guard lock(m_mutex);
        m_frameEndsMs = frameEnds;
    }
    return delivered;
}

void CWxIFGuiRelay::EndFrame()
{
    const int64_t now = platform::monotonicMs();
    int64_t left = 0;
    bool waiting = false;
    {
        std::lock_guard lock(m_mutex);
        // No frame runs when its end is already past (or was never set: the type's least value,
        // from which nothing may be subtracted).
        if (m_frameEndsMs > now) {
            left = m_frameEndsMs - now;
        } else {
            // The frame is over, also for a call that read the clock before its end and stores
            // only now: it must wake the thread, since no tick will come for it.
            m_frameEndsMs = std::numeric_limits<int64_t>::min();
            for (int slot = 0; slot < kOperations && !waiting && !m_closed; ++slot)
                waiting = bool(m_pending[slot]);
        }
    }
    if (left > 0) {
        m_gui->startTimer(kFrameTimer, int(std::min<int64_t>(left, kFrameMs)));
        return;
    }
    m_gui->stopTimer(kFrameTimer);
    // Delivering begins the next frame; with nothing to deliver, the next call wakes the thread.
    if (waiting)
        DeliverPending();
}

// Plain values travel in the closure; records are copied now, because the caller's pointer is
// valid only until it returns.
void CWxIFGuiRelay::NotifyAirTempC(double v)
{
    put(SAirTemp, [v](WxIFCallbacks &t) { t.NotifyAirTempC(v); });
}
void CWxIFGuiRelay::NotifyAttPitchD(double v)
{
    put(SPitch, [v](WxIFCallbacks &t) { t.NotifyAttPitchD(v); });
}
void CWxIFGuiRelay::NotifyAttRollD(double v)
{
    put(SRoll, [v](WxIFCallbacks &t) { t.NotifyAttRollD(v); });
}
void CWxIFGuiRelay::NotifyBarometricPressureIn(double v)
{
    put(SPressureIn, [v](WxIFCallbacks &t) { t.NotifyBarometricPressureIn(v); });
}
void CWxIFGuiRelay::NotifyBarometricPressureBars(double v)
{
    put(SPressureBars, [v](WxIFCallbacks &t) { t.NotifyBarometricPressureBars(v); });
}
void CWxIFGuiRelay::NotifyBootLoaderDone(int result)
{
    put(SBootDone, [result](WxIFCallbacks &t) { t.NotifyBootLoaderDone(result); });
}
void CWxIFGuiRelay::NotifyBootLoaderInfo(int result, const T_N2KBOOTINFO *info)
{
    put(SBootInfo, [result, copy = copyOf(info)](WxIFCallbacks &t) {
        t.NotifyBootLoaderInfo(result, copy.get());
    });
}
void CWxIFGuiRelay::NotifyBootLoaderProgram(double percent, int result)
{
    put(SBootProgram,
        [percent, result](WxIFCallbacks &t) { t.NotifyBootLoaderProgram(percent, result); });
}
void CWxIFGuiRelay::NotifyCompassCal(const T_N2KCOMPASSCAL *cal)
{
    put(SCompassCal, [copy = copyOf(cal)](WxIFCallbacks &t) { t.NotifyCompassCal(copy.get()); });
}
void CWxIFGuiRelay::NotifyDewpointC(double v)
{
    put(SDewPoint, [v](WxIFCallbacks &t) { t.NotifyDewpointC(v); });
}
void CWxIFGuiRelay::NotifyFormatCodeApp(int code)
{
    put(SFormatApp, [code](WxIFCallbacks &t) { t.NotifyFormatCodeApp(code); });
}
void CWxIFGuiRelay::NotifyFormatCodeEE(int code)
{
    put(SFormatEE, [code](WxIFCallbacks &t) { t.NotifyFormatCodeEE(code); });
}
void CWxIFGuiRelay::NotifyGPSCog(double trueDegrees, double magneticDegrees)
{
    put(SCog, [trueDegrees, magneticDegrees](WxIFCallbacks &t) {
        t.NotifyGPSCog(trueDegrees, magneticDegrees);
    });
}
void CWxIFGuiRelay::NotifyGPSMode(int mode)
{
    put(SGpsMode, [mode](WxIFCallbacks &t) { t.NotifyGPSMode(mode); });
}
void CWxIFGuiRelay::NotifyGPSNumSatsInView(int count)
{
    put(SSatsInView, [count](WxIFCallbacks &t) { t.NotifyGPSNumSatsInView(count); });
}
void CWxIFGuiRelay::NotifyGPSNumSatsUsed(int count)
{
    put(SSatsUsed, [count](WxIFCallbacks &t) { t.NotifyGPSNumSatsUsed(count); });
}
void CWxIFGuiRelay::NotifyGPSPosition(double latitude, double longitude, int method)
{
    put(SPosition, [latitude, longitude, method](WxIFCallbacks &t) {
        t.NotifyGPSPosition(latitude, longitude, method);
    });
}
void CWxIFGuiRelay::NotifyGPSSogKts(double v)
{
    put(SSog, [v](WxIFCallbacks &t) { t.NotifyGPSSogKts(v); });
}
void CWxIFGuiRelay::NotifyHeading(double magneticDegrees, double trueDegrees)
{
    put(SHeading, [magneticDegrees, trueDegrees](WxIFCallbacks &t) {
        t.NotifyHeading(magneticDegrees, trueDegrees);
    });
}
void CWxIFGuiRelay::NotifyHeatIndexC(double v)
{
    put(SHeatIndex, [v](WxIFCallbacks &t) { t.NotifyHeatIndexC(v); });
}
void CWxIFGuiRelay::NotifyHeater(int first, int second, bool on)
{
    put(SHeater, [first, second, on](WxIFCallbacks &t) { t.NotifyHeater(first, second, on); });
}
void CWxIFGuiRelay::NotifyHumidityRel(double v)
{
    put(SHumidity, [v](WxIFCallbacks &t) { t.NotifyHumidityRel(v); });
}
void CWxIFGuiRelay::NotifyInfoModel()
{
    put(SInfoModel, [](WxIFCallbacks &t) { t.NotifyInfoModel(); });
}
void CWxIFGuiRelay::NotifyInfoNumber()
{
    put(SInfoNumber, [](WxIFCallbacks &t) { t.NotifyInfoNumber(); });
}
void CWxIFGuiRelay::NotifyInfoVersion()
{
    put(SInfoVersion, [](WxIFCallbacks &t) { t.NotifyInfoVersion(); });
}
void CWxIFGuiRelay::NotifyMagneticVar(double v)
{
    put(SMagneticVar, [v](WxIFCallbacks &t) { t.NotifyMagneticVar(v); });
}
void CWxIFGuiRelay::NotifyOffsetAttitude(const T_N2KOFFSETS *offsets)
{
    put(SOffsetAttitude,
        [copy = copyOf(offsets)](WxIFCallbacks &t) { t.NotifyOffsetAttitude(copy.get()); });
}
void CWxIFGuiRelay::NotifyOffsetTemperature(const T_N2KOFFSETS *offsets)
{
    put(SOffsetTemperature,
        [copy = copyOf(offsets)](WxIFCallbacks &t) { t.NotifyOffsetTemperature(copy.get()); });
}
void CWxIFGuiRelay::NotifyPgnPassthru(
    uint32_t id, uint32_t pgn, uint32_t timeStamp, uint32_t length, const uint8_t *data)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (data && length > 0)
        bytes->assign(data, data + length);
    put(SPassthru, [id, pgn, timeStamp, bytes](WxIFCallbacks &t) {
        t.NotifyPgnPassthru(id, pgn, timeStamp, static_cast<uint32_t>(bytes->size()),
            bytes->empty() ? nullptr : bytes->data());
    });
}
void CWxIFGuiRelay::NotifyPOSTResult(const T_N2KPOSTRESULT *results)
{
    put(SPOST, [copy = copyOf(results)](WxIFCallbacks &t) { t.NotifyPOSTResult(copy.get()); });
}
void CWxIFGuiRelay::NotifyRain(const T_WXIFRAINDATA *rain)
{
    put(SRain, [copy = copyOf(rain)](WxIFCallbacks &t) { t.NotifyRain(copy.get()); });
}
void CWxIFGuiRelay::NotifyRateOfTurnD(double v)
{
    put(SRateOfTurn, [v](WxIFCallbacks &t) { t.NotifyRateOfTurnD(v); });
}
void CWxIFGuiRelay::NotifyRSense(const uint8_t *states)
{
    std::shared_ptr<std::array<uint8_t, WXIF_ROLE_COUNT>> copy;
    if (states) {
        copy = std::make_shared<std::array<uint8_t, WXIF_ROLE_COUNT>>();
        std::memcpy(copy->data(), states, copy->size());
    }
    put(SRSense, [copy](WxIFCallbacks &t) { t.NotifyRSense(copy ? copy->data() : nullptr); });
}
void CWxIFGuiRelay::NotifySettingsAltitude(int altitude, int use2d, int pressureSetting)
{
    put(SAltitude, [altitude, use2d, pressureSetting](WxIFCallbacks &t) {
        t.NotifySettingsAltitude(altitude, use2d, pressureSetting);
    });
}
void CWxIFGuiRelay::NotifySettingsEnable(const void *enables)
{
    int bus = WxBus0183;
    {
        std::lock_guard lock(m_mutex);
        if (m_bus)
            bus = m_bus();
    }
    EnableTableTarget *tables = m_tables;
    if (bus == WxBus2000) {
        auto copy = copyOf(static_cast<const T_N2KPGNENABLES *>(enables));
        put(SEnables, [copy, tables](WxIFCallbacks &t) {
            if (tables && copy)
                tables->NotifySettingsEnable2000(*copy);
            else
                t.NotifySettingsEnable(copy.get());
        });
    } else {
        auto copy = copyOf(static_cast<const T_WX0183_ENABLES *>(enables));
        put(SEnables, [copy, tables](WxIFCallbacks &t) {
            if (tables && copy)
                tables->NotifySettingsEnable0183(*copy);
            else
                t.NotifySettingsEnable(copy.get());
        });
    }
}
void CWxIFGuiRelay::NotifySettingsOption(const T_N2KOPTIONS *options)
{
    put(SOptions,
        [copy = copyOf(options)](WxIFCallbacks &t) { t.NotifySettingsOption(copy.get()); });
}
void CWxIFGuiRelay::NotifyWaterDepth(const T_N2KWATERDEPTH *depth)
{
    put(SWaterDepth, [copy = copyOf(depth)](WxIFCallbacks &t) { t.NotifyWaterDepth(copy.get()); });
}
void CWxIFGuiRelay::NotifyWaterSpeedCal(const T_N2KSPEEDCAL *cal)
{
    put(SSpeedCal, [copy = copyOf(cal)](WxIFCallbacks &t) { t.NotifyWaterSpeedCal(copy.get()); });
}
void CWxIFGuiRelay::NotifyWaterSpeedKts(double knots, uint8_t sequenceId)
{
    put(SWaterSpeed,
        [knots, sequenceId](WxIFCallbacks &t) { t.NotifyWaterSpeedKts(knots, sequenceId); });
}
void CWxIFGuiRelay::NotifyWaterSpeedPulse(const T_N2KSPEEDPULSE *pulse)
{
    put(SSpeedPulse,
        [copy = copyOf(pulse)](WxIFCallbacks &t) { t.NotifyWaterSpeedPulse(copy.get()); });
}
void CWxIFGuiRelay::NotifyWaterTempC(double v)
{
    put(SWaterTemp, [v](WxIFCallbacks &t) { t.NotifyWaterTempC(v); });
}
void CWxIFGuiRelay::NotifyWindChillAppC(double v)
{
    put(SWindChillApp, [v](WxIFCallbacks &t) { t.NotifyWindChillAppC(v); });
}
void CWxIFGuiRelay::NotifyWindChillTrueC(double v)
{
    put(SWindChillTrue, [v](WxIFCallbacks &t) { t.NotifyWindChillTrueC(v); });
}
void CWxIFGuiRelay::NotifyWindDirAppTBow(double v)
{
    put(SWindAngleApp, [v](WxIFCallbacks &t) { t.NotifyWindDirAppTBow(v); });
}
void CWxIFGuiRelay::NotifyWindDirTrueTNorth(double trueDegrees, double magneticDegrees)
{
    put(SWindDirNorth, [trueDegrees, magneticDegrees](WxIFCallbacks &t) {
        t.NotifyWindDirTrueTNorth(trueDegrees, magneticDegrees);
    });
}
void CWxIFGuiRelay::NotifyWindDirSpeedTrueTBow(double degrees, double knots)
{
    put(SWindTrueBow,
        [degrees, knots](WxIFCallbacks &t) { t.NotifyWindDirSpeedTrueTBow(degrees, knots); });
}
void CWxIFGuiRelay::NotifyWindSpeedAppKts(double v)
{
    put(SWindSpeedApp, [v](WxIFCallbacks &t) { t.NotifyWindSpeedAppKts(v); });
}
void CWxIFGuiRelay::NotifyWindSpeedTrueKts(double v)
{
    put(SWindSpeedTrue, [v](WxIFCallbacks &t) { t.NotifyWindSpeedTrueKts(v); });
}
void CWxIFGuiRelay::NotifyLogNotWritten()
{
    put(SLogNotWritten, [](WxIFCallbacks &t) { t.NotifyLogNotWritten(); });
}
