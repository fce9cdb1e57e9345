/*
 * Drives an emulated weather instrument through simulated time and checks what it sends. Each test
 * sets quantities or hands the model checksummed command sentences, then calls tick with times in
 * milliseconds and examines the strings returned. Several tests feed those strings to the
 * program's own sentence reader, so a value passes through formatting and parsing before a
 * recording callback shows it. No clock or port is involved; time advances only by the argument of
 * tick. Drift is switched off wherever exact values are compared.
 */
#include "instrumentmodel.h"

#include "platform/tests/commalocale.h"
#include "station0183/sentencereader.h"
#include "station0183/tests/recordingcallback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Q = CInstrumentModel::Quantity;

// Every record enabled, every 100 ms.
void enableAll(CInstrumentModel &model)
{
    // The loop walks a copy, because the commands it sends are meant to change the model's own
    // table.
    const T_WX0183_ENABLES t = model.activeEnables();
    for (int i = 0; i < t.count; ++i) {
        // The last field is the interval in hundredths of a second, so 10 stands for 100 ms.
        const std::string body = std::string("PNMB,SEN,") + t.record[i].name + ",1,1,10";
        model.handleLine(nmea0183::makeSentence(body), 0);
    }
}

TEST(InstrumentModel, EverySentenceIsValidAndShortEnoughAtExtremes)
{
    // Each case lists only the quantities it changes; the others keep the model's starting values,
    // and an empty list tests those alone.
    struct Extreme
    {
        const char *name;
        std::vector<std::pair<Q, double>> values;
    } extremes[] = {
        { "typical", {} },
        { "cold south west",
            { { Q::AirTempC, -39.9 }, { Q::Latitude, -66.5 }, { Q::Longitude, -170.25 },
                { Q::MagVarEast, -29.9 }, { Q::WindAppSpeedKts, 79.9 }, { Q::DepthM, 499.9 },
                { Q::PitchD, -44.9 }, { Q::RollD, -44.9 }, { Q::RateOfTurnDegMin, -299.9 },
                { Q::SatellitesInView, 40 }, { Q::SatellitesUsed, 12 }, { Q::RainAccumMm, 9999.99 },
                { Q::RainIntensityMmH, 499.9 } } },
        { "hot",
            { { Q::AirTempC, 54.9 }, { Q::HumidityPercent, 100 }, { Q::PressureMbar, 1059.9 } } },
    };
    for (const Extreme &e : extremes) {
        // A new model for each case keeps one case's extremes from leaking into the next.
        CInstrumentModel model;
        model.setDrift(false);
        for (const auto &[q, v] : e.values)
            model.setValue(q, v);
        enableAll(model);
        RecordingCallback cb;
        CSentenceReader reader(&cb);
        size_t sentences = 0;
        // One tick is enough: the commands were given at time 0 with 100 ms intervals, so by 1000
        // ms every enabled record is due.
        for (const std::string &s : model.tick(1000)) {
            EXPECT_LE(s.size(), size_t(nmea0183::MaxSentenceLength)) << e.name << ": " << s;
            reader.feed(s, ReaderClock {});
            ++sentences;
        }
        // Guards the other checks, which would pass without testing much if the model sent few
        // sentences or none.
        EXPECT_GT(sentences, 30u) << e.name;
        // Equality shows that each string returned by tick is exactly one complete sentence to the
        // reader, neither a fragment nor two joined together.
        EXPECT_EQ(reader.counters().valid, sentences) << e.name;
        EXPECT_EQ(reader.counters().overLong + reader.counters().badChecksum, 0u) << e.name;
    }
}

