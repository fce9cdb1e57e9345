#include "gateway/n2kpelorin.h"

#include "gateway/gatewaycodes.h"
#include "platform/debugoutput.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

using pelorin::ChannelRecord;
using pelorin::kMaxChannels;

namespace {

// The object whose countdowns the thread timer serves: the one made or initialised last.
std::atomic<Cn2kPelorin *> g_timerObject = nullptr;

// Every driver object alive, for the counts that diagnosis tools read by COM port.
std::mutex g_driversLock;
std::vector<Cn2kPelorin *> g_drivers; // under g_driversLock

constexpr int kTimerIntervalMs = 100;
constexpr auto kInputThreadStopWait = std::chrono::milliseconds(3000);
// Only ends a wait for a pass the input thread never runs: a pass that meets a full ring waits
// for its reader, and one of a few hundred messages takes seconds on a busy machine.
constexpr auto kReadNowWait = std::chrono::seconds(60);
// Pause between two reads of the claim state; the read itself may answer at once.
constexpr std::int64_t kClaimPollMs = 101;
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

} // namespace

void ChannelRecord::reset(int channelIndex)
{
    index = channelIndex;
    handle = -1;
    port = 0;
    serialBaud = 115200;
    canBitRate = 250000;
    claimState = 0;
    std::memset(configTexts, 0, sizeof configTexts);
    productInfo = {};
    ownAddress = 0;
    claimParams = {};
    {
        std::lock_guard lock(notifyLock);
        notify = {};
    }
    pendingBits = 0;
    // The owner is kept: command responses must reach the object whether or not the channel is
    // on the bus.
    receiveCallbackOn = false;
    ring.reset();
    receiveDropped = 0;
    overflowing = false;
    statusWord = 0;
    portLost = false;
    {
        std::lock_guard lock(filterLock);
        T_ADDRESSCLAIM_DATA cleared;
        cleared.sourceAddress = 0;
        monitorList.fill(cleared);
        monitorCount = 0;
        pgnList.fill({});
        pgnCount = 0;
    }
    {
        std::lock_guard lock(transmit.lock);
        transmit.queue.fill({});
        transmit.write = transmit.read = 0;
        transmit.lastSendMs = 0;
        transmit.sentBefore = false;
        transmit.currentRow = -1;
    }
    flags = 0;
    {
        std::lock_guard lock(logLock);
        std::memset(logPath, 0, sizeof logPath);
        logFailing = false;
    }
    logLinesLost = 0;
}

Cn2kPelorin::Cn2kPelorin(
    std::unique_ptr<pelorin::VendorLink> link, std::shared_ptr<pelorin::PelorinHost> host)
    : m_link(std::move(link))
    , m_host(std::move(host))
{
    m_clockOriginMs = m_host->nowMs();
    for (ChannelRecord &channel : m_channels)
        channel.owner = this;
    ResetChannels();

    {
        std::lock_guard lock(m_inputLock);
        m_stopSignal = m_receiveSignal = false;
        m_inputEventsOpen = true;
    }
    m_inputThread = std::thread([this] { InputThreadMain(); });

    g_timerObject = this;
    m_pgnTable.Build();
    std::lock_guard lock(g_driversLock);
    g_drivers.push_back(this);
}

Cn2kPelorin::~Cn2kPelorin()
{
    platform::debugOutput("Cn2kPelorin::~Cn2kGate: Entered\n");
    {
        std::lock_guard lock(g_driversLock);
        std::erase(g_drivers, this);
    }
    StopInputThread();
    CleanLibrary();
    platform::debugOutput("Cn2kPelorin::~Cn2kGate: Exited\n");
}

bool Cn2kPelorin::ReceiveCountsOfPort(int comPort, pelorin::ReceiveCounts *counts)
{
    if (!counts)
        return false;
    *counts = {};
    bool found = false;
    std::lock_guard lock(g_driversLock);
    for (const Cn2kPelorin *driver : g_drivers) {
        for (const ChannelRecord &record : driver->m_channels) {
            const int handle = record.handle;
            if (handle < 0 || !record.portOpen() || record.port != comPort)
                continue;
            found = true;
            if (const auto link = driver->m_link->linkCounts(handle)) {
                counts->messages += link->messages;
                counts->linkDropped += link->queueDropped;
                counts->badFrames += link->badFrames;
                counts->malformed += link->malformed;
                counts->discardedBytes += link->discardedBytes;
            }
            counts->ringDropped += record.receiveDropped;
            counts->portLost = counts->portLost || record.portLost;
        }
    }
    return found;
}

