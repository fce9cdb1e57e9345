// The main window on each bus's emulator, over the real station interface and station libraries,
// set up as an earlier run leaves the settings: every quantity the emulator sends reaches the
// window and stays shown for as long as it keeps sending, through the start-up's sentence
// enables, identity queries and data time-outs.
#include "app/mainwindow/nimbreldlg.h"
#include "gatewayearlierrun.h"
#include "gatewayemulator.h"
#include "hivehelpers.h"
#include "instrumentemulator.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "registrytestsupport.h"
#include "shownquantities.h"
#include "startuppage.h"
#include "stationif/wxinterface.h"

#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

const std::string kConnect1 = "SOFTWARE\\TOLVEK\\Nimbrel\\Connections\\Connect1";

// Bound of the start: the sensor found, its identity asked for, every quantity in once.
constexpr int kFirstArrivalMs = 60000;
// How long every quantity must then stay shown: many times the longest data time-out, well
// past the sentence enables and identity queries that follow the sensor's first answer, and two
// of the window's minute turns (data-store naming, the silence watchdog).
constexpr int kWatchMs = 120000;

// The program's main window; the name lets the test answer its start-up page.
class Window : public CNimbrelDlg
{
public:
    using CNimbrelDlg::m_setupInterface;
};

enum class Bus { Nmea0183, Nmea2000 };

// Names the case in test listings.
void PrintTo(Bus bus, std::ostream *os)
{
    *os << (bus == Bus::Nmea0183 ? "NMEA 0183" : "NMEA 2000");
}

std::string busName(const ::testing::TestParamInfo<Bus> &info)
{
    return info.param == Bus::Nmea0183 ? "Nmea0183" : "Nmea2000";
}

class ValuesStayShown : public ::testing::TestWithParam<Bus>
{
protected:
    void SetUp() override
    {
        std::string error;
        if (GetParam() == Bus::Nmea0183) {
            instrument = std::make_unique<CInstrumentEmulator>();
            ASSERT_TRUE(instrument->start(&error)) << error;
            const int com = instrument->comPort();
            ASSERT_GT(com, 0);
            using hivehelpers::store;
            using hivehelpers::User;
            using platform::RegistryValue;
            store(User, kConnect1, "WxIFBus", RegistryValue::number(1));
            const std::string nmea = kConnect1 + "\\NMEA 0183";
            store(User, nmea, "WxPort", RegistryValue::number(uint32_t(com)));
            store(User, nmea, "WxBaud", RegistryValue::number(4800));
            store(User, nmea, "WxIFDetect", RegistryValue::number(2));
        } else {
            gateway = std::make_unique<n2kemu::GatewayEmulator>(n2kemu::EmulatorOptions());
            ASSERT_TRUE(gateway->start(&error)) << error;
            ASSERT_GT(gateway->comPort(), 0);
            gatewayearlierrun::store(kConnect1, gateway->comPort());
        }

        m_previous = QDir::currentPath();
        // The program reads its pictures from its start folder.
        QDir::setCurrent(QStringLiteral(NIMBREL_BIN_DIR));
        prompter.answer(platform::MessageAnswer::Ok);
        dlg = std::make_unique<Window>();
        const auto pages = startuppage::startAndClosePages(*dlg);
        ASSERT_TRUE(pages.empty()) << "the sensor was not found at start-up: " << pages.front();
        dlg->show();
        ASSERT_NE(dlg->Station(), nullptr);
    }
    void TearDown() override
    {
        if (dlg) {
            dlg->Clean();
            dlg.reset();
        }
        if (instrument)
            instrument->stop();
        if (gateway)
            gateway->stop();
        if (!m_previous.isEmpty())
            QDir::setCurrent(m_previous);
    }

    std::string notShown() const { return shownquantities::notShown(dlg->Records()); }

    platform::ApplicationScope app;
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    std::unique_ptr<CInstrumentEmulator> instrument;
    std::unique_ptr<n2kemu::GatewayEmulator> gateway;
    std::unique_ptr<Window> dlg;
    QString m_previous;
};

TEST_P(ValuesStayShown, EveryQuantityTheEmulatorSendsStaysShown)
{
    ASSERT_TRUE(platform::pumpUntil([&] { return notShown().empty(); }, kFirstArrivalMs))
        << "never shown: " << notShown();

    // From here on every quantity keeps arriving; the first one that the window blanks fails
    // the test, with the time it went.
    const int64_t watchStart = platform::monotonicMs();
    std::string lost;
    platform::pumpUntil(
        [&] {
            lost = notShown();
            return !lost.empty() || platform::monotonicMs() - watchStart >= kWatchMs;
        },
        kWatchMs + 30000);
    EXPECT_EQ(lost, "") << "blanked " << (platform::monotonicMs() - watchStart) / 1000
                        << " s after every quantity was shown";
}

INSTANTIATE_TEST_SUITE_P(
    Buses, ValuesStayShown, ::testing::Values(Bus::Nmea0183, Bus::Nmea2000), busName);

} // namespace
