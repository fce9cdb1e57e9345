/*
 * Plays a serial instrument on a pseudo-terminal that a program opens like a serial port. start()
 * opens both ends and starts the thread of run(), which does the reading and writing: sentences
 * come from the replay, or from the model when no replay is left, pass the chosen fault in queue()
 * and wait in m_output for the master end. Lines read back are recorded and, unless the instrument
 * is silent, given to the model. The mutex covers the replay, the received lines and the model's
 * work in the loop. Other methods change state, then write to a pipe to end the loop's poll.
 */
#include "instrumentemulator.h"

#include "station0183/nmeatext.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// B0 stands for a rate this table does not have; start() refuses it before it opens anything.
speed_t speedFor(int baud)
{
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

} // namespace

CInstrumentEmulator::CInstrumentEmulator()
    : CInstrumentEmulator(Options {})
{
}

CInstrumentEmulator::CInstrumentEmulator(Options options)
    : m_options(std::move(options))
    , m_model(m_options.seed)
    , m_noise(m_options.seed * 7919u + 1)
{
    m_model.setDrift(m_options.drift);
}

CInstrumentEmulator::~CInstrumentEmulator()
{
    stop();
}

bool CInstrumentEmulator::faultByName(std::string_view name, Fault &out)
{
    static const std::pair<const char *, Fault> names[] = {
        { "none", Fault::None },
        { "garbage", Fault::Garbage },
        { "badchecksum", Fault::BadChecksum },
        { "overlong", Fault::OverLong },
        { "silence", Fault::Silence },
    };
    for (const auto &[n, f] : names) {
        if (name == n) {
            out = f;
            return true;
        }
    }
    return false;
}

int64_t CInstrumentEmulator::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count()
        - m_startMs;
}

bool CInstrumentEmulator::start(std::string *error)
{
    // Builds the message first, as closing the terminal can change errno. Steps that do not set
    // errno themselves put the cause there before they call this.
    auto fail = [&](const std::string &what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        closeTerminal();
        return false;
    };
    if (speedFor(m_options.baud) == B0) {
        errno = EINVAL;
        return fail("unsupported baud rate " + std::to_string(m_options.baud));
    }
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return fail("cannot open a pseudo-terminal");
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0)
        return fail("cannot name the pseudo-terminal");
    m_devicePath = name;
    // Kept open for as long as the instrument is plugged in: once the computer closed the port, a
    // device end with no holder would make poll report a hang-up on the master at once, and the
    // loop would spin.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        return fail("cannot open " + m_devicePath);
    // Raw, so the terminal neither echoes nor edits lines before the computer's side sets it up.
    // At a rate no instrument uses until then: a port not yet set up receives noise, and a computer
    // that sets another rate than the instrument's never meets a moment where the rates agree.
    termios tio {};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B50);
    cfsetospeed(&tio, B50);
    tcsetattr(m_slave, TCSANOW, &tio);
    // Non-blocking at both ends: run() drains it until a read finds nothing, and wake() must not
    // hang when it is full.
    if (pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return fail("cannot create a pipe");
    if (!m_options.linkPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_options.linkPath, ec);
        std::filesystem::create_symlink(m_devicePath, m_options.linkPath, ec);
        if (ec) {
            errno = ec.value();
            return fail("cannot create the link " + m_options.linkPath);
        }
    }
    if (m_options.registerComPort)
        m_comPort = platform::registerExtraPort(m_devicePath, m_options.usb);
    // nowMs() subtracts m_startMs, so it is zeroed to read the plain clock. Otherwise a second
    // start with the clock at 5000 and an old start of 3000 would store 2000.
    m_startMs = 0;
    m_startMs = nowMs();
    m_plugged = true;
    m_stop = false;
    m_thread = std::thread(&CInstrumentEmulator::run, this);
    return true;
}

// The flag is set before the wake, so the loop sees it when poll returns. The descriptors are
// closed only after the join, as run() uses them without a lock.
void CInstrumentEmulator::stop()
{
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    closeTerminal();
    if (m_wake[0] >= 0) {
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        m_wake[0] = m_wake[1] = -1;
    }
    if (!m_options.linkPath.empty()) {
        std::error_code ec;
        if (std::filesystem::is_symlink(m_options.linkPath, ec))
            std::filesystem::remove(m_options.linkPath, ec);
    }
}

void CInstrumentEmulator::closeTerminal()
{
    std::lock_guard lock(m_mutex);
    if (m_comPort > 0 && !m_devicePath.empty())
        platform::removeExtraPort(m_devicePath);
    m_comPort = -1;
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
    m_plugged = false;
}

// A full pipe needs no handling: bytes already wait there, so poll returns anyway.
void CInstrumentEmulator::wake()
{
    if (m_wake[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] const ssize_t r = ::write(m_wake[1], &c, 1);
    }
}

void CInstrumentEmulator::setFault(Fault fault)
{
    m_fault = fault;
    wake();
}

void CInstrumentEmulator::unplug()
{
    if (!m_plugged)
        return;
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    closeTerminal();
}

bool CInstrumentEmulator::replay(const std::string &path, bool timed, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::deque<ReplayLine> lines;
    std::string line;
    int64_t at = 0;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty())
            continue;
        // A number before the first blank is the line's time in milliseconds; a line without one
        // comes 100 ms after the line before. With 250 on the first line and none on the second,
        // they are due at 250 and 350.
        const size_t blank = line.find_first_of(" \t");
        int ms = 0;
        if (blank != std::string::npos
            && nmea0183::parseInt(std::string_view(line).substr(0, blank), ms)) {
            at = ms;
            line.erase(0, line.find_first_not_of(" \t", blank));
        } else {
            at += 100;
        }
        lines.push_back({ at, line + "\r\n" });
    }
    std::lock_guard lock(m_mutex);
    m_replay = std::move(lines);
    m_replayTimed = timed;
    m_replayStartMs = nowMs();
    wake();
    return true;
}