void Cn2kPelorin::ResetChannels()
{
    for (int i = 0; i < kMaxChannels; ++i)
        m_channels[std::size_t(i)].reset(i);
    m_ports.fill(0);
    m_gatewayInfo.fill({});
}

int Cn2kPelorin::n2kInitialize()
{
    CleanLibrary();
    m_libraryOpen = false;
    m_channelCount = 0;
    ResetChannels();
    if (!TimerRunning()) {
        Cn2kPelorin *expected = nullptr;
        g_timerObject.compare_exchange_strong(expected, this);
        m_stopReading = false;
        m_inputBusy = false;
        m_timerId = m_host->startTimer(kTimerIntervalMs, [](int id) { OnTimer(id); });
    }
    return N2KERR_NONE;
}

int Cn2kPelorin::n2kFree()
{
    platform::debugOutput("Cn2kPelorin::n2kFree: Entered\n");
    g_timerObject = nullptr;
    StopInputThread();
    CleanLibrary();
    platform::debugOutput("Cn2kPelorin::n2kFree: Exit\n");
    return N2KERR_NONE;
}

void Cn2kPelorin::StopInputThread()
{
    {
        std::lock_guard lock(m_inputLock);
        if (!m_inputEventsOpen)
            return;
        m_stopSignal = true;
    }
    m_inputWake.notify_all();
    {
        std::unique_lock lock(m_inputLock);
        if (!m_inputWake.wait_for(lock, kInputThreadStopWait, [this] { return !m_stopSignal; }))
            platform::debugOutput("Cn2kPelorin::n2kFree: input thread did not stop in time\n");
    }
    if (m_inputThread.joinable())
        m_inputThread.join();
    std::lock_guard lock(m_inputLock);
    m_inputEventsOpen = false;
    m_receiveSignal = false;
}

void Cn2kPelorin::InputThreadMain()
{
    for (;;) {
        std::unique_lock lock(m_inputLock);
        m_inputWake.wait(lock, [this] { return m_stopSignal || m_receiveSignal; });
        if (m_stopSignal) {
            m_stopSignal = false;
            lock.unlock();
            m_inputWake.notify_all();
            platform::debugOutput("Cn2kPelorin::PelorinInputThread: Exiting\n");
            return;
        }
        m_receiveSignal = false;
        ++m_passStarts;
        lock.unlock();
        // Whoever stops the reading sets the flag first and then waits for busy to clear; with
        // both in one order of all atomic operations, a pass never starts unseen.
        m_inputBusy = true;
        if (!m_stopReading)
            ReadPass();
        m_inputBusy = false;
        m_host->wake();
        lock.lock();
        ++m_passEnds;
        lock.unlock();
        m_inputWake.notify_all();
    }
}

bool Cn2kPelorin::ReadNow()
{
    std::unique_lock lock(m_inputLock);
    const std::uint64_t target = m_passStarts + 1;
    m_receiveSignal = true;
    m_inputWake.notify_all();
    return m_inputWake.wait_for(lock, kReadNowWait, [&] {
        return m_passEnds >= target || !m_inputEventsOpen;
    }) && m_passEnds >= target;
}

void Cn2kPelorin::SignalReceive()
{
    {
        std::lock_guard lock(m_inputLock);
        m_receiveSignal = true;
    }
    m_inputWake.notify_all();
}

