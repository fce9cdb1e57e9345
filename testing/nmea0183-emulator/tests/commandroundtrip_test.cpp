// The proprietary command set against the emulator's instrument model, without a terminal: the
// command set's sentences go to the model, its replies through the sentence reader back to the
// command set, which reports them.
#include "instrumentmodel.h"

#include "station0183/proprietarycommandset.h"
#include "station0183/sentencereader.h"
#include "station0183/standardcommandset.h"
#include "station0183/tests/recordingcallback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Op = CCommandSet::Op;
using Command = CCommandSet::Command;

// Connects the proprietary command set, the instrument model and the sentence reader in a loop
// within one process. RoundTrip turns commands into sentences, hands them to the model and feeds
// the replies to the reader, whose notifications are recorded by a RecordingCallback. The table
// cases compare the last recorded call of one operation. The separate tests look at the model's
// state, at jobs that need time, at the standard command set and at malformed lines. Time is a
// plain counter that advance() moves, so no test waits.
Command cmd(Op op, std::initializer_list<int64_t> n = {})
{
    Command c;
    c.op = op;
    // Numbers not given keep the defaults of Command. The copy checks no bounds, so the list must
    // not be longer than c.n.
    std::copy(n.begin(), n.end(), c.n.begin());
    return c;
}

// Both intervals are passed separately because the fine one can say more: one case sends 30 with
// 305, which 30 alone could not express.
Command sentence(const char *name, uint32_t flags, int interval, int fine)
{
    Command c = cmd(Op::EnableSentence);
    std::snprintf(c.sentence.name, sizeof c.sentence.name, "%s", name);
    c.sentence.flags = flags;
    c.sentence.interval = interval;
    c.sentence.fineInterval = fine;
    return c;
}

// With read set to false the command stands for a firmware file that could not be read; the case
// FirmwareFileUnreadable expects that to end in BootFileError.
Command firmware(Op op, std::string data, bool read = true)
{
    Command c = cmd(op, { 4800, 1 });
    c.data = std::move(data);
    c.dataRead = read;
    return c;
}

class RoundTrip
{
public:
    // The command set that writes the commands also interprets the proprietary replies, so both
    // directions of its format are tested against the model.
    RoundTrip() { m_reader.setProprietaryHandler(&m_set); }

    // Sends each command, lets the model answer, reads the answers back.
    void run(const std::vector<Command> &commands)
    {
        for (const Command &c : commands) {
            CCommandSet::Result r = m_set.command(c);
            // An answer the command set gives by itself goes straight to the callback, without
            // passing through the model or the reader.
            if (r.localReply)
                r.localReply(m_callback);
            // Ordinary sentences go first, then those of a job, each answered before the next is
            // sent. All of them carry the same time, so a whole firmware image is transferred
            // without the clock moving.
            for (const auto *list : { &r.sentences, &r.jobSentences })
                for (const std::string &s : *list)
                    for (const std::string &reply : model.handleLine(s, m_now))
                        m_reader.feed(reply, ReaderClock { m_now, 0 });
        }
    }
    // Lets time pass for the model and reads what it sends on its own (jobs, not data).
    void advance(int64_t ms)
    {
        // The clock moves before tick(), so work that falls due within the step is done in this
        // call.
        m_now += ms;
        for (const std::string &s : model.tick(m_now))
            if (s.rfind("$PNMB", 0) == 0)
                m_reader.feed(s, ReaderClock { m_now, 0 });
    }
    const RecordingCallback &calls() const { return m_callback; }
    const CSentenceReader &reader() const { return m_reader; }

    // Public so that tests can compare the instrument's state directly, not just its replies. The
    // fixed seed keeps runs alike.
    CInstrumentModel model { 7 };

private:
    CProprietaryCommandSet m_set;
    RecordingCallback m_callback;
    // Declared after m_callback, whose address it takes, and so destroyed before it.
    CSentenceReader m_reader { &m_callback };
    // In milliseconds. run() leaves it alone; only advance() moves it.
    int64_t m_now = 1000;
};

struct RoundTripCase
{
    const char *name;
    std::vector<Command> commands;
    const char *op; // the last call of this operation is compared
    // Only the leading entries are compared. An empty list checks nothing beyond the call having
    // arrived, so a case can leave out trailing numbers it does not care about.
    std::vector<double> numbers; // its first numbers
    std::vector<std::string> texts; // its first texts
};

