#include "gateway/gatewaycodes.h"
#include "gateway/n2kpelorin.h"
#include "platform/debugoutput.h"
#include "platform/event.h"

#include <algorithm>
#include <limits>

using pelorin::ChannelRecord;
using pelorin::kMaxChannels;
using pelorin::PgnEntry;
using pelorin::VendorRxMessage;

namespace {

constexpr std::uint32_t kAddressClaimPgn = 60928;
// How long a full ring waits for its reader to take a record before the message is dropped: long
// enough for a reader just woken on a busy machine, short enough that the vendor library's queue
// holds what arrives meanwhile on the other channels.
constexpr int kRingRoomWaitMs = 1000;

// Status word bits the channel's caller reads with n2kReadStatus.
constexpr int kStatusBusError = 1;
constexpr int kStatusOffBus = 4;
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

// Received message record of the vendor library.
constexpr std::size_t kRxPgnOffset = 4;
constexpr std::size_t kRxPriorityOffset = 8;
constexpr std::size_t kRxSourceOffset = 9;
constexpr std::size_t kRxLengthOffset = 12;
constexpr std::size_t kRxDataOffset = 16;
constexpr std::uint32_t kRxDataCapacity
    = std::uint32_t(sizeof(VendorRxMessage::bytes) - kRxDataOffset);

// The link hands a claim over with its destination in the low byte (61183 for one to everyone);
// a claim passes the monitor filters whoever it is addressed to.
bool isAddressClaim(std::uint32_t pgn)
{
    return (pgn & ~0xFFu) == kAddressClaimPgn;
}

// Proprietary PGNs are listed by the first PGN of their range.
std::uint32_t foldProprietary(std::uint32_t pgn)
{
    if (pgn >= 65280 && pgn <= 65535)
        return 65280;
    if (pgn >= 130816 && pgn <= 131071)
        return 130816;
    return pgn;
}

bool entryMatches(const PgnEntry &entry, std::uint32_t pgn)
{
    return entry.pgn == pgn || entry.pgn == foldProprietary(pgn)
        || ((entry.flags & PgnEntry::kAddressed) && entry.pgn == (pgn & ~0xFFu));
}

// What a window hears of each notification kind.
std::intptr_t windowCode(int kind)
{
    switch (kind) {
    case GW_EVENT_RX:
        return 1;
    case GW_EVENT_TX:
        return 2;
    case GW_EVENT_ERROR:
        return 3;
    default:
        return 0;
    }
}

} // namespace

void Cn2kPelorin::EnableReceiveCallback(int channel, bool on)
{
    if (channel < 0 || channel >= kMaxChannels)
        return;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    const int handle = record.handle;
    if (handle < 0 || record.receiveCallbackOn == on)
        return;
    if (on) {
        record.receiveCallbackOn = true;
        record.owner = this;
        m_link->setReceiveCallback(handle, &OnVendorReceive, &record);
        platform::debugOutput("Cn2kPelorin::EnableN2KRxCallback: Enabled\n");
    } else {
        // The owner stays: command responses still need it.
        record.receiveCallbackOn = false;
        m_link->setReceiveCallback(handle, nullptr, nullptr);
        platform::debugOutput("Cn2kPelorin::EnableN2KRxCallback: Disabled\n");
    }
}

void Cn2kPelorin::OnVendorReceive(void *user)
{
    auto *record = static_cast<ChannelRecord *>(user);
    if (!record || !record->receiveCallbackOn || record->handle <= 0)
        return;
    if (Cn2kPelorin *owner = record->owner.load())
        owner->SignalReceive();
}

void Cn2kPelorin::ReadPass()
{
    VendorRxMessage message;
    const int count = m_channelCount.load();
    for (int i = 0; i < count && !m_stopReading; ++i) {
        ChannelRecord &record = m_channels[std::size_t(i)];
        const int handle = record.handle;
        if (handle < 0)
            continue;
        int waiting = 0;
        if (!CheckPort(record, handle, waiting))
            continue;
        for (int k = 0; k < waiting && !m_stopReading; ++k)
            ReadOneMessage(record, handle, message);
        // The wake-up of this pass may stand for several of the link's: the last messages and
        // the loss of the port after them. Count again, or the loss goes unseen, as a lost port
        // wakes us no more; what is left waiting gets a pass of its own.
        if (waiting > 0 && !m_stopReading && CheckPort(record, handle, waiting) && waiting > 0)
            SignalReceive();
    }
}

