#pragma once

#include "gatewaylink/gatewayprotocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace gatewaylink {

// A whole response: the header of its last part and the data of every part in sequence order.
struct Response
{
    uint8_t commandId = 0;
    uint16_t model = 0;
    uint32_t serial = 0;
    int32_t error = 0;
    std::vector<std::vector<uint8_t>> parts;

    int responseId() const { return (kIdResponse << 8) | commandId; }
};

// Collects the parts of multi-part responses; a response is complete only when every part has
// arrived. A part that carries an error completes its response at once (a gateway that rejects
// a command sends nothing more). Pure and single-threaded.
class ResponseAssembler
{
public:
    std::optional<Response> add(const ResponsePart &part);

    // Parts thrown away: out-of-range sequence numbers, and unfinished responses replaced by a
    // new first part.
    uint64_t discardedParts() const { return m_discarded; }
    void reset() { m_pending = {}; }

private:
    struct Pending
    {
        bool active = false;
        uint32_t present = 0; // bit i: part i + 1 arrived
        Response response;
    };
    std::array<Pending, 256> m_pending {};
    uint64_t m_discarded = 0;
};

} // namespace gatewaylink