// Lets the test framework print a failing case by its name rather than as raw bytes.
std::ostream &operator<<(std::ostream &os, const RoundTripCase &c)
{
    return os << c.name;
}

class CommandRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

TEST_P(CommandRoundTrip, AnswersThroughTheNotifications)
{
    const RoundTripCase &c = GetParam();
    RoundTrip trip;
    trip.run(c.commands);
    // A reply with a wrong checksum would otherwise show up only as a missing call, which is
    // harder to trace.
    EXPECT_EQ(trip.reader().counters().badChecksum, 0u);
    RecordedCall call;
    // The last call counts because one command can cause several of the same kind, as the progress
    // of a firmware transfer does.
    ASSERT_TRUE(trip.calls().last(c.op, call)) << "no " << c.op;
    // The size must be asserted before the loop, which would otherwise read past the end of a
    // short call.
    ASSERT_GE(call.numbers.size(), c.numbers.size());
    for (size_t i = 0; i < c.numbers.size(); ++i)
        EXPECT_DOUBLE_EQ(call.numbers[i], c.numbers[i]) << c.op << " number " << i;
    ASSERT_GE(call.texts.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i)
        EXPECT_EQ(call.texts[i], c.texts[i]) << c.op << " text " << i;
}

// Fills the slots of regions a boot loader query did not select. In BootLoaderVersions the mask
// 0b0011 selects two of four, so in each group of four numbers the first two hold values and the
// last two are None.
constexpr double None = 0xFFFFFFFFu;

