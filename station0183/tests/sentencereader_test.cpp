/*
 * Feeds NMEA 0183 text to the sentence reader and compares the operations it reports with tables
 * of expected calls. Three tables share the helpers: single sentences on a fresh reader, timed
 * sequences on one reader that check preference and the joining of halves, and raw lines that
 * check what is dropped and how it is counted. In each, the input goes through feed(), a
 * RecordingCallback collects the calls, and expectCalls() or the counters judge the result. The
 * single tests after the tables cover split input, settings, position text and number output under
 * a comma locale.
 */
#include "station0183/sentencereader.h"

#include "platform/tests/commalocale.h"
#include "station0183/notifyjsonwriter.h"
#include "station0183/tests/recordingcallback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using nmea0183::makeSentence;

namespace {

// Expected where an operation has a value that the sentence did not give, such as a course without
// its magnetic half.
constexpr double ND = NO_DATA_VALUE_0183;

struct Expected
{
    std::string op;
    std::vector<double> numbers;
};

// A row of the table: one sentence and the complete list of operations it leads to, in order. An
// empty list says that the sentence is valid but must report nothing.
struct SentenceCase
{
    // Becomes the suffix of the test name through the lambda at the end of the table, so
    // GoogleTest needs it unique in the table and made of letters, digits and underscores.
    const char *name;
    const char *body; // without '$', checksum and line end
    std::vector<Expected> expected;
};

std::ostream &operator<<(std::ostream &os, const SentenceCase &c)
{
    return os << c.name;
}

std::string describe(const std::vector<RecordedCall> &calls)
{
    std::string s;
    for (const auto &c : calls) {
        s += c.op + "(";
        for (double n : c.numbers)
            s += std::to_string(n) + " ";
        s += ") ";
    }
    return s;
}

// Requires the same operations with the same arguments in the same order, and no extra ones. The
// ASSERT checks guard the indexing that follows them; on failure they leave this helper only, and
// the calling test goes on.
void expectCalls(const std::vector<RecordedCall> &calls, const std::vector<Expected> &expected)
{
    ASSERT_EQ(calls.size(), expected.size()) << describe(calls);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].op, expected[i].op) << describe(calls);
        ASSERT_EQ(calls[i].numbers.size(), expected[i].numbers.size())
            << calls[i].op << ": " << describe(calls);
        // The absolute tolerance of 1e-4 absorbs rounding in unit conversions and in minutes
        // turned into degrees, such as 31.000 minutes giving 0.516666667.
        for (size_t k = 0; k < expected[i].numbers.size(); ++k)
            EXPECT_NEAR(calls[i].numbers[k], expected[i].numbers[k], 1e-4)
                << calls[i].op << " argument " << k;
    }
}

class SentenceTable : public testing::TestWithParam<SentenceCase>
{
};

TEST_P(SentenceTable, DecodesToOperations)
{
    // Declared before the reader, which keeps a pointer to it, so that it is destroyed after the
    // reader.
    RecordingCallback cb;
    CSentenceReader reader(&cb);
    // The wall-clock 1000 comes back as the time of the rain item in XdrRain. The monotonic 100000
    // merely has to be some instant, since a fresh reader has heard no preferred sentence yet.
    reader.feed(makeSentence(GetParam().body), ReaderClock { 100000, 1000 });
    // Expected for rows without operations as well: MwvStatusV has a correct checksum and counts
    // as valid, although its status V keeps the wind from being reported.
    EXPECT_EQ(reader.counters().valid, 1u);
    expectCalls(cb.calls(), GetParam().expected);
}

const double Kmh10 = 10.0; // 18.52 km/h
const double Ms5 = 5 * 1.943844;

