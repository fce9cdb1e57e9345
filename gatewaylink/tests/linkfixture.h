#pragma once

// A gateway emulator on a pseudo-terminal, registered in private hives, and a link handle with
// its port open on it; plus a recorder of the link's callbacks.

#include "gatewayemulator.h"
#include "gatewaylink/gatewaylink.h"
#include "platform/tests/registrytestsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace linktest {

// Counts the callbacks of each response id and remembers the last error.
class Recorder
{
public:
    static void onResponse(void *user, int id, int error)
    {
        auto *self = static_cast<Recorder *>(user);
        std::lock_guard lock(self->m_mutex);
        ++self->m_count[id];
        self->m_error[id] = error;
        self->m_changed.notify_all();
    }
    static void onReceive(void *user)
    {
        auto *self = static_cast<Recorder *>(user);
        std::lock_guard lock(self->m_mutex);
        ++self->m_receives;
        self->m_changed.notify_all();
    }
    // Waits until id has been delivered at least n times; gives its last error.
    std::optional<int> waitFor(int id, int n = 1, int timeoutMs = 3000)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(
                lock, std::chrono::milliseconds(timeoutMs), [&] { return m_count[id] >= n; }))
            return std::nullopt;
        return m_error[id];
    }
    int count(int id)
    {
        std::lock_guard lock(m_mutex);
        return m_count[id];
    }
    bool waitForReceives(int n, int timeoutMs = 3000)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(
            lock, std::chrono::milliseconds(timeoutMs), [&] { return m_receives >= n; });
    }
    int receives()
    {
        std::lock_guard lock(m_mutex);
        return m_receives;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, int> m_count;
    std::map<int, int> m_error;
    int m_receives = 0;
};

// Every response id the link may deliver, so that a test can wait on any of them.
inline const int kAllResponseIds[]
    = { 0xA000, 0xA001, 0xA010, 0xA011, 0xA012, 0xA013, 0xA015, 0xA041, 0xA042, 0xA043, 0xA044,
          0xA045, 0xA046, 0xA047, 0xA048, 0xA049, 0xA04A, 0xA04B, 0xA04C, 0xA0F3, 0xA0F4, 0x11FE };

class LinkWithEmulator : public testing::Test
{
protected:
    explicit LinkWithEmulator(n2kemu::EmulatorOptions options = fastOptions())
        : emulator(options)
    {
    }

    static n2kemu::EmulatorOptions fastOptions()
    {
        n2kemu::EmulatorOptions o;
        o.restartMs = 50;
        return o;
    }

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(emulator.start(&error)) << error;
        ASSERT_GT(emulator.comPort(), 0);
        ASSERT_EQ(gatewaylink::newHandle(&handle), gatewaylink::StatusOk);
        ASSERT_EQ(gatewaylink::openPort(handle, emulator.comPort(), 115200), gatewaylink::StatusOk);
        for (int id : kAllResponseIds)
            gatewaylink::setResponseCallback(handle, id, &Recorder::onResponse, &recorder);
        gatewaylink::setReceiveCallback(handle, &Recorder::onReceive, &recorder);
        ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.pcConnected; }, 3000));
    }

    void TearDown() override
    {
        gatewaylink::cleanUp();
        emulator.stop();
    }

    // Puts the gateway on the bus the way public tools start a session.
    void startSession(int mode = 1)
    {
        ASSERT_EQ(gatewaylink::setOperatingMode(handle, mode), gatewaylink::StatusOk);
        ASSERT_TRUE(recorder.waitFor(0xA011));
        ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.sessionStarted; }, 3000));
    }

    // Waits for the next message of a PGN (others are read and dropped).
    std::optional<gatewaylink::ReceivedMessageRecord> waitForMessage(
        uint32_t pgn, int timeoutMs = 3000)
    {
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        auto record = std::make_unique<gatewaylink::ReceivedMessageRecord>();
        while (std::chrono::steady_clock::now() < deadline) {
            if (gatewaylink::readMessage(handle, record.get()) == gatewaylink::StatusOk) {
                if (record->pgn == pgn)
                    return *record;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }

    testsupport::TempHives hives;
    n2kemu::GatewayEmulator emulator;
    Recorder recorder;
    int handle = -1;
};

} // namespace linktest
