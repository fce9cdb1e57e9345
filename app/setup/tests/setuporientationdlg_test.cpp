/*
 * Drives the sensor-offset setup dialogs the way a user and the sensor would, then checks what
 * they show, store and send. Tests call handlers such as OnInitDialog and OnOK directly, feed
 * replies and measured values in as messages, and read back the commands recorded in wx.sensor,
 * the widget texts and the message boxes caught by the prompter. The orientation dialog opens the
 * azimuth, pitch, roll and averaging dialogs through runSubDialog, which a test can replace with a
 * lambda that fills in the result fields. Offsets are integers in tenths of a degree, shown as
 * text in degrees. A dialog created by a test gets SetDataPtr before OnInitDialog.
 */
#include "app/setup/setuporientationdlg.h"

#include "app/common/utility0183.h"
#include "app/common/windowmessages.h"
#include "app/setup/setupazimuthdlg.h"
#include "app/setup/setupdib.h"
#include "app/setup/setuppitchdlg.h"
#include "app/setup/setuppitchrolldlg.h"
#include "app/setup/setuprolldlg.h"

#include "instruments/agauge.h"
#include "platform/tests/commalocale.h"
#include "setuptestsupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include <cmath>

using platform::MessageAnswer;

namespace {

using Axis = CSetupOrientationDlg::Axis;

// Common ground for the dialog tests. GoogleTest builds a new fixture for each test, so recorded
// sensor calls, the simulating flag and the start directory do not carry over from one test to the
// next.
class Orientation : public testing::Test
{
protected:
    void SetUp() override
    {
        // The default locale is global to the process and some tests switch it to German.
        // Resetting it here keeps expected texts such as "2.5" in their dot form even if an
        // earlier test stopped before restoring it.
        QLocale::setDefault(QLocale::c());
        data.wx = &wx;
        // The dialogs look for their pictures under this directory; tests about missing pictures
        // point it at a temporary folder instead.
        data.startDirectory = NIMBREL_BIN_DIR;
    }
    // Selecting everything first makes the first key replace the old text. The keys arrive one at
    // a time, so the edit's own checks see each intermediate text: "200" is seen as "2", then
    // "20", then "200".
    void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Accepts anything near black, so a tip pixel blended slightly with its background still
    // counts.
    static bool isDark(QColor c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; }

