// SQLite's file locks, held by a description of each file instead of by the process.
//
// SQLite's unix VFS locks with POSIX record locks. Those belong to the process, and closing ANY
// descriptor of a file releases all of the process's locks on it: a file dialog that reads the
// files of the folder it lists to learn their types, or any other code that opens and closes a
// hive file, silently takes the locks of the live connection away. Another process then takes
// itself for the file's last user, checkpoints and deletes the write-ahead log and the shared
// memory under the running connection, and from then on neither sees what the other writes.
//
// Linux's open file description locks conflict with every other holder's locks (POSIX locks of
// other processes included) but go only when they are released or their own description is
// closed. SQLite keeps one lock state per file and process, and changes it through the
// descriptor of whichever connection moves it, as POSIX locks allow. So each lock call is made
// on one description per file that this file opens itself: the process holds its locks as
// before, and no close but SQLite's own releases them. That description is closed once SQLite
// has closed its last descriptor of the file, when the process's POSIX locks would have gone.
#include "platform/sqlitelocks_p.h"

#include <sqlite3.h>

#include <cerrno>
#include <compare>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity &) const = default;
};

struct LockDescription
{
    int fd = -1;
    int users = 0; // SQLite's descriptors of the file that have locked through it
};

struct LockTable
{
    std::mutex mutex;
    pid_t owner = 0;
    std::map<int, FileIdentity> users; // SQLite's descriptor -> its file
    std::map<FileIdentity, LockDescription> descriptions;
};

// Never destroyed: SQLite may close files while the process's static objects are destroyed.
LockTable &table()
{
    static auto *const instance = new LockTable;
    return *instance;
}

// A description of its own, writable when the file lets this process write it, so that every
// connection's locks can be taken on it; else one shared with SQLite's descriptor.
int openDescription(int sqliteFd)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", sqliteFd);
    const int own = ::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
    return own >= 0 ? own : ::fcntl(sqliteFd, F_DUPFD_CLOEXEC, 3);
}

void dropUser(LockTable &t, std::map<int, FileIdentity>::iterator user)
{
    const auto description = t.descriptions.find(user->second);
    t.users.erase(user);
    if (description == t.descriptions.end() || --description->second.users > 0)
        return;
    ::close(description->second.fd);
    t.descriptions.erase(description);
}

// A child after fork() shares its parent's descriptions and so their locks: it takes its own.
// Closing its copies leaves the parent's locks alone.
void leaveParentsDescriptions(LockTable &t)
{
    const pid_t self = ::getpid();
    if (t.owner == self)
        return;
    for (const auto &[file, description] : t.descriptions)
        ::close(description.fd);
    t.descriptions.clear();
    t.users.clear();
    t.owner = self;
}

// The description to lock `sqliteFd`'s file on; -1 with errno set when there is none.
int lockDescriptionFor(int sqliteFd)
{
    struct stat st
    {
    };
    if (::fstat(sqliteFd, &st) != 0)
        return -1;
    const FileIdentity file { st.st_dev, st.st_ino };
    LockTable &t = table();
    std::lock_guard lock(t.mutex);
    leaveParentsDescriptions(t);
    if (const auto known = t.users.find(sqliteFd); known != t.users.end()) {
        if (known->second == file)
            return t.descriptions.at(file).fd;
        dropUser(t, known); // a number SQLite closed behind this table's back
    }
    LockDescription &description = t.descriptions[file];
    if (description.fd < 0) {
        description.fd = openDescription(sqliteFd);
        if (description.fd < 0) {
            const int error = errno;
            t.descriptions.erase(file);
            errno = error;
            return -1;
        }
    }
    ++description.users;
    t.users.emplace(sqliteFd, file);
    return description.fd;
}

int descriptionFcntl(int fd, int command, ...)
{
    // Every command's argument is one word, a pointer or an int; glibc's fcntl reads it so too.
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);

    int descriptionCommand = 0;
    switch (command) {
    case F_GETLK:
        descriptionCommand = F_OFD_GETLK;
        break;
    case F_SETLK:
        descriptionCommand = F_OFD_SETLK;
        break;
    case F_SETLKW:
        descriptionCommand = F_OFD_SETLKW;
        break;
    default:
        return ::fcntl(fd, command, argument);
    }
    const int own = lockDescriptionFor(fd);
    if (own < 0)
        return -1;
    auto *request = static_cast<struct flock *>(argument);
    struct flock described = *request;
    described.l_pid = 0; // required of description locks
    // Outside the table's lock: a waiting lock must not hold up the other connections' calls.
    const int rc = ::fcntl(own, descriptionCommand, &described);
    if (rc == 0 && command == F_GETLK)
        *request = described;
    return rc;
}

int descriptionClose(int fd)
{
    {
        LockTable &t = table();
        std::lock_guard lock(t.mutex);
        leaveParentsDescriptions(t);
        if (const auto user = t.users.find(fd); user != t.users.end())
            dropUser(t, user);
    }
    return ::close(fd);
}

} // namespace

bool lockSqliteFilesByDescription()
{
    static const bool installed = [] {
        sqlite3_vfs *vfs = sqlite3_vfs_find("unix");
        if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall)
            return false;
        // Both or neither: a lock taken on a description must be released by SQLite's close.
        if (vfs->xSetSystemCall(
                vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&descriptionClose))
            != SQLITE_OK)
            return false;
        if (vfs->xSetSystemCall(
                vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&descriptionFcntl))
            != SQLITE_OK) {
            vfs->xSetSystemCall(vfs, "close", nullptr);
            return false;
        }
        return true;
    }();
    return installed;
}

namespace {
// Before any code of the process opens a SQLite file: a lock taken the POSIX way would neither be
// released through a description nor let a description's lock of the same process be taken.
[[maybe_unused]] const bool lockedByDescriptionAtLoad = lockSqliteFilesByDescription();
} // namespace

} // namespace platform
