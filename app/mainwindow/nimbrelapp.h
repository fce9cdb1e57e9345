#pragma once

#include "platform/namedlock.h"

#include <functional>

class CNimbrelDlg;
#include <memory>
#include <optional>
#include <string>

// The application object: one copy of the program per connection number. The first copy takes
// the plain instance lock and connection 1; a further copy, when the user agrees, takes the
// first free numbered lock n and connection n + 1, unless the plain lock has come free while it
// asked. The lock is held until the process ends.
class CNimbrelApp
{
public:
    static constexpr const char *kInstanceName = "{5C1F0A93-2B7E-4D68-9A41-E07B3C2D9F15}";
    static constexpr const char *kAnotherCopyQuestion
        = "Nimbrel is already running.\n\nDo you want to open another copy?\nSelect YES to "
          "continue.\n";

    struct Instance
    {
        std::unique_ptr<platform::NamedLock> lock;
        int connection = 1;
    };

    // Takes the instance lock; asks the prompter before a further copy. Nothing when the user
    // declines (or no lock can be had at all).
    static std::optional<Instance> AcquireInstance();
    // The numbered lock name of n (1, 2, ...).
    static std::string NumberedName(int n);

    // The start-up: instance, then the main window run modally. Returns false, as the process
    // ends when the window has ended.
    // beforeRun, when given, sees the main window just before it runs.
    bool InitInstance(const std::function<void(CNimbrelDlg &)> &beforeRun = {});
    int Connection() const { return m_instance ? m_instance->connection : 0; }

private:
    std::optional<Instance> m_instance;
};