    RecordingWxInterface wx;
    FakeWxData data;
    platform::ScriptedPrompter prompter;
};

// ---- the orientation dialog --------------------------------------------------------------------

TEST_F(Orientation, OpensAtZeroAndAsksTheSensor)
{
    CSetupOrientationDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.OnInitDialog();
    // Opening the dialog asks for the offsets but does not wait for them: until a reply arrives
    // the rows read 0.0 and there is nothing to save.
    EXPECT_TRUE(wx.sensor.has("QueryOffsetInfo(0,0)"));
    for (Axis a : { Axis::Azimuth, Axis::Pitch, Axis::Roll })
        EXPECT_EQ(dlg.valueText(a)->text(), "0.0");
    EXPECT_FALSE(dlg.saveButton()->isEnabled());
    EXPECT_TRUE(dlg.Handle());
}

TEST_F(Orientation, AReplyKeepsWhatTheUserChanged)
{
    CSetupOrientationDlg dlg;
    dlg.SetDataPtr(&data);
    // Stands in for running the dialog modally. It leaves the same traces as a user who pressed
    // OK: a new offset, m_cancelled at 0 and a return value of 1.
    dlg.runSubDialog = [](QDialog &d) {
        auto &pitch = static_cast<CSetupPitchDlg &>(d);
        pitch.m_offsetValue = 25;
        pitch.m_cancelled = 0;
        return 1;
    };
    dlg.OnInitDialog();
    dlg.changeButton(Axis::Pitch)->click();
    EXPECT_EQ(dlg.valueText(Axis::Pitch)->text(), "2.5");
    EXPECT_TRUE(dlg.saveButton()->isEnabled());

    // The reply comes after the user's edit. Azimuth and roll take 100 and 45 and show 10.0 and
    // 4.5, while pitch goes on showing the edited 2.5; the sensor's -30 is still remembered beside
    // it, so the two differ and Save stays enabled.
    ReplyAttitudeOffsets reply { { 100, -30, 45 } };
    // The message carries the address of a local variable, so reply must stay in scope while it is
    // handled. The checks follow without pumping messages, which means the handling has to be
    // finished when send returns.
    dlg.Handle().send(WM_OFFSET_MSG, OfAttitude, reinterpret_cast<intptr_t>(&reply));
    EXPECT_EQ(dlg.valueText(Axis::Azimuth)->text(), "10.0");
    EXPECT_EQ(dlg.valueText(Axis::Pitch)->text(), "2.5");
    EXPECT_EQ(dlg.valueText(Axis::Roll)->text(), "4.5");
    EXPECT_EQ(dlg.sensorValue(Axis::Pitch), -30);
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
}

TEST_F(Orientation, AnOffsetTheReplyDoesNotCarryIsNeverSentBack)
{
    CSetupOrientationDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.runSubDialog = [](QDialog &d) {
        auto &pitch = static_cast<CSetupPitchDlg &>(d);
        pitch.m_offsetValue = 15;
        pitch.m_cancelled = 0;
        return 1;
    };
    dlg.OnInitDialog();
    // Only azimuth arrives with a usable offset. The 999999 in the other two fields must not be
    // taken over as a value: roll stays at 0.0 and is later sent as 0.
    ReplyAttitudeOffsets reply { { 120, 999999, 999999 } };
    dlg.Handle().send(WM_OFFSET_MSG, OfAttitude, reinterpret_cast<intptr_t>(&reply));
    EXPECT_EQ(dlg.valueText(Axis::Roll)->text(), "0.0");
    dlg.changeButton(Axis::Pitch)->click();
    // Drops the query sent on opening, so the comparison below covers just what OnOK sends.
    wx.sensor.calls.clear();
    dlg.OnOK();
    // The whole list is compared, so order matters too: transmission is off before the offsets go
    // out and on again afterwards. 120 comes from the reply, 15 from the pitch dialog and 0 is the
    // untouched roll.
    EXPECT_EQ(wx.sensor.calls,
        (std::vector<std::string> { "EnableTransmission(false)", "SetOffsetAttitude(120,15,0)",
            "EnableTransmission(true)" }));
}

TEST_F(Orientation, ACancelledChangeChangesNothing)
{
    CSetupOrientationDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.runSubDialog = [](QDialog &d) {
        auto &azimuth = static_cast<CSetupAzimuthDlg &>(d);
        // The sub-dialog still holds 900 when it is cancelled, so the caller has to look at the
        // outcome before copying the offset.
        azimuth.m_offsetValue = 900;
        azimuth.m_cancelled = 1;
        return 0;
    };
    dlg.OnInitDialog();
    dlg.changeButton(Axis::Azimuth)->click();
    EXPECT_EQ(dlg.editedValue(Axis::Azimuth), 0);
    EXPECT_FALSE(dlg.saveButton()->isEnabled());
}

TEST_F(Orientation, SaveSendsAllThreeOnlyWhenOneDiffers)
{
    // Each pass builds a new dialog, but wx is shared by both, hence the clearing of its calls
    // before OnOK.
    for (bool changed : { false, true }) {
        CSetupOrientationDlg dlg;
        dlg.SetDataPtr(&data);
        dlg.runSubDialog = [](QDialog &d) {
            auto &roll = static_cast<CSetupRollDlg &>(d);
            roll.m_offsetValue = -12;
            roll.m_cancelled = 0;
            return 1;
        };
        dlg.OnInitDialog();
        ReplyAttitudeOffsets reply { { 100, 20, 30 } };
        dlg.Handle().send(WM_OFFSET_MSG, OfAttitude, reinterpret_cast<intptr_t>(&reply));
        if (changed)
            dlg.changeButton(Axis::Roll)->click();
        wx.sensor.calls.clear();
        dlg.OnOK();
        // With no change nothing is sent. With roll changed from 30 to -12 all three offsets go
        // out in one command, the unchanged 100 and 20 included.
        EXPECT_EQ(wx.sensor.count("SetOffsetAttitude(100,20,-12)"), changed ? 1 : 0);
        EXPECT_EQ(wx.sensor.count("SetOffsetAttitude(100,20,30)"), 0);
        // The handle tests false once OnOK has closed the dialog, whether or not anything was
        // sent.
        EXPECT_FALSE(dlg.Handle());
    }
}

TEST_F(Orientation, InSimulationNothingIsSent)
{
    // Set before the dialog opens, and the calls are not cleared later, so the final check also
    // covers the query on opening and the reset to defaults.
    data.simulating = true;
    CSetupOrientationDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.OnInitDialog();
    dlg.OnButtonDefaults();
    dlg.OnOK();
    EXPECT_TRUE(wx.sensor.calls.empty());
}

// The assistant: step 1 (azimuth) then step 2 (averaging), with Back in between.
TEST_F(Orientation, AssistantZeroesTiltWhileMeasuringAndPutsTheOffsetsBack)
{
    CSetupOrientationDlg dlg;
    dlg.SetDataPtr(&data);
    int azimuthRuns = 0, assistantRuns = 0;
    // Plays the whole wizard: azimuth, averaging with Back, azimuth again, averaging to the end.
    // The sub-dialogs are members of the orientation dialog, so comparing addresses tells which
    // one is being run.
    dlg.runSubDialog = [&](QDialog &d) {
        if (&d == &dlg.azimuthDlg()) {
            ++azimuthRuns;
            EXPECT_EQ(dlg.azimuthDlg().m_assistant, 1);
            dlg.azimuthDlg().m_offsetValue = 150;
            return 1;
        }
        auto &assistant = dlg.pitchRollDlg();
        if (++assistantRuns == 1) {
            assistant.m_back = 1;
            return 1;
        }
        assistant.m_pitch = 25; // a 2.56 degree average, truncated to tenths
        assistant.m_roll = -600; // beyond the limit
        return 1;
    };
    dlg.OnInitDialog();
    ReplyAttitudeOffsets reply { { 10, 20, 30 } };
    dlg.Handle().send(WM_OFFSET_MSG, OfAttitude, reinterpret_cast<intptr_t>(&reply));
    // Leaves only the wizard's own commands to be counted.
    wx.sensor.calls.clear();
    dlg.wizardButton()->click();

    EXPECT_EQ(azimuthRuns, 2);
    // Each entry into the averaging step sends the new azimuth with pitch and roll at zero, so
    // that the tilt is measured without an old offset in it. Back leads to a second entry, hence
    // two.
    EXPECT_EQ(wx.sensor.count("SetOffsetAttitude(150,0,0)"), 2);
    // The last command puts back the offsets from the reply, not the wizard's results. Those stay
    // in the dialog as unsaved edits, which is why Save is enabled at the end.
    EXPECT_EQ(wx.sensor.calls.back(), "SetOffsetAttitude(10,20,30)");
    EXPECT_EQ(dlg.valueText(Axis::Azimuth)->text(), "15.0");
    // An offset is the measured tilt with its sign reversed: an average of 25 becomes -25, shown
    // as -2.5. For roll, -600 becomes 600 and is then held at the limit of 450, shown as 45.0.
    EXPECT_EQ(dlg.valueText(Axis::Pitch)->text(), "-2.5");
    EXPECT_EQ(dlg.valueText(Axis::Roll)->text(), "45.0");
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
}

TEST_F(Orientation, AssistantSkipsTheAzimuthStepWhenItsRowIsOff)
{
    CSetupOrientationDlg dlg;
    dlg.SetDataPtr(&data);
    // Row 1 is azimuth, as its disabled button shows further down. The row is switched off before
    // OnInitDialog runs.
    dlg.EnableOffset(1, false);
    bool azimuthShown = false;
    dlg.runSubDialog = [&](QDialog &d) {
        // Collects over all sub-dialogs that are run, so one showing of the azimuth dialog would
        // be enough to fail the check.
        azimuthShown |= &d == &dlg.azimuthDlg();
        if (&d == &dlg.pitchRollDlg())
            dlg.pitchRollDlg().m_cancelled = 1;
        return 0;
    };
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.changeButton(Axis::Azimuth)->isEnabled());
    dlg.OnButtonWizard();
    EXPECT_FALSE(azimuthShown);
    // The averaging step still zeroes the tilt offsets; with the azimuth step skipped, its current
    // offset of 0 goes along.
    EXPECT_TRUE(wx.sensor.has("SetOffsetAttitude(0,0,0)"));
}

