// Lifecycle of the station object, its notify thread and the small helpers of every command path.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"

namespace {

constexpr size_t StartDirectoryMax = 259;
constexpr int NotifyJoinMs = 3000;
constexpr int FailedWaitPauseMs = 10;
constexpr int RoundPauseMs = 1;
constexpr int EventMissing = 6; // the code reported when an event does not exist

} // namespace

// Sense and water temperature start at their no-data values, so a default zero is not taken for a
// reading. If the events cannot be made the object still exists with events null; signal then
// reports EventMissing and Init fails.
Cn2kWxStationDataPrivate::Cn2kWxStationDataPrivate(Cn2kWxStationData *owner)
    : q(owner)
{
    rSense.update([](Sourced<uint32_t> &s) { s.value = NO_DATA_VALUE; });
    waterTemp.update([](Sourced<double> &s) { s.value = NO_DATA_DOUBLE; });
    refreshRoleCache();
    try {
        events = std::make_unique<std::array<platform::Event, StationEventCount>>();
    } catch (...) {
        platform::debugOutput("Cn2kWxStationData: station events could not be created\n");
    }
}

Cn2kWxStationDataPrivate::~Cn2kWxStationDataPrivate() = default;

// EvQuit is refused as well: the notify loop is stopped through the stop event of its thread,
// never through this array.
bool Cn2kWxStationDataPrivate::signal(StationEvent event, int *errorCode)
{
    if (!events || event <= EvQuit || event >= StationEventCount) {
        if (errorCode)
            *errorCode = EventMissing;
        return false;
    }
    (*events)[size_t(event)].set();
    return true;
}

// For callers that cannot act on a failure: the code goes to ReportEventError under the reporter's
// name.
void Cn2kWxStationDataPrivate::notify(StationEvent event, const char *reporter)
{
    int code = 0;
    if (!signal(event, &code))
        parse.ReportEventError(reporter, code);
}

uint32_t Cn2kWxStationDataPrivate::now() const
{
    return platform::wallSeconds();
}

// The mutex is held for the whole callback, so the callback cannot be replaced or its holder freed
// while it runs. An exception ends only this delivery, not the notify thread.
void Cn2kWxStationDataPrivate::deliver(StationEvent event)
{
    std::lock_guard lock(callbackMutex);
    n2kCallback *cb = callbackServer ? callbackServer->Get() : nullptr;
    if (!cb)
        return;
    try {
        serve(event, *cb);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::NotifyThread\n");
    }
}

void Cn2kWxStationDataPrivate::notifyLoop(platform::Event &stop)
{
    // Each event stands at the index of its StationEvent value, so the result of a wait is the
    // event itself. Slot EvQuit takes the thread's stop event instead of the one in the array.
    std::array<platform::Event *, StationEventCount> waitList {};
    waitList[EvQuit] = &stop;
    for (size_t i = 1; i < waitList.size(); ++i)
        waitList[i] = &(*events)[i];
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastRound {};
    for (;;) {
        int first = platform::waitForAny(waitList, platform::kInfinite);
        if (first == EvQuit)
            return;
        if (first < 0 || first >= StationEventCount) {
            // Pausing on the stop event keeps a wait that fails again and again from spinning, and
            // still hears a request to end.
            if (stop.wait(FailedWaitPauseMs))
                return;
            continue;
        }
        // At most one round per pause: under a heavy stream the values that arrive meanwhile
        // coalesce (the newest wins) instead of waking this thread for every message. Messages
        // further apart than the pause are not held up, and cost no extra wake-up.
        const auto sinceLast = Clock::now() - lastRound;
        if (sinceLast < std::chrono::milliseconds(RoundPauseMs)) {
            const auto rest = std::chrono::milliseconds(RoundPauseMs) - sinceLast;
            // Rounded up: 0.3 ms left becomes 1 ms, where cutting it off would give 0 and no pause
            // at all.
            if (stop.wait(int(std::chrono::ceil<std::chrono::milliseconds>(rest).count())))
                return;
            // What was set meanwhile joins this round, in position order with the first.
            waitList[size_t(first)]->set();
            // The first wait used up its event, so it was set again for this one to find. The span
            // leaves out the stop event, so index 0 means event 1, hence the + 1. A result of -1
            // becomes 0, which is EvQuit, and the round below is skipped.
            first = platform::waitForAny(std::span<platform::Event *const>(waitList).subspan(1), 0)
                + 1;
        }
        // The rest of the round, in position order: a quantity that keeps arriving cannot hold
        // back later ones. A round serves each event at most once.
        for (int next = first; next > EvQuit;) {
            deliver(StationEvent(next));
            // Only later positions are searched. An event at or before this one that is set again
            // meanwhile stays set for the next round.
            const auto later
                = std::span<platform::Event *const>(waitList).subspan(size_t(next) + 1);
            const int found = later.empty() ? -1 : platform::waitForAny(later, 0);
            // The index counts from the start of the shortened span: after event 3, a result of 2
            // means event 3 + 1 + 2 = 6. A negative result ends the round.
            next = found < 0 ? -1 : next + 1 + found;
        }
        // Taken at the end of the round, so the pause follows the callbacks however long they
        // took.
        lastRound = Clock::now();
    }
}