INSTANTIATE_TEST_SUITE_P(Standard, SentenceTable,
    testing::Values(
        // wind
        SentenceCase { "MwvRelativeKnots", "WIMWV,045.0,R,10.5,N,A",
            { { "NotifyWindDirAppTBow", { 45 } }, { "NotifyWindSpeedAppKts", { 10.5 } } } },
        SentenceCase { "MwvRelativeMetresPerSecond", "WIMWV,270,R,5.0,M,A",
            { { "NotifyWindDirAppTBow", { 270 } }, { "NotifyWindSpeedAppKts", { Ms5 } } } },
        SentenceCase { "MwvRelativeKmh", "WIMWV,10,R,18.52,K,A",
            { { "NotifyWindDirAppTBow", { 10 } }, { "NotifyWindSpeedAppKts", { Kmh10 } } } },
        SentenceCase {
            "MwvTrue", "WIMWV,350,T,12,N,A", { { "NotifyWindDirSpeedTrueTBow", { 350, 12 } } } },
        SentenceCase { "MwvTrueNoSpeed", "WIMWV,350,T,,N,A",
            { { "NotifyWindDirSpeedTrueTBow", { 350, ND } } } },
        SentenceCase { "MwvStatusV", "WIMWV,045.0,R,10.5,N,V", {} },
        SentenceCase {
            "MwvEmptyAngle", "WIMWV,,R,10.5,N,A", { { "NotifyWindSpeedAppKts", { 10.5 } } } },
        SentenceCase {
            "MwvUnknownUnit", "WIMWV,045,R,10.5,X,A", { { "NotifyWindDirAppTBow", { 45 } } } },
        SentenceCase { "MwvAllEmpty", "WIMWV,,R,,N,A", {} },
        SentenceCase { "VwrLeft", "IIVWR,30,L,10,N,,,,",
            { { "NotifyWindDirAppTBow", { 330 } }, { "NotifyWindSpeedAppKts", { 10 } } } },
        SentenceCase { "VwrMetresPerSecond", "IIVWR,30,R,,N,5,M,,",
            { { "NotifyWindDirAppTBow", { 30 } }, { "NotifyWindSpeedAppKts", { Ms5 } } } },
        SentenceCase { "VwrKmh", "IIVWR,30,R,,N,,M,18.52,K",
            { { "NotifyWindDirAppTBow", { 30 } }, { "NotifyWindSpeedAppKts", { Kmh10 } } } },
        SentenceCase { "VwrNoSide", "IIVWR,30,,10,N,,,,", { { "NotifyWindSpeedAppKts", { 10 } } } },
        SentenceCase {
            "VwtLeft", "IIVWT,100,L,8,N,,,,", { { "NotifyWindDirSpeedTrueTBow", { 260, 8 } } } },
        SentenceCase { "Mwd", "WIMWD,180,T,175,M,15,N,7.7,M",
            { { "NotifyWindDirTrueTNorth", { 180, 175 } }, { "NotifyWindSpeedTrueKts", { 15 } } } },
        SentenceCase { "MwdTrueOnlyMetresPerSecond", "WIMWD,180,T,,M,,N,5,M",
            { { "NotifyWindDirTrueTNorth", { 180, ND } }, { "NotifyWindSpeedTrueKts", { Ms5 } } } },
        // weather
        SentenceCase { "MdaFull",
            "WIMDA,29.92,I,1.0132,B,21.5,C,18.0,C,65.0,,14.6,C,180,T,175,M,15,N,7.7,M",
            { { "NotifyBarometricPressureIn", { 29.92 } },
                { "NotifyBarometricPressureBars", { 1013.2 } }, { "NotifyAirTempC", { 21.5 } },
                { "NotifyWaterTempC", { 18 } }, { "NotifyHumidityRel", { 65 } },
                { "NotifyDewPointC", { 14.6 } }, { "NotifyWindDirTrueTNorth", { 180, 175 } },
                { "NotifyWindSpeedTrueKts", { 15 } } } },
        SentenceCase { "MdaAirOnly", "WIMDA,,I,,B,-4.5,C,,C,,,,C,,T,,M,,N,,M",
            { { "NotifyAirTempC", { -4.5 } } } },
        SentenceCase { "MdaWrongUnitLetter", "WIMDA,29.92,B,,B,,C,,C,,,,C,,T,,M,,N,,M", {} },
        SentenceCase { "XdrAirTemp", "WIXDR,C,22.5,C,TempAir", { { "NotifyAirTempC", { 22.5 } } } },
        SentenceCase {
            "XdrAirTempFahrenheitNoId", "WIXDR,C,72.5,F,", { { "NotifyAirTempC", { 22.5 } } } },
        SentenceCase { "XdrPitchRoll", "WIXDR,A,-3.5,D,PTCH,A,2.0,D,ROLL",
            { { "NotifyAttPitchD", { -3.5 } }, { "NotifyAttRollD", { 2 } } } },
        SentenceCase { "XdrPressureBars", "WIXDR,P,1.0132,B,Barometer",
            { { "NotifyBarometricPressureBars", { 1013.2 } } } },
        SentenceCase { "XdrPressurePascal", "WIXDR,P,101320,P,Barometer",
            { { "NotifyBarometricPressureBars", { 1013.2 } } } },
        SentenceCase { "XdrPressureInches", "WIXDR,P,29.92,I,Barometer",
            { { "NotifyBarometricPressureIn", { 29.92 } } } },
        SentenceCase {
            "XdrHumidity", "WIXDR,H,55.5,P,Humidity", { { "NotifyHumidityRel", { 55.5 } } } },
        SentenceCase { "XdrDewPointHeatIndex", "WIXDR,C,12.5,C,DewPoint,C,30.1,C,HeatIndex",
            { { "NotifyDewPointC", { 12.5 } }, { "NotifyHeatIndexC", { 30.1 } } } },
        SentenceCase { "XdrWindChills", "WIXDR,C,-5.0,C,WindChill,C,-7.5,C,WindChillTrue",
            { { "NotifyWindChillAppC", { -5 } }, { "NotifyWindChillTrueC", { -7.5 } } } },
        SentenceCase {
            "XdrIdsIgnoreCase", "WIXDR,C,12.5,C,dewpoint", { { "NotifyDewPointC", { 12.5 } } } },
        SentenceCase { "XdrRain", "WIXDR,V,12.5,M,RainAccum",
            { { "NotifyRain", { 12.5, 1000, ND, 0, ND, 0, ND, 0 } } } },
        SentenceCase { "XdrEmptyValue", "WIXDR,C,,C,TempAir", {} },
        SentenceCase { "XdrUnknownId", "WIXDR,C,20,C,EngineRoom,A,5,D,Yaw", {} },
        SentenceCase { "XdrTruncatedQuadruplet", "WIXDR,C,20,C,TempAir,A,5",
            { { "NotifyAirTempC", { 20 } } } },
        // GNSS
        SentenceCase { "GgaNorthEast",
            "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
            { { "NotifyGPSPosition", { 48.1173, 11.516666667, 1 } },
                { "NotifyGPSNumSatsUsed", { 8, ND } } } },
        SentenceCase { "GgaSouthWestDifferential",
            "GPGGA,123519,4807.038,S,01131.000,W,2,08,0.9,545.4,M,46.9,M,,",
            { { "NotifyGPSPosition", { -48.1173, -11.516666667, 2 } },
                { "NotifyGPSNumSatsUsed", { 8, ND } } } },
        SentenceCase { "GgaNoFix", "GPGGA,123519,,,,,0,00,,,M,,M,,",
            { { "NotifyGPSNumSatsUsed", { 0, 0 } } } },
        SentenceCase {
            "GgaMinutesOutOfRange", "GPGGA,123519,4861.000,N,01131.000,E,1,,,,,,,,", {} },
        SentenceCase { "GllDifferential", "GPGLL,4916.45,N,12311.12,W,225444,A,D",
            { { "NotifyGPSPosition", { 49.274166667, -123.185333333, 2 } } } },
        SentenceCase { "GllOldWithoutMode", "GPGLL,4916.45,S,12311.12,E,225444,A",
            { { "NotifyGPSPosition", { -49.274166667, 123.185333333, 1 } } } },
        SentenceCase { "GllStatusV", "GPGLL,4916.45,N,12311.12,W,225444,V,N", {} },
        SentenceCase { "GllModeNotValid", "GPGLL,4916.45,N,12311.12,W,225444,A,N", {} },
        SentenceCase { "RmcFull",
            "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A",
            { { "NotifyGPSPosition", { 48.1173, 11.516666667, 1 } },
                { "NotifyGPSSogKts", { 22.4 } }, { "NotifyMagneticVar", { -3.1 } },
                { "NotifyGPSCog", { 84.4, 87.5 } } } },
        SentenceCase { "RmcEstimatedNoVariation",
            "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,,E",
            { { "NotifyGPSPosition", { 48.1173, 11.516666667, 6 } },
                { "NotifyGPSSogKts", { 22.4 } }, { "NotifyGPSCog", { 84.4, ND } } } },
        SentenceCase { "RmcEastVariationWraps", "GPRMC,123519,A,,,,,0.0,002.0,230394,005.0,E,S",
            { { "NotifyGPSSogKts", { 0 } }, { "NotifyMagneticVar", { 5 } },
                { "NotifyGPSCog", { 2, 357 } } } },
        SentenceCase { "RmcStatusV",
            "GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,N", {} },
        SentenceCase { "Vtg", "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A",
            { { "NotifyGPSCog", { 54.7, 34.4 } }, { "NotifyGPSSogKts", { 5.5 } } } },
        SentenceCase { "VtgKmhOnly", "GPVTG,054.7,T,,M,,N,18.52,K,D",
            { { "NotifyGPSCog", { 54.7, ND } }, { "NotifyGPSSogKts", { Kmh10 } } } },
        SentenceCase { "VtgModeNotValid", "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,N", {} },
        SentenceCase { "Gsa3d", "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
            { { "NotifyGPSNumSatsUsed", { 5, 2 } } } },
        SentenceCase {
            "GsaNoFix", "GPGSA,A,1,,,,,,,,,,,,,,,", { { "NotifyGPSNumSatsUsed", { 0, 0 } } } },
        SentenceCase { "GsvFirst",
            "GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00",
            { { "NotifyGPSNumSatsInView", { 11 } } } },
        SentenceCase {
            "GsvSecond", "GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00", {} },
        // heading, attitude
        SentenceCase { "HdgFull", "HCHDG,98.3,0.0,E,12.6,W",
            { { "NotifyHeading", { 98.3, 85.7 } }, { "NotifyMagneticVar", { -12.6 } } } },
        SentenceCase { "HdgSensorOnly", "HCHDG,98.3,,,,", { { "NotifyHeading", { 98.3, ND } } } },
        SentenceCase { "HdgDeviationWestVariationEast", "HCHDG,98.3,1.5,W,2.0,E",
            { { "NotifyHeading", { 96.8, 98.8 } }, { "NotifyMagneticVar", { 2 } } } },
        SentenceCase { "HdgEmpty", "HCHDG,,,,,", {} },
        SentenceCase { "Hdt", "HEHDT,274.07,T", { { "NotifyHeading", { ND, 274.07 } } } },
        SentenceCase { "Ths", "INTHS,274.07,A", { { "NotifyHeading", { ND, 274.07 } } } },
        SentenceCase { "ThsInvalid", "INTHS,274.07,V", {} },
        SentenceCase { "Hdm", "HCHDM,271.5,M", { { "NotifyHeading", { 271.5, ND } } } },
        SentenceCase { "RotToPort", "TIROT,-30.0,A", { { "NotifyRateOfTurnD", { -0.5 } } } },
        SentenceCase { "RotInvalid", "TIROT,-30.0,V", {} },
        // water
        SentenceCase { "DptOffsetWaterline", "SDDPT,12.5,0.5",
            { { "NotifyWaterDepth", { 3, 13.0, 0.5, 13.0 * 3.2808398950131235 } } } },
        SentenceCase { "DptOffsetKeel", "SDDPT,12.5,-1.2,100",
            { { "NotifyWaterDepth", { 3, 11.3, -1.2, 11.3 * 3.2808398950131235 } } } },
        SentenceCase { "DptNoOffset", "SDDPT,12.5,",
            { { "NotifyWaterDepth", { 1, 12.5, ND, 12.5 * 3.2808398950131235 } } } },
        SentenceCase { "DptEmptyDepth", "SDDPT,,0.5", {} },
        SentenceCase { "DbtMetres", "SDDBT,41.0,f,12.5,M,6.8,F",
            { { "NotifyWaterDepth", { 1, 12.5, ND, 12.5 * 3.2808398950131235 } } } },
        SentenceCase { "DbtFeetOnly", "SDDBT,41.0,f,,M,,F",
            { { "NotifyWaterDepth", { 1, 41.0 / 3.2808398950131235, ND, 41.0 } } } },
        SentenceCase { "DbtFathomsOnly", "SDDBT,,f,,M,5,F",
            { { "NotifyWaterDepth", { 1, 9.144, ND, 9.144 * 3.2808398950131235 } } } },
        SentenceCase {
            "VhwKnots", "VWVHW,,T,,M,6.5,N,12.0,K", { { "NotifyWaterSpeedKts", { 6.5, 255 } } } },
        SentenceCase {
            "VhwKmhOnly", "VWVHW,,T,,M,,N,18.52,K", { { "NotifyWaterSpeedKts", { Kmh10, 255 } } } },
        SentenceCase { "Vbw", "VWVBW,6.1,0.2,A,,,V", { { "NotifyWaterSpeedKts", { 6.1, 255 } } } },
        SentenceCase { "VbwInvalid", "VWVBW,6.1,0.2,V,,,V", {} },
        SentenceCase { "Mtw", "YXMTW,17.5,C", { { "NotifyWaterTempC", { 17.5 } } } },
        SentenceCase { "MtwFahrenheit", "YXMTW,63.5,F", { { "NotifyWaterTempC", { 17.5 } } } },
        SentenceCase { "MtwEmpty", "YXMTW,,C", {} },
        // valid but nothing for us
        SentenceCase { "UnknownType", "GPZDA,201530.00,04,07,2002,00,00", {} },
        SentenceCase { "ProprietaryWithoutHandler", "PNMB,MDL,X", {} }),
    [](const testing::TestParamInfo<SentenceCase> &info) { return info.param.name; });

