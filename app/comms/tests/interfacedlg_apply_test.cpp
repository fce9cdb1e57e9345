// Applying and cancelling the communications dialog's choice, the connection attempts and the
// searches.
#include "interfacedlgfixture.h"

#include <QTemporaryDir>

namespace commstest {
namespace {

using Id = CInterfaceDlg::ControlId;
using Calls = std::vector<std::string>;
using platform::MessageAnswer;

TEST_F(InterfaceDlgTest, ApplyOnNmea2000InOrder)
{
    applyNmea2000();
    link.table = { T_2000SENSOR_DEF() };
    link.table[0].sensor = link.sensors[0].sensor;
    link.table[0].sensor.deviceInstance = 3;
    link.table[0].sensor.systemInstance = 5;
    dlg.InitializeIFSettings(&link, true);
    flush();
    host.notices.clear();
    // The main window clears its sensor information before anything changes.
    std::vector<std::string> seenAtTwelve;
    host.onNotice = [&](uintptr_t code) {
        if (code == 12)
            seenAtTwelve = link.calls;
    };
    link.take();
    choose(roleCombo(7), QStringLiteral("Model: KX420    P/N: P10    S/N: S10"));
    link.take();
    click(Id::IdApply);
    flush();
    EXPECT_EQ(host.codes(), (Codes { 12, 16, 13 }));
    EXPECT_EQ(seenAtTwelve.size(), 2u); // FindCommDevice and IsConnected of GetSelections
    EXPECT_EQ(changes(),
        (Calls { "StopWxDataStream", "SetCommBus 2", "SetCommBus 2", "SetCommBaud 0",
            "SetCommPort 0", "SetCommDevice COM5|S5", "SetSensor 0 254", "SetSensor 1 254",
            "SetSensor 2 254", "SetSensor 3 254", "SetSensor 4 254", "SetSensor 5 254",
            "SetSensor 6 10", "SetSensor 7 10", "SetCommDetect 0", "SaveCommPreferences 3 -1",
            "SetSourceSensor 6", "InitWxStation", "EnableLogging 0 0 ", "EnableLogging 1 0 ",
            "SaveLogPreferences 3" }));
    // The role's claim was refreshed from the sensor table.
    EXPECT_EQ(link.roles[7].sensor.deviceInstance, 3);
    EXPECT_EQ(link.roles[7].sensor.systemInstance, 5);
    EXPECT_TRUE(enabled(Id::IdApply));
    EXPECT_TRUE(enabled(Id::IdCancel));
    EXPECT_TRUE(enabled(Id::IdViewBus));
    EXPECT_TRUE(enabled(Id::IdFilterMode));
}

TEST_F(InterfaceDlgTest, ApplyWithNothingChangedStillAppliesAndSaves)
{
    applyNmea2000();
    dlg.InitializeIFSettings(&link, true);
    flush();
    host.notices.clear();
    link.take();
    dlg.OnOK();
    flush();
    EXPECT_EQ(host.codes(), (Codes { 12, 16, 13 }));
    const Calls calls = changes();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SaveCommPreferences 3 -1"), calls.end());
    // Nothing changed: the source role is left as it is.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "SetSourceSensor 6"), calls.end());
    EXPECT_EQ(prompter.messageBoxes().size(), 0u);
}

// What "No Sensor Detected" leads to when no role has a sensor.
struct NoSensorCase
{
    std::vector<MessageAnswer> answers;
    int attempts;
    bool saved;
    Codes codes;
};

class NoSensorTest : public InterfaceDlgTest, public ::testing::WithParamInterface<NoSensorCase>
{
};

TEST_P(NoSensorTest, AnswersOfTheNoSensorBox)
{
    const NoSensorCase &c = GetParam();
    applyNmea2000();
    link.roles = {};
    dlg.InitializeIFSettings(&link, true);
    flush();
    host.notices.clear();
    link.take();
    for (MessageAnswer a : c.answers)
        prompter.answer(a);
    dlg.OnOK();
    flush();
    const auto boxes = prompter.messageBoxes();
    ASSERT_EQ(int(boxes.size()), c.attempts);
    EXPECT_EQ(boxes[0].caption, "No Sensor Detected");
    EXPECT_EQ(boxes[0].text,
        "No sensor detected with current\ncommunication settings.\n\nSelect RETRY to retry\n"
        "Select ABORT to return to setup\nSelect IGNORE to save settings\n");
    EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::AbortRetryIgnore);
    const Calls calls = link.take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SaveCommPreferences 3 -1"), c.saved);
    EXPECT_EQ(host.codes(), c.codes);
    EXPECT_TRUE(enabled(Id::IdCancel));
}

INSTANTIATE_TEST_SUITE_P(Answers, NoSensorTest,
    ::testing::Values(NoSensorCase { { MessageAnswer::Ignore }, 1, true, { 12, 13 } },
        NoSensorCase { { MessageAnswer::Abort }, 1, false, { 12 } },
        NoSensorCase { { MessageAnswer::Retry, MessageAnswer::Ignore }, 2, true, { 12, 13 } }));

TEST_F(InterfaceDlgTest, AbortThenCancelPutsBackWhatTheInterfaceHoldsNow)
{
    applyNmea2000();
    link.roles = {};
    link.bus = 1;
    link.port = 4;
    link.baud = 4800;
    link.ports = { 4 };
    dlg.InitializeIFSettings(&link, true);
    flush();
    ASSERT_EQ(dlg.Bus(), 1);
    click(Id::IdRadio2000);
    choose(combo(Id::IdDevice), 1);
    prompter.answer(MessageAnswer::Abort);
    dlg.OnOK();
    flush();
    EXPECT_EQ(link.bus, 2); // the attempt selected the new bus
    host.notices.clear();
    link.take();
    dlg.OnCancel();
    flush();
    EXPECT_EQ(host.codes(), (Codes { 12, 13, 11 }));
    EXPECT_EQ(dlg.Bus(), 2);
    EXPECT_TRUE(button(Id::IdRadio2000)->isChecked());
}

TEST_F(InterfaceDlgTest, CancelReconnectsTheAppliedGateway)
{
    applyNmea2000();
    dlg.InitializeIFSettings(&link, true);
    flush();
    choose(combo(Id::IdDevice), 2);
    ASSERT_TRUE(link.connectedChannels.empty());
    link.connectedChannels.insert(1);
    host.notices.clear();
    link.take();
    dlg.OnCancel();
    flush();
    // The choice differed: the controls are rebuilt on the applied bus, and the applied gateway
    // that their device search disconnected is connected again, before the change is told over.
    EXPECT_EQ(host.codes(), (Codes { 12, 16, 14, 15, 14, 15, 13, 11 }));
    EXPECT_EQ(link.connectedChannels, std::set<int> { 0 });
    EXPECT_STREQ(dlg.SelectedDevice().location, "COM5");
    EXPECT_EQ(combo(Id::IdDevice)->currentIndex(), 1);
    EXPECT_TRUE(enabled(Id::IdCancel));
}

TEST_F(InterfaceDlgTest, AutomaticDetectionTriesPortsInOrder)
{
    link.bus = 1;
    link.detect = 1;
    link.ports = { 1, 5 };
    link.registered = { 5 };
    link.stream = [](int port, int baud, bool) { return port == 5 && baud == 19200 ? 0 : -2; };
    dlg.InitializeIFSettings(&link, true);
    flush();
    link.take();
    host.notices.clear();
    dlg.OnOK();
    flush();
    std::vector<std::string> tries;
    for (const auto &call : link.take())
        if (call.rfind("StartWxDataStream", 0) == 0)
            tries.push_back(call);
    // First the pair the lists show (the maker's port at 38400), then every pair: COM 1 is not
    // the maker's port, so 4800 only; COM 5 at every rate until one answers. The refresh after
    // the start then opens the found pair again without asking for data.
    EXPECT_EQ(tries,
        (Calls { "StartWxDataStream 5 38400 1 -1", "StartWxDataStream 1 4800 1 -1",
            "StartWxDataStream 5 4800 1 -1", "StartWxDataStream 5 9600 1 -1",
            "StartWxDataStream 5 19200 1 -1", "StartWxDataStream 5 19200 0 -1" }));
    EXPECT_EQ(link.port, 5);
    EXPECT_EQ(link.baud, 19200);
    EXPECT_EQ(host.codes().back(), 13u);
}

TEST_F(InterfaceDlgTest, ManualPairOnNmea0183)
{
    link.ports = { 2, 3 };
    link.bus = 1;
    link.detect = 2;
    link.port = 3;
    link.baud = 9600;
    link.stream = [](int port, int baud, bool) { return port == 3 && baud == 9600 ? 0 : -1; };
    dlg.InitializeIFSettings(&link, true);
    flush();
    ASSERT_TRUE(enabled(Id::IdApply));
    host.notices.clear();
    link.take();
    dlg.OnOK();
    flush();
    const Calls calls = changes();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "StopWxDataStream");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StartWxDataStream 3 9600 1 -1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetSourceSensor 6"), calls.end());
    EXPECT_EQ(host.codes().front(), 12u);
    EXPECT_EQ(host.codes().back(), 13u);
    EXPECT_NE(std::find(host.codes().begin(), host.codes().end(), 17u), host.codes().end());
}

