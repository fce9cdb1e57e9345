// End to end: the plug-in loaded by its file name, and the driver's gateway commands against the
// gateway emulator on a pseudo-terminal, through the real gateway link and the platform's pump.

#include "gateway/gatewaylinkbinding.h"
#include "gateway/n2kgateway.h"
#include "gateway/n2kpelorin.h"
#include "gateway/pelorinhost.h"
#include "gateway/tests/tempfolder.h"
#include "gatewayemulator.h"
#include "gatewaylink/gatewaylink.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/library.h"
#include "platform/messages.h"
#include "platform/tests/registrytestsupport.h"
#include "platform/version.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

namespace {

// A Qt application on the main thread, so that thread timers can run there.
class ApplicationEnvironment : public testing::Environment
{
public:
    // Built in SetUp and dropped in TearDown, so the application exists while the tests run and
    // not during static construction or destruction.
    void SetUp() override { m_scope = std::make_unique<platform::ApplicationScope>(); }
    void TearDown() override { m_scope.reset(); }

private:
    std::unique_ptr<platform::ApplicationScope> m_scope;
};

// GoogleTest takes ownership of the environment, so nothing here deletes it. The initialiser
// registers it before main runs the tests, and the variable is there just to have that
// initialiser.
[[maybe_unused]] testing::Environment *const environment
    = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

TEST(PelorinPlugin, LoadsByFileNameInitialisesAndFreesTwice)
{
    platform::DebugOutputCapture debug;
    platform::Library library;
    ASSERT_TRUE(library.load("Pelorin.dll")) << library.errorText();
    const auto create = library.resolveAs<T_CREATE_N2KGATEWAY>(N2K_GATEWAY_FACTORY_NAME);
    ASSERT_NE(create, nullptr);
    // the plug-in keeps everything else to itself
    EXPECT_EQ(library.resolve("_ZN9CPgnTable4FindEi"), nullptr);

    Cn2kGateway *gateway = create();
    ASSERT_NE(gateway, nullptr);
    EXPECT_EQ(gateway->n2kInitialize(), 0);
    char text[64] = {};
    EXPECT_EQ(gateway->n2kGetErrorText(N2KERR_TIMEOUT, text, sizeof text), 0);
    EXPECT_STREQ(text, "A timeout occurred");
    // No channel was opened, so 1 is not a valid handle; the driver reports that with this code.
    EXPECT_EQ(gateway->n2kGetMode(1), N2KERR_UNKNOWN_LIBRARY);
    EXPECT_EQ(gateway->n2kFree(), 0);
    // Freeing again has to succeed as well, so n2kFree may not rely on anything the first call
    // released.
    EXPECT_EQ(gateway->n2kFree(), 0);
    // The destructor's code lives in the plug-in, so the object has to go before the library is
    // unloaded. The other way round, the delete would call code that is no longer loaded.
    delete gateway;
    library.unload();
    // The capture was set up before the library was loaded and outlasts it, so it still holds the
    // line written by the destructor.
    EXPECT_TRUE(debug.contains("Cn2kPelorin::n2kFree: Exit\n"));
    EXPECT_TRUE(debug.contains("Cn2kPelorin::~Cn2kGate: Exited\n"));
}

TEST(PelorinOverTheLink, SearchesThatOpenNoPortLeaveNoHandleBehind)
{
    testsupport::TempHives hives;
    auto gateway = std::make_unique<Cn2kPelorin>(
        pelorin::makeGatewayLinkBinding(), pelorin::makePlatformHost());
    // More searches than the link has handles; COM 200 stands for no terminal at all.
    int first = 0;
    for (int search = 0; search < 100; ++search) {
        ASSERT_EQ(gateway->n2kInitialize(), 0);
        gateway->AssumePorts({ 200 });
        const int opened = gateway->n2kOpenChannel(0, 0, nullptr);
        ASSERT_LT(opened, 0);
        if (search == 0)
            first = opened;
        // A search that left its handle behind would use up the link's supply, and a later open
        // would then fail for a different reason. Comparing with the first failure reveals that
        // without naming the code.
        ASSERT_EQ(opened, first) << "search " << search;
    }
    gateway->n2kFree();
    gateway.reset();
    int handle = -1;
    // With the gateway gone, the link itself must still have a handle to give; cleanUp then clears
    // it away for the tests that follow.
    EXPECT_EQ(gatewaylink::newHandle(&handle), 0);
    gatewaylink::cleanUp();
}

class PelorinWithEmulator : public testing::Test
{
protected:
    static n2kemu::EmulatorOptions options()
    {
        n2kemu::EmulatorOptions o;
        // A restart of 50 ms keeps the tests that restart the gateway short.
        o.restartMs = 50;
        return o;
    }

