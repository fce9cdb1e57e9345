// The level-5 access exchange of a firmware job.

#include "station2000/n2kwxjobaccesslevel.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "station2000/n2kbootloaderprotocol.h"

namespace {

using Proto = Cn2kBootLoaderProtocol;
// Third byte of a PGN 65287 message. LevelCommand sends it and ParsePgn_065287 accepts no other.
constexpr uint8_t KindLevelAndSeed = 1;
constexpr uint8_t LevelFive = 5;

// Appends the low 16 bits, low byte first: 0x1234 becomes 34 12. Higher bits are dropped, so a
// 32-bit value takes two calls, the second with the value shifted by 16.
void put16(std::vector<uint8_t> &f, uint32_t v)
{
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
}

} // namespace

// Each step can be reversed in 32-bit arithmetic, so two different seeds never give the same key.
// The sensor must compute the same result, so no constant or step can change on this side alone.
uint32_t Cn2kWxJobAccessLevel::MakeKey(uint32_t seed)
{
    // A keyed mix of the seed: rotate, multiply by an odd constant, fold the high half down.
    uint32_t k = seed ^ 0xA5C3E10Fu;
    // Rotates left by 11 (11 + 21 = 32), so no bit is lost: 0x80000000 becomes 0x400.
    k = (k << 11) | (k >> 21);
    k *= 0x9E3779B1u;
    k ^= k >> 16;
    return k;
}

// A group function request (code 0) of 16 bytes: the PGN low byte first, interval and offset left
// at all ones, then two field pairs. Field 1 is the manufacturer code and field 3 the industry
// group, which select the maker's own message.
std::vector<uint8_t> Cn2kWxJobAccessLevel::SeedRequest()
{
    std::vector<uint8_t> f
        = { 0, uint8_t(Proto::PgnAccessLevel), uint8_t(Proto::PgnAccessLevel >> 8),
              uint8_t(Proto::PgnAccessLevel >> 16), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 1 };
    put16(f, Proto::ManufacturerCode);
    f.push_back(3);
    f.push_back(Proto::IndustryGroup);
    return f;
}

// A group function command (code 1) of 20 bytes. The count of 5 must match the pairs that follow,
// for fields 1, 3, 4, 5 and 7; the key fills the last four bytes, low byte first.
std::vector<uint8_t> Cn2kWxJobAccessLevel::LevelCommand(uint8_t level, uint32_t key)
{
    std::vector<uint8_t> f = { 1, uint8_t(Proto::PgnAccessLevel),
        uint8_t(Proto::PgnAccessLevel >> 8), uint8_t(Proto::PgnAccessLevel >> 16), 0xF8, 5, 1 };
    put16(f, Proto::ManufacturerCode);
    f.push_back(3);
    f.push_back(Proto::IndustryGroup);
    f.push_back(4);
    f.push_back(KindLevelAndSeed);
    f.push_back(5);
    // The level has three bits, as ParsePgn_065287 reads it back.
    f.push_back(level & 7);
    f.push_back(7);
    put16(f, key);
    put16(f, key >> 16);
    return f;
}

// The bus-error word is not copied: it must stay alive as long as this object may wait on it.
void Cn2kWxJobAccessLevel::Bind(
    const Cn2kWxBootLoaderLink::Binding &binding, const std::atomic<uint32_t> *busError)
{
    m_link.Bind(binding);
    m_busError = busError;
}

void Cn2kWxJobAccessLevel::Unbind()
{
    m_link.Unbind();
}

void Cn2kWxJobAccessLevel::SetLogging(bool enable, const char *baseName)
{
    m_link.SetLogging(enable, baseName);
}

// One request and a wait of up to 5 s for its answer. The old seed is cleared before sending,
// because the answer may already be handled while SendPgn pumps messages.
int Cn2kWxJobAccessLevel::QuerySeed(uint8_t address)
{
    m_seedReceived = false;
    m_seed = 0;
    m_link.SendPgn(Proto::PgnGroupFunction, address, SeedRequest());
    platform::pumpMessages();
    platform::pumpUntil([&] { return m_seedReceived.load() || BusFailed(); }, AnswerWaitMs);
    // The seed itself decides, not the flag: a refused send, a silent sensor, a failed bus and a
    // received seed of 0 all count as no seed.
    return m_seed.load() != 0 ? 0 : ResultNoSeed;
}

int Cn2kWxJobAccessLevel::SendLevelCommand(uint8_t address, uint8_t level, uint32_t key)
{
    m_ackReceived = false;
    m_ackClean = false;
    m_link.SendPgn(Proto::PgnGroupFunction, address, LevelCommand(level, key));
    platform::pumpMessages();
    platform::pumpUntil([&] { return m_ackReceived.load() || BusFailed(); }, AnswerWaitMs);
    // A clean acknowledgement does not count if the bus has failed by now.
    return m_ackClean && !BusFailed() ? 0 : ResultNotAcknowledged;
}

