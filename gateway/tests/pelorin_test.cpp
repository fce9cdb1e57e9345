#include "gateway/n2kpelorin.h"
#include "gateway/tests/fakes.h"
#include "platform/debugoutput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using pelorin::CommandResult;
using pelorin::VendorCommand;
using pelorin::testing::answer;
using pelorin::testing::FakeAnswer;
using pelorin::testing::FakeHost;
using pelorin::testing::FakeLink;
using pelorin::testing::FakeReply;

constexpr int kHandle = 5;

class PelorinFixture : public ::testing::Test
{
protected:
    PelorinFixture() { makeGateway(); }

    // A driver that has seen nothing of its gateway yet, on a fresh clock.
    void makeGateway()
    {
        gateway.reset();
        host = std::make_shared<FakeHost>();
        auto link = std::make_unique<FakeLink>(*host);
        fake = link.get();
        gateway = std::make_unique<Cn2kPelorin>(std::move(link), host);
        gateway->Channel(0).handle = kHandle;
    }

    std::int64_t elapsedSince(std::int64_t start) { return host->nowMs() - start; }
    std::vector<int> sentOrdinals() const
    {
        std::vector<int> ordinals;
        for (const VendorCommand &c : fake->sent)
            ordinals.push_back(c.ordinal);
        return ordinals;
    }
    static std::vector<std::uint8_t> bytes(std::initializer_list<std::uint8_t> b) { return b; }

    platform::DebugOutputCapture debug;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    FakeLink *fake = nullptr;
    std::unique_ptr<Cn2kPelorin> gateway;
};

// ---- lifecycle and timer ----

TEST_F(PelorinFixture, InitialiseStartsTheTimerAndFreeTwiceIsHarmless)
{
    EXPECT_EQ(gateway->n2kInitialize(), 0);
    EXPECT_TRUE(gateway->TimerRunning());
    EXPECT_EQ(host->timerInterval, 100);
    for (const auto &channel : { 0, 19 })
        EXPECT_EQ(gateway->Channel(channel).handle, -1);

    EXPECT_EQ(gateway->n2kFree(), 0);
    EXPECT_FALSE(gateway->TimerRunning());
    EXPECT_EQ(gateway->n2kFree(), 0);
    const std::string trace = debug.text();
    EXPECT_NE(trace.find("Cn2kPelorin::n2kFree: Entered\n"), std::string::npos);
    EXPECT_NE(trace.find("Cn2kPelorin::n2kFree: Exit\n"), std::string::npos);
    // the input thread stops once; the second free finds it gone
    const auto first = trace.find("Cn2kPelorin::PelorinInputThread: Exiting\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(
        trace.find("Cn2kPelorin::PelorinInputThread: Exiting\n", first + 1), std::string::npos);
    gateway.reset();
    EXPECT_TRUE(debug.contains("Cn2kPelorin::~Cn2kGate: Exited\n"));
}

TEST_F(PelorinFixture, ResetChannelsHaveTheirDefaults)
{
    ASSERT_EQ(gateway->n2kInitialize(), 0);
    for (int i = 0; i < pelorin::kMaxChannels; ++i) {
        const pelorin::ChannelRecord &channel = gateway->Channel(i);
        EXPECT_EQ(channel.handle, -1);
        EXPECT_EQ(channel.serialBaud, 115200);
        EXPECT_EQ(channel.canBitRate, 250000);
        EXPECT_EQ(channel.flags, 0u);
        EXPECT_EQ(channel.owner.load(), gateway.get());
    }
    EXPECT_EQ(gateway->ChannelCount(), 0);
}

TEST_F(PelorinFixture, InitialiseAgainRestartsTheTimer)
{
    ASSERT_EQ(gateway->n2kInitialize(), 0);
    const int first = host->timerId;
    ASSERT_EQ(gateway->n2kInitialize(), 0);
    EXPECT_EQ(host->killedTimers, std::vector<int> { first });
    EXPECT_TRUE(gateway->TimerRunning());
}

TEST_F(PelorinFixture, TimerLowersTheSleepCountdownOnlyForTheObjectItServes)
{
    ASSERT_EQ(gateway->n2kInitialize(), 0);
    const int id = host->timerId;
    // a pumped sleep of 150 ms counts down 250 ms in steps of 100 per tick: the third tick ends
    // it (ticks come faster here than the clock, so the countdown and not the clock ends it)
    int ticks = 0;
    for (int i = 1; i <= 3; ++i)
        host->schedule(host->nowMs() + 10 * i, [&] {
            ++ticks;
            host->timerTick(id);
        });
    const std::int64_t start = host->nowMs();
    gateway->PumpedSleep(150);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(elapsedSince(start), 30);
    // a tick of a timer that is not the served one changes nothing
    host->schedule(host->nowMs() + 10, [&] { host->timerTick(id + 1); });
    gateway->PumpedSleep(0);
    EXPECT_EQ(elapsedSince(start), 30 + 100);

    gateway->n2kFree();
    debug.clear();
    Cn2kPelorin::OnTimer(id);
    EXPECT_TRUE(debug.contains("Cn2kPelorin::OnTimer: No GateClass\n"));
}

TEST_F(PelorinFixture, PumpedSleepWithoutTimerReturnsAtOnce)
{
    const std::int64_t start = host->nowMs();
    gateway->PumpedSleep(2500);
    EXPECT_EQ(elapsedSince(start), 0);
    EXPECT_EQ(host->waits, 0);
}