    // Bypasses the driver's discovery and opening: the link opens the emulator's port, and the
    // handle is written into channel 0. Commands such as SaveSettings then take channel 0, while
    // calls such as RebootGW take m_handle.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(emulator.start(&error)) << error;
        ASSERT_GT(emulator.comPort(), 0);
        gateway = std::make_unique<Cn2kPelorin>(
            pelorin::makeGatewayLinkBinding(), pelorin::makePlatformHost());
        ASSERT_EQ(gateway->n2kInitialize(), 0);
        // Opening the channel is not this driver's business yet: the link opens the port.
        int handle = -1;
        ASSERT_EQ(gatewaylink::newHandle(&handle), 0);
        ASSERT_EQ(gatewaylink::openPort(handle, emulator.comPort(), 115200), 0);
        // The emulator notices the connection in its own time, so the tests must not send a
        // command before it has.
        ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.pcConnected; }, 3000));
        gateway->Channel(0).handle = handle;
        m_handle = handle;
    }

    // GoogleTest runs this even when SetUp stopped at a failed assertion, so the gateway may be
    // null. The driver is freed before the link it uses is cleaned up, and the emulator stops
    // last, so the other end is still there while the port closes.
    void TearDown() override
    {
        if (gateway)
            gateway->n2kFree();
        gateway.reset();
        gatewaylink::cleanUp();
        emulator.stop();
    }

    testsupport::TempHives hives;
    n2kemu::GatewayEmulator emulator { options() };
    std::unique_ptr<Cn2kPelorin> gateway;
    int m_handle = -1;
};

TEST_F(PelorinWithEmulator, ReadsWhatTheGatewayReports)
{
    // ReadBauds leaves its results in the channel, unlike the reads below, whose answers are
    // picked apart here by byte offset.
    const pelorin::CommandResult bauds = gateway->ReadBauds(0);
    ASSERT_EQ(bauds.status, 0);
    EXPECT_EQ(gateway->Channel(0).canBitRate, 250000);
    EXPECT_EQ(gateway->Channel(0).serialBaud, 115200);

    const pelorin::CommandResult product = gateway->ReadProductInfo(0);
    ASSERT_EQ(product.status, 0);
    // Offsets count from the start of the whole answer: the product code is two bytes at 34, and
    // the model ID is a text of up to 32 characters at 38.
    EXPECT_EQ(product.response.get<std::uint16_t>(34), 1482);
    EXPECT_EQ(product.response.text(38, 32), n2kemu::kGatewayModelId);

    const pelorin::CommandResult hardware = gateway->ReadHardwareInfo(0);
    ASSERT_EQ(hardware.status, 0);
    EXPECT_EQ(hardware.response.get<std::uint32_t>(12), 1234567u);

    const pelorin::CommandResult text = gateway->ReadConfigText(0, 3);
    ASSERT_EQ(text.status, 0);
    EXPECT_EQ(text.response.text(34, 70), "NMEA 2000 gateway emulator");
}

TEST_F(PelorinWithEmulator, SettingsReachTheGateway)
{
    EXPECT_EQ(gateway->SetOperatingMode(0, 2).status, 0);
    EXPECT_EQ(emulator.gatewayState().operatingMode, 2);
    // Configuration texts are numbered from 1, so text 1 lands in element 0 of the emulator's
    // list.
    EXPECT_EQ(gateway->DefineConfigText(0, 1, "Port side").status, 0);
    EXPECT_EQ(emulator.gatewayState().configTexts[0], "Port side");
    // This call takes the link handle, not the channel number that its neighbours take.
    EXPECT_EQ(gateway->SetGWOptionFlag(m_handle, true), 0);
    EXPECT_EQ(emulator.gatewayState().portOptions[0], 1);
    EXPECT_EQ(gateway->ClearRxPgnList(0).status, 0);
    EXPECT_TRUE(emulator.gatewayState().receiveList.empty());
    EXPECT_EQ(gateway->AddTxPgn(0, 130306, 1000).status, 0);
    EXPECT_EQ(gateway->SaveSettings(0).status, 0);
    EXPECT_GE(emulator.gatewayState().commits, 1);
}

