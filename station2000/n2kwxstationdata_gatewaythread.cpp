// The gateway thread: woken by the drivers' events, it reads the connected channel's pending
// notifications and received messages and hands each message to ParsePgn. Also the sending of
// one message and the flush of the receive buffers.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include <algorithm>
#include <vector>

#include "platform/debugoutput.h"

namespace {

// Sleeps until a driver signals, then asks the connected channel which notifications are pending
// and runs a handler for each. A receive notification drains the channel message by message into
// ParsePgn. The reading side works from readView under readLock, while sending and flushing use
// the connected fields under mutex; where both locks are needed, mutex is taken first. The
// handlers compare the handle they were given with the current one, so notices for a channel since
// closed have no effect. The drivers must be gone before CleanGatewayThread frees the events they
// signal.
constexpr int ReadBufferSize = 512;
// Large enough for any message a gateway assembles; used only to take out one that did not fit.
constexpr int OversizeReadSize = 65536;
constexpr int GatewayJoinMs = 3000;
constexpr int FailedWaitPauseMs = 10;
constexpr int ErrorTextSize = 149;

// Status bits of n2kReadStatus and the bus-error bits they set.
constexpr int StatusBusError = 1;
constexpr int StatusBusErrorCleared = 2;
constexpr int StatusOffBus = 4;
constexpr int StatusOverrun = 32;
constexpr int StatusReceiveError = 64;
constexpr int StatusTransmitError = 128;

} // namespace

void Cn2kWxStationData::InitializeGatewayThread()
{
    try {
        // The events are created once and reused by later calls, so pointers to them stay good
        // until CleanGatewayThread resets them.
        if (!d->gw.kindEvents)
            d->gw.kindEvents = std::make_unique<std::array<platform::Event, GatewayKindCount>>();
    } catch (...) {
        platform::debugOutput("Cn2kWxStationData: gateway events could not be created\n");
        return;
    }
    if (d->gw.thread.isRunning())
        return;
    // Cleared before the start: a flag left over from an earlier stop would make ReadDevice leave
    // its loop before reading anything.
    d->gw.stop = false;
    if (!d->gw.thread.start([this](platform::Event &quit) { GatewayThread(quit); },
            platform::ThreadPriority::AboveNormal, "Brisel gateway"))
        platform::debugOutput("Cn2kWxStationData: gateway thread did not start\n");
}

void Cn2kWxStationData::CleanGatewayThread()
{
    // Both signals are needed. The flag ends ReadDevice between two messages, which a busy channel
    // could otherwise keep going; the stop request ends the wait in GatewayThread.
    d->gw.stop = true;
    d->gw.thread.requestStop();
    if (!d->gw.thread.join(GatewayJoinMs)) {
        // Its events must outlive it: wait on rather than free them under a running thread.
        platform::debugOutput("Cn2kWxStationData: gateway thread still busy; waiting for it\n");
        d->gw.thread.join(platform::kInfinite);
    }
    // The drivers were freed before this (CleanUp), so none still holds an event.
    d->gw.kindEvents.reset();
}

void Cn2kWxStationData::GatewayThread(platform::Event &quit)
{
    try {
        // Slot 0 is the quit event, so gateway kind k waits in slot k + 1 and kind 0 answers as 1.
        // The slot number is not passed on, because ProcessGatewayEvents asks the connected
        // channel whichever kind woke the thread.
        std::array<platform::Event *, 1 + GatewayKindCount> waitList { &quit };
        for (int kind = 0; kind < GatewayKindCount; ++kind)
            waitList[size_t(kind) + 1] = &(*d->gw.kindEvents)[size_t(kind)];
        for (;;) {
            const int which = platform::waitForAny(waitList, platform::kInfinite);
            if (which == 0)
                break;
            // A result outside the list means the wait itself failed. Pausing on the quit event
            // for 10 ms keeps the loop from spinning and still lets a stop through.
            if (which > 0 && which <= GatewayKindCount)
                ProcessGatewayEvents();
            else if (quit.wait(FailedWaitPauseMs))
                break;
        }
        platform::debugOutput("Cn2kWxStationData::GatewayThread: Exiting\n");
    } catch (...) {
        platform::debugOutput("Cn2kWxStationData::GatewayThread: EXCEPTION THROWN\n");
    }
}

