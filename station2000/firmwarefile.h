#pragma once

// A sensor firmware file: Motorola S-record text. The header record (S0) names the flash region
// and the image, data records (S2) and the end record (S8 or S9) travel to the sensor unchanged
// as text. The whole file is read and checked before a job touches the sensor, so a damaged file
// never leaves a half-programmed region behind.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CFirmwareFile
{
public:
    // A line longer than this is not a record of ours.
    static constexpr size_t MaxLineLength = 2500;
    // Lines are counted as a reader with a buffer of this many bytes takes them (the
    // terminator included): an over-long line counts once per chunk.
    static constexpr size_t CountChunk = 2500;
    // Larger files are refused unread.
    static constexpr std::uintmax_t MaxFileSize = 16u * 1024 * 1024;
    // Every record travels in one data frame, which carries at most this many characters.
    static constexpr size_t MaxRecordText = 250;
    // Header: characters 16-19 the image identifier, 20-21 the region (positions from 0).
    static constexpr size_t HeaderMinimum = 21;

    enum class Load { Ok, NoName, OpenFailed, TooLarge, Malformed };
    enum class RecordKind { Other, Header, Data, End };

    // 1 for a loader image ("_b1_"), 2 for "_ba1_", else 0; the tag counts only inside the file
    // name proper: after the last backslash or slash and before the extension.
    static int GetFileKind(const char *name);

    // Reads and checks the file. On Malformed, ErrorLine() and ErrorText() say what and where.
    Load Open(const char *name);
    // Checks text as the contents of a file.
    Load Parse(std::string_view text);

    // The line total of the progress: lines as a chunked reader counts them (an empty line
    // counts).
    int CountLines() const { return m_countedLines; }
    // The lines, line ends removed; empty lines stay so that positions match the file.
    const std::vector<std::string> &Lines() const { return m_lines; }
    int ErrorLine() const { return m_errorLine; } // 1-based
    const std::string &ErrorText() const { return m_errorText; }

    static RecordKind KindOf(std::string_view line);
    // The identifier and region of a header line of at least HeaderMinimum + 1 characters.
    static bool ParseHeader(std::string_view line, uint32_t *identifier, uint32_t *region);
    // Whether the line is a well-formed S-record: hex digits, byte count, address width and
    // checksum; an empty text when it is, else what is wrong.
    static std::string CheckRecord(std::string_view line);

private:
    std::vector<std::string> m_lines;
    int m_countedLines = 0;
    int m_errorLine = 0;
    std::string m_errorText;
};
