/*
 * Replaces the window's drawing, timing and storage steps with entries in a text log that a test
 * reads back in call order. The window and the station each append to a log passed in by
 * reference, so giving both the same one shows how their calls interleave. That log has to outlive
 * them, since the station still writes to it from its destructor. Messages meant for the setup
 * sheet take another path: they are kept as structures whose payload is copied on arrival, because
 * the sender's buffer may not last.
 */
#pragma once

// Test helpers of the main window: a window whose display and services only record what they
// are asked, a station interface stand-in that records its calls, and a setup sheet stand-in
// that keeps copies of the replies it is sent.

#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/wxifguirelay.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "platform/numbertext.h"
#include "platform/prompter.h"
#include "quietlink.h"
#include "stationif/wxinterface.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace mwtest {

using Log = std::vector<std::string>;

// With %g a value keeps six significant digits and loses trailing zeros: 21.50 gives 21.5, and
// 1013.256 gives 1013.26.
inline std::string str(double v)
{
    return platform::formattedNumbers("%g", v);
}

// The station interface where the real one would need a gateway or an instrument; it logs what
// the window asks of it, and streams on the stored port as the quiet one does.
class RecordingWxInterface : public QuietLink
{
public:
    // Pass false as initResult to take the window through a failed station start; Init is logged
    // in either case.
    explicit RecordingWxInterface(Log &log, bool initResult = true)
        : m_log(log)
        , m_initResult(initResult)
    {
    }
    // Shows in the log when the station is destroyed, so a test can check that this comes after
    // Clean.
    ~RecordingWxInterface() override { m_log.push_back("~WxInterface"); }

    bool Init(void *window, const char *startDirectory, WxIFCallbacks *callbacks, int connection,
        bool simulating, bool dataStore, const char *productName) override
    {
        // Kept so that a test can call back into the window as the station would; null until Init
        // runs, and not owned here.
        callbacksSeen = callbacks;
        // A null window or start directory is accepted, but productName must not be null because
        // it is appended as a string. Flags appear as 1 or 0: connection 1, not simulating, with
        // data store gives "Init window /dir 1 0 1 Name". A null directory leaves two spaces in a
        // row.
        m_log.push_back(std::string("Init ") + (window ? "window " : "null ")
            + (startDirectory ? startDirectory : "") + " " + std::to_string(connection) + " "
            + std::to_string(simulating) + " " + std::to_string(dataStore) + " " + productName);
        return m_initResult;
    }
    void InitApplicationInfo(const char *version, const char *serialCode, const char *config1,
        const char *config2, const char *config3) override
    {
        // The last field says only whether config3 holds text: "maker" if so, nothing when it is
        // null or empty. The other four strings must not be null.
        m_log.push_back(std::string("InitApplicationInfo ") + version + "|" + serialCode + "|"
            + config1 + "|" + config2 + "|" + (config3 && *config3 ? "maker" : ""));
    }
    void InitAddressInfo(int a, int b, int c, int d, int e, int f, int g, int h) override
    {
        m_log.push_back("InitAddressInfo " + std::to_string(a) + " " + std::to_string(b) + " "
            + std::to_string(c) + " " + std::to_string(d) + " " + std::to_string(e) + " "
            + std::to_string(f) + " " + std::to_string(g) + " " + std::to_string(h));
    }
    void LoadEnables(int which) override
    {
        m_log.push_back("LoadEnables " + std::to_string(which));
    }
    // Returns at once; the requested time is only logged.
    void WaitTransmit(int ms) override { m_log.push_back("WaitTransmit " + std::to_string(ms)); }
    void SaveCommPreferences(int connection, int role) override
    {
        m_log.push_back(
            "SaveCommPreferences " + std::to_string(connection) + " " + std::to_string(role));
    }
    void Clean() override
    {
        m_log.push_back("Clean");
        // The hook runs after the entry is written, so whatever it logs itself comes after
        // "Clean". It also lets a test look at the window's state in the middle of closing.
        if (onClean)
            onClean();
    }
    int CommBus() const override { return bus; }

    WxIFCallbacks *callbacksSeen = nullptr;
    // Change this before the window asks for the bus to make it take its other bus's path.
    int bus = WxBus0183;
    std::function<void()> onClean;

private:
    Log &m_log;
    bool m_initResult;
};

// The main window with its display and services recording their calls.
class TestDlg : public CNimbrelDlg
{
public:
    explicit TestDlg(Log &log)
        : m_log(log)
    {
    }

    using CNimbrelDlg::m_distanceUnits;
    using CNimbrelDlg::m_groups;
    using CNimbrelDlg::m_pressureUnits;
    using CNimbrelDlg::m_records;
    using CNimbrelDlg::m_relayout;
    using CNimbrelDlg::m_replies;
    using CNimbrelDlg::m_screenLayout;
    using CNimbrelDlg::m_sensorIdentityValid;
    using CNimbrelDlg::m_sensorSerial;
    using CNimbrelDlg::m_simulating;
    using CNimbrelDlg::m_skinChange;
    using CNimbrelDlg::m_softwareMode;
    using CNimbrelDlg::m_speedUnits;
    using CNimbrelDlg::m_station;
    using CNimbrelDlg::m_temperatureUnits;
    using CNimbrelDlg::OnTimer;
    using CNimbrelDlg::ServiceCenterGauge;

