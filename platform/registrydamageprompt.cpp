/*
 * Carries registry trouble from whichever thread meets it to message boxes shown through a message
 * target. The two registry handlers turn a notice into text, queue() stores it under m_mutex and
 * posts a message, and showPending() empties the queue when that message arrives. The destructor
 * detaches both handlers first, then shows what is left itself.
 */
#include "platform/registrydamageprompt.h"

#include "platform/messages.h"
#include "platform/prompter.h"

namespace platform {
namespace {
constexpr uint32_t ShowDamageMessage = kAppMessage + 0x7A1;
}

RegistryDamagePrompt::RegistryDamagePrompt()
    : m_target(std::make_unique<MessageTarget>([this](uint32_t message, uintptr_t, intptr_t) {
        if (message == ShowDamageMessage)
            showPending();
        return intptr_t(0);
    }))
{
    setRegistryDamageHandler(
        [this](const RegistryDamageNotice &notice) { queue(registryDamageText(notice)); });
    setRegistryWriteFailureHandler([this](const RegistryWriteFailure &failure) {
        {
            // Every later change to the file fails the same way: one box says it.
            std::lock_guard lock(m_mutex);
            // Checked in its own scope, since queue() locks the same non-recursive mutex.
            if (!m_unwritableTold.insert(failure.hive).second)
                return;
        }
        queue(registryWriteFailureText(failure));
    });
}

RegistryDamagePrompt::~RegistryDamagePrompt()
{
    setRegistryDamageHandler({});
    setRegistryWriteFailureHandler({});
    showPending();
}

void RegistryDamagePrompt::queue(std::string text)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(text));
    }
    m_target->post(ShowDamageMessage);
}

void RegistryDamagePrompt::showPending()
{
    for (;;) {
        std::string text;
        {
            // Held only to take one text: other threads can queue more while a box is open, and
            // the loop picks those up too.
            std::lock_guard lock(m_mutex);
            if (m_pending.empty())
                return;
            text = std::move(m_pending.front());
            m_pending.pop_front();
        }
        messageBox(text, {}, MessageButtons::Ok, MessageIcon::Warning);
    }
}

} // namespace platform
