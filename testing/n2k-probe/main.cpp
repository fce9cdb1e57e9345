// n2k-probe: connects the station library to an NMEA 2000 gateway and prints every notification
// it delivers as one JSON object a line.

#include "probecallback.h"

#include "gateway/pelorincounts.h"
#include "platform/comports.h"
#include "platform/debugoutput.h"
#include "platform/library.h"
#include "platform/messages.h"
#include "station2000/n2kwxstationdata.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// Printed on standard output for --help and on standard error when the arguments are refused. The
// role names repeat the RoleNames table, and the exit statuses repeat what main, stream and
// onSignal return, so a change there has to be made here too.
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

At the end a summary goes to standard error: the notifications printed and what the gateway
driver counted on the port: messages taken in, messages dropped because a queue or the receive
ring was full, bad frames, malformed frames and bytes outside any frame.

A gateway that reports a failed channel (bus error bit 0; an unplugged gateway does) is
disconnected and connected again, as the station interface does; when that fails the probe ends.

Looking for gateways and connecting wait for the gateway's answers (a silent gateway holds the
probe for a long while); SIGINT or SIGTERM ends those waits at once. While notifications are
printed, the first signal closes the channel and ends, a second one ends at once. With
NIMBREL_DEBUG_OUTPUT=1 the probe says on standard error what it is waiting for.

Exit status: 0 done, 1 bad arguments, 2 no such gateway, 3 could not connect, 4 the gateway was
lost and could not be connected again, 128 + N stopped by signal N before the channel was closed.
)";

// The station library's waits for a gateway are not interruptible: a signal during them ends the
// probe on the spot. While notifications stream, the first signal asks for a clean end.
enum Phase : int { SettingUp, Streaming, Closing };
// Written by the main flow and read in the signal handler, hence atomic. It is Streaming only
// inside the loop of stream; in the other phases a signal ends the process at once.
std::atomic<int> g_phase = SettingUp;
// Set by the first signal that arrives while streaming, and read by the wait in stream as one of
// its reasons to end.
std::atomic<bool> g_quit = false;

// Chooses between a clean end and an immediate one. With SIGINT (2) the immediate end gives exit
// status 130, with SIGTERM (15) it gives 143.
void onSignal(int signal)
{
    // exchange returns the old value: the first signal while streaming finds false and returns, a
    // second finds true and goes on to _exit. The phase is tested first, so a signal in another
    // phase leaves g_quit alone.
    if (g_phase.load() == Streaming && !g_quit.exchange(true))
        return;
    static const char text[] = "n2k-probe: stopped by a signal\n";
    // POSIX allows write and _exit in a signal handler, but not fprintf or exit. The terminating
    // zero is left out of the length. _exit runs no destructors and flushes no streams; emit has
    // already flushed the notification lines it finished.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(128 + signal);
}

// What the gateway driver counted on the port, summed over every connection of this run.
class PortCounts
{
public:
    // When the plug-in does not load or lacks the function, m_read stays null; take then adds
    // nothing and print leaves out the link line.
    explicit PortCounts(int comPort)
        : m_comPort(comPort)
    {
        // The plug-in the station library loaded: the same driver objects.
        if (m_library.load("Pelorin.dll"))
            m_read = m_library.resolveAs<T_PELORINRECEIVECOUNTS>(PELORIN_RECEIVE_COUNTS_NAME);
    }
    // Adds what the current connection counted; call before it closes.
    void take()
    {
        // Zeroed for each call, and added only when the driver returns 0, so a failed read leaves
        // the totals as they were.
        PelorinReceiveCounts now {};
        if (!m_read || m_read(m_comPort, &now) != 0)
            return;
        m_total.messages += now.messages;
        m_total.linkDropped += now.linkDropped;
        m_total.badFrames += now.badFrames;
        m_total.malformed += now.malformed;
        m_total.discardedBytes += now.discardedBytes;
        m_total.ringDropped += now.ringDropped;
        // A flag, not a count: once one connection has lost its port, the summary says so for the
        // whole run.
        m_total.portLost |= now.portLost;
        // Tells totals that were read and are zero from totals that were never read.
        m_taken = true;
    }
    void print(uint64_t notifications) const
    {
        // The notification count comes from the callback, so it is printed even when the driver
        // gave no counts.
        std::fprintf(stderr, "n2k-probe: %llu notifications\n", (unsigned long long)notifications);
        if (!m_taken)
            return;
        std::fprintf(stderr,
            "n2k-probe: link: %llu messages, %llu dropped (link queue full), %llu dropped (receive "
            "ring full), %llu bad frames, %llu malformed frames, %llu bytes outside frames%s\n",
            (unsigned long long)m_total.messages, (unsigned long long)m_total.linkDropped,
            (unsigned long long)m_total.ringDropped, (unsigned long long)m_total.badFrames,
            (unsigned long long)m_total.malformed, (unsigned long long)m_total.discardedBytes,
            m_total.portLost ? ", port lost" : "");
    }

private:
    int m_comPort;
    platform::Library m_library;
    T_PELORINRECEIVECOUNTS m_read = nullptr;
    PelorinReceiveCounts m_total {};
    bool m_taken = false;
};