TEST_F(PelorinWithEmulator, UsingThePgnListsWaitsForTheAddressClaim)
{
    EXPECT_EQ(gateway->UsePgnSettings(0).status, 0);
    // The claim state is already stored in the channel when the call returns. Asking for it again
    // through ReadClaimState must give the same 2.
    EXPECT_EQ(gateway->Channel(0).claimState, 2);
    int state = 0;
    EXPECT_EQ(gateway->ReadClaimState(0, &state), 0);
    EXPECT_EQ(state, 2);
}

TEST_F(PelorinWithEmulator, ReinitialiseWaitsForTheRestartAndSettles)
{
    // Starting from a mode other than normal makes the last check show that the driver set the
    // mode back, not that it had been normal all along.
    gateway->Channel(0).setMode(GW_MODE_SPY);
    const int restarts = emulator.gatewayState().restarts;
    EXPECT_EQ(gateway->ReinitializeGW(m_handle), 0);
    EXPECT_EQ(emulator.gatewayState().restarts, restarts + 1);
    EXPECT_EQ(gateway->Channel(0).mode(), GW_MODE_NORMAL);
}

TEST_F(PelorinWithEmulator, GatewayErrorStatusIsMapped)
{
    n2kemu::EmulatorFaults faults;
    // The driver translates this gateway status into its own error code. A status without a
    // translation ends up as N2KERR_UNKNOWN_LIBRARY, as the refusing case further down shows.
    faults.errorStatus = -1096;
    emulator.setFaults(faults);
    EXPECT_EQ(gateway->SaveSettings(0).status, N2KERR_PARAMETER);
}

// A slow gateway, and a window's message handled during a command's wait issues a command of its
// own, on this thread or another: each is sent once the gateway has answered the one before, and
// each gets its own answer.
TEST_F(PelorinWithEmulator, CommandsIssuedWhileOneWaitsAreSentInTurnAndAnswered)
{
    n2kemu::EmulatorFaults faults;
    // 300 ms keep the first command waiting long enough for the posted message to be handled
    // within that wait.
    faults.responseDelayMs = 300;
    emulator.setFaults(faults);
    const int commitsBefore = emulator.gatewayState().commits;
    // 1 stands for "has not run": success writes 0, so a command that was never issued fails the
    // checks at the end.
    std::atomic<int> nested = 1;
    std::atomic<int> otherThread = 1;
    std::thread other;
    platform::MessageTarget window([&](std::uint32_t message, std::uintptr_t, std::intptr_t) {
        // Runs inside the wait of ReadOptions. The new thread and this handler both issue a
        // command while the first is unanswered, and the handler's command is nested on the very
        // thread that is waiting.
        if (message == platform::kAppMessage) {
            other = std::thread([&] { otherThread = gateway->ReadConfigText(0, 3).status; });
            nested = gateway->SaveSettings(0).status;
        }
        return std::intptr_t(0);
    });
    // Posting only queues the message. It is handled once ReadOptions waits and pumps this
    // thread's messages.
    window.post(platform::kAppMessage);
    const pelorin::CommandResult options = gateway->ReadOptions(0);
    EXPECT_EQ(options.status, 0);
    EXPECT_TRUE(options.answered);
    // Had the message not been handled, there would be no thread, and join would throw.
    if (other.joinable())
        other.join();
    EXPECT_EQ(nested.load(), 0);
    EXPECT_EQ(otherThread.load(), 0);
    // One save was asked for, so exactly one more commit shows that it was neither lost nor sent
    // twice.
    EXPECT_EQ(emulator.gatewayState().commits, commitsBefore + 1);
}

