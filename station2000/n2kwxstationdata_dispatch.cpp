// Receive dispatcher, receive filters and pass-through.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/clock.h"
#include "platform/debugoutput.h"

namespace {

constexpr uint32_t AddressClaimPgn = 60928;
// The network-management and product PGNs that sensor discovery needs.
constexpr uint32_t CommonPgns[] = { 59392, 60928, 65285, 126208, 126464, 126996, 126998 };

// Milliseconds since an arbitrary start, wrapping at 32 bits.
uint32_t tickCount()
{
    return uint32_t(platform::monotonicMs());
}

// "Cn2kWxStationData::ParsePgn: Rcvd <pgn> from <source>", for every message: formatted by hand,
// as this runs for every frame on the bus.
void traceReceived(uint32_t pgn, uint8_t source)
{
    static constexpr std::string_view head = "Cn2kWxStationData::ParsePgn: Rcvd ";
    char line[80];
    char *p = std::copy(head.begin(), head.end(), line);
    p = std::to_chars(p, line + sizeof line, pgn).ptr;
    p = std::copy_n(" from ", 6, p);
    p = std::to_chars(p, line + sizeof line, unsigned(source)).ptr;
    *p++ = '\n';
    platform::debugOutput(std::string_view(line, size_t(p - line)));
}

} // namespace

bool Cn2kWxStationDataPrivate::isBroadcast(uint32_t pgn)
{
    // Answers are remembered: the catalogue lookup walks its rows.
    std::atomic<uint32_t> &slot = broadcastCache[(pgn ^ (pgn >> 8)) % broadcastCache.size()];
    const uint32_t cached = slot.load(std::memory_order_relaxed);
    if ((cached & CacheValid) && (cached >> 2) == pgn)
        return cached & CacheBroadcast;
    const bool broadcast = pgnTable.IsBroadcast(int(pgn));
    slot.store(pgn << 2 | CacheValid | (broadcast ? uint32_t(CacheBroadcast) : 0u),
        std::memory_order_relaxed);
    return broadcast;
}

void Cn2kWxStationData::EnablePassthru(bool on)
{
    d->passthruOn = on;
}

bool Cn2kWxStationData::AcceptPgn(uint32_t pgn, uint8_t source) const
{
    bool filterEmpty = false;
    {
        std::lock_guard lock(d->filterMutex);
        filterEmpty = d->filterCount == 0;
    }
    if (filterEmpty) {
        return !d->filterCommonPgns.load(std::memory_order_relaxed)
            || std::find(std::begin(CommonPgns), std::end(CommonPgns), pgn) != std::end(CommonPgns);
    }
    return pgn == AddressClaimPgn || FilterSensorFind(d->connectedChannel.load(), source) >= 0;
}

void Cn2kWxStationData::ParsePgn(uint32_t id, int length, const uint8_t *data)
{
    if (length < 0 || (length > 0 && !data))
        length = 0;
    const uint8_t source = uint8_t(id & 0xFF);
    uint32_t pgn = (id >> 8) & 0x3FFFF;
    // Addressed PGNs carry their destination in the low byte; PGNs the catalogue does not list
    // are treated the same way.
    if (!d->isBroadcast(pgn))
        pgn &= 0x1FF00;

    if (d->passthruOn.load(std::memory_order_relaxed)) {
        // A longer message keeps its first bytes; the length says how many were kept.
        d->passthru.update([&](std::deque<T_N2KPASSTHRU> &queue) {
            if (queue.size() >= Cn2kWxStationDataPrivate::PassthruQueueMax)
                queue.pop_front();
            T_N2KPASSTHRU &r = queue.emplace_back();
            r.id = id;
            r.pgn = pgn;
            r.length = uint32_t(std::min<int>(length, int(sizeof r.data)));
            if (r.length)
                std::memcpy(r.data, data, r.length);
            r.tickCount = tickCount();
        });
        d->notify(EvPgnPassthru, "ParsePgn");
    }

    const bool accepted = AcceptPgn(pgn, source);
    traceReceived(pgn, source);
    if (accepted)
        DecodePgn(pgn, source, data, length);
}
