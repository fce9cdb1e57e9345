#include "app/setup/setupnamesdlg.h"
#include "setupsheettestsupport.h"

#include "app/common/windowmessages.h"
#include "platform/prompter.h"
#include "stationif/wxregistry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <fstream>

using namespace setuptest;
namespace fs = std::filesystem;

namespace {

class NamesPage : public testing::Test
{
protected:
    void SetUp() override
    {
        const char *base = std::getenv("NIMBREL_TEST_TMP");
        // The process id keeps test processes that run at the same time out of each other's
        // directories.
        start = fs::path(base ? base : "/tmp") / ("names-" + std::to_string(::getpid()));
        fs::remove_all(start);
        fs::create_directories(start);
        data.startDirectory = start.string();
        data.wx = &wx;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // A directory without write permission would keep its entries, so the owner's rights come
        // back first; the error codes keep a failed clean-up from throwing.
        fs::permissions(start, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(start, ignored);
    }
    void open()
    {
        page.SetDataPtr(&data);
        page.SetMainWindow(main.target.handle());
        page.Create();
    }
    void name(const char *serial, const char *text)
    {
        registry.WriteString("Identifiers", serial, text, -1);
    }
    std::string stored(const char *serial)
    {
        std::string text;
        // A failed read gives a marker that no test stores, so a deleted name cannot pass for an
        // empty one.
        return registry.ReadString("Identifiers", serial, text, 259, -1) ? text : "<none>";
    }
    QComboBox *serials()
    {
        return qobject_cast<QComboBox *>(page.Control(CSetupNamesDlg::IdSerial));
    }
    QLineEdit *nameEdit()
    {
        return qobject_cast<QLineEdit *>(page.Control(CSetupNamesDlg::IdName));
    }
    void makeFile(const fs::path &path, bool readOnly = false)
    {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the data is written before
        // the permissions are cut to read-only.
        std::ofstream(path) << "data";
        if (readOnly)
            fs::permissions(path, fs::perms::owner_read);
    }

    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    RecordingInterface wx;
    FakeWxData data;
    MainWindowStandIn main;
    CWxRegistry registry;
    fs::path start;
    CSetupNamesDlg page;
};

TEST_F(NamesPage, TheConnectedSensorComesFirstWithItsStoredNameWhateverTheCase)
{
    static_cast<IWxNotifyCallback &>(wx).NotifyInfoNumber(0x7, "P-1", "SN-A", "R");
    name("SN-B", "Mast");
    // Stored in lower case while the sensor reports SN-A: the two must merge into one entry with
    // the sensor's spelling, which is why two entries are expected and not three.
    name("sn-a", "Boat");
    open();
    ASSERT_EQ(page.Entries().size(), 2u);
    EXPECT_EQ(page.Entries()[0].serial, "SN-A");
    EXPECT_EQ(page.Entries()[0].name, "Boat");
    EXPECT_EQ(page.Entries()[1].serial, "SN-B");
    EXPECT_EQ(serials()->itemText(0), "SN-A");
    EXPECT_EQ(nameEdit()->text(), "Boat");
    serials()->setCurrentIndex(1);
    page.OnSelChangeComboSerial();
    EXPECT_EQ(nameEdit()->text(), "Mast");
}

TEST_F(NamesPage, MoreThanTwentyNineStoredNamesWarnOnceAndListThirty)
{
    // Gives S100 to S130, 31 names against a list that stops at 30.
    for (int i = 0; i < 31; ++i)
        name(("S" + std::to_string(100 + i)).c_str(), "n");
    prompter.answer(platform::MessageAnswer::Ok);
    open();
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Maximum Names Exceeded");
    EXPECT_EQ(serials()->count(), 30);
}

TEST_F(NamesPage, NamesWithFileNameCharactersAreCorrectedOrRefused)
{
    name("SN-B", "Mast");
    open();
    nameEdit()->setText("Fore:Mast");
    // Cancel refuses the corrected name and Ok closes the notice that nothing was saved; the edit
    // then goes back to Mast.
    prompter.answer(platform::MessageAnswer::Cancel);
    prompter.answer(platform::MessageAnswer::Ok);
    page.OnButtonApply();
    ASSERT_EQ(prompter.messageBoxes().size(), 2u);
    EXPECT_EQ(prompter.messageBoxes()[0].text,
        "Fore:Mast contains invalid characters.\n\nSelect OK to accept Fore_Mast\nSelect CANCEL "
        "to cancel.\n");
    EXPECT_EQ(prompter.messageBoxes()[1].text, "Changes not saved.\n");
    EXPECT_EQ(stored("SN-B"), "Mast");
    EXPECT_EQ(nameEdit()->text(), "Mast");

    nameEdit()->setText("Fore:Mast");
    prompter.answer(platform::MessageAnswer::Ok);
    page.OnButtonApply();
    EXPECT_EQ(stored("SN-B"), "Fore_Mast");
    EXPECT_EQ(nameEdit()->text(), "Fore_Mast");
    // The broadcast to the main window arrives only once messages are pumped.
    platform::pumpMessages();
    EXPECT_TRUE(main.got(WM_BROADCAST_MSG, BcSensorNames));

    nameEdit()->clear();
    prompter.answer(platform::MessageAnswer::Ok);
    page.OnButtonApply();
    EXPECT_EQ(prompter.messageBoxes().back().text, "No name specified.\nChanges not saved.\n");
    EXPECT_EQ(prompter.messageBoxes().back().caption, "Missing Information");
}

TEST_F(NamesPage, DeleteRemovesTheSensorsFolderCompletelyAndKeepsTheNamedOneOnNo)
{
    name("SN-A", "Boat");
    name("SN-B", "Mast");
    makeFile(start / "SN-A" / "Wind.dat");
    makeFile(start / "SN-A" / "old" / "deep" / "Baro.dat", true);
    // Set after the file is made, since nothing can be created here afterwards; without write
    // permission the file cannot be unlinked either, so the delete has to restore the rights
    // itself.
    fs::permissions(start / "SN-A" / "old" / "deep", fs::perms::owner_read | fs::perms::owner_exec);
    makeFile(start / "Boat" / "Wind.dat");
    open();
    serials()->setCurrentIndex(0);
    // Yes deletes the data under the serial, No keeps the folder under the name, Boat.
    prompter.answer(platform::MessageAnswer::Yes);
    prompter.answer(platform::MessageAnswer::No);
    page.OnButtonDelete();
    ASSERT_EQ(prompter.messageBoxes().size(), 2u);
    EXPECT_EQ(prompter.messageBoxes()[0].text,
        "Are you sure you want to DELETE ALL data associated with SN-A?");
    EXPECT_EQ(prompter.messageBoxes()[1].caption, "Verify Delete Associated Data");
    EXPECT_FALSE(fs::exists(start / "SN-A"));
    EXPECT_TRUE(fs::exists(start / "Boat" / "Wind.dat"));
    EXPECT_EQ(stored("SN-A"), "<none>");
    ASSERT_EQ(page.Entries().size(), 1u);
    EXPECT_EQ(serials()->currentText(), "SN-B");
    EXPECT_EQ(nameEdit()->text(), "Mast");

    // The last item goes: nothing is left to select.
    prompter.answer(platform::MessageAnswer::Yes);
    prompter.answer(platform::MessageAnswer::Yes);
    page.OnButtonDelete();
    EXPECT_EQ(serials()->count(), 0);
    EXPECT_EQ(nameEdit()->text(), "");
}

TEST_F(NamesPage, FolderNamesFromSensorDataCannotLeaveTheStartDirectory)
{
    const fs::path outside = start.parent_path() / ("victim-" + std::to_string(::getpid()));
    makeFile(outside / "keep.txt");
    // A stored serial that climbs out, and a sensor folder holding a link to the outside.
    name("../victim", "x");
    fs::create_directories(start / "SN-L");
    // A recursive delete that followed this link would take keep.txt with it.
    fs::create_directory_symlink(outside, start / "SN-L" / "link");
    name("SN-L", "");
    open();
    for (int i = 0; i < serials()->count(); ++i) {
        serials()->setCurrentIndex(i);
        prompter.answer(platform::MessageAnswer::Yes);
        prompter.answer(platform::MessageAnswer::No);
        page.OnButtonDelete();
        // Cancels the loop's increment: each delete shortens the list, so the next entry is again
        // at index 0 and the loop ends when the list is empty.
        --i;
    }
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_FALSE(fs::exists(start / "SN-L"));
    EXPECT_EQ(stored("../victim"), "<none>");
    // Lies beside the start directory, so TearDown does not reach it.
    fs::remove_all(outside);

    // Either slash, an empty name and a double dot are refused, even in x..y where it is no path
    // step; a space is fine.
    const std::pair<const char *, bool> names[]
        = { { "SN-1", true }, { "..", false }, { ".", false }, { "a/b", false }, { "a\\b", false },
              { "", false }, { "x..y", false }, { "Boat 2", true } };
    for (const auto &[text, ok] : names)
        EXPECT_EQ(CSetupNamesDlg::IsPlainFolderName(text), ok) << text;
}

TEST_F(NamesPage, StorageIdentifierChoice)
{
    open();
    EXPECT_TRUE(
        qobject_cast<QRadioButton *>(page.Control(CSetupNamesDlg::IdNoIdentifier))->isChecked());
    qobject_cast<QRadioButton *>(page.Control(CSetupNamesDlg::IdUseNames))->setChecked(true);
    page.OnButtonApplyStore();
    // Starts at a value the check below rejects, so an untouched variable cannot pass.
    int32_t kind = -1;
    EXPECT_TRUE(registry.ReadNumber({}, "DataStoreIDType", kind, -1));
    EXPECT_EQ(kind, 2);
    CSetupNamesDlg again;
    again.SetDataPtr(&data);
    again.Create();
    EXPECT_TRUE(
        qobject_cast<QRadioButton *>(again.Control(CSetupNamesDlg::IdUseNames))->isChecked());
}

} // namespace