TEST_F(Orientation, LiveValuesReachTheAssistantOnlyWhileItIsOpen)
{
    CSetupOrientationDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.OnInitDialog();
    CSetupPitchRollDlg &assistant = dlg.pitchRollDlg();
    // Sent by address in both messages, so it has to stay in scope until the second pump is done.
    const double pitch = 3.0;
    dlg.Handle().send(WM_MEASUREDDATA_MSG, MdPitch, reinterpret_cast<intptr_t>(&pitch));
    platform::pumpMessages();

    data.simulating = true;
    assistant.OnInitDialog();
    assistant.OnButtonStart();
    // A run takes no samples before its first tick, so without this call the pitch sent next would
    // be ignored.
    assistant.OnTimer(CSetupPitchRollDlg::kTimerId);
    dlg.Handle().send(WM_MEASUREDDATA_MSG, MdPitch, reinterpret_cast<intptr_t>(&pitch));
    platform::pumpMessages();
    assistant.OnOK();
    // The live value of 3.0 degrees, forwarded by the orientation dialog, comes back as 30 tenths.
    EXPECT_EQ(assistant.m_pitch, 30);
}

// ---- the averaging assistant -------------------------------------------------------------------

class Averaging : public Orientation
{
protected:
    // The base version runs first because it fills in the data that the assistant is then given.
    void SetUp() override
    {
        Orientation::SetUp();
        assistant.SetDataPtr(&data);
    }
    // Calls the timer handler directly, so a run of many seconds passes without waiting.
    void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            assistant.OnTimer(CSetupPitchRollDlg::kTimerId);
    }
    // Passes the address of the parameter, which is valid only until this function returns.
    void sample(uintptr_t code, double value)
    {
        assistant.OnMeasuredDataMsg(code, reinterpret_cast<intptr_t>(&value));
    }
    // Being a member of the derived fixture, it is destroyed before data and wx in the base, which
    // it refers to.
    CSetupPitchRollDlg assistant;
};

