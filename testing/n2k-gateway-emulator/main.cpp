// n2k-gateway-emulator: an NMEA 2000 gateway on a pseudo-terminal with a simulated bus behind it.
#include "gatewayemulator.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace {

// Printed as it stands by --help. The defaults quoted here are plain text, while those for the
// serial number and the restart time are set in EmulatorOptions, so a change there needs the same
// change here.
const char *kHelp = R"(Usage: n2k-gateway-emulator [options]

Plays a USB NMEA 2000 gateway on a pseudo-terminal: answers the gateway commands, passes messages
between the PC and a simulated NMEA 2000 bus (filtered by the receive list in normal mode, all of
them in receive-all mode), and puts a weather station on that bus that claims its address, answers
ISO requests and sends wind, environment, heading, attitude, speed, depth and GNSS data.

Options:
  --link PATH            put a symlink to the terminal at PATH
  --no-register          do not register the terminal as a COM port and FTDI gateway
                         (vendor 0403, product 7E1A) in the device view of the registry hives
  --serial TEXT          USB serial number to register (default N2KEMU01)
  --address N            bus address of the weather station (default 35)
  --no-station           no weather station on the bus
  --steady               send the station's values exactly, without their slow drift
  --replay FILE          replay a log of NMEA 2000 messages, one a line:
                           timestamp,priority,PGN,source,destination,length,hex bytes...
                         timestamp as 2026-12-14-10:00:00.300 or ISO 8601; the replay starts
                         once the client's driver takes messages in (it has set the operating
                         mode, or read the address claim after activating its PGN lists)
  --fast                 replay as fast as the client takes the messages, not as timed: about
                         4 KiB of frames, then the next once the client has read them
  --nodes-during-replay  let the weather station send while replaying (else it only answers
                         requests until the replay ends)
  --restart-ms N         time from a restart command to the start-up status (default 200)
  --identity             print what the gateway calls itself, one "name value" a line (model,
                         part, serial), and end
  --fault FAULT          inject a fault from the start (may be repeated):
                           silent            answer no command
                           nak               refuse every command (negative acknowledgement)
                           error=N           answer every command with error status N
                           delay=MS          answer commands MS milliseconds late
                           never-claim       never claim an address on the bus
                           corrupt=N         the next N frames have a wrong checksum
                           truncate=N        the next N frames lose their end
                           oversize=N        send N frames longer than any frame may be
                           unplug-after=MS   close the terminal after MS milliseconds
  --help                 show this text

While running, lines on standard input change faults: "silent on|off", "nak on|off",
"error N", "delay MS", "never-claim on|off", "corrupt N", "truncate N", "oversize N",
"unplug", "replug" (plug in again after an unplug, else unplug and plug in again at once;
needs --link), "quit". The program runs until SIGINT or SIGTERM.
)";

// Set by the signal handler and by the "quit" control line, and tested at the top of each turn of
// the main loop.
std::atomic<bool> g_quit = false;

// Does no more than store to an atomic, since very little else is allowed inside a signal handler.
// The shutdown itself happens in main once its loop has seen the flag.
void onSignal(int)
{
    g_quit = true;
}

