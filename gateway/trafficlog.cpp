/*
 * Cuts fixed columns out of the platform's time text and joins them with a path or with a
 * message's fields. The functions only build and return strings and keep no state between calls,
 * so the caller supplies the time and does the writing.
 */
#include "gateway/trafficlog.h"

#include <algorithm>
#include <cstdio>

namespace pelorin {
namespace {

// Fields of the classic time text "Sun Dec  3 18:23:09 2026".
constexpr std::size_t kMonthAndDayAt = 4;
constexpr std::size_t kMonthAndDayLength = 7; // "Dec  3 "
constexpr std::size_t kTimeAt = 11;
constexpr std::size_t kTimeLength = 8;
constexpr std::size_t kYearAt = 20;

constexpr char kHexDigits[] = "0123456789ABCDEF";

} // namespace

std::string trafficLogDate(const platform::LocalTime &time)
{
    const std::string text = platform::ctimeText(time);
    // The day's trailing blank is part of the first piece, so the year joins on directly: "Dec  3
    // " and "2026" become "Dec__3_2026". The year runs to the end of the text.
    std::string date = text.substr(kMonthAndDayAt, kMonthAndDayLength) + text.substr(kYearAt);
    std::replace(date.begin(), date.end(), ' ', '_');
    return date;
}

std::string trafficLogFileName(std::string_view path, bool dated, const platform::LocalTime &time)
{
    if (!dated)
        return std::string(path);
    const std::size_t separator = path.find_last_of("\\/");
    // Without a separator the name starts at 0 and the date leads the whole path; "logs/n2k.txt"
    // gives 5 and thus "logs/Dec__3_2026n2k.txt".
    const std::size_t nameAt = separator == std::string_view::npos ? 0 : separator + 1;
    std::string name(path.substr(0, nameAt));
    name += trafficLogDate(time);
    name += path.substr(nameAt);
    return name;
}

std::string trafficLogLine(const platform::LocalTime &time, TrafficDirection direction,
    std::uint32_t pgn, T_N2KMSG_ID id, int length, const std::uint8_t *data)
{
    const std::string clock = platform::ctimeText(time).substr(kTimeAt, kTimeLength);
    char head[64];
    const int headLength = std::snprintf(head, sizeof head, "%s.%.03hu: %s %06d %08X ",
        clock.c_str(), static_cast<unsigned short>(time.millisecond),
        direction == TrafficDirection::Sent ? "->" : "<-", int(pgn), unsigned(id));
    std::string line(head, std::size_t(std::max(headLength, 0)));
    // Null data or a negative length gives a line with no data bytes.
    const int bytes = data ? std::max(length, 0) : 0;
    // Two hex digits per byte and the line feed.
    line.reserve(line.size() + std::size_t(bytes) * 2 + 1);
    for (int i = 0; i < bytes; ++i) {
        line += kHexDigits[data[i] >> 4];
        line += kHexDigits[data[i] & 0x0F];
    }
    line += '\n';
    return line;
}

} // namespace pelorin
