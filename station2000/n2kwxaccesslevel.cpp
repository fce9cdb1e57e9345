// The access-level handshake over the maker's PGN 65287 and group functions.

#include "station2000/n2kwxaccesslevel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gateway/n2kgateway.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"

namespace {

constexpr uint32_t AccessLevelPgn = 65287;
constexpr uint32_t GroupFunctionPgn = 126208;
constexpr uint16_t MakerCode = 1211;
constexpr uint8_t MarineIndustry = 4;
constexpr uint8_t KindLevelAndSeed = 1;
constexpr uint8_t GroupRequest = 0, GroupCommand = 1, GroupAcknowledge = 2;

constexpr uint32_t AnswerTicks = 50; // of the tick interval: 5 s
constexpr int RetriesMax = 3;
constexpr int TransmitWaitMs = 2000;
constexpr uint32_t GrantLifeSeconds = 600;
constexpr uint32_t FreshGrantSeconds = 300;
constexpr size_t BaseNameMax = 259;
constexpr int ErrorTextSize = 150;

enum Direction { Sent = 0, Received = 1, Unconfirmed = 2 };

// The three helpers write the lowest byte first and drop the bits above their width: PGN 65287
// (0xFF07) goes out as 07 FF 00, maker code 1211 (0x04BB) as BB 04.
void putU16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void putU24(uint8_t *p, uint32_t v)
{
    putU16(p, v);
    p[2] = uint8_t(v >> 16);
}
void putU32(uint8_t *p, uint32_t v)
{
    putU24(p, v);
    p[3] = uint8_t(v >> 24);
}

} // namespace

Cn2kWxAccessLevel::Cn2kWxAccessLevel() = default;

// The timer callback captures this object, so the timer has to stop before the members go.
Cn2kWxAccessLevel::~Cn2kWxAccessLevel()
{
    ReleaseTimer();
}

// Levels above 5 have no entry in the table and give 0, as level 0 does.
uint32_t Cn2kWxAccessLevel::DefaultCode(uint32_t level)
{
    static constexpr uint32_t codes[6]
        = { 0x00000000u, 0x4E1B7A05u, 0x9C2D4E17u, 0x3A6F0C29u, 0x71D85B33u, 0xE5A3C947u };
    return level < 6 ? codes[level] : 0;
}

void Cn2kWxAccessLevel::SetLogging(bool enable, const char *baseName)
{
    m_logEnabled = enable;
    if (baseName)
        m_logBaseName.assign(baseName, strnlen(baseName, BaseNameMax));
}

// Only the pointer is kept, so the word must outlive its use here. With a null word BusFailed() is
// true and SendLevelCommand cannot succeed.
void Cn2kWxAccessLevel::SetBusErrorWord(const std::atomic<uint32_t> *word)
{
    m_busError = word;
}

void Cn2kWxAccessLevel::SetConnection(int connection)
{
    m_connection = connection;
}

// The span does not copy the entries, so the caller's array must stay alive. SendPgn drops a PGN
// that is not listed, so both handshakes need 126208 in it.
void Cn2kWxAccessLevel::SetTransmitList(std::span<const TxPgnEntry> list)
{
    m_transmitList = list;
}

void Cn2kWxAccessLevel::BindGateway(Cn2kGateway *gateway, int channelIndex, int handle)
{
    m_gateway = gateway;
    m_channelIndex = channelIndex;
    m_handle = handle;
}

void Cn2kWxAccessLevel::SetTransmitter(Transmitter transmitter)
{
    m_transmitter = std::move(transmitter);
}

// Mixes the seed with unsigned 32-bit arithmetic, in which overflow wraps. The first shift pair
// rotates left by 11 bits, so it loses none. The result depends on the width and on the order of
// the steps.
uint32_t Cn2kWxAccessLevel::MakeKey(uint32_t seed)
{
    uint32_t k = seed ^ 0x6D2B79F5u;
    k = (k << 11 | k >> 21) * 0x9E3779B1u;
    k ^= k >> 15;
    k *= 0x85EBCA77u;
    k ^= k >> 13;
    return k;
}

