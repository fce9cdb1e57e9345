// End to end: the communications dialog and its bus view over the real station interface, the
// real gateway plug-in and the gateway emulator with its weather station on a pseudo-terminal.
#include "app/comms/interfacedlg.h"
#include "app/comms/setupinterface.h"

#include "gatewayemulator.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/tests/registrytestsupport.h"
#include "recordinglink.h"
#include "stationif/tests/recordingcallbacks.h"
#include "stationif/wxinterface.h"

#include "app/common/treectrlex.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <filesystem>

namespace commstest {
namespace {

// Hands each passed-through frame to the dialog as the main window does.
class PassthruCallbacks : public RecordingCallbacks
{
public:
    platform::MessageHandle dialog;
    void NotifyPgnPassthru(uint32_t id, uint32_t pgn, uint32_t, uint32_t, const uint8_t *) override
    {
        dialog.post(WM_PASSTHRU_MSG, PtNotice, intptr_t(pgn) << 8 | (id & 0xFF));
    }
};

QTreeWidgetItem *findItem(
    QTreeWidgetItem *item, const std::function<bool(QTreeWidgetItem *)> &match)
{
    if (match(item))
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem *found = findItem(item->child(i), match))
            return found;
    return nullptr;
}

TEST(CommsEndToEnd, FindTheGatewayAndItsStationApplyAndWatchTheBus)
{
    platform::ApplicationScope app;
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    n2kemu::EmulatorOptions options;
    options.restartMs = 50;
    n2kemu::GatewayEmulator emulator(options);
    std::string error;
    ASSERT_TRUE(emulator.start(&error)) << error;
    ASSERT_GT(emulator.comPort(), 0);

    PassthruCallbacks callbacks;
    CWxInterface wx;
    const std::string start = std::filesystem::current_path().string();
    ASSERT_TRUE(wx.Init(nullptr, start.c_str(), &callbacks, 1, false, false, "Nimbrel"));
    wx.SetCommBus(WxBus2000);

    RecordingHost host;
    CInterfaceDlg dlg;
    callbacks.dialog = dlg.Handle();
    dlg.SetParentDlg(host.target.handle());
    dlg.SetConnection(1);
    dlg.InitializeIFSettings(&wx, true);
    platform::pumpMessages();

    // The device search offers the emulator's gateway.
    auto *devices = static_cast<QComboBox *>(dlg.Control(CInterfaceDlg::IdDevice));
    const QString location = QString::asprintf("COM%02d", emulator.comPort());
    int item = -1;
    for (int i = 0; i < devices->count(); ++i)
        if (devices->itemText(i).startsWith(location + QStringLiteral("    Model: ")))
            item = i;
    ASSERT_GE(item, 0) << devices->itemText(0).toStdString();
    devices->setCurrentIndex(item);
    emit devices->activated(item);

    // Its bus has the weather station, offered in the Weather list.
    auto *weather = static_cast<QComboBox *>(dlg.Control(CInterfaceDlg::kRoleCombos[6]));
    ASSERT_GE(dlg.SensorCount(), 1);
    int station = -1;
    for (int i = 0; i < weather->count(); ++i)
        if (weather->itemText(i).startsWith(QStringLiteral("Model: ")))
            station = i;
    ASSERT_GE(station, 0);
    weather->setCurrentIndex(station);
    emit weather->activated(station);
    ASSERT_TRUE(dlg.Control(CInterfaceDlg::IdApply)->isEnabled());

    host.notices.clear();
    static_cast<QAbstractButton *>(dlg.Control(CInterfaceDlg::IdApply))->click();
    platform::pumpMessages();
    EXPECT_TRUE(prompter.messageBoxes().empty());
    ASSERT_FALSE(host.codes().empty());
    EXPECT_EQ(host.codes().front(), 12u);
    EXPECT_EQ(host.codes().back(), 13u);
    EXPECT_EQ(wx.CommBus(), WxBus2000);
    EXPECT_EQ(wx.CommDevLocation(), location.toStdString());
    EXPECT_EQ(wx.GetSensorUsed(6), 35);
    EXPECT_TRUE(wx.IsConnected(-1));

    // The bus view lists the station and shows its frames as they come.
    static_cast<QAbstractButton *>(dlg.Control(CInterfaceDlg::IdViewBus))->click();
    CDiag2kDlg *view = dlg.BusView();
    ASSERT_TRUE(view->isVisible());
    QTreeWidgetItem *root = view->Tree()->invisibleRootItem();
    QTreeWidgetItem *node = findItem(root, [](QTreeWidgetItem *i) {
        return i->data(0, Qt::UserRole).toUInt() == 35u && i->childCount() == 3;
    });
    ASSERT_NE(node, nullptr);
    QTreeWidgetItem *transmit
        = CDiag2kDlg::LocateBranch(node, QString::fromUtf8(CDiag2kDlg::kTransmitBranch));
    ASSERT_NE(transmit, nullptr);
    ASSERT_GT(transmit->childCount(), 0);
    const bool live = platform::pumpUntil(
        [&] {
            for (int i = 0; i < transmit->childCount(); ++i)
                if (transmit->child(i)->text(0).contains(QStringLiteral("ms ")))
                    return true;
            return false;
        },
        10000);
    EXPECT_TRUE(live);

    // The maker's weather station is named by its class and function, and counted as this
    // system's own.
    ASSERT_NE(node->parent(), nullptr);
    EXPECT_EQ(node->parent()->text(0).toStdString(), "Weather");
    view->Radio(CDiag2kDlg::IdByRelevance)->click();
    QTreeWidgetItem *ours = view->Tree()->topLevelItem(0);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->text(0).toStdString(), "Nimbrel");
    EXPECT_EQ(view->Tree()->topLevelItemCount(), 1);

