#pragma once

#include "platform/registry.h"

#include <deque>
#include <memory>
#include <mutex>

namespace platform {

class MessageTarget;

// Tells the user of every damaged settings file in a message box, once each, on the thread that
// creates the object (the program's window thread) whichever thread met the damage. One per
// process at a time: it installs itself as the registry's damage handler while it lives.
class RegistryDamagePrompt
{
public:
    RegistryDamagePrompt();
    ~RegistryDamagePrompt();
    RegistryDamagePrompt(const RegistryDamagePrompt &) = delete;
    RegistryDamagePrompt &operator=(const RegistryDamagePrompt &) = delete;

private:
    void showPending();

    std::mutex m_mutex;
    std::deque<RegistryDamageNotice> m_pending;
    std::unique_ptr<MessageTarget> m_target;
};

} // namespace platform