bool Cn2kWxAccessLevel::BusFailed() const
{
    return !m_busError || m_busError->load() != 0;
}

// Both parsers ask this before they touch the state of the exchange, so another sensor's answer is
// not taken for that of the addressed one. A peer of 252 or above names no single node and lets
// any source through.
bool Cn2kWxAccessLevel::FromPeer(uint8_t source) const
{
    const uint8_t peer = m_peer.load();
    return peer >= 252 || peer == source;
}

void Cn2kWxAccessLevel::StartTimer()
{
    if (m_timerId != 0)
        return;
    // A timer of its own per object: an exchange started from a nested message pump keeps its
    // countdown running beside the outer one.
    m_timerId = platform::startThreadTimer(m_tickMs, [this](uint32_t id) { OnTimer(id); });
}

// Setting the id back to 0 lets StartTimer begin again and makes OnTimer ignore a tick that still
// arrives.
void Cn2kWxAccessLevel::ReleaseTimer()
{
    if (m_timerId == 0)
        return;
    platform::stopThreadTimer(m_timerId);
    m_timerId = 0;
}

// The count is stored before m_timedOut is cleared, because OnTimer takes a zero count with a
// false flag as a timeout. Without a timer nothing would count down, so the wait is marked as over
// at once.
void Cn2kWxAccessLevel::StartCountdown(uint32_t ticks)
{
    if (m_timerId != 0) {
        m_countdown = ticks;
        m_timedOut = false;
    } else {
        m_countdown = 0;
        m_timedOut = true;
    }
}

void Cn2kWxAccessLevel::StopCountdown()
{
    m_countdown = 0;
    m_timedOut = true;
}

void Cn2kWxAccessLevel::OnTimer(uint32_t id)
{
    if (id != m_timerId || id == 0)
        return;
    if (m_countdown > 0)
        --m_countdown;
    if (m_countdown == 0 && !m_timedOut) {
        m_timedOut = true;
        platform::debugOutput("Cn2kWxAccessLevel::OnTimer: Timeout\n");
    }
}

void Cn2kWxAccessLevel::WaitFor(const std::function<bool()> &done)
{
    // The countdown ends the wait; the bound only guards against a timer that stopped ticking.
    const int bound = int(AnswerTicks) * std::max(m_tickMs, 1) * 2 + 1000;
    // With the default tick of 100 ms the bound is 50 * 100 * 2 + 1000 = 11000 ms, well beyond the
    // 5 s of the countdown.
    platform::pumpUntil([&] { return m_timedOut || done(); }, bound);
}

// A transmitter takes precedence over the gateway. An exception becomes -999, so a caller sees it
// as one more non-zero result.
int Cn2kWxAccessLevel::TransmitToDevice(
    uint32_t pgn, uint32_t address, uint32_t priority, int, int length, const uint8_t *data)
{
    try {
        if (m_transmitter)
            return m_transmitter(pgn, uint8_t(address), int(priority), length, data);
        if (!m_gateway || m_handle < 0)
            return N2KERR_PARAMETER;
        const int rc = m_gateway->n2kTransmitPgn(
            m_handle, pgn, uint8_t(address), int(priority), length, data);
        if (rc != 0) {
            char text[ErrorTextSize] = {};
            if (m_gateway->n2kGetErrorText(rc, text, int(sizeof text)) == 0 && text[0])
                platform::debugOutputF("Cn2kWxBootloader::TransmitToDevice: Error: %s\n", text);
            else
                platform::debugOutput("Cn2kWxBootloader::TransmitToDevice: Unknown Error\n");
        }
        return rc;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxAccessLevel::TransmitToDevice\n");
        return -999;
    }
}

