#pragma once

#include "gatewaylink/gatewayprotocol.h"

#include <array>
#include <cstdint>
#include <span>

namespace gatewaylink {

// What the reader threw away, by cause.
struct FrameReaderStats
{
    uint64_t frames = 0; // good frames delivered
    uint64_t badChecksum = 0;
    uint64_t badLength = 0; // length byte disagrees with the bytes received, or too short
    uint64_t oversize = 0; // more bytes than any frame can hold before DLE ETX
    uint64_t badEscape = 0; // DLE followed by anything but DLE, STX or ETX
    uint64_t restarted = 0; // DLE STX inside a frame: the unfinished frame is dropped
    uint64_t discardedBytes = 0; // bytes outside any frame

    uint64_t dropped() const { return badChecksum + badLength + oversize + badEscape + restarted; }
};

// One received frame, unescaped; data is valid only during the callback.
struct Frame
{
    uint8_t id = 0;
    std::span<const uint8_t> data;
};

// Incremental frame decoder: bytes go in as they arrive, in pieces of any size; every good
// frame comes out through the callback. A bad frame is dropped and counted, and the reader
// resynchronises on the next DLE STX. Pure: no I/O, no allocation after construction.
class FrameReader
{
public:
    template <typename OnFrame> void feed(std::span<const uint8_t> bytes, OnFrame &&onFrame)
    {
        for (uint8_t b : bytes) {
            switch (m_state) {
            case State::Idle:
                if (b == kDle)
                    m_state = State::IdleDle;
                else
                    ++m_stats.discardedBytes;
                break;
            case State::IdleDle:
                if (b == kStx) {
                    startFrame();
                } else if (b == kDle) {
                    ++m_stats.discardedBytes; // the first DLE; this one may still start a frame
                } else {
                    m_stats.discardedBytes += 2;
                    m_state = State::Idle;
                }
                break;
            case State::InFrame:
                if (b == kDle)
                    m_state = State::InFrameDle;
                else
                    append(b);
                break;
            case State::InFrameDle:
                if (b == kDle) {
                    m_state = State::InFrame;
                    append(b);
                } else if (b == kStx) {
                    ++m_stats.restarted;
                    startFrame();
                } else if (b == kEtx) {
                    m_state = State::Idle;
                    finishFrame(onFrame);
                } else {
                    ++m_stats.badEscape;
                    m_state = State::Idle;
                }
                break;
            case State::Overflow:
                // Skip to the next DLE STX; a doubled DLE inside the junk is data, not a start.
                if (b == kDle)
                    m_state = State::OverflowDle;
                break;
            case State::OverflowDle:
                if (b == kStx)
                    startFrame();
                else
                    m_state = State::Overflow;
                break;
            }
        }
    }

    const FrameReaderStats &stats() const { return m_stats; }
    void resetStats() { m_stats = {}; }
    // Forgets a frame in progress (after a flush of the line, say).
    void reset() { m_state = State::Idle; }

private:
    // id, length, up to 255 data bytes, checksum
    static constexpr int kCapacity = kMaxFrameData + 3;

    enum class State : uint8_t { Idle, IdleDle, InFrame, InFrameDle, Overflow, OverflowDle };

    void startFrame()
    {
        m_size = 0;
        m_state = State::InFrame;
    }
    void append(uint8_t b)
    {
        if (m_size == kCapacity) {
            ++m_stats.oversize;
            m_state = State::Overflow;
            return;
        }
        m_buffer[m_size++] = b;
    }
    template <typename OnFrame> void finishFrame(OnFrame &onFrame)
    {
        if (m_size < 3 || m_buffer[1] != m_size - 3) {
            ++m_stats.badLength;
            return;
        }
        uint8_t sum = 0;
        for (int i = 0; i < m_size; ++i)
            sum = uint8_t(sum + m_buffer[i]);
        if (sum != 0) {
            ++m_stats.badChecksum;
            return;
        }
        ++m_stats.frames;
        onFrame(Frame { m_buffer[0], std::span<const uint8_t>(m_buffer.data() + 2, m_size - 3) });
    }

    std::array<uint8_t, kCapacity> m_buffer {};
    int m_size = 0;
    State m_state = State::Idle;
    FrameReaderStats m_stats;
};

} // namespace gatewaylink