// Each case starts from a new RoundTrip, so its expectations build on factory settings.
// SavedUserSetComesBack changes DTM, saves, loads the factory set (1) and then the user set (2),
// and must find 1, 30, 300 again. OptionOutOfRangeKept sends 4 for option 2 and must still read
// its factory value 3. In CompassSettings the command -1 reads the record back: gains 1, 2, 3 come
// third to fifth, then the linear values, the angular one and both dampings. The names become test
// names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Proprietary, CommandRoundTrip,
    testing::Values(RoundTripCase { "QueryInfoModel", { cmd(Op::QueryInfo) }, "NotifyInfoModel", {},
                        { "NMB-WX1" } },
        RoundTripCase { "QueryInfoSelfTest", { cmd(Op::QueryInfo) }, "NotifyPOSTResult",
            { 0, 255, 0, 0, 255 }, {} },
        RoundTripCase { "QueryNumberInfo", { cmd(Op::QueryNumberInfo) }, "NotifyInfoNumber", { 7 },
            { "WX1-0100", "EMU00042", "R2" } },
        RoundTripCase { "QueryVersionInfo", { cmd(Op::QueryVersionInfo) }, "NotifyInfoVersion",
            { 15, 3, 3, 0, 0 },
            { "1.04", "2.1", "HW3", "B", "APP", "1.04", "BOOT", "1.00", "", "" } },
        RoundTripCase {
            "QueryFormatCodeApp", { cmd(Op::QueryFormatCode) }, "NotifyFormatCodeApp", { 12 }, {} },
        RoundTripCase {
            "QueryFormatCodeEE", { cmd(Op::QueryFormatCode) }, "NotifyFormatCodeEE", { 12 }, {} },
        RoundTripCase { "QueryEnablesFactory", { cmd(Op::QueryEnables) }, "NotifySettingsEnable",
            { 27, 1, 1, 100, 1000, 0, 10, 100, 1, 10, 100 }, { "MDL", "DTM", "GGA" } },
        RoundTripCase { "EnableSentenceChangesTheActiveSet",
            { sentence("DTM", 3, 30, 305), cmd(Op::QueryEnables) }, "NotifySettingsEnable",
            { 27, 1, 1, 100, 1000, 3, 30, 305 }, { "MDL", "DTM" } },
        RoundTripCase { "LoadFactorySetUndoesAChange",
            { sentence("DTM", 1, 30, 300), cmd(Op::LoadEnables, { 1 }), cmd(Op::QueryEnables) },
            "NotifySettingsEnable", { 27, 1, 1, 100, 1000, 0, 10, 100 }, {} },
        RoundTripCase { "SavedUserSetComesBack",
            { sentence("DTM", 1, 30, 300), cmd(Op::SaveEnables), cmd(Op::LoadEnables, { 1 }),
                cmd(Op::LoadEnables, { 2 }), cmd(Op::QueryEnables) },
            "NotifySettingsEnable", { 27, 1, 1, 100, 1000, 1, 30, 300 }, {} },
        RoundTripCase { "DisableAll", { cmd(Op::DisableAllWxData), cmd(Op::QueryEnables) },
            "NotifySettingsEnable", { 27, 1, 0, 100, 1000, 0, 10, 100, 0 }, {} },
        RoundTripCase { "AttitudeOffsets",
            { cmd(Op::SetOffsetAttitude, { 10, -20, 30 }), cmd(Op::QueryOffsetInfo, { 0, 0 }) },
            "NotifyOffsetAttitude", { 7, 10, -20, 30 }, {} },
        // Options are numbered from 1, as the options record carries them.
        RoundTripCase { "OptionOne", { cmd(Op::SetOption, { 1, 1 }), cmd(Op::QueryOption, { 1 }) },
            "NotifySettingsOption", { 31, 1, 3, 2, 0, 0 }, {} },
        RoundTripCase { "OptionFive", { cmd(Op::SetOption, { 5, 9 }), cmd(Op::QueryOption, { 5 }) },
            "NotifySettingsOption", { 31, 0, 3, 2, 0, 9 }, {} },
        RoundTripCase { "OptionOutOfRangeKept",
            { cmd(Op::SetOption, { 2, 4 }), cmd(Op::QueryOption, { 2 }) }, "NotifySettingsOption",
            { 31, 0, 3, 2, 0, 0 }, {} },
        RoundTripCase { "AltitudeAtFirst", { cmd(Op::QueryFixedAltitude) },
            "NotifySettingsAltitude", { 0, 0, 2 }, {} },
        RoundTripCase { "Altitude",
            { cmd(Op::SetFixedAltitude, { 1234, 1, 2 }), cmd(Op::QueryFixedAltitude) },
            "NotifySettingsAltitude", { 1234, 1, 2 }, {} },
        RoundTripCase { "ResetEEClearsSettings",
            { cmd(Op::SetFixedAltitude, { 1234, 1, 2 }), cmd(Op::ResetEE),
                cmd(Op::QueryFixedAltitude) },
            "NotifySettingsAltitude", { 0, 0, 2 }, {} },
        RoundTripCase { "HeaterAutomaticOff",
            { cmd(Op::EnableAutoHeatLamp, { 0 }), cmd(Op::QueryHeater, { 1 }) }, "NotifyHeater",
            { 0, 0, 0 }, {} },
        RoundTripCase { "CompassSettings",
            { cmd(Op::CompassCalSetGain, { 1, 2, 3 }), cmd(Op::CompassCalSetLinear, { -4, 5, -6 }),
                cmd(Op::CompassCalSetAngular, { 7 }), cmd(Op::CompassCalDampPitchRoll, { 8 }),
                cmd(Op::CompassCalDampRateGyro, { 9 }), cmd(Op::CompassCalCommand, { -1 }) },
            "NotifyCompassCal", { 0, 0, 1, 2, 3, -4, 5, -6, 7, 8, 9, 0 }, {} },
        RoundTripCase { "CompassSetAll",
            { cmd(Op::CompassCalSetAll, { 11, 12, 13, -14, -15, -16, 17 }),
                cmd(Op::CompassCalCommand, { -1 }) },
            "NotifyCompassCal", { 0, 0, 11, 12, 13, -14, -15, -16, 17 }, {} },
        RoundTripCase {
            "CompassStart", { cmd(Op::CompassCalCommand, { 1 }) }, "NotifyCompassCal", { 5 }, {} },
        RoundTripCase { "CompassDefaultDamping",
            { cmd(Op::CompassCalDampPitchRoll, { 8 }), cmd(Op::CompassCalCommand, { 5 }) },
            "NotifyCompassCal", { 0, 0, 1000, 1000, 1000, 0, 0, 0, 0, 10, 5 }, {} },
        RoundTripCase { "BootLoaderVersions", { cmd(Op::BootLoaderQueryVersion, { 0b0011, 1 }) },
            "NotifyBootLoaderInfo",
            { 0, 1040, 1000, None, None, 1000, 1000, None, None, 0x5731, 0x5732, None, None }, {} },
        RoundTripCase { "BootLoaderQueryEnds", { cmd(Op::BootLoaderQueryVersion, { 0b0001, 1 }) },
            "NotifyBootLoaderDone", { 0 }, {} },
        RoundTripCase { "FirmwareProgrammed",
            { firmware(Op::BootLoaderProgram, std::string(1000, 'x')) }, "NotifyBootLoaderDone",
            { 0 }, {} },
        RoundTripCase { "FirmwareProgressEnds",
            { firmware(Op::BootLoaderProgram, std::string(1000, 'x')) }, "NotifyBootLoaderProgram",
            { 100, 0 }, {} },
        RoundTripCase { "FirmwareVerified",
            { firmware(Op::BootLoaderProgram, "image one"),
                firmware(Op::BootLoaderVerify, "image one") },
            "NotifyBootLoaderDone", { 0 }, {} },
        RoundTripCase { "FirmwareDiffers",
            { firmware(Op::BootLoaderProgram, "image one"),
                firmware(Op::BootLoaderVerify, "image two") },
            "NotifyBootLoaderDone", { -88 }, {} },
        RoundTripCase { "FirmwareFileUnreadable", { firmware(Op::BootLoaderProgram, "", false) },
            "NotifyBootLoaderDone", { CCommandSet::BootFileError }, {} },
        RoundTripCase {
            "StopWithoutJob", { cmd(Op::BootLoaderStop) }, "NotifyBootLoaderDone", { 0 }, {} },
        RoundTripCase { "EEFormatJobStarts", { cmd(Op::UpdateEEFormat, { 13, 1, 1 }) },
            "NotifyBootLoaderProgram", { 0, 0 }, {} }),
    [](const testing::TestParamInfo<RoundTripCase> &info) { return info.param.name; });