bool Cn2kWxStationData::ConnectedToBoundDriver() const
{
    // Finds the kind that owns the global channel number and compares the driver now held for it
    // with the connected pointer. The pointer is only compared, never followed, so this works even
    // if that driver is gone. It takes no lock; FlushBuffers calls it with mutex held.
    if (!d->gw.connectedGateway || d->gw.connectedGlobal < 0)
        return false;
    int start = 0;
    const int kind = KindOfChannel(d->gw.connectedGlobal, &start);
    return kind >= 0 && d->gw.kinds[size_t(kind)].gateway == d->gw.connectedGateway;
}

void Cn2kWxStationData::ProcessGatewayEvents()
{
    // With no gateway connected, events stays 0 and no handler runs; a failed query is treated the
    // same way.
    int events = 0;
    int handle = -1;
    {
        // Held only for the query, since handlers such as RxNotify take readLock themselves. The
        // channel may change once it is released, which is why they check the copied handle again.
        std::lock_guard lock(d->gw.readLock);
        const GatewayReadView &view = d->gw.readView;
        // Pending notifications are asked of the driver's own channel number.
        if (view.gateway) {
            if (view.gateway->n2kGetEvents(view.driverChannel, &events) != 0)
                events = 0;
            handle = view.handle;
        }
    }
    platform::debugOutput("Cn2kWxStationData::ProcessGatewayEvents: Processing Gateway Event\n");
    // The bits are independent and one wake can carry several, so each is tested in turn, with
    // received messages drained first.
    if (events & GW_EVENT_RX)
        RxNotify(handle);
    if (events & GW_EVENT_TX)
        TxNotify(handle);
    if (events & GW_EVENT_ERROR)
        ErrorNotify(handle);
    if (events & GW_EVENT_STATUS)
        StatusNotify(handle);
    if (events & GW_EVENT_ADDRESS)
        AddressNotify(handle);
    if (events & GW_EVENT_LOG)
        LogNotify(handle);
    // Treated like GW_EVENT_ERROR: if both bits are set, the status is read twice.
    if (events & GW_EVENT_N2KERROR)
        ErrorNotify(handle);
    platform::debugOutput("Cn2kWxStationData::ProcessGatewayEvents: Exiting\n");
}

void Cn2kWxStationData::RxNotify(int handle)
{
    // The exchange tests and sets in one step, so a second caller returns instead of reading the
    // same channel in parallel. ReadDevice catches its own exceptions, so the flag is cleared
    // again even when a decoder throws.
    if (d->gw.reading.exchange(true)) {
        platform::debugOutput("Cn2kWxStationData::RxNotify: still reading\n");
        return;
    }
    Cn2kGateway *gateway = nullptr;
    {
        std::lock_guard lock(d->gw.readLock);
        if (handle != d->gw.readView.handle || handle < 0 || !d->gw.readView.gateway)
            platform::debugOutput("Cn2kWxStationData::RxNotify: Channel not open\n");
        else
            gateway = d->gw.readView.gateway;
    }
    if (gateway)
        ReadDevice(gateway, handle);
    d->gw.reading = false;
}

