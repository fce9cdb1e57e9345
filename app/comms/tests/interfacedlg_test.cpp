// The communications dialog's controls, lists and selections.
#include "interfacedlgfixture.h"

#include "platform/debugoutput.h"

#include "app/common/setuptooltip.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <stdexcept>
#include <string>

namespace commstest {
namespace {

using Id = CInterfaceDlg::ControlId;

// InitializeIFSettings is not called here, so these are the texts and visibility before the dialog
// has been given any interface.
TEST_F(InterfaceDlgTest, TemplateTextsAndStartState)
{
    const std::pair<int, const char *> texts[] = {
        { Id::IdRadio2000, "Using NMEA 2000® (ex: KX420)" },
        { Id::IdRadio0183, "Using NMEA 0183 (ex: KX415)" }, { Id::IdAuto, "Auto Detect" },
        { Id::IdManual, "Manually Select" }, { Id::IdRefreshPorts, "Refresh Comm Ports" },
        { Id::IdRefreshDevices, "Refresh" }, { Id::IdFilterMode, "Legacy/Hardware Filter Mode" },
        { Id::IdViewBus, "NMEA 2000® Diagnostic View" },
        { Id::IdViewDevice, "NMEA 2000® Device View" }, { Id::IdLogRaw, "Log Raw Data to" },
        { Id::IdSelectRawPath, "Select Path" }, { Id::IdApply, "Apply" }, { Id::IdCancel, "Cancel" }
    };
    for (const auto &[id, text] : texts)
        EXPECT_EQ(button(id)->text(), QString::fromUtf8(text)) << id;
    EXPECT_EQ(static_cast<QLabel *>(dlg.Control(1290))->text(), QStringLiteral("Attitude:"));
    EXPECT_EQ(static_cast<QLabel *>(dlg.Control(1289))->text(), QStringLiteral("Wind:"));
    EXPECT_TRUE(dlg.isHidden());
    // The dialog itself is still hidden, and a Qt child of a hidden parent is never isVisible(),
    // so shown() has to go by the control's own setting.
    for (int id : { 1001, 1002, 1261, 1378, 1380, 1266, 1, 2 })
        EXPECT_TRUE(shown(id)) << id;
    for (int id : { 1256, 1054, 1055, 1262, 1257, 1056, 1264, 1543, 1277, 1278, 1258, 1265, 1379,
             1381, 1267, 1064, 1063 })
        EXPECT_FALSE(shown(id)) << id;
    EXPECT_FALSE(enabled(Id::IdApply));
    ASSERT_NE(dlg.BusView(), nullptr);
    EXPECT_TRUE(dlg.BusView()->isHidden());
}

TEST_F(InterfaceDlgTest, OpensOnTheAppliedGatewayWithItsSensors)
{
    // The link must be filled before InitializeIFSettings, which reads it to build the lists; the
    // flush afterwards delivers the posted notices to the host.
    applyNmea2000();
    dlg.InitializeIFSettings(&link, true);
    flush();
    EXPECT_TRUE(dlg.ControlsDisplayed());
    EXPECT_TRUE(button(Id::IdRadio2000)->isChecked());
    EXPECT_FALSE(button(Id::IdRadio0183)->isChecked());
    // Two searches run on opening. Each one's end (15) comes before the next start (14), so the
    // pairs follow each other and do not nest.
    EXPECT_EQ(host.codes(), (Codes { 16, 14, 15, 14, 15 }));
    for (const auto &n : host.notices)
        EXPECT_EQ(n.lParam, 4);

    QComboBox *devices = combo(Id::IdDevice);
    EXPECT_EQ(items(devices),
        (QStringList { "--Click on arrow to the right to select device--",
            "COM5    Model: NVG-3    P/N: 100-1    S/N: S5",
            "COM6    Model: Other    P/N: 200-2    S/N: S6" }));
    EXPECT_EQ(devices->currentIndex(), 1);
    // An entry's data is the index in the device list, not its row: row 0 is only an instruction
    // and holds -1, so row 2 holds 1.
    EXPECT_EQ(devices->itemData(0).toInt(), -1);
    EXPECT_EQ(devices->itemData(2).toInt(), 1);

    // Weather: the two weather sensors and the maker's sensor that serves no role; Wind: one.
    EXPECT_EQ(items(roleCombo(6)),
        (QStringList { "--Click on arrow to the right to select sensor--", "none",
            "Model: KX420    P/N: P10    S/N: S10", "Model: TLV    P/N: P30    S/N: S30" }));
    EXPECT_EQ(roleCombo(6)->itemData(1).toInt(), -2);
    // The data counts sensors that this list leaves out. Row 3 is the second sensor shown, yet
    // holds 2, because the sensor at index 1 does not serve this role. Taking the row number minus
    // two would pick the wrong sensor.
    EXPECT_EQ(roleCombo(6)->itemData(3).toInt(), 2);
    EXPECT_EQ(roleCombo(6)->currentIndex(), 2);
    EXPECT_EQ(items(roleCombo(1)).size(), 3);
    // A role that no sensor can serve gets this single text, without the instruction and "none"
    // rows. A role that has candidates but no assigned sensor, like role 7 below, stays on the
    // instruction row.
    EXPECT_EQ(items(roleCombo(2)), QStringList { "none available" });
    EXPECT_EQ(roleCombo(7)->currentIndex(), 0);
    EXPECT_TRUE(enabled(Id::IdApply));
    EXPECT_TRUE(enabled(Id::IdRefreshSensors));
    EXPECT_TRUE(enabled(Id::IdViewBus));
    // The maker's gateway offers its device view and filter mode.
    EXPECT_TRUE(shown(Id::IdViewDevice));
    EXPECT_TRUE(shown(Id::IdFilterMode));
    EXPECT_TRUE(enabled(Id::IdFilterMode));
}

// With NMEA 2000 selected but no gateway, everything that needs one is disabled. Refresh stays
// enabled, as it is the way to search again once a gateway is plugged in.
TEST_F(InterfaceDlgTest, NoGatewayFound)
{
    link.bus = 2;
    link.devices.clear();
    dlg.InitializeIFSettings(&link, true);
    EXPECT_EQ(items(combo(Id::IdDevice)), QStringList { "none available" });
    EXPECT_TRUE(enabled(Id::IdRefreshDevices));
    EXPECT_FALSE(enabled(Id::IdRefreshSensors));
    EXPECT_FALSE(enabled(Id::IdViewBus));
    EXPECT_FALSE(enabled(Id::IdApply));
    EXPECT_FALSE(shown(Id::IdViewDevice));
}

TEST_F(InterfaceDlgTest, NothingStoredAndTheMakersPortPresentOpensOnNmea0183)
{
    link.ports = { 1, 4, 7 };
    // The first registered port wins, not the first port present: COM 1 is listed but passed over,
    // and COM 4 is preselected at 38400 in manual mode.
    link.registered = { 4, 7 };
    dlg.InitializeIFSettings(&link, true);
    EXPECT_TRUE(button(Id::IdRadio0183)->isChecked());
    EXPECT_TRUE(button(Id::IdManual)->isChecked());
    EXPECT_FALSE(button(Id::IdAuto)->isChecked());
    EXPECT_TRUE(shown(Id::IdPort));
    EXPECT_EQ(items(combo(Id::IdPort)), (QStringList { "COM 1", "COM 4", "COM 7" }));
    EXPECT_EQ(combo(Id::IdPort)->currentText(), QStringLiteral("COM 4"));
    EXPECT_EQ(combo(Id::IdBaud)->currentText(), QStringLiteral("38400"));
    EXPECT_TRUE(enabled(Id::IdApply));
}

// Nothing is searched, disconnected or restarted by this click: the host hears 16 alone and the
// link sees no changing call. The lists stay as they were built on opening.
TEST_F(InterfaceDlgTest, ClickingTheAppliedBusAgainOnlyDisablesApply)
{
    applyNmea2000();
    dlg.InitializeIFSettings(&link, true);
    flush();
    host.notices.clear();
    // Drops the calls made while opening, so that changes() below reports the click alone.
    link.take();
    ASSERT_TRUE(enabled(Id::IdApply));
    click(Id::IdRadio2000);
    flush();
    EXPECT_FALSE(enabled(Id::IdApply));
    EXPECT_EQ(host.codes(), Codes { 16 });
    EXPECT_TRUE(changes().empty());
}

// The disconnect happens on selection, before any Apply. Row 2 is the device at index 1, while the
// call names channel 0, the gateway being left. Cancel therefore has to connect the applied
// gateway again.
TEST_F(InterfaceDlgTest, ChoosingAnotherGatewayDisconnectsTheOldOneAtOnce)
{
    applyNmea2000();
    dlg.InitializeIFSettings(&link, true);
    link.take();
    choose(combo(Id::IdDevice), 2);
    EXPECT_EQ(changes(), std::vector<std::string> { "Disconnect 0" });
    EXPECT_STREQ(dlg.SelectedDevice().location, "COM6");
    // Not the maker's gateway: no device view, no filter mode.
    EXPECT_FALSE(shown(Id::IdViewDevice));
    EXPECT_FALSE(shown(Id::IdFilterMode));
    EXPECT_FALSE(enabled(Id::IdViewDevice));
}

TEST_F(InterfaceDlgTest, RoleNoneOrInstructionClearsTheRole)
{
    applyNmea2000();
    // Gives a second role a sensor before opening, so that clearing role 6 alone does not leave
    // the dialog without one.
    link.roles[1] = link.sensors[1];
    dlg.InitializeIFSettings(&link, true);
    ASSERT_EQ(dlg.RoleRecord(6).sensor.sourceAddress, 10);
    choose(roleCombo(6), QStringLiteral("none"));
    // A role without a sensor holds source address 254. Both "none" and the instruction row lead
    // there, and Apply is available as long as at least one role holds something else.
    EXPECT_EQ(dlg.RoleRecord(6).sensor.sourceAddress, 254);
    EXPECT_TRUE(enabled(Id::IdApply)); // the compass still has its sensor
    choose(roleCombo(1), 0);
    EXPECT_EQ(dlg.RoleRecord(1).sensor.sourceAddress, 254);
    EXPECT_FALSE(enabled(Id::IdApply));
    choose(roleCombo(7), QStringLiteral("Model: KX420    P/N: P10    S/N: S10"));
    EXPECT_EQ(dlg.RoleRecord(7).sensor.sourceAddress, 10);
    // Choosing a sensor fills the whole role record, not just its address, so the serial number
    // must match too.
    EXPECT_STREQ(dlg.RoleRecord(7).serial, "S10");
    EXPECT_TRUE(enabled(Id::IdApply));
}

// The box means the opposite of the mode: checked is hardware filtering, so GetSoftwareMode() is
// false. It has to hold whether the box is set by SetSoftwareMode or clicked by the user.
TEST_F(InterfaceDlgTest, SoftwareModeAndTheFilterBox)
{
    EXPECT_TRUE(dlg.GetSoftwareMode());
    dlg.SetSoftwareMode(false);
    EXPECT_TRUE(button(Id::IdFilterMode)->isChecked());
    EXPECT_FALSE(dlg.GetSoftwareMode());
    dlg.SetSoftwareMode(true);
    EXPECT_FALSE(button(Id::IdFilterMode)->isChecked());
    EXPECT_TRUE(dlg.GetSoftwareMode());
    applyNmea2000();
    dlg.InitializeIFSettings(&link, true);
    click(Id::IdFilterMode);
    EXPECT_FALSE(dlg.GetSoftwareMode());
}

TEST_F(InterfaceDlgTest, FilterTipOnlyOverTheMakersGateway)
{
    applyNmea2000();
    link.applied = link.devices[1]; // another maker's gateway first
    dlg.InitializeIFSettings(&link, true);
    dlg.show();
    CSetupToolTip *tip = dlg.ToolTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->showDelay, 500u);
    EXPECT_EQ(tip->maxTextWidth, 400);
    // Sends the move to the dialog rather than to the box, at the centre of the box in the
    // dialog's coordinates. sendEvent runs the handler before it returns, so the result is whether
    // the tip's show timer is now pending; the 500 ms delay need not pass.
    auto hover = [&] {
        const QPoint at = dlg.Control(Id::IdFilterMode)->geometry().center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(dlg.mapToGlobal(at)), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dlg, &move);
        return tip->pendingTimer() == CSetupToolTip::ShowTimer;
    };
    EXPECT_FALSE(hover());
    choose(combo(Id::IdDevice), 1);
    EXPECT_TRUE(hover());
    EXPECT_TRUE(tip->tipText().startsWith(QStringLiteral("When checked, Nimbrel uses the selected "
                                                         "NMEA 2000 device to filter out PGNs")));
    EXPECT_TRUE(tip->tipText().endsWith(
        QStringLiteral("NOTE: Modification of this setting is automatically saved.")));
}