// A gateway that answers half a second after the driver's wait ran out: its late answer comes
// through the link and settles what the late command owed at once, so the next command of the
// same answer goes out then instead of waiting out the time a late answer could still come.
TEST_F(PelorinWithEmulator, ALateAnswerSettlesItsCommandAsItComes)
{
    platform::DebugOutputCapture debug;
    n2kemu::EmulatorFaults faults;
    // The driver gives up on this read after 5000 ms, so an answer after 5500 ms is late by half a
    // second.
    faults.responseDelayMs = 5500;
    emulator.setFaults(faults);
    EXPECT_EQ(gateway->ReadAddressClaim(0).status, N2KERR_TIMEOUT);
    // From here on the emulator answers without the delay, so the define below can get its answer
    // within its own wait.
    emulator.setFaults({});
    // the person presses once the driver has taken the late answer in (due half a second after
    // the read returned; the bound is only for a gateway that never answers)
    const char *const settled
        = "Cn2kPelorin: answer A042 to command 330 came after its wait ran out: dropped\n";
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // This thread merely sleeps, so the late answer has to be taken in without a further call into
    // the driver.
    while (!debug.contains(settled) && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(debug.contains(settled));
    // This command is answered by A042, as the read was. With the read still unsettled, an
    // arriving A042 could belong to either of them, and the driver would hold this one back.
    const pelorin::CommandResult defined = gateway->DefineGatewayAddress(0, 12, 0, 0);
    EXPECT_EQ(defined.status, 0);
    EXPECT_TRUE(defined.answered);
    // the define went out at once, not once the time the read's answer could come had passed
    EXPECT_FALSE(debug.contains("Cn2kPelorin::Exchange: command 700 waits for the gateway's "
                                "answer to the one before\n"));
}

// Time-outs, on the process's injectable clock: a helper moves it on quickly while the driver
// waits, so the test takes a fraction of the time the driver waits.
class SilentGatewayOnFakeClock : public PelorinWithEmulator
{
protected:
    // Returns how many milliseconds passed on the fake clock during `run`. The helper adds 10 ms
    // with each pass and really sleeps about 1 ms, so a wait of 5000 ms takes 500 passes, or
    // somewhat over half a second.
    template <typename Run> std::int64_t timeOf(Run run)
    {
        // Declared before the scope that installs it, so the clock is still alive when that scope
        // ends.
        platform::FakeClock clock;
        platform::ScopedClock installed(clock);
        std::atomic<bool> done = false;
        std::thread mover([&] {
            while (!done) {
                clock.advance(10);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const std::int64_t start = clock.monotonicMs();
        run();
        // Taken before the helper is stopped and joined; otherwise its last steps would count as
        // part of the wait.
        const std::int64_t elapsed = clock.monotonicMs() - start;
        done = true;
        mover.join();
        return elapsed;
    }
};

TEST_F(SilentGatewayOnFakeClock, CommandTimesOutAfterItsWaitUnlessRefused)
{
    struct Case
    {
        const char *name;
        bool silent;
        bool negativeAck;
        int status;
        std::int64_t atLeastMs;
        std::int64_t belowMs;
    };
    // The emulator refuses with error -1, a status the map does not list; its code, not the
    // time-out's, says the wait ended with the refusal.
    const Case cases[] = { { "silent", true, false, N2KERR_TIMEOUT, 5000, 6000 },
        { "refusing", false, true, N2KERR_UNKNOWN_LIBRARY, 0, 6000 } };
    for (const Case &c : cases) {
        n2kemu::EmulatorFaults faults;
        faults.silent = c.silent;
        faults.negativeAck = c.negativeAck;
        emulator.setFaults(faults);
        int status = 0;
        const std::int64_t elapsed = timeOf([&] { status = gateway->SaveSettings(0).status; });
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_GE(elapsed, c.atLeastMs) << c.name;
        EXPECT_LT(elapsed, c.belowMs) << c.name;
    }
}

TEST_F(SilentGatewayOnFakeClock, RebootTimesOutAfterSevenSeconds)
{
    n2kemu::EmulatorFaults faults;
    faults.silent = true;
    emulator.setFaults(faults);
    int status = 0;
    const std::int64_t elapsed = timeOf([&] { status = gateway->RebootGW(m_handle); });
    EXPECT_EQ(status, N2KERR_TIMEOUT);
    // A reboot is given longer than the 5000 ms of an ordinary command, so a driver that used the
    // common wait here would fail this bound.
    EXPECT_GE(elapsed, 7000);
    EXPECT_LT(elapsed, 7000 + 1000);
}

// ---- the driver's own channel handling: discovery, bus, receive and transmit ----

class DriverWithEmulator : public testing::Test
{
protected:
    static n2kemu::EmulatorOptions options()
    {
        n2kemu::EmulatorOptions o;
        o.restartMs = 50;
        // Without the weather station's own traffic, the messages that the receive tests read are
        // the ones they put on the bus.
        o.weatherStation = false;
        return o;
    }

    // Takes the driver's own path: count the channels, open channel 0, then wait until the
    // emulator sees the connection. The port check in between makes sure that the channel found is
    // the emulator's.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(emulator.start(&error)) << error;
        gateway = std::make_unique<Cn2kPelorin>(
            pelorin::makeGatewayLinkBinding(), pelorin::makePlatformHost());
        ASSERT_EQ(gateway->n2kInitialize(), 0);
        int count = 0;
        ASSERT_EQ(gateway->n2kGetNumberOfChannels(&count), 0);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(gateway->PortOfChannel(0), emulator.comPort());
        handle = gateway->n2kOpenChannel(0, 0, nullptr);
        // A handle is positive, while a failed open gives a negative code, as in the test with COM
        // 200.
        ASSERT_GT(handle, 0);
        ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.pcConnected; }, 3000));
    }

    void TearDown() override
    {
        // There is no gateway to free when the emulator failed to start.
        if (gateway)
            gateway->n2kFree();
        gateway.reset();
        emulator.stop();
    }

    testsupport::TempHives hives;
    n2kemu::GatewayEmulator emulator { options() };
    std::unique_ptr<Cn2kPelorin> gateway;
    int handle = -1;
};

