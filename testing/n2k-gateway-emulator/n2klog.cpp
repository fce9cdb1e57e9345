/*
 * Turns plain-text message logs into LogEntry values. readLogFile() hands each line that is
 * neither blank nor a comment to parseLogLine(), which splits it at the commas, has
 * parseLogTimestamp() read the first field and checks the numbers before it builds the message.
 * Malformed text yields an empty optional and a reason; within a file such a line is counted and
 * reading goes on. No state is kept between calls.
 */
#include "n2klog.h"

#include <charconv>
#include <chrono>
#include <fstream>

namespace n2kemu {

namespace {

// Succeeds only if the whole text is one number: "12x" stops short of the end and overflow sets
// ec, so both fail. A minus sign is accepted, hence the callers' checks against 0. After a failure
// out must not be used.
bool number(std::string_view text, int64_t &out, int base = 10)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size();
}

bool fixed(std::string_view text, size_t at, size_t count, int &out)
{
    if (at + count > text.size())
        return false;
    int64_t v = 0;
    if (!number(text.substr(at, count), v))
        return false;
    out = int(v);
    return true;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // Stripping the carriage return lets files with CRLF line ends parse as well.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<int64_t> parseLogTimestamp(std::string_view t)
{
    // YYYY-MM-DD, then '-', 'T' or ' ', then hh:mm:ss
    int year, month, day, hour, minute, second;
    // The size check has to come before t[4] and the later indexing, which would run past the end
    // of a short text.
    if (!fixed(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !fixed(t, 5, 2, month)
        || t[7] != '-' || !fixed(t, 8, 2, day) || (t[10] != '-' && t[10] != 'T' && t[10] != ' ')
        || !fixed(t, 11, 2, hour) || t[13] != ':' || !fixed(t, 14, 2, minute) || t[16] != ':'
        || !fixed(t, 17, 2, second))
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date { std::chrono::year(year), std::chrono::month(unsigned(month)),
        std::chrono::day(unsigned(day)) };
    // ok() rejects dates such as 30 February. Second 60 is let through for leap seconds and counts
    // as second 0 of the next minute.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    int64_t ms = duration_cast<milliseconds>(sys_days(date).time_since_epoch()).count()
        + ((hour * 60 + minute) * 60 + second) * 1000LL;
    size_t at = 19;
    if (at < t.size() && (t[at] == '.' || t[at] == ',')) {
        ++at;
        int64_t fraction = 0;
        int digits = 0;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
            // Digits past the third are consumed but dropped, so .1239 gives 123 ms.
            if (digits < 3) {
                fraction = fraction * 10 + (t[at] - '0');
                ++digits;
            }
            ++at;
        }
        if (digits == 0)
            return std::nullopt;
        // Scales short fractions to milliseconds: .5 leaves 5 with one digit read, and two rounds
        // make it 500.
        while (digits++ < 3)
            fraction *= 10;
        ms += fraction;
    }
    if (at == t.size())
        return ms;
    if (t[at] == 'Z' && at + 1 == t.size())
        return ms;
    if (t[at] == '+' || t[at] == '-') {
        const int sign = t[at] == '+' ? 1 : -1;
        int hh, mm = 0;
        if (!fixed(t, at + 1, 2, hh))
            return std::nullopt;
        size_t rest = at + 3;
        if (rest < t.size() && t[rest] == ':')
            ++rest;
        if (rest < t.size() && (!fixed(t, rest, 2, mm) || rest + 2 != t.size()))
            return std::nullopt;
        // Local time minus its offset is UTC: +02:00 takes off 7200000 ms, -05:30 adds 19800000.
        // The forms +02 and +0200 are read too.
        return ms - sign * (hh * 60 + mm) * 60000LL;
    }
    return std::nullopt;
}

std::optional<LogEntry> parseLogLine(std::string_view line, std::string *error)
{
    const auto fail = [error](const char *why) -> std::optional<LogEntry> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        fields.push_back(trim(line.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (fields.size() < 6)
        return fail("fewer than six fields");
    LogEntry e;
    const auto time = parseLogTimestamp(fields[0]);
    if (!time)
        return fail("bad timestamp");
    e.timeMs = *time;
    int64_t priority, pgn, source, destination, length;
    if (!number(fields[1], priority) || priority < 0 || priority > 7)
        return fail("bad priority");
    if (!number(fields[2], pgn) || pgn < 0 || pgn > 0x3FFFF)
        return fail("bad PGN");
    if (!number(fields[3], source) || source < 0 || source > 255)
        return fail("bad source");
    if (!number(fields[4], destination) || destination < 0 || destination > 255)
        return fail("bad destination");
    if (!number(fields[5], length) || length < 0 || length > gatewaylink::kMaxMessageData)
        return fail("bad length");
    // A length of 8 needs 14 fields. A trailing comma adds an empty field and so fails here.
    if (fields.size() - 6 != size_t(length))
        return fail("length disagrees with the bytes given");
    e.message.priority = uint8_t(priority);
    e.message.pgn = uint32_t(pgn);
    e.message.source = uint8_t(source);
    e.message.destination = uint8_t(destination);
    // The low byte of such a PGN is an address, so 59939 is stored as 59904 and the destination
    // comes from its own field. Other PGNs are broadcasts, whatever destination the log gives.
    if (gatewaylink::isDestinationSpecific(e.message.pgn))
        e.message.pgn &= ~0xFFu;
    else
        e.message.destination = 255;
    for (size_t i = 6; i < fields.size(); ++i) {
        int64_t byte;
        // F is read as 0x0F; an empty field or a 0x prefix is refused.
        if (fields[i].size() > 2 || !number(fields[i], byte, 16))
            return fail("bad data byte");
        e.message.data.push_back(uint8_t(byte));
    }
    return e;
}

std::optional<LogFile> readLogFile(const std::string &path, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot open " + path;
        return std::nullopt;
    }
    LogFile file;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const auto text = trim(line);
        if (text.empty() || text.front() == '#')
            continue;
        std::string why;
        if (auto entry = parseLogLine(text, &why)) {
            file.entries.push_back(std::move(*entry));
        } else {
            // The count includes blank and comment lines, so it matches the line number an editor
            // shows.
            if (file.skipped++ == 0)
                file.firstError = "line " + std::to_string(number) + ": " + why;
        }
    }
    return file;
}

} // namespace n2kemu
