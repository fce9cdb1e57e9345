// End to end: the communications dialog tells the user when the port that Apply or Refresh needs
// is held by another program (another copy of this one), and keeps "No Sensor Detected" for a
// free port where nothing answers; over the real station interface, the real station libraries,
// the gateway plug-in and the emulators on pseudo-terminals.
#include "gatewayemulator.h"
#include "instrumentemulator.h"
#include "interfacedlgendtoend.h"
#include "platform/comports.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/serialport.h"
#include "platform/tests/registrytestsupport.h"
#include "stationif/wxinterface.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

namespace commstest {
namespace {

// What stands behind the port the dialog is given.
enum class Behind { Instrument, SilentPort, Gateway };

struct PortCase
{
    const char *name;
    Behind behind;
    bool held;
    const char *caption; // of the box the user gets; nullptr: none
    const char *mentions; // a part of its text
};

// Names the case in test listings.
void PrintTo(const PortCase &c, std::ostream *os)
{
    *os << c.name;
}

class PortInUseDialog : public InterfaceDlgEndToEnd, public testing::WithParamInterface<PortCase>
{
protected:
    void SetUp() override
    {
        switch (GetParam().behind) {
        case Behind::Instrument:
            instrument = std::make_unique<CInstrumentEmulator>();
            ASSERT_TRUE(endtoend::started(*instrument));
            devicePath = instrument->devicePath();
            comPort = instrument->comPort();
            break;
        case Behind::SilentPort:
            ASSERT_TRUE(silent.ok());
            devicePath = silent.slavePath();
            comPort = platform::registerExtraPort(devicePath);
            break;
        case Behind::Gateway:
            n2kemu::EmulatorOptions options;
            options.restartMs = 50;
            gateway = std::make_unique<n2kemu::GatewayEmulator>(options);
            ASSERT_TRUE(endtoend::started(*gateway));
            devicePath = gateway->devicePath();
            comPort = gateway->comPort();
            break;
        }
        ASSERT_GT(comPort, 0);
        ASSERT_NO_FATAL_FAILURE(startStation());
        // The lock is taken per open: an open in this process holds the port against the
        // dialog's libraries as another copy of the program does.
        if (GetParam().held) {
            ASSERT_TRUE(holder.open(devicePath, 115200)) << holder.errorText();
        }
        const bool nmea2000 = GetParam().behind == Behind::Gateway;
        wx.SetCommBus(nmea2000 ? WxBus2000 : WxBus0183);
        if (!nmea2000) {
            wx.SetCommPort(comPort);
            wx.SetCommBaud(4800);
            wx.SetCommDetect(2);
        }
        openDialog();
    }
    void TearDown() override
    {
        closeDialog();
        holder.close();
        InterfaceDlgEndToEnd::TearDown();
        if (gateway)
            gateway->stop();
        if (instrument)
            instrument->stop();
    }

    std::unique_ptr<CInstrumentEmulator> instrument;
    std::unique_ptr<n2kemu::GatewayEmulator> gateway;
    testsupport::PtyPair silent;
    std::string devicePath;
    int comPort = -1;
    platform::SerialPort holder;
};

TEST_P(PortInUseDialog, TheDialogThatWasUsedSaysWhy)
{
    const PortCase &c = GetParam();
    // Opening the dialog may already have searched; what counts is what the button brings.
    const size_t seen = prompter.messageBoxes().size();
    const int unexpected = prompter.unexpected();
    if (c.behind == Behind::Gateway) {
        prompter.answer(platform::MessageAnswer::Ok);
        button(CInterfaceDlg::IdRefreshDevices)->click();
    } else {
        // Apply on the chosen port; Abort in the box returns to the dialog.
        button(CInterfaceDlg::IdRadio0183)->click();
        platform::pumpMessages();
        choose(CInterfaceDlg::IdPort, comPort);
        choose(CInterfaceDlg::IdBaud, 4800);
        button(CInterfaceDlg::IdManual)->click();
        prompter.answer(platform::MessageAnswer::Abort);
        button(CInterfaceDlg::IdApply)->click();
    }
    platform::pumpMessages();

    auto boxes = prompter.messageBoxes();
    boxes.erase(boxes.begin(), boxes.begin() + std::ptrdiff_t(seen));
    if (!c.caption) {
        EXPECT_TRUE(boxes.empty()) << boxes.front().caption << ": " << boxes.front().text;
        EXPECT_GE(dlg->DeviceCount(), 1);
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().caption, c.caption);
    EXPECT_NE(boxes.front().text.find(c.mentions), std::string::npos) << boxes.front().text;
    EXPECT_EQ(prompter.unexpected(), unexpected);
}

INSTANTIATE_TEST_SUITE_P(BothBuses, PortInUseDialog,
    testing::Values(PortCase { "Nmea0183HeldWithTheInstrumentBehind", Behind::Instrument, true,
                        "Communication port in use", "is in use by another program" },
        PortCase { "Nmea0183FreeWithNothingBehind", Behind::SilentPort, false, "No Sensor Detected",
            "No sensor detected" },
        PortCase { "Nmea2000Held", Behind::Gateway, true, "Communication port in use",
            "gateway's port is in use by another program" },
        PortCase { "Nmea2000Free", Behind::Gateway, false, nullptr, nullptr }),
    [](const testing::TestParamInfo<PortCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace commstest