// --- preference between sentences and pairs reported in halves ---

struct Timed
{
    int64_t ms;
    const char *body;
};

// Sentences for one reader at given times, with the operations of the whole run in one list. A
// sentence that is dropped in favour of a preferred one simply leaves no entry.
struct SequenceCase
{
    const char *name;
    std::vector<Timed> input;
    std::vector<Expected> expected;
};

std::ostream &operator<<(std::ostream &os, const SequenceCase &c)
{
    return os << c.name;
}

class SentenceSequence : public testing::TestWithParam<SequenceCase>
{
};

TEST_P(SentenceSequence, Decodes)
{
    RecordingCallback cb;
    CSentenceReader reader(&cb);
    // One reader takes the whole sequence because the last-seen times, kept halves and rain items
    // live in it. The division drops the fraction, so 2000 ms is wall-clock second 2 and 500 ms is
    // second 0.
    for (const Timed &t : GetParam().input)
        reader.feed(makeSentence(t.body), ReaderClock { t.ms, uint32_t(t.ms / 1000) });
    expectCalls(cb.calls(), GetParam().expected);
}

// The times test the 5000 ms holds. MDA air at 0 suppresses XDR at 1000 but not at 6000; XDR that
// comes first is used, as nothing preferred has been heard. A true heading from 0 joins the
// magnetic one at 1000 and is too old at 7000, so it becomes ND. GSV counts add up by talker: 11,
// then 11 + 7 = 18, then 10 + 7 = 17; at 9000 the GP count is 8800 ms old and drops out, leaving
// 6. GSA takes the 9 from GGA, not its own 5 ids.
INSTANTIATE_TEST_SUITE_P(Preference, SentenceSequence,
    testing::Values(
        SequenceCase { "MdaAirWinsOverXdrWhileFresh",
            { { 0, "WIMDA,,I,,B,20.0,C,,C,,,,C,,T,,M,,N,,M" }, { 1000, "WIXDR,C,25.0,C,TempAir" },
                { 6000, "WIXDR,C,26.0,C,TempAir" } },
            { { "NotifyAirTempC", { 20 } }, { "NotifyAirTempC", { 26 } } } },
        SequenceCase { "XdrAirBeforeMdaIsUsed",
            { { 0, "WIXDR,C,25.0,C,TempAir" }, { 100, "WIMDA,,I,,B,20.0,C,,C,,,,C,,T,,M,,N,,M" } },
            { { "NotifyAirTempC", { 25 } }, { "NotifyAirTempC", { 20 } } } },
        SequenceCase { "GgaPositionWinsOverRmc",
            { { 0, "GPGGA,1,4807.038,N,01131.000,E,1,,,,,,,," },
                { 500, "GPRMC,1,A,4900.000,N,01131.000,E,,,230394,,,A" } },
            { { "NotifyGPSPosition", { 48.1173, 11.516666667, 1 } } } },
        SequenceCase { "VtgCourseWinsOverRmc",
            { { 0, "GPVTG,054.7,T,034.4,M,005.5,N,,K,A" },
                { 500, "GPRMC,1,A,,,,,6.0,60.0,230394,,,A" } },
            { { "NotifyGPSCog", { 54.7, 34.4 } }, { "NotifyGPSSogKts", { 5.5 } } } },
        SequenceCase { "HeadingHalvesCombineWhileFresh",
            { { 0, "HEHDT,274.0,T" }, { 1000, "HCHDM,271.5,M" }, { 7000, "HCHDM,272.5,M" } },
            { { "NotifyHeading", { ND, 274 } }, { "NotifyHeading", { 271.5, 274 } },
                { "NotifyHeading", { 272.5, ND } } } },
        SequenceCase { "GsaTakesGgaCount",
            { { 0, "GPGGA,1,4807.038,N,01131.000,E,1,09,,,,,,," },
                { 100, "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1" } },
            { { "NotifyGPSPosition", { 48.1173, 11.516666667, 1 } },
                { "NotifyGPSNumSatsUsed", { 9, ND } }, { "NotifyGPSNumSatsUsed", { 9, 2 } } } },
        SequenceCase { "GsvTalkersAddUp",
            { { 0, "GPGSV,1,1,11" }, { 100, "GLGSV,1,1,07" }, { 200, "GPGSV,1,1,10" },
                { 9000, "GLGSV,1,1,06" } },
            { { "NotifyGPSNumSatsInView", { 11 } }, { "NotifyGPSNumSatsInView", { 18 } },
                { "NotifyGPSNumSatsInView", { 17 } }, { "NotifyGPSNumSatsInView", { 6 } } } },
        SequenceCase { "RainKeepsOtherItems",
            { { 1000, "WIXDR,V,12.5,M,RainAccum" }, { 2000, "WIXDR,R,3.5,M,RainIntensity" } },
            { { "NotifyRain", { 12.5, 1, ND, 0, ND, 0, ND, 0 } },
                { "NotifyRain", { 12.5, 1, ND, 0, 3.5, 2, ND, 0 } } } }),
    [](const testing::TestParamInfo<SequenceCase> &info) { return info.param.name; });

