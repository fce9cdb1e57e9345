/*
 * Plays the device end of a serial gateway on a pseudo-terminal, with simulated bus nodes, log
 * replay, bursts and faults behind it. One thread in run() does the terminal's reading and
 * writing, while public calls change state under m_mutex and wake it through a pipe. Bytes from
 * the PC become frames in readFromPc, and handleFrame passes them on as commands or bus messages.
 * Command responses wait in m_delayed until due; bus traffic passes the receive filter in toPc.
 * Both end in m_outbox, which writeToPc empties. A client must connect, and then open a session by
 * command, before the nodes start talking.
 */
#include "gatewayemulator.h"

#include "platform/comports.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace n2kemu {

namespace cmd = gatewaylink::command;
using gatewaylink::kDle;
using gatewaylink::kEtx;
using gatewaylink::kStx;

namespace {

constexpr size_t kOutboxTopUp = 64 * 1024; // bursts refill below this
// A fast replay writes this much, then waits until the client has read it: one read of the
// gateway link's reader.
constexpr size_t kFastReplayBatch = 4096;
// toPc compares the size before it adds a frame, so the outbox can pass this by one frame. Bursts
// stop refilling at kOutboxTopUp, far below it, so a burst does not run into the limit by itself.
constexpr size_t kOutboxLimit = 1024 * 1024; // beyond this the PC is not reading: drop
constexpr size_t kFromPcKept = 10000;
constexpr int kReconnectCheckMs = 50; // how often a terminal nobody holds is looked at

// Frame bytes with an adjustable checksum and an optional cut, for the damage faults.
std::vector<uint8_t> damagedFrame(
    uint8_t id, const std::vector<uint8_t> &data, bool corrupt, bool truncate)
{
    // The start marker goes in unescaped. Everything sent through put has a kDle doubled, so that
    // a data byte of that value is not read as the start of a marker.
    std::vector<uint8_t> out { kDle, kStx };
    const auto put = [&out](uint8_t b) {
        out.push_back(b);
        if (b == kDle)
            out.push_back(kDle);
    };
    // A cut frame still announces the full length but carries half the data: of 11 bytes, 5 are
    // sent. It has neither checksum nor end marker, so the next frame's start arrives where the
    // receiver still expects data.
    const size_t keep = truncate ? data.size() / 2 : data.size();
    put(id);
    put(uint8_t(data.size()));
    for (size_t i = 0; i < keep; ++i)
        put(data[i]);
    if (truncate)
        return out;
    // The checksum is taken over the undamaged data, so adding one is sure to make it wrong. The
    // cast lets 0xFF wrap to 0x00, which is just as wrong.
    put(uint8_t(gatewaylink::frameChecksum(id, data) + (corrupt ? 1 : 0)));
    out.push_back(kDle);
    out.push_back(kEtx);
    return out;
}

// The length byte says 255, yet 400 data bytes follow, so a receiver that trusts either the length
// or the end marker alone is put to the test.
std::vector<uint8_t> oversizeFrame()
{
    std::vector<uint8_t> out { kDle, kStx, gatewaylink::kIdMessageReceived, 0xFF };
    out.insert(out.end(), 400, 0x55);
    out.push_back(0x00);
    out.push_back(kDle);
    out.push_back(kEtx);
    return out;
}

} // namespace

GatewayEmulator::GatewayEmulator(EmulatorOptions options)
    : m_options(std::move(options))
    , m_gateway(m_options.identity)
{
    if (m_options.weatherStation)
        m_station = std::make_unique<WeatherStationNode>(m_options.station);
}

GatewayEmulator::~GatewayEmulator()
{
    stop();
}

