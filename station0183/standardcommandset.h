#pragma once

#include "station0183/commandset.h"

// The command set of an instrument that speaks only standard sentences: it has no commands, so
// queries get no reply and jobs end at once with the boot-loader code that says the instrument
// could not be brought into a boot loader. It sends nothing of its own.
class CStandardCommandSet : public CCommandSet
{
public:
    Kind kind() const override { return Kind::Standard; }
    Result command(const Command &command) override;
    bool controlsTransmission() const override { return false; }
    bool handleProprietary(
        const nmea0183::SentenceFields &, IWxNotifyCallback &, const ReaderClock &) override
    {
        return false;
    }
};