void Cn2kWxStationData::ReadDevice(Cn2kGateway *gateway, int handle)
{
    try {
        platform::debugOutput("Cn2kWxStationData::ReadDevice: entered\n");
        std::array<uint8_t, ReadBufferSize> buffer {};
        while (!d->gw.stop) {
            T_N2KMSG_ID id = 0;
            int length = 0;
            int rc = 0;
            // Carries the need for a flush out of the locked block: the flush needs mutex, which
            // must be taken before readLock and so cannot be added while readLock is held.
            bool tooLong = false;
            {
                // Each read checks that the channel is still the one connected: the window
                // thread may have closed it or freed its driver since the last message.
                std::lock_guard lock(d->gw.readLock);
                if (d->gw.readView.gateway != gateway || d->gw.readView.handle != handle)
                    break;
                rc = gateway->n2kReadPgn(handle, &id, &length, ReadBufferSize, buffer.data());
                if (rc == N2KERR_RX_BUFFER_TOO_SMALL) {
                    // Left in place it would stop the channel for good: take it out and drop it.
                    std::vector<uint8_t> oversize(OversizeReadSize);
                    // Reads the same message again into 65536 bytes. On success it is logged and
                    // dropped, and the loop goes on to the next one.
                    rc = gateway->n2kReadPgn(
                        handle, &id, &length, OversizeReadSize, oversize.data());
                    if (rc == 0) {
                        platform::debugOutputF("Cn2kWxStationData::ReadDevice: dropped PGN %u "
                                               "from %u: %d bytes do not fit the read buffer\n",
                            n2kMsgIdPgn(id), unsigned(n2kMsgIdSource(id)), length);
                        continue;
                    }
                    tooLong = rc == N2KERR_RX_BUFFER_TOO_SMALL;
                }
            }
            if (tooLong) {
                // A flush must not meet one of the window thread's own: taken as it takes it.
                std::lock_guard commands(d->gw.mutex);
                std::lock_guard lock(d->gw.readLock);
                // Checked again because readLock was released in between and the channel may have
                // been closed or replaced.
                if (d->gw.readView.gateway == gateway && d->gw.readView.handle == handle) {
                    platform::debugOutput("Cn2kWxStationData::ReadDevice: a message too long "
                                          "to read; receive buffer flushed\n");
                    gateway->n2kFlushReceiveBuffer(handle);
                }
            }
            // Any code other than 0 ends this drain, also after a flush; the next receive event
            // starts a new one.
            if (rc != 0)
                break;
            // Called with no lock held, so a slow decoder does not block the window thread. The
            // clamp keeps the length within 0 to 512: a reported -1 becomes 0, and no decoder is
            // told of more bytes than the buffer holds.
            ParsePgn(id, std::clamp(length, 0, ReadBufferSize), buffer.data());
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::ReadDevice\n");
    }
}

void Cn2kWxStationData::TxNotify(int handle)
{
    platform::debugOutput("Cn2kWxStationData::TxNotify: PGM Transmitted\n");
    std::lock_guard lock(d->gw.readLock);
    // A late notice from a closed channel must not mark the present channel's message as sent.
    if (handle >= 0 && handle == d->gw.readView.handle) {
        d->gw.transmitDone = true;
        if (d->accessLevel)
            d->accessLevel->SetTransmitDone();
    } else
        platform::debugOutput("Cn2kWxStationData::TxNotify: Channel not open\n");
}

void Cn2kWxStationData::ErrorNotify(int handle)
{
    platform::debugOutput("Cn2kWxStationData::ErrorNotify: Notified of Gateway error\n");
    // Kept through the status read, so the driver cannot be exchanged between the handle check and
    // the call.
    std::lock_guard lock(d->gw.readLock);
    if (handle < 0 || handle != d->gw.readView.handle)
        platform::debugOutput("Cn2kWxStationData::ErrorNotify: Channel not open\n");
    else if (d->gw.readView.gateway)
        ReadDeviceStatus(d->gw.readView.gateway, handle);
}

void Cn2kWxStationData::ReadDeviceStatus(Cn2kGateway *gateway, int handle)
{
    // Bits in busErrorBits add up over calls: 1 for a bus error, 2 for an overrun, 4 for a
    // transmit error. Status 33 (32 + 1) sets 3; a later status 2 clears bit 1 and leaves 2.
    int status = 0;
    if (!gateway || gateway->n2kReadStatus(handle, &status) != 0)
        return;
    if (status & StatusBusError)
        d->busErrorBits |= 1u;
    // Tested after the set, so a status holding both bits ends with the bus error cleared.
    if (status & StatusBusErrorCleared)
        d->busErrorBits &= ~1u;
    if (status & StatusOffBus)
        platform::debugOutput("Cn2kWxStationData::ReadDeviceStatus: Channel OFF bus ?\n");
    if (status & StatusOverrun)
        d->busErrorBits |= 2u;
    if (status & StatusReceiveError)
        platform::debugOutput("Cn2kWxStationData::ReadDeviceStatus: Receive error occurred\n");
    if (status & StatusTransmitError)
        d->busErrorBits |= 4u;
    // Notifies while any bit is set, even if this status added none.
    if (d->busErrorBits.load() != 0)
        d->notify(EvBusError, "ReadDeviceStatus");
}

void Cn2kWxStationData::StatusNotify(int)
{
    platform::debugOutput("Cn2kWxStationData::StatusNotify: Notified of Gateway status change\n");
}

void Cn2kWxStationData::AddressNotify(int)
{
    platform::debugOutput("Cn2kWxStationData::AddressNotify: Notified of Gateway address change\n");
}

void Cn2kWxStationData::LogNotify(int)
{
    platform::debugOutput("Cn2kWxStationData::LogNotify: Notified of Gateway log message\n");
}

void Cn2kWxStationData::n2kErrorNotify(int handle, int error)
{
    platform::debugOutput(
        "Cn2kWxStationData::n2kErrorNotify: Notified of Gateway detected error\n");
    {
        // The lock covers just the handle check and is released before the notification goes out.
        std::lock_guard lock(d->gw.readLock);
        if (handle < 0 || handle != d->gw.readView.handle) {
            platform::debugOutput("Cn2kWxStationData::n2kErrorNotify: Channel not open\n");
            return;
        }
    }
    if (error == N2KERR_HARDWARE)
        d->busErrorBits |= 1u;
    if (d->busErrorBits.load() != 0)
        d->notify(EvBusError, "Cn2kWxStationData::n2kErrorNotify");
}

void Cn2kWxStationData::TransmitPgn(int pgn, int destination, int length, const unsigned char *data)
{
    // The table decides both what may be sent and at which priority; a PGN not in it is dropped
    // silently.
    const auto entry = std::find_if(std::begin(TxPgns), std::end(TxPgns),
        [pgn](const TxPgnEntry &e) { return int(e.pgn) == pgn; });
    if (entry == std::end(TxPgns))
        return;
    {
        // Released before TransmitToDevice, which locks the same mutex and checks the connection
        // again, so a disconnect in between only drops the message.
        std::lock_guard lock(d->gw.mutex);
        if (d->gw.connectedIndex < 0)
            return;
    }
    TransmitToDevice(pgn, destination, entry->priority, length, data);
}

void Cn2kWxStationData::TransmitToDevice(
    int pgn, int destination, int priority, int length, const unsigned char *data)
{
    try {
        std::lock_guard lock(d->gw.mutex);
        Cn2kGateway *gateway = d->gw.connectedGateway;
        if (!gateway || d->gw.connectedHandle < 0)
            return;
        // Cleared before the send, not after: TxNotify runs on the gateway thread and could report
        // completion before the call returns, and a later clear would erase that.
        d->gw.transmitDone = false;
        const int rc = gateway->n2kTransmitPgn(
            d->gw.connectedHandle, uint32_t(pgn), uint8_t(destination), priority, length, data);
        if (rc == 0)
            return;
        char text[ErrorTextSize] = {};
        if (gateway->n2kGetErrorText(rc, text, int(sizeof text)) == 0)
            platform::debugOutputF("TransmitToDevice Error: %s\n", text);
        else
            platform::debugOutput("TransmitToDevice Unknown Error\n");
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::TransmitToDevice\n");
    }
}

bool Cn2kWxStationData::IsTransmitDone() const
{
    return d->gw.transmitDone;
}

void Cn2kWxStationData::FlushBuffers()
{
    try {
        std::lock_guard lock(d->gw.mutex);
        // The second test matters because the connected pointer is about to be followed: its
        // driver must still be the one bound to the channel's kind.
        if (d->gw.connectedIndex < 0 || !ConnectedToBoundDriver())
            return;
        platform::debugOutput("CnwkWxStationData::FlushDeviceBuffers: flushing\n");
        d->gw.connectedGateway->n2kFlushReceiveBuffer(d->gw.connectedHandle);
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::FlushBuffers\n");
    }
}