    view->close();
    platform::pumpMessages();
    EXPECT_EQ(static_cast<QAbstractButton *>(dlg.Control(CInterfaceDlg::IdViewBus))->text(),
        QString::fromUtf8(CInterfaceDlg::kDiagViewText));
    dlg.InitializeIFSettings(nullptr, false);
    wx.Clean();
    emulator.stop();
}


// A gateway that answers nothing keeps a device search waiting for over a minute. Closing the
// page that shows the search gives it up: its waits end at once and the page is gone. The clock
// stands still, so only giving up ends those waits; should they not end, a safety net moves the
// clock on after two minutes and the test fails.
TEST(CommsEndToEnd, ClosingThePageEndsTheSearchOfAGatewayThatDoesNotAnswer)
{
    platform::ApplicationScope app;
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    n2kemu::GatewayEmulator emulator;
    std::string error;
    ASSERT_TRUE(emulator.start(&error)) << error;
    n2kemu::EmulatorFaults silent;
    silent.silent = true;
    emulator.setFaults(silent);

    RecordingCallbacks callbacks;
    CWxInterface wx;
    const std::string start = std::filesystem::current_path().string();
    ASSERT_TRUE(wx.Init(nullptr, start.c_str(), &callbacks, 1, false, false, "Nimbrel"));

    CInterfaceDlg dlg;
    CSetupInterface page;
    page.InitializeIFSettings(&wx, &dlg);
    page.show();
    platform::pumpMessages();
    ASSERT_TRUE(dlg.isVisible());

    platform::FakeClock still;
    platform::ScopedClock frozen(still);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (dlg.Control(CInterfaceDlg::IdMessageLine)->isVisible()) {
            closer.stop();
            page.close();
        }
    });
    closer.start(10);
    bool safetyNet = false;
    QTimer::singleShot(120000, [&] {
        safetyNet = true;
        QTimer *mover = new QTimer(&closer);
        QObject::connect(mover, &QTimer::timeout, [&] { still.advance(60000); });
        mover->start(10);
    });
    static_cast<QAbstractButton *>(dlg.Control(CInterfaceDlg::IdRadio2000))->click();
    EXPECT_FALSE(safetyNet);
    EXPECT_FALSE(page.isVisible());
    EXPECT_FALSE(dlg.Control(CInterfaceDlg::IdMessageLine)->isVisible());
    EXPECT_TRUE(prompter.messageBoxes().empty());
    wx.Clean();
    emulator.stop();
}

} // namespace
} // namespace commstest
