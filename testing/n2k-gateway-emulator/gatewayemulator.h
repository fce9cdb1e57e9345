#pragma once

#include "busnode.h"
#include "emulatedgateway.h"
#include "n2klog.h"
#include "weatherstationnode.h"

#include "gatewaylink/framereader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace n2kemu {

struct EmulatorOptions
{
    std::string linkPath; // when set, a symlink to the terminal is put there
    bool registerPort = true; // as a COM port and an FTDI gateway in the device view
    std::string usbSerialNumber = "N2KEMU01";
    GatewayIdentity identity;
    bool weatherStation = true; // the simulated weather station on the bus
    WeatherStationNode::Config station;
    std::string replayPath; // a log to replay once the PC's driver takes messages in
    bool replayTimed = true; // false: as fast as the client takes the messages
    bool nodesDuringReplay = false; // false: the nodes only answer requests while replaying
    int restartMs = 200; // from a restart command to the start-up status
};

// Faults to inject; set any time.
struct EmulatorFaults
{
    bool silent = false; // answer no command
    bool negativeAck = false; // refuse every command
    int32_t errorStatus = 0; // answer every command with this error
    int responseDelayMs = 0; // answer this late
    bool neverClaim = false; // never get an address on the bus
    int corruptFrames = 0; // the next n frames to the PC have a wrong checksum
    int truncatedFrames = 0; // the next n frames to the PC lose their end
    int oversizeFrames = 0; // n frames longer than any frame may be, before the next frame
};

struct EmulatorStats
{
    uint64_t framesFromPc = 0;
    uint64_t badFramesFromPc = 0;
    uint64_t commands = 0;
    uint64_t messagesFromPc = 0; // put on the bus
    uint64_t messagesRefused = 0; // not on the transmit list, or no address claimed
    uint64_t messagesToPc = 0;
    uint64_t messagesFiltered = 0; // kept from the PC by the receive list
    uint64_t outputDropped = 0; // frames dropped because the PC did not read
    uint64_t replayed = 0;
    bool pcConnected = false; // a client has the terminal open
    bool sessionStarted = false; // the client has put the gateway on the bus
    bool receptionEnabled = false; // the client's driver takes messages in: replays run
    bool replayFinished = false;
    bool unplugged = false; // the terminal is closed
    int replugs = 0; // times the terminal was replaced by a new one
};

// An NMEA 2000 gateway on a pseudo-terminal, with a simulated bus behind it. One thread does all
// the work; every public call is thread-safe.
class GatewayEmulator
{
public:
    explicit GatewayEmulator(EmulatorOptions options = {});
    ~GatewayEmulator();
    GatewayEmulator(const GatewayEmulator &) = delete;
    GatewayEmulator &operator=(const GatewayEmulator &) = delete;

    bool start(std::string *error = nullptr);
    void stop();

    std::string devicePath() const; // the terminal a client opens
    int comPort() const; // -1 when not registered

    // The weather station node (null when the options left it out).
    WeatherStationNode *weatherStation();
    // Puts a further node on the bus; call before start.
    void addNode(std::shared_ptr<BusNode> node);
    GatewayState gatewayState() const;
    void setFaults(const EmulatorFaults &faults);
    EmulatorFaults faults() const;
    EmulatorStats stats() const;

    // A message from another node on the bus.
    void putOnBus(const N2kMessage &message);
    // What the PC sent that reached the bus, oldest first (the last 10000).
    std::vector<N2kMessage> messagesFromPc() const;
    // Sends count copies of a message to the PC, ratePerSecond of them a second (0: as fast as
    // the PC reads them).
    void sendBurst(uint64_t count, const N2kMessage &message, int ratePerSecond = 0);
    uint64_t burstRemaining() const;
    // Replays log entries once the session has started (at once when it already has).
    void startReplay(std::vector<LogEntry> entries, bool timed);
    // Closes the terminal: the client sees the gateway unplugged.
    void unplug();
    // Plugs the gateway in again, at once after an unplug() or, when it is plugged in, after
    // unplugging it, as a USB reset does: a new terminal takes the old one's place under the link
    // path, and the port is back in the device view under its COM number (after an unplug, unless
    // another port took that number meanwhile). Needs a link path.
    bool replug();

    // Waits until the predicate holds on the stats, up to timeoutMs.
    bool waitFor(const std::function<bool(const EmulatorStats &)> &predicate, int timeoutMs) const;

private:
    using Clock = std::chrono::steady_clock;

    void run();
    int64_t nowMs() const;
    void wake();
    void checkConnection(bool hungUp);
    void readFromPc();
    void writeToPc();
    void handleFrame(const gatewaylink::Frame &frame);
    void handleCommand(const gatewaylink::Command &command);
    void handleMessageFromPc(gatewaylink::N2kMessage message);
    void startSession();
    void stopReception();
    void resetSession();
    // stampMs: the gateway's receive time to give the message; by default the present.
    void toPc(const N2kMessage &message, int64_t stampMs = -1);
    void queueFrame(uint8_t id, const std::vector<uint8_t> &data);
    void queueResponses(const std::vector<ResponsePart> &parts, int64_t dueMs);
    void claimAddress();
    int64_t runTimers(int64_t now); // gives the next due time
    void closeTerminal();
    // A new raw pseudo-terminal: its master and, in path, its device; -1 on failure.
    static int openTerminal(std::string &path, std::string *why);
    bool linkTerminal(const std::string &target);
    // Registers path as the gateway's COM port; false when that fails.
    bool registerPort(const std::string &path);
    // A new terminal under the link path, registered again after an unplug: its master and, in
    // path, its device; -1 on failure. Runs without the lock.
    int plugInTerminal(std::string &path);
    // The outbox is empty and the client has read everything the terminal held for it.
    bool clientTookEverything() const;

    EmulatorOptions m_options;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    EmulatedGateway m_gateway;
    std::unique_ptr<WeatherStationNode> m_station;
    std::vector<std::shared_ptr<BusNode>> m_nodes;
    EmulatorFaults m_faults;
    EmulatorStats m_stats;
    std::deque<N2kMessage> m_fromPc;
    std::vector<uint8_t> m_outbox;
    struct Delayed
    {
        int64_t dueMs = 0;
        ResponsePart part;
    };
    std::deque<Delayed> m_delayed;
    bool m_unplugRequested = false;
    bool m_replugRequested = false;
    bool m_listsActivated = false; // since the terminal was opened or the gateway restarted
    int64_t m_restartDoneMs = -1; // start-up status due; commands are ignored until then
    uint64_t m_burstRemaining = 0;
    uint64_t m_burstSent = 0;
    int m_burstRate = 0;
    int64_t m_burstStartMs = 0;
    N2kMessage m_burstMessage;
    std::vector<LogEntry> m_replay;
    size_t m_replayNext = 0;
    bool m_replayTimed = true;
    bool m_replaying = false;
    int64_t m_replayStartMs = -1;

    gatewaylink::FrameReader m_frames; // emulator thread only
    int m_master = -1;
    int m_wake[2] = { -1, -1 };
    std::string m_devicePath; // guarded by m_mutex once the thread runs
    std::string m_registeredPath; // emulator thread only
    std::atomic<int> m_comPort = -1;
    Clock::time_point m_start = Clock::now();
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

} // namespace n2kemu
