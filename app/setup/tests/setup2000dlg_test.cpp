/*
 * Drives a CSetup2000Dlg without its modal loop and checks what it shows, what it sends and what
 * it tells the person. A test opens the dialog on one of two sensor records held by a recording
 * station, types into the edits and calls OnOK or OnCancel directly. The station keeps a list of
 * the commands and can be set to fail them all or refuse some by name, while a scripted prompter
 * collects the message boxes. Several tests open the same dialog repeatedly, so they also check
 * which values survive from one opening to the next.
 */
#include "app/setup/setup2000dlg.h"
#include "app/setup/setuphelptext.h"
#include "app/setup/tests/notsavedbox.h"
#include "app/setup/tests/transmissiontestsupport.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace transmissiontest;

// Model, part number and serial are the same in each record, so tests tell sensors apart by
// address, instance and the two texts.
T_2000SENSOR_DEF sensorRecord(
    uint8_t address, uint8_t instance, const char *text1, const char *text2)
{
    T_2000SENSOR_DEF s;
    s.sensor.sourceAddress = address;
    s.sensor.deviceInstance = instance;
    std::strcpy(s.modelId, "NWS-4");
    std::strcpy(s.partNumber, "44-1000");
    std::strcpy(s.serialCode, "123456");
    // Copies at most 79 characters and fills the rest of those 79 with zeros, so a shorter text
    // such as "Mast head" ends cleanly.
    std::strncpy(s.config[0], text1, 79);
    std::strncpy(s.config[1], text2, 79);
    return s;
}

class SettingsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station.bus = 2;
        // Sensor 0 is the ordinary one: address 20, instance 3 and both texts. Sensor 1 has
        // address 254, which NMEA 2000 reserves for a device that holds no address. Tests pick
        // them by this index.
        station.sensors
            = { sensorRecord(20, 3, "Mast head", "Port side"), sensorRecord(254, 0, "", "") };
        dlg.SetDataPtr(&data);
        dlg.SetStation(&station);
    }
    // RequestSettings names the sensor and so comes first. OnInitDialog is called by hand in place
    // of exec(), so control returns to the test at once with the dialog set up.
    void open(int sensor)
    {
        dlg.RequestSettings(sensor, false);
        dlg.OnInitDialog();
    }

    FakeWxData data;
    RecordingStation station;
    platform::ScriptedPrompter prompter;
    // Declared last and so destroyed first, while the data and the station whose addresses it was
    // given still exist.
    CSetup2000Dlg dlg;
};

TEST_F(SettingsDialog, ShowsTheSensorsValues)
{
    open(0);
    EXPECT_EQ(dlg.windowTitle(), "Sensor NMEA 2000 Settings");
    EXPECT_EQ(dlg.header()->text(), "NWS-4    P/N: 44-1000    S/N: 123456");
    EXPECT_EQ(dlg.instanceEdit()->text(), "3");
    EXPECT_EQ(dlg.descriptionEdit(1)->text(), "Mast head");
    EXPECT_EQ(dlg.descriptionEdit(2)->text(), "Port side");
    EXPECT_TRUE(dlg.instanceEdit()->isEnabled());
    EXPECT_TRUE(dlg.message()->isHidden());
    // Filling the edits from the record must not count as a change, so Save starts disabled.
    EXPECT_FALSE(dlg.saveButton()->isEnabled());
}

// Save is enabled by comparing the edits with the values read, not by the mere fact of typing: 3
// to 255 enables it, and back to 3 disables it.
TEST_F(SettingsDialog, EditsAreHeldToTheirLimits)
{
    open(0);
    typeInto(dlg.instanceEdit(), "300");
    // The instance is one byte, so 300 is brought down to 255, the highest value it can hold.
    EXPECT_EQ(dlg.instanceEdit()->text(), "255");
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
    typeInto(dlg.instanceEdit(), "3");
    EXPECT_FALSE(dlg.saveButton()->isEnabled()); // back to what was read
    typeInto(dlg.instanceEdit(), "");
    EXPECT_TRUE(dlg.saveButton()->isEnabled()); // an empty instance is 0

    typeInto(dlg.descriptionEdit(1), QString(100, QLatin1Char('x')));
    // Of the 100 characters typed the first 70 stay; the excess is dropped without a message.
    EXPECT_EQ(dlg.descriptionEdit(1)->text(), QString(70, QLatin1Char('x')));
}

