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

} // namespace
} // namespace slowgatewaystart
