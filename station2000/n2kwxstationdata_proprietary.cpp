// Decoders of the maker's proprietary PGNs: the sensors' answers to the station's requests and
// commands.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include "platform/debugoutput.h"

void Cn2kWxStationData::ParsePgn_065287(uint8_t source, int length, const uint8_t *data)
{
    if (source == FindPgnSourceAddress(RoleCurrent) && d->accessLevel)
        d->accessLevel->ParsePgn_065287(source, length, data);
}