TEST_F(InterfaceDlgTest, SecondApplyWhileTheFirstRunsDoesNothing)
{
    applyNmea2000();
    link.applied.connected = 0;
    link.connectedChannels.clear();
    dlg.InitializeIFSettings(&link, true);
    flush();
    link.take();
    int inner = 0;
    link.onConnect = [&] {
        ++inner;
        dlg.OnOK();
    };
    dlg.OnOK();
    flush();
    EXPECT_EQ(inner, 1);
    const Calls calls = link.take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SaveCommPreferences 3 -1"), 1);
}

TEST_F(InterfaceDlgTest, RestoreIFSettings)
{
    applyNmea2000();
    dlg.InitializeIFSettings(&link, true);
    flush();
    link.take();
    host.notices.clear();
    EXPECT_TRUE(dlg.RestoreIFSettings(true));
    EXPECT_TRUE(host.notices.empty());
    EXPECT_TRUE(prompter.messageBoxes().empty());

    choose(roleCombo(7), QStringLiteral("Model: KX420    P/N: P10    S/N: S10"));
    dlg.OnBnClickedRefreshSensors(); // the role records follow the combos only on Apply
    // A changed log box counts too.
    click(Id::IdLogRaw);
    EXPECT_TRUE(dlg.RestoreIFSettings(false));
    flush();
    EXPECT_TRUE(prompter.messageBoxes().empty());
    EXPECT_EQ(host.codes().back(), 11u);
    EXPECT_FALSE(button(Id::IdLogRaw)->isChecked());

    click(Id::IdLogRaw);
    prompter.answer(MessageAnswer::Yes);
    host.notices.clear();
    EXPECT_FALSE(dlg.RestoreIFSettings(true));
    flush();
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Communication settings modified");
    EXPECT_EQ(prompter.messageBoxes()[0].text,
        "Communication settings have been modified.\n\nWould you like to save them?\n\n");
    EXPECT_EQ(host.codes().back(), 13u);
    EXPECT_TRUE(link.logOn[0]);
}