// Each step that fails goes through fail(), which takes down the terminal, link and port
// registration made so far. A call while the thread is running changes nothing and returns true.
bool GatewayEmulator::start(std::string *error)
{
    const auto fail = [&](const std::string &why) {
        // The text is put together before closeTerminal runs, because the calls in there can
        // change errno.
        if (error)
            *error = why + (errno ? std::string(": ") + std::strerror(errno) : std::string());
        closeTerminal();
        return false;
    };
    if (m_thread.joinable())
        return true;
    if (!m_options.replayPath.empty()) {
        std::string why;
        auto log = readLogFile(m_options.replayPath, &why);
        if (!log)
            return fail(why);
        m_replay = std::move(log->entries);
        m_replayTimed = m_options.replayTimed;
        m_replaying = true;
    }
    // Cleared so that an error left by an earlier call does not end up in the message of a step
    // that sets none.
    errno = 0;
    std::string why;
    m_master = openTerminal(m_devicePath, &why);
    if (m_master < 0)
        return fail(why);
    // Both ends are non-blocking: run() drains the pipe until a read fails, and wake() must not
    // hang when the pipe is full.
    if (pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return fail("cannot make a wake pipe");
    std::string registered = m_devicePath;
    if (!m_options.linkPath.empty()) {
        if (!linkTerminal(m_devicePath))
            return fail("cannot link " + m_options.linkPath);
        registered = m_options.linkPath;
    }
    if (m_options.registerPort && !registerPort(registered))
        return fail("cannot register " + registered + " as a COM port");
    {
        // The clock starts here, and nowMs() counts from it. The address is claimed before the
        // thread runs, so the first command already meets a gateway with its claim settled.
        std::lock_guard lock(m_mutex);
        m_start = Clock::now();
        claimAddress();
    }
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

// The flag is set before the wake-up, so the thread sees it when poll returns. Descriptors are
// closed only after the join, since the thread uses them without further checks. Calling this
// twice, or without a start, does no harm.
void GatewayEmulator::stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        wake();
        m_thread.join();
    }
    closeTerminal();
    if (m_wake[0] >= 0) {
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        m_wake[0] = m_wake[1] = -1;
    }
}

// Paces the fast replay. Bytes can wait in two places, our outbox and the terminal's own buffer,
// and both must be empty. If the terminal cannot be asked, the answer is true, so that a failed
// look does not hold the replay up for good.
bool GatewayEmulator::clientTookEverything() const
{
    if (!m_outbox.empty())
        return false;
    // What the terminal holds for the client: a look through a descriptor of our own, closed at
    // once so that the client's hang-up still shows.
    const int look = ::open(m_devicePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (look < 0)
        return true;
    int unread = 0;
    const bool known = ::ioctl(look, FIONREAD, &unread) == 0;
    ::close(look);
    return !known || unread == 0;
}

// Returns the master descriptor, which the caller then owns, or -1 with the reason in why. The
// path is written only on success.
int GatewayEmulator::openTerminal(std::string &path, std::string *why)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0
        || ptsname_r(master, name, sizeof name) != 0) {
        *why = "cannot open a pseudo-terminal";
        if (master >= 0)
            ::close(master);
        return -1;
    }
    // Raw from the start, so nothing the client sends before it sets the line up is echoed or
    // translated. Opening and closing the far side leaves the terminal waiting for a client.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        *why = std::string("cannot open ") + name;
        ::close(master);
        return -1;
    }
    termios tio {};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    ::close(slave);
    path = name;
    return master;
}

bool GatewayEmulator::linkTerminal(const std::string &target)
{
    // Made beside it and renamed over it, so that the link never points nowhere.
    const std::string staging = m_options.linkPath + ".new";
    std::error_code ec;
    // A staging link left by an earlier run would make symlink fail, so it goes first; that it may
    // not exist is no error.
    std::filesystem::remove(staging, ec);
    if (symlink(target.c_str(), staging.c_str()) != 0)
        return false;
    return std::rename(staging.c_str(), m_options.linkPath.c_str()) == 0;
}

bool GatewayEmulator::registerPort(const std::string &path)
{
    const platform::UsbIdentity usb { 0x0403, 0x7E1A, m_options.usbSerialNumber,
        "NMEA 2000 gateway emulator" };
    const int com = platform::registerExtraPort(path, usb);
    if (com < 0)
        return false;
    // The path is kept because removal goes by path, and a non-empty m_registeredPath is how
    // plugInTerminal knows that the port is still registered.
    m_comPort = com;
    m_registeredPath = path;
    return true;
}

