/*
 * Plays made-up logs through the emulator and reads them back with the client library, to pin down
 * when a replay starts, in what order it runs and how it is timed. The fixture connects a client
 * but leaves it off the bus. Each test then queues its log first and brings the session up
 * afterwards, since the start of the replay hangs on that step.
 */
#include "gatewayemulator.h"
#include "gatewaylink/gatewaylink.h"
#include "platform/tests/registrytestsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace gatewaylink;

namespace {

// Builds entries that can be told apart on arrival: the first data byte runs from 0 to 99 and
// starts again, and the source cycles through 60, 61 and 62. Entry 100 thus has byte 0 and source
// 61.
std::vector<n2kemu::LogEntry> logOf(int count, int stepMs)
{
    std::vector<n2kemu::LogEntry> entries;
    for (int i = 0; i < count; ++i) {
        char first[8];
        // Written in hexadecimal because the log parser reads data bytes that way: 99 goes in as
        // 63 and comes back as 99.
        std::snprintf(first, sizeof first, "%02X", i % 100);
        std::string line = "2026-12-14T10:00:00Z,3,130310," + std::to_string(60 + i % 3) + ",255,8,"
            + first + ",1,2,3,4,5,6,FF";
        auto e = n2kemu::parseLogLine(line);
        // The text gives each line the same time; the spacing is added here. A step of 0 leaves
        // the entries at one instant.
        e->timeMs += i * stepMs;
        entries.push_back(*e);
    }
    return entries;
}

class Replay : public testing::Test
{
protected:
    void SetUp() override
    {
        n2kemu::EmulatorOptions options;
        emulator = std::make_unique<n2kemu::GatewayEmulator>(options);
        ASSERT_TRUE(emulator->start());
        ASSERT_EQ(newHandle(&handle), StatusOk);
        ASSERT_EQ(openPort(handle, emulator->comPort(), 115200), StatusOk);
        ASSERT_TRUE(emulator->waitFor([](const auto &s) { return s.pcConnected; }, 3000));
    }
    void TearDown() override
    {
        // The client closes its port while the emulator's end is still there, and only then does
        // the emulator stop.
        cleanUp();
        emulator->stop();
    }
    // Returns as soon as enough messages are in, or with fewer at the deadline, so callers have to
    // check the count themselves.
    std::vector<ReceivedMessageRecord> readAll(size_t want, int timeoutMs)
    {
        std::vector<ReceivedMessageRecord> got;
        auto r = std::make_unique<ReceivedMessageRecord>();
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
            if (readMessage(handle, r.get()) == StatusOk)
                got.push_back(*r);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    }

    // Members are destroyed in reverse order, so the hives must stay above the emulator to outlive
    // it.
    testsupport::TempHives hives;
    std::unique_ptr<n2kemu::GatewayEmulator> emulator;
    int handle = -1;
};

} // namespace

TEST_F(Replay, WaitsForTheSessionThenPlaysInOrderWhileTheNodesKeepQuiet)
{
    emulator->startReplay(logOf(500, 0), false);
    // Gives a replay that starts too early the time to show itself; without the pause the zero
    // below would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(emulator->stats().replayed, 0u); // the port is open, but not on the bus yet
    ASSERT_EQ(setOperatingMode(handle, 1), StatusOk);
    ASSERT_TRUE(emulator->waitFor([](const auto &s) { return s.replayFinished; }, 5000));
    // The station's claim, then the log and nothing of the station's own in between.
    const auto got = readAll(501, 3000);
    ASSERT_EQ(got.size(), 501u);
    // 60928 is 0xEE00, and the claim arrives with the broadcast address 255 still in its low byte,
    // as 0xEEFF.
    EXPECT_EQ(got[0].pgn, 60928u | 255);
    for (size_t i = 1; i < got.size(); ++i) {
        ASSERT_EQ(got[i].pgn, 130310u) << i;
        // Index 0 is the claim, so message i is log entry i - 1: message 101 is entry 100 and
        // carries byte 0 again.
        EXPECT_EQ(got[i].data[0], (i - 1) % 100);
        EXPECT_EQ(got[i].source, 60 + (i - 1) % 3);
        EXPECT_EQ(got[i].priority, 3);
    }
}

TEST_F(Replay, TimedReplayKeepsTheLogsSpacing)
{
    emulator->startReplay(logOf(3, 150), true);
    ASSERT_EQ(setOperatingMode(handle, 2), StatusOk);
    const auto start = std::chrono::steady_clock::now();
    // Four messages: the claim and the three log entries, due at 0, 150 and 300 ms.
    const auto got = readAll(4, 3000);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(got.size(), 4u);
    // The clock starts after the operating mode is set, when the replay may already be under way,
    // so 20 ms of the 300 are allowed for.
    EXPECT_GE(elapsed, std::chrono::milliseconds(280));
    // The gateway's stamps keep the log's spacing however late the replay's turns come.
    EXPECT_EQ(got[3].timestamp - got[1].timestamp, 300u);
    EXPECT_EQ(got[2].timestamp - got[1].timestamp, 150u);
}

TEST_F(Replay, StartsOnceTheDriverTakesMessagesInNotOnTheClaimReadOfASearch)
{
    emulator->startReplay(logOf(300, 0), false);
    // A channel search reads the gateway's claim with its lists untouched.
    ASSERT_EQ(readAddressClaim(handle), StatusOk);
    ASSERT_TRUE(emulator->waitFor([](const auto &s) { return s.sessionStarted; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(emulator->stats().replayed, 0u);
    // A session alone is not enough: the claim read has started one, yet reception is still off
    // and the log waits.
    EXPECT_FALSE(emulator->stats().receptionEnabled);
    // A driver going on the bus activates its lists, then reads the claim.
    ASSERT_EQ(usePgnSettings(handle), StatusOk);
    ASSERT_EQ(readAddressClaim(handle), StatusOk);
    ASSERT_TRUE(emulator->waitFor([](const auto &s) { return s.replayFinished; }, 5000));
    size_t replayed = 0;
    // Asks for two messages more than the log holds and counts by PGN, so other traffic among them
    // does not upset the result.
    for (const auto &r : readAll(302, 3000))
        replayed += r.pgn == 130310u;
    EXPECT_EQ(replayed, 300u);
}
