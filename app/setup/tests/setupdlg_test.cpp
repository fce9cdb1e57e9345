#include "app/comms/interfacedlg.h"
#include "app/comms/tests/recordinglink.h"
#include "app/setup/setupdlg.h"
#include "setupsheettestsupport.h"
#include "windowbelow.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"
#include "platform/tests/windowmanagerclose.h"
#include "platform/waitcancel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>

using namespace setuptest;

namespace {

class Sheet : public testing::Test
{
protected:
    void open()
    {
        sheet.SetDataPtr(&data);
        sheet.SetSetupWindowSlot(&slot);
        sheet.SetMainWindowHandle(main.target.handle());
        sheet.show();
        platform::pumpMessages();
    }
    QString hardwareText(int id)
    {
        auto *label = qobject_cast<QLabel *>(sheet.HardwarePage().Control(id));
        return label ? label->text() : QString();
    }
    std::vector<QString> tabTitles()
    {
        std::vector<QString> titles;
        for (int i = 0; i < sheet.TabCtrl().count(); ++i)
            titles.push_back(sheet.TabCtrl().tabText(i));
        return titles;
    }

    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    FakeWxData data;
    MainWindowStandIn main;
    platform::MessageHandle slot;
    CSetupDlg sheet;
};

TEST_F(Sheet, OpensItsPagesInTabOrderAndPublishesItselfUntilClosed)
{
    open();
    EXPECT_EQ(tabTitles(),
        (std::vector<QString> { "Sensor Hardware", "Alarms", "Names", "Update Flash" }));
    EXPECT_TRUE(slot == sheet.Handle());
    EXPECT_TRUE(sheet.HardwarePage().Exists());
    EXPECT_TRUE(sheet.FlashPage().Exists());
    EXPECT_EQ(sheet.HardwarePage().DataPtr(), &data);

    sheet.accept();
    EXPECT_FALSE(slot);
    EXPECT_FALSE(sheet.HardwarePage().Exists());
    EXPECT_FALSE(sheet.NamesPage().Exists());
    EXPECT_EQ(sheet.HardwarePage().DataPtr(), nullptr);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(Sheet, ACloseWhileTheSheetOpensEndsItOnceTheOpeningIsDone)
{
    RecordingInterface wx;
    data.wx = &wx;
    sheet.SetDataPtr(&data);
    sheet.SetSetupWindowSlot(&slot);
    bool openWhenClosed = false;
    QTimer::singleShot(0, &sheet, [&] {
        openWhenClosed = slot == sheet.Handle();
        sheet.reject();
    });
    EXPECT_EQ(sheet.exec(), QDialog::Rejected);
    EXPECT_TRUE(openWhenClosed);
    EXPECT_FALSE(slot);
    EXPECT_FALSE(sheet.HardwarePage().Exists());
    // The opening ran to its end: the identity was asked for before the sheet closed.
    EXPECT_EQ(wx.count("QueryInfo()"), 1);
}

// A close of the sheet (Escape, the close box, a reject) handled inside a wait of the hardware
// page while it sends the sentences it saves: the sheet closes once the sending has finished,
// with the page's data there for the whole of it.
struct SheetCloseCase
{
    const char *name;
    std::function<void(CSetupDlg &)> post;
    int atWait; // 1 and 2: the instrument's own table; 3 and 4: the program's
};

void PrintTo(const SheetCloseCase &c, std::ostream *os)
{
    *os << c.name;
}

class SheetClosingInsideAWait : public Sheet, public testing::WithParamInterface<SheetCloseCase>
{
protected:
    static T_WX0183_ENABLES table(std::initializer_list<const char *> names)
    {
        T_WX0183_ENABLES t {};
        for (const char *name : names) {
            std::strcpy(t.record[t.count].name, name);
            t.record[t.count].flags = EN_SENTENCE_T::Enabled | EN_SENTENCE_T::InRegistry;
            t.record[t.count].interval = 10;
            ++t.count;
        }
        return t;
    }
    // The instrument's own sentence table, as the page asks for it and the sensor answers.
    void receiveUserTable(const T_WX0183_ENABLES &user)
    {
        platform::FakeClock clock;
        platform::ScopedClock useIt(clock);
        // The request waits seconds for the instrument to load its table: they pass at once.
        const uint32_t ticks
            = platform::startThreadTimer(5, [&](uint32_t) { clock.advance(1000); });
        sheet.HardwarePage().RequestSentences(2, 0);
        platform::stopThreadTimer(ticks);
        sheet.HardwarePage().ProcessSentences(&user);
    }
    // Handles what waits for the sheet as its own loop does, outside every wait of its code.
    void runTheSheetsLoopUntilClosed()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (sheet.isVisible() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(
                QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
};

TEST_P(SheetClosingInsideAWait, ClosesOnceTheSentencesAreSaved)
{
    RecordingInterface wx;
    data.wx = &wx;
    data.enables = table({ "GGA", "MDA" });
    open();
    receiveUserTable(table({ "HDG", "ZDA" }));
    ASSERT_EQ(sheet.HardwarePage().SentenceTable(CSetupHardwareDlg::KindUser).count, 2);

    int waits = 0;
    bool dataThroughout = true;
    wx.nmea0183.onWaitTransmit = [&](int ms) {
        if (++waits == GetParam().atWait)
            GetParam().post(sheet);
        platform::pumpUntil([] { return true; }, ms);
        dataThroughout = dataThroughout && sheet.HardwarePage().DataPtr() == &data;
    };
    wx.clear();
    sheet.HardwarePage().SaveSentences();
    EXPECT_TRUE(dataThroughout) << "the sheet closed under the save";
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(wx.count("EnableSentence(sentence)"), 4);
    ASSERT_FALSE(wx.calls().empty());
    EXPECT_EQ(wx.calls().back(), "EnableTransmission(true)");

    runTheSheetsLoopUntilClosed();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(slot);
    EXPECT_FALSE(sheet.HardwarePage().Exists());
}

const SheetCloseCase kSheetCloseCases[] = {
    { "EscapeWhileTheInstrumentsTableGoesOut",
        [](CSetupDlg &sheet) {
            QCoreApplication::postEvent(
                &sheet, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        },
        1 },
    { "CloseBoxWhileTheInstrumentsTableGoesOut",
        [](CSetupDlg &sheet) { testsupport::postWindowManagersClose(sheet); }, 2 },
    { "RejectWhileTheProgramsTableGoesOut",
        [](CSetupDlg &sheet) { QMetaObject::invokeMethod(&sheet, "reject", Qt::QueuedConnection); },
        3 },
};

INSTANTIATE_TEST_SUITE_P(Doors, SheetClosingInsideAWait, testing::ValuesIn(kSheetCloseCases),
    [](const testing::TestParamInfo<SheetCloseCase> &info) {
        return std::string(info.param.name);
    });

TEST_F(Sheet, BorrowsTheCommunicationsDialogAsSecondTabAndGivesItBack)
{
    QWidget owner;
    CInterfaceDlg dlg(&owner);
    dlg.SetParentDlg(main.target.handle());
    data.interfaceDlg = &dlg;
    open();
    EXPECT_EQ(tabTitles(),
        (std::vector<QString> {
            "Sensor Hardware", "Communications/Diagnostics", "Alarms", "Names", "Update Flash" }));
    EXPECT_EQ(dlg.parentWidget(), &sheet);
    // Its notices come to the sheet while it is borrowed.
    EXPECT_TRUE(dlg.BroadcastTarget() == sheet.Handle());
    sheet.reject();
    EXPECT_EQ(dlg.parentWidget(), &owner);
    EXPECT_TRUE(dlg.BroadcastTarget() == main.target.handle());
    EXPECT_TRUE(dlg.isHidden());
}

// The communications dialog's answer decides whether a close goes through.
class KeepChangesSheet : public CSetupDlg
{
public:
    std::vector<int> answers;
    int asked = 0;

protected:
    int RestoreInterfaceSettings(CInterfaceDlg *) override
    {
        return asked < int(answers.size()) ? answers[asked++] : 0;
    }
};

TEST(SheetClosing, ChangedSettingsKeptOnYesKeepTheSheetOpenUntilTheSecondClose)
{
    testsupport::TempHives hives;
    FakeWxData data;
    QWidget owner;
    CInterfaceDlg dlg(&owner);
    data.interfaceDlg = &dlg;
    platform::MessageHandle slot;
    KeepChangesSheet sheet;
    sheet.answers = { 1, 2 };
    sheet.SetDataPtr(&data);
    sheet.SetSetupWindowSlot(&slot);
    sheet.show();
    platform::pumpMessages();
    sheet.accept();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(slot == sheet.Handle());
    sheet.reject();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(slot);
    EXPECT_EQ(sheet.asked, 2);
}

// The close box or Escape while the communications page's Apply tries an NMEA 0183 port: the try
// is given up at once, but the sheet stays, as the start-up page does; the question that follows
// decides, and nothing of the sheet's closing runs inside the Apply.
TEST(SheetClosing, ClosingWhileTheCommunicationsPageTriesGivesUpTheTryButKeepsTheSheet)
{
    for (const bool escape : { false, true }) {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        testsupport::TempHives hives;
        platform::ScriptedPrompter prompter;
        FakeWxData data;
        QWidget owner;
        CInterfaceDlg dlg(&owner);
        data.interfaceDlg = &dlg;
        platform::MessageHandle slot;
        CSetupDlg sheet;
        sheet.SetDataPtr(&data);
        sheet.SetSetupWindowSlot(&slot);
        sheet.show();
        platform::pumpMessages();
        ASSERT_EQ(dlg.parentWidget()->window(), &sheet);

        commstest::RecordingLink link;
        link.bus = 1;
        link.detect = 2;
        link.ports = { 3 };
        link.port = 3;
        link.baud = 4800;
        dlg.InitializeIFSettings(&link, true);
        bool tried = false, gaveUp = false, openAfterClosing = false;
        link.stream = [&](int, int, bool request) {
            if (!request || tried)
                return -2;
            tried = true;
            if (escape) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&sheet, &key);
            } else {
                sheet.close();
            }
            gaveUp = platform::waitsCancelled();
            openAfterClosing = sheet.isVisible() && dlg.parentWidget()->window() == &sheet;
            return -2;
        };
        prompter.answer(platform::MessageAnswer::Abort);
        static_cast<QAbstractButton *>(dlg.Control(CInterfaceDlg::IdApply))->click();
        platform::pumpMessages();
        ASSERT_TRUE(tried);
        EXPECT_TRUE(gaveUp);
        EXPECT_TRUE(openAfterClosing);
        ASSERT_EQ(prompter.messageBoxes().size(), 1u);
        EXPECT_EQ(prompter.messageBoxes().back().caption, "No Sensor Detected");
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_TRUE(slot == sheet.Handle());

        // Once the Apply has ended, a close goes through and gives the page back.
        sheet.reject();
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(dlg.parentWidget(), &owner);
        EXPECT_FALSE(slot);
    }
}

TEST_F(Sheet, RepliesReachThePagesAsCopiesOfTheirOwn)
{
    open();
    auto model = std::make_unique<ReplyModel>();
    model->valid = 1;
    std::strcpy(model->model, "KX410 copy");
    sheet.Handle().send(WM_INFO_MSG, InModel, reinterpret_cast<intptr_t>(model.get()));
    // The main window's copy is gone once the send returns.
    std::memset(static_cast<void *>(model.get()), 0x55, sizeof *model);
    model.reset();
    platform::pumpMessages();
    EXPECT_EQ(hardwareText(CSetupHardwareDlg::IdModel), "KX410 copy");
    EXPECT_EQ(sheet.HardwarePage().ModelCodeValue(), 1);
    EXPECT_EQ(sheet.ReplyCopies().Count(), 0u);
}

TEST_F(Sheet, EachReplyKindGoesToItsPages)
{
    open();
    ReplyBootInfo info;
    T_N2KBOOTINFO boot;
    boot.secondVersion[0] = 1200;
    boot.imageId[0] = 4;
    std::memcpy(info.info, &boot, sizeof boot);
    sheet.Handle().send(WM_PROGRAM_MSG, PrInfo, reinterpret_cast<intptr_t>(&info));
    const double pitch = 3.5;
    sheet.Handle().send(WM_MEASUREDDATA_MSG, MdPitch, reinterpret_cast<intptr_t>(&pitch));
    sheet.Handle().send(WM_PASSTHRU_MSG, PtNotice, PassthruParam(130306, 12));
    platform::pumpMessages();
    EXPECT_EQ(sheet.FlashPage().Sensor(1).boot, 1200);
    EXPECT_EQ(sheet.FlashPage().Sensor(1).product, 4);
    EXPECT_EQ(sheet.ReplyCopies().Count(), 0u);
}

TEST_F(Sheet, RepliesToAnOpenSubDialogLeaveNoCopiesBehind)
{
    open();
    size_t copiesWhileOpen = 99;
    // Once the offsets dialog runs: depths arrive, then the user closes it.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, &sheet, [&] {
        auto *offsets = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!offsets || !offsets->isVisible())
            return;
        watcher.stop();
        const double depth = 12.5;
        for (int i = 0; i < 3; ++i)
            sheet.Handle().send(WM_MEASUREDDATA_MSG, MdDepth, reinterpret_cast<intptr_t>(&depth));
        platform::pumpMessages();
        copiesWhileOpen = sheet.ReplyCopies().Count();
        offsets->reject();
    });
    watcher.start(0);
    sheet.HardwarePage().OnBnClickedOffsets();
    EXPECT_EQ(copiesWhileOpen, 0u);
}

