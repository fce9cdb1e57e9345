/*
 * Runs one gateway over a serial port: a reader thread turns incoming bytes into frames, puts bus
 * messages into a fixed ring and joins response parts into whole answers, while the caller's
 * threads send, poll and register callbacks. Incoming data goes from readerLoop through
 * handleFrame to the queue, or on to handleResponse and deliver, so callbacks run on the reader
 * thread. m_mutex covers the queue, stored answers, restart state and counters, and is released
 * before a callback runs so that the callback can read them. Sending needs a successful open()
 * first.
 */
#include "gatewaylink/gatewayport.h"

#include "platform/comports.h"
#include "platform/debugoutput.h"

#include <algorithm>
#include <cstring>

namespace gatewaylink {

namespace {

// Command 0x41 gives 0xA041. Even command 0 gives 0xA000, which leaves 0 free to mean "nothing
// awaited" in m_awaiting.
constexpr int kResponseId(uint8_t commandId)
{
    return (kIdResponse << 8) | commandId;
}

// The reader blocks in the port's read until bytes come; close() wakes it.
constexpr int kWaitForever = -1;

} // namespace

// Every slot is allocated here and the ring is not resized later, so storing a message on the
// reader thread needs no allocation.
GatewayPort::GatewayPort()
    : m_queue(kReceiveQueueCapacity)
{
}

GatewayPort::~GatewayPort()
{
    // Destroying a std::thread that is still joinable ends the program, so the reader has to be
    // joined first.
    close();
}

int GatewayPort::open(int comPort, int baud)
{
    // A port that failed while running still counts as open here: close() must be called before it
    // can be opened again.
    if (m_open)
        return StatusPortInUse;
    if (!platform::SerialPort::isSupportedBaud(baud))
        return StatusInvalidBaud;
    if (comPort < 1 || !platform::devicePathForComPort(comPort))
        return StatusInvalidPort;
    if (!m_port.open(comPort, baud)) {
        platform::debugOutputF(
            "gatewaylink: cannot open COM%d: %s\n", comPort, m_port.errorText().c_str());
        return m_port.inUse() ? StatusPortInUse : StatusPortOpenFailed;
    }
    m_open = true;
    m_stop = false;
    m_failed = false;
    // The framing and assembly state belongs to the reader thread. It is reset without a lock,
    // which works because that thread starts further down.
    m_frames = FrameReader();
    m_assembler.reset();
    {
        std::lock_guard lock(m_mutex);
        m_stats = {};
        m_latest.clear();
        m_awaiting = 0;
        m_restart = Restart::None;
    }
    m_reader = std::thread([this] { readerLoop(); });
    return StatusOk;
}

void GatewayPort::stopReader()
{
    // Set before the port closes, so that the reader, once woken, takes the end of its read as a
    // stop and not as a port failure.
    m_stop = true;
    m_port.close();
    // The reader cannot join itself, so close() must not be called from a callback.
    if (m_reader.joinable())
        m_reader.join();
}

// A repeated call finds m_open false and does nothing, so the destructor can follow an explicit
// close().
int GatewayPort::close()
{
    if (!m_open)
        return StatusOk;
    stopReader();
    m_open = false;
    return StatusOk;
}

int GatewayPort::flush()
{
    std::lock_guard lock(m_mutex);
    m_head = 0;
    m_count = 0;
    // The assembler is used by the reader thread without a lock, so this only leaves a request;
    // the reader carries it out before it feeds its next bytes.
    m_resetAssembly = true;
    return StatusOk;
}

int GatewayPort::setReceiveCallback(ReceiveCallback callback, void *user)
{
    std::lock_guard lock(m_callbackMutex);
    m_receiveCallback = callback;
    m_receiveUser = callback ? user : nullptr;
    return StatusOk;
}

int GatewayPort::messageCount(int *count) const
{
    if (!count)
        return StatusParameter;
    std::lock_guard lock(m_mutex);
    *count = int(m_count);
    // What came before the failure is still read; after it, the reader hears of the loss.
    if (m_count == 0 && m_failed)
        return StatusPortClosed;
    return StatusOk;
}

int GatewayPort::readMessage(ReceivedMessageRecord *record)
{
    if (!record)
        return StatusParameter;
    std::lock_guard lock(m_mutex);
    if (m_count == 0)
        return StatusReceiveEmpty;
    // The slot is copied out under the lock, because once the head moves on the reader may fill it
    // again. Only length bytes of the record's data are written; the rest keeps what it held.
    const Slot &s = m_queue[m_head];
    record->timestamp = s.timestamp;
    record->pgn = s.pgn;
    record->priority = s.priority;
    record->source = s.source;
    record->destination = s.destination;
    record->reserved = 0;
    record->length = s.length;
    std::memcpy(record->data, s.data, s.length);
    // The head wraps at the end of the ring: with 4 slots, 3 is followed by 0.
    m_head = (m_head + 1) % m_queue.size();
    --m_count;
    return StatusOk;
}

int GatewayPort::sendMessage(const SendMessageRecord *record)
{
    // The limit is checked before the copy below, so a wrong length cannot make it read past the
    // record's data.
    if (!record || record->length > uint32_t(kMaxMessageData))
        return StatusParameter;
    N2kMessage m;
    m.priority = record->priority & 7;
    // A PGN has 18 bits. With the low byte cleared below, 0xEAFF goes out as 0xEA00, since its
    // middle byte 0xEA is under 240.
    m.pgn = record->pgn & 0x3FFFF;
    m.destination = record->destination;
    // The destination of a destination-specific PGN travels in its own byte, never in the PGN.
    if (isDestinationSpecific(m.pgn))
        m.pgn &= ~0xFFu;
    m.data.assign(record->data, record->data + record->length);
    return writeFrame(kIdMessageToSend, encodeMessageToSend(m));
}

int GatewayPort::setResponseCallback(int responseId, ResponseCallback callback, void *user)
{
    std::lock_guard lock(m_callbackMutex);
    if (callback)
        m_responseCallbacks[responseId] = { callback, user };
    else
        m_responseCallbacks.erase(responseId);
    return StatusOk;
}

// Returns once the frame is written; the answer comes later through the response callback or
// latestResponse(). Only one command is awaited at a time, so a further command takes over the
// place of an unanswered one.
int GatewayPort::sendCommand(uint8_t commandId, std::span<const uint8_t> data, Restart restart)
{
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the write, because the reader may handle the answer before writeFrame
        // returns. A reboot is awaited under the id that handleResponse will deliver it with.
        m_awaiting = restart == Restart::Reboot ? kResponseRebooted : kResponseId(commandId);
        if (restart != Restart::None) {
            m_restart = restart;
            m_restartAcknowledged = false;
        }
    }
    return writeFrame(
        kIdCommand, encodeCommand(Command { commandId, { data.begin(), data.end() } }));
}