TEST(InstrumentModel, ValuesReachTheReader)
{
    // Sentences are data: a process whose locale writes decimal commas sends them alike.
    CommaLocale comma;
    // Without the comma locale the test could pass and prove nothing, so a missing one stops it
    // here.
    ASSERT_TRUE(comma.active()) << CommaLocale::Name << " is missing: run scripts/setup";
    const struct
    {
        Q quantity;
        double value;
        const char *op;
        // Index into the recorded call's numbers; longitude, for instance, is number 1 of the
        // position call whose number 0 is latitude.
        size_t arg;
        // Differs from the value set where units change: a turn of -90 degrees a minute arrives as
        // -90 / 60 = -1.5 degrees a second.
        double expected;
    } cases[] = {
        { Q::AirTempC, -12.5, "NotifyAirTempC", 0, -12.5 },
        { Q::HumidityPercent, 81.5, "NotifyHumidityRel", 0, 81.5 },
        { Q::PressureMbar, 998.7, "NotifyBarometricPressureBars", 0, 998.7 },
        { Q::WindAppAngle, 300.5, "NotifyWindDirAppTBow", 0, 300.5 },
        { Q::WindAppSpeedKts, 22.5, "NotifyWindSpeedAppKts", 0, 22.5 },
        { Q::HeadingMag, 181.5, "NotifyHeading", 0, 181.5 },
        { Q::PitchD, -7.5, "NotifyAttPitchD", 0, -7.5 },
        { Q::RollD, 12.5, "NotifyAttRollD", 0, 12.5 },
        { Q::RateOfTurnDegMin, -90, "NotifyRateOfTurnD", 0, -1.5 },
        { Q::Latitude, -33.8568, "NotifyGPSPosition", 0, -33.8568 },
        { Q::Longitude, -151.2153, "NotifyGPSPosition", 1, -151.2153 },
        { Q::SogKts, 7.5, "NotifyGPSSogKts", 0, 7.5 },
        { Q::CogTrue, 275.5, "NotifyGPSCog", 0, 275.5 },
        { Q::WaterTempC, 9.5, "NotifyWaterTempC", 0, 9.5 },
        { Q::WaterSpeedKts, 6.5, "NotifyWaterSpeedKts", 0, 6.5 },
        { Q::DepthM, 3.5, "NotifyWaterDepth", 1, 3.5 },
        { Q::SatellitesInView, 17, "NotifyGPSNumSatsInView", 0, 17 },
        { Q::SatellitesUsed, 7, "NotifyGPSNumSatsUsed", 0, 7 },
    };
    for (const auto &c : cases) {
        CInstrumentModel model;
        model.setDrift(false);
        model.setValue(c.quantity, c.value);
        RecordingCallback cb;
        CSentenceReader reader(&cb);
        // The first tick under the factory table must already carry every quantity listed above,
        // since no later tick follows.
        for (const std::string &s : model.tick(0))
            reader.feed(s, ReaderClock {});
        RecordedCall call;
        ASSERT_TRUE(cb.last(c.op, call)) << CInstrumentModel::quantityName(c.quantity);
        // The tolerance leaves room for the rounding of values written as decimal text.
        EXPECT_NEAR(call.numbers[c.arg], c.expected, 1e-4)
            << CInstrumentModel::quantityName(c.quantity);
    }
}

TEST(InstrumentModel, RatesFollowTheEnableTable)
{
    CInstrumentModel model;
    model.setDrift(false);
    // Counts over the half-open span from..to, so consecutive calls never tick the same moment
    // twice. The three spans below share one model and must run in rising time order. Comparing
    // rfind(prefix, 0) with 0 tests whether the sentence starts with the prefix.
    auto count = [&model](int64_t from, int64_t to, const char *prefix) {
        int n = 0;
        for (int64_t t = from; t < to; t += 50)
            for (const std::string &s : model.tick(t))
                n += s.rfind(prefix, 0) == 0;
        return n;
    };
    // Ten seconds give 10 / 0.5 = 20 relative and 10 / 2 = 5 true wind sentences, both under the
    // same MWV header.
    EXPECT_EQ(count(0, 10000, "$WIMWV,"), 20 + 5); // relative every 0.5 s, true every 2 s
    // The 25 sets 0.25 s for the relative wind alone: 10 / 0.25 = 40, while the true wind stays at
    // 5. The 50 ms steps of count divide 250 ms evenly, so no sending is delayed to a later step.
    model.handleLine(nmea0183::makeSentence("PNMB,SEN,MWVR,3,5,25"), 10000); // fine interval
    EXPECT_EQ(count(10000, 20000, "$WIMWV,"), 40 + 5);
    model.handleLine(nmea0183::makeSentence("PNMB,TX,0"), 20000);
    // The bare dollar sign matches any sentence that starts with it, so this covers the whole
    // output and not only the wind.
    EXPECT_EQ(count(20000, 30000, "$"), 0);
}

// What reaches the reader in ten seconds of the model after the given commands.
std::vector<std::string> notificationsAfter(std::initializer_list<const char *> commands)
{
    CInstrumentModel model;
    model.setDrift(false);
    // Commands apply in list order, all before the first tick; PNMB,DALL therefore has to precede
    // the sentence it leaves enabled.
    for (const char *c : commands)
        model.handleLine(nmea0183::makeSentence(c), 0);
    RecordingCallback cb;
    CSentenceReader reader(&cb);
    for (int64_t t = 0; t < 10000; t += 50)
        for (const std::string &s : model.tick(t))
            reader.feed(s, ReaderClock {});
    std::vector<std::string> ops;
    // Keeps each operation name once, however often it was called.
    for (const RecordedCall &c : cb.calls())
        if (std::find(ops.begin(), ops.end(), c.op) == ops.end())
            ops.push_back(c.op);
    // Sorting makes the result independent of sending order, so the expected lists must be in
    // alphabetical order too.
    std::sort(ops.begin(), ops.end());
    return ops;
}

