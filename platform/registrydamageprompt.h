#pragma once

#include "platform/registry.h"

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace platform {

class MessageTarget;

// Tells the user in a message box of every damaged settings file, once each, and of settings that
// could not be written, once for each file, on the thread that creates the object (the program's
// window thread) whichever thread met the trouble. What is still untold when it goes (a change
// lost on the way out) is told then, before the program ends. One per process at a time: it
// installs itself as the registry's handler while it lives.
class RegistryDamagePrompt
{
public:
    RegistryDamagePrompt();
    ~RegistryDamagePrompt();
    RegistryDamagePrompt(const RegistryDamagePrompt &) = delete;
    RegistryDamagePrompt &operator=(const RegistryDamagePrompt &) = delete;

private:
    void queue(std::string text);
    void showPending();

    std::mutex m_mutex;
    std::deque<std::string> m_pending;
    std::set<RegistryHive> m_unwritableTold;
    std::unique_ptr<MessageTarget> m_target;
};

} // namespace platform
