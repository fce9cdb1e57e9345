// Every seed of the picture control's fuzz corpus, and every input the fuzzer found and we kept,
// runs through the same code as the fuzzer in the normal build, under the sanitizers of whatever
// build runs the tests.
#include "app/mainwindow/fuzz/pictureexfuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(FuzzCorpus, EveryPictureRunsClean)
{
    size_t seeds = 0;
    for (const auto &entry : std::filesystem::directory_iterator(NIMBREL_FUZZ_CORPUS "/gif")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes(
            (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        fuzzPictureExOnce(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 5u);
}

} // namespace
