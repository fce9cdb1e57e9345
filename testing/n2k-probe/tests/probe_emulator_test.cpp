// End to end: the gateway emulator's weather station sends its PGNs; n2k-probe, connected through
// the station library and the gateway plug-in, prints what each one carried.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gatewayemulator.h"
#include "platform/library.h"
#include "platform/tests/registrytestsupport.h"

namespace {

// The station reports degrees at 57.3 to the radian and knots from metres per second.
constexpr double DegreesPerRadian = 57.3;
constexpr double KnotsPerMs = 1.9438445;
// Goes to radians with the exact pi and back with 57.3, so the result is slightly larger than the
// input: 180 degrees become about 180.013. That gap is more than twice AngleResolution (about
// 0.0057), so comparing with the plain degrees would fail for large angles.
double stationDegrees(double degrees)
{
    return degrees * M_PI / 180.0 * DegreesPerRadian;
}
// Resolutions of the PGN fields, in the units the probe prints.
constexpr double AngleResolution = 0.0001 * DegreesPerRadian; // 0.0001 rad
constexpr double SpeedResolution = 0.01 * KnotsPerMs; // 0.01 m/s
constexpr double TemperatureResolution = 0.01; // 0.01 K
// Rounding to tenths moves a value by up to 0.05 and the angle step adds about 0.0057, which gives
// about 0.0557 in all.
constexpr double Tenth = 0.05 + AngleResolution; // the station rounds these to tenths

struct Line
{
    std::string op;
    QJsonArray args;
};

// Runs n2k-probe with the arguments and gives what it printed.
std::vector<Line> runProbe(const std::string &arguments, int *status = nullptr)
{
    // The shell splits the arguments at blanks, so callers pass several options in one string.
    // Standard error is dropped, so the pipe carries only what the probe prints on standard
    // output.
    const std::string command
        = platform::Library::programDirectory() + "/n2k-probe " + arguments + " 2>/dev/null";
    std::vector<Line> lines;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    // A printed line has to fit in here with its newline: fgets would hand over a longer one in
    // pieces, and each piece would be parsed as a line of its own.
    char buffer[65536];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(buffer), &error);
        // EXPECT and not ASSERT, as an ASSERT returns without a value and cannot stand in a
        // function that returns the lines.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << buffer;
        const QJsonObject o = doc.object();
        EXPECT_EQ(o.size(), 2) << buffer;
        lines.push_back({ o.value("op").toString().toStdString(), o.value("args").toArray() });
    }
    // pclose waits for the command to end and gives a wait status, not an exit code. An end by a
    // signal is passed on as -1, which no exit code (0 to 255) can equal.
    const int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return lines;
}

// One printed value: argument index of an operation, or a field of the record at that index.
struct Expected
{
    const char *op;
    // Argument 0 is the node's address, which check() compares on its own, so the values start at
    // 1.
    int index;
    const char *field; // nullptr: the argument itself
    double value;
    double tolerance;
};

struct PgnCase
{
    uint32_t pgn;
    std::vector<Expected> expected;
};

// start() sets the schedule but not the station's values, so the tests rely on the emulator
// measuring the same defaults as this object.
const n2kemu::WeatherValues sent; // what the simulated station measures

// Names a case after its PGN, such as Pgn130310. Googletest wants unique names of letters, digits
// and underscores, so a PGN can stand only once in the list below.
std::string caseName(const testing::TestParamInfo<PgnCase> &info)
{
    return "Pgn" + std::to_string(info.param.pgn);
}

class ProbeWithEmulator : public testing::Test
{
protected:
    // A weather station that sends only the PGN, quickly.
    void start(const std::vector<uint32_t> &pgns)
    {
        n2kemu::EmulatorOptions o;
        o.restartMs = 50;
        o.station.schedule.clear();
        for (uint32_t pgn : pgns)
            o.station.schedule.push_back({ pgn, 20 });
        emulator = std::make_unique<n2kemu::GatewayEmulator>(o);
        std::string error;
        ASSERT_TRUE(emulator->start(&error)) << error;
        ASSERT_GT(emulator->comPort(), 0);
    }
    void TearDown() override
    {
        if (emulator)
            emulator->stop();
    }
    // Every expected value was printed at least once, and every print of it is within tolerance.
    void check(const std::vector<Line> &lines, const std::vector<Expected> &expected)
    {
        for (const Expected &e : expected) {
            // Counts the prints, as the checks in the loop do not run at all for an operation that
            // is missing; the count is what makes that case fail.
            int seen = 0;
            for (const Line &l : lines) {
                if (l.op != e.op)
                    continue;
                ++seen;
                EXPECT_EQ(l.args.at(0).toInt(), station) << e.op << ": the node's address first";
                const QJsonValue v
                    = e.field ? l.args.at(e.index).toObject().value(e.field) : l.args.at(e.index);
                ASSERT_TRUE(v.isDouble()) << e.op << " " << e.index;
                EXPECT_NEAR(v.toDouble(), e.value, e.tolerance)
                    << e.op << " " << e.index << (e.field ? e.field : "");
            }
            EXPECT_GT(seen, 0) << e.op << " was not printed";
        }
    }