TEST_F(DriverWithEmulator, FindsTheGatewayDescribesItAndPutsItOnTheBus)
{
    struct Case
    {
        int item;
        const char *text;
    };
    for (const Case c : { Case { GW_CHANNELDATA_SERIAL, n2kemu::kGatewaySerialCode },
             Case { GW_CHANNELDATA_PART, n2kemu::kGatewayPartNumber },
             Case { GW_CHANNELDATA_MODEL_ID, n2kemu::kGatewayModelId },
             Case { GW_CHANNELDATA_HW_VERSIONS, "2.650/2.010" } }) {
        char text[64] = {};
        EXPECT_EQ(gateway->n2kGetChannelData(0, c.item, text, sizeof text), 0) << c.item;
        EXPECT_STREQ(text, c.text) << c.item;
    }
    // the versions of the plug-in file and of the gateway link built into it
    char versions[20] = {};
    EXPECT_EQ(
        gateway->n2kGetChannelData(0, GW_CHANNELDATA_SW_VERSIONS, versions, sizeof versions), 0);
    EXPECT_EQ(std::string(versions), platform::productVersion() + "/" + platform::productVersion());
    int state = 0;
    EXPECT_EQ(gateway->n2kBusOn(handle, &state), 0);
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(emulator.stats().sessionStarted);
    EXPECT_EQ(gateway->n2kBusOff(handle, &state), 0);
    EXPECT_EQ(gateway->n2kCloseChannel(handle), 0);
    // Closing has to reach the other end of the line, not just the driver's own record of the
    // channel.
    EXPECT_TRUE(emulator.waitFor([](const auto &s) { return !s.pcConnected; }, 3000));
}

TEST_F(DriverWithEmulator, GatewayThatNeverClaimsStaysOffTheBus)
{
    n2kemu::EmulatorFaults faults;
    faults.neverClaim = true;
    emulator.setFaults(faults);
    // Neither 0 nor 2, so the check for 0 below shows that the state is written even when the call
    // fails.
    int state = 9;
    EXPECT_EQ(gateway->n2kBusOn(handle, &state), N2KERR_TIMEOUT);
    EXPECT_EQ(state, 0);
    EXPECT_FALSE(gateway->Channel(0).onBus());
}

