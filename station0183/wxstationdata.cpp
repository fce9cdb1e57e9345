/*
 * Runs the serial link to an NMEA 0183 instrument in both directions. A reader thread feeds port
 * bytes to the sentence reader, which reports decoded values back into this object; forward then
 * hands them to the decoded log and to the client's callback. Commands take the other way:
 * runCommand has the selected command set build sentences, and sendText writes them to the port.
 * The selection may change while running, when the instrument first sends a proprietary sentence,
 * and queries asked before that are held and sent again. After CleanUp, streams and commands are
 * refused until Init is called again.
 */
#include "station0183/wxstationdata.h"

#include "platform/clock.h"
#include "platform/comports.h"
#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "platform/serialport.h"
#include "station0183/notifyjsonwriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

using Op = CCommandSet::Op;

// Gives the proprietary sentences to the command set in use; a sentence of our set switches to it
// while the selection is automatic.
class CWxStationData::ProprietaryRouter : public IProprietaryHandler
{
public:
    // Keeps a reference only: the station owns the router, so the reference stays good for the
    // router's whole life.
    explicit ProprietaryRouter(CWxStationData &station)
        : m_station(station)
    {
    }
    bool handleProprietary(const nmea0183::SentenceFields &fields, IWxNotifyCallback &callback,
        const ReaderClock &clock) override
    {
        // Cheap test without the lock, made for each proprietary sentence; switchToProprietary
        // repeats it under m_commandSetMutex before it changes anything.
        if (m_station.m_commandSet.load()->kind() == CCommandSet::Kind::Standard
            && m_station.m_automaticCommandSet && fields[0] == CProprietaryCommandSet::Address)
            m_station.switchToProprietary();
        // The set is loaded again after the possible switch, so the very sentence that caused the
        // switch is already handled by the proprietary set.
        return m_station.m_commandSet.load()->handleProprietary(fields, callback, clock);
    }

private:
    CWxStationData &m_station;
};

CWxStationData::CWxStationData()
    : m_port(std::make_unique<platform::SerialPort>())
    , m_reader(std::make_unique<CSentenceReader>(this))
    , m_router(std::make_unique<ProprietaryRouter>(*this))
{
    // The reader gets a plain pointer; m_router keeps the ownership and has to exist for as long
    // as the reader is fed.
    m_reader->setProprietaryHandler(m_router.get());
}

CWxStationData::~CWxStationData()
{
    // Closes the port and ends the threads while the members they use still exist.
    CleanUp();
    if (m_readerThread.joinable())
        m_readerThread.detach(); // only when the object is deleted from its own callback
}

// The first argument is ignored. The directory is the base for relative log and firmware paths;
// null counts as empty, which leaves such paths relative to the working directory. With noThreads
// a stream opens the port but starts no reader.
bool CWxStationData::Init(
    void *, IWxNotifyCallback *callback, const char *directory, bool noThreads)
{
    m_callback = callback;
    m_directory = directory ? directory : "";
    m_noThreads = noThreads;
    m_cleanedUp = false;
    // The environment can fix the command set for the whole run. Any text other than the two
    // accepted words leaves the selection as it was.
    if (const char *choice = std::getenv("NIMBREL_NMEA0183_COMMANDS")) {
        const std::string_view c(choice);
        if (c == "proprietary" || c == "standard") {
            // Cleared before the set is chosen: from here on an incoming proprietary sentence no
            // longer switches the set, and runCommand holds no queries.
            m_automaticCommandSet = false;
            SetCommandSet(
                c == "proprietary" ? CCommandSet::Kind::Proprietary : CCommandSet::Kind::Standard);
        }
    }
    return true;
}

// Shuts down in dependency order: refuse new work, stop the threads, drop the callback, close both
// logs, then empty the queues.
void CWxStationData::CleanUp()
{
    // Set before the lock is taken. openAndStart tests the flag under the same lock, so a start
    // running at the same time either finishes first and is closed here, or sees the flag and
    // refuses.
    m_cleanedUp = true;
    {
        std::lock_guard lock(m_streamMutex);
        closeAll();
        m_commStatus = false;
    }
    m_callback = nullptr;
    EnableLogging(0, false, nullptr);
    EnableLogging(1, false, nullptr);
    {
        std::lock_guard lock(m_commandSetMutex);
        m_heldQueries.clear();
        m_heldFor.clear();
    }
    std::lock_guard lock(m_localMutex);
    m_localReplies.clear();
}

// --- the stream ---

bool CWxStationData::StartWxDataStream(int port, int baud, bool combiner, int)
{
    // The device behind the number: a number and a path for one device are one port.
    const std::string device
        = platform::devicePathForComPort(port).value_or("COM" + std::to_string(port));
    // The port is opened by its number; the device text serves only to tell whether held queries
    // belong to this port. Port 3 without a known device path gives "COM3".
    return openAndStart(
        device, [port, baud](platform::SerialPort &p) { return p.open(port, baud); }, baud,
        combiner);
}

