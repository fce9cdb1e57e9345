/*
 * Collects the station's signalled events by polling each one without waiting, which consumes it;
 * without event objects the set stays empty.
 */
#include "station2000/tests/stationtestaccess.h"

std::bitset<StationEventCount> Cn2kWxStationDataTestAccess::takeSignals()
{
    std::bitset<StationEventCount> taken;
    if (!d.events)
        return taken;
    for (size_t e = 1; e < StationEventCount; ++e) {
        if ((*d.events)[e].wait(0))
            taken.set(e);
    }
    return taken;
}
