#pragma once

// Direct access to the test hives, past the classes under test, to set up and inspect what is
// stored where.

#include "platform/registry.h"

#include <gtest/gtest.h>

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

inline std::string hiveName(RegistryHive hive)
{
    return hive == User ? "user" : "machine";
}

} // namespace hivehelpers
