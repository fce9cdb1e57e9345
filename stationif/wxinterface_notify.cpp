/*
 * Carries value changes from the station side to the program's callbacks on a thread of its own.
 * signal stamps an event with the current life number and sets it; notifyLoop wakes, drops events
 * of another life, copies the whole value cache under its mutex and hands the copy to deliver.
 * deliver picks the callback from a constant table indexed by event number, so event numbers,
 * table order and the wait array must stay in step. The thread uses the interface object
 * throughout, so it has to be stopped before that object goes away.
 */
#include "stationif/wxinterface.h"

#include "stationif/wxifcallbackserver.h"

#include "platform/debugoutput.h"
#include "platform/event.h"
#include "platform/thread.h"

#include "stationif/guarded_p.h"

#include <array>
#include <memory>

namespace {

// Bounded wait for the notify thread at Clean and destruction; a callback still busy after it is
// waited for without limit, because the thread uses this object.
constexpr int NotifyJoinMs = 4000;

using C = WxIFCallbacks;
using V = WxIFValueCache;
using Delivery = void (*)(C &, const V &);

// Ties an event number to a captureless function that picks the fields for one callback out of the
// cache copy. A new event needs a row here at the position of its number, or the assertions below
// stop the build.
struct NotifyRoute
{
    int event;
    Delivery deliver;
    const char *trace; // a diagnostic line before the call, or null
};

// Which program operation each event calls, with what.
constexpr NotifyRoute Routes[] = {
    { CWxInterface::EvAirTemp, [](C &c, const V &v) { c.NotifyAirTempC(v.airTemp.value); },
        nullptr },
    { CWxInterface::EvPitch, [](C &c, const V &v) { c.NotifyAttPitchD(v.pitch.value); }, nullptr },
    { CWxInterface::EvRoll, [](C &c, const V &v) { c.NotifyAttRollD(v.roll.value); }, nullptr },
    { CWxInterface::EvPressureBars,
        [](C &c, const V &v) { c.NotifyBarometricPressureBars(v.pressureBars.value); }, nullptr },
    { CWxInterface::EvPressureIn,
        [](C &c, const V &v) { c.NotifyBarometricPressureIn(v.pressureIn.value); }, nullptr },
    { CWxInterface::EvBootDone, [](C &c, const V &v) { c.NotifyBootLoaderDone(v.boot.result); },
        nullptr },
    { CWxInterface::EvBootInfo,
        [](C &c, const V &v) { c.NotifyBootLoaderInfo(v.boot.result, &v.boot.info); }, nullptr },
    { CWxInterface::EvBootProgress,
        [](C &c, const V &v) { c.NotifyBootLoaderProgram(v.boot.percent, v.boot.result); },
        nullptr },
    { CWxInterface::EvCompassCal, [](C &c, const V &v) { c.NotifyCompassCal(&v.compassCal); },
        nullptr },
    { CWxInterface::EvDewPoint, [](C &c, const V &v) { c.NotifyDewpointC(v.dewPoint.value); },
        nullptr },
    { CWxInterface::EvFormatApp, [](C &c, const V &v) { c.NotifyFormatCodeApp(v.formatCodeApp); },
        nullptr },
    { CWxInterface::EvFormatEE, [](C &c, const V &v) { c.NotifyFormatCodeEE(v.formatCodeEE); },
        nullptr },
    { CWxInterface::EvCog,
        [](C &c, const V &v) { c.NotifyGPSCog(v.cogTrue.value, v.cogMag.value); }, nullptr },
    { CWxInterface::EvGpsMode, [](C &c, const V &v) { c.NotifyGPSMode(v.gpsMode.value); },
        nullptr },
    { CWxInterface::EvPosition,
        [](C &c, const V &v) {
            // All three fields come from the same cache copy, so the callback cannot get a
            // latitude from one update of the cache and a longitude from a later one.
            c.NotifyGPSPosition(v.latitude.value, v.longitude.value, v.gnssMethod.value);
        },
        nullptr },
    { CWxInterface::EvSatsUsed, [](C &c, const V &v) { c.NotifyGPSNumSatsUsed(v.satsUsed.value); },
        nullptr },
    { CWxInterface::EvSatsInView,
        [](C &c, const V &v) { c.NotifyGPSNumSatsInView(v.satsInView.value); }, nullptr },
    { CWxInterface::EvSog, [](C &c, const V &v) { c.NotifyGPSSogKts(v.sog.value); }, nullptr },
    { CWxInterface::EvHeading,
        [](C &c, const V &v) { c.NotifyHeading(v.headingMag.value, v.headingTrue.value); },
        nullptr },
    { CWxInterface::EvHeater,
        [](C &c, const V &v) { c.NotifyHeater(v.heater.first, v.heater.second, v.heater.on); },
        nullptr },
    { CWxInterface::EvHeatIndex, [](C &c, const V &v) { c.NotifyHeatIndexC(v.heatIndex.value); },
        nullptr },
    { CWxInterface::EvHumidity, [](C &c, const V &v) { c.NotifyHumidityRel(v.humidity.value); },
        nullptr },
    { CWxInterface::EvInfoModel, [](C &c, const V &) { c.NotifyInfoModel(); },
        "CWxInterface::NotifyThread: NotifyInfoModel Callback\n" },
    { CWxInterface::EvInfoNumber, [](C &c, const V &) { c.NotifyInfoNumber(); },
        "CWxInterface::NotifyThread: NotifyInfoNumber Callback\n" },
    { CWxInterface::EvInfoVersion, [](C &c, const V &) { c.NotifyInfoVersion(); },
        "CWxInterface::NotifyThread: NotifyInfoVersion Callback\n" },
    { CWxInterface::EvMagneticVar,
        [](C &c, const V &v) { c.NotifyMagneticVar(v.magneticVar.value); }, nullptr },
    { CWxInterface::EvOffsetAttitude,
        [](C &c, const V &v) { c.NotifyOffsetAttitude(&v.attitudeOffsets); }, nullptr },
    { CWxInterface::EvOffsetTemperature,
        [](C &c, const V &v) { c.NotifyOffsetTemperature(&v.temperatureOffsets); }, nullptr },
    { CWxInterface::EvPassthru,
        [](C &c, const V &v) {
            // Pointers such as data refer to the notify thread's copy of the cache, which the next
            // delivered event overwrites. A callback that needs the contents later has to copy
            // them before it returns.
            c.NotifyPgnPassthru(v.passthru.id, v.passthru.pgn, v.passthru.timeStamp,
                v.passthru.length, v.passthru.data);
        },
        nullptr },
    { CWxInterface::EvPOST, [](C &c, const V &v) { c.NotifyPOSTResult(&v.post); }, nullptr },
    { CWxInterface::EvRain, [](C &c, const V &v) { c.NotifyRain(&v.rain); }, nullptr },
    { CWxInterface::EvRateOfTurn, [](C &c, const V &v) { c.NotifyRateOfTurnD(v.rateOfTurn.value); },
        nullptr },
    { CWxInterface::EvRSense, [](C &c, const V &v) { c.NotifyRSense(v.rSense); }, nullptr },
    { CWxInterface::EvFixedAltitude,
        [](C &c, const V &v) {
            c.NotifySettingsAltitude(v.fixedAltitude[0], v.fixedAltitude[1], v.fixedAltitude[2]);
        },
        nullptr },
    { CWxInterface::EvEnables0183,
        [](C &c, const V &v) { c.NotifySettingsEnable(&v.sentenceEnables); }, nullptr },
    { CWxInterface::EvOptions, [](C &c, const V &v) { c.NotifySettingsOption(&v.options); },
        nullptr },
    { CWxInterface::EvEnables2000, [](C &c, const V &v) { c.NotifySettingsEnable(&v.pgnEnables); },
        nullptr },
    { CWxInterface::EvWaterDepth, [](C &c, const V &v) { c.NotifyWaterDepth(&v.waterDepth); },
        nullptr },
    { CWxInterface::EvSpeedCal, [](C &c, const V &v) { c.NotifyWaterSpeedCal(&v.speedCal); },
        nullptr },
    { CWxInterface::EvWaterSpeed,
        [](C &c, const V &v) { c.NotifyWaterSpeedKts(v.waterSpeed.value, v.waterSpeedByte); },
        nullptr },
    { CWxInterface::EvSpeedPulse, [](C &c, const V &v) { c.NotifyWaterSpeedPulse(&v.speedPulse); },
        nullptr },
    { CWxInterface::EvWaterTemp, [](C &c, const V &v) { c.NotifyWaterTempC(v.waterTemp); },
        nullptr },
    { CWxInterface::EvWindChillApp,
        [](C &c, const V &v) { c.NotifyWindChillAppC(v.windChillApp.value); }, nullptr },
    { CWxInterface::EvWindChillTrue,
        [](C &c, const V &v) { c.NotifyWindChillTrueC(v.windChillTrue.value); }, nullptr },
    { CWxInterface::EvWindAngleApp,
        [](C &c, const V &v) { c.NotifyWindDirAppTBow(v.windAngleApp.value); }, nullptr },
    { CWxInterface::EvWindDirNorth,
        [](C &c, const V &v) {
            c.NotifyWindDirTrueTNorth(v.windDirTrueNorth.value, v.windDirMagNorth.value);
        },
        nullptr },
    { CWxInterface::EvWindTrueBow,
        [](C &c, const V &v) {
            // The speed paired with the bow angle is the true wind speed over water, not the
            // windSpeedTrue value that EvWindSpeedTrue delivers.
            c.NotifyWindDirSpeedTrueTBow(v.windDirTrueBow.value, v.windSpeedTrueWater.value);
        },
        nullptr },
    { CWxInterface::EvWindSpeedApp,
        [](C &c, const V &v) { c.NotifyWindSpeedAppKts(v.windSpeedApp.value); }, nullptr },
    { CWxInterface::EvWindSpeedTrue,
        [](C &c, const V &v) { c.NotifyWindSpeedTrueKts(v.windSpeedTrue.value); }, nullptr },
    { CWxInterface::EvLogNotWritten, [](C &c, const V &) { c.NotifyLogNotWritten(); },
        "CWxInterface::NotifyThread: NotifyLogNotWritten Callback\n" },
};
// With this count and the order check below, each event from 1 to NotifyEventCount has exactly one
// row, so deliver can index the table without searching.
static_assert(std::size(Routes) == size_t(CWxInterface::NotifyEventCount));

// Evaluated at compile time: entry 0 must hold event 1, entry 1 event 2, and so on. Two swapped
// rows would otherwise call the wrong callback without any sign of it.
constexpr bool routesInOrder()
{
    for (size_t i = 0; i < std::size(Routes); ++i) {
        if (Routes[i].event != int(i) + 1)
            return false;
    }
    return true;
}
static_assert(routesInOrder(), "the route of event n is entry n - 1");

} // namespace