// Each half is tried once and then up to Retries times more, so at most four seed requests and
// four level commands. With 5 s per answer that can block for 40 s, plus the transmit waits, while
// messages are still pumped. A bus failure stops the retries.
bool Cn2kWxJobAccessLevel::SetAccessLevel5(uint8_t address)
{
    try {
        int attempt = 1;
        platform::debugOutputF("Cn2kWxAccessLevel::SetAccessLevel5: QuerySeed %d\n", attempt);
        int rc = QuerySeed(address);
        for (int retry = 0; rc != 0 && retry < Retries && !BusFailed(); ++retry) {
            platform::debugOutputF("Cn2kWxAccessLevel::SetAccessLevel5: QuerySeed %d\n", ++attempt);
            rc = QuerySeed(address);
        }
        if (rc != 0) {
            platform::debugOutput("Cn2kWxAccessLevel::SetAccessLevel5: error receiving seed\n");
            return false;
        }
        platform::debugOutput("Cn2kWxAccessLevel::SetAccessLevel5: seed received\n");
        const uint32_t key = MakeKey(m_seed);
        attempt = 1;
        platform::debugOutputF("Cn2kWxAccessLevel::SetAccessLevel5: SetKey %d\n", attempt);
        rc = SendLevelCommand(address, LevelFive, key);
        for (int retry = 0; rc != 0 && retry < Retries && !BusFailed(); ++retry) {
            platform::debugOutputF("Cn2kWxAccessLevel::SetAccessLevel5: SetKey %d\n", ++attempt);
            // Repeats the same key; no new seed is requested between attempts.
            rc = SendLevelCommand(address, LevelFive, key);
        }
        if (rc != 0) {
            platform::debugOutput("Cn2kWxAccessLevel::SetAccessLevel5: error setting\n");
            return false;
        }
        // Stamped only after the acknowledgement, so a failed attempt leaves the earlier grant
        // time as it was.
        m_grantTime = platform::wallSeconds();
        platform::debugOutput("Cn2kWxAccessLevel::SetAccessLevel5: access set\n");
        return true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxAccessLevel::SetAccessLevel5\n");
        return false;
    }
}

bool Cn2kWxJobAccessLevel::AccessLevelTimeout(bool reassert, const T_ADDRESSCLAIM_DATA *sensor)
{
    const uint32_t now = platform::wallSeconds();
    // A grant at 1000 s holds up to 1599 s and is expired at 1600. Before the first grant the time
    // is 0, which counts as expired.
    if (m_grantTime + GrantLifetimeSeconds > now)
        return false;
    if (!reassert || !sensor)
        return true;
    platform::debugOutput("Cn2kWxAccessLevel::AccessLevelTimeout: Resetting access level 5\n");
    // The clock is read again, since the exchange may have taken long; the new grant must be
    // younger than 300 s.
    if (SetAccessLevel5(sensor->sourceAddress)
        && m_grantTime + FreshGrantSeconds > platform::wallSeconds()) {
        platform::debugOutput("Cn2kWxAccessLevel::AccessLevelTimeout: Access level 5 Reset\n");
        return false;
    }
    return true;
}

void Cn2kWxJobAccessLevel::ParsePgn_065287(uint8_t, int length, const uint8_t *data)
{
    try {
        platform::debugOutput("Cn2kWxAccessLevel::ParsePgn_065287\n");
        if (!Proto::IsMakersHeader(data, length, false) || length < 3
            || data[2] != KindLevelAndSeed)
            return;
        // A message of 4 to 7 bytes updates the level only; the seed needs all 8.
        if (length >= 4) {
            m_level = data[3] & 7u;
            m_levelReceived = true;
        }
        if (length >= 8) {
            // Low byte first: 78 56 34 12 gives 0x12345678. The flag is set after the seed, so a
            // wait that sees the flag finds the new value.
            m_seed = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16
                | uint32_t(data[7]) << 24;
            m_seedReceived = true;
        }
        platform::debugOutputF("Cn2kWxAccessLevel::ParsePgn_065287: Access Level = %d Key = %X\n",
            int(m_level.load()), unsigned(m_seed.load()));
    } catch (...) {
        platform::debugOutput("Cn2kWxAccessLevel::ParsePgn_065287: EXCEPTION THROWN\n");
    }
}

void Cn2kWxJobAccessLevel::ParsePgn_126208(uint8_t, int length, const uint8_t *data)
{
    try {
        platform::debugOutput("Cn2kWxAccessLevel::ParsePgn_126208\n");
        const auto ack = Proto::DecodeAcknowledgement(data, length);
        // Acknowledgements of other PGNs are ignored, so they cannot end the wait in
        // SendLevelCommand.
        if (!ack || ack->pgn != Proto::PgnAccessLevel)
            return;
        // Stored before m_ackReceived, whose change ends the wait that then reads this result.
        m_ackClean = ack->clean();
        m_ackReceived = true;
        platform::debugOutputF(
            "Cn2kWxAccessLevel::ParsePgn_126208: PGN %06X PgnErr %d ParamErr %d\n",
            unsigned(ack->pgn), ack->pgnError, int(ack->parameterError));
    } catch (...) {
        platform::debugOutput("Cn2kWxAccessLevel::ParsePgn_126208: EXCEPTION THROWN\n");
    }
}
