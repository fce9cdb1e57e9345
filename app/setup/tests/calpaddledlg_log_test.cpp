/*
 * Checks the two text files of the paddlewheel wizard: LogData appends stamped lines to
 * PaddleSpeed.log, and InputSeaTrialData parses SeaTrial.txt into the Replay record. PaddleLog
 * works in a temporary folder and calls both directly on a dialog that is not shown. PaddleReplay
 * builds on it by writing twenty steady records, switching the simulator on and showing the
 * dialog, so that the replay stands in for the sensor. Replayed records are posted as messages,
 * which the tests deliver with pumpMessages.
 */
#include "app/setup/calpaddledlg.h"

#include "app/common/utilityconvert.h"
#include "app/common/windowmessages.h"
#include "app/setup/wizardtimer.h"

#include "platform/tests/commalocale.h"

#include "calibrationtestsupport.h"
#include "paddletestsupport.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::MessageAnswer;

// Has the 22 characters of a real stamp, the last one a space, so the replay finds the tag where
// it would stand in a logged line.
const std::string kStamp = "20261214 10:00:00.000 ";

// Text that ends in a newline gives no extra empty line, and empty text gives no lines, so the
// size can be compared with the number of records written.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class PaddleLog : public testing::Test
{
protected:
    std::vector<std::string> log()
    {
        return linesOf(InTempFolder::read("LOGFILES/PaddleSpeed.log"));
    }
    // The line without its time stamp, which must have the stamp's form.
    static std::string body(const std::string &line)
    {
        static const std::regex stamp(R"(^\d{8} \d\d:\d\d:\d\d\.\d{3} )");
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        // A line shorter than the stamp gives an empty body, because substr would throw for a
        // start beyond the end.
        return line.size() >= 22 ? line.substr(22) : std::string();
    }
    // Tests call this several times on one dialog and expect the counts of the latest text alone,
    // so reading must begin from an empty replay.
    void replay(const std::string &text)
    {
        InTempFolder::write("LOGFILES/SeaTrial.txt", text);
        dlg.InputSeaTrialData();
    }

    InTempFolder folder;
    platform::DebugOutputCapture debug;
    TestPaddleDlg dlg;
};

TEST_F(PaddleLog, TableLinesAndTheLinesWithoutSamples)
{
    const T_N2KSPEEDCAL empty;
    const T_N2KSPEEDCAL two = makeTable({ { 10.0, 1.5 }, { 20.04, 3.105 } });
    // The log line puts these in another order: second, fourth, third, first, giving 42.0, 2.26,
    // 2.06 and 0.9091. The first is the third divided by the fourth: 2.056 / 2.2616 = 0.90909.
    CCalPaddleDlg::Averages averages { 0.90909, 42.04, 2.056, 2.2616 };
    const double knots = 4.0;
    dlg.LogData(CCalPaddleDlg::LogTable, &empty, "ORIGINAL");
    dlg.LogData(CCalPaddleDlg::LogTable, &two, "");
    dlg.LogData(CCalPaddleDlg::LogAverage, &averages, "AVERAGE");
    dlg.LogData(CCalPaddleDlg::LogSog, &knots, "SOG");
    // Sample lines need a stored sample; no record, no line.
    dlg.LogData(CCalPaddleDlg::LogPulse, &knots, "PULSE");
    dlg.LogData(CCalPaddleDlg::LogWater, &knots, "Waterms");
    dlg.LogData(CCalPaddleDlg::LogTable, nullptr, "ORIGINAL");
    const auto lines = log();
    // Seven calls leave four lines. An empty table still gets a line with the count 0, an empty
    // tag leaves just the space before the count, and 20.04 and 3.105 are cut to 20.0 and 3.10.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(body(lines[0]), "ORIGINAL 0: ");
    EXPECT_EQ(body(lines[1]), " 2: 10.0,1.50; 20.0,3.10; ");
    EXPECT_EQ(body(lines[2]), "AVERAGE 42.0 2.26 2.06 0.9091");
    EXPECT_EQ(body(lines[3]), "SOG 4.00 2.06");
}

TEST_F(PaddleLog, WithoutTheFolderNothingIsWritten)
{
    // From here on the relative paths lead to a folder without LOGFILES. Logging must not create
    // it, and a missing replay file gives an empty replay, not a skipped line.
    InTempFolder bare(false);
    const T_N2KSPEEDCAL empty;
    dlg.LogData(CCalPaddleDlg::LogTable, &empty, "ORIGINAL");
    EXPECT_EQ(InTempFolder::read("LOGFILES/PaddleSpeed.log"), "");
    dlg.InputSeaTrialData();
    EXPECT_TRUE(dlg.replay().pulses.empty());
    EXPECT_EQ(dlg.replay().skippedLines, 0);
}

