// The access-level handshake: seed, key and acknowledgement.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/tests/registrytestsupport.h"
#include "station2000/tests/commandtest.h"

namespace {

using AccessLevel = CommandFixture<>;

// Runs the access-level exchange against a simulated sensor and checks the frames sent, the state
// kept and the traffic log. Level 5 takes two frames, a request that draws a seed and a command
// with the key made from it, while level 1 sends its stored code in a single command; an
// acknowledgement completes either. Tests shape the sensor's behaviour first, then call the
// station and read gateway.sent. The hook onFrame lets a test act at the moment a frame goes out.
// The last two tests do without the fixture and set up the access-level object by hand.
TEST_F(AccessLevel, LevelFiveAnswersTheSeedWithItsKey)
{
    ASSERT_TRUE(station.SetAccessLevel5(&current));
    ASSERT_EQ(gateway.sent.size(), 2u);
    EXPECT_EQ(gateway.sent[0].pgn, 126208u);
    EXPECT_EQ(gateway.sent[0].destination, RoleNodes::Current);
    // Byte 0 is 00 for the request and 01 for the command. Bytes 1 to 3 hold the PGN asked about,
    // low byte first: 07 FF 00 is 0x00FF07, that is 65287.
    EXPECT_EQ(hexText(gateway.sent[0].data), "00 07 FF 00 FF FF FF FF FF FF 02 01 BB 04 03 04");
    const uint32_t key = Cn2kWxAccessLevel::MakeKey(sensor.seed);
    // Byte 14 is the level, 05 here and 01 in the level 1 frame, and bytes 16 to 19 are the key,
    // low byte first. The key is computed from the seed the sensor was set to give, so the test
    // holds for whatever seed that is.
    const std::vector<uint8_t> expected
        = { 0x01, 0x07, 0xFF, 0x00, 0xF8, 0x05, 0x01, 0xBB, 0x04, 0x03, 0x04, 0x04, 0x01, 0x05,
              0x05, 0x07, uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24) };
    EXPECT_EQ(hexText(gateway.sent[1].data), hexText(expected));
    EXPECT_EQ(d.accessLevel->Seed(), sensor.seed);
}

// No seed is requested, so a single frame is expected. The code 0xCAFEF00D appears at its end low
// byte first, as 0D F0 FE CA, and level 1 stands at byte 14.
TEST_F(AccessLevel, LevelOneSendsTheCodeOfItsLevel)
{
    station.UseAccessLevelKey(1, 0xCAFEF00D);
    station.UseAccessLevelKey(6, 0x1); // no such level: nothing changes
    sensor.levelOneCode = 0xCAFEF00D;
    ASSERT_TRUE(station.SetAccessLevel1(&current));
    ASSERT_EQ(gateway.sent.size(), 1u);
    EXPECT_EQ(hexText(gateway.sent[0].data),
        "01 07 FF 00 F8 05 01 BB 04 03 04 04 01 05 01 07 0D F0 FE CA");
}

