/*
 * Replays the files of the fuzz corpus directory as ordinary unit tests, read as raw bytes. One
 * pass sends each input through the fuzz entry point and expects zero back; the other feeds each
 * seed to a fresh sentence reader, with the proprietary command set attached, and checks that it
 * still decodes without a dropped line.
 */
#include "station0183/proprietarycommandset.h"
#include "station0183/sentencereader.h"
#include "station0183/tests/recordingcallback.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FuzzCorpus, EveryInputRunsThroughTheFuzzTarget)
{
    size_t inputs = 0;
    for (const auto &entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) {
        const std::string data = readFile(entry.path());
        EXPECT_EQ(
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.data()), data.size()), 0)
            << entry.path();
        ++inputs;
    }
    // An empty directory would let the loop pass without testing anything, so a minimum is
    // required.
    EXPECT_GE(inputs, 10u);
}

TEST(FuzzCorpus, SeedsAreMostlyValidSentences)
{
    // The seeds are meant to reach the decoders; a seed that no longer decodes has gone stale.
    for (const auto &entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) {
        if (entry.path().filename() == "faults" || entry.path().filename().string().size() == 40)
            continue; // the fault seed, and inputs the fuzzer found (named by their hash)
        RecordingCallback cb;
        CProprietaryCommandSet commands;
        CSentenceReader reader(&cb);
        reader.setProprietaryHandler(&commands);
        reader.feed(readFile(entry.path()), ReaderClock {});
        EXPECT_GT(reader.counters().valid, 0u) << entry.path();
        EXPECT_EQ(
            reader.counters().badChecksum + reader.counters().garbage + reader.counters().overLong,
            0u)
            << entry.path();
        // A sentence can be valid and still lead to no operation, so this seed is checked through
        // the counters alone.
        if (entry.path().filename() != "encapsulated") {
            EXPECT_FALSE(cb.calls().empty()) << entry.path();
        }
    }
}

} // namespace
