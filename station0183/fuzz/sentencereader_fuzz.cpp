// libFuzzer target: any bytes into the sentence reader, with the proprietary replies decoded too.
// Split into two feeds at a point the input chooses, so lines cut between reads are covered.
#include "station0183/notifyjsonwriter.h"
#include "station0183/proprietarycommandset.h"
#include "station0183/sentencereader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CNotifyJsonWriter sink([](const std::string &) {});
    CProprietaryCommandSet commands;
    CSentenceReader reader(&sink);
    reader.setProprietaryHandler(&commands);
    const size_t cut = size ? data[0] % (size + 1) : 0;
    reader.feed(data, cut, ReaderClock { 0, 0 });
    reader.feed(data + cut, size - cut, ReaderClock { 6000, 6 });
    return 0;
}
