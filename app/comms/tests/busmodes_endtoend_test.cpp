// End to end: what the program does to the gateway's mode once it is connected (the bus view of
// the communications dialog, the dialog's Cancel, the setup sheet under software filters) leaves
// the weather station's values coming, over the real station interface, the real gateway plug-in
// and the gateway emulator on a pseudo-terminal.
#include "app/comms/interfacedlg.h"

#include "gatewayemulator.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/tests/registrytestsupport.h"
#include "recordinglink.h"
#include "stationif/tests/recordingcallbacks.h"
#include "stationif/wxinterface.h"

#include <QAbstractButton>
#include <QComboBox>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace commstest {
namespace {

// The main window's modes of the gateway: software filters keep it in monitor mode.
constexpr int kNormalMode = 0;
constexpr int kMonitorMode = 2;

class BusModesEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        n2kemu::EmulatorOptions options;
        options.restartMs = 50;
        emulator = std::make_unique<n2kemu::GatewayEmulator>(options);
        std::string error;
        ASSERT_TRUE(emulator->start(&error)) << error;
        ASSERT_GT(emulator->comPort(), 0);

        const std::string start = std::filesystem::current_path().string();
        ASSERT_TRUE(wx.Init(nullptr, start.c_str(), &callbacks, 1, false, false, "Nimbrel"));
        wx.SetCommBus(WxBus2000);
        dlg = std::make_unique<CInterfaceDlg>();
        dlg->SetParentDlg(host.target.handle());
        dlg->SetConnection(1);
        dlg->InitializeIFSettings(&wx, true);
        platform::pumpMessages();
    }
    void TearDown() override
    {
        if (dlg)
            dlg->InitializeIFSettings(nullptr, false);
        dlg.reset();
        wx.Clean();
        if (emulator)
            emulator->stop();
    }

    QAbstractButton *button(int id) const
    {
        return static_cast<QAbstractButton *>(dlg->Control(id));
    }

    // Chooses the emulator's gateway and its weather station in the dialog and applies them.
    void applyTheEmulatorsStation()
    {
        auto *devices = static_cast<QComboBox *>(dlg->Control(CInterfaceDlg::IdDevice));
        const QString location = QString::asprintf("COM%02d", emulator->comPort());
        int device = -1;
        for (int i = 0; i < devices->count(); ++i)
            if (devices->itemText(i).startsWith(location + QStringLiteral("    Model: ")))
                device = i;
        ASSERT_GE(device, 0);
        devices->setCurrentIndex(device);
        emit devices->activated(device);
        // The station serves every role its values are shown in.
        for (const int id : CInterfaceDlg::kRoleCombos) {
            auto *role = static_cast<QComboBox *>(dlg->Control(id));
            int station = -1;
            for (int i = 0; i < role->count(); ++i)
                if (role->itemText(i).startsWith(QStringLiteral("Model: ")))
                    station = i;
            if (station < 0)
                continue;
            role->setCurrentIndex(station);
            emit role->activated(station);
        }
        button(CInterfaceDlg::IdApply)->click();
        platform::pumpMessages();
        ASSERT_TRUE(prompter.messageBoxes().empty());
        ASSERT_TRUE(wx.IsConnected(-1));
    }

    // Whether a call of the given kind comes after the first `seen` calls.
    bool arrivesAfter(const std::string &op, size_t seen, int timeoutMs = 15000)
    {
        return platform::pumpUntil(
            [&] {
                const std::vector<std::string> calls = callbacks.calls();
                for (size_t i = seen; i < calls.size(); ++i)
                    if (calls[i].rfind(op, 0) == 0)
                        return true;
                return false;
            },
            timeoutMs);
    }

    // Whether a call of the given kind comes after the calls seen so far, and then another one
    // after that, so that nothing on its way from before counts.
    bool keepsComing(const std::string &op, int timeoutMs = 15000)
    {
        for (int round = 0; round < 2; ++round) {
            const size_t seen = callbacks.calls().size();
            if (!arrivesAfter(op, seen, timeoutMs)) {
                const std::vector<std::string> calls = callbacks.calls();
                for (size_t i = seen > 20 ? seen - 20 : 0; i < calls.size(); ++i)
                    std::fprintf(stderr, "  %s\n", calls[i].c_str());
                return false;
            }
        }
        return true;
    }

    platform::ApplicationScope app;
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    std::unique_ptr<n2kemu::GatewayEmulator> emulator;
    RecordingCallbacks callbacks;
    CWxInterface wx;
    RecordingHost host;
    std::unique_ptr<CInterfaceDlg> dlg;
};

TEST_F(BusModesEndToEnd, ValuesKeepComingAfterTheBusViewAndTheDialogsCancel)
{
    applyTheEmulatorsStation();
    ASSERT_TRUE(keepsComing("NotifyWindSpeedAppKts"));

    // The bus view puts the gateway in spy mode; closing it goes back to normal.
    button(CInterfaceDlg::IdViewBus)->click();
    CDiag2kDlg *view = dlg->BusView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    platform::pumpMessages();
    view->close();
    platform::pumpMessages();
    EXPECT_TRUE(keepsComing("NotifyWindSpeedAppKts")) << "after the bus view";

    button(CInterfaceDlg::IdCancel)->click();
    platform::pumpMessages();
    EXPECT_TRUE(wx.IsConnected(-1));
    EXPECT_TRUE(keepsComing("NotifyWindSpeedAppKts")) << "after Cancel";
    // The main window asks for the sensor's identity again; its answer passes the gateway.
    const size_t seen = callbacks.calls().size();
    wx.QueryInfo();
    EXPECT_TRUE(arrivesAfter("NotifyInfoModel", seen));
    EXPECT_TRUE(prompter.messageBoxes().empty());
}

TEST_F(BusModesEndToEnd, UnderSoftwareFiltersTheSetupSheetsNormalModeReadsTheSensorAndValuesGoOn)
{
    applyTheEmulatorsStation();
    ASSERT_TRUE(wx.DefineMode(kMonitorMode));
    ASSERT_TRUE(keepsComing("NotifyWindSpeedAppKts"));

    // The sheet opens: normal mode, so that the sensor's replies pass the gateway.
    ASSERT_TRUE(wx.DefineMode(kNormalMode));
    const size_t seen = callbacks.calls().size();
    wx.QueryFixedAltitude();
    EXPECT_TRUE(arrivesAfter("NotifySettingsAltitude", seen))
        << "the sensor's setting was not read; filtered by the gateway: "
        << emulator->stats().messagesFiltered;
    EXPECT_TRUE(keepsComing("NotifyWindSpeedAppKts")) << "while the sheet is open";

    // The sheet closes: monitor mode again.
    ASSERT_TRUE(wx.DefineMode(kMonitorMode));
    EXPECT_TRUE(keepsComing("NotifyWindSpeedAppKts")) << "after the sheet";
}

} // namespace
} // namespace commstest
