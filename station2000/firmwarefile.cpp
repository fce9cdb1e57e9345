// Reading and checking sensor firmware files.

#include "station2000/firmwarefile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// Address bytes per record type S0..S9; 0 for the types without a fixed width.
constexpr int AddressBytes[10] = { 2, 2, 3, 4, 0, 2, 3, 4, 3, 2 };
constexpr size_t MinimumRecord = 10; // "S" type, count, two address bytes, checksum

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value is written only when every character is a hex digit, so a failure leaves the caller's
// variable as it was. Empty text succeeds with 0. There is no overflow test: beyond eight digits
// the leading ones would be shifted out, and callers here pass at most four.
bool hexValue(std::string_view text, uint32_t *value)
{
    uint32_t v = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        v = v << 4 | uint32_t(d);
    }
    *value = v;
    return true;
}

// Where in the name the kind tag may stand: its last path separator and its last full stop.
int findTag(const char *name, const char *tag)
{
    const size_t length = std::strlen(name);
    const size_t tagLength = std::strlen(tag);
    // Leaves room for at least one character on each side of the tag, and keeps the unsigned
    // length - 3 below from wrapping.
    if (length < tagLength + 2)
        return -1;
    const char *slash = std::strrchr(name, '\\');
    const char *forward = std::strrchr(name, '/');
    if (!slash || (forward && forward > slash))
        slash = forward;
    const char *dot = std::strrchr(name, '.');
    const size_t after = slash ? size_t(slash - name) : 0;
    const size_t before = dot ? size_t(dot - name) : length - 1;
    // Rightmost first, from the third-last character down to the second.
    for (size_t at = length - 3; at >= 1; --at) {
        // The rightmost occurrence decides: if it is misplaced, the search ends without trying one
        // further left. In "fw_b1_2.hex" the tag is at 2 and the full stop at 7, giving 2; in
        // "x_b1_/fw.hex" the tag at 1 lies before the separator at 5, giving -1.
        if (at + tagLength <= length && std::strncmp(name + at, tag, tagLength) == 0)
            return (at > after && at < before) ? int(at) : -1;
        if (at == 1)
            break;
    }
    return -1;
}

} // namespace

int CFirmwareFile::GetFileKind(const char *name)
{
    if (!name || !*name)
        return 0;
    if (findTag(name, "_b1_") >= 0)
        return 1;
    if (findTag(name, "_ba1_") >= 0)
        return 2;
    return 0;
}

// Looks at the first two characters only. Parse checks no record structure for Other, so S1, S3
// and S7 lines are kept like plain text.
CFirmwareFile::RecordKind CFirmwareFile::KindOf(std::string_view line)
{
    if (line.size() < 2 || line[0] != 'S')
        return RecordKind::Other;
    switch (line[1]) {
    case '0':
        return RecordKind::Header;
    case '2':
        return RecordKind::Data;
    case '8':
    case '9':
        return RecordKind::End;
    default:
        return RecordKind::Other;
    }
}

// After type, count and a two-byte address, data starts at character 8, so the identifier is the
// fifth and sixth data bytes, high byte first, and the region the seventh. Outputs are written
// only once both have parsed, and either pointer may be null.
bool CFirmwareFile::ParseHeader(std::string_view line, uint32_t *identifier, uint32_t *region)
{
    if (line.size() < HeaderMinimum + 1)
        return false;
    uint32_t id = 0, r = 0;
    if (!hexValue(line.substr(16, 4), &id) || !hexValue(line.substr(20, 2), &r))
        return false;
    if (identifier)
        *identifier = id;
    if (region)
        *region = r;
    return true;
}

// Expects the line end to be stripped already; an empty result means the record passed.
std::string CFirmwareFile::CheckRecord(std::string_view line)
{
    if (line.size() < MinimumRecord)
        return "record too short";
    if (line[0] != 'S' || hexDigit(line[1]) < 0 || hexDigit(line[1]) > 9)
        return "not an S-record";
    if (line.size() % 2 != 0)
        return "odd number of characters";
    const int type = line[1] - '0';
    uint32_t count = 0;
    if (!hexValue(line.substr(2, 2), &count))
        return "byte count is not hexadecimal";
    // The count covers address, data and checksum; the extra 4 are the type and count characters.
    // A count of 3 therefore needs 10 characters.
    if (size_t(count) * 2 + 4 != line.size())
        return "byte count does not match the record's length";
    if (AddressBytes[type] == 0 || count < uint32_t(AddressBytes[type]) + 1)
        return "record too short for its address";
    uint32_t sum = 0;
    // Sums from the count up to the last byte before the checksum. For "S9030000FC" the sum is 3,
    // whose inverted low byte is FC, so it matches.
    for (size_t i = 2; i + 2 < line.size(); i += 2) {
        uint32_t byte = 0;
        if (!hexValue(line.substr(i, 2), &byte))
            return "character that is not hexadecimal";
        sum += byte;
    }
    uint32_t checksum = 0;
    if (!hexValue(line.substr(line.size() - 2), &checksum))
        return "checksum is not hexadecimal";
    if (((~sum) & 0xFF) != checksum)
        return "checksum does not match";
    return {};
}

CFirmwareFile::Load CFirmwareFile::Open(const char *name)
{
    // Cleared here as well as in Parse, so that an early return leaves no results of a previous
    // file.
    m_lines.clear();
    m_countedLines = 0;
    m_errorLine = 0;
    m_errorText.clear();
    if (!name || !*name)
        return Load::NoName;
    std::error_code ec;
    const auto size = std::filesystem::file_size(name, ec);
    if (ec)
        return Load::OpenFailed;
    if (size > MaxFileSize)
        return Load::TooLarge;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return Load::OpenFailed;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return Load::OpenFailed;
    return Parse(text);
}

CFirmwareFile::Load CFirmwareFile::Parse(std::string_view text)
{
    m_lines.clear();
    m_countedLines = 0;
    m_errorLine = 0;
    m_errorText.clear();
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const bool hasEnd = end != std::string_view::npos;
        const size_t stop = hasEnd ? end : text.size();
        // What a chunked reader would count: the line with its line feed, per chunk.
        const size_t raw = stop - start + (hasEnd ? 1 : 0);
        // Rounds up to chunks of CountChunk - 1 characters: a line of exactly that length counts
        // once, one character more counts twice.
        m_countedLines += int((raw + CountChunk - 2) / (CountChunk - 1));
        std::string_view line = text.substr(start, stop - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        m_lines.emplace_back(line);
        start = hasEnd ? end + 1 : text.size();
    }
    // Stops at the first bad line, but m_lines keeps every line even then.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const std::string &line = m_lines[i];
        std::string problem;
        if (line.size() > MaxLineLength)
            problem = "line longer than " + std::to_string(MaxLineLength) + " characters";
        else if (std::memchr(line.data(), '\0', line.size()))
            problem = "line holds a NUL character";
        else if (KindOf(line) != RecordKind::Other) {
            problem = CheckRecord(line);
            if (problem.empty() && line.size() > size_t(MaxRecordText))
                problem = "record longer than a data frame carries";
        }
        if (!problem.empty()) {
            m_errorLine = int(i) + 1;
            m_errorText = problem;
            return Load::Malformed;
        }
    }
    // Empty text also ends here, with no lines; which records are present, and in what order, is
    // not tested.
    return Load::Ok;
}