bool Cn2kPelorin::CheckPort(ChannelRecord &record, int handle, int &waiting)
{
    waiting = 0;
    const int status = m_link->messageCount(handle, &waiting);
    if (status == 0)
        return true;
    if (pelorin::mapVendorStatus(status) == N2KERR_PORT_CLOSED && record.portOpen())
        ReportPortLost(record);
    return false;
}

void Cn2kPelorin::ReportPortLost(ChannelRecord &record)
{
    if (record.portLost.exchange(true))
        return;
    platform::debugOutputF("Cn2kPelorin::ReadPass: channel %d lost its port COM%d\n", record.index,
        record.port.load());
    // The gateway lost its power with its port.
    ForgetGatewayReceiveList(record);
    record.statusWord.fetch_or(kStatusBusError | kStatusOffBus);
    Notify(GW_EVENT_ERROR, record);
}

bool Cn2kPelorin::PassesSourceFilter(ChannelRecord &record, std::uint32_t pgn, std::uint8_t source)
{
    if (record.mode() != GW_MODE_MONITOR || isAddressClaim(pgn))
        return true;
    std::lock_guard lock(record.filterLock);
    if (record.monitorCount <= 0)
        return true;
    const auto end = record.monitorList.begin() + record.monitorCount;
    return std::any_of(record.monitorList.begin(), end,
        [source](const T_ADDRESSCLAIM_DATA &node) { return node.sourceAddress == source; });
}

bool Cn2kPelorin::PassesPgnFilter(ChannelRecord &record, std::uint32_t pgn)
{
    if (record.mode() != GW_MODE_MONITOR || isAddressClaim(pgn))
        return true;
    std::lock_guard lock(record.filterLock);
    const auto end = record.pgnList.begin() + record.pgnCount;
    return std::any_of(record.pgnList.begin(), end, [pgn](const PgnEntry &entry) {
        return (entry.flags & PgnEntry::kReceive) && entryMatches(entry, pgn);
    });
}

void Cn2kPelorin::ReadOneMessage(ChannelRecord &record, int handle, VendorRxMessage &message)
{
    if (m_link->readMessage(handle, &message) != 0)
        return;
    const auto pgn = message.get<std::uint32_t>(kRxPgnOffset);
    const auto priority = message.get<std::uint8_t>(kRxPriorityOffset);
    const auto source = message.get<std::uint8_t>(kRxSourceOffset);
    const auto length = message.get<std::uint32_t>(kRxLengthOffset);
    if (length > kRxDataCapacity)
        return;
    if (!PassesSourceFilter(record, pgn, source))
        return;
    const T_N2KMSG_ID id = n2kMakeMsgId(pgn, source, priority);
    const std::uint8_t *data = message.bytes.data() + kRxDataOffset;
    LogMessage(record.index, pelorin::TrafficDirection::Received, id, int(length), pgn, data);
    if (!PassesPgnFilter(record, pgn))
        return;

    if (AppendForReader(record, id, int(length), data)) {
        record.overflowing = false;
    } else if (length < std::uint32_t(pelorin::ReceiveRing::kSize)) {
        // The reader fell behind: this message is lost, the rest keep coming.
        ++record.receiveDropped;
        if (!record.overflowing)
            platform::debugOutput("Cn2kPelorin::QueueRxMsg: Buffer overflowing\n");
        record.overflowing = true;
    }
    if (!record.ring.empty())
        Notify(GW_EVENT_RX, record);
}

bool Cn2kPelorin::AppendForReader(
    ChannelRecord &record, T_N2KMSG_ID id, int length, const std::uint8_t *data)
{
    if (record.ring.append(id, length, data))
        return true;
    // A burst fills the ring within a millisecond, sooner than a reader just woken on a busy
    // machine gets to run: wait for it to take a record. A reader that let it pass once is not
    // waited for again until it has taken a message.
    if (record.overflowing || length >= pelorin::ReceiveRing::kSize)
        return false;
    while (!m_stopReading) {
        if (!record.roomMade.wait(kRingRoomWaitMs))
            return false;
        if (record.ring.append(id, length, data))
            return true;
    }
    return false;
}