// Leaves m_master alone: run() swaps the new descriptor in under the lock. On failure the new
// master is closed here, so the caller has nothing to clean up.
int GatewayEmulator::plugInTerminal(std::string &path)
{
    std::string why;
    const int master = openTerminal(path, &why);
    if (master < 0)
        return -1;
    // Unplugged, the port left the device view; plugged in, it comes back under the link, as a
    // USB gateway's port does.
    if (!linkTerminal(path)) {
        ::close(master);
        return -1;
    }
    if (m_options.registerPort && m_registeredPath.empty() && !registerPort(m_options.linkPath)) {
        std::error_code ec;
        std::filesystem::remove(m_options.linkPath, ec);
        ::close(master);
        return -1;
    }
    return master;
}

// Usable from any half-finished state, since each part is undone only if it was set up. start()
// relies on this when it fails, and stop() when the terminal is already unplugged.
void GatewayEmulator::closeTerminal()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    if (!m_registeredPath.empty()) {
        platform::removeExtraPort(m_registeredPath);
        m_registeredPath.clear();
    }
    if (!m_options.linkPath.empty()) {
        std::error_code ec;
        // Only a symbolic link is removed, so an ordinary file that stands at that path stays.
        if (std::filesystem::is_symlink(m_options.linkPath, ec))
            std::filesystem::remove(m_options.linkPath, ec);
    }
}

std::string GatewayEmulator::devicePath() const
{
    std::lock_guard lock(m_mutex);
    return m_devicePath;
}

int GatewayEmulator::comPort() const
{
    return m_comPort;
}

void GatewayEmulator::addNode(std::shared_ptr<BusNode> node)
{
    std::lock_guard lock(m_mutex);
    if (node)
        m_nodes.push_back(std::move(node));
}

WeatherStationNode *GatewayEmulator::weatherStation()
{
    return m_station.get();
}

GatewayState GatewayEmulator::gatewayState() const
{
    std::lock_guard lock(m_mutex);
    return m_gateway.state();
}

// Replaces the whole set, including the counts of frames still to be damaged. The address is
// claimed again only when neverClaim changes, so that setting another fault does not disturb the
// claim.
void GatewayEmulator::setFaults(const EmulatorFaults &faults)
{
    {
        std::lock_guard lock(m_mutex);
        const bool claimChanged = faults.neverClaim != m_faults.neverClaim;
        m_faults = faults;
        if (claimChanged)
            claimAddress();
    }
    wake();
}

// The frame counts in here go down as queueFrame uses them up, so the result shows how many are
// still to come.
EmulatorFaults GatewayEmulator::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

EmulatorStats GatewayEmulator::stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

void GatewayEmulator::putOnBus(const N2kMessage &message)
{
    {
        std::lock_guard lock(m_mutex);
        toPc(message);
    }
    wake();
}

std::vector<N2kMessage> GatewayEmulator::messagesFromPc() const
{
    std::lock_guard lock(m_mutex);
    return { m_fromPc.begin(), m_fromPc.end() };
}

// A new burst replaces one still running. A rate of zero or less means no pacing: the messages
// then go out as fast as the PC reads them.
void GatewayEmulator::sendBurst(uint64_t count, const N2kMessage &message, int ratePerSecond)
{
    {
        std::lock_guard lock(m_mutex);
        m_burstRemaining = count;
        m_burstSent = 0;
        m_burstRate = std::max(0, ratePerSecond);
        m_burstStartMs = nowMs();
        m_burstMessage = message;
    }
    wake();
}

uint64_t GatewayEmulator::burstRemaining() const
{
    std::lock_guard lock(m_mutex);
    return m_burstRemaining;
}

