// The NMEA 2000 traffic log: its file name and lines, and the lines the driver writes for what a
// channel receives and sends, against the fake link.

#include "gateway/n2kpelorin.h"
#include "gateway/tests/fakes.h"
#include "gateway/tests/tempfolder.h"
#include "gateway/trafficlog.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The test programs are built from unity sources: this file's helpers keep to their own
// namespace, apart from those of the files compiled with it.
namespace pelorin_trafficlog_test {

namespace {

namespace fs = std::filesystem;
using pelorin::TrafficDirection;
using pelorin::testing::answer;
using pelorin::testing::FakeHost;
using pelorin::testing::FakeLink;
using pelorin::testing::FakeReply;

// SetUp asserts that opening channel 0 yields this handle, and the other calls that take a handle
// rely on it.
constexpr int kHandle = 5;
constexpr int kComPort = 7;

// Sun Dec 13 17:38:07.123 2026 and Thu Dec 3 23:59:59.005 2026, as local times.
const platform::LocalTime kDec13 { 2026, 12, 13, 0, 17, 38, 7, 123 };
// The fourth field is the weekday, counted from Sunday as 0, so Thursday is 4. The milliseconds
// are a plain number: 5 has to come out as ".005".
const platform::LocalTime kDec3 { 2026, 12, 3, 4, 23, 59, 59, 5 };
// The same instants as wall-clock milliseconds (UTC).
constexpr std::int64_t kDec13WallMs = 1'797'183'487'123;

// ---- the text ----

TEST(TrafficLogText, DateStampKeepsTheBlanksOfTheTimeText)
{
    // The day takes two places and its blank becomes an underscore, so 13 gives "Dec_13" while 3
    // gives "Dec__3". The stamp therefore has the same length on every day of a month.
    EXPECT_EQ(pelorin::trafficLogDate(kDec13), "Dec_13_2026");
    EXPECT_EQ(pelorin::trafficLogDate(kDec3), "Dec__3_2026");
    EXPECT_EQ(pelorin::trafficLogDate({ 2027, 1, 1, 5, 0, 0, 0, 0 }), "Jan__1_2027");
}

TEST(TrafficLogText, FileName)
{
    struct Case
    {
        const char *path;
        bool dated;
        const char *file;
    };
    // The stamp goes right after the last separator, whether slash or backslash, even where a path
    // mixes both. With nothing after the separator, or with an empty path, the stamp alone is the
    // name. An undated path comes back unchanged.
    const Case cases[] = {
        { "C:\\Logs\\bus.log", true, "C:\\Logs\\Dec_13_2026bus.log" },
        { "/var/log/n2k/STELVANE_2000.LOG", true, "/var/log/n2k/Dec_13_2026STELVANE_2000.LOG" },
        { "logs\\n2k/bus.log", true, "logs\\n2k/Dec_13_2026bus.log" },
        { "bus.log", true, "Dec_13_2026bus.log" },
        { "/var/log/", true, "/var/log/Dec_13_2026" },
        { "/var/log/bus.log", false, "/var/log/bus.log" },
        { "", true, "Dec_13_2026" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(pelorin::trafficLogFileName(c.path, c.dated, kDec13), c.file) << c.path;
}

TEST(TrafficLogText, Lines)
{
    struct Case
    {
        const char *name;
        platform::LocalTime time;
        TrafficDirection direction;
        std::uint32_t pgn;
        T_N2KMSG_ID id;
        std::vector<std::uint8_t> data;
        const char *line;
    };
    // The identifier is written as eight hex digits. Priority 2 shifted by 26 is 08000000, PGN
    // 130306 (1FD02 hex) shifted by 8 is 01FD0200, and source 35 is 23 hex: together 09FD0223. For
    // PGN 126208 the destination 35 sits one byte higher, which gives 0DED2300. The PGN itself is
    // decimal, padded with zeros to six digits. A message without data keeps the blank after the
    // identifier.
    const Case cases[] = {
        { "received wind", kDec13, TrafficDirection::Received, 130306, n2kMakeMsgId(130306, 35, 2),
            { 0x01, 0x02 }, "17:38:07.123: <- 130306 09FD0223 0102\n" },
        { "sent command to 35", kDec3, TrafficDirection::Sent, 126208,
            (3u << 26) + (126208u << 8) + (35u << 8), { 0x0A, 0xFF, 0x00 },
            "23:59:59.005: -> 126208 0DED2300 0AFF00\n" },
        { "short PGN padded", kDec13, TrafficDirection::Received, 59904, n2kMakeMsgId(59904, 1, 6),
            { 0x14, 0xF0, 0x01 }, "17:38:07.123: <- 059904 18EA0001 14F001\n" },
        { "no data", kDec13, TrafficDirection::Sent, 130306, n2kMakeMsgId(130306, 0, 2), {},
            "17:38:07.123: -> 130306 09FD0200 \n" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pelorin::trafficLogLine(
                      c.time, c.direction, c.pgn, c.id, int(c.data.size()), c.data.data()),
            c.line)
            << c.name;
    }
    // a length without data, or a negative one, writes no data bytes
    EXPECT_EQ(
        pelorin::trafficLogLine(kDec13, TrafficDirection::Received, 130306, 0x09FD0223, 3, nullptr),
        "17:38:07.123: <- 130306 09FD0223 \n");
    // The pointer is valid here, so only the negative length can be what keeps the byte out of the
    // line.
    const std::uint8_t one = 1;
    EXPECT_EQ(
        pelorin::trafficLogLine(kDec13, TrafficDirection::Received, 130306, 0x09FD0223, -1, &one),
        "17:38:07.123: <- 130306 09FD0223 \n");
}

// ---- the driver's log ----

int occurrences(const std::string &text, const std::string &needle)
{
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

std::string contents(const fs::path &file)
{
    return pelorin::testing::fileContents(file);
}

// Local time pinned to UTC and to a fake wall clock, and channel 0 on the bus.
class TrafficLog : public ::testing::Test
{
protected:
    // The clock, the folder and the host are members with initialisers, so they are ready before
    // this body runs. The zone is set before the gateway is built, so whatever the driver formats
    // as local time is already in UTC.
    TrafficLog()
    {
        if (const char *tz = std::getenv("TZ"))
            m_savedTz = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The raw pointer has to be taken before the move, which leaves link empty. From then on
        // the gateway owns the fake.
        auto link = std::make_unique<FakeLink>(*host);
        fake = link.get();
        gateway = std::make_unique<Cn2kPelorin>(std::move(link), host);
        gateway->AssumePorts({ kComPort });
    }
    ~TrafficLog() override
    {
        // The gateway goes first, so no driver is left at work while the environment and the time
        // zone change underneath it. A variable that was not set before is removed again rather
        // than left empty.
        gateway.reset();
        if (m_savedTz)
            ::setenv("TZ", m_savedTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // These steps are here and not in the constructor because ASSERT_ macros need a function
    // returning void. If one of them fails, the test body is not run.
    void SetUp() override
    {
        ASSERT_EQ(gateway->n2kOpenChannel(0, 0, nullptr), kHandle);
        // The reply has to be scripted before n2kBusOn is called, as the call must succeed and
        // report state 2 for the tests to start.
        fake->script[330] = FakeReply { 0, { answer(0xA042, 0, 10, { { 43, { 1 } } }) } };
        int state = 0;
        ASSERT_EQ(gateway->n2kBusOn(kHandle, &state), 0);
        ASSERT_EQ(state, 2);
    }

    // A message from the bus, read by the input thread.
    void receive(std::uint32_t pgn, std::uint8_t priority, std::uint8_t source,
        std::vector<std::uint8_t> data)
    {
        // The fake only holds the message; ReadNow gets it read. The tests look at the file
        // straight afterwards, so the line must have been written by the time ReadNow returns. A
        // failed assertion here leaves this helper only, not the calling test.
        fake->receive(kHandle, pgn, priority, source, std::move(data));
        ASSERT_TRUE(gateway->ReadNow());
    }
    int transmit(
        std::uint32_t pgn, std::uint8_t destination, int priority, std::vector<std::uint8_t> data)
    {
        // The driver's status goes back unchanged, since one test expects a refusal. Destination
        // 255 addresses everyone and does not show in the identifier: PGN 130306 at priority 2 is
        // logged as 09FD0200.
        return gateway->n2kTransmitPgn(
            kHandle, pgn, destination, priority, int(data.size()), data.data());
    }
    fs::path logFile(const char *name = "bus.log") const { return folder.path / name; }

    platform::DebugOutputCapture debug;
    // Time stands still until a test calls advance(), which is what lets the expected lines name
    // exact milliseconds. ScopedClock refers to this object and so must be declared after it, to
    // be destroyed before it.
    platform::FakeClock clock { kDec13WallMs };
    platform::ScopedClock installed { clock };
    pelorin::testing::TempFolder folder;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    // Not owned: it points into the gateway and is dangling once the gateway is reset.
    FakeLink *fake = nullptr;
    std::unique_ptr<Cn2kPelorin> gateway;

private:
    // Empty means that TZ was not set at all, which differs from TZ set to an empty text.
    std::optional<std::string> m_savedTz;
};

TEST_F(TrafficLog, ReceivedAndSentMessagesAreAppendedLineByLine)
{
    // The temporary stream is closed at the end of the statement, so this line is on disk before
    // logging starts. Finding it first in the result shows that the log appends and does not
    // truncate.
    std::ofstream(logFile()) << "earlier run\n";
    ASSERT_EQ(gateway->n2kEnableLogging(kHandle, true, false, logFile().c_str()), 0);
    EXPECT_TRUE(gateway->Channel(0).flags & pelorin::kChannelLogOn);
    EXPECT_FALSE(gateway->Channel(0).flags & pelorin::kChannelLogDated);

    receive(130306, 2, 35, { 0x01, 0x02 });
    ASSERT_EQ(transmit(126208, 35, 3, { 0x01, 0x3F, 0xFF }), 0);
    // a send the vendor refuses is logged all the same
    fake->sendStatus = -1;
    // One millisecond sets the refused send apart: its line carries .124 where the two before it
    // carry .123.
    clock.advance(1);
    EXPECT_NE(transmit(130306, 255, 2, { 0xAB }), 0);

    EXPECT_EQ(contents(logFile()),
        "earlier run\n"
        "17:38:07.123: <- 130306 09FD0223 0102\n"
        "17:38:07.123: -> 126208 0DED2300 013FFF\n"
        "17:38:07.124: -> 130306 09FD0200 AB\n");
    EXPECT_EQ(gateway->Channel(0).logLinesLost.load(), 0u);
}

TEST_F(TrafficLog, DateStampGoesInFrontOfTheFileName)
{
    ASSERT_EQ(gateway->n2kEnableLogging(kHandle, true, true, logFile().c_str()), 0);
    receive(130306, 2, 35, { 0x01, 0x02 });
    // Neither switching the log on nor writing a dated line may leave a file under the plain name.
    EXPECT_FALSE(fs::exists(logFile()));
    EXPECT_EQ(contents(logFile("Dec_13_2026bus.log")), "17:38:07.123: <- 130306 09FD0223 0102\n");
    // past midnight the lines go to the next day's file
    clock.advance(7 * 3600 * 1000);
    // Seven hours after 17:38:07 on the 13th is 00:38:07 on the 14th. Logging is not switched on
    // again in between, so the date in the file name must be worked out for each line, not once
    // when the log is enabled.
    receive(130306, 2, 35, { 0x03 });
    EXPECT_EQ(contents(logFile("Dec_14_2026bus.log")), "00:38:07.123: <- 130306 09FD0223 03\n");
}

TEST_F(TrafficLog, MonitorModeLogsWhatPassesTheSourceFilter)
{
    gateway->Channel(0).setMode(GW_MODE_MONITOR);
    T_ADDRESSCLAIM_DATA monitored;
    monitored.sourceAddress = 35;
    ASSERT_EQ(gateway->n2kUpdateMonitorAddresses(kHandle, 1, &monitored), 0);
    ASSERT_EQ(gateway->n2kEnableLogging(kHandle, true, false, logFile().c_str()), 0);

    // The three messages separate two filters. The source filter decides what is logged, so the
    // first and third get a line; the receive list decides what the reader gets, so the first is
    // logged but not delivered.
    receive(130306, 2, 35, { 0x01 }); // listed source, PGN not in the receive list
    receive(130306, 2, 36, { 0x02 }); // source not listed
    receive(60928, 6, 36, { 0x03 }); // address claims always pass
    EXPECT_EQ(contents(logFile()),
        "17:38:07.123: <- 130306 09FD0223 01\n"
        "17:38:07.123: <- 060928 18EE0024 03\n");
    // only the address claim reached the reader
    T_N2KMSG_ID id = 0;
    int length = 0;
    std::uint8_t data[8];
    EXPECT_EQ(gateway->n2kReadPgn(kHandle, &id, &length, sizeof data, data), 0);
    EXPECT_EQ(id, n2kMakeMsgId(60928, 36, 6));
    // The empty queue after one read is the proof that the message from source 35 was held back
    // from the reader.
    EXPECT_EQ(gateway->n2kReadPgn(kHandle, &id, &length, sizeof data, data), N2KERR_RX_EMPTY);
}

TEST_F(TrafficLog, SwitchingOffClearsThePath)
{
    ASSERT_EQ(gateway->n2kEnableLogging(kHandle, true, false, logFile().c_str()), 0);
    receive(130306, 2, 35, { 0x01 });
    EXPECT_EQ(gateway->n2kEnableLogging(kHandle, false, false, nullptr), 0);
    EXPECT_FALSE(gateway->Channel(0).flags & pelorin::kChannelLogOn);
    receive(130306, 2, 35, { 0x02 });
    // on again without a path: on, but with nowhere to write, which the caller is told
    EXPECT_EQ(gateway->n2kEnableLogging(kHandle, true, false, nullptr), N2KERR_INVALID_FILE_NAME);
    EXPECT_TRUE(gateway->Channel(0).flags & pelorin::kChannelLogOn);
    receive(130306, 2, 35, { 0x03 });
    ASSERT_EQ(transmit(130306, 255, 2, { 0x04 }), 0);
    EXPECT_EQ(contents(logFile()), "17:38:07.123: <- 130306 09FD0223 01\n");
    // on again with a path keeps the dated bit as given
    EXPECT_EQ(gateway->n2kEnableLogging(kHandle, true, true, logFile().c_str()), 0);
    EXPECT_TRUE(gateway->Channel(0).flags & pelorin::kChannelLogDated);
    // initialising the driver forgets the log
    gateway->n2kInitialize();
    EXPECT_FALSE(gateway->Channel(0).flags & pelorin::kChannelLogOn);
    EXPECT_STREQ(gateway->Channel(0).logPath, "");
}

TEST_F(TrafficLog, RefusedSettingsChangeNothing)
{
    ASSERT_EQ(gateway->n2kEnableLogging(kHandle, true, false, logFile().c_str()), 0);
    // a handle of no channel
    EXPECT_EQ(gateway->n2kEnableLogging(99, true, false, logFile("other.log").c_str()),
        N2KERR_INVALID_HANDLE);
    // Switching off is checked for a valid handle just as switching on is.
    EXPECT_EQ(gateway->n2kEnableLogging(-1, false, false, nullptr), N2KERR_INVALID_HANDLE);
    // a path longer than the channel keeps would be cut into the name of another file
    const std::string tooLong = (folder.path / std::string(pelorin::kLogPathSize, 'x')).string();
    EXPECT_EQ(
        gateway->n2kEnableLogging(kHandle, true, true, tooLong.c_str()), N2KERR_INVALID_FILE_NAME);
    // One character less than the size is the longest path accepted, as the terminating zero needs
    // the last place.
    const std::string longest(pelorin::kLogPathSize - 1, 'y');
    EXPECT_EQ(gateway->n2kEnableLogging(kHandle, true, false, longest.c_str()), N2KERR_NONE);
    // The short path is put back before any message arrives, so the line below lands in the file
    // that is checked.
    EXPECT_EQ(gateway->n2kEnableLogging(kHandle, true, false, logFile().c_str()), N2KERR_NONE);

    receive(130306, 2, 35, { 0x01 });
    EXPECT_EQ(contents(logFile()), "17:38:07.123: <- 130306 09FD0223 01\n");
    EXPECT_FALSE(fs::exists(folder.path / "other.log"));
    EXPECT_STREQ(gateway->Channel(0).logPath, logFile().c_str());
}

TEST_F(TrafficLog, UnwritableLogIsReportedAndItsLinesCounted)
{
    struct Case
    {
        const char *name;
        fs::path file;
    };
    // Each case fails for a different reason, so "plain" must exist as a file and "a-folder" as a
    // folder before the paths are tried.
    std::ofstream(folder.path / "plain") << "a file, not a folder";
    fs::create_directories(folder.path / "a-folder");
    const Case cases[] = {
        { "missing folder", folder.path / "missing" / "bus.log" },
        { "file in the place of the folder", folder.path / "plain" / "bus.log" },
        { "the name is a folder", folder.path / "a-folder" },
    };
    for (const Case &c : cases) {
        debug.clear();
        // The count runs on from case to case, so each case compares with its own starting value.
        // Reading it before the failed call also shows that the call itself adds nothing: only the
        // two messages do.
        const std::uint64_t lost = gateway->Channel(0).logLinesLost;
        EXPECT_EQ(gateway->n2kEnableLogging(kHandle, true, false, c.file.c_str()), N2KERR_FILE_OPEN)
            << c.name;
        receive(130306, 2, 35, { 0x01 });
        receive(130306, 2, 35, { 0x02 });
        EXPECT_EQ(gateway->Channel(0).logLinesLost, lost + 2) << c.name;
        // said once, not for every message
        EXPECT_EQ(occurrences(debug.text(), "Cn2kPelorin::LogMessage: Unable to write to "), 1)
            << c.name;
    }
    // the log stays on: once the folder is there, the lines are written
    const fs::path late = folder.path / "late" / "bus.log";
    EXPECT_EQ(gateway->n2kEnableLogging(kHandle, true, false, late.c_str()), N2KERR_FILE_OPEN);
    fs::create_directories(late.parent_path());
    // Logging is not enabled again after the folder is made, so the driver has to retry the file
    // when a message comes and may not give up after the first failure.
    receive(130306, 2, 35, { 0x03 });
    EXPECT_EQ(contents(late), "17:38:07.123: <- 130306 09FD0223 03\n");
    // the messages themselves reached the reader whatever became of their lines
    T_N2KMSG_ID id = 0;
    int length = 0;
    std::uint8_t data[8];
    int read = 0;
    while (gateway->n2kReadPgn(kHandle, &id, &length, sizeof data, data) == 0)
        ++read;
    // Two messages in each of the three cases and one for the late folder: 3 * 2 + 1 = 7.
    EXPECT_EQ(read, 7);
}

TEST_F(TrafficLog, NothingIsWrittenForNoChannelOrNoIdentifier)
{
    ASSERT_EQ(gateway->n2kEnableLogging(kHandle, true, false, logFile().c_str()), 0);
    const std::uint8_t data[2] = { 1, 2 };
    // Only channel 0 is open and logging. The others are the values just outside the range on both
    // sides, an unused channel inside it, and one far beyond. LogMessage takes the identifier and
    // length before the PGN, unlike trafficLogLine, which takes the PGN first.
    for (int channel : { -1, 1, pelorin::kMaxChannels, 1000 })
        gateway->LogMessage(channel, TrafficDirection::Received, 0x09FD0223, 2, 130306, data);
    gateway->LogMessage(0, TrafficDirection::Received, 0, 2, 0, data);
    EXPECT_FALSE(fs::exists(logFile()));
    // The same data with a valid channel and identifier does give a line, so the silence above
    // came from the arguments and not from a log that was off.
    gateway->LogMessage(0, TrafficDirection::Received, 0x09FD0223, 2, 130306, data);
    EXPECT_EQ(contents(logFile()), "17:38:07.123: <- 130306 09FD0223 0102\n");
}

TEST_F(TrafficLog, LinesOfTheInputThreadAndOfASenderStayWhole)
{
    ASSERT_EQ(gateway->n2kEnableLogging(kHandle, true, false, logFile().c_str()), 0);
    constexpr int kEach = 200;
    const std::vector<std::uint8_t> payload(64, 0x5A);
    // The thread uses the payload and the fixture by reference, so it must be joined before this
    // test returns. Its send results are not checked there; the count of "->" lines at the end
    // stands for them.
    std::thread sender([&] {
        for (int i = 0; i < kEach; ++i)
            transmit(130306, 255, 2, payload);
    });
    for (int i = 0; i < kEach; ++i) {
        fake->receive(kHandle, 130306, 2, 35, payload);
        // Signalling without waiting lets the input thread write while the sender does. ReadNow in
        // this loop would make the two take turns more.
        fake->signalReceive(kHandle);
    }
    sender.join();
    // The last messages may still be unread when the loop ends. This call has them read before the
    // file is opened for checking.
    ASSERT_TRUE(gateway->ReadNow());

    std::string hex;
    for (int i = 0; i < 64; ++i)
        hex += "5A";
    // The clock does not move and every payload is the same, so only two texts are possible. A
    // line torn or mixed with another matches neither, and a lost line shows in the counts.
    const std::set<std::string> allowed
        = { "17:38:07.123: <- 130306 09FD0223 " + hex, "17:38:07.123: -> 130306 09FD0200 " + hex };
    std::istringstream lines(contents(logFile()));
    int received = 0;
    int sent = 0;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(allowed.count(line)) << line;
        (line.find("<-") != std::string::npos ? received : sent) += 1;
    }
    EXPECT_EQ(received, kEach);
    EXPECT_EQ(sent, kEach);
}

} // namespace

} // namespace pelorin_trafficlog_test