// Sends one frame and waits for SetTransmitDone. Nothing is returned: the caller notices a dropped
// or refused frame only because no answer comes.
void Cn2kWxAccessLevel::SendPgn(uint32_t pgn, uint8_t address, int length, const uint8_t *data)
{
    const auto entry = std::find_if(m_transmitList.begin(), m_transmitList.end(),
        [pgn](const TxPgnEntry &e) { return e.pgn == pgn; });
    if (entry == m_transmitList.end() || m_channelIndex < 0 || (!m_gateway && !m_transmitter))
        return;
    // Cleared before the send, because the confirmation may come before TransmitToDevice returns.
    m_transmitDone = false;
    const uint32_t destination = address >= 252 ? 255 : address;
    const int rc = TransmitToDevice(pgn, destination, uint32_t(entry->priority), 0, length, data);
    // A failed bus or a channel closed under a job confirms nothing more.
    if (rc == 0)
        platform::pumpUntil(
            [&] { return m_transmitDone.load() || (m_busError && m_busError->load() != 0); },
            TransmitWaitMs);
    LogTraffic(m_transmitDone ? Sent : Unconfirmed, pgn, length, pgn, data);
}

// Asks the sensor for PGN 65287 and waits until ParsePgn_065287 has stored the seed. A seed of 0
// counts as none, so the step fails with -997 even if an answer carried that value.
int Cn2kWxAccessLevel::QuerySeed(uint8_t address)
{
    // Reset before the request goes out: the answer may arrive while SendPgn still waits for its
    // confirmation, and a later reset would discard it.
    m_seedReceived = false;
    m_seed = 0;
    uint8_t frame[16];
    frame[0] = GroupRequest;
    putU24(frame + 1, AccessLevelPgn);
    putU32(frame + 4, 0xFFFFFFFF);
    putU16(frame + 8, 0xFFFF);
    // Two pairs of field number and value follow, the maker code in two bytes and the industry in
    // one, which makes 11 + 3 + 2 = 16 bytes.
    frame[10] = 2;
    frame[11] = 1;
    putU16(frame + 12, MakerCode);
    frame[14] = 3;
    frame[15] = MarineIndustry;
    SendPgn(GroupFunctionPgn, address, int(sizeof frame), frame);
    platform::pumpMessages();
    StartCountdown(AnswerTicks);
    WaitFor([&] { return m_seedReceived || BusFailed(); });
    StopCountdown();
    return m_seed != 0 ? 0 : -997;
}

// Sends the level with its key or code and waits for the verdict of ParsePgn_126208. Success needs
// a clean acknowledgement and a bus word that is present and zero.
int Cn2kWxAccessLevel::SendLevelCommand(uint8_t address, uint32_t level, uint32_t key)
{
    m_ackReceived = false;
    m_ackClean = false;
    uint8_t frame[20];
    frame[0] = GroupCommand;
    putU24(frame + 1, AccessLevelPgn);
    frame[4] = 0xF8;
    // Five pairs follow: maker code, industry, kind, level and key. They take 3 + 2 + 2 + 2 + 5
    // bytes after the first 6, which makes 20.
    frame[5] = 5;
    frame[6] = 1;
    putU16(frame + 7, MakerCode);
    frame[9] = 3;
    frame[10] = MarineIndustry;
    frame[11] = 4;
    frame[12] = KindLevelAndSeed;
    frame[13] = 5;
    frame[14] = uint8_t(level & 7);
    frame[15] = 7;
    putU32(frame + 16, key);
    SendPgn(GroupFunctionPgn, address, int(sizeof frame), frame);
    platform::pumpMessages();
    StartCountdown(AnswerTicks);
    WaitFor([&] { return m_ackReceived || BusFailed(); });
    StopCountdown();
    return m_ackClean && m_busError && m_busError->load() == 0 ? 0 : -999;
}