TEST_F(Averaging, TimeTextFollowsTheSlider)
{
    assistant.OnInitDialog();
    // A freshly opened assistant averages over 20 seconds; the run test below counts its ticks
    // from this.
    EXPECT_EQ(assistant.slider()->value(), 20);
    struct Case
    {
        int seconds;
        const char *text;
    };
    // 59 and 60 sit on either side of the switch to minutes, 90 gives 90 / 60 = 1.5, and the
    // closing 5 shows that the text changes back to seconds.
    for (const Case &c : { Case { 59, "59 seconds" }, Case { 60, "1.0 minute" },
             Case { 90, "1.5 minutes" }, Case { 5, "5 seconds" } }) {
        assistant.slider()->setValue(c.seconds);
        EXPECT_EQ(assistant.averagingText()->text(), c.text);
        EXPECT_EQ(assistant.m_averagingTime, c.seconds);
    }
}

TEST_F(Averaging, ARunTakesSamplesFromTheSecondTickAndEndsAfterItsTime)
{
    data.simulating = true;
    assistant.OnInitDialog();
    assistant.OnButtonStart();
    EXPECT_EQ(assistant.startButton()->text(), "Stop");
    EXPECT_FALSE(assistant.okButton()->isEnabled());
    sample(MdPitch, 10.0); // during the first second: not taken
    tick(1);
    sample(MdPitch, 1.0);
    sample(MdPitch, 45.5); // beyond the limit: not taken
    sample(MdRoll, -45.0);
    // Together with the first tick this makes 20, the full averaging time. The progress bar is
    // already hidden, but the run lasts one more tick and the sample of 2.0 still counts.
    tick(19);
    EXPECT_EQ(assistant.elapsed(), 20);
    EXPECT_TRUE(assistant.progressBar()->isHidden());
    EXPECT_TRUE(assistant.running());
    sample(MdPitch, 2.0);
    tick(1);
    EXPECT_FALSE(assistant.running());
    EXPECT_EQ(assistant.startButton()->text(), "Start");
    sample(MdPitch, 30.0); // after the run
    assistant.OnOK();
    // Only 1.0 and 2.0 were taken, so the average is 1.5 degrees, or 15 tenths. The samples before
    // the first tick, beyond the limit and after the end leave no mark.
    EXPECT_EQ(assistant.m_pitch, 15);
    // A sample of exactly 45 degrees is within the limit; only values beyond it are dropped.
    EXPECT_EQ(assistant.m_roll, -450);
}

TEST_F(Averaging, AveragesAreTruncatedToTenths)
{
    data.simulating = true;
    assistant.OnInitDialog();
    assistant.OnButtonStart();
    tick(1);
    // Five samples of 1.20 and five of 1.32 average 1.26 degrees, or 12.6 tenths. Truncation gives
    // 12 where rounding would give 13.
    for (int i = 0; i < 10; ++i)
        sample(MdPitch, i < 5 ? 1.20 : 1.32);
    assistant.OnButtonStart(); // Stop keeps what was gathered
    assistant.OnOK();
    EXPECT_EQ(assistant.m_pitch, 12);
}

TEST_F(Averaging, ZeroThenOkWithoutARunGivesZero)
{
    // Starts from values other than zero, so the zeros at the end must come from the defaults
    // button and OK, with no samples gathered.
    assistant.m_pitch = 33;
    assistant.m_roll = -7;
    assistant.OnInitDialog();
    assistant.OnButtonDefaults();
    assistant.OnOK();
    EXPECT_EQ(assistant.m_pitch, 0);
    EXPECT_EQ(assistant.m_roll, 0);
}

TEST_F(Averaging, GaugeShowsTheNeedleAndCaptionOfEachAxis)
{
    // Recording is switched on before the dialog opens, since the calls of interest are made while
    // it initialises.
    assistant.gauge()->setRecording(true);
    assistant.m_pitch = 25;
    assistant.OnInitDialog();
    std::vector<CActiveControl::RecordedCall> calls;
    // Calls with id 14 are left out, so that the indexes below count only the remaining ones.
    for (const auto &c : assistant.gauge()->recordedCalls())
        if (c.id != 14)
            calls.push_back(c);
    // An assertion that stops the test, because the next lines index into the list.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].id, 66);
    EXPECT_EQ(calls[0].values[0], instruments::shortValue(1));
    // The calls work in pairs: a number first, then the value that belongs to it. For a pitch of
    // 25 the needle is given -2.5, with the sign reversed, while the caption reads 2.5°.
    EXPECT_EQ(calls[1].values[0], instruments::doubleValue(-2.5));
    EXPECT_EQ(calls[2].values[0], instruments::shortValue(3));
    EXPECT_EQ(calls[3].values[0], instruments::textValue(QStringLiteral("2.5°")));
}

