#pragma once

// Plain-text logs of NMEA 2000 messages, one message a line:
//   timestamp,priority,PGN,source,destination,length,hex byte,hex byte,...
// with the timestamp as 2026-12-14-10:00:00.300 or in ISO 8601 (2026-12-14T10:00:00.300Z,
// with or without a zone offset). Blank lines and lines starting with # are skipped.

#include "gatewaylink/gatewayprotocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace n2kemu {

struct LogEntry
{
    int64_t timeMs = 0; // milliseconds since 1970, UTC
    gatewaylink::N2kMessage message;
};

// Milliseconds since 1970 (UTC) of a log timestamp, or nothing when it is not one.
std::optional<int64_t> parseLogTimestamp(std::string_view text);
// One line; nothing (and a reason in error) when it is malformed.
std::optional<LogEntry> parseLogLine(std::string_view line, std::string *error = nullptr);

struct LogFile
{
    std::vector<LogEntry> entries;
    int skipped = 0; // malformed lines
    std::string firstError; // "line N: reason"
};
std::optional<LogFile> readLogFile(const std::string &path, std::string *error = nullptr);

} // namespace n2kemu
