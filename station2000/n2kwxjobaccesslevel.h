/*
 * Runs the exchange as two rounds, each a frame sent through m_link and a wait that pumps
 * messages. The answers do not come back by themselves: the caller must feed them to the Parse
 * methods, which fill the atomic fields that the waits watch. Bind has to come first, since an
 * unbound link sends nothing. The time of the last grant is kept so that AccessLevelTimeout can
 * tell when the exchange must be repeated.
 */
#pragma once

// The level-5 access exchange of a firmware job over the maker's PGN 65287: ask the sensor for a
// seed, answer with the key derived from it, wait for a clean acknowledgement.

#include <atomic>
#include <cstdint>

#include "station2000/n2kwxbootloaderlink.h"
#include "station2000/n2kwxjobaccess.h"

class Cn2kWxJobAccessLevel : public Cn2kWxJobAccess
{
public:
    static constexpr int AnswerWaitMs = 5000;
    static constexpr int Retries = 3;
    static constexpr uint32_t GrantLifetimeSeconds = 600;
    static constexpr uint32_t FreshGrantSeconds = 300;
    static constexpr int ResultNoSeed = -997;
    static constexpr int ResultNotAcknowledged = -999;

    // The key the sensor expects for a seed.
    static uint32_t MakeKey(uint32_t seed);
    static std::vector<uint8_t> SeedRequest();
    static std::vector<uint8_t> LevelCommand(uint8_t level, uint32_t key);

    void Bind(const Cn2kWxBootLoaderLink::Binding &binding,
        const std::atomic<uint32_t> *busError) override;
    void Unbind() override;
    void SetLogging(bool enable, const char *baseName) override;
    bool SetAccessLevel5(uint8_t address) override;
    bool AccessLevelTimeout(bool reassert, const T_ADDRESSCLAIM_DATA *sensor) override;
    void ParsePgn_065287(uint8_t source, int length, const uint8_t *data) override;
    void ParsePgn_126208(uint8_t source, int length, const uint8_t *data) override;
    void SetTransmitDone() override { m_link.SetTransmitDone(); }

    uint32_t GrantTime() const { return m_grantTime; }
    Cn2kWxBootLoaderLink &Link() { return m_link; }

private:
    int QuerySeed(uint8_t address);
    int SendLevelCommand(uint8_t address, uint8_t level, uint32_t key);
    // A missing bus-error word counts as a failed bus, so an object that was never bound neither
    // waits nor retries.
    bool BusFailed() const { return !m_busError || m_busError->load() != 0; }

    Cn2kWxBootLoaderLink m_link;
    const std::atomic<uint32_t> *m_busError = nullptr;
    // Wall-clock seconds of the last grant; 0 until there has been one.
    std::atomic<uint32_t> m_grantTime = 0;
    std::atomic<bool> m_ackReceived = false;
    std::atomic<bool> m_ackClean = false;
    std::atomic<bool> m_seedReceived = false;
    std::atomic<bool> m_levelReceived = false;
    std::atomic<uint32_t> m_seed = 0;
    std::atomic<uint32_t> m_level = 0;
};