bool CWxInterface::StartNotifyThread()
{
    // A repeated start reports success and leaves the running thread alone, so two loops never
    // wait on the same events.
    if (m_notifyThread->isRunning())
        return true;
    return m_notifyThread->start([this](platform::Event &stop) { notifyLoop(stop); },
        platform::ThreadPriority::Normal, "WxIFNotify");
}

void CWxInterface::StopNotifyThread()
{
    if (!m_notifyThread->isRunning())
        return;
    m_notifyThread->requestStop();
    // The stop event is seen only between deliveries, so a callback in progress delays the join.
    // After 4000 ms a line is logged and the wait goes on without limit, since returning earlier
    // would let the object be destroyed under the thread.
    if (!m_notifyThread->join(NotifyJoinMs)) {
        platform::debugOutput(
            "CWxInterface::StopNotifyThread: a callback is still busy; waiting for it\n");
        m_notifyThread->join(platform::kInfinite);
    }
}

bool CWxInterface::NotifyThreadRunning() const
{
    return m_notifyThread->isRunning();
}

bool CWxInterface::ConsumeNotifyEvent(int event)
{
    // A wait of 0 ms polls the event without blocking. Numbers outside 1 to NotifyEventEnd - 1
    // return false before the array is touched.
    return event >= 1 && event < NotifyEventEnd && m_events[size_t(event)]->wait(0);
}

