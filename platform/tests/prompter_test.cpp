/*
 * Checks how questions to the user are answered when no user is there. messageBox and fileDialog
 * ask the current prompter; with none installed they fall back to a cautious answer or no path. A
 * ScriptedPrompter installs itself for its lifetime, hands out queued answers in order and records
 * what was asked.
 */
#include "platform/prompter.h"

#include "platform/debugoutput.h"

#include <gtest/gtest.h>

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

TEST(Prompter, CautiousAnswerIsTheLeastHarmfulButton)
{
    // Where a Cancel button exists it is chosen; otherwise the choice is No or Abort, and Ok only
    // where it is the sole button.
    const std::pair<MessageButtons, MessageAnswer> cases[] = {
        { MessageButtons::Ok, MessageAnswer::Ok },
        { MessageButtons::OkCancel, MessageAnswer::Cancel },
        { MessageButtons::YesNo, MessageAnswer::No },
        { MessageButtons::YesNoCancel, MessageAnswer::Cancel },
        { MessageButtons::RetryCancel, MessageAnswer::Cancel },
        { MessageButtons::AbortRetryIgnore, MessageAnswer::Abort },
    };
    for (const auto &[buttons, answer] : cases)
        EXPECT_EQ(platform::cautiousAnswer(buttons), answer) << int(buttons);
}

TEST(Prompter, WithoutAPrompterQuestionsAreLoggedAndGetTheCautiousAnswer)
{
    platform::DebugOutputCapture capture;
    EXPECT_EQ(
        platform::messageBox("Save?", "Simulating", MessageButtons::YesNo), MessageAnswer::No);
    EXPECT_TRUE(capture.contains("Save?"));
    EXPECT_EQ(platform::fileDialog({}), std::nullopt);
}

TEST(Prompter, ScriptedAnswersComeInOrderAndQuestionsAreRecorded)
{
    platform::ScriptedPrompter script;
    script.answer(MessageAnswer::Retry);
    script.answerPath("/tmp/firmware.qz");
    // An empty optional scripts a dialog that the user cancels. It counts as an answer, so the
    // folder request below is not unexpected.
    script.answerPath(std::nullopt);

    EXPECT_EQ(platform::messageBox(
                  "No sensor detected", "", MessageButtons::AbortRetryIgnore, MessageIcon::Warning),
        MessageAnswer::Retry);
    platform::FileDialogRequest open;
    open.title = "Firmware";
    open.filters = { { "Firmware files", "*.qz" } };
    EXPECT_EQ(platform::fileDialog(open), "/tmp/firmware.qz");
    platform::FileDialogRequest folder;
    folder.kind = platform::FileDialogKind::Folder;
    EXPECT_EQ(platform::fileDialog(folder), std::nullopt);
    EXPECT_EQ(script.unexpected(), 0);
    EXPECT_EQ(script.answersLeft(), 0u);

    const auto boxes = script.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No sensor detected");
    EXPECT_EQ(boxes[0].buttons, MessageButtons::AbortRetryIgnore);
    EXPECT_EQ(boxes[0].icon, MessageIcon::Warning);
    const auto dialogs = script.fileDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].title, "Firmware");
    EXPECT_EQ(dialogs[1].kind, platform::FileDialogKind::Folder);
}

TEST(Prompter, UnscriptedOrMismatchedQuestionsCountAsUnexpected)
{
    platform::ScriptedPrompter script;
    script.answerPath("/x");
    // A message box where a path was scripted: cautious answer, and the path stays queued.
    EXPECT_EQ(platform::messageBox("?", "", MessageButtons::OkCancel), MessageAnswer::Cancel);
    EXPECT_EQ(script.unexpected(), 1);
    EXPECT_EQ(script.answersLeft(), 1u);
    // The path that the message box could not use is still first in the queue. The next dialog
    // finds the queue empty, which raises the unexpected count to 2.
    EXPECT_EQ(platform::fileDialog({}), "/x");
    EXPECT_EQ(platform::fileDialog({}), std::nullopt);
    EXPECT_EQ(script.unexpected(), 2);
}

TEST(Prompter, ScriptedPrompterRestoresThePreviousOne)
{
    // Scripted prompters nest: the inner one takes over while it lives, and its end brings back
    // the outer one, so they must end in reverse order.
    platform::ScriptedPrompter outer;
    {
        platform::ScriptedPrompter inner;
        EXPECT_EQ(&platform::prompter(), &inner);
    }
    EXPECT_EQ(&platform::prompter(), &outer);
}
