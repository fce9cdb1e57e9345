#pragma once

// The received messages of one channel, on their way from the driver's input thread to the
// caller's reader. One writer (the input thread) and one reader side: reads and discards take a
// lock among themselves so that a flush never cuts into a read, while the writer never waits.

#include "gateway/n2kgateway.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace pelorin {

class ReceiveRing
{
public:
    static constexpr int kSize = 5120;
    // A record: the message identifier and the data length (4 bytes each, little-endian), then
    // the data; a record may wrap from the end of the buffer to its start.
    static constexpr int kHeaderSize = 8;

    // Writer. False when the record does not fit: a record is stored only when it is smaller than
    // the free space, so the write position never catches up with the read position.
    bool append(T_N2KMSG_ID id, int length, const std::uint8_t *data);

    // Reader. Takes the oldest record: 0; N2KERR_RX_EMPTY when none; N2KERR_RX_BUFFER_TOO_SMALL
    // when its data are longer than size (the first size bytes are copied, the record stays).
    int read(T_N2KMSG_ID *id, int *length, int size, std::uint8_t *data);
    // Reader. Drops every record written so far.
    void discard();
    // Empties the ring and zeroes it; only while the writer is stopped.
    void reset();

    int used() const;
    bool empty() const { return used() == 0; }
    // Places both positions; only while nobody writes or reads (tests).
    void setPositions(int write, int read);

private:
    static int usedBetween(int write, int read) { return (write - read + kSize) % kSize; }

    std::array<std::uint8_t, kSize> m_bytes {};
    std::atomic<int> m_write = 0;
    std::atomic<int> m_read = 0;
    std::mutex m_readLock;
};

} // namespace pelorin