// Takes one --fault value apart and changes f or unplugAfterMs only when the whole of it is valid.
// Repeated faults add up in the same struct, and a repeated number replaces the earlier one.
// unplug-after has its own output because it is no member of EmulatorFaults: the main loop times
// it.
bool applyFault(const std::string &spec, n2kemu::EmulatorFaults &f, int &unplugAfterMs)
{
    const auto eq = spec.find('=');
    const std::string name = spec.substr(0, eq);
    // Without a "=" eq is npos, and eq + 1 would wrap to 0 and give the whole spec as its own
    // value, hence the test. "delay=50" splits into "delay" and "50".
    const std::string value = eq == std::string::npos ? "" : spec.substr(eq + 1);
    // Accepts a value only when it is a number from end to end. stoi alone would read "5x" as 5,
    // but used is then 1 and the size 2, so the value is refused. An empty value makes stoi throw,
    // which also ends as false.
    const auto number = [&value](int &out) {
        try {
            size_t used = 0;
            out = std::stoi(value, &used);
            return used == value.size();
        } catch (...) {
            return false;
        }
    };
    int n = 0;
    // The switches demand an empty value, so "silent=1" falls through to the final else and is
    // refused. Among the numeric faults only the error status may be negative; the others are
    // counts or times.
    if (name == "silent" && value.empty())
        f.silent = true;
    else if (name == "nak" && value.empty())
        f.negativeAck = true;
    else if (name == "never-claim" && value.empty())
        f.neverClaim = true;
    else if (name == "error" && number(n))
        f.errorStatus = n;
    else if (name == "delay" && number(n) && n >= 0)
        f.responseDelayMs = n;
    else if (name == "corrupt" && number(n) && n >= 0)
        f.corruptFrames = n;
    else if (name == "truncate" && number(n) && n >= 0)
        f.truncatedFrames = n;
    else if (name == "oversize" && number(n) && n >= 0)
        f.oversizeFrames = n;
    else if (name == "unplug-after" && number(n) && n >= 0)
        unplugAfterMs = n;
    else
        return false;
    return true;
}

// One control line from standard input; false when it asks to quit.
bool control(const std::string &line, n2kemu::GatewayEmulator &emulator)
{
    // Extraction skips white space and leaves arg empty when the line has a single word. Words
    // after the second are ignored.
    std::istringstream in(line);
    std::string word, arg;
    in >> word >> arg;
    if (word.empty())
        return true;
    if (word == "quit")
        return false;
    if (word == "unplug") {
        emulator.unplug();
        return true;
    }
    if (word == "replug") {
        if (!emulator.replug())
            std::cerr << "n2k-gateway-emulator: replug needs --link\n";
        return true;
    }
    // Starts from the faults in force and changes one member, so that a control line leaves the
    // others as they were, including those given by --fault.
    auto f = emulator.faults();
    // Used by the three switches only: with no argument, or with "off", they are turned off.
    const bool on = arg == "on";
    int n = 0;
    try {
        // The conversion comes before the word is looked at, so "on" and "off" must be kept from
        // stoi, which would throw on them. They count as 0, as does a missing argument: "error"
        // alone clears the error status, and "delay off" ends the delay.
        n = arg.empty() || arg == "on" || arg == "off" ? 0 : std::stoi(arg);
    } catch (...) {
        std::cerr << "n2k-gateway-emulator: bad number: " << arg << "\n";
        return true;
    }
    if (word == "silent")
        f.silent = on;
    else if (word == "nak")
        f.negativeAck = on;
    else if (word == "never-claim")
        f.neverClaim = on;
    else if (word == "error")
        f.errorStatus = n;
    else if (word == "delay")
        f.responseDelayMs = n;
    else if (word == "corrupt")
        f.corruptFrames = n;
    else if (word == "truncate")
        f.truncatedFrames = n;
    else if (word == "oversize")
        f.oversizeFrames = n;
    else {
        std::cerr << "n2k-gateway-emulator: unknown control: " << word << "\n";
        return true;
    }
    emulator.setFaults(f);
    return true;
}

} // namespace

