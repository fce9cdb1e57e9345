// Decoding and storing a mixed stream of the weather and navigation PGNs on one core.

#include <benchmark/benchmark.h>

#include <vector>

#include "station2000/tests/stationtestaccess.h"

namespace {

// One entry of the stream, with the three values that decode takes; ParseMixedStream packs the
// first two into one identifier instead.
struct Message
{
    uint32_t pgn;
    uint8_t source;
    Frame frame;
};

// Returns 19 messages in a fixed order, so every run decodes the same mix. Apart from 129029 and
// 129540, each payload adds up to the 8 bytes of a single CAN frame.
std::vector<Message> mixedStream()
{
    using N = RoleNodes;
    std::vector<Message> m;
    // Fields are appended in payload order, here 1+2+2+1+2 bytes. The speed of 500 is in 0.01 m/s,
    // so 5 m/s; the closing 0xFFFF fills the reserved bytes.
    m.push_back({ 130306, N::Wind, Frame().u8(0).u16(500).u16(10000).u8(0xFA).u16(0xFFFF) });
    m.push_back({ 130306, N::Wind, Frame().u8(0).u16(520).u16(11000).u8(0xFB).u16(0xFFFF) });
    m.push_back({ 130310, N::Weather, Frame().u8(0).u16(28315).u16(29315).u16(1013).u8(0xFF) });
    m.push_back({ 130311, N::Weather, Frame().u8(0).u8(0x41).u16(29315).i16(12500).u16(1013) });
    m.push_back({ 130312, N::Weather, Frame().u8(0).u8(0).u8(9).u16(28315).u16(0xFFFF).u8(0xFF) });
    m.push_back({ 130313, N::Weather, Frame().u8(0).u8(0).u8(1).i16(12500).i16(0x7FFF).u8(0xFF) });
    m.push_back({ 130314, N::Weather, Frame().u8(0).u8(0).u8(0).i32(1013250).u8(0xFF) });
    m.push_back({ 127250, N::Compass, Frame().u8(0).u16(10000).i16(0x7FFF).i16(100).u8(0xFD) });
    m.push_back({ 127251, N::Attitude, Frame().u8(0).i32(3200).u24(0xFFFFFF) });
    m.push_back({ 127257, N::Attitude, Frame().u8(0).i16(100).i16(200).i16(300).u8(0xFF) });
    m.push_back({ 127258, N::Gps, Frame().u8(0).u8(0xF1).u16(0).i16(100).u16(0xFFFF) });
    m.push_back({ 128259, N::WaterSpeed, Frame().u8(1).u16(500).u16(0xFFFF).u8(0).u16(0xFFFF) });
    m.push_back({ 128267, N::WaterDepth, Frame().u8(1).u32(1000).i16(-500).u8(0xFF) });
    m.push_back({ 129025, N::Gps, Frame().i32(603000000).i32(-20000000) });
    m.push_back({ 129026, N::Gps, Frame().u8(0).u8(0xFC).u16(10000).u16(500).u16(0xFFFF) });
    // 43 bytes in all, far more than one CAN frame holds. It is handed over already assembled, so
    // joining the parts is not measured.
    Frame position;
    position.u8(1).u16(20000).u32(0).i64(603000000000000000LL).i64(-20000000000000000LL).i64(0);
    position.u8(0x21).u8(0xFC).u8(9).i16(90).i16(150).i32(0).u8(0);
    m.push_back({ 129029, N::Gps, position });
    m.push_back({ 129539, N::Gps, Frame().u8(0).u8(0xD3).i16(100).i16(100).i16(100) });
    Frame satellites;
    // The third byte announces the number of satellites and must match the loop below. Each adds
    // 12 bytes, 99 in total, and the last byte alternates so that four satellites carry each of
    // the two values.
    satellites.u8(0).u8(0xFC).u8(8);
    for (uint8_t i = 0; i < 8; ++i)
        satellites.u8(i).i16(1000).u16(20000).u16(4000).i32(0).u8(i % 2 ? 0xF2 : 0xF0);
    m.push_back({ 129540, N::Gps, satellites });
    // The payload of the first entry again, so only the source differs.
    m.push_back({ 130306, N::Stranger, Frame().u8(0).u16(500).u16(10000).u8(0xFA).u16(0xFFFF) });
    return m;
}

void DecodeMixedStream(benchmark::State &state)
{
    Cn2kWxStationData station;
    // No callback is given, and the final true is what ParseMixedStream passes for notifyThread 0,
    // so decoding is timed without that thread.
    station.Init(nullptr, 1, nullptr, "", true);
    RoleNodes::assign(station);
    Cn2kWxStationDataTestAccess access(station);
    const std::vector<Message> stream = mixedStream();
    size_t i = 0;
    for (auto _ : state) {
        const Message &m = stream[i];
        benchmark::DoNotOptimize(access.decode(m.pgn, m.source, m.frame));
        // One message per iteration, wrapping from index 18 to 0: the reported time is an average
        // over the mix, not the cost of one type.
        if (++i == stream.size())
            i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(DecodeMixedStream);

// The whole receive path of one message: catalogue lookup, filters, trace line and decoder.
void ParseMixedStream(benchmark::State &state)
{
    // Declared before the station, which is given its address, so that it is destroyed after it.
    Cn2kWxStationData listener; // does nothing with what it is told
    Cn2kWxStationData station;
    const bool notifying = state.range(0) != 0;
    station.Init(nullptr, 1, &listener, "", !notifying);
    RoleNodes::assign(station);
    Cn2kWxStationDataTestAccess access(station);
    std::vector<std::pair<uint32_t, Frame>> stream;
    // Packs the 29-bit CAN identifier ahead of the timed loop: priority 2 from bit 26, the PGN
    // from bit 8, the source in the low byte. PGN 130306 from source 35 would give 0x09FD0223.
    for (const Message &m : mixedStream())
        stream.emplace_back(2u << 26 | m.pgn << 8 | m.source, m.frame);
    size_t i = 0;
    for (auto _ : state) {
        access.parse(stream[i].first, stream[i].second);
        if (++i == stream.size())
            i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    // Outside the timed loop, and while the listener still exists.
    station.CleanUp();
}
// Runs once without and once with the notify thread; the difference shows what notifying adds to
// the receive path.
BENCHMARK(ParseMixedStream)->Arg(0)->Arg(1)->ArgName("notifyThread");

} // namespace

BENCHMARK_MAIN();