// --- line handling: what is dropped and counted ---

struct LineCase
{
    const char *name;
    // Raw bytes with their own line ends, unlike the other tables, whose bodies are completed by
    // makeSentence().
    std::string input;
    uint64_t valid;
    uint64_t badChecksum;
    uint64_t overLong;
    uint64_t garbage;
    size_t calls;
};

std::ostream &operator<<(std::ostream &os, const LineCase &c)
{
    return os << c.name;
}

class LineHandling : public testing::TestWithParam<LineCase>
{
};

TEST_P(LineHandling, DropsAndCounts)
{
    const LineCase &c = GetParam();
    RecordingCallback cb;
    CSentenceReader reader(&cb);
    reader.feed(c.input, ReaderClock {});
    EXPECT_EQ(reader.counters().valid, c.valid);
    EXPECT_EQ(reader.counters().badChecksum, c.badChecksum);
    EXPECT_EQ(reader.counters().overLong, c.overLong);
    EXPECT_EQ(reader.counters().garbage, c.garbage);
    EXPECT_EQ(cb.calls().size(), c.calls) << describe(cb.calls());
}

// Takes the checksum as given instead of computing it, for rows that need a wrong one or
// lower-case digits.
std::string withChecksum(const std::string &body, const char *sum)
{
    return "$" + body + "*" + sum + "\r\n";
}

