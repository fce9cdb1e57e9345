// The value history on disk: one file of {value, time} records per stored quantity, appended by
// the storing thread and shortened once a day. Every access to the files holds "DataStoreMutex",
// so the program's readers and a second copy of the program never see a file half-rewritten.
#include "stationif/wxinterface.h"

#include "stationif/wxifutility.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/event.h"
#include "platform/namedlock.h"
#include "platform/thread.h"

#include "stationif/guarded_p.h"
#include "stationif/wxdatastoretable_p.h"
#include "stationif/wxiftext_p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace stationif_detail;

namespace {

// Each stored quantity is turned into eight-byte records and appended to its own file below a
// start directory. DataStoreIntervalThread sleeps, takes the named lock and runs DataStoreCycle,
// which learns when each folder was last compacted, copies the value cache, hands usable values to
// Store and lets CompactFile drop old records. Store, Read and CompactFile take no lock
// themselves, so their caller has to hold the named one. The cycle's progress lives in a
// DataStoreState owned by the thread, while the settings come from other threads through
// m_storeSettingsMutex and atomics.
constexpr uint32_t CompactAgeSeconds = 302400; // three and a half days
constexpr uint32_t CompactEverySeconds = 86400;
constexpr int64_t StartupSleepMs = 30000;
constexpr int64_t SleepPieceMs = 60000;
// When the lock is not obtained within this time, the thread skips the cycle and sleeps again.
constexpr int MutexWaitMs = 2000;
// 71582 * 60000 is 4294920000, just below 2^32; one minute more would give 4294980000 and no
// longer fit.
constexpr uint32_t MaxIntervalMinutes = 71582; // minutes whose milliseconds fit 32 bits
// This marker file holds one record with value 0, whose time says when the folder was last
// compacted or first used.
constexpr const char *LastUpdateName = "LastUpdate";

// A file descriptor closed on every way out.
class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // With a copy, two objects would close the same descriptor number, and the second close could
    // hit a file opened in between.
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    // Gives up ownership, so the destructor does nothing more. CompactFile needs this to check the
    // result of close() itself.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. A size of 0
// succeeds without a write, which CompactFile relies on when a chunk keeps no record.
bool writeAll(int fd, const uint8_t *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as a failure too, or the loop could spin without progress.
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

// Succeeds only with the full size: reaching the end of the file early gives false, so a file
// shorter than a record is refused.
bool readAll(int fd, uint8_t *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

// Whole records only: a torn last record (a write cut short) is not data.
off_t wholeRecordsSize(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return 0;
    // With records of eight bytes, a file of 27 bytes gives 27 - 27 % 8 = 24: three whole records,
    // the last three bytes ignored.
    return st.st_size - st.st_size % off_t(DataStoreRecordSize);
}

// A rename is lasting only once the directory itself is flushed. A failure is ignored, as the
// file's contents were flushed before.
void syncDirectory(const fs::path &dir)
{
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.ok())
        ::fsync(d.get());
}

} // namespace

// ---- records and paths ---------------------------------------------------------------------

void encodeDataStoreRecord(float value, int32_t time, uint8_t *out)
{
    uint32_t bits = 0;
    // Copying the bytes yields the float's bit pattern without converting the number.
    std::memcpy(&bits, &value, 4);
    // Shifts put the low byte first whatever the host's byte order: 1.0f has the bits 3F800000 and
    // is written as 00 00 80 3F. The caller's buffer needs room for eight bytes, value first and
    // time after it.
    for (int i = 0; i < 4; ++i) {
        out[i] = uint8_t(bits >> (8 * i));
        out[4 + i] = uint8_t(uint32_t(time) >> (8 * i));
    }
}

void decodeDataStoreRecord(const uint8_t *in, float &value, int32_t &time)
{
    // Both words are gathered by OR, so they have to start at zero.
    uint32_t bits = 0, t = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= uint32_t(in[i]) << (8 * i);
        t |= uint32_t(in[4 + i]) << (8 * i);
    }
    std::memcpy(&value, &bits, 4);
    time = int32_t(t);
}

std::string CWxInterface::dataStorePath(
    const std::string &startDirectory, const std::string &folder, const std::string &name)
{
    fs::path path(startDirectory);
    if (!folder.empty())
        path /= folder;
    // CompactFile cuts exactly four characters off the path to form its temporary name, so the
    // extension must keep that length.
    path /= name + ".dat";
    return path.string();
}

// ---- settings --------------------------------------------------------------------------------

