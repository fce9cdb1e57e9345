#pragma once

// Test helpers: hive files with known content, written through the registry, and damage done to
// them on disk.

#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace testsupport {

// "Settings\K000" .. "Settings\K199", each with the number "Number" = n and a 200-character
// text "Text".
constexpr int TestHiveKeys = 200;

inline std::string testKeyPath(int n)
{
    char path[32];
    std::snprintf(path, sizeof path, "Settings\\K%03d", n);
    return path;
}

inline std::string testHiveText(int n)
{
    return std::string(200, char('a' + n % 26));
}

inline const char *hiveVariable(platform::RegistryHive hive)
{
    return hive == platform::RegistryHive::CurrentUser ? "NIMBREL_USER_HIVE"
                                                       : "NIMBREL_MACHINE_HIVE";
}

// Writes the test content into `path` and lets go of the file (the process's connection moves to
// `elsewhere`), so that every page lies in the file itself. The hive's variable names
// `elsewhere` afterwards.
inline void writeTestHive(
    platform::RegistryHive hive, const std::string &path, const std::string &elsewhere)
{
    using namespace platform;
    setenv(hiveVariable(hive), path.c_str(), 1);
    for (int n = 0; n < TestHiveKeys; ++n) {
        RegistryKey key;
        RegistryKey::create(hive, testKeyPath(n), key);
        key.setValue("Number", RegistryValue::number(uint32_t(n)));
        key.setValue("Text", RegistryValue::text(testHiveText(n)));
    }
    setenv(hiveVariable(hive), elsewhere.c_str(), 1);
    RegistryKey other;
    RegistryKey::create(hive, "Elsewhere", other);
}

enum class HiveDamage { LaterPages, MiddlePage, Header, Truncated };

inline const char *hiveDamageName(HiveDamage damage)
{
    switch (damage) {
    case HiveDamage::LaterPages:
        return "LaterPages";
    case HiveDamage::MiddlePage:
        return "MiddlePage";
    case HiveDamage::Header:
        return "Header";
    case HiveDamage::Truncated:
        return "Truncated";
    }
    return "?";
}

// Garbage over the last quarter of the pages, over one page in the middle or over the 100-byte
// file header; or the file cut off in the middle of a page.
inline void damageHive(const std::string &path, HiveDamage damage)
{
    constexpr long Page = 4096;
    const long size = long(std::filesystem::file_size(path));
    const long pages = size / Page;
    long from = 0, length = 0;
    switch (damage) {
    case HiveDamage::LaterPages:
        from = (pages - pages / 4) * Page;
        length = size - from;
        break;
    case HiveDamage::MiddlePage:
        from = pages / 2 * Page;
        length = Page;
        break;
    case HiveDamage::Header:
        length = 100;
        break;
    case HiveDamage::Truncated:
        std::filesystem::resize_file(path, uintmax_t(pages / 2 * Page + 1000));
        return;
    }
    FILE *file = std::fopen(path.c_str(), "r+b");
    std::fseek(file, from, SEEK_SET);
    for (long i = 0; i < length; ++i)
        std::fputc(int((i * 37 + 11) & 0xFF), file);
    std::fclose(file);
}

} // namespace testsupport
