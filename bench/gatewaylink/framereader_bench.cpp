// The frame reader alone: bytes as they come off the line, to decoded NMEA 2000 messages.
#include "gatewaylink/framereader.h"
#include "gatewaylink/gatewayprotocol.h"

#include <benchmark/benchmark.h>

#include <numeric>

using namespace gatewaylink;

namespace {

std::vector<uint8_t> lineOf(int messages, int dataLength, uint8_t fill)
{
    std::vector<uint8_t> line;
    N2kMessage m;
    m.priority = 2;
    m.pgn = 130306;
    m.source = 35;
    m.data.assign(size_t(dataLength), fill);
    for (int i = 0; i < messages; ++i) {
        m.timestamp = uint32_t(i * 100);
        m.data[0] = uint8_t(i);
        encodeFrame(kIdMessageReceived, encodeReceivedMessage(m), line);
    }
    return line;
}

// Decodes every message of a line of 1000 frames, in 4 KiB reads as the link does.
void decode(benchmark::State &state, int dataLength, uint8_t fill)
{
    const int messages = 1000;
    const auto line = lineOf(messages, dataLength, fill);
    FrameReader reader;
    uint64_t decoded = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < line.size(); at += 4096) {
            const size_t n = std::min<size_t>(4096, line.size() - at);
            reader.feed(std::span<const uint8_t>(line.data() + at, n), [&](const Frame &f) {
                // The link's own check and field reads of a received message.
                if (f.id == kIdMessageReceived && f.data.size() >= size_t(kReceivedHeaderSize)
                    && f.data[10] + size_t(kReceivedHeaderSize) == f.data.size()) {
                    benchmark::DoNotOptimize(getU32(f.data, 6));
                    ++decoded;
                }
            });
        }
    }
    if (decoded != uint64_t(messages) * state.iterations())
        state.SkipWithError("messages lost");
    state.SetItemsProcessed(int64_t(decoded));
    state.SetBytesProcessed(int64_t(line.size()) * state.iterations());
}

} // namespace

// A typical single-frame message (8 data bytes).
BENCHMARK_CAPTURE(decode, Message8Bytes, 8, 0x42);
// The longest fast-packet message.
BENCHMARK_CAPTURE(decode, Message223Bytes, 223, 0x42);
// Every data byte escaped: the worst case for the line.
BENCHMARK_CAPTURE(decode, Message8BytesAllDle, 8, 0x10);
