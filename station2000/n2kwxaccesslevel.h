#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "station2000/n2kaddressclaim.h"
#include "station2000/n2kwxgateway_p.h"
#include "station2000/n2kwxutilityparse.h"

class Cn2kGateway;
class Cn2kWxAccessLevelTestAccess;

// The handshake that opens a sensor of the maker to calibration, reset and firmware commands:
// level 5 answers the sensor's seed with a key derived from it, level 1 sends a fixed code; the
// sensor acknowledges through a group function. Runs on the caller's thread, which keeps its
// messages flowing while it waits; the answers are fed in from a gateway thread.
class Cn2kWxAccessLevel
{
public:
    // Sends one frame: pgn, destination, priority, length, data; 0 or a gateway error code.
    using Transmitter = std::function<int(uint32_t, uint8_t, int, int, const uint8_t *)>;

    Cn2kWxAccessLevel();
    virtual ~Cn2kWxAccessLevel();
    Cn2kWxAccessLevel(const Cn2kWxAccessLevel &) = delete;
    Cn2kWxAccessLevel &operator=(const Cn2kWxAccessLevel &) = delete;

    // The code of a level that the owner starts with.
    static uint32_t DefaultCode(uint32_t level);

    // The traffic log in the current directory, named after the base name (at most 259
    // characters); a null base name keeps the one set before.
    void SetLogging(bool enable, const char *baseName);
    // A firmware job and its access level write one file: the flag (null: the level's own) says
    // whether the next line of either writer starts the file afresh.
    void ShareLogFirstWrite(std::atomic<bool> *firstWrite) { m_sharedFirstWrite = firstWrite; }
    // Non-zero while the owner's bus has failed; no word counts as failed.
    void SetBusErrorWord(const std::atomic<uint32_t> *word);
    void SetConnection(int connection);
    // What may be sent, with each PGN's priority.
    void SetTransmitList(std::span<const TxPgnEntry> list);
    bool HasTransmitList() const { return !m_transmitList.empty(); }
    // The connection the frames leave on. A transmitter, when set, sends in place of the
    // gateway, so an owner can check that its connection still stands.
    void BindGateway(Cn2kGateway *gateway, int channelIndex, int handle);
    void SetTransmitter(Transmitter transmitter);
    // The owner's gateway reported the last frame sent.
    void SetTransmitDone() { m_transmitDone = true; }

    bool SetAccessLevel1(uint8_t address, uint32_t code);
    bool SetAccessLevel5(uint8_t address);
    // True when level 5 must be taken as lost: its grant is 600 s old and, with reassert and a
    // sensor, a new exchange did not succeed.
    bool AccessLevelTimeout(bool reassert, const T_ADDRESSCLAIM_DATA *sensor);

    // The sensor's answers.
    void ParsePgn_065287(uint8_t source, int length, const uint8_t *data);
    void ParsePgn_126208(uint8_t source, int length, const uint8_t *data);

    void OnTimer(uint32_t id);
    int TransmitToDevice(uint32_t pgn, uint32_t address, uint32_t priority, int reserved,
        int length, const uint8_t *data);
    static uint32_t MakeKey(uint32_t seed);
    // One line per frame: direction 0 sent, 1 received, 2 handed over without confirmation.
    void LogTraffic(int direction, uint32_t idOrPgn, int length, uint32_t pgn, const uint8_t *data);

    uint32_t Level() const { return m_level; }
    uint32_t Seed() const { return m_seed; }
    uint32_t GrantTime() const { return m_grantTime; }

private:
    friend class Cn2kWxAccessLevelTestAccess;

    int QuerySeed(uint8_t address);
    int SendLevelCommand(uint8_t address, uint32_t level, uint32_t key);
    void SendPgn(uint32_t pgn, uint8_t address, int length, const uint8_t *data);
    void StartCountdown(uint32_t ticks);
    void StopCountdown();
    void StartTimer();
    void ReleaseTimer();
    // Pumps the caller's messages until done() or the countdown has run out.
    void WaitFor(const std::function<bool()> &done);
    bool BusFailed() const;
    // Whether an answer from source may belong to the exchange in progress.
    bool FromPeer(uint8_t source) const;
    std::string LogFileName() const;

    std::atomic<uint32_t> m_grantTime = 0;
    std::atomic<bool> m_ackReceived = false;
    std::atomic<bool> m_ackClean = false;
    std::atomic<bool> m_seedReceived = false;
    std::atomic<bool> m_levelReceived = false;
    std::atomic<uint32_t> m_seed = 0;
    std::atomic<uint32_t> m_level = 0;
    uint32_t m_timerId = 0;
    std::atomic<bool> m_timedOut = true;
    std::atomic<uint32_t> m_countdown = 0;
    int m_tickMs = 100;
    Cn2kWxUtilityParse m_parse;
    std::string m_logBaseName;
    bool m_logEnabled = true;
    std::atomic<bool> m_logFirstWrite = true;
    std::atomic<bool> *m_sharedFirstWrite = nullptr;
    std::atomic<bool> m_logWritten = false;
    const std::atomic<uint32_t> *m_busError = nullptr;
    int m_connection = 1;
    Cn2kGateway *m_gateway = nullptr;
    int m_channelIndex = -1;
    int m_handle = -1;
    Transmitter m_transmitter;
    std::span<const TxPgnEntry> m_transmitList;
    std::atomic<bool> m_transmitDone = false;
    // The sensor of the exchange in progress; 255 takes answers from any node.
    std::atomic<uint8_t> m_peer = 255;
};
