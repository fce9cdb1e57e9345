#include "gateway/gatewaycodes.h"
#include "gateway/n2kpelorin.h"

#include <algorithm>
#include <cstring>

using pelorin::ChannelRecord;
using pelorin::kMaxChannels;
using pelorin::TransmitMessage;
using pelorin::TransmitState;
using pelorin::VendorTxMessage;

namespace {

constexpr std::uint8_t kGlobal = 255;

// Send record of the vendor library.
constexpr std::size_t kTxPgnOffset = 0;
constexpr std::size_t kTxPriorityOffset = 4;
constexpr std::size_t kTxZeroOffset = 5;
constexpr std::size_t kTxDestinationOffset = 6;
constexpr std::size_t kTxLengthOffset = 8;
constexpr std::size_t kTxDataOffset = 12;

bool queueEmpty(const TransmitState &tx)
{
    return tx.write == tx.read;
}

} // namespace

int Cn2kPelorin::n2kTransmitPgn(int handle, std::uint32_t pgn, std::uint8_t destination,
    int priority, int length, const std::uint8_t *data)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    if (m_pgnTable.Find(int(pgn)) < 0)
        return N2KERR_TX_PGN_NOT_LISTED;
    // Checked before anything narrows it: a length of 266 must not go out as 10 bytes.
    if (length < 0 || length > pelorin::kMaxTransmitLength)
        return N2KERR_TX_QUEUE_FULL;
    if (length > 0 && !data)
        return N2KERR_PARAMETER;

    TransmitMessage message;
    message.pgn = pgn;
    const bool addressed = (pgn & 0xFFu) == 0;
    message.id = ((pgn & 0x3FFFFu) << 8) + (addressed ? std::uint32_t(destination) << 8 : 0u)
        + ((std::uint32_t(priority) & 7u) << 26);
    // An addressed PGN goes to its destination, address 0 included.
    message.destination = addressed ? destination : kGlobal;
    message.length = length;
    if (length > 0)
        std::memcpy(message.data.data(), data, std::size_t(length));

    ChannelRecord &record = m_channels[std::size_t(channel)];
    TransmitState &tx = record.transmit;
    std::unique_lock lock(tx.lock);
    if (queueEmpty(tx))
        tx.write = tx.read = 0;
    if ((tx.write + 1) % pelorin::kTransmitQueueSlots == tx.read)
        return N2KERR_TX_QUEUE_FULL;
    if (tx.inProgress) {
        // Another call is sending on this channel (another thread, or a notification handler
        // inside it): it sends this one too, in turn.
        tx.queue[std::size_t(tx.write)] = message;
        tx.write = (tx.write + 1) % pelorin::kTransmitQueueSlots;
        return N2KERR_NONE;
    }
    tx.inProgress = true;
    lock.unlock();

    const int result = SendNow(channel, message);
    for (;;) {
        lock.lock();
        if (queueEmpty(tx)) {
            tx.inProgress = false;
            return result;
        }
        const TransmitMessage next = tx.queue[std::size_t(tx.read)];
        tx.queue[std::size_t(tx.read)] = {};
        tx.read = (tx.read + 1) % pelorin::kTransmitQueueSlots;
        lock.unlock();
        SendNow(channel, next);
    }
}

// Sends one message, at least the spacing after the channel's previous one; the outcome is also
// raised as a notification. Runs only while the channel's in-progress mark is this caller's.
int Cn2kPelorin::SendNow(int channel, const TransmitMessage &message)
{
    ChannelRecord &record = m_channels[std::size_t(channel)];
    TransmitState &tx = record.transmit;
    const int handle = record.handle;
    const int row = m_pgnTable.Find(int(message.pgn));
    if (channel >= kMaxChannels || message.length > pelorin::kMaxTransmitLength || handle < 0
        || row < 0)
        return N2KERR_TX_QUEUE_FULL;
    tx.currentRow = row;

    if (tx.sentBefore)
        m_host->sleepUntil(m_clockOriginMs + tx.lastSendMs + pelorin::kTransmitSpacingMs);

    VendorTxMessage out;
    out.set<std::uint32_t>(kTxPgnOffset, message.pgn);
    out.set<std::uint8_t>(kTxPriorityOffset, std::uint8_t(n2kMsgIdPriority(message.id)));
    out.set<std::uint8_t>(kTxZeroOffset, 0);
    out.set<std::uint8_t>(kTxDestinationOffset, message.destination);
    out.set<std::uint32_t>(kTxLengthOffset, std::uint32_t(message.length));
    std::memcpy(out.bytes.data() + kTxDataOffset, message.data.data(), std::size_t(message.length));

    tx.lastSendMs = Milliseconds();
    tx.sentBefore = true;
    const int status = m_link->sendMessage(handle, out);
    Notify(status == 0 ? GW_EVENT_TX : GW_EVENT_ERROR, record);
    tx.currentRow = -1;
    LogMessage(channel, pelorin::TrafficDirection::Sent, message.id, message.length, message.pgn,
        message.data.data());
    if (status == 0)
        return N2KERR_NONE;
    const int mapped = pelorin::mapVendorStatus(status);
    return mapped != N2KERR_NONE ? mapped : N2KERR_TX_ERROR;
}

int Cn2kPelorin::n2kFlushTransmitBuffer(int handle)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    TransmitState &tx = m_channels[std::size_t(channel)].transmit;
    std::lock_guard lock(tx.lock);
    // A message being sent right now is the sender's to finish; everything queued goes.
    tx.queue.fill({});
    tx.write = tx.read = 0;
    return N2KERR_NONE;
}