// A restart or a mode change takes the channel off the bus and puts it on again; when the
// gateway refuses the command or the address-claim read after it, the channel still receives.
TEST_F(DriverWithEmulator, ReceivingComesBackWhateverARestartOrModeChangeGave)
{
    struct Case
    {
        const char *name;
        std::function<int()> command;
        bool refused;
    };
    const Case cases[] = {
        { "restart answered", [&] { return gateway->n2kCommandDevice(0, 1, nullptr); }, false },
        { "restart refused", [&] { return gateway->n2kCommandDevice(0, 1, nullptr); }, true },
        { "mode change refused",
            [&] { return gateway->n2kDefineMode(handle, GW_MODE_SPY, 0, nullptr); }, true },
    };
    int state = 0;
    ASSERT_EQ(gateway->n2kBusOn(handle, &state), 0);
    platform::Event received;
    ASSERT_EQ(gateway->n2kSetNotify(handle, nullptr, &received, GW_EVENT_RX), 0);
    // The cases run one after another on the same open channel, so each one also depends on the
    // state in which the one before left it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        n2kemu::EmulatorFaults faults;
        faults.negativeAck = c.refused;
        emulator.setFaults(faults);
        EXPECT_EQ(c.command() == N2KERR_NONE, !c.refused);
        // The refusals end here, so the commands and the message below test the channel and not
        // the fault.
        emulator.setFaults({});
        EXPECT_TRUE(gateway->Channel(0).onBus());

        // A restart empties the gateway's receive list: it passes everything from here on.
        ASSERT_EQ(gateway->SetOperatingMode(0, 2).status, 0);
        gatewaylink::N2kMessage m;
        m.priority = 2;
        m.pgn = 130306;
        m.source = 35;
        m.data = { 0, 0xE8, 0x03, 0x5C, 0x3D, 0xFA, 0xFF, 0xFF };
        // Clears a signal left over from the command, so that the wait below is for the message
        // put on the bus next.
        received.reset();
        emulator.putOnBus(m);
        ASSERT_TRUE(received.wait(5000));
        T_N2KMSG_ID id = 0;
        int length = 0;
        // 223 bytes is the longest payload of an NMEA 2000 fast packet.
        std::uint8_t data[223];
        EXPECT_EQ(gateway->n2kReadPgn(handle, &id, &length, sizeof data, data), 0);
        // Priority 2 goes in from bit 26, PGN 130306 (0x1FD02) from bit 8 and source 35 (0x23)
        // into the low byte, which makes 0x09FD0223.
        EXPECT_EQ(id, n2kMakeMsgId(130306, 35, 2));
        // Empties the ring, so the next case cannot read a leftover message in place of its own.
        while (gateway->n2kReadPgn(handle, &id, &length, sizeof data, data) == 0) { }
    }
}

TEST_F(DriverWithEmulator, BurstArrivesWholeThroughTheRingAndTheEvent)
{
    int state = 0;
    ASSERT_EQ(gateway->n2kBusOn(handle, &state), 0);
    ASSERT_EQ(gateway->n2kDefineMode(handle, GW_MODE_SPY, 0, nullptr), 0);
    platform::Event received;
    ASSERT_EQ(gateway->n2kSetNotify(handle, nullptr, &received, GW_EVENT_RX), 0);

    // Paced so that a reader held up by a loaded machine still has room in the ring; the
    // benchmark measures the full rate.
    constexpr int kBurst = 1000;
    std::atomic<int> got = 0;
    std::atomic<bool> wrong = false;
    std::thread reader([&] {
        std::uint8_t data[223];
        // A lost message does not hang the test: after 5 seconds without a signal the loop ends,
        // and the count falls short below.
        while (got < kBurst && received.wait(5000)) {
            T_N2KMSG_ID id = 0;
            int length = 0;
            // One signal can stand for several messages, so the ring is read until it is empty
            // before the next wait. Stopping after one message could leave others behind with no
            // signal to announce them.
            while (gateway->n2kReadPgn(handle, &id, &length, sizeof data, data) == 0) {
                if (id != n2kMakeMsgId(130306, 35, 2) || length != 8 || data[1] != 0xE8)
                    wrong = true;
                ++got;
            }
        }
    });
    gatewaylink::N2kMessage m;
    m.priority = 2;
    m.pgn = 130306;
    m.source = 35;
    m.data = { 0, 0xE8, 0x03, 0x5C, 0x3D, 0xFA, 0xFF, 0xFF };
    emulator.sendBurst(kBurst, m, 2000);
    // The reader works while the burst is being sent, so the totals are final only after this
    // join.
    reader.join();
    EXPECT_EQ(got.load(), kBurst);
    EXPECT_FALSE(wrong.load());
    EXPECT_EQ(gateway->Channel(0).receiveDropped.load(), 0u);
}