// Accepts a decimal number that fills the whole text and lies in low to high, both included. On
// failure out keeps its old value.
bool parseNumber(const std::string &text, long long &out, long long low, long long high)
{
    // strtoll would turn an empty text into 0 with nothing left over, which would pass the checks
    // below.
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise look
    // like one of this number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // *end is not zero when characters are left over, so "12x" is refused although strtoll read
    // 12.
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
    // "COM4" becomes "4". A bare "COM" has nothing after the prefix and stays as it is, to be
    // tried as a path.
    if (digits.size() > 3 && (digits.rfind("COM", 0) == 0 || digits.rfind("com", 0) == 0))
        digits = digits.substr(3);
    // A number outside 1 to 255 is not refused here: "COM300" goes on and is looked up as a file
    // path.
    if (parseNumber(digits, n, 1, 255))
        return int(n);
    std::error_code ec;
    // canonical follows symbolic links and fails when the path does not exist, which ends in -1
    // without registering anything.
    const std::string path = std::filesystem::canonical(device, ec).string();
    if (ec)
        return -1;
    // A symbolic link and its target are two names for one device, and the port may be known under
    // either.
    for (const std::string &candidate : { device, path }) {
        if (const auto com = platform::comPortForDevicePath(candidate))
            return *com;
    }
    // Not known yet: register it as a gateway's port, so the driver looks at it.
    const platform::UsbIdentity gateway { 0x0403, 0x7E1A, "N2KPROBE", "NMEA 2000 gateway" };
    // Registers the resolved path, not the link. The caller takes a result below 1 as no port.
    return platform::registerExtraPort(path, gateway);
}

struct Options
{
    std::string device;
    std::vector<std::pair<int, uint8_t>> roles; // role, address
    // True until the first --sensor; from then on only the roles named on the command line are
    // given.
    bool allToFirst = true;
    // -1 means no time limit. 0 is a valid limit and ends the wait at once.
    long long seconds = -1;
    // -1 means no limit; the smallest limit parse accepts is 1.
    long long count = -1;
};

// Fills o from the command line and returns false when main should print the help and end with
// status 1. --help ends the process from in here.
bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument as the value and moves i past it, so the loop does not read
        // it again as an option. It fails when the option is the last argument.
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
            // For "wind=35", eq is 4 and the address text is "35". The upper bound of 251 also
            // keeps the later casts to uint8_t from cutting the number.
            if (eq == std::string::npos || !parseNumber(value.substr(eq + 1), address, 0, 251)) {
                std::fprintf(stderr, "n2k-probe: --sensor wants ROLE=ADDRESS (0 to 251)\n");
                return false;
            }
            const std::string name = value.substr(0, eq);
            o.allToFirst = false;
            if (name == "all") {
                // Covers the nine roles from -1 (source) to 7 (wind). A role added to RoleNames
                // needs this bound raised.
                for (int role = -1; role < 8; ++role)
                    o.roles.emplace_back(role, uint8_t(address));
            } else if (const auto role = ProbeCallback::roleOfName(name)) {
                // Roles are applied in command-line order and the last one wins: "all=35" then
                // "wind=36" leaves wind at 36, while the reverse order gives wind to 35.
                o.roles.emplace_back(*role, uint8_t(address));
            } else {
                std::fprintf(stderr, "n2k-probe: unknown role %s\n", name.c_str());
                return false;
            }
        } else if (arg == "--seconds") {
            // The limit is one year, 31,536,000 seconds, so the multiplication by 1000 in stream
            // stays far inside long long.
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
    // --device is the one option that must be given.
    return !o.device.empty();
}

// Asks every node for its address claim.
void requestClaims(Cn2kWxStationData &station)
{
    // The requested PGN, low byte first: 00 EE 00 is 0x00EE00, or 60928, the ISO address claim.
    // PGN 59904 is the ISO request and 255 addresses every node.
    const unsigned char claimRequest[] = { 0x00, 0xEE, 0x00 };
    station.TransmitPgn(59904, 255, int(sizeof claimRequest), claimRequest);
}