bool CWxStationData::StartWxDataStream(const std::string &devicePath, int baud, bool combiner, int)
{
    // Capturing devicePath by reference is fine because openAndStart calls the function before it
    // returns and does not keep it.
    return openAndStart(
        devicePath,
        [&devicePath, baud](platform::SerialPort &p) { return p.open(devicePath, baud); }, baud,
        combiner);
}

// Shared body of both starts: checks the request, closes the old stream, settles the held queries,
// resets the state flags, opens the port and starts the reader. A refusal up to the baud check
// leaves a running stream untouched; after that the old stream is gone even if the new port fails
// to open.
bool CWxStationData::openAndStart(const std::string &device,
    const std::function<bool(platform::SerialPort &)> &open, int baud, bool combiner)
{
    m_portInUse = false;
    // The reader thread cannot join itself, so m_readerThread would still be joinable when the new
    // thread is assigned to it, and that ends the program through std::terminate. The test comes
    // before the lock because a thread closing the stream holds that lock while it joins the
    // reader.
    if (m_readerThread.joinable() && m_readerThread.get_id() == std::this_thread::get_id()) {
        platform::debugOutput("CWxStationData::StartWxDataStream: not from a callback\n");
        return false;
    }
    std::lock_guard lock(m_streamMutex);
    if (m_cleanedUp)
        return false;
    if (std::find(std::begin(SupportedBauds), std::end(SupportedBauds), baud)
        == std::end(SupportedBauds)) {
        platform::debugOutputF(
            "CWxStationData::StartWxDataStream: baud rate %d not supported\n", baud);
        return false;
    }
    closeAll();
    {
        // Queries held for the instrument on another port are not this one's to answer. On the
        // same port they are still owed: a program restarts the stream there right after asking.
        std::lock_guard commandSetLock(m_commandSetMutex);
        if (device != m_heldFor && !m_heldQueries.empty()) {
            platform::debugOutputF("CWxStationData: dropping the %d queries held for %s\n",
                int(m_heldQueries.size()), m_heldFor.c_str());
            m_heldQueries.clear();
        }
        m_heldFor = device;
    }
    // closeAll has ended the reader, so these flags and m_reader can be reset without racing it.
    // They describe the new stream only, whatever the last one saw.
    m_streamInitiated = false;
    m_combinerInitiated = false;
    m_invalidData = false;
    m_commStatus = false;
    m_reader->resetLine();
    if (!open(*m_port)) {
        platform::debugOutputF(
            "CWxStationData::StartWxDataStream: %s\n", m_port->errorText().c_str());
        // Tells a port taken by another program from other failures to open; it was cleared on
        // entry, so it never reports an earlier attempt.
        m_portInUse = m_port->inUse();
        return false;
    }
    // sendText derives its transmission times from this rate.
    m_baud = baud;
    m_combiner = combiner;
    m_commStatus = true;
    if (!m_noThreads) {
        // closeAll left the flag set; it has to be cleared before the thread starts, or readerLoop
        // would end at once.
        m_stopReader = false;
        m_readerThread = std::thread(&CWxStationData::readerLoop, this);
    }
    return true;
}

// Can be called with no stream running. The held queries and the device they belong to are kept,
// so a restart on the same device still sends them once the set switches.
bool CWxStationData::StopWxDataStream()
{
    std::lock_guard lock(m_streamMutex);
    closeAll();
    m_commStatus = false;
    return true;
}

// m_stopJob is raised before the port closes, so a job whose write fails because of the closing
// ends quietly instead of reporting a failed job.
void CWxStationData::closeAll()
{
    // The port closes before the job is joined: closing wakes a write blocked on a stalled line.
    m_stopJob = true;
    stopReader();
    // Needed although stopReader closes the port too: that method returns early when there is no
    // reader thread or when it runs on it.
    m_port->close();
    stopJob();
}

void CWxStationData::stopReader()
{
    m_stopReader = true;
    if (!m_readerThread.joinable())
        return;
    if (m_readerThread.get_id() == std::this_thread::get_id())
        return; // asked from a callback: the loop ends when the callback returns
    m_port->close(); // wakes the blocked read
    m_readerThread.join();
}