// With reception already on, the schedule starts now. Otherwise the start stays at -1 and
// handleCommand sets it once the PC's driver takes messages in, so the log's beginning is not sent
// to a client that is not ready.
void GatewayEmulator::startReplay(std::vector<LogEntry> entries, bool timed)
{
    {
        std::lock_guard lock(m_mutex);
        m_replay = std::move(entries);
        m_replayNext = 0;
        m_replayTimed = timed;
        m_replaying = true;
        m_replayStartMs = m_stats.receptionEnabled ? nowMs() : -1;
        m_stats.replayFinished = false;
    }
    wake();
}

// Only leaves a request; the thread closes the terminal on its next turn. Wait for the unplugged
// statistic to know that it has happened.
void GatewayEmulator::unplug()
{
    {
        std::lock_guard lock(m_mutex);
        m_unplugRequested = true;
    }
    wake();
}

// Needs a link, because the new terminal can get another device name and the link is what the
// client can still find. True means the request was made, not that it worked; the replugs count
// tells that.
bool GatewayEmulator::replug()
{
    if (m_options.linkPath.empty())
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_replugRequested = true;
    }
    wake();
    return true;
}

// The predicate runs with m_mutex held and is tried again at each notification, so it should be
// quick and look only at the statistics it is given. Returns false if it still does not hold at
// the timeout.
bool GatewayEmulator::waitFor(
    const std::function<bool(const EmulatorStats &)> &predicate, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return predicate(m_stats); });
}

int64_t GatewayEmulator::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
}

void GatewayEmulator::wake()
{
    if (m_wake[1] >= 0) {
        const uint8_t b = 1;
        [[maybe_unused]] auto ignored = ::write(m_wake[1], &b, 1);
    }
}

// The caller holds m_mutex. The addresses are gathered afresh each time, as nodes can be added
// between claims.
void GatewayEmulator::claimAddress()
{
    std::vector<uint8_t> taken;
    if (m_station)
        taken.push_back(m_station->address());
    for (const auto &node : m_nodes)
        taken.push_back(node->address());
    m_gateway.claim(
        [&taken](uint8_t a) { return std::find(taken.begin(), taken.end(), a) != taken.end(); },
        m_faults.neverClaim);
}

