/*
 * Walks the compass calibration wizard through its pages by calling its handlers directly, and
 * checks titles, texts, buttons and the commands that reach the fake station libraries. Here open
 * shows the dialog, startRun presses Next twice, report hands over a sensor status and tick stands
 * for the timer, so a run advances when a test asks for it. A simulated run shows its progress
 * page straight after startRun, while a sensor run waits on step 2 for state 5. A reported outcome
 * of 1 or 2 shows at the next tick; a reported stop ends the run at once.
 */
#include "app/setup/calcompassdlg.h"

#include "app/common/windowmessages.h"
#include "app/setup/wizardtimer.h"

#include "calibrationtestsupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using platform::MessageAnswer;

// The wizard with its cancel pause taken out.
class TestCompassDlg : public CCalCompassDlg
{
public:
    // Counts the pauses asked for, so a test can tell that cancelling went through one without
    // having to wait for it.
    int pauses = 0;

protected:
    void Pause(int) override { ++pauses; }
    // The tests give every tick by hand: a real one-second timer would add ticks of its own
    // whenever a test runs longer than a second, as on a loaded machine.
    uint32_t StartTimer(uint32_t, int) override { return 0; }
};

// Builds a sensor status of twelve fields, with the state first, the reason second and 999999 in
// the rest. The same 999999 is the default reason, for reports where the reason does not matter.
std::array<int32_t, 12> status(int state, int reason = 999999)
{
    std::array<int32_t, 12> r;
    r.fill(999999);
    r[0] = state;
    r[1] = reason;
    return r;
}

class CompassWizard : public testing::Test
{
protected:
    // The data pointer and the sensor index are set before show, so they are in place when the
    // wizard opens. Some tests call this repeatedly to reopen the same dialog object.
    void open(bool withData = true)
    {
        if (withData)
            dlg.SetDataPtr(&data);
        dlg.SetSensor(sensorIndex);
        dlg.show();
    }
    QString title() { return label(CCalCompassDlg::IdStep)->text(); }
    QString instructions() { return label(CCalCompassDlg::IdInstructions)->text(); }
    // Controls are looked up by object name, which is their numeric id in decimal. findChild gives
    // null for an id without a widget, and callers use the result at once, so the id must belong
    // to a control of the dialog.
    QLabel *label(int id) { return dlg.findChild<QLabel *>(QString::number(id)); }
    QPushButton *button(int id) { return dlg.findChild<QPushButton *>(QString::number(id)); }
    // Asks for the widget's own hidden state; isVisible would also be false whenever the dialog
    // around it is closed.
    bool shown(QWidget *w) { return !w->isHidden(); }
    void report(int state, int reason = 999999)
    {
        // The record is a local and the wizard gets its address. Because the handler is called
        // directly and not through the queue, it runs while the record still exists.
        const auto r = status(state, reason);
        dlg.OnInfoMsg(InCompassCal, reinterpret_cast<intptr_t>(r.data()));
    }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            dlg.OnTimer(IDT_WIZARD);
    }
    // Next on step 1 and on step 2.
    void startRun()
    {
        dlg.OnOK();
        ASSERT_EQ(title(), "Step 2");
        dlg.OnOK();
    }
    // Covers the NMEA 2000 library alone; tests that use the other bus look at
    // data.wx.nmea0183.calls.
    std::vector<std::string> commands() { return data.calls2000("CompassCalCommand"); }

    platform::ScriptedPrompter prompter;
    platform::DebugOutputCapture debug;
    FakeWxData data;
    // Declared after the prompter, the debug capture and the data, so it is destroyed before them
    // and the pointer given to SetDataPtr stays valid for the dialog's whole life.
    TestCompassDlg dlg;
    int sensorIndex = 0;
};

