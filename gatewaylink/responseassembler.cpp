/*
 * Joins response parts into whole responses, with one pending slot per command id, so that parts
 * of different commands may interleave. Single-part commands bypass the slots. For the others each
 * accepted part sets a bit in the slot's mask, and a full mask hands the response out and empties
 * the slot.
 */
#include "gatewaylink/responseassembler.h"

#include <bit>

namespace gatewaylink {

std::optional<Response> ResponseAssembler::add(const ResponsePart &part)
{
    const int count = responsePartCount(part.commandId);
    Pending &pending = m_pending[part.commandId];
    const auto single = [&part] {
        return Response { part.commandId, part.model, part.serial, part.error, { part.data } };
    };
    if (count == 1)
        return single();
    if (part.error != 0) {
        if (pending.active)
            m_discarded += std::popcount(pending.present);
        pending = {};
        return single();
    }
    if (part.sequence < 1 || part.sequence > count) {
        ++m_discarded;
        return std::nullopt;
    }
    // A part 2 with no part 1 before it opens a slot too; a later part 1 clears it.
    if (part.sequence == 1 || !pending.active) {
        if (pending.active)
            m_discarded += std::popcount(pending.present);
        pending = {};
        pending.active = true;
        pending.response.commandId = part.commandId;
        pending.response.parts.resize(count);
    }
    pending.present |= 1u << (part.sequence - 1);
    pending.response.parts[part.sequence - 1] = part.data;
    pending.response.model = part.model;
    pending.response.serial = part.serial;
    pending.response.error = part.error;
    // For five parts the full mask is 0x1F.
    if (pending.present != (1u << count) - 1)
        return std::nullopt;
    Response done = std::move(pending.response);
    pending = {};
    return done;
}

} // namespace gatewaylink