void CWxInterface::SetWxDataStoreIdType(int kind, const char *name)
{
    if (kind < 0 || kind > 2)
        return;
    std::lock_guard lock(m_storeSettingsMutex);
    // The name is checked before anything changes, so a refused call leaves the earlier kind and
    // name in force.
    if (kind == 2) {
        if (!name || !*name)
            return;
        char valid[260] = {};
        copyText(valid, name);
        CWxIFUtility().ConvertStrToValidFileName(valid);
        m_storeName = valid;
    }
    // Set after the name: a cycle that reads kind 2 and then takes the mutex finds the matching
    // name in place.
    m_storeKind = kind;
}

int CWxInterface::WxDataStoreIdType() const
{
    return m_storeKind.load();
}

void CWxInterface::SetDataStoreInterval(uint32_t minutes)
{
    // A value of 0 is kept here and treated as one minute by the thread, which reads the interval
    // when it plans its next wait, so a change does not shorten a wait under way.
    m_storeInterval = minutes > MaxIntervalMinutes ? MaxIntervalMinutes : minutes;
}

void CWxInterface::setStartDirectory(const std::string &directory)
{
    std::lock_guard lock(m_storeSettingsMutex);
    m_startDirectory = directory;
}

std::string CWxInterface::storeStartDirectory() const
{
    std::lock_guard lock(m_storeSettingsMutex);
    return m_startDirectory;
}

namespace {

// A folder name from a sensor's serial code or the program stays a folder below the start
// directory: "." and ".." would name the start directory itself or its parent.
std::string folderBelow(std::string name)
{
    // Only these two exact names change, to "_" and "__"; a dot inside a longer name stays.
    if (name == "." || name == "..")
        std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

} // namespace

std::string CWxInterface::storeFolder(int kind, uint32_t role) const
{
    // Kind 1 gives each role its own folder, empty when the sensor has no name. Kind 2 uses the
    // given name for every role, and kind 0 returns an empty folder, meaning the start directory
    // itself.
    if (kind == 1)
        return folderBelow(SensorDataStoreName(role));
    if (kind == 2) {
        std::lock_guard lock(m_storeSettingsMutex);
        return folderBelow(m_storeName);
    }
    return {};
}

// ---- files -----------------------------------------------------------------------------------

void CWxInterface::Store(const std::string &startDirectory, const std::string &folder,
    const std::string &name, float value, int32_t time, bool overwrite)
{
    // The error_code forms are used so that a missing or unreadable directory ends the call
    // instead of throwing.
    std::error_code error;
    // The start directory is not created here; without it nothing is stored.
    if (startDirectory.empty() || !fs::is_directory(startDirectory, error))
        return;
    const fs::path dir
        = folder.empty() ? fs::path(startDirectory) : fs::path(startDirectory) / folder;
    if (!folder.empty() && !fs::is_directory(dir, error)) {
        fs::create_directory(dir, error);
        // The directory is looked at again instead of trusting the error, as another process may
        // have created it meanwhile.
        if (!fs::is_directory(dir, error))
            return;
    }
    if (name.empty())
        return;
    const std::string path = dataStorePath(startDirectory, folder, name);
    uint8_t record[DataStoreRecordSize];
    encodeDataStoreRecord(value, time, record);
    if (overwrite) {
        // The one-record files are replaced whole, never left half-written.
        const std::string temp = path + ".new";
        // The temporary file lies beside the target, so the rename stays on one file system and
        // replaces the old file in one step.
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        // The order matters: the data is flushed before the rename, so the final name does not
        // point to contents that have yet to reach the disk.
        if (!fd.ok() || !writeAll(fd.get(), record, sizeof record, 0) || ::fsync(fd.get()) != 0
            || ::rename(temp.c_str(), path.c_str()) != 0) {
            platform::debugOutputF(
                "\t\tUnable to open %s for WRITE Error = %X\n", path.c_str(), unsigned(errno));
            ::unlink(temp.c_str());
        }
        return;
    }
    // O_APPEND is left out on purpose of the offset: on Linux pwrite would then ignore it and
    // write behind a torn record.
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.ok()) {
        platform::debugOutputF(
            "\t\tUnable to open %s for WRITE Error = %X\n", path.c_str(), unsigned(errno));
        return;
    }
    // After a torn record the new one takes its place, so every record stays on its boundary.
    if (!writeAll(fd.get(), record, sizeof record, wholeRecordsSize(fd.get())))
        platform::debugOutputF(
            "\t\tUnable to open %s for WRITE Error = %X\n", path.c_str(), unsigned(errno));
}