TEST_F(Averaging, OnNmea0183ARunSendsOnlyTheTransducerSentenceAndClosingRestoresTheSet)
{
    // Two sentences are configured, and the run has to pick out XDRB. The assistant is handed the
    // table's address, so table stays in scope for the whole test.
    T_WX0183_ENABLES table;
    table.count = 2;
    CUtility0183::setRecordName(table.record[0], "MDA");
    table.record[0].flags = 1;
    table.record[0].interval = 15;
    CUtility0183::setRecordName(table.record[1], "XDRB");
    table.record[1].interval = 10;
    assistant.SetSentences(&table);
    assistant.OnInitDialog();
    assistant.OnButtonStart();
    // Everything is disabled between the two transmission commands, so the single sentence enabled
    // there is the only one left on during the run.
    const std::vector<std::string> start { "EnableTransmission(false)", "DisableAllWxData()",
        "EnableSentence(sentence)", "EnableTransmission(true)" };
    EXPECT_EQ(wx.sensor.calls, start);
    ASSERT_EQ(wx.sensor.sentences.size(), 1u);
    EXPECT_EQ(CUtility0183::recordName(wx.sensor.sentences[0]), "XDRB");
    // The sentence goes out with interval 7 and not the 10 of the table, and with the lowest flag
    // bit set; the table's own settings are needed again on closing.
    EXPECT_EQ(wx.sensor.sentences[0].interval, 7);
    EXPECT_EQ(wx.sensor.sentences[0].fineInterval, 70);
    EXPECT_TRUE(wx.sensor.sentences[0].flags & 1);

    wx.sensor.calls.clear();
    wx.sensor.sentences.clear();
    assistant.OnButtonBack();
    EXPECT_EQ(assistant.m_back, 1);
    // Leaving by Back sends both table records again, turns transmission on as the last step and
    // closes the dialog.
    EXPECT_EQ(wx.sensor.sentences.size(), 2u);
    EXPECT_EQ(wx.sensor.calls.back(), "EnableTransmission(true)");
    EXPECT_FALSE(assistant.Handle());
}

// With an empty picture folder the averaging assistant opens without a message box, unlike the
// azimuth and roll dialogs, which report each missing picture.
TEST_F(Averaging, MissingFramePictureIsNotReported)
{
    QTemporaryDir empty;
    data.startDirectory = empty.path().toStdString();
    assistant.OnInitDialog();
    EXPECT_TRUE(prompter.messageBoxes().empty());
}

// ---- the offset pictures -----------------------------------------------------------------------

TEST_F(Orientation, AzimuthArrowTurnsWithTheOffset)
{
    CSetupAzimuthDlg dlg;
    dlg.SetDataPtr(&data);
    struct Case
    {
        int offset;
        double degrees; // from straight up, counter-clockwise
    };
    // Small offsets are drawn larger than they are so that they can be seen: one tenth of a degree
    // turns the arrow by 5.9 degrees, while 90.0 degrees is drawn at 92.7.
    for (const Case &c :
        { Case { 0, 0.0 }, Case { 1, 5.9 }, Case { -1, -5.9 }, Case { 900, 92.7 } }) {
        dlg.m_offsetValue = c.offset;
        // Run again for every case on the same dialog, so that the arrow is worked out from the
        // new offset.
        dlg.OnInitDialog();
        const QPoint centre = dlg.sensorCentre(), tip = dlg.arrowTip();
        // Screen y grows downwards, so centre minus tip is positive for an arrow pointing up.
        // Negating the x difference makes a turn to the left positive: a tip 10 pixels left and 10
        // above gives atan2(10, 10), which is 45 degrees.
        const double angle
            = std::atan2(-(tip.x() - centre.x()), centre.y() - tip.y()) * 180.0 / M_PI;
        // Whole pixels on an arrow of about 40 pixels.
        EXPECT_NEAR(angle, c.degrees, 1.5) << c.offset;
        dlg.OnPaint();
        // The arrow's tip is drawn in black on the window.
        EXPECT_TRUE(isDark(dlg.surface().pixelColor(tip))) << c.offset;
    }
    EXPECT_TRUE(prompter.messageBoxes().empty());
}

