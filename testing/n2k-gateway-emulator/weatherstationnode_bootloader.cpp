// The weather station's boot loader: which of the bus's messages are its to answer, so that a
// firmware job can bring the sensor out of its application, program it and start it again.
#include "weatherstationnode.h"

namespace n2kemu {

namespace {

constexpr uint32_t BootStateQueryPgn = 65286;
constexpr uint32_t AccessLevelPgn = 65287;
constexpr uint32_t GroupFunctionPgn = 126208;
constexpr uint32_t ProprietaryPgn = 126720;

uint32_t le(const Bytes &b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | (at + size_t(i) < b.size() ? b[at + size_t(i)] : 0);
    return v;
}

// The maker's short frames the boot loader carries out: master reset, launch of the boot loader
// or the application, boot-loader commands and data records.
bool bootLoaderFrame(const N2kMessage &m)
{
    if (m.pgn != ProprietaryPgn || m.data.size() < 3 || le(m.data, 0, 2) != makerHeader())
        return false;
    switch (m.data[2]) {
    case 1:
    case 2:
    case 3:
    case 10:
    case 11:
        return true;
    default:
        return false;
    }
}

// A group function of the maker's PGN 126720 for the boot loader's functions: 4 (the hold of
// the startup monitor), 5 (region versions) and 6 (boot-loader status).
bool bootLoaderGroupFunction(const N2kMessage &m)
{
    const Bytes &d = m.data;
    if (m.pgn != GroupFunctionPgn || d.size() < 6 || (d[0] != 0 && d[0] != 1)
        || le(d, 1, 3) != ProprietaryPgn)
        return false;
    size_t at = d[0] == 0 ? 11 : 6;
    if (at > d.size())
        return false;
    const size_t count = d[at - 1];
    for (size_t k = 0; k < count && at < d.size(); ++k) {
        const uint8_t field = d[at++];
        const size_t width = field == 1 ? 2 : 1;
        if (at + width > d.size())
            return false;
        if (field == 4) {
            const uint8_t function = d[at];
            return function >= 4 && function <= 6;
        }
        at += width;
    }
    return false;
}

bool accessLevel(const N2kMessage &m)
{
    return m.pgn == GroupFunctionPgn && m.data.size() >= 4 && le(m.data, 1, 3) == AccessLevelPgn;
}

} // namespace

BootLoaderNode::Config WeatherStationNode::bootLoaderConfig(const Config &config)
{
    BootLoaderNode::Config c;
    c.address = config.address;
    c.name = config.name;
    c.bootState = BootLoaderNode::Application;
    c.regions = config.firmwareRegions;
    c.monitorHoldMs = config.monitorHoldMs;
    return c;
}

BootLoaderNode &WeatherStationNode::bootLoader()
{
    return m_boot;
}

const BootLoaderNode &WeatherStationNode::bootLoader() const
{
    return m_boot;
}

bool WeatherStationNode::handledByBootLoader(
    const N2kMessage &m, int64_t nowMs, std::vector<N2kMessage> &out)
{
    std::lock_guard lock(m_mutex);
    if (m.destination != 255 && m.destination != m_config.address)
        return false;
    // One access level for the sensor: the station's handshake grants it to both.
    if (accessLevel(m))
        return false;
    const bool application = m_boot.bootState() == BootLoaderNode::Application;
    if (!application || m.pgn == BootStateQueryPgn || bootLoaderFrame(m)
        || bootLoaderGroupFunction(m)) {
        m_boot.onMessage(m, nowMs, out);
        // A master reset drops the level the station granted.
        m_settings.accessLevel = uint8_t(m_boot.accessLevel());
        return true;
    }
    return false;
}

} // namespace n2kemu
