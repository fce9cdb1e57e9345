#pragma once

// NMEA 2000 message bodies as a weather station and the network management of its nodes send
// them, from the public PGN layouts. Values in SI units and degrees; not-available fields as the
// standard reserves them.

#include "gatewaylink/gatewayprotocol.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace n2kemu {

using Bytes = std::vector<uint8_t>;

// Wind reference (130306): 0 true north, 1 magnetic north, 2 apparent, 3 true to the boat,
// 4 true to the water.
Bytes windData130306(uint8_t sid, double speedMs, double angleDeg, uint8_t reference);
Bytes environment130310(uint8_t sid, double waterC, double airC, double pressureHpa);
// Temperature source 1 outside; humidity source 1 outside.
Bytes environment130311(uint8_t sid, uint8_t temperatureSource, uint8_t humiditySource,
    double temperatureC, double humidityPercent, double pressureHpa);
Bytes temperature130312(uint8_t sid, uint8_t instance, uint8_t source, double temperatureC);
Bytes humidity130313(uint8_t sid, uint8_t instance, uint8_t source, double humidityPercent);
Bytes pressure130314(uint8_t sid, uint8_t instance, uint8_t source, double pressureHpa);
// Reference 0 true, 1 magnetic. NaN deviation or variation: not available.
Bytes heading127250(
    uint8_t sid, double headingDeg, double deviationDeg, double variationDeg, uint8_t reference);
Bytes rateOfTurn127251(uint8_t sid, double degreesPerSecond);
Bytes attitude127257(uint8_t sid, double yawDeg, double pitchDeg, double rollDeg);
Bytes speed128259(uint8_t sid, double throughWaterMs, double overGroundMs);
Bytes depth128267(uint8_t sid, double depthM, double offsetM);
Bytes position129025(double latitudeDeg, double longitudeDeg);
Bytes cogSog129026(uint8_t sid, uint8_t reference, double cogDeg, double sogMs);
Bytes gnssPosition129029(uint8_t sid, uint16_t daysSince1970, double secondsOfDay,
    double latitudeDeg, double longitudeDeg, double altitudeM, uint8_t method, uint8_t satellites,
    double hdop, double pdop);
// Actual mode: 0 1-D, 1 2-D, 2 3-D.
Bytes dops129539(uint8_t sid, uint8_t desiredMode, uint8_t actualMode, double hdop, double vdop);
struct Satellite
{
    uint8_t prn = 0;
    double elevationDeg = 0;
    double azimuthDeg = 0;
    double snrDb = 0;
    bool used = false;
};
Bytes satellites129540(uint8_t sid, const std::vector<Satellite> &satellites);

// Network management.
Bytes addressClaim60928(const gatewaylink::N2kName &name);
Bytes isoRequest59904(uint32_t pgn);
// control 0 acknowledge, 1 negative acknowledge
Bytes isoAcknowledgement59392(uint8_t control, uint8_t groupFunction, uint32_t pgn);
// group 0 transmit list, 1 receive list
Bytes pgnList126464(uint8_t group, const std::vector<uint32_t> &pgns);
struct ProductInfo
{
    uint16_t n2kVersion = 2100;
    uint16_t productCode = 0;
    std::string modelId;
    std::string softwareVersion;
    std::string modelVersion;
    std::string serialCode;
    uint8_t certificationLevel = 1;
    uint8_t loadEquivalency = 1;
};
Bytes productInfo126996(const ProductInfo &info);
Bytes configurationInfo126998(const std::array<std::string, 3> &texts);

// GNSS control status with the desired modes (GNSS 0 1-D, 1 2-D, 2 3-D, 3 automatic; DGNSS 0
// none, 1 SBAS); the masks and the 2-D altitude not available.
Bytes gnssControl129538(uint8_t gnssMode, uint8_t dgnssMode);

// The maker's proprietary replies (PGN 126720 with a function byte, and 130944), each opening
// with the maker's header.
uint16_t makerHeader();
// One row of the maker's PGN enable table (function 45).
struct PgnEnable
{
    uint32_t pgn = 0;
    uint8_t subId = 255; // the wind reference of wind data; 255 for other PGNs
    uint8_t priority = 6;
    uint8_t defaultPriority = 6;
    uint32_t intervalMs = 0; // 0: not sent
    uint32_t defaultIntervalMs = 0;
    uint8_t access = 0x11; // priority (bits 0-1) and interval (bits 4-5) may be changed
};
// The table in as many function-45 messages as it needs.
std::vector<Bytes> pgnEnables126720(const std::vector<PgnEnable> &table);
// Offsets in 0.0001 rad (function 32).
Bytes attitudeOffsets126720(int16_t azimuth, int16_t pitch, int16_t roll);
// Offset in 0.001 degree Celsius (function 42).
Bytes temperatureOffset126720(uint8_t instance, int16_t offset);
// Frequencies in 0.1 Hz and speeds in 0.01 units, pairwise (function 41).
Bytes speedCalibration126720(const std::vector<std::pair<uint16_t, uint16_t>> &points);
// The maker's single-frame water-speed pulse report (PGN 65409): the sequence id of the water
// speed (128259) computed from these pulses, the time they were counted over in milliseconds and
// their count. Values beyond a field's range are sent as its largest valid value.
Bytes speedPulse65409(uint8_t sid, uint32_t durationMs, uint32_t pulses);
constexpr uint32_t kSpeedPulsePgn = 65409;
// True-wind option 0 to 3 (function 34).
Bytes trueWindOption126720(uint8_t option);
// Test number and result (0 passed) of each self-test item.
Bytes selfTest130944(const std::vector<std::pair<uint8_t, uint8_t>> &results);
// Group-function acknowledgement (126208 function 2): the PGN's error code, then the error code
// of each parameter.
Bytes groupAcknowledge126208(
    uint32_t pgn, uint8_t pgnError, const std::vector<uint8_t> &parameterErrors);

// A 32-byte product text: the characters, padded with 0xFF.
Bytes paddedText(const std::string &text, size_t size = 32);

} // namespace n2kemu