// The baseline is instance 3, "Mast head" and "Port side". A changed text costs two commands, the
// write and a query that reads the texts back; a changed instance costs one. When both change, the
// texts go first. With no change OnOK still accepts, but sends nothing.
TEST_F(SettingsDialog, SaveSendsOnlyWhatChanged)
{
    const struct
    {
        const char *instance;
        const char *field1;
        const char *field2;
        std::vector<std::string> commands;
        // Whether the configuration call carried this text at all. Changing only the second text
        // to "Starboard" must leave the first one out of the call.
        bool text1Given;
        bool text2Given;
        std::vector<int> instances;
    } cases[] = {
        { "3", "Mast head", "Starboard", { "SetSensorConfigInfo", "QueryConfigInfo" }, false, true,
            {} },
        { "7", "Mast head", "Port side", { "SetSensorDeviceInstance" }, false, false, { 7 } },
        { "9", "Spreader", "Port side",
            { "SetSensorConfigInfo", "QueryConfigInfo", "SetSensorDeviceInstance" }, true, false,
            { 9 } },
        { "3", "Mast head", "Port side", {}, false, false, {} },
    };
    // One dialog serves all rows, so the station's lists are emptied first and each open(0) must
    // start from the record again. If the 7 of the second row stayed as the value read, the last
    // row, which types 3, would send a command.
    for (const auto &c : cases) {
        station.commands.clear();
        station.configCalls.clear();
        station.instances.clear();
        open(0);
        typeInto(dlg.instanceEdit(), c.instance);
        typeInto(dlg.descriptionEdit(1), c.field1);
        typeInto(dlg.descriptionEdit(2), c.field2);
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(station.commands, c.commands) << c.instance << c.field1 << c.field2;
        // Rows that change no text make no configuration call, so there is no element 0 to look
        // at.
        if (!station.configCalls.empty()) {
            EXPECT_EQ(station.configCalls[0].text1Given, c.text1Given);
            EXPECT_EQ(station.configCalls[0].text2Given, c.text2Given);
            if (c.text2Given) {
                EXPECT_EQ(station.configCalls[0].text2, c.field2);
            }
            if (c.text1Given) {
                EXPECT_EQ(station.configCalls[0].text1, c.field1);
            }
        }
        EXPECT_EQ(station.instances, c.instances);
        dlg.OnCancel();
    }
}

// In simulation OnOK tells the person that nothing is saved and sends no command, but the edits
// outlive that OnOK and show at the next opening. OnCancel is what drops them.
TEST_F(SettingsDialog, InTheSimulatorNothingIsSentAndTheEditsStay)
{
    data.simulating = true;
    open(0);
    EXPECT_TRUE(dlg.instanceEdit()->isEnabled());
    typeInto(dlg.instanceEdit(), "12");
    typeInto(dlg.descriptionEdit(1), "Bow");
    dlg.OnOK();
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].text,
        "Currently running in simulator mode\n\n  NMEA 2000 settings will NOT be saved");
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Simulating");
    EXPECT_TRUE(station.commands.empty());

    open(0);
    EXPECT_EQ(dlg.instanceEdit()->text(), "12");
    EXPECT_EQ(dlg.descriptionEdit(1)->text(), "Bow");
    dlg.OnCancel();
    open(0);
    // After the cancel the fields show 0 and an empty text, not the 3 and "Mast head" of the
    // station's record: simulation does not take its values from there.
    EXPECT_EQ(dlg.instanceEdit()->text(), "0");
    EXPECT_EQ(dlg.descriptionEdit(1)->text(), "");
}

// The gateway or the sensor gone: what was saved reached nothing. The person is told, the dialog
// stays open with the edits, and nothing of them passes for the sensor's values.
TEST_F(SettingsDialog, ASaveThatReachesNothingIsToldAndKeepsTheEdits)
{
    const struct
    {
        const char *name;
        const char *instance;
        const char *field1;
    } cases[] = {
        { "device instance", "13", "Mast head" },
        { "installation text", "3", "Bow" },
        { "both", "13", "Bow" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so a line written in an earlier case cannot satisfy the
        // check below.
        platform::DebugOutputCapture debug;
        station.commandsGoOut = false;
        // The prompter keeps the boxes of all cases, so each case counts from here and expects
        // exactly one more.
        const std::size_t told = prompter.messageBoxes().size();
        open(0);
        typeInto(dlg.instanceEdit(), c.instance);
        typeInto(dlg.descriptionEdit(1), c.field1);
        // A marker that is neither Accepted (1) nor Rejected (0). If it is still there after OnOK,
        // the dialog was not closed with either result.
        dlg.setResult(-1);
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), -1) << "the dialog closed as if saved";
        ASSERT_EQ(prompter.messageBoxes().size(), told + 1);
        EXPECT_TRUE(toldNotSaved(prompter.messageBoxes().back(), "NMEA 2000 settings"));
        EXPECT_TRUE(
            debug.contains("CSetup2000Dlg::OnOK: the settings could not be sent to the sensor\n"));
        EXPECT_EQ(dlg.instanceEdit()->text(), c.instance);
        EXPECT_EQ(dlg.descriptionEdit(1)->text(), c.field1);
        EXPECT_TRUE(dlg.saveButton()->isEnabled()) << "the edits pass for the sensor's values";

        // once the sensor is back, the same Save goes out and closes the dialog
        station.commandsGoOut = true;
        // Emptied so that the commands found afterwards can only come from the second OnOK.
        station.commands.clear();
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(station.commands.empty());
        dlg.OnCancel();
    }
}