// In manual mode Apply needs both a port and a baud rate. Neither is stored here, so it stays
// disabled after the port is chosen and becomes enabled only with the rate.
TEST_F(InterfaceDlgTest, DetectRadiosAndPortSelection)
{
    link.bus = 1;
    link.detect = 1;
    link.ports = { 2, 3 };
    dlg.InitializeIFSettings(&link, true);
    EXPECT_TRUE(button(Id::IdAuto)->isChecked());
    EXPECT_TRUE(enabled(Id::IdApply));
    click(Id::IdManual);
    EXPECT_EQ(dlg.DetectMode(), 2);
    EXPECT_FALSE(enabled(Id::IdApply)); // no port stored
    choose(combo(Id::IdPort), 1);
    // The port number comes from the entry and not from its row: row 1 of ports 2 and 3 is COM 3.
    EXPECT_EQ(dlg.Port(), 3);
    EXPECT_FALSE(enabled(Id::IdApply));
    choose(combo(Id::IdBaud), QStringLiteral("4800"));
    EXPECT_EQ(dlg.Baud(), 4800);
    EXPECT_TRUE(enabled(Id::IdApply));
    // Unlike the bus radio, clicking the chosen detection mode again keeps Apply enabled.
    click(Id::IdManual);
    EXPECT_TRUE(enabled(Id::IdApply));
}