    testsupport::TempHives hives;
    std::unique_ptr<n2kemu::GatewayEmulator> emulator;
    // The address the tests expect the station to claim; the --sensor options below spell it out
    // as 35.
    const int station = 35;
};

TEST_F(ProbeWithEmulator, PrintsTheApparentAndTrueWindTheWeatherStationSent)
{
    start({ 130306 });
    const auto lines = runProbe(
        "--device COM" + std::to_string(emulator->comPort()) + " --seconds 10 --count 40");
    ASSERT_FALSE(lines.empty());
    // The first notification is the station's address claim, which gives it every role.
    EXPECT_EQ(lines[0].op, "NotifyAddressClaim");
    EXPECT_EQ(lines[0].args.at(0).toObject().value("sourceAddress").toInt(), station);
    EXPECT_EQ(lines[0].args.at(0).toObject().value("manufacturerCode").toInt(), 1211);
    check(lines,
        {
            { "NotifyWindSpeedAppKts", 1, nullptr, sent.apparentWindSpeed * KnotsPerMs,
                SpeedResolution },
            { "NotifyWindDirAppTBow", 1, nullptr, stationDegrees(sent.apparentWindAngle),
                AngleResolution },
            { "NotifyWindSpeedTrueKts", 1, nullptr, sent.trueWindSpeed * KnotsPerMs,
                SpeedResolution },
            { "NotifyWindDirTrueTNorth", 1, nullptr, stationDegrees(sent.trueWindDirection),
                AngleResolution },
        });
}

// Both PGNs are scheduled in each run, so a missing wind or air value comes from the role
// assignment and not from the schedule.
TEST_F(ProbeWithEmulator, RolesGoOnlyWhereTheyAreAssigned)
{
    start({ 130306, 130310 });
    const std::string device = "--device COM" + std::to_string(emulator->comPort());
    struct Case
    {
        const char *sensor;
        bool wind;
        bool air;
    };
    // The last case gives the roles to address 36, which is not the station's 35, so neither
    // operation may appear.
    for (const Case &c :
        { Case { "--sensor wind=35", true, false }, Case { "--sensor weather=35", false, true },
            Case { "--sensor all=36", false, false } }) {
        // No --count here: the run has to last its whole time to show that an operation does not
        // come.
        const auto lines = runProbe(device + " " + c.sensor + " --seconds 2");
        bool wind = false, air = false;
        for (const Line &l : lines) {
            wind = wind || l.op == "NotifyWindSpeedAppKts";
            air = air || l.op == "NotifyAirTempC";
        }
        EXPECT_EQ(wind, c.wind) << c.sensor;
        EXPECT_EQ(air, c.air) << c.sensor;
    }
}

TEST_F(ProbeWithEmulator, BadArgumentsAndAMissingGatewayAreRefused)
{
    start({});
    struct Case
    {
        std::string arguments;
        int status;
    };
    // The first four are refused for their arguments with status 1: no device, an unknown role
    // name, an address above the 255 a uint8_t holds, and a count that is no number. The last is
    // well formed but names the port one above the emulator's, and ends with 2.
    for (const Case &c : { Case { "", 1 }, Case { "--device COM1 --sensor mast=3", 1 },
             Case { "--device COM1 --sensor wind=300", 1 }, Case { "--device COM1 --count x", 1 },
             Case {
                 "--device COM" + std::to_string(emulator->comPort() + 1) + " --seconds 1", 2 } }) {
        int status = -1;
        EXPECT_TRUE(runProbe(c.arguments, &status).empty()) << c.arguments;
        EXPECT_EQ(status, c.status) << c.arguments;
    }
}

class ProbePerPgn : public ProbeWithEmulator, public testing::WithParamInterface<PgnCase>
{
};

// Only one PGN is scheduled, so the values found must have come from it. No --sensor is given,
// which leaves the roles to the first node that claims.
TEST_P(ProbePerPgn, PrintsEachValueThePgnCarried)
{
    start({ GetParam().pgn });
    const auto lines = runProbe(
        "--device COM" + std::to_string(emulator->comPort()) + " --seconds 10 --count 30");
    check(lines, GetParam().expected);
}

const double MillibarsPerHectopascal = 1.0;

// Googletest finds this by the argument's type, so it stays in the same namespace as PgnCase;
// without it a failure would show the raw bytes of the case.
void PrintTo(const PgnCase &c, std::ostream *os)
{
    *os << "PGN " << c.pgn;
}