TEST_F(PaddleLog, TimeStampIsTwentyTwoCharacters)
{
    std::FILE *f = std::tmpfile();
    ASSERT_TRUE(f);
    CCalPaddleDlg::LogTimeStamp(f);
    // body cuts lines at this same length, so a change to the stamp has to be made in both places
    // and in kStamp.
    EXPECT_EQ(std::ftell(f), 22);
    std::fclose(f);
}

TEST_F(PaddleLog, ReplayReadsTheLinesTheLogWrites)
{
    replay(kStamp + "PULSE 3: 17 1.000 42 42.00 2.57\n" + kStamp
        + "ORIGINAL 2: 10.0,1.50; 20.0,3.10; \n" + kStamp + "Waterms 3: 17 2.57 2.50\n" + kStamp
        + "SOG: 4.5\n");
    const CCalPaddleDlg::Replay &r = dlg.replay();
    ASSERT_EQ(r.pulses.size(), 1u);
    // The sequence id is the 17 after the colon; the 3 before it is not used for it.
    EXPECT_EQ(r.pulses[0].sequenceId, 17);
    EXPECT_EQ(r.pulses[0].duration, 1.0);
    EXPECT_EQ(r.pulses[0].pulses, 42);
    ASSERT_EQ(r.table.pairCount, 2u);
    EXPECT_EQ(r.table.frequency[1], 20.0);
    EXPECT_EQ(r.table.speed[1], 3.10);
    ASSERT_EQ(r.water.size(), 1u);
    // Water speeds are logged in metres per second and kept in knots, taken from the first value
    // after the id, here 2.57. The ground speed after "SOG:" is in knots already and stays 4.5.
    EXPECT_DOUBLE_EQ(r.water[0].knots, CUtilityConvert::MPS_to_Knots(2.57));
    ASSERT_EQ(r.groundKnots.size(), 1u);
    EXPECT_EQ(r.groundKnots[0], 4.5);
    EXPECT_EQ(r.skippedLines, 0);
}

TEST_F(PaddleLog, LogAndReplayKeepTheirPointUnderACommaLocale)
{
    // In such a locale the C library's number functions write 10,0 and stop reading at a point.
    // The table lines also use the comma to part the two values of a pair, so the point must hold
    // in both directions.
    CommaLocale comma;
    ASSERT_TRUE(comma.active()) << CommaLocale::Name << " is missing: run scripts/setup";
    const T_N2KSPEEDCAL two = makeTable({ { 10.0, 1.5 }, { 20.04, 3.105 } });
    CCalPaddleDlg::Averages averages { 0.90909, 42.04, 2.056, 2.2616 };
    dlg.LogData(CCalPaddleDlg::LogTable, &two, "ORIGINAL");
    dlg.LogData(CCalPaddleDlg::LogAverage, &averages, "AVERAGE");
    const auto lines = log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(body(lines[0]), "ORIGINAL 2: 10.0,1.50; 20.0,3.10; ");
    EXPECT_EQ(body(lines[1]), "AVERAGE 42.0 2.26 2.06 0.9091");

    // The 1.250 and 20.5 have fractions that count: a reader that stopped at the point would still
    // get 1.000 and 20.0 right.
    replay(kStamp + "PULSE 3: 17 1.250 42 42.00 2.57\n" + kStamp
        + "ORIGINAL 2: 10.0,1.50; 20.5,3.10; \n" + kStamp + "Waterms 3: 17 2.57 2.50\n" + kStamp
        + "SOG: 4.5\n");
    const CCalPaddleDlg::Replay &r = dlg.replay();
    ASSERT_EQ(r.pulses.size(), 1u);
    EXPECT_EQ(r.pulses[0].duration, 1.25);
    ASSERT_EQ(r.table.pairCount, 2u);
    EXPECT_EQ(r.table.frequency[1], 20.5);
    EXPECT_EQ(r.table.speed[1], 3.10);
    ASSERT_EQ(r.water.size(), 1u);
    EXPECT_DOUBLE_EQ(r.water[0].knots, CUtilityConvert::MPS_to_Knots(2.57));
    ASSERT_EQ(r.groundKnots.size(), 1u);
    EXPECT_EQ(r.groundKnots[0], 4.5);
    EXPECT_EQ(r.skippedLines, 0);
}

