// End to end: after the communications dialog's Apply starts the NMEA 0183 stream, the sensor's
// serial number and versions arrive, also when Apply moves the stream to another port; and what
// was asked of the instrument on the former port never reaches the new one. Over the real station
// interface, the real NMEA 0183 library and the instrument emulator on pseudo-terminals.
#include "instrumentemulator.h"
#include "interfacedlgendtoend.h"
#include "platform/messages.h"
#include "station0183/nmeatext.h"
#include "stationif/wxinterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace commstest {
namespace {

using namespace std::chrono_literals;

// Pumps the window thread's messages meanwhile: the notify thread's deliveries need none, but the
// dialog's posted notices do.
bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit = 40s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        platform::pumpMessages();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct ApplyCase
{
    const char *name;
    // Apply first chose another instrument's port, and the program asked that one something.
    bool fromAnotherPort;
};

void PrintTo(const ApplyCase &c, std::ostream *os)
{
    *os << c.name;
}

class IdentityAfterApply : public InterfaceDlgEndToEnd,
                           public testing::WithParamInterface<ApplyCase>
{
protected:
    // An instrument that keeps quiet about itself until told otherwise: the library cannot tell
    // yet that it speaks our command set, so what the program asks is held back.
    static std::unique_ptr<CInstrumentEmulator> quietInstrument(const std::string &serial)
    {
        CInstrumentEmulator::Options options;
        options.drift = false;
        auto emulator = std::make_unique<CInstrumentEmulator>(options);
        emulator->withModel([&](CInstrumentModel &m) {
            m.identity().serialNumber = serial;
            return m.handleLine(nmea0183::makeSentence("PNMB,SEN,MDL,0,100,0"), 0);
        });
        return emulator;
    }
    // It announces itself twice a second from now on.
    static void announce(CInstrumentEmulator &emulator)
    {
        emulator.withModel([](CInstrumentModel &m) {
            return m.handleLine(nmea0183::makeSentence("PNMB,SEN,MDL,1,5,50"), 0);
        });
    }

    void SetUp() override
    {
        instrument = quietInstrument("EMU00077");
        ASSERT_TRUE(endtoend::started(*instrument));
        if (GetParam().fromAnotherPort) {
            former = quietInstrument("EMU00042");
            ASSERT_TRUE(endtoend::started(*former));
        }
        ASSERT_NO_FATAL_FAILURE(startStation());
        openDialog();
    }
    void TearDown() override
    {
        InterfaceDlgEndToEnd::TearDown();
        if (former)
            former->stop();
        if (instrument)
            instrument->stop();
    }

    // As the user does it: NMEA 0183, Refresh Comm Ports, the port, 4800, Apply.
    void applyPort(int comPort)
    {
        button(CInterfaceDlg::IdRadio0183)->click();
        platform::pumpMessages();
        button(CInterfaceDlg::IdRefreshPorts)->click();
        platform::pumpMessages();
        ASSERT_NO_FATAL_FAILURE(choose(CInterfaceDlg::IdPort, comPort));
        ASSERT_NO_FATAL_FAILURE(choose(CInterfaceDlg::IdBaud, 4800));
        button(CInterfaceDlg::IdManual)->click();
        const size_t boxes = prompter.messageBoxes().size();
        button(CInterfaceDlg::IdApply)->click();
        platform::pumpMessages();
        ASSERT_EQ(prompter.messageBoxes().size(), boxes)
            << "Apply on COM" << comPort
            << " found no sensor: " << prompter.messageBoxes().back().text;
        ASSERT_EQ(wx.CommPort(), comPort);
    }
    std::string serialNumber() const
    {
        char text[64] = {};
        return wx.GetSensorInfo(WxRoleWeather, 3, text, int(sizeof text)) ? text : "";
    }
    // Calls of an operation without arguments.
    size_t count(const std::string &op) const
    {
        const auto calls = callbacks.calls();
        return size_t(std::count(calls.begin(), calls.end(), op + "()"));
    }

    std::unique_ptr<CInstrumentEmulator> instrument;
    std::unique_ptr<CInstrumentEmulator> former;
};

TEST_P(IdentityAfterApply, SerialNumberAndVersionsArrive)
{
    if (GetParam().fromAnotherPort) {
        ASSERT_NO_FATAL_FAILURE(applyPort(former->comPort()));
        // Meant for the former instrument only; none of the start paths asks it.
        wx.QueryOptionInfo(3);
    }
    ASSERT_NO_FATAL_FAILURE(applyPort(instrument->comPort()));
    const size_t numbers = count("NotifyInfoNumber");
    const size_t versions = count("NotifyInfoVersion");

    announce(*instrument);
    EXPECT_TRUE(waitFor([&] { return serialNumber() == "EMU00077"; }))
        << "the serial number never came; it reads \"" << serialNumber() << "\"";
    EXPECT_TRUE(waitFor([&] { return count("NotifyInfoVersion") > versions; }))
        << "the versions never came";
    EXPECT_GT(count("NotifyInfoNumber"), numbers);

    for (const std::string &line : instrument->receivedLines())
        EXPECT_EQ(line.find("QOPT"), std::string::npos)
            << "the former instrument's query reached this one: " << line;
}

INSTANTIATE_TEST_SUITE_P(Nmea0183, IdentityAfterApply,
    testing::Values(ApplyCase { "FreshSettings", false }, ApplyCase { "FromAnotherPort", true }),
    [](const testing::TestParamInfo<ApplyCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace commstest