    // Only calls whose name starts with one of these are logged (all when empty).
    std::vector<std::string> filter;
    // Filled in step with handlerThreads: the same index in both gives one call's value and the
    // thread it ran on.
    std::vector<double> airTempsSeen;
    std::vector<std::thread::id> handlerThreads;

    void NotifyAirTempC(double v) override
    {
        airTempsSeen.push_back(v);
        handlerThreads.push_back(std::this_thread::get_id());
        // The real handler still runs, after the value and thread are noted, so the window's
        // records and redraws follow as usual.
        CNimbrelDlg::NotifyAirTempC(v);
    }

protected:
    void log(const std::string &text)
    {
        if (filter.empty()) {
            m_log.push_back(text);
            return;
        }
        // A prefix match: "Alarm" keeps "Alarm 2" but drops "ActivateAlarms 1", and "Load" keeps
        // both "LoadAllSkins" and "LoadPreferences". Returning at the first match keeps a text
        // that fits two prefixes from being logged twice. Station entries do not pass through here
        // and are never filtered.
        for (const auto &f : filter)
            if (text.rfind(f, 0) == 0) {
                m_log.push_back(text);
                return;
            }
    }
    void InitTextRects() override { log("InitTextRects"); }
    void SetScreenColors() override { log("SetScreenColors"); }
    void ConfigureGauges(bool initial) override
    {
        log("ConfigureGauges " + std::to_string(initial));
    }
    void ConfigureIndicators() override { log("ConfigureIndicators"); }
    void LayoutScreen() override { log("LayoutScreen"); }
    void InitCenterGauge() override { log("InitCenterGauge"); }
    void DisableAllGauges() override
    {
        // Logged before the real method runs, so entries that method causes come after this one.
        log("DisableAllGauges");
        CNimbrelDlg::DisableAllGauges();
    }
    void ShowGaugeEnabled(Gauge g, bool on) override
    {
        // Gauge number first, then the state: "Enable 3 0" is gauge 3 switched off.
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
    bool LoadAllSkins() override
    {
        log("LoadAllSkins");
        return skinsLoad;
    }
    void InitAnimationControls() override { log("InitAnimationControls"); }
    void CleanAnimationControls() override { log("CleanAnimationControls"); }
    bool LoadPreferences() override
    {
        // Reports success without reading anything, so the units and layout a test set beforehand
        // are not overwritten here.
        log("LoadPreferences");
        return true;
    }
    bool SavePreferences() override
    {
        log("SavePreferences");
        return true;
    }
    void RemoveSerialNumber() override { log("RemoveSerialNumber"); }
    bool StartClock() override
    {
        log("StartClock");
        return true;
    }
    void StopClock() override { log("StopClock"); }
    void InitHeartBeats() override { log("InitHeartBeats"); }
    void StartAlarmThread() override { log("StartAlarmThread"); }
    void ActivateAlarms(bool on) override { log("ActivateAlarms " + std::to_string(on)); }
    void EvaluateAlarm(int alarm) override { log("Alarm " + std::to_string(alarm)); }
    void SimulatorInitialize() override { log("SimulatorInitialize"); }
    void InitInterface(int connection) override
    {
        // Creates no station; m_station stays as the test left it.
        log("InitInterface " + std::to_string(connection));
    }
    void EnableDataSentences() override { log("EnableDataSentences"); }
    void ClearSensorInfo() override { log("ClearSensorInfo"); }
    // The heartbeat passed in is ignored, so redraws depend on the test's flag and not on elapsed
    // time.
    bool IsRedrawDue(HeartBeat &) override { return redrawDue; }

public:
    bool skinsLoad = true;
    bool redrawDue = false;

private:
    Log &m_log;
};

// A setup sheet stand-in: keeps each message with a copy of the bytes lParam points at.
struct SetupSpy
{
    struct Received
    {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        // Read the payload from here: lParam keeps only the address, which may no longer be valid
        // once the handler has returned.
        std::vector<uint8_t> bytes;
    };
    std::vector<Received> received;
    size_t copyBytes = 0; // bytes to copy from lParam for the next messages (0: none)
    // Gives the payload size for a message and its wParam. It must not exceed what lParam points
    // at; unset or returning 0, no bytes are copied.
    std::function<size_t(uint32_t, uintptr_t)> sizeOf;
    // The handler captures this object's address, so a spy must stay where it was built: a copied
    // or moved one would still record into the original.
    platform::MessageTarget target { [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        Received r { message, wParam, lParam, {} };
        const size_t n = sizeOf ? sizeOf(message, wParam) : 0;
        if (n && lParam) {
            const auto *p = reinterpret_cast<const uint8_t *>(lParam);
            r.bytes.assign(p, p + n);
        }
        received.push_back(std::move(r));
        return intptr_t(0);
    } };
};

// Runtime folder of this test for the instance locks.
inline std::filesystem::path TestRuntimeDir(const std::string &name)
{
    const char *tmp = std::getenv("NIMBREL_TEST_TMP");
    // The process id keeps test programs running at once apart: process 4321 with name "locks" and
    // no variable set gets /tmp/mainwindow-4321-locks.
    auto dir = std::filesystem::path(tmp ? tmp : "/tmp")
        / ("mainwindow-" + std::to_string(::getpid()) + "-" + name);
    // Clears leftovers of an earlier process with the same id. A second call with the same name
    // also empties the folder, so take the path once per test and keep it.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace mwtest