TEST_F(Orientation, AzimuthEditAndSpinStayWithinHalfATurn)
{
    CSetupAzimuthDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.m_offsetValue = 1795;
    dlg.OnInitDialog();
    // A delta of -1 raises the offset by one tenth. From 1795 this gives 1796, four more steps
    // reach 1800, and a further one changes nothing.
    dlg.OnDeltaposSpinOffset(-1);
    EXPECT_EQ(dlg.offsetEdit()->text(), "179.6");
    dlg.OnDeltaposSpinOffset(-1);
    dlg.OnDeltaposSpinOffset(-1);
    dlg.OnDeltaposSpinOffset(-1);
    dlg.OnDeltaposSpinOffset(-1);
    EXPECT_EQ(dlg.offsetEdit()->text(), "180.0");
    dlg.OnDeltaposSpinOffset(-1);
    EXPECT_EQ(dlg.offsetEdit()->text(), "180.0");
    // The limit also holds for typed text: 200 is pulled back to 180.0 at once, before OK is
    // pressed.
    typeInto(dlg.offsetEdit(), "200");
    EXPECT_EQ(dlg.offsetEdit()->text(), "180.0");
    dlg.OnOK();
    EXPECT_EQ(dlg.m_offsetValue, 1800);
    EXPECT_EQ(dlg.m_cancelled, 0);
}

TEST_F(Orientation, AzimuthAssistantModeReadsNextAndCancelKeepsTheValue)
{
    CSetupAzimuthDlg dlg;
    dlg.SetDataPtr(&data);
    // Has to be set before OnInitDialog, which chooses the button text, the button order and
    // whether the step label shows.
    dlg.m_assistant = 1;
    dlg.m_offsetValue = 50;
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.stepLabel()->isHidden());
    EXPECT_EQ(dlg.okButton()->text(), "Next");
    EXPECT_GT(dlg.okButton()->x(), dlg.cancelButton()->x());
    typeInto(dlg.offsetEdit(), "12");
    dlg.OnCancel();
    EXPECT_EQ(dlg.m_cancelled, 1);

    dlg.m_assistant = 0;
    // The same dialog is opened a second time in plain mode, so OnInitDialog must undo the
    // assistant's layout: OK gets its text back and returns to the left of Cancel.
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.stepLabel()->isHidden());
    EXPECT_EQ(dlg.okButton()->text(), "OK");
    EXPECT_LT(dlg.okButton()->x(), dlg.cancelButton()->x());
}

TEST_F(Orientation, MissingPicturesAreReportedAndTheDialogsStillOpen)
{
    // The folder holds one of the pictures, so for the azimuth dialog only the background is
    // missing.
    QTemporaryDir folder;
    QFile::copy(QDir(NIMBREL_BIN_DIR).filePath("Stelvane_top.bmp"),
        QDir(folder.path()).filePath("Stelvane_top.bmp"));
    data.startDirectory = folder.path().toStdString();
    CSetupAzimuthDlg azimuth;
    azimuth.SetDataPtr(&data);
    azimuth.OnInitDialog();
    azimuth.OnPaint();
    // One missing picture gives two boxes, a general one and one with the file name. The count is
    // taken after OnPaint, so painting without the picture adds none.
    ASSERT_EQ(prompter.messageBoxes().size(), 2u);
    EXPECT_EQ(prompter.messageBoxes()[0].text, "File Not Found!");
    EXPECT_EQ(prompter.messageBoxes()[1].text, "Couldn't find Background.bmp.");
    EXPECT_EQ(prompter.messageBoxes()[1].caption, "ERROR");

    CSetupRollDlg roll;
    roll.SetDataPtr(&data);
    roll.OnInitDialog();
    roll.OnPaint();
    // The roll dialog lacks two pictures, which adds four boxes to the two already there. Indexes
    // 2 and 3 belong to the first of them, so index 3 holds the file name.
    ASSERT_EQ(prompter.messageBoxes().size(), 6u);
    EXPECT_EQ(prompter.messageBoxes()[3].text, "Couldn't find VT_back.bmp.");
}

// A desktop that fails whenever it is asked something.
class FailingPrompter : public platform::Prompter
{
public:
    // Thrown while OnInitDialog is reporting a missing picture, which is how the test makes that
    // method fail part of the way through.
    platform::MessageAnswer messageBox(const platform::MessageBoxRequest &) override
    {
        throw std::runtime_error("no desktop");
    }
    std::optional<std::string> fileDialog(const platform::FileDialogRequest &) override
    {
        throw std::runtime_error("no desktop");
    }
};

