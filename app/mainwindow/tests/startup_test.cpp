// Start-up, clean-up and the exits of the main window.
#include "mainwindowtestsupport.h"

#include "app/comms/interfacedlg.h"
#include "platform/debugoutput.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace mwtest;

namespace {

Log withoutGaugeFlags(const Log &log)
{
    // rfind with position 0 matches at the start of the entry alone. The trailing space in "Enable
    // " matters too: "DisableAllGauges" and similar entries stay in the log.
    Log out;
    for (const auto &entry : log)
        if (entry.rfind("Enable ", 0) != 0)
            out.push_back(entry);
    return out;
}

class Startup : public testing::Test
{
protected:
    void SetUp() override
    {
        // The factory runs when the window asks for its link, and reads initResult at that moment.
        // A test can therefore change the result any time before OnInitDialog.
        dlg.SetStationLinkFactory([this] {
            auto link = std::make_unique<RecordingWxInterface>(log, initResult);
            // Keeps a plain pointer for the checks while ownership goes to the window. It dangles
            // once Clean has destroyed the link.
            station = link.get();
            return link;
        });
        prompter.answer(platform::MessageAnswer::Ok); // the disclaimer
    }

    platform::ScriptedPrompter prompter;
    Log log;
    bool initResult = true;
    RecordingWxInterface *station = nullptr;
    // Declared last so that it is destroyed first: the window and its link write to the log and
    // raise boxes through the prompter.
    TestDlg dlg { log };
};

TEST_F(Startup, InitialisesInOrderAndStartsTheStationInterface)
{
    dlg.m_softwareMode = 1;
    EXPECT_TRUE(dlg.OnInitDialog());
    // The window uses the current directory as its start directory, so the expected log line is
    // built from it instead of a fixed path.
    const std::string dir = QDir::currentPath().toStdString();
    // The whole sequence is compared, so a step that is added, dropped or moved fails here. Gauge
    // flags are filtered out to keep the list to the main steps.
    EXPECT_EQ(withoutGaugeFlags(log),
        (Log { "InitTextRects", "LoadPreferences", "LoadAllSkins", "SetScreenColors",
            "ConfigureGauges 1", "ConfigureIndicators", "LayoutScreen", "InitCenterGauge",
            "StartAlarmThread", "StartClock", "InitAnimationControls",
            "Init window " + dir + " 1 0 1 Nimbrel",
            "InitApplicationInfo " + dlg.VersionText() + "|0000|--|--|maker",
            "InitAddressInfo 1 36383 1211 160 160 80 1 4", "InitInterface 1", "DisableAllGauges",
            "InitHeartBeats", "ActivateAlarms 1" }));
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "WARNING");
    EXPECT_NE(prompter.messageBoxes()[0].text.find("The Tolvek Nimbrel\u2122 Software"),
        std::string::npos);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("TOLVEK Nimbrel"));
    EXPECT_EQ(std::string(dlg.GetStartDirectory()), dir);
    EXPECT_EQ(dlg.ButtonCountdown(), 5);
    // The station interface hears the relay, never the window itself.
    EXPECT_EQ(station->callbacksSeen, dlg.Relay());
    ASSERT_NE(dlg.GetInterfaceDlg(), nullptr);
    // The communications dialog is created during start-up but must stay hidden until it is asked
    // for.
    EXPECT_FALSE(dlg.GetInterfaceDlg()->isVisible());
    EXPECT_TRUE(dlg.GetInterfaceDlg()->GetSoftwareMode());
    EXPECT_EQ(dlg.m_softwareMode & 1, 1u);
    EXPECT_EQ(dlg.pos(), QPoint(0, 0));
    EXPECT_EQ(dlg.size(), QSize(1024, 768));
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    // Runs after the checks, because it adds its own entries to the log and takes the dialog and
    // link down.
    dlg.Clean();
}