TEST_F(InterfaceDlgTest, TypedLogFolderIsTakenByApplyAndChosenFolderShown)
{
    applyNmea2000();
    link.logPath[0] = "/old";
    dlg.InitializeIFSettings(&link, true);
    flush();
    ASSERT_EQ(static_cast<QLineEdit *>(dlg.Control(Id::IdRawPath))->text(), QStringLiteral("/old"));
    static_cast<QLineEdit *>(dlg.Control(Id::IdRawPath))->setText(QStringLiteral("/typed"));
    EXPECT_TRUE(enabled(Id::IdApply)); // enabled from the opening, not by typing
    dlg.OnOK();
    EXPECT_EQ(link.logPath[0], "/typed");

    prompter.answerPath(std::string("/var/log/boat"));
    click(Id::IdSelectRawPath);
    ASSERT_EQ(prompter.fileDialogs().size(), 1u);
    EXPECT_EQ(prompter.fileDialogs()[0].title, "Select the destination folder for log files:");
    EXPECT_EQ(prompter.fileDialogs()[0].initialPath, "/typed");
    EXPECT_EQ(static_cast<QLineEdit *>(dlg.Control(Id::IdRawPath))->text(),
        QStringLiteral("/var/log/boat"));
    EXPECT_EQ(dlg.FolderDisplayName(), QStringLiteral("boat"));
    EXPECT_EQ(link.logPath[0], "/typed"); // only Apply applies it
}

