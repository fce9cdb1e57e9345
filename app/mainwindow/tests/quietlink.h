#pragma once

// A station interface that does nothing, for the window's tests and benchmarks: an instrument
// that streams on the stored port, so the window starts without its set-up page and draws what
// it is told.
#include "app/mainwindow/stationlink.h"

class QuietLink : public StationLink
{
public:
    bool Init(void *, const char *, WxIFCallbacks *, int, bool, bool, const char *) override
    {
        return true;
    }
    void InitApplicationInfo(
        const char *, const char *, const char *, const char *, const char *) override
    {
    }
    void InitAddressInfo(int, int, int, int, int, int, int, int) override { }
    void LoadEnables(int) override { }
    void WaitTransmit(int) override { }
    void SaveCommPreferences(int, int) override { }
    void Clean() override { }
    int CommBus() const override { return 1; }
    CWxInterface *Interface() override { return nullptr; }
    int CommDetect() const override { return 2; }
    int CommPort() override { return 1; }
    int CommBaud() const override { return 4800; }
    int GetPorts(int *ports) override
    {
        ports[0] = 1;
        return 1;
    }
    int RestartWxDataStream(int) override { return 0; }
};
