#pragma once

#include "bootloadernode.h"
#include "n2kencoders.h"

#include "gatewaylink/gatewayprotocol.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace n2kemu {

using gatewaylink::N2kMessage;

struct GroupFunction;

// What the simulated weather station measures. Units: m/s, degrees, degrees C, percent, hPa,
// metres; directions true unless named otherwise. Tests set them and compare what arrives.
struct WeatherValues
{
    double apparentWindSpeed = 7.2;
    double apparentWindAngle = 35.0; // from the bow
    double trueWindSpeed = 5.9;
    double trueWindDirection = 255.0;
    double airTemperature = 18.5;
    double waterTemperature = 14.2;
    double humidity = 72.0;
    double pressure = 1013.2;
    double dewPoint = 13.3;
    double windChillApparent = 16.1;
    double windChillTrue = 17.0;
    double heatIndex = 18.5;
    double heading = 210.0; // magnetic
    double variation = -1.5; // east positive
    double rateOfTurn = 0.5; // degrees per second, starboard positive
    double yaw = 208.5;
    double pitch = 2.5;
    double roll = -4.0;
    double speedThroughWater = 3.1;
    double speedOverGround = 3.4;
    double courseOverGround = 205.0;
    double depth = 12.3;
    double depthOffset = 0.5;
    double latitude = 47.6211;
    double longitude = -3.4628;
    double altitude = 4.0;
    uint8_t gnssMethod = 2; // DGNSS fix
    uint8_t gnssMode = 2; // 3-D
    uint8_t satellitesInView = 10;
    uint8_t satellitesUsed = 8;
    double hdop = 0.9;
    double vdop = 1.3;
    double pdop = 1.6;
};

gatewaylink::N2kName defaultStationName();
ProductInfo defaultStationProduct();
// PGNs and their periods in milliseconds.
std::vector<std::pair<uint32_t, int>> defaultStationSchedule();

struct WeatherStationConfig
{
    uint8_t address = 35;
    gatewaylink::N2kName name = defaultStationName();
    ProductInfo product = defaultStationProduct();
    std::array<std::string, 3> configTexts
        = { "Weather station", "Mast head", "Simulated by n2k-gateway-emulator" };
    // PGNs it sends and their periods in milliseconds; an empty list sends nothing by itself.
    std::vector<std::pair<uint32_t, int>> schedule = defaultStationSchedule();
    std::vector<uint32_t> receivePgns = { 59904, 59392, 60928, 126208 };
    // The maker's access level (PGN 65287 through group functions): the seed the node hands out
    // and the test of a level-5 key against it; unset, any key fits.
    uint32_t accessSeed = 0x5EED1234;
    std::function<bool(uint32_t seed, uint32_t key)> keyFits;
    // The flash regions its boot loader reports and programs: image identifier, firmware and
    // boot-loader versions.
    std::array<BootLoaderNode::Region, 4> firmwareRegions { BootLoaderNode::Region {
        10, 1100, 1200 } };
    // After a reset the startup monitor starts the application unless the host holds it within
    // this time; long enough for a loaded machine.
    int monitorHoldMs = 2500;
};

// The maker's settings that the node keeps and answers for (proprietary PGN 126720 and the
// group functions of the standard PGNs it sends).
struct MakerSettings
{
    int32_t altitude = 400; // 0.01 m
    uint8_t switch2D = 0;
    uint8_t pressureSetting = 2; // 1 always, 2 when the GPS has no altitude: both a setup page offers
    uint8_t compassStatus = 0; // 0 stopped, 1 completed, 2 to 4 failed (reason + 1), 5 started
    // A calibration started ends with this status after as many status requests (0: it runs
    // until stopped), as the circles a boat turns would end it.
    uint8_t compassOutcome = 1;
    int compassQueriesToFinish = 3;
    int compassQueries = 0; // since the start
    uint8_t accessLevel = 0;
    uint8_t trueWindOption = 0;
    uint8_t gnssMode = 3; // desired: 2 3-D only, 3 automatic 2-D/3-D
    uint8_t dgnssMode = 0; // desired: 0 none, 1 SBAS
    std::array<int16_t, 3> attitudeOffsets {}; // azimuth, pitch, roll in 0.0001 rad
    std::array<int16_t, 3> temperatureOffsets {}; // instances 0 to 2, 0.001 degree Celsius
    // Paddle-wheel calibration: frequency (0.1 Hz) and speed (0.01 m/s) of each point.
    std::vector<std::pair<uint16_t, uint16_t>> speedCalibration
        = { { 0, 0 }, { 100, 50 }, { 500, 250 }, { 1000, 500 }, { 2000, 1000 } };
    // How often the maker's water-speed pulse PGN (65409) goes, in milliseconds; 0, its factory
    // setting, sends none. A calibration turns it on while it collects.
    uint32_t speedPulseIntervalMs = 0;
    // Compass calibration values that the maker's commands set.
    std::array<uint16_t, 3> compassGains { 100, 100, 100 };
    std::array<int16_t, 3> compassLinear {};
    uint16_t compassAngular = 0;
    uint16_t compassDampPitchRoll = 10;
    int16_t compassDampRateGyro = 20;
    // Self-test results (test number, result: 0 passed) and how often the sensor was asked.
    std::vector<std::pair<uint8_t, uint8_t>> selfTest = { { 0, 0 }, { 2, 0 }, { 3, 0 }, { 9, 0 },
        { 11, 0 }, { 12, 0 }, { 13, 0 }, { 14, 0 }, { 15, 0 }, { 16, 0 } };
    int selfTestRuns = 0;
    int eepromResets = 0;
    // The transmission settings of each PGN (and wind reference) the node sends.
    std::vector<PgnEnable> pgnEnables;
};