TEST_F(InterfaceDlgTest, BusViewButtonAndClosingTheView)
{
    applyNmea2000();
    dlg.InitializeIFSettings(&link, true);
    dlg.show();
    link.take();
    click(Id::IdViewBus);
    EXPECT_EQ(button(Id::IdViewBus)->text(), QString::fromUtf8("Hide NMEA 2000®"));
    EXPECT_TRUE(dlg.BusView()->isVisible());
    EXPECT_EQ(link.take(), (std::vector<std::string> { "DefineMode 1", "EnablePassthru 1" }));
    // Closing the view by its own window must undo what the button did: the caption goes back, and
    // define mode and pass-through are switched off in the same order.
    dlg.BusView()->close();
    flush();
    EXPECT_FALSE(dlg.BusView()->isVisible());
    EXPECT_EQ(button(Id::IdViewBus)->text(), QString::fromUtf8("NMEA 2000® Diagnostic View"));
    EXPECT_EQ(link.take(), (std::vector<std::string> { "DefineMode 0", "EnablePassthru 0" }));
    // Shown again and hidden by the button.
    click(Id::IdViewBus);
    click(Id::IdViewBus);
    EXPECT_FALSE(dlg.BusView()->isVisible());
    EXPECT_EQ(button(Id::IdViewBus)->text(), QString::fromUtf8("NMEA 2000® Diagnostic View"));
}

