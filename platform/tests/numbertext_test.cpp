/*
 * Checks that the number helpers write and read a decimal point while the C library around them
 * uses a comma. The fixture switches to a comma locale for each test and first proves, with plain
 * snprintf, that the switch took effect. Without that proof the other checks could pass under any
 * locale.
 */
#include "platform/numbertext.h"

#include "platform/debugoutput.h"
#include "platform/tests/commalocale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class NumberText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_locale.active()) << CommaLocale::Name << " is missing: run scripts/setup";
        // The C library itself writes commas now; the helpers must not.
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        ASSERT_STREQ(text, "1,5");
    }

    CommaLocale m_locale;
};

TEST_F(NumberText, FormatsWithAPointUnderACommaLocale)
{
    char text[64];
    // The result is the length written: 7 + 1 + 1 + 1 + 7 = 17 characters.
    EXPECT_EQ(platform::formatNumbers(text, sizeof text, "%.2f %d %.1e", 1234.5, 7, 0.25), 17);
    EXPECT_STREQ(text, "1234.50 7 2.5e-01");
    EXPECT_EQ(platform::formattedNumbers("%.3f", -0.5), "-0.500");
    // A width of 300 plus the bar gives 301 characters, so long results must not be cut.
    const std::string longText = platform::formattedNumbers("%300.1f|", 2.5);
    ASSERT_EQ(longText.size(), 301u);
    EXPECT_EQ(longText.substr(295), "  2.5|");
}

TEST_F(NumberText, WritesFilesWithAPoint)
{
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    platform::writeNumbers(file, "%.1f,%.2f; ", 12.5, 0.75);
    std::rewind(file);
    char text[32] = {};
    ASSERT_NE(std::fgets(text, sizeof text, file), nullptr);
    std::fclose(file);
    EXPECT_STREQ(text, "12.5,0.75; ");
}

TEST_F(NumberText, ScansAPointUnderACommaLocale)
{
    double frequency = 0, speed = 0;
    // Read with a comma locale, the first number would stop at "12" and the literal comma would
    // not match the point, giving 1 instead of 2.
    EXPECT_EQ(platform::scanNumbers("12.5,0.75", "%lf,%lf", &frequency, &speed), 2);
    EXPECT_DOUBLE_EQ(frequency, 12.5);
    EXPECT_DOUBLE_EQ(speed, 0.75);
    float f = 0;
    EXPECT_EQ(platform::scanNumbers("-3.25", "%f", &f), 1);
    EXPECT_FLOAT_EQ(f, -3.25f);
}

TEST_F(NumberText, LeadingNumberReadsAsAtofInTheCLocale)
{
    // Reading stops at the first character that does not fit, so "1,5" gives 1. Text without a
    // number gives 0, and so does the out-of-range "1e999", not infinity.
    const struct
    {
        const char *text;
        double value;
    } cases[] = {
        { "1.5", 1.5 },
        { "  -2.25xyz", -2.25 },
        { "+3", 3.0 },
        { "1,5", 1.0 },
        { "1e3", 1000.0 },
        { "", 0.0 },
        { "abc", 0.0 },
        { "1e999", 0.0 },
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(platform::leadingNumber(c.text), c.value) << c.text;
}

TEST_F(NumberText, LeavesOtherThreadsInTheirLocale)
{
    // The switch is per thread and undone afterwards.
    char text[16];
    platform::formatNumbers(text, sizeof text, "%.1f", 1.5);
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1,5");
    std::thread other([] {
        char inner[16];
        platform::formatNumbers(inner, sizeof inner, "%.1f", 0.5);
        EXPECT_STREQ(inner, "0.5");
    });
    other.join();
}

TEST_F(NumberText, DebugLinesWriteAPoint)
{
    platform::DebugOutputCapture capture;
    platform::debugOutputF("ParsePgn_127250: dHeading %.4f --> %.4f\n", 1.25, 71.625);
    EXPECT_EQ(capture.text(), "ParsePgn_127250: dHeading 1.2500 --> 71.6250\n");
}

} // namespace
