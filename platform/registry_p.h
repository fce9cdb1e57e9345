#pragma once

#include "platform/registry.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

struct sqlite3;

namespace platform {

// One connection to a hive file per process. The recursive mutex lets a RegistryTransaction hold
// the connection while the key operations inside it run.
struct HiveDatabase
{
    ~HiveDatabase();

    std::recursive_mutex mutex;
    sqlite3 *db = nullptr;
    RegistryHive hive = RegistryHive::CurrentUser;
    std::string path;
    pid_t owner = 0;
    // The file the connection reads: when another process puts a new file in its place, the
    // connection follows.
    dev_t device = 0;
    ino_t inode = 0;
    // An operation met damage; the file is replaced once no transaction is open.
    bool damaged = false;
};

// SQLite results that mean the file is damaged (or no hive at all).
bool isDamage(int rc);
// Opens and prepares a hive file, creating it when missing; the SQLite result of the first
// failing step. A file that fails the quick check of its pages counts as damaged.
int openHiveFile(const std::string &path, sqlite3 **out);

enum class MoveAside { Moved, Gone, Failed };
// Renames the file (and its write-ahead log) to "<path>.damaged-<UTC time>"; Gone when another
// process moved it first.
MoveAside moveAside(const std::string &path, std::string &target);
// Moves the damaged file aside, starts a new one with what could still be read of it and tells
// the process's damage handler. False when the file stays in place (it could not be moved).
bool replaceDamagedHive(RegistryHive hive, const std::string &path);

// A key of a read-only tree that is built in memory, not stored.
struct VirtualKeyNode
{
    std::string name;
    std::vector<std::pair<std::string, RegistryValue>> values;
    std::vector<VirtualKeyNode> children;

    VirtualKeyNode &child(std::string name);
    void set(std::string valueName, RegistryValue value);
};

// Mount points of the machine hive's read-only trees, and the builder of each (deviceview.cpp).
// A builder gives no tree when its root key does not exist at the moment.
struct VirtualMount
{
    std::vector<std::string> path;
    std::optional<VirtualKeyNode> (*build)();
};
const std::vector<VirtualMount> &deviceViewMounts();

bool namesEqual(std::string_view a, std::string_view b);

// The process's one handler of a kind of notice. It is called under its lock, so that a handler
// that was removed is not called any more.
template <class Notice> class NoticeHandler
{
public:
    using Handler = std::function<void(const Notice &)>;

    void set(Handler handler)
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    void tell(const Notice &notice)
    {
        std::lock_guard lock(m_mutex);
        if (m_handler)
            m_handler(notice);
    }

private:
    std::mutex m_mutex;
    Handler m_handler;
};

} // namespace platform
