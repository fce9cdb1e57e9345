// Reading the value history back: the highs and lows of the last hours, and the records of one
// quantity for the strip charts.
#include "stationif/wxinterface.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/event.h"
#include "platform/namedlock.h"

#include "stationif/guarded_p.h"
#include "stationif/wxdatastoretable_p.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using stationif_detail::guarded;

namespace {

// Marks a bound that has no reading, in either sign: GetHighLowDataValue reports a missing high as
// 999999 and a missing low as -999999. The number is exact in float and double, which lets isUnset
// compare with equality.
constexpr double Unset = 999999.0;
constexpr double Plausible = 90000.0;
constexpr int64_t FirstPassMs = 30000;
constexpr int64_t PassEveryMs = 3600000;
// Also the longest single piece HighLowThread waits while counting down to its next pass.
constexpr int MutexWaitMs = 2000;
constexpr int IdleMs = 500;
constexpr size_t ChunkRecords = 512;

// Reads the whole records of a file from the last one back, a chunk at a time; visit returns
// false to stop. Never writes. False when the file does not open.
template <class Visit> bool readBackwards(const std::string &path, Visit &&visit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    // A trailing partial record, such as one still being appended, is cut off here, so end is a
    // multiple of the record size. When fstat fails, end is 0 and nothing is visited, yet the
    // function still returns true.
    off_t end = ::fstat(fd, &st) == 0 ? st.st_size - st.st_size % off_t(DataStoreRecordSize) : 0;
    std::vector<uint8_t> chunk(ChunkRecords * DataStoreRecordSize);
    bool going = true;
    while (going && end > 0) {
        // Chunks are whole multiples of the record size, so each one starts on a record boundary.
        // A file of 1300 records is read as records 788 to 1299, then 276 to 787, then 0 to 275.
        const off_t begin = std::max<off_t>(0, end - off_t(chunk.size()));
        const size_t size = size_t(end - begin);
        size_t got = 0;
        // pread may return fewer bytes than asked for, so it is repeated until the chunk is full.
        // An error or an early end of file abandons the walk before any record of this chunk is
        // decoded.
        while (got < size) {
            const ssize_t n = ::pread(fd, chunk.data() + got, size - got, begin + off_t(got));
            if (n <= 0)
                break;
            got += size_t(n);
        }
        if (got < size)
            break;
        // r is the end offset of the record being decoded. It falls to exactly 0 after the chunk's
        // first record, so the unsigned subtraction cannot wrap.
        for (size_t r = size; going && r >= DataStoreRecordSize; r -= DataStoreRecordSize) {
            float value = 0;
            int32_t time = 0;
            decodeDataStoreRecord(&chunk[r - DataStoreRecordSize], value, time);
            going = visit(value, time);
        }
        end = begin;
    }
    ::close(fd);
    return true;
}

bool isUnset(double v)
{
    return std::fabs(v) == Unset;
}

// Which cache record a quantity's high and low live in.
struct Bounds
{
    double high = Unset;
    double low = Unset;
};

// A quantity lives in either an integer or a floating record of the cache, and the member pointer
// that is set in its table row selects which. An unknown quantity number yields Unset for both
// bounds.
Bounds boundsOf(const WxIFValueCache &cache, int quantity)
{
    const WxStoredQuantity *q = storedQuantity(quantity);
    if (!q)
        return {};
    if (q->integer)
        return { double((cache.*q->integer).high), double((cache.*q->integer).low) };
    return { (cache.*q->value).high, (cache.*q->value).low };
}

// The debugger lines of a pass, by quantity number (none for the rate of turn).
constexpr const char *PassLines[16] = { nullptr, "AirTemp %.1f %1f\n", "BPIn %.1f %1f\n",
    "BPBar %.1f %1f\n", "Dewpoint %.1f %1f\n", "GPS In Use %.1f %1f\n", "GPS In View %.1f %1f\n",
    "HeatIndex %.1f %1f\n", "Humidity %.1f %1f\n", nullptr, "WaterSpeed %.1f %1f\n",
    "WindChill App %.1f %1f\n", "WindChill True %.1f %1f\n", "WindSpeed App %.1f %1f\n",
    "WindSpeed True %.1f %1f\n", "WindSpeed True Water %.1f %1f\n" };
// The order of a pass.
constexpr int PassOrder[] = { 2, 3, 7, 8, 4, 11, 12, 14, 13, 10, 15, 5, 6, 1, 9 };

} // namespace

double CWxInterface::GetdHighValue(int quantity) const
{
    return boundsOf(CopyValueCache(), quantity).high;
}

double CWxInterface::GetdLowValue(int quantity) const
{
    return boundsOf(CopyValueCache(), quantity).low;
}

int CWxInterface::GetiHighValue(int quantity) const
{
    // Truncation goes toward zero, so 21.9 becomes 21 and -3.7 becomes -3. An unset bound comes
    // through as 999999 in size.
    return int(std::trunc(GetdHighValue(quantity)));
}

int CWxInterface::GetiLowValue(int quantity) const
{
    return int(std::trunc(GetdLowValue(quantity)));
}

