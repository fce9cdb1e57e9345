// The firmware job object: its life, its time base and its reports.

#include "station2000/n2kwxbootloader.h"

#include <cmath>

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "station2000/n2kwxjobaccessadapter.h"
#include "station2000/n2kwxutilityparse.h"

namespace {

constexpr uint32_t NotAvailableWord = 0xFFFFFFFF;
// A wait also ends when its ticks have stopped coming: twice their time and a second more.
int hardLimitMs(int ticks)
{
    return ticks * Cn2kWxBootLoader::TickMs * 2 + 1000;
}

} // namespace

Cn2kWxBootLoader::Cn2kWxBootLoader(std::unique_ptr<Cn2kWxJobAccess> access)
    : m_access(std::move(access))
{
    // A caller may pass its own access object; null selects the standard adapter, so m_access can
    // be used without a check from here on.
    if (!m_access)
        m_access = std::make_unique<Cn2kWxJobAccessAdapter>();
    m_access->SetLogging(true, LogBaseName);
    m_link.SetLogging(true, LogBaseName);
    m_link.StartNewFile();
    m_pgnTable.Build();
}

// The timer callback captures this object, so the timer stops first. An exception leaving a
// destructor would end the program, hence the catch.
Cn2kWxBootLoader::~Cn2kWxBootLoader()
{
    try {
        StopStepTimer();
        CleanGatewayThread();
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::~Cn2kWxBootLoader\n");
    }
}

void Cn2kWxBootLoader::Setup(
    const T_BOOTLOADERSTATION &station, const T_BOOTLOADERCONNECTION &connection)
{
    try {
        m_station = station;
        {
            std::lock_guard lock(m_sensorMutex);
            m_sensor = connection.sensor;
        }
        Cn2kWxBootLoaderLink::Binding binding = connection.link;
        // Link and access level both receive this flag, so whichever writes first starts the
        // common log file afresh.
        binding.logFirstWrite = &m_logFirstWrite;
        m_link.Bind(binding);
        // The access level watches the job's own bus word, so an error set there also ends its
        // waits.
        m_access->Bind(binding, &m_busError);
        m_inBootLoader = false;
        m_lineCounter = 0;
        m_lineTotal = 1;
        m_stopRequested = false;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::Setup\n");
    }
}

bool Cn2kWxBootLoader::IsReady() const
{
    const auto &b = m_link.Bound();
    return b.gateway && m_sensor && m_station.busy && m_station.report && m_station.addressTable
        && !b.transmitList.empty() && b.channel >= 0 && b.handle >= 0;
}

// Resets the state of one step. m_channelLost and m_busError are not touched here, so a lost
// channel is not forgotten between steps.
void Cn2kWxBootLoader::BeginStep()
{
    m_link.StartNewFile();
    m_progress = 0.0;
    m_result = 0;
    m_inBootLoader = false;
    m_stepBusy = false;
    m_restartRequested = false;
    m_stopRequested = false;
    m_lineCounter = 0;
    m_lineTotal = 1;
}

void Cn2kWxBootLoader::ClearData()
{
    try {
        m_lineCounter = 0;
        m_lineTotal = 1;
        m_stepBusy = false;
        m_restartRequested = false;
        m_link.SetLogging(false, nullptr);
        m_access->SetLogging(false, nullptr);
        // A step that ended early leaves the gateway notifying the job: the job's event must not
        // stay with the driver once the job is gone.
        if (m_notifyOn)
            SetJobNotify(false);
        CleanGatewayThread();
        // The bindings go only after notification is off and the gateway thread has been cleaned
        // up.
        m_access->Unbind();
        m_link.Unbind();
        std::lock_guard lock(m_sensorMutex);
        m_sensor = nullptr;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::ClearData\n");
    }
}

// A null gateway, or one this job is not bound to, is ignored, so losing another channel does not
// stop the job.
void Cn2kWxBootLoader::ChannelLost(const Cn2kGateway *gateway)
{
    if (!gateway || gateway != m_link.Bound().gateway)
        return;
    platform::debugOutput("Cn2kWxBootLoader::ChannelLost: stopping\n");
    // A lost channel, not the user, ends the job; its flag ends the access level's waits too,
    // which watch only the job's bus word. Flags first, then the code, as for a failed bus.
    m_channelLost = true;
    m_busError |= JobChannelClosed;
    SetResult(BLRESULT_BUS);
    // Raised after the code, because ReportStatus turns a stop request with a result of 0 into
    // BLRESULT_STOPPED.
    m_stopRequested = true;
}

T_N2KBOOTINFO Cn2kWxBootLoader::BootInfo() const
{
    std::lock_guard lock(m_infoMutex);
    return m_info;
}

// Without a sensor the result is 254, the null address, which belongs to no node.
uint8_t Cn2kWxBootLoader::Target() const
{
    std::lock_guard lock(m_sensorMutex);
    return m_sensor ? m_sensor->sourceAddress : uint8_t(254);
}

