// Opening the NMEA 0183 port and bringing the instrument's sentence stream up.
#include "stationif/wxinterface.h"

#include "stationif/stationcommands0183.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/waitcancel.h"

#include "stationif/guarded_p.h"

#include <algorithm>

using stationif_detail::guarded;

namespace {

// Opens the serial port and then queries the instrument until its sentences arrive.
// StartWxDataStream and RestartWxDataStream both go through OpenDataStream for the port and
// requestDataStream for the stream, which uses WaitForDataStream to keep messages moving between
// checks. Progress is published in two numbers: m_openPort after a successful open and
// m_startedPort once data has been seen. Both are cleared before each attempt, and cancelling the
// waits ends the loops.
constexpr int DefaultOpenAttempts = 11;
constexpr int CommandPauseMs = 100;
constexpr int StreamCheckMs = 20;
constexpr int StreamWaitSeconds = 3;

} // namespace

bool CWxInterface::IsPortOpen(int port) const
{
    // 0 stands for "no port open", so it must not match a caller's port 0.
    return port >= 1 && port == m_openPort.load();
}

bool CWxInterface::IsPortStarted(int port) const
{
    // Set in requestDataStream alone, so a port opened without requesting data counts as open but
    // not as started.
    return port >= 1 && port == m_startedPort.load();
}

bool CWxInterface::DataStreamInitiated() const
{
    return guarded("CWxInterface::DataStreamInitiated", false,
        [&] { return m_station0183 && m_station0183->DataStreamInitiated(); });
}

bool CWxInterface::CombinerStreamInitiated() const
{
    return guarded("CWxInterface::CombinerStreamInitiated", false,
        [&] { return m_station0183 && m_station0183->CombinerStreamInitiated(); });
}

long CWxInterface::CommDataTime() const
{
    return guarded("CWxInterface::CommDataTime", 0L,
        [&] { return m_station0183 ? m_station0183->GetCommDataTime() : 0L; });
}

bool CWxInterface::TransmissionEnabled() const
{
    return guarded("CWxInterface::TransmissionEnabled", false, [&] {
        return m_commBus == WxBus0183 && m_station0183 && m_station0183->TransmissionEnabled();
    });
}

bool CWxInterface::OpenDataStream(int port, int baud, int count, bool *inUse)
{
    if (inUse)
        *inUse = false;
    if (!m_station0183 || port <= 0 || baud <= 0)
        return false;
    // The count means repeats after the first try: 3 gives four attempts, and a negative value
    // gives eleven.
    const int attempts = count < 0 ? DefaultOpenAttempts : count + 1;
    const bool combiner = IsCombinerPort(port);
    for (int attempt = 1; attempt <= attempts && !platform::waitsCancelled(); ++attempt) {
        platform::debugOutputF("Trying to Open Comm. Port Attempt #%d\n", attempt);
        if (m_station0183->StartWxDataStream(port, baud, combiner, count))
            return true;
        // Overwritten after each failure, so the caller learns the reason of the last one.
        if (inUse)
            *inUse = m_station0183->PortInUse();
    }
    return false;
}

void CWxInterface::WaitForDataStream(int seconds)
{
    // The clock counts whole seconds, hence the extra one. A wait of 3 begun at 100.9 ends at 104,
    // after 3.1 seconds; without it the wait would end after 2.1.
    const uint32_t end = platform::wallSeconds() + uint32_t(std::max(seconds, 0)) + 1;
    while (platform::wallSeconds() < end && m_station0183 && !m_station0183->DataStreamInitiated()
        && !m_station0183->InvalidCommData() && !platform::waitsCancelled())
        PumpWait(StreamCheckMs);
}

// Returns 0 when the stream is up, -4 for invalid data, -2 when the rounds brought nothing and -99
// when no round ran. The caller has checked that m_station0183 exists.
int CWxInterface::requestDataStream(int port, int loops, bool restart)
{
    StationCommands0183 &station = *m_station0183;
    int result = -99;
    for (int i = 0; i < loops && !station.DataStreamInitiated() && !platform::waitsCancelled();
         ++i) {
        // Every second round first turns transmission off, in case the plain query of the round
        // before was not enough.
        if (i % 2 == 1 && !station.InvalidCommData()) {
            station.EnableTransmission(false);
            PumpWait(CommandPauseMs);
        }
        if (!station.InvalidCommData()) {
            station.QueryVersionInfo();
            PumpWait(CommandPauseMs);
            WaitForDataStream(StreamWaitSeconds);
        }
        if (station.DataStreamInitiated()) {
            result = 0;
            m_startedPort = port;
            if (restart)
                platform::debugOutput("CWxInterface::RestartWxDataStream: DataStreamInitiated\n");
        } else if (station.InvalidCommData()) {
            // Data that cannot be understood will not improve by asking again, so the remaining
            // rounds are dropped.
            result = -4;
            break;
        } else {
            result = -2;
        }
    }
    return result;
}

int CWxInterface::StartWxDataStream(int port, int baud, bool requestData, int attempts)
{
    int result = -99;
    try {
        platform::debugOutput("CWxInterface::StartWxDataStream: Entered\n");
        // Cleared before anything can fail, so a failed start leaves no port reported as open.
        m_openPort = 0;
        m_startedPort = 0;
        if (!m_station0183)
            return result;
        bool inUse = false;
        if (!OpenDataStream(port, baud, attempts, &inUse)) {
            platform::debugOutput("CWxInterface::StartWxDataStream unable to open data stream\n");
            return inUse ? N2KERR_PORT_IN_USE : -1;
        }
        m_openPort = port;
        if (!requestData || m_station0183->InvalidCommData())
            return 0;
        platform::debugOutput("CWxInterface::StartWxDataStream: Requesting Data\n");
        // requestDataStream may switch transmission off, so the setting is remembered and put back
        // afterwards.
        const bool transmission = m_station0183->TransmissionEnabled();
        // An attempts value of 0 or less still gives one round.
        result = requestDataStream(port, std::max(attempts, 1), false);
        m_station0183->EnableTransmission(transmission);
        return result;
    } catch (...) {
        stationif_detail::reportException("CWxInterface::StartWxDataStream");
        return result;
    }
}

int CWxInterface::RestartWxDataStream(int attempts)
{
    int result = -99;
    try {
        m_openPort = 0;
        m_startedPort = 0;
        // Without a port and baud rate from before there is nothing to restart, and -99 is
        // returned.
        if (!m_station0183 || m_commPort < 1 || m_commBaud < 1)
            return result;
        const int port = m_commPort;
        bool inUse = false;
        if (!OpenDataStream(port, m_commBaud, attempts, &inUse)) {
            platform::debugOutput("CWxInterface::RestartDataStream unable to open data stream\n");
            return inUse ? N2KERR_PORT_IN_USE : -1;
        }
        m_openPort = port;
        platform::debugOutput("CWxInterface::RestartWxDataStream: Requesting Data\n");
        const bool transmission = m_station0183->TransmissionEnabled();
        result = requestDataStream(port, std::max(attempts, 1), true);
        // Unlike a first start, the setting is put back only while the incoming data is valid.
        if (!m_station0183->InvalidCommData())
            m_station0183->EnableTransmission(transmission);
        return result;
    } catch (...) {
        stationif_detail::reportException("CWxInterface::RestartDataStream");
        return result;
    }
}
