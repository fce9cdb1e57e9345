// wxif-probe: creates the station interface, selects a bus and prints every WxIFCallbacks
// operation as one JSON object a line.
#include "wxifjsonwriter.h"

#include "stationif/wxinterface.h"

#include "platform/comports.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char *Help = R"(Usage: wxif-probe --bus 0183|2000 --device DEVICE [options]

Creates the station interface (both station libraries), selects the bus and prints each operation
of WxIFCallbacks as {"op": "<operation>", "args": [...]} on its own line, in the program's units
(degrees Celsius, degrees, knots, percent, inches of mercury, millibars).

  --bus 0183      DEVICE is a COM number (3 or COM3) or a serial device path; see --baud
  --bus 2000      DEVICE is the gateway's location (as the gateway driver names it: its
                  device path or COM text), a device path that resolves to it, or a channel
                  number; every sensor role is given to the node at --sensor
Options:
  --baud N        NMEA 0183 baud rate (default 4800)
  --sensor N      NMEA 2000 address of the sensor for every role (default 35)
  --seconds N     stop after N seconds (default: until interrupted or --count is reached)
  --count N       stop after N operations
  --query         NMEA 0183: ask the instrument for its identity once the stream runs
  --discover      NMEA 2000: search the gateway's bus for sensors, ask each who it is, print
                  one {"sensor": ...} object per sensor found and stop
  --help          this text

Exit status: 0 after a run, 1 when the device does not open, 2 for a usage error.
)";

// Written by the signal handler and polled by the wait loop in main, hence the volatile
// sig_atomic_t.
volatile std::sig_atomic_t g_quit = 0;

// Sets the flag and nothing else, as a handler may not lock or notify; main sees it at its next
// wake-up, within about 100 ms.
void onSignal(int)
{
    g_quit = 1;
}

// A COM number from "3", "COM3" or a device path (registered as a COM port when it is not one).
int comNumberOf(const std::string &device)
{
    // The prefix is recognised in all capitals or all small letters only; other spellings are
    // treated as a path.
    std::string number = device;
    if (number.rfind("COM", 0) == 0 || number.rfind("com", 0) == 0)
        number = number.substr(3);
    char *end = nullptr;
    const long com = std::strtol(number.c_str(), &end, 10);
    // Accepts the text only if digits fill it to the end, so 3 and COM3 both give 3 and a path
    // goes on to the lookup below.
    if (!number.empty() && end && *end == 0)
        return int(com);
    std::error_code error;
    // Resolves symbolic links, so a link to a serial device finds the COM number of the device
    // itself. The error_code form reports a missing path as -1 instead of throwing.
    const std::string path = std::filesystem::canonical(device, error).string();
    if (error)
        return -1;
    // An already known port keeps its number; only an unknown path is registered as an extra one.
    if (auto known = platform::comPortForDevicePath(path))
        return *known;
    return platform::registerExtraPort(path);
}

// Selects the bus before starting the stream. Reports a failure on standard error itself, so the
// caller only has to clean up and exit.
bool open0183(CWxInterface &wx, const std::string &device, int baud, bool query)
{
    wx.SetCommBus(WxBus0183);
    const int com = comNumberOf(device);
    // A number below 1, which includes the -1 of a path that does not resolve, never reaches the
    // interface. StartWxDataStream returns 0 for success here.
    if (com < 1 || wx.StartWxDataStream(com, baud, query, 0) != 0) {
        std::fprintf(stderr, "wxif-probe: cannot open %s at %d baud\n", device.c_str(), baud);
        return false;
    }
    return true;
}