TEST_F(CompassWizard, DeviceLineOnlyForAKnownSensorOnline)
{
    data.onNmea2000(WxRoleCompass, 40);
    open();
    EXPECT_TRUE(shown(label(CCalCompassDlg::IdDevice)));
    // onNmea2000 supplies an address claim but no product texts, so the labels stand with nothing
    // after them.
    EXPECT_EQ(label(CCalCompassDlg::IdDevice)->text(), "    P/N:     S/N: ");

    struct Case
    {
        const char *name;
        int index;
        bool simulating;
        bool withInterface;
    };
    // Each case departs in one point from the state above that showed the line: the index is -1 or
    // 5 in place of 0, the simulator is on, or the interface is gone.
    const Case cases[] = {
        { "no index", -1, false, true },
        { "index past the table", 5, false, true },
        { "simulating", 0, true, true },
        { "no station interface", 0, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        data.simulating = c.simulating;
        data.withInterface = c.withInterface;
        dlg.SetSensor(c.index);
        EXPECT_FALSE(shown(label(CCalCompassDlg::IdDevice)));
    }
}

TEST_F(CompassWizard, CancelBeforeTheStartClosesWithoutAQuestion)
{
    // No press of Next leaves the wizard on step 1, one press takes it to step 2, and Cancel
    // closes it at once from both. The second pass also shows that a reopened wizard begins at
    // step 1 again.
    for (int next = 0; next < 2; ++next) {
        SCOPED_TRACE(next);
        open();
        EXPECT_EQ(title(), "Step 1");
        EXPECT_EQ(button(CCalCompassDlg::IdOk)->text(), "Next");
        for (int i = 0; i < next; ++i)
            dlg.OnOK();
        dlg.OnCancel();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_FALSE(dlg.Window());
    }
    EXPECT_TRUE(prompter.messageBoxes().empty());
    EXPECT_TRUE(commands().empty());
}

TEST_F(CompassWizard, OkAndCancelChangePlacesAtEveryOpeningAlike)
{
    // Several openings are needed because a swap repeated on buttons that have already changed
    // places would put them back at the second one.
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        open();
        EXPECT_EQ(button(CCalCompassDlg::IdOk)->text(), "Next");
        EXPECT_LT(button(CCalCompassDlg::IdCancel)->x(), button(CCalCompassDlg::IdOk)->x());
        dlg.OnCancel();
        ASSERT_FALSE(dlg.isVisible());
    }
}

TEST_F(CompassWizard, SimulatedRunCompletesOnTheTwentyFirstTick)
{
    data.simulating = true;
    open();
    startRun();
    EXPECT_EQ(title(), "Calibration in Progress");
    EXPECT_TRUE(dlg.timerRunning());
    EXPECT_TRUE(shown(label(CCalCompassDlg::IdRemaining)));
    // A simulated tick takes 15 seconds off the 5:00. One tick leaves 4:45, 19 ticks leave 300 -
    // 285 = 15 seconds, the 20th hides the remaining time and the 21st brings the completed page.
    EXPECT_EQ(label(CCalCompassDlg::IdRemaining)->text(), "5:00");
    tick();
    EXPECT_EQ(label(CCalCompassDlg::IdRemaining)->text(), "4:45");
    tick(18);
    EXPECT_EQ(label(CCalCompassDlg::IdRemaining)->text(), "0:15");
    tick();
    EXPECT_FALSE(shown(label(CCalCompassDlg::IdRemaining)));
    EXPECT_FALSE(shown(label(CCalCompassDlg::IdRemainingLabel)));
    EXPECT_EQ(title(), "Calibration in Progress");
    tick();
    EXPECT_EQ(instructions(), "Calibration COMPLETED successfully.\n\n");
    EXPECT_TRUE(shown(button(CCalCompassDlg::IdOk)));
    EXPECT_EQ(button(CCalCompassDlg::IdOk)->text(), "OK");
    EXPECT_FALSE(shown(button(CCalCompassDlg::IdCancel)));
    EXPECT_FALSE(dlg.timerRunning());
    // A simulated run must not send a command on either bus.
    EXPECT_TRUE(data.wx.nmea2000.calls.empty());
    EXPECT_TRUE(data.wx.nmea0183.calls.empty());
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(debug.contains("Exiting CompassCal\n"));
}

TEST_F(CompassWizard, SimulatedCancelShowsTheCancelledPage)
{
    data.simulating = true;
    open();
    startRun();
    // The answer has to be queued before OnCancel, since the question is asked inside that call.
    prompter.answer(MessageAnswer::Yes);
    dlg.OnCancel();
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].text, "Do you really want to CANCEL the calibration?");
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Cancel confirmation");
    // With no sensor to wait for, a confirmed cancel passes through one pause straight to the
    // cancelled page. The dialog stays open so that the user can read it.
    EXPECT_EQ(dlg.pauses, 1);
    EXPECT_EQ(instructions(), "Calibration has been CANCELLED.\n\n");
    EXPECT_FALSE(dlg.timerRunning());
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(CompassWizard, NoToTheQuestionKeepsTheRunGoing)
{
    data.simulating = true;
    open();
    startRun();
    prompter.answer(MessageAnswer::No);
    dlg.OnCancel();
    // Answering No must leave the page, the timer and the cancel flag as they were before the
    // question.
    EXPECT_EQ(title(), "Calibration in Progress");
    EXPECT_TRUE(dlg.timerRunning());
    EXPECT_FALSE(dlg.flags() & CCalCompassDlg::FlagCancel);
}

