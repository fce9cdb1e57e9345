/*
 * Stands in for the receiver of the station's notifications in tests. Each override passes its own
 * name, and as a rule some printable arguments, to one private template, which turns them into a
 * line of text and appends it to a list. The notifying thread writes that list while the test
 * thread reads it, so a mutex guards it and a condition variable announces each new line. A test
 * usually sets the hook, starts whatever notifies, blocks in waitFor and then compares the copy
 * that calls returns. Structures are cut down to a field or a few, so equal lines do not prove
 * equal payloads.
 */
#pragma once

#include "stationif/wxifcallbacks.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// Records every WxIFCallbacks call as "Operation(arguments)". A hook runs inside each call on the
// notify thread before it is recorded, so a test can hold the thread or make a call throw.
class RecordingCallbacks : public WxIFCallbacks
{
public:
    // Gets the bare operation name, without arguments. It is read without the mutex, so set it
    // before another thread can notify.
    std::function<void(const std::string &op)> hook;

    // Returns a copy, since the notifying thread may append to the list as soon as the lock is
    // released.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Waits until `count` calls were recorded (at most a few seconds).
    bool waitFor(size_t count, int timeoutMs = 3000) const
    {
        // The predicate is checked before the first wait, so calls recorded earlier count too.
        // `count` is a total and not a number of new calls: with two lines already there, waiting
        // for one more takes waitFor(3). On a timeout the result is false.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(
            lock, std::chrono::milliseconds(timeoutMs), [&] { return m_calls.size() >= count; });
    }

    // Doubles are printed with the stream's default six significant digits, so 21.0 becomes "21"
    // and 1013.256 becomes "1013.26". Expected texts have to be written that way.
    void NotifyAirTempC(double v) override { record("NotifyAirTempC", v); }
    void NotifyAttPitchD(double v) override { record("NotifyAttPitchD", v); }
    void NotifyAttRollD(double v) override { record("NotifyAttRollD", v); }
    void NotifyBarometricPressureIn(double v) override { record("NotifyBarometricPressureIn", v); }
    void NotifyBarometricPressureBars(double v) override
    {
        record("NotifyBarometricPressureBars", v);
    }
    void NotifyBootLoaderDone(int r) override { record("NotifyBootLoaderDone", r); }
    void NotifyBootLoaderInfo(int r, const T_N2KBOOTINFO *i) override
    {
        // Needs a non-null `i`, of which only the first element of firstVersion is kept.
        record("NotifyBootLoaderInfo", r, i->firstVersion[0]);
    }
    void NotifyBootLoaderProgram(double p, int r) override
    {
        record("NotifyBootLoaderProgram", p, r);
    }
    void NotifyCompassCal(const T_N2KCOMPASSCAL *c) override
    {
        record("NotifyCompassCal", c->state);
    }
    void NotifyDewpointC(double v) override { record("NotifyDewpointC", v); }
    void NotifyFormatCodeApp(int c) override { record("NotifyFormatCodeApp", c); }
    void NotifyFormatCodeEE(int c) override { record("NotifyFormatCodeEE", c); }
    void NotifyGPSCog(double t, double m) override { record("NotifyGPSCog", t, m); }
    void NotifyGPSMode(int m) override { record("NotifyGPSMode", m); }
    void NotifyGPSNumSatsInView(int n) override { record("NotifyGPSNumSatsInView", n); }
    void NotifyGPSNumSatsUsed(int n) override { record("NotifyGPSNumSatsUsed", n); }
    void NotifyGPSPosition(double la, double lo, int m) override
    {
        record("NotifyGPSPosition", la, lo, m);
    }
    void NotifyGPSSogKts(double v) override { record("NotifyGPSSogKts", v); }
    void NotifyHeading(double m, double t) override { record("NotifyHeading", m, t); }
    void NotifyHeatIndexC(double v) override { record("NotifyHeatIndexC", v); }
    // The flag prints as 1 or 0, for example "NotifyHeater(1,2,1)".
    void NotifyHeater(int a, int b, bool on) override { record("NotifyHeater", a, b, on); }
    void NotifyHumidityRel(double v) override { record("NotifyHumidityRel", v); }
    void NotifyInfoModel() override { record("NotifyInfoModel"); }
    void NotifyInfoNumber() override { record("NotifyInfoNumber"); }
    void NotifyInfoVersion() override { record("NotifyInfoVersion"); }
    void NotifyMagneticVar(double v) override { record("NotifyMagneticVar", v); }
    void NotifyOffsetAttitude(const T_N2KOFFSETS *o) override
    {
        // The three values are recorded whatever validBits holds.
        record("NotifyOffsetAttitude", o->validBits, o->value[0], o->value[1], o->value[2]);
    }
    void NotifyOffsetTemperature(const T_N2KOFFSETS *o) override
    {
        record("NotifyOffsetTemperature", o->validBits, o->value[0], o->value[1], o->value[2]);
    }
    void NotifyPgnPassthru(
        uint32_t id, uint32_t pgn, uint32_t stamp, uint32_t length, const uint8_t *) override
    {
        // The data bytes are left out, so two messages that differ only in content give the same
        // line.
        record("NotifyPgnPassthru", id, pgn, stamp, length);
    }
    void NotifyPOSTResult(const T_N2KPOSTRESULT *r) override
    {
        record("NotifyPOSTResult", int(r->result[0]));
    }
    void NotifyRain(const T_WXIFRAINDATA *r) override { record("NotifyRain", r->item[0].value); }
    void NotifyRateOfTurnD(double v) override { record("NotifyRateOfTurnD", v); }
    // A uint8_t would be streamed as a character, 65 as "A"; the cast makes it print as a number.
    void NotifyRSense(const uint8_t *s) override { record("NotifyRSense", int(s[0])); }
    void NotifySettingsAltitude(int a, int b, int c) override
    {
        record("NotifySettingsAltitude", a, b, c);
    }
    void NotifySettingsEnable(const void *) override { record("NotifySettingsEnable"); }
    void NotifySettingsOption(const T_N2KOPTIONS *o) override
    {
        record("NotifySettingsOption", o->validBits);
    }
    void NotifyWaterDepth(const T_N2KWATERDEPTH *d) override
    {
        record("NotifyWaterDepth", d->depthMetres);
    }
    void NotifyWaterSpeedCal(const T_N2KSPEEDCAL *c) override
    {
        record("NotifyWaterSpeedCal", c->pairCount);
    }
    void NotifyWaterSpeedKts(double v, uint8_t b) override
    {
        record("NotifyWaterSpeedKts", v, int(b));
    }
    void NotifyWaterSpeedPulse(const T_N2KSPEEDPULSE *p) override
    {
        record("NotifyWaterSpeedPulse", int(p->sequence));
    }
    void NotifyWaterTempC(double v) override { record("NotifyWaterTempC", v); }
    void NotifyWindChillAppC(double v) override { record("NotifyWindChillAppC", v); }
    void NotifyWindChillTrueC(double v) override { record("NotifyWindChillTrueC", v); }
    void NotifyWindDirAppTBow(double v) override { record("NotifyWindDirAppTBow", v); }
    void NotifyWindDirTrueTNorth(double t, double m) override
    {
        record("NotifyWindDirTrueTNorth", t, m);
    }
    void NotifyWindDirSpeedTrueTBow(double d, double s) override
    {
        record("NotifyWindDirSpeedTrueTBow", d, s);
    }
    void NotifyWindSpeedAppKts(double v) override { record("NotifyWindSpeedAppKts", v); }
    void NotifyWindSpeedTrueKts(double v) override { record("NotifyWindSpeedTrueKts", v); }

private:
    template <class... Args> void record(const char *op, Args... args)
    {
        // Runs before the lock is taken, so a hook that blocks does not stop calls or waitFor, and
        // one that throws leaves the list as it was.
        if (hook)
            hook(op);
        std::ostringstream text;
        text << op << '(';
        // Empty before the first argument and a comma after it, which gives "Op(1,2)". Without
        // arguments the fold below expands to nothing and leaves this variable unused, hence the
        // attribute.
        [[maybe_unused]] const char *separator = "";
        ((text << separator << args, separator = ","), ...);
        text << ')';
        // The text is already built, so the lock covers just the append and the wakeup.
        std::lock_guard lock(m_mutex);
        m_calls.push_back(text.str());
        m_changed.notify_all();
    }

    // Mutable, like the condition variable, so that the const readers can lock and wait.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_calls;
};