// The thread: waits for the PC's bytes, room to write, the wake pipe or the next timer.
void GatewayEmulator::run()
{
    while (!m_stop) {
        int timeoutMs;
        bool wantWrite;
        bool connected;
        {
            std::unique_lock lock(m_mutex);
            // The request stays set while the gateway is away; the test of m_master makes the
            // closing happen once. The lock is released around the file system and port calls, so
            // other threads are not held up by them.
            if (m_unplugRequested && m_master >= 0) {
                lock.unlock();
                closeTerminal();
                lock.lock();
                m_stats.pcConnected = false;
                m_stats.unplugged = true;
                resetSession();
                m_changed.notify_all();
            }
            if (m_replugRequested) {
                m_replugRequested = false;
                lock.unlock();
                std::string path;
                const int master = plugInTerminal(path);
                lock.lock();
                if (master >= 0) {
                    // When no unplug came first, the old terminal is still open and is closed only
                    // now that its successor exists.
                    if (m_master >= 0)
                        ::close(m_master);
                    m_master = master;
                    m_devicePath = path;
                    m_unplugRequested = false;
                    m_stats.unplugged = false;
                    ++m_stats.replugs;
                    // Unplugged, the gateway lost its power: it starts again with its stored
                    // settings.
                    m_restartDoneMs = -1;
                    m_gateway.restart();
                    claimAddress();
                } else {
                    m_unplugRequested = true; // no new terminal: the gateway stays away
                }
                m_stats.pcConnected = false;
                resetSession();
                m_changed.notify_all();
            }
            const int64_t now = nowMs();
            const int64_t next = runTimers(now);
            if (m_stats.pcConnected && !m_outbox.empty())
                writeToPc();
            // INT64_MAX means that no timer is set, and poll then waits without limit. Otherwise
            // the wait is the time left: 50 ms for next 1050 at now 1000, and 0 for a time already
            // past.
            timeoutMs = next == INT64_MAX ? -1 : int(std::clamp<int64_t>(next - now, 0, INT_MAX));
            // A burst paced by the client waits for room on the line, not for bytes in the
            // outbox: a client quick enough to take the whole outbox at once would otherwise
            // leave the thread asleep with the burst unsent.
            wantWrite = !m_outbox.empty() || (m_burstRemaining > 0 && m_burstRate == 0);
            connected = m_stats.pcConnected;
            m_changed.notify_all();
        }
        pollfd fds[2] = { { m_wake[0], POLLIN, 0 },
            { m_master, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0 } };
        // A terminal nobody holds reports a hang-up without end; look at it now and then only.
        const bool watchTerminal = m_master >= 0 && connected;
        // The terminal is left out of the poll here, so this shorter wait is what finds a new
        // client, within about 50 ms of its opening the terminal.
        if (m_master >= 0 && !connected)
            timeoutMs = timeoutMs < 0 ? kReconnectCheckMs : std::min(timeoutMs, kReconnectCheckMs);
        const int ready = ::poll(fds, watchTerminal ? 2 : 1, timeoutMs);
        // An interrupted poll leaves revents at the zeros set above, so the rest of the turn finds
        // nothing to do and the loop goes round again.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            uint8_t drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) { }
        }
        std::lock_guard lock(m_mutex);
        if (m_master < 0)
            continue;
        if (!watchTerminal) {
            pollfd probe { m_master, POLLIN, 0 };
            ::poll(&probe, 1, 0);
            checkConnection(probe.revents & POLLHUP);
            if (m_stats.pcConnected && (probe.revents & POLLIN))
                readFromPc();
            continue;
        }
        // Reading comes before the hang-up is looked at, so that what a client wrote just before
        // closing is still handled.
        if (fds[1].revents & POLLIN)
            readFromPc();
        if (fds[1].revents & POLLHUP)
            checkConnection(true);
        if (m_stats.pcConnected && (fds[1].revents & POLLOUT))
            writeToPc();
        if (m_stats.pcConnected && !m_outbox.empty())
            writeToPc(); // what reading the PC's bytes queued
    }
    // Lets those in waitFor look once more at the final statistics when the thread ends.
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

// Acts only on a change, so repeated reports of the same state do no harm. A new client starts
// with an empty frame parser, or half a frame left from before would be joined to its first bytes.
void GatewayEmulator::checkConnection(bool hungUp)
{
    if (hungUp && m_stats.pcConnected) {
        m_stats.pcConnected = false;
        resetSession();
    } else if (!hungUp && !m_stats.pcConnected) {
        m_stats.pcConnected = true;
        m_frames.reset();
    }
    m_changed.notify_all();
}

// Drops what was meant for the old client, so that the next one does not receive late responses or
// the rest of a burst. A restart under way goes on, as a closed port does not stop it.
void GatewayEmulator::resetSession()
{
    m_stats.sessionStarted = false;
    m_outbox.clear();
    m_delayed.clear();
    m_burstRemaining = 0;
    m_frames.reset();
    stopReception();
}

void GatewayEmulator::readFromPc()
{
    uint8_t buffer[4096];
    // Reads until the terminal is empty. A frame can be split between two reads; m_frames keeps
    // the first part until the rest arrives.
    while (true) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            const uint64_t droppedBefore = m_frames.stats().dropped();
            m_frames.feed(std::span<const uint8_t>(buffer, size_t(n)),
                [this](const gatewaylink::Frame &f) { handleFrame(f); });
            m_stats.badFramesFromPc += m_frames.stats().dropped() - droppedBefore;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // End of file or EIO: the client closed the terminal.
        checkConnection(true);
        return;
    }
}