// A known good sentence with one operation. Placed after a faulty line, it adds one to valid and
// one to calls if the reader has recovered.
const std::string Mtw = makeSentence("YXMTW,17.5,C");
// 5 + 17 + 60 = 82 characters of body; the start character, the star and two checksum digits make
// 86 before the line end.
const std::string LongBody = "WIXDR" + std::string(",C,20.0,C,TempAir") + std::string(60, '0');

// The longest line allowed has 80 characters before CR LF: the type with its comma is 6, 70 digits
// follow, and '$', '*' and the checksum add 4. One digit more is over-long. A line that starts
// with '$' but lacks a matching checksum counts as bad checksum, even a lone '$'; a control byte
// or a new '$' inside it makes it garbage. Empty lines count nowhere. Noise without line ends
// still counts: 3 * 82 + 10 bytes give 3. The literal with \x01 is split so that the 7 is not read
// as a hex digit.
INSTANTIATE_TEST_SUITE_P(Lines, LineHandling,
    testing::Values(LineCase { "Valid", Mtw, 1, 0, 0, 0, 1 },
        LineCase { "WrongChecksum", withChecksum("YXMTW,17.5,C", "00"), 0, 1, 0, 0, 0 },
        LineCase { "MissingChecksum", "$YXMTW,17.5,C\r\n", 0, 1, 0, 0, 0 },
        LineCase { "LowerCaseChecksum", withChecksum("GPZDA,1,2", "4b"), 1, 0, 0, 0, 0 },
        LineCase { "OverLongLine", makeSentence(LongBody) + Mtw, 1, 0, 1, 0, 1 },
        LineCase {
            "LongestAllowed", makeSentence("GPZDA," + std::string(80 - 10, '1')), 1, 0, 0, 0, 0 },
        LineCase { "OneTooLong", makeSentence("GPZDA," + std::string(80 - 9, '1')), 0, 0, 1, 0, 0 },
        LineCase { "GarbageThenValid", "\x13\xA7garbage\xFF\r\n" + Mtw, 1, 0, 0, 1, 1 },
        LineCase { "BinaryInsideSentence",
            "$YXMTW,1\x01"
            "7.5,C*00\r\n"
                + Mtw,
            1, 0, 0, 1, 1 },
        LineCase { "CutByNewStart", "$YXMTW,17" + Mtw, 1, 0, 0, 1, 1 },
        LineCase { "BareLineFeeds", "$YXMTW,17.5,C*" + Mtw.substr(Mtw.size() - 4, 2) + "\n", 1, 0,
            0, 0, 1 },
        LineCase { "EmptyLines", "\r\n\r\n\n", 0, 0, 0, 0, 0 },
        LineCase { "NoiseWithoutLineEnds", std::string(3 * 82 + 10, '\xC3'), 0, 0, 0, 3, 0 },
        LineCase { "OnlyStartCharacter", "$\r\n", 0, 1, 0, 0, 0 },
        LineCase { "StarInsideBody", withChecksum("YX*MTW", "00"), 0, 1, 0, 0, 0 },
        LineCase { "Encapsulated", makeSentence("AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0", '!'),
            1, 0, 0, 0, 0 }),
    [](const testing::TestParamInfo<LineCase> &info) { return info.param.name; });