struct StartFailure
{
    const char *name;
    int bus;
    bool portGone; // the NMEA 0183 instrument's port
    const char *hint; // null: the start goes out, and the run goes on
};

class CompassStartFailure : public CompassWizard, public testing::WithParamInterface<StartFailure>
{
};

TEST_P(CompassStartFailure, ShowsTheHintOfTheBus)
{
    data.onNmea2000(WxRoleCompass);
    // The refusal on NMEA 2000 is set for each case, also where the other bus is chosen; there it
    // must have no effect, and the state of the port decides.
    data.wx.nmea2000.compassResult = false;
    data.wx.nmea0183.linkUp = !GetParam().portGone;
    // Must follow onNmea2000, which selects NMEA 2000 itself and would overwrite the bus under
    // test.
    data.wx.SetCommBus(GetParam().bus);
    open();
    startRun();
    if (GetParam().hint) {
        const std::string expected
            = std::string("Unable to start calibration.\n\n") + GetParam().hint;
        EXPECT_EQ(instructions().toStdString(), expected);
        EXPECT_EQ(button(CCalCompassDlg::IdOk)->text(), "Restart");
        EXPECT_TRUE(shown(button(CCalCompassDlg::IdCancel)));
        // Restart goes back to step 2, from where one more Next starts a run.
        dlg.OnOK();
        EXPECT_EQ(title(), "Step 2");
    } else {
        // The NMEA 0183 instrument gives no answer to the start: it went out, and that is all.
        EXPECT_EQ(title(), "Step 2");
        EXPECT_FALSE(shown(button(CCalCompassDlg::IdOk)));
        // Command 1 starts the calibration and -1 asks for its status; the query goes out right
        // after the start, before a tick.
        EXPECT_EQ(data.wx.nmea0183.calls,
            (std::vector<std::string> { "CompassCalCommand(1)", "CompassCalCommand(-1)" }));
    }
}

