// n2k-probe: connects the station library to an NMEA 2000 gateway and prints every notification
// it delivers as one JSON object a line.

#include "probecallback.h"

#include "platform/comports.h"
#include "platform/messages.h"
#include "station2000/n2kwxstationdata.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

const char *kHelp = R"(Usage: n2k-probe --device DEVICE [options]

Loads the NMEA 2000 station library, connects to the gateway on DEVICE and prints every
notification the library delivers, one JSON object a line on standard output:
  {"op": "NotifyWindSpeedAppKts", "args": [35, 13.99]}
Arguments come in the order of the operation: numbers as numbers, texts as strings, records as
objects with their fields in order, addresses as numbers.

Options:
  --device DEVICE        the gateway: a COM number (COM4 or 4) or a device path (/dev/ttyUSB0);
                         a path that is no COM port yet is registered as a gateway's port
  --sensor ROLE=ADDRESS  give ROLE to the node at ADDRESS once its address claim arrives
                         (repeatable); ROLE is attitude, compass, gps, depth, speed, watertemp,
                         weather, wind, source or all. Without --sensor every role goes to the
                         first node whose address claim arrives.
  --seconds N            stop after N seconds
  --count N              stop after N notifications
  --help                 show this text

Exit status: 0 done, 1 bad arguments, 2 no such gateway, 3 could not connect.
)";

std::atomic<bool> g_quit = false;

void onSignal(int)
{
    g_quit = true;
}

bool parseNumber(const std::string &text, long long &out, long long low, long long high)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno || *end || v < low || v > high)
        return false;
    out = v;
    return true;
}

// The COM number of the device argument; -1 when there is none.
int comNumberOf(const std::string &device)
{
    long long n = 0;
    std::string digits = device;
    if (digits.size() > 3 && (digits.rfind("COM", 0) == 0 || digits.rfind("com", 0) == 0))
        digits = digits.substr(3);
    if (parseNumber(digits, n, 1, 255))
        return int(n);
    std::error_code ec;
    const std::string path = std::filesystem::canonical(device, ec).string();
    if (ec)
        return -1;
    for (const std::string &candidate : { device, path }) {
        if (const auto com = platform::comPortForDevicePath(candidate))
            return *com;
    }
    // Not known yet: register it as a gateway's port, so the driver looks at it.
    const platform::UsbIdentity gateway { 0x0403, 0x7E1A, "N2KPROBE", "NMEA 2000 gateway" };
    return platform::registerExtraPort(path, gateway);
}

struct Options
{
    std::string device;
    std::vector<std::pair<int, uint8_t>> roles; // role, address
    bool allToFirst = true;
    long long seconds = -1;
    long long count = -1;
};

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto next = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string value;
        if (arg == "--help") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (arg == "--device") {
            if (!next(o.device))
                return false;
        } else if (arg == "--sensor") {
            if (!next(value))
                return false;
            const auto eq = value.find('=');
            long long address = 0;
            if (eq == std::string::npos || !parseNumber(value.substr(eq + 1), address, 0, 251)) {
                std::fprintf(stderr, "n2k-probe: --sensor wants ROLE=ADDRESS (0 to 251)\n");
                return false;
            }
            const std::string name = value.substr(0, eq);
            o.allToFirst = false;
            if (name == "all") {
                for (int role = -1; role < 8; ++role)
                    o.roles.emplace_back(role, uint8_t(address));
            } else if (const auto role = ProbeCallback::roleOfName(name)) {
                o.roles.emplace_back(*role, uint8_t(address));
            } else {
                std::fprintf(stderr, "n2k-probe: unknown role %s\n", name.c_str());
                return false;
            }
        } else if (arg == "--seconds") {
            if (!next(value) || !parseNumber(value, o.seconds, 0, 86400 * 365))
                return false;
        } else if (arg == "--count") {
            if (!next(value) || !parseNumber(value, o.count, 1, 1LL << 60))
                return false;
        } else {
            std::fprintf(stderr, "n2k-probe: unknown argument %s\n", arg.c_str());
            return false;
        }
    }
    return !o.device.empty();
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(kHelp, stderr);
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    platform::ApplicationScope application;

    const int com = comNumberOf(options.device);
    if (com < 1) {
        std::fprintf(stderr, "n2k-probe: no COM port for %s\n", options.device.c_str());
        return 2;
    }
    char location[16];
    std::snprintf(location, sizeof location, "COM%02d", com);

    int status = 0;
    {
        Cn2kWxStationData station;
        ProbeCallback callback(station, stdout);
        if (options.allToFirst)
            callback.assignAllToFirstClaim();
        for (const auto &[role, address] : options.roles)
            callback.assignRole(role, address);
        const std::string here = std::filesystem::current_path().string();
        if (!station.Init(nullptr, 1, &callback, here.c_str(), false)) {
            std::fprintf(stderr, "n2k-probe: the station library did not start\n");
            return 3;
        }
        int channel = -1;
        const int channels = station.GetChannels();
        for (int c = 0; c < channels && channel < 0; ++c) {
            char text[50] = {};
            station.GetChannelProp(c, 1, text, sizeof text);
            if (std::string(text) == location)
                channel = c;
        }
        if (channel < 0) {
            std::fprintf(stderr, "n2k-probe: no gateway on %s\n", location);
            status = 2;
        } else {
            // The probe's own node on the bus: the maker's code, a display's function and class.
            station.DefineAddressParams(0, 0x0B10E, 1211, 0, 130, 120, 0, 4);
            station.DefineProductInfo(2100, 0, "n2k-probe", "1.0", "", "", 1);
            station.DefineConfigInfo("n2k-probe", "", "");
            if (!station.Connect(channel)) {
                std::fprintf(stderr, "n2k-probe: could not connect to %s\n", location);
                status = 3;
            } else {
                callback.ignoreAddress(uint8_t(station.GetClaimedAddress()));
                // Every node answers a request for its address claim.
                const unsigned char claimRequest[] = { 0x00, 0xEE, 0x00 };
                station.TransmitPgn(59904, 255, int(sizeof claimRequest), claimRequest);
                const long long limitMs
                    = options.seconds >= 0 ? options.seconds * 1000 : platform::kInfinite;
                platform::pumpUntil(
                    [&] {
                        return g_quit.load()
                            || (options.count > 0 && callback.count() >= uint64_t(options.count));
                    },
                    int(std::min<long long>(limitMs, 0x7FFFFFFF)));
            }
        }
        station.CleanUp();
    }
    return status;
}