std::optional<Response> GatewayPort::latestResponse(int responseId) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_latest.find(responseId);
    if (it == m_latest.end())
        return std::nullopt;
    return it->second;
}

LinkStats GatewayPort::stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

int GatewayPort::writeFrame(uint8_t id, std::span<const uint8_t> data)
{
    if (!m_open || m_failed)
        return StatusPortClosed;
    const auto bytes = encodeFrame(id, data);
    // Keeps frames from different threads from mixing their bytes on the line. Encoding needs no
    // shared state and stays outside the lock.
    std::lock_guard lock(m_writeMutex);
    if (!m_port.write(bytes.data(), int(bytes.size())))
        return StatusTransmitError;
    return StatusOk;
}

void GatewayPort::readerLoop()
{
    uint8_t buffer[4096];
    while (!m_stop) {
        const int n = m_port.read(buffer, int(sizeof buffer), kWaitForever);
        if (m_stop)
            break;
        if (n < 0) {
            // Set before the callbacks below, so that a messageCount() made from them already sees
            // the failure.
            m_failed = true;
            {
                std::lock_guard lock(m_mutex);
                m_stats.portFailed = true;
            }
            platform::debugOutputF("gatewaylink: port failed: %s\n", m_port.errorText().c_str());
            notifyAwaiting(StatusPortClosed);
            // Wakes the receiver one last time: its next count tells it the port is gone.
            std::lock_guard lock(m_callbackMutex);
            if (m_receiveCallback)
                m_receiveCallback(m_receiveUser);
            break;
        }
        if (m_resetAssembly.exchange(false))
            m_assembler.reset();
        bool queued = false;
        // The frame reader's counters keep running, so only what this read added goes into
        // m_stats.
        const uint64_t droppedBefore = m_frames.stats().dropped();
        const uint64_t discardedBefore = m_frames.stats().discardedBytes;
        m_frames.feed(std::span<const uint8_t>(buffer, size_t(n)),
            [&](const Frame &frame) { queued |= handleFrame(frame); });
        {
            std::lock_guard lock(m_mutex);
            m_stats.framesDropped += m_frames.stats().dropped() - droppedBefore;
            m_stats.discardedBytes += m_frames.stats().discardedBytes - discardedBefore;
        }
        // One call per read, however many messages it brought: three messages in one chunk give
        // one callback, so the receiver should read until the queue is empty.
        if (queued) {
            std::lock_guard lock(m_callbackMutex);
            if (m_receiveCallback)
                m_receiveCallback(m_receiveUser);
        }
    }
}

