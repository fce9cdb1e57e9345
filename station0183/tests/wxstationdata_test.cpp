// The station object against the instrument emulator on a pseudo-terminal: the stream calls, the
// faults, unplugging, and the command set's round trips through a real terminal.
#include "station0183/wxstationdata.h"

#include "instrumentemulator.h"
#include "platform/messages.h"
#include "platform/tests/registrytestsupport.h"
#include "station0183/tests/recordingcallback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Fault = CInstrumentEmulator::Fault;

// Generous: the wait ends as soon as the condition holds, and CI machines may be loaded.
bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit = 60000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

std::string fileText(const std::filesystem::path &file)
{
    std::ifstream in(file);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Records the thread of every call as well.
class ThreadRecordingCallback : public RecordingCallback
{
public:
    void NotifyAirTempC(double v) override
    {
        note();
        RecordingCallback::NotifyAirTempC(v);
    }
    void NotifyHeading(double m, double t) override
    {
        note();
        RecordingCallback::NotifyHeading(m, t);
    }
    void NotifyBootLoaderDone(int r) override
    {
        note();
        RecordingCallback::NotifyBootLoaderDone(r);
    }
    std::set<std::thread::id> threads() const
    {
        std::lock_guard lock(m_threadMutex);
        return m_threads;
    }

private:
    void note()
    {
        std::lock_guard lock(m_threadMutex);
        m_threads.insert(std::this_thread::get_id());
    }
    mutable std::mutex m_threadMutex;
    std::set<std::thread::id> m_threads;
};

class StationWithEmulator : public testing::Test
{
protected:
    // `prepare` sets the instrument up, and `fault` is in place, before it sends its first line:
    // set later, the line sent first can reach a station started meanwhile.
    void startEmulator(int baud = 4800, const std::function<void(CInstrumentModel &)> &prepare = {},
        Fault fault = Fault::None)
    {
        CInstrumentEmulator::Options options;
        options.baud = baud;
        options.drift = false;
        emulator = std::make_unique<CInstrumentEmulator>(options);
        emulator->setFault(fault);
        emulator->withModel([&](CInstrumentModel &m) {
            m.setValue(CInstrumentModel::Quantity::AirTempC, -7.5);
            if (prepare)
                prepare(m);
        });
        std::string error;
        ASSERT_TRUE(emulator->start(&error)) << error;
        ASSERT_GT(emulator->comPort(), 0);
    }
    void startStation(int baud = 4800)
    {
        ASSERT_TRUE(station.Init(nullptr, &callback, hives.dir.c_str(), false));
        ASSERT_TRUE(station.StartWxDataStream(emulator->comPort(), baud, false, 0));
    }
    // The stream started on an instrument that keeps quiet about itself until told otherwise:
    // its command set stays the standard one.
    void startStationOnAQuietInstrument()
    {
        ASSERT_NO_FATAL_FAILURE(startEmulator(4800, [](CInstrumentModel &m) {
            m.handleLine(nmea0183::makeSentence("PNMB,SEN,MDL,0,100,0"), 0);
        }));
        ASSERT_NO_FATAL_FAILURE(startStation());
        ASSERT_TRUE(waitFor([&] { return station.DataStreamInitiated(); }));
        ASSERT_EQ(station.CommandSetKind(), CCommandSet::Kind::Standard);
    }
    void TearDown() override
    {
        station.CleanUp();
        if (emulator)
            emulator->stop();
    }

    testsupport::TempHives hives;
    std::unique_ptr<CInstrumentEmulator> emulator;
    ThreadRecordingCallback callback;
    CWxStationData station;
};

TEST_F(StationWithEmulator, StreamStartsAndValuesArriveOnTheReaderThread)
{
    startEmulator();
    startStation();
    EXPECT_TRUE(station.GetCommStatus());
    EXPECT_EQ(station.GetCommBaud(), 4800);
    ASSERT_TRUE(waitFor([&] { return station.DataStreamInitiated(); }));
    EXPECT_FALSE(station.InvalidCommData());
    EXPECT_FALSE(station.CombinerStreamInitiated());
    EXPECT_NEAR(double(station.GetCommDataTime()), double(std::time(nullptr)), 2.0);
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyAirTempC") > 0; }));
    RecordedCall call;
    ASSERT_TRUE(callback.last("NotifyAirTempC", call));
    EXPECT_DOUBLE_EQ(call.numbers[0], -7.5);
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyHeading") > 0; }));
    const auto threads = callback.threads();
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(StationWithEmulator, StartOnAnOpenPortReopensIt)
{
    startEmulator();
    startStation();
    ASSERT_TRUE(waitFor([&] { return station.DataStreamInitiated(); }));
    ASSERT_TRUE(station.StartWxDataStream(emulator->comPort(), 4800, true, 0));
    ASSERT_TRUE(waitFor([&] { return station.CombinerStreamInitiated(); }));
    EXPECT_TRUE(station.DataStreamInitiated());
}

TEST_F(StationWithEmulator, PortsThatCannotOpen)
{
    startEmulator();
    ASSERT_TRUE(station.Init(nullptr, &callback, nullptr, false));
    EXPECT_FALSE(station.StartWxDataStream(99, 4800, false, 0)); // no such COM port
    EXPECT_FALSE(
        station.StartWxDataStream(emulator->comPort(), 1200, false, 0)); // not a rate we use
    EXPECT_FALSE(station.StartWxDataStream("/nonexistent/tty", 4800, false, 0));
    EXPECT_FALSE(station.GetCommStatus());
    // the device path works as well as the COM number
    EXPECT_TRUE(station.StartWxDataStream(emulator->devicePath(), 4800, false, 0));
}

TEST_F(StationWithEmulator, WrongBaudRateGivesInvalidData)
{
    startEmulator(9600);
    startStation(4800);
    ASSERT_TRUE(waitFor([&] { return station.InvalidCommData(); }));
    EXPECT_FALSE(station.DataStreamInitiated());
    EXPECT_TRUE(callback.calls().empty());
    // at the right rate the data is valid again
    ASSERT_TRUE(station.StartWxDataStream(emulator->comPort(), 9600, false, 0));
    EXPECT_FALSE(station.InvalidCommData());
    ASSERT_TRUE(waitFor([&] { return station.DataStreamInitiated(); }));
}

struct FaultCase
{
    const char *name;
    Fault fault;
    uint64_t CSentenceReader::Counters::*counter;
};

std::ostream &operator<<(std::ostream &os, const FaultCase &c)
{
    return os << c.name;
}

class StationFaults : public StationWithEmulator, public testing::WithParamInterface<FaultCase>
{
};

TEST_P(StationFaults, DroppedCountedAndFlaggedInvalid)
{
    startEmulator(4800, {}, GetParam().fault);
    startStation();
    // Noise may come first, and raise the flag by itself: the instrument's first bytes can leave
    // at the rate the port had before the station set it up.
    ASSERT_TRUE(waitFor(
        [&] { return station.InvalidCommData() && station.Counters().*GetParam().counter > 0; }));
    EXPECT_FALSE(station.DataStreamInitiated());
    EXPECT_TRUE(callback.calls().empty());
    EXPECT_EQ(station.Counters().valid, 0u);
    // the fault ends: valid sentences clear the flag
    emulator->setFault(Fault::None);
    ASSERT_TRUE(waitFor([&] { return station.DataStreamInitiated(); }));
    EXPECT_FALSE(station.InvalidCommData());
}

INSTANTIATE_TEST_SUITE_P(Faults, StationFaults,
    testing::Values(FaultCase { "Garbage", Fault::Garbage, &CSentenceReader::Counters::garbage },
        FaultCase { "BadChecksum", Fault::BadChecksum, &CSentenceReader::Counters::badChecksum },
        FaultCase { "OverLong", Fault::OverLong, &CSentenceReader::Counters::overLong }),
    [](const testing::TestParamInfo<FaultCase> &info) { return info.param.name; });

TEST_F(StationWithEmulator, SilenceIsNeitherStreamNorInvalidData)
{
    startEmulator(4800, {}, Fault::Silence);
    startStation();
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(station.DataStreamInitiated());
    EXPECT_FALSE(station.InvalidCommData());
    EXPECT_TRUE(station.GetCommStatus());
}

TEST_F(StationWithEmulator, UnpluggingEndsTheCommStatus)
{
    startEmulator();
    startStation();
    ASSERT_TRUE(waitFor([&] { return station.DataStreamInitiated(); }));
    emulator->unplug();
    ASSERT_TRUE(waitFor([&] { return !station.GetCommStatus(); }));
    const size_t calls = callback.calls().size();
    station.QueryInfo(); // goes nowhere, harmlessly
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(callback.calls().size(), calls);
    EXPECT_TRUE(station.StopWxDataStream());
}

// Whoever asks the instrument learns whether the command went out: every kind of command, with
// the instrument there and once it is unplugged.
TEST_F(StationWithEmulator, CommandsTellWhetherTheyReachedTheInstrument)
{
    startEmulator();
    startStation();
    station.SetCommandSet(CCommandSet::Kind::Proprietary);
    ASSERT_TRUE(waitFor([&] { return station.DataStreamInitiated(); }));
    EN_SENTENCE_T sentence {};
    std::strncpy(sentence.name, "MDA", sizeof sentence.name - 1);
    const std::pair<const char *, std::function<bool()>> commands[] = {
        { "QueryInfo", [&] { return station.QueryInfo(); } },
        { "QueryPOST", [&] { return station.QueryPOST(); } },
        { "QueryOption", [&] { return station.QueryOption(3); } },
        { "ResetEE", [&] { return station.ResetEE(); } },
        { "EnableTransmission", [&] { return station.EnableTransmission(true); } },
        { "EnableSentence", [&] { return station.EnableSentence(&sentence); } },
        { "CompassCalCommand", [&] { return station.CompassCalCommand(-1); } },
        { "SendCommand", [&] { return station.SendCommand("$PNMB,QFMT*5D"); } },
    };
    for (const auto &[name, command] : commands) {
        EXPECT_TRUE(command()) << name << " with the instrument there";
        EXPECT_TRUE(station.LastCommandSent()) << name;
    }
    emulator->unplug();
    ASSERT_TRUE(waitFor([&] { return !station.GetCommStatus(); }));
    for (const auto &[name, command] : commands) {
        EXPECT_FALSE(command()) << name << " with the instrument unplugged";
        EXPECT_FALSE(station.LastCommandSent()) << name;
    }
}

TEST_F(StationWithEmulator, NoCallbackAfterCleanUp)
{
    startEmulator();
    startStation();
    ASSERT_TRUE(waitFor([&] { return callback.calls().size() > 3; }));
    station.CleanUp();
    const size_t calls = callback.calls().size();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(callback.calls().size(), calls);
    EXPECT_FALSE(station.StartWxDataStream(emulator->comPort(), 4800, false, 0));
}

// --- command sets through the terminal ---

TEST_F(StationWithEmulator, OurInstrumentIsRecognisedAndAnswers)
{
    startEmulator();
    // the instrument announces itself twice a second instead of every ten
    emulator->withModel([](CInstrumentModel &m) {
        return m.handleLine(nmea0183::makeSentence("PNMB,SEN,MDL,1,5,50"), 0);
    });
    startStation();
    ASSERT_TRUE(
        waitFor([&] { return station.CommandSetKind() == CCommandSet::Kind::Proprietary; }));

    station.SetOffsetAttitude(15, -25, 35);
    station.QueryOffsetInfo(0, 0);
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyOffsetAttitude") > 0; }));
    RecordedCall call;
    callback.last("NotifyOffsetAttitude", call);
    EXPECT_EQ(call.numbers, (std::vector<double> { 7, 15, -25, 35 }));

    station.QueryInfo();
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyPOSTResult") > 0; }));
    EXPECT_GE(callback.count("NotifyInfoNumber"), 1u);
    EXPECT_GE(callback.count("NotifyInfoVersion"), 1u);

    EXPECT_TRUE(station.TransmissionEnabled());
    station.EnableTransmission(false);
    EXPECT_FALSE(station.TransmissionEnabled());
    ASSERT_TRUE(waitFor([&] {
        return emulator->withModel([](CInstrumentModel &m) { return !m.transmission(); });
    }));
}

TEST_F(StationWithEmulator, QueriesAskedBeforeOurInstrumentIsRecognisedAreAnsweredAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(startStationOnAQuietInstrument());
    station.QueryVersionInfo();
    station.QueryInfo();
    station.QueryInfo(); // asked twice, sent once
    station.QueryOffsetInfo(0, 0);
    station.SetOffsetDepth(120); // a setting is no query: it is not sent later
    EXPECT_TRUE(emulator->receivedLines().empty());

    emulator->withModel([](CInstrumentModel &m) {
        return m.handleLine(nmea0183::makeSentence("PNMB,SEN,MDL,1,5,50"), 0);
    });
    ASSERT_TRUE(
        waitFor([&] { return station.CommandSetKind() == CCommandSet::Kind::Proprietary; }));
    // The instrument answers in order: once this reply is in, so are those held back.
    station.QueryFormatCode();
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyFormatCodeApp") > 0; }));
    for (const char *op :
        { "NotifyInfoNumber", "NotifyInfoVersion", "NotifyPOSTResult", "NotifyOffsetAttitude" })
        EXPECT_GE(callback.count(op), 1u) << op;
    EXPECT_EQ(emulator->receivedLines(),
        (std::vector<std::string> { nmea0183::makeSentence("PNMB,QVER"),
            nmea0183::makeSentence("PNMB,QID"), nmea0183::makeSentence("PNMB,QOFS,0,0"),
            nmea0183::makeSentence("PNMB,QFMT") }));
    EXPECT_EQ(emulator->withModel([](CInstrumentModel &m) { return m.depthOffsetMm(); }), 0);
}

// Queries held until an instrument shows its command set belong to the instrument on the port
// they were asked for: a stream started again (stopped first or not) on another port does not
// send them to the next one, and one started again on the same port still sends them.
class StationRestart : public StationWithEmulator, public testing::WithParamInterface<bool>
{
};

TEST_P(StationRestart, QueriesHeldForTheLastInstrumentAreDroppedWhenTheStreamStartsAgain)
{
    const bool stopFirst = GetParam();
    ASSERT_NO_FATAL_FAILURE(startStationOnAQuietInstrument());
    station.QueryVersionInfo();
    station.QueryInfo();
    if (stopFirst) {
        ASSERT_TRUE(station.StopWxDataStream());
    }

    // the next one, on another port, announces itself twice a second
    CInstrumentEmulator::Options options;
    options.drift = false;
    CInstrumentEmulator next(options);
    next.withModel([](CInstrumentModel &m) {
        return m.handleLine(nmea0183::makeSentence("PNMB,SEN,MDL,1,5,50"), 0);
    });
    std::string error;
    ASSERT_TRUE(next.start(&error)) << error;
    ASSERT_TRUE(station.StartWxDataStream(next.comPort(), 4800, false, 0));
    ASSERT_TRUE(
        waitFor([&] { return station.CommandSetKind() == CCommandSet::Kind::Proprietary; }));
    // The instrument answers in order: once this reply is in, anything sent before it was seen.
    station.QueryFormatCode();
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyFormatCodeApp") > 0; }));
    EXPECT_EQ(
        next.receivedLines(), (std::vector<std::string> { nmea0183::makeSentence("PNMB,QFMT") }));
    station.StopWxDataStream();
    next.stop();
}

// The same port most likely holds the same instrument: what was asked of it before the stream
// started again is still owed, and goes out once it shows its command set.
TEST_P(StationRestart, QueriesHeldForTheInstrumentSurviveTheStreamStartingAgainOnItsPort)
{
    const bool stopFirst = GetParam();
    ASSERT_NO_FATAL_FAILURE(startStationOnAQuietInstrument());
    station.QueryVersionInfo();
    station.QueryInfo();
    if (stopFirst) {
        ASSERT_TRUE(station.StopWxDataStream());
    }
    ASSERT_TRUE(station.StartWxDataStream(emulator->comPort(), 4800, false, 0));
    EXPECT_TRUE(emulator->receivedLines().empty());

    emulator->withModel([](CInstrumentModel &m) {
        return m.handleLine(nmea0183::makeSentence("PNMB,SEN,MDL,1,5,50"), 0);
    });
    ASSERT_TRUE(
        waitFor([&] { return station.CommandSetKind() == CCommandSet::Kind::Proprietary; }));
    station.QueryFormatCode();
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyFormatCodeApp") > 0; }));
    EXPECT_GE(callback.count("NotifyInfoNumber"), 1u) << "the serial number was never asked";
    EXPECT_GE(callback.count("NotifyInfoVersion"), 1u) << "the versions were never asked";
    EXPECT_EQ(emulator->receivedLines(),
        (std::vector<std::string> { nmea0183::makeSentence("PNMB,QVER"),
            nmea0183::makeSentence("PNMB,QID"), nmea0183::makeSentence("PNMB,QFMT") }));
}

INSTANTIATE_TEST_SUITE_P(
    Restart, StationRestart, testing::Bool(), [](const testing::TestParamInfo<bool> &info) {
        return info.param ? "StoppedFirst" : "StartedOver";
    });

TEST_F(StationWithEmulator, FirmwareJobOverTheTerminal)
{
    startEmulator();
    startStation();
    station.SetCommandSet(CCommandSet::Kind::Proprietary);
    const std::string image = std::string(3000, 'F') + "end";
    {
        std::ofstream(hives.dir / "firmware.bin", std::ios::binary) << image;
    }
    station.BootLoaderProgram("firmware.bin", 4800, 1); // relative to the Init directory
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyBootLoaderDone") > 0; }, 5000ms));
    RecordedCall call;
    callback.last("NotifyBootLoaderDone", call);
    EXPECT_EQ(call.numbers[0], 0);
    EXPECT_EQ(emulator->withModel([](CInstrumentModel &m) { return m.firmwareImage(); }), image);
    EXPECT_GT(callback.count("NotifyBootLoaderProgram"), 3u);

    station.BootLoaderProgram("missing.bin", 4800, 1);
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyBootLoaderDone") > 1; }));
    callback.last("NotifyBootLoaderDone", call);
    EXPECT_EQ(call.numbers[0], CCommandSet::BootFileError);
}

TEST_F(StationWithEmulator, FirmwareJobStops)
{
    startEmulator();
    startStation();
    station.SetCommandSet(CCommandSet::Kind::Proprietary);
    {
        std::ofstream(hives.dir / "big.bin", std::ios::binary) << std::string(2'000'000, 'B');
    }
    station.BootLoaderProgram("big.bin", 4800, 1);
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyBootLoaderProgram") > 0; }));
    station.BootLoaderStop();
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyBootLoaderDone") > 0; }));
    RecordedCall call;
    callback.last("NotifyBootLoaderDone", call);
    EXPECT_EQ(call.numbers[0], CCommandSet::BootStopped);
    EXPECT_TRUE(emulator->withModel([](CInstrumentModel &m) { return m.firmwareImage(); }).empty());
    // the stream goes on
    const size_t headings = callback.count("NotifyHeading");
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyHeading") > headings; }));
}

// A firmware job whose commands cannot go out ends at once with a failure, whoever waits for its
// end would otherwise wait for an answer that never comes: through a port never opened, and
// through one lost while the image goes out.
TEST_F(StationWithEmulator, FirmwareJobThatCannotBeSentEnds)
{
    {
        std::ofstream(hives.dir / "big.bin", std::ios::binary) << std::string(2'000'000, 'B');
    }
    ASSERT_TRUE(station.Init(nullptr, &callback, hives.dir.c_str(), false));
    station.SetCommandSet(CCommandSet::Kind::Proprietary);
    RecordedCall call;
    station.BootLoaderVerify("big.bin", 4800, 1);
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyBootLoaderDone") > 0; }));
    callback.last("NotifyBootLoaderDone", call);
    EXPECT_EQ(call.numbers[0], CCommandSet::BootPortClosed);

    startEmulator();
    ASSERT_TRUE(station.StartWxDataStream(emulator->comPort(), 4800, false, 0));
    station.BootLoaderProgram("big.bin", 4800, 1);
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyBootLoaderProgram") > 0; }));
    emulator->unplug();
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyBootLoaderDone") > 1; }));
    callback.last("NotifyBootLoaderDone", call);
    EXPECT_TRUE(call.numbers[0] == CCommandSet::BootPortClosed
        || call.numbers[0] == CCommandSet::BootNotSent)
        << call.numbers[0];
}

TEST_F(StationWithEmulator, ClearingCachedSettingsLeavesTheInstrumentAlone)
{
    startEmulator();
    startStation();
    station.SetCommandSet(CCommandSet::Kind::Proprietary);
    station.SetOffsetAttitude(1, 2, 3);
    station.SetOption(2, 2);
    station.ClearOffsetInfo(0);
    station.ClearOffsetInfo(1);
    station.ClearOptions();
    station.QueryOffsetInfo(0, 0);
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyOffsetAttitude") > 0; }));
    RecordedCall call;
    callback.last("NotifyOffsetAttitude", call);
    EXPECT_EQ(call.numbers, (std::vector<double> { 7, 1, 2, 3 }));
    EXPECT_EQ(emulator->receivedLines().size(), 3u); // SOFA, SOPT, QOFS
    // option 2 (the GPS fix) at index 1
    EXPECT_EQ(emulator->withModel([](CInstrumentModel &m) { return m.options()[1]; }), 2);
}

TEST_F(StationWithEmulator, StandardSetSendsOnlyWhatSendCommandIsGiven)
{
    startEmulator();
    station.SetAutomaticCommandSet(false);
    startStation();
    ASSERT_TRUE(waitFor([&] { return station.DataStreamInitiated(); }));
    station.QueryInfo();
    station.QueryEnables();
    station.SetOffsetAttitude(1, 2, 3);
    station.EnableTransmission(false);
    EXPECT_TRUE(station.TransmissionEnabled()); // it cannot be switched off
    station.SendCommand("$PNMB,QFMT*5D");
    station.BootLoaderProgram("anything.bin", 4800, 1);
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyBootLoaderDone") > 0; }));
    RecordedCall call;
    callback.last("NotifyBootLoaderDone", call);
    EXPECT_EQ(call.numbers[0], CCommandSet::BootNotInBootLoader);
    // Lines leave in the order they are given: once a command given last has arrived, whatever the
    // calls before it sent has arrived too.
    const std::string query = "$PNMB,QFMT*5D\r\n";
    station.SendCommand("$PNMB,QFMT*5D");
    ASSERT_TRUE(waitFor([&] {
        const auto lines = emulator->receivedLines();
        return std::count(lines.begin(), lines.end(), query) == 2;
    }));
    EXPECT_EQ(emulator->receivedLines(), (std::vector<std::string> { query, query }));
    // The instrument's answers are not decoded while the standard set is chosen. They come before
    // anything the instrument says after them: a new air temperature, say.
    emulator->withModel(
        [](CInstrumentModel &m) { m.setValue(CInstrumentModel::Quantity::AirTempC, 12.5); });
    ASSERT_TRUE(waitFor([&] {
        RecordedCall latest;
        return callback.last("NotifyAirTempC", latest) && latest.numbers[0] == 12.5;
    }));
    EXPECT_EQ(callback.count("NotifyFormatCodeApp"), 0u);
    EXPECT_EQ(station.CommandSetKind(), CCommandSet::Kind::Standard);
}

TEST_F(StationWithEmulator, LogsRawBytesAndDecodedOperations)
{
    startEmulator();
    emulator->withModel([](CInstrumentModel &m) {
        return m.handleLine(nmea0183::makeSentence("PNMB,SEN,MDA,1,2,20"), 0);
    });
    startStation();
    const auto raw = hives.dir / "raw.log", decoded = hives.dir / "decoded.log";
    // The raw log's path names a folder; a file there already, named by hand, is written on.
    std::ofstream(raw).close();
    station.EnableLogging(0, true, raw.c_str());
    station.EnableLogging(1, true, "decoded.log");
    // What arrives from now on is logged, the sentence as it came and the value it carried.
    EXPECT_TRUE(waitFor([&] { return fileText(raw).find("$WIMDA,") != std::string::npos; }))
        << "the raw log holds no MDA sentence";
    EXPECT_TRUE(waitFor([&] {
        return fileText(decoded).find("{\"op\": \"NotifyAirTempC\", \"args\": [-7.5]}")
            != std::string::npos;
    })) << "the decoded log holds no air temperature";
    station.EnableLogging(0, false, nullptr);
    station.EnableLogging(1, false, nullptr);
}

// The communications page's folder browser gives a folder: the raw log goes into a file of its own
// name there. A log that cannot be written is said to be so, and nothing takes the place of a
// folder that is gone.
TEST_F(StationWithEmulator, RawLogIntoAFolderAndALogThatCannotBeWritten)
{
    startEmulator();
    startStation();
    const auto folder = hives.dir / "logs";
    std::filesystem::create_directory(folder);
    EXPECT_TRUE(station.EnableLogging(0, true, folder.c_str()));
    EXPECT_TRUE(waitFor([&] {
        return fileText(folder / CWxStationData::RawLogName).find("$WIMDA,") != std::string::npos;
    })) << "nothing logged in "
        << (folder / CWxStationData::RawLogName);
    EXPECT_TRUE(station.EnableLogging(0, false, nullptr));

    std::filesystem::remove_all(folder);
    EXPECT_FALSE(station.EnableLogging(0, true, folder.c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder)) << "made in the place of the folder " << folder;

    const auto missing = hives.dir / "no such folder" / "raw.log";
    EXPECT_FALSE(station.EnableLogging(0, true, missing.c_str()));
    EXPECT_FALSE(station.EnableLogging(1, true, missing.c_str()));
    EXPECT_TRUE(station.EnableLogging(0, false, missing.c_str()));
}

TEST_F(StationWithEmulator, WaitTransmitIsBounded)
{
    startEmulator();
    startStation();
    station.SetCommandSet(CCommandSet::Kind::Proprietary);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 60; ++i)
        station.QueryInfo(); // 60 x 18 bytes take 2.25 s at 4800 baud
    station.WaitTransmit(100);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 90ms);
    EXPECT_LT(waited, 1000ms);
}

