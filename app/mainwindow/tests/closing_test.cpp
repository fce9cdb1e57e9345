// Closing the main window while its code waits for the station interface: the waits keep the
// window's messages flowing, so the close, or a further request, is handled inside them. The
// station here drains its line as the real one does, handling the caller's messages meanwhile.
#include "startuptestsupport.h"

#include "app/common/helddialog.h"
#include "app/common/windowmessages.h"
#include "platform/messages.h"
#include "platform/tests/windowmanagerclose.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <numeric>
#include <ostream>
#include <vector>

using namespace startuptest;

namespace {

constexpr int kBoundMs = 5000;
const char *const kWindowLoop = "-- the window's own loop --";

class DrainingStation : public ScriptedStation
{
public:
    using ScriptedStation::ScriptedStation;

    // Runs inside the wait of that number (from 1), just before the caller's messages are
    // handled.
    int arriveAtWait = 0;
    std::function<void()> arrive;
    // Runs inside every wait, after the caller's messages.
    std::function<void(int ms)> duringWait;

    void WaitTransmit(int ms) override
    {
        ScriptedStation::WaitTransmit(ms);
        if (++m_waits == arriveAtWait && arrive)
            arrive();
        // The line drains at once; what is waiting for the window is handled on the way.
        const std::function<void(int)> during = duringWait;
        platform::pumpUntil([] { return true; }, ms);
        if (during)
            during(ms);
    }

private:
    int m_waits = 0;
};

struct ClosingCase
{
    const char *name;
    // What reaches the window inside the wait.
    std::function<void(StartupDlg &)> arrives;
    int atWait;
    // What the window does when it arrives.
    std::function<void(StartupDlg &)> runs;
    mwtest::Log expected;
};

void PrintTo(const ClosingCase &c, std::ostream *os)
{
    *os << c.name;
}

void postEscape(StartupDlg &dlg)
{
    QCoreApplication::postEvent(
        &dlg, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

void postCloseBox(StartupDlg &dlg)
{
    testsupport::postWindowManagersClose(dlg);
}

void postReject(StartupDlg &dlg)
{
    QMetaObject::invokeMethod(&dlg, "reject", Qt::QueuedConnection);
}

void postSessionEnd(StartupDlg &dlg)
{
    QMetaObject::invokeMethod(
        &dlg, [&dlg] { dlg.OnEndSession(true); }, Qt::QueuedConnection);
}

// The sensor's identity arriving outside the sheet asks for the sentence enables.
void postEnableRequest(StartupDlg &dlg)
{
    dlg.Handle().post(WM_BROADCAST_MSG, BcEnableSentences, 0);
}

void enableSentences(StartupDlg &dlg)
{
    dlg.EnableDataSentences();
}

void pressEscape(StartupDlg &dlg)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &key);
}

const mwtest::Log kEnabling { "EnableTransmission 0", "DisableAllWxData", "EnableSentence GGA",
    "WaitTransmit 500", "busy", "EnableSentence MDA", "WaitTransmit 500", "busy",
    "EnableTransmission 1" };
const mwtest::Log kShutDown { "LoadEnables 2", "WaitTransmit 1000", "SaveCommPreferences 1 -1",
    "Clean", "~WxInterface" };

mwtest::Log concat(std::initializer_list<mwtest::Log> parts)
{
    mwtest::Log all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class ClosingInsideAWait : public testing::TestWithParam<ClosingCase>
{
protected:
    void SetUp() override
    {
        auto link = std::make_unique<DrainingStation>(log);
        station = link.get();
        dlg.m_station = std::move(link);
        station->bus = WxBus0183;
        station->duringWait = [this](int ms) {
            if (ms == 500)
                log.push_back(dlg.SetupDlg().m_enablingBusy ? "busy" : "not busy");
        };
        auto &t = dlg.m_enables0183;
        t.count = 2;
        std::strcpy(t.record[0].name, "GGA");
        t.record[0].interval = 30;
        std::strcpy(t.record[1].name, "MDA");
        t.record[1].interval = 15;
        dlg.show();
    }

    // Handles what waits for the window as its own loop does, outside every wait of its code.
    void runTheWindowsLoop()
    {
        bool reached = false;
        platform::MessageTarget marker([&](uint32_t, uintptr_t, intptr_t) {
            reached = true;
            return intptr_t(0);
        });
        marker.post(platform::kAppMessage);
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
        while (!reached && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(
                QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        ASSERT_TRUE(reached) << "the window's loop never came to what was posted";
    }

    testsupport::TempHives hives;
    mwtest::Log log;
    StartupDlg dlg { log };
    DrainingStation *station = nullptr;
};

// Whatever arrives inside the wait is carried out once the window's code has left it: the
// station is never released under the call that uses it, shut-down runs once, and a second
// request for the sentence enables follows the first instead of running inside it.
TEST_P(ClosingInsideAWait, IsCarriedOutAfterTheWaitingCodeHasFinished)
{
    const ClosingCase &c = GetParam();
    station->arriveAtWait = c.atWait;
    station->arrive = [&] { c.arrives(dlg); };
    c.runs(dlg);
    log.push_back(kWindowLoop);
    runTheWindowsLoop();
    EXPECT_EQ(log, c.expected);
    const bool closes
        = std::find(c.expected.begin(), c.expected.end(), "Clean") != c.expected.end();
    EXPECT_EQ(dlg.isVisible(), !closes);
    EXPECT_EQ(dlg.Station() == nullptr, closes);
    EXPECT_FALSE(dlg.SetupDlg().m_enablingBusy);
}

const ClosingCase kClosingCases[] = {
    { "EscapeWhileTheSentenceEnablesGoOut", postEscape, 1, enableSentences,
        concat({ kEnabling, { kWindowLoop }, kShutDown }) },
    { "CloseBoxWhileTheSentenceEnablesGoOut", postCloseBox, 1, enableSentences,
        concat({ kEnabling, { kWindowLoop }, kShutDown }) },
    { "RejectWhileTheSentenceEnablesGoOut", postReject, 2, enableSentences,
        concat({ kEnabling, { kWindowLoop }, kShutDown }) },
    { "SessionEndWhileTheSentenceEnablesGoOut", postSessionEnd, 1, enableSentences,
        concat({ kEnabling, { kWindowLoop }, kShutDown }) },
    { "EscapeWhileShutDownWaitsForTheLine", postEscape, 1, pressEscape,
        concat({ kShutDown, { kWindowLoop } }) },
    { "CloseBoxWhileShutDownWaitsForTheLine", postCloseBox, 1, pressEscape,
        concat({ kShutDown, { kWindowLoop } }) },
    { "EnableRequestWhileTheSentenceEnablesGoOut", postEnableRequest, 1, enableSentences,
        concat({ kEnabling, kEnabling, { kWindowLoop } }) },
};

INSTANTIATE_TEST_SUITE_P(Doors, ClosingInsideAWait, testing::ValuesIn(kClosingCases),
    [](const testing::TestParamInfo<ClosingCase> &info) { return std::string(info.param.name); });

// --- around the setup sheet -----------------------------------------------------------------

// A gateway in program filter mode: SETUP puts it in normal mode first and waits for it.
class FilteringGateway : public ScriptedStation
{
public:
    explicit FilteringGateway(mwtest::Log &log)
        : ScriptedStation(log)
        , m_log(log)
    {
    }

    std::function<void(int mode)> duringModeChange;

    bool DefineMode(int mode) override
    {
        m_log.push_back("DefineMode " + std::to_string(mode));
        platform::pumpUntil([] { return true; }, 10);
        if (duringModeChange)
            duringModeChange(mode);
        platform::pumpUntil([] { return true; }, 10);
        return true;
    }

private:
    mwtest::Log &m_log;
};

struct SheetCase
{
    const char *name;
    // Arrives inside the wait for normal mode, before the sheet opens.
    std::function<void(StartupDlg &)> beforeTheSheet;
    // Arrives inside the sheet's own loop, once it shows.
    std::function<void(StartupDlg &)> underTheSheet;
    bool sheetShows;
    // Arrives while the sheet gets ready, before it shows.
    std::function<void(StartupDlg &)> whileTheSheetGetsReady = {};
    // How long after the sheet shows the person closes it, if nothing else has: long enough for
    // what closes it by itself (a dialog of it first) on a slow machine.
    int personClosesAfterMs = 200;
};

void PrintTo(const SheetCase &c, std::ostream *os)
{
    *os << c.name;
}

class ClosingAroundTheSheet : public testing::TestWithParam<SheetCase>
{
protected:
    void SetUp() override
    {
        auto link = std::make_unique<FilteringGateway>(log);
        gateway = link.get();
        gateway->bus = WxBus2000;
        dlg.m_station = std::move(link);
        dlg.m_softwareMode = 1;
        dlg.show();
        sheetWatch.callOnTimeout([this] {
            if (!dlg.SetupDlg().isVisible() || sheetSeen)
                return;
            sheetSeen = true;
            log.push_back("sheet shown");
            if (GetParam().underTheSheet)
                GetParam().underTheSheet(dlg);
            // The person closes the sheet a little later, if nothing else has.
            QTimer::singleShot(GetParam().personClosesAfterMs, &dlg, [this] {
                if (dlg.SetupDlg().isVisible()) {
                    log.push_back("sheet closed by the person");
                    dlg.SetupDlg().reject();
                }
            });
        });
        sheetWatch.start(5);
    }

    void runTheWindowsLoop(const std::function<bool()> &until)
    {
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
        while (!until() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(
                QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }

    testsupport::TempHives hives;
    mwtest::Log log;
    StartupDlg dlg { log };
    FilteringGateway *gateway = nullptr;
    QTimer sheetWatch;
    bool sheetSeen = false;
};

// A close that comes while SETUP waits on the gateway, or while the sheet is open, is carried out
// once the SETUP handler has run to its end: the sheet is never open over a window that has shut
// down, and nothing of the handler runs after the shut-down.
TEST_P(ClosingAroundTheSheet, IsCarriedOutAfterTheSetupHandlerHasReturned)
{
    const SheetCase &c = GetParam();
    gateway->duringModeChange = [&](int mode) {
        if (mode == 0 && c.beforeTheSheet)
            c.beforeTheSheet(dlg);
    };
    bool arrived = false;
    const uint32_t gettingReady = platform::startThreadTimer(1, [&](uint32_t) {
        if (!arrived && c.whileTheSheetGetsReady && dlg.SetupWindow()
            && !dlg.SetupDlg().isVisible()) {
            arrived = true;
            c.whileTheSheetGetsReady(dlg);
        }
    });
    dlg.OnClickFpbtnSetup();
    platform::stopThreadTimer(gettingReady);
    EXPECT_EQ(arrived, bool(c.whileTheSheetGetsReady));
    log.push_back(kWindowLoop);
    runTheWindowsLoop([&] { return !dlg.isVisible(); });
    sheetWatch.stop();

    const auto at = [&](const std::string &line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    const auto count
        = [&](const std::string &line) { return std::count(log.begin(), log.end(), line); };
    EXPECT_EQ(sheetSeen, c.sheetShows);
    EXPECT_EQ(count("sheet closed by the person"), 0) << "the sheet stayed open";
    EXPECT_EQ(count("Clean"), 1);
    EXPECT_LT(at("DefineMode 2"), at(kWindowLoop)) << "the handler did not finish first";
    EXPECT_LT(at(kWindowLoop), at("Clean")) << "shut down under the handler";
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.SetupDlg().isVisible());
    EXPECT_EQ(dlg.Station(), nullptr);
}

// A dialog of the sheet is open when the session ends: it closes, then the sheet, then the window,
// each once the code beneath it has returned, with nobody pressing anything.
void sessionEndUnderADialogOfTheSheet(StartupDlg &d)
{
    QTimer::singleShot(0, &d, [&d] {
        CHeldDialog sub(&d.SetupDlg().HardwarePage());
        QTimer::singleShot(0, &sub, [&d] { d.OnEndSession(true); });
        // A dialog left open fails the case instead of hanging it.
        QTimer::singleShot(kBoundMs, &sub, [&sub] { sub.QDialog::done(-1); });
        EXPECT_EQ(sub.exec(), QDialog::Rejected) << "the dialog stayed open";
    });
}

// Boxes that nobody owns (such as failures the station tells while the sheet applies a setting),
// each opened inside the loop of the one before, are up over the sheet when the session ends: the
// boxes close from the top down, then the sheet and the window, each once.
void openOwnerlessBoxes(StartupDlg &d, int box, int boxes, std::vector<int> &closed)
{
    QMessageBox b(QMessageBox::Critical, QStringLiteral("ConnectDevice"),
        QStringLiteral("Unable to open handle %1").arg(box), QMessageBox::Ok);
    QObject::connect(&b, &QDialog::finished, [&closed, box] { closed.push_back(box); });
    QTimer::singleShot(0, &b, [&d, &closed, box, boxes] {
        if (box < boxes)
            openOwnerlessBoxes(d, box + 1, boxes, closed);
        else
            d.OnEndSession(true);
    });
    // A box left open fails the case instead of hanging it.
    QTimer::singleShot(kBoundMs, &b, [&b] { b.QDialog::done(-1); });
    EXPECT_NE(b.exec(), -1) << "box " << box << " of " << boxes << " stayed open";
}

std::function<void(StartupDlg &)> sessionEndUnderOwnerlessBoxes(int boxes)
{
    return [boxes](StartupDlg &d) {
        QTimer::singleShot(0, &d, [&d, boxes] {
            std::vector<int> closed;
            openOwnerlessBoxes(d, 1, boxes, closed);
            std::vector<int> topDown(boxes);
            std::iota(topDown.rbegin(), topDown.rend(), 1);
            EXPECT_EQ(closed, topDown) << "the boxes did not close from the top down";
        });
    };
}

const SheetCase kSheetCases[] = {
    { "EscapeWhileSetupWaitsOnTheGateway", postEscape, {}, false },
    { "CloseBoxWhileSetupWaitsOnTheGateway", postCloseBox, {}, false },
    { "SessionEndWhileSetupWaitsOnTheGateway", postSessionEnd, {}, false },
    { "SessionEndWhileTheSheetIsOpen", {}, [](StartupDlg &d) { d.OnEndSession(true); }, true },
    { "SessionEndWhileADialogOfTheSheetIsOpen", {}, sessionEndUnderADialogOfTheSheet, true, {},
        3000 },
    { "CloseBoxWhileTheSheetGetsReady", {}, {}, false,
        [](StartupDlg &d) { testsupport::windowManagersClose(d); } },
    { "SessionEndWhileAnOwnerlessBoxIsOpenOverTheSheet", {}, sessionEndUnderOwnerlessBoxes(1), true,
        {}, 3000 },
    { "SessionEndWhileTwoOwnerlessBoxesAreOpenOverTheSheet", {}, sessionEndUnderOwnerlessBoxes(2),
        true, {}, 3000 },
    { "SessionEndWhileThreeOwnerlessBoxesAreOpenOverTheSheet", {}, sessionEndUnderOwnerlessBoxes(3),
        true, {}, 3000 },
};

INSTANTIATE_TEST_SUITE_P(Doors, ClosingAroundTheSheet, testing::ValuesIn(kSheetCases),
    [](const testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

} // namespace
