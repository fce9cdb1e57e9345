/*
 * Checks how the self-test results dialog turns a thirty-byte reply into a status, rows on screen
 * and a saved text file. The tests build a reply with results(), hand it to UpdatePOST with an
 * optional identity and data accessor, then read back the status, rows or text. The saving tests
 * queue the prompter's answers before calling OnBnClickedFile, because the call asks for them
 * while it runs. One test goes through the hardware page instead, to cover messages arriving in
 * either order.
 */
#include "app/setup/setuppostdlg.h"
#include "setupsheettestsupport.h"

#include "app/common/statusdlg.h"
#include "app/setup/setuphardwaredlg.h"
#include "platform/prompter.h"

#include <QChildEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace setuptest;

namespace {

// Builds a reply from item and value pairs. Items not listed hold 255, which the dialog treats as
// not fitted, so results({}) is a reply with nothing fitted.
std::array<uint8_t, 30> results(std::initializer_list<std::pair<int, int>> set)
{
    std::array<uint8_t, 30> r;
    r.fill(255);
    for (auto [item, value] : set)
        r[item] = uint8_t(value);
    return r;
}

std::filesystem::path tempFolder(const char *name)
{
    const char *base = std::getenv("NIMBREL_TEST_TMP");
    // Of this process: two runs of the same build's tests may run at once.
    auto path = std::filesystem::path(base ? base : "/tmp")
        / (std::string(name) + "-" + std::to_string(::getpid()));
    // Process numbers are reused, so a folder left by an earlier run may have the same name;
    // emptying it keeps old files from satisfying a test.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// Counts the status boxes shown over a dialog (the "Saved to File" notice is one).
class StatusBoxWatch : public QObject
{
public:
    // Qt sends child events to the parent, so the filter sits on the dialog that the status box is
    // opened over.
    explicit StatusBoxWatch(QWidget &dialog) { dialog.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // ChildAdded would come too early: the child is then still being constructed and the cast
        // to CStatusDlg would fail. By ChildPolished its full type is in place.
        if (event->type() == QEvent::ChildPolished
            && dynamic_cast<CStatusDlg *>(static_cast<QChildEvent *>(event)->child()))
            ++shown;
        return false;
    }
    int shown = 0;
};

TEST(SelfTestResults, StatusIsTheSumOfTheFittedItems)
{
    CSetupPOSTDlg dlg;
    EXPECT_EQ(dlg.GetPOSTStatus(), CSetupPOSTDlg::NoStatus);
    // Two fitted items that both pass add up to 0, which has to stay distinct from NoStatus.
    auto r = results({ { 0, 0 }, { 9, 0 } });
    dlg.UpdatePOST(r.data(), nullptr, nullptr);
    EXPECT_EQ(dlg.GetPOSTStatus(), 0);
    // The new reply replaces the old one: 2 + 5 = 7, with the 28 items at 255 left out of the sum.
    r = results({ { 0, 2 }, { 13, 5 } });
    dlg.UpdatePOST(r.data(), nullptr, nullptr);
    EXPECT_EQ(dlg.GetPOSTStatus(), 7);
    dlg.ClearResults();
    EXPECT_EQ(dlg.GetPOSTStatus(), CSetupPOSTDlg::NoStatus);
}

TEST(SelfTestResults, DateAndTimeStampFromTheClockText)
{
    // The second text pads its day with a space, which must become 04. Seconds are cut off, not
    // rounded: 09:05:59 gives 09:05.
    const std::pair<const char *, std::pair<const char *, const char *>> cases[] = {
        { "Wed Jan 02 14:35:07 2013", { "Jan 02, 2013", "14:35" } },
        { "Mon Dec  4 09:05:59 2026", { "Dec 04, 2026", "09:05" } },
    };
    for (const auto &[text, expected] : cases) {
        std::string date, time;
        CSetupPOSTDlg::DateTimeStamp(text, date, time);
        EXPECT_EQ(date, expected.first) << text;
        EXPECT_EQ(time, expected.second) << text;
    }
}

TEST(SelfTestResults, FileTextHasTheStampIdentityAndOneLinePerFittedItem)
{
    CSetupPOSTDlg dlg;
    const CSetupPOSTDlg::Identity identity { "KX410", "Stelvane", "SN-1", 2 };
    auto r = results({ { 0, 0 }, { 14, 12 } });
    dlg.UpdatePOST(r.data(), &identity, nullptr);
    // The stamp lines end at column 46: 33 + 1 + 12 characters for the date and 40 + 1 + 5 for the
    // time. An item's name and padding fill 41 columns, and one more space precedes the result.
    const std::string expected = std::string(33, ' ') + " Jan 02, 2013\n" + std::string(40, ' ')
        + " 14:35\n\nKX410\n  PN:  Stelvane\n  SN:  SN-1\n  OEM: 2\n\n" + "Internal Communication "
        + std::string(18, ' ') + " PASS\n" + "Compass Sensor " + std::string(26, ' ') + " 12\n";
    EXPECT_EQ(dlg.ResultsText("Jan 02, 2013", "14:35"), expected);
    // Every result starts in column 43.
    EXPECT_EQ(expected.find("PASS") - expected.find("Internal"), 42u);

    // No OEM number: no OEM line; nothing fitted: no result lines.
    const CSetupPOSTDlg::Identity plain { "KX410", "P", "S", -1 };
    auto none = results({});
    dlg.UpdatePOST(none.data(), &plain, nullptr);
    // One-character stamps still end at column 46, now after 44 + 1 spaces, so the padding follows
    // the length of the text.
    EXPECT_EQ(dlg.ResultsText("d", "t"),
        std::string(44, ' ') + " d\n" + std::string(44, ' ')
            + " t\n\nKX410\n  PN:  P\n  SN:  S\n\n");
}

TEST(SelfTestResults, RowsAreBuiltWhenShownAndRebuiltByANewReply)
{
    CSetupPOSTDlg dlg;
    // Item 18 is set to 255 explicitly and gets no row. Rows are numbered without gaps, so row 1
    // shows item 4.
    auto r = results({ { 0, 0 }, { 4, 3 }, { 18, 255 } });
    dlg.UpdatePOST(r.data(), nullptr, nullptr);
    dlg.show();
    EXPECT_EQ(dlg.RowCount(), 2);
    EXPECT_EQ(dlg.RowText(0), "Internal Communication: PASS");
    EXPECT_EQ(dlg.RowText(1), "Water Temperature Sensor: 3");
    auto all = results({});
    for (int i = 0; i < 30; ++i)
        all[i] = 0;
    // The dialog is still open here, so the rows must change from 2 to 30 without another show().
    dlg.UpdatePOST(all.data(), nullptr, nullptr);
    EXPECT_EQ(dlg.RowCount(), 30);
    // Closing the dialog drops its rows.
    dlg.accept();
    EXPECT_EQ(dlg.RowCount(), 0);
}

TEST(SelfTestResults, SavedToTheChosenFileAndTheFolderRemembered)
{
    platform::ScriptedPrompter prompter;
    FakeWxData data;
    const auto folder = tempFolder("post-save");
    data.startDirectory = folder.string();
    std::filesystem::create_directories(folder / "POST");
    CSetupPOSTDlg dlg;
    StatusBoxWatch statusBoxes(dlg);
    const CSetupPOSTDlg::Identity identity { "KX410", "Stelvane", "SN-1", -1 };
    auto r = results({ { 15, 0 } });
    dlg.UpdatePOST(r.data(), &identity, &data);

    const auto file = folder / "out.txt";
    prompter.answerPath(file.string());
    EXPECT_TRUE(dlg.OnBnClickedFile());
    EXPECT_EQ(statusBoxes.shown, 1);
    // An assertion that stops the test, since the next line indexes the first entry.
    ASSERT_EQ(prompter.fileDialogs().size(), 1u);
    EXPECT_EQ(prompter.fileDialogs()[0].initialPath, (folder / "POST").string());
    // The folder of the chosen file is remembered, not the file's path nor the POST folder the
    // dialog started in.
    EXPECT_EQ(data.savePath, folder.string());
    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    // With an OEM number of -1, the blank line follows the serial number directly.
    EXPECT_NE(content.str().find("KX410\n  PN:  Stelvane\n  SN:  SN-1\n\nGPS Receiver"),
        std::string::npos);

    // A file that cannot be written is reported.
    prompter.answerPath((folder / "missing" / "x.txt").string());
    // Answers the error box. The folder "missing" is never created, so the failure comes at
    // opening, before anything is written.
    prompter.answer(platform::MessageAnswer::Ok);
    EXPECT_FALSE(dlg.OnBnClickedFile());
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "File Open Error");
    // A cancelled dialog writes nothing.
    prompter.answerPath(std::nullopt);
    EXPECT_FALSE(dlg.OnBnClickedFile());
}

// The saved file names the sensor as the hardware page shows it, whichever of the self-test
// results and the part and serial numbers comes first (on NMEA 2000 the numbers come last).
TEST(SelfTestResults, SavedFileNamesTheSensorTheHardwarePageShows)
{
    // Copies at most one byte less than kReplyTextBytes, so a field of that size keeps its last
    // byte for the terminator.
    const auto put
        = [](char *field, const char *text) { std::strncpy(field, text, kReplyTextBytes - 1); };
    ReplyModel model;
    model.valid = 1;
    put(model.model, "KX420");
    ReplyVersion version;
    version.pairValid[0] = 1;
    put(version.pairs[0][0], "1.005");
    put(version.text[2], "9");
    // Ends up as the "OEM: 7" line of the saved file.
    version.item0 = 7;
    ReplyIdentity number;
    number.flags = 3;
    number.valid = 1;
    put(number.text[0], "Stelvane 200");
    put(number.text[1], "SN-0042");
    const auto selfTest = results({ { 15, 0 } });

    // Each pass builds its own page, data and emptied folder, so nothing from the first order can
    // make the second one succeed.
    for (const bool numbersLast : { false, true }) {
        SCOPED_TRACE(numbersLast ? "numbers after the self-test" : "numbers first");
        testsupport::TempHives hives;
        platform::ScriptedPrompter prompter;
        RecordingInterface wx(WxBus2000);
        FakeWxData data;
        data.wx = &wx;
        const auto folder = tempFolder("post-identity");
        data.startDirectory = folder.string();
        CSetupHardwareDlg page;
        page.SetDataPtr(&data);
        page.Create();
        page.ProcessModel(&model);
        page.ProcessVersionMsg(&version);
        if (!numbersLast)
            page.ProcessNumberMsg(&number);
        page.ProcessPOSTMsg(selfTest.data());
        if (numbersLast)
            page.ProcessNumberMsg(&number);

        const auto file = folder / "post.txt";
        prompter.answerPath(file.string());
        ASSERT_TRUE(page.POSTDlg().OnBnClickedFile());
        std::ifstream in(file);
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_NE(content.str().find("KX420\n  PN:  Stelvane 200\n  SN:  SN-0042\n  OEM: 7\n\n"),
            std::string::npos)
            << content.str();
    }
}

TEST(SelfTestResults, AFileThatCannotBeWrittenIsReportedNotSaved)
{
    // Opening works, writing does not: the device has no room.
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    platform::ScriptedPrompter prompter;
    CSetupPOSTDlg dlg;
    StatusBoxWatch statusBoxes(dlg);
    auto r = results({ { 0, 0 } });
    const CSetupPOSTDlg::Identity identity { "KX410", "Stelvane", "SN-1", -1 };
    dlg.UpdatePOST(r.data(), &identity, nullptr);
    prompter.answerPath("/dev/full");
    prompter.answer(platform::MessageAnswer::Ok);
    // A buffered write may fail only when it is flushed or closed, so success can't be judged from
    // opening the file alone.
    EXPECT_FALSE(dlg.OnBnClickedFile());
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "File Write Error");
    EXPECT_EQ(prompter.messageBoxes()[0].text,
        "Unable to write\n  /dev/full\n\nThe results were NOT saved.\nCheck the free space of "
        "the disk.");
    // The "Saved to File" notice must not appear after a failed write.
    EXPECT_EQ(statusBoxes.shown, 0);
    // The button must be enabled again after the failure.
    EXPECT_TRUE(dlg.findChild<QPushButton *>(QStringLiteral("control1543"))->isEnabled());
}

} // namespace