TEST_F(InterfaceDlgTest, RefreshDevicesFindsTheChoiceAgain)
{
    applyNmea2000();
    dlg.InitializeIFSettings(&link, true);
    flush();
    host.notices.clear();
    link.take();
    click(Id::IdRefreshDevices);
    flush();
    EXPECT_EQ(host.codes(), (Codes { 14, 15, 14, 15 }));
    EXPECT_EQ(combo(Id::IdDevice)->currentIndex(), 1);
    EXPECT_EQ(roleCombo(6)->currentIndex(), 2);
    EXPECT_TRUE(enabled(Id::IdApply));
    EXPECT_TRUE(enabled(Id::IdRefreshDevices));

    // The gateway went away.
    link.devices.clear();
    click(Id::IdRefreshDevices);
    EXPECT_EQ(items(combo(Id::IdDevice)), QStringList { "none available" });
    EXPECT_FALSE(enabled(Id::IdApply));
    EXPECT_FALSE(enabled(Id::IdRefreshSensors));
}

TEST_F(InterfaceDlgTest, SensorSearchAsksTheBusWhenNothingIsKnown)
{
    applyNmea2000();
    auto known = link.sensors;
    link.sensors.clear();
    dlg.InitializeIFSettings(&link, true);
    flush();
    EXPECT_EQ(items(roleCombo(6)), QStringList { "none available" });
    EXPECT_FALSE(enabled(Id::IdApply));
    link.take();
    link.sensors = known;
    click(Id::IdRefreshSensors);
    const Calls calls = link.take();
    EXPECT_EQ(calls[0], "GetSensors 0");
    EXPECT_EQ(calls[1], "GetSensorFunctions 0");
    EXPECT_EQ(calls[2], "GetSensors 0");
    EXPECT_EQ(roleCombo(6)->currentIndex(), 2);
    EXPECT_TRUE(enabled(Id::IdApply));
}

} // namespace
} // namespace commstest

namespace commstest {
namespace {

// Refresh Comm Ports opens the applied port again; when another program (a first copy of this
// one) holds it, the user is told, with the words start-up uses for a port it cannot open.
TEST_F(InterfaceDlgTest, RefreshTellsWhenTheAppliedPortCannotBeOpened)
{
    struct Case
    {
        int streamResult;
        size_t boxes;
    };
    for (const Case c : { Case { -1, 1 }, Case { 0, 0 }, Case { -2, 0 } }) {
        SCOPED_TRACE(c.streamResult);
        link.ports = { 2, 3 };
        link.bus = 1;
        link.detect = 2;
        link.port = 3;
        link.baud = 9600;
        link.stream = [&c](int, int, bool) { return c.streamResult; };
        dlg.InitializeIFSettings(&link, true);
        flush();
        const size_t before = prompter.messageBoxes().size();
        click(Id::IdRefreshPorts);
        flush();
        const auto boxes = prompter.messageBoxes();
        ASSERT_EQ(boxes.size() - before, c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes.back().text, "Unable to access Communications Port 3.\n");
            EXPECT_EQ(boxes.back().caption, "Refresh Comm Ports");
            EXPECT_EQ(boxes.back().owner, &dlg);
        }
    }
}

} // namespace
} // namespace commstest

namespace commstest {
namespace {

// Every "settings are about to change" (12) that the host hears is ended by "applied" (13) or,
// for a port restart that applied nothing, "connection restored" (18), after the restart is done:
// a sheet that greys its Close at 12 gets it back. A restart inside Apply or Cancel is theirs and
// tells nothing itself. (14 and 15 bracket the port list's search.)
TEST_F(InterfaceDlgTest, EveryChangeNoticeOnNmea0183IsEnded)
{
    struct Case
    {
        const char *name;
        std::vector<Id> clicks;
        Codes codes;
    };
    const Case cases[] = {
        { "Refresh Comm Ports", { Id::IdRefreshPorts }, { 14, 15, 12, 18 } },
        { "NMEA 0183 chosen again", { Id::IdRadio0183 }, { 17, 14, 15, 12, 18 } },
        { "NMEA 2000 chosen and cancelled", { Id::IdRadio2000, Id::IdCancel },
            { 16, 14, 15, 12, 17, 14, 15, 13, 11 } },
        { "Apply", { Id::IdApply }, { 12, 17, 14, 15, 13 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        link.ports = { 2, 3 };
        link.bus = 1;
        link.detect = 2;
        link.port = 3;
        link.baud = 9600;
        link.stream = [](int port, int baud, bool) { return port == 3 && baud == 9600 ? 0 : -1; };
        dlg.InitializeIFSettings(&link, true);
        flush();
        host.notices.clear();
        for (const Id id : c.clicks) {
            ASSERT_TRUE(enabled(id)) << id;
            click(id);
            flush();
        }
        EXPECT_EQ(host.codes(), c.codes);
    }
}

} // namespace
} // namespace commstest