TEST_F(Startup, SimulatorStartsBeforeTheStationInterface)
{
    dlg.m_simulating = true;
    dlg.OnInitDialog();
    const auto it = std::find(log.begin(), log.end(), "SimulatorInitialize");
    // Guards the step to the following entry below.
    ASSERT_NE(it, log.end());
    // The entry directly after the simulator must be the link's initialisation, which is stricter
    // than just coming somewhere later.
    EXPECT_EQ((it + 1)->rfind("Init window", 0), 0u);
    // The second figure is 1 here and 0 in the run without the simulator, so the link is told of
    // the simulation.
    EXPECT_NE(std::find(log.begin(), log.end(),
                  "Init window " + QDir::currentPath().toStdString() + " 1 1 1 Nimbrel"),
        log.end());
    dlg.Clean();
}

TEST_F(Startup, FailedInitLeavesTheWindowWithoutCommunications)
{
    // Has to be set before OnInitDialog, when the factory hands the value to the link.
    initResult = false;
    dlg.SetConnection(3);
    dlg.OnInitDialog();
    const auto afterInit = withoutGaugeFlags(log);
    const auto it = std::find(afterInit.begin(), afterInit.end(),
        "Init window " + QDir::currentPath().toStdString() + " 3 0 1 Nimbrel");
    ASSERT_NE(it, afterInit.end());
    // After the failed call no application, address or interface set-up may follow, but the
    // gauges, heartbeats and alarms are still prepared.
    EXPECT_EQ(Log(it + 1, afterInit.end()),
        (Log { "DisableAllGauges", "InitHeartBeats", "ActivateAlarms 1" }));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("TOLVEK Nimbrel"));
    EXPECT_EQ(dlg.GetInterfaceDlg(), nullptr);
    EXPECT_NE(dlg.Station(), nullptr); // kept until clean-up
    // With no link there is no data, so not one gauge may be left on.
    for (int g = 0; g < kGaugeCount; ++g)
        EXPECT_FALSE(dlg.IsGaugeEnabled(static_cast<Gauge>(g)));
    EXPECT_EQ(prompter.messageBoxes().size(), 1u); // the disclaimer only
    dlg.Clean();
}

TEST_F(Startup, SkinFailureIsReportedAndStartUpGoesOn)
{
    dlg.skinsLoad = false;
    // Queues a second answer: the first goes to the disclaimer, this one to the skin error.
    prompter.answer(platform::MessageAnswer::Ok);
    dlg.OnInitDialog();
    ASSERT_EQ(prompter.messageBoxes().size(), 2u);
    EXPECT_EQ(prompter.messageBoxes()[1].caption, "Error loading skin file(s)");
    // Alarm activation is the last step of a normal start-up, so finding it shows that the failure
    // did not cut the sequence short.
    EXPECT_NE(std::find(log.begin(), log.end(), "ActivateAlarms 1"), log.end());
    dlg.Clean();
}

TEST_F(Startup, CleanUpInOrderAndOnceForTheStationInterface)
{
    dlg.OnInitDialog();
    // Drops the start-up entries, leaving just those of the clean-up to compare.
    log.clear();
    EXPECT_EQ(dlg.Clean(), 0);
    // The communication settings are saved before the link is cleaned and destroyed, and the
    // window's own preferences come last.
    EXPECT_EQ(log,
        (Log { "LoadEnables 2", "WaitTransmit 1000", "SaveCommPreferences 1 -1", "Clean",
            "~WxInterface", "CleanAnimationControls", "StopClock", "SavePreferences" }));
    EXPECT_EQ(dlg.GetInterface(), nullptr);
    EXPECT_EQ(dlg.Station(), nullptr);
    log.clear();
    dlg.Clean();
    // With the link gone its steps are skipped, while the window's own steps run again. A second
    // call must therefore stay harmless.
    EXPECT_EQ(log, (Log { "CleanAnimationControls", "StopClock", "SavePreferences" }));
}

