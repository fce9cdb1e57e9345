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

namespace {

const char *Help = R"(Usage: wxif-probe --bus 0183|2000 --device DEVICE [options]

Creates the station interface (both station libraries), selects the bus and prints each operation
of WxIFCallbacks as {"op": "<operation>", "args": [...]} on its own line, in the program's units
(degrees Celsius, degrees, knots, percent, inches of mercury, millibars).

  --bus 0183      DEVICE is a COM number (3 or COM3) or a serial device path; see --baud
  --bus 2000      DEVICE is the gateway's serial device path (not available yet: the gateway
                  binding of the NMEA 2000 station library is still missing)
Options:
  --baud N        NMEA 0183 baud rate (default 4800)
  --seconds N     stop after N seconds (default: until interrupted or --count is reached)
  --count N       stop after N operations
  --query         ask the instrument for its identity once the stream runs
  --help          this text

Exit status: 0 after a run, 1 when the device does not open, 2 for a usage error.
)";

volatile std::sig_atomic_t g_quit = 0;

void onSignal(int)
{
    g_quit = 1;
}

// A COM number from "3", "COM3" or a device path (registered as a COM port when it is not one).
int comNumberOf(const std::string &device)
{
    std::string number = device;
    if (number.rfind("COM", 0) == 0 || number.rfind("com", 0) == 0)
        number = number.substr(3);
    char *end = nullptr;
    const long com = std::strtol(number.c_str(), &end, 10);
    if (!number.empty() && end && *end == 0)
        return int(com);
    std::error_code error;
    const std::string path = std::filesystem::canonical(device, error).string();
    if (error)
        return -1;
    if (auto known = platform::comPortForDevicePath(path))
        return *known;
    return platform::registerExtraPort(path);
}

} // namespace

int main(int argc, char **argv)
{
    std::string bus, device;
    int baud = 4800;
    double seconds = -1;
    long count = -1;
    bool query = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
        } else if (a == "--query") {
            query = true;
        } else {
            std::fprintf(stderr, "wxif-probe: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    if ((bus != "0183" && bus != "2000") || device.empty()) {
        std::fputs(Help, stderr);
        return 2;
    }
    if (bus == "2000") {
        std::fprintf(stderr, "wxif-probe: the NMEA 2000 bus is not available yet\n");
        return 2;
    }

    std::mutex mutex;
    std::condition_variable done;
    long seen = 0;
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

    auto wx = std::make_unique<CWxInterface>();
    if (!wx->Init(nullptr, ".", &writer, 1, false, false, "Nimbrel")) {
        std::fprintf(stderr, "wxif-probe: the station interface did not initialise\n");
        return 1;
    }
    wx->SetCommBus(WxBus0183);
    const int com = comNumberOf(device);
    if (com < 1 || wx->StartWxDataStream(com, baud, query, 0) != 0) {
        std::fprintf(stderr, "wxif-probe: cannot open %s at %d baud\n", device.c_str(), baud);
        wx->Clean();
        return 1;
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_lock lock(mutex);
        while (!g_quit && (count < 0 || seen < count)) {
            if (seconds >= 0
                && std::chrono::steady_clock::now() - start
                    >= std::chrono::duration<double>(seconds))
                break;
            done.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    const bool streamSeen = wx->DataStreamInitiated(), portOpen = wx->GetCommStatus();
    wx->Clean();
    wx.reset();
    std::fprintf(stderr, "wxif-probe: %ld operations; bus %s, stream %s, port %s\n", seen,
        bus.c_str(), streamSeen ? "seen" : "not seen", portOpen ? "open" : "lost");
    return 0;
}