TEST_F(PaddleLog, ReplaySkipsAndCountsUnreadableLines)
{
    struct Case
    {
        const char *name;
        std::string text;
        size_t pulses, water, ground;
        int skipped;
    };
    // A line that is empty, too short or marked with a tag the replay does not use is passed over
    // uncounted. A line counts as skipped when its tag is known but its values are missing or
    // unreadable, and nan and inf are refused although number parsers accept them. A ground speed
    // needs the colon after SOG, which the log's own lines lack. Tags match in either case, and
    // trailing text or a carriage return does no harm.
    const Case cases[] = {
        { "empty and short lines", "\n\nshort\n" + kStamp + "\n", 0, 0, 0, 0 },
        { "other tags", kStamp + "AVERAGE 1 2 3 4\n" + kStamp + "Calibrated 0: \n", 0, 0, 0, 0 },
        { "tags without case", kStamp + "pulse 1: 1 1.0 4\n" + kStamp + "WATERMS 1: 1 2.0\n", 1, 1,
            0, 0 },
        { "values missing", kStamp + "PULSE 1: 7\n" + kStamp + "Waterms 1:\n" + kStamp + "SOG:\n",
            0, 0, 0, 3 },
        { "values not numbers", kStamp + "PULSE 1: a b c\n" + kStamp + "SOG: fast\n", 0, 0, 0, 2 },
        { "values that are no numbers",
            kStamp + "SOG: nan\n" + kStamp + "PULSE 1: 1 inf 4\n" + kStamp + "Waterms 1: 1 -nan\n",
            0, 0, 0, 3 },
        { "the log's own ground speeds", kStamp + "SOG 4.00 2.06\n", 0, 0, 0, 1 },
        { "a line far too long", kStamp + "PULSE 1: 1 1.0 4" + std::string(5000, ' ') + "9\n", 1, 0,
            0, 0 },
        { "carriage returns", kStamp + "SOG: 3.5\r\n", 0, 0, 1, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        replay(c.text);
        EXPECT_EQ(dlg.replay().pulses.size(), c.pulses);
        EXPECT_EQ(dlg.replay().water.size(), c.water);
        EXPECT_EQ(dlg.replay().groundKnots.size(), c.ground);
        EXPECT_EQ(dlg.replay().skippedLines, c.skipped);
    }
}

TEST_F(PaddleLog, ReplayTablesKeepTwentyFivePairsAndTheLastLine)
{
    std::string pairs;
    for (int i = 1; i <= 30; ++i)
        pairs += std::to_string(i) + ".0," + std::to_string(i) + ".00; ";
    replay(kStamp + "ORIGINAL 1: 5.0,0.50; \n" + kStamp + "ORIGINAL 30: " + pairs + "\n");
    // Of the thirty pairs the first 25 stay, so the last slot, index 24, holds 25.0. The single
    // pair of the earlier ORIGINAL line is gone, as a later table replaces it.
    EXPECT_EQ(dlg.replay().table.pairCount, 25u);
    EXPECT_EQ(dlg.replay().table.frequency[24], 25.0);
    // Pieces without a comma are no pairs; a last piece without its ';' is none either.
    replay(kStamp + "ORIGINAL 2: 1.0,2.0;junk;  3.0,4.0; 5.0,6.0\n");
    ASSERT_EQ(dlg.replay().table.pairCount, 2u);
    EXPECT_EQ(dlg.replay().table.frequency[1], 3.0);
    EXPECT_EQ(dlg.replay().skippedLines, 0);
    // A pair that is no pair of numbers is dropped and the line counted.
    replay(kStamp + "ORIGINAL 2: 1.0,nan; x,y; 3.0,4.0; \n");
    // Both "1.0,nan" and "x,y" are dropped, yet the skipped count rises by one, since it counts
    // lines and not pairs.
    ASSERT_EQ(dlg.replay().table.pairCount, 1u);
    EXPECT_EQ(dlg.replay().skippedLines, 1);
}

TEST_F(PaddleLog, ReplayOfTheFixture)
{
    // The sample file is copied to the place and name that InputSeaTrialData reads.
    InTempFolder::write("LOGFILES/SeaTrial.txt",
        InTempFolder::read(std::string(NIMBREL_SETUP_TEST_DATA) + "/seatrial.txt"));
    dlg.InputSeaTrialData();
    const CCalPaddleDlg::Replay &r = dlg.replay();
    EXPECT_EQ(r.table.pairCount, 3u);
    EXPECT_EQ(r.pulses.size(), 6u);
    EXPECT_EQ(r.water.size(), 6u);
    EXPECT_EQ(r.groundKnots.size(), 4u);
    EXPECT_EQ(r.skippedLines, 3);
    EXPECT_TRUE(debug.contains("CCalPaddleDlg::InputSeaTrialData: 3 unreadable lines skipped\n"));
}

// The wizard without a sensor, fed by the replay.
class PaddleReplay : public PaddleLog
{
protected:
    // The file must be written before show, because opening the wizard is what reads it. The
    // twenty records share the same values, which makes the data steady, and their ids run from 1
    // to 20 alike in the pulse and water lines.
    void SetUp() override
    {
        std::string text = kStamp + "ORIGINAL 2: 20.0,3.00; 10.0,1.50; \n";
        for (int i = 1; i <= 20; ++i) {
            text += kStamp + "SOG: 4.0\n";
            text += kStamp + "PULSE " + std::to_string(i) + ": " + std::to_string(i)
                + " 1.000 42 42.00 2.06\n";
            text += kStamp + "Waterms " + std::to_string(i) + ": " + std::to_string(i)
                + " 2.2616 2.06\n";
        }
        InTempFolder::write("LOGFILES/SeaTrial.txt", text);
        data.simulating = true;
        dlg.SetDataPtr(&data);
        dlg.show();
    }
    QString instructions()
    {
        return dlg.findChild<QLabel *>(QString::number(CCalPaddleDlg::IdInstructions))->text();
    }

    FakeWxData data;
    platform::ScriptedPrompter prompter;
};

TEST_F(PaddleReplay, RunsTheWholeCalibrationWithoutASensor)
{
    EXPECT_TRUE(dlg.offline());
    EXPECT_EQ(dlg.step(), 1); // the replayed table arrived at once
    EXPECT_EQ(dlg.currentTable().pairCount, 2u);
    dlg.OnBnClickedAdjust(); // Calibrate: the replay posts 2 kn
    platform::pumpMessages();
    EXPECT_EQ(
        dlg.findChild<QLabel *>(QString::number(CCalPaddleDlg::IdGround))->text(), "2.00 kts");
    dlg.OnBnClickedAdjust(); // START
    // Each tick is followed by delivery of what it posted. The limit of 40 keeps a wizard that
    // never leaves step 3 from looping for ever; the check for step 5 then fails.
    for (int i = 0; i < 40 && dlg.step() == 3; ++i) {
        dlg.OnTimer(IDT_WIZARD);
        platform::pumpMessages();
    }
    EXPECT_TRUE(dlg.steady());
    ASSERT_EQ(dlg.step(), 5);
    // Ground speed over water speed, with 4 knots turned into metres per second: 4.0 * 0.514 =
    // 2.056, and 2.056 / 2.2616 is about 0.9091.
    EXPECT_NEAR(dlg.averages().ratio, 4.0 * 0.514 / 2.2616, 1e-6);
    dlg.OnBnClickedAdjust(); // Modify
    dlg.OnBnClickedAdjust(); // Save: the new table comes back as the sensor's
    EXPECT_EQ(dlg.step(), 9);
    EXPECT_TRUE(
        instructions().startsWith("Paddlewheel Speed Calibration completed SUCCESSFULLY.\n"));
    EXPECT_EQ(dlg.readBackTable().pairCount, 2u);
    EXPECT_TRUE(data.wx.nmea2000.calls.empty());
    EXPECT_TRUE(data.wx.nmea0183.calls.empty());
}

TEST_F(PaddleReplay, PastTheEndTheLastRecordsRepeat)
{
    dlg.OnBnClickedAdjust();
    dlg.OnBnClickedAdjust();
    for (int i = 0; i < 25; ++i)
        dlg.PostSeaTrialData();
    // The index counts posts and not records, so it runs on to 25 although the file has twenty.
    // From the twentieth post on, the record with id 20 is sent again.
    EXPECT_EQ(dlg.replay().index, 25u);
    platform::pumpMessages();
    // Steady data stops the collection after its first ticks; the posted records still arrive.
    const auto &pulses = dlg.pulseSeries();
    ASSERT_EQ(pulses.size(), 25u);
    EXPECT_EQ(pulses[19].sequenceId, 20);
    EXPECT_EQ(pulses[24].sequenceId, 20);
}

TEST_F(PaddleReplay, WithoutAReplayFileTheWizardWaitsAtTheTable)
{
    // SetUp has already opened the wizard with the file, so it is closed, the file removed and the
    // wizard shown again. The empty table proves that nothing of the first replay is left.
    dlg.OnCancel();
    std::remove("LOGFILES/SeaTrial.txt");
    dlg.show();
    EXPECT_EQ(dlg.step(), 1);
    EXPECT_EQ(dlg.currentTable().pairCount, 0u);
    dlg.OnBnClickedAdjust();
    dlg.OnBnClickedAdjust();
    // Nothing to replay: no records arrive and the collection runs out.
    for (int i = 0; i < 121; ++i)
        dlg.OnTimer(IDT_WIZARD);
    platform::pumpMessages();
    EXPECT_TRUE(dlg.pulseSeries().empty());
    EXPECT_EQ(dlg.step(), 4);
}

} // namespace
