// Every seed of the value history's fuzz corpus, and every input the fuzzer found and we kept,
// runs through the same code as the fuzzer in the normal build, under the sanitizers of whatever
// build runs the tests.
#include "stationif/fuzz/datastorefuzz.h"
#include "testing/fuzzcorpus/corpusfiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

TEST(FuzzCorpus, EveryDataStoreFileRunsClean)
{
    const char *tmp = std::getenv("NIMBREL_TEST_TMP");
    // Of this process: two runs of the same build's tests may run at once.
    const auto base = std::filesystem::path(tmp && *tmp ? tmp : "/tmp")
        / ("datastore-fuzzcorpus-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "store");
    std::filesystem::create_directories(base / "run");
    setenv("NIMBREL_RUNTIME_DIR", (base / "run").c_str(), 1);
    DataStoreFuzz fuzz(base / "store");
    const auto files = corpusFiles(NIMBREL_FUZZ_CORPUS "/datastore");
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        fuzz.feed(file.bytes.data(), file.bytes.size());
        // Compaction keeps whole records only.
        EXPECT_EQ(std::filesystem::file_size(base / "store" / "AirTempC.dat") % 8, 0u);
    }
    EXPECT_GE(files.size(), 3u);
    unsetenv("NIMBREL_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}

} // namespace