// The channel whose location is the device (or what it resolves to), or the channel number.
int channelOf(const std::vector<T_IFN2KDEVICE> &devices, const std::string &device)
{
    std::error_code error;
    // A device that is no existing path, such as COM3 or a channel number, only sets error; the
    // comparisons that need the resolved path are then skipped.
    const std::string resolved = std::filesystem::canonical(device, error).string();
    int com = -1;
    if (!error) {
        if (auto known = platform::comPortForDevicePath(resolved))
            com = *known;
    }
    for (const T_IFN2KDEVICE &d : devices) {
        const std::string location = d.location;
        // Gateway drivers name a port "COM" and its number, possibly with leading zeros.
        const bool sameCom
            = com > 0 && location.rfind("COM", 0) == 0 && std::atoi(location.c_str() + 3) == com;
        // Locations are tried before the channel number, so a device text that equals a location
        // wins over the same text read as an index.
        if (location == device || (!error && location == resolved) || sameCom)
            return d.channel;
    }
    char *end = nullptr;
    const long number = std::strtol(device.c_str(), &end, 10);
    // A channel number has to lie within the list: with two gateways only 0 and 1 are accepted.
    if (!device.empty() && end && *end == 0 && number >= 0 && number < long(devices.size()))
        return int(number);
    return -1;
}

bool open2000(CWxInterface &wx, const std::string &device, uint8_t sensor, bool query)
{
    wx.SetCommBus(WxBus2000);
    std::vector<T_IFN2KDEVICE> devices(CWxInterface::MaxDevices);
    // GetDevices fills a buffer of full capacity, and its result then trims the vector to the
    // entries in use, which channelOf relies on for its range check.
    devices.resize(size_t(wx.GetDevices(devices.data(), int(devices.size()))));
    const int channel = channelOf(devices, device);
    // The test for a negative channel comes first, so Connect is never called for a device that
    // was not found. Either failure lists the known locations, to show what could have been given.
    if (channel < 0 || !wx.Connect(channel)) {
        std::fprintf(stderr, "wxif-probe: no gateway at %s connects (%zu known:", device.c_str(),
            devices.size());
        for (const T_IFN2KDEVICE &d : devices)
            std::fprintf(stderr, " %s", d.location);
        std::fprintf(stderr, ")\n");
        return false;
    }
    T_IFN2KSENSOR node;
    node.sensor.sourceAddress = sensor;
    // Every role gets the same node, so one sensor address serves all quantities.
    for (uint32_t role = 0; role < uint32_t(WxRoleCount); ++role)
        wx.SetSensor(role, node);
    wx.SetSourceSensor(WxRoleWeather);
    (void)query;
    return true;
}

// Text as a JSON string body (the sensors' texts are printable ASCII; others become '?').
std::string jsonText(const char *text)
{
    // Quotes and backslashes get a backslash, and any byte outside 0x20 to 0x7E becomes a question
    // mark, so no other JSON escape is needed. The range test works whether char is signed or not:
    // a byte of 0x80 or more is either negative or too large. The text must be non-null and end in
    // a zero.
    std::string out;
    for (const char *c = text; *c; ++c) {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c >= 0x20 && *c < 0x7F ? *c : '?';
    }
    return out;
}

