#include "gatewaylink/fuzz/framereaderfuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Every seed of the fuzz corpus runs through the reader in the normal build, under the
// sanitizers of whatever build runs the tests.
TEST(FuzzCorpus, EverySeedRunsClean)
{
    const std::filesystem::path corpus = NIMBREL_FRAMEREADER_CORPUS;
    int seeds = 0;
    for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        gatewaylink::fuzzFrameReaderOnce(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}
