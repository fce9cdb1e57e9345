// The fake gateway driver plug-in: every operation is recorded and answered from the control
// block.

#include "station2000/tests/fakegateway.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/event.h"

namespace {

// Stands in for a gateway driver: operations are written as text into a shared control block, and
// their answers come from the values a test has put there. Both the driver objects and the test
// work on this one block, so access goes through its mutex, which call() locks and hands back to
// the operation. Received messages, event bits and status words flow from the test through the
// block to the station; transmitted messages and the call list flow back. Two exported functions
// give the loader a driver object and the test the block.
FakeGatewayControl g_control;

// Apart from m_freed an object has no state of its own: mode, queues and notification event sit in
// the block and are shared by all objects alive at the same time.
class FakeGateway : public Cn2kGateway
{
public:
    // Together with the destructor this keeps a count of driver objects, by which a test can see a
    // leaked one. reset() leaves the count alone, since objects may outlive it.
    FakeGateway()
    {
        std::lock_guard lock(g_control.mutex);
        ++g_control.liveObjects;
    }
    ~FakeGateway() override
    {
        std::lock_guard lock(g_control.mutex);
        --g_control.liveObjects;
    }

    int n2kBusOff(int handle, int *state) override
    {
        auto lock = call("n2kBusOff " + std::to_string(handle));
        if (state)
            *state = 0;
        return 0;
    }
    // The state comes from the block, so a test can imitate a bus that does not come up properly;
    // the call itself still returns 0.
    int n2kBusOn(int handle, int *state) override
    {
        auto lock = call("n2kBusOn " + std::to_string(handle));
        if (state)
            *state = g_control.busOnState;
        return 0;
    }
    int n2kClearRxPgns(int) override { return simple("n2kClearRxPgns"); }
    int n2kClearTxPgns(int) override { return simple("n2kClearTxPgns"); }
    int n2kCloseChannel(int handle) override
    {
        auto lock = call("n2kCloseChannel " + std::to_string(handle));
        // Cleared under the lock, so once this returns receive() and raise() no longer touch the
        // station's event.
        g_control.notifyEvent = nullptr;
        return 0;
    }
    int n2kCommandDevice(int channel, int command, int *) override
    {
        return simple(
            "n2kCommandDevice " + std::to_string(channel) + " " + std::to_string(command));
    }
    // Only target, address, unique number and manufacturer code go into the recorded text, in that
    // order; a change in the other arguments does not show in the call list.
    int n2kDefineAddressClaimParams(int, int target, uint8_t address, uint8_t, uint8_t,
        uint32_t uniqueNumber, uint16_t manufacturerCode, uint8_t, uint8_t, uint8_t) override
    {
        return simple("n2kDefineAddressClaimParams " + std::to_string(target) + " "
            + std::to_string(address) + " " + std::to_string(uniqueNumber) + " "
            + std::to_string(manufacturerCode));
    }
    int n2kDefineMode(int, int mode, int count, T_ADDRESSCLAIM_DATA *) override
    {
        auto lock = call("n2kDefineMode " + std::to_string(mode) + " " + std::to_string(count));
        // Kept so that n2kGetMode gives back what was last set.
        g_control.mode = mode;
        return 0;
    }
    int n2kDefineRxPgn(int, uint32_t pgn, uint32_t mask) override
    {
        char text[64];
        // The PGN is written in decimal and the mask in hex: 130306 with mask 0x1FFFF becomes
        // "n2kDefineRxPgn 130306 1FFFF".
        std::snprintf(text, sizeof text, "n2kDefineRxPgn %u %X", pgn, mask);
        return simple(text);
    }
    int n2kDefineTxPgn(int, uint32_t pgn, int rate, int priority, bool, bool) override
    {
        return simple("n2kDefineTxPgn " + std::to_string(pgn) + " " + std::to_string(rate) + " "
            + std::to_string(priority));
    }
    int n2kDefineConfigInfo(int, int target, int kind, const char *text) override
    {
        // Adding a null char pointer to a std::string is undefined, so a missing text is spelled
        // out instead.
        return simple("n2kDefineConfigInfo " + std::to_string(target) + " " + std::to_string(kind)
            + " " + (text ? text : "(null)"));
    }
    int n2kDefineProductInfo(int, uint16_t, uint16_t productCode, const char *modelId, const char *,
        const char *, const char *, uint8_t, uint8_t) override
    {
        return simple("n2kDefineProductInfo " + std::to_string(productCode) + " "
            + (modelId ? modelId : "(null)"));
    }
    // Operations answered like this take no lock and leave no trace, neither in the call list nor
    // in callsAfterFree.
    int n2kDeletePgn(int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kEnableLogging(int, bool on, bool dateStamp, const char *path) override
    {
        simple(std::string("n2kEnableLogging ") + (on ? "on " : "off ")
            + (dateStamp ? "stamped " : "") + (path ? path : ""));
        // simple() has already released the lock, so it is taken again to read the result.
        // Switching the log off gives 0 whatever enableLoggingResult holds.
        std::lock_guard lock(g_control.mutex);
        return on ? g_control.enableLoggingResult : 0;
    }
    int n2kFlushReceiveBuffer(int) override
    {
        auto lock = call("n2kFlushReceiveBuffer");
        // Drops the waiting messages but not the pending event bits, so a reader may still be told
        // of a message and then get N2KERR_RX_EMPTY.
        g_control.received.clear();
        return 0;
    }
    int n2kFlushTransmitBuffer(int) override { return simple("n2kFlushTransmitBuffer"); }
    int n2kFree() override
    {
        auto lock = call("n2kFree");
        // From here on other recorded or polled operations on this object count as calls after
        // free; a repeated n2kFree does not.
        m_freed = true;
        g_control.notifyEvent = nullptr;
        return 0;
    }
    int n2kGetAvailableChannel(int, int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kGetChannelData(int channel, int item, void *buffer, int size) override
    {
        // Not recorded, because the call list is for operations that change something or that
        // tests compare; a call after n2kFree is still counted.
        auto lock = call("", false);
        if (channel < 0 || size_t(channel) >= g_control.channels.size() || !buffer)
            return N2KERR_PARAMETER;
        const FakeGatewayChannel &c = g_control.channels[size_t(channel)];
        const auto text = [&](const std::string &t) -> int {
            // The terminating zero needs room too: "FAKE01" has six characters and is refused for
            // a size of 6 but fits in 7.
            if (int(t.size()) >= size)
                return N2KERR_SIZE_TOO_SMALL;
            std::memcpy(buffer, t.c_str(), t.size() + 1);
            return 0;
        };
        const auto number = [&](int32_t v) {
            // The buffer is untyped and may not be aligned for an int32_t, so the bytes are
            // copied.
            std::memcpy(buffer, &v, sizeof v);
            return 0;
        };
        switch (item) {
        case GW_CHANNELDATA_4:
            return number(1);
        case GW_CHANNELDATA_SERIAL:
            // The serial is the one item that can be made to fail, which is enough to play a
            // channel that cannot describe itself.
            return c.serialFails ? N2KERR_TIMEOUT : text(c.serial);
        case GW_CHANNELDATA_PART:
            return text(c.part);
        case GW_CHANNELDATA_HW_VERSIONS:
            return text(c.versions);
        case GW_CHANNELDATA_HW_TEXT:
            return text(c.hardwareText);
        case GW_CHANNELDATA_PORT:
            return text(c.location);
        case GW_CHANNELDATA_MANUFACTURER:
            return text(c.manufacturer);
        case GW_CHANNELDATA_MODEL_ID:
            return text(c.model);
        case GW_CHANNELDATA_HW_NUMBER_1:
            return number(0x1234);
        case GW_CHANNELDATA_ADDRESS_CLAIM: {
            T_ADDRESSCLAIM_DATA claim;
            // The same address that n2kReadAddressClaimParams reports; change both together.
            claim.sourceAddress = 42;
            claim.uniqueNumber = 777;
            std::memcpy(buffer, &claim, sizeof claim);
            return 0;
        }
        default:
            return N2KERR_NOT_IMPLEMENTED;
        }
    }
    int n2kGetEvents(int channel, int *events) override
    {
        auto lock = call("", false);
        if (!events || channel < 0)
            return N2KERR_INVALID_REQUEST;
        *events = g_control.pendingEvents;
        // Reading clears the bits. Two messages received before this call leave a single
        // GW_EVENT_RX, so the reader has to go on with n2kReadPgn until the queue is empty.
        g_control.pendingEvents = 0;
        return 0;
    }
    int n2kGetErrorText(int code, char *buffer, int size) override
    {
        // snprintf cuts a long text to fit and always terminates it, which takes a size of at
        // least 1.
        if (!buffer || size < 1)
            return N2KERR_PARAMETER;
        std::snprintf(buffer, size_t(size), "fake error %d", code);
        return 0;
    }
    int n2kGetMode(int) override
    {
        auto lock = call("", false);
        return g_control.mode;
    }
    int n2kGetNumberOfChannels(int *count) override
    {
        auto lock = call("n2kGetNumberOfChannels");
        *count = int(g_control.channels.size());
        return 0;
    }
    int n2kGetRxPgnSettings(int, int, int *, int *, int *) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kGetTxPgnSettings(int, int, int *, int *, int *, int *) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kInitialize() override
    {
        auto lock = call("n2kInitialize");
        // While the block is not enabled the driver refuses to start, which keeps it out of tests
        // that do not use it.
        return g_control.enabled ? 0 : N2KERR_LIBRARY_NOT_INITIALIZED;
    }
    int n2kOpenChannel(int channel, int, int *) override
    {
        std::function<void()> onOpen;
        {
            auto lock = call("n2kOpenChannel " + std::to_string(channel));
            // The hook is copied and run after the lock is released. It may then wait for another
            // thread that needs the block, which would deadlock otherwise, and may call reset(),
            // which clears onOpen, without destroying the function being run.
            onOpen = g_control.onOpen;
        }
        if (onOpen)
            onOpen();
        // Read after the hook, so a hook that changes openHandle decides the result of this very
        // call.
        return g_control.openHandle;
    }
    int n2kReadAddressClaimParams(int, int, uint8_t *address, uint8_t *, uint8_t *, uint32_t *,
        uint16_t *, uint8_t *, uint8_t *, uint8_t *) override
    {
        auto lock = call("n2kReadAddressClaimParams");
        if (address)
            *address = 42;
        return 0;
    }
    int n2kReadConfigInfo(int, int, int, int, char *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kReadProductInfo(int, int, int, int, int, int, uint16_t *, uint16_t *, char *, char *,
        char *, char *, uint8_t *, uint8_t *) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kReadLogMessage(int, int, int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kReadPgn(int, T_N2KMSG_ID *id, int *length, int size, uint8_t *data) override
    {
        auto lock = call("", false);
        if (g_control.received.empty()) {
            *id = 0;
            *length = 0;
            return N2KERR_RX_EMPTY;
        }
        const FakeReceivedMessage &m = g_control.received.front();
        // A message too big for the buffer stays at the front of the queue, and a later call with
        // more room can still get it.
        if (int(m.data.size()) > size)
            return N2KERR_RX_BUFFER_TOO_SMALL;
        *id = m.id;
        *length = int(m.data.size());
        std::copy(m.data.begin(), m.data.end(), data);
        // Removed last, because m refers to the front element until the copy is done.
        g_control.received.pop_front();
        return 0;
    }
    int n2kReadStatus(int, int *status) override
    {
        auto lock = call("n2kReadStatus");
        *status = g_control.status;
        // Reading clears the word; raise() adds bits with OR, so several raises before one read
        // arrive combined.
        g_control.status = 0;
        return 0;
    }
    int n2kRequestChannelData(int channel) override
    {
        auto lock = call("n2kRequestChannelData " + std::to_string(channel));
        return g_control.requestChannelDataResult;
    }
    int n2kRestoreDefaultPgns(int, int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kSaveSettings(int) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kSetCallback(int, int, T_N2KGATEWAYCALLBACK, int) override
    {
        return N2KERR_NOT_IMPLEMENTED;
    }
    int n2kSetNotify(
        int handle, platform::MessageTarget *window, platform::Event *event, int mask) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "n2kSetNotify %d %s %s %X", handle,
            window ? "window" : "nowindow", event ? "event" : "noevent", mask);
        auto lock = call(text);
        // A refused registration leaves the earlier event in place. An accepted one with a null
        // event stops notification, as receive() and raise() then find nothing to set.
        if (g_control.setNotifyResult == 0)
            g_control.notifyEvent = event;
        return g_control.setNotifyResult;
    }
    int n2kSetSourceAddress(int, int, uint8_t *) override { return N2KERR_NOT_IMPLEMENTED; }
    int n2kTransmitPgn(int handle, uint32_t pgn, uint8_t destination, int priority, int length,
        const uint8_t *data) override
    {
        auto lock = call("n2kTransmitPgn " + std::to_string(pgn));
        // The bytes are copied, so the caller's buffer may go away after the call. A negative
        // length is taken as 0, since data + length would otherwise end before it begins.
        g_control.transmitted.push_back({ handle, pgn, destination, priority,
            std::vector<uint8_t>(data, data + std::max(length, 0)) });
        return 0;
    }
    int n2kUpdateMonitorAddresses(int, int count, T_ADDRESSCLAIM_DATA *) override
    {
        return simple("n2kUpdateMonitorAddresses " + std::to_string(count));
    }
    int n2kUsePgnSettings(int) override { return simple("n2kUsePgnSettings"); }

private:
    // Locks the block, counts use after free, and records the name unless told not to. The caller
    // must keep the returned lock in a variable for as long as it uses g_control; a discarded
    // result would unlock at once. Polling operations pass an empty name and false, so that they
    // do not fill the call list.
    std::unique_lock<std::recursive_mutex> call(const std::string &name, bool record = true)
    {
        std::unique_lock lock(g_control.mutex);
        if (m_freed && name != "n2kFree")
            ++g_control.callsAfterFree;
        if (record && !name.empty())
            g_control.calls.push_back(name);
        return lock;
    }
    // For operations with no effect beyond being recorded. The lock is gone on return, so a caller
    // that needs the block afterwards must lock again.
    int simple(const std::string &name)
    {
        auto lock = call(name);
        return 0;
    }

    // Belongs to the object, while the counter it feeds is shared: a new object starts out usable
    // after an old one was freed.
    bool m_freed = false;
};

} // namespace

// C linkage and default visibility keep the plain name findable in the loaded plug-in. The caller
// takes over the object, and its destruction brings liveObjects down again.
extern "C" __attribute__((visibility("default"))) Cn2kGateway *Create_n2kGateway()
{
    return new FakeGateway();
}

// The name must stay equal to FAKE_GATEWAY_CONTROL_NAME, by which it is looked up. The block is a
// static of the plug-in: it must not be deleted, and the pointer is valid only while the plug-in
// stays loaded.
extern "C" __attribute__((visibility("default"))) FakeGatewayControl *FakeGatewayControlBlock()
{
    return &g_control;
}
