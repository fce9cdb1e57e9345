// Helpers of the command path: message pumping, delays, the error log and logging settings.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/clock.h"
#include "platform/messages.h"
#include "station2000/tests/decodertest.h"

namespace {

using namespace std::chrono_literals;

TEST(ProcessEvents, OneOrAllWaitingMessages)
{
    int handled = 0;
    platform::MessageTarget target([&](uint32_t, uintptr_t, intptr_t) {
        ++handled;
        return intptr_t(0);
    });
    // Posting only queues the messages; the handler does not run until the station pumps them.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(target.post(platform::kAppMessage));
    Cn2kWxStationData station;
    station.ProcessEvents(false);
    EXPECT_EQ(handled, 1);
    // Drains the two messages the first call left behind.
    station.ProcessEvents(true);
    EXPECT_EQ(handled, 3);
    station.ProcessEvents(false); // nothing waits: returns at once
    EXPECT_EQ(handled, 3);
}

TEST(DelaySeconds, KeepsMessagesFlowingUntilTheClockHasMoved)
{
    // The clock is declared before the scope that installs it, so it outlives its use as the
    // platform's clock.
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    int handled = 0;
    platform::MessageTarget target([&](uint32_t, uintptr_t, intptr_t) {
        ++handled;
        return intptr_t(0);
    });
    // Made first: its start-up must not eat into the mover's pause.
    Cn2kWxStationData station;
    // The message is posted before the clock moves and nothing pumps after the delay, so it is
    // counted only if DelaySeconds itself handles messages. The jump of 2000 ms is exactly the two
    // seconds asked for.
    std::thread mover([&] {
        target.handle().post(platform::kAppMessage);
        std::this_thread::sleep_for(30ms);
        clock.advance(2000);
    });
    // Real time is measured, since the fake clock jumps. The mover is already running at this
    // point and may have used up part of its 30 ms, hence the lower bound of 25 ms. The upper
    // bound lies below two real seconds, which shows that the fake clock ended the delay.
    const auto start = std::chrono::steady_clock::now();
    station.DelaySeconds(2);
    const auto took = std::chrono::steady_clock::now() - start;
    mover.join();
    EXPECT_EQ(handled, 1);
    EXPECT_GE(took, 25ms);
    EXPECT_LT(took, 1500ms);
}

class ErrorLog : public DecoderFixture<>
{
protected:
    // Reads the log afresh at each call; a file that cannot be opened gives an empty list.
    std::vector<std::string> lines()
    {
        std::ifstream log(errorLog());
        std::vector<std::string> out;
        for (std::string line; std::getline(log, line);)
            out.push_back(line);
        return out;
    }
    const Frame badHeading = Frame().u8(0x01).u8(0xA0).u8(0xFF);
};

// Decoding reports success although the data is invalid, so the log is where the error shows. Two
// identical frames give two lines; repeats are not merged.
TEST_F(ErrorLog, EachInvalidFrameAddsALineWithItsTimeAndBytes)
{
    platform::FakeClock clock(1'800'000'000'123);
    platform::ScopedClock scoped(clock);
    ASSERT_TRUE(access.decode(127250, RoleNodes::Compass, badHeading));
    ASSERT_TRUE(access.decode(127250, RoleNodes::Compass, badHeading));
    const auto log = lines();
    ASSERT_EQ(log.size(), 2u);
    // "Jan 15 2027 08:00:00.123 PGN 127250 Invalid Data: (01A0FF)", in local time.
    const platform::LocalTime t = platform::toLocalTime(clock.wallMs());
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.123 ", t.hour, t.minute, t.second);
    for (const std::string &line : log) {
        EXPECT_NE(
            line.find(std::string(time) + "PGN 127250 Invalid Data: (01A0FF)"), std::string::npos)
            << line;
        // Spaces on both sides keep the day from matching inside another number. The month's name
        // is not checked.
        EXPECT_NE(line.find(" " + std::to_string(t.day) + " " + std::to_string(t.year) + " "),
            std::string::npos)
            << line;
    }
}

TEST_F(ErrorLog, FirstWriteOfARunStartsTheFileAfresh)
{
    std::filesystem::create_directories(logDir + "/LOGFILES");
    // The temporary stream closes at the end of the statement, so the old line is on disk before
    // the decoder writes.
    std::ofstream(errorLog()) << "a line of an earlier run\n";
    Cn2kWxStationDataPrivate::firstErrorLogWrite = true; // as at the start of a run
    ASSERT_TRUE(access.decode(127250, RoleNodes::Compass, badHeading));
    ASSERT_TRUE(access.decode(127250, RoleNodes::Compass, badHeading));
    const auto log = lines();
    // The first write dropped the old line and the second was appended to it, so the flag acts
    // once per run.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].find("earlier run"), std::string::npos);
}

TEST_F(ErrorLog, StopsAtItsLimitWithOneLineSayingSoUntilTheNextRun)
{
    const auto limit = Cn2kWxStationDataPrivate::ErrorLogLimitBytes;
    Cn2kWxStationDataPrivate::firstErrorLogWrite = true;
    ASSERT_TRUE(access.decode(127250, RoleNodes::Compass, badHeading));
    // What a faulty node wrote so far: the file a few bytes short of the limit.
    const auto written = std::filesystem::file_size(errorLog());
    // The filler and its newline bring the file to about nine bytes below the limit, so the next
    // error line cannot fit.
    std::ofstream(errorLog(), std::ios::app) << std::string(limit - written - 10, 'x') << '\n';
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(access.decode(127250, RoleNodes::Compass, badHeading));
    auto log = lines();
    // The first error, the filler and the notice: the three further errors add only one line
    // between them.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("PGN 127250 Invalid Data: (01A0FF)"), std::string::npos);
    EXPECT_NE(log[2].find(" Error log full at 8388608 bytes: later errors of this run are not "
                          "written"),
        std::string::npos)
        << log[2];
    // The notice itself goes past the limit, so the size is allowed a margin for that one line.
    EXPECT_LT(std::filesystem::file_size(errorLog()), limit + 200);

    // A new run starts afresh and writes again.
    Cn2kWxStationDataPrivate::firstErrorLogWrite = true;
    ASSERT_TRUE(access.decode(127250, RoleNodes::Compass, badHeading));
    ASSERT_TRUE(access.decode(127250, RoleNodes::Compass, badHeading));
    log = lines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].find("PGN 127250 Invalid Data: (01A0FF)"), std::string::npos);
}