TEST_F(Orientation, EachOffsetDialogReportsAFailureInItsOwnWords)
{
    // The current directory belongs to the whole process, so it is remembered here and put back at
    // the end, leaving later tests where they expect to be.
    const QString before = QDir::currentPath();
    QTemporaryDir empty;
    data.startDirectory = empty.path().toStdString();
    platform::DebugOutputCapture debug;
    FailingPrompter failing;
    platform::setPrompter(&failing);
    {
        // The inner block destroys the three dialogs while the failing prompter is still
        // installed.
        CSetupAzimuthDlg azimuth;
        azimuth.SetDataPtr(&data);
        azimuth.OnInitDialog();
        CSetupPitchDlg pitch;
        pitch.SetDataPtr(&data);
        pitch.OnInitDialog();
        CSetupRollDlg roll;
        roll.SetDataPtr(&data);
        roll.OnInitDialog();
    }
    // The fixture's prompter must be put back before failing goes out of scope, or the installed
    // pointer would outlive its object.
    platform::setPrompter(&prompter);
    QDir::setCurrent(before);
    // The exception is caught inside OnInitDialog and ends up as a debug line. The azimuth dialog
    // writes its opening words in capitals, the two tilt dialogs do not.
    EXPECT_TRUE(debug.contains("EXCEPTION THROWN: CSetupAzimuthDlg::OnInitDialog\n"));
    EXPECT_TRUE(debug.contains("Exception Thrown: CSetupPitchDlg::OnInitDialog\n"));
    EXPECT_TRUE(debug.contains("Exception Thrown: CSetupRollDlg::OnInitDialog\n"));
}

TEST_F(Orientation, TiltIsDrawnAtLeastTwoDegreesOffLevel)
{
    struct Case
    {
        int offset;
        double drawn;
    };
    // Level is drawn level, but the smallest offset of 0.1 degrees is drawn at 2.0 so that it can
    // be seen. At the other end 45.0 degrees is drawn at 44.8, and negative offsets mirror the
    // positive ones.
    for (const Case &c : { Case { 0, 0.0 }, Case { 1, 2.0 }, Case { -1, -2.0 }, Case { 450, 44.8 },
             Case { -450, -44.8 } })
        EXPECT_NEAR(CTiltOffsetDlg::DrawnTilt(c.offset), c.drawn, 0.05) << c.offset;
}

// The offset typed key by key: a key that makes no number does not show, and what shows is the
// offset taken.
TEST_F(Orientation, PitchOffsetTakesWhatIsTyped)
{
    CSetupPitchDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.OnInitDialog();
    // The order matters, because all cases use one dialog: "x" is refused and leaves the 2.5 of
    // the case before it. In "1e5" only the e is refused, so 1 and 5 remain and give 15 degrees,
    // or 150 tenths.
    const struct
    {
        const char *keys;
        const char *shown;
        int offset;
    } cases[] = {
        { "1e5", "15", 150 }, { "-12.5", "-12.5", -125 },
        { "2.55", "2.5", 25 }, // tenths of a degree only
        { "x", "2.5", 25 }, // over the whole text: refused, the text stays
        { "60", "45.0", 450 }, // held at the limit
    };
    for (const auto &c : cases) {
        typeInto(dlg.offsetEdit(), QString::fromLatin1(c.keys));
        EXPECT_EQ(dlg.offsetEdit()->text().toStdString(), c.shown) << c.keys;
        // The offset follows the typing; OK is not pressed anywhere in this test.
        EXPECT_EQ(dlg.m_offsetValue, c.offset) << c.keys;
    }
}

TEST_F(Orientation, PitchEditIsHeldAndAMoveLeavesNoTrace)
{
    CSetupPitchDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.OnInitDialog();
    dlg.OnPaint();
    const QRect level = dlg.sensorRect();
    EXPECT_EQ(level.center().x(), dlg.frameRect().center().x());

    typeInto(dlg.offsetEdit(), "60");
    EXPECT_EQ(dlg.offsetEdit()->text(), "45.0");
    const QRect tilted = dlg.sensorRect();
    // Swings from one limit to the other, so the sensor picture has to be removed from its old
    // place and drawn in the new one.
    typeInto(dlg.offsetEdit(), "-45");
    const QRect moved = dlg.sensorRect();
    EXPECT_NE(tilted, moved);

    // What the window shows over both places is what a full paint draws there.
    const QImage partial = dlg.surface().copy(tilted.united(moved));
    // The partial image is a deep copy taken before this full repaint. If the move had left
    // remains of the old picture, the two images would differ.
    dlg.OnPaint();
    EXPECT_EQ(partial, dlg.surface().copy(tilted.united(moved)));
    dlg.OnOK();
    EXPECT_EQ(dlg.m_offsetValue, -450);
}

TEST_F(Orientation, RollSpinStopsAtTheLimitInTheLocaleForm)
{
    CommaLocale comma;
    // Without the locale installed the test would prove nothing, so it stops here with a hint
    // about the setup script.
    ASSERT_TRUE(comma.active()) << CommaLocale::Name << " is missing: run scripts/setup";
    QLocale::setDefault(QLocale(QLocale::German));
    CSetupRollDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.m_offsetValue = -449;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.offsetEdit()->text(), "-44,9");
    // A delta of 1 lowers the offset: -449 becomes -450, shown as -45,0, and the next step is held
    // there.
    dlg.OnDeltaposSpinOffset(1);
    EXPECT_EQ(dlg.offsetEdit()->text(), "-45,0");
    dlg.OnDeltaposSpinOffset(1);
    EXPECT_EQ(dlg.offsetEdit()->text(), "-45,0");
    dlg.OnCancel();
    EXPECT_EQ(dlg.m_cancelled, 1);
    QLocale::setDefault(QLocale::c());
}

