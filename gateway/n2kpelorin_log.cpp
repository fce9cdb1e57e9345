// The NMEA 2000 traffic log of each channel.

#include "gateway/n2kpelorin.h"
#include "gateway/trafficlog.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

using pelorin::ChannelRecord;
using pelorin::kMaxChannels;

namespace {

// Whether a line could be appended to this file now: its folder exists and may be written, and
// the name is not a folder.
bool logFileWritable(const std::string &fileName)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file(fileName);
    if (fs::is_directory(file, error))
        return false;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return fs::is_directory(folder, error) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

int Cn2kPelorin::n2kEnableLogging(int handle, bool enable, bool dateStamp, const char *path)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    // A path that does not fit is refused whole: a cut one would name some other file.
    if (enable && path
        && ::strnlen(path, pelorin::kLogPathSize) >= std::size_t(pelorin::kLogPathSize))
        return N2KERR_INVALID_FILE_NAME;

    ChannelRecord &record = m_channels[std::size_t(channel)];
    std::lock_guard lock(record.logLock);
    std::uint32_t flags = record.flags.load();
    while (!record.flags.compare_exchange_weak(flags,
        (flags & ~(pelorin::kChannelLogOn | pelorin::kChannelLogDated))
            | (enable ? pelorin::kChannelLogOn : 0u)
            | (dateStamp ? pelorin::kChannelLogDated : 0u))) { }
    if (!enable)
        std::memset(record.logPath, 0, sizeof record.logPath);
    else if (path)
        std::strncpy(record.logPath, path, sizeof record.logPath - 1);
    record.logFailing = false;
    if (!enable)
        return N2KERR_NONE;

    // The log stays on either way; these only tell the caller that no line can be written yet.
    if (record.logPath[0] == '\0')
        return N2KERR_INVALID_FILE_NAME;
    const std::string fileName
        = pelorin::trafficLogFileName(record.logPath, dateStamp, platform::localNow());
    return logFileWritable(fileName) ? N2KERR_NONE : N2KERR_FILE_OPEN;
}

void Cn2kPelorin::LogMessage(int channel, pelorin::TrafficDirection direction, T_N2KMSG_ID id,
    int length, std::uint32_t pgn, const std::uint8_t *data)
{
    if (channel < 0 || channel >= kMaxChannels || id == 0)
        return;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    const std::uint32_t flags = record.flags.load();
    if (!(flags & pelorin::kChannelLogOn))
        return;
    // Read only for a log that is on: every received message passes here.
    const platform::LocalTime now = platform::localNow();

    std::lock_guard lock(record.logLock);
    if (record.logPath[0] == '\0')
        return;
    const std::string fileName
        = pelorin::trafficLogFileName(record.logPath, flags & pelorin::kChannelLogDated, now);
    const std::string line = pelorin::trafficLogLine(now, direction, pgn, id, length, data);
    // Opened and closed for every line, so that the file can be read, moved or deleted at any
    // time while the log runs.
    bool written = false;
    if (std::FILE *file = std::fopen(fileName.c_str(), "a")) {
        written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
        written = std::fclose(file) == 0 && written;
    }
    if (written) {
        record.logFailing = false;
        return;
    }
    ++record.logLinesLost;
    // Said once per spell of failures: the bus may bring hundreds of messages a second.
    if (!record.logFailing)
        platform::debugOutputF(
            "Cn2kPelorin::LogMessage: Unable to write to %s\n", fileName.c_str());
    record.logFailing = true;
}
