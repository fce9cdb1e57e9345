// libFuzzer entry for the gateway frame reader; build with -DNIMBREL_FUZZ=ON and clang, then run
// e.g. `framereader_fuzzer gatewaylink/fuzz/corpus`.
#include "gatewaylink/fuzz/framereaderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    gatewaylink::fuzzFrameReaderOnce(data, size);
    return 0;
}