TEST_F(InterfaceDlgTest, BusViewTracesItsTreeOnlyWithTheDebugFlag)
{
    T_2000SENSOR_DEF weather;
    weather.sensor.sourceAddress = 10;
    weather.sensor.deviceClass = 85;
    weather.sensor.deviceFunction = 130;
    weather.txPgns[0] = 130311;
    link.table = { weather };
    applyNmea2000();
    dlg.InitializeIFSettings(&link, true);
    dlg.show();
    // The first trace line appears in both rounds, the second only with the flag. The capture is
    // made anew in each round, so output from one cannot satisfy the other.
    for (bool debug : { false, true }) {
        dlg.SetDebug(debug);
        platform::DebugOutputCapture capture;
        click(Id::IdViewBus);
        flush();
        EXPECT_TRUE(capture.contains("AddTxPgnInfo: Adding for 10\n")) << debug;
        // The trace gives the PGN in decimal and as six hex digits: 130311 is 0x01FD07.
        EXPECT_EQ(capture.contains("AddTxPgnInfo: Added 130311 (0x01FD07)\n"), debug);
        // Hides the view again, so that the click in the next round shows it and fills the tree
        // afresh.
        click(Id::IdViewBus);
    }
}

TEST_F(InterfaceDlgTest, PassThroughNoticesGoOnToTheBusView)
{
    // The PGN sits above the low byte: 127250 is 0x1F112, so the packed value is 0x1F11242. It
    // must reach the view unchanged, and only after the flush, as it is posted.
    dlg.Handle().post(WM_PASSTHRU_MSG, PtNotice, (intptr_t(127250) << 8) | 0x42);
    flush();
    EXPECT_EQ(dlg.PassthruNotices(), 1);
    EXPECT_EQ(dlg.LastPassthru(), (intptr_t(127250) << 8) | 0x42);
}

