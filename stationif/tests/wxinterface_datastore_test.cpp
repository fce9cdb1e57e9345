/*
 * Feeds station readings in through the notification callbacks, runs the storing step and reads
 * the resulting .dat files back to compare them record by record. Each record is eight bytes, a
 * float and then a time, both least significant byte first. The fixture gives a test its own
 * directory and a fake clock, and its cycle() runs one step on the test's own thread. Other tests
 * write files by hand and check compaction, log reading and the high and low values. The last two
 * start the real threads, one of them with scripted pauses.
 */
#include "stationif/wxinterface.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/event.h"
#include "platform/namedlock.h"
#include "platform/tests/registrytestsupport.h"

#include "testinterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The defaulted comparison is exact, so an expected value has to be written as the float that was
// stored, such as 11.7f rather than 11.7.
struct Record
{
    float value = 0;
    int32_t time = 0;
    bool operator==(const Record &) const = default;
};

// Lets a failed comparison print {value,time} in place of the raw bytes of the object.
std::ostream &operator<<(std::ostream &out, const Record &r)
{
    return out << '{' << r.value << ',' << r.time << '}';
}

// Builds the file image field by field, so it does not depend on the byte order or padding of the
// machine. For example { 1, 100 } becomes 00 00 80 3F 64 00 00 00.
std::vector<uint8_t> bytesOf(const std::vector<Record> &records)
{
    std::vector<uint8_t> bytes;
    for (const Record &r : records) {
        uint32_t bits;
        std::memcpy(&bits, &r.value, 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(bits >> (8 * i)));
        // The cast to unsigned comes before the shift, so a negative time is taken apart as its
        // plain 32-bit pattern.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(r.time) >> (8 * i)));
    }
    return bytes;
}

// A file that does not exist gives an empty vector and no error, so tests that mean "no file" ask
// fs::exists instead.
std::vector<uint8_t> readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Replaces the whole file. The folder must exist already, and the stream closes on return, so the
// bytes are out before the code under test opens the file.
void writeBytes(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<Record> readRecords(const fs::path &path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    std::vector<Record> records;
    // Only whole groups of eight are read: 11 bytes give one record and the last three are
    // ignored. Tests about torn records therefore check the byte size as well.
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        Record r;
        uint32_t bits = 0, time = 0;
        for (int k = 0; k < 4; ++k) {
            bits |= uint32_t(bytes[i + k]) << (8 * k);
            time |= uint32_t(bytes[i + 4 + k]) << (8 * k);
        }
        std::memcpy(&r.value, &bits, 4);
        r.time = int32_t(time);
        records.push_back(r);
    }
    return records;
}

// Makes these members of CWxInterface callable from a test, so that single steps of the storing
// can be run without the threads.
class StoreInterface : public TestInterface
{
public:
    using CWxInterface::CompactFile;
    using CWxInterface::DataStoreCycle;
    using CWxInterface::DataStoreState;
    using CWxInterface::GetHighLowDataValue;
    using CWxInterface::HighLowPass;
    using CWxInterface::setStartDirectory;
    using CWxInterface::StartDataStoreThreads;
    using CWxInterface::StopDataStoreThreads;
    using CWxInterface::Store;
};

// The order of the members matters. The directory comes from hives, the scoped clock refers to
// clock, and wx is built after both and destroyed before them, so it never outlives the fake time
// it runs on.
class DataStore : public testing::Test
{
protected:
    DataStore()
    {
        dir = hives.dir / "store";
        fs::create_directories(dir);
        setenv("NIMBREL_RUNTIME_DIR", (hives.dir / "run").c_str(), 1);
        wx.setStartDirectory(dir.string());
    }
    ~DataStore() override { unsetenv("NIMBREL_RUNTIME_DIR"); }
    uint32_t now() const { return platform::wallSeconds(); }
    // Hands the same state to each call, so a second cycle in a test continues from the first
    // instead of starting up again.
    void cycle() { wx.DataStoreCycle(state); }

    testsupport::TempHives hives;
    fs::path dir;
    platform::FakeClock clock;
    platform::ScopedClock scoped { clock };
    StoreInterface wx;
    // The same object as wx, seen through the callback interface by which readings are delivered.
    IWxNotifyCallback &nmea = wx;
    StoreInterface::DataStoreState state;
};