// Body of the reader thread: raw log, decoding, counters, state flags and local replies, in this
// order for each block. The client's callbacks for decoded data run inside feed, so a slow
// callback delays the next read.
void CWxStationData::readerLoop()
{
    uint8_t buffer[1024];
    while (!m_stopReader) {
        // The timeout bounds how long a silent line can keep the loop from looking at m_stopReader
        // and from running local replies.
        const int n = m_port->read(buffer, sizeof buffer, ReadTimeoutMs);
        // Tested again after the read, because stopReader wakes it by closing the port and the
        // resulting error must not be logged as a lost port.
        if (m_stopReader)
            break;
        // A lost port ends the loop but not the std::thread object, which stays joinable until the
        // next start or stop joins it.
        if (n < 0) {
            m_commStatus = false;
            platform::debugOutputF("CWxStationData: port lost: %s\n", m_port->errorText().c_str());
            m_port->close();
            break;
        }
        if (n > 0) {
            {
                // The bytes are logged before decoding, so the raw log also holds what the reader
                // rejects. Flushing after each block keeps the file current.
                std::lock_guard lock(m_logMutex);
                if (m_rawLog) {
                    std::fwrite(buffer, 1, size_t(n), m_rawLog);
                    std::fflush(m_rawLog);
                }
            }
            {
                // New transducer ids are applied here, between two blocks, because m_reader is
                // used by this thread without a lock. They count from this block on.
                std::lock_guard lock(m_xdrMutex);
                if (m_pendingXdrIds) {
                    m_reader->setXdrIds(*m_pendingXdrIds);
                    m_pendingXdrIds.reset();
                }
            }
            // One time stamp serves the whole block, so sentences that arrive in the same read
            // share their time.
            const ReaderClock clock { platform::monotonicMs(), platform::wallSeconds() };
            // The reader's running count before and after feed shows whether this block completed
            // at least one valid sentence.
            const uint64_t validBefore = m_reader->counters().valid;
            m_reader->feed(buffer, size_t(n), clock);
            // The counters go out before the flags they explain: whoever sees data flagged
            // invalid finds the count of what was wrong with it.
            {
                std::lock_guard lock(m_countersMutex);
                m_counters = m_reader->counters();
            }
            if (m_reader->counters().valid != validBefore) {
                m_lastDataTime = long(clock.wallSeconds);
                m_streamInitiated = true;
                if (m_combiner)
                    m_combinerInitiated = true;
                // One valid sentence clears the flag at once, while raising it takes
                // InvalidDataBytes bytes without any. In between it keeps its last state, so a
                // short burst of noise does not make it flicker.
                m_invalidData = false;
            } else if (m_reader->bytesSinceValid() >= InvalidDataBytes) {
                m_invalidData = true;
            }
        }
        // Runs on quiet rounds too, so a reply made up locally does not wait for the instrument to
        // talk.
        runLocalReplies();
    }
}

void CWxStationData::runLocalReplies()
{
    // The queue is swapped out and run without the lock. A reply reaches the client's callback,
    // which may give a command that queues another reply; that one takes the lock freely and runs
    // in the next round.
    std::deque<std::function<void(IWxNotifyCallback &)>> replies;
    {
        std::lock_guard lock(m_localMutex);
        replies.swap(m_localReplies);
    }
    // The reply reports into this object, so it takes the same way through the decoded log and the
    // callback as data from the instrument.
    for (auto &reply : replies)
        reply(*this);
}

// A command set that cannot switch transmission leaves it always on, so the stored flag counts
// only for a set that can.
bool CWxStationData::TransmissionEnabled() const
{
    return m_commandSet.load()->controlsTransmission() ? m_transmissionEnabled.load() : true;
}

// Waits until the bytes handed to sendText should have left the line, or until the given time is
// over, whichever comes first.
void CWxStationData::WaitTransmit(int milliseconds)
{
    std::chrono::steady_clock::time_point done;
    {
        std::lock_guard lock(m_writeMutex);
        done = m_transmitDone;
    }
    const auto now = std::chrono::steady_clock::now();
    // With 200 ms still to drain and a limit of 50, the wait ends after 50 ms; with the line
    // already idle, the condition holds at once. A negative limit counts as 0. The time left is
    // rounded up to whole milliseconds below, so the pump's own limit does not cut the wait short.
    const auto until = std::min(done, now + std::chrono::milliseconds(std::max(0, milliseconds)));
    // The caller is mostly the window thread pacing a series of commands: its messages, clicks
    // and painting go on while the line drains.
    platform::pumpUntil([until] { return std::chrono::steady_clock::now() >= until; },
        int(std::chrono::ceil<std::chrono::milliseconds>(
            std::max(until - now, std::chrono::steady_clock::duration::zero()))
                .count()));
}

