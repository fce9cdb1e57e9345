#pragma once

// Work that a test posts to the calling thread's queue, run in order wherever the thread next
// handles its messages (a pump, Qt's loop of a dialog or a box), as a window's handlers are.

#include "platform/messages.h"

#include <functional>
#include <utility>
#include <vector>

namespace testsupport {

class PostedWork
{
public:
    void post(std::function<void()> work)
    {
        m_work.push_back(std::move(work));
        m_target.post(kRun);
    }

private:
    static constexpr uint32_t kRun = platform::kAppMessage + 1;
    std::vector<std::function<void()>> m_work;
    platform::MessageTarget m_target { [this](uint32_t message, uintptr_t, intptr_t) {
        if (message == kRun && !m_work.empty()) {
            auto work = std::move(m_work.front());
            m_work.erase(m_work.begin());
            work();
        }
        return intptr_t(0);
    } };
};

} // namespace testsupport