TEST_F(DataStore, StoresTheNewestValuesInTheStartDirectory)
{
    wx.SetCommBus(WxBus0183);
    wx.SetWxDataStoreIdType(0, nullptr);
    const uint32_t t = now();
    nmea.NotifyAirTempC(20.5);
    nmea.NotifyHumidityRel(888888.0); // no data: not stored
    nmea.NotifyDewPointC(999999.0); // timed out: not stored
    cycle();
    EXPECT_EQ(readRecords(dir / "AirTempC.dat"), (std::vector<Record> { { 20.5f, int32_t(t) } }));
    EXPECT_FALSE(fs::exists(dir / "HumidityRelPercent.dat"));
    EXPECT_FALSE(fs::exists(dir / "DewpointC.dat"));
    // LastUpdate uses the common record format, but only its time counts here: the value is 0 and
    // the time is that of the cycle.
    EXPECT_EQ(readRecords(dir / "LastUpdate.dat"), (std::vector<Record> { { 0.0f, int32_t(t) } }));

    // A value that is not renewed is stored again with its old time.
    clock.advance(60000);
    cycle();
    EXPECT_EQ(readRecords(dir / "AirTempC.dat").size(), 2u);
    EXPECT_EQ(readRecords(dir / "AirTempC.dat")[1].time, int32_t(t));
}

TEST_F(DataStore, EitherPressureFillsBothFiles)
{
    wx.SetCommBus(WxBus0183);
    wx.SetWxDataStoreIdType(0, nullptr);
    nmea.NotifyBarometricPressureBars(1013.0);
    cycle();
    EXPECT_FLOAT_EQ(readRecords(dir / "BPBars.dat").at(0).value, 1013.0f);
    // 1013 × 0.029529971444518 is about 29.914. The product is formed as a double and then
    // narrowed, because the file holds floats. at(0) throws on an empty file, so a missing record
    // fails the test instead of being read out of bounds.
    EXPECT_FLOAT_EQ(readRecords(dir / "BPIn.dat").at(0).value, float(1013.0 * 0.029529971444518));
}

TEST_F(DataStore, NothingIsStoredUntilTheNamingIsSet)
{
    wx.SetCommBus(WxBus0183);
    nmea.NotifyAirTempC(20.5);
    cycle();
    wx.SetWxDataStoreIdType(2, ""); // refused: kind 2 needs a name
    wx.SetWxDataStoreIdType(3, "x"); // refused
    cycle();
    // Both refused calls leave the naming at -1, its unset state; neither falls back to another
    // kind.
    EXPECT_EQ(wx.WxDataStoreIdType(), -1);
    EXPECT_FALSE(wx.HighLowPass());
    // An empty directory shows that not even LastUpdate.dat is written while the naming is unset.
    EXPECT_TRUE(fs::is_empty(dir));
}

// The slash becomes an underscore, so the name gives one folder, boat_one, and not a folder inside
// another. The storing step creates that folder itself.
TEST_F(DataStore, GivenNameIsAFolderWithAValidName)
{
    wx.SetCommBus(WxBus0183);
    wx.SetWxDataStoreIdType(2, "boat/one");
    nmea.NotifyAirTempC(1.0);
    cycle();
    EXPECT_EQ(readRecords(dir / "boat_one" / "AirTempC.dat").size(), 1u);
}

TEST_F(DataStore, PerRoleFoldersNeedTheSensorsSerialCode)
{
    wx.SetCommBus(WxBus0183);
    wx.SetWxDataStoreIdType(1, nullptr);
    nmea.NotifyAirTempC(5.0);
    cycle();
    EXPECT_TRUE(fs::is_empty(dir)); // no role has a data-store name yet
    nmea.NotifyInfoNumber(0x2, "", "WX-77", "");
    // No new temperature is sent before this cycle. The 5.0 from before is still held and is
    // stored as soon as the serial code gives the folder a name.
    cycle();
    EXPECT_EQ(readRecords(dir / "WX-77" / "AirTempC.dat").size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "WX-77" / "LastUpdate.dat"));
}