// Runs on the reader thread for each complete frame. Responses return false because they have
// their own callbacks and must not wake the message receiver.
bool GatewayPort::handleFrame(const Frame &frame)
{
    switch (frame.id) {
    case kIdMessageReceived: {
        const auto d = frame.data;
        // The inner length must match the frame exactly: an 8-byte message needs 19 bytes. As a
        // frame holds at most 255, the length is at most 244, which is just what a slot can take.
        if (d.size() < size_t(kReceivedHeaderSize)
            || d[10] + size_t(kReceivedHeaderSize) != d.size()) {
            std::lock_guard lock(m_mutex);
            ++m_stats.malformed;
            return false;
        }
        // Decoded in place: this path runs for every message on the bus.
        std::lock_guard lock(m_mutex);
        // A full queue drops the new message and keeps the older ones in order.
        if (m_count == m_queue.size()) {
            ++m_stats.queueDropped;
            return false;
        }
        Slot &s = m_queue[(m_head + m_count) % m_queue.size()];
        s.priority = d[0] & 7;
        // The PGN comes low byte first: 01 F8 01 gives 0x1F801, which is 129025.
        s.pgn = d[1] | d[2] << 8 | (d[3] & 0x03) << 16;
        s.destination = d[4];
        s.source = d[5];
        s.timestamp = getU32(d, 6);
        s.length = d[10];
        std::memcpy(s.data, d.data() + kReceivedHeaderSize, s.length);
        // Destination-specific PGNs carry their destination in the PGN's low byte.
        if (isDestinationSpecific(s.pgn))
            s.pgn = (s.pgn & ~0xFFu) | s.destination;
        ++m_count;
        ++m_stats.messages;
        return true;
    }
    case kIdResponse:
        if (auto part = decodeResponse(frame.data)) {
            handleResponse(*part);
        } else {
            std::lock_guard lock(m_mutex);
            ++m_stats.malformed;
        }
        return false;
    default:
        // Our own frame ids echoed back, or ids we do not use.
        std::lock_guard lock(m_mutex);
        ++m_stats.malformed;
        return false;
    }
}

void GatewayPort::handleResponse(const ResponsePart &part)
{
    if (part.commandId == command::kNegativeAck) {
        Response nak { part.commandId, part.model, part.serial, part.error, { part.data } };
        // The 0 says that the refusal itself arrived; the gateway's own error code is inside the
        // stored response.
        deliver(kResponseNegativeAck, nak, 0);
        // The refused command gets no answer of its own; its waiter hears of the refusal.
        notifyAwaiting(part.error != 0 ? part.error : StatusInvalidResponse);
        return;
    }
    // Yields nothing while parts are still to come, so the code below sees whole responses.
    auto response = m_assembler.add(part);
    if (!response)
        return;
    if (part.commandId == command::kReinitialise) {
        Restart restart;
        {
            std::lock_guard lock(m_mutex);
            restart = m_restart;
            // m_restart is kept for the startup report that follows; this flag stops that report
            // from producing a second acknowledgement.
            m_restartAcknowledged = true;
        }
        deliver(
            restart == Restart::Reboot ? kResponseRebooted : kResponseId(command::kReinitialise),
            std::move(*response), 0);
        return;
    }
    if (part.commandId == command::kStartupStatus) {
        Restart restart;
        bool acknowledged;
        {
            std::lock_guard lock(m_mutex);
            restart = m_restart;
            acknowledged = m_restartAcknowledged;
            // Cleared so that a later restart nobody asked for is not reported as an acknowledged
            // command.
            m_restart = Restart::None;
        }
        // A gateway that restarts without acknowledging first has still done what was asked.
        if (restart != Restart::None && !acknowledged) {
            Response ack { command::kReinitialise, part.model, part.serial, 0, { {} } };
            deliver(restart == Restart::Reboot ? kResponseRebooted
                                               : kResponseId(command::kReinitialise),
                ack, 0);
        }
        deliver(kResponseRestarted, std::move(*response), 0);
        return;
    }
    deliver(response->responseId(), std::move(*response), 0);
}

void GatewayPort::deliver(int responseId, Response response, int error)
{
    {
        std::lock_guard lock(m_mutex);
        if (error == 0) {
            // Stored before the callback runs, so that the callback can fetch it with
            // latestResponse().
            m_latest[responseId] = std::move(response);
            ++m_stats.responses;
        }
        if (m_awaiting == responseId)
            m_awaiting = 0;
    }
    std::lock_guard lock(m_callbackMutex);
    auto it = m_responseCallbacks.find(responseId);
    if (it != m_responseCallbacks.end())
        it->second.first(it->second.second, responseId, error);
}

void GatewayPort::notifyAwaiting(int error)
{
    int awaiting;
    {
        std::lock_guard lock(m_mutex);
        awaiting = m_awaiting;
        // Read and cleared under one lock, so that a command is not reported as failed twice.
        m_awaiting = 0;
    }
    if (awaiting == 0)
        return;
    std::lock_guard lock(m_callbackMutex);
    auto it = m_responseCallbacks.find(awaiting);
    if (it != m_responseCallbacks.end())
        it->second.first(it->second.second, awaiting, error);
}

} // namespace gatewaylink