// Gets a seed, turns it into the key and sends that with level 5. One timer serves both steps, as
// a countdown without it ends at once, and each return releases it. Only success stamps
// m_grantTime, from which AccessLevelTimeout counts.
bool Cn2kWxAccessLevel::SetAccessLevel5(uint8_t address)
{
    int attempt = 1;
    platform::debugOutputF("Cn2kWxAccessLevel::SetAccessLevel5: QuerySeed %d\n", attempt);
    m_peer = address;
    StartTimer();
    const auto fail = [&](const char *trace) {
        platform::debugOutput(trace);
        ReleaseTimer();
        return false;
    };
    // Each step is retried up to three times, but not on a failed bus.
    const auto withRetries = [&](const std::function<int()> &step, const char *trace) {
        int rc = step();
        // The step has already run once, so three retries make four tries at most.
        for (int retries = 0; rc != 0;) {
            ++retries;
            platform::debugOutputF(trace, ++attempt);
            rc = step();
            if (retries >= RetriesMax || BusFailed())
                break;
        }
        return rc;
    };
    if (withRetries([&] { return QuerySeed(address); },
            "Cn2kWxAccessLevel::SetAccessLevel5: QuerySeed %d\n")
        != 0)
        return fail("Cn2kWxAccessLevel::SetAccessLevel5: error receiving seed\n");
    platform::debugOutput("Cn2kWxAccessLevel::SetAccessLevel5: seed received\n");
    const uint32_t key = MakeKey(m_seed);
    attempt = 1;
    platform::debugOutputF("Cn2kWxAccessLevel::SetAccessLevel5: SetKey %d\n", attempt);
    if (withRetries([&] { return SendLevelCommand(address, 5, key); },
            "Cn2kWxAccessLevel::SetAccessLevel5: SetKey %d\n")
        != 0)
        return fail("Cn2kWxAccessLevel::SetAccessLevel5: error setting\n");
    m_grantTime = platform::wallSeconds();
    platform::debugOutput("Cn2kWxAccessLevel::SetAccessLevel5: access set\n");
    ReleaseTimer();
    return true;
}

// Makes a single try and needs no seed. m_grantTime stays as it is, so AccessLevelTimeout concerns
// level 5 only.
bool Cn2kWxAccessLevel::SetAccessLevel1(uint8_t address, uint32_t code)
{
    m_ackReceived = false;
    m_ackClean = false;
    m_peer = address;
    // The sensor's acknowledgement gets the same time to arrive as in the level-5 exchange.
    StartTimer();
    const int rc = SendLevelCommand(address, 1, code);
    ReleaseTimer();
    return m_ackClean && rc == 0;
}

bool Cn2kWxAccessLevel::AccessLevelTimeout(bool reassert, const T_ADDRESSCLAIM_DATA *sensor)
{
    const int64_t now = platform::wallSeconds();
    // After a grant at second 1000, second 1599 gives 1000 > 999 and the level still stands; at
    // 1600 it has expired. Before the first grant the stored time is 0, which on a normal wall
    // clock counts as expired.
    if (int64_t(m_grantTime.load()) > now - GrantLifeSeconds)
        return false;
    if (!reassert || !sensor)
        return true;
    platform::debugOutput("Cn2kWxAccessLevel::AccessLevelTimeout: Resetting access level 5\n");
    // This runs a whole exchange on the caller's thread and can block for seconds, so the clock is
    // read again afterwards instead of using now.
    if (SetAccessLevel5(sensor->sourceAddress)
        && int64_t(m_grantTime.load()) > int64_t(platform::wallSeconds()) - FreshGrantSeconds) {
        platform::debugOutput("Cn2kWxAccessLevel::AccessLevelTimeout: Access level 5 Reset\n");
        return false;
    }
    return true;
}

void Cn2kWxAccessLevel::ParsePgn_065287(uint8_t source, int length, const uint8_t *data)
{
    try {
        platform::debugOutput("Cn2kWxAccessLevel::ParsePgn_065287\n");
        uint16_t maker = 0;
        if (!data || !m_parse.GetManufacturer(data, length, &maker, nullptr) || maker != MakerCode
            || length < 3 || data[2] != KindLevelAndSeed || !FromPeer(source))
            return;
        if (length >= 4) {
            m_level = data[3] & 7u;
            m_levelReceived = true;
        }
        // A frame of 4 to 7 bytes updates the level only and leaves QuerySeed waiting.
        if (length >= 8) {
            // The seed is stored before its flag, because the waiting thread reads m_seed once it
            // sees the flag.
            m_seed = Cn2kWxUtilityParse::Get32(data + 4);
            m_seedReceived = true;
        }
        platform::debugOutputF("Cn2kWxAccessLevel::ParsePgn_065287: Access Level = %d Key = %X\n",
            int(m_level.load()), unsigned(m_seed.load()));
    } catch (...) {
        platform::debugOutput("Cn2kWxAccessLevel::ParsePgn_065287: EXCEPTION THROWN\n");
    }
}

