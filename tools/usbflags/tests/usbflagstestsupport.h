#pragma once

// Shared by the quietplug tests: the flags as they should stand in the machine hive, and a
// machine hive that cannot be written.

#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/tests/registrytestsupport.h"
#include "tools/usbflags/registry.h"

namespace usbflagstest {

// Every value of the USB flags key as name and value, in enumeration order; empty when the key
// is missing.
inline std::vector<std::pair<std::string, platform::RegistryValue>> usbFlagValues()
{
    std::vector<std::pair<std::string, platform::RegistryValue>> values;
    platform::RegistryKey key;
    if (platform::RegistryKey::open(platform::RegistryHive::LocalMachine,
            quietplug::CRegistry::KeyPath, platform::RegistryAccess::Read, key)
        != platform::RegistryStatus::Ok)
        return values;
    std::string name;
    platform::RegistryValue value;
    for (uint32_t i = 0; key.enumValue(i, name, &value) == platform::RegistryStatus::Ok; ++i)
        values.emplace_back(name, value);
    return values;
}

inline bool usbFlagKeyExists()
{
    platform::RegistryKey key;
    return platform::RegistryKey::open(platform::RegistryHive::LocalMachine,
               quietplug::CRegistry::KeyPath, platform::RegistryAccess::Read, key)
        == platform::RegistryStatus::Ok;
}

// A machine hive path below a plain file: the hive can be neither created nor opened.
inline std::string unwritableMachineHive(const testsupport::TempHives &hives)
{
    const auto blocker = hives.dir / "not-a-folder";
    testsupport::writeFile(blocker, "a file where the hive's folder should be\n");
    return (blocker / "machine.db").string();
}

inline const std::string &keyPath()
{
    static const std::string path = quietplug::CRegistry::KeyPath;
    return path;
}

} // namespace usbflagstest
