/*
 * Answers message boxes from a prepared queue and cancels file dialogs, so that a run needs nobody
 * at the screen. SetAnswers replaces the queue, messageBox takes from its front, and AnswersLeft
 * tells how much is unused; the mutex guards the queue in all three.
 */
#include "app/mainwindow/unattendedprompter.h"

#include "platform/debugoutput.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

using platform::MessageAnswer;
using platform::MessageButtons;

namespace {

constexpr std::array<std::pair<const char *, MessageAnswer>, 7> kWords { {
    { "ok", MessageAnswer::Ok },
    { "cancel", MessageAnswer::Cancel },
    { "yes", MessageAnswer::Yes },
    { "no", MessageAnswer::No },
    { "retry", MessageAnswer::Retry },
    { "abort", MessageAnswer::Abort },
    { "ignore", MessageAnswer::Ignore },
} };

// Tells whether a box with these buttons could be closed with this answer; a prepared answer that
// fails this test is not given.
bool offers(MessageButtons buttons, MessageAnswer answer)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return answer == MessageAnswer::Ok;
    case MessageButtons::OkCancel:
        return answer == MessageAnswer::Ok || answer == MessageAnswer::Cancel;
    case MessageButtons::YesNo:
        return answer == MessageAnswer::Yes || answer == MessageAnswer::No;
    case MessageButtons::YesNoCancel:
        return answer == MessageAnswer::Yes || answer == MessageAnswer::No
            || answer == MessageAnswer::Cancel;
    case MessageButtons::RetryCancel:
        return answer == MessageAnswer::Retry || answer == MessageAnswer::Cancel;
    case MessageButtons::AbortRetryIgnore:
        return answer == MessageAnswer::Abort || answer == MessageAnswer::Retry
            || answer == MessageAnswer::Ignore;
    }
    return false;
}

} // namespace

bool CUnattendedPrompter::SetAnswers(std::string_view list)
{
    std::deque<MessageAnswer> answers;
    const QString text = QString::fromUtf8(list.data(), qsizetype(list.size()));
    // Empty parts are dropped before trimming: "yes,,ok" gives two answers, but in "yes, ,ok" the
    // blank part matches no word and the list is refused. An empty list is accepted and clears the
    // queue.
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = part.trimmed().toLower();
        const auto it = std::find_if(kWords.begin(), kWords.end(),
            [&word](const auto &entry) { return word == QLatin1String(entry.first); });
        if (it == kWords.end())
            return false;
        answers.push_back(it->second);
    }
    // Reached only when every word was known, so a refused list leaves the earlier answers as they
    // were.
    std::lock_guard lock(m_mutex);
    m_answers = std::move(answers);
    return true;
}

MessageAnswer CUnattendedPrompter::messageBox(const platform::MessageBoxRequest &request)
{
    MessageAnswer answer = platform::cautiousAnswer(request.buttons);
    {
        std::lock_guard lock(m_mutex);
        // Only the front answer is considered, and it waits if it does not fit. With "yes,ok", an
        // Ok box gets the cautious answer and uses up nothing; a following YesNo box takes yes,
        // and the next Ok box takes ok.
        if (!m_answers.empty() && offers(request.buttons, m_answers.front())) {
            answer = m_answers.front();
            m_answers.pop_front();
        }
    }
    // Written after the lock is released, so the queue is not held up by the debug output.
    platform::debugOutputF("Unattended: message box \"%s\" answered %d: %s\n",
        request.caption.c_str(), int(answer), request.text.c_str());
    return answer;
}

std::optional<std::string> CUnattendedPrompter::fileDialog(
    const platform::FileDialogRequest &request)
{
    platform::debugOutputF("Unattended: file dialog \"%s\" cancelled\n", request.title.c_str());
    return std::nullopt;
}

size_t CUnattendedPrompter::AnswersLeft() const
{
    std::lock_guard lock(m_mutex);
    return m_answers.size();
}
