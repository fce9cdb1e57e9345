#pragma once

// Direct access to the test hives, past the classes under test, to set up and inspect what is
// stored where.

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace hivehelpers {

using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryStatus;
using platform::RegistryValue;

constexpr auto User = RegistryHive::CurrentUser;
constexpr auto Machine = RegistryHive::LocalMachine;

inline void store(
    RegistryHive hive, const std::string &path, const std::string &name, const RegistryValue &value)
{
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(hive, path, key), RegistryStatus::Ok) << path;
    ASSERT_EQ(key.setValue(name, value), RegistryStatus::Ok) << path << "\\" << name;
}

inline void createKey(RegistryHive hive, const std::string &path)
{
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(hive, path, key), RegistryStatus::Ok) << path;
}

inline std::optional<RegistryValue> stored(
    RegistryHive hive, const std::string &path, const std::string &name)
{
    RegistryKey key;
    RegistryValue value;
    if (RegistryKey::open(hive, path, platform::RegistryAccess::Read, key) != RegistryStatus::Ok
        || key.queryValue(name, value) != RegistryStatus::Ok)
        return std::nullopt;
    return value;
}

inline bool keyExists(RegistryHive hive, const std::string &path)
{
    RegistryKey key;
    return RegistryKey::open(hive, path, platform::RegistryAccess::Read, key) == RegistryStatus::Ok;
}

// Keys directly below `path`.
inline int subKeyCount(RegistryHive hive, const std::string &path)
{
    RegistryKey key;
    platform::RegistryKeyInfo info;
    if (RegistryKey::open(hive, path, platform::RegistryAccess::Read, key) != RegistryStatus::Ok
        || key.queryInfo(info) != RegistryStatus::Ok)
        return -1;
    return int(info.subKeyCount);
}

// A path of `length` characters made of valid key names (at most 255 characters each).
inline std::string pathOfLength(size_t length)
{
    std::string path;
    char letter = 'a';
    while (path.size() < length) {
        if (!path.empty())
            path += '\\';
        const size_t room = length - path.size();
        // Never leave a single character for the next name, which would need a separator too.
        size_t take = std::min<size_t>(200, room);
        if (room > take && room - take < 2)
            take -= 2;
        path.append(take, letter++);
    }
    return path;
}

} // namespace hivehelpers
