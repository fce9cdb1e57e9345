#pragma once

#include <cstdint>

// Little-endian field readers for NMEA 2000 payloads, and the report of a failed event signal.
// Callers check the message length before reading a field.
class Cn2kWxUtilityParse
{
public:
    static uint32_t Get16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
    static uint32_t Get24(const uint8_t *p) { return Get16(p) | uint32_t(p[2]) << 16; }
    static uint32_t Get32(const uint8_t *p) { return Get24(p) | uint32_t(p[3]) << 24; }
    static uint64_t Get64(const uint8_t *p)
    {
        return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
    }

    // Copies an NMEA 2000 fixed-length text of count bytes into dst (count + 1 characters): the
    // first 0xFF fill byte ends it and the rest up to count is zeroed.
    void GetAString(int count, const uint8_t *src, char *dst) const;

    // Splits the proprietary header word of bytes 0-1; either out pointer may be null.
    // False when the message has fewer than two bytes.
    bool GetManufacturer(
        const uint8_t *data, int length, uint16_t *manufacturer, uint8_t *industry) const;

    // Reports that signalling an event failed; name is the reporter (such as "130306").
    void ReportEventError(const char *name, int code) const;
};