// Kind 0 is the raw byte log, kind 1 the decoded log; any other kind changes nothing and returns
// true. The open log of that kind is closed first, so a failed open leaves it switched off. Files
// are appended to.
bool CWxStationData::EnableLogging(int kind, bool on, const char *path)
{
    std::lock_guard lock(m_logMutex);
    std::filesystem::path file = path ? path : "";
    if (on && !file.empty() && file.is_relative() && !m_directory.empty())
        file = std::filesystem::path(m_directory) / file;
    if (kind == 0) {
        if (m_rawLog)
            std::fclose(m_rawLog);
        m_rawLog = nullptr;
        if (!on || file.empty())
            return true;
        // The path names a folder, as the folder browser gives it: the log goes into a file of its
        // own name there; a file there already (named by hand) is written on. A path that is not
        // there is refused, not made: a file in its place would stand where the person's folder
        // was (deleted, or on a memory stick not plugged in) and take what they meant for it.
        std::error_code error;
        // The overload with an error code does not throw; a path that cannot be examined shows up
        // as not existing or, failing that, when fopen is tried.
        const std::filesystem::file_status status = std::filesystem::status(file, error);
        if (std::filesystem::is_directory(status)) {
            file /= RawLogName;
        } else if (!std::filesystem::exists(status)) {
            platform::debugOutputF("CWxStationData::EnableLogging: no folder %s\n", file.c_str());
            return false;
        }
        if (!(m_rawLog = std::fopen(file.c_str(), "ab"))) {
            platform::debugOutputF("CWxStationData::EnableLogging: cannot open %s\n", file.c_str());
            return false;
        }
    } else if (kind == 1) {
        // The writer goes before the file is closed, because its function writes to m_decodedFile.
        m_decodedLog.reset();
        if (m_decodedFile)
            std::fclose(m_decodedFile);
        m_decodedFile = nullptr;
        if (on && !file.empty()) {
            if (!(m_decodedFile = std::fopen(file.c_str(), "a"))) {
                platform::debugOutputF(
                    "CWxStationData::EnableLogging: cannot open %s\n", file.c_str());
                return false;
            }
            // The function reads m_decodedFile without locking: forward calls the writer with
            // m_logMutex already held, the same lock that guards opening and closing here.
            m_decodedLog = std::make_unique<CNotifyJsonWriter>([this](const std::string &line) {
                std::fprintf(m_decodedFile, "%s\n", line.c_str());
                std::fflush(m_decodedFile);
            });
        }
    }
    return true;
}

// --- commands ---

void CWxStationData::SetCommandSet(CCommandSet::Kind kind)
{
    std::lock_guard lock(m_commandSetMutex);
    // A set chosen by name ends the open choice: nothing waits for it any more.
    m_heldQueries.clear();
    // The casts give both branches one type; pointers to two different derived classes have no
    // common type for the conditional operator.
    m_commandSet = kind == CCommandSet::Kind::Proprietary
        ? static_cast<CCommandSet *>(&m_proprietarySet)
        : static_cast<CCommandSet *>(&m_standardSet);
}

// On the reader thread, when the instrument's first sentence of our set arrives. The held queries
// go out before the set changes, so a command chosen after the change cannot overtake them.
void CWxStationData::switchToProprietary()
{
    // Held while the queries are sent, so the lock order is m_commandSetMutex, then m_writeMutex.
    // sendText must therefore never take m_commandSetMutex.
    std::lock_guard lock(m_commandSetMutex);
    // Repeats the router's test, since the set may have been chosen by name between that test and
    // this lock.
    if (m_commandSet.load() == &m_proprietarySet || !m_automaticCommandSet)
        return;
    platform::debugOutput("CWxStationData: instrument speaks the proprietary command set\n");
    if (!m_heldQueries.empty())
        platform::debugOutputF("CWxStationData: sending the %d queries held back until now\n",
            int(m_heldQueries.size()));
    // The commands were held as requests, not as text, so the proprietary set now builds its own
    // sentences for them.
    for (const CCommandSet::Command &query : m_heldQueries) {
        for (const std::string &s : m_proprietarySet.command(query).sentences)
            sendText(s);
    }
    m_heldQueries.clear();
    m_commandSet = &m_proprietarySet;
}

CCommandSet::Kind CWxStationData::CommandSetKind() const
{
    return m_commandSet.load()->kind();
}

void CWxStationData::SetXdrIds(const CSentenceReader::XdrIds &ids)
{
    // Only leaves the ids for the reader thread to pick up with its next block. A second call
    // before that replaces the first.
    std::lock_guard lock(m_xdrMutex);
    m_pendingXdrIds = std::make_unique<CSentenceReader::XdrIds>(ids);
}

// Returns a copy of the state after the last block, so callers never touch the reader's own
// counters while it is counting.
CSentenceReader::Counters CWxStationData::Counters() const
{
    std::lock_guard lock(m_countersMutex);
    return m_counters;
}