// Searches without calling Connect and returns the program's exit status: 1 when no gateway
// matches, otherwise 0, even if no sensor answers.
int discover2000(CWxInterface &wx, const std::string &device)
{
    wx.SetCommBus(WxBus2000);
    std::vector<T_IFN2KDEVICE> devices(CWxInterface::MaxDevices);
    devices.resize(size_t(wx.GetDevices(devices.data(), int(devices.size()))));
    const int channel = channelOf(devices, device);
    if (channel < 0) {
        std::fprintf(stderr, "wxif-probe: no gateway at %s\n", device.c_str());
        return 1;
    }
    const int count = wx.FindSensors(channel);
    for (int i = 0; i < count; ++i) {
        T_2000SENSOR_DEF def;
        wx.GetSensor(i, &def);
        int tx = 0;
        // The list of transmitted PGNs ends at the first 0 or at the array's end. The bound is
        // tested first, so a full list is not read past its last entry.
        while (tx < WXIF_SENSOR_PGNS && def.txPgns[tx] != 0)
            ++tx;
        std::printf("{\"sensor\": %d, \"address\": %d, \"model\": \"%s\", \"serial\": \"%s\", "
                    "\"info\": %u, \"txPgns\": %d}\n",
            i, int(def.sensor.sourceAddress), jsonText(def.modelId).c_str(),
            jsonText(def.serialCode).c_str(), unsigned(def.infoBits), tx);
    }
    // Goes to standard error, which leaves only JSON lines on standard output.
    std::fprintf(stderr, "wxif-probe: %d sensors found\n", count);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string bus, device;
    int baud = 4800;
    double seconds = -1;
    long count = -1;
    bool query = false;
    bool discover = false;
    int sensor = 35;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances the loop's own i, so the value is not parsed again as an option; a missing
        // value exits with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "wxif-probe: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(Help, stdout);
            return 0;
        } else if (a == "--bus") {
            bus = next();
        } else if (a == "--device") {
            device = next();
        } else if (a == "--baud") {
            baud = std::atoi(next().c_str());
        } else if (a == "--seconds") {
            seconds = std::atof(next().c_str());
        } else if (a == "--count") {
            count = std::atol(next().c_str());
        } else if (a == "--sensor") {
            sensor = std::atoi(next().c_str());
        } else if (a == "--query") {
            query = true;
        } else if (a == "--discover") {
            discover = true;
        } else {
            std::fprintf(stderr, "wxif-probe: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    if ((bus != "0183" && bus != "2000") || device.empty()) {
        std::fputs(Help, stderr);
        return 2;
    }
    // The check also makes the later narrowing to uint8_t lossless.
    if (sensor < 0 || sensor > 251) {
        std::fprintf(stderr, "wxif-probe: --sensor takes an address 0 to 251\n");
        return 2;
    }

    std::mutex mutex;
    std::condition_variable done;
    long seen = 0;
    // May be called while main waits, so the mutex covers both seen and the output. Operations
    // beyond count are discarded, which keeps the number of lines exact; a count of -1 never
    // matches and means no limit.
    CWxIFJsonWriter writer([&](const std::string &line) {
        std::lock_guard lock(mutex);
        if (count >= 0 && seen >= count)
            return;
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (++seen == count)
            done.notify_all();
    });

    // Created after the writer, whose address it receives, so that it goes away before the writer
    // on every return path.
    auto wx = std::make_unique<CWxInterface>();
    // A search prints the sensors found, not the values that arrive meanwhile.
    if (!wx->Init(nullptr, ".", discover ? nullptr : &writer, 1, false, false, "Nimbrel")) {
        std::fprintf(stderr, "wxif-probe: the station interface did not initialise\n");
        return 1;
    }
    if (discover) {
        // Searching exists for the NMEA 2000 bus only; with --bus 0183 the result is 2, the status
        // of a usage error. Clean runs in both cases.
        const int result = bus == "2000" ? discover2000(*wx, device) : 2;
        wx->Clean();
        return result;
    }
    const bool opened = bus == "0183" ? open0183(*wx, device, baud, query)
                                      : open2000(*wx, device, uint8_t(sensor), query);
    if (!opened) {
        wx->Clean();
        return 1;
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The --seconds limit counts from here, after the device has opened, so a slow opening does
    // not shorten the run.
    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_lock lock(mutex);
        while (!g_quit && (count < 0 || seen < count)) {
            // A negative value means no time limit, while 0 ends the run on the first pass.
            if (seconds >= 0
                && std::chrono::steady_clock::now() - start
                    >= std::chrono::duration<double>(seconds))
                break;
            // The mutex is free during the wait, which lets the writer work. Signals and the time
            // limit do not notify, so the loop wakes every 100 ms to check them.
            done.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    // On the NMEA 2000 bus both flags come from the connection state, so "seen" there says that
    // the gateway is connected, not that values arrived. Both are read before Clean closes the
    // interface.
    const bool streamSeen = bus == "0183" ? wx->DataStreamInitiated() : wx->IsConnected(-1);
    const bool portOpen = bus == "0183" ? wx->GetCommStatus() : wx->IsConnected(-1);
    wx->Clean();
    // Destroys the interface before the summary reads seen, which is done without the mutex.
    wx.reset();
    std::fprintf(stderr, "wxif-probe: %ld operations; bus %s, stream %s, port %s\n", seen,
        bus.c_str(), streamSeen ? "seen" : "not seen", portOpen ? "open" : "lost");
    return 0;
}
