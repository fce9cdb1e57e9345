#pragma once

#include "stationif/stationlogswitch.h"
#include "stationif/wxinterface.h"

#include <string>
#include <vector>

// The station interface with its initialisation seams in reach of the tests.
class TestInterface : public CWxInterface
{
public:
    using CWxInterface::BindStationCommands;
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

    bool EnableLogging(int kind, bool on, const char *path) override
    {
        calls.push_back({ kind, on, path });
        return writable;
    }

    std::vector<Call> calls;
    bool writable = true;
};

#include "fakestations.h"

#include "platform/clock.h"

// The interface over fake station libraries. Waiting for the bus moves a fake clock instead of
// passing time, and runs the test's hook (which plays the replies of the bus).
class FakeBusInterface : public TestInterface
{
public:
    FakeBusInterface() { BindStationCommands(&nmea0183, &nmea2000); }
    ~FakeBusInterface() override { BindStationCommands(nullptr, nullptr); }

    void ProcessEvents() override { ++passes; }
    void PumpWait(int ms) override
    {
        clock.advance(ms);
        if (onPump)
            onPump();
    }

    FakeStation0183 nmea0183;
    FakeStation2000 nmea2000;
    platform::FakeClock clock;
    platform::ScopedClock scopedClock { clock };
    std::function<void()> onPump;
    int passes = 0;
};
