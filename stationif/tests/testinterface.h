#pragma once

#include "stationif/stationlogswitch.h"
#include "stationif/wxinterface.h"

#include <string>
#include <vector>

// The station interface with its initialisation seams in reach of the tests.
class TestInterface : public CWxInterface
{
public:
    using CWxInterface::BindStationLogging;
    using CWxInterface::ConsumeNotifyEvent;
    using CWxInterface::InitRegistry;
    using CWxInterface::NotifyThreadRunning;
    using CWxInterface::SetCallbackServer;
    using CWxInterface::StartNotifyThread;
    using CWxInterface::StopNotifyThread;
};

// Records every switch of a station library's logs.
class FakeLogSwitch : public StationLogSwitch
{
public:
    struct Call
    {
        int kind = 0;
        bool on = false;
        std::string path;
        bool operator==(const Call &) const = default;
    };

    void EnableLogging(int kind, bool on, const char *path) override
    {
        calls.push_back({ kind, on, path });
    }

    std::vector<Call> calls;
};
