/*
 * Drives the paddlewheel calibration wizard without a sensor: the fixture hands it replies and
 * timer ticks by direct call, presses its buttons, and then reads back step, texts, recorded bus
 * calls and log file. The step numbers asserted trace the path: 0 waits for the table, 1 offers
 * the choice, 2 waits for START, 3 collects, 4 asks to start over, 5 reports, 7 waits for the
 * read-back and 9 ends. Tests that calibrate announce the sensor before opening, because the
 * wizard queries the address it finds then. The recorded calls accumulate, so tests clear them
 * before a step whose own calls they count.
 */
#include "app/setup/calpaddledlg.h"

#include "app/common/utilityconvert.h"
#include "app/common/windowmessages.h"
#include "app/setup/wizardtimer.h"

#include "calibrationtestsupport.h"
#include "paddletestsupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::MessageAnswer;

constexpr uint8_t WaterSpeedNode = 50;

class PaddleWizard : public testing::Test
{
protected:
    void open()
    {
        // The data pointer and sensor are set before show(), because opening already sends the
        // table query when a water speed sensor is known.
        dlg.SetDataPtr(&data);
        dlg.SetSensor(0);
        dlg.show();
    }
    void onSensor() { data.onNmea2000(WxRoleWaterSpeed, WaterSpeedNode); }
    QString title() { return label(CCalPaddleDlg::IdStep)->text(); }
    QString instructions() { return label(CCalPaddleDlg::IdInstructions)->text(); }
    // Controls carry their numeric id as object name, so the lookup is by that number in text
    // form. A missing control gives null, which the callers here dereference without a check.
    QLabel *label(int id) { return dlg.findChild<QLabel *>(QString::number(id)); }
    QPushButton *button(int id) { return dlg.findChild<QPushButton *>(QString::number(id)); }
    // isHidden() tells whether the control itself was hidden, while isVisible() would also depend
    // on every widget around it being on screen.
    bool shown(int id) { return !dlg.findChild<QWidget *>(QString::number(id))->isHidden(); }

    void table(const T_N2KSPEEDCAL &t)
    {
        // The message argument carries an address. OnSpeedMsg is called directly, so the record
        // needs to live only until the call returns; the helpers below pass the address of a local
        // or a parameter in the same way.
        dlg.OnSpeedMsg(SpSpeedCal, reinterpret_cast<intptr_t>(&t));
    }
    void sog(double knots) { dlg.OnSpeedMsg(SpSog, reinterpret_cast<intptr_t>(&knots)); }
    void water(uint8_t id, double knots)
    {
        ReplyWaterSpeed r;
        r.sequenceId = id;
        r.knots = knots;
        dlg.OnSpeedMsg(SpWaterSpeed, reinterpret_cast<intptr_t>(&r));
    }
    void pulse(uint8_t id, double duration, uint32_t count)
    {
        T_N2KSPEEDPULSE p;
        p.sequence = id;
        p.first = duration;
        p.second = count;
        dlg.OnSpeedMsg(SpSpeedPulse, reinterpret_cast<intptr_t>(&p));
    }
    // No real time passes in these tests: each call stands for one expiry of the wizard's timer,
    // so two minutes of collecting take 120 calls.
    void tick() { dlg.OnTimer(IDT_WIZARD); }
    // One second of a steady run: ground speed, the pulses and the water speed computed from
    // them, then the tick.
    void second(uint8_t id, double groundKnots, double waterKnots, uint32_t pulses = 42)
    {
        // The tick comes last, so that whatever the wizard decides on it can take in this second's
        // samples. Pulse and water speed share one id, which is what lets MatchSamples pair them.
        // The default of 42 pulses in 1.0 s gives 42 Hz.
        sog(groundKnots);
        pulse(id, 1.0, pulses);
        water(id, waterKnots);
        tick();
    }
    // From the table reply to the collection (step 3).
    void toCollection(const T_N2KSPEEDCAL &t)
    {
        table(t);
        // A failing ASSERT leaves only this helper, not the test that called it, so the caller
        // would go on in the wrong step and report further failures.
        ASSERT_EQ(dlg.step(), 1);
        dlg.OnBnClickedAdjust(); // Calibrate
        ASSERT_EQ(dlg.step(), 2);
        dlg.OnBnClickedAdjust(); // START
        ASSERT_EQ(dlg.step(), 3);
    }
    // Collects until steady at the given speeds.
    void collectSteady(double groundKnots, double waterKnots)
    {
        // The bound of 60 keeps a wizard that never turns steady from looping forever. At most 59
        // ticks are sent, fewer than the 120 of the countdown, so leaving step 3 here cannot be a
        // time-out.
        for (uint8_t id = 1; dlg.step() == 3 && id < 60; ++id)
            second(id, groundKnots, waterKnots);
    }

