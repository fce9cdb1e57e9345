/*
 * Checks how readings enter and leave the value cache: first the static save and clear calls on
 * single records, then the cache of a whole interface as CopyValueCache gives it. A fake clock,
 * put in place for the length of one test, makes the time stamps exact. The settings tests fill
 * the cache through the notify callbacks before clearing parts of it. The utility tests cover file
 * names, one pass over an empty event queue, and a delay that waits while a second thread moves
 * the fake clock.
 */
#include "stationif/wxifutility.h"
#include "stationif/wxinterface.h"

#include "platform/clock.h"
#include "platform/messages.h"

#include "testinterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// One run of saves into a cleared record, with the value, high and low expected after the last.
// The integer test casts the same numbers, so they must be whole and fit an int.
struct ExtremesCase
{
    const char *name;
    std::vector<double> saves;
    double value, high, low;
};

// Bounds of magnitude 999999 count as unset, so the next save replaces them.
const ExtremesCase ExtremesCases[] = {
    { "first save sets all three", { 5 }, 5, 5, 5 },
    { "higher then lower", { 5, 3 }, 3, 5, 3 },
    { "lower then higher", { 3, 5 }, 5, 5, 3 },
    { "a reading of 999999 becomes the high", { 5, 3, 999999 }, 999999, 999999, 3 },
    { "the next save replaces an unset-looking high", { 5, 3, 999999, 4 }, 4, 4, 3 },
    { "a reading of -999999 is replaced the same way", { -2, -999999, 1 }, 1, 1, 1 },
    { "negative readings", { -4, -1, -7 }, -7, -1, -7 },
    { "zero is a real reading", { 0 }, 0, 0, 0 },
};