void CWxInterface::Read(
    const std::string &startDirectory, const std::string &folder, float &value, int32_t &time) const
{
    // Zeros are set first, so every failure below leaves time 0, which GetLastTimeUpdated takes as
    // "no marker".
    value = 0.0f;
    time = 0;
    const std::string path = dataStorePath(startDirectory, folder, LastUpdateName);
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) {
        platform::debugOutputF("\t\tUnable to open %s for READ\n", path.c_str());
        return;
    }
    uint8_t record[DataStoreRecordSize];
    if (readAll(fd.get(), record, sizeof record, 0))
        decodeDataStoreRecord(record, value, time);
}

bool CWxInterface::GetLastTimeUpdated(
    const std::string &startDirectory, const std::string &folder, uint32_t &time)
{
    float value = 0;
    int32_t stored = 0;
    Read(startDirectory, folder, value, stored);
    if (stored == 0) {
        // Missing, short or zero: started afresh (a record appended after a bad first one would
        // never be read).
        stored = int32_t(platform::wallSeconds());
        Store(startDirectory, folder, LastUpdateName, 0.0f, stored, true);
    }
    time = uint32_t(stored);
    return true;
}

// Copies the records young enough to keep, in their order, to a temporary file and renames it over
// the data file. On failure the data file keeps its records. If all records are too old, an empty
// file remains.
bool CWxInterface::CompactFile(
    const std::string &startDirectory, const std::string &folder, const std::string &name)
{
    const std::string path = dataStorePath(startDirectory, folder, name);
    const std::string temp = path.substr(0, path.size() - 4) + ".tmp";
    std::error_code error;
    // A copy left by an interrupted compaction of older releases holds the records.
    if (!fs::exists(path, error) && fs::exists(temp, error))
        fs::rename(temp, path, error);
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) {
        platform::debugOutput(errno == ENOENT ? "\t\tFile or path specified by oldname not found\n"
                                              : "\t\tUnknown error with rename()\n");
        platform::debugOutput("COMPACT FILE FAILED\n");
        return false;
    }
    Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.ok()) {
        platform::debugOutputF("Unable to open %s for WRITE\n", temp.c_str());
        return false;
    }
    // With a clock of 1000000 the cutoff is 697600: a record of that second is dropped, one of
    // 697601 stays.
    const int32_t cutoff = int32_t(platform::wallSeconds() - CompactAgeSeconds);
    const off_t size = wholeRecordsSize(in.get());
    // The buffer is a multiple of the record size, and so is the size read, so no record is split
    // between two chunks.
    std::vector<uint8_t> chunk(DataStoreRecordSize * 4096);
    off_t written = 0;
    bool ok = true;
    for (off_t offset = 0; ok && offset < size;) {
        const size_t n = size_t(std::min<off_t>(off_t(chunk.size()), size - offset));
        if (!readAll(in.get(), chunk.data(), n, offset)) {
            platform::debugOutputF("Unable to open %s for READ\n", path.c_str());
            ok = false;
            break;
        }
        offset += off_t(n);
        size_t kept = 0;
        for (size_t r = 0; r < n; r += DataStoreRecordSize) {
            float value = 0;
            int32_t time = 0;
            decodeDataStoreRecord(&chunk[r], value, time);
            if (time == 0 || time <= cutoff)
                continue;
            // Kept records slide down inside the same buffer. The target is never beyond the
            // source, so no unread record is overwritten; memmove is needed because both may be
            // the same place.
            std::memmove(&chunk[kept], &chunk[r], DataStoreRecordSize);
            kept += DataStoreRecordSize;
        }
        ok = writeAll(out.get(), chunk.data(), kept, written);
        written += off_t(kept);
    }
    // The data file is replaced only by a complete copy on disk.
    if (!ok || ::fsync(out.get()) != 0 || ::close(out.release()) != 0
        || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        platform::debugOutput("COMPACT FILE FAILED\n");
        return false;
    }
    // Done after the rename, as it is the changed directory entry that has to reach the disk.
    syncDirectory(fs::path(path).parent_path());
    return true;
}

// ---- the storing thread ----------------------------------------------------------------------

