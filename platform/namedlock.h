#pragma once

#include <string>
#include <string_view>

namespace platform {

class Event;

// A lock shared by every process of the user under one name, released by the kernel when its
// holder dies. Each object is one acquisition: two objects of the same name exclude each other
// even within one thread or process. Not recursive; an object is used by one thread at a time.
// Lock files live in the runtime directory: $NIMBREL_RUNTIME_DIR, else $XDG_RUNTIME_DIR/nimbrel,
// else /tmp/nimbrel-<uid> (refused when someone else owns it or others may write to it).
class NamedLock
{
public:
    enum class Result { Acquired, TimedOut, Cancelled, Failed };

    explicit NamedLock(std::string_view name);
    ~NamedLock(); // releases
    NamedLock(const NamedLock &) = delete;
    NamedLock &operator=(const NamedLock &) = delete;

    bool tryLock();
    // Waits up to timeoutMs (kInfinite: no limit). True when acquired (or already held here).
    bool lock(int timeoutMs);
    // Waits for the lock or for `cancel` to be set, whichever comes first; `cancel` wins when both
    // are ready and is consumed like a wait on it.
    Result lock(int timeoutMs, Event &cancel);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

    const std::string &name() const { return m_name; }
    // The lock file's path ("" when the runtime directory is unusable).
    std::string path() const;

    // The directory of lock files and other per-session runtime files, created on demand
    // ("" when unusable).
    static std::string runtimeDirectory();
    // A file name that stands for `name` alone: letters, digits and "-_{}." stay, every other byte
    // becomes %XX, so no name can reach outside the directory or meet another name's file.
    static std::string fileNameFor(std::string_view name);

private:
    Result attempt(); // TimedOut here means busy
    std::string m_name;
    int m_fd = -1;
};

} // namespace platform