// One node on the simulated bus with a weather station's data: it claims its address, answers
// ISO requests (address claim, product and configuration information, PGN lists, and any PGN it
// sends) and sends its PGNs at their rates. Its boot loader answers the boot-state queries and,
// once a host has reset the sensor into it, takes over the address until the application is
// launched again; the station is silent meanwhile. Thread-safe: tests change the values while
// the emulator's thread sends them.
class WeatherStationNode
{
public:
    using Config = WeatherStationConfig;

    WeatherStationNode();
    explicit WeatherStationNode(Config config);

    uint8_t address() const;
    gatewaylink::N2kName name() const;
    WeatherValues values() const;
    void setValues(const WeatherValues &values);
    // No periodic messages while silent; requests are still answered.
    void setSilent(bool silent);
    bool silent() const;
    // With variation the values sent drift slowly around the ones set (gusts, swell, a wandering
    // heading), so that a display shows life; without, they are sent exactly as set.
    void setVariation(bool vary);

    // The node's own messages for a PGN it sends (some PGNs come as several messages).
    std::vector<N2kMessage> messagesFor(uint32_t pgn);
    // Messages due by nowMs (the emulator's clock); gives the time the next one is due.
    int64_t tick(int64_t nowMs, std::vector<N2kMessage> &out);
    // A message seen on the bus at nowMs (the emulator's clock); the node's answers go to out.
    void onMessage(const N2kMessage &message, int64_t nowMs, std::vector<N2kMessage> &out);
    // The same at the last tick's time.
    void onMessage(const N2kMessage &message, std::vector<N2kMessage> &out);
    // The sensor's boot loader: its state, the image it holds and what it saw.
    BootLoaderNode &bootLoader();
    const BootLoaderNode &bootLoader() const;
    MakerSettings makerSettings() const;
    // Changes what the node answers from now on (a self-test that fails, a sensor that lost its
    // calibration).
    void setMakerSettings(const MakerSettings &settings);
    std::array<std::string, 3> configTexts() const;
    // The claim it sends when it joins the bus.
    N2kMessage addressClaim() const;
    std::vector<uint32_t> transmitPgns() const;

private:
    N2kMessage message(uint32_t pgn, uint8_t priority, Bytes data, uint8_t destination = 255) const;
    static BootLoaderNode::Config bootLoaderConfig(const Config &config);
    // Hands the boot loader what is its to answer, and everything while the application does not
    // run (the access level aside, which stays the station's); true when it took the message.
    bool handledByBootLoader(
        const N2kMessage &message, int64_t nowMs, std::vector<N2kMessage> &out);
    // Group functions (126208) and the maker's short frames; call with the lock held.
    void onGroupFunction(const N2kMessage &message, std::vector<N2kMessage> &out);
    void onAccessLevel(const N2kMessage &message, std::vector<N2kMessage> &out);
    void onProprietaryRequest(
        uint8_t function, const GroupFunction &g, uint8_t requester, std::vector<N2kMessage> &out);
    void onProprietaryCommand(
        uint8_t function, const GroupFunction &g, uint8_t requester, std::vector<N2kMessage> &out);
    void onStandardRequest(const GroupFunction &g, uint8_t requester, std::vector<N2kMessage> &out);
    void onStandardCommand(const GroupFunction &g, uint8_t requester, std::vector<N2kMessage> &out);
    void onMakerFrame(const N2kMessage &message, std::vector<N2kMessage> &out);
    N2kMessage acknowledgement(uint32_t pgn, uint8_t pgnError, uint8_t parameters,
        uint8_t firstParameterErrors, uint8_t destination) const;
    // The messages of a PGN from the values given, as its transmission settings have them.
    std::vector<N2kMessage> messagesFrom(uint32_t pgn, const WeatherValues &v, uint8_t sid) const;
    PgnEnable *pgnEnable(uint32_t pgn, uint8_t subId);
    // The schedule's period of a PGN after its settings changed.
    void reschedule(uint32_t pgn);
    // The sequence id of a message of the PGN about to go out.
    uint8_t nextSid(uint32_t pgn, const WeatherValues &v);
    // The water-speed pulses (65409) counted for the last water speed sent; call with the lock
    // held.
    N2kMessage speedPulseMessage() const;
    // A request of 65409: with an interval it sets how often the pulses go; call with the lock
    // held.
    void onSpeedPulseRequest(
        const GroupFunction &g, uint8_t requester, std::vector<N2kMessage> &out);

    mutable std::mutex m_mutex;
    Config m_config;
    WeatherValues m_values;
    bool m_silent = false;
    bool m_vary = false;
    MakerSettings m_settings;
    int64_t m_nowMs = 0; // the last tick's time, for the variation
    uint8_t m_sid = 0;
    // The water speed (128259) has a sequence of its own, one per speed computed, which its
    // pulse report (65409) shares.
    uint8_t m_speedSid = 0;
    uint8_t m_lastSpeedSid = 0xFF; // not available until the first water speed goes
    double m_lastWaterSpeed = 0.0; // m/s, as last sent
    uint32_t m_pulsePeriodMs = 0; // the interval the pulse schedule runs at; 0 none
    int64_t m_pulseDue = -1;
    std::vector<int64_t> m_due; // per schedule entry; -1: not started
    BootLoaderNode m_boot; // after m_config, from which it is made
};

} // namespace n2kemu
