/*
 * Builds S-record text one record at a time, working out byte count and checksum; the header, data
 * and end helpers fix the record type and address width, and the result carries no line break.
 */
#pragma once

// Firmware files for the tests: S-records with their checksums computed.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace srec {

inline std::string record(
    char type, uint32_t address, int addressBytes, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> bytes;
    // Counts address, data and checksum and must fit one byte, so data() can take at most 251
    // bytes.
    bytes.push_back(uint8_t(addressBytes + data.size() + 1));
    for (int i = addressBytes - 1; i >= 0; --i)
        bytes.push_back(uint8_t(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    // For end() the bytes 03 00 00 sum to 3, inverted to FC, giving S9030000FC.
    bytes.push_back(uint8_t(~sum));
    std::string text = "S";
    text += type;
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        text += hex;
    }
    return text;
}

// Characters 16-19 are the image identifier, 20-21 the region.
inline std::string header(uint16_t identifier, uint8_t region)
{
    return record(
        '0', 0, 2, { 'N', 'I', 'M', 'B', uint8_t(identifier >> 8), uint8_t(identifier), region });
}
inline std::string data(uint32_t address, const std::vector<uint8_t> &bytes)
{
    return record('2', address, 3, bytes);
}
inline std::string end()
{
    return record('9', 0, 2, {});
}

} // namespace srec
