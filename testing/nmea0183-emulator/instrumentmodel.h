#pragma once

#include "station0183/wxrecords.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// A weather instrument with GNSS, compass and attitude sensors, and water instruments on its
// input, as the emulator plays it: its measured values drift slowly and plausibly, it sends the
// standard sentences its enable table asks for and passes on the water instruments' sentences,
// and it answers the project's proprietary command set (see
// station0183/proprietarycommandset.h). No I/O and no clock of its own: the caller passes the
// time, so tests drive it step by step.
class CInstrumentModel
{
public:
    enum class Quantity {
        AirTempC,
        HumidityPercent,
        PressureMbar,
        WindAppAngle,
        WindAppSpeedKts,
        HeadingMag,
        MagVarEast,
        PitchD,
        RollD,
        RateOfTurnDegMin,
        Latitude,
        Longitude,
        SogKts,
        CogTrue,
        WaterTempC,
        WaterSpeedKts,
        DepthM,
        RainAccumMm,
        RainIntensityMmH,
        SatellitesUsed,
        SatellitesInView,
        RollRateDegS, // the rate gyro's
        PitchRateDegS,
        Count
    };

    struct Identity
    {
        std::string model = "NMB-WX1";
        std::string partNumber = "WX1-0100";
        std::string serialNumber = "EMU00042";
        std::string thirdNumber = "R2";
        std::array<std::string, 4> versionText = { "1.04", "2.1", "HW3", "B" };
        std::array<std::string, 4> firmwareFirst = { "APP", "BOOT", "", "" };
        std::array<std::string, 4> firmwareSecond = { "1.04", "1.00", "", "" };
    };

    struct CompassState
    {
        T_WX0183_COMPASSCAL record;
        int64_t completesAtMs = -1; // a running calibration ends then
    };

    struct Heater
    {
        int automatic = 1;
        int powerPercent = 0;
        bool on = false;
    };

    // Sentences of the water instruments on its input that it passes on.
    static constexpr size_t RelayedSentences = 3;
    // Compass calibration takes this long once started.
    static constexpr int64_t CompassCalibrationMs = 3000;
    // A calibration run ends with a tilt error when the instrument then leans further than this.
    static constexpr double CompassTiltLimitDeg = 25.0;
    // Options 1 to 5 as the factory sets them: true wind from COG off, automatic 2-D/3-D GPS
    // fixes, WAAS fixes reported as differential.
    static constexpr std::array<int, 5> FactoryOptions = { 0, 3, 2, 0, 0 };
    // Fixed altitude (tenths of a metre), its use for 2-D fixes (0 no, 1 until a 3-D fix) and for
    // the MDA pressure (1 always, 2 without a GPS altitude), and its bounds.
    static constexpr std::array<int, 3> FactoryAltitude = { 0, 0, 2 };
    static constexpr int MinAltitude = -9999;
    static constexpr int MaxAltitude = 400000;
    // The boot loader's own version (thousandths), the same in both regions.
    static constexpr uint32_t BootLoaderVersion = 1000;

    explicit CInstrumentModel(uint32_t seed = 1);

    static bool quantityByName(std::string_view name, Quantity &out);
    static const char *quantityName(Quantity q);
    void setValue(Quantity q, double v) { m_value[size_t(q)] = v; }
    double value(Quantity q) const { return m_value[size_t(q)]; }
    // With drift off the values change only through setValue.
    void setDrift(bool on) { m_drift = on; }

    // The sentences due at this time, in the enable table's order.
    std::vector<std::string> tick(int64_t nowMs);
    // When the next sentence is due (or a running job needs time); -1 when nothing is.
    int64_t nextDueMs() const;
    // One line received from the computer; the replies to send.
    std::vector<std::string> handleLine(std::string_view line, int64_t nowMs);

    Identity &identity() { return m_identity; }
    std::array<uint8_t, POST_RESULT_SIZE_0183> &postResults() { return m_post; }
    const T_WX0183_ENABLES &activeEnables() const { return m_active; }
    const T_WX0183_ENABLES &userEnables() const { return m_user; }
    static T_WX0183_ENABLES factoryEnables();
    bool transmission() const { return m_transmission; }
    const std::array<int, 3> &attitudeOffsets() const { return m_attitudeOffsets; }
    int depthOffsetMm() const { return m_depthOffsetMm; }
    const std::array<int, 3> &temperatureOffsets() const { return m_temperatureOffsets; }
    // Options 1 to 5 at indexes 0 to 4.
    const std::array<int, 5> &options() const { return m_options; }
    const std::array<int, 3> &altitude() const { return m_altitude; }
    const Heater &heater() const { return m_heater; }
    const CompassState &compass() const { return m_compass; }
    const std::string &firmwareImage() const { return m_image; }
    int eeFormat() const { return m_eeFormat; }
    uint64_t commandsReceived() const { return m_commands; }
    uint64_t commandsRefused() const { return m_refused; }

private:
    using Fields = std::vector<std::string_view>;
    void drift(int64_t nowMs);
    void sentencesFor(std::string_view name, std::vector<std::string> &out);
    std::vector<std::string> command(const Fields &f, int64_t nowMs);
    std::string compassLine(int part) const;
    void compassReplies(std::vector<std::string> &out) const;
    void resetSettings();
    int64_t intervalMs(const EN_SENTENCE_T &r) const;
    double derived(std::string_view what) const;

    std::array<double, size_t(Quantity::Count)> m_value {};
    std::array<double, size_t(Quantity::Count)> m_base {};
    bool m_drift = true;
    std::mt19937 m_random;
    int64_t m_lastDriftMs = -1;

    Identity m_identity;
    std::array<uint8_t, POST_RESULT_SIZE_0183> m_post {};
    T_WX0183_ENABLES m_active;
    T_WX0183_ENABLES m_user;
    int m_activeSet = 2;
    std::array<int64_t, T_WX0183_ENABLES::MaxRecords> m_nextDue {};
    std::array<int64_t, RelayedSentences> m_relayedDue {};
    bool m_transmission = true;

    std::array<int, 3> m_attitudeOffsets {};
    int m_depthOffsetMm = 0;
    std::array<int, 3> m_temperatureOffsets {};
    std::array<int, 5> m_options {};
    std::array<int, 3> m_altitude = FactoryAltitude;
    Heater m_heater;
    CompassState m_compass;
    int m_appFormat = 12;
    int m_eeFormat = 12;

    // firmware job
    bool m_imageJob = false;
    size_t m_imageSize = 0;
    uint32_t m_imageCrc = 0;
    std::string m_incoming;
    int m_lastPercent = -1;
    std::string m_image;
    // EEPROM format job: its steps come due over time
    int m_eeJobStep = -1;
    int m_eeJobTarget = 0;
    int64_t m_eeJobNextMs = 0;

    uint64_t m_commands = 0;
    uint64_t m_refused = 0;
};
