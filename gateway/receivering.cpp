/*
 * Stores messages as length-prefixed records in a circular byte buffer. append writes a record's
 * bytes and then publishes them by moving m_write; read copies the oldest record out and then
 * frees its space by moving m_read. Equal positions mean empty, and each side moves its own
 * position last, so the other never sees half a step.
 */
#include "gateway/receivering.h"

#include <algorithm>
#include <cstring>

namespace pelorin {

namespace {

void putU32(std::uint8_t *ring, int at, std::uint32_t value)
{
    // Each byte wraps by itself: at 5118 the four go to 5118, 5119, 0 and 1.
    for (int i = 0; i < 4; ++i)
        ring[(at + i) % ReceiveRing::kSize] = std::uint8_t(value >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t *ring, int at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(ring[(at + i) % ReceiveRing::kSize]) << (8 * i);
    return value;
}

// Copies count bytes out of the ring from position at, in at most two pieces.
void copyOut(const std::uint8_t *ring, int at, int count, std::uint8_t *out)
{
    const int first = std::min(count, ReceiveRing::kSize - at);
    std::memcpy(out, ring + at, std::size_t(first));
    std::memcpy(out + first, ring, std::size_t(count - first));
}

void copyIn(std::uint8_t *ring, int at, int count, const std::uint8_t *in)
{
    // 20 bytes at position 5110 become 10 at the end and 10 at the start.
    const int first = std::min(count, ReceiveRing::kSize - at);
    std::memcpy(ring + at, in, std::size_t(first));
    std::memcpy(ring, in + first, std::size_t(count - first));
}

} // namespace

bool ReceiveRing::append(T_N2KMSG_ID id, int length, const std::uint8_t *data)
{
    if (length < 0 || length >= kSize || (length > 0 && !data))
        return false;
    const int write = m_write.load(std::memory_order_relaxed);
    // Acquire pairs with the reader's release, so space is reused only after its bytes were copied
    // out.
    const int read = m_read.load(std::memory_order_acquire);
    const int record = length + kHeaderSize;
    // An empty ring takes a record of 5119 bytes at most (5111 of data); 5120 would bring the
    // positions together and look empty.
    if (record >= kSize - usedBetween(write, read))
        return false;
    putU32(m_bytes.data(), write, id);
    putU32(m_bytes.data(), (write + 4) % kSize, std::uint32_t(length));
    if (length > 0)
        copyIn(m_bytes.data(), (write + kHeaderSize) % kSize, length, data);
    m_write.store((write + record) % kSize, std::memory_order_release);
    return true;
}

int ReceiveRing::read(T_N2KMSG_ID *id, int *length, int size, std::uint8_t *data)
{
    std::lock_guard lock(m_readLock);
    const int read = m_read.load(std::memory_order_relaxed);
    const int inUse = usedBetween(m_write.load(std::memory_order_acquire), read);
    if (inUse < kHeaderSize)
        return N2KERR_RX_EMPTY;
    *id = getU32(m_bytes.data(), read);
    const int recordLength = int(getU32(m_bytes.data(), (read + 4) % kSize));
    *length = recordLength;
    // A message without data is its header alone, so it is taken whatever the size.
    if (recordLength <= 0) {
        m_read.store((read + kHeaderSize) % kSize, std::memory_order_release);
        return N2KERR_NONE;
    }
    if (inUse < kHeaderSize + recordLength)
        return N2KERR_RX_EMPTY;
    const int copied = data ? std::min(recordLength, std::max(size, 0)) : 0;
    if (copied > 0)
        copyOut(m_bytes.data(), (read + kHeaderSize) % kSize, copied, data);
    // The position stays and *length is already set, so the caller can retry with a large enough
    // buffer.
    if (recordLength > size)
        return N2KERR_RX_BUFFER_TOO_SMALL;
    m_read.store((read + kHeaderSize + recordLength) % kSize, std::memory_order_release);
    return N2KERR_NONE;
}

void ReceiveRing::discard()
{
    std::lock_guard lock(m_readLock);
    m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_release);
}

void ReceiveRing::reset()
{
    std::lock_guard lock(m_readLock);
    m_bytes.fill(0);
    // The two stores are not one step; a writer between them would work from mismatched positions.
    m_write.store(0, std::memory_order_release);
    m_read.store(0, std::memory_order_release);
}

int ReceiveRing::used() const
{
    return usedBetween(
        m_write.load(std::memory_order_acquire), m_read.load(std::memory_order_acquire));
}

void ReceiveRing::setPositions(int write, int read)
{
    std::lock_guard lock(m_readLock);
    // Brings any int into range, negatives too: -1 becomes 5119.
    m_write.store(((write % kSize) + kSize) % kSize);
    m_read.store(((read % kSize) + kSize) % kSize);
}

} // namespace pelorin