// Counts and modes have a tolerance of 0 and must match exactly. The yaw goes through
// std::remainder because the field is signed: 270 degrees are expected as -90. The depth in feet
// divides both the value and its tolerance by 0.3048, so 0.011 m allow about 0.036 ft.
INSTANTIATE_TEST_SUITE_P(Pgns, ProbePerPgn,
    testing::Values(
        PgnCase { 130310,
            {
                { "NotifyWaterTempC", 1, nullptr, sent.waterTemperature, TemperatureResolution },
                { "NotifyAirTempC", 1, nullptr, sent.airTemperature, TemperatureResolution },
                // whole hectopascals
                { "NotifyBarometricPressureBars", 1, nullptr,
                    sent.pressure *MillibarsPerHectopascal, 0.5 },
            } },
        PgnCase { 130311,
            {
                { "NotifyAirTempC", 1, nullptr, sent.airTemperature, TemperatureResolution },
                { "NotifyHumidityRel", 1, nullptr, sent.humidity, 0.004 },
                { "NotifyBarometricPressureBars", 1, nullptr, sent.pressure, 0.5 },
            } },
        PgnCase { 130312,
            {
                { "NotifyDewPointC", 1, nullptr, sent.dewPoint, TemperatureResolution },
                { "NotifyWindChillAppC", 1, nullptr, sent.windChillApparent,
                    TemperatureResolution },
                { "NotifyWindChillTrueC", 1, nullptr, sent.windChillTrue, TemperatureResolution },
                { "NotifyHeatIndexC", 1, nullptr, sent.heatIndex, TemperatureResolution },
            } },
        PgnCase { 130313, { { "NotifyHumidityRel", 1, nullptr, sent.humidity, 0.004 } } },
        PgnCase {
            130314, { { "NotifyBarometricPressureBars", 1, nullptr, sent.pressure, 0.001 } } },
        PgnCase { 127250,
            {
                { "NotifyHeadingMag", 1, nullptr, sent.heading, Tenth },
                { "NotifyMagneticVar", 1, nullptr, sent.variation, Tenth },
            } },
        PgnCase { 127251,
            { { "NotifyRateOfTurnD", 1, nullptr, stationDegrees(sent.rateOfTurn), 1e-4 } } },
        PgnCase { 127257,
            {
                // a signed field: beyond 180 degrees it is the negative equivalent
                { "NotifyAttYawD", 1, nullptr, stationDegrees(std::remainder(sent.yaw, 360.0)),
                    AngleResolution },
                { "NotifyAttPitchD", 1, nullptr, stationDegrees(sent.pitch), AngleResolution },
                { "NotifyAttRollD", 1, nullptr, stationDegrees(sent.roll), AngleResolution },
            } },
        PgnCase { 128259,
            { { "NotifyWaterSpeedKts", 1, nullptr, sent.speedThroughWater *KnotsPerMs,
                SpeedResolution } } },
        PgnCase { 128267,
            {
                // below the surface: the transducer's depth plus its offset
                { "NotifyWaterDepth", 1, "depthMetres", sent.depth + sent.depthOffset, 0.011 },
                { "NotifyWaterDepth", 1, "offsetMetres", sent.depthOffset, 0.001 },
                { "NotifyWaterDepth", 1, "depthFeet", (sent.depth + sent.depthOffset) / 0.3048,
                    0.011 / 0.3048 },
            } },
        PgnCase { 129025,
            {
                { "NotifyGPSPosition", 1, nullptr, sent.latitude, 1e-7 },
                { "NotifyGPSPosition", 2, nullptr, sent.longitude, 1e-7 },
            } },
        PgnCase { 129026,
            {
                { "NotifyGPSCog", 1, nullptr, stationDegrees(sent.courseOverGround),
                    AngleResolution },
                { "NotifyGPSSogKts", 1, nullptr, sent.speedOverGround *KnotsPerMs,
                    SpeedResolution },
            } },
        PgnCase { 129029,
            {
                { "NotifyGPSPosition", 1, nullptr, sent.latitude, 1e-9 },
                { "NotifyGPSPosition", 2, nullptr, sent.longitude, 1e-9 },
                { "NotifyGPSPosition", 3, nullptr, double(sent.gnssMethod), 0 },
            } },
        PgnCase { 129539, { { "NotifyGPSMode", 1, nullptr, double(sent.gnssMode), 0 } } },
        PgnCase { 129540,
            {
                { "NotifyGPSNumSatsInView", 1, nullptr, double(sent.satellitesInView), 0 },
                { "NotifyGPSNumSatsUsed", 1, nullptr, double(sent.satellitesUsed), 0 },
            } }),
    caseName);

} // namespace
