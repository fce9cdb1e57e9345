#pragma once

#include "platform/messages.h"
#include "stationif/wxifcallbacks.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

// A target that takes an enable table as the kind it was copied as: the bus can change between
// the copy, made on the station interface's thread, and its delivery.
class EnableTableTarget
{
public:
    virtual ~EnableTableTarget() = default;
    virtual void NotifySettingsEnable2000(const T_N2KPGNENABLES &table) = 0;
    virtual void NotifySettingsEnable0183(const T_WX0183_ENABLES &table) = 0;
};

// The program's WxIFCallbacks as the station interface sees it: each call is copied (records and
// texts included) and handed to the target on the thread that made the relay, the GUI thread.
// Calls of one operation that pile up before the GUI thread takes them collapse into the newest.
// The GUI thread takes them at most once per display frame: a call that comes while a frame that
// began with a delivery still runs waits for its end, so the window wakes and repaints once for
// all of them and no value shows more than a frame later. A call that runs a loop of its own (a
// dialog opened inside it) does not hold up the calls taken with it: once that loop has run for a
// frame, they are delivered inside it. Never blocks the caller on the GUI thread, so the station
// interface's notify thread can always be stopped.
class CWxIFGuiRelay final : public WxIFCallbacks
{
public:
    // Make on the GUI thread; target's operations run there. A target that is also an
    // EnableTableTarget gets each enable table as the kind it was copied as.
    explicit CWxIFGuiRelay(WxIFCallbacks &target);
    ~CWxIFGuiRelay() override;
    CWxIFGuiRelay(const CWxIFGuiRelay &) = delete;
    CWxIFGuiRelay &operator=(const CWxIFGuiRelay &) = delete;

    // Which bus's enable table NotifySettingsEnable carries (WxBus0183 unless told). Any thread.
    void SetBusSource(std::function<int()> bus);
    // From now on nothing is taken and nothing pending is delivered. Any thread.
    void Close();
    bool IsClosed() const { return m_closed.load(); }
    // Delivers what is pending now, on the GUI thread (the posted wake-up does the same); when it
    // delivers anything, a frame begins.
    int DeliverPending();
    // Delivers what an outer delivery had taken but not reached while one of its calls runs a
    // loop of its own (a timer does the same once that loop has run for a frame); nothing
    // outside such a loop. On the GUI thread.
    int DeliverOwed();
    // The frame timer's tick, on the GUI thread: when the frame has ended by the process's clock,
    // delivers what waited for it.
    void EndFrame();

    void NotifyAirTempC(double celsius) override;
    void NotifyAttPitchD(double degrees) override;
    void NotifyAttRollD(double degrees) override;
    void NotifyBarometricPressureIn(double inchesHg) override;
    void NotifyBarometricPressureBars(double millibars) override;
    void NotifyBootLoaderDone(int result) override;
    void NotifyBootLoaderInfo(int result, const T_N2KBOOTINFO *info) override;
    void NotifyBootLoaderProgram(double percent, int result) override;
    void NotifyCompassCal(const T_N2KCOMPASSCAL *cal) override;
    void NotifyDewpointC(double celsius) override;
    void NotifyFormatCodeApp(int code) override;
    void NotifyFormatCodeEE(int code) override;
    void NotifyGPSCog(double trueDegrees, double magneticDegrees) override;
    void NotifyGPSMode(int mode) override;
    void NotifyGPSNumSatsInView(int count) override;
    void NotifyGPSNumSatsUsed(int count) override;
    void NotifyGPSPosition(double latitude, double longitude, int method) override;
    void NotifyGPSSogKts(double knots) override;
    void NotifyHeading(double magneticDegrees, double trueDegrees) override;
    void NotifyHeatIndexC(double celsius) override;
    void NotifyHeater(int first, int second, bool on) override;
    void NotifyHumidityRel(double percent) override;
    void NotifyInfoModel() override;
    void NotifyInfoNumber() override;
    void NotifyInfoVersion() override;
    void NotifyMagneticVar(double degrees) override;
    void NotifyOffsetAttitude(const T_N2KOFFSETS *offsets) override;
    void NotifyOffsetTemperature(const T_N2KOFFSETS *offsets) override;
    void NotifyPgnPassthru(uint32_t id, uint32_t pgn, uint32_t timeStamp, uint32_t length,
        const uint8_t *data) override;
    void NotifyPOSTResult(const T_N2KPOSTRESULT *results) override;
    void NotifyRain(const T_WXIFRAINDATA *rain) override;
    void NotifyRateOfTurnD(double degreesPerSecond) override;
    void NotifyRSense(const uint8_t *states) override;
    void NotifySettingsAltitude(int altitude, int use2d, int pressureSetting) override;
    void NotifySettingsEnable(const void *enables) override;
    void NotifySettingsOption(const T_N2KOPTIONS *options) override;
    void NotifyWaterDepth(const T_N2KWATERDEPTH *depth) override;
    void NotifyWaterSpeedCal(const T_N2KSPEEDCAL *cal) override;
    void NotifyWaterSpeedKts(double knots, uint8_t sequenceId) override;
    void NotifyWaterSpeedPulse(const T_N2KSPEEDPULSE *pulse) override;
    void NotifyWaterTempC(double celsius) override;
    void NotifyWindChillAppC(double celsius) override;
    void NotifyWindChillTrueC(double celsius) override;
    void NotifyWindDirAppTBow(double degrees) override;
    void NotifyWindDirTrueTNorth(double trueDegrees, double magneticDegrees) override;
    void NotifyWindDirSpeedTrueTBow(double degrees, double knots) override;
    void NotifyWindSpeedAppKts(double knots) override;
    void NotifyWindSpeedTrueKts(double knots) override;
    void NotifyLogNotWritten() override;

    static constexpr int kOperations = 49;
    // One frame of a 60-Hz screen, in milliseconds.
    static constexpr int kFrameMs = 16;

private:
    using Call = std::function<void(WxIFCallbacks &)>;
    using Slots = std::array<bool, kOperations>;
    void put(int slot, Call call);
    int Deliver(const Slots &waiting);

    WxIFCallbacks &m_target;
    EnableTableTarget *m_tables = nullptr;
    mutable std::mutex m_mutex;
    std::array<Call, kOperations> m_pending;
    std::function<int()> m_bus;
    bool m_wakePosted = false;
    // Slots a delivery took and has not reached yet while one of its calls runs (under the
    // mutex); whether the timer or message that delivers them is on its way (GUI thread only).
    Slots m_owed {};
    bool m_owedArmed = false;
    // While the process's clock is before it, a frame runs and its timer is started; the tick
    // that finds the frame over sets it back to the type's least value.
    int64_t m_frameEndsMs = std::numeric_limits<int64_t>::min();
    std::atomic<bool> m_closed = false;
    std::unique_ptr<platform::MessageTarget> m_gui;
};