// Exits with 0 after a normal run, --help or --identity, with 1 when the emulator can't start, and
// with 2 for a bad command line.
int main(int argc, char **argv)
{
    n2kemu::EmulatorOptions options;
    n2kemu::EmulatorFaults faults;
    int unplugAfterMs = -1;
    bool steady = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Fetches the option's argument and moves i onto it, so that the loop's own ++i then steps
        // past it. For "--address 40" it returns "40" and parsing goes on behind that. The next
        // argument is taken whatever it looks like, even another option.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "n2k-gateway-emulator: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        try {
            if (a == "--help" || a == "-h") {
                std::cout << kHelp;
                return 0;
            } else if (a == "--identity") {
                // The part as the driver reports it: the model version up to a comma.
                const n2kemu::GatewayIdentity identity;
                // When the version has no comma, find gives npos and substr keeps the whole text.
                const std::string part
                    = identity.modelVersion.substr(0, identity.modelVersion.find(','));
                std::cout << "model " << identity.modelId << "\npart " << part << "\nserial "
                          << identity.serialCode << "\n";
                return 0;
            } else if (a == "--link") {
                options.linkPath = value();
            } else if (a == "--no-register") {
                options.registerPort = false;
            } else if (a == "--serial") {
                options.usbSerialNumber = value();
            } else if (a == "--address") {
                const int address = std::stoi(value());
                // Tested before the cast to uint8_t, which would turn 256 into 0. The throw leads
                // to the same message as text that stoi can't convert.
                if (address < 0 || address > 251)
                    throw std::out_of_range("address");
                options.station.address = uint8_t(address);
            } else if (a == "--no-station") {
                options.weatherStation = false;
            } else if (a == "--steady") {
                steady = true;
            } else if (a == "--replay") {
                options.replayPath = value();
            } else if (a == "--fast") {
                options.replayTimed = false;
            } else if (a == "--nodes-during-replay") {
                options.nodesDuringReplay = true;
            } else if (a == "--restart-ms") {
                options.restartMs = std::stoi(value());
            } else if (a == "--fault") {
                const std::string spec = value();
                if (!applyFault(spec, faults, unplugAfterMs)) {
                    std::cerr << "n2k-gateway-emulator: unknown fault: " << spec << "\n";
                    return 2;
                }
            } else {
                std::cerr << "n2k-gateway-emulator: unknown option: " << a << " (see --help)\n";
                return 2;
            }
        } catch (const std::exception &) {
            std::cerr << "n2k-gateway-emulator: bad value for " << a << "\n";
            return 2;
        }
    }

    n2kemu::GatewayEmulator emulator(options);
    // The pointer is null after --no-station. The setting is made before start, so the station's
    // values are steady from the first one sent.
    if (emulator.weatherStation())
        emulator.weatherStation()->setVariation(!steady);
    std::string error;
    if (!emulator.start(&error)) {
        std::cerr << "n2k-gateway-emulator: " << error << "\n";
        return 1;
    }
    emulator.setFaults(faults);
    std::cout << "terminal " << emulator.devicePath();
    if (!options.linkPath.empty())
        std::cout << " linked at " << options.linkPath;
    // An unregistered port is reported as -1 and left out of the line.
    if (emulator.comPort() > 0)
        std::cout << ", COM" << emulator.comPort();
    // The flush matters when output goes to a pipe: a process waiting for the terminal's name
    // would otherwise see nothing while the emulator runs.
    std::cout << std::endl;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const auto started = std::chrono::steady_clock::now();
    bool readStdin = true;
    // Holds the start of a control line whose end has not arrived yet.
    std::string pending;
    while (!g_quit) {
        // A negative time means no unplugging is planned. The test runs once a turn, so the
        // terminal may close up to about 100 ms late.
        if (unplugAfterMs >= 0
            && std::chrono::steady_clock::now() - started
                >= std::chrono::milliseconds(unplugAfterMs)) {
            emulator.unplug();
            // Makes it happen once; otherwise a later "replug" would be undone on the next turn.
            unplugAfterMs = -1;
        }
        pollfd in { STDIN_FILENO, POLLIN, 0 };
        // With readStdin false, poll watches no descriptor and merely sleeps 100 ms; an ended
        // input would report ready at once and make the loop spin. The timeout also limits how
        // long a signal handled on another thread waits to be noticed.
        const int ready = ::poll(&in, readStdin ? 1 : 0, 100);
        // A closed pipe may report POLLHUP without POLLIN. It must still reach read, whose result
        // of 0 ends the watching of standard input.
        if (ready > 0 && (in.revents & (POLLIN | POLLHUP))) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                readStdin = false; // no more control lines; run until a signal
                continue;
            }
            pending.append(buffer, size_t(n));
            // One read may bring several lines or part of one. From "nak on\nsil" the first line
            // is carried out and "sil" stays in pending for the next read.
            for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                if (!control(pending.substr(0, nl), emulator))
                    g_quit = true;
                pending.erase(0, nl + 1);
            }
        }
    }
    emulator.stop();
    return 0;
}