TEST_F(Startup, ExitAsksFirst)
{
    dlg.OnInitDialog();
    log.clear();
    // Answering No must leave the window as it was, with its link alive; the same click with Yes
    // then goes through.
    prompter.answer(platform::MessageAnswer::No);
    dlg.OnClickFpbtnExit();
    EXPECT_NE(dlg.Station(), nullptr);
    prompter.answer(platform::MessageAnswer::Yes);
    dlg.OnClickFpbtnExit();
    EXPECT_EQ(dlg.Station(), nullptr);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const auto boxes = prompter.messageBoxes();
    // The list also holds the disclaimer and the refused question, so the last box is the one that
    // was confirmed.
    EXPECT_EQ(boxes.back().text, "Are you sure you want to exit the TOLVEK Nimbrel?");
    EXPECT_EQ(boxes.back().caption, "Confirm");
}

TEST_F(Startup, EscapeAndCloseCleanUp)
{
    dlg.OnInitDialog();
    dlg.show();
    dlg.close();
    EXPECT_EQ(dlg.Station(), nullptr);
    // This entry comes from the link, so one occurrence means that the link was cleaned a single
    // time.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Clean"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "SavePreferences"), 1);
    // Shown again to try the second way out on a window that has already been cleaned.
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    // The log was not cleared in between, so 2 stands for one save by closing and one by Escape.
    EXPECT_EQ(std::count(log.begin(), log.end(), "SavePreferences"), 2);
}

TEST_F(Startup, PassthruNoticesReachTheCommunicationsDialog)
{
    dlg.OnInitDialog();
    dlg.NotifyPgnPassthru(0x42, 127250, 0, 0, nullptr);
    // The notice travels through the message queue, so the dialog has it only after pumping.
    platform::pumpMessages();
    ASSERT_NE(dlg.GetInterfaceDlg(), nullptr);
    EXPECT_EQ(dlg.GetInterfaceDlg()->PassthruNotices(), 1);
    // The number is shifted up 8 bits and the first argument fills the low byte: 127250 * 256 + 66
    // = 32576066. The cast comes before the shift so that the shift is done in the wider type.
    EXPECT_EQ(dlg.GetInterfaceDlg()->LastPassthru(), (intptr_t(127250) << 8) | 0x42);
    dlg.Clean();
}

TEST_F(Startup, LayoutArrowsStepRound)
{
    // From the initial layout 1 the arrow steps through 2 and 3 and wraps to 1, which is also
    // where the backward round must begin.
    const int forward[] = { 2, 3, 1 };
    for (int expected : forward) {
        dlg.OnClickFpbtnNextArrow();
        EXPECT_EQ(dlg.ScreenLayout(), expected);
    }
    const int backward[] = { 3, 2, 1 };
    for (int expected : backward) {
        dlg.OnClickFpbtnPrevarrow();
        EXPECT_EQ(dlg.ScreenLayout(), expected);
    }
}

TEST(SessionEnd, AsksOnlyDuringAFirmwareUpdate)
{
    platform::ScriptedPrompter prompter;
    Log log;
    TestDlg dlg(log);
    EXPECT_TRUE(dlg.OnQueryEndSession()); // nothing running: no box
    EXPECT_EQ(prompter.messageBoxes().size(), 0u);
    // Marks an update as running, which is what makes the query ask from here on.
    dlg.OnBroadCastMsg(BcFlashStarted, 0);
    prompter.answer(platform::MessageAnswer::No);
    // No refuses the end of the session and leaves the update running, so the next query asks
    // again.
    EXPECT_FALSE(dlg.OnQueryEndSession());
    prompter.answer(platform::MessageAnswer::Yes);
    EXPECT_TRUE(dlg.OnQueryEndSession()); // no sheet open: at once
    EXPECT_EQ(prompter.messageBoxes().back().caption, "Abort?");
    // The second button is the default, so a stray Enter does not pick the first.
    EXPECT_EQ(prompter.messageBoxes().back().defaultButton, platform::MessageDefault::Second);

    // A sheet open: it is told to abort, and the wait ends when the update reports it ended.
    SetupSpy spy;
    dlg.SetupWindow() = spy.target.handle();
    // Posted beforehand, since the query waits inside the call below and the test cannot act until
    // it returns. The wait picks this message up from the queue and ends.
    dlg.Handle().post(WM_BROADCAST_MSG, BcFlashDone, 0);
    prompter.answer(platform::MessageAnswer::Yes);
    EXPECT_TRUE(dlg.OnQueryEndSession());
    ASSERT_FALSE(spy.received.empty());
    EXPECT_EQ(spy.received[0].message, WM_BROADCAST_MSG);
    EXPECT_EQ(spy.received[0].wParam, BcAbortFlash);
    EXPECT_EQ(spy.received[0].lParam, 1);
    // The queued report was handled during the wait, so the update no longer counts as running.
    EXPECT_FALSE(dlg.IsFlashRunning());
}

