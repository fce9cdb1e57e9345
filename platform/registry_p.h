#pragma once

#include "platform/registry.h"

#include <mutex>
#include <optional>
#include <string>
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
    std::string path;
    pid_t owner = 0;
};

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

} // namespace platform
