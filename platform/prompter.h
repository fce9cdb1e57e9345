#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QObject;

namespace platform {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };
// The button that Enter presses, counted in the order the buttons are named above.
enum class MessageDefault { First, Second, Third };
// Whether a box with only OK may be left out while what it tells of is closing. One that only
// tells may; the outcome of a job that changed the sensor must reach the person, and so must a
// box whose OK lets something go ahead.
enum class MessageWeight { Tells, MustReach };

struct MessageBoxRequest
{
    std::string text;
    std::string caption; // empty: "Error" for an error icon, else the program's name
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    QObject *owner = nullptr; // the widget the box belongs to
    MessageDefault defaultButton = MessageDefault::First; // one past the last: the first
    MessageWeight weight = MessageWeight::Tells;
};

struct FileFilter
{
    std::string description; // "Firmware files"
    std::string patterns; // "*.qz;*.hex"
};

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest
{
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;
    std::string initialPath; // a folder, or a file to preselect
    std::vector<FileFilter> filters;
    std::string defaultSuffix; // added to a saved name without one ("txt")
    QObject *owner = nullptr; // the widget the dialog belongs to
};

// Everything that asks the user something goes through one prompter, so tests can answer.
// The program installs the Qt one; without one, questions are written to the debug output and
// get the cautious answer (see cautiousAnswer) and file dialogs are cancelled.
class Prompter
{
public:
    virtual ~Prompter() = default;
    virtual MessageAnswer messageBox(const MessageBoxRequest &request) = 0;
    // The chosen path, or nullopt when cancelled.
    virtual std::optional<std::string> fileDialog(const FileDialogRequest &request) = 0;
};

// Ok for an Ok box, No for Yes/No, Abort for Abort/Retry/Ignore, otherwise Cancel.
MessageAnswer cautiousAnswer(MessageButtons buttons);

// Installs `prompter` for the process (nullptr: the built-in cautious one); it must outlive its
// installation.
void setPrompter(Prompter *prompter);
Prompter &prompter();

// Shortcuts through the installed prompter. A box with only OK that only tells is not shown while
// the window it belongs to, or one below that, is closing (HeldClose::closingUnder): it answers
// Ok at once. A question, and a box that must reach the person, is always shown.
MessageAnswer messageBox(const MessageBoxRequest &request);
MessageAnswer messageBox(const std::string &text, const std::string &caption = {},
    MessageButtons buttons = MessageButtons::Ok, MessageIcon icon = MessageIcon::None,
    QObject *owner = nullptr, MessageDefault defaultButton = MessageDefault::First);
std::optional<std::string> fileDialog(const FileDialogRequest &request);

// Answers from a script and records what was asked; installs itself while it lives. An
// unscripted or mismatched question gets the cautious answer and counts as unexpected.
class ScriptedPrompter : public Prompter
{
public:
    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void answer(MessageAnswer answer);
    void answerPath(std::optional<std::string> path);

    MessageAnswer messageBox(const MessageBoxRequest &request) override;
    std::optional<std::string> fileDialog(const FileDialogRequest &request) override;

    std::vector<MessageBoxRequest> messageBoxes() const;
    std::vector<FileDialogRequest> fileDialogs() const;
    int unexpected() const;
    size_t answersLeft() const;

private:
    using Answer = std::variant<MessageAnswer, std::optional<std::string>>;
    mutable std::mutex m_mutex;
    std::deque<Answer> m_answers;
    std::vector<MessageBoxRequest> m_boxes;
    std::vector<FileDialogRequest> m_dialogs;
    int m_unexpected = 0;
    Prompter *m_previous = nullptr;
};

} // namespace platform
