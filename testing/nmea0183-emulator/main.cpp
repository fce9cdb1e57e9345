// nmea0183-emulator: plays a weather instrument on a pseudo-terminal for the station library's
// tests and for trying the program without an instrument.
#include "instrumentemulator.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Turns the command line into emulator options, starts the emulator and runs a control loop until
// a signal, a "quit" line or the time limit ends it. Values and the fault are gathered while
// parsing and applied before start(). The "device" line is printed only after start() and a
// requested replay have succeeded, so a calling process can wait for it. The exit code is 2 for a
// bad command line, 1 when starting or replaying fails and 0 for a normal end.
const char *Help = R"(Usage: nmea0183-emulator [options]

Plays an NMEA 0183 weather instrument (wind, weather, GNSS, compass, attitude) on a
pseudo-terminal, passing on the depth, water speed and water temperature of the water
instruments on its input, and registers it as a COM port in the machine hive
(NIMBREL_MACHINE_HIVE).
Prints "device <path> com <number>" once the terminal is ready.

Options:
  --baud N           the instrument's baud rate (4800 to 115200; default 4800); a computer
                     side at another rate receives garbage
  --link PATH        put a symbolic link to the terminal at PATH
  --no-register      do not register the terminal as a COM port
  --usb VID:PID[:SERIAL]  register it with this USB identity (hex ids)
  --seed N           seed of the values' drift (default 1)
  --no-drift         keep the values where they are set
  --set NAME=VALUE   set a value (repeatable); names: airTemp humidity pressure windAppAngle
                     windAppSpeed heading magVar pitch roll rateOfTurn latitude longitude sog
                     cog waterTemp waterSpeed depth rainAccum rainIntensity satsUsed satsInView
  --fault KIND       garbage | badchecksum | overlong | silence | none
  --replay FILE      send the log's lines (one sentence a line, optionally preceded by the
                     milliseconds since the start and a blank) instead of the instrument's own
  --fast             replay as fast as the terminal takes it instead of as timed
  --unplug-after S   take the terminal away after S seconds
  --seconds S        end after S seconds (default: until interrupted)
  --help             this text

While running, lines on standard input control it: "set NAME VALUE", "fault KIND",
"unplug", "quit".
)";

// A signal handler may portably write only a few types, this one among them. The "quit" command
// sets it too, so both ways of ending leave through the same loop condition.
volatile std::sig_atomic_t g_quit = 0;

void onSignal(int)
{
    // Printing or stopping the emulator here would not be async-signal-safe, so main() does that
    // work once it sees the flag.
    g_quit = 1;
}

// The serial number is optional: "1a2b:3c4d" makes sscanf return 2 and leaves serial empty,
// "1a2b:3c4d:X1" returns 3. Ids above 0xFFFF are refused before the narrowing casts could cut
// them, and usb is written only on success.
bool parseUsb(const std::string &text, platform::UsbIdentity &usb)
{
    unsigned vid = 0, pid = 0;
    char serial[128] = {};
    // The width 127 leaves room for the terminator in the 128 bytes; %s also ends the serial
    // number at the first blank.
    const int n = std::sscanf(text.c_str(), "%x:%x:%127s", &vid, &pid, serial);
    if (n < 2 || vid > 0xFFFF || pid > 0xFFFF)
        return false;
    usb.vendorId = uint16_t(vid);
    usb.productId = uint16_t(pid);
    usb.serialNumber = serial;
    return true;
}

