#pragma once

// Fuzz inputs through the station's receive entry, as the gateway hands messages over: the first
// four bytes are the message id (source in the low byte, then the PGN and the priority), the rest
// is the payload of any length. Every role is held by a node of its own, so that the receive
// filters let the decoders see the messages of those sources. Shared by the libFuzzer target and
// the test that replays the seed corpus.

#include "station2000/n2kwxstationdata.h"
#include "station2000/tests/stationtestaccess.h"

#include <cstddef>
#include <cstdint>
#include <string>

class N2kReceiveFuzz
{
public:
    // The start directory holds the error log, a line for each damaged frame (tens of megabytes in
    // a fuzz run of ten minutes).
    explicit N2kReceiveFuzz(const std::string &startDirectory)
    {
        m_station.Init(nullptr, 1, nullptr, startDirectory.c_str(), true);
        RoleNodes::assign(m_station);
    }

    void feed(const uint8_t *bytes, size_t size)
    {
        if (size < 4)
            return;
        const uint32_t id
            = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24);
        m_access.parse(id, bytes + 4, int(size - 4));
        // Events only coalesce; taking them keeps each input's signals its own.
        m_access.takeSignals();
    }

private:
    Cn2kWxStationData m_station;
    Cn2kWxStationDataTestAccess m_access { m_station };
};