// Turns false when the last line has moved to the output, whose bytes may still be waiting to be
// written.
bool CInstrumentEmulator::replaying() const
{
    std::lock_guard lock(m_mutex);
    return !m_replay.empty();
}

std::vector<std::string> CInstrumentEmulator::receivedLines() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

// The master end reports the settings made on the device end, so this follows the rate the
// computer sets. When they cannot be read the rates count as equal.
bool CInstrumentEmulator::baudMatches() const
{
    termios tio {};
    if (m_master < 0 || tcgetattr(m_master, &tio) != 0)
        return true;
    return cfgetospeed(&tio) == speedFor(m_options.baud);
}

void CInstrumentEmulator::garble(std::string &bytes)
{
    // what a UART makes of bytes sent at another rate: no start character, no line end
    std::uniform_int_distribution<int> byte(0x80, 0xFF);
    for (char &c : bytes)
        c = char(byte(m_noise));
}

std::string CInstrumentEmulator::applyFault(std::string s)
{
    switch (m_fault.load()) {
    case Fault::None:
    case Fault::Silence:
        break;
    case Fault::Garbage:
        garble(s);
        break;
    case Fault::BadChecksum: {
        const size_t star = s.rfind('*');
        // The first checksum digit becomes 0, or 1 when it was 0, so it differs in either case:
        // *47 turns into *07 and *0A into *1A.
        if (star != std::string::npos && star + 2 < s.size())
            s[star + 1] = s[star + 1] == '0' ? '1' : '0';
        break;
    }
    case Fault::OverLong: {
        const size_t star = s.rfind('*');
        // Pads with a field of zeros to 100 characters between the start character and the star:
        // with the star at 40, that is 39 characters, a comma and 60 zeros. A longer sentence
        // still gets 10 zeros.
        if (star != std::string::npos && s.size() > 1)
            s = nmea0183::makeSentence(
                s.substr(1, star - 1) + "," + std::string(std::max<size_t>(10, 100 - star), '0'),
                s[0]);
        break;
    }
    }
    return s;
}

void CInstrumentEmulator::queue(std::string sentence)
{
    // a full transmit buffer drops what does not fit, as an instrument's UART would
    if (m_fault == Fault::Silence || m_output.size() > 16384)
        return;
    m_output += applyFault(std::move(sentence));
    ++m_sentencesSent;
}

void CInstrumentEmulator::run()
{
    char buffer[512];
    Fault lastFault = m_fault;
    while (!m_stop) {
        if (m_fault != lastFault) {
            lastFault = m_fault;
            m_output.clear(); // what waits was made for the old fault
        }
        int timeout = 1000;
        bool fastReplay = false;
        {
            std::lock_guard lock(m_mutex);
            const int64_t now = nowMs();
            if (!m_replay.empty()) {
                // Timed lines go when due, others until 4096 bytes wait. With a start at 2000 and
                // a line at 350, the line is due at 2350, so at 2100 the loop waits up to 250 ms.
                while (!m_replay.empty()
                    && (!m_replayTimed || m_replayStartMs + m_replay.front().atMs <= now)
                    && m_output.size() < 4096) {
                    queue(std::move(m_replay.front().text));
                    m_replay.pop_front();
                }
                fastReplay = !m_replay.empty() && !m_replayTimed;
                if (!m_replay.empty() && m_replayTimed)
                    timeout = int(std::clamp<int64_t>(
                        m_replayStartMs + m_replay.front().atMs - now, 0, 1000));
            } else {
                for (std::string &s : m_model.tick(now))
                    queue(std::move(s));
                const int64_t next = m_model.nextDueMs();
                if (next >= 0)
                    timeout = int(std::clamp<int64_t>(next - now, 0, 1000));
            }
        }
        // POLLOUT is asked for only with bytes to send; a terminal with room would otherwise make
        // poll return at once, round after round.
        pollfd fds[2] = { { m_master, short(POLLIN | (m_output.empty() ? 0 : POLLOUT)), 0 },
            { m_wake[0], POLLIN, 0 } };
        if (fastReplay && m_output.empty())
            timeout = 0;
        const int r = ::poll(fds, 2, timeout);
        if (r < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            while (::read(m_wake[0], buffer, sizeof buffer) > 0) { }
        }
        if (fds[0].revents & POLLOUT && !m_output.empty()) {
            // the rates are compared when the bytes leave, as the line would garble them
            std::string chunk = m_output.substr(0, 1024);
            // Only the copy is garbled. A write may take just part of it, and what stays in
            // m_output is checked against the rate again next time.
            if (!baudMatches())
                garble(chunk);
            const ssize_t n = ::write(m_master, chunk.data(), chunk.size());
            if (n > 0) {
                m_output.erase(0, size_t(n));
                m_bytesSent += uint64_t(n);
            }
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                m_input.append(buffer, size_t(n));
                size_t end;
                while ((end = m_input.find('\n')) != std::string::npos) {
                    std::string line = m_input.substr(0, end + 1);
                    m_input.erase(0, end + 1);
                    std::lock_guard lock(m_mutex);
                    m_received.push_back(line);
                    if (m_fault == Fault::Silence)
                        continue;
                    for (std::string &s : m_model.handleLine(line, nowMs()))
                        queue(std::move(s));
                }
                // Input that brings no newline is dropped past this size, so it cannot grow
                // without end.
                if (m_input.size() > 4096)
                    m_input.clear();
            }
        }
    }
}