TEST_F(ErrorLog, WithoutLogsFolderTheLineGoesToTheStartDirectory)
{
    // A file where the folder should be: the folder cannot be made.
    std::filesystem::remove_all(logDir + "/LOGFILES");
    std::ofstream(logDir + "/LOGFILES") << "x";
    // A log left by an earlier test would satisfy the check below without anything being written.
    std::filesystem::remove(logDir + "/NIMBREL_ERROR.LOG");
    ASSERT_TRUE(access.decode(127250, RoleNodes::Compass, badHeading));
    std::ifstream log(logDir + "/NIMBREL_ERROR.LOG");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_NE(line.find("PGN 127250 Invalid Data: (01A0FF)"), std::string::npos);
    // Frees the name, so that the folder can be made again.
    std::filesystem::remove(logDir + "/LOGFILES");
}

TEST(EnableLogging, DecodedDataSettingIsKeptApartFromTheOtherKinds)
{
    Cn2kWxStationData station;
    Cn2kWxStationDataTestAccess access(station);
    // A path of 600 characters is cut to 515, not refused, and logging is still switched on.
    station.EnableLogging(1, true, std::string(600, 'p').c_str());
    EXPECT_TRUE(access.priv().decodedLogOn);
    EXPECT_EQ(access.priv().decodedLogPath.size(), 515u);
    // The traffic log (kind 0) and an unknown kind leave the decoded data's setting alone.
    station.EnableLogging(0, false, "/tmp");
    // The null path goes with a kind that is not known, so it must have no effect on the stored
    // path.
    station.EnableLogging(5, false, nullptr);
    EXPECT_TRUE(access.priv().decodedLogOn);
    EXPECT_EQ(access.priv().decodedLogPath.size(), 515u);
}

} // namespace
