/*
 * Turns each listener call into one line of text, so that a test can compare what was reported,
 * and in which order, with a list of strings. The overrides build their line with d(), d2() or
 * i(), or by hand where the arguments do not fit, and pass it to add(). That runs the onCall hook
 * first and then appends the line to a list guarded by a mutex. Tests read the list with calls()
 * and empty it with clear(), which may happen while another thread is still recording. The hook
 * itself is not guarded, so it has to be set before calls can arrive.
 */
#pragma once

// A listener that records every call as a line of text, such as "AirTempC 16 20".

#include <charconv>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "station2000/n2kcallback.h"
#include "station2000/n2krecords.h"

// A line often holds less than the call delivered: arguments without a name in an override are not
// recorded, and of a structure or list at most one element is. Equal lines therefore do not prove
// equal arguments.
class RecordingCallback : public n2kCallback
{
public:
    // Returns a copy made under the lock, so the result stays unchanged while other threads go on
    // recording.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    // Runs before each call is recorded (a test may throw from it).
    std::function<void(const std::string &)> onCall;

    // The pointer must lead to a T_ADDRESSCLAIM_DATA, as the cast cannot check it. The same holds
    // for the other overrides that cast a const void pointer.
    void NotifyAddressClaim(const void *claim) override
    {
        add("AddressClaim "
            + std::to_string(static_cast<const T_ADDRESSCLAIM_DATA *>(claim)->sourceAddress));
    }
    void NotifyAirTempC(uint8_t src, double v) override { add(d("AirTempC", src, v)); }
    void NotifyAttPitchD(uint8_t src, double v) override { add(d("AttPitchD", src, v)); }
    void NotifyAttRollD(uint8_t src, double v) override { add(d("AttRollD", src, v)); }
    void NotifyAttYawD(uint8_t src, double v) override { add(d("AttYawD", src, v)); }
    void NotifyBarometricPressureIn(uint8_t src, double v) override
    {
        add(d("BarometricPressureIn", src, v));
    }
    void NotifyBarometricPressureBars(uint8_t src, double v) override
    {
        add(d("BarometricPressureBars", src, v));
    }
    void NotifyBootLoaderDone(uint8_t src, int r) override { add(i("BootLoaderDone", src, r)); }
    void NotifyBootLoaderInfo(uint8_t src, int r, const void *) override
    {
        add(i("BootLoaderInfo", src, r));
    }
    void NotifyBootLoaderProgram(uint8_t src, double p, int) override
    {
        add(d("BootLoaderProgram", src, p));
    }
    void NotifyBootState(uint8_t src, int s) override { add(i("BootState", src, s)); }
    void NotifyBusAck(const void *) override { add(std::string("BusAck")); }
    // The first number in this line is the channel, not a source address as in most others.
    void NotifyBusError(int channel, uint32_t bits) override
    {
        add("BusError " + std::to_string(channel) + " " + std::to_string(bits));
    }
    // The 0 is a fixed filler that lets i() build the line, not a value from the call. The other
    // overrides that pass a literal 0 do the same.
    void NotifyCompassCal(uint8_t src, const void *) override { add(i("CompassCal", src, 0)); }
    void NotifyDewPointC(uint8_t src, double v) override { add(d("DewPointC", src, v)); }
    void NotifyFormatCodeApp(uint8_t src, int v) override { add(i("FormatCodeApp", src, v)); }
    void NotifyFormatCodeEE(uint8_t src, int v) override { add(i("FormatCodeEE", src, v)); }
    void NotifyGPSCog(uint8_t src, double t, double m) override { add(d2("GPSCog", src, t, m)); }
    void NotifyGPSMode(uint8_t src, int v) override { add(i("GPSMode", src, v)); }
    void NotifyGPSNumSatsUsed(uint8_t src, int v) override { add(i("GPSNumSatsUsed", src, v)); }
    void NotifyGPSNumSatsInView(uint8_t src, int v) override { add(i("GPSNumSatsInView", src, v)); }
    // Positions are rounded to six significant digits like other numbers: a latitude of 59.123456
    // is recorded as 59.1235. Expected lines must be written that way.
    void NotifyGPSPosition(uint8_t src, double lat, double lon, int method) override
    {
        add(d2("GPSPosition", src, lat, lon) + " " + std::to_string(method));
    }
    void NotifyGPSSogKts(uint8_t src, double v) override { add(d("GPSSogKts", src, v)); }
    void NotifyHeadingMag(uint8_t src, double v) override { add(d("HeadingMag", src, v)); }
    void NotifyHeadingTrue(uint8_t src, double v) override { add(d("HeadingTrue", src, v)); }
    void NotifyHeater(uint8_t src, int a, int, bool) override { add(i("Heater", src, a)); }
    void NotifyHeatIndexC(uint8_t src, double v) override { add(d("HeatIndexC", src, v)); }
    void NotifyHumidityRel(uint8_t src, double v) override { add(d("HumidityRel", src, v)); }
    // The first text follows the filler, as in "InfoConfig 40 0 Mast head". It must not be null,
    // since it is appended to a string.
    void NotifyInfoConfig(uint8_t src, const char *a, const char *, const char *) override
    {
        add(i("InfoConfig", src, 0) + " " + a);
    }
    void NotifyInfoModel(uint8_t src) override { add(i("InfoModel", src, 0)); }
    void NotifyInfoNumber(uint8_t src) override { add(i("InfoNumber", src, 0)); }
    void NotifyInfoProduct(const void *) override { add(std::string("InfoProduct")); }
    void NotifyInfoVersion(uint8_t src) override { add(i("InfoVersion", src, 0)); }
    void NotifyMagneticVar(uint8_t src, double v) override { add(d("MagneticVar", src, v)); }
    void NotifyOffsetAttitude(uint8_t src, const void *) override
    {
        add(i("OffsetAttitude", src, 0));
    }
    void NotifyOffsetTemperature(uint8_t src, const void *) override
    {
        add(i("OffsetTemperature", src, 0));
    }
    // Records the first PGN of the list, so the list needs at least one element, even if that is
    // just an end mark.
    void NotifyPgnListRx(uint8_t src, const uint32_t *l) override
    {
        add(i("PgnListRx", src, int(l[0])));
    }
    void NotifyPgnListTx(uint8_t src, const uint32_t *l) override
    {
        add(i("PgnListTx", src, int(l[0])));
    }
    // Has no source address; the number is the kindBits of the first table entry, whichever node
    // that belongs to.
    void NotifyPgnNotify(const void *f) override
    {
        add("PgnNotify " + std::to_string(static_cast<const T_N2KPGNFLAGS *>(f)[0].kindBits));
    }
    void NotifyPgnPassthru(
        uint32_t, uint32_t pgn, uint32_t, uint32_t length, const uint8_t *) override
    {
        add("PgnPassthru " + std::to_string(pgn) + " " + std::to_string(length));
    }
    void NotifyPOSTResult(uint8_t src, const uint8_t *r) override
    {
        add(i("POSTResult", src, r[0]));
    }
    void NotifyRateOfTurnD(uint8_t src, double v) override { add(d("RateOfTurnD", src, v)); }
    // The value passes through int, so one above 2147483647 would not be recorded as the number
    // received.
    void NotifyRSense(uint8_t src, uint32_t v) override { add(i("RSense", src, int(v))); }
    void NotifySettingsAltitude(uint8_t src, int a, int, int) override
    {
        add(i("SettingsAltitude", src, a));
    }
    void NotifySettingsEnable(uint8_t src, const void *) override
    {
        add(i("SettingsEnable", src, 0));
    }
    void NotifySettingsOption(uint8_t src, const void *) override
    {
        add(i("SettingsOption", src, 0));
    }
    void NotifyWaterDepth(uint8_t src, const void *r) override
    {
        add(d("WaterDepth", src, static_cast<const T_N2KWATERDEPTH *>(r)->depthMetres));
    }
    void NotifyWaterSpeedCal(uint8_t src, const void *) override
    {
        add(i("WaterSpeedCal", src, 0));
    }
    // std::to_string promotes the uint8_t to int, so the sequence is written as a number and not
    // as a character.
    void NotifyWaterSpeedKts(uint8_t src, double v, uint8_t seq) override
    {
        add(d("WaterSpeedKts", src, v) + " " + std::to_string(seq));
    }
    void NotifyWaterSpeedPulse(uint8_t src, const void *) override
    {
        add(i("WaterSpeedPulse", src, 0));
    }
    void NotifyWaterTempC(uint8_t src, double v) override { add(d("WaterTempC", src, v)); }
    void NotifyWindChillAppC(uint8_t src, double v) override { add(d("WindChillAppC", src, v)); }
    void NotifyWindChillTrueC(uint8_t src, double v) override { add(d("WindChillTrueC", src, v)); }
    void NotifyWindDirAppTBow(uint8_t src, double v) override { add(d("WindDirAppTBow", src, v)); }
    void NotifyWindDirTrueTNorth(uint8_t src, double t, double m) override
    {
        add(d2("WindDirTrueTNorth", src, t, m));
    }
    void NotifyWindDirSpeedTrueTBow(uint8_t src, double a, double s) override
    {
        add(d2("WindDirSpeedTrueTBow", src, a, s));
    }
    void NotifyWindSpeedAppKts(uint8_t src, double v) override
    {
        add(d("WindSpeedAppKts", src, v));
    }
    void NotifyWindSpeedTrueKts(uint8_t src, double v) override
    {
        add(d("WindSpeedTrueKts", src, v));
    }