// Texts and instance go out as two commands, and the sensor may take one and not the other: the
// box names what was saved and what was not, what went out becomes the sensor's, and what did not
// stays an edit in the open dialog; the next Save sends only that.
TEST_F(SettingsDialog, APartlySavedChangeTellsWhatWasSavedAndKeepsTheRest)
{
    const std::string notSent
        = "\n-- Unable to communicate with Stelvane\n\nPlease check your connection";
    const struct
    {
        const char *name;
        // The commands the station turns down, by the names it records them under.
        std::set<std::string> refused;
        std::string told; // empty: nothing to tell, the dialog closes
        // What the dialog must hold as the sensor's values after the partial save, as opposed to
        // what its edits show. With only the instance refused, the value read stays 3 while the
        // edit still shows 13.
        int readInstance;
        const char *readText1;
        // What the second Save sends. A text that went out the first time is now the baseline, so
        // "texts only" leaves just the instance command to repeat.
        std::vector<std::string> resent;
    } cases[] = {
        { "all saved", {}, "", 13, "Bow", {} },
        { "texts only", { "SetSensorDeviceInstance" },
            "Installation Description saved\nDevice Instance NOT saved" + notSent, 3, "Bow",
            { "SetSensorDeviceInstance" } },
        { "instance only", { "SetSensorConfigInfo" },
            "Device Instance saved\nInstallation Description NOT saved" + notSent, 13, "Mast head",
            { "SetSensorConfigInfo", "QueryConfigInfo" } },
        { "none", { "SetSensorConfigInfo", "SetSensorDeviceInstance" },
            "NMEA 2000 settings NOT saved" + notSent, 3, "Mast head",
            { "SetSensorConfigInfo", "QueryConfigInfo", "SetSensorDeviceInstance" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        station.refused = c.refused;
        const std::size_t told = prompter.messageBoxes().size();
        open(0);
        typeInto(dlg.instanceEdit(), "13");
        typeInto(dlg.descriptionEdit(1), "Bow");
        dlg.setResult(-1);
        dlg.OnOK();
        // With nothing refused the dialog has closed and no edit is left over, so the checks of an
        // open dialog and of a second Save are passed by.
        if (c.told.empty()) {
            EXPECT_EQ(prompter.messageBoxes().size(), told);
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(prompter.messageBoxes().size(), told + 1);
        EXPECT_EQ(prompter.messageBoxes().back().text, c.told);
        EXPECT_EQ(prompter.messageBoxes().back().caption, "Communication Error");
        EXPECT_EQ(dlg.result(), -1) << "the dialog closed over what was not saved";
        EXPECT_EQ(dlg.readInstance(), c.readInstance);
        EXPECT_EQ(dlg.readDescription(1), c.readText1);
        EXPECT_EQ(dlg.instanceEdit()->text(), "13");
        EXPECT_EQ(dlg.descriptionEdit(1)->text(), "Bow");
        EXPECT_TRUE(dlg.saveButton()->isEnabled());

        // The station takes everything again. The edits are not typed anew, so what goes out now
        // is what the dialog itself still counts as unsaved.
        station.refused.clear();
        station.commands.clear();
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(station.commands, c.resent);
        dlg.OnCancel();
    }
}

// With address 254 there is nothing to write to: the edits and Save are disabled, the header is
// hidden, and the message line takes over with one sentence for each missing value.
TEST_F(SettingsDialog, ASensorWithoutAddressCannotBeEdited)
{
    open(1);
    EXPECT_FALSE(dlg.instanceEdit()->isEnabled());
    EXPECT_FALSE(dlg.descriptionEdit(1)->isEnabled());
    EXPECT_FALSE(dlg.descriptionEdit(2)->isEnabled());
    EXPECT_FALSE(dlg.message()->isHidden());
    EXPECT_EQ(dlg.message()->text(),
        "Current device instance value unavailable.\nCurrent configuration (installation) "
        "information unavailable.");
    EXPECT_FALSE(dlg.saveButton()->isEnabled());
    EXPECT_TRUE(dlg.header()->isHidden());
}

TEST_F(SettingsDialog, HelpBoxTellsAboutBothSettings)
{
    open(0);
    QString title, text;
    // OnButtonHelp does not return until the help box closes, so the timer is set beforehand and
    // fires inside the box's own loop. It copies the texts out and then accepts the box; without
    // that accept the test would hang.
    QTimer::singleShot(0, &dlg, [&] {
        title = dlg.helpBox().windowTitle();
        text = dlg.helpBox().pane()->text();
        dlg.helpBox().accept();
    });
    dlg.OnButtonHelp();
    EXPECT_EQ(title, "NMEA 2000 Setup Help");
    EXPECT_TRUE(text.startsWith("Address Information:\n  Device Instance:\n"));
    EXPECT_TRUE(text.contains("PGN 126968 upon request."));
}

} // namespace
