// The program's start-up on a slow NMEA 2000 gateway whose search the person gave up: once the
// communications page that follows is closed, start-up still has to connect the gateway, and a
// box tells of it while that runs, over the real station interface, the gateway plug-in and the
// emulated gateway.
#include "app/common/statusdlg.h"
#include "mainwindowendtoend.h"

#include <QLabel>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Named: a unity unit compiles it beside the other gateway tests.
namespace slowgatewaystart {
namespace {

using namespace mainwindowendtoend;

class SlowGatewayAtStart : public MainWindowEndToEnd
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startGateway());
        n2kemu::EmulatorFaults faults;
        faults.responseDelayMs = 300;
        gateway->setFaults(faults);
    }
};

TEST_F(SlowGatewayAtStart, ABoxTellsOfTheConnectionThatFollowsTheGivenUpSearch)
{
    bool searchGivenUp = false;
    bool pageSeen = false;
    std::vector<std::string> afterPage; // what the boxes shown after the page told
    std::uint64_t commandsAtFirstSight = 0;
    std::uint64_t commandsAtLastSight = 0;
    bool watchingPage = false;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (dlg && !watchingPage) {
            watchingPage = true;
            QObject::connect(&dlg->m_setupInterface, &QDialog::finished, [&] { pageSeen = true; });
        }
        CStatusDlg *box = shownStatusBox();
        if (!box)
            return;
        const QString detail = box->detailControl()->text();
        // The first box of start-up is closed as soon as it shows.
        if (!searchGivenUp) {
            searchGivenUp = true;
            box->close();
            return;
        }
        if (!pageSeen)
            return;
        if (afterPage.empty() || afterPage.back() != detail.toStdString()) {
            afterPage.push_back(detail.toStdString());
            commandsAtFirstSight = gateway->stats().commands;
        }
        commandsAtLastSight = gateway->stats().commands;
    });
    person.start(10);
    const std::vector<std::string> pages = startWindowAndClosePages();
    person.stop();

    ASSERT_TRUE(searchGivenUp);
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(afterPage,
        std::vector<std::string> { std::string("Connecting to NMEA2000/USB device\n  Model: ")
            + n2kemu::kGatewayModelId + "  Part Number: " + n2kemu::kGatewayPartNumber
            + "  Serial Number: " + n2kemu::kGatewaySerialCode });
    // The box stood while the gateway was told its lists, one slow answer after another.
    EXPECT_GE(commandsAtLastSight - commandsAtFirstSight, 10u);
    EXPECT_EQ(shownStatusBox(), nullptr);
    EXPECT_TRUE(gateway->stats().sessionStarted);
}

// SETUP on a gateway that answers later than the driver waits (the program filtering in
// software, so the gateway is set up afresh in normal mode): a box tells of the set-up as the
// press is taken, and closing it gives the wait up: the sheet opens at once.
class LateGatewayAtSetup : public MainWindowEndToEnd
{
protected:
    // The box shows before the set-up's first command has had its wait (5 s): a box that came
    // only after a wait ran out would come later than this. It shows within a fraction of a
    // second on an idle machine.
    static constexpr std::int64_t kBoxWithinMs = 4500;
    // The sheet opens long before the given-up set-up's commands would have had their waits
    // (some forty of them, 5 s each); about a third of a second on an idle machine.
    static constexpr std::int64_t kSheetWithinMs = 15000;
};

TEST_F(LateGatewayAtSetup, ABoxTellsOfTheGatewaysSetUpAndItsCloseOpensTheSheet)
{
    ASSERT_NO_FATAL_FAILURE(startGateway());
    ASSERT_NO_FATAL_FAILURE(storeSoftwareFilters(true));
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QWidget *setup
        = dlg->findChild<QWidget *>(QStringLiteral("control%1").arg(Window::IdSetup));
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return setup->isEnabled(); }, kWaitMs));
    using Clock = std::chrono::steady_clock;
    Clock::time_point pressed {};
    std::int64_t boxAfterMs = -1;
    Clock::time_point boxClosed {};
    std::int64_t sheetAfterCloseMs = -1;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        const auto since = [](Clock::time_point t) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
        };
        // the press greys the window's buttons first
        if (pressed == Clock::time_point {}) {
            if (!setup->isEnabled())
                pressed = Clock::now();
            return;
        }
        if (boxAfterMs >= 0)
            return;
        if (CStatusDlg *box = shownStatusBox()) {
            boxAfterMs = since(pressed);
            boxClosed = Clock::now();
            box->close();
        } else if (since(pressed) > kBoxWithinMs) {
            // No box: the gateway answers in time again so that the press ends.
            person.stop();
            gateway->setFaults({});
        }
    });
    person.start(10);
    n2kemu::EmulatorFaults late;
    late.responseDelayMs = 5500;
    gateway->setFaults(late);
    runSetupSheet([&](CSetupDlg &) {
        // The gateway answers in time again before the Close: the set-up given up is done
        // again then.
        gateway->setFaults({});
        if (boxClosed != Clock::time_point {})
            sheetAfterCloseMs
                = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - boxClosed)
                      .count();
    });
    person.stop();
    gateway->setFaults({});
    ASSERT_GE(boxAfterMs, 0) << "no box told of the gateway's set-up";
    EXPECT_LT(boxAfterMs, kBoxWithinMs);
    ASSERT_GE(sheetAfterCloseMs, 0);
    EXPECT_LT(sheetAfterCloseMs, kSheetWithinMs);
}

} // namespace
} // namespace slowgatewaystart
