// Every seed of the bitmap and sea-trial fuzz corpora, and every input the fuzzers found and we
// kept, runs through the same code as the fuzzers in the normal build, under the sanitizers of
// whatever build runs the tests.
#include "app/setup/fuzz/seatrialfuzz.h"
#include "app/setup/fuzz/setupdibfuzz.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> inputs(const char *target)
{
    std::vector<std::vector<uint8_t>> all;
    for (const auto &entry :
        std::filesystem::directory_iterator(std::filesystem::path(NIMBREL_FUZZ_CORPUS) / target)) {
        std::ifstream in(entry.path(), std::ios::binary);
        all.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

TEST(FuzzCorpus, EveryBitmapRunsClean)
{
    const auto all = inputs("bitmap");
    for (const auto &bytes : all)
        fuzzSetupDibOnce(bytes.data(), bytes.size());
    EXPECT_GE(all.size(), 5u);
}

TEST(FuzzCorpus, EverySeaTrialRunsClean)
{
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QDir(folder.path()).mkdir(QStringLiteral("LOGFILES"));
    QDir::setCurrent(folder.path());
    const auto all = inputs("seatrial");
    {
        CCalPaddleDlg dialog;
        for (const auto &bytes : all) {
            fuzzSeaTrialOnce(dialog, bytes.data(), bytes.size());
            EXPECT_LE(dialog.replay().pulses.size(), size_t(CCalPaddleDlg::kMaxReplay));
        }
    }
    QDir::setCurrent(previous);
    EXPECT_GE(all.size(), 3u);
}

} // namespace