TEST_F(Sheet, RepliesToPagesThatAreGoneAreFreedWhenTheSheetCloses)
{
    open();
    ReplyAltitude altitude;
    sheet.Handle().send(WM_INFO_MSG, InAltitude, reinterpret_cast<intptr_t>(&altitude));
    // Posted to the hardware page and to the firmware page, which keeps it across a programming;
    // not yet read.
    EXPECT_EQ(sheet.ReplyCopies().Count(), 2u);
    sheet.accept();
    EXPECT_EQ(sheet.ReplyCopies().Count(), 0u);
    platform::pumpMessages();
}

TEST_F(Sheet, EnableBroadcastFollowsTheCloseButtonAndTheTabs)
{
    open();
    sheet.Handle().send(WM_BROADCAST_MSG, BcEnableSentences, 0);
    EXPECT_FALSE(sheet.CloseButton()->isEnabled());
    EXPECT_FALSE(sheet.TabCtrl().IsTabEnabled(0));
    sheet.Handle().send(WM_BROADCAST_MSG, BcEnableSentences, 1);
    EXPECT_TRUE(sheet.CloseButton()->isEnabled());
    EXPECT_TRUE(sheet.TabCtrl().IsTabEnabled(3));
}

struct BroadcastCase
{
    uintptr_t code;
    bool toMain;
    bool closeEnabled;
};