void GatewayEmulator::writeToPc()
{
    while (!m_outbox.empty()) {
        const ssize_t n = ::write(m_master, m_outbox.data(), m_outbox.size());
        if (n > 0) {
            // The terminal may take only part of the bytes. The rest stays at the front and goes
            // out when poll next reports room.
            m_outbox.erase(m_outbox.begin(), m_outbox.begin() + n);
            continue;
        }
        // The hang-up clears m_outbox through resetSession, so the loop must not go on with the
        // old contents; the return below sees to that.
        if (n < 0 && errno == EIO)
            checkConnection(true);
        return;
    }
}

void GatewayEmulator::handleFrame(const gatewaylink::Frame &frame)
{
    ++m_stats.framesFromPc;
    if (frame.id == gatewaylink::kIdCommand) {
        if (auto c = gatewaylink::decodeCommand(frame.data))
            handleCommand(*c);
        return;
    }
    if (frame.id == gatewaylink::kIdMessageToSend) {
        if (auto m = gatewaylink::decodeMessageToSend(frame.data))
            handleMessageFromPc(std::move(*m));
        else
            ++m_stats.badFramesFromPc;
        return;
    }
    ++m_stats.badFramesFromPc;
}

void GatewayEmulator::handleCommand(const gatewaylink::Command &c)
{
    // Counted before the check for silence, so a test can see that a command arrived even when it
    // gets no answer.
    ++m_stats.commands;
    const int64_t now = nowMs();
    if (m_restartDoneMs >= 0 || m_faults.silent)
        return; // restarting, or told to say nothing
    const int64_t due = now + std::max(0, m_faults.responseDelayMs);
    if (m_faults.negativeAck) {
        queueResponses({ m_gateway.negativeAck(-1) }, due);
        return;
    }
    if (m_faults.errorStatus != 0) {
        queueResponses({ ResponsePart { c.id, 1, m_gateway.identity().model,
                           m_gateway.identity().serial, m_faults.errorStatus, {} } },
            due);
        return;
    }
    // The PC puts the gateway on the bus by setting its mode or reading its claim. Its driver
    // takes messages in once it has set the mode, or read the claim after activating its lists
    // (a channel search reads the claim too, and closes the port again).
    const bool sessionStart = (c.id == cmd::kOperatingMode && !c.data.empty())
        || (c.id == cmd::kCanConfig && c.data.empty());
    if (c.id == cmd::kActivateLists)
        m_listsActivated = true;
    const bool receiving = (c.id == cmd::kOperatingMode && !c.data.empty())
        || (c.id == cmd::kCanConfig && c.data.empty() && m_listsActivated);
    EmulatedGateway::Effect effect;
    auto responses = m_gateway.handle(c, effect);
    if (effect == EmulatedGateway::Effect::Claim) {
        claimAddress();
        // The first responses were made before the claim. Asking again with empty data, which
        // reads the configuration, gives the PC the state after it.
        if (c.id == cmd::kCanConfig)
            responses = m_gateway.handle(gatewaylink::Command { cmd::kCanConfig, {} }, effect);
    }
    queueResponses(responses, due);
    if (effect == EmulatedGateway::Effect::Restart) {
        // Counted from when the response is due, so the answer leaves before the restart ends: at
        // 1000 with a delay of 20 and a restart of 500, the response goes at 1020 and the restart
        // ends at 1520.
        m_restartDoneMs = due + std::max(0, m_options.restartMs);
        m_stats.sessionStarted = false;
        stopReception();
    } else {
        if (sessionStart && !m_stats.sessionStarted)
            startSession();
        if (receiving && !m_stats.receptionEnabled) {
            m_stats.receptionEnabled = true;
            if (m_replaying && m_replayStartMs < 0)
                m_replayStartMs = nowMs();
            m_changed.notify_all();
        }
    }
}

// A replay is parked, not ended: m_replayNext keeps its place, and the start time is set anew when
// reception is next switched on.
void GatewayEmulator::stopReception()
{
    m_stats.receptionEnabled = false;
    m_listsActivated = false;
    if (m_replaying)
        m_replayStartMs = -1;
}