namespace {

// The value of a quantity to store and its time: false when the cache holds none.
bool storedValue(
    const WxIFValueCache &cache, const WxStoredQuantity &q, float &value, uint32_t &time)
{
    // The limits themselves are excluded, NaN fails both comparisons, and a time of 0 means there
    // is no reading.
    auto usable = [](double v, uint32_t t) { return v > -888888.0 && v < 888888.0 && t != 0; };
    // Integer quantities have no second source, so their result is final.
    if (q.integer) {
        const T_WXIFIDATA &r = cache.*q.integer;
        value = float(r.value);
        time = r.time;
        return usable(r.value, r.time);
    }
    const T_WXIFDDATA &r = cache.*q.value;
    if (usable(r.value, r.time)) {
        value = float(r.value);
        time = r.time;
        return true;
    }
    // The second source is checked in its own unit, before the factor is applied, and brings its
    // own time.
    if (q.fallback) {
        const T_WXIFDDATA &other = cache.*q.fallback;
        if (usable(other.value, other.time)) {
            value = float(other.value * q.fallbackFactor);
            time = other.time;
            return true;
        }
    }
    return false;
}

} // namespace

void CWxInterface::DataStoreCycle(DataStoreState &st)
{
    // Leaves the state untouched, so the next cycle goes on as if this one had not run.
    if (m_bootLoaderCall)
        return;
    const int kind = m_storeKind.load();
    std::string given;
    {
        std::lock_guard lock(m_storeSettingsMutex);
        given = m_storeName;
    }
    if (kind != st.kindSeen) {
        st.kindSeen = kind;
        // A zero here makes the block below learn the folder times again. With cycles back at 0,
        // compaction also waits until the third cycle after this one.
        st.oldest = 0;
        st.someReady = false;
        st.cycles = 0;
    } else if (kind == 1) {
        // A changed sensor name means another folder for that role. Clearing oldest has the times
        // of all roles read again, not just this one.
        for (size_t r = 0; r < StoredRoles.size(); ++r) {
            const std::string name = SensorDataStoreName(StoredRoles[r].role);
            if (name != st.namesSeen[r]) {
                st.namesSeen[r] = name;
                st.lastUpdate[r] = 0;
                st.oldest = 0;
                st.someReady = false;
            }
        }
    } else if (kind == 2 && given != st.givenSeen) {
        st.givenSeen = given;
        st.oldest = 0;
        st.someReady = false;
        st.cycles = 0;
    }
    // Kind 2 without a name has no folder to write to.
    if (kind < 0 || kind > 2 || (kind == 2 && given.empty()))
        return;
    const std::string start = storeStartDirectory();

    if (st.oldest == 0) {
        // Kinds 0 and 2 have one folder for all roles, so its marker is read once and shared.
        uint32_t shared = 0;
        if (kind != 1)
            GetLastTimeUpdated(start, storeFolder(kind, 0), shared);
        std::string line = "CWxInterface::DataStoreIntervalThread: First Times: ";
        for (size_t r = 0; r < StoredRoles.size(); ++r) {
            const std::string folder = storeFolder(kind, StoredRoles[r].role);
            if (kind == 1) {
                st.namesSeen[r] = folder;
                st.ready[r] = !folder.empty();
                st.lastUpdate[r] = 0;
                if (st.ready[r])
                    GetLastTimeUpdated(start, folder, st.lastUpdate[r]);
            } else {
                st.ready[r] = true;
                st.lastUpdate[r] = shared;
            }
            char part[64];
            std::snprintf(part, sizeof part, "%s %X %s ", StoredRoles[r].name,
                unsigned(st.lastUpdate[r]), st.ready[r] ? "Ready" : "NR");
            line += part;
        }
        platform::debugOutput(line + "\n");
        st.someReady = std::any_of(st.ready.begin(), st.ready.end(), [](bool b) { return b; });
        // A role without a folder has time 0 and so keeps the minimum at 0. The next cycle then
        // looks again and picks up a sensor that has appeared since.
        st.oldest = *std::min_element(st.lastUpdate.begin(), st.lastUpdate.end());
    }

    if (st.someReady) {
        // One copy serves the whole pass, so slow file writes do not hold up whoever updates the
        // cache.
        const WxIFValueCache cache = CopyValueCache();
        for (size_t r : StoreOrder) {
            if (!st.ready[r])
                continue;
            const std::string folder = storeFolder(kind, StoredRoles[r].role);
            for (const WxStoredQuantity &q : StoredQuantities) {
                if (q.role != StoredRoles[r].role)
                    continue;
                float value = 0;
                uint32_t time = 0;
                if (!storedValue(cache, q, value, time))
                    continue;
                // There is no comparison with the previous record: a reading that has not changed
                // is appended again with the same time.
                Store(start, folder, q.name, value, int32_t(time), false);
                st.stored = true;
            }
        }
    }

    // The thread counts a cycle before calling, so the first two calls only store.
    if (st.cycles >= 3) {
        const uint32_t now = platform::wallSeconds();
        auto due = [&](size_t r) {
            // Exactly 86400 seconds is not yet due. If the clock was set back, the unsigned
            // difference wraps to a large number, so the folder is compacted and gets a new time.
            return st.lastUpdate[r] != 0 && now - st.lastUpdate[r] > CompactEverySeconds;
        };
        std::array<bool, StoredRoleCount> compacted {};
        for (size_t r : CompactOrder) {
            if (!due(r))
                continue;
            const std::string folder = storeFolder(kind, StoredRoles[r].role);
            for (const WxStoredQuantity &q : StoredQuantities) {
                // The result is not used: a quantity without a file fails by itself and the others
                // go on.
                if (q.role == StoredRoles[r].role)
                    CompactFile(start, folder, q.name);
            }
            compacted[r] = true;
        }
        for (size_t r = 0; r < StoredRoleCount; ++r) {
            if (!compacted[r])
                continue;
            // The marker follows the compaction, so an interruption before this point leaves the
            // old time and the work is done again later.
            Store(start, storeFolder(kind, StoredRoles[r].role), LastUpdateName, 0.0f, int32_t(now),
                true);
            st.lastUpdate[r] = now;
            st.oldest = now;
        }
    }
}

