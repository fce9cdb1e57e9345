// libFuzzer target of the firmware file reader. Build with clang and -DNIMBREL_FUZZ=ON, then run
// e.g. `firmwarefile_fuzzer station2000/fuzz/corpus/firmware`.
#include "station2000/fuzz/firmwarefilefuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzFirmwareFileOnce(data, size);
    return 0;
}
