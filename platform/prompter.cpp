/*
 * Routes questions to the user through one process-wide Prompter, which can be exchanged at run
 * time. The free functions messageBox and fileDialog pass each request to the installed one; until
 * another is set, a built-in prompter logs the request and gives the answer that commits to least.
 * ScriptedPrompter installs itself for its lifetime, answers from a queue and records what it was
 * asked.
 */
#include "platform/prompter.h"

#include "platform/debugoutput.h"
#include "platform/heldclose.h"

#include <atomic>

namespace platform {
namespace {

class CautiousPrompter : public Prompter
{
public:
    MessageAnswer messageBox(const MessageBoxRequest &request) override
    {
        debugOutputF("platform::Prompter: unanswered message box \"%s\": %s\n",
            request.caption.c_str(), request.text.c_str());
        return cautiousAnswer(request.buttons);
    }
    std::optional<std::string> fileDialog(const FileDialogRequest &request) override
    {
        debugOutputF("platform::Prompter: unanswered file dialog \"%s\"\n", request.title.c_str());
        return std::nullopt;
    }
};

CautiousPrompter cautious;
// Holds a plain pointer and owns nothing: an installed prompter must stay alive until another
// replaces it. Null is never stored, so prompter() can dereference it unchecked.
std::atomic<Prompter *> installed { &cautious };

} // namespace

MessageAnswer cautiousAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::AbortRetryIgnore:
        return MessageAnswer::Abort;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
    case MessageButtons::RetryCancel:
        break;
    }
    // Reached by the button sets that have a Cancel button, and by a value that matches no case.
    return MessageAnswer::Cancel;
}

void setPrompter(Prompter *prompter)
{
    installed.store(prompter ? prompter : &cautious);
}

Prompter &prompter()
{
    return *installed.load();
}

MessageAnswer messageBox(const MessageBoxRequest &request)
{
    // A box that only tells something of a window that is closing: the person has asked to
    // close what it tells of, and nothing opens after that.
    if (request.buttons == MessageButtons::Ok && request.weight == MessageWeight::Tells
        && HeldClose::closingUnder(request.owner)) {
        debugOutputF("platform::messageBox: not shown, its window is closing: %s: %s\n",
            request.caption.c_str(), request.text.c_str());
        return MessageAnswer::Ok;
    }
    return prompter().messageBox(request);
}

MessageAnswer messageBox(const std::string &text, const std::string &caption,
    MessageButtons buttons, MessageIcon icon, QObject *owner, MessageDefault defaultButton)
{
    // The request's weight is not set here, so it keeps the default of the struct.
    return messageBox(MessageBoxRequest { text, caption, buttons, icon, owner, defaultButton });
}

std::optional<std::string> fileDialog(const FileDialogRequest &request)
{
    return prompter().fileDialog(request);
}

// The former prompter is remembered before this one takes its place. Nested objects must therefore
// go in reverse order of creation, or a destructor would reinstall one that is already gone.
ScriptedPrompter::ScriptedPrompter()
    : m_previous(&prompter())
{
    setPrompter(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    setPrompter(m_previous);
}

void ScriptedPrompter::answer(MessageAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.emplace_back(answer);
}

void ScriptedPrompter::answerPath(std::optional<std::string> path)
{
    std::lock_guard lock(m_mutex);
    m_answers.emplace_back(std::move(path));
}

MessageAnswer ScriptedPrompter::messageBox(const MessageBoxRequest &request)
{
    std::lock_guard lock(m_mutex);
    m_boxes.push_back(request);
    // Only the front answer is looked at, and only if it is of the right kind. With a path in
    // front, a message box counts as unexpected and gets the cautious answer, while the path stays
    // queued for the next file dialog.
    if (!m_answers.empty() && std::holds_alternative<MessageAnswer>(m_answers.front())) {
        const MessageAnswer a = std::get<MessageAnswer>(m_answers.front());
        m_answers.pop_front();
        return a;
    }
    ++m_unexpected;
    return cautiousAnswer(request.buttons);
}

std::optional<std::string> ScriptedPrompter::fileDialog(const FileDialogRequest &request)
{
    std::lock_guard lock(m_mutex);
    m_dialogs.push_back(request);
    if (!m_answers.empty()
        && std::holds_alternative<std::optional<std::string>>(m_answers.front())) {
        // The outer queue entry tells that an answer was scripted; the optional inside may still
        // be empty, which is a scripted dialog without a path and not counted as unexpected.
        auto a = std::get<std::optional<std::string>>(std::move(m_answers.front()));
        m_answers.pop_front();
        return a;
    }
    ++m_unexpected;
    return std::nullopt;
}

std::vector<MessageBoxRequest> ScriptedPrompter::messageBoxes() const
{
    std::lock_guard lock(m_mutex);
    // Returned as a copy made under the lock, so the caller can read it while other threads go on
    // asking.
    return m_boxes;
}

std::vector<FileDialogRequest> ScriptedPrompter::fileDialogs() const
{
    std::lock_guard lock(m_mutex);
    return m_dialogs;
}

int ScriptedPrompter::unexpected() const
{
    std::lock_guard lock(m_mutex);
    return m_unexpected;
}

size_t ScriptedPrompter::answersLeft() const
{
    std::lock_guard lock(m_mutex);
    return m_answers.size();
}

} // namespace platform