    ~RecordingCallback() = default;

private:
    // As "%.6g" writes it in the C locale, so that the expected lines read the same in every
    // locale the tests run under.
    static std::string num(double v)
    {
        char b[32];
        // Six significant digits without trailing zeros: 20.0 gives "20" and 1234567.0 gives
        // "1.23457e+06". Such a result fits easily into 32 characters. std::to_chars writes no
        // terminating zero, so the string is built up to the returned end pointer.
        const auto written = std::to_chars(b, b + sizeof b, v, std::chars_format::general, 6);
        return std::string(b, written.ptr);
    }
    static std::string d(const char *n, uint8_t src, double v)
    {
        return std::string(n) + " " + std::to_string(src) + " " + num(v);
    }
    static std::string d2(const char *n, uint8_t src, double a, double b)
    {
        return d(n, src, a) + " " + num(b);
    }
    static std::string i(const char *n, uint8_t src, int v)
    {
        return std::string(n) + " " + std::to_string(src) + " " + std::to_string(v);
    }
    void add(const std::string &call)
    {
        // Runs before the lock is taken, so the hook may use calls() or clear() without a
        // deadlock. If it throws, the line is not recorded and the exception reaches whoever made
        // the notification.
        if (onCall)
            onCall(call);
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    // Mutable, so that the const method calls() can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};