// Single way out to the port, used by commands, firmware jobs and the reader thread alike.
bool CWxStationData::sendText(const std::string &text)
{
    // Held during the whole write, so sentences from different threads do not mix on the line.
    // closeAll does not take this lock, as a stalled write would keep it from closing the port
    // that frees the write.
    std::lock_guard lock(m_writeMutex);
    if (!m_port->isOpen()) {
        platform::debugOutput("CWxStationData: port not open, command not sent\n");
        return false;
    }
    if (!m_port->write(reinterpret_cast<const uint8_t *>(text.data()), int(text.size()))) {
        platform::debugOutputF("CWxStationData: write failed: %s\n", m_port->errorText().c_str());
        return false;
    }
    // 10 bit times a byte: when the instrument has the whole command.
    const int baud = std::max(1, m_baud.load());
    // Times add up while the line is busy. At 4800 baud, 48 bytes take 48 * 10 * 1000000 / 4800 =
    // 100000 microseconds; a second such text sent straight after the first moves the end to about
    // 200 ms. The 64-bit product matters: 300 bytes already give 3000000000, beyond a 32-bit int.
    // The lower limit of 1 avoids dividing by zero.
    const auto now = std::chrono::steady_clock::now();
    m_transmitDone = std::max(now, m_transmitDone)
        + std::chrono::microseconds(int64_t(text.size()) * 10 * 1000000 / baud);
    return true;
}

// Central path for commands: choose the set, build the sentences, send them, queue a local reply
// and start the job thread if the result has job sentences. The return value covers only the
// sentences sent here; a job goes on after the return and reports its end through
// NotifyBootLoaderDone.
bool CWxStationData::runCommand(const CCommandSet::Command &command)
{
    if (m_cleanedUp) {
        m_lastCommandSent = false;
        return false;
    }
    CCommandSet *set = nullptr;
    {
        // Waits out a switch in progress, so a command given meanwhile uses the new set and
        // follows the held queries. Both sets are members, so the pointer stays valid after the
        // lock is released.
        std::lock_guard lock(m_commandSetMutex);
        set = m_commandSet.load();
        // While the set is still open, a query runs through the standard set now and is also kept
        // for the proprietary one. Queries with the same operation and numbers are held once,
        // however often the program asks.
        if (set == &m_standardSet && m_automaticCommandSet && CCommandSet::isQuery(command.op)
            && std::none_of(m_heldQueries.begin(), m_heldQueries.end(),
                [&command](const CCommandSet::Command &held) {
                    return held.op == command.op && held.n == command.n;
                })) {
            // Bounded: the oldest goes first, a later caller asks afresh anyway.
            if (m_heldQueries.size() >= MaxHeldQueries)
                m_heldQueries.erase(m_heldQueries.begin());
            m_heldQueries.push_back(command);
        }
    }
    CCommandSet::Result result = set->command(command);
    const bool job = CCommandSet::endsWithDone(command.op);
    // A command with nothing to send (one the standard set lacks) reaches the instrument as far as
    // any can: only a port that is gone, or a write that failed, makes it one that was not sent.
    bool sent = m_port->isOpen();
    if (!sent && result.sentences.empty())
        platform::debugOutput("CWxStationData: port not open, command not sent\n");
    // An ordinary command tries its remaining sentences after a failure and reports false at the
    // end. A firmware job stops at the first failure, since its later sentences build on the
    // earlier ones having gone out.
    for (const std::string &s : result.sentences) {
        if (sendText(s))
            continue;
        sent = false;
        if (job) {
            m_lastCommandSent = false;
            reportJobNotSent();
            return false;
        }
    }
    // Queued, not called, so the reply comes on the reader thread like other data and not from
    // inside the caller's command.
    if (result.localReply) {
        std::lock_guard lock(m_localMutex);
        m_localReplies.push_back(std::move(result.localReply));
    }
    if (!result.jobSentences.empty()) {
        // The old job has to be joined before the flag is cleared, or it could miss the stop and
        // go on sending beside the new one. The join also frees m_jobThread for the assignment
        // below.
        stopJob();
        m_stopJob = false;
        // The sentences are moved into the thread's function, so they outlive this call. The stop
        // flag is looked at before each sentence.
        m_jobThread = std::thread([this, job = std::move(result.jobSentences)] {
            for (const std::string &s : job) {
                if (m_stopJob)
                    return;
                if (!sendText(s)) {
                    // A stop speaks for the job itself (the instrument reports it stopped).
                    if (!m_stopJob)
                        reportJobNotSent();
                    return;
                }
            }
        });
    }
    m_lastCommandSent = sent;
    return sent;
}

