/*
 * Append calls return the same object, so a payload is written as one chain in field order.
 */
#pragma once

// Builds NMEA 2000 payloads byte by byte, little-endian.

#include <cstdint>
#include <initializer_list>
#include <vector>

class Frame
{
public:
    Frame &u8(uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    Frame &bytes(std::initializer_list<uint8_t> list)
    {
        m_bytes.insert(m_bytes.end(), list);
        return *this;
    }
    Frame &fill(size_t count, uint8_t v)
    {
        m_bytes.insert(m_bytes.end(), count, v);
        return *this;
    }
    Frame &u16(uint16_t v) { return le(v, 2); }
    // The cast keeps the two's complement bits: -1 becomes FF FF.
    Frame &i16(int16_t v) { return le(uint16_t(v), 2); }
    Frame &u24(uint32_t v) { return le(v, 3); }
    Frame &u32(uint32_t v) { return le(v, 4); }
    Frame &i32(int32_t v) { return le(uint32_t(v), 4); }
    Frame &i64(int64_t v) { return le(uint64_t(v), 8); }

    const std::vector<uint8_t> &data() const { return m_bytes; }
    int length() const { return int(m_bytes.size()); }
    // Cuts the frame to its first n bytes.
    Frame truncated(size_t n) const
    {
        Frame f = *this;
        // An n beyond the current length would pad with zeros instead of cutting.
        f.m_bytes.resize(n);
        return f;
    }

private:
    // Writes the low n bytes, lowest first: 0x0102 with n = 2 gives 02 01. Higher bytes are
    // dropped, so u24 loses the top one.
    Frame &le(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};