// Codes are looked up level by level: the user's value wins over the machine's, the machine's over
// the default, and a value that is not a number leaves the default in place.
TEST_F(AccessLevel, CodesComeFromTheSettingsUserBeforeMachine)
{
    using platform::RegistryHive;
    // A failing ASSERT returns from this lambda alone, not from the test, which goes on with the
    // value missing.
    const auto store = [](RegistryHive hive, const char *name, const platform::RegistryValue &v) {
        platform::RegistryKey key;
        ASSERT_EQ(platform::RegistryKey::create(hive, "SOFTWARE\\TOLVEK\\Brisel\\AccessCodes", key),
            platform::RegistryStatus::Ok);
        ASSERT_EQ(key.setValue(name, v), platform::RegistryStatus::Ok);
    };
    // Created ahead of the first load, which is expected to find nothing stored.
    testsupport::TempHives hives;
    const auto codes
        = [&] { return std::vector<uint32_t>(d.accessCodes.begin(), d.accessCodes.end()); };

    // Nothing stored: the installation's defaults.
    access.loadAccessCodes();
    std::vector<uint32_t> expected;
    for (uint32_t level = 0; level < 6; ++level)
        expected.push_back(Cn2kWxAccessLevel::DefaultCode(level));
    EXPECT_EQ(codes(), expected);

    store(RegistryHive::LocalMachine, "Level1", platform::RegistryValue::number(0x11111111));
    store(RegistryHive::LocalMachine, "Level5", platform::RegistryValue::number(0x55555555));
    store(RegistryHive::CurrentUser, "Level1", platform::RegistryValue::number(0xCAFEF00D));
    store(RegistryHive::CurrentUser, "Level3", platform::RegistryValue::text("not a number"));
    access.loadAccessCodes();
    // Level 1 is stored in both hives and takes the user's value; level 5 is stored for the
    // machine alone. Level 3 holds text, so its entry in expected stays the default, as do those
    // of the levels nobody stored.
    expected[1] = 0xCAFEF00D;
    expected[5] = 0x55555555;
    EXPECT_EQ(codes(), expected);

    // The loaded code also has to reach the wire: the frame equals the one sent after
    // UseAccessLevelKey set the same code.
    sensor.levelOneCode = 0xCAFEF00D;
    ASSERT_TRUE(station.SetAccessLevel1(&current));
    ASSERT_EQ(gateway.sent.size(), 1u);
    EXPECT_EQ(hexText(gateway.sent[0].data),
        "01 07 FF 00 F8 05 01 BB 04 03 04 04 01 05 01 07 0D F0 FE CA");
}

// Level 0 succeeds without any traffic, level 2 is refused, and a null device is refused before a
// frame goes out.
TEST_F(AccessLevel, LevelsZeroAndTwoSendNothing)
{
    EXPECT_TRUE(station.SetAccessLevel0(&current));
    EXPECT_FALSE(station.SetAccessLevel2(&current));
    EXPECT_FALSE(station.SetAccessLevel5(nullptr));
    EXPECT_FALSE(station.SetAccessLevel1(nullptr));
    EXPECT_TRUE(gateway.sent.empty());
}

// One row of the failure table: how to spoil the exchange and how many frames of either kind the
// station should send before it gives up.
struct FailureCase
{
    const char *name;
    // Gets the sensor and the station's private data, because a bus error is set in the latter and
    // not in the sensor.
    std::function<void(SensorBehaviour &, Cn2kWxStationDataPrivate &)> arrange;
    int seedRequests;
    int keyCommands;
};

// Four frames are one attempt and three retries, and just the step that failed is repeated.
// Without a usable seed there are 4 requests and no key command; with a seed but no good
// acknowledgement there is 1 request and 4 key commands. With the bus error bit set, the requests
// end at 2 instead of 4.
TEST_F(AccessLevel, FailuresAreRetriedThreeTimesButNotOnAFailedBus)
{
    const FailureCase cases[] = {
        { "no seed", [](auto &s, auto &) { s.answerSeed = false; }, 4, 0 },
        { "a seed of 0 is no seed", [](auto &s, auto &) { s.seed = 0; }, 4, 0 },
        { "no acknowledgement", [](auto &s, auto &) { s.acknowledge = false; }, 1, 4 },
        { "a parameter error", [](auto &s, auto &) { s.parameterErrors = 0x10; }, 1, 4 },
        { "a PGN error", [](auto &s, auto &) { s.pgnError = 3; }, 1, 4 },
        { "an acknowledgement without its error byte",
            [](auto &s, auto &) { s.shortAcknowledge = true; }, 1, 4 },
        { "a wrong key", [](auto &s, auto &) { s.keyTweak = 1; }, 1, 4 },
        { "bus error",
            [](auto &s, auto &p) {
                p.busErrorBits = 1;
                s.answerSeed = false; // nothing comes through a failed bus
            },
            2, 0 },
    };
    for (const FailureCase &c : cases) {
        // Each row starts from a well-behaved sensor, a working bus and an empty list. Without
        // this the fault of the row before would carry over and its frames would be counted again.
        sensor = SensorBehaviour {};
        d.busErrorBits = 0;
        gateway.sent.clear();
        c.arrange(sensor, d);
        EXPECT_FALSE(station.SetAccessLevel5(&current)) << c.name;
        EXPECT_EQ(accessLevelFrames(0), c.seedRequests) << c.name;
        EXPECT_EQ(accessLevelFrames(1), c.keyCommands) << c.name;
    }
    // The last row leaves the error bit set.
    d.busErrorBits = 0;
}

