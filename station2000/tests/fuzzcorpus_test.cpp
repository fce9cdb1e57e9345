// Every seed of the fuzz corpora, and every input the fuzzers found and we kept, runs through
// the same code as the fuzzers in the normal build, under the sanitizers of whatever build runs
// the tests.
#include "station2000/fuzz/firmwarefilefuzz.h"
#include "station2000/fuzz/n2kreceivefuzz.h"
#include "station2000/tests/decodertest.h"
#include "testing/fuzzcorpus/corpusfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> inputs(const char *target)
{
    std::vector<std::vector<uint8_t>> all;
    for (auto &file : corpusFiles(std::filesystem::path(NIMBREL_FUZZ_CORPUS) / target))
        all.push_back(std::move(file.bytes));
    return all;
}

TEST(FuzzCorpus, EveryReceivedMessageRunsClean)
{
    N2kReceiveFuzz fuzz(testTempDir("fuzzcorpus"));
    const auto all = inputs("receive");
    for (const auto &bytes : all)
        fuzz.feed(bytes.data(), bytes.size());
    EXPECT_GE(all.size(), 10u);
}

TEST(FuzzCorpus, EveryFirmwareFileRunsClean)
{
    const auto all = inputs("firmware");
    for (const auto &bytes : all)
        fuzzFirmwareFileOnce(bytes.data(), bytes.size());
    EXPECT_GE(all.size(), 3u);
}

} // namespace
