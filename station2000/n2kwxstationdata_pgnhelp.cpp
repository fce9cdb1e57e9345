// PGN help.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include "platform/debugoutput.h"
#include "station2000/pgnhelp.h"

// Looks the PGN up in the help text first and builds a default entry from the PGN table only if
// useDefault allows it. A zero pgn or null out gives false with nothing written.
bool Cn2kWxStationData::GetPGNHelp(uint32_t pgn, uint8_t subId, PGN_HELP_T *out, bool useDefault)
{
    try {
        if (pgn == 0 || !out)
            return false;
        *out = PGN_HELP_T {};
        if (CPgnHelp::Find(CPgnHelp::Text(), pgn, subId, *out))
            return true;
        if (!useDefault)
            return false;
        CPgnHelp::FillDefault(pgn, subId, d->pgnTable, *out);
        return true;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kWxStationData::GetPGNHelp\n");
        return false;
    }
}
