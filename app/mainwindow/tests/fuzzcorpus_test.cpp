// Every seed of the picture control's fuzz corpus, and every input the fuzzer found and we kept,
// runs through the same code as the fuzzer in the normal build, under the sanitizers of whatever
// build runs the tests.
#include "app/mainwindow/fuzz/pictureexfuzz.h"
#include "testing/fuzzcorpus/corpusfiles.h"

#include <gtest/gtest.h>

namespace {

TEST(FuzzCorpus, EveryPictureRunsClean)
{
    const auto files = corpusFiles(NIMBREL_FUZZ_CORPUS "/gif");
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        fuzzPictureExOnce(file.bytes.data(), file.bytes.size());
    }
    EXPECT_GE(files.size(), 5u);
}

} // namespace
