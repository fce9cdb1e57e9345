#pragma once

// Prints every notification of the station library as one JSON object a line and hands the
// sensor roles to the nodes that claim their addresses.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "station2000/n2kcallback.h"

class Cn2kWxStationData;
class JsonLine;

class ProbeCallback : public n2kCallback
{
public:
    // Roles 0..7 and the current sensor (-1), in the order of their names.
    static constexpr int RoleCount = 9;
    static int roleIndex(int role) { return role + 1; }
    // The role of a name (attitude ... wind, source); nullopt when unknown. "all" is handled by
    // the caller.
    static std::optional<int> roleOfName(const std::string &name);

    ProbeCallback(Cn2kWxStationData &station, std::FILE *out);

    // The node at address takes the role when its claim arrives.
    void assignRole(int role, uint8_t address);
    // Every role goes to the first node whose claim arrives (except the gateway's own address).
    void assignAllToFirstClaim();
    void ignoreAddress(uint8_t address) { m_ignored = address; }

    uint64_t count() const { return m_count; }
    // Bus errors that say the channel failed (bit 0), as the station interface takes them.
    uint64_t channelFailures() const { return m_channelFailures; }

    void NotifyAddressClaim(const void *claim) override;
    void NotifyAirTempC(uint8_t src, double v) override;
    void NotifyAttPitchD(uint8_t src, double v) override;
    void NotifyAttRollD(uint8_t src, double v) override;
    void NotifyAttYawD(uint8_t src, double v) override;
    void NotifyBarometricPressureIn(uint8_t src, double v) override;
    void NotifyBarometricPressureBars(uint8_t src, double v) override;
    void NotifyBootLoaderDone(uint8_t src, int result) override;
    void NotifyBootLoaderInfo(uint8_t src, int result, const void *bootInfo) override;
    void NotifyBootLoaderProgram(uint8_t src, double percent, int result) override;
    void NotifyBootState(uint8_t src, int state) override;
    void NotifyBusAck(const void *ack) override;
    void NotifyBusError(int channel, uint32_t errorBits) override;
    void NotifyCompassCal(uint8_t src, const void *cal) override;
    void NotifyDewPointC(uint8_t src, double v) override;
    void NotifyFormatCodeApp(uint8_t src, int code) override;
    void NotifyFormatCodeEE(uint8_t src, int code) override;
    void NotifyGPSCog(uint8_t src, double trueDegrees, double magneticDegrees) override;
    void NotifyGPSMode(uint8_t src, int mode) override;
    void NotifyGPSNumSatsUsed(uint8_t src, int count) override;
    void NotifyGPSNumSatsInView(uint8_t src, int count) override;
    void NotifyGPSPosition(uint8_t src, double latitude, double longitude, int method) override;
    void NotifyGPSSogKts(uint8_t src, double v) override;
    void NotifyHeadingMag(uint8_t src, double v) override;
    void NotifyHeadingTrue(uint8_t src, double v) override;
    void NotifyHeater(uint8_t src, int first, int second, bool flag) override;
    void NotifyHeatIndexC(uint8_t src, double v) override;
    void NotifyHumidityRel(uint8_t src, double v) override;
    void NotifyInfoConfig(
        uint8_t src, const char *text1, const char *text2, const char *text3) override;
    void NotifyInfoModel(uint8_t src) override;
    void NotifyInfoNumber(uint8_t src) override;
    void NotifyInfoProduct(const void *product) override;
    void NotifyInfoVersion(uint8_t src) override;
    void NotifyMagneticVar(uint8_t src, double v) override;
    void NotifyOffsetAttitude(uint8_t src, const void *offsets) override;
    void NotifyOffsetTemperature(uint8_t src, const void *offsets) override;
    void NotifyPgnListRx(uint8_t src, const uint32_t *pgns) override;
    void NotifyPgnListTx(uint8_t src, const uint32_t *pgns) override;
    void NotifyPgnNotify(const void *flags) override;
    void NotifyPgnPassthru(uint32_t id, uint32_t pgn, uint32_t tickCount, uint32_t length,
        const uint8_t *data) override;
    void NotifyPOSTResult(uint8_t src, const uint8_t *results) override;
    void NotifyRateOfTurnD(uint8_t src, double v) override;
    void NotifyRSense(uint8_t src, uint32_t sense) override;
    void NotifySettingsAltitude(
        uint8_t src, int altitude, int switch2D, int pressureSetting) override;
    void NotifySettingsEnable(uint8_t src, const void *enables) override;
    void NotifySettingsOption(uint8_t src, const void *options) override;
    void NotifyWaterDepth(uint8_t src, const void *depth) override;
    void NotifyWaterSpeedCal(uint8_t src, const void *cal) override;
    void NotifyWaterSpeedKts(uint8_t src, double knots, uint8_t sequenceId) override;
    void NotifyWaterSpeedPulse(uint8_t src, const void *pulse) override;
    void NotifyWaterTempC(uint8_t src, double v) override;
    void NotifyWindChillAppC(uint8_t src, double v) override;
    void NotifyWindChillTrueC(uint8_t src, double v) override;
    void NotifyWindDirAppTBow(uint8_t src, double v) override;
    void NotifyWindDirTrueTNorth(uint8_t src, double trueDegrees, double magneticDegrees) override;
    void NotifyWindDirSpeedTrueTBow(uint8_t src, double degrees, double knots) override;
    void NotifyWindSpeedAppKts(uint8_t src, double v) override;
    void NotifyWindSpeedTrueKts(uint8_t src, double v) override;

private:
    // Writes one finished line.
    void emit(const JsonLine &line);
    void sourceAndValue(const char *op, uint8_t src, double v);

    Cn2kWxStationData &m_station;
    std::FILE *m_out;
    std::mutex m_mutex; // one line at a time, and the role plan
    static constexpr int NoAddress = -1;
    static constexpr int FirstClaim = -2;
    std::array<int, RoleCount> m_plan; // address per role, FirstClaim, or NoAddress (unassigned)
    std::atomic<int> m_ignored = -1;
    std::atomic<uint64_t> m_count = 0;
    std::atomic<uint64_t> m_channelFailures = 0;
};