TEST_F(DataStore, SerialCodesNeverNameAFolderOutsideTheStore)
{
    wx.SetCommBus(WxBus0183);
    wx.SetWxDataStoreIdType(1, nullptr);
    nmea.NotifyInfoNumber(0x2, "", "..", "");
    nmea.NotifyAirTempC(5.0);
    cycle();
    // Each dot is replaced, so ".." becomes the ordinary folder name "__" and the path stays below
    // the start directory.
    EXPECT_EQ(readRecords(dir / "__" / "AirTempC.dat").size(), 1u);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "AirTempC.dat"));
    LOGDATA out[2];
    // Reading has to turn the serial code into the same folder name as storing does, or the record
    // just written would not be found.
    EXPECT_EQ(wx.GetLogData(1, out, 0, 2), 1);
}

// A named folder below the start directory is created when needed, but the start directory itself
// is not: if it is missing, the whole path stays missing.
TEST_F(DataStore, MissingStartDirectoryStoresNothing)
{
    wx.setStartDirectory((dir / "gone").string());
    wx.SetCommBus(WxBus0183);
    wx.SetWxDataStoreIdType(2, "boat");
    nmea.NotifyAirTempC(5.0);
    cycle();
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// 71582 minutes are 4294920000 ms, which still fits in 32 bits; one minute more would be
// 4294980000 and pass the limit of 4294967295.
TEST_F(DataStore, IntervalIsBounded)
{
    EXPECT_EQ(wx.GetDataStoreInterval(), 1u);
    wx.SetDataStoreInterval(100000);
    EXPECT_EQ(wx.GetDataStoreInterval(), 71582u);
}

TEST_F(DataStore, CompactionDropsOldAndUntimedRecordsAndKeepsATornTailOut)
{
    const int32_t t = int32_t(now());
    // The age limit is 302400 s, or 84 hours, and a record exactly that old is already dropped. Of
    // the five, 400000 s is too old, time 0 counts as untimed and 302400 s is on the limit, which
    // leaves values 3 and 5.
    std::vector<uint8_t> bytes
        = bytesOf({ { 1, t - 400000 }, { 2, 0 }, { 3, t - 1000 }, { 4, t - 302400 }, { 5, t } });
    bytes.insert(bytes.end(), { 0xAA, 0xBB, 0xCC }); // a write cut short
    writeBytes(dir / "AirTempC.dat", bytes);
    EXPECT_TRUE(wx.CompactFile(dir.string(), "", "AirTempC"));
    EXPECT_EQ(
        readRecords(dir / "AirTempC.dat"), (std::vector<Record> { { 3, t - 1000 }, { 5, t } }));
    // The input had 5 × 8 + 3 = 43 bytes. Two whole records remain, so the three torn bytes were
    // not copied along.
    EXPECT_EQ(readBytes(dir / "AirTempC.dat").size(), 16u);
    EXPECT_FALSE(fs::exists(dir / "AirTempC.tmp"));
    EXPECT_FALSE(wx.CompactFile(dir.string(), "", "NoSuchFile"));
}

// Only the .tmp copy exists here, as if the rewriting had ended after the .dat was removed and
// before the copy took its name. The copy must then count as the data, not as rubbish to delete.
TEST_F(DataStore, CompactionRecoversACopyLeftBehind)
{
    const int32_t t = int32_t(now());
    writeBytes(dir / "AirTempC.tmp", bytesOf({ { 7, t } }));
    EXPECT_TRUE(wx.CompactFile(dir.string(), "", "AirTempC"));
    EXPECT_EQ(readRecords(dir / "AirTempC.dat"), (std::vector<Record> { { 7, t } }));
}

TEST_F(DataStore, AppendAfterATornRecordKeepsTheRecordsAligned)
{
    writeBytes(dir / "AirTempC.dat", bytesOf({ { 1, 100 } }));
    // The temporary stream is closed at the end of this statement, so the three bytes are in the
    // file before Store opens it.
    std::ofstream(dir / "AirTempC.dat", std::ios::binary | std::ios::app) << "abc";
    // The file has 8 + 3 = 11 bytes. Store has to cut it back to 8 before appending; otherwise the
    // new record would begin at offset 11 and every later one would be read three bytes out of
    // place.
    wx.Store(dir.string(), "", "AirTempC", 2.0f, 200, false);
    EXPECT_EQ(readRecords(dir / "AirTempC.dat"), (std::vector<Record> { { 1, 100 }, { 2, 200 } }));
    EXPECT_EQ(readBytes(dir / "AirTempC.dat").size(), 16u);
}

TEST_F(DataStore, DailyCompactionRewritesLastUpdate)
{
    wx.SetCommBus(WxBus0183);
    wx.SetWxDataStoreIdType(0, nullptr);
    // 90000 s is 25 hours, so the last update lies more than a day back. The first dew point is
    // then 392400 s old, past the limit of 302400 s, while the second, at 90000 s, is kept.
    const int32_t old = int32_t(now()) - 90000;
    writeBytes(dir / "LastUpdate.dat", bytesOf({ { 0, old } }));
    writeBytes(dir / "DewpointC.dat", bytesOf({ { 1, old - 302400 }, { 2, old } }));
    state.cycles = 2;
    cycle(); // learns the old time; too early to compact
    EXPECT_EQ(readRecords(dir / "DewpointC.dat").size(), 2u);
    // The cycle count is set by hand in place of running the steps: at 2 the compaction is still
    // held back, at 3 it is due.
    state.cycles = 3;
    cycle();
    EXPECT_EQ(readRecords(dir / "DewpointC.dat"), (std::vector<Record> { { 2, old } }));
    EXPECT_EQ(readRecords(dir / "LastUpdate.dat"), (std::vector<Record> { { 0, int32_t(now()) } }));
}

TEST_F(DataStore, ABadLastUpdateIsStartedAfresh)
{
    wx.SetWxDataStoreIdType(0, nullptr);
    // Three bytes are less than one record, so no time can be read from them. The file is replaced
    // by a single fresh record and not appended to.
    writeBytes(dir / "LastUpdate.dat", { 1, 2, 3 });
    cycle();
    EXPECT_EQ(readRecords(dir / "LastUpdate.dat"), (std::vector<Record> { { 0, int32_t(now()) } }));
}

// ---- readers ---------------------------------------------------------------------------------

TEST_F(DataStore, LogDataNewestFirstFromTheRolesFolder)
{
    wx.SetCommBus(WxBus0183);
    nmea.NotifyInfoNumber(0x2, "", "W1", "");
    wx.SetWxDataStoreIdType(1, nullptr);
    // No storing step runs in this test, so the role's folder has to be made by hand.
    fs::create_directories(dir / "W1");
    const int32_t t = int32_t(now());
    // Read from the end with a cut-off at t - 3600: the torn byte is passed over, t - 1000 is
    // taken, time 0 and the no-data value 888888 are skipped, t - 2000 is taken, and t - 5000 ends
    // the reading. The record at t - 3000 is never reached, so the result is 2.
    std::vector<uint8_t> bytes = bytesOf({ { 9, t - 7200 }, { 1, t - 3000 }, { 2, t - 5000 },
        { 3, t - 2000 }, { 888888, t - 1500 }, { 4, 0 }, { 5, t - 1000 } });
    bytes.push_back(0x55); // torn tail
    writeBytes(dir / "W1" / "WindSpeedAppKts.dat", bytes);
    const auto size = readBytes(dir / "W1" / "WindSpeedAppKts.dat").size();

    std::vector<LOGDATA> out(10);
    // The record older than the cut-off ends the reading although a newer one lies before it.
    ASSERT_EQ(wx.GetLogData(13, out.data(), t - 3600, 10), 2);
    EXPECT_EQ(out[0].time, t - 1000);
    EXPECT_EQ(out[1].time, t - 2000);
    EXPECT_DOUBLE_EQ(out[1].value, 3.0);
    EXPECT_EQ(readBytes(dir / "W1" / "WindSpeedAppKts.dat").size(), size); // never truncated

    // The last argument is the room in the output array, so with room for one only the newest
    // record comes back.
    EXPECT_EQ(wx.GetLogData(13, out.data(), t - 3600, 1), 1);
    EXPECT_EQ(wx.GetLogData(13, out.data(), t - 3600, 0), 0);
    EXPECT_EQ(wx.GetLogData(16, out.data(), 0, 10), 0);
    EXPECT_EQ(wx.GetLogData(1, out.data(), 0, 10), 0); // no file
}

TEST_F(DataStore, HighAndLowOverTheWindow)
{
    const int32_t t = int32_t(now());
    writeBytes(dir / "AirTempC.dat",
        bytesOf({ { -50, t - 7200 }, { 10, t - 600 }, { 25, 0 }, { 18, t - 60 } }));
    double high = 0, low = 0;
    // The window is 60 minutes. The -50 is two hours old and the 25 has no time, so neither
    // counts, and 10 and 18 remain as the extremes.
    wx.GetHighLowDataValue("", "AirTempC", dir.string(), 60, high, low);
    EXPECT_DOUBLE_EQ(high, 18.0);
    EXPECT_DOUBLE_EQ(low, 10.0);
    clock.advance(2 * 3600 * 1000); // the last record now two hours old
    wx.GetHighLowDataValue("", "AirTempC", dir.string(), 60, high, low);
    // With no record in the window the results are not left as they were: high becomes 999999 and
    // low -999999, the same as for a file that does not exist.
    EXPECT_DOUBLE_EQ(high, 999999.0);
    EXPECT_DOUBLE_EQ(low, -999999.0);
    wx.GetHighLowDataValue("", "NoFile", dir.string(), 60, high, low);
    EXPECT_DOUBLE_EQ(high, 999999.0);
}

TEST_F(DataStore, PassMergesTheFilesExtremesIntoTheCache)
{
    wx.SetCommBus(WxBus0183);
    wx.SetWxDataStoreIdType(0, nullptr);
    nmea.NotifyAirTempC(15.0);
    nmea.NotifyGPSNumSatsUsed(7, 1);
    const int32_t t = int32_t(now());
    // The cache holds 15 from the callback. The file adds 30 above and 12 below it, so both bounds
    // move outwards.
    writeBytes(dir / "AirTempC.dat", bytesOf({ { 30, t - 60 }, { 12, t - 120 } }));
    // Satellite counts are whole numbers: 11.7 from the file is cut to 11, not rounded to 12, and
    // the low stays at the cached 7.
    writeBytes(dir / "GPSSatsInUse.dat", bytesOf({ { 11.7f, t - 60 } }));
    EXPECT_TRUE(wx.HighLowPass());
    EXPECT_DOUBLE_EQ(wx.GetdHighValue(1), 30.0);
    EXPECT_DOUBLE_EQ(wx.GetdLowValue(1), 12.0);
    EXPECT_EQ(wx.GetiHighValue(5), 11);
    EXPECT_EQ(wx.GetiLowValue(5), 7);
    // Quantities without a file keep their cached bounds.
    nmea.NotifyHumidityRel(50.0);
    wx.HighLowPass();
    EXPECT_DOUBLE_EQ(wx.GetdHighValue(8), 50.0);
    // A quantity that was never reported has no bounds, and its high reads as 999999.
    EXPECT_DOUBLE_EQ(wx.GetdHighValue(16), 999999.0);
    EXPECT_EQ(wx.GetiLowValue(0), 999999);
}

TEST_F(DataStore, ReadersWaitForTheStoreAndGiveUp)
{
    wx.SetWxDataStoreIdType(0, nullptr);
    writeBytes(dir / "AirTempC.dat", bytesOf({ { 1, int32_t(now()) } }));
    // A second lock object with the store's name plays the part of another user of the files. If
    // it could not be taken, the zero expected below would prove nothing.
    platform::NamedLock held("DataStoreMutex");
    ASSERT_TRUE(held.tryLock());
    LOGDATA out[2];
    EXPECT_EQ(wx.GetLogData(1, out, 0, 2), 0); // 2 s and no access
    held.unlock();
    // The same call succeeds once the lock is free, so the earlier 0 came from the lock and not
    // from the file.
    EXPECT_EQ(wx.GetLogData(1, out, 0, 2), 1);
}

// The storing thread with its pauses taken from a script instead of passing time: each pause
// moves the fake clock, and the script may change what the thread finds at its next step.
class PacedStoreInterface : public StoreInterface
{
public:
    // Runs inside the pause with its number (from 1); true ends the thread.
    std::function<bool(size_t number, int64_t ms)> script;
    // Must be set before the threads start, since each pause moves this clock without testing the
    // pointer.
    platform::FakeClock *clock = nullptr;
    // Filled by the storing thread. The test reads it only after StopDataStoreThreads, so it needs
    // no lock.
    std::vector<int64_t> pauses;
    platform::Event finished { true, false };

protected:
    // The pause is recorded and the clock moved before the script runs, so the script acts at the
    // end of the pause and its changes are met by the very next step. The stop event is not looked
    // at: only the script ends the thread, by returning true.
    bool DataStoreSleep(platform::Event &, int64_t ms) override
    {
        pauses.push_back(ms);
        clock->advance(ms);
        if (!script(pauses.size(), ms))
            return false;
        finished.set();
        return true;
    }
};

TEST(DataStoreRhythm, FirstStepAtOnceThirtySecondsUntilStoredThenTheCappedInterval)
{
    testsupport::TempHives hives;
    const fs::path dir = hives.dir / "store";
    fs::create_directories(dir);
    setenv("NIMBREL_RUNTIME_DIR", (hives.dir / "run").c_str(), 1);
    platform::FakeClock clock;
    platform::ScopedClock scoped { clock };
    PacedStoreInterface wx;
    wx.clock = &clock;
    wx.setStartDirectory(dir.string());
    wx.SetCommBus(WxBus0183);
    wx.SetWxDataStoreIdType(0, nullptr);
    wx.SetDataStoreInterval(3);

    constexpr size_t CappedPieces = 71582; // the longest interval, a minute a piece
    bool firstStepBeforeFirstPause = false;
    size_t recordsAtSixthPause = 0;
    // Runs on the storing thread and writes to locals of the test by reference, so those are read
    // only after the threads have stopped.
    wx.script = [&](size_t number, int64_t) {
        if (number == 1)
            firstStepBeforeFirstPause
                = fs::exists(dir / "LastUpdate.dat") && !fs::exists(dir / "AirTempC.dat");
        if (number == 2) // nothing stored yet: the start-up rhythm goes on until now
            static_cast<IWxNotifyCallback &>(wx).NotifyAirTempC(20.5);
        if (number == 5)
            wx.SetDataStoreInterval(0); // taken as one minute
        if (number == 6) {
            // Two records are expected here: one stored after pause 2, when the value had arrived,
            // and one after pause 5, at the end of the three minutes.
            recordsAtSixthPause = readRecords(dir / "AirTempC.dat").size();
            wx.SetDataStoreInterval(100000); // kept as the longest interval
        }
        if (number == 6 + CappedPieces) // weeks later: a fresh value
            static_cast<IWxNotifyCallback &>(wx).NotifyAirTempC(21.0);
        // One pause more than the interval needs, so that the step storing the fresh value has run
        // before the thread ends.
        return number == 6 + CappedPieces + 1;
    };
    ASSERT_TRUE(wx.StartDataStoreThreads());
    ASSERT_TRUE(wx.finished.wait(60000));
    wx.StopDataStoreThreads();
    unsetenv("NIMBREL_RUNTIME_DIR");

    EXPECT_TRUE(firstStepBeforeFirstPause);
    // Two start-up pauses of 30 s, three minutes for the interval of 3, and one minute for the
    // interval of 0. The 71582 pieces of the longest interval and the one closing pause follow.
    std::vector<int64_t> expected { 30000, 30000, 60000, 60000, 60000, 60000 };
    expected.insert(expected.end(), CappedPieces + 1, 60000);
    EXPECT_EQ(wx.pauses.size(), expected.size());
    EXPECT_TRUE(wx.pauses == expected);
    EXPECT_EQ(wx.GetDataStoreInterval(), 71582u);
    // Stored after the second pause and after the three-minute interval, then after the one-minute
    // one and at the end of the longest interval; the daily compaction then leaves only the fresh
    // value of the weeks that passed.
    EXPECT_EQ(recordsAtSixthPause, 2u);
    const std::vector<Record> left = readRecords(dir / "AirTempC.dat");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].value, 21.0f);
}

TEST_F(DataStore, ThreadsEndAtTheStopEventWhileTheyWait)
{
    platform::DebugOutputCapture capture;
    ASSERT_TRUE(wx.StartDataStoreThreads());
    // The storing thread has taken its first step and sleeps 30 s; the high/low thread waits
    // 30 s before its first pass.
    wx.StopDataStoreThreads();
    // The messages are looked for straight after the stop, so StopDataStoreThreads may return only
    // when both threads have written their last line.
    EXPECT_TRUE(capture.contains("CWxInterface::DataStoreIntervalThread: Exiting\n"));
    EXPECT_TRUE(capture.contains("CWxInterface::HighLowThread: Exiting\n"));
}

} // namespace