// The instrument never heard of the job, so it will never report its end: the job ends here, and
// whoever waits for it learns at once that it failed and why. Told on the calling thread: with the
// port gone there is no reader thread to tell it.
void CWxStationData::reportJobNotSent()
{
    // Separates a port that is closed from one that is open but refused the write.
    const int result = m_port->isOpen() ? CCommandSet::BootNotSent : CCommandSet::BootPortClosed;
    platform::debugOutputF("CWxStationData: firmware job not sent, it ends with %d\n", result);
    // Goes through forward, so the failed end also appears in the decoded log.
    NotifyBootLoaderDone(result);
}

bool CWxStationData::runCommand(Op op, std::initializer_list<int64_t> numbers)
{
    CCommandSet::Command c;
    c.op = op;
    // Numbers fill c.n from the front; surplus ones are dropped and places not given keep their
    // initial value. 64-bit numbers hold the full range of both int and uint32_t, so 4294967295
    // arrives positive and not as -1.
    std::copy_n(numbers.begin(), std::min(numbers.size(), c.n.size()), c.n.begin());
    return runCommand(c);
}

// Returns once no job sentence can follow. A job in the middle of a write finishes that write
// first, unless the port is closed under it.
void CWxStationData::stopJob()
{
    m_stopJob = true;
    if (m_jobThread.joinable())
        m_jobThread.join();
}

// Builds the command for both program and verify and reads the whole image into memory beforehand,
// so the job does not depend on the file while it runs.
void CWxStationData::runFirmwareJob(Op op, const char *file, int baud, int connection)
{
    CCommandSet::Command c;
    c.op = op;
    c.n = { baud, connection };
    c.text = file ? file : "";
    // The file is read only when the proprietary set is in use; otherwise the command carries just
    // its name.
    if (CommandSetKind() == CCommandSet::Kind::Proprietary && !c.text.empty()) {
        std::filesystem::path path(c.text);
        if (path.is_relative() && !m_directory.empty())
            path = std::filesystem::path(m_directory) / path;
        std::ifstream in(path, std::ios::binary);
        if (in) {
            c.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // An empty file that opens counts as read, with no data. A file that does not open
            // leaves dataRead unset, and the command still goes to the set, which can tell the two
            // apart.
            c.dataRead = !in.bad();
        }
        if (!c.dataRead)
            platform::debugOutputF("CWxStationData: cannot read firmware file %s\n", path.c_str());
    }
    runCommand(c);
}

void CWxStationData::BootLoaderProgram(const char *file, int baud, int connection)
{
    runFirmwareJob(Op::BootLoaderProgram, file, baud, connection);
}

void CWxStationData::BootLoaderVerify(const char *file, int baud, int connection)
{
    runFirmwareJob(Op::BootLoaderVerify, file, baud, connection);
}

void CWxStationData::BootLoaderQueryVersion(int regionMask, int connection)
{
    runCommand(Op::BootLoaderQueryVersion, { regionMask, connection });
}

void CWxStationData::BootLoaderStop()
{
    // The job is ended first, so none of its sentences can reach the instrument after the stop
    // command.
    stopJob();
    runCommand(Op::BootLoaderStop);
}

// The callers clear their own copies of the settings. The library rebuilds each record from the
// sentence that reports it and keeps no settings between reports, and the instrument's settings
// must stay as they are: nothing to do.
void CWxStationData::ClearOffsetInfo(int) { }

void CWxStationData::ClearOptions() { }

bool CWxStationData::CompassCalCommand(int command)
{
    return runCommand(Op::CompassCalCommand, { command });
}

bool CWxStationData::CompassCalDampPitchRoll(uint32_t damping)
{
    return runCommand(Op::CompassCalDampPitchRoll, { damping });
}

bool CWxStationData::CompassCalDampRateGyro(int damping)
{
    return runCommand(Op::CompassCalDampRateGyro, { damping });
}

bool CWxStationData::CompassCalSetAll(uint32_t gain1, uint32_t gain2, uint32_t gain3, int linear1,
    int linear2, int linear3, uint32_t angular)
{
    return runCommand(
        Op::CompassCalSetAll, { gain1, gain2, gain3, linear1, linear2, linear3, angular });
}

bool CWxStationData::CompassCalSetAngular(uint32_t angular)
{
    return runCommand(Op::CompassCalSetAngular, { angular });
}

bool CWxStationData::CompassCalSetGain(uint32_t gain1, uint32_t gain2, uint32_t gain3)
{
    return runCommand(Op::CompassCalSetGain, { gain1, gain2, gain3 });
}

bool CWxStationData::CompassCalSetLinear(int linear1, int linear2, int linear3)
{
    return runCommand(Op::CompassCalSetLinear, { linear1, linear2, linear3 });
}

bool CWxStationData::DisableAllWxData()
{
    return runCommand(Op::DisableAllWxData);
}

bool CWxStationData::EnableAutoHeatLamp(bool on)
{
    return runCommand(Op::EnableAutoHeatLamp, { on });
}

