// The program's start-up on each bus's emulator with a raw data log stored as switched on: a log
// whose folder is gone (a memory stick not plugged in, a folder deleted) is told once, as Apply
// tells it, and the stored choice is kept; a log that can be written is not told.
#include "mainwindowendtoend.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace startuplog {
namespace {

using namespace mainwindowendtoend;

struct StoredLog
{
    const char *name;
    bool nmea2000;
    bool folderExists;
};

// Names the case in test listings.
void PrintTo(const StoredLog &c, std::ostream *os)
{
    *os << c.name;
}

class StoredRawLog : public MainWindowEndToEnd, public testing::WithParamInterface<StoredLog>
{
protected:
    void SetUp() override
    {
        if (GetParam().nmea2000) {
            ASSERT_NO_FATAL_FAILURE(startGateway());
        } else {
            CInstrumentEmulator::Options options;
            options.drift = false;
            ASSERT_NO_FATAL_FAILURE(startInstrument(options));
        }
        folder = GetParam().folderExists ? hives.dir / "raw logs"
                                         : hives.dir / "stick not plugged in" / "logs";
        if (GetParam().folderExists)
            std::filesystem::create_directory(folder);
        using hivehelpers::store;
        using hivehelpers::User;
        store(User, kConnect1, "LogRawFlag", platform::RegistryValue::number(1));
        store(User, kConnect1, "Raw Data Log Path", platform::RegistryValue::text(folder.string()));
    }

    // The texts of the "Log File Error" boxes shown so far, one line each.
    std::vector<std::string> logBoxes() const
    {
        std::vector<std::string> texts;
        for (const auto &box : prompter.messageBoxes())
            if (box.caption == "Log File Error")
                texts.push_back(box.text);
        return texts;
    }

    std::filesystem::path folder;
};

TEST_P(StoredRawLog, AtStartALogThatCannotBeWrittenIsToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const std::vector<std::string> boxes = logBoxes();
    if (GetParam().folderExists) {
        EXPECT_TRUE(boxes.empty()) << "told of a log that is written: " << boxes.front();
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                std::error_code error;
                return !std::filesystem::is_empty(folder, error);
            },
            kWaitMs))
            << "no log file opened in " << folder;
    } else {
        ASSERT_EQ(boxes.size(), 1u) << "start-up did not tell once of the raw log in " << folder;
        EXPECT_EQ(boxes.front(),
            "Unable to write the raw data log to\n  " + folder.string()
                + "\n\nNothing is logged. Check that the folder exists and that you may write "
                  "to it.");
    }
    // The person's choice stays stored: the folder may come back.
    const auto path = hivehelpers::stored(hivehelpers::User, kConnect1, "Raw Data Log Path");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->toText(), folder.string());
    const auto on = hivehelpers::stored(hivehelpers::User, kConnect1, "LogRawFlag");
    ASSERT_TRUE(on.has_value());
    EXPECT_EQ(on->toNumber(), 1u);
}

INSTANTIATE_TEST_SUITE_P(EitherBus, StoredRawLog,
    testing::Values(StoredLog { "Nmea0183FolderGone", false, false },
        StoredLog { "Nmea0183FolderThere", false, true },
        StoredLog { "Nmea2000FolderGone", true, false },
        StoredLog { "Nmea2000FolderThere", true, true }),
    [](const testing::TestParamInfo<StoredLog> &info) { return std::string(info.param.name); });

} // namespace
} // namespace startuplog
