// A wait for the NMEA 2000 gateway that the person gives up by closing its box: afterwards the
// station's values come again within seconds, over the real station interface, the gateway
// plug-in and the emulated gateway (the program filtering in software): the SETUP press's set-up
// of the gateway, given up on a gateway that answers late or on one that answers at once, and
// start-up's search for the gateway and its sensor, given up as its first box shows.
#include "app/common/statusdlg.h"
#include "app/comms/interfacedlg.h"
#include "mainwindowendtoend.h"
#include "platform/clock.h"
#include "platform/messages.h"

#include <QAbstractButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace gatewaygivenup {
namespace {

using namespace mainwindowendtoend;

// Every quantity the emulator sends comes again within this long of the wait given up and the
// window back on its values: the gateway's full set-up on a prompt gateway takes a few seconds,
// the quantities come at least every few seconds, and a loaded machine may take several times
// as long. A set-up left half done lets no value through at all.
constexpr int kValuesBackMs = 30000;

// The wait the person gives up: the first status box that shows from then on is closed.
enum class Wait {
    Setup, // the gateway's set-up at SETUP; the sheet opens and is closed
    StartUp, // start-up's search; the communications page that follows is closed
    // Apply on the sheet's communications page after its Refresh: the sheet is closed while
    // Apply connects the gateway
    SheetApply,
};

struct Case
{
    const char *name;
    Wait wait;
    int gatewayDelayMs; // how late the gateway answers while the boxes show
    int boxes; // how many boxes the person closes, one after another, as each shows
    // The person is told that the gateway is not set up, and SETUP and Close set it up.
    bool told = false;
};

constexpr Case kCases[] = {
    { "SetupOnALateGateway", Wait::Setup, 5500, 1 },
    { "SetupOnAPromptGateway", Wait::Setup, 0, 1 },
    { "StartUpSearch", Wait::StartUp, 0, 1 },
    // The search given up, then the gateway's connection that follows the page.
    { "StartUpSearchAndConnect", Wait::StartUp, 300, 2, true },
    { "SheetApply", Wait::SheetApply, 300, 0 },
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// When each quantity the emulators send last arrived, in the order of kQuantities.
std::vector<uint64_t> arrivals(const MeasurementRecords &r)
{
    std::vector<uint64_t> times;
    for (const shownquantities::Quantity &q : shownquantities::kQuantities)
        times.push_back(q.beat(r).previousArrival);
    return times;
}

// The quantities that have not arrived again since `before`, comma-separated.
std::string notArrivedSince(const MeasurementRecords &r, const std::vector<uint64_t> &before)
{
    std::string list;
    const std::vector<uint64_t> now = arrivals(r);
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] <= before[i])
            list += (list.empty() ? "" : ", ") + std::string(shownquantities::kQuantities[i].name);
    return list;
}

class GivenUpGatewayWait : public MainWindowEndToEnd, public ::testing::WithParamInterface<Case>
{
protected:
    // Closes the first `count` status boxes that show, each as soon as it shows, as the person
    // does with Escape; then the gateway answers at once again.
    void closeBoxes(int count)
    {
        QObject::connect(&m_person, &QTimer::timeout, [this, count] {
            CStatusDlg *box = shownStatusBox();
            if (!box) {
                m_boxGone = true;
                return;
            }
            if (!m_boxGone)
                return;
            m_boxGone = false;
            box->reject();
            if (++m_boxesClosed == count) {
                m_person.stop();
                gateway->setFaults({});
            }
        });
        m_person.start(10);
    }

    QTimer m_person;
    int m_boxesClosed = 0;
    bool m_boxGone = true; // since the last box closed
};

