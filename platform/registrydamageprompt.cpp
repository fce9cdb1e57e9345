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
    setRegistryDamageHandler([this](const RegistryDamageNotice &notice) {
        {
            std::lock_guard lock(m_mutex);
            m_pending.push_back(notice);
        }
        m_target->post(ShowDamageMessage);
    });
}

RegistryDamagePrompt::~RegistryDamagePrompt()
{
    setRegistryDamageHandler({});
}

void RegistryDamagePrompt::showPending()
{
    for (;;) {
        RegistryDamageNotice notice;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty())
                return;
            notice = std::move(m_pending.front());
            m_pending.pop_front();
        }
        messageBox(registryDamageText(notice), {}, MessageButtons::Ok, MessageIcon::Warning);
    }
}

} // namespace platform