// The water instruments' sentences pass through the instrument whatever its own sentence table
// says; only its transmission switch stops them. Each transducer variant of XDR carries what
// the setup sheet's help tells of it, so a computer that enables a variant for a quantity gets
// that quantity.
TEST(InstrumentModel, SentenceTableGovernsTheInstrumentsOwnSentencesOnly)
{
    using Ops = std::vector<std::string>;
    const struct
    {
        const char *name;
        std::initializer_list<const char *> commands;
        Ops expected;
    } cases[] = {
        { "all disabled", { "PNMB,DALL" },
            { "NotifyWaterDepth", "NotifyWaterSpeedKts", "NotifyWaterTempC" } },
        { "transmission off", { "PNMB,TX,0" }, {} },
        { "XDR alone", { "PNMB,DALL", "PNMB,SEN,XDR,1,10,100" },
            { "NotifyAttPitchD", "NotifyAttRollD", "NotifyWaterDepth", "NotifyWaterSpeedKts",
                "NotifyWaterTempC", "NotifyWindChillAppC", "NotifyWindChillTrueC" } },
        { "XDR (A) alone", { "PNMB,DALL", "PNMB,SEN,XDRA,1,10,100" },
            { "NotifyBarometricPressureBars", "NotifyHeatIndexC", "NotifyWaterDepth",
                "NotifyWaterSpeedKts", "NotifyWaterTempC", "NotifyWindChillAppC",
                "NotifyWindChillTrueC" } },
        { "XDR (B) alone", { "PNMB,DALL", "PNMB,SEN,XDRB,1,10,100" },
            { "NotifyAttPitchD", "NotifyAttRollD", "NotifyWaterDepth", "NotifyWaterSpeedKts",
                "NotifyWaterTempC" } },
        // the rate gyro's readings, which the program does not show
        { "XDR (D) alone", { "PNMB,DALL", "PNMB,SEN,XDRD,1,10,100" },
            { "NotifyWaterDepth", "NotifyWaterSpeedKts", "NotifyWaterTempC" } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(notificationsAfter(c.commands), c.expected) << c.name;
}

// XDR (D) carries the rate gyro's roll, pitch and yaw rates, as the setup sheet's help says.
TEST(InstrumentModel, RateGyroVariantCarriesTheThreeRates)
{
    CInstrumentModel model;
    model.setDrift(false);
    model.setValue(Q::RollRateDegS, -2.5);
    model.setValue(Q::PitchRateDegS, 1.5);
    // Set in degrees a minute but sent in degrees a second: 30 / 60 gives the 0.5 expected for
    // YRTE.
    model.setValue(Q::RateOfTurnDegMin, 30);
    model.handleLine(nmea0183::makeSentence("PNMB,DALL"), 0);
    model.handleLine(nmea0183::makeSentence("PNMB,SEN,XDRD,1,10,100"), 0);
    std::vector<std::string> own;
    // The water instruments' sentences still come through after PNMB,DALL, so only the XDR ones
    // are picked out.
    for (const std::string &s : model.tick(0))
        if (s.find("XDR") != std::string::npos)
            own.push_back(s);
    // Stops the test when nothing was collected, because own[0] is read next.
    ASSERT_EQ(own.size(), 1u);
    // Cuts the sentence at the asterisk, which leaves the checksum out of the comparison.
    EXPECT_EQ(own[0].substr(0, own[0].find('*')),
        "$YXXDR,A,-2.5,D,RRTE,A,1.5,D,PRTE,A,0.5,D,YRTE");
}

TEST(InstrumentModel, DefaultRatesFitFourThousandEightHundredBaud)
{
    CInstrumentModel model;
    size_t bytes = 0;
    for (int64_t t = 0; t < 60000; t += 50)
        for (const std::string &s : model.tick(t))
            bytes += s.size();
    // The line carries 4800 / 10 = 480 bytes a second. Integer division loses nothing here: the
    // check holds exactly while the minute's total is below 60 * 480 = 28800 bytes. It is an
    // average and does not limit a single burst.
    EXPECT_LT(bytes / 60, 480u); // 10 bits a byte
}

TEST(InstrumentModel, DriftIsSlowAndBounded)
{
    CInstrumentModel model(3);
    // The extremes start reversed so that the first sample replaces both, and previous is taken
    // before the first tick so that its step is checked as well.
    double low = 1e9, high = -1e9, previous = model.value(Q::AirTempC);
    for (int64_t t = 0; t < 3600 * 1000; t += 1000) {
        model.tick(t);
        const double v = model.value(Q::AirTempC);
        // Ticks are one second apart, so this limits the drift to 0.1 degrees a second.
        EXPECT_LE(std::fabs(v - previous), 0.1);
        previous = v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GT(high - low, 0.05); // it does change
    EXPECT_LT(high - low, 5.0); // but stays plausible within an hour
}

} // namespace
