// Sending to the sensor of a firmware job, and the job's traffic log.

#include "station2000/n2kwxbootloaderlink.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "gateway/n2kgateway.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "station2000/n2kbootloaderprotocol.h"

namespace {

// Longest base name kept. With an underscore, an int of up to 11 characters and ".log" it comes to
// 275 characters, so it fits the 300-byte buffer in LogFileName.
constexpr size_t BaseNameMax = 259;
// Indexed by Direction, so the order must follow that enum: Sent, Received, Unconfirmed.
constexpr const char *DirectionTexts[] = { "->", "<-", "--" };

} // namespace

// The guard keeps hold of the mutex it locked, so the right one is released although m_binding,
// from which lock_() chooses, is replaced meanwhile.
void Cn2kWxBootLoaderLink::Bind(const Binding &binding)
{
    std::lock_guard lock(*lock_());
    m_binding = binding;
    // An atomic copy, so LogFileName can read it without the gateway lock.
    m_connection = binding.connection;
}

void Cn2kWxBootLoaderLink::Unbind()
{
    std::lock_guard lock(*lock_());
    // The lock and the first-write flag survive, so later calls still lock the same mutex and
    // later log lines still share one file. Both must therefore outlive this use of the link.
    Binding none;
    none.gatewayLock = m_binding.gatewayLock;
    none.logFirstWrite = m_binding.logFirstWrite;
    m_binding = none;
}

int Cn2kWxBootLoaderLink::TransmitToDevice(
    uint32_t pgn, uint32_t address, uint32_t priority, int length, const uint8_t *data)
{
    try {
        std::lock_guard lock(*lock_());
        Cn2kGateway *gateway = standingGateway();
        if (!gateway || m_binding.handle < 0)
            return N2KERR_PARAMETER;
        const int rc = gateway->n2kTransmitPgn(
            m_binding.handle, pgn, uint8_t(address), int(priority), length, data);
        if (rc != 0) {
            // Zeroed, and offered to the driver one byte short, so that a text filling the offered
            // size still ends in a zero.
            char text[ErrorTextSize] = {};
            if (gateway->n2kGetErrorText(rc, text, int(sizeof text) - 1) == 0 && text[0])
                platform::debugOutputF("Cn2kWxBootloader::TransmitToDevice: Error: %s\n", text);
            else
                platform::debugOutput("Cn2kWxBootloader::TransmitToDevice: Unknown Error\n");
        }
        return rc;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxBootloader::TransmitToDevice\n");
        return -999;
    }
}

bool Cn2kWxBootLoaderLink::SendPgn(
    uint32_t pgn, uint32_t address, const std::vector<uint8_t> &frame)
{
    // The list both permits the PGN and supplies its priority; a PGN outside it is never sent.
    const auto entry = std::find_if(m_binding.transmitList.begin(), m_binding.transmitList.end(),
        [pgn](const TxPgnEntry &e) { return e.pgn == pgn; });
    if (entry == m_binding.transmitList.end() || m_binding.channel < 0 || !m_binding.gateway
        || frame.empty())
        return false;
    const uint8_t destination = Cn2kBootLoaderProtocol::Destination(address);
    // Cleared before the send, because the confirmation may arrive at once; clearing it later
    // could erase it and cost the full wait.
    m_transmitDone = false;
    const int rc = TransmitToDevice(
        pgn, destination, uint32_t(entry->priority), int(frame.size()), frame.data());
    if (rc == 0) {
        const uint32_t start = platform::wallSeconds();
        // Whole seconds are compared: a send at 100.9 s starts at 100 and gives up at 102, after
        // about 1.1 s. The 3000 ms limit bounds the wait separately.
        platform::pumpUntil(
            [&] {
                return m_transmitDone.load()
                    || platform::wallSeconds() >= start + TransmitWaitSeconds;
            },
            (TransmitWaitSeconds + 1) * 1000);
    }
    // A refused frame is logged as well, as Unconfirmed. The result tells only whether the gateway
    // took the frame, not whether it confirmed it.
    LogTraffic(m_transmitDone ? Sent : Unconfirmed, pgn, int(frame.size()), pgn, frame.data());
    return rc == 0;
}

void Cn2kWxBootLoaderLink::SetLogging(bool enable, const char *baseName)
{
    m_logEnabled = enable;
    if (baseName) {
        std::lock_guard lock(m_logMutex);
        m_baseName.assign(
            baseName, std::min(BaseNameMax, std::char_traits<char>::length(baseName)));
    }
}

std::string Cn2kWxBootLoaderLink::LogFileName() const
{
    std::string base;
    {
        std::lock_guard lock(m_logMutex);
        base = m_baseName;
    }
    const int connection = m_connection;
    char name[300];
    // Connection 1 gives "base.log", 2 gives "base_01.log" and 3 gives "base_02.log".
    if (connection <= 1)
        std::snprintf(name, sizeof name, "%s.log", base.c_str());
    else
        std::snprintf(name, sizeof name, "%s_%02d.log", base.c_str(), connection - 1);
    return name;
}

void Cn2kWxBootLoaderLink::LogTraffic(
    int direction, uint32_t idOrPgn, int length, uint32_t pgn, const uint8_t *data)
{
    const int64_t nowMs = platform::currentClock().wallMs();
    if (!m_logEnabled || idOrPgn == 0)
        return;
    const platform::LocalTime t = platform::toLocalTime(nowMs);
    const std::string name = LogFileName();
    // The exchange lets just one of the writers sharing the flag see true and truncate the file;
    // the others append.
    const bool first = firstWrite().exchange(false);
    if (first)
        m_written = true;
    std::FILE *file = std::fopen(name.c_str(), first ? "w" : "a");
    if (!file)
        return;
    std::string line;
    char prefix[96];
    // A direction outside the table gives an empty text instead of a read past its end.
    const char *dir = (direction >= 0 && direction <= 2) ? DirectionTexts[direction] : "";
    std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d.%03d: %s %06u %08X ", t.hour, t.minute,
        t.second, t.millisecond, dir, unsigned(pgn), unsigned(idOrPgn));
    line = prefix;
    if (data) {
        char hex[3];
        for (int i = 0; i < length; ++i) {
            std::snprintf(hex, sizeof hex, "%02X", data[i]);
            line += hex;
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}
