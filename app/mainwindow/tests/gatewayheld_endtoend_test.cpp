// The program's start-up on its stored NMEA 2000 gateway while another program (a first copy of
// this one, say) holds the gateway's port: the start-up communications page names the port as in
// use at once, over the real station interface, the gateway plug-in and the emulated gateway.
#include "app/comms/setupinterface.h"
#include "app/mainwindow/nimbreldlg.h"
#include "gatewayearlierrun.h"
#include "gatewayemulator.h"
#include "platform/prompter.h"
#include "platform/serialport.h"
#include "registrytestsupport.h"
#include "startuppage.h"

#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Named: a unity unit compiles it beside the other gateway tests.
namespace heldgateway {
namespace {

const std::string kConnect1 = "SOFTWARE\\TOLVEK\\Nimbrel\\Connections\\Connect1";

class Window : public CNimbrelDlg
{
public:
    using CNimbrelDlg::m_setupInterface;
};

class HeldGatewayAtStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(emulator.start(&error)) << error;
        ASSERT_GT(emulator.comPort(), 0);
        gatewayearlierrun::store(kConnect1, emulator.comPort());
        m_previous = QDir::currentPath();
        // The program reads its pictures from its start folder.
        QDir::setCurrent(QStringLiteral(NIMBREL_BIN_DIR));
        prompter.answer(platform::MessageAnswer::Ok);
    }
    void TearDown() override
    {
        if (dlg)
            dlg->Clean();
        holder.close();
        emulator.stop();
        if (!m_previous.isEmpty())
            QDir::setCurrent(m_previous);
    }

    // Starts the window and gives the messages of the start-up communications page, which it
    // closes as soon as it shows.
    std::vector<std::string> startProgram()
    {
        dlg = std::make_unique<Window>();
        return startuppage::startAndClosePages(*dlg);
    }

    platform::ApplicationScope app;
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    n2kemu::GatewayEmulator emulator { n2kemu::EmulatorOptions() };
    // The lock is taken per open, so an open in this process holds the port against the plug-in
    // just as another copy of the program does.
    platform::SerialPort holder;
    std::unique_ptr<Window> dlg;
    QString m_previous;
};

TEST_F(HeldGatewayAtStart, ThePageNamesThePortAsInUse)
{
    ASSERT_TRUE(holder.open(emulator.devicePath(), 115200)) << holder.errorText();
    const std::string port
        = QStringLiteral("COM%1").arg(emulator.comPort(), 2, 10, QLatin1Char('0')).toStdString();
    EXPECT_EQ(startProgram(),
        std::vector<std::string> { "NMEA 2000/USB Device port " + port
            + " is in use by another program.\n(Model: " + n2kemu::kGatewayModelId
            + "    P/N: " + n2kemu::kGatewayPartNumber + "    S/N: " + n2kemu::kGatewaySerialCode
            + ")\nPlease modify the interface setup." });
}

} // namespace
} // namespace heldgateway
