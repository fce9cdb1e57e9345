#pragma once

#include "platform/prompter.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The questions of an unattended run: answers given in advance ("yes,ok", say) serve the
// questions that offer them, in order; every other question gets the cautious answer and file
// dialogs are cancelled. Questions are written to the debug output as they are answered.
class CUnattendedPrompter : public platform::Prompter
{
public:
    // Answers from a comma-separated list of ok, cancel, yes, no, retry, abort, ignore (any
    // letter case); false, and no answers kept, when a word is none of these.
    bool SetAnswers(std::string_view list);

    platform::MessageAnswer messageBox(const platform::MessageBoxRequest &request) override;
    std::optional<std::string> fileDialog(const platform::FileDialogRequest &request) override;

    size_t AnswersLeft() const;

private:
    mutable std::mutex m_mutex;
    std::deque<platform::MessageAnswer> m_answers;
};
