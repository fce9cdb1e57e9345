// The program's start-up on its stored NMEA 2000 gateway while another program (a first copy of
// this one, say) holds the gateway's port: the start-up communications page names the port as in
// use at once, over the real station interface, the gateway plug-in and the emulated gateway.
#include "mainwindowendtoend.h"
#include "platform/serialport.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Named: a unity unit compiles it beside the other gateway tests.
namespace heldgateway {
namespace {

using namespace mainwindowendtoend;

class HeldGatewayAtStart : public MainWindowEndToEnd
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startGateway()); }
    void TearDown() override
    {
        closeWindow();
        holder.close();
        MainWindowEndToEnd::TearDown();
    }

    // The lock is taken per open, so an open in this process holds the port against the plug-in
    // just as another copy of the program does.
    platform::SerialPort holder;
};

TEST_F(HeldGatewayAtStart, ThePageNamesThePortAsInUse)
{
    ASSERT_TRUE(holder.open(gateway->devicePath(), 115200)) << holder.errorText();
    const std::string port
        = QStringLiteral("COM%1").arg(gateway->comPort(), 2, 10, QLatin1Char('0')).toStdString();
    EXPECT_EQ(startWindowAndClosePages(),
        std::vector<std::string> { "NMEA 2000/USB Device port " + port
            + " is in use by another program.\n(Model: " + n2kemu::kGatewayModelId
            + "    P/N: " + n2kemu::kGatewayPartNumber + "    S/N: " + n2kemu::kGatewaySerialCode
            + ")\nPlease modify the interface setup." });
}

} // namespace
} // namespace heldgateway