void PrintTo(const ExtremesCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExtremesTest : public testing::TestWithParam<ExtremesCase>
{
};

TEST_P(ExtremesTest, DoubleRecord)
{
    // The clock counts milliseconds and the records whole seconds, so this start has to come out
    // as 1'900'000'000 in the time field.
    platform::FakeClock clock(1'900'000'000'000);
    platform::ScopedClock scoped(clock);
    T_WXIFDDATA record;
    // A value from before, so that the clear has something to overwrite.
    record.value = 12;
    CWxInterface::ClearSensorDblData(&record);
    EXPECT_EQ(record, T_WXIFDDATA {});
    EXPECT_EQ(record.value, 888888.0);
    // With the saves 5, 3, 999999, 4 the third one puts the high at 999999, which then counts as
    // unset. The 4 therefore becomes the high although 5 was seen earlier, and the low stays 3.
    for (double v : GetParam().saves)
        CWxInterface::SaveSensorDblData(&record, v);
    EXPECT_EQ(record.value, GetParam().value);
    EXPECT_EQ(record.high, GetParam().high);
    EXPECT_EQ(record.low, GetParam().low);
    EXPECT_EQ(record.time, 1'900'000'000u);
}

TEST_P(ExtremesTest, IntRecordFollowsTheSameRules)
{
    platform::FakeClock clock(1'900'000'123'000);
    platform::ScopedClock scoped(clock);
    T_WXIFIDATA record;
    CWxInterface::ClearSensorIntData(&record);
    EXPECT_EQ(record.value, 888888);
    EXPECT_EQ(record.high, 999999);
    EXPECT_EQ(record.low, -999999);
    for (double v : GetParam().saves)
        CWxInterface::SaveSensorIntData(&record, int(v));
    EXPECT_EQ(record.value, int(GetParam().value));
    EXPECT_EQ(record.high, int(GetParam().high));
    EXPECT_EQ(record.low, int(GetParam().low));
    EXPECT_EQ(record.time, 1'900'000'123u);
}

INSTANTIATE_TEST_SUITE_P(
    Cache, ExtremesTest, testing::ValuesIn(ExtremesCases), [](const auto &info) {
        // GoogleTest takes only letters, digits and underscores in a parameter name, so "negative
        // readings" becomes negative_readings. Two cases must not end up with the same name.
        std::string name = info.param.name;
        for (char &c : name)
            if (!isalnum(uint8_t(c)))
                c = '_';
        return name;
    });

TEST(Cache, SoloRecordsKeepValueAndTimeOnly)
{
    platform::FakeClock clock(1'800'000'000'000);
    platform::ScopedClock scoped(clock);
    T_WXIFDSOLODATA d;
    T_WXIFISOLODATA i;
    CWxInterface::SaveSensorDSoloData(&d, 12.5);
    CWxInterface::SaveSensorISoloData(&i, 3);
    EXPECT_EQ(d.value, 12.5);
    EXPECT_EQ(i.value, 3);
    EXPECT_EQ(d.time, 1'800'000'000u);
    CWxInterface::ClearSensorDSoloData(&d);
    CWxInterface::ClearSensorISoloData(&i);
    EXPECT_EQ(d, (T_WXIFDSOLODATA { 888888.0, 0 }));
    EXPECT_EQ(i, (T_WXIFISOLODATA { 888888, 0 }));
    // All three fields differ from their cleared state, so each has to be written. This record
    // clears to 999999, not to the 888888 of the others.
    T_WXIFHEATERDATA h { 1, 2, true };
    CWxInterface::ClearSensorHeatData(&h);
    EXPECT_EQ(h, (T_WXIFHEATERDATA { 999999, 999999, false }));
    // Null records are ignored rather than written through.
    CWxInterface::SaveSensorDblData(nullptr, 1);
    CWxInterface::ClearSensorIntData(nullptr);
}

TEST(Cache, StartsClearedAsTheProgramExpects)
{
    TestInterface wx;
    const WxIFValueCache c = wx.CopyValueCache();
    EXPECT_EQ(c.airTemp, T_WXIFDDATA {});
    EXPECT_EQ(c.headingTrue, T_WXIFDSOLODATA {});
    EXPECT_EQ(c.satsUsed, T_WXIFIDATA {});
    EXPECT_EQ(c.gpsMode, T_WXIFISOLODATA {});
    EXPECT_EQ(c.waterTemp, 888888.0);
    EXPECT_EQ(c.waterSpeedByte, 255);
    EXPECT_EQ(c.waterDepth.sequenceId, 255);
    EXPECT_EQ(c.waterDepth.depthMetres, 888888.0);
    EXPECT_EQ(c.post.result[0], 0xFF);
    EXPECT_EQ(c.post.result[29], 0xFF);
    EXPECT_EQ(c.compassCal.state, 0);
}

// Settings cached from the station, then cleared by the program.
class CachedSettings : public testing::Test
{
protected:
    void SetUp() override
    {
        wx.SetCommBus(WxBus0183);
        IWxNotifyCallback &w = wx;
        T_WX0183_OFFSETS offsets { 0x7, { 10, -5, 3 } };
        w.NotifyOffsetAttitude(&offsets);
        T_WX0183_WATERDEPTH depth;
        // Bits 0 and 1 are set. Clearing the depth offset takes bit 1 away and leaves 0x1 for the
        // depth itself.
        depth.validBits = 0x3;
        depth.depthFeet = 32.8;
        depth.depthMetres = 10.0;
        depth.offsetMetres = 0.5;
        w.NotifyWaterDepth(&depth);
        T_WX0183_OPTIONS options { 0x7, { 1, 2, 3, 4, 5 } };
        w.NotifySettingsOption(&options);
    }
    TestInterface wx;
};

TEST_F(CachedSettings, ClearingTheDepthOffsetKeepsTheDepth)
{
    wx.ClearOffsetInfo(1);
    const WxIFValueCache c = wx.CopyValueCache();
    EXPECT_EQ(c.waterDepth.validBits, 0x1u);
    EXPECT_EQ(c.waterDepth.offsetMetres, 0.0);
    EXPECT_EQ(c.waterDepth.depthMetres, 10.0);
    EXPECT_EQ(c.waterDepth.depthFeet, 32.8);
    EXPECT_EQ(c.attitudeOffsets.validBits, 0x7u);
}

TEST_F(CachedSettings, ClearingAttitudeOffsetsAndOptions)
{
    // Kind 0 clears the attitude offsets only, so the depth offset of 0.5 has to survive both
    // calls.
    wx.ClearOffsetInfo(0);
    wx.ClearOptions();
    const WxIFValueCache c = wx.CopyValueCache();
    EXPECT_EQ(c.attitudeOffsets.validBits, 0u);
    EXPECT_EQ(c.attitudeOffsets.value[0], 0);
    EXPECT_EQ(c.options.validBits, 0u);
    EXPECT_EQ(c.options.gnssMode, 0);
    EXPECT_EQ(c.waterDepth.offsetMetres, 0.5);
}

TEST(Utility, ValidFileNames)
{
    struct Case
    {
        const char *in, *out;
        int length;
    };
    const Case cases[] = {
        { "a/b:c", "a_b_c", 5 },
        { "*/:<>?\\|", "________", 8 },
        { "plain-name_1.txt", "plain-name_1.txt", 16 },
        { "say \"hi\"", "say \"hi\"", 8 },
        { "", "", 0 },
    };
    CWxIFUtility utility;
    for (const Case &c : cases) {
        // The conversion works in place and needs a writable copy. An input may have at most 63
        // characters, as the terminator takes the last place.
        char text[64];
        std::strcpy(text, c.in);
        EXPECT_EQ(utility.ConvertStrToValidFileName(text), c.length) << c.in;
        EXPECT_STREQ(text, c.out);
    }
    EXPECT_EQ(utility.ConvertStrToValidFileName(nullptr), 0);
}

TEST(Utility, ProcessEventsWithAnEmptyQueueReturnsAtOnce)
{
    CWxIFUtility utility;
    const auto start = std::chrono::steady_clock::now();
    utility.ProcessEvents();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

// CPU time of the calling thread alone, in milliseconds, so the thread that moves the clock does
// not count.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

TEST(Utility, DelaySecondsSleepsUntilTheClockHasMovedOnMoreThanTwoSeconds)
{
    platform::FakeClock clock(1'800'000'000'500);
    platform::ScopedClock scoped(clock);
    std::atomic<bool> done = false;
    std::thread mover([&] {
        // Each step adds 600 ms of fake time after 40 ms of real time. Four steps reach second
        // 2.9, which still reads as 2; the fifth reaches 3.5.
        for (int step = 0; step < 6 && !done; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            clock.advance(600);
        }
    });
    const double cpuBefore = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    CWxIFUtility().DelaySeconds();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const double cpu = threadCpuMs() - cpuBefore;
    done = true;
    // The thread uses the local clock and flag, so it must end before they go out of scope.
    mover.join();
    // 1'800'000'000 s at the start; done once the clock reads 1'800'000'003 s (after 2.5 s of
    // fake time, the fifth step).
    EXPECT_GE(platform::wallSeconds(), 1'800'000'003u);
    // Five sleeps of 40 ms make 200 ms; the lower bound allows for a mover that started before the
    // measurement.
    EXPECT_GE(elapsed, std::chrono::milliseconds(150));
    // A spinning wait would burn the whole interval.
    const double elapsedMs = std::chrono::duration<double, std::milli>(elapsed).count();
    EXPECT_LT(cpu, 0.5 * elapsedMs);
}

} // namespace