// Connects, prints notifications until the end asked for, and gives the exit status.
int stream(Cn2kWxStationData &station, ProbeCallback &callback, int channel, const char *location,
    int com, const Options &options)
{
    // The probe's own node on the bus: the maker's code, a display's function and class.
    station.DefineAddressParams(0, 0x0B10E, 1211, 0, 130, 120, 0, 4);
    // The node is described before Connect, because claiming its address on the bus is part of
    // connecting.
    station.DefineProductInfo(2100, 0, "n2k-probe", "1.0", "", "", 1);
    station.DefineConfigInfo("n2k-probe", "", "");
    platform::debugOutputF(
        "n2k-probe: waiting for the gateway on %s to answer and claim its address\n", location);
    if (!station.Connect(channel)) {
        std::fprintf(stderr, "n2k-probe: could not connect to %s\n", location);
        return 3;
    }
    // Built after Connect, when the station library is already using the plug-in whose counts are
    // read.
    PortCounts counts(com);
    // Set before the claims are requested, so that a claim from the probe's own address cannot
    // take the roles meant for the first sensor.
    callback.ignoreAddress(uint8_t(station.GetClaimedAddress()));
    requestClaims(station);

    g_phase = Streaming;
    // Taken once, so time spent connecting again counts against --seconds.
    const auto start = std::chrono::steady_clock::now();
    // With --seconds 10 and 3.5 seconds gone this gives 6500. A deadline already passed gives 0,
    // never a negative wait.
    const auto remainingMs = [&]() -> int {
        if (options.seconds < 0)
            return platform::kInfinite;
        const auto left = std::chrono::milliseconds(options.seconds * 1000)
            - (std::chrono::steady_clock::now() - start);
        return int(std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(left).count(), 0, 0x7FFFFFFF));
    };
    int status = 0;
    // The failure count already dealt with. Comparing counts lets one new connection answer
    // several failures: going from 0 to 3 connects once and sets this to 3.
    uint64_t failuresHandled = 0;
    for (;;) {
        platform::debugOutput("n2k-probe: waiting for notifications\n");
        platform::pumpUntil(
            [&] {
                return g_quit.load()
                    || (options.count > 0 && callback.count() >= uint64_t(options.count))
                    || callback.channelFailures() != failuresHandled;
            },
            remainingMs());
        // Ends on a signal, on a wait that ran out without a new failure, or when the time is up
        // even though a failure came in.
        if (g_quit || callback.channelFailures() == failuresHandled || remainingMs() == 0)
            break;
        // A count already reached wins over a failure, so the gateway is not connected again just
        // to stop.
        if (options.count > 0 && callback.count() >= uint64_t(options.count))
            break;
        // The channel failed: take the gateway up again, as the station interface does.
        failuresHandled = callback.channelFailures();
        // Read before Disconnect, while the counts of the failed connection can still be had.
        counts.take();
        std::fprintf(stderr, "n2k-probe: the gateway on %s reported a failed channel\n", location);
        platform::debugOutputF(
            "n2k-probe: waiting for the gateway on %s to be connected again\n", location);
        // Connect is tried only when Disconnect succeeded.
        if (!station.Disconnect(channel) || !station.Connect(channel)) {
            std::fprintf(stderr, "n2k-probe: lost the gateway on %s\n", location);
            status = 4;
            break;
        }
        std::fprintf(stderr, "n2k-probe: connected again to %s\n", location);
        // The answers pass through NotifyAddressClaim again, which gives the roles back to the
        // addresses that held them before the failure.
        requestClaims(station);
    }
    // From here even a first signal ends the process at once, since the loop that would notice
    // g_quit is over.
    g_phase = Closing;
    counts.take();
    counts.print(callback.count());
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(kHelp, stderr);
        return 1;
    }
    // Installed before the port search, so the long waits for a gateway can already be
    // interrupted.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    platform::ApplicationScope application;

    const int com = comNumberOf(options.device);
    if (com < 1) {
        std::fprintf(stderr, "n2k-probe: no COM port for %s\n", options.device.c_str());
        return 2;
    }
    char location[16];
    // At least two digits, so port 4 is "COM04"; the channel search below compares this exact
    // text.
    std::snprintf(location, sizeof location, "COM%02d", com);

    int status = 0;
    {
        // The block destroys the callback, then the station, before the ApplicationScope outside
        // it ends.
        Cn2kWxStationData station;
        ProbeCallback callback(station, stdout);
        // The roles are planned before Init, so the plan is ready for the first address claim.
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
        platform::debugOutput("n2k-probe: waiting for the gateways to answer the search\n");
        const int channels = station.GetChannels();
        // The first channel whose port name matches is taken; channel stays -1 when none does.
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
            status = stream(station, callback, channel, location, com, options);
        }
        // Set here too, because stream can return early and is not called at all without a
        // channel.
        g_phase = Closing;
        platform::debugOutput("n2k-probe: closing the gateway's channel\n");
        // Runs whether or not a channel was found, and while the callback given to Init still
        // exists.
        station.CleanUp();
    }
    return status;
}
