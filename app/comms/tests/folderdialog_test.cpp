/*
 * Runs the folder chooser against queued answers instead of a real browser, then reads back its
 * result code, path, display name and status text. The dialog is not handed the prompter, so one
 * must be alive before DoModal is called. Each DoModal takes the next answer in order. The root
 * folder is checked against a real directory, without running the browser.
 */
#include "app/comms/folderdialog.h"

#include "platform/prompter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr unsigned kCommsFlags = CFolderDialog::BIF_RETURNONLYFSDIRS | CFolderDialog::BIF_EDITBOX
    | CFolderDialog::BIF_NEWDIALOGSTYLE;

TEST(FolderDialog, ChosenFolderAndItsDisplayName)
{
    platform::ScriptedPrompter prompter;
    prompter.answerPath(std::string("/var/log/nimbrel"));
    CFolderDialog dialog(QStringLiteral("Select the destination folder for log files:"),
        QStringLiteral("/tmp/old"), nullptr, kCommsFlags);
    // The three bits are 0x01, 0x10 and 0x40, as in the Windows shell, and do not overlap.
    EXPECT_EQ(kCommsFlags, 0x51u);
    EXPECT_EQ(dialog.DoModal(), CFolderDialog::IDOK);
    EXPECT_EQ(dialog.GetFolderPath(), QStringLiteral("/var/log/nimbrel"));
    EXPECT_EQ(dialog.GetDisplayName(), QStringLiteral("nimbrel"));
    const auto asked = prompter.fileDialogs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, platform::FileDialogKind::Folder);
    EXPECT_EQ(asked[0].title, "Select the destination folder for log files:");
    EXPECT_EQ(asked[0].initialPath, "/tmp/old");
    // Without BIF_STATUSTEXT the selection leaves no status text.
    EXPECT_TRUE(dialog.StatusText().isEmpty());
}

TEST(FolderDialog, CancelEmptyChoiceAndStatusText)
{
    platform::ScriptedPrompter prompter;
    // No value stands for a cancelled browser and an empty string for a choice without a path, so
    // the three runs must return IDCANCEL, -1 and IDOK in this order.
    prompter.answerPath(std::nullopt);
    prompter.answerPath(std::string());
    prompter.answerPath(std::string("/srv/data"));

    CFolderDialog dialog(QStringLiteral("t"), QString(), nullptr, CFolderDialog::BIF_STATUSTEXT);
    EXPECT_EQ(dialog.DoModal(), CFolderDialog::IDCANCEL);
    EXPECT_TRUE(dialog.GetFolderPath().isEmpty());
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_TRUE(dialog.GetFolderPath().isEmpty());
    EXPECT_EQ(dialog.DoModal(), CFolderDialog::IDOK);
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("/srv/data"));
    // An empty initial folder opens at the browser's own default.
    EXPECT_EQ(prompter.fileDialogs().front().initialPath, "");
    EXPECT_EQ(prompter.unexpected(), 0);
}

TEST(FolderDialog, RootFolderMustExist)
{
    QTemporaryDir dir;
    CFolderDialog dialog(QStringLiteral("t"), QString(), nullptr, kCommsFlags);
    EXPECT_TRUE(dialog.SetRootFolder(dir.path()));
    EXPECT_EQ(dialog.RootFolder(), dir.path());
    // A path that does not exist is refused and the earlier root stays; a null one is accepted and
    // clears it.
    EXPECT_FALSE(dialog.SetRootFolder(dir.path() + QStringLiteral("/missing")));
    EXPECT_EQ(dialog.RootFolder(), dir.path());
    EXPECT_TRUE(dialog.SetRootFolder(nullptr));
    EXPECT_TRUE(dialog.RootFolder().isEmpty());
    // Outside a running browser selection and status text go nowhere.
    dialog.SetStatusText(QStringLiteral("x"));
    EXPECT_TRUE(dialog.StatusText().isEmpty());
}

} // namespace