// Checks the settings in the model itself instead of asking for them back through a query.
TEST(CommandRoundTrip, SettingsReachTheInstrument)
{
    RoundTrip trip;
    trip.run({ cmd(Op::SetOffsetDepth, { 500 }), cmd(Op::SetOffsetTemperature, { 0, -1500 }),
        cmd(Op::EnableTransmission, { 0 }), cmd(Op::ResetRain),
        cmd(Op::EnableAutoHeatLamp, { 1 }) });
    EXPECT_EQ(trip.model.depthOffsetMm(), 500);
    EXPECT_EQ(trip.model.temperatureOffsets()[0], -1500);
    EXPECT_FALSE(trip.model.transmission());
    EXPECT_EQ(trip.model.heater().automatic, 1);
    EXPECT_EQ(trip.model.commandsRefused(), 0u);
    // Five commands must arrive as exactly five; one that was dropped, or split into two
    // sentences, would change the count.
    EXPECT_EQ(trip.model.commandsReceived(), 5u);
}

TEST(CommandRoundTrip, CompassCalibrationCompletesLater)
{
    RoundTrip trip;
    trip.run({ cmd(Op::CompassCalCommand, { 1 }) });
    // The calibration starts at 1000 and takes 3000 ms. This step leads to 3900, where the state
    // must still be 5 (running); the next one leads to 4100, past the end, where it must be 1.
    trip.advance(CInstrumentModel::CompassCalibrationMs - 100);
    RecordedCall call;
    ASSERT_TRUE(trip.calls().last("NotifyCompassCal", call));
    EXPECT_EQ(call.numbers[0], 5);
    trip.advance(200);
    ASSERT_TRUE(trip.calls().last("NotifyCompassCal", call));
    EXPECT_EQ(call.numbers[0], 1);
}

// The job's steps fall due over time, so the clock moves in five steps of 250 ms, from 1000 to
// 2250.
TEST(CommandRoundTrip, EEFormatJobEndsWithTheNewFormat)
{
    RoundTrip trip;
    trip.run({ cmd(Op::UpdateEEFormat, { 13, 1, 1 }) });
    for (int i = 0; i < 5; ++i)
        trip.advance(250);
    // Exactly one, so ticks after the end of the job must not report it again.
    EXPECT_EQ(trip.calls().count("NotifyBootLoaderDone"), 1u);
    trip.run({ cmd(Op::QueryFormatCode) });
    RecordedCall call;
    ASSERT_TRUE(trip.calls().last("NotifyFormatCodeEE", call));
    EXPECT_EQ(call.numbers[0], 13);
}

