// A firmware job's own access level.

#include "station2000/n2kwxjobaccessadapter.h"

// The level has no lock of its own here: its frames go through m_link, which takes the gateway
// lock and checks that the channel stands.
Cn2kWxJobAccessAdapter::Cn2kWxJobAccessAdapter()
{
    m_level.SetTransmitter(
        [this](uint32_t pgn, uint8_t destination, int priority, int length, const uint8_t *data) {
            return m_link.TransmitToDevice(pgn, destination, uint32_t(priority), length, data);
        });
}

// Link and level get the same binding. The link comes first, so the transmitter can already send
// when the level learns of its gateway.
void Cn2kWxJobAccessAdapter::Bind(
    const Cn2kWxBootLoaderLink::Binding &binding, const std::atomic<uint32_t> *busError)
{
    m_link.Bind(binding);
    m_level.SetTransmitList(binding.transmitList);
    m_level.BindGateway(binding.gateway, binding.channel, binding.handle);
    m_level.SetConnection(binding.connection);
    m_level.SetBusErrorWord(busError);
    m_level.ShareLogFirstWrite(binding.logFirstWrite);
}

// Undone in the reverse order of Bind: the level lets go of the gateway before its transmitter
// loses the channel.
void Cn2kWxJobAccessAdapter::Unbind()
{
    // The log flag stays shared: it belongs to the job, which outlives the binding.
    m_level.BindGateway(nullptr, -1, -1);
    m_link.Unbind();
}

// Only the level is switched, since the link is used here for TransmitToDevice alone, which writes
// no log lines.
void Cn2kWxJobAccessAdapter::SetLogging(bool enable, const char *baseName)
{
    m_level.SetLogging(enable, baseName);
}

bool Cn2kWxJobAccessAdapter::SetAccessLevel5(uint8_t address)
{
    return m_level.SetAccessLevel5(address);
}

bool Cn2kWxJobAccessAdapter::AccessLevelTimeout(bool reassert, const T_ADDRESSCLAIM_DATA *sensor)
{
    return m_level.AccessLevelTimeout(reassert, sensor);
}

void Cn2kWxJobAccessAdapter::ParsePgn_065287(uint8_t source, int length, const uint8_t *data)
{
    m_level.ParsePgn_065287(source, length, data);
}

void Cn2kWxJobAccessAdapter::ParsePgn_126208(uint8_t source, int length, const uint8_t *data)
{
    m_level.ParsePgn_126208(source, length, data);
}
