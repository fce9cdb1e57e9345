#pragma once

// In-process fakes of the driver's two seams: a vendor link that answers commands from a script
// and a host whose clock moves only when a wait has nothing else to do.

#include "gateway/pelorinhost.h"
#include "gateway/vendorlink.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelorin::testing {

// Time moves only inside waits: a wait runs the scheduled actions that fall before its deadline
// (moving the clock to each), and otherwise jumps straight to the deadline.
class FakeHost : public PelorinHost
{
public:
    std::int64_t nowMs() override
    {
        std::lock_guard lock(m_lock);
        return m_now;
    }
    void pumpMessages() override
    {
        ++pumps;
        runDue(nowMs());
    }
    void pumpUntil(std::int64_t deadline, const std::function<bool()> &done) override
    {
        ++waits;
        for (;;) {
            runDue(nowMs());
            if (done())
                return;
            // As the platform's: a bounded wait of a search given up ends at once, though the
            // window thread still spends a moment on it.
            if (givenUp && deadline != std::numeric_limits<std::int64_t>::max()) {
                advance(1);
                return;
            }
            std::function<void()> action;
            {
                std::unique_lock lock(m_lock);
                auto next = std::min_element(m_scheduled.begin(), m_scheduled.end(),
                    [](const auto &a, const auto &b) { return a.first < b.first; });
                if (next == m_scheduled.end() || next->first > deadline) {
                    // A wait without a deadline waits on another thread (the input thread going
                    // idle): time must not jump to the end of all time meanwhile.
                    if (deadline == std::numeric_limits<std::int64_t>::max()) {
                        lock.unlock();
                        std::this_thread::yield();
                        continue;
                    }
                    m_now = std::max(m_now, deadline);
                    return;
                }
                m_now = std::max(m_now, next->first);
                action = std::move(next->second);
                m_scheduled.erase(next);
            }
            action();
        }
    }
    bool searchGivenUp() override { return givenUp; }
    void wake() override { ++wakes; }
    int startTimer(int intervalMs, std::function<void(int)> tick) override
    {
        timerInterval = intervalMs;
        timerTick = std::move(tick);
        return timerId = nextTimerId++;
    }
    void killTimer(int id) override
    {
        killedTimers.push_back(id);
        if (id == timerId)
            timerId = 0;
    }
    void sleepUntil(std::int64_t deadline) override
    {
        std::lock_guard lock(m_lock);
        sleeps.push_back(std::max<std::int64_t>(deadline - m_now, 0));
        m_now = std::max(m_now, deadline);
    }
    std::optional<std::string> moduleVersion(const std::string &fileName) override
    {
        const auto found = moduleVersions.find(fileName);
        if (found == moduleVersions.end())
            return std::nullopt;
        return found->second;
    }

    // Runs action (as a message of the waiting thread) once the clock reaches at.
    void schedule(std::int64_t at, std::function<void()> action)
    {
        std::lock_guard lock(m_lock);
        m_scheduled.emplace_back(at, std::move(action));
    }
    void advance(std::int64_t ms)
    {
        std::lock_guard lock(m_lock);
        m_now += ms;
    }

    int pumps = 0;
    int waits = 0;
    bool givenUp = false; // the user gave up the search of the waiting thread
    std::atomic<int> wakes = 0;
    int timerInterval = 0;
    int timerId = 0;
    int nextTimerId = 7;
    std::function<void(int)> timerTick;
    std::vector<int> killedTimers;
    std::vector<std::int64_t> sleeps; // how long each sleepUntil slept
    std::map<std::string, std::string> moduleVersions;

private:
    void runDue(std::int64_t now)
    {
        for (;;) {
            std::function<void()> action;
            {
                std::lock_guard lock(m_lock);
                auto due = std::find_if(m_scheduled.begin(), m_scheduled.end(),
                    [now](const auto &s) { return s.first <= now; });
                if (due == m_scheduled.end())
                    return;
                action = std::move(due->second);
                m_scheduled.erase(due);
            }
            action();
        }
    }

    std::mutex m_lock;
    std::int64_t m_now = 1'000'000;
    std::vector<std::pair<std::int64_t, std::function<void()>>> m_scheduled;
};

// One answer of the gateway to a command.
struct FakeAnswer
{
    int responseId = 0;
    int gatewayStatus = 0;
    std::int64_t delayMs = 100;
    // Extra bytes of the decoded record: offset and bytes.
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> fields;
    bool fromOtherThread = false;
    int callbackError = 0;
};

inline FakeAnswer answer(int responseId, int gatewayStatus, std::int64_t delayMs,
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> fields = {})
{
    FakeAnswer a;
    a.responseId = responseId;
    a.gatewayStatus = gatewayStatus;
    a.delayMs = delayMs;
    a.fields = std::move(fields);
    return a;
}

struct FakeReply
{
    int sendStatus = 0;
    std::vector<FakeAnswer> answers; // none: the gateway stays silent
};

class FakeLink : public VendorLink
{
public:
    explicit FakeLink(FakeHost &host)
        : m_host(host)
    {
    }