TEST(CommandRoundTrip, ProgrammedImageIsStoredWhole)
{
    RoundTrip trip;
    std::string image;
    // As 31 is odd, its multiples run through all 256 byte values before repeating, and 777 bytes
    // cover them three times with 9 left over. The image thus holds zeros, line ends, '$' and '*',
    // which must not disturb the sentences carrying it.
    for (int i = 0; i < 777; ++i)
        image.push_back(char(i * 31));
    trip.run({ firmware(Op::BootLoaderProgram, image) });
    EXPECT_EQ(trip.model.firmwareImage(), image);
    // progress in steps, never backwards
    double last = -1;
    // Starting from -1 lets a first progress of 0 pass. Equal values in a row are allowed, and the
    // final check for 100 also fails if no progress was reported at all.
    for (const auto &c : trip.calls().calls()) {
        if (c.op != "NotifyBootLoaderProgram")
            continue;
        EXPECT_GE(c.numbers[0], last);
        last = c.numbers[0];
    }
    EXPECT_EQ(last, 100);
}

TEST(CommandRoundTrip, StandardSetSendsNothingAndInventsNothing)
{
    CStandardCommandSet set;
    RecordingCallback cb;
    // Relies on BootLoaderStop having the highest value in Op; an operation added after it would
    // not be covered.
    for (int op = 0; op <= int(Op::BootLoaderStop); ++op) {
        // The numbers, text and image are filled in so that silence cannot be explained by a
        // missing argument.
        Command c = cmd(Op(op), { 1, 2, 3 });
        c.text = "x";
        c.dataRead = true;
        c.data = "image";
        const CCommandSet::Result r = set.command(c);
        EXPECT_TRUE(r.sentences.empty()) << op;
        EXPECT_TRUE(r.jobSentences.empty()) << op;
        // Calling an empty std::function would throw, and most operations here answer nothing.
        if (r.localReply)
            r.localReply(cb);
    }
    // the four jobs end at once, negatively; nothing else answers
    const auto calls = cb.calls();
    // Asserted, because the loop below would pass without checking anything if no call had been
    // recorded.
    ASSERT_EQ(calls.size(), 4u);
    for (const auto &c : calls) {
        EXPECT_EQ(c.op, "NotifyBootLoaderDone");
        EXPECT_EQ(c.numbers[0], CCommandSet::BootNotInBootLoader);
    }
}

TEST(CommandRoundTrip, TextsCannotBreakTheSentence)
{
    RoundTrip trip;
    Command c = cmd(Op::ResetRain);
    // Holds the field separator, the checksum mark, both start characters and a line end. Any of
    // them left in the field could end the sentence early or shift its fields, and the model would
    // refuse it.
    c.text = "ALL,*$\r\n!x";
    trip.run({ c });
    EXPECT_EQ(trip.model.commandsRefused(), 0u);
    EXPECT_EQ(CProprietaryCommandSet::fieldText("a,b*c$d!e\x01"), "abcde");
}

// The lines are written by hand and go straight to the model. Several miss a bound by one: options
// run from 1 to 5, so 0 and 6 are refused, and 400001 is just above MaxAltitude. In "SALT,0,2,1"
// the use for 2-D fixes is 2, where only 0 and 1 exist.
TEST(CommandRoundTrip, ModelRefusesMalformedCommands)
{
    CInstrumentModel model;
    const char *bad[]
        = { "PNMB,SOFA,1,2", "PNMB,LENB,7", "PNMB,NOPE", "PNMB,BLW,0,00", "PNMB,QOPT,0",
              "PNMB,QOPT,6", "PNMB,SOPT,3,5", "PNMB,SALT,0,2,1", "PNMB,SALT,400001,0,1" };
    for (const char *body : bad) {
        // makeSentence() supplies the framing and a matching checksum, so the refusal must come
        // from the content.
        const auto replies = model.handleLine(nmea0183::makeSentence(body), 0);
        ASSERT_EQ(replies.size(), 1u) << body;
        EXPECT_NE(replies[0].find("ACK"), std::string::npos) << body;
        // The last field before the checksum is the status, and 1 there means refused.
        EXPECT_NE(replies[0].find(",1*"), std::string::npos) << body;
    }
    EXPECT_EQ(model.commandsRefused(), std::size(bad));
    // a wrong checksum is not a command at all
    EXPECT_TRUE(model.handleLine("$PNMB,QID*00\r\n", 0).empty());
}

} // namespace
