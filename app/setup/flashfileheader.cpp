/*
 * Decodes the S0 lines of a firmware text into the slots by fixed character columns. Parse cuts
 * the text into lines, ParseLine picks the slot from the line's index and fills it, and
 * ConvertToString turns the digits at the end into two texts. Parsing does not reset a slot, so
 * Clear has to come first when earlier values must not remain.
 */
#include "app/setup/flashfileheader.h"

#include <cctype>
#include <cstdlib>

namespace {

// Reads `digits` hexadecimal digits at `at`; false (value untouched) when any is not one.
bool readHex(const std::string &line, size_t at, size_t digits, int &value)
{
    if (at + digits > line.size())
        return false;
    int v = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = line[at + i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        v = v * 16
            + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    value = v;
    return true;
}

} // namespace

void CFlashFileHeader::Clear()
{
    m_slots = {};
}

void CFlashFileHeader::Parse(const std::string &text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            ParseLine(text.substr(start, end - start));
        start = end + 1;
    }
}

int CFlashFileHeader::ConvertToString(const std::string &hex, std::string &out)
{
    out.clear();
    size_t pos = 0;
    const size_t length = hex.size();
    // The last two characters are never decoded, and the length test keeps length - 2 from
    // wrapping on short input. "41420043" gives "AB" and the result 6.
    while (length >= 3 && pos + 1 < length - 2) {
        int c = 0;
        if (!readHex(hex, pos, 2, c))
            break;
        pos += 2;
        if (c == 0)
            break;
        out.push_back(static_cast<char>(c));
    }
    return int(pos);
}

void CFlashFileHeader::ParseLine(const std::string &line)
{
    if (line.size() < 2 || std::toupper(static_cast<unsigned char>(line[0])) != 'S'
        || line[1] != '0')
        return;
    if (line.size() < 23)
        return;
    int index = -1;
    if (!readHex(line, 20, 2, index) || index < 1 || index > 3)
        return;
    Slot &s = m_slots[index - 1];
    s.present = true;
    // A field that is not hexadecimal leaves the slot's earlier value in place.
    readHex(line, 16, 4, s.product);
    if (line.size() >= 28)
        readHex(line, 24, 4, s.required);
    if (line.size() >= 32)
        readHex(line, 28, 4, s.version);
    if (line.size() >= 55) {
        const std::string tail = line.substr(54);
        std::string text;
        const int used = ConvertToString(tail, text);
        s.description = text.substr(0, MaxText);
        // The name starts behind the description's 00 pair, so the count consumed matters here,
        // not the length of the shortened text.
        ConvertToString(tail.substr(size_t(used)), text);
        s.name = text.substr(0, MaxText);
    }
}
