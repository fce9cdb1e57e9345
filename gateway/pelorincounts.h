#pragma once

// What the driver's receive path has counted on one gateway's COM port, for diagnosis tools.
// libPelorin.so exports PelorinReceiveCounts by name; a tool that loads the plug-in the station
// library loaded ("Pelorin.dll") reads the counts of the same driver objects.

#include <cstdint>

extern "C" {

struct PelorinReceiveCounts
{
    std::uint64_t messages; // taken in from the gateway
    std::uint64_t linkDropped; // dropped: the link's queue was full
    std::uint64_t badFrames; // dropped: wrong checksum, length or escape, or cut short
    std::uint64_t malformed; // whole frames whose content did not fit their kind
    std::uint64_t discardedBytes; // bytes outside any frame
    std::uint64_t ringDropped; // dropped: the channel's receive ring was full
    std::int32_t portLost; // 1 when the port went away (unplugged)
};

// Fills counts for the open channels on COM port comPort: 0, or -1 when none has it open.
using T_PELORINRECEIVECOUNTS = int (*)(int comPort, PelorinReceiveCounts *counts);
}

inline constexpr const char *PELORIN_RECEIVE_COUNTS_NAME = "PelorinReceiveCounts";