void Cn2kWxAccessLevel::ParsePgn_126208(uint8_t source, int length, const uint8_t *data)
{
    try {
        platform::debugOutput("Cn2kWxAccessLevel::ParsePgn_126208\n");
        if (!data || length < 4 || data[0] != GroupAcknowledge
            || Cn2kWxUtilityParse::Get24(data + 1) != AccessLevelPgn || !FromPeer(source))
            return;
        // A frame that ends before byte 4 gets 254, which is not zero and so cannot count as
        // clean.
        const int pgnError = length > 4 ? data[4] & 0x0F : 254;
        bool paramError = false;
        if (length > 5 && data[5] < 255) {
            const int count = data[5];
            // Each byte holds two parameter errors, the even one in the low half. For the five
            // parameters of SendLevelCommand k runs over 0, 1 and 2, and the high half of the last
            // byte is skipped because 5 < 5 is false. A short frame ends the loop early.
            for (int k = 0; 2 * k < count && 6 + k < length; ++k) {
                const uint8_t b = data[6 + k];
                const int first = b & 0x0F;
                platform::debugOutputF(
                    "Cn2kWxAccessLevel::ParsePgn_126208: Parameter %d Error %d ", 2 * k, first);
                paramError |= first != 0;
                if (2 * k + 1 < count) {
                    const int second = b >> 4;
                    platform::debugOutputF("Parameter %d Error %d ", 2 * k + 1, second);
                    paramError |= second != 0;
                }
            }
        }
        // The verdict is written before m_ackReceived, since that flag ends the wait in
        // SendLevelCommand, which then reads m_ackClean.
        m_ackClean = pgnError == 0 && !paramError;
        m_ackReceived = true;
        platform::debugOutputF("Cn2kWxAccessLevel::ParsePgn_126208: PGN %06X PgnErr %d ParamErr "
                               "%d\n",
            unsigned(AccessLevelPgn), pgnError, int(paramError));
    } catch (...) {
        platform::debugOutput("Cn2kWxAccessLevel::ParsePgn_126208: EXCEPTION THROWN\n");
    }
}

std::string Cn2kWxAccessLevel::LogFileName() const
{
    char name[300];
    // Connections up to 1 use the plain base name; connection 3 gets the suffix _02.
    if (m_connection <= 1)
        std::snprintf(name, sizeof name, "%s.log", m_logBaseName.c_str());
    else
        std::snprintf(name, sizeof name, "%s_%02d.log", m_logBaseName.c_str(), m_connection - 1);
    return name;
}

void Cn2kWxAccessLevel::LogTraffic(
    int direction, uint32_t idOrPgn, int length, uint32_t pgn, const uint8_t *data)
{
    const platform::LocalTime t = platform::localNow();
    if (!m_logEnabled || idOrPgn == 0 || m_logBaseName.empty())
        return;
    const char *arrow = direction == Sent ? "->"
        : direction == Received           ? "<-"
        : direction == Unconfirmed        ? "--"
                                          : "";
    // Taken in one step: the job's gateway thread may be writing its first line of the step.
    const bool first = (m_sharedFirstWrite ? *m_sharedFirstWrite : m_logFirstWrite).exchange(false);
    if (first)
        m_logWritten = true;
    // The first line replaces an old file and later ones append. Closing the file after each line
    // lets another writer of the same file find the earlier lines in place.
    std::FILE *file = std::fopen(LogFileName().c_str(), first ? "w" : "a");
    if (!file)
        return;
    std::fprintf(file, "%02d:%02d:%02d.%03d: %s %06u %08X ", t.hour, t.minute, t.second,
        t.millisecond, arrow, unsigned(pgn), unsigned(idOrPgn));
    for (int i = 0; data && i < length; ++i)
        std::fprintf(file, "%02X", data[i]);
    std::fputs("\n", file);
    std::fclose(file);
}