struct VersionCase
{
    const char *productVersion;
    const char *expected;
};

const VersionCase kVersionCases[] = {
    { "3.5.0.0", "3.005" },
    { "3,5,2", "3.005.02" },
    { "2,1,7", "2.001.07" },
    { "1.0.0.0", "1.000" },
    { "3.5", "3.005" },
    { "7", "--" },
    { "", "--" },
    { "x.y.z", "--" },
};

TEST(ModuleVersion, TextFromTheProductVersion)
{
    for (const auto &c : kVersionCases) {
        // Reset for each row, so "--" afterwards shows that the function left the caller's text
        // unchanged.
        std::string text = "--";
        CNimbrelDlg::FormatModuleVersion(c.productVersion, text);
        EXPECT_EQ(text, c.expected) << c.productVersion;
    }
}

TEST(CommandLine, OnlyTellsWhatItRead)
{
    Log log;
    TestDlg dlg(log);
    // In place before the call, so that it catches what the call writes.
    platform::DebugOutputCapture capture;
    dlg.ProcessCommandLine({ "nimbrel", "-sim_rain", "other" });
    EXPECT_TRUE(capture.contains("Simulating Rain"));
    EXPECT_TRUE(capture.contains("other"));
}

} // namespace

namespace {

struct SkinCase
{
    int layout;
    bool weather, water;
    int variant;
};

// Layout 1 has one variant whatever the groups. Layout 2 moves from 2 to 3 only when both groups
// are on. Layout 3 counts them: none gives 4, either one 5, both 6.
const SkinCase kSkinCases[] = {
    { 1, false, false, 1 },
    { 1, true, true, 1 },
    { 2, false, false, 2 },
    { 2, true, false, 2 },
    { 2, false, true, 2 },
    { 2, true, true, 3 },
    { 3, false, false, 4 },
    { 3, true, false, 5 },
    { 3, false, true, 5 },
    { 3, true, true, 6 },
};

TEST(SkinVariant, FromLayoutAndScreenGroups)
{
    for (const auto &c : kSkinCases) {
        // A new window per row, without start-up, since the variant is worked out from the three
        // fields set below.
        Log log;
        TestDlg dlg(log);
        dlg.m_screenLayout = c.layout;
        dlg.m_groups.weather = c.weather;
        dlg.m_groups.water = c.water;
        EXPECT_EQ(dlg.SkinVariant(), c.variant) << c.layout << " " << c.weather << " " << c.water;
    }
}

TEST_F(Startup, SetupSheetRunsWithTheWindowsAccessorsAndHandle)
{
    dlg.OnInitDialog();
    bool sawHandle = false;
    CWxData *sawData = nullptr;
    QString shownModel;
    // The click below returns only when the sheet closes, so the checks are queued first and run
    // inside the sheet's own event loop.
    QTimer::singleShot(0, &dlg, [&] {
        sawHandle = dlg.SetupWindow() == dlg.SetupDlg().Handle();
        sawData = dlg.SetupDlg().WxData();
        // A reply while the sheet is open reaches its page.
        dlg.NotifyInfoModel("KX420");
        // Delivers the model reply to the page before its label is read.
        platform::pumpMessages();
        // If the control is missing or is not a label the text stays empty, and the comparison
        // after the sheet closes fails instead of crashing.
        if (auto *model = qobject_cast<QLabel *>(
                dlg.SetupDlg().HardwarePage().Control(CSetupHardwareDlg::IdModel)))
            shownModel = model->text();
        // Closes the sheet; without it the click would not return and the test would hang.
        dlg.SetupDlg().reject();
    });
    platform::DebugOutputCapture capture;
    dlg.OnClickFpbtnSetup();
    EXPECT_TRUE(sawHandle);
    // The cast gives the address of the base part of the window, which is what the sheet holds.
    EXPECT_EQ(sawData, static_cast<CWxData *>(&dlg));
    // The handle has to be cleared once the sheet is gone, or later messages would be sent to a
    // closed window.
    EXPECT_FALSE(dlg.SetupWindow());
    EXPECT_EQ(shownModel, QStringLiteral("KX420"));
    EXPECT_TRUE(capture.contains("--------------- ENTERING SETUP ---------------\n"));
    EXPECT_TRUE(capture.contains("---------------- EXITED SETUP ----------------\n"));
    EXPECT_EQ(dlg.ButtonCountdown(), 5);
    dlg.Clean();
}

// The station link as the setup button's steps use it: what the window asks, in order.
class SetupButtonLink : public RecordingWxInterface
{
public:
    // Takes a second log, so that the calls under test are not mixed with what the base class
    // records. Both logs must outlive the link.
    SetupButtonLink(Log &log, Log &calls)
        : RecordingWxInterface(log)
        , m_calls(calls)
    {
    }
    void InitWxStation() override
    {
        // Recorded before the hook runs, so the order holds even if the hook causes further calls.
        m_calls.push_back("InitWxStation");
        if (onInit)
            onInit();
    }
    void WaitForDataStream(int seconds) override
    {
        // Returns at once after its hook; the requested seconds are noted, not waited for.
        m_calls.push_back("WaitForDataStream " + std::to_string(seconds));
        if (onWait)
            onWait();
    }
    bool DataStreamInitiated() override { return streaming; }
    bool DefineMode(int mode) override
    {
        m_calls.push_back("DefineMode " + std::to_string(mode));
        // Reports success on the NMEA 2000 bus alone.
        return bus == WxBus2000;
    }