TEST_F(PelorinFixture, PumpedSleepWithTimerLastsItsLengthPlusATick)
{
    ASSERT_EQ(gateway->n2kInitialize(), 0);
    gateway->Channel(0).handle = kHandle;
    const std::int64_t start = host->nowMs();
    gateway->PumpedSleep(2500);
    EXPECT_EQ(elapsedSince(start), 2600);
}

TEST_F(PelorinFixture, MillisecondClockCountsFromConstruction)
{
    host->advance(1234);
    EXPECT_EQ(gateway->Milliseconds(), 1234);
}

// ---- silent gateway: every command ends after its wait ----

struct SilentCase
{
    const char *name;
    std::function<CommandResult(Cn2kPelorin &)> run;
    std::vector<int> ordinals; // every send
    std::int64_t elapsedMs;
    int status = N2KERR_TIMEOUT;
};

class SilentGateway : public PelorinFixture, public ::testing::WithParamInterface<SilentCase>
{
};

TEST_P(SilentGateway, EndsAfterTheWaitOfItsCommand)
{
    const SilentCase &c = GetParam();
    const std::int64_t start = host->nowMs();
    const CommandResult result = c.run(*gateway);
    EXPECT_EQ(result.status, c.status);
    EXPECT_FALSE(result.answered);
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(elapsedSince(start), c.elapsedMs);
    EXPECT_EQ(sentOrdinals(), c.ordinals);
    // every registration is taken back once no answer of the command can come any more
    host->advance(10000);
    fake->script[320] = FakeReply { 0, { answer(0xA001, 0, 10) } };
    gateway->SaveSettings(0);
    int open = 0;
    for (const auto &[id, on] : fake->registrations)
        open += on ? 1 : -1;
    EXPECT_EQ(open, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, SilentGateway,
    ::testing::Values(SilentCase { "SaveSettings", [](Cn2kPelorin &g) { return g.SaveSettings(0); },
                          { 320 }, 5000 },
        SilentCase { "ClearRx", [](Cn2kPelorin &g) { return g.ClearRxPgnList(0); }, { 310 }, 6000 },
        SilentCase { "ClearTx", [](Cn2kPelorin &g) { return g.ClearTxPgnList(0); }, { 315 }, 6000 },
        SilentCase { "ReadRxSettings", [](Cn2kPelorin &g) { return g.ReadRxPgnSettings(0); },
            { 395 }, 16000 },
        SilentCase { "ReadTxSettings", [](Cn2kPelorin &g) { return g.ReadTxPgnSettings(0); },
            { 415 }, 16000 },
        SilentCase { "ReadConfigText3", [](Cn2kPelorin &g) { return g.ReadConfigText(0, 3); },
            { 345 }, 5000 },
        // a mode or a transmit PGN that met only silence counts as taken
        SilentCase { "OperatingMode", [](Cn2kPelorin &g) { return g.SetOperatingMode(0, 2); },
            { 770 }, 5000, N2KERR_NONE },
        SilentCase { "AddTxPgn", [](Cn2kPelorin &g) { return g.AddTxPgn(0, 130306, 100); },
            { 860, 860, 860 }, 15000, N2KERR_NONE },
        SilentCase { "AddTxPgnNoRate", [](Cn2kPelorin &g) { return g.AddTxPgn(0, 130306, 0); },
            { 850, 850, 850 }, 15000, N2KERR_NONE },
        SilentCase { "AddRxPgn", [](Cn2kPelorin &g) { return g.AddRxPgn(0, 130306, 0xFFFFFFFE); },
            { 820, 820, 820 }, 15000 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PelorinFixture, SilentRebootGivesTimeoutAfterSevenSeconds)
{
    ASSERT_EQ(gateway->n2kInitialize(), 0);
    gateway->Channel(0).handle = kHandle;
    const std::int64_t start = host->nowMs();
    EXPECT_EQ(gateway->RebootGW(kHandle), N2KERR_TIMEOUT);
    EXPECT_EQ(elapsedSince(start), 7000);
    EXPECT_TRUE(debug.contains("Cn2kPelorin::RebootGW: Rebooting\n"));
    EXPECT_TRUE(debug.contains("Cn2kPelorin::RebootGW: Response Timed Out\n"));
    EXPECT_TRUE(debug.contains("Cn2kPelorin::RebootGW: Exiting\n"));
}

TEST_F(PelorinFixture, RebootAnsweredByStartupStatusSettlesAndFlushes)
{
    ASSERT_EQ(gateway->n2kInitialize(), 0);
    gateway->Channel(0).handle = kHandle;
    gateway->Channel(0).pendingBits = 7;
    fake->script[455] = FakeReply { 0, { answer(0xA0F3, 0, 1500) } };
    const std::int64_t start = host->nowMs();
    EXPECT_EQ(gateway->RebootGW(kHandle), 0);
    EXPECT_EQ(elapsedSince(start), 1500 + 2600);
    EXPECT_EQ(fake->flushes, 2);
    EXPECT_EQ(gateway->Channel(0).pendingBits, 0);
}

TEST_F(PelorinFixture, ReinitialiseSetsNormalModeAndAFailedFlushIsTheResult)
{
    ASSERT_EQ(gateway->n2kInitialize(), 0);
    gateway->Channel(0).handle = kHandle;
    gateway->Channel(0).setMode(GW_MODE_MONITOR);
    fake->script[450] = FakeReply { 0, { answer(0xA000, 0, 300) } };
    EXPECT_EQ(gateway->ReinitializeGW(kHandle), 0);
    EXPECT_EQ(gateway->Channel(0).mode(), GW_MODE_NORMAL);

    gateway->Channel(0).setMode(GW_MODE_MONITOR);
    fake->flushStatus = -1190;
    EXPECT_EQ(gateway->ReinitializeGW(kHandle), N2KERR_PORT_IN_USE);
    EXPECT_EQ(gateway->Channel(0).mode(), GW_MODE_MONITOR);
    EXPECT_EQ(gateway->ReinitializeGW(77), N2KERR_INVALID_HANDLE);
}

// ---- answered commands: how the gateway's status becomes the result ----

struct StatusCase
{
    const char *name;
    std::function<CommandResult(Cn2kPelorin &)> run;
    int ordinal;
    int responseId;
    int gatewayStatus;
    int expected;
};

class AnsweredGateway : public PelorinFixture, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(AnsweredGateway, MapsTheResponseStatus)
{
    const StatusCase &c = GetParam();
    fake->script[c.ordinal] = FakeReply { 0, { answer(c.responseId, c.gatewayStatus, 700) } };
    const std::int64_t start = host->nowMs();
    const CommandResult result = c.run(*gateway);
    EXPECT_TRUE(result.answered);
    EXPECT_EQ(result.status, c.expected);
    EXPECT_EQ(elapsedSince(start), 700); // the wait ends as the response arrives
}

INSTANTIATE_TEST_SUITE_P(Statuses, AnsweredGateway,
    ::testing::Values(StatusCase { "Accepted", [](Cn2kPelorin &g) { return g.SaveSettings(0); },
                          320, 0xA001, 0, 0 },
        StatusCase { "Parameter", [](Cn2kPelorin &g) { return g.SaveSettings(0); }, 320, 0xA001,
            -1096, -185 },
        StatusCase { "Unlisted", [](Cn2kPelorin &g) { return g.SaveSettings(0); }, 320, 0xA001,
            -4242, -999 },
        StatusCase { "TimeoutStatus", [](Cn2kPelorin &g) { return g.ReadOptions(0); }, 380, 0xA013,
            -265, -189 },
        StatusCase { "EmptyListClearedRx", [](Cn2kPelorin &g) { return g.ClearRxPgnList(0); }, 310,
            0xA04A, -989, 0 },
        StatusCase { "EmptyListClearedTx", [](Cn2kPelorin &g) { return g.ClearTxPgnList(0); }, 315,
            0xA04A, -989, 0 },
        StatusCase { "EmptyListElsewhere", [](Cn2kPelorin &g) { return g.ReadRxPgnSettings(0); },
            395, 0xA048, -989, -392 },
        StatusCase { "LibraryFunctionRx",
            [](Cn2kPelorin &g) { return g.AddRxPgn(0, 130306, 0xFFFFFFFE); }, 820, 0xA046, -996,
            -996 },
        StatusCase { "LibraryFunctionTx",
            [](Cn2kPelorin &g) { return g.AddTxPgn(0, 130306, 1000); }, 860, 0xA047, -996, -996 },
        StatusCase { "LibraryFunctionElsewhere", [](Cn2kPelorin &g) { return g.SaveSettings(0); },
            320, 0xA001, -996, -999 },
        StatusCase { "OperatingMode", [](Cn2kPelorin &g) { return g.SetOperatingMode(0, 1); }, 770,
            0xA011, 0, 0 },
        StatusCase { "GatewaySetting", [](Cn2kPelorin &g) { return g.GatewaySetting(0, 3); }, 840,
            0xA015, 0, 0 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PelorinFixture, RefusedSendGivesItsMappedStatusWithoutWaiting)
{
    fake->script[320] = FakeReply { -1190, {} };
    const std::int64_t start = host->nowMs();
    const CommandResult result = gateway->SaveSettings(0);
    EXPECT_EQ(result.status, N2KERR_PORT_IN_USE);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(elapsedSince(start), 0);
}

TEST_F(PelorinFixture, CommandsOfAChannelWithoutHandleAreRefused)
{
    EXPECT_EQ(gateway->SaveSettings(1).status, N2KERR_INVALID_HANDLE);
    EXPECT_EQ(gateway->SaveSettings(-1).status, N2KERR_INVALID_HANDLE);
    EXPECT_EQ(gateway->SaveSettings(20).status, N2KERR_INVALID_HANDLE);
    EXPECT_TRUE(fake->sent.empty());
    int state = 9;
    EXPECT_EQ(gateway->ReadClaimState(-1, &state), N2KERR_INVALID_REQUEST);
    EXPECT_EQ(gateway->ReadClaimState(1, &state), N2KERR_INVALID_HANDLE);
    EXPECT_EQ(state, 0);
}

TEST_F(PelorinFixture, CommandArgumentsAreSentAsTheGatewayExpectsThem)
{
    gateway->GatewaySetting(0, -4);
    gateway->AddTxPgn(0, 126992, 1000);
    gateway->DefineGatewayAddress(0, 35, 2, 3);
    gateway->RestoreDefaultPgnList(0, 2);
    gateway->DefineConfigText(0, 2, "Mast head");
    ASSERT_GE(fake->sent.size(), 7u);
    EXPECT_EQ(fake->sent[0].values, (std::vector<std::int64_t> { 0, 0 }));
    EXPECT_EQ(fake->sent[1].values, (std::vector<std::int64_t> { 126992, 1, 1000, 1995 }));
    EXPECT_EQ(fake->sent[4].values, (std::vector<std::int64_t> { 35, 2, 3 }));
    EXPECT_EQ(fake->sent[5].ordinal, 740);
    EXPECT_EQ(fake->sent[5].values, (std::vector<std::int64_t> { 2 }));
    EXPECT_EQ(fake->sent.back().ordinal, 720);
    EXPECT_EQ(fake->sent.back().text, "Mast head");
    EXPECT_EQ(gateway->ReadConfigText(0, 4).status, N2KERR_PARAMETER);
    EXPECT_EQ(gateway->DefineConfigText(0, 3, "x").status, N2KERR_PARAMETER);
}

TEST_F(PelorinFixture, ResponsesAreDecodedByTheDecoderOfTheirId)
{
    fake->script[370] = FakeReply { 0, { answer(0xA012, 0, 10) } };
    fake->script[385] = FakeReply { 0, { answer(0xA041, 0, 10) } };
    fake->script[455] = FakeReply { 0, { answer(0x11FE, 0, 10) } };
    gateway->ReadBauds(0);
    gateway->ReadProductInfo(0);
    gateway->RebootGW(kHandle);
    EXPECT_EQ(fake->decoders,
        (std::vector<std::pair<int, int>> {
            { 0xA012, 1140 }, { 0xA041, 1170 }, { 0x11FE, 1220 } }));
}

TEST_F(PelorinFixture, ReadBaudsStoresWhatTheGatewayReports)
{
    struct Case
    {
        std::uint8_t count;
        std::uint8_t canIndex;
        std::uint8_t serialIndex;
        int canBitRate;
        int serialBaud;
    };
    const Case cases[] = {
        { 2, 6, 8, 500000, 230400 }, { 1, 3, 8, 100000, 115200 }, // the serial index is not read
        { 0, 3, 8, 250000, 115200 }, // nothing read
    };
    for (const Case &c : cases) {
        gateway->Channel(0).canBitRate = 250000;
        gateway->Channel(0).serialBaud = 115200;
        fake->script[370] = FakeReply { 0,
            { answer(
                0xA012, 0, 10, { { 32, { c.count } }, { 52, { c.canIndex, c.serialIndex } } }) } };
        EXPECT_EQ(gateway->ReadBauds(0).status, 0);
        EXPECT_EQ(gateway->Channel(0).canBitRate, c.canBitRate) << int(c.count);
        EXPECT_EQ(gateway->Channel(0).serialBaud, c.serialBaud) << int(c.count);
    }
}

TEST_F(PelorinFixture, SetBaudsSendsTheIndicesOfTheRates)
{
    struct Case
    {
        int canBitRate;
        int serialBaud;
        std::int64_t canIndex;
        std::int64_t serialIndex;
    };
    const Case cases[]
        = { { 300000, 115200, 6, 7 }, { 2000000, 115200, 8, 7 }, { 250000, 0, 5, 21 } };
    for (const Case &c : cases) {
        fake->sent.clear();
        gateway->SetGWBaud(kHandle, c.canBitRate, c.serialBaud);
        ASSERT_FALSE(fake->sent.empty());
        EXPECT_EQ(fake->sent[0].ordinal, 780);
        EXPECT_EQ(
            fake->sent[0].values, (std::vector<std::int64_t> { 2, c.canIndex, c.serialIndex }));
    }
}

TEST_F(PelorinFixture, OptionFlagIsSetOnlyWhenItDiffers)
{
    fake->script[380] = FakeReply { 0, { answer(0xA013, 0, 10, { { 36, { 1, 1 } } }) } };
    fake->script[800] = FakeReply { 0, { answer(0xA013, 0, 10) } };
    EXPECT_EQ(gateway->SetGWOptionFlag(kHandle, true), 0);
    EXPECT_EQ(sentOrdinals(), std::vector<int> { 380 });
    EXPECT_EQ(gateway->SetGWOptionFlag(kHandle, false), 0);
    EXPECT_EQ(sentOrdinals(), (std::vector<int> { 380, 380, 800 }));
    EXPECT_EQ(fake->sent.back().values, (std::vector<std::int64_t> { 2, 0, 0 }));

    fake->script.erase(380);
    EXPECT_EQ(gateway->SetGWOptionFlag(kHandle, false), N2KERR_TIMEOUT);
    EXPECT_EQ(gateway->SetGWOptionFlag(99, false), N2KERR_INVALID_HANDLE);
}

// ---- hand-over between the vendor's thread and the waiting thread ----

TEST_F(PelorinFixture, ResponseFromTheVendorThreadReachesTheWaiter)
{
    FakeAnswer answer { 0xA010, 0, 250, { { 12, { 0x39, 0x30, 0, 0 } } } };
    answer.fromOtherThread = true;
    fake->script[355] = FakeReply { 0, { answer } };
    const CommandResult result = gateway->ReadHardwareInfo(0);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.response.get<std::uint32_t>(12), 12345u);
    EXPECT_GT(host->wakes.load(), 0);
}

// A message handled during a command's wait issues a command of its own (a window opened while
// the gateway is slow to answer): it goes out once the gateway has answered the first, or the
// first's wait has run out, and each command gets its own response.
TEST_F(PelorinFixture, CommandIssuedWhileAnotherWaitsGoesOutOnceTheGatewayAnsweredIt)
{
    struct Case
    {
        const char *name;
        FakeReply outerReply; // ReadAddressClaim, 330
        int outerStatus;
        std::uint8_t outerClaimed;
        std::int64_t nestedSentAfterMs; // since the outer was sent
    };
    const auto claimAnswer = [](int delay, std::uint8_t claimed) {
        return answer(0xA042, 0, delay, { { 43, { claimed } } });
    };
    const Case cases[] = {
        { "answered", FakeReply { 0, { claimAnswer(2000, 1) } }, 0, 1, 2000 },
        { "refused", FakeReply { 0, { answer(0xA042, -1096, 2000) } }, N2KERR_PARAMETER, 0, 2000 },
        // its wait of 4 + 1 s runs out, and then the time its answer could still come late
        { "silent", FakeReply {}, N2KERR_TIMEOUT, 0, 10000 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake->sent.clear();
        fake->script[330] = c.outerReply;
        // the nested command waits for the same response id, and is answered otherwise
        fake->script[700] = FakeReply { 0, { claimAnswer(10, 0) } };
        CommandResult nested;
        std::int64_t nestedSentAt = 0;
        const std::int64_t start = host->nowMs();
        host->schedule(start + 1000, [&] {
            nested = gateway->DefineGatewayAddress(0, 12, 0, 0);
            nestedSentAt = host->nowMs() - 10;
        });
        const CommandResult outer = gateway->ReadAddressClaim(0);
        EXPECT_EQ(outer.status, c.outerStatus);
        EXPECT_EQ(outer.response.get<std::uint8_t>(43), c.outerClaimed);
        EXPECT_EQ(nested.status, 0);
        EXPECT_TRUE(nested.answered);
        EXPECT_EQ(nested.response.get<std::uint8_t>(43), 0);
        EXPECT_EQ(sentOrdinals(), (std::vector<int> { 330, 700 }));
        EXPECT_EQ(nestedSentAt - start, c.nestedSentAfterMs);
        EXPECT_TRUE(debug.contains("Cn2kPelorin::Exchange: command 700 waits for the gateway's "
                                   "answer to the one before\n"));
        // nobody waits any more: the responses' callbacks are gone
        EXPECT_EQ(fake->registeredResponses(), 0u);
    }
}

// The gateway answers a command after its wait ran out. That answer is the late command's: the
// command takes it while it has not returned yet (the next one was issued inside its wait), and
// it is dropped once the command has returned. The next command waiting for the same answer goes
// out after it and gets its own.
TEST_F(PelorinFixture, ALateAnswerIsNeverTakenAsTheNextCommandsAnswer)
{
    struct Case
    {
        const char *name;
        int firstOrdinal;
        FakeReply firstReply;
        std::function<CommandResult()> first;
        int firstStatus;
        bool secondQueuedDuringTheFirst; // or issued once the first has returned
        int secondOrdinal;
        FakeReply secondReply;
        std::function<CommandResult()> second;
        int secondStatus;
        std::int64_t secondSentAfterMs; // since the first was sent
    };
    const auto claimAnswer = [](int delay, std::uint8_t claimed) {
        return answer(0xA042, 0, delay, { { 43, { claimed } } });
    };
    const Case cases[] = {
        { "address claim read answered at 6 s, an address defined meanwhile", 330,
            FakeReply { 0, { claimAnswer(6000, 1) } }, [&] { return gateway->ReadAddressClaim(0); },
            N2KERR_NONE, true, 700, FakeReply { 0, { claimAnswer(1500, 0) } },
            [&] { return gateway->DefineGatewayAddress(0, 12, 0, 0); }, N2KERR_NONE, 6000 },
        { "options read answered late, then options the gateway refuses", 380,
            FakeReply { 0, { answer(0xA013, 0, 5500, { { 36, { 1, 1 } } }) } },
            [&] { return gateway->ReadOptions(0); }, N2KERR_TIMEOUT, false, 800,
            FakeReply { 0, { answer(0xA013, -1096, 1000) } },
            [&] { return gateway->SetOptions(0, 0, 0); }, N2KERR_PARAMETER, 5500 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake->sent.clear();
        debug.clear();
        fake->script[c.firstOrdinal] = c.firstReply;
        fake->script[c.secondOrdinal] = c.secondReply;
        const std::int64_t start = host->nowMs();
        CommandResult second;
        const auto issueSecond = [&] {
            second = c.second();
            // when it went out: its answer came after the reply's delay
            EXPECT_EQ(
                host->nowMs() - start - c.secondReply.answers[0].delayMs, c.secondSentAfterMs);
        };
        if (c.secondQueuedDuringTheFirst)
            host->schedule(start + 1000, issueSecond);
        const CommandResult first = c.first();
        if (!c.secondQueuedDuringTheFirst)
            issueSecond();
        EXPECT_EQ(first.status, c.firstStatus);
        EXPECT_EQ(second.status, c.secondStatus);
        // each has its own answer: the gateway's address claimed by the read, not by the define
        EXPECT_EQ(first.response.get<std::uint8_t>(43), c.firstStatus == N2KERR_NONE ? 1 : 0);
        EXPECT_EQ(second.response.get<std::uint8_t>(43), 0);
        EXPECT_EQ(sentOrdinals(), (std::vector<int> { c.firstOrdinal, c.secondOrdinal }));
        if (c.firstStatus == N2KERR_TIMEOUT) {
            EXPECT_TRUE(debug.contains("Cn2kPelorin: answer A013 to command 380 came after its "
                                       "wait ran out: dropped\n"));
        }
        // nothing is owed any more: the next command goes out at once
        const std::int64_t before = host->nowMs();
        c.second();
        EXPECT_EQ(fake->sent.size(), 3u);
        EXPECT_EQ(host->nowMs() - before, c.secondReply.answers[0].delayMs);
        EXPECT_EQ(fake->registeredResponses(), 0u);
    }
}

// A command that is sent again (a PGN addition) while a nested one waited for the same response
// id: the nested one's end leaves the id registered for the next send below it.
TEST_F(PelorinFixture, ANestedCommandLeavesTheResponseOfTheOneBelowRegistered)
{
    // the gateway stays silent on the first send; the nested addition runs after its wait
    fake->script[820] = FakeReply {};
    CommandResult nested;
    host->schedule(host->nowMs() + 100, [&] {
        fake->script[820] = FakeReply { 0, { answer(0xA046, 0, 10) } };
        nested = gateway->AddRxPgn(0, 127250, 0xFFFFFF);
    });
    const CommandResult outer = gateway->AddRxPgn(0, 130306, 0xFFFFFF);
    EXPECT_EQ(nested.status, 0);
    EXPECT_EQ(outer.status, 0);
    EXPECT_TRUE(outer.answered);
    ASSERT_EQ(fake->sent.size(), 3u);
    EXPECT_EQ(fake->sent[0].values.front(), 130306);
    EXPECT_EQ(fake->sent[1].values.front(), 127250);
    EXPECT_EQ(fake->sent[2].values.front(), 130306);
    EXPECT_EQ(fake->registeredResponses(), 0u);
}

// What a command owes the gateway ends as soon as the gateway has answered it, however late: a
// press waits no longer than the answers of its own commands. The person presses at `pressAt`
// (ms after the first command was issued), while the program idles between commands.
TEST_F(PelorinFixture, NoCommandWaitsLongerThanTheAnswersItWaitsFor)
{
    struct Case
    {
        const char *name;
        // Issues the commands before the press; their answers are scripted in the fake link.
        std::function<void()> before;
        std::int64_t pressAt;
        std::function<CommandResult()> press;
        int pressStatus;
        std::int64_t returnedAt; // ms after the first command was issued
    };
    const auto addRx = [this](std::uint32_t pgn) {
        return [this, pgn] { return gateway->AddRxPgn(0, pgn, 0xFFFFFF); };
    };
    const auto addTx = [this](std::uint32_t pgn) {
        return [this, pgn] { return gateway->AddTxPgn(0, pgn, 100); };
    };
    const Case cases[] = {
        // answered at 6 s, one second after its wait of 5 s ran out
        { "a late answer settles its command's debt as it comes",
            [this] {
                fake->script[330] = FakeReply { 0, { answer(0xA042, 0, 6000) } };
                fake->script[700] = FakeReply { 0, { answer(0xA042, 0, 10) } };
                gateway->ReadAddressClaim(0);
            },
            7000, [this] { return gateway->DefineGatewayAddress(0, 12, 0, 0); }, N2KERR_NONE,
            7010 },
        // the first send is lost, the second answered at once: as far as the driver can tell,
        // the answer is the first send's, 10 ms late, and the second's is owed until 15 s
        { "an answer after an add's resend settles the add; the resend's answer is waited for",
            [this] {
                fake->script[820] = FakeReply {};
                host->schedule(host->nowMs() + 100, [this] {
                    fake->script[820] = FakeReply { 0, { answer(0xA046, 0, 10) } };
                });
                gateway->AddRxPgn(0, 130306, 0xFFFFFF);
            },
            0, addRx(127250), N2KERR_NONE, 15010 },
        // the options read is never answered; the answer of the hardware read comes after it
        { "a later answer settles what was sent before it",
            [this] {
                fake->script[355] = FakeReply { 0, { answer(0xA010, 0, 500) } };
                gateway->ReadOptions(0);
                gateway->ReadHardwareInfo(0);
                fake->script[800] = FakeReply { 0, { answer(0xA013, 0, 10) } };
            },
            0, [this] { return gateway->SetOptions(0, 1, 1); }, N2KERR_NONE, 5510 },
        // a gateway that takes transmit PGNs and modes without a word: three sends of 5 s each
        { "a silent transmit add owes nothing to the next", [&] { addTx(130306)(); }, 0,
            addTx(127250), N2KERR_NONE, 30000 },
        // its silence passes for success, but a refusal may still come until 10 s
        { "a silent mode change holds the next while its answer may come",
            [this] { gateway->SetOperatingMode(0, 1); }, 0,
            [this] { return gateway->SetOperatingMode(0, 2); }, N2KERR_NONE, 15000 },
        { "seven silent transmit adds take their own waits",
            [&] {
                for (std::uint32_t pgn : { 130306u, 130310u, 130311u, 130312u, 130313u, 130314u })
                    addTx(pgn)();
            },
            0, addTx(127250), N2KERR_NONE, 7 * 15000 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake->script.clear();
        const std::int64_t start = host->nowMs();
        c.before();
        CommandResult pressed;
        std::int64_t returnedAt = -1;
        host->schedule(std::max(host->nowMs(), start + c.pressAt), [&] {
            pressed = c.press();
            returnedAt = host->nowMs() - start;
        });
        // the program idles until the press has returned
        host->pumpUntil(start + 200000, [&] { return returnedAt >= 0; });
        EXPECT_EQ(pressed.status, c.pressStatus);
        EXPECT_EQ(returnedAt, c.returnedAt);
        // the next case starts with nothing owed
        host->advance(20000);
    }
}

// A gateway that answers every send 5.5 s after it, half a second after the driver's wait, once
// and in order. Each send is owed its own answer: the answer of a command's resend is absorbed by
// that command, never credited to the next command of the same answer id, and a command whose
// silence counts as success still owes the answer its send may get.
TEST_F(PelorinFixture, EverySendOfALateGatewayGetsItsOwnAnswer)
{
    constexpr std::int64_t kLate = 5500;
    constexpr int kAccepted = 0;
    constexpr int kRefused = -990; // the list is full
    struct Step
    {
        std::function<CommandResult(Cn2kPelorin &)> run;
        int ordinal;
        int responseId;
        int gatewayStatus; // of the answer to every send of the step's command
        int status; // what the command reports
        std::int64_t returnedAt; // ms after the first command was issued
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
    };
    const auto addRx = [](std::uint32_t pgn) {
        return [pgn](Cn2kPelorin &g) { return g.AddRxPgn(0, pgn, 0xFFFFFF); };
    };
    const auto addTx = [](std::uint32_t pgn) {
        return [pgn](Cn2kPelorin &g) { return g.AddTxPgn(0, pgn, 100); };
    };
    const auto readOptions = [](Cn2kPelorin &g) { return g.ReadOptions(0); };
    const auto mode
        = [](int m) { return [m](Cn2kPelorin &g) { return g.SetOperatingMode(0, m); }; };
    // p1's second send is answered at 10.5 s; p2 goes out then, and is answered before its wait,
    // lengthened to the gateway's answer time, runs out
    const Case cases[] = {
        { "receive PGN p1 accepted, then p2 refused",
            { { addRx(130306), 820, 0xA046, kAccepted, N2KERR_NONE, 5500 },
                { addRx(127250), 820, 0xA046, kRefused, N2KERR_PGN_LIST_FULL, 16000 } } },
        { "transmit PGN p1 accepted, then p2 refused",
            { { addTx(130306), 860, 0xA047, kAccepted, N2KERR_NONE, 5500 },
                { addTx(127250), 860, 0xA047, kRefused, N2KERR_PGN_LIST_FULL, 16000 } } },
        // the second read takes the first's answer, its own is absorbed at 10.5 s
        { "options read twice, then options the gateway refuses",
            { { readOptions, 380, 0xA013, kAccepted, N2KERR_TIMEOUT, 5000 },
                { readOptions, 380, 0xA013, kAccepted, N2KERR_NONE, 5500 },
                { [](Cn2kPelorin &g) { return g.SetOptions(0, 1, 1); }, 800, 0xA013, kRefused,
                    N2KERR_PGN_LIST_FULL, 16000 } } },
        // the first's silence passed for success; its refusal is not the second's
        { "a mode refused after its wait, then a mode accepted",
            { { mode(1), 770, 0xA011, kRefused, N2KERR_NONE, 5000 },
                { mode(2), 770, 0xA011, kAccepted, N2KERR_NONE, 11000 } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeGateway();
        const std::int64_t start = host->nowMs();
        for (const Step &step : c.steps) {
            fake->script[step.ordinal]
                = FakeReply { 0, { answer(step.responseId, step.gatewayStatus, kLate) } };
            const CommandResult result = step.run(*gateway);
            EXPECT_EQ(result.status, step.status) << "command " << step.ordinal;
            EXPECT_EQ(host->nowMs() - start, step.returnedAt) << "command " << step.ordinal;
        }
        // nothing is left owed once the last answer had its time
        host->advance(30000);
        fake->script[320] = FakeReply { 0, { answer(0xA001, 0, 10) } };
        gateway->SaveSettings(0);
        EXPECT_EQ(fake->registeredResponses(), 0u);
    }
}

// A command issued again from a message handled while the same command waits (the same question
// asked twice) takes the answer the two share.
TEST_F(PelorinFixture, ARepeatOfAWaitingCommandTakesTheAnswerItShares)
{
    struct Case
    {
        const char *name;
        std::int64_t answerAfterMs; // after the first send
        std::int64_t repeatReturnedAfterMs; // after the first was issued
        std::vector<int> ordinals;
    };
    const Case cases[] = {
        // the first is answered while the repeat waits for the wire: the repeat sends nothing
        { "answered in time", 2000, 2000, { 385 } },
        // the first's wait of 5 s runs out, the repeat goes out and is answered 10 ms later
        { "answered after the first's wait", 0, 5010, { 385, 385 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake->sent.clear();
        fake->script[385] = c.answerAfterMs > 0
            ? FakeReply { 0, { answer(0xA041, 0, c.answerAfterMs, { { 40, { 7 } } }) } }
            : FakeReply {};
        const std::int64_t start = host->nowMs();
        CommandResult repeat;
        std::int64_t repeatReturned = -1;
        host->schedule(start + 1000, [&] {
            fake->script[385] = FakeReply { 0, { answer(0xA041, 0, 10, { { 40, { 7 } } }) } };
            repeat = gateway->ReadProductInfo(0);
            repeatReturned = host->nowMs() - start;
        });
        const CommandResult first = gateway->ReadProductInfo(0);
        EXPECT_EQ(repeat.status, N2KERR_NONE);
        EXPECT_EQ(repeat.response.get<std::uint8_t>(40), 7);
        EXPECT_EQ(repeatReturned, c.repeatReturnedAfterMs);
        EXPECT_EQ(first.status, N2KERR_NONE);
        EXPECT_EQ(sentOrdinals(), c.ordinals);
        host->advance(20000);
    }
}

TEST_F(PelorinFixture, ResponsesThatCannotCountAreIgnored)
{
    struct Case
    {
        const char *name;
        FakeAnswer answer;
        int decodeStatus;
        int expected;
    };
    const Case cases[] = {
        { "another id answers", answer(0xA013, 0, 10), 0, N2KERR_TIMEOUT },
        { "unknown id answers", answer(0xA0FF, 0, 10), 0, N2KERR_TIMEOUT },
        { "decoder fails", answer(0xA001, 0, 10), -1169, N2KERR_RX_EMPTY },
    };
    for (const Case &c : cases) {
        fake->script[320] = FakeReply { 0, { c.answer } };
        fake->decodeStatus = c.decodeStatus;
        EXPECT_EQ(gateway->SaveSettings(0).status, c.expected) << c.name;
    }
}

TEST_F(PelorinFixture, ResponseOfTheSharedFlagIdsSatisfiesEitherCommand)
{
    fake->script[310] = FakeReply { 0, { answer(0xA04A, 0, 10) } };
    EXPECT_EQ(gateway->ClearRxPgnList(0).status, 0);
    // an old flag never satisfies the next command of the same id
    fake->script.erase(310);
    EXPECT_EQ(gateway->ClearTxPgnList(0).status, N2KERR_TIMEOUT);
}

// ---- claim waits ----

TEST_F(PelorinFixture, UsePgnSettingsGivesMinus999OnlyForAFailingOrdinal)
{
    gateway->Channel(0).handle = kHandle;
    fake->script[300] = FakeReply { -1190, {} };
    EXPECT_EQ(gateway->n2kUsePgnSettings(kHandle), N2KERR_UNKNOWN_LIBRARY);
    fake->script[300] = FakeReply { 0, { answer(0xA04B, -1096, 10) } };
    EXPECT_EQ(gateway->n2kUsePgnSettings(kHandle), N2KERR_PARAMETER);
    // asked while another command waits for a response that never comes, and given up before
    // that wait ran out: never sent, it keeps its own code
    int nested = 0;
    fake->script.erase(320);
    host->schedule(host->nowMs() + 10, [&] {
        host->givenUp = true;
        nested = gateway->n2kUsePgnSettings(kHandle);
    });
    fake->sent.clear();
    gateway->SaveSettings(0);
    EXPECT_EQ(nested, N2KERR_TIMEOUT);
    EXPECT_EQ(sentOrdinals(), std::vector<int> { 320 });
}

TEST_F(PelorinFixture, UsePgnSettingsWaitsForTheAddressClaim)
{
    fake->script[300] = FakeReply { 0, { answer(0xA04B, 0, 100) } };
    fake->script[330] = FakeReply { 0, { answer(0xA042, 0, 100, { { 43, { 1 } } }) } };
    EXPECT_EQ(gateway->UsePgnSettings(0).status, 0);
    EXPECT_EQ(sentOrdinals(), (std::vector<int> { 300, 330 }));
    EXPECT_EQ(gateway->Channel(0).claimState, 2);
}

TEST_F(PelorinFixture, ClaimWaitGivesUpAfterItsTimeWithoutSpinning)
{
    // the gateway answers at once that it has not claimed an address
    fake->script[330] = FakeReply { 0, { answer(0xA042, 0, 0, { { 43, { 0 } } }) } };
    const std::int64_t start = host->nowMs();
    gateway->ClaimWait(4, 0);
    EXPECT_GE(elapsedSince(start), 5000);
    EXPECT_LT(elapsedSince(start), 5200);
    EXPECT_LE(fake->sent.size(), 2u * (5000 / 101 + 2));
    EXPECT_EQ(gateway->Channel(0).claimState, 0);
}

// The user gives up the search while the gateway keeps answering "not claimed": the wait ends
// there, with no more reads, for every wait of its length.
TEST_F(PelorinFixture, ClaimWaitEndsWhenTheSearchIsGivenUp)
{
    fake->script[330] = FakeReply { 0, { answer(0xA042, 0, 0, { { 43, { 0 } } }) } };
    for (const int seconds : { 4, 5, 10 }) {
        SCOPED_TRACE(seconds);
        host->givenUp = false;
        fake->sent.clear();
        std::size_t sentBefore = 0;
        host->schedule(host->nowMs() + 300, [&] {
            host->givenUp = true;
            sentBefore = fake->sent.size();
        });
        gateway->ClaimWait(seconds, 0);
        ASSERT_TRUE(host->givenUp);
        EXPECT_EQ(fake->sent.size(), sentBefore);
        EXPECT_EQ(gateway->Channel(0).claimState, 0);
    }
}

TEST_F(PelorinFixture, ClaimStateReadTriesTwiceOnlyWhenTheCommandWentOut)
{
    int state = 9;
    // silent: two reads of 5 s each
    std::int64_t start = host->nowMs();
    EXPECT_EQ(gateway->ReadClaimState(0, &state), N2KERR_TIMEOUT);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(elapsedSince(start), 10000);
    EXPECT_EQ(fake->sent.size(), 2u);

    fake->sent.clear();
    fake->script[330] = FakeReply { -1190, {} };
    EXPECT_EQ(gateway->ReadClaimState(0, &state), N2KERR_PORT_IN_USE);
    EXPECT_EQ(fake->sent.size(), 1u);
}

} // namespace