void CWxInterface::notifyLoop(platform::Event &stop)
{
    // Slot 0 holds the stop event and slot n the event numbered n, so the index returned by the
    // wait is the event number itself.
    std::array<platform::Event *, NotifyEventEnd> waits {};
    waits[0] = &stop;
    for (size_t i = 1; i < waits.size(); ++i)
        waits[i] = m_events[i].get();
    // The notify thread's own copy: the program reads records through pointers into it, which no
    // handler touches.
    auto values = std::make_unique<WxIFValueCache>();
    for (;;) {
        const int index = platform::waitForAny(waits, platform::kInfinite);
        if (index == 0)
            break;
        // Covers a wait that returns no usable index; the loop simply waits again and never uses
        // such a number as an array position.
        if (index < 1 || index >= NotifyEventEnd)
            continue;
        // Looked up anew for each event, so callbacks that appear or go away while the thread runs
        // are noticed. With none present the event is passed over and not kept for later.
        WxIFCallbacks *callbacks = m_callbackServer ? m_callbackServer->Callbacks() : nullptr;
        if (!callbacks)
            continue;
        // An event signalled before m_notifyLife last changed carries the old number and is
        // dropped. If it was stamped with 3 and the current life is 4, no callback is made.
        if (m_eventLife[size_t(index)].load() != m_notifyLife.load())
            continue;
        {
            // The mutex covers only the copy, so a slow callback never holds up threads that
            // update the cache. The copy is made after the wake-up, so a callback gets the values
            // current then: if a value goes from 10 to 12 before the copy, 12 is delivered.
            std::lock_guard lock(m_cacheMutex);
            *values = m_cache;
        }
        deliver(index, *callbacks, *values);
    }
}