TEST_F(Orientation, SpinsKeepTheirTenthsUnderACommaLocale)
{
    CommaLocale comma;
    ASSERT_TRUE(comma.active()) << CommaLocale::Name << " is missing: run scripts/setup";
    QLocale::setDefault(QLocale(QLocale::German));
    CSetupAzimuthDlg azimuth;
    CSetupPitchDlg pitch;
    CSetupRollDlg roll;
    // All three dialogs share the picture dialog base, so the same steps can run through a base
    // pointer.
    for (COffsetPictureDlg *dlg :
        std::initializer_list<COffsetPictureDlg *> { &azimuth, &pitch, &roll }) {
        dlg->SetDataPtr(&data);
        dlg->m_offsetValue = 15;
        dlg->OnInitDialog();
        EXPECT_EQ(dlg->offsetEdit()->text(), "1,5");
        // The step has to read "1,5" with its comma. If reading stopped at the comma, the tenths
        // would be lost and 1 degree would go up to 1,1 instead of 1,6.
        dlg->OnDeltaposSpinOffset(-1);
        EXPECT_EQ(dlg->offsetEdit()->text(), "1,6");
        dlg->OnOK();
        EXPECT_EQ(dlg->m_offsetValue, 16);
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(Orientation, ChangeRunsTheAzimuthDialogModally)
{
    CSetupOrientationDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.OnInitDialog();
    // runSubDialog is left alone here, so the click below blocks until the azimuth dialog closes.
    // The lambda is therefore queued first and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        CSetupAzimuthDlg &azimuth = dlg.azimuthDlg();
        EXPECT_TRUE(azimuth.isVisible());
        azimuth.offsetEdit()->setText(QStringLiteral("-12.5"));
        azimuth.okButton()->click();
    });
    dlg.changeButton(Axis::Azimuth)->click();
    EXPECT_EQ(dlg.editedValue(Axis::Azimuth), -125);
    EXPECT_EQ(dlg.valueText(Axis::Azimuth)->text(), "-12.5");
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
}

TEST_F(Averaging, TheRunTimerTicksWhileTheDialogRuns)
{
    data.simulating = true;
    assistant.slider()->setValue(5);
    QTimer::singleShot(0, [&] {
        // The time is set again once the dialog is running, directly before Start, so the run
        // lasts 5 seconds whatever opening the dialog did to the slider.
        assistant.slider()->setValue(5);
        assistant.startButton()->click();
    });
    // Ends by itself one tick after the time has run out; then OK closes it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A dialog that has not started yet is not running either; the check on elapsed keeps OK
        // from being clicked before the run has begun.
        if (!assistant.running() && assistant.elapsed() > 0)
            assistant.okButton()->click();
    });
    poll.start(50);
    assistant.exec();
    // Five ticks for the averaging time and one more that ends the run.
    EXPECT_EQ(assistant.elapsed(), 6);
    EXPECT_EQ(assistant.startButton()->text(), "Start");
}

} // namespace

TEST_F(Orientation, OkOnTheTiltDialogsWritesTheirTraceLines)
{
    CSetupPitchDlg pitch;
    CSetupRollDlg roll;
    struct Case
    {
        const char *name;
        COffsetPictureDlg *dlg;
        const char *expected;
    };
    const Case cases[] = {
        { "pitch", &pitch,
            "in CSetupPitchDlg::OnOk\nleaving CSetupPitchDlg::OnOk\nin CSetupPitchDlg::CanExit\n"
            "leaving CSetupPitchDlg::CanExit\n" },
        { "roll", &roll, "in CSetupRollDlg::CanExit\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.dlg->SetDataPtr(&data);
        c.dlg->OnInitDialog();
        // Capturing begins after OnInitDialog, so only what OnOK writes is collected.
        platform::DebugOutputCapture debug;
        c.dlg->OnOK();
        // The dialog's own lines, without those of the helpers it uses.
        std::istringstream lines(debug.text());
        std::string own;
        // Keeps just the lines that name one of the two dialog classes, in their original order.
        // The pitch dialog leaves OnOk before it enters CanExit and so writes four lines, while
        // the roll dialog writes a single one.
        for (std::string line; std::getline(lines, line);)
            if (line.find("CSetupPitchDlg::") != std::string::npos
                || line.find("CSetupRollDlg::") != std::string::npos)
                own += line + "\n";
        EXPECT_EQ(own, c.expected);
    }
}