// Walks the file from the newest record back and stops at the first one older than the window, so
// it relies on records being stored in time order. With minutes at 60, records from the last 3600
// seconds count, including one exactly at the window start.
void CWxInterface::GetHighLowDataValue(const std::string &folder, const std::string &name,
    const std::string &startDirectory, int minutes, double &high, double &low) const
{
    const std::string path = dataStorePath(startDirectory, folder, name);
    const int64_t windowStart = int64_t(platform::wallSeconds()) - int64_t(minutes) * 60;
    // Each extreme starts at the far opposite end, so the first record replaces both. If no record
    // falls in the window they keep these starting values, fail the Plausible test below and come
    // out as unset.
    float maximum = -float(Unset), minimum = float(Unset);
    const bool opened = readBackwards(path, [&](float value, int32_t time) {
        // Records with time 0 are passed over before the window test, which would otherwise take
        // them for old ones and end the walk.
        if (time == 0)
            return true;
        if (time < windowStart)
            return false;
        maximum = std::max(maximum, value);
        minimum = std::min(minimum, value);
        return true;
    });
    if (!opened) {
        platform::debugOutput("\t\tGetHighLowDataValue: Unable to open " + path + " for READ\n");
        high = Unset;
        low = -Unset;
        return;
    }
    high = maximum >= -Plausible && maximum <= Plausible ? double(maximum) : Unset;
    low = minimum >= -Plausible && minimum <= Plausible ? double(minimum) : -Unset;
}

// Merges the stored extremes of each quantity into the cache and returns false while the store
// kind or folder name is not ready, which makes HighLowThread try again soon. It reads the files
// without locking them itself; HighLowThread holds the data store mutex around the call.
bool CWxInterface::HighLowPass()
{
    const int kind = m_storeKind.load();
    if (kind < 0 || kind > 2 || (kind == 2 && storeFolder(2, 0).empty()))
        return false;
    const int minutes = m_highLowMinutes.load();
    const std::string start = storeStartDirectory();
    for (int number : PassOrder) {
        // Dereferenced without a check: every number in PassOrder must have a row in the stored
        // quantity table.
        const WxStoredQuantity &q = *storedQuantity(number);
        double high = Unset, low = -Unset;
        GetHighLowDataValue(storeFolder(kind, q.role), q.name, start, minutes, high, low);
        if (PassLines[number])
            platform::debugOutputF(PassLines[number], low, high);
        // Taken only after the file has been read, and released at the end of each round, so other
        // users of the cache never wait for disk access.
        std::lock_guard lock(m_cacheMutex);
        if (q.integer) {
            T_WXIFIDATA &r = m_cache.*q.integer;
            // A pass only widens the cached range: with a cached high of 18.2, a file high of 21.5
            // replaces it and 17.0 does not. The unset test on the cached value is needed because
            // 999999 would otherwise beat every real high.
            if (!isUnset(high) && (high > r.high || isUnset(r.high)))
                r.high = int32_t(std::trunc(high));
            if (!isUnset(low) && (low < r.low || isUnset(r.low)))
                r.low = int32_t(std::trunc(low));
        } else {
            T_WXIFDDATA &r = m_cache.*q.value;
            if (!isUnset(high) && (high > r.high || isUnset(r.high)))
                r.high = high;
            if (!isUnset(low) && (low < r.low || isUnset(r.low)))
                r.low = low;
        }
    }
    return true;
}

void CWxInterface::HighLowThread(platform::Event &stop)
{
    int64_t left = FirstPassMs;
    for (;;) {
        // The countdown runs in pieces of at most 2000 ms, 15 of them before the first pass. A
        // stop request ends any of these waits at once.
        if (left > 0) {
            // Nothing to do yet: only the stop event is waited for.
            const int64_t piece = std::min<int64_t>(left, MutexWaitMs);
            if (stop.wait(int(piece)))
                break;
            left -= piece;
            continue;
        }
        // If the mutex is not acquired in time, left stays at or below 0, so the next attempt
        // follows after the 500 ms idle wait.
        platform::NamedLock lock(DataStoreMutexName);
        const auto got = lock.lock(MutexWaitMs, stop);
        if (got == platform::NamedLock::Result::Cancelled)
            break;
        if (got == platform::NamedLock::Result::Acquired) {
            // Until the naming allows a pass it is tried again every cycle.
            if (guarded("CWxInterface::HighLowThread", true, [&] { return HighLowPass(); }))
                left = PassEveryMs;
            lock.unlock();
        }
        if (stop.wait(IdleMs))
            break;
    }
    platform::debugOutput("CWxInterface::HighLowThread: Exiting\n");
}

// Fills out with the newest record first and returns how many were written. An unknown quantity, a
// data store mutex that stays busy for 2 seconds and a file that does not open all return 0, just
// like an empty history.
int CWxInterface::GetLogData(int quantity, LOGDATA *out, int32_t cutoff, int max)
{
    return guarded("CWxInterface::GetLogData", 0, [&] {
        const WxStoredQuantity *q = storedQuantity(quantity);
        if (!q)
            return 0;
        const int kind = m_storeKind.load();
        const std::string folder = kind == 1 || kind == 2 ? storeFolder(kind, q->role) : "";
        const std::string path = dataStorePath(storeStartDirectory(), folder, q->name);
        platform::NamedLock lock(DataStoreMutexName);
        if (!lock.lock(MutexWaitMs))
            return 0;
        int count = 0;
        const bool opened = readBackwards(path, [&](float value, int32_t time) {
            // Checked before anything is written, so a null out or a max of 0 or less ends the
            // walk at the first record with a count of 0.
            if (count >= max || !out)
                return false;
            // These records are skipped, not treated as the end, and must be tested before the
            // cutoff: a time of 0 lies below any positive cutoff and would stop the walk early.
            if (time == 0 || value == 888888.0f || value == 999999.0f)
                return true;
            // A record exactly at the cutoff is still delivered; the first older one ends the
            // walk, which again needs the file to be in time order.
            if (time < cutoff)
                return false;
            out[count++] = LOGDATA { time, double(value) };
            return count < max;
        });
        if (!opened)
            platform::debugOutputF("Unable to open %s for READ\n", path.c_str());
        return count;
    });
}
