#pragma once

// Test helpers of the main window's behaviour (identity, time-outs, alarms, simulator): a window
// whose display only records what it is asked while its own behaviour stays real, and a station
// interface stand-in with a sensor, a port and a stream that the test sets.

#include "mainwindowtestsupport.h"

#include <map>

namespace mwtest {

// The answers are read from the public fields at the moment of each call, so a test can change a
// field between two timer ticks and the window sees the new value on its next query.
class FakeStation : public RecordingWxInterface
{
public:
    explicit FakeStation(Log &log)
        : RecordingWxInterface(log)
        , m_log(log)
    {
    }

    uint32_t GetSourceSensor() override { return source; }
    // Succeeds only when the role equals source and the item has an entry in info. Otherwise the
    // buffer is set to an empty string, so the caller never reads old text. An item stored as an
    // empty string still returns true.
    bool GetSensorInfo(uint32_t role, uint32_t item, char *buffer, int size) override
    {
        const auto it = info.find(item);
        if (role != source || it == info.end()) {
            buffer[0] = '\0';
            return false;
        }
        // The size counts characters without the terminator, so the buffer must hold size + 1
        // bytes. With size 4, "12345" is cut to "1234" plus the terminating null.
        std::snprintf(buffer, static_cast<size_t>(size) + 1, "%s", it->second.c_str());
        return true;
    }
    void QueryHeater(bool flag) override { m_log.push_back("QueryHeater " + std::to_string(flag)); }
    void QueryInfo() override { m_log.push_back("QueryInfo"); }
    int CommPort() override { return port; }
    // With port 3 and portInRegistry true, asking for 3 gives true and asking for 4 gives false.
    bool IsPortInRegistry(int p) override { return portInRegistry && p == port; }
    bool DataStreamInitiated() override { return streaming; }
    long CommDataTime() override { return dataTime; }
    // The request is logged before the answer is chosen, so a refused mode shows up in the log
    // too.
    bool DefineMode(int mode) override
    {
        m_log.push_back("DefineMode " + std::to_string(mode));
        return bus == WxBus2000;
    }

    uint32_t source = 6;
    std::map<uint32_t, std::string> info;
    int port = 3;
    bool portInRegistry = true;
    bool streaming = true;
    // Stands still until the test changes it; no real clock moves it.
    long dataTime = 0;

private:
    Log &m_log;
};

// The window with its display recording; its heartbeats, time-outs, alarms and simulator are the
// real ones.
class BehaviourDlg : public CNimbrelDlg
{
public:
    // Virtual calls made while the base constructor runs do not reach the overrides below, so they
    // add nothing to the log.
    explicit BehaviourDlg(Log &log)
        : m_log(log)
    {
    }

    using CNimbrelDlg::ActivateAlarms;
    using CNimbrelDlg::CheckAlarmResponses;
    using CNimbrelDlg::CheckCommTime;
    using CNimbrelDlg::InitHeartBeats;
    using CNimbrelDlg::m_alarms;
    using CNimbrelDlg::m_buttonCountdown;
    using CNimbrelDlg::m_chartHours;
    using CNimbrelDlg::m_commChanges;
    using CNimbrelDlg::m_enables0183;
    using CNimbrelDlg::m_flashRunning;
    using CNimbrelDlg::m_gmtOffset;
    using CNimbrelDlg::m_groups;
    using CNimbrelDlg::m_records;
    using CNimbrelDlg::m_relayout;
    using CNimbrelDlg::m_replies;
    using CNimbrelDlg::m_screenLayout;
    using CNimbrelDlg::m_sensorIdentityValid;
    using CNimbrelDlg::m_sensorSerial;
    using CNimbrelDlg::m_simulating;
    using CNimbrelDlg::m_skinChange;
    using CNimbrelDlg::m_softwareMode;
    using CNimbrelDlg::m_station;
    using CNimbrelDlg::m_tickDone;
    using CNimbrelDlg::m_timerClock;
    using CNimbrelDlg::m_timerDataTimeOut;
    using CNimbrelDlg::m_timerSimulator;
    using CNimbrelDlg::m_timerTick;
    using CNimbrelDlg::OnTimer;
    using CNimbrelDlg::ProcessClockTimer;
    using CNimbrelDlg::ProcessDataTimeOuts;
    using CNimbrelDlg::ReloadAlarms;
    using CNimbrelDlg::SimulatorInitialize;
    using CNimbrelDlg::StartAlarmThread;
    using CNimbrelDlg::StartClock;
    using CNimbrelDlg::StopAlarmThread;
    using CNimbrelDlg::StopClock;

