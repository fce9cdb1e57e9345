// The program's start-up on each bus's emulator with a raw data log stored as switched on: a log
// whose folder is gone (a memory stick not plugged in, a folder deleted) is told once, as Apply
// tells it, nothing is made in the folder's place, and the stored choice is kept; a log that can
// be written is written, also when the gateway connects only after the start-up page.
#include "app/common/statusdlg.h"
#include "mainwindowendtoend.h"
#include "platform/registry.h"

#include <QTimer>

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

enum class Folder {
    There,
    Deleted, // the folder above it is still there
    Gone, // the folder above it is gone too: a memory stick not plugged in
};

struct StoredLog
{
    const char *name;
    bool nmea2000;
    Folder folder;
    // The person closes the box of the gateway's search, so the gateway connects only after the
    // start-up page, which is closed as Escape closes it.
    bool searchGivenUp = false;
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
            // Slow answers: the search is still running when its box is closed.
            n2kemu::EmulatorFaults faults;
            faults.responseDelayMs = GetParam().searchGivenUp ? 300 : 0;
            gateway->setFaults(faults);
        } else {
            CInstrumentEmulator::Options options;
            options.drift = false;
            ASSERT_NO_FATAL_FAILURE(startInstrument(options));
        }
        folder = GetParam().folder == Folder::Gone ? hives.dir / "stick not plugged in" / "logs"
                                                   : hives.dir / "raw logs";
        if (GetParam().folder == Folder::There)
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

    // Start-up as the person meets it: with the gateway's search given up, the page that follows
    // is closed.
    void start()
    {
        if (!GetParam().searchGivenUp) {
            ASSERT_NO_FATAL_FAILURE(startWindow());
            return;
        }
        bool searchGivenUp = false;
        QTimer person;
        QObject::connect(&person, &QTimer::timeout, [&] {
            if (CStatusDlg *box = shownStatusBox(); box && !searchGivenUp) {
                searchGivenUp = true;
                box->close();
            }
        });
        person.start(10);
        const std::vector<std::string> pages = startWindowAndClosePages();
        person.stop();
        ASSERT_TRUE(searchGivenUp);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_TRUE(dlg->Station()->IsConnected(-1))
            << "the gateway was not connected after the page";
    }

    std::filesystem::path folder;
};

TEST_P(StoredRawLog, AtStartALogThatCannotBeWrittenIsToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::vector<std::string> boxes = logBoxes();
    if (GetParam().folder == Folder::There) {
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
        // A file in the folder's place would stand in its way when the person makes it again.
        EXPECT_FALSE(std::filesystem::exists(folder)) << "made in the folder's place: " << folder;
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
    testing::Values(StoredLog { "Nmea0183FolderGone", false, Folder::Gone },
        StoredLog { "Nmea0183FolderDeleted", false, Folder::Deleted },
        StoredLog { "Nmea0183FolderThere", false, Folder::There },
        StoredLog { "Nmea2000FolderGone", true, Folder::Gone },
        StoredLog { "Nmea2000FolderDeleted", true, Folder::Deleted },
        StoredLog { "Nmea2000FolderThere", true, Folder::There },
        StoredLog { "Nmea2000SearchGivenUpFolderDeleted", true, Folder::Deleted, true },
        StoredLog { "Nmea2000SearchGivenUpFolderThere", true, Folder::There, true }),
    [](const testing::TestParamInfo<StoredLog> &info) { return std::string(info.param.name); });

} // namespace
} // namespace startuplog