bool CWxInterface::DataStoreSleep(platform::Event &stop, int64_t ms)
{
    return stop.wait(int(ms));
}

// The first step comes at once (it learns the folders' update times); then every 30 s until a
// record has been stored, then every store interval, slept in pieces of at most a minute.
void CWxInterface::DataStoreIntervalThread(platform::Event &stop)
{
    // Kept on the thread's stack and so needs no lock; a restarted thread learns everything
    // afresh.
    DataStoreState st;
    int64_t left = 0;
    bool startup = true;
    for (;;) {
        if (left > 0) {
            // An interval of five minutes is 300000 ms, slept as five pieces of 60000.
            const int64_t piece = std::min(left, SleepPieceMs);
            if (DataStoreSleep(stop, piece))
                break;
            left -= piece;
            if (left > 0)
                continue;
            if (startup && st.oldest != 0)
                st.someReady = true;
        }
        // Only "at least 3" is tested, so the cap at 5 just keeps the counter from growing. Cycles
        // skipped for want of the lock count as well.
        st.cycles = std::min(st.cycles + 1, 5);
        platform::NamedLock lock(DataStoreMutexName);
        // The stop event is passed along, so a stop request also ends the wait for another holder
        // of the lock.
        const auto got = lock.lock(MutexWaitMs, stop);
        if (got == platform::NamedLock::Result::Cancelled)
            break;
        if (got == platform::NamedLock::Result::Acquired) {
            guarded("CWxInterface::DataStoreIntervalThread", [&] { DataStoreCycle(st); });
            lock.unlock();
        }
        // The short startup interval goes on until the times are known, a folder is ready and a
        // value has been handed to Store.
        startup = st.oldest == 0 || !st.someReady || !st.stored;
        // An interval of 0 minutes counts as one: the same values would be written in a loop.
        left = startup ? StartupSleepMs
                       : std::max<int64_t>(int64_t(m_storeInterval.load()) * 60000, 60000);
    }
    platform::debugOutput("CWxInterface::DataStoreIntervalThread: Exiting\n");
}

bool CWxInterface::StartDataStoreThreads()
{
    m_dataStoreStarted = true;
    // A thread that is already running counts as success, so a repeated call starts no second one.
    bool ok = m_storeThread->isRunning()
        || m_storeThread->start([this](platform::Event &stop) { DataStoreIntervalThread(stop); },
            platform::ThreadPriority::BelowNormal, "DataStore");
    // The test of ok comes last, so this thread is started even when the storing thread could not
    // be.
    ok = (m_highLowThread->isRunning()
             || m_highLowThread->start([this](platform::Event &stop) { HighLowThread(stop); },
                 platform::ThreadPriority::BelowNormal, "HighLow"))
        && ok;
    return ok;
}

void CWxInterface::StopDataStoreThreads()
{
    for (platform::Thread *thread : { m_storeThread.get(), m_highLowThread.get() }) {
        if (!thread || !thread->isRunning())
            continue;
        thread->requestStop();
        // The threads look at the stop event while they wait, so they end promptly; one in the
        // middle of a compaction is waited for, as it uses this object.
        if (!thread->join(DataStoreJoinMs))
            thread->join(platform::kInfinite);
    }
}