TEST_F(DriverWithEmulator, MonitorModeLetsAnAddressClaimToEveryoneThrough)
{
    int state = 0;
    ASSERT_EQ(gateway->n2kBusOn(handle, &state), 0);
    T_ADDRESSCLAIM_DATA watched;
    watched.sourceAddress = 9;
    ASSERT_EQ(gateway->n2kDefineMode(handle, GW_MODE_MONITOR, 1, &watched), 0);
    platform::Event received;
    ASSERT_EQ(gateway->n2kSetNotify(handle, nullptr, &received, GW_EVENT_RX), 0);

    // Node 35 is neither watched nor sending a listed PGN: only its claim may pass.
    gatewaylink::N2kMessage wind;
    wind.pgn = 130306;
    wind.source = 35;
    wind.data = { 0, 0xE8, 0x03, 0x5C, 0x3D, 0xFA, 0xFF, 0xFF };
    gatewaylink::N2kMessage claim;
    claim.pgn = 60928;
    claim.destination = 255;
    claim.source = 35;
    claim.data = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // The wind goes out first. Once the claim has arrived, the wind has had its turn, so its
    // absence from the list means that it was filtered out and not that it was late.
    emulator.putOnBus(wind);
    emulator.putOnBus(claim);

    std::vector<T_N2KMSG_ID> ids;
    while (ids.empty() && received.wait(5000)) {
        T_N2KMSG_ID id = 0;
        int length = 0;
        std::uint8_t data[223];
        while (gateway->n2kReadPgn(handle, &id, &length, sizeof data, data) == 0)
            ids.push_back(id);
    }
    // PGN 60928 is addressed, so its low byte in the ID carries the destination: 60928 + 255 =
    // 0xEEFF. The claim above sets no priority, and 6 is the value expected for it.
    EXPECT_EQ(ids, std::vector<T_N2KMSG_ID> { n2kMakeMsgId(60928 + 255, 35, 6) });
}

TEST_F(DriverWithEmulator, TransmittedMessagesReachTheBusSpacedApart)
{
    ASSERT_EQ(gateway->n2kDefineTxPgn(handle, 130306, 0, 2, false, false), 0);
    ASSERT_EQ(gateway->n2kDefineTxPgn(handle, 126208, 0, 3, false, false), 0);
    int state = 0;
    ASSERT_EQ(gateway->n2kBusOn(handle, &state), 0);
    const std::uint8_t wind[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    const std::uint8_t command[3] = { 1, 0x3F, 0xFF };
    const std::int64_t start = platform::monotonicMs();
    EXPECT_EQ(gateway->n2kTransmitPgn(handle, 130306, 255, 2, 8, wind), 0);
    EXPECT_EQ(gateway->n2kTransmitPgn(handle, 126208, 35, 3, 3, command), 0);
    // The same PGN as the first message but with priority 5, which has to arrive as given in this
    // call.
    EXPECT_EQ(gateway->n2kTransmitPgn(handle, 130306, 255, 5, 8, wind), 0);
    // Three messages have two gaps between them, and each gap must last at least 25 ms.
    EXPECT_GE(platform::monotonicMs() - start, 2 * 25);
    ASSERT_TRUE(emulator.waitFor([](const auto &s) { return s.messagesFromPc >= 3; }, 3000));
    const auto sent = emulator.messagesFromPc();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].pgn, 130306u);
    EXPECT_EQ(sent[0].priority, 2);
    EXPECT_EQ(sent[0].destination, 255);
    EXPECT_EQ(sent[0].data, std::vector<std::uint8_t>(wind, wind + 8));
    // 126208 (0x1ED00) is an addressed PGN, whose low byte can carry the destination, as in
    // 0x1ED23 for node 35. The mask clears that byte before the comparison.
    EXPECT_EQ(sent[1].pgn & 0x3FF00u, 126208u);
    EXPECT_EQ(sent[1].destination, 35);
    EXPECT_EQ(sent[1].priority, 3);
    EXPECT_EQ(sent[2].priority, 5);
}

