// libFuzzer target of the station's receive entry: any message id, length and bytes. Build with
// clang and -DNIMBREL_FUZZ=ON, then run e.g. `n2kreceive_fuzzer station2000/fuzz/corpus/receive`.
#include "station2000/fuzz/n2kreceivefuzz.h"

#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static N2kReceiveFuzz fuzz([] {
        const auto dir = std::filesystem::temp_directory_path()
            / ("n2kreceive-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }());
    fuzz.feed(data, size);
    return 0;
}