TEST_F(InterfaceDlgTest, DeviceViewShowsTheChosenGateway)
{
    applyNmea2000();
    dlg.InitializeIFSettings(&link, true);
    bool ran = false;
    // The device view is modal, so the click below does not return until it closes. The timer has
    // to be queued first; it fires inside the view's own event loop, makes the checks and accepts
    // the view.
    QTimer::singleShot(0, [&] {
        ran = true;
        EXPECT_EQ(dlg.DeviceInfoDlg().Interface(), &link);
        EXPECT_EQ(dlg.DeviceInfoDlg().ValueText(1439), QStringLiteral("S5"));
        dlg.DeviceInfoDlg().accept();
    });
    click(Id::IdViewDevice);
    EXPECT_TRUE(ran);
    // The view lets go of the interface once it has closed, so no pointer to it is left behind.
    EXPECT_EQ(dlg.DeviceInfoDlg().Interface(), nullptr);
}

// A null interface is allowed: the getters return their empty values (0 for the bus, -1 for port
// and rate), neither bus radio is checked, and a click on one still finds an empty list instead of
// using the pointer.
TEST_F(InterfaceDlgTest, WithoutInterfaceEverythingIsEmpty)
{
    dlg.InitializeIFSettings(nullptr, true);
    EXPECT_EQ(dlg.Bus(), 0);
    EXPECT_EQ(dlg.Port(), -1);
    EXPECT_EQ(dlg.Baud(), -1);
    EXPECT_FALSE(button(Id::IdRadio2000)->isChecked());
    EXPECT_FALSE(button(Id::IdRadio0183)->isChecked());
    click(Id::IdRadio2000);
    EXPECT_EQ(items(combo(Id::IdDevice)), QStringList { "none available" });
}

// A station interface whose search calls fail by exception, for the searches that must still
// tell their end.
class FailingLink : public RecordingLink
{
public:
    // Name of the one call that throws; when cleared, all calls go through to RecordingLink.
    std::string failing;
    int GetDevices(T_IFN2KDEVICE *out, int max) override
    {
        fail("GetDevices");
        return RecordingLink::GetDevices(out, max);
    }
    int GetSensors(int channel, T_IFN2KSENSOR *out, int max) override
    {
        fail("GetSensors");
        return RecordingLink::GetSensors(channel, out, max);
    }
    int GetPorts(int *out) override
    {
        fail("GetPorts");
        return RecordingLink::GetPorts(out);
    }

private:
    void fail(const std::string &call)
    {
        // Throws before the base class runs, so the failed search returns no partial results.
        if (call == failing)
            throw std::runtime_error(call + " failed");
    }
};

