// libFuzzer target of the readers of the value history's files. Build with clang and
// -DNIMBREL_FUZZ=ON, then run e.g. `datastore_fuzzer stationif/fuzz/corpus/datastore`.
#include "stationif/fuzz/datastorefuzz.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::filesystem::path dir = [] {
        const auto base = std::filesystem::temp_directory_path()
            / ("datastore-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(base / "store");
        std::filesystem::create_directories(base / "run");
        setenv("NIMBREL_RUNTIME_DIR", (base / "run").c_str(), 1);
        setenv("NIMBREL_USER_HIVE", (base / "user.db").c_str(), 1);
        setenv("NIMBREL_MACHINE_HIVE", (base / "machine.db").c_str(), 1);
        return base / "store";
    }();
    static DataStoreFuzz fuzz(dir);
    fuzz.feed(data, size);
    return 0;
}
