// nmea0183-probe: opens a COM number or a device path through the NMEA 0183 station library and
// prints every IWxNotifyCallback operation as one JSON object a line.
#include "station0183/notifyjsonwriter.h"
#include "station0183/wxstationdata.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

const char *Help = R"(Usage: nmea0183-probe PORT [options]

PORT is a COM number (3 or COM3) or a device path (/dev/ttyUSB0). Starts the data stream and
prints each operation of IWxNotifyCallback as {"op": "<operation>", "args": [...]} on its own
line (numbers as numbers, texts as strings, records as objects with their fields in order).

Options:
  --baud N        baud rate (4800 to 115200; default 4800)
  --seconds N     stop after N seconds (default: until interrupted or --count is reached)
  --count N       stop after N operations
  --query         ask the instrument for its identity once the stream runs
  --commands SET  standard | proprietary (default: standard, switching to proprietary when
                  the instrument speaks it)
  --help          this text

Ends with a summary on standard error; the exit status is 1 when the port did not open.
)";

// A volatile sig_atomic_t is what the language lets a signal handler write and the interrupted
// code read.
volatile std::sig_atomic_t g_quit = 0;

// Does no more than set the flag: printing, locking or notifying is not allowed in a signal
// handler. The wait loop in main notices it within about 100 ms.
void onSignal(int)
{
    g_quit = 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::string port;
    int baud = 4800;
    double seconds = -1;
    long count = -1;
    bool query = false;
    std::string commands;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference, so taking a value also steps the option loop past it. An option
        // at the end of the line has no value and ends the program with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "nmea0183-probe: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(Help, stdout);
            return 0;
        } else if (a == "--baud") {
            baud = std::atoi(next().c_str());
        } else if (a == "--seconds") {
            seconds = std::atof(next().c_str());
        } else if (a == "--count") {
            count = std::atol(next().c_str());
        } else if (a == "--query") {
            query = true;
        } else if (a == "--commands") {
            commands = next();
            if (commands != "standard" && commands != "proprietary") {
                std::fprintf(stderr, "nmea0183-probe: --commands standard|proprietary\n");
                return 2;
            }
        } else if (!a.empty() && a[0] != '-' && port.empty()) {
            // Only the first bare word becomes the port; a second one falls through to the unknown
            // option message.
            port = a;
        } else {
            std::fprintf(stderr, "nmea0183-probe: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    if (port.empty()) {
        std::fputs(Help, stderr);
        return 2;
    }

    std::mutex mutex;
    std::condition_variable done;
    long seen = 0;
    // The mutex guards seen and keeps each line whole if operations arrive from another thread.
    // Once count is reached, later operations are dropped, so --count 5 prints exactly five lines
    // even if more arrive before the station closes.
    CNotifyJsonWriter writer([&](const std::string &line) {
        std::lock_guard lock(mutex);
        if (count >= 0 && seen >= count)
            return;
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        // Flushed line by line so that a program reading through a pipe sees each operation at
        // once.
        std::fflush(stdout);
        // With no limit count is -1, which seen never equals.
        if (++seen == count)
            done.notify_all();
    });

    // Declared after the writer it is given, so it is destroyed first and its pointer never
    // outlives the writer.
    CWxStationData station;
    station.Init(nullptr, &writer, ".", false);
    if (!commands.empty()) {
        // Automatic selection goes off first, so that the set chosen by the user stays in force.
        station.SetAutomaticCommandSet(false);
        station.SetCommandSet(commands == "proprietary" ? CCommandSet::Kind::Proprietary
                                                        : CCommandSet::Kind::Standard);
    }
    std::string number = port;
    if (number.rfind("COM", 0) == 0 || number.rfind("com", 0) == 0)
        number = number.substr(3);
    char *end = nullptr;
    const long com = std::strtol(number.c_str(), &end, 10);
    // The whole remainder must be digits: COM3 becomes 3 and opens by number, while /dev/ttyUSB0
    // or 3x is passed on as a path.
    const bool isNumber = !number.empty() && end && *end == 0;
    const bool opened = isNumber ? station.StartWxDataStream(int(com), baud, false, 0)
                                 : station.StartWxDataStream(port, baud, false, 0);
    if (!opened) {
        std::fprintf(stderr, "nmea0183-probe: cannot open %s at %d baud\n", port.c_str(), baud);
        return 1;
    }
    if (query)
        station.QueryInfo();

    // Installed only once the port is open; until then an interrupt ends the process in the
    // default way.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_lock lock(mutex);
        // A --count of 0 ends the run before the first wait.
        while (!g_quit && (count < 0 || seen < count)) {
            if (seconds >= 0
                && std::chrono::steady_clock::now() - start
                    >= std::chrono::duration<double>(seconds))
                break;
            // Waiting releases the mutex, so the writer can go on printing. The timeout is needed
            // because neither a signal nor the --seconds limit notifies the condition variable.
            done.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    // Read before CleanUp, so that the summary describes the run and not the closed station.
    const bool streamSeen = station.DataStreamInitiated(), invalid = station.InvalidCommData(),
               portOpen = station.GetCommStatus();
    // The block above has released the mutex, so an operation still being written can finish while
    // the station closes.
    station.CleanUp();
    const auto c = station.Counters();
    std::fprintf(stderr,
        "nmea0183-probe: %ld operations; sentences %llu valid, %llu bad checksum, %llu "
        "over-long, %llu garbage; stream %s, data %s, port %s\n",
        seen, (unsigned long long)c.valid, (unsigned long long)c.badChecksum,
        (unsigned long long)c.overLong, (unsigned long long)c.garbage,
        streamSeen ? "seen" : "not seen", invalid ? "invalid" : "valid",
        portOpen ? "open" : "lost");
    return 0;
}
