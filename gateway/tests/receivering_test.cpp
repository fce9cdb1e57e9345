/*
 * Checks a ring that stores records of an identifier, a length and data bytes, first on one thread
 * and then under load. The single-threaded tests place the write and read positions by hand or
 * append a few records, then look at what read returns and what stays stored. The threaded tests
 * run one appending thread against the test's own thread as the reader, and the last adds a third
 * that discards. Their records are built from a running number, so each can be checked without a
 * shared list of what was sent.
 */
#include "gateway/receivering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using pelorin::ReceiveRing;

std::vector<std::uint8_t> pattern(int length, std::uint8_t seed)
{
    // A negative length gives an empty vector; cast directly, -1 would become a huge size. The
    // bytes count up from the seed and wrap after 255.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max(length, 0)));
    for (int i = 0; i < length; ++i)
        data[std::size_t(i)] = std::uint8_t(seed + i);
    return data;
}

struct FitCase
{
    const char *name;
    int write;
    int read;
    int length;
    bool fits;
};

class RingFit : public ::testing::TestWithParam<FitCase>
{
};

// A refused record must leave used() unchanged, while an accepted one adds its header as well as
// its data.
TEST_P(RingFit, StoresARecordOnlyWhenItIsSmallerThanTheFreeSpace)
{
    const FitCase &c = GetParam();
    ReceiveRing ring;
    ring.setPositions(c.write, c.read);
    const int before = ring.used();
    const auto data = pattern(c.length, 3);
    EXPECT_EQ(ring.append(0x1234, c.length, data.data()), c.fits);
    EXPECT_EQ(ring.used(), before + (c.fits ? c.length + ReceiveRing::kHeaderSize : 0));
}

// A record needs its length plus the header to stay below the free space, because equal positions
// mean empty and a full ring would look the same. With 5000 bytes used 111 fit and 112 do not,
// just as 5111 and 5112 do in an empty ring. With write at 100 and read at 101 one byte is free,
// too little even for a header.
INSTANTIATE_TEST_SUITE_P(Edges, RingFit,
    ::testing::Values(FitCase { "OneTooMany", 5000, 0, 112, false },
        FitCase { "JustFits", 5000, 0, 111, true }, FitCase { "EmptyRing", 0, 0, 5111, true },
        FitCase { "WholeRing", 0, 0, 5112, false },
        FitCase { "WrappedPositions", 100, 4000, 1000, true },
        FitCase { "WrappedFull", 100, 101, 0, false }, FitCase { "Negative", 0, 0, -1, false },
        FitCase { "RingSized", 0, 0, 5120, false }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReceiveRingTest, RecordsThatWrapAroundTheEndReadBackWhole)
{
    ReceiveRing ring;
    // header and data both cross the end of the buffer at every offset near it
    for (int start = ReceiveRing::kSize - 12; start < ReceiveRing::kSize; ++start) {
        // Equal positions give an empty ring at that offset. At most 12 bytes remain before the
        // end, so 13 data bytes and a header must wrap.
        ring.setPositions(start, start);
        const auto data = pattern(13, std::uint8_t(start));
        ASSERT_TRUE(ring.append(0xCAFE0000u + std::uint32_t(start), 13, data.data()));
        T_N2KMSG_ID id = 0;
        int length = 0;
        std::vector<std::uint8_t> out(13);
        ASSERT_EQ(ring.read(&id, &length, 13, out.data()), 0) << start;
        EXPECT_EQ(id, 0xCAFE0000u + std::uint32_t(start));
        EXPECT_EQ(length, 13);
        EXPECT_EQ(out, data) << start;
        EXPECT_TRUE(ring.empty());
    }
}

TEST(ReceiveRingTest, ShortBufferLeavesTheRecordAtTheHead)
{
    ReceiveRing ring;
    const auto data = pattern(13, 40);
    ASSERT_TRUE(ring.append(7, 13, data.data()));
    // The second pass gets the same answer only if the first left the record in place. The
    // reported length is the full 13, which tells a caller how large a buffer to bring.
    for (int attempt = 0; attempt < 2; ++attempt) {
        T_N2KMSG_ID id = 0;
        int length = 0;
        std::vector<std::uint8_t> out(8);
        EXPECT_EQ(ring.read(&id, &length, 8, out.data()), N2KERR_RX_BUFFER_TOO_SMALL);
        EXPECT_EQ(length, 13);
        EXPECT_EQ(out, std::vector<std::uint8_t>(data.begin(), data.begin() + 8));
    }
    std::vector<std::uint8_t> out(13);
    T_N2KMSG_ID id = 0;
    int length = 0;
    EXPECT_EQ(ring.read(&id, &length, 13, out.data()), 0);
    EXPECT_EQ(out, data);
}

TEST(ReceiveRingTest, EmptyRecordIsConsumedAndAnEmptyRingSaysSo)
{
    ReceiveRing ring;
    // Preset to 9 so that the later 5 and 0 must have been written by read.
    T_N2KMSG_ID id = 9;
    int length = 9;
    EXPECT_EQ(ring.read(&id, &length, 0, nullptr), N2KERR_RX_EMPTY);
    ASSERT_TRUE(ring.append(5, 0, nullptr));
    EXPECT_EQ(ring.read(&id, &length, 0, nullptr), 0);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ring.read(&id, &length, 0, nullptr), N2KERR_RX_EMPTY);
}