TEST_F(Sheet, BroadcastsReachTheMainWindowAndGateTheCloseButton)
{
    const BroadcastCase cases[] = {
        { BcFlashStarted, true, true },
        { BcFlashDone, true, true },
        { BcApplyingChanges, true, false },
        { BcResetRecords, true, true },
        { BcApplyingChanges, true, false },
        // A port restart that applied nothing: the main window's records stay.
        { BcConnectionRestored, false, true },
        { 14, false, false },
        { 15, false, true },
        { 2, false, true },
    };
    open();
    for (const BroadcastCase &c : cases) {
        main.received.clear();
        sheet.Handle().send(WM_BROADCAST_MSG, c.code, 4);
        platform::pumpMessages();
        EXPECT_EQ(main.got(WM_BROADCAST_MSG, c.code), c.toMain) << c.code;
        EXPECT_EQ(sheet.CloseButton()->isEnabled(), c.closeEnabled) << c.code;
    }
}

TEST_F(Sheet, OpeningAsksTheSensorForItsIdentityAndCodeThreeAsksAgain)
{
    RecordingInterface wx;
    data.wx = &wx;
    open();
    EXPECT_TRUE(wx.called("EnableTransmission(false)"));
    EXPECT_EQ(wx.count("QueryInfo()"), 1);
    sheet.Handle().send(WM_BROADCAST_MSG, 3, 1);
    EXPECT_EQ(wx.count("QueryInfo()"), 2);
    EXPECT_EQ(sheet.HardwarePage().RequestCounter(), 2);
}

