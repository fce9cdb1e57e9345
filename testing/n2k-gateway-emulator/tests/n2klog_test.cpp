/*
 * Checks how text logs of bus messages are read, from the smallest piece up: a timestamp, then a
 * line, then a file. Two tables drive the timestamp and bad-line tests, the second also fixing the
 * exact wording of each reason. The file test writes a small log of its own and shows that one bad
 * line does not stop the reading.
 */
#include "n2klog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace n2kemu;

struct TimestampCase
{
    // The time expected in milliseconds since 1970 in UTC would be useless for bad text, so those
    // rows carry an empty optional in the next field.
    const char *text;
    std::optional<int64_t> ms;
};

void PrintTo(const TimestampCase &c, std::ostream *os)
{
    *os << c.text;
}

class Timestamps : public testing::TestWithParam<TimestampCase>
{
};

constexpr int64_t k20261214 = 1797206400000; // 2026-12-14T00:00:00Z

TEST_P(Timestamps, Parse)
{
    // Compares whole optionals, so a text that parses when it should not fails just as a wrong
    // time does.
    EXPECT_EQ(parseLogTimestamp(GetParam().text), GetParam().ms);
}

// A time without a zone counts as UTC. An offset is taken off to reach UTC: 11:00 at +01:00 and
// 08:30 at -0130 both mean 10:00. A fraction is read by place, so .3 is 300 ms, and digits beyond
// the third do not reach the result.
INSTANTIATE_TEST_SUITE_P(Log, Timestamps,
    testing::Values(TimestampCase { "2026-12-14-10:00:00.300", k20261214 + 36000300 },
        TimestampCase { "2026-12-14T10:00:00.300Z", k20261214 + 36000300 },
        TimestampCase { "2026-12-14T10:00:00Z", k20261214 + 36000000 },
        TimestampCase { "2026-12-14T10:00:00.3", k20261214 + 36000300 },
        TimestampCase { "2026-12-14T10:00:00.123456", k20261214 + 36000123 },
        TimestampCase { "2026-12-14T11:00:00.300+01:00", k20261214 + 36000300 },
        TimestampCase { "2026-12-14T08:30:00-0130", k20261214 + 36000000 },
        TimestampCase { "2026-12-14 10:00:00", k20261214 + 36000000 },
        TimestampCase { "2026-02-30T10:00:00", std::nullopt },
        TimestampCase { "2026-12-14T25:00:00", std::nullopt },
        TimestampCase { "2026-12-14T10:00:00.", std::nullopt },
        TimestampCase { "2026-12-14T10:00:00 junk", std::nullopt },
        TimestampCase { "14/12/2026 10:00:00", std::nullopt }, TimestampCase { "", std::nullopt }));

TEST(Log, LineGivesTheMessage)
{
    auto e = parseLogLine("2026-12-14-10:00:00.300,2,130306,35,255,8,00,E8,03,5C,3D,FA,FF,FF");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->timeMs, k20261214 + 36000300);
    EXPECT_EQ(e->message.priority, 2);
    EXPECT_EQ(e->message.pgn, 130306u);
    EXPECT_EQ(e->message.source, 35);
    EXPECT_EQ(e->message.destination, 255);
    EXPECT_EQ(e->message.data, (std::vector<uint8_t> { 0, 0xE8, 3, 0x5C, 0x3D, 0xFA, 0xFF, 0xFF }));
    // A destination-specific PGN keeps its destination in its own byte.
    auto r = parseLogLine("2026-12-14T10:00:00Z,6,59904,0,35,3,14,F0,01");
    ASSERT_TRUE(r);
    // The data bytes 14 F0 01 are, low byte first, 0x01F014 or 126996, the PGN being requested.
    EXPECT_EQ(r->message.pgn, 59904u);
    EXPECT_EQ(r->message.destination, 35);
}

struct BadLine
{
    const char *line;
    const char *why;
};

void PrintTo(const BadLine &c, std::ostream *os)
{
    *os << c.line;
}

class BadLines : public testing::TestWithParam<BadLine>
{
};

TEST_P(BadLines, AreRejectedWithTheReason)
{
    std::string why;
    EXPECT_FALSE(parseLogLine(GetParam().line, &why));
    EXPECT_EQ(why, GetParam().why);
}

// Several rows sit just past a limit: priority 8 of 0 to 7, PGN 262144 of 18 bits, source 256 of
// one byte, length 224 where 223 is the most a fast packet holds. The last row shows that a data
// byte has two digits at most.
INSTANTIATE_TEST_SUITE_P(Log, BadLines,
    testing::Values(BadLine { "2026-12-14T10:00:00Z,2,130306,35,255", "fewer than six fields" },
        BadLine { "yesterday,2,130306,35,255,1,00", "bad timestamp" },
        BadLine { "2026-12-14T10:00:00Z,8,130306,35,255,1,00", "bad priority" },
        BadLine { "2026-12-14T10:00:00Z,2,262144,35,255,1,00", "bad PGN" },
        BadLine { "2026-12-14T10:00:00Z,2,130306,256,255,1,00", "bad source" },
        BadLine { "2026-12-14T10:00:00Z,2,130306,35,-1,1,00", "bad destination" },
        BadLine { "2026-12-14T10:00:00Z,2,130306,35,255,224", "bad length" },
        BadLine {
            "2026-12-14T10:00:00Z,2,130306,35,255,2,00", "length disagrees with the bytes given" },
        BadLine { "2026-12-14T10:00:00Z,2,130306,35,255,1,G0", "bad data byte" },
        BadLine { "2026-12-14T10:00:00Z,2,130306,35,255,1,100", "bad data byte" }));

TEST(Log, FileSkipsCommentsBlankAndBadLinesAndSaysWhichWasFirst)
{
    // The process id keeps test runs going on side by side from writing to the same file.
    const auto path
        = std::filesystem::temp_directory_path() / ("n2klog-" + std::to_string(getpid()) + ".txt");
    // The stream is a temporary, closed at the end of this statement, so the text is on file
    // before it is read back. The third line ends in CR LF and must still parse.
    std::ofstream(path) << "# a comment\n\n"
                           "2026-12-14T10:00:00.000Z,2,130306,35,255,1,00\r\n"
                           "garbage\n"
                           "2026-12-14T10:00:00.100Z,2,130306,35,255,1,01\n";
    auto file = readLogFile(path.string());
    // Removed before the first assertion, so that a failure leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->entries.size(), 2u);
    EXPECT_EQ(file->entries[1].message.data[0], 1);
    EXPECT_EQ(file->skipped, 1);
    EXPECT_EQ(file->firstError, "line 4: fewer than six fields");
    std::string why;
    EXPECT_FALSE(readLogFile("/nonexistent/log.txt", &why));
    EXPECT_NE(why.find("cannot open"), std::string::npos);
}
