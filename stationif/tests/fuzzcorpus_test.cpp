// Every seed of the value history's fuzz corpus, and every input the fuzzer found and we kept,
// runs through the same code as the fuzzer in the normal build, under the sanitizers of whatever
// build runs the tests.
#include "stationif/fuzz/datastorefuzz.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(FuzzCorpus, EveryDataStoreFileRunsClean)
{
    const char *tmp = std::getenv("NIMBREL_TEST_TMP");
    const auto base = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "datastore-fuzzcorpus";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "store");
    std::filesystem::create_directories(base / "run");
    setenv("NIMBREL_RUNTIME_DIR", (base / "run").c_str(), 1);
    DataStoreFuzz fuzz(base / "store");
    size_t seeds = 0;
    for (const auto &entry :
        std::filesystem::directory_iterator(NIMBREL_FUZZ_CORPUS "/datastore")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes(
            (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        fuzz.feed(bytes.data(), bytes.size());
        // Compaction keeps whole records only.
        EXPECT_EQ(std::filesystem::file_size(base / "store" / "AirTempC.dat") % 8, 0u);
        ++seeds;
    }
    EXPECT_GE(seeds, 3u);
    unsetenv("NIMBREL_RUNTIME_DIR");
}

} // namespace