TEST_F(Sheet, AChangeOfCommunicationsHoldsTheIdentityRequestUntilItEnds)
{
    RecordingInterface wx;
    data.wx = &wx;
    open();
    // Applied, or a port restarted without anything applied.
    for (const uintptr_t end : { uintptr_t(BcResetRecords), uintptr_t(BcConnectionRestored) }) {
        SCOPED_TRACE(end);
        wx.clear();
        sheet.Handle().send(WM_BROADCAST_MSG, BcApplyingChanges, 4);
        sheet.Handle().send(WM_BROADCAST_MSG, 3, 1);
        platform::pumpMessages();
        EXPECT_FALSE(wx.called("QueryInfo()"));
        sheet.Handle().send(WM_BROADCAST_MSG, end, 4);
        platform::pumpMessages();
        EXPECT_TRUE(wx.called("QueryInfo()"));
    }
}

TEST_F(Sheet, InSimulationThePagesShowTheSimulatedSensorAndNothingIsSent)
{
    RecordingInterface wx;
    data.wx = &wx;
    data.simulating = true;
    open();
    for (int i = 0; i < 10; ++i)
        platform::pumpMessages();
    EXPECT_EQ(hardwareText(CSetupHardwareDlg::IdModel), "SIM KX410");
    EXPECT_EQ(hardwareText(CSetupHardwareDlg::IdPart), "Stelvane");
    EXPECT_EQ(hardwareText(CSetupHardwareDlg::IdSerial), "SIMULATE");
    EXPECT_EQ(hardwareText(CSetupHardwareDlg::IdGPS), "SIM GPS");
    EXPECT_EQ(hardwareText(CSetupHardwareDlg::IdHardware), "2.0");
    // The simulated entries carry no present-bits: the row shows dashes, the version is read.
    EXPECT_EQ(hardwareText(CSetupHardwareDlg::IdFirmware1), "--");
    EXPECT_EQ(sheet.HardwarePage().FirmwareVersion(0), 1050);
    EXPECT_EQ(hardwareText(CSetupHardwareDlg::IdOEM), "2");
    EXPECT_EQ(wx.calls(), std::vector<std::string> {});
}