bool Cn2kPelorin::StopReading()
{
    const bool wasStopped = m_stopReading.exchange(true);
    for (ChannelRecord &record : m_channels)
        record.roomMade.set();
    return wasStopped;
}

void Cn2kPelorin::Notify(int kind, ChannelRecord &record)
{
    if (record.index < 0 || record.index >= m_channelCount.load())
        return;
    pelorin::NotifySettings settings;
    {
        std::lock_guard lock(record.notifyLock);
        settings = record.notify;
        if (settings.notifyMask & kind) {
            record.pendingBits.fetch_or(std::uint16_t(kind));
            // The event is the caller's, set under the lock that n2kSetNotify takes: once a caller
            // has taken its event back, no set of it is still on its way, and it may free it. A
            // window handle outlives its window, so its post needs no lock.
            if (settings.event)
                settings.event->set();
        }
    }
    if ((settings.notifyMask & kind) && settings.window && windowCode(kind))
        settings.window.post(WM_N2KGATEWAY, std::uintptr_t(record.handle.load()), windowCode(kind));
    if (settings.callback && (settings.callbackMask & kind))
        settings.callback(settings.callbackMask, settings.callbackUser);
}

int Cn2kPelorin::n2kReadPgn(int handle, T_N2KMSG_ID *id, int *length, int size, std::uint8_t *data)
{
    if (!id || !length || (size > 0 && !data))
        return N2KERR_PARAMETER;
    *id = 0;
    *length = 0;
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    const int status = record.ring.read(id, length, size, data);
    if (status == 0)
        record.roomMade.set();
    return status;
}

int Cn2kPelorin::n2kFlushReceiveBuffer(int handle)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    const int first = m_link->flush(handle);
    // A flush inside a clean-up leaves the reading stopped as the clean-up wants it.
    const bool wasStopped = StopReading();
    m_host->pumpUntil(kNoDeadline, [this] { return !m_inputBusy; });
    const int second = m_link->flush(handle);
    m_channels[std::size_t(channel)].ring.discard();
    m_link->flush(handle);
    m_stopReading = wasStopped;
    // A pass cut short leaves other channels' messages waiting: look again.
    if (!wasStopped)
        SignalReceive();
    if (first != 0)
        return pelorin::mapVendorStatus(first);
    return second != 0 ? pelorin::mapVendorStatus(second) : N2KERR_NONE;
}

int Cn2kPelorin::n2kGetEvents(int channel, int *events)
{
    if (channel < 0 || channel >= m_channelCount.load())
        return N2KERR_INVALID_REQUEST;
    const std::uint16_t pending = m_channels[std::size_t(channel)].pendingBits.exchange(0);
    if (events)
        *events = pending;
    return N2KERR_NONE;
}

int Cn2kPelorin::n2kSetNotify(
    int handle, platform::MessageTarget *window, platform::Event *event, int mask)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    std::lock_guard lock(record.notifyLock);
    record.notify.window = window ? window->handle() : platform::MessageHandle {};
    record.notify.event = event;
    record.notify.notifyMask = std::uint16_t(mask & GW_EVENT_MASK_KEPT);
    return N2KERR_NONE;
}

int Cn2kPelorin::n2kSetCallback(int handle, int mask, T_N2KGATEWAYCALLBACK callback, int userValue)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    std::lock_guard lock(record.notifyLock);
    record.notify.callback = callback;
    record.notify.callbackUser = userValue;
    record.notify.callbackMask = callback ? std::uint16_t(mask & GW_EVENT_MASK_KEPT) : 0;
    return N2KERR_NONE;
}

int Cn2kPelorin::n2kReadStatus(int handle, int *status)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0 || !status)
        return N2KERR_INVALID_HANDLE;
    *status = m_channels[std::size_t(channel)].statusWord.exchange(0);
    return N2KERR_NONE;
}