// The first, limited join exists only so that a long wait leaves a trace; the function does not
// return before the thread has ended, unless a join throws.
void Cn2kWxStationDataPrivate::stopNotifyThread()
{
    notifyThread.requestStop();
    if (notifyThread.join(NotifyJoinMs))
        return;
    // What the thread uses must outlive it: wait on rather than free it under a running thread.
    platform::debugOutput("Cn2kWxStationData: notify thread still busy; waiting for it to end\n");
    notifyThread.join(platform::kInfinite);
}

Cn2kWxStationData::Cn2kWxStationData()
    : d(std::make_unique<Cn2kWxStationDataPrivate>(this))
{
    d->addressTable = std::make_unique<Cn2kWxAddress>(
        [this](int *code) { return d->signal(EvAddressClaim, code); });
    // The access level is optional: on failure the pointer stays null, and Init checks it before
    // use.
    try {
        d->accessLevel = std::make_unique<Cn2kWxAccessLevel>();
    } catch (...) {
        platform::debugOutput("Cn2kWxStationData: access level could not be created\n");
    }
    for (uint32_t level = 0; level < d->accessCodes.size(); ++level)
        d->accessCodes[level] = Cn2kWxAccessLevel::DefaultCode(level);
    InitializeGatewayThread();
}

Cn2kWxStationData::~Cn2kWxStationData()
{
    // An exception leaving a destructor would end the program, so it is traced here instead.
    try {
        // Both threads end before anything they use is freed.
        d->stopNotifyThread();
        CleanUp();
        CleanGatewayThread();
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::~Cn2kWxStationData\n");
    }
}

// Can be called again: the callback holder, the address table and running threads are kept, while
// the connection, monitor and pass-through settings are set anew. A false result does not undo the
// steps already taken.
bool Cn2kWxStationData::Init(
    void *window, int connection, n2kCallback *callback, const char *directory, bool noNotifyThread)
{
    try {
        // Both sets of events are created earlier and stay null if that failed; without them
        // neither thread could be woken.
        if (!d->events || !d->gw.kindEvents) {
            platform::debugOutput("Cn2kWxStationData::Init: no station events\n");
            return false;
        }
        {
            std::lock_guard lock(d->callbackMutex);
            // CleanUp frees the holder, so an Init after it needs a new one.
            if (!d->callbackServer)
                d->callbackServer = std::make_unique<Cn2kCallbackServer>();
        }
        // A null callback leaves the present one in place here; to pass on a null, call
        // SetCallbackServer directly.
        if (callback)
            SetCallbackServer(callback);
        {
            std::lock_guard lock(d->loggingMutex);
            d->startDirectory.clear();
            // Reads at most 259 characters, so a longer directory is cut. A null or empty one
            // leaves the start directory empty.
            if (directory && *directory)
                d->startDirectory.assign(directory, strnlen(directory, StartDirectoryMax));
        }
        if (window)
            d->window = window;
        d->connection = connection;
        d->monitorUpdate = false;
        d->passthruOn = false;
        d->passthru.store({});
        if (!d->addressTable)
            d->addressTable = std::make_unique<Cn2kWxAddress>(
                [this](int *code) { return d->signal(EvAddressClaim, code); });
        if (d->accessLevel) {
            d->accessLevel->SetLogging(false, "");
            // Handed over by address, so the access level sees bus errors that are raised later.
            d->accessLevel->SetBusErrorWord(&d->busErrorBits);
            d->accessLevel->SetConnection(connection);
        }
        LoadAccessCodes();
        InitializeGateway();
        // Success is judged by the running thread, not by a result of InitializeGateway.
        if (!d->gw.thread.isRunning()) {
            platform::debugOutput("Cn2kWxStationData::Init: gateway thread did not start\n");
            return false;
        }
        // The check for a running thread keeps a second Init from starting another. With
        // noNotifyThread set none is started here, so signalled events are not delivered by this
        // loop.
        if (!noNotifyThread && !d->notifyThread.isRunning()) {
            if (!d->notifyThread.start([this](platform::Event &stop) { d->notifyLoop(stop); },
                    platform::ThreadPriority::Normal, "Brisel notify")) {
                platform::debugOutput("Cn2kWxStationData::Init: notify thread did not start\n");
                return false;
            }
        }
        return true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::Init\n");
        return false;
    }
}