    // Members are destroyed in reverse order, so the folder, the prompter and the data outlive the
    // dialog, which writes its log into the folder and holds a pointer to the data.
    InTempFolder folder;
    platform::ScriptedPrompter prompter;
    platform::DebugOutputCapture debug;
    FakeWxData data;
    TestPaddleDlg dlg;
    // The frequencies are out of order on purpose for the tests: 20, 10, 40.
    // CalibratesTheTableToTheGroundSpeed relies on this to show that the new table comes out
    // sorted while the log keeps the order received.
    const T_N2KSPEEDCAL original = makeTable({ { 20.0, 3.10 }, { 10.0, 1.50 }, { 40.0, 6.0 } });
};

TEST_F(PaddleWizard, OkAndCancelChangePlacesAtEveryOpeningAlike)
{
    // One opening would not be enough: if the buttons were exchanged again relative to their last
    // places, the first and third opening would look right and the second wrong.
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        open();
        EXPECT_EQ(button(CCalPaddleDlg::IdOk)->text(), "Next");
        EXPECT_LT(button(CCalPaddleDlg::IdCancel)->x(), button(CCalPaddleDlg::IdOk)->x());
        dlg.OnCancel();
        ASSERT_FALSE(dlg.isVisible());
    }
}

TEST_F(PaddleWizard, CalibratesTheTableToTheGroundSpeed)
{
    onSensor();
    open();
    EXPECT_EQ(dlg.step(), 0);
    EXPECT_FALSE(shown(CCalPaddleDlg::IdStep));
    EXPECT_EQ(data.calls2000("QueryWaterSpeedCal"),
        (std::vector<std::string> { "QueryWaterSpeedCal(@50)" }));
    EXPECT_TRUE(shown(CCalPaddleDlg::IdCancel));
    EXPECT_FALSE(shown(CCalPaddleDlg::IdOk));

    table(original);
    EXPECT_EQ(title(), "Step 1");
    EXPECT_EQ(button(CCalPaddleDlg::IdAdjust)->text(), "Calibrate");
    EXPECT_EQ(button(CCalPaddleDlg::IdReplace)->text(), "Restore");
    EXPECT_TRUE(instructions().startsWith("Select how the current paddlewheel speed calibration "
                                          "table will be modified:\n\nSelect\n"));

    dlg.OnBnClickedAdjust();
    EXPECT_EQ(title(), "Step 2");
    EXPECT_EQ(button(CCalPaddleDlg::IdAdjust)->text(), "START");
    EXPECT_TRUE(shown(CCalPaddleDlg::IdSpeedLabel));
    sog(4.0);
    EXPECT_EQ(label(CCalPaddleDlg::IdGround)->text(), "4.00 kts");

    // Forgets the table query, so that what is recorded from here on belongs to START and the
    // collection.
    data.wx.nmea2000.calls.clear();
    dlg.OnBnClickedAdjust();
    EXPECT_EQ(title(), "Collecting Data");
    EXPECT_EQ(data.calls2000("SetPgnRate"),
        (std::vector<std::string> { "SetPgnRate(50,65409,1000,-1,65535)" }));
    EXPECT_TRUE(dlg.timerRunning());
    EXPECT_EQ(label(CCalPaddleDlg::IdRemaining)->text(), "2:00");

    // The water speed reads 10 % above the ground speed.
    collectSteady(4.0, 4.4);
    EXPECT_TRUE(dlg.steady());
    // The collection ends by itself once the data is steady, here after 16 seconds with one pulse
    // sample each, and every one of them has found its water speed.
    EXPECT_EQ(dlg.pulseSeries().size(), 16u);
    EXPECT_EQ(dlg.matchedSeries().size(), 16u);
    EXPECT_FALSE(dlg.timerRunning());
    EXPECT_EQ(data.calls2000("SetPgnRate").back(), "SetPgnRate(50,65409,4294967294,-1,65535)");
    EXPECT_EQ(dlg.step(), 5);
    EXPECT_EQ(title(), "Data Report");
    // The water speed is 10 % above the ground speed, yet the text says 9.1 %, because the
    // difference is taken relative to the water speed: (4.4 - 4.0) / 4.4 = 0.0909.
    EXPECT_TRUE(instructions().startsWith(
        "Reported Water Speed is  9.1% OVER  reported Ground Speed.\n\nSelect\n  MODIFY"));
    EXPECT_NEAR(dlg.averages().ratio, 4.0 / 4.4, 1e-9);

    dlg.OnBnClickedAdjust(); // Modify
    EXPECT_EQ(title(), "Calibration Table Status");
    const T_N2KSPEEDCAL &built = dlg.newTable();
    // The pairs are now sorted by frequency and each speed has moved with its own: the 1.50 that
    // stood second for 10 Hz is now first, scaled by 4.0 / 4.4 to about 1.364.
    ASSERT_EQ(built.pairCount, 3u);
    EXPECT_EQ(built.frequency[0], 10.0);
    EXPECT_EQ(built.frequency[1], 20.0);
    EXPECT_EQ(built.frequency[2], 40.0);
    EXPECT_NEAR(built.speed[0], 1.50 * 4.0 / 4.4, 1e-9);
    EXPECT_NEAR(built.speed[2], 6.0 * 4.0 / 4.4, 1e-9);

    data.wx.nmea2000.calls.clear();
    data.connection = 3;
    dlg.OnBnClickedAdjust(); // Save
    EXPECT_EQ(data.calls2000("SetPaddleSpeed"),
        (std::vector<std::string> { "SetPaddleSpeed(5,3,values,@50,3)" }));
    EXPECT_EQ(data.calls2000("QueryWaterSpeedCal"),
        (std::vector<std::string> { "QueryWaterSpeedCal(@50)" }));
    EXPECT_EQ(dlg.waits, 1);
    // Saving is not the end: the table is queried again and the wizard stays in step 7 until the
    // reply arrives. Only a reply that agrees with the table built leads to the success page.
    EXPECT_EQ(dlg.step(), 7);

    table(built);
    EXPECT_EQ(title(), "Calibration Complete");
    EXPECT_TRUE(
        instructions().startsWith("Paddlewheel Speed Calibration completed SUCCESSFULLY.\n"));
    EXPECT_EQ(button(CCalPaddleDlg::IdOk)->text(), "Exit");
    EXPECT_FALSE(shown(CCalPaddleDlg::IdCancel));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.Window());

    const std::string log = InTempFolder::read("LOGFILES/PaddleSpeed.log");
    // The log rounds the speeds to two decimals: 3.10 * 4.0 / 4.4 = 2.818 is written as 2.82, and
    // 6.0 becomes 5.45.
    EXPECT_NE(log.find("ORIGINAL 3: 20.0,3.10; 10.0,1.50; 40.0,6.00; \n"), std::string::npos);
    EXPECT_NE(log.find("Calibrated 3: 10.0,1.36; 20.0,2.82; 40.0,5.45; \n"), std::string::npos);
    EXPECT_NE(log.find("MODIFIED 3: "), std::string::npos);
    // Speeds are averaged in metres per second, not knots: 4.4 knots are 2.26 and 4.0 knots are
    // 2.06, with the ratio 0.9091 that scales the table.
    EXPECT_NE(log.find("AVERAGE 42.0 2.26 2.06 0.9091\n"), std::string::npos);
}

