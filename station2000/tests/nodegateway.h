/*
 * Joins the station's gateway interface to a simulated node without a bus or a second thread. A
 * transmit records the message, runs the node on the caller's thread and queues its answers. It
 * then adds to the pending event bits and sets the registered event. The woken reader is expected
 * to fetch the bits with n2kGetEvents and then call n2kReadPgn until it reports an empty queue.
 * Tests can also inject messages and status words, which take the same path through deliver. One
 * mutex guards the state shared between the test and the station's threads.
 */
#pragma once

// A gateway driver in the test process with the emulator's boot-loader sensor behind it: what the
// station sends reaches the node at once, and the node's answers come back through the driver's
// receive queue and notification event, as a real driver delivers them.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "bootloadernode.h"
#include "gateway/n2kgateway.h"
#include "platform/event.h"

class NodeGateway : public Cn2kGateway
{
public:
    // The handle differs from the channel number, so a caller that passes one for the other gets
    // an error code from the calls that check it.
    static constexpr int Handle = 3;
    static constexpr int Channel = 0;
    static constexpr uint8_t OwnAddress = 1;

    explicit NodeGateway(n2kemu::BootLoaderNode &node)
        : m_node(node)
    {
    }

    // One transmitted message as the station passed it in, recorded even while the node is deaf.
    struct Sent
    {
        uint32_t pgn;
        uint8_t destination;
        std::vector<uint8_t> data;
    };
    // Returns a copy made under the lock, so a test can look through it while the station goes on
    // sending.
    std::vector<Sent> sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    // A message from another node, delivered as the sensor's are.
    void receive(uint32_t pgn, uint8_t source, std::vector<uint8_t> data)
    {
        gatewaylink::N2kMessage m;
        m.pgn = pgn;
        m.source = source;
        m.data = std::move(data);
        deliver({ m }, GW_EVENT_RX);
    }
    // Raises the error notification with a gateway status word.
    void raiseStatus(int status)
    {
        {
            // The inner scope releases the mutex before deliver locks it again. A std::mutex must
            // not be locked twice by the same thread.
            std::lock_guard lock(m_mutex);
            m_status = status;
        }
        // No message is queued. The reader learns of the error from the event bit and gets the
        // word itself through n2kReadStatus.
        deliver({}, GW_EVENT_ERROR);
    }
    // Frames are accepted but the sensor does not hear them.
    void setDeaf(bool deaf)
    {
        std::lock_guard lock(m_mutex);
        m_deaf = deaf;
    }
    // Null before registration and again after a call with mask 0, so a test can tell whether the
    // station has taken its event back.
    platform::Event *notifyEvent() const
    {
        std::lock_guard lock(m_mutex);
        return m_event;
    }