// Waits for a callback in progress. Without a holder, before the first Init or after CleanUp, the
// callback is not kept, yet the result is true.
bool Cn2kWxStationData::SetCallbackServer(n2kCallback *callback)
{
    try {
        std::lock_guard lock(d->callbackMutex);
        if (d->callbackServer)
            d->callbackServer->Set(callback);
        return true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::SetCallbackServer\n");
        return false;
    }
}

void Cn2kWxStationData::CleanUp()
{
    try {
        // Done before callbackMutex is taken, so the gateway is not cleaned up with that lock
        // held.
        CleanGateway();
        // Waits for a callback in progress; the notify thread finds no holder afterwards.
        std::lock_guard lock(d->callbackMutex);
        d->callbackServer.reset();
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::CleanUp\n");
    }
}

void Cn2kWxStationData::ProcessEvents(bool all)
{
    if (all)
        platform::pumpMessages();
    else
        platform::pumpOneMessage();
}

void Cn2kWxStationData::DelaySeconds(unsigned seconds)
{
    // Keeps the caller's messages flowing, blocking between them rather than spinning.
    const uint32_t start = platform::wallSeconds();
    // The unsigned difference stays right even if the seconds counter wraps. The cap of a day
    // keeps the limit within an int: 86400 * 1000 is 86,400,000, while 3,000,000 s would give
    // 3,000,000,000 and overflow. Longer delays are therefore cut to a day. As whole seconds are
    // compared, a delay of 1 begun at 10.9 s can end at 11.0.
    platform::pumpUntil([&] { return platform::wallSeconds() - start >= seconds; },
        int(std::min<unsigned>(seconds, 86400u) * 1000u));
}

// Works in place and keeps the length, so the buffer needs no spare room: "a/b:c" becomes "a_b_c".
// Path separators are replaced too, so pass a bare file name and not a path.
void Cn2kWxStationData::ConvertStrToValidFileName(char *text)
{
    if (!text)
        return;
    for (char *p = text; *p; ++p) {
        if (std::strchr("*/:<>?\\|", *p))
            *p = '_';
    }
}

// Selects by number: 0 attitude, 1 water depth, 2 temperature. Other numbers change nothing.
void Cn2kWxStationData::ClearOffsetInfo(int which)
{
    switch (which) {
    case 0:
        d->offsetAttitude.update([](Sourced<T_N2KOFFSETS> &s) { s.value = T_N2KOFFSETS {}; });
        break;
    case 1:
        d->waterDepth.update([](Sourced<T_N2KWATERDEPTH> &s) {
            // Depth and offset share one record, so only the offset and its valid bit are cleared;
            // the measured depth and the other bits stay.
            s.value.validBits &= ~uint32_t(T_N2KWATERDEPTH::OffsetValid);
            s.value.offsetMetres = NO_DATA_DOUBLE;
        });
        break;
    case 2:
        d->offsetTemperature.update([](Sourced<T_N2KOFFSETS> &s) { s.value = T_N2KOFFSETS {}; });
        break;
    default:
        break;
    }
}

// Only the value of each record is reset; whatever else Sourced holds is left as it was. The two
// updates are separate, so a reader may see the options cleared before the altitude settings.
void Cn2kWxStationData::ClearOptions()
{
    d->options.update([](Sourced<T_N2KOPTIONS> &s) { s.value = T_N2KOPTIONS {}; });
    d->altitude.update([](Sourced<AltitudeSettings> &s) { s.value = AltitudeSettings {}; });
}

// Puts the caller's record back to its default member values; a null pointer is ignored. The four
// functions below do the same for their own record types.
void Cn2kWxStationData::ClearSensorDblData(T_N2KDDATA *record)
{
    if (record)
        *record = T_N2KDDATA {};
}

void Cn2kWxStationData::ClearSensorIntData(T_N2KIDATA *record)
{
    if (record)
        *record = T_N2KIDATA {};
}

void Cn2kWxStationData::ClearSensorDSoloData(T_N2KDSOLODATA *record)
{
    if (record)
        *record = T_N2KDSOLODATA {};
}

void Cn2kWxStationData::ClearSensorISoloData(T_N2KISOLODATA *record)
{
    if (record)
        *record = T_N2KISOLODATA {};
}

void Cn2kWxStationData::ClearSensorHeatData(T_N2KHEATERDATA *record)
{
    if (record)
        *record = T_N2KHEATERDATA {};
}

