#pragma once

// What a firmware job and its access level share to talk to one sensor: the connected gateway
// channel, sending a frame and waiting for the gateway to confirm it, and the job's traffic log.
// Each keeps its own link (its own transmit-done flag and log switches) over the same channel.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "station2000/n2kwxgateway_p.h"

class Cn2kGateway;

class Cn2kWxBootLoaderLink
{
public:
    enum Direction : int { Sent = 0, Received = 1, Unconfirmed = 2 };

    struct Binding
    {
        Cn2kGateway *gateway = nullptr;
        int channel = -1; // the driver's channel number (pending notifications)
        int handle = -1;
        int connection = 1;
        std::span<const TxPgnEntry> transmitList;
        // Held around every driver call; the station's own lock, so the window thread cannot
        // close the channel under a call. Null: the link's own.
        std::recursive_mutex *gatewayLock = nullptr;
        // The job's and its access level's writers share one log file: whichever writes first in
        // a step starts the file afresh, and the other appends. Null: the writer's own flag.
        std::atomic<bool> *logFirstWrite = nullptr;
        // Asked under the gateway lock before every driver call: false once the channel is no
        // longer the one connected (closed, or its driver freed by a message handled during a
        // wait). Null: the channel stands while bound.
        std::function<bool()> channelStands;
    };

    static constexpr int TransmitWaitSeconds = 2;
    static constexpr int ErrorTextSize = 150;

    void Bind(const Binding &binding);
    void Unbind();
    const Binding &Bound() const { return m_binding; }
    bool HasChannel() const { return m_binding.gateway && m_binding.handle >= 0; }

    // n2kTransmitPgn with the bound handle; -185 without a gateway or handle. A refusal is
    // traced with the gateway's text.
    int TransmitToDevice(
        uint32_t pgn, uint32_t address, uint32_t priority, int length, const uint8_t *data);
    // Sends a PGN of the transmit list to the address (252 and above: everyone) with its list
    // priority, waits up to 2 s for the gateway's confirmation while pumping messages, and logs
    // the frame. False when nothing was handed to the gateway or it refused.
    bool SendPgn(uint32_t pgn, uint32_t address, const std::vector<uint8_t> &frame);
    // Runs f(gateway) under the gateway lock; false without a gateway or once the channel is
    // gone.
    template <class F> bool WithGateway(F &&f)
    {
        std::lock_guard lock(*lock_());
        Cn2kGateway *gateway = standingGateway();
        if (!gateway)
            return false;
        f(*gateway);
        return true;
    }

    void SetTransmitDone() { m_transmitDone = true; }
    bool TransmitDone() const { return m_transmitDone; }

    // The traffic log.
    void SetLogging(bool enable, const char *baseName);
    void StartNewFile() { firstWrite() = true; }
    bool Written() const { return m_written; }
    void SetConnection(int connection) { m_connection = connection; }
    // The file of the log in the current directory.
    std::string LogFileName() const;
    void LogTraffic(int direction, uint32_t idOrPgn, int length, uint32_t pgn, const uint8_t *data);

private:
    std::atomic<bool> &firstWrite()
    {
        return m_binding.logFirstWrite ? *m_binding.logFirstWrite : m_firstWrite;
    }
    std::recursive_mutex *lock_()
    {
        return m_binding.gatewayLock ? m_binding.gatewayLock : &m_ownLock;
    }
    // The bound gateway while its channel stands; call under the gateway lock.
    Cn2kGateway *standingGateway() const
    {
        if (!m_binding.gateway || (m_binding.channelStands && !m_binding.channelStands()))
            return nullptr;
        return m_binding.gateway;
    }

    Binding m_binding;
    std::recursive_mutex m_ownLock;
    std::atomic<bool> m_transmitDone = false;

    mutable std::mutex m_logMutex; // guards the base name only
    std::string m_baseName;
    std::atomic<bool> m_logEnabled = true;
    std::atomic<bool> m_firstWrite = true;
    std::atomic<bool> m_written = false;
    std::atomic<int> m_connection = 1;
};
