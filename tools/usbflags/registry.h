#pragma once

#include <cstdint>

#include "platform/registry.h"

// Quietplug's own access to the machine hive: it only ever writes one-byte binary values under
// the USB flags key, one open-write-close cycle per value, and reports every step to the
// debugger output. Not the station interface's registry class; the two share nothing.
namespace quietplug {

class CRegistry
{
public:
    // What OpenMasterKey found, in the numbering the log lines report.
    static constexpr uint32_t CreatedNewKey = 1;
    static constexpr uint32_t OpenedExistingKey = 2;

    // The machine hive's key that holds the USB flags.
    static constexpr const char *KeyPath = "SYSTEM\\CurrentControlSet\\Control\\UsbFlags";

    virtual ~CRegistry();

    // Writes the byte at data as a one-byte binary value. False when the key could not be
    // opened or the value not written (both reported), or when name or data is missing.
    bool SetValue(const char *name, const uint8_t *data);

    // Opens the USB flags key for writing, creating it when missing.
    bool OpenMasterKey(platform::RegistryKey *key);

    void LogCreateKeyError(platform::RegistryStatus error);
    void LogKeyDisposition(uint32_t disposition);
    void LogSetValueError(platform::RegistryStatus error, const char *name);
};

} // namespace quietplug