// The partly received line survives between calls: with one byte per feed() the sentence is
// decoded once, when its line end arrives, and the second line-end byte does not decode it again.
TEST(SentenceReader, SentenceSplitOverFeedsIsDecoded)
{
    RecordingCallback cb;
    CSentenceReader reader(&cb);
    for (char c : Mtw)
        reader.feed(std::string(1, c), ReaderClock {});
    EXPECT_EQ(cb.count("NotifyWaterTempC"), 1u);
}

TEST(SentenceReader, BytesSinceValidCountsGarbageUntilAValidSentence)
{
    RecordingCallback cb;
    CSentenceReader reader(&cb);
    const std::string junk(300, '\x9C');
    reader.feed(junk, ReaderClock {});
    // No line end arrives in these 300 bytes, so the count grows with the bytes themselves, not
    // with finished lines.
    EXPECT_EQ(reader.bytesSinceValid(), 300u);
    reader.feed(Mtw, ReaderClock {});
    // The sentence's own bytes and its line end do not count as received since.
    EXPECT_EQ(reader.bytesSinceValid(), 0u);
}

// A list that is set replaces the default one instead of adding to it: P1 gives pitch 4, and PTCH,
// a default id, is no longer known. The lists not touched here keep their defaults.
TEST(SentenceReader, XdrIdsAreSettings)
{
    RecordingCallback cb;
    CSentenceReader reader(&cb);
    CSentenceReader::XdrIds ids;
    ids.pitch = { "P1" };
    reader.setXdrIds(ids);
    reader.feed(makeSentence("IIXDR,A,4.0,D,P1,A,5.0,D,PTCH"), ReaderClock {});
    expectCalls(cb.calls(), { { "NotifyAttPitchD", { 4 } } });
}