// One wrong read-back and the message it must cause. The name becomes part of the test's name, so
// it may hold only letters, digits and underscores.
struct ReadBack
{
    const char *name;
    T_N2KSPEEDCAL table;
    const char *text;
};

class PaddleVerify : public PaddleWizard, public testing::WithParamInterface<ReadBack>
{
};

TEST_P(PaddleVerify, ReportsWhatTheSensorReadBack)
{
    onSensor();
    open();
    toCollection(original);
    collectSteady(4.0, 4.4);
    dlg.OnBnClickedAdjust(); // Modify
    dlg.OnBnClickedAdjust(); // Save
    table(GetParam().table);
    EXPECT_EQ(instructions().toStdString(),
        std::string(GetParam().text) + "\nSelect\n  RESTART to restart.\n  EXIT to exit.");
    EXPECT_EQ(button(CCalPaddleDlg::IdAdjust)->text(), "Restart");
    // Restart reads the table again.
    data.wx.nmea2000.calls.clear();
    dlg.OnBnClickedAdjust();
    EXPECT_EQ(dlg.step(), 0);
    EXPECT_EQ(data.calls2000("QueryWaterSpeedCal").size(), 1u);
}

// The table written has three pairs, about (10, 1.364), (20, 2.818) and (40, 5.455). The first
// case returns one pair; the second has the right count, but its 2.80 is off by 0.018, while the
// other two speeds differ by less than 0.005.
INSTANTIATE_TEST_SUITE_P(Tables, PaddleVerify,
    testing::Values(
        ReadBack { "pairs", makeTable({ { 10.0, 1.36 } }),
            "Error validating calibration table\nIncorrect number of pairs received.\n" },
        ReadBack { "values", makeTable({ { 10.0, 1.36 }, { 20.0, 2.80 }, { 40.0, 5.45 } }),
            "Error validating calibration table\nIncorrect frequency/speed values received.\n" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaddleWizard, AgreeingSpeedsNeedNoNewTable)
{
    onSensor();
    open();
    toCollection(original);
    collectSteady(4.0, 4.0);
    // With equal speeds the wizard skips the report of step 5 and the saving, and goes straight to
    // the last page. Step 9 also serves cancelled and failed runs, so the text has to be checked
    // as well.
    EXPECT_EQ(dlg.step(), 9);
    EXPECT_TRUE(
        instructions().startsWith("Paddlewheel Speed Calibration completed SUCCESSFULLY.\n"));
    EXPECT_TRUE(data.calls2000("SetPaddleSpeed").empty());
}

TEST_F(PaddleWizard, UnsteadyDataAsksToStartOver)
{
    onSensor();
    open();
    toCollection(original);
    // The 120 ticks use up the 2:00 shown at the start, but the wizard is still in step 3 then; it
    // is the tick after them that ends the collection.
    for (int i = 0; i < 120; ++i)
        tick();
    EXPECT_EQ(dlg.step(), 3);
    tick();
    EXPECT_EQ(dlg.step(), 4);
    EXPECT_TRUE(instructions().startsWith("Insufficient data, please start over."));
    EXPECT_EQ(button(CCalPaddleDlg::IdAdjust)->text(), "Restart");
    // Restart goes back to the choice and keeps the table read before.
    dlg.OnBnClickedAdjust();
    EXPECT_EQ(dlg.step(), 1);
    EXPECT_EQ(dlg.currentTable().pairCount, 3u);
    // Nothing runs now: Cancel closes without a question.
    dlg.OnCancel();
    EXPECT_TRUE(prompter.messageBoxes().empty());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(PaddleWizard, CancelDuringTheCollectionInterruptsIt)
{
    onSensor();
    open();
    toCollection(original);
    second(1, 4.0, 4.4);
    // Two answers to the same question: No leaves the collection running, Yes stops the timer and
    // moves to step 4. The window stays open in both cases, and a further Cancel would be needed
    // to close it.
    prompter.answer(MessageAnswer::No);
    dlg.OnCancel();
    EXPECT_EQ(dlg.step(), 3);
    prompter.answer(MessageAnswer::Yes);
    dlg.OnCancel();
    EXPECT_EQ(dlg.step(), 4);
    EXPECT_TRUE(instructions().startsWith("Speed sampling INTERRUPTED."));
    EXPECT_FALSE(dlg.timerRunning());
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(prompter.messageBoxes().size(), 2u);
    EXPECT_EQ(prompter.messageBoxes()[0].text, "Do you really want to CANCEL the calibration?");
}

TEST_F(PaddleWizard, CancelOnTheDataReportEndsCancelled)
{
    onSensor();
    open();
    toCollection(original);
    collectSteady(4.0, 4.4);
    prompter.answer(MessageAnswer::Yes);
    dlg.OnCancel();
    EXPECT_EQ(dlg.step(), 9);
    EXPECT_EQ(title(), "Calibration Cancelled");
    EXPECT_TRUE(instructions().startsWith("Calibration has been CANCELLED.\n"));
    EXPECT_TRUE(data.calls2000("SetPaddleSpeed").empty());
}

TEST_F(PaddleWizard, SamplesKeptWhileCollecting)
{
    onSensor();
    open();
    toCollection(original);
    // 5 pulses in 0.001 s are not stored, whereas 21 pulses in 0.5 s are, as 21 / 0.5 = 42 Hz.
    pulse(1, 0.001, 5); // too short to give a frequency
    EXPECT_TRUE(dlg.pulseSeries().empty());
    pulse(2, 0.5, 21);
    ASSERT_EQ(dlg.pulseSeries().size(), 1u);
    EXPECT_EQ(dlg.pulseSeries()[0].frequency, 42.0);
    // Unsteady speeds, so the collection runs on to 60 samples; more are dropped.
    for (int i = 0; i < 70; ++i) {
        sog(i % 2 ? 3.0 : 6.0);
        pulse(static_cast<uint8_t>(i), 1.0, i % 2 ? 20 : 60);
        water(static_cast<uint8_t>(i), i % 2 ? 3.0 : 6.0);
    }
    // 71 pulses have been offered by now, one before the loop and 70 in it, so the limit of 60 has
    // dropped 11; of the 70 water speeds it has dropped 10.
    EXPECT_EQ(dlg.pulseSeries().size(), 60u);
    EXPECT_EQ(dlg.waterSeries().size(), 60u);
    EXPECT_FALSE(dlg.steady());
    const std::string log = InTempFolder::read("LOGFILES/PaddleSpeed.log");
    // The short pulse is logged as the newest stored sample, which is none yet: no line.
    EXPECT_EQ(log.find("PULSE 0: 1 "), std::string::npos);
    EXPECT_NE(log.find("PULSE 0: 2 0.500 21 42.00 "), std::string::npos);
    EXPECT_NE(log.find("PULSE 59: "), std::string::npos);
}

TEST_F(PaddleWizard, MatchesPulsesAndWaterSpeedsByIdentifier)
{
    onSensor();
    open();
    toCollection(original);
    // Water samples 1..5, pulses 0, 2, 2, 4, 7: matches at 2, 2 and 4.
    for (uint8_t id : { 1, 2, 3, 4, 5 })
        water(id, 4.0);
    for (uint8_t id : { 0, 2, 2, 4, 7 })
        pulse(id, 1.0, 40);
    dlg.MatchSamples();
    // Pulses 0 and 7 have no water speed and are left out. Both pulses with id 2 pair with the
    // same water sample, so a water sample is not used up by its first match.
    ASSERT_EQ(dlg.matchedSeries().size(), 3u);
    EXPECT_EQ(dlg.matchedSeries()[0].water, CUtilityConvert::Knots_to_MPS(4.0));
}

// A minute of samples can span the end of the sensor's identifier range (0 to 252), after which
// its identifiers start again from 0.
TEST_F(PaddleWizard, MatchesAcrossTheWrapOfTheIdentifiers)
{
    onSensor();
    open();
    toCollection(original);
    for (uint8_t id : { 250, 251, 252, 0, 1, 2, 3 })
        water(id, 4.0);
    // All four pulses have a partner, two before and two after the restart at 0. Matching that
    // took a smaller id for an older sample would stop after 252 and find only two.
    for (uint8_t id : { 251, 252, 0, 2 })
        pulse(id, 1.0, 40);
    dlg.MatchSamples();
    EXPECT_EQ(dlg.matchedSeries().size(), 4u)
        << "pulses after the identifiers started again found no water speed";
}

TEST_F(PaddleWizard, AveragesNeedElevenAgreeingSamples)
{
    for (int count : { 10, 11 }) {
        SCOPED_TRACE(count);
        onSensor();
        open();
        toCollection(original);
        for (int i = 0; i < count; ++i) {
            sog(4.0);
            water(static_cast<uint8_t>(i), 4.4);
            pulse(static_cast<uint8_t>(i), 1.0, 42);
        }
        dlg.MatchSamples();
        // The ids of both series run from 0 to count - 1, so each sample has a match and the count
        // alone decides: 10 are refused, 11 are enough.
        EXPECT_EQ(dlg.CalculateAverages(), count == 11);
        prompter.answer(MessageAnswer::Yes);
        // The first Cancel takes the Yes and only interrupts the collection; the second closes the
        // wizard without a question, so that the next pass can open it afresh.
        dlg.OnCancel();
        dlg.OnCancel();
    }
}

TEST_F(PaddleWizard, UnmatchedSamplesEndInADataError)
{
    onSensor();
    open();
    toCollection(original);
    // Pulse ids stay within 1 to 59 and water ids within 101 to 159, so none can match. Steadiness
    // is judged without matching, so the collection still ends, and the lack of pairs shows only
    // afterwards.
    for (uint8_t id = 1; dlg.step() == 3 && id < 60; ++id) {
        sog(4.0);
        pulse(id, 1.0, 42);
        water(static_cast<uint8_t>(id + 100), 4.4);
        tick();
    }
    EXPECT_TRUE(dlg.matchedSeries().empty());
    EXPECT_EQ(dlg.step(), 9);
    EXPECT_TRUE(instructions().startsWith("Data error\nInvalid number of calibration pairs.\n"));
    EXPECT_EQ(dlg.error(), CCalPaddleDlg::ErrData);
}

TEST_F(PaddleWizard, RestoreAsksThenReadsTheFactoryTable)
{
    onSensor();
    open();
    table(original);
    prompter.answer(MessageAnswer::No);
    dlg.OnBnClickedReplace();
    EXPECT_TRUE(data.calls2000("SetPaddleSpeed").empty());
    EXPECT_EQ(dlg.step(), 1);

    prompter.answer(MessageAnswer::Yes);
    data.wx.nmea2000.calls.clear();
    dlg.OnBnClickedReplace();
    ASSERT_EQ(prompter.messageBoxes().size(), 2u);
    EXPECT_EQ(prompter.messageBoxes()[1].caption, "Confirm Restore");
    EXPECT_EQ(prompter.messageBoxes()[1].icon, platform::MessageIcon::Question);
    EXPECT_EQ(data.calls2000("SetPaddleSpeed"),
        (std::vector<std::string> { "SetPaddleSpeed(5,254,values,@50,1)" }));
    // Restoring returns to step 0 and queries the table again. The next reply is then logged as
    // RESTORED, not ORIGINAL, and the choice page opens with the extra line.
    EXPECT_EQ(dlg.step(), 0);
    EXPECT_EQ(data.calls2000("QueryWaterSpeedCal").size(), 1u);
    table(makeTable({ { 10.0, 1.0 } }));
    EXPECT_TRUE(instructions().startsWith("Paddlewheel/speed table restored.\nSelect how"));
    EXPECT_NE(InTempFolder::read("LOGFILES/PaddleSpeed.log").find("RESTORED 1: 10.0,1.00; "),
        std::string::npos);
}

TEST_F(PaddleWizard, OversizedTablesAreHeldToTheirLimits)
{
    onSensor();
    open();
    T_N2KSPEEDCAL big;
    // The count claims 200 pairs while 30 are filled in. The wizard must cut the count to 30
    // before it goes through the pairs, and it notes the excess in oversizedTables().
    big.pairCount = 200;
    for (int i = 0; i < 30; ++i) {
        big.frequency[i] = 10.0 * (i + 1);
        big.speed[i] = 0.5 * (i + 1);
    }
    toCollection(big);
    EXPECT_EQ(dlg.currentTable().pairCount, 30u);
    EXPECT_EQ(dlg.oversizedTables(), 1);
    collectSteady(4.0, 4.4);
    dlg.OnBnClickedAdjust(); // Modify
    EXPECT_EQ(dlg.newTable().pairCount, 30u);
    // Thirty pairs do not fit the write command: nothing is written.
    dlg.OnBnClickedAdjust(); // Save
    EXPECT_TRUE(data.calls2000("SetPaddleSpeed").empty());
    EXPECT_EQ(dlg.step(), 9);
    EXPECT_TRUE(instructions().startsWith("Data error\nInvalid number of calibration pairs.\n"));
}

TEST_F(PaddleWizard, RepliesReachOnlyAnOpenWizard)
{
    onSensor();
    EXPECT_FALSE(dlg.Window());
    open();
    // The handle is kept past the closing, so that a late reply can be sent to it. Dialog state
    // survives closing, which is why step() can still be read and shows that nothing changed.
    const platform::MessageHandle window = dlg.Window();
    ASSERT_TRUE(window);
    window.send(WM_SPEED_MSG, SpSpeedCal, reinterpret_cast<intptr_t>(&original));
    EXPECT_EQ(dlg.step(), 1);
    window.send(WM_SPEED_MSG, SpSpeedCal, 0); // no record: nothing
    EXPECT_EQ(dlg.step(), 1);
    dlg.OnCancel();
    EXPECT_FALSE(dlg.Window());
    window.send(WM_SPEED_MSG, SpSpeedCal, reinterpret_cast<intptr_t>(&original));
    EXPECT_EQ(dlg.step(), 1);
}

TEST_F(PaddleWizard, OnNmea0183NoTableArrives)
{
    // On this bus opening sends no query, so no reply can move the wizard out of step 0, and
    // Cancel is the way out.
    data.wx.SetCommBus(WxBus0183);
    open();
    EXPECT_EQ(dlg.step(), 0);
    EXPECT_TRUE(data.wx.nmea0183.calls.empty());
    dlg.OnCancel();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

} // namespace