    bool streaming = true;
    // Both hooks may stay empty, so they are tested before being called; start-up runs before the
    // test sets them.
    std::function<void()> onInit;
    std::function<void()> onWait;

private:
    Log &m_calls;
};

// The window with its real sentence enabling, which arms the button countdown anew.
class SetupButtonDlg : public TestDlg
{
public:
    using TestDlg::TestDlg;

protected:
    void EnableDataSentences() override { CNimbrelDlg::EnableDataSentences(); }
};

struct SetupButtonCase
{
    const char *name;
    int bus;
    uint32_t softwareMode;
    // On NMEA 0183 this is what brings in the wait for the stream; on NMEA 2000 the calls stay the
    // same.
    bool commChanges; // the communications dialog applied changes while the sheet was open
    bool streaming;
    Log calls;
};

// With software mode 1 on NMEA 2000 the mode is set to 0 before the station starts and to 2
// afterwards. On NMEA 0183 changed settings add a 3-second wait, and a second start follows only
// if data is streaming.
const SetupButtonCase kSetupButtonCases[] = {
    { "Nmea2000ProgramFilters", WxBus2000, 1, false, true,
        { "DefineMode 0", "InitWxStation", "DefineMode 2" } },
    { "Nmea2000ChangesNeedNoStream", WxBus2000, 1, true, true,
        { "DefineMode 0", "InitWxStation", "DefineMode 2" } },
    { "Nmea2000GatewayFilters", WxBus2000, 0, false, true, { "InitWxStation" } },
    { "Nmea0183Unchanged", WxBus0183, 1, false, true, { "InitWxStation" } },
    { "Nmea0183ChangedAndStreaming", WxBus0183, 1, true, true,
        { "InitWxStation", "WaitForDataStream 3", "InitWxStation" } },
    { "Nmea0183ChangedWithoutStream", WxBus0183, 0, true, false,
        { "InitWxStation", "WaitForDataStream 3" } },
};

TEST(SetupButton, FilterModeAndRestartThroughTheStationLink)
{
    for (const auto &c : kSetupButtonCases) {
        platform::ScriptedPrompter prompter;
        prompter.answer(platform::MessageAnswer::Ok); // the disclaimer
        // Declared before the window, because its link keeps references to both until it is
        // destroyed.
        Log log, calls;
        SetupButtonLink *link = nullptr;
        SetupButtonDlg dlg(log);
        dlg.SetStationLinkFactory([&] {
            auto made = std::make_unique<SetupButtonLink>(log, calls);
            link = made.get();
            return made;
        });
        dlg.m_softwareMode = c.softwareMode;
        dlg.OnInitDialog();
        ASSERT_NE(link, nullptr);
        // Set after start-up, as the link does not exist until OnInitDialog has called the
        // factory.
        link->bus = c.bus;
        link->streaming = c.streaming;
        // Forgets the calls made by start-up, so the comparison covers the button alone.
        calls.clear();
        auto *setup = dlg.findChild<QWidget *>(QStringLiteral("control1058"));
        ASSERT_NE(setup, nullptr);
        // A request for the sensor's sentences handled while the station starts re-arms the
        // countdown; while the window then waits for the stream its buttons stay off and no
        // countdown runs.
        link->onInit = [&] { dlg.OnBroadCastMsg(BcEnableSentences, 1); };
        // Starting values that the checks below reject, so a hook that did not run cannot pass for
        // a correct result.
        int countdownInWait = -1;
        bool setupEnabledInWait = true;
        link->onWait = [&] {
            countdownInWait = dlg.ButtonCountdown();
            setupEnabledInWait = setup->isEnabled();
        };
        QTimer::singleShot(0, &dlg, [&] {
            if (c.commChanges)
                dlg.OnBroadCastMsg(BcApplyingChanges, 0);
            dlg.SetupDlg().reject();
        });
        dlg.OnClickFpbtnSetup();
        EXPECT_EQ(calls, c.calls) << c.name;
        // Only these rows wait for the stream, so only they have anything recorded by the hook.
        if (c.commChanges && c.bus == WxBus0183) {
            EXPECT_EQ(countdownInWait, 0) << c.name;
            EXPECT_FALSE(setupEnabledInWait) << c.name;
        }
        // Whatever the path, the countdown is armed afresh at the end and the button stays off
        // until it has run down.
        EXPECT_EQ(dlg.ButtonCountdown(), 5) << c.name;
        EXPECT_FALSE(setup->isEnabled()) << c.name;
        dlg.Clean();
    }
}

} // namespace