TEST_F(Sheet, SimulatedSentenceTableOfTheAskedKindOnly)
{
    data.simulating = true;
    open();
    platform::pumpMessages();
    sheet.Handle().send(WM_SIMULATE_MSG, 1, 3);
    platform::pumpMessages();
    const T_WX0183_ENABLES &pc = sheet.HardwarePage().SentenceTable(3);
    ASSERT_EQ(pc.count, 16);
    EXPECT_STREQ(pc.record[0].name, "GGA");
    EXPECT_EQ(pc.record[0].interval, 510);
    EXPECT_EQ(pc.record[0].flags, EN_SENTENCE_T::Enabled | EN_SENTENCE_T::InRegistry);
    EXPECT_EQ(pc.record[8].flags, EN_SENTENCE_T::InRegistry); // MWVT off
    EXPECT_EQ(sheet.HardwarePage().SentenceTable(1).count, 0);
    // The program's own table takes the PC set.
    EXPECT_EQ(data.enables.count, 16);
    // A PGN-list request in simulation is not answered.
    sheet.Handle().send(WM_SIMULATE_MSG, 2, 6);
    platform::pumpMessages();
    EXPECT_FALSE(sheet.HardwarePage().PgnListReceived(6));
}

TEST_F(Sheet, SimulatedFunctionalityAsksForTheBusAndGathersTheThreeSentenceTables)
{
    data.simulating = true;
    open();
    platform::pumpMessages();
    prompter.answer(platform::MessageAnswer::No); // NMEA 0183
    ModalCloser closer;
    sheet.HardwarePage().OnBnClickedFunction();
    // The sentence dialog opened (in both answers of the question).
    ASSERT_EQ(closer.closed.size(), 1u);
    EXPECT_NE(dynamic_cast<CSetupFunctionDlg *>(closer.closed[0]), nullptr);
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Select IF Bus to simulate");
    EXPECT_TRUE(sheet.HardwarePage().FunctionDataGathered());
    EXPECT_EQ(sheet.HardwarePage().SentenceTable(1).record[0].interval, 100);
    EXPECT_EQ(sheet.HardwarePage().SentenceTable(2).count, 16);
    EXPECT_EQ(sheet.HardwarePage().SentenceTable(3).record[0].interval, 510);
    EXPECT_TRUE(sheet.CloseButton()->isEnabled());
}

