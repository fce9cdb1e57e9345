#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Small helpers for the text of NMEA 0183 sentences, shared by the reader, the command sets and
// the instrument emulator.
namespace nmea0183 {

// From the start character to the line end, CR LF included.
inline constexpr int MaxSentenceLength = 82;
// From the start character to the last checksum digit.
inline constexpr int MaxSentenceBody = MaxSentenceLength - 2;
inline constexpr int MaxFields = 48;

// The comma-separated fields of one sentence without start character and checksum; field 0 is
// the address (talker and type, or "P" and the maker's code).
struct SentenceFields
{
    std::array<std::string_view, MaxFields> field;
    int count = 0;

    std::string_view operator[](int i) const { return i < count ? field[i] : std::string_view(); }
    bool has(int i) const { return i < count && !field[i].empty(); }
};

// XOR of the bytes between the start character and the '*'.
uint8_t checksum(std::string_view between);

// "$" + body + "*hh\r\n".
std::string makeSentence(std::string_view body, char start = '$');

// Splits "talker...,f1,f2" (no start character, no checksum) into fields. Returns false when
// there are more fields than SentenceFields holds.
bool splitFields(std::string_view body, SentenceFields &out);

// Number parsing: an empty or malformed field gives false and leaves the output untouched.
bool parseDouble(std::string_view text, double &out);
bool parseInt(std::string_view text, int &out);
bool parseHex(std::string_view text, uint32_t &out);

// ddmm.mmmm (latitude, hemisphere N/S) or dddmm.mmmm (longitude, E/W) to signed degrees.
bool parseLatitude(std::string_view value, std::string_view hemisphere, double &out);
bool parseLongitude(std::string_view value, std::string_view hemisphere, double &out);

// Formats degrees as ddmm.mmmm / dddmm.mmmm with the hemisphere letter.
std::string formatLatitude(double degrees);
std::string formatLongitude(double degrees);

} // namespace nmea0183