TEST(ReceiveRingTest, DiscardDropsWhatWasWrittenAndWritingGoesOn)
{
    ReceiveRing ring;
    const auto data = pattern(8, 1);
    // Identifiers 0 to 9, so the 99 read back later cannot be one of the dropped records.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(ring.append(std::uint32_t(i), 8, data.data()));
    ring.discard();
    EXPECT_TRUE(ring.empty());
    ASSERT_TRUE(ring.append(99, 8, data.data()));
    T_N2KMSG_ID id = 0;
    int length = 0;
    std::uint8_t out[8];
    EXPECT_EQ(ring.read(&id, &length, 8, out), 0);
    EXPECT_EQ(id, 99u);
}

// Every record carries its sequence number in the identifier and in each data byte, so a torn
// or reordered record shows.
void checkRecord(T_N2KMSG_ID id, int length, const std::uint8_t *data, std::uint32_t expected)
{
    ASSERT_EQ(id, expected);
    // Record 299, for example, has 29 bytes, each 43, which is 299 modulo 256.
    ASSERT_EQ(length, int(expected % 30));
    for (int i = 0; i < length; ++i)
        ASSERT_EQ(data[i], std::uint8_t(expected)) << expected;
}

TEST(ReceiveRingTest, OneWriterAndOneReaderPassEveryRecordInOrder)
{
    ReceiveRing ring;
    constexpr std::uint32_t kRecords = 200000;
    std::thread writer([&] {
        std::uint8_t data[30];
        for (std::uint32_t n = 0; n < kRecords; ++n) {
            std::fill(std::begin(data), std::end(data), std::uint8_t(n));
            // A full ring refuses the record, and the same number is tried again, so the sequence
            // has no gaps.
            while (!ring.append(n, int(n % 30), data))
                std::this_thread::yield();
        }
    });
    std::uint32_t next = 0;
    std::uint8_t out[30];
    while (next < kRecords) {
        T_N2KMSG_ID id = 0;
        int length = 0;
        const int status = ring.read(&id, &length, sizeof out, out);
        if (status == N2KERR_RX_EMPTY) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(status, 0);
        checkRecord(id, length, out, next);
        ++next;
    }
    writer.join();
}

TEST(ReceiveRingTest, DiscardNeverCutsIntoARead)
{
    ReceiveRing ring;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        std::uint8_t data[30];
        for (std::uint32_t n = 0; !done; ++n) {
            std::fill(std::begin(data), std::end(data), std::uint8_t(n));
            // Checks done here too: once reader and flusher stop, a full ring would otherwise keep
            // this loop spinning and the join waiting.
            while (!done && !ring.append(n, int(n % 30), data))
                std::this_thread::yield();
        }
    });
    std::thread flusher([&] {
        while (!done) {
            ring.discard();
            std::this_thread::yield();
        }
    });
    std::uint32_t last = 0;
    bool any = false;
    std::uint8_t out[30];
    for (int reads = 0; reads < 5000;) {
        T_N2KMSG_ID id = 0;
        int length = 0;
        // An empty ring is expected here and does not count towards the 5000 reads.
        if (ring.read(&id, &length, sizeof out, out) != 0)
            continue;
        ++reads;
        // records may be skipped by a discard, never torn or repeated
        ASSERT_EQ(length, int(id % 30));
        for (int i = 0; i < length; ++i)
            ASSERT_EQ(out[i], std::uint8_t(id));
        // The first record has no predecessor, and its number may be 0, which would not be greater
        // than the initial last.
        if (any) {
            ASSERT_GT(id, last);
        }
        last = id;
        any = true;
    }
    // Must come before the joins, since both threads run until they see it.
    done = true;
    writer.join();
    flusher.join();
}

} // namespace