bool CWxStationData::EnableSentence(const EN_SENTENCE_T *sentence)
{
    // A null record is refused before runCommand, so the result of the last command stays as it
    // was. Otherwise the record is copied and the caller may free it.
    if (!sentence)
        return false;
    CCommandSet::Command c;
    c.op = Op::EnableSentence;
    c.sentence = *sentence;
    return runCommand(c);
}

bool CWxStationData::EnableTransmission(bool on)
{
    // Recorded only for a set that can switch transmission, and before sending, so
    // TransmissionEnabled shows the requested state even if the write fails.
    if (m_commandSet.load()->controlsTransmission())
        m_transmissionEnabled = on;
    return runCommand(Op::EnableTransmission, { on });
}

bool CWxStationData::LoadEnables(int set)
{
    return runCommand(Op::LoadEnables, { set });
}

bool CWxStationData::QueryEnables()
{
    return runCommand(Op::QueryEnables);
}

bool CWxStationData::QueryFixedAltitude()
{
    return runCommand(Op::QueryFixedAltitude);
}

bool CWxStationData::QueryFormatCode()
{
    return runCommand(Op::QueryFormatCode);
}

bool CWxStationData::QueryHeater(bool flag)
{
    return runCommand(Op::QueryHeater, { flag });
}

bool CWxStationData::QueryInfo()
{
    return runCommand(Op::QueryInfo);
}

bool CWxStationData::QueryNumberInfo()
{
    return runCommand(Op::QueryNumberInfo);
}

bool CWxStationData::QueryOffsetInfo(uint32_t kind, uint32_t value)
{
    return runCommand(Op::QueryOffsetInfo, { kind, value });
}

bool CWxStationData::QueryOption(int option)
{
    return runCommand(Op::QueryOption, { option });
}

bool CWxStationData::QueryPOST()
{
    return runCommand(Op::QueryPOST);
}

bool CWxStationData::QueryVersionInfo()
{
    return runCommand(Op::QueryVersionInfo);
}

bool CWxStationData::ResetEE()
{
    return runCommand(Op::ResetEE);
}

bool CWxStationData::ResetRain(const char *which)
{
    CCommandSet::Command c;
    c.op = Op::ResetRain;
    c.text = which ? which : "";
    return runCommand(c);
}

bool CWxStationData::SaveEnables()
{
    return runCommand(Op::SaveEnables);
}

// Sends free text past the command sets: it is neither translated nor held for a later switch.
bool CWxStationData::SendCommand(const char *text)
{
    if (!text || !*text || m_cleanedUp)
        return false;
    std::string line(text);
    // A text without a final newline gets the sentence ending, so "ABC" goes out as five bytes;
    // one that ends in a newline is sent unchanged.
    if (line.back() != '\n')
        line += "\r\n";
    const bool sent = sendText(line);
    m_lastCommandSent = sent;
    return sent;
}

bool CWxStationData::SetFixedAltitude(int altitudeDecimetres, int use2d, int pressureSetting)
{
    return runCommand(Op::SetFixedAltitude, { altitudeDecimetres, use2d, pressureSetting });
}

bool CWxStationData::SetOffsetAttitude(int azimuth, int pitch, int roll)
{
    return runCommand(Op::SetOffsetAttitude, { azimuth, pitch, roll });
}

bool CWxStationData::SetOffsetDepth(int millimetres)
{
    return runCommand(Op::SetOffsetDepth, { millimetres });
}

bool CWxStationData::SetOffsetTemperature(int instance, int offset)
{
    return runCommand(Op::SetOffsetTemperature, { instance, offset });
}

bool CWxStationData::SetOption(int option, int value)
{
    return runCommand(Op::SetOption, { option, value });
}

bool CWxStationData::UpdateEEFormat(int format, bool versionKnown, int connection)
{
    return runCommand(Op::UpdateEEFormat, { format, versionKnown, connection });
}

// --- forwarding of the operations ---

template <typename F> void CWxStationData::forward(F &&call)
{
    // Drops reports that arrive during or after CleanUp.
    if (m_cleanedUp)
        return;
    {
        // The lock covers only the decoded log and is released before the client runs, so a
        // callback can call EnableLogging without waiting for a lock its own thread holds.
        std::lock_guard lock(m_logMutex);
        if (m_decodedLog)
            call(*m_decodedLog);
    }
    // Loaded once into a local, so CleanUp setting the member to null between the test and the
    // call does no harm here.
    IWxNotifyCallback *callback = m_callback.load();
    if (!callback)
        return;
    // An exception leaving a thread's function would end the program, so a throwing callback costs
    // only its own report and reading goes on.
    try {
        call(*callback);
    } catch (const std::exception &e) {
        platform::debugOutputF("CWxStationData: a callback threw: %s\n", e.what());
    } catch (...) {
        platform::debugOutput("CWxStationData: a callback threw\n");
    }
}