// Runs on the notify thread with no cache lock held. The caller must have checked the event
// number, because it indexes the table directly.
void CWxInterface::deliver(int event, WxIFCallbacks &callbacks, const WxIFValueCache &values)
{
    // Event numbers start at 1 and table entries at 0, so event 1 uses entry 0.
    const NotifyRoute &route = Routes[size_t(event - 1)];
    try {
        if (route.trace)
            platform::debugOutput(route.trace);
        route.deliver(callbacks, values);
    } catch (...) {
        // The program's fault stays with that one call; later values are still delivered.
        stationif_detail::reportException("CWxInterface::NotifyThread");
    }
}

// Callers give only the event number; the values themselves travel through the cache, so the cache
// has to be updated before this call for the callback to see the change.
void CWxInterface::signal(int event, const char *handler)
{
    if (event < 1 || event >= NotifyEventEnd)
        return;
    try {
        // The stamp must be stored before the event is set. In the other order the notify thread
        // could wake first, compare an old stamp with the current life and drop a valid
        // notification.
        m_eventLife[size_t(event)].store(m_notifyLife.load());
        m_events[size_t(event)]->set();
    } catch (...) {
        // A failure to signal ends here as a debug line and does not reach the calling handler.
        // The precision limits the handler name to 470 characters.
        platform::debugOutputF("%.*s: Error %d signaling event\n", 470, handler, -1);
    }
}