    // By the time this returns, the node's answers are already queued and the event is set, so a
    // reader on another thread may handle an answer before the sender continues.
    int n2kTransmitPgn(int handle, uint32_t pgn, uint8_t destination, int, int length,
        const uint8_t *data) override
    {
        if (handle != Handle)
            return N2KERR_INVALID_HANDLE;
        gatewaylink::N2kMessage m;
        m.pgn = pgn;
        m.destination = destination;
        m.source = OwnAddress;
        // The bytes are copied, so the caller's buffer need only last for this call. The length
        // must not be negative.
        m.data.assign(data, data + length);
        std::vector<gatewaylink::N2kMessage> answers;
        bool deaf = false;
        {
            // The deaf flag is copied under the lock, which is then released because deliver needs
            // it. The node therefore runs outside the mutex, and m_mutex does not serialise calls
            // into it.
            std::lock_guard lock(m_mutex);
            m_sent.push_back({ pgn, destination, m.data });
            deaf = m_deaf;
        }
        if (!deaf) {
            // The node's time is brought up to date before it sees the message. Both calls share
            // one answers vector, so everything goes out in a single delivery.
            m_node.tick(nowMs(), answers);
            m_node.onMessage(m, nowMs(), answers);
        }
        // The transmit bit is raised even when the node is deaf, so the sender sees a normal send
        // that nobody answers. The receive bit needs at least one answer.
        deliver(answers, GW_EVENT_TX | (answers.empty() ? 0 : GW_EVENT_RX));
        return 0;
    }
    // Any nonzero mask registers the event for all notifications, since the individual bits are
    // not used as a filter. Mask 0 removes it. A new registration replaces the previous one.
    int n2kSetNotify(
        int handle, platform::MessageTarget *, platform::Event *event, int mask) override
    {
        if (handle != Handle)
            return N2KERR_INVALID_HANDLE;
        std::lock_guard lock(m_mutex);
        m_event = mask ? event : nullptr;
        return 0;
    }
    // Fetching clears the bits in the same locked step, so none raised in between is lost. Bits
    // from several deliveries merge: an answered transmit followed by raiseStatus gives TX, RX and
    // ERROR in one call, and the next call gives 0. One RX bit can therefore stand for many
    // messages.
    int n2kGetEvents(int channel, int *events) override
    {
        if (channel != Channel)
            return N2KERR_INVALID_REQUEST;
        std::lock_guard lock(m_mutex);
        *events = m_pending;
        m_pending = 0;
        return 0;
    }
    int n2kReadPgn(int handle, T_N2KMSG_ID *id, int *length, int size, uint8_t *data) override
    {
        std::lock_guard lock(m_mutex);
        if (handle != Handle)
            return N2KERR_INVALID_HANDLE;
        if (m_queue.empty())
            return N2KERR_RX_EMPTY;
        const auto &m = m_queue.front();
        // The message stays at the head of the queue, so the caller can try again with a larger
        // buffer.
        if (int(m.data.size()) > size)
            return N2KERR_RX_BUFFER_TOO_SMALL;
        // Below 240 the second PGN byte marks an addressed message, whose destination travels in
        // the low byte of the identifier's PGN. For 59904 (0xEA00) that byte is 234, so
        // destination 1 gives 0xEA01. For 126996 (0x1F014) it is 240 and the PGN goes in
        // unchanged.
        const bool pdu1 = ((m.pgn >> 8) & 0xFF) < 240;
        *id = n2kMakeMsgId(pdu1 ? (m.pgn | m.destination) : m.pgn, m.source, m.priority);
        *length = int(m.data.size());
        std::copy(m.data.begin(), m.data.end(), data);
        // Must come last, because m refers to the element removed here.
        m_queue.pop_front();
        return 0;
    }
    // Reading does not clear the word. It stays until the next raiseStatus.
    int n2kReadStatus(int, int *status) override
    {
        std::lock_guard lock(m_mutex);
        *status = m_status;
        return 0;
    }
    // Only the messages go. An RX bit already pending stays, so the next read may find the queue
    // empty.
    int n2kFlushReceiveBuffer(int) override
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        return 0;
    }
    // Nothing ever waits here, since n2kTransmitPgn hands each message over before it returns.
    int n2kFlushTransmitBuffer(int) override { return 0; }
    int n2kGetErrorText(int, char *, int) override { return N2KERR_NOT_IMPLEMENTED; }

    // Not used by a firmware job.
    int n2kBusOff(int, int *) override { return 0; }
    int n2kBusOn(int, int *) override { return 0; }
    int n2kClearRxPgns(int) override { return 0; }
    int n2kClearTxPgns(int) override { return 0; }
    int n2kCloseChannel(int) override { return 0; }
    int n2kCommandDevice(int, int, int *) override { return 0; }
    int n2kDefineAddressClaimParams(
        int, int, uint8_t, uint8_t, uint8_t, uint32_t, uint16_t, uint8_t, uint8_t, uint8_t) override
    {
        return 0;
    }
    int n2kDefineMode(int, int, int, T_ADDRESSCLAIM_DATA *) override { return 0; }
    int n2kDefineRxPgn(int, uint32_t, uint32_t) override { return 0; }
    int n2kDefineTxPgn(int, uint32_t, int, int, bool, bool) override { return 0; }
    int n2kDefineConfigInfo(int, int, int, const char *) override { return 0; }
    int n2kDefineProductInfo(int, uint16_t, uint16_t, const char *, const char *, const char *,
        const char *, uint8_t, uint8_t) override
    {
        return 0;
    }
    int n2kDeletePgn(int) override { return 0; }
    int n2kEnableLogging(int, bool, bool, const char *) override { return 0; }
    int n2kFree() override { return 0; }
    int n2kGetAvailableChannel(int, int) override { return 0; }
    int n2kGetChannelData(int, int, void *, int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kGetMode(int) override { return 0; }
    int n2kGetNumberOfChannels(int *count) override
    {
        *count = 1;
        return 0;
    }
    int n2kGetRxPgnSettings(int, int, int *, int *, int *) override { return 0; }
    int n2kGetTxPgnSettings(int, int, int *, int *, int *, int *) override { return 0; }
    int n2kInitialize() override { return 0; }
    // Every open succeeds with the same handle, whatever channel is asked for.
    int n2kOpenChannel(int, int, int *) override { return Handle; }
    int n2kReadAddressClaimParams(int, int, uint8_t *, uint8_t *, uint8_t *, uint32_t *, uint16_t *,
        uint8_t *, uint8_t *, uint8_t *) override
    {
        return 0;
    }
    int n2kReadConfigInfo(int, int, int, int, char *) override { return 0; }
    int n2kReadProductInfo(int, int, int, int, int, int, uint16_t *, uint16_t *, char *, char *,
        char *, char *, uint8_t *, uint8_t *) override
    {
        return 0;
    }
    int n2kReadLogMessage(int, int, int) override { return 0; }
    int n2kRequestChannelData(int) override { return 0; }
    int n2kRestoreDefaultPgns(int, int) override { return 0; }
    int n2kSaveSettings(int) override { return 0; }
    int n2kSetCallback(int, int, T_N2KGATEWAYCALLBACK, int) override { return 0; }
    int n2kSetSourceAddress(int, int, uint8_t *) override { return 0; }
    int n2kUpdateMonitorAddresses(int, int, T_ADDRESSCLAIM_DATA *) override { return 0; }
    int n2kUsePgnSettings(int) override { return 0; }

private:
    // A steady clock never runs backwards, so the node's timeouts are not upset by a change of the
    // system time. Only differences between values mean anything.
    static int64_t nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Callers must not hold m_mutex, which is locked here.
    void deliver(const std::vector<gatewaylink::N2kMessage> &messages, int events)
    {
        // Set under the lock n2kSetNotify takes, as the real driver does: an event taken back may
        // be freed at once.
        std::lock_guard lock(m_mutex);
        // Messages and bits are stored before the event is set, so a reader it wakes finds both.
        m_queue.insert(m_queue.end(), messages.begin(), messages.end());
        m_pending |= events;
        if (m_event)
            m_event->set();
    }

    // Held by reference and not owned: the node must outlive the gateway.
    n2kemu::BootLoaderNode &m_node;
    mutable std::mutex m_mutex;
    std::vector<Sent> m_sent;
    std::deque<gatewaylink::N2kMessage> m_queue;
    platform::Event *m_event = nullptr;
    int m_pending = 0;
    int m_status = 0;
    bool m_deaf = false;
};