bool Cn2kWxBootLoader::StartStepTimer()
{
    if (m_timerId == 0)
        m_timerId = platform::startThreadTimer(TickMs, [this](uint32_t) { OnTimer(); });
    return m_timerId != 0;
}

void Cn2kWxBootLoader::StopStepTimer()
{
    if (m_timerId != 0)
        platform::stopThreadTimer(m_timerId);
    m_timerId = 0;
}

// The count is set before the flag is cleared, or a tick in between would see 0 and report a
// timeout. Without a timer the wait counts as over at once.
void Cn2kWxBootLoader::StartCountdown(int ticks)
{
    if (m_timerId != 0) {
        m_countdown = ticks;
        m_timedOut = false;
    } else {
        m_countdown = 0;
        m_timedOut = true;
    }
}

void Cn2kWxBootLoader::StopCountdown()
{
    m_countdown = 0;
    m_timedOut = true;
}

void Cn2kWxBootLoader::OnTimer()
{
    if (m_countdown > 0)
        --m_countdown;
    if (m_countdown == 0 && !m_timedOut) {
        m_timedOut = true;
        platform::debugOutput("Cn2kWxBootLoader::OnTimer: Timeout\n");
    }
}

// Returns no reason for its end: done, timeout and bus failure look alike, so the caller has to
// check its own condition afterwards.
void Cn2kWxBootLoader::WaitTicks(int ticks, const std::function<bool()> &done)
{
    StartCountdown(ticks);
    platform::pumpUntil(
        [&] { return done() || m_timedOut.load() || BusFailed(); }, hardLimitMs(ticks));
    StopCountdown();
}

// Unlike WaitTicks, this does not end on BusFailed(); only a lost channel cuts it short.
void Cn2kWxBootLoader::Delay(int ticks)
{
    const uint32_t start = platform::wallSeconds();
    platform::debugOutputF("Cn2kWxBootLoader::Delay: start %u\n", unsigned(start));
    StartCountdown(ticks);
    platform::pumpUntil(
        [&] {
            return m_timedOut.load() || m_channelLost.load()
                || platform::wallSeconds() >= start + 10u * uint32_t(ticks);
        },
        hardLimitMs(ticks));
    platform::debugOutputF("Cn2kWxBootLoader::Delay: end %u\n", unsigned(platform::wallSeconds()));
    StopCountdown();
}

// The exchange succeeds only while the result is 0, so the first error stays: a later code cannot
// replace BLRESULT_BUS.
void Cn2kWxBootLoader::SetResult(int code)
{
    int expected = 0;
    m_result.compare_exchange_strong(expected, code);
}

// Fills a snapshot and passes it to the station's callback. Target() and BootInfo() release their
// locks before the callback runs, so it may call them itself.
void Cn2kWxBootLoader::Report(T_BOOTLOADERREPORT::Kind kind, const char *name)
{
    if (!m_station.report)
        return;
    T_BOOTLOADERREPORT r;
    r.kind = kind;
    r.address = Target();
    r.progress = m_progress;
    r.result = m_result;
    r.info = BootInfo();
    r.busErrorBits = m_busError;
    if (!m_station.report(r))
        Cn2kWxUtilityParse().ReportEventError(name, 6);
}

void Cn2kWxBootLoader::UpdateProgress(int line)
{
    if (m_lineTotal <= 0)
        return;
    const double p = double(line) / double(m_lineTotal) * 100.0;
    const double last = m_progress;
    if (p > 100.0)
        return;
    if (std::trunc(p) > std::trunc(last) || std::trunc(p) >= 100.0 || m_stepBusy) {
        // Stored only when reported, so the next call compares with the last value the station has
        // seen.
        m_progress = p;
        ReportStatus();
    }
}

void Cn2kWxBootLoader::ReportStatus()
{
    try {
        // A stop becomes the result only if no error was recorded before, so the cause of a
        // failure is kept.
        if (m_stopRequested && m_result == 0)
            m_result = BLRESULT_STOPPED;
        if (m_result != 0)
            platform::debugOutputF(
                "Cn2kWxBootLoader::ReportStatus: Reporting error #%d at %.2f%%\n", m_result.load(),
                m_progress.load());
        Report(T_BOOTLOADERREPORT::Progress, "ReportStatus");
        platform::pumpOneMessage();
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::ReportStatus\n");
    }
}

// Sends the same snapshot as ReportStatus under another kind, but leaves a pending stop request
// out of the result.
void Cn2kWxBootLoader::ReportVersion()
{
    try {
        platform::debugOutput("Cn2kWxBootLoader::ReportVersion: Reporting\n");
        Report(T_BOOTLOADERREPORT::Info, "ReportVersion");
        platform::pumpOneMessage();
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootLoader::ReportVersion\n");
    }
}