// Whether text has the pattern's length and characters, where the pattern's 9 stands for a digit
// and ? for any character.
bool matches(const std::string &text, const std::string &pattern)
{
    // Equal lengths are what make pattern[i] valid throughout the loop.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // isdigit is undefined for negative values other than EOF, which a plain char can hold;
        // hence the cast.
        const bool ok = pattern[i] == '?'
            || (pattern[i] == '9' && std::isdigit(static_cast<unsigned char>(text[i])))
            || pattern[i] == text[i];
        if (!ok)
            return false;
    }
    return true;
}

TEST_F(DriverWithEmulator, TrafficLogHasALineForEachMessageSentAndReceived)
{
    ASSERT_EQ(gateway->n2kDefineTxPgn(handle, 130306, 0, 2, false, false), 0);
    int state = 0;
    ASSERT_EQ(gateway->n2kBusOn(handle, &state), 0);
    ASSERT_EQ(gateway->n2kDefineMode(handle, GW_MODE_SPY, 0, nullptr), 0);
    platform::Event received;
    ASSERT_EQ(gateway->n2kSetNotify(handle, nullptr, &received, GW_EVENT_RX), 0);
    // as the station library asks for it: dated, in the folder the user chose
    pelorin::testing::TempFolder folder;
    const std::string path = (folder.path / "STELVANE_2000.LOG").string();
    ASSERT_EQ(gateway->n2kEnableLogging(handle, true, true, path.c_str()), 0);

    const std::uint8_t wind[8] = { 0, 0xE8, 0x03, 0x5C, 0x3D, 0xFA, 0xFF, 0xFF };
    ASSERT_EQ(gateway->n2kTransmitPgn(handle, 130306, 255, 2, 8, wind), 0);
    gatewaylink::N2kMessage m;
    m.priority = 2;
    m.pgn = 130306;
    m.source = 35;
    // Two data bytes instead of eight, so the received line differs from the sent one and shows
    // that the log follows the message's length.
    m.data = { 1, 2 };
    emulator.putOnBus(m);
    ASSERT_TRUE(received.wait(5000));
    T_N2KMSG_ID id = 0;
    int length = 0;
    std::uint8_t data[223];
    ASSERT_EQ(gateway->n2kReadPgn(handle, &id, &length, sizeof data, data), 0);
    // Logging is switched off before the folder is read, so the lines are not compared while the
    // log is still being written.
    ASSERT_EQ(gateway->n2kEnableLogging(handle, false, true, nullptr), 0);

    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path))
        files.push_back(entry.path());
    // Both directions share one log, and no file with the undated name may appear beside the dated
    // one.
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // A real month name starts at a multiple of 3: "Mar" is found at 6, while a chance match such
    // as "anF" at 1 is turned down by the remainder check.
    const std::size_t month = months.find(name.substr(0, 3));
    // The length comes first because the later parts index and cut the name. 28 is 3 for the
    // month, 8 for a part such as "__5_2031" and 17 for the chosen file name. A one-digit day has
    // an underscore in place of its first digit.
    EXPECT_TRUE(name.size() == 28 && month != std::string::npos && month % 3 == 0
        && (name[4] == '_' || std::isdigit(static_cast<unsigned char>(name[4])))
        && matches(name.substr(3, 8), "_?9_9999") && name.substr(11) == "STELVANE_2000.LOG")
        << name;
    std::istringstream lines(pelorin::testing::fileContents(files[0]));
    std::vector<std::string> rest;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_GT(line.size(), 14u);
        // The time differs from run to run, so its 14 characters are checked for their shape and
        // cut off. What remains can be compared exactly.
        EXPECT_TRUE(matches(line.substr(0, 14), "99:99:99.999: ")) << line;
        rest.push_back(line.substr(14));
    }
    // The second field is the message ID in hexadecimal, ending in the source address: 00 for the
    // message sent and 23, which is 35, for the one received. The data bytes follow as unseparated
    // pairs of digits.
    EXPECT_EQ(rest,
        (std::vector<std::string> {
            "-> 130306 09FD0200 00E8035C3DFAFFFF", "<- 130306 09FD0223 0102" }));
}

} // namespace