// The addressed sensor stays silent, so the seed 0x1234 from node 40 is the sole answer on offer.
// It comes by two ways, through the station's decoding and straight into the access-level object,
// and a seed still at 0 shows that neither was taken.
TEST_F(AccessLevel, AnswersFromOtherNodesDoNotCount)
{
    sensor.answerSeed = false;
    onFrame = [&](const SentFrame &f) {
        if (f.data[0] == 0) {
            // The station takes access-level answers only from the current sensor...
            access.decode(65287, 40, seedAnswer(0, 0x1234));
            // ...and the handshake only from the node it addresses.
            d.accessLevel->ParsePgn_065287(40, 8, seedAnswer(0, 0x1234).data());
        }
    };
    EXPECT_FALSE(station.SetAccessLevel5(&current));
    EXPECT_EQ(d.accessLevel->Seed(), 0u);
}

// Feeds single frames to the parser without any exchange. The seed is read low byte first, so 44
// 33 22 11 gives 0x11223344, and a frame that ends after the level byte leaves it at 0. The level
// is in the low three bits: 0E gives 6. A different third byte, a different header word or a frame
// of two bytes changes nothing.
TEST_F(AccessLevel, SeedAnswerAndAcknowledgementParsing)
{
    struct Case
    {
        const char *name;
        std::vector<uint8_t> frame;
        uint32_t seed;
        uint32_t level;
    };
    const Case cases[] = {
        { "level and seed", hex("BB 9C 01 05 44 33 22 11"), 0x11223344, 5 },
        { "level only", hex("BB 9C 01 0E"), 0, 6 },
        { "another kind", hex("BB 9C 02 05 44 33 22 11"), 0, 0 },
        { "another maker", hex("BC 9C 01 05 44 33 22 11"), 0, 0 },
        { "header only", hex("BB 9C"), 0, 0 },
    };
    for (const Case &c : cases) {
        // A new object per case, so that a seed or level from the case before cannot pass for a
        // result.
        Cn2kWxAccessLevel fresh;
        fresh.ParsePgn_065287(18, int(c.frame.size()), c.frame.data());
        EXPECT_EQ(fresh.Seed(), c.seed) << c.name;
        EXPECT_EQ(fresh.Level(), c.level) << c.name;
    }
}

