#pragma once

// A gateway driver for the tests, built as a plug-in under a driver's file name. The test steers
// it through the control block that the plug-in exports; while the block is not enabled the
// driver refuses to initialise, so the plug-in stays out of the way of every other test.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gateway/n2kgateway.h"
#include "platform/event.h"

struct FakeGatewayChannel
{
    std::string location = "FAKE01";
    std::string manufacturer = "Fake maker";
    std::string part = "FK-1";
    std::string serial = "1001";
    std::string model = "Fake gateway";
    std::string versions = "1.20/3.40";
    std::string hardwareText = "rev B";
    bool serialFails = false; // a channel that cannot describe itself is not offered
};

struct FakeReceivedMessage
{
    T_N2KMSG_ID id = 0;
    std::vector<uint8_t> data;
};

struct FakeTransmitted
{
    int handle = 0;
    uint32_t pgn = 0;
    int destination = 0;
    int priority = 0;
    std::vector<uint8_t> data;
};

struct FakeGatewayControl
{
    std::recursive_mutex mutex;
    bool enabled = false;
    std::vector<FakeGatewayChannel> channels;
    int openHandle = 7; // what n2kOpenChannel gives (negative: refused)
    int busOnState = 2;
    int setNotifyResult = 0;
    int requestChannelDataResult = 0;
    // What n2kEnableLogging gives for a log switched on (non-zero: its file cannot be written).
    int enableLoggingResult = 0;
    int mode = 0;
    // Runs inside n2kOpenChannel, on the caller's thread.
    std::function<void()> onOpen;

    // What happened.
    std::vector<std::string> calls;
    std::vector<FakeTransmitted> transmitted;
    int liveObjects = 0;
    int callsAfterFree = 0;

    // The receive side: messages wait here until read.
    std::deque<FakeReceivedMessage> received;
    int pendingEvents = 0;
    int status = 0;
    platform::Event *notifyEvent = nullptr;

    void reset();
    // Queues a message and raises the received notification.
    void receive(T_N2KMSG_ID id, std::vector<uint8_t> data);
    // Raises notification bits with a status word for n2kReadStatus.
    void raise(int events, int statusWord = 0);
    std::vector<std::string> takeCalls();
};

inline void FakeGatewayControl::reset()
{
    std::lock_guard lock(mutex);
    enabled = false;
    channels.clear();
    openHandle = 7;
    busOnState = 2;
    setNotifyResult = 0;
    requestChannelDataResult = 0;
    enableLoggingResult = 0;
    mode = 0;
    onOpen = nullptr;
    calls.clear();
    transmitted.clear();
    callsAfterFree = 0;
    received.clear();
    pendingEvents = 0;
    status = 0;
}

// As the real driver does, the event is set under the lock that n2kSetNotify, n2kCloseChannel and
// n2kFree take: once the station has taken its event back, it may free it.
inline void FakeGatewayControl::receive(T_N2KMSG_ID id, std::vector<uint8_t> data)
{
    std::lock_guard lock(mutex);
    received.push_back({ id, std::move(data) });
    pendingEvents |= GW_EVENT_RX;
    if (notifyEvent)
        notifyEvent->set();
}

inline void FakeGatewayControl::raise(int events, int statusWord)
{
    std::lock_guard lock(mutex);
    pendingEvents |= events;
    status |= statusWord;
    if (notifyEvent)
        notifyEvent->set();
}

inline std::vector<std::string> FakeGatewayControl::takeCalls()
{
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
}

using T_FAKEGATEWAYCONTROL = FakeGatewayControl *(*)();
inline constexpr const char *FAKE_GATEWAY_CONTROL_NAME = "FakeGatewayControlBlock";
