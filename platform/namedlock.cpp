/*
 * Turns a name into a file in the runtime directory and holds an exclusive flock on it while the
 * object is locked. Timed and cancellable waits poll attempt(), which opens the file and tries
 * flock once without blocking; only the wait without a limit lets the kernel block. m_fd is the
 * whole state: it is 0 or more only while the lock is held, and a try that fails closes its
 * descriptor first.
 */
#include "platform/namedlock.h"

#include "platform/debugoutput.h"
#include "platform/event.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Polling steps for a timed wait (flock has no time-out): short at first, so a lock released
// soon is taken soon, then longer.
constexpr int kFirstPollMs = 1;
constexpr int kLongestPollMs = 20;
constexpr size_t kMaxFileNameBytes = 240;

bool ensurePrivateDirectory(const std::string &dir)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {
    };
    // lstat does not follow a symbolic link, so a link under this name is refused as not a
    // directory. The mask 0022 is write permission for group and others: mode 0755 passes, 0775
    // does not.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // A shared place like /tmp: the folder must be ours and closed to others.
    return st.st_uid == ::getuid() && (st.st_mode & 0022) == 0;
}

// Each call makes a new open file description, which is what flock locks, so two objects exclude
// each other even in one process. O_CLOEXEC keeps a program started from here from inheriting the
// descriptor and with it the lock.
int openLockFile(const std::string &path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

NamedLock::NamedLock(std::string_view name)
    : m_name(name)
{
}

NamedLock::~NamedLock()
{
    unlock();
}

std::string NamedLock::runtimeDirectory()
{
    if (const char *dir = std::getenv("NIMBREL_RUNTIME_DIR"); dir && *dir) {
        ::mkdir(dir, 0700);
        struct stat st
        {
        };
        if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
            debugOutputF("platform::NamedLock: runtime directory %s is not usable\n", dir);
            return {};
        }
        return dir;
    }
    std::string dir;
    if (const char *xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        dir = std::string(xdg) + "/nimbrel";
    else
        dir = "/tmp/nimbrel-" + std::to_string(::getuid());
    if (!ensurePrivateDirectory(dir)) {
        debugOutputF("platform::NamedLock: runtime directory %s is not usable\n", dir.c_str());
        return {};
    }
    return dir;
}

std::string NamedLock::fileNameFor(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // '%' is escaped too, so an escape cannot be mistaken for plain text: "a/b" becomes "a%2Fb"
    // and "a%2Fb" becomes "a%252Fb". A dot is escaped only in first place.
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '{' || c == '}'
            || (c == '.' && !out.empty());
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (out.size() > kMaxFileNameBytes) {
        // Too long for a file name: keep a prefix and make it unique with a hash of the whole.
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : name)
            hash = (hash ^ c) * 1099511628211ull;
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%%%016llx", static_cast<unsigned long long>(hash));
        // The suffix has 17 characters, so 223 of the escaped name stay and the total is 240
        // before ".lock".
        out.resize(kMaxFileNameBytes - std::strlen(suffix));
        out += suffix;
    }
    return out + ".lock";
}

std::string NamedLock::path() const
{
    const std::string dir = runtimeDirectory();
    return dir.empty() ? std::string() : dir + "/" + fileNameFor(m_name);
}

NamedLock::Result NamedLock::attempt()
{
    if (m_fd >= 0)
        return Result::Acquired;
    const std::string file = path();
    if (file.empty())
        return Result::Failed;
    const int fd = openLockFile(file);
    if (fd < 0) {
        debugOutputF(
            "platform::NamedLock: cannot open %s: %s\n", file.c_str(), std::strerror(errno));
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read errno before close can change it. An interrupted call counts as busy, so a timed
        // wait tries again.
        const bool busy = errno == EWOULDBLOCK || errno == EINTR;
        ::close(fd);
        return busy ? Result::TimedOut : Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}

bool NamedLock::tryLock()
{
    return attempt() == Result::Acquired;
}

bool NamedLock::lock(int timeoutMs)
{
    if (m_fd >= 0)
        return true;
    if (timeoutMs < 0) {
        const std::string file = path();
        const int fd = file.empty() ? -1 : openLockFile(file);
        if (fd < 0)
            return false;
        int rc;
        do
            rc = ::flock(fd, LOCK_EX);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
        return true;
    }
    // Nothing else can reach this event, so the cancellable wait becomes a plain timed one.
    Event never(true, false);
    return lock(timeoutMs, never) == Result::Acquired;
}

NamedLock::Result NamedLock::lock(int timeoutMs, Event &cancel)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    int step = kFirstPollMs;
    for (;;) {
        if (cancel.wait(0))
            return Result::Cancelled;
        // Tried before the deadline is checked, so a time-out of 0 still gets one attempt.
        if (const Result r = attempt(); r != Result::TimedOut)
            return r;
        int wait = step;
        if (timeoutMs >= 0) {
            const auto now = Clock::now();
            if (now >= deadline)
                return Result::TimedOut;
            // Rounded up: 0.4 ms left waits 1 ms, where 0 would spin until the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            wait = std::min<int>(wait, int(left.count()));
        }
        // Sleeping on the event lets a cancel end the pause at once. The pauses run 1, 2, 4, 8,
        // 16, then 20 ms.
        if (cancel.wait(wait))
            return Result::Cancelled;
        step = std::min(step * 2, kLongestPollMs);
    }
}

void NamedLock::unlock()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace platform
