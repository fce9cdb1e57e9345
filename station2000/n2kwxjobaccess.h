#pragma once

// What a firmware job needs of its sensor's access level: raise it to level 5, keep it raised
// during a long job, and be fed the sensor's answers. The job holds its access level through this
// interface only (Cn2kWxJobAccessAdapter by default), so a test can put another behind it.

#include <atomic>
#include <cstdint>

#include "station2000/n2kaddressclaim.h"
#include "station2000/n2kwxbootloaderlink.h"

class Cn2kWxJobAccess
{
public:
    virtual ~Cn2kWxJobAccess() = default;

    // The job's channel and its bus-error flags (non-zero: the bus failed; every wait ends).
    virtual void Bind(
        const Cn2kWxBootLoaderLink::Binding &binding, const std::atomic<uint32_t> *busError)
        = 0;
    virtual void Unbind() = 0;
    virtual void SetLogging(bool enable, const char *baseName) = 0;
    virtual bool SetAccessLevel5(uint8_t address) = 0;
    // True when level 5 must be taken as lost: older than 600 s and, with reassert, not raised
    // again.
    virtual bool AccessLevelTimeout(bool reassert, const T_ADDRESSCLAIM_DATA *sensor) = 0;
    virtual void ParsePgn_065287(uint8_t source, int length, const uint8_t *data) = 0;
    virtual void ParsePgn_126208(uint8_t source, int length, const uint8_t *data) = 0;
    // The gateway confirmed a transmission on the channel.
    virtual void SetTransmitDone() = 0;
};