// Serves both --set and the "set" control line. Name and number are checked before the model is
// touched, so a refused call changes nothing.
bool setValue(CInstrumentEmulator &emulator, const std::string &name, const std::string &value)
{
    CInstrumentModel::Quantity q;
    char *end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    // The whole text must be a number: "12.5x" leaves end at the x, and an empty value leaves end
    // at its start; both are refused.
    if (!CInstrumentModel::quantityByName(name, q) || end == value.c_str() || *end)
        return false;
    emulator.withModel([&](CInstrumentModel &m) { m.setValue(q, v); });
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    CInstrumentEmulator::Options options;
    std::vector<std::pair<std::string, std::string>> values;
    CInstrumentEmulator::Fault fault = CInstrumentEmulator::Fault::None;
    std::string replayFile;
    bool fast = false;
    // Negative means no limit, so 0 is a real limit that is reached on the first pass of the loop.
    double unplugAfter = -1, seconds = -1;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the option's value and moves i past it, so the for loop does not read the value as
        // an option. Afterwards argv[i] is that value, which the message for an unknown fault
        // relies on.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "nmea0183-emulator: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(Help, stdout);
            return 0;
        } else if (a == "--baud") {
            options.baud = std::atoi(next().c_str());
        } else if (a == "--link") {
            options.linkPath = next();
        } else if (a == "--no-register") {
            options.registerComPort = false;
        } else if (a == "--usb") {
            platform::UsbIdentity usb;
            if (!parseUsb(next(), usb)) {
                std::fprintf(stderr, "nmea0183-emulator: --usb wants VID:PID[:SERIAL]\n");
                return 2;
            }
            options.usb = usb;
        } else if (a == "--seed") {
            options.seed = uint32_t(std::strtoul(next().c_str(), nullptr, 10));
        } else if (a == "--no-drift") {
            options.drift = false;
        } else if (a == "--set") {
            const std::string kv = next();
            // Only the first '=' separates, so any further one stays in the value and makes the
            // number check fail.
            const size_t eq = kv.find('=');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "nmea0183-emulator: --set wants NAME=VALUE\n");
                return 2;
            }
            // Kept in command line order until the emulator exists, so the last setting of a
            // repeated name wins.
            values.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (a == "--fault") {
            if (!CInstrumentEmulator::faultByName(next(), fault)) {
                std::fprintf(stderr, "nmea0183-emulator: unknown fault %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--replay") {
            replayFile = next();
        } else if (a == "--fast") {
            fast = true;
        } else if (a == "--unplug-after") {
            unplugAfter = std::atof(next().c_str());
        } else if (a == "--seconds") {
            seconds = std::atof(next().c_str());
        } else {
            std::fprintf(stderr, "nmea0183-emulator: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }

    CInstrumentEmulator emulator(options);
    for (const auto &[name, value] : values) {
        if (!setValue(emulator, name, value)) {
            std::fprintf(
                stderr, "nmea0183-emulator: cannot set %s to %s\n", name.c_str(), value.c_str());
            return 2;
        }
    }
    emulator.setFault(fault);
    std::string error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "nmea0183-emulator: %s\n", error.c_str());
        return 1;
    }
    if (!replayFile.empty() && !emulator.replay(replayFile, !fast, &error)) {
        std::fprintf(stderr, "nmea0183-emulator: %s\n", error.c_str());
        return 1;
    }
    std::printf("device %s com %d\n", emulator.devicePath().c_str(), emulator.comPort());
    // Output to a pipe is buffered in blocks; without the flush a process waiting for the device
    // line would not see it yet.
    std::fflush(stdout);

    // From here on these signals end the loop, so stop() is reached instead of the process being
    // killed by their default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Both time limits count from here, on a clock that changes of the system time do not move.
    const auto start = std::chrono::steady_clock::now();
    bool stdinOpen = true;
    std::string pending;
    while (!g_quit) {
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds >= 0 && elapsed >= seconds)
            break;
        // plugged() keeps the timed unplugging from repeating on later passes, or after an
        // "unplug" command.
        if (unplugAfter >= 0 && elapsed >= unplugAfter && emulator.plugged()) {
            emulator.unplug();
            std::printf("unplugged\n");
            std::fflush(stdout);
        }
        pollfd in { 0, POLLIN, 0 };
        // The 100 ms timeout bounds how late the flag and the limits are noticed. Once input has
        // ended, poll() would return at once each time, so a sleep of the same length keeps the
        // loop from spinning.
        if (!stdinOpen || ::poll(&in, 1, 100) <= 0) {
            if (!stdinOpen)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        char buf[256];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            // The end of input does not end the emulator, so it can run with no one at its
            // standard input.
            stdinOpen = false;
            continue;
        }
        pending.append(buf, size_t(n));
        size_t eol;
        // One read may bring several lines or part of one. After "set depth 5\nfau" the first
        // command runs and "fau" waits in pending for the rest.
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::istringstream line(pending.substr(0, eol));
            pending.erase(0, eol + 1);
            std::string cmd, a1, a2;
            line >> cmd >> a1 >> a2;
            // A "set" with a bad name or number, like an unknown fault, falls through to the error
            // answer below.
            if (cmd == "set" && setValue(emulator, a1, a2)) {
                std::printf("ok\n");
            } else if (cmd == "fault" && CInstrumentEmulator::faultByName(a1, fault)) {
                emulator.setFault(fault);
                std::printf("ok\n");
            } else if (cmd == "unplug") {
                emulator.unplug();
                std::printf("unplugged\n");
            } else if (cmd == "quit") {
                g_quit = 1;
            } else if (!cmd.empty()) {
                std::printf("error: %s\n", cmd.c_str());
            }
            std::fflush(stdout);
        }
    }
    emulator.stop();
    return 0;
}
