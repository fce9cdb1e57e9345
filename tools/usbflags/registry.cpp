/*
 * Writes single bytes into one machine registry key and turns each outcome into debugger output.
 * SetValue opens the key through OpenMasterKey, stores the value and closes the key again, so no
 * handle or other state outlives a call. The Log methods only choose and format text, which report
 * sends on, so they can be called without touching the registry.
 */
#include "tools/usbflags/registry.h"

#include <cstdarg>
#include <cstdio>

#include "platform/debugoutput.h"

namespace quietplug {
namespace {

// Each report is one formatted line of at most this many characters (terminator included);
// longer ones are cut.
constexpr size_t LineBufferSize = 1000;

// The format attribute lets the compiler check the arguments against the format string; it needs
// this separate declaration because GCC rejects it on a definition.
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));

void report(const char *format, ...)
{
    char line[LineBufferSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the uncut length, so a shortened line still passes; only a formatting
    // error, which is negative, drops the line.
    if (n >= 0)
        platform::debugOutput(line);
}

} // namespace

CRegistry::~CRegistry() = default;

bool CRegistry::SetValue(const char *name, const uint8_t *data)
{
    if (!name || !data)
        return false;
    platform::RegistryKey key;
    // OpenMasterKey has already logged its failure, so nothing is added here.
    if (!OpenMasterKey(&key))
        return false;
    const platform::RegistryStatus status
        = key.setValue(name, platform::RegistryValue::binary({ data[0] }));
    bool written = false;
    if (status != platform::RegistryStatus::Ok) {
        LogSetValueError(status, name);
    } else {
        report("CRegistry::SetValue: RegSetValueEx() %s set to %d\n", name, int(data[0]));
        written = true;
    }
    key.close();
    return written;
}

bool CRegistry::OpenMasterKey(platform::RegistryKey *key)
{
    if (!key)
        return false;
    bool created = false;
    const platform::RegistryStatus status = platform::RegistryKey::create(
        platform::RegistryHive::LocalMachine, KeyPath, *key, &created);
    if (status != platform::RegistryStatus::Ok) {
        LogCreateKeyError(status);
        return false;
    }
    LogKeyDisposition(created ? CreatedNewKey : OpenedExistingKey);
    return true;
}

void CRegistry::LogCreateKeyError(platform::RegistryStatus error)
{
    report("%s: RegCreateKeyEx() - %s\n", "OpenMasterKey", platform::registryStatusText(error));
    report("%s: Unable to Read \"%s\" Registry Key", "OpenMasterKey", KeyPath);
}

void CRegistry::LogKeyDisposition(uint32_t disposition)
{
    switch (disposition) {
    case CreatedNewKey:
        report("%s: \"HKEY_LOCAL_MACHINE\\%s\" created in Registry\n", "OpenMasterKey", KeyPath);
        break;
    case OpenedExistingKey:
        report("%s: Opened \"HKEY_LOCAL_MACHINE\\%s\" Key\n", "OpenMasterKey", KeyPath);
        break;
    // OpenMasterKey passes only the two constants; a direct caller's other number is printed as it
    // stands.
    default:
        report("%s: %s Disposition returned %d (with Success)\n", "OpenMasterKey", KeyPath,
            int(disposition));
        break;
    }
}

void CRegistry::LogSetValueError(platform::RegistryStatus error, const char *name)
{
    report("%s: %s RegSetValueEx() - %s\n", "SetValue", name ? name : "",
        platform::registryStatusText(error));
}

} // namespace quietplug