// The name field becomes the last part of the test name, so it may hold only letters, digits and
// underscores and must differ between the cases.
INSTANTIATE_TEST_SUITE_P(Buses, CompassStartFailure,
    testing::Values(StartFailure { "nmea2000", WxBus2000, false, "Insufficient Access.\n" },
        StartFailure { "nmea0183", WxBus0183, false, nullptr },
        StartFailure {
            "nmea0183PortGone", WxBus0183, true, "Check sensor power/communications.\n" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CompassWizard, SensorRunFollowsItsReports)
{
    data.onNmea2000(WxRoleCompass, 40);
    open();
    startRun();
    // The @40 is the address that onNmea2000 gave the sensor; the start goes out first and the
    // status query after it.
    EXPECT_EQ(commands(),
        (std::vector<std::string> { "CompassCalCommand(@40,1,5)", "CompassCalCommand(@40,-1,5)" }));
    // Waits on step 2, OK hidden, until the sensor says it started.
    EXPECT_EQ(title(), "Step 2");
    EXPECT_FALSE(shown(button(CCalCompassDlg::IdOk)));
    EXPECT_FALSE(dlg.timerRunning());
    report(5);
    EXPECT_EQ(title(), "Calibration in Progress");
    EXPECT_TRUE(dlg.timerRunning());

    // Forgetting the earlier calls shows that one tick sends a single status query. A sensor run
    // counts one second for each tick, hence 4:59 and not the 4:45 of a simulated run.
    data.wx.nmea2000.calls.clear();
    tick();
    EXPECT_EQ(commands(), (std::vector<std::string> { "CompassCalCommand(@40,-1,5)" }));
    EXPECT_EQ(dlg.progress(), 1u);
    EXPECT_EQ(label(CCalCompassDlg::IdRemaining)->text(), "4:59");

    // Reports that carry nothing for the wizard.
    report(3);
    report(4);
    tick();
    EXPECT_EQ(title(), "Calibration in Progress");

    // State 2 reports a failure, and its reason 2 selects the tilt text. The report itself leaves
    // the page alone; the next tick changes the page and stops the timer.
    report(2, 2);
    EXPECT_EQ(title(), "Calibration in Progress"); // shown at the next tick
    tick();
    EXPECT_EQ(instructions(),
        "Calibration NOT COMPLETE.\n\nTilt Error\n\nPlease start over.\n\n\nSelect RESTART to "
        "restart.\nSelect CANCEL to cancel Calibration.");
    EXPECT_EQ(button(CCalCompassDlg::IdOk)->text(), "Restart");
    EXPECT_TRUE(shown(button(CCalCompassDlg::IdCancel)));
    EXPECT_FALSE(dlg.timerRunning());
}

TEST_F(CompassWizard, FailureTextsByReason)
{
    struct Case
    {
        int reason;
        const char *middle;
    };
    const Case cases[] = { { 1, "Calibration Timed-Out.\n\n" }, { 3, "" }, { 999999, "" } };
    data.onNmea2000(WxRoleCompass);
    open();
    dlg.OnOK();
    // Each round ends with Restart, which returns to step 2, so the single Next before the loop is
    // enough for all three. Reason 1 adds a sentence of its own, while 3 and 999999 leave the
    // general text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_EQ(title(), "Step 2");
        dlg.OnOK();
        report(5);
        report(2, c.reason);
        tick();
        EXPECT_EQ(instructions().toStdString(),
            std::string("Calibration NOT COMPLETE.\n\n") + c.middle
                + "Please start over.\n\n\nSelect RESTART to restart.\nSelect CANCEL to cancel "
                  "Calibration.");
        dlg.OnOK(); // Restart
    }
    // Cancel on an outcome page closes at once: nothing runs any more.
    dlg.OnOK();
    report(5);
    report(2, 1);
    tick();
    dlg.OnCancel();
    EXPECT_TRUE(prompter.messageBoxes().empty());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(CompassWizard, CompletionAndRestart)
{
    data.onNmea2000(WxRoleCompass);
    open();
    startRun();
    report(5);
    // State 1 reports success. Like a failure it waits for the next tick, and the page it leads
    // to, step 5, has no Cancel button.
    report(1);
    tick();
    EXPECT_EQ(instructions(), "Calibration COMPLETED successfully.\n\n");
    EXPECT_EQ(dlg.step(), 5);
    EXPECT_FALSE(shown(button(CCalCompassDlg::IdCancel)));
}

TEST_F(CompassWizard, WithoutAnEndTheWizardStopsTheSensor)
{
    data.onNmea2000(WxRoleCompass);
    open();
    startRun();
    report(5);
    // At one second for each tick, 300 ticks use up the 5:00 and the wizard still shows progress.
    // Tick 301 first asks for the status as usual and then, with no outcome known, sends command 0
    // to stop the sensor.
    tick(300);
    EXPECT_EQ(title(), "Calibration in Progress");
    data.wx.nmea2000.calls.clear();
    tick();
    EXPECT_EQ(commands(),
        (std::vector<std::string> { "CompassCalCommand(@40,-1,5)", "CompassCalCommand(@40,0,5)" }));
    EXPECT_EQ(instructions(), "Attempting to cancel calibration process.\n\nPlease wait...\n\n");
    EXPECT_FALSE(dlg.timerRunning());
    // The timer has already stopped here, so it is the sensor's report that leads from the waiting
    // page to the cancelled one.
    report(0);
    EXPECT_EQ(instructions(), "Calibration has been CANCELLED.\n\n");
    EXPECT_EQ(button(CCalCompassDlg::IdOk)->text(), "OK");
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(CompassWizard, CancelWhileRunningStopsTheSensor)
{
    data.onNmea2000(WxRoleCompass);
    open();
    startRun();
    report(5);
    data.wx.nmea2000.calls.clear();
    prompter.answer(MessageAnswer::Yes);
    dlg.OnCancel();
    // A cancel by the user sends the stop first and the query second, the reverse of the order at
    // a time-out.
    EXPECT_EQ(commands(),
        (std::vector<std::string> { "CompassCalCommand(@40,0,5)", "CompassCalCommand(@40,-1,5)" }));
    EXPECT_EQ(instructions(), "Attempting to cancel calibration process.\n\nPlease wait...\n\n");
    // State -1 ends the wait just as state 0 does in the other tests.
    report(-1);
    EXPECT_EQ(instructions(), "Calibration has been CANCELLED.\n\n");
    EXPECT_FALSE(dlg.timerRunning());
}

TEST_F(CompassWizard, CancelBeforeTheSensorStartedEndsEvenWithoutAnAnswer)
{
    data.onNmea2000(WxRoleCompass);
    open();
    startRun();
    data.wx.nmea2000.calls.clear();
    prompter.answer(MessageAnswer::Yes);
    dlg.OnCancel();
    EXPECT_EQ(instructions(), "Attempting to cancel calibration process.\n\nPlease wait...\n\n");
    // Before the sensor has reported its start, cancelling sends the stop without a status query
    // after it.
    EXPECT_EQ(commands(), (std::vector<std::string> { "CompassCalCommand(@40,0,5)" }));
    EXPECT_FALSE(shown(button(CCalCompassDlg::IdOk)));
    EXPECT_FALSE(shown(button(CCalCompassDlg::IdCancel)));
    // A late report that the run started changes nothing here.
    report(5);
    EXPECT_EQ(instructions(), "Attempting to cancel calibration process.\n\nPlease wait...\n\n");
    // Without an answer the wait is limited by ticks: nine leave the page unchanged and the tenth
    // moves on to the cancelled page.
    tick(9);
    EXPECT_EQ(instructions(), "Attempting to cancel calibration process.\n\nPlease wait...\n\n");
    tick();
    EXPECT_EQ(instructions(), "Calibration has been CANCELLED.\n\n");
    EXPECT_FALSE(dlg.timerRunning());
}

TEST_F(CompassWizard, StopReportAfterACancelBeforeTheStartLeadsOn)
{
    data.onNmea2000(WxRoleCompass);
    open();
    startRun();
    prompter.answer(MessageAnswer::Yes);
    dlg.OnCancel();
    // A stop report ends the wait at once, with none of the ten ticks needed.
    report(0);
    EXPECT_EQ(instructions(), "Calibration has been CANCELLED.\n\n");
    EXPECT_FALSE(dlg.timerRunning());
}

// However the sensor's report that it stopped reaches a running wizard - answering the tick's
// status query, or on its own between ticks - the run ends on the cancelled page with OK.
struct SensorStop
{
    const char *name;
    int bus;
    // True posts the report ahead of the tick, so that it is waiting in the queue when the tick
    // sends its query; false hands it over directly with no tick following.
    bool duringTheTick;
};

class CompassSensorStop : public CompassWizard, public testing::WithParamInterface<SensorStop>
{
};

TEST_P(CompassSensorStop, EndsOnTheCancelledPage)
{
    data.onNmea2000(WxRoleCompass);
    data.wx.SetCommBus(GetParam().bus);
    open();
    startRun();
    report(5);
    tick(3);
    ASSERT_EQ(title(), "Calibration in Progress");
    // Kept in a local of the test because post takes just the address, and the record must still
    // exist when the message is delivered.
    const auto stopped = status(0);
    if (GetParam().duringTheTick) {
        dlg.Window().post(WM_INFO_MSG, InCompassCal, reinterpret_cast<intptr_t>(stopped.data()));
        tick();
    } else {
        report(0);
    }
    EXPECT_EQ(instructions(), "Calibration has been CANCELLED.\n\n");
    EXPECT_TRUE(shown(button(CCalCompassDlg::IdOk)));
    EXPECT_EQ(button(CCalCompassDlg::IdOk)->text(), "OK");
    EXPECT_FALSE(shown(button(CCalCompassDlg::IdCancel)));
    EXPECT_FALSE(dlg.timerRunning());
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Reports, CompassSensorStop,
    testing::Values(SensorStop { "answerToTheTicksQuery", WxBus2000, true },
        SensorStop { "betweenTicks", WxBus2000, false },
        SensorStop { "byItselfOnNmea0183", WxBus0183, false }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CompassWizard, ReportsReachOnlyAnOpenWizard)
{
    data.onNmea2000(WxRoleCompass);
    EXPECT_FALSE(dlg.Window());
    open();
    startRun();
    // This copy of the handle is kept beyond the closing of the wizard, so that later messages can
    // be aimed at a window that is gone.
    const platform::MessageHandle window = dlg.Window();
    ASSERT_TRUE(window);
    const auto started = status(5);
    window.send(WM_INFO_MSG, InCompassCal, reinterpret_cast<intptr_t>(started.data()));
    EXPECT_EQ(title(), "Calibration in Progress");
    // Other information codes are not for the wizard.
    const auto done = status(1);
    // State 1 would count as success under InCompassCal; sent under another code it must leave the
    // result untouched.
    window.send(WM_INFO_MSG, InModel, reinterpret_cast<intptr_t>(done.data()));
    EXPECT_EQ(dlg.calResult(), CCalCompassDlg::ResultNone);

    // A report that reaches the wizard's old handle after it closed is dropped.
    prompter.answer(MessageAnswer::Yes);
    dlg.OnCancel();
    report(0);
    dlg.OnOK();
    EXPECT_FALSE(dlg.Window());
    // The step is the witness for both ways of delivery: a posted message needs pumpMessages
    // before it could arrive, while a sent one would act within the call.
    const int before = dlg.step();
    window.post(WM_INFO_MSG, InCompassCal, reinterpret_cast<intptr_t>(done.data()));
    platform::pumpMessages();
    EXPECT_EQ(dlg.step(), before);
    window.send(WM_INFO_MSG, InCompassCal, reinterpret_cast<intptr_t>(started.data()));
    EXPECT_EQ(dlg.step(), before);
}

} // namespace