// AccessLevelTimeout returns true when no grant is in force. Given true and a device it first
// tries to renew an expired grant, and returns false if that succeeds.
TEST_F(AccessLevel, GrantLastsTenMinutesThenIsAssertedAgain)
{
    platform::FakeClock clock;
    // In place before the level is granted, so that the grant and the later checks read the same
    // clock.
    platform::ScopedClock scoped(clock);
    ASSERT_TRUE(station.SetAccessLevel5(&current));
    gateway.sent.clear();
    clock.advance(599'000);
    EXPECT_FALSE(d.accessLevel->AccessLevelTimeout(true, &current));
    EXPECT_TRUE(gateway.sent.empty());
    // 599,000 + 1,000 ms is exactly ten minutes, and the grant already counts as expired at that
    // point.
    clock.advance(1000);
    // Asking without renewal, or with no device to renew from, reports the expiry and sends
    // nothing.
    EXPECT_TRUE(d.accessLevel->AccessLevelTimeout(false, &current));
    EXPECT_TRUE(d.accessLevel->AccessLevelTimeout(true, nullptr));
    EXPECT_TRUE(gateway.sent.empty());
    // The renewal is a complete exchange, hence two frames, and starts another ten minutes.
    EXPECT_FALSE(d.accessLevel->AccessLevelTimeout(true, &current));
    EXPECT_EQ(gateway.sent.size(), 2u);
    sensor.answerSeed = false;
    clock.advance(600'000);
    // The renewal finds no seed this time, so the expiry is reported although it was attempted.
    EXPECT_TRUE(d.accessLevel->AccessLevelTimeout(true, &current));
}

// The fixture's sensor answers while the frame is being sent, so the exchange can succeed without
// waiting. Once the acknowledgement is missing it fails, since no later answer is waited for.
TEST_F(AccessLevel, WithoutATimerOnlyAnswersDuringTheSendingWaitCount)
{
    // Answers that come at once still count; the waits end at once.
    Cn2kWxAccessLevelTestAccess::setTickMs(*d.accessLevel, -1); // a timer cannot be made
    EXPECT_TRUE(station.SetAccessLevel5(&current));
    sensor.acknowledge = false;
    EXPECT_FALSE(station.SetAccessLevel5(&current));
}

// One exchange must leave exactly two lines, one per frame sent. With connection 3 the log's name
// gets the suffix "_02"; the next test sets no connection and finds its log without a suffix.
TEST_F(AccessLevel, TrafficLogOfAJobsAccessLevel)
{
    const std::string dir = testTempDir("accesslevel-log");
    const auto previous = std::filesystem::current_path();
    // The log's name is relative, so the working directory decides where the file lands. The
    // directory belongs to the whole process and is put back below.
    std::filesystem::current_path(dir);
    std::filesystem::remove("BootLoader_2000_02.log");
    d.accessLevel->SetLogging(true, "BootLoader_2000");
    d.accessLevel->SetConnection(3);
    ASSERT_TRUE(station.SetAccessLevel5(&current));
    std::ifstream log("BootLoader_2000_02.log");
    std::string first, second, third;
    std::getline(log, first);
    std::getline(log, second);
    EXPECT_FALSE(std::getline(log, third));
    std::filesystem::current_path(previous);
    // "HH:MM:SS.mmm: -> 126208 0001ED00 0007FF00..."
    ASSERT_GE(first.size(), 14u);
    EXPECT_EQ(first[2], ':');
    EXPECT_EQ(first[8], '.');
    // The text after the 12-character time stamp holds the PGN in decimal, the same PGN as eight
    // hexadecimal digits (0x0001ED00 is 126208), and then the data bytes.
    EXPECT_EQ(first.substr(12), ": -> 126208 0001ED00 0007FF00FFFFFFFFFFFF0201BB040304");
    EXPECT_EQ(second.substr(12, 24), ": -> 126208 0001ED00 010");
}

// With the flag set, the level starts the file afresh and the job's line is gone, leaving its own
// 2 lines. With the flag clear it appends, which makes 3. The second exchange adds 2 in both
// cases, for 4 and 5 lines.
TEST_F(AccessLevel, AJobsLogIsStartedByWhicheverWriterComesFirst)
{
    // The job and its access level share the flag: the level starts the file only while the job
    // has not written the step's first line, and appends to the job's lines otherwise.
    struct Case
    {
        const char *name;
        bool firstWritePending;
        bool earlierLineKept;
    };
    const Case cases[] = {
        { "the level writes first", true, false },
        { "the job wrote first", false, true },
    };
    const std::string dir = testTempDir("accesslevel-sharedlog");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    for (const Case &c : cases) {
        Cn2kWxAccessLevel &level = *d.accessLevel;
        std::atomic<bool> firstWrite = c.firstWritePending;
        level.ShareLogFirstWrite(&firstWrite);
        level.SetLogging(true, "BootLoader_2000");
        // The temporary stream is closed at the end of the statement, so the line is in the file
        // before the exchange writes to it.
        std::ofstream("BootLoader_2000.log") << "the job's first line\n";
        ASSERT_TRUE(station.SetAccessLevel5(&current)) << c.name;
        // Cleared by the level's first write in the first case, and left clear in the second.
        EXPECT_FALSE(firstWrite) << c.name;
        std::ifstream log("BootLoader_2000.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), c.earlierLineKept ? 3u : 2u) << c.name;
        EXPECT_EQ(lines.front() == "the job's first line", c.earlierLineKept) << c.name;
        EXPECT_NE(lines.back().find(": -> 126208 0001ED00 0107FF00"), std::string::npos) << c.name;
        // A second exchange appends in either case.
        ASSERT_TRUE(station.SetAccessLevel5(&current)) << c.name;
        // The flag is local to this pass of the loop while the level object lives on, so the
        // pointer has to be withdrawn before the flag goes out of scope.
        level.ShareLogFirstWrite(nullptr);
        std::ifstream again("BootLoader_2000.log");
        int count = 0;
        for (std::string line; std::getline(again, line);)
            ++count;
        EXPECT_EQ(count, int(lines.size()) + 2) << c.name;
    }
    std::filesystem::current_path(previous);
}

// The acknowledgement arrives from another thread some 30 ms after the command, while the station
// is still waiting. It must be accepted then, not just during the sending as with the fixture's
// own immediate answers.
TEST_F(AccessLevel, LevelOneWaitsForALateAcknowledgement)
{
    Cn2kWxAccessLevelTestAccess::setTickMs(*d.accessLevel, 20); // a second to answer
    sensor.acknowledge = false;
    std::thread late;
    onFrame = [&](const SentFrame &f) {
        // Twenty bytes is the length of the command with the code. The joinable test keeps a
        // repeated command from assigning to a running thread, which would terminate the program.
        if (f.data.size() == 20 && !late.joinable())
            late = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                const auto ack = groupAck(65287, 0, 5, { 0, 0, 0 });
                access.decode(126208, RoleNodes::Current, ack);
            });
    };
    EXPECT_TRUE(station.SetAccessLevel1(&current));
    // A std::thread has to be joined before it is destroyed; the lambda it runs also uses objects
    // of this test.
    late.join();
}

// The connected handle changes while the seed request is being sent. The exchange must then give
// up with that one frame: no key command follows and the request is not repeated, unlike a missing
// seed on an unchanged connection, which gives four requests.
TEST_F(AccessLevel, ConnectionLostDuringTheExchangeSendsNoMore)
{
    onFrame = [&](const SentFrame &f) {
        if (f.data[0] == 0) {
            // A message handled during the wait closed the channel and opened another.
            std::lock_guard lock(d.gw.mutex);
            d.gw.connectedHandle = PluggedGateway::Handle + 1;
        }
    };
    EXPECT_FALSE(station.SetAccessLevel5(&current));
    EXPECT_EQ(gateway.sent.size(), 1u);
}

// Before any binding a transmission is refused with N2KERR_PARAMETER. After binding a null gateway
// both kinds of exchange fail, and with nothing granted the timeout check reports true.
TEST(AccessLevelUnbound, WithoutAGatewayNothingLeavesAndTheExchangeFails)
{
    platform::ApplicationScope app;
    Cn2kWxAccessLevel level;
    const std::atomic<uint32_t> busError = 0;
    level.SetBusErrorWord(&busError);
    level.SetTransmitList(TxPgns);
    // A short tick keeps the waits for answers that cannot come brief.
    Cn2kWxAccessLevelTestAccess::setTickMs(level, 1);
    // Data of an ISO request: the PGN asked for, low byte first, here 0x00EE00 or 60928.
    const uint8_t frame[3] = { 0, 0xEE, 0 };
    EXPECT_EQ(level.TransmitToDevice(59904, 255, 6, 0, 3, frame), N2KERR_PARAMETER);
    level.BindGateway(nullptr, 0, 5);
    EXPECT_FALSE(level.SetAccessLevel5(7));
    EXPECT_FALSE(level.SetAccessLevel1(7, 1));
    EXPECT_TRUE(level.AccessLevelTimeout(false, nullptr)); // never granted
}

// Addresses up to 251 are used as given, and those from 252 become 255, the broadcast address. No
// acknowledgement arrives, so the results are ignored; five calls giving five entries also shows
// that a level 1 command is sent once per call even when unanswered.
TEST(AccessLevelUnbound, AddressesFrom252UpGoToEveryone)
{
    platform::ApplicationScope app;
    Cn2kWxAccessLevel level;
    const std::atomic<uint32_t> busError = 0;
    level.SetBusErrorWord(&busError);
    level.SetTransmitList(TxPgns);
    Cn2kWxAccessLevelTestAccess::setTickMs(level, 1);
    level.BindGateway(nullptr, 0, 5);
    std::vector<int> destinations;
    // Takes the place of the gateway and records where a frame would go.
    level.SetTransmitter([&](uint32_t, uint8_t destination, int, int, const uint8_t *) {
        destinations.push_back(destination);
        // Reports the transmission as finished from within the send itself, since there is no
        // gateway to do so.
        level.SetTransmitDone();
        return 0;
    });
    for (const uint8_t address : { 7, 251, 252, 254, 255 })
        level.SetAccessLevel1(address, 1);
    EXPECT_EQ(destinations, (std::vector<int> { 7, 251, 255, 255, 255 }));
}

} // namespace