TEST_F(StationWithEmulator, WaitTransmitKeepsTheCallersMessagesFlowing)
{
    startEmulator();
    startStation();
    station.SetCommandSet(CCommandSet::Kind::Proprietary);
    bool waiting = false;
    int handledWhileWaiting = 0;
    platform::MessageTarget window([&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
        handledWhileWaiting += waiting;
        return 0;
    });
    for (int i = 0; i < 60; ++i)
        station.QueryInfo();
    window.post(platform::kAppMessage);
    waiting = true;
    station.WaitTransmit(5000);
    waiting = false;
    EXPECT_EQ(handledWhileWaiting, 1);
}

TEST_F(StationWithEmulator, ReplayedLogReachesTheStation)
{
    startEmulator(4800, [](CInstrumentModel &m) { // the instrument itself says nothing
        m.handleLine(nmea0183::makeSentence("PNMB,TX,0"), 0);
    });
    startStation();
    const auto log = hives.dir / "log.nmea";
    {
        std::ofstream out(log);
        out << nmea0183::makeSentence("YXMTW,11.5,C") << "0 "
            << nmea0183::makeSentence("YXMTW,12.5,C") << "400\t"
            << nmea0183::makeSentence("YXMTW,13.5,C") << "$YXMTW,99.9,C*00\r\n";
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(emulator->replay(log.string(), true));
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyWaterTempC") == 3; }));
    EXPECT_GE(
        std::chrono::steady_clock::now() - start, 350ms); // the third line waited for its time
    RecordedCall call;
    callback.last("NotifyWaterTempC", call);
    EXPECT_EQ(call.numbers[0], 13.5);
    ASSERT_TRUE(waitFor([&] { return station.Counters().badChecksum == 1; }));
    EXPECT_FALSE(emulator->replaying());

    // as fast as possible: a thousand lines at once
    {
        std::ofstream out(log);
        for (int i = 0; i < 1000; ++i)
            out << nmea0183::makeSentence("YXMTW," + std::to_string(i) + ".0,C");
    }
    ASSERT_TRUE(emulator->replay(log.string(), false));
    ASSERT_TRUE(waitFor([&] { return callback.count("NotifyWaterTempC") == 1003; }));
    callback.last("NotifyWaterTempC", call);
    EXPECT_EQ(call.numbers[0], 999);
}

} // namespace