TEST_P(GivenUpGatewayWait, TheValuesComeAgainWithinSeconds)
{
    const Case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startGateway());
    ASSERT_NO_FATAL_FAILURE(storeSoftwareFilters(true));
    std::vector<uint64_t> before(shownquantities::kQuantities.size(), 0);
    int64_t from = 0;
    n2kemu::EmulatorFaults late;
    late.responseDelayMs = c.gatewayDelayMs;
    if (c.wait == Wait::StartUp) {
        gateway->setFaults(late);
        closeBoxes(c.boxes);
        startWindowAndClosePages();
        ASSERT_EQ(m_boxesClosed, c.boxes) << "fewer boxes told of the waits";
        dlg->show();
        from = platform::monotonicMs();
    } else if (c.wait == Wait::SheetApply) {
        ASSERT_NO_FATAL_FAILURE(startWindow());
        ASSERT_TRUE(everyQuantityShown());
        bool closedInApply = false;
        runSetupSheet([&](CSetupDlg &sheet) {
            clickTab(sheet.TabCtrl(), QStringLiteral("Communications/Diagnostics"));
            CInterfaceDlg *comms = dlg->GetInterfaceDlg();
            ASSERT_NE(comms, nullptr);
            auto *refresh
                = qobject_cast<QAbstractButton *>(comms->Control(CInterfaceDlg::IdRefreshDevices));
            auto *apply = qobject_cast<QAbstractButton *>(comms->Control(CInterfaceDlg::IdApply));
            ASSERT_TRUE(refresh && apply);
            refresh->click();
            ASSERT_TRUE(platform::pumpUntil([&] { return apply->isEnabled(); }, kWaitMs));
            // The person closes the sheet once Apply has sent the gateway a few commands.
            gateway->setFaults(late);
            const uint64_t sent = gateway->stats().commands;
            QObject::connect(&m_person, &QTimer::timeout, [&] {
                if (gateway->stats().commands >= sent + 3) {
                    m_person.stop();
                    closedInApply = true;
                    gateway->setFaults({});
                    before = arrivals(dlg->Records());
                    from = platform::monotonicMs();
                    sheet.close();
                }
            });
            m_person.start(10);
            apply->click();
            m_person.stop();
            // The person closed the sheet: once Apply has returned to the sheet's loop (this
            // handler returned; a wait in it would be code beneath) the sheet closes, or at least
            // its Close works (it is clicked next).
            QTimer::singleShot(10000, &sheet, [&sheet] {
                if (!sheet.isVisible())
                    return;
                ADD_FAILURE() << "the sheet closed during Apply stays open, Close greyed";
                sheet.done(QDialog::Rejected);
            });
        });
        m_person.stop();
        gateway->setFaults({});
        ASSERT_TRUE(closedInApply) << "Apply sent the gateway nothing";
    } else {
        ASSERT_NO_FATAL_FAILURE(startWindow());
        ASSERT_TRUE(everyQuantityShown());
        gateway->setFaults(late);
        closeBoxes(c.boxes);
        runSetupSheet([&](CSetupDlg &) {
            // The gateway answers at once again; the sheet's Close follows.
            gateway->setFaults({});
            before = arrivals(dlg->Records());
            from = platform::monotonicMs();
        });
        ASSERT_EQ(m_boxesClosed, c.boxes) << "no box told of the gateway's set-up";
    }
    const std::string notSetUp = "The NMEA 2000 gateway was not set up";
    bool told = false;
    for (const platform::MessageBoxRequest &box : prompter.messageBoxes())
        told = told || box.text.rfind(notSetUp, 0) == 0;
    EXPECT_EQ(told, c.told) << "told \"" << notSetUp << "\"";
    if (c.told) {
        before = arrivals(dlg->Records());
        runSetupSheet([&](CSetupDlg &) { from = platform::monotonicMs(); });
    }
    std::string missing;
    platform::pumpUntil(
        [&] {
            missing = notArrivedSince(dlg->Records(), before);
            return missing.empty();
        },
        kValuesBackMs);
    EXPECT_EQ(missing, "") << "not come again " << (platform::monotonicMs() - from) / 1000.0
                           << " s after the wait was given up";
    std::printf("values back %.2f s after the wait's window closed\n",
        (platform::monotonicMs() - from) / 1000.0);
}

INSTANTIATE_TEST_SUITE_P(Waits, GivenUpGatewayWait, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace gatewaygivenup
