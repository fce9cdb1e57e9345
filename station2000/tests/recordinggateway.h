/*
 * Takes the place of a driver for the station: an accepted frame ends up in a list, and nearly all
 * other driver calls answer that they are not implemented. A test creates the recorder first and
 * then the plugging object, which writes the recorder into the station's connection state so that
 * sends arrive here. The hook runs inside the transmit call, on the sender's own thread, so its
 * answer is given before that call returns. The recorder takes no lock, so sending and inspecting
 * the list belong on one thread.
 */
#pragma once

// An in-process gateway that records what the station sends, plugged in as the connected channel:
// the frame builders can be checked byte by byte without a driver or a thread. A hook may answer
// a frame at once, as a sensor on the bus would.

#include <cstdint>
#include <functional>
#include <vector>

#include "gateway/n2kgateway.h"
#include "station2000/tests/stationtestaccess.h"

// One accepted frame with its own copy of the payload, so it stays valid after the sender reuses
// its buffer. The channel handle is not kept.
struct SentFrame
{
    uint32_t pgn = 0;
    int destination = 0;
    int priority = 0;
    std::vector<uint8_t> data;
};

class RecordingGateway : public Cn2kGateway
{
public:
    std::vector<SentFrame> sent;
    // Any value other than 0 makes a transmit fail with that code; the frame is then neither
    // recorded nor passed to the hook.
    int transmitResult = 0;
    // Runs after each accepted frame has been recorded.
    std::function<void(const SentFrame &)> onTransmit;

    int n2kTransmitPgn(int, uint32_t pgn, uint8_t destination, int priority, int length,
        const uint8_t *data) override
    {
        if (transmitResult != 0)
            return transmitResult;
        // Null data or a length of 0 or less gives an empty payload, because the end pointer then
        // equals the start.
        SentFrame f { pgn, destination, priority,
            std::vector<uint8_t>(data, data + (data && length > 0 ? length : 0)) };
        // Recording comes before the hook, so frames sent from within the hook land behind the one
        // that caused them. The hook gets the local copy, because a nested send may grow the
        // vector and move its elements.
        sent.push_back(f);
        if (onTransmit)
            onTransmit(f);
        return 0;
    }

    int n2kBusOff(int, int *) override { return no(); }
    int n2kBusOn(int, int *) override { return no(); }
    int n2kClearRxPgns(int) override { return no(); }
    int n2kClearTxPgns(int) override { return no(); }
    int n2kCloseChannel(int) override { return no(); }
    int n2kCommandDevice(int, int, int *) override { return no(); }
    int n2kDefineAddressClaimParams(
        int, int, uint8_t, uint8_t, uint8_t, uint32_t, uint16_t, uint8_t, uint8_t, uint8_t) override
    {
        return no();
    }
    int n2kDefineMode(int, int, int, T_ADDRESSCLAIM_DATA *) override { return no(); }
    int n2kDefineRxPgn(int, uint32_t, uint32_t) override { return no(); }
    int n2kDefineTxPgn(int, uint32_t, int, int, bool, bool) override { return no(); }
    int n2kDefineConfigInfo(int, int, int, const char *) override { return no(); }
    int n2kDefineProductInfo(int, uint16_t, uint16_t, const char *, const char *, const char *,
        const char *, uint8_t, uint8_t) override
    {
        return no();
    }
    int n2kDeletePgn(int) override { return no(); }
    int n2kEnableLogging(int, bool, bool, const char *) override { return no(); }
    int n2kFlushReceiveBuffer(int) override { return no(); }
    int n2kFlushTransmitBuffer(int) override { return no(); }
    int n2kFree() override { return no(); }
    int n2kGetAvailableChannel(int, int) override { return no(); }
    int n2kGetChannelData(int, int, void *, int) override { return no(); }
    // Succeeds with no events pending, so a caller that polls sees a quiet bus instead of an
    // error.
    int n2kGetEvents(int, int *events) override
    {
        if (events)
            *events = 0;
        return 0;
    }
    int n2kGetErrorText(int, char *, int) override { return no(); }
    int n2kGetMode(int) override { return no(); }
    int n2kGetNumberOfChannels(int *) override { return no(); }
    int n2kGetRxPgnSettings(int, int, int *, int *, int *) override { return no(); }
    int n2kGetTxPgnSettings(int, int, int *, int *, int *, int *) override { return no(); }
    int n2kInitialize() override { return 0; }
    int n2kOpenChannel(int, int, int *) override { return no(); }
    int n2kReadAddressClaimParams(int, int, uint8_t *, uint8_t *, uint8_t *, uint32_t *, uint16_t *,
        uint8_t *, uint8_t *, uint8_t *) override
    {
        return no();
    }
    int n2kReadConfigInfo(int, int, int, int, char *) override { return no(); }
    int n2kReadProductInfo(int, int, int, int, int, int, uint16_t *, uint16_t *, char *, char *,
        char *, char *, uint8_t *, uint8_t *) override
    {
        return no();
    }
    int n2kReadLogMessage(int, int, int) override { return no(); }
    int n2kReadPgn(int, T_N2KMSG_ID *, int *, int, uint8_t *) override { return no(); }
    int n2kReadStatus(int, int *) override { return no(); }
    int n2kRequestChannelData(int) override { return no(); }
    int n2kRestoreDefaultPgns(int, int) override { return no(); }
    int n2kSaveSettings(int) override { return no(); }
    int n2kSetCallback(int, int, T_N2KGATEWAYCALLBACK, int) override { return no(); }
    int n2kSetNotify(int, platform::MessageTarget *, platform::Event *, int) override
    {
        return no();
    }
    int n2kSetSourceAddress(int, int, uint8_t *) override { return no(); }
    int n2kUpdateMonitorAddresses(int, int, T_ADDRESSCLAIM_DATA *) override { return no(); }
    int n2kUsePgnSettings(int) override { return no(); }

private:
    static int no() { return N2KERR_NOT_IMPLEMENTED; }
};

// Makes the recording gateway the station's connected channel for the lifetime of the object.
class PluggedGateway
{
public:
    static constexpr int Handle = 5;
    PluggedGateway(Cn2kWxStationDataPrivate &d, RecordingGateway &gateway)
        : m_d(d)
    {
        // Two locks are taken, mutex and then readLock. The destructor keeps this order, since
        // reversing one of them could deadlock two threads. The gateway is held as a plain pointer
        // and must outlive this object.
        std::lock_guard lock(m_d.gw.mutex);
        m_d.gw.connectedGateway = &gateway;
        m_d.gw.connectedIndex = 0;
        m_d.gw.connectedHandle = Handle;
        m_d.gw.connected = true;
        std::lock_guard reading(m_d.gw.readLock);
        m_d.gw.readView = { &gateway, Handle, 0, false };
    }
    ~PluggedGateway()
    {
        // Leaves the station disconnected, with -1 as index and handle; whatever was connected
        // before is not restored.
        std::lock_guard lock(m_d.gw.mutex);
        m_d.gw.connectedGateway = nullptr;
        m_d.gw.connectedIndex = -1;
        m_d.gw.connectedHandle = -1;
        m_d.gw.connected = false;
        std::lock_guard reading(m_d.gw.readLock);
        m_d.gw.readView = {};
    }
    // A copy would disconnect the station when destroyed, while the other object still relies on
    // the connection.
    PluggedGateway(const PluggedGateway &) = delete;
    PluggedGateway &operator=(const PluggedGateway &) = delete;

private:
    Cn2kWxStationDataPrivate &m_d;
};
