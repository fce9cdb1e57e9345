#include "station2000/tests/stationtestaccess.h"

std::bitset<StationEventCount> Cn2kWxStationDataTestAccess::takeSignals()
{
    return std::bitset<StationEventCount>(d.signalled.exchange(0));
}