// The result tells whether the PGN is in the table, not whether its content was good: it is true
// even when the decoder threw. An unlisted PGN gives false and changes nothing.
bool Cn2kWxStationData::DecodePgn(uint32_t pgn, uint8_t source, const uint8_t *data, int length)
{
    using Decoder = void (Cn2kWxStationData::*)(uint8_t, int, const uint8_t *);
    struct Entry
    {
        uint32_t pgn;
        Decoder decoder;
        // Six digits as in the method names, used only in the exception trace.
        const char *name;
    };
    // Sorted by PGN.
    static constexpr Entry decoders[] = {
        { 59392, &Cn2kWxStationData::ParsePgn_059392, "059392" },
        { 60928, &Cn2kWxStationData::ParsePgn_060928, "060928" },
        { 65281, &Cn2kWxStationData::ParsePgn_065281, "065281" },
        { 65285, &Cn2kWxStationData::ParsePgn_065285, "065285" },
        { 65287, &Cn2kWxStationData::ParsePgn_065287, "065287" },
        { 65409, &Cn2kWxStationData::ParsePgn_065409, "065409" },
        { 65410, &Cn2kWxStationData::ParsePgn_065410, "065410" },
        { 126208, &Cn2kWxStationData::ParsePgn_126208, "126208" },
        { 126464, &Cn2kWxStationData::ParsePgn_126464, "126464" },
        { 126720, &Cn2kWxStationData::ParsePgn_126720, "126720" },
        { 126992, &Cn2kWxStationData::ParsePgn_126992, "126992" },
        { 126996, &Cn2kWxStationData::ParsePgn_126996, "126996" },
        { 126998, &Cn2kWxStationData::ParsePgn_126998, "126998" },
        { 127250, &Cn2kWxStationData::ParsePgn_127250, "127250" },
        { 127251, &Cn2kWxStationData::ParsePgn_127251, "127251" },
        { 127257, &Cn2kWxStationData::ParsePgn_127257, "127257" },
        { 127258, &Cn2kWxStationData::ParsePgn_127258, "127258" },
        { 128259, &Cn2kWxStationData::ParsePgn_128259, "128259" },
        { 128267, &Cn2kWxStationData::ParsePgn_128267, "128267" },
        { 129025, &Cn2kWxStationData::ParsePgn_129025, "129025" },
        { 129026, &Cn2kWxStationData::ParsePgn_129026, "129026" },
        { 129029, &Cn2kWxStationData::ParsePgn_129029, "129029" },
        { 129033, &Cn2kWxStationData::ParsePgn_129033, "129033" },
        { 129538, &Cn2kWxStationData::ParsePgn_129538, "129538" },
        { 129539, &Cn2kWxStationData::ParsePgn_129539, "129539" },
        { 129540, &Cn2kWxStationData::ParsePgn_129540, "129540" },
        { 129541, &Cn2kWxStationData::ParsePgn_129541, "129541" },
        { 130306, &Cn2kWxStationData::ParsePgn_130306, "130306" },
        { 130310, &Cn2kWxStationData::ParsePgn_130310, "130310" },
        { 130311, &Cn2kWxStationData::ParsePgn_130311, "130311" },
        { 130312, &Cn2kWxStationData::ParsePgn_130312, "130312" },
        { 130313, &Cn2kWxStationData::ParsePgn_130313, "130313" },
        { 130314, &Cn2kWxStationData::ParsePgn_130314, "130314" },
        { 130323, &Cn2kWxStationData::ParsePgn_130323, "130323" },
        { 130880, &Cn2kWxStationData::ParsePgn_130880, "130880" },
        { 130881, &Cn2kWxStationData::ParsePgn_130881, "130881" },
        { 130944, &Cn2kWxStationData::ParsePgn_130944, "130944" },
        { 130945, &Cn2kWxStationData::ParsePgn_130945, "130945" },
    };
    // The binary search relies on the order of the table: an entry out of place could be missed.
    // It finds the first PGN not below the one sought, so 65286 lands on 65287 and the comparison
    // after it rejects that.
    const auto it = std::lower_bound(std::begin(decoders), std::end(decoders), pgn,
        [](const Entry &e, uint32_t p) { return e.pgn < p; });
    if (it == std::end(decoders) || it->pgn != pgn)
        return false;
    // A negative length, or a length without data, is treated as an empty message, so decoders can
    // rely on the length alone.
    if (length < 0 || (length > 0 && !data))
        length = 0;
    // Stands in for null data, so a decoder never gets a null pointer; the length is 0 in that
    // case.
    static constexpr uint8_t none = 0;
    try {
        (this->*(it->decoder))(source, length, data ? data : &none);
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: Cn2kWxStationData::ParsePgn_%s\n", it->name);
    }
    return true;
}
