// The sentence reader's decoding rate (target: at least 1,000,000 sentences a second on one core)
// and the CPU time an open but silent port costs (target: none to speak of).
#include "instrumentemulator.h"
#include "station0183/notifyjsonwriter.h"
#include "station0183/proprietarycommandset.h"
#include "station0183/sentencereader.h"
#include "station0183/wxstationdata.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// Counts calls and nothing else, so the benchmark measures the reader.
class NullCallback : public IWxNotifyCallback
{
public:
    // Starts at zero for each benchmark's own object. The two reader benchmarks hand it to
    // DoNotOptimize after their loops, which keeps the increments below from being dropped as
    // unused.
    uint64_t calls = 0;
    void NotifyAirTempC(double) override { ++calls; }
    void NotifyAttPitchD(double) override { ++calls; }
    void NotifyAttRollD(double) override { ++calls; }
    void NotifyBarometricPressureIn(double) override { ++calls; }
    void NotifyBarometricPressureBars(double) override { ++calls; }
    void NotifyBootLoaderDone(int) override { ++calls; }
    void NotifyBootLoaderInfo(int, const T_WX0183_BOOTINFO *) override { ++calls; }
    void NotifyBootLoaderProgram(double, int) override { ++calls; }
    void NotifyCompassCal(const T_WX0183_COMPASSCAL *) override { ++calls; }
    void NotifyDewPointC(double) override { ++calls; }
    void NotifyFormatCodeApp(int) override { ++calls; }
    void NotifyFormatCodeEE(int) override { ++calls; }
    void NotifyGPSCog(double, double) override { ++calls; }
    void NotifyGPSPosition(double, double, int) override { ++calls; }
    void NotifyGPSNumSatsUsed(int, int) override { ++calls; }
    void NotifyGPSNumSatsInView(int) override { ++calls; }
    void NotifyGPSSogKts(double) override { ++calls; }
    void NotifyHeading(double, double) override { ++calls; }
    void NotifyHeater(int, int, bool) override { ++calls; }
    void NotifyHeatIndexC(double) override { ++calls; }
    void NotifyHumidityRel(double) override { ++calls; }
    void NotifyInfoModel(const char *) override { ++calls; }
    void NotifyInfoNumber(uint8_t, const char *, const char *, const char *) override { ++calls; }
    void NotifyInfoVersion(const T_WX0183_VERSIONINFO *) override { ++calls; }
    void NotifyMagneticVar(double) override { ++calls; }
    void NotifyOffsetAttitude(const T_WX0183_OFFSETS *) override { ++calls; }
    void NotifyPOSTResult(const uint8_t *) override { ++calls; }
    void NotifyRain(const T_WX0183_RAIN *) override { ++calls; }
    void NotifyRateOfTurnD(double) override { ++calls; }
    void NotifySettingsAltitude(int, int, int) override { ++calls; }
    void NotifySettingsEnable(const T_WX0183_ENABLES *) override { ++calls; }
    void NotifySettingsOption(const T_WX0183_OPTIONS *) override { ++calls; }
    void NotifyWaterDepth(const T_WX0183_WATERDEPTH *) override { ++calls; }
    void NotifyWaterSpeedKts(double, uint8_t) override { ++calls; }
    void NotifyWaterTempC(double) override { ++calls; }
    void NotifyWindChillAppC(double) override { ++calls; }
    void NotifyWindChillTrueC(double) override { ++calls; }
    void NotifyWindDirAppTBow(double) override { ++calls; }
    void NotifyWindDirTrueTNorth(double, double) override { ++calls; }
    void NotifyWindDirSpeedTrueTBow(double, double) override { ++calls; }
    void NotifyWindSpeedAppKts(double) override { ++calls; }
    void NotifyWindSpeedTrueKts(double) override { ++calls; }
};

// A second of a typical instrument: the emulator's default sentences.
std::string typicalStream(size_t &sentences)
{
    // A fresh model on each call, so the stream starts from the model's initial state. The loop
    // below calls tick 1200 times, with t from 0 to 59950 in steps of 50, and joins the sentences
    // in the order they come.
    CInstrumentModel model;
    std::string stream;
    // An output only: whatever the caller had in it is discarded, so the count belongs to the
    // returned stream alone.
    sentences = 0;
    for (int64_t t = 0; t < 60000; t += 50)
        for (const std::string &s : model.tick(t)) {
            stream += s;
            ++sentences;
        }
    return stream;
}

void BM_SentenceReaderTypicalMix(benchmark::State &state)
{
    size_t sentences = 0;
    // Built once before the timed loop, so the model's own work is not in the measured rate.
    const std::string stream = typicalStream(sentences);
    NullCallback cb;
    // Declared before the reader, like the callback, because the reader is given the addresses of
    // both; locals are destroyed in reverse order, so both outlive it.
    CProprietaryCommandSet commands;
    CSentenceReader reader(&cb);
    reader.setProprietaryHandler(&commands);
    // Lives outside the loop so that the reader's clock goes up by 1 with each read and does not
    // jump back when the next iteration feeds the same stream again.
    int64_t ms = 0;
    // Each iteration feeds the whole stream. The reads ignore sentence ends, so a sentence can be
    // split over two calls, and the last read takes what is left: 2500 bytes would go in as 1024,
    // 1024 and 452.
    for (auto _ : state) {
        // reads of 1024 bytes, as the reader thread gets them
        for (size_t at = 0; at < stream.size(); at += 1024)
            reader.feed(reinterpret_cast<const uint8_t *>(stream.data()) + at,
                std::min<size_t>(1024, stream.size() - at), ReaderClock { ms += 1, 0 });
    }
    benchmark::DoNotOptimize(cb.calls);
    // Sentences fed, not notifications made: the items per second reported from this are the
    // figure to hold against the target rate.
    state.SetItemsProcessed(int64_t(state.iterations() * sentences));
    state.SetBytesProcessed(int64_t(state.iterations() * stream.size()));
}
BENCHMARK(BM_SentenceReaderTypicalMix);

