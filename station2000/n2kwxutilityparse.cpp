/*
 * Unpacks text and manufacturer fields from raw message bytes and logs event errors. The methods
 * keep no state and write results through the caller's pointers.
 */
#include "station2000/n2kwxutilityparse.h"

#include <algorithm>
#include <cstring>

#include "platform/debugoutput.h"

void Cn2kWxUtilityParse::GetAString(int count, const uint8_t *src, char *dst) const
{
    if (!dst)
        return;
    if (count < 0 || !src)
        count = 0;
    int n = 0;
    while (n < count && src[n] != 0xFF) {
        dst[n] = char(src[n]);
        ++n;
    }
    // Zeroes the rest including the terminator, so dst needs count + 1 bytes: with count 8 and
    // 0xFF at index 3, six zeros follow. A null src leaves an empty string.
    std::memset(dst + n, 0, size_t(count - n) + 1);
    platform::debugOutputF("Cn2kWxUtilityParse::GetAString: %.*s\n",
        int(std::min<size_t>(std::strlen(dst), 200)), dst);
}

bool Cn2kWxUtilityParse::GetManufacturer(
    const uint8_t *data, int length, uint16_t *manufacturer, uint8_t *industry) const
{
    if (!data || length < 2)
        return false;
    // The low 11 bits are the manufacturer and the top 3 the industry; 0x8123 gives 291 and 4.
    // Either output may be null.
    const uint32_t word = Get16(data);
    if (manufacturer)
        *manufacturer = uint16_t(word & 0x7FF);
    if (industry)
        *industry = uint8_t(word >> 13);
    return true;
}

void Cn2kWxUtilityParse::ReportEventError(const char *name, int code) const
{
    platform::debugOutputF("%s: Error %d signaling event\n", name ? name : "", code);
}