namespace {

struct CountdownCase
{
    const char *name;
    bool simulating;
    // Counts the clock ticks up to and including the one that brings the buttons back.
    int ticksUntilEnabled;
};

const CountdownCase kCountdownCases[] = { { "Normal", false, 5 }, { "Simulating", true, 1 } };

TEST(FrameButtons, BackAfterTheCountdownTicks)
{
    for (const auto &c : kCountdownCases) {
        platform::ScriptedPrompter prompter;
        prompter.answer(platform::MessageAnswer::Ok);
        Log log;
        TestDlg dlg(log);
        dlg.m_simulating = c.simulating;
        dlg.SetStationLinkFactory([&] { return std::make_unique<RecordingWxInterface>(log); });
        dlg.OnInitDialog();
        auto *setup = dlg.findChild<QWidget *>(QStringLiteral("control1058"));
        auto *exit = dlg.findChild<QWidget *>(QStringLiteral("control1030"));
        ASSERT_NE(setup, nullptr);
        ASSERT_NE(exit, nullptr);
        EXPECT_FALSE(setup->isEnabled()) << c.name;
        EXPECT_FALSE(exit->isEnabled()) << c.name;
        // Runs one tick fewer than needed: four in the normal case, none when simulating. The
        // buttons must still be off then, and the single tick after the check turns them on.
        for (int tick = 1; tick < c.ticksUntilEnabled; ++tick)
            dlg.OnTimer(CNimbrelDlg::IDT_CLOCK);
        EXPECT_FALSE(setup->isEnabled()) << c.name;
        dlg.OnTimer(CNimbrelDlg::IDT_CLOCK);
        EXPECT_TRUE(setup->isEnabled()) << c.name;
        EXPECT_TRUE(exit->isEnabled()) << c.name;
        dlg.Clean();
    }
}

} // namespace