// Feeds 100 copies of one sentence in a single call, to show what that type costs by itself. The
// body comes without its checksum, which makeSentence adds; the argument chooses between intact
// (0) and spoiled (1) checksums.
void BM_SentenceReaderOneType(benchmark::State &state, const char *body)
{
    std::string stream;
    for (int i = 0; i < 100; ++i)
        stream += nmea0183::makeSentence(body);
    // The first checksum digit becomes 0, or 1 where it was 0 already, so it always differs from
    // the right one yet stays a valid digit: *2B turns into *0B, and *0B into *1B. The search
    // takes every star for the start of a checksum, so a body must not contain one.
    if (state.range(0) == 1) // every checksum wrong: the cost of dropping
        for (size_t star = stream.find('*'); star != std::string::npos;
             star = stream.find('*', star + 1))
            stream[star + 1] = stream[star + 1] == '0' ? '1' : '0';
    NullCallback cb;
    CSentenceReader reader(&cb);
    // The default clock is passed each time, so time stands still for this reader, unlike in the
    // typical mix.
    for (auto _ : state)
        reader.feed(stream, ReaderClock {});
    benchmark::DoNotOptimize(cb.calls);
    // Dropped sentences count as well, which makes the rate of the spoiled run comparable with the
    // intact one.
    state.SetItemsProcessed(int64_t(state.iterations() * 100));
}
// The second macro argument only names the run; the string is passed on as body. Arg is required,
// since the function reads range(0).
BENCHMARK_CAPTURE(BM_SentenceReaderOneType, MWV, "WIMWV,045.0,R,10.5,N,A")->Arg(0);
// Same body as the run before, so the difference between the two is due to the checksum alone.
BENCHMARK_CAPTURE(BM_SentenceReaderOneType, MWVBadChecksum, "WIMWV,045.0,R,10.5,N,A")->Arg(1);
BENCHMARK_CAPTURE(
    BM_SentenceReaderOneType, GGA, "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")
    ->Arg(0);
BENCHMARK_CAPTURE(BM_SentenceReaderOneType, MDA,
    "WIMDA,29.92,I,1.0132,B,21.5,C,18.0,C,65.0,,14.6,C,180,T,175,M,15,N,,M")
    ->Arg(0);
// Two measurements, pitch and roll, in one sentence; it still counts as one item.
BENCHMARK_CAPTURE(BM_SentenceReaderOneType, XDR, "IIXDR,A,-3.5,D,PTCH,A,2.0,D,ROLL")->Arg(0);

// This clock adds up the CPU time of all threads in the process, so work done on background
// threads is seen from the calling thread. Only differences between two calls are used.
double processCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// An open port on which nothing arrives: the process's CPU time per second of waiting (the
// silent emulator's own thread sleeps in poll as well).
void BM_IdlePortCpu(benchmark::State &state)
{
    // The process id in the name keeps two runs at the same time out of each other's files.
    const auto dir
        = std::filesystem::temp_directory_path() / ("nimbrel-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Set before the emulator and the station are created, so that both start with these paths in
    // place; the final 1 replaces values inherited from the shell.
    setenv("NIMBREL_MACHINE_HIVE", (dir / "machine.db").c_str(), 1);
    setenv("NIMBREL_USER_HIVE", (dir / "user.db").c_str(), 1);
    CInstrumentEmulator::Options options;
    options.registerComPort = false;
    CInstrumentEmulator emulator(options);
    // Silenced before start, so that no sentence slips out first and is counted as idle cost.
    emulator.setFault(CInstrumentEmulator::Fault::Silence);
    NullCallback cb;
    CWxStationData station;
    // The order matters and the short circuit keeps it: the emulator has to run before its device
    // path is used, and the station is initialised before it opens the stream.
    if (!emulator.start() || !station.Init(nullptr, &cb, nullptr, false)
        || !station.StartWxDataStream(emulator.devicePath(), 4800, false, 0)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    double cpuMs = 0, wallS = 0;
    for (auto _ : state) {
        const double cpu0 = processCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        // The main thread sleeps, so nearly all CPU time counted here comes from the other
        // threads. The wall time is measured rather than taken as 2 s because a sleep may last
        // longer.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cpuMs += processCpuMs() - cpu0;
        wallS += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // The reverse of the start: the station lets go of the port before the emulator ends, and the
    // folder goes last.
    station.CleanUp();
    emulator.stop();
    std::filesystem::remove_all(dir);
    // For example, 4 ms of CPU over 2 s of waiting gives 2; one fully busy core would give 1000.
    state.counters["cpu_ms_per_s"] = cpuMs / wallS;
}
// The count is fixed because the library would otherwise pick it from the main thread's CPU time,
// which is next to nothing in a sleep, and repeat the two seconds many times over.
BENCHMARK(BM_IdlePortCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