void GatewayEmulator::startSession()
{
    // The flag also lets runTimers call the nodes' tick, so their address claims are queued here
    // ahead of their regular messages.
    m_stats.sessionStarted = true;
    if (m_station)
        toPc(m_station->addressClaim());
    for (const auto &node : m_nodes)
        toPc(node->addressClaim());
    m_changed.notify_all();
}

void GatewayEmulator::handleMessageFromPc(gatewaylink::N2kMessage m)
{
    const auto &state = m_gateway.state();
    if (!state.claimed || !m_gateway.mayTransmit(m.pgn)) {
        ++m_stats.messagesRefused;
        return;
    }
    // The bus sees the gateway's claimed address, whatever source the PC's message carried. The
    // copy kept for messagesFromPc and the nodes have it too.
    m.source = state.address;
    ++m_stats.messagesFromPc;
    m_fromPc.push_back(m);
    if (m_fromPc.size() > kFromPcKept)
        m_fromPc.pop_front();
    if (m_station) {
        std::vector<N2kMessage> answers;
        m_station->onMessage(m, nowMs(), answers);
        for (const auto &a : answers)
            toPc(a);
    }
    for (const auto &node : m_nodes) {
        std::vector<N2kMessage> answers;
        node->onMessage(m, nowMs(), answers);
        for (const auto &a : answers)
            toPc(a);
    }
}

// The caller holds m_mutex. A message sent while no client is connected vanishes uncounted, while
// filtered and dropped ones have their own counts. A negative stamp means the present time.
void GatewayEmulator::toPc(const N2kMessage &message, int64_t stampMs)
{
    if (!m_stats.pcConnected)
        return;
    if (!m_gateway.passesToPc(message.pgn)) {
        ++m_stats.messagesFiltered;
        return;
    }
    if (m_outbox.size() > kOutboxLimit) {
        ++m_stats.outputDropped;
        return;
    }
    N2kMessage m = message;
    m.timestamp = uint32_t(stampMs >= 0 ? stampMs : nowMs());
    queueFrame(gatewaylink::kIdMessageReceived, gatewaylink::encodeReceivedMessage(m));
    ++m_stats.messagesToPc;
}

void GatewayEmulator::queueFrame(uint8_t id, const std::vector<uint8_t> &data)
{
    // Pending oversize frames all go out ahead of the next real frame. Then corruption comes
    // before truncation: with two corrupt and one truncated frame set, the next two frames get a
    // bad checksum and the third is cut. Responses use up these counts just as bus messages do.
    for (; m_faults.oversizeFrames > 0; --m_faults.oversizeFrames) {
        const auto junk = oversizeFrame();
        m_outbox.insert(m_outbox.end(), junk.begin(), junk.end());
    }
    const bool corrupt = m_faults.corruptFrames > 0;
    const bool truncate = !corrupt && m_faults.truncatedFrames > 0;
    if (corrupt)
        --m_faults.corruptFrames;
    if (truncate)
        --m_faults.truncatedFrames;
    if (corrupt || truncate) {
        const auto bytes = damagedFrame(id, data, corrupt, truncate);
        m_outbox.insert(m_outbox.end(), bytes.begin(), bytes.end());
    } else {
        gatewaylink::encodeFrame(id, data, m_outbox);
    }
}

// The queue is first in, first out, and runTimers stops at the first part not yet due. If the
// delay is shortened meanwhile, later responses still wait behind earlier ones, so their order
// holds.
void GatewayEmulator::queueResponses(const std::vector<ResponsePart> &parts, int64_t dueMs)
{
    for (const auto &p : parts)
        m_delayed.push_back({ dueMs, p });
}

