// Error log and the naming of the gateway's traffic log.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/clock.h"
#include "platform/debugoutput.h"

namespace fs = std::filesystem;

namespace {

// Writes time-stamped error lines to a size-limited file and sets up the traffic and decoded logs.
// LogError starts the file afresh on the first write of a run and appends after that, steered by
// two flags shared by all instances. The start directory and the decoded log's settings are
// guarded by loggingMutex.
constexpr const char *ErrorLogName = "NIMBREL_ERROR.LOG";
constexpr const char *ErrorLogFolder = "LOGFILES";
constexpr size_t TrafficLogFolderMax = 505;
constexpr size_t DecodedLogPathMax = 515;

fs::path errorLogPath(const std::string &startDirectory)
{
    std::error_code ec;
    // Without a usable start directory the bare name is returned, which resolves against the
    // current directory. Otherwise the log folder is tried, then the start directory itself.
    if (startDirectory.empty() || !fs::is_directory(startDirectory, ec))
        return ErrorLogName;
    const fs::path folder = fs::path(startDirectory) / ErrorLogFolder;
    // Existence is tested first because create_directory returns false for a folder already there.
    if (fs::is_directory(folder, ec) || fs::create_directory(folder, ec))
        return folder / ErrorLogName;
    return fs::path(startDirectory) / ErrorLogName;
}

} // namespace

std::atomic<bool> Cn2kWxStationDataPrivate::firstErrorLogWrite = true;
std::atomic<bool> Cn2kWxStationDataPrivate::errorLogFull = false;

void Cn2kWxStationData::LogError(const char *text, int length, const uint8_t *data)
{
    if (!text || !*text)
        return;
    // Date as month, day and year, and the time of day, taken from the classic time text.
    const platform::LocalTime now = platform::toLocalTime(platform::currentClock().wallMs());
    // Splitting on white space also copes with the double space before a one-digit day.
    std::istringstream words(platform::ctimeText(now));
    std::string weekday, month, day, time, year;
    words >> weekday >> month >> day >> time >> year;
    const std::string date = month + " " + day + " " + year;
    const unsigned short millis = static_cast<unsigned short>(now.millisecond);

    std::string startDirectory;
    {
        std::lock_guard lock(d->loggingMutex);
        startDirectory = d->startDirectory;
    }
    const fs::path path = errorLogPath(startDirectory);
    // Only one caller can get true, so the file is truncated once even if threads log together.
    const bool first = Cn2kWxStationDataPrivate::firstErrorLogWrite.exchange(false);
    if (first)
        Cn2kWxStationDataPrivate::errorLogFull = false;
    else if (Cn2kWxStationDataPrivate::errorLogFull)
        return;

    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%s %s.%.03hu ", date.c_str(), time.c_str(), millis);
    std::string line = stamp;
    line += text;
    if (data && length > 0) {
        // Bytes 01 and FF are appended as (01FF).
        line += '(';
        for (int i = 0; i < length; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", data[i]);
            line += hex;
        }
        line += ")\n";
    } else if (line.back() != '\n') {
        line += '\n';
    }

    std::FILE *file = std::fopen(path.c_str(), first ? "w" : "a");
    if (!file)
        return;
    // In append mode the position before the first write need not be the end, so it is set before
    // measuring.
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    // The line that would pass the limit is replaced by a closing notice. If the size cannot be
    // read, the line is written anyway.
    if (size >= 0
        && std::uintmax_t(size) + line.size() > Cn2kWxStationDataPrivate::ErrorLogLimitBytes) {
        std::fprintf(file,
            "%sError log full at %ju bytes: later errors of this run are not written\n", stamp,
            Cn2kWxStationDataPrivate::ErrorLogLimitBytes);
        Cn2kWxStationDataPrivate::errorLogFull = true;
    } else {
        std::fwrite(line.data(), 1, line.size(), file);
    }
    std::fclose(file);
}

bool Cn2kWxStationData::EnableLogging(int kind, bool on, const char *path)
{
    try {
        const std::string folder = path ? path : "";
        if (kind == 0) {
            // The folder is cut before the name is added, so the file name stays whole. A null
            // path leaves just the name.
            const std::string fileName
                = (fs::path(folder.substr(0, TrafficLogFolderMax)) / TrafficLogName).string();
            return EnableGatewayLogging(on, fileName.c_str());
        }
        if (kind == 1) {
            std::lock_guard lock(d->loggingMutex);
            d->decodedLogOn = on;
            d->decodedLogPath = folder.substr(0, DecodedLogPathMax);
        }
        return true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::EnableLogging\n");
        // After an exception, switching off still reports success and switching on reports
        // failure.
        return !on;
    }
}