// Formats each position, cuts the text at its comma into digits and hemisphere letter, and parses
// it back. Four decimals of a minute are steps of about 1.7e-6 degrees, well inside the tolerance
// of 1e-5.
TEST(NmeaText, PositionsRoundTrip)
{
    // With -0.5 the whole degrees are 0, so the sign survives only in the letter W. -89.99999 is
    // 89 degrees 59.9994 minutes, just short of the next full degree.
    const struct
    {
        double lat, lon;
    } cases[] = { { 48.1173, 11.5166667 }, { -33.8568, 151.2153 }, { 0.0, -0.5 },
        { -89.99999, -179.99999 } };
    for (const auto &c : cases) {
        double lat = 0, lon = 0;
        const std::string la = nmea0183::formatLatitude(c.lat),
                          lo = nmea0183::formatLongitude(c.lon);
        ASSERT_TRUE(
            nmea0183::parseLatitude(la.substr(0, la.find(',')), la.substr(la.find(',') + 1), lat))
            << la;
        ASSERT_TRUE(
            nmea0183::parseLongitude(lo.substr(0, lo.find(',')), lo.substr(lo.find(',') + 1), lon))
            << lo;
        EXPECT_NEAR(lat, c.lat, 1e-5);
        EXPECT_NEAR(lon, c.lon, 1e-5);
    }
}

