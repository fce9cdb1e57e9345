#pragma once

// The text of the NMEA 2000 traffic log: the name of a channel's log file and one line per message
// that the channel received or sent.

#include "gateway/n2kgateway.h"
#include "platform/clock.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin {

enum class TrafficDirection { Received, Sent };

// The date stamp of a dated log file: month, day and year of the classic time text with every
// blank between them turned into "_" ("Dec_13_2026", "Dec__3_2026").
std::string trafficLogDate(const platform::LocalTime &time);

// The file a channel's log goes to: the path, or with the date stamp the path with the date put
// in front of its file name (after the last "\" or "/").
std::string trafficLogFileName(std::string_view path, bool dated, const platform::LocalTime &time);

// One line, line feed included: "17:38:07.123: <- 130306 09FD0223 0102\n".
std::string trafficLogLine(const platform::LocalTime &time, TrafficDirection direction,
    std::uint32_t pgn, T_N2KMSG_ID id, int length, const std::uint8_t *data);

} // namespace pelorin