    int newHandle(int *handle) override
    {
        *handle = nextHandle;
        return newHandleStatus;
    }
    int openPort(int handle, int comNumber, int baud) override
    {
        opened.push_back({ handle, comNumber, baud });
        return openStatus;
    }
    int closePort(int handle) override
    {
        closed.push_back(handle);
        return 0;
    }
    int cleanUp() override
    {
        ++cleanUps;
        return 0;
    }
    int flush(int) override
    {
        ++flushes;
        return flushStatus;
    }
    int setReceiveCallback(int handle, VendorReceiveCallback callback, void *user) override
    {
        std::lock_guard lock(m_lock);
        receiveCallbacks[handle] = { callback, user };
        receiveRegistrations.push_back({ handle, callback != nullptr });
        return 0;
    }
    int messageCount(int handle, int *count) override
    {
        std::lock_guard lock(m_lock);
        *count = int(incoming[handle].size());
        // As the link does: the loss of the port shows once what came before it is read.
        return *count == 0 && portLost ? -1189 : 0;
    }
    int readMessage(int handle, VendorRxMessage *message) override
    {
        std::lock_guard lock(m_lock);
        auto &queue = incoming[handle];
        if (queue.empty())
            return -1169;
        *message = queue.front();
        queue.erase(queue.begin());
        return 0;
    }
    int sendMessage(int, const VendorTxMessage &message) override
    {
        std::lock_guard lock(m_lock);
        transmitted.push_back(message);
        sendTimes.push_back(m_host.nowMs());
        return sendStatus;
    }
    std::optional<std::string> libraryVersion() const override { return vendorVersion; }

    // A message from the bus waiting in the vendor's queue of a handle.
    void receive(int handle, std::uint32_t pgn, std::uint8_t priority, std::uint8_t source,
        std::vector<std::uint8_t> data)
    {
        VendorRxMessage message;
        message.set<std::uint32_t>(4, pgn);
        message.set<std::uint8_t>(8, priority);
        message.set<std::uint8_t>(9, source);
        message.set<std::uint32_t>(12, std::uint32_t(data.size()));
        std::copy(data.begin(), data.end(), message.bytes.begin() + 16);
        std::lock_guard lock(m_lock);
        incoming[handle].push_back(message);
    }
    // Calls the receive callback of a handle as the vendor's thread would.
    void signalReceive(int handle)
    {
        std::pair<VendorReceiveCallback, void *> registered;
        {
            std::lock_guard lock(m_lock);
            registered = receiveCallbacks[handle];
        }
        if (registered.first)
            registered.first(registered.second);
    }
    std::size_t waiting(int handle)
    {
        std::lock_guard lock(m_lock);
        return incoming[handle].size();
    }

    int setResponseCallback(
        int handle, int responseId, VendorResponseCallback callback, void *user) override
    {
        std::lock_guard lock(m_lock);
        if (callback)
            m_callbacks[{ handle, responseId }] = { callback, user };
        else
            m_callbacks.erase({ handle, responseId });
        registrations.push_back({ responseId, callback != nullptr });
        return 0;
    }

    // How many response callbacks are registered now.
    std::size_t registeredResponses()
    {
        std::lock_guard lock(m_lock);
        return m_callbacks.size();
    }

    int command(int handle, const VendorCommand &command) override
    {
        sent.push_back(command);
        const auto found = script.find(command.ordinal);
        const FakeReply reply = found == script.end() ? FakeReply {} : found->second;
        if (reply.sendStatus != 0)
            return reply.sendStatus;
        for (const FakeAnswer &answer : reply.answers) {
            m_host.schedule(m_host.nowMs() + answer.delayMs,
                [this, handle, answer] { deliver(handle, answer); });
        }
        return 0;
    }

    int decodeResponse(int, int decoder, int responseId, VendorResponse *record) override
    {
        std::lock_guard lock(m_lock);
        decoders.push_back({ responseId, decoder });
        *record = m_latest[responseId];
        return decodeStatus;
    }

    // Delivers an answer as the vendor's thread would: through the registered callback.
    void deliver(int handle, const FakeAnswer &answer)
    {
        VendorResponseCallback callback = nullptr;
        void *user = nullptr;
        {
            std::lock_guard lock(m_lock);
            VendorResponse &record = m_latest[answer.responseId];
            record = {};
            record.set<std::int32_t>(VendorResponse::kStatusOffset, answer.gatewayStatus);
            for (const auto &[offset, bytes] : answer.fields)
                std::copy(bytes.begin(), bytes.end(), record.bytes.begin() + offset);
            const auto it = m_callbacks.find({ handle, answer.responseId });
            if (it == m_callbacks.end()) {
                ++unregisteredAnswers;
                return;
            }
            callback = it->second.first;
            user = it->second.second;
        }
        if (answer.fromOtherThread)
            std::thread([=] { callback(user, answer.responseId, answer.callbackError); }).join();
        else
            callback(user, answer.responseId, answer.callbackError);
    }

    std::atomic<bool> portLost = false; // the port went away: counts give -1189
    int nextHandle = 5;
    int newHandleStatus = 0;
    int openStatus = 0;
    int sendStatus = 0;
    std::optional<std::string> vendorVersion;
    struct Opened
    {
        int handle;
        int comNumber;
        int baud;
    };
    std::vector<Opened> opened;
    std::vector<int> closed;
    std::map<int, std::pair<VendorReceiveCallback, void *>> receiveCallbacks;
    std::vector<std::pair<int, bool>> receiveRegistrations;
    std::map<int, std::vector<VendorRxMessage>> incoming;
    std::vector<VendorTxMessage> transmitted;
    std::vector<std::int64_t> sendTimes;

    std::map<int, FakeReply> script; // by ordinal
    std::vector<VendorCommand> sent;
    std::vector<std::pair<int, bool>> registrations;
    std::vector<std::pair<int, int>> decoders;
    int decodeStatus = 0;
    int flushStatus = 0;
    int flushes = 0;
    int cleanUps = 0;
    int unregisteredAnswers = 0;

private:
    FakeHost &m_host;
    std::mutex m_lock;
    std::map<std::pair<int, int>, std::pair<VendorResponseCallback, void *>> m_callbacks;
    std::map<int, VendorResponse> m_latest;
};

} // namespace pelorin::testing