// A decimal comma from the locale must not reach the text: inside a sentence it would be taken as
// a field separator, and in JSON it would break the number.
TEST(NmeaText, SentencesAndDecodedLogsWriteAPointUnderACommaLocale)
{
    CommaLocale comma;
    // Without this check the test would pass in a locale with a decimal point and prove nothing.
    ASSERT_TRUE(comma.active()) << CommaLocale::Name << " is missing: run scripts/setup";
    // 0.1173 degrees are 7.038 minutes, written after two degree digits; longitude has three, so
    // 11.0916667 gives 011 and 05.5000.
    EXPECT_EQ(nmea0183::formatLatitude(48.1173), "4807.0380,N");
    EXPECT_EQ(nmea0183::formatLongitude(-11.0916667), "01105.5000,W");
    EXPECT_EQ(nmea0183::formatLatitude(0.0), "0000.0000,N");
    std::vector<std::string> lines;
    // The writer hands over one finished line for each operation; lines is captured by reference
    // and is declared first, so it outlives the writer.
    CNotifyJsonWriter writer([&](const std::string &line) { lines.push_back(line); });
    writer.NotifyAirTempC(21.5);
    writer.NotifyAttPitchD(-0.000125);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"op": "NotifyAirTempC", "args": [21.5]})");
    EXPECT_EQ(lines[1], R"({"op": "NotifyAttPitchD", "args": [-0.000125]})");
}

} // namespace