// Empty when every "a search ends" closes an earlier "a search starts" and none stays open.
std::string unpairedSearchNotices(const Codes &codes)
{
    // Counts searches still open. Start, end, start, end goes 1, 0, 1, 0 and gives an empty
    // result; an end that comes first takes it to -1 and is reported at once. Other codes leave
    // the count alone.
    int open = 0;
    for (uintptr_t code : codes) {
        if (code == CInterfaceDlg::kSearchStarts)
            ++open;
        else if (code == CInterfaceDlg::kSearchEnds && --open < 0)
            return "an end without its start";
    }
    return open > 0 ? std::to_string(open) + " start(s) without an end" : std::string();
}

// The host keeps its Close button disabled from a search's start until its end: a search that
// fails part-way still tells its end, and to the host that heard its start.
TEST_F(InterfaceDlgTest, EverySearchThatStartsEndsAlsoWhenItFails)
{
    struct Case
    {
        const char *failing;
        int bus;
        int refresh;
        int next; // a search that the failed one leaves available
    };
    for (const Case &c : { Case { "GetDevices", 2, Id::IdRefreshDevices, Id::IdRefreshDevices },
             Case { "GetSensors", 2, Id::IdRefreshSensors, Id::IdRefreshDevices },
             Case { "GetPorts", 1, Id::IdRefreshPorts, Id::IdRefreshPorts } }) {
        SCOPED_TRACE(c.failing);
        FailingLink failing;
        // Assigns only the base part, so the fixture's devices and sensors are copied while the
        // name of the failing call stays untouched.
        static_cast<RecordingLink &>(failing) = link;
        failing.bus = c.bus;
        // Each bus needs enough applied state for its refresh button to be enabled, since click()
        // on a disabled Qt button does nothing.
        if (c.bus == 2) {
            failing.applied = link.devices[0];
            failing.applied.connected = 1;
            failing.connectedChannels = { 0 };
            failing.roles[6] = link.sensors[0];
        } else {
            failing.ports = { 2, 3 };
            failing.port = 3;
            failing.baud = 9600;
        }
        // A fresh dialog for each case; declared after the link, it is destroyed before the link
        // it points to.
        CInterfaceDlg searching;
        searching.SetConnection(3);
        RecordingHost first, second;
        searching.SetParentDlg(first.target.handle());
        searching.InitializeIFSettings(&failing, true);
        flush();
        first.notices.clear();

        // Set only after the opening searches have succeeded, so that the failure falls in the
        // refresh clicked next.
        failing.failing = c.failing;
        static_cast<QAbstractButton *>(searching.Control(c.refresh))->click();
        flush();
        EXPECT_EQ(unpairedSearchNotices(first.codes()), "")
            << "notices after the failed search: " << testing::PrintToString(first.codes());
        // An empty list would also count as paired, so this makes sure that a search was really
        // announced.
        EXPECT_GE(first.codes().size(), 2u);

        // The next search, for another host, is that host's alone.
        failing.failing.clear();
        first.notices.clear();
        searching.SetParentDlg(second.target.handle());
        static_cast<QAbstractButton *>(searching.Control(c.next))->click();
        flush();
        // A late end from the failed search would show up here, or as an end without its start at
        // the second host.
        EXPECT_TRUE(first.codes().empty()) << testing::PrintToString(first.codes());
        EXPECT_EQ(unpairedSearchNotices(second.codes()), "")
            << testing::PrintToString(second.codes());
        EXPECT_GE(second.codes().size(), 2u);
    }
}

} // namespace
} // namespace commstest
