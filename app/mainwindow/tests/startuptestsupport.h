/*
 * Replaces the hardware and the user around the main window's start-up, so that a test can run it
 * and read back what happened as lines of text. ScriptedStation answers from public fields that
 * the test fills beforehand, and StartupDlg turns knob settings into lines; given the same Log,
 * both write into one sequence, which shows the order of calls across the two. Both hold the Log
 * by reference, so it must outlive them. A PageWatcher must exist before its page shows, and it
 * answers the page through the event loop.
 */
#pragma once

// Test helpers of the interface start-up and the preferences: a station interface stand-in whose
// answers the test scripts and whose calls it records, a main window that records its knob
// settings instead of making them (unless told otherwise), and a watcher that answers the
// start-up communications page.

#include "mainwindowtestsupport.h"

#include "app/comms/setupinterface.h"
#include "station0183/wxrecords.h"
#include "stationif/wxifrecords.h"

#include <QEvent>
#include <QMetaObject>
#include <QObject>

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace startuptest {

using mwtest::Log;

// One sensor role as the stand-in holds it.
struct RoleIdentity
{
    T_ADDRESSCLAIM_DATA claim;
    std::string model, part, serial;
    int sensorNum = -1;
};

// Setters that store a value change what the matching getter gives next, so a test can script a
// state, run the code and see the state it left. Not every call is noted: the plain getters,
// TakeLogsNotWritten and the sensor searches leave no line in the log.
class ScriptedStation : public mwtest::RecordingWxInterface
{
public:
    explicit ScriptedStation(Log &log)
        : RecordingWxInterface(log)
        , m_log(log)
    {
        // SetCommBus below only notes the number it is given and leaves this member as it is.
        bus = WxBusNone;
    }

    // Scripted answers.
    int detect = 2;
    int port = 0;
    int baud = 0;
    std::vector<int> ports;
    std::vector<int> bauds { 4800, 9600, 19200, 38400, 57600, 115200 };
    // Given back whatever number of attempts is asked for.
    int restartResult = -2;
    std::map<std::pair<int, int>, int> startResults; // (port, baud); others give -2
    std::set<int> registryPorts;
    std::string location, model, part, serial;
    int device = -1;
    // Set by Connect; nothing in this class clears it again.
    bool connected = false;
    std::map<int, int> repeats; // role -> earlier role with the same node
    // Indexed with at(), so a role above 7 throws std::out_of_range instead of reading past the
    // end.
    std::array<RoleIdentity, 8> roles;
    // Feeds both FindSensorAddress and FindSensorNum, so one entry makes a sensor findable by
    // either.
    std::map<std::string, int> addresses; // by serial; others 254
    // Calls made of the sensor search, by serial.
    std::map<std::string, int> searches;
    // Full copies, for checks that go beyond the name noted in the log.
    std::vector<EN_SENTENCE_T> sentencesSent;
    // What SetCommBus gives back: the stored logs that cannot be written.
    std::vector<WxLogNotWritten> logsNotWritten;
    // What TakeLogsNotWritten gives, once: logs refused at a connect that nobody waited on.
    std::vector<WxLogNotWritten> logsRefusedAtConnect;

    void LoadCommPreferences(int n) override { note("LoadCommPreferences " + std::to_string(n)); }
    void LoadLogPreferences(int n) override { note("LoadLogPreferences " + std::to_string(n)); }
    int GetPorts(int *out) override
    {
        // There is no capacity argument: the caller's array must have room for as many entries as
        // the test put in ports.
        note("GetPorts");
        for (size_t i = 0; i < ports.size(); ++i)
            out[i] = ports[i];
        return int(ports.size());
    }
    int GetBauds(int *out, int capacity) override
    {
        note("GetBauds " + std::to_string(capacity));
        for (size_t i = 0; i < bauds.size(); ++i)
            out[i] = bauds[i];
        return int(bauds.size());
    }
    std::vector<WxLogNotWritten> SetCommBus(int b) override
    {
        note("SetCommBus " + std::to_string(b));
        return logsNotWritten;
    }
    std::vector<WxLogNotWritten> TakeLogsNotWritten() override
    {
        // The exchange leaves the list empty, so a second call gives nothing unless the test fills
        // it again.
        return std::exchange(logsRefusedAtConnect, {});
    }
    void InitWxStation() override { note("InitWxStation"); }
    void SetSourceSensor(uint32_t role) override
    {
        note("SetSourceSensor " + std::to_string(role));
    }
    int CommPort() override { return port; }
    int CommBaud() const override { return baud; }
    int CommDetect() const override { return detect; }
    void SetCommPort(int p) override
    {
        note("SetCommPort " + std::to_string(p));
        // Kept so that CommPort reads back the new port, as it would after a real change.
        port = p;
    }
    void SetCommBaud(int b) override
    {
        note("SetCommBaud " + std::to_string(b));
        baud = b;
    }
    int RestartWxDataStream(int attempts) override
    {
        note("RestartWxDataStream " + std::to_string(attempts));
        return restartResult;
    }
    int StartWxDataStream(int p, int b, bool requestData, int attempts) override
    {
        // The flag is written as 1 or 0: port 3, baud 4800, data requested and 2 attempts give
        // "StartWxDataStream 3 4800 1 2".
        note("StartWxDataStream " + std::to_string(p) + " " + std::to_string(b) + " "
            + std::to_string(requestData) + " " + std::to_string(attempts));
        // Only port and baud choose the answer; the flag and the attempts show in the log alone. A
        // start changes neither port, baud nor connected.
        const auto it = startResults.find({ p, b });
        return it == startResults.end() ? -2 : it->second;
    }
    bool IsPortInRegistry(int p) override { return registryPorts.count(p) != 0; }
    std::string CommDevLocation() const override { return location; }
    std::string CommDevModelId() const override { return model; }
    std::string CommDevPartNum() const override { return part; }
    std::string CommDevSerialNum() const override { return serial; }
    int FindCommDevice(const char *l, const char *m, const char *p, const char *s) override
    {
        // The four texts are joined with bars so that an empty one still shows as a gap. None may
        // be null, as they are appended to a std::string. The answer is the scripted device
        // whatever they hold.
        note(std::string("FindCommDevice ") + l + "|" + m + "|" + p + "|" + s);
        return device;
    }
    bool Connect(int channel) override
    {
        note("Connect " + std::to_string(channel));
        connected = true;
        return true;
    }
    bool IsConnected(int) const override { return connected; }
    int RepeatSensor(int role) const override
    {
        const auto it = repeats.find(role);
        return it == repeats.end() ? -1 : it->second;
    }
    bool WxSensorId(uint32_t role, T_ADDRESSCLAIM_DATA &claim) const override
    {
        // Succeeds for each of the eight roles, also one the test never filled in.
        claim = roles.at(role).claim;
        return true;
    }
    std::string WxModelId(uint32_t role) const override { return roles.at(role).model; }
    std::string WxPartNum(uint32_t role) const override { return roles.at(role).part; }
    std::string WxSerialNum(uint32_t role) const override { return roles.at(role).serial; }
    int WxSensorNum(uint32_t role) const override { return roles.at(role).sensorNum; }
    void SetSensor(uint32_t role, const T_IFN2KSENSOR &s) override
    {
        note("SetSensor " + std::to_string(role) + " " + std::to_string(s.sensor.sourceAddress)
            + " " + s.serial + " " + std::to_string(s.sensorIndex));
        // Only the claim and the sensor number are taken over; model, part and serial keep what
        // the test scripted, so the getters for those do not show the sensor set here.
        roles.at(role).claim = s.sensor;
        roles.at(role).sensorNum = s.sensorIndex;
    }
    int FindSensorAddress(
        int, const T_ADDRESSCLAIM_DATA &, const char *, const char *, const char *s) override
    {
        // Counted before the lookup, so searches for an unknown serial count too. Only the serial
        // decides the answer.
        ++searches[s];
        const auto it = addresses.find(s);
        return it == addresses.end() ? 254 : it->second;
    }
    int FindSensorNum(
        int, const T_ADDRESSCLAIM_DATA &, const char *, const char *, const char *s) override
    {
        const auto it = addresses.find(s);
        // The number is made from the address so that the two cannot be mistaken for each other:
        // address 35 gives sensor number 45, and an unknown serial gives -1. These calls are not
        // counted in searches.
        return it == addresses.end() ? -1 : 10 + it->second;
    }
    void SetWxDataStoreIdType(int kind, const char *name) override
    {
        // A null name is written out as a word, because appending a null pointer to a std::string
        // is undefined.
        note("SetWxDataStoreIdType " + std::to_string(kind) + " " + (name ? name : "(null)"));
    }
    void EnableTransmission(bool on) override { note("EnableTransmission " + std::to_string(on)); }
    void DisableAllWxData() override { note("DisableAllWxData"); }
    void EnableSentence(const EN_SENTENCE_T *s) override
    {
        // Copied at once, so the entry stays valid after the caller reuses or drops its structure.
        sentencesSent.push_back(*s);
        note(std::string("EnableSentence ") + s->name);
    }

private:
    void note(const std::string &text) { m_log.push_back(text); }
    Log &m_log;
};

// The main window with its knob settings recorded.
class StartupDlg : public CNimbrelDlg
{
public:
    // The using lines below make members of the main window public here, so that tests can set up
    // and inspect its state directly.
    explicit StartupDlg(Log &log)
        : m_log(log)
    {
    }

    using CNimbrelDlg::EnableDataSentences;
    using CNimbrelDlg::InitInterface;
    using CNimbrelDlg::LoadPreferences;
    using CNimbrelDlg::m_chartHours;
    using CNimbrelDlg::m_compassUnits;
    using CNimbrelDlg::m_connection;
    using CNimbrelDlg::m_courseSetting;
    using CNimbrelDlg::m_dataStoreMinutes;
    using CNimbrelDlg::m_debug;
    using CNimbrelDlg::m_distanceUnits;
    using CNimbrelDlg::m_enables0183;
    using CNimbrelDlg::m_gmtOffset;
    using CNimbrelDlg::m_groups;
    using CNimbrelDlg::m_heatLampSelection;
    using CNimbrelDlg::m_pressureUnits;
    using CNimbrelDlg::m_replies;
    using CNimbrelDlg::m_screenLayout;
    using CNimbrelDlg::m_setupInterface;
    using CNimbrelDlg::m_simulating;
    using CNimbrelDlg::m_softwareMode;
    using CNimbrelDlg::m_speedUnits;
    using CNimbrelDlg::m_startDirectory;
    using CNimbrelDlg::m_station;
    using CNimbrelDlg::m_temperatureUnits;
    using CNimbrelDlg::m_theme;
    using CNimbrelDlg::m_windChillSetting;
    using CNimbrelDlg::SavePreferences;
    using CNimbrelDlg::SetDataStore;
    using CNimbrelDlg::SetScreenColors;

    // While true, no knob setting reaches the main window's own code; set to false, settings are
    // made and leave no line from here.
    bool recordKnobs = true;

protected:
    void SetKnobValue(int id, double value, int property) override
    {
        if (!recordKnobs)
            return CNimbrelDlg::SetKnobValue(id, value, property);
        m_log.push_back("Knob " + std::to_string(id) + " " + mwtest::str(value) + " "
            + std::to_string(property));
    }

private:
    Log &m_log;
};

// Answers the start-up communications page as soon as it shows: keeps its message and closes it.
class PageWatcher : public QObject
{
public:
    // The page must outlive the watcher, whose destructor still uses it.
    explicit PageWatcher(CSetupInterface &page)
        : m_page(page)
    {
        page.installEventFilter(this);
    }
    ~PageWatcher() override { m_page.removeEventFilter(this); }

    std::vector<std::string> messages;
    // The page is closed as Apply closes it, not as Cancel does.
    bool apply = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_page && event->type() == QEvent::Show) {
            messages.push_back(m_page.Message().toStdString());
            // Queued, because the Show event arrives while the page is still being shown. A dialog
            // run with exec() enters its own event loop only after that; closing it directly here
            // would come before there is a loop to end.
            QMetaObject::invokeMethod(&m_page, apply ? "accept" : "reject", Qt::QueuedConnection);
        }
        // The event goes on to the page, which therefore shows as it does without a watcher.
        return false;
    }

private:
    CSetupInterface &m_page;
};

} // namespace startuptest
