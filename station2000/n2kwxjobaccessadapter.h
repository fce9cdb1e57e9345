#pragma once

// A firmware job's own access level: the station's access-level exchange, bound to the job's
// channel, bus-error flags and traffic log.

#include <atomic>
#include <cstdint>

#include "station2000/n2kwxaccesslevel.h"
#include "station2000/n2kwxbootloaderlink.h"
#include "station2000/n2kwxjobaccess.h"

class Cn2kWxJobAccessAdapter : public Cn2kWxJobAccess
{
public:
    Cn2kWxJobAccessAdapter();

    void Bind(const Cn2kWxBootLoaderLink::Binding &binding,
        const std::atomic<uint32_t> *busError) override;
    void Unbind() override;
    void SetLogging(bool enable, const char *baseName) override;
    bool SetAccessLevel5(uint8_t address) override;
    bool AccessLevelTimeout(bool reassert, const T_ADDRESSCLAIM_DATA *sensor) override;
    void ParsePgn_065287(uint8_t source, int length, const uint8_t *data) override;
    void ParsePgn_126208(uint8_t source, int length, const uint8_t *data) override;
    void SetTransmitDone() override { m_level.SetTransmitDone(); }

    Cn2kWxAccessLevel &Level() { return m_level; }

private:
    // Sends the level's frames under the job's gateway lock, so the channel cannot close under a
    // call.
    Cn2kWxBootLoaderLink m_link;
    Cn2kWxAccessLevel m_level;
};