// Defines one forwarding method. Parameters and arguments are passed in parentheses because their
// commas would otherwise split them into separate macro arguments.
#define NIMBREL_FORWARD(name, params, args)                                                        \
    void CWxStationData::name params                                                               \
    {                                                                                              \
        forward([&](IWxNotifyCallback &target) { target.name args; });                             \
    }

// Pointers are passed on as they come, with no copy, so they stay valid only as long as the
// reader's own call. A new operation in IWxNotifyCallback needs its line in this list.
NIMBREL_FORWARD(NotifyAirTempC, (double v), (v))
NIMBREL_FORWARD(NotifyAttPitchD, (double v), (v))
NIMBREL_FORWARD(NotifyAttRollD, (double v), (v))
NIMBREL_FORWARD(NotifyBarometricPressureIn, (double v), (v))
NIMBREL_FORWARD(NotifyBarometricPressureBars, (double v), (v))
NIMBREL_FORWARD(NotifyBootLoaderDone, (int r), (r))
NIMBREL_FORWARD(NotifyBootLoaderInfo, (int r, const T_WX0183_BOOTINFO *i), (r, i))
NIMBREL_FORWARD(NotifyBootLoaderProgram, (double p, int r), (p, r))
NIMBREL_FORWARD(NotifyCompassCal, (const T_WX0183_COMPASSCAL *c), (c))
NIMBREL_FORWARD(NotifyDewPointC, (double v), (v))
NIMBREL_FORWARD(NotifyFormatCodeApp, (int v), (v))
NIMBREL_FORWARD(NotifyFormatCodeEE, (int v), (v))
NIMBREL_FORWARD(NotifyGPSCog, (double t, double m), (t, m))
NIMBREL_FORWARD(NotifyGPSPosition, (double lat, double lon, int method), (lat, lon, method))
NIMBREL_FORWARD(NotifyGPSNumSatsUsed, (int s, int m), (s, m))
NIMBREL_FORWARD(NotifyGPSNumSatsInView, (int s), (s))
NIMBREL_FORWARD(NotifyGPSSogKts, (double v), (v))
NIMBREL_FORWARD(NotifyHeading, (double m, double t), (m, t))
NIMBREL_FORWARD(NotifyHeater, (int a, int b, bool on), (a, b, on))
NIMBREL_FORWARD(NotifyHeatIndexC, (double v), (v))
NIMBREL_FORWARD(NotifyHumidityRel, (double v), (v))
NIMBREL_FORWARD(NotifyInfoModel, (const char *m), (m))
NIMBREL_FORWARD(
    NotifyInfoNumber, (uint8_t mask, const char *a, const char *b, const char *c), (mask, a, b, c))
NIMBREL_FORWARD(NotifyInfoVersion, (const T_WX0183_VERSIONINFO *v), (v))
NIMBREL_FORWARD(NotifyMagneticVar, (double v), (v))
NIMBREL_FORWARD(NotifyOffsetAttitude, (const T_WX0183_OFFSETS *o), (o))
NIMBREL_FORWARD(NotifyPOSTResult, (const uint8_t *r), (r))
NIMBREL_FORWARD(NotifyRain, (const T_WX0183_RAIN *r), (r))
NIMBREL_FORWARD(NotifyRateOfTurnD, (double v), (v))
NIMBREL_FORWARD(NotifySettingsAltitude, (int a, int b, int c), (a, b, c))
NIMBREL_FORWARD(NotifySettingsEnable, (const T_WX0183_ENABLES *e), (e))
NIMBREL_FORWARD(NotifySettingsOption, (const T_WX0183_OPTIONS *o), (o))
NIMBREL_FORWARD(NotifyWaterDepth, (const T_WX0183_WATERDEPTH *d), (d))
NIMBREL_FORWARD(NotifyWaterSpeedKts, (double v, uint8_t s), (v, s))
NIMBREL_FORWARD(NotifyWaterTempC, (double v), (v))
NIMBREL_FORWARD(NotifyWindChillAppC, (double v), (v))
NIMBREL_FORWARD(NotifyWindChillTrueC, (double v), (v))
NIMBREL_FORWARD(NotifyWindDirAppTBow, (double v), (v))
NIMBREL_FORWARD(NotifyWindDirTrueTNorth, (double t, double m), (t, m))
NIMBREL_FORWARD(NotifyWindDirSpeedTrueTBow, (double d, double s), (d, s))
NIMBREL_FORWARD(NotifyWindSpeedAppKts, (double v), (v))
NIMBREL_FORWARD(NotifyWindSpeedTrueKts, (double v), (v))
#undef NIMBREL_FORWARD
