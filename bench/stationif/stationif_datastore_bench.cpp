// The station interface's value history: one storing step, reading the records back for a strip
// chart, the hourly high/low pass and the daily compaction, over files of the sizes they reach
// (3.5 days of one record a minute per quantity).
#include "stationif/wxinterface.h"

#include "platform/clock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int RecordsPerFile = 5040; // 3.5 days at one a minute
// File names of the store without the .dat that StoreFolder::fill adds. The list has 15 entries,
// and BM_StoringStep writes that 15 out in its item count, so the two have to change together.
constexpr const char *Names[]
    = { "AirTempC", "BPIn", "BPBars", "DewpointC", "GPSSatsInUse", "GPSSatsInView", "HeatIndexC",
          "HumidityRelPercent", "RateOfTurnD", "WaterSpeedKts", "WindChillAppC", "WindChillTrueC",
          "WindSpeedAppKts", "WindSpeedTrueKts", "WindSpeedTrueRefToWaterKts" };

// Republishes inherited members as public, so that a benchmark can run one step of the store at a
// time and measure it alone.
class BenchInterface : public CWxInterface
{
public:
    using CWxInterface::CompactFile;
    using CWxInterface::DataStoreCycle;
    using CWxInterface::DataStoreState;
    using CWxInterface::HighLowPass;
    using CWxInterface::setStartDirectory;
};

// A private store folder with full files; removed at the end.
struct StoreFolder
{
    fs::path dir;
    // The benchmarks declare the folder before the interface. The interface is then built after
    // the environment variable is set and, as locals are destroyed in reverse order, it is gone
    // before the folder is removed.
    StoreFolder()
    {
        // mkdtemp writes its chosen characters over the six X in place, so the pattern has to be a
        // writable string.
        std::string pattern = (fs::temp_directory_path() / "wxstore-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        setenv("NIMBREL_RUNTIME_DIR", (dir / "run").c_str(), 1);
    }
    ~StoreFolder()
    {
        // With an error_code, remove_all does not throw on a file system error. An exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Writes 8-byte records, oldest first: four bytes of float value, then four bytes of time in
    // seconds, both low byte first. With 3 records and newest = 1000 the times are 880, 940 and
    // 1000. The values run from 10 to 29 and then repeat.
    void fill(const std::string &name, int records, int32_t newest)
    {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < records; ++i) {
            const float value = float(10 + i % 20);
            const int32_t time = newest - (records - 1 - i) * 60;
            // Shifts need an integer, so the float's bits are copied into one. Shifting then gives
            // the same byte order on any machine.
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(bits >> (8 * k)));
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(uint32_t(time) >> (8 * k)));
        }
        std::ofstream(dir / (name + ".dat"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
};

void BM_StoringStep(benchmark::State &state)
{
    StoreFolder folder;
    BenchInterface wx;
    wx.setStartDirectory(folder.dir.string());
    wx.SetCommBus(WxBus0183);
    wx.SetWxDataStoreIdType(0, nullptr);
    IWxNotifyCallback &nmea = wx;
    nmea.NotifyAirTempC(20.5);
    nmea.NotifyBarometricPressureBars(1013);
    nmea.NotifyDewPointC(10);
    nmea.NotifyGPSNumSatsUsed(7, 1);
    nmea.NotifyGPSNumSatsInView(9);
    nmea.NotifyHeatIndexC(22);
    nmea.NotifyHumidityRel(60);
    nmea.NotifyRateOfTurnD(1);
    nmea.NotifyWaterSpeedKts(5, 0);
    nmea.NotifyWindChillAppC(18);
    nmea.NotifyWindChillTrueC(17);
    nmea.NotifyWindSpeedAppKts(12);
    nmea.NotifyWindSpeedTrueKts(11);
    nmea.NotifyWindDirSpeedTrueTBow(30, 10);
    BenchInterface::DataStoreState st;
    wx.DataStoreCycle(st); // first times learnt
    for (auto _ : state) {
        wx.DataStoreCycle(st);
        // Keep the files at a realistic size: start again every full 3.5 days.
        if (state.iterations() % RecordsPerFile == 0)
            for (const char *name : Names)
                fs::remove(folder.dir / (std::string(name) + ".dat"));
    }
    state.SetItemsProcessed(state.iterations() * 15);
}
BENCHMARK(BM_StoringStep)->Unit(benchmark::kMicrosecond);

void BM_GetLogData(benchmark::State &state)
{
    StoreFolder folder;
    BenchInterface wx;
    wx.setStartDirectory(folder.dir.string());
    wx.SetWxDataStoreIdType(0, nullptr);
    // The clock is read once, so the last record in the file and the start of the requested window
    // are measured from the same moment.
    const int32_t now = int32_t(platform::wallSeconds());
    folder.fill("WindSpeedAppKts", RecordsPerFile, now);
    const int minutes = int(state.range(0));
    std::vector<LOGDATA> out(RecordsPerFile);
    for (auto _ : state) {
        const int n = wx.GetLogData(13, out.data(), now - minutes * 60, RecordsPerFile);
        benchmark::DoNotOptimize(n);
    }
    // Counting both ends, a window of 60 minutes holds 61 records. For 5040 minutes that would be
    // 5041, so the figure is capped at what the file holds.
    state.SetItemsProcessed(state.iterations() * std::min(minutes + 1, RecordsPerFile));
}
BENCHMARK(BM_GetLogData)->Arg(60)->Arg(1440)->Arg(RecordsPerFile)->Unit(benchmark::kMicrosecond);

void BM_HighLowPass(benchmark::State &state)
{
    StoreFolder folder;
    BenchInterface wx;
    wx.setStartDirectory(folder.dir.string());
    wx.SetWxDataStoreIdType(0, nullptr);
    const int32_t now = int32_t(platform::wallSeconds());
    for (const char *name : Names)
        folder.fill(name, RecordsPerFile, now);
    for (auto _ : state)
        wx.HighLowPass();
}
BENCHMARK(BM_HighLowPass)->Unit(benchmark::kMillisecond);

void BM_CompactFile(benchmark::State &state)
{
    StoreFolder folder;
    BenchInterface wx;
    const int32_t now = int32_t(platform::wallSeconds());
    for (auto _ : state) {
        // The fill is kept out of the measured time. It truncates the file, so each iteration
        // starts from the same 6480 records whatever the one before left behind.
        state.PauseTiming();
        folder.fill("AirTempC", RecordsPerFile + 1440, now); // a day past due
        state.ResumeTiming();
        benchmark::DoNotOptimize(wx.CompactFile(folder.dir.string(), "", "AirTempC"));
    }
}
BENCHMARK(BM_CompactFile)->Unit(benchmark::kMillisecond);

// The interface's own memory: the object with its device, sensor and role tables.
void BM_InterfaceFootprint(benchmark::State &state)
{
    for (auto _ : state) {
        auto wx = std::make_unique<CWxInterface>();
        benchmark::DoNotOptimize(wx.get());
    }
    state.counters["object_bytes"] = double(sizeof(CWxInterface));
    // Worked out from the element sizes, so it does not follow by itself when the table's layout
    // changes.
    state.counters["sensor_table_bytes"] = double(CWxInterface::MaxSensors)
        * double(sizeof(T_2000SENSOR_DEF) + sizeof(int) + WXIF_SENSOR_PGNS * sizeof(T_PGN));
}
BENCHMARK(BM_InterfaceFootprint)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