TEST_F(Sheet, EnablingSentencesStillBusyIsToldToTheHardwarePage)
{
    RecordingInterface wx;
    data.wx = &wx;
    sheet.m_enablingBusy = true;
    platform::DebugOutputCapture capture;
    open();
    platform::pumpMessages();
    // The functionality button stays off while the main window sends the enables.
    EXPECT_FALSE(sheet.HardwarePage().Control(CSetupHardwareDlg::IdFunction)->isEnabled());
    EXPECT_EQ(wx.count("QueryInfo()"), 1);
    sheet.m_enablingBusy = false;
    sheet.Handle().send(WM_BROADCAST_MSG, BcEnablingBusy, 2);
    platform::pumpMessages();
    EXPECT_TRUE(sheet.HardwarePage().Control(CSetupHardwareDlg::IdFunction)->isEnabled());
}

} // namespace

namespace {

// Escape pressed again while the sheet closes (its hardware page takes its leave of the sensor,
// which waits), or while a close of the sheet is held: the keys were pressed ahead for the window
// below, which gets them once the sheet has gone, one close for each. A click on the sheet's
// Close lands on the sheet only: pressed again (a double-click), or after Escape by a person who
// still sees the sheet, it reaches nothing below. The presses come as the window system brings
// them, each naming itself as it is delivered.
enum class Pressed { Escape, ClickClose };

struct PressedAheadCase
{
    const char *name;
    bool whileClosing; // the first press closes the sheet; otherwise the sheet's code waits
    std::vector<Pressed> presses;
    int reachBelow;
};

void PrintTo(const PressedAheadCase &c, std::ostream *os)
{
    *os << c.name;
}

class PressedAhead : public testing::TestWithParam<PressedAheadCase>
{
};

TEST_P(PressedAhead, ReachTheWindowBelowOnceTheSheetHasClosed)
{
    const PressedAheadCase &c = GetParam();
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    RecordingInterface wx;
    FakeWxData data;
    data.wx = &wx;
    data.enables.count = 1;
    std::strcpy(data.enables.record[0].name, "GGA");
    WindowBelow below;
    below.show();
    CSetupDlg sheet(&below);
    platform::MessageHandle slot;
    sheet.SetDataPtr(&data);
    sheet.SetSetupWindowSlot(&slot);
    sheet.show();
    platform::pumpMessages();
    // A sensor that has told its firmware, so that the page sends its sentences as it leaves.
    ReplyVersion version;
    version.pairValid[0] = 1;
    std::strcpy(version.pairs[0][0], "1.005");
    sheet.HardwarePage().ProcessVersionMsg(&version);

    const auto press = [&](Pressed pressed) {
        if (pressed == Pressed::ClickClose)
            QTest::mouseClick(sheet.CloseButton(), Qt::LeftButton);
        else
            QTest::keyClick(&sheet, Qt::Key_Escape);
    };
    // In the first wait for the line, the presses that come there.
    bool pressed = false;
    const size_t first = c.whileClosing ? 1 : 0;
    wx.nmea0183.onWaitTransmit = [&](int ms) {
        if (!pressed) {
            pressed = true;
            // Handled by the wait, as the window system's events are.
            for (size_t i = first; i < c.presses.size(); ++i)
                QTimer::singleShot(0, &below, [&press, p = c.presses[i]] { press(p); });
        }
        platform::pumpUntil([] { return true; }, ms);
    };
    if (c.whileClosing)
        press(
            c.presses[0]); // it closes the sheet, whose page then sends its sentences as it leaves
    else
        sheet.HardwarePage().SaveSentences();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((sheet.isVisible() || below.closes < c.reachBelow)
        && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    platform::pumpFor(50);
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(below.closes, c.reachBelow) << "closes that reached the window below";
}

using enum Pressed;
const PressedAheadCase kPressedAheadCases[] = {
    { "ThreeWhileTheSheetClosesTwoReachTheWindowBelow", true, { Escape, Escape, Escape }, 2 },
    { "OneClosesTheSheetOnly", true, { Escape }, 0 },
    { "ThreeWhileTheSheetWaitsTwoReachTheWindowBelow", false, { Escape, Escape, Escape }, 2 },
    { "OneWhileTheSheetWaitsClosesTheSheetOnly", false, { Escape }, 0 },
    { "CloseClickedTwiceWhileTheSheetClosesClosesTheSheetOnly", true, { ClickClose, ClickClose },
        0 },
    { "CloseClickedThriceWhileTheSheetWaitsClosesTheSheetOnly", false,
        { ClickClose, ClickClose, ClickClose }, 0 },
    { "EscapeThenCloseClickedWhileTheSheetClosesClosesTheSheetOnly", true, { Escape, ClickClose },
        0 },
    { "EscapeThenCloseClickedWhileTheSheetWaitsClosesTheSheetOnly", false, { Escape, ClickClose },
        0 },
    { "CloseClickedThenEscapeWhileTheSheetClosesTheKeyReachesTheWindowBelow", true,
        { ClickClose, Escape }, 1 },
};

INSTANTIATE_TEST_SUITE_P(Keys, PressedAhead, testing::ValuesIn(kPressedAheadCases),
    [](const testing::TestParamInfo<PressedAheadCase> &info) {
        return std::string(info.param.name);
    });

// A press of the hardware page that asks the sensor first and then opens a box or a dialog,
// with the sheet's close (Escape) coming while it asks, or the communications page changing the
// bus meanwhile.
struct AskThenOpenCase
{
    const char *name;
    std::function<void(CSetupHardwareDlg &)> press;
    bool sensorAnswers;
    // The box the page tells of, or "" when it would open a dialog instead.
    const char *box;
    bool escape = true;
};

void PrintTo(const AskThenOpenCase &c, std::ostream *os)
{
    *os << c.name;
}

class SheetClosedWhileAPageAsks : public Sheet, public testing::WithParamInterface<AskThenOpenCase>
{
};

// The sheet closes once the page's handler has run to its end, and neither a dialog the person
// can no longer use nor a box that tells of the handler's outcome is opened.
TEST_P(SheetClosedWhileAPageAsks, ClosesAfterTheHandlerAndOpensNoDialog)
{
    const AskThenOpenCase &c = GetParam();
    RecordingInterface wx;
    data.wx = &wx;
    open();
    wx.nmea0183.onQuery = nullptr;
    if (c.sensorAnswers) {
        // A sensor whose firmware has the functionality.
        ReplyModel model;
        model.valid = 1;
        std::strcpy(model.model, "KX410");
        ReplyVersion version;
        version.pairValid[0] = 1;
        std::strcpy(version.pairs[0][0], "1.005");
        std::strcpy(version.text[2], "9");
        version.item0 = 7;
        sheet.HardwarePage().ProcessModel(&model);
        sheet.HardwarePage().ProcessVersionMsg(&version);
    }
    T_WX0183_ENABLES table {};
    table.count = 1;
    std::strcpy(table.record[0].name, "MDA");
    table.record[0].interval = 20;
    // The sensor's answers, and its seconds passing twenty times faster.
    platform::FakeClock clock;
    platform::ScopedClock useIt(clock);
    int answered = 0;
    const uint32_t ticks = platform::startThreadTimer(5, [&](uint32_t) {
        clock.advance(100);
        if (c.sensorAnswers && wx.count("QueryEnables()") > answered) {
            ++answered;
            sheet.HardwarePage().Handle().post(
                WM_ENABLE_MSG, EnTable, reinterpret_cast<intptr_t>(&table));
            if (!c.escape && answered == 3)
                wx.SetCommBus(WxBus2000);
        }
    });
    ModalBoxes boxes(sheet);
    ModalCloser dialogs;
    if (c.escape)
        QCoreApplication::postEvent(
            &sheet, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));

    c.press(sheet.HardwarePage());
    const bool openAfterTheHandler = sheet.isVisible() && sheet.HardwarePage().Exists();
    platform::stopThreadTimer(ticks);

    EXPECT_TRUE(openAfterTheHandler) << "the sheet closed under the page's handler";
    EXPECT_TRUE(boxes.sheetOpenBeneath) << "the sheet closed under the page's box";
    EXPECT_TRUE(dialogs.closed.empty()) << "a dialog opened over a closing sheet";
    EXPECT_EQ(wx.count("QueryOffsetInfo(0,0)"), 0) << "the sensor was asked for a dialog";
    if (*c.box) {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].find(c.box), std::string::npos) << boxes.shown[0];
    } else {
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (c.escape && sheet.isVisible() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    EXPECT_EQ(sheet.isVisible(), !c.escape) << "the Escape was not carried out";
    EXPECT_EQ(bool(slot), !c.escape);
}

const AskThenOpenCase kAskThenOpenCases[] = {
    // The box that tells of no answer is not shown over a closing sheet either.
    { "FunctionButtonWithNoAnswer", [](CSetupHardwareDlg &page) { page.OnBnClickedFunction(); },
        false, "" },
    { "FunctionButtonWithTheTablesWouldOpenTheSentenceDialog",
        [](CSetupHardwareDlg &page) { page.OnBnClickedFunction(); }, true, "" },
    { "OrientationWouldOpenItsDialog",
        [](CSetupHardwareDlg &page) { page.OnBnClickedOrientation(); }, true, "" },
    { "FunctionButtonAfterTheBusChangedOpensNothing",
        [](CSetupHardwareDlg &page) { page.OnBnClickedFunction(); }, true, "", false },
};

INSTANTIATE_TEST_SUITE_P(Doors, SheetClosedWhileAPageAsks, testing::ValuesIn(kAskThenOpenCases),
    [](const testing::TestParamInfo<AskThenOpenCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