void Cn2kPelorin::CleanLibrary()
{
    try {
        StopReading();
        m_host->pumpUntil(kNoDeadline, [this] { return !m_inputBusy; });

        g_timerObject = nullptr;
        if (const int id = m_timerId.exchange(0))
            m_host->killTimer(id);

        // A handle taken for a port that never opened is the library's as much as an open
        // one: left behind, the library runs out of handles after a few dozen searches.
        const bool handlesTaken = std::any_of(m_channels.begin(), m_channels.end(),
            [](const ChannelRecord &channel) { return channel.handle >= 0; });
        if (m_libraryOpen || handlesTaken) {
            for (int i = 0; i < m_channelCount.load(); ++i) {
                ChannelRecord &channel = m_channels[std::size_t(i)];
                if (channel.handle > 0 && (channel.flags & pelorin::kChannelPortOpen)) {
                    platform::debugOutputF("Cn2kPelorin::CleanLibrary: Closing Channel %d Handle "
                                           "%d -- ",
                        i, channel.handle.load());
                    const int result = n2kCloseChannel(channel.handle);
                    platform::debugOutputF("%s\n", result ? "ERROR" : "no error");
                }
            }
            m_link->cleanUp();
            for (ChannelRecord &channel : m_channels)
                channel.handle = -1;
        }
        m_libraryOpen = false;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kPelorin::CleanLibrary\n");
    }
}

void Cn2kPelorin::OnTimer(int id)
{
    Cn2kPelorin *object = g_timerObject.load();
    if (!object) {
        platform::debugOutput("Cn2kPelorin::OnTimer: No GateClass\n");
        return;
    }
    if (id != object->m_timerId.load())
        return;
    int countdown = object->m_sleepCountdown.load();
    while (countdown != 0) {
        const int lowered = countdown > 0 ? std::max(countdown - 100, 0) : 0;
        if (object->m_sleepCountdown.compare_exchange_weak(countdown, lowered))
            break;
    }
    // The answers that came late, and the debts whose time ran out, free the response
    // callbacks their commands held.
    object->DropSettledCommands();
    object->m_host->wake();
}

std::int64_t Cn2kPelorin::Milliseconds()
{
    return m_host->nowMs() - m_clockOriginMs;
}

void Cn2kPelorin::PumpMessages()
{
    m_host->pumpMessages();
}

void Cn2kPelorin::PumpedSleep(int milliseconds)
{
    if (!TimerRunning()) {
        m_sleepCountdown = 0;
        return;
    }
    const int length = std::max(milliseconds, 0) + 100;
    m_sleepCountdown = length;
    // The monotonic bound ends the sleep at its nominal length even if the timer stops.
    const std::int64_t deadline = m_host->nowMs() + length;
    m_host->pumpUntil(deadline, [this] { return m_sleepCountdown.load() <= 0; });
    m_sleepCountdown = 0;
}

void Cn2kPelorin::ClaimWait(int seconds, int channel)
{
    const std::int64_t deadline = m_host->nowMs() + (std::int64_t(seconds) + 1) * 1000;
    int state = 0;
    int result = ReadClaimState(channel, &state);
    while (state != 2) {
        if (m_host->nowMs() > deadline || result == N2KERR_INVALID_HANDLE
            || result == N2KERR_INVALID_REQUEST)
            break;
        // A gateway that answers "not claimed" at once must not turn this into a busy loop.
        m_host->pumpUntil(m_host->nowMs() + kClaimPollMs, [] { return false; });
        // Nor must a search given up, whose pauses and reads all end at once: the wait ends.
        if (m_host->searchGivenUp())
            break;
        result = ReadClaimState(channel, &state);
        if (result != N2KERR_NONE)
            state = 0;
    }
}

int Cn2kPelorin::ChannelOfHandle(int handle) const
{
    if (handle < 0)
        return -1;
    for (int i = 0; i < kMaxChannels; ++i) {
        if (m_channels[std::size_t(i)].handle == handle)
            return i;
    }
    return -1;
}

int Cn2kPelorin::n2kGetErrorText(int code, char *buffer, int size)
{
    return pelorin::copyGatewayErrorText(code, buffer, size);
}

int Cn2kPelorin::n2kGetMode(int handle)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_UNKNOWN_LIBRARY;
    return m_channels[std::size_t(channel)].mode();
}

int Cn2kPelorin::n2kDeletePgn(int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kGetAvailableChannel(int, int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
int Cn2kPelorin::n2kReadLogMessage(int, int, int)
{
    return N2KERR_NOT_IMPLEMENTED;
}
