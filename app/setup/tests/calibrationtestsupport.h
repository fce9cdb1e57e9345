#pragma once

#include "app/common/wxdata.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "platform/prompter.h"

#include "testinterface.h"

#include <algorithm>
#include <string>
#include <vector>

// The main window's data as the setup dialogs see it: a station interface over fake station
// libraries that record every command, the simulator switch and the display units.
class FakeWxData : public CWxData
{
public:
    int GetConnection() override { return connection; }
    const char *GetQZPath() override { return ""; }
    T_WX0183_ENABLES *GetEnables0183() override { return nullptr; }
    CInterfaceDlg *GetInterfaceDlg() override { return nullptr; }
    QWidget *GetMainWnd() override { return nullptr; }
    const char *GetSavePath() override { return ""; }
    const char *GetStartDirectory() override { return "."; }
    int GetUnits(int type) override { return type >= 0 && type < 4 ? units[type] : -1; }
    CWxInterface *GetInterface() override { return withInterface ? &wx : nullptr; }
    bool IsSimulating() override { return simulating; }
    void SetQZPath(const char *) override { }
    void SetSavePath(const char *) override { }

    // A sensor at `address` in the table and in `role`, which becomes the source role; the bus
    // is NMEA 2000 and the calls so far are forgotten.
    void onNmea2000(uint32_t role, uint8_t address = 40)
    {
        const T_ADDRESSCLAIM_DATA claim { address, 0, 1000u + address, 1211, 0, 130, 85, 0, 4 };
        n2kCallback &n2k = wx;
        n2k.NotifyAddressClaim(&claim);
        T_IFN2KSENSOR sensor;
        sensor.sensor = claim;
        wx.SetSensor(role, sensor);
        wx.SetCommBus(WxBus2000);
        wx.SetSourceSensor(role);
        wx.nmea2000.calls.clear();
    }
    // The recorded NMEA 2000 calls that start with `name`.
    std::vector<std::string> calls2000(const std::string &name) const
    {
        std::vector<std::string> out;
        std::copy_if(wx.nmea2000.calls.begin(), wx.nmea2000.calls.end(), std::back_inserter(out),
            [&](const std::string &c) { return c.rfind(name, 0) == 0; });
        return out;
    }

    FakeBusInterface wx;
    bool withInterface = true;
    bool simulating = false;
    int connection = 1;
    int units[4] = { 0, 0, 0, 0 };
};