    // Only calls whose name starts with one of these are logged (all when empty).
    std::vector<std::string> filter;

    // A filter entry is a plain prefix: "Enable" also lets "EnableCenterGauge 1" through, while
    // "Enable " with the space keeps just the ShowGaugeEnabled entries. Station entries bypass
    // this filter.
    void log(const std::string &text)
    {
        if (filter.empty()) {
            m_log.push_back(text);
            return;
        }
        // Searching backwards from position 0 can match only at the start of the text. Returning
        // on the first match keeps a text that fits two prefixes from being logged twice.
        for (const auto &f : filter)
            if (text.rfind(f, 0) == 0) {
                m_log.push_back(text);
                return;
            }
    }
    // A station link of the test's own in place of start-up.
    FakeStation &UseStation()
    {
        auto station = std::make_unique<FakeStation>(m_log);
        // Taken before the move, which hands over the pointer and leaves the object in place. The
        // reference is good only while m_station keeps this object.
        FakeStation &ref = *station;
        m_station = std::move(station);
        return ref;
    }

protected:
    void DisableAllGauges() override
    {
        // Logged before the base version runs, so whatever that version triggers in the other
        // overrides appears after this entry.
        log("DisableAllGauges");
        CNimbrelDlg::DisableAllGauges();
    }
    void ShowGaugeEnabled(Gauge g, bool on) override
    {
        log("Enable " + std::to_string(int(g)) + " " + std::to_string(on));
    }
    void DrawGauge(Gauge g) override { log("Draw " + std::to_string(int(g))); }
    void InvalidateGaugeRect(Gauge g) override { log("InvalidateGauge " + std::to_string(int(g))); }
    void InvalidateText(int area, bool changed) override
    {
        log("Text " + std::to_string(area) + " " + std::to_string(changed));
    }
    void InvalidateDigital(int item) override { log("Digital " + std::to_string(item)); }
    void AnimateTemperature() override { log("AnimateTemperature"); }
    void AnimateSatellite() override { log("AnimateSatellite"); }
    void AnimateWindsock() override { log("AnimateWindsock"); }
    void RedrawCenterGauge() override { log("RedrawCenterGauge"); }
    void AssignCenterGaugeFonts() override { log("AssignCenterGaugeFonts"); }
    void EnableCenterGauge(bool on) override
    {
        log("EnableCenterGauge " + std::to_string(on));
        CNimbrelDlg::EnableCenterGauge(on);
    }
    void DrawHeaterArea() override { log("DrawHeaterArea"); }
    // Records the serial held at the moment of the call, which shows whether it was still set when
    // the removal was requested.
    void RemoveSerialNumber() override { log("RemoveSerialNumber " + m_sensorSerial); }
    void EnableDataSentences() override { log("EnableDataSentences"); }
    // Only the minute counter, without the naming's one-second wait.
    int SetDataStore() override
    {
        log("SetDataStore");
        // Depends on the station at the time of the call: 0 with one, 60 without. Call UseStation
        // first where a test needs 0.
        m_dataStoreMinutes = m_station ? 0 : 60;
        return 0;
    }
    void DrawClock(double hour, int minute, int second, const QString &caption) override
    {
        log("Clock " + str(hour) + " " + std::to_string(minute) + " " + std::to_string(second) + " "
            + caption.toStdString());
    }

private:
    Log &m_log;
};

// Compares whole entries, so "Enable 2" does not find "Enable 2 1". It says nothing about order or
// repeats, and an empty log gives false.
inline bool has(const Log &log, const std::string &entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// Raises every alarm: depth below 10 ft, pressure below 1000 mbar, both winds over 25 knots.
inline void raiseAll(CNimbrelDlg &dlg)
{
    // Sends readings only and sets no limits, so the limits named above must already be in force
    // in the window.
    T_N2KWATERDEPTH shallow;
    // Marks the depth as the one valid field of the message.
    shallow.validBits = T_N2KWATERDEPTH::DepthValid;
    shallow.depthFeet = 3;
    dlg.NotifyWaterDepth(&shallow);
    dlg.NotifyBarometricPressureBars(990);
    dlg.NotifyWindSpeedAppKts(30);
    dlg.NotifyWindSpeedTrueKts(30);
}

} // namespace mwtest
