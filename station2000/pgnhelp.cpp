// Reading the PGN help text.

#include "station2000/pgnhelp.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "pgntable/pgntable.h"

namespace {

// Looks up the help record of a PGN in one plain text, and composes a default entry from the PGN
// table for a PGN that has none. Find reads the text line by line from the top and toggles between
// outside and inside a record at a line that begins with this mark; inside, it expects a header,
// then a title, then text lines. The small functions judge blank lines, take the header apart and
// format the PGN. Nothing is kept between calls. Find does not fall back to FillDefault, so a
// caller who wants the default asks for it after a false.
constexpr std::string_view RecordMark = "+++++";

// Lines are split at '\n' alone, so the '\r' left over from CRLF text has to count as blank here.
// An empty line is blank too, because the loop does not run.
bool isBlank(std::string_view line)
{
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    return true;
}

// The result is a view into the same characters, so it stays valid as long as the text behind line
// does.
std::string_view trimRight(std::string_view line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// The header's fields: split at commas, blanks dropped, each field cut to its bound.
struct Header
{
    std::array<std::string, CPgnHelp::MaxHeaderFields> fields;
    size_t count = 0;
};

// "130306, 2, 12, 1" becomes the fields "130306", "2", "12", "1" with count 4. A line without a
// comma still has count 1, which Find uses to tell it from a header.
Header splitHeader(std::string_view line)
{
    Header header;
    header.count = 1;
    for (char c : line) {
        if (c == ',') {
            // A further comma ends the split instead of indexing past the array, so whatever
            // follows the fourth field is ignored.
            if (header.count == CPgnHelp::MaxHeaderFields)
                break;
            ++header.count;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        std::string &field = header.fields[header.count - 1];
        if (field.size() < CPgnHelp::MaxFieldLength)
            field += c;
    }
    return header;
}

// The field's leading decimal number, as atoi reads it; the bounded field cannot overflow it.
long long number(const std::string &field)
{
    // Base 10 is given explicitly so that the leading zero of "065287" is not taken for octal.
    // Empty or non-numeric text gives 0, which is why Find tests a field for being empty before it
    // compares the number.
    return std::strtoll(field.c_str(), nullptr, 10);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // Checked before the loop, which indexes text up to the length of prefix.
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i]))
            != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// PGNs are 18-bit numbers; unsigned formatting keeps any other value readable too.
std::string sixDigits(uint32_t pgn)
{
    // Room for the longest uint32_t, ten digits and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06u", unsigned(pgn));
    return buffer;
}

std::string sixHexDigits(uint32_t pgn)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%06X", unsigned(pgn));
    return buffer;
}

} // namespace

// The record is built in found and moved to out only on a match, which leaves out untouched
// otherwise. A record that does not match still passes through header, title and lines, but
// nothing is stored from it. The scan stops at the closing mark of the first match, so a later
// duplicate is not reached.
bool CPgnHelp::Find(std::string_view text, uint32_t pgn, uint8_t subId, PGN_HELP_T &out)
{
    enum class Expect { Header, Title, Lines };
    bool inside = false;
    bool matched = false;
    Expect expect = Expect::Header;
    PGN_HELP_T found;

    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its '\n'; then the whole rest is consumed, since npos + 1 would
        // wrap to 0 and the loop would not advance.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Cut after the full line has been removed from text, so the excess is dropped rather than
        // read as another line.
        line = line.substr(0, MaxLineLength);

        if (line.starts_with(RecordMark)) {
            // This break leaves the loop, whereas those in the switch below merely go on to the
            // next line.
            if (inside && matched)
                break;
            inside = !inside;
            expect = Expect::Header;
            continue;
        }
        if (!inside)
            continue;

        switch (expect) {
        case Expect::Header: {
            if (isBlank(line))
                break;
            const Header header = splitHeader(line);
            if (header.count < 2)
                break; // not a header: the next line may be
            const auto &f = header.fields;
            // Both numbers have to match, so a record without a sub-id is found by asking for 255.
            // The comparison is made in long long, where a negative header number cannot equal an
            // unsigned PGN.
            if (!f[0].empty() && !f[1].empty() && number(f[0]) == pgn && number(f[1]) == subId) {
                matched = true;
                found.pgn = pgn;
                found.subId = subId;
                if (header.count > 2 && !f[2].empty()) {
                    const long long size = number(f[2]);
                    // Ten digits can exceed 32 bits: 9999999999 and negative figures both become
                    // 0, while 4294967295 is still accepted.
                    found.size = size >= 0 && size <= std::numeric_limits<uint32_t>::max()
                        ? uint32_t(size)
                        : 0;
                }
                if (header.count > 3)
                    found.singleFrame = number(f[3]) != 0;
            }
            // Reached by a header that did not match as well, so that the title and lines of that
            // record are not tried as headers.
            expect = Expect::Title;
            break;
        }
        case Expect::Title: {
            if (isBlank(line))
                break;
            if (matched) {
                const std::string_view title = trimRight(line);
                // For 130306 with sub-id 2 this gives "130306 (0x01FD02) Wind Data (apparent)".
                found.title = sixDigits(pgn) + " (" + sixHexDigits(pgn) + ") " + std::string(title);
                // Checking the title first keeps "Proprietary Access Level" from getting the word
                // twice.
                const bool proprietaryPrefix
                    = CPgnTable::IsProprietary(pgn) && !startsWithNoCase(title, "Proprietary");
                found.text = "PGN " + std::to_string(pgn)
                    + (proprietaryPrefix ? " Proprietary " : " ") + std::string(title) + ":\n\n";
            }
            expect = Expect::Lines;
            break;
        }
        case Expect::Lines:
            if (matched) {
                found.text += line;
                found.text += '\n';
            }
            break;
        }
    }
    // A matching record at the very end of the text counts even without its closing mark.
    if (matched)
        out = std::move(found);
    return matched;
}

// Composes the entry from the numbers and two questions to the table, without reading the help
// text.
void CPgnHelp::FillDefault(uint32_t pgn, uint8_t subId, CPgnTable &table, PGN_HELP_T &out)
{
    if (subId >= 254) {
        out.title = sixDigits(pgn);
    } else {
        // Two digits are a minimum: 3 gives "03" and 253 gives "253". PGN 65287 with sub-id 3 is
        // titled "065287-03 (0x00FF07)".
        char number[8];
        std::snprintf(number, sizeof number, "%02d", int(subId));
        out.title = sixDigits(pgn) + "-" + number + " (" + sixHexDigits(pgn) + ")";
    }
    out.text = "PGN " + std::to_string(pgn) + ":\n\nNo HELP Available";
    out.size = 255;
    out.singleFrame = false;
    // The 255 set above stands just for a broadcast PGN that is not single-frame. Framing is asked
    // about after the broadcast test, so an addressed PGN keeps size 0 and singleFrame false
    // whatever its framing.
    if (!table.IsBroadcast(int(pgn))) {
        out.size = 0; // addressed, or not in the catalogue
    } else if (table.IsSingleFrame(int(pgn))) {
        out.size = 12;
        out.singleFrame = true;
    }
}