// Does what is due at now and returns the earliest time it must be called again, or INT64_MAX for
// none. Responses come before the end of a restart, so the answer to a restart command is queued
// ahead of the start-up status even when the restart takes no time.
int64_t GatewayEmulator::runTimers(int64_t now)
{
    int64_t next = INT64_MAX;
    // Responses, in order, once due.
    while (!m_delayed.empty() && m_delayed.front().dueMs <= now) {
        if (m_stats.pcConnected)
            queueFrame(
                gatewaylink::kIdResponse, gatewaylink::encodeResponse(m_delayed.front().part));
        m_delayed.pop_front();
    }
    if (!m_delayed.empty())
        next = std::min(next, m_delayed.front().dueMs);
    // The end of a restart: settings back, the start-up status, a new claim.
    if (m_restartDoneMs >= 0) {
        if (m_restartDoneMs <= now) {
            m_restartDoneMs = -1;
            m_gateway.restart();
            claimAddress();
            m_frames.reset();
            if (m_stats.pcConnected)
                queueFrame(gatewaylink::kIdResponse,
                    gatewaylink::encodeResponse(m_gateway.startupStatus()));
        } else {
            next = std::min(next, m_restartDoneMs);
        }
    }
    if (!m_stats.pcConnected)
        return next;
    // The replay, timed or as fast as the line takes it.
    if (m_replaying && m_stats.receptionEnabled && m_replayStartMs >= 0) {
        // As fast as the client takes them: a batch, and the next once it has read the last.
        const bool batchWanted = m_replayTimed || clientTookEverything();
        const size_t batchStart = m_outbox.size();
        while (m_replayNext < m_replay.size()) {
            const auto &e = m_replay[m_replayNext];
            // A timed replay stamps each message with its place in the log's schedule, so that
            // the log's spacing survives a late turn of this thread on a busy machine.
            int64_t stamp = -1;
            if (m_replayTimed) {
                // Only the distance from the first entry counts, not the log's own clock: with a
                // start at 2000, a first entry at 500 and this one at 750, it is due at 2250 and
                // is stamped so even if sent at 2260.
                const int64_t due = m_replayStartMs + (e.timeMs - m_replay.front().timeMs);
                if (due > now) {
                    next = std::min(next, due);
                    break;
                }
                stamp = due;
            } else if (!batchWanted || m_outbox.size() - batchStart >= kFastReplayBatch) {
                // Nothing signals that the client has read its batch, so the thread looks again
                // after a millisecond.
                next = std::min(next, now + 1);
                break;
            }
            toPc(e.message, stamp);
            ++m_stats.replayed;
            ++m_replayNext;
        }
        if (m_replayNext >= m_replay.size()) {
            m_replaying = false;
            m_stats.replayFinished = true;
        }
    }
    // The nodes' own messages, unless a replay keeps them quiet.
    if (m_station && m_stats.sessionStarted && (!m_replaying || m_options.nodesDuringReplay)) {
        std::vector<N2kMessage> out;
        next = std::min(next, m_station->tick(now, out));
        for (const auto &m : out)
            toPc(m);
    }
    if (m_stats.sessionStarted) {
        for (const auto &node : m_nodes) {
            std::vector<N2kMessage> out;
            next = std::min(next, node->tick(now, out));
            for (const auto &m : out)
                toPc(m);
        }
    }
    // A burst fills the line at its rate, or as fast as the PC reads.
    if (m_burstRemaining > 0) {
        // Without a rate there is no quota, and only the size of the outbox ends the loop below.
        uint64_t due = UINT64_MAX;
        if (m_burstRate > 0) {
            // Counts the messages owed since the burst began, with the current millisecond
            // included: at 500 per second and 9 ms in, 10 * 500 / 1000 gives 5. Taking the total
            // and subtracting what was sent makes up for late turns and keeps rounding from adding
            // up.
            const uint64_t byNow
                = uint64_t(now - m_burstStartMs + 1) * uint64_t(m_burstRate) / 1000;
            due = byNow > m_burstSent ? byNow - m_burstSent : 0;
        }
        while (m_burstRemaining > 0 && due > 0 && m_outbox.size() < kOutboxTopUp) {
            toPc(m_burstMessage);
            --m_burstRemaining;
            ++m_burstSent;
            --due;
        }
        // An unpaced burst sets no timer, because run() asks poll for room to write while one is
        // pending.
        if (m_burstRemaining > 0 && m_burstRate > 0)
            next = std::min(next, now + 1);
    }
    return next;
}

} // namespace n2kemu
