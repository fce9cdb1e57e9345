#pragma once

#include "instrumentmodel.h"

#include "platform/comports.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Plays a weather instrument on a pseudo-terminal: the computer's side opens the terminal (or the
// COM port it is registered as) like a serial port. Sends the model's sentences at their rates,
// answers its commands, replays logs and produces faults on request. When the computer's side
// sets another baud rate than the instrument's, it receives garbage, as a real port would.
class CInstrumentEmulator
{
public:
    enum class Fault {
        None,
        Garbage, // everything sent is noise, as at a wrong baud rate
        BadChecksum, // sentences with a wrong checksum
        OverLong, // sentences longer than allowed
        Silence, // nothing is sent, commands are not answered
    };

    struct Options
    {
        int baud = 4800;
        std::string linkPath; // a symbolic link to the terminal, when not empty
        bool registerComPort = true;
        std::optional<platform::UsbIdentity> usb;
        uint32_t seed = 1;
        bool drift = true;
    };

    CInstrumentEmulator();
    explicit CInstrumentEmulator(Options options);
    ~CInstrumentEmulator();
    CInstrumentEmulator(const CInstrumentEmulator &) = delete;
    CInstrumentEmulator &operator=(const CInstrumentEmulator &) = delete;

    bool start(std::string *error = nullptr);
    void stop();

    const std::string &devicePath() const { return m_devicePath; }
    int comPort() const { return m_comPort; }
    int baud() const { return m_options.baud; }

    void setFault(Fault fault);
    Fault fault() const { return m_fault; }
    static bool faultByName(std::string_view name, Fault &out);
    // The terminal goes away, as an unplugged USB device does.
    void unplug();
    bool plugged() const { return m_plugged; }

    // Sends the log's lines instead of the model's sentences; a line may start with the
    // milliseconds since the start of the replay and a blank. timed: lines keep their times
    // (100 ms apart when they have none); otherwise as fast as the terminal takes them.
    bool replay(const std::string &path, bool timed, std::string *error = nullptr);
    bool replaying() const;

    // The model, under the emulator's lock: tests set values and read settings through it.
    template <typename F> auto withModel(F &&f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_model);
    }

    uint64_t sentencesSent() const { return m_sentencesSent; }
    uint64_t bytesSent() const { return m_bytesSent; }
    std::vector<std::string> receivedLines() const;
    // Whether the computer's side has set the instrument's baud rate.
    bool baudMatches() const;

private:
    struct ReplayLine
    {
        int64_t atMs;
        std::string text;
    };

    void run();
    void wake();
    int64_t nowMs() const;
    void queue(std::string sentence);
    std::string applyFault(std::string sentence);
    void garble(std::string &bytes);
    void closeTerminal();

    Options m_options;
    CInstrumentModel m_model;
    mutable std::mutex m_mutex; // model, faults, replay, received lines
    std::string m_devicePath;
    int m_comPort = -1;
    int m_master = -1;
    int m_slave = -1; // held open so the terminal lives while the computer's side is closed
    int m_wake[2] = { -1, -1 };
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_plugged = false;
    std::atomic<Fault> m_fault = Fault::None;
    std::string m_output; // waiting for the terminal
    std::string m_input;
    std::vector<std::string> m_received;
    std::deque<ReplayLine> m_replay;
    bool m_replayTimed = true;
    int64_t m_replayStartMs = 0;
    std::atomic<uint64_t> m_sentencesSent = 0;
    std::atomic<uint64_t> m_bytesSent = 0;
    std::mt19937 m_noise;
    int64_t m_startMs = 0;
};
