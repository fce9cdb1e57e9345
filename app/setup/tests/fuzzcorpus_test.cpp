// Every seed of the bitmap and sea-trial fuzz corpora, and every input the fuzzers found and we
// kept, runs through the same code as the fuzzers in the normal build, under the sanitizers of
// whatever build runs the tests.
#include "app/setup/fuzz/seatrialfuzz.h"
#include "app/setup/fuzz/setupdibfuzz.h"
#include "testing/fuzzcorpus/corpusfiles.h"

#include <QDir>
#include <QTemporaryDir>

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
