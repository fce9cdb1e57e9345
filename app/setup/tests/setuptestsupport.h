/*
 * Lets the setup dialogs be tested without hardware. A command bound for the NMEA 0183 station
 * goes first to the library fake, which records it, and then to a lookup that runs the test's
 * reply for it, still inside the command's own call. A dialog therefore finds its answer already
 * delivered when the command returns. The interface double owns the sensor and binds it as the
 * command target for its own lifetime. The window data double hands the dialogs whichever
 * interface the test has set.
 */
#pragma once

#include "app/common/wxdata.h"

#include "platform/prompter.h"
#include "testinterface.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The sensor behind the station interface: records every command (as the station-library fake
// does) and answers the queries that the test has given a reply for.
class SensorDouble : public FakeStation0183
{
public:
    // Keyed by the call's text with its argument, so an answer under "QueryOption(3)" is not run
    // for option 4. A missing key or an empty function leaves the query unanswered.
    std::map<std::string, std::function<void()>> replies;

    void QueryOption(int o) override
    {
        FakeStation0183::QueryOption(o);
        reply("QueryOption(" + std::to_string(o) + ")");
    }
    void QueryFixedAltitude() override
    {
        FakeStation0183::QueryFixedAltitude();
        reply("QueryFixedAltitude");
    }
    void CompassCalCommand(int c) override
    {
        FakeStation0183::CompassCalCommand(c);
        reply("CompassCalCommand(" + std::to_string(c) + ")");
    }
    void CompassCalDampPitchRoll(uint32_t d) override
    {
        FakeStation0183::CompassCalDampPitchRoll(d);
        reply("CompassCalDampPitchRoll(" + std::to_string(d) + ")");
    }
    void CompassCalDampRateGyro(int d) override
    {
        FakeStation0183::CompassCalDampRateGyro(d);
        reply("CompassCalDampRateGyro(" + std::to_string(d) + ")");
    }
    void QueryOffsetInfo(uint32_t k, uint32_t v) override
    {
        FakeStation0183::QueryOffsetInfo(k, v);
        // The key leaves out k and v, so one reply serves every offset query; the arguments still
        // go to the base.
        reply("QueryOffsetInfo");
    }

    void EnableSentence(const EN_SENTENCE_T *s) override
    {
        FakeStation0183::EnableSentence(s);
        sentences.push_back(*s);
    }

    std::vector<EN_SENTENCE_T> sentences;

    int count(const std::string &call) const
    {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    bool has(const std::string &call) const { return count(call) > 0; }

private:
    void reply(const std::string &key)
    {
        if (auto it = replies.find(key); it != replies.end() && it->second)
            it->second();
    }
};

// The station interface on NMEA 0183 over the sensor double.
class RecordingWxInterface : public FakeBusInterface
{
public:
    RecordingWxInterface()
    {
        BindStationCommands(&sensor, &nmea2000);
        SetCommBus(WxBus0183);
    }
    // The body runs before the members are destroyed, so the binding is gone while sensor still
    // exists.
    ~RecordingWxInterface() override { BindStationCommands(nullptr, nullptr); }

    SensorDouble sensor;
};

// The main window's side as the dialogs see it.
class FakeWxData : public CWxData
{
public:
    CWxInterface *wx = nullptr;
    bool simulating = false;
    std::string startDirectory = ".";
    T_WX0183_ENABLES enables;

    int GetConnection() override { return 1; }
    const char *GetQZPath() override { return ""; }
    T_WX0183_ENABLES *GetEnables0183() override { return &enables; }
    CInterfaceDlg *GetInterfaceDlg() override { return nullptr; }
    QWidget *GetMainWnd() override { return nullptr; }
    const char *GetSavePath() override { return ""; }
    const char *GetStartDirectory() override { return startDirectory.c_str(); }
    int GetUnits(int) override { return 0; }
    CWxInterface *GetInterface() override { return wx; }
    bool IsSimulating() override { return simulating; }
    void SetQZPath(const char *) override { }
    void SetSavePath(const char *) override { }
};
