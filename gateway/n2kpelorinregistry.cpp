/*
 * Works out which gateways are plugged in by joining three registry trees, and reads their driver
 * versions. Discover runs its steps in a fixed order, as each uses a list filled before it: the
 * device tree gives COM numbers with driver keys, the serial map picks out the numbers present
 * now, and the driver key leads to the version. ProbeKey passes what it learns of a device down
 * the recursion through members, so one object serves one walk at a time. A key that cannot be
 * opened is reported and passed over; a result of 0 therefore does not prove that no gateway is
 * there.
 */
#include "gateway/n2kpelorinregistry.h"

#include "platform/debugoutput.h"
#include "platform/registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <strings.h>

using platform::RegistryAccess;
using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryStatus;
using platform::RegistryValue;
using platform::RegistryValueType;

namespace {

constexpr const char *kFtdiBusKey = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
constexpr const char *kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char *kClassKey = "SYSTEM\\CurrentControlSet\\Control\\Class";
// The gateway's USB identity in a hardware id.
constexpr const char *kVendorId = "VID_0403";
constexpr const char *kProductId = "PID_7E1A";
constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxDriverText = 100;
constexpr std::size_t kMaxDriverKey = 59;
constexpr std::size_t kMaxDriverVersion = 19;

void reportUnopened(const char *where, const std::string &path)
{
    platform::debugOutputF(
        "%.*s: Unable to Access \"%.*s\" Registry Key\n", 200, where, 450, path.c_str());
}

// A text value (the first text of a list of texts); nothing for other types.
std::optional<std::string> textOf(const RegistryValue &value)
{
    if (value.type == RegistryValueType::Text)
        return value.toText();
    if (value.type == RegistryValueType::MultiText) {
        const auto texts = value.toMultiText();
        if (texts && !texts->empty())
            return texts->front();
        // An empty or unreadable list still counts as text, so ProbeKey takes an empty HardwareID
        // as seen and clears the gateway mark.
        return std::string();
    }
    return std::nullopt;
}

// Value names compare without regard to letter case, as the registry's do.
bool sameName(const std::string &a, const char *b)
{
    // The sizes are compared first, so a longer name such as "PortName2" does not match on its
    // first letters.
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The number after the first three characters ("COM7" -> 7).
int numberAfterPrefix(const std::string &text)
{
    // Without digits after the prefix atoi gives 0. FindConnected drops numbers below 1, so such
    // an entry never counts as connected.
    return text.size() > 3 ? std::atoi(text.c_str() + 3) : 0;
}

} // namespace

int Cn2kPelorinRegistry::Discover()
{
    m_found.clear();
    m_connected.clear();
    FindGateways();
    if (!m_found.empty())
        FindConnected();
    if (!m_connected.empty())
        ReadDriverVersions();
    return int(m_connected.size());
}

void Cn2kPelorinRegistry::FindGateways()
{
    RegistryKey master;
    if (RegistryKey::open(RegistryHive::LocalMachine, kFtdiBusKey, RegistryAccess::Read, master)
        != RegistryStatus::Ok) {
        reportUnopened("OpenMasterKey", kFtdiBusKey);
        return;
    }
    std::string name;
    for (std::uint32_t i = 0; master.enumSubKey(i, name) == RegistryStatus::Ok; ++i) {
        if (name.size() > kMaxKeyName)
            continue;
        // Each key directly under the bus key starts with nothing known; otherwise the marks of a
        // device without a port name would be credited to the next one's port.
        m_gatewaySeen = m_driverSeen = false;
        ProbeKey(std::string(kFtdiBusKey) + "\\" + name);
    }
}

// Depth first; the two flags carry over from a key to its sub keys, so that a port name below a
// device's key belongs to that device's hardware id and driver.
void Cn2kPelorinRegistry::ProbeKey(const std::string &path)
{
    RegistryKey key;
    if (RegistryKey::open(RegistryHive::LocalMachine, path, RegistryAccess::Read, key)
        != RegistryStatus::Ok) {
        reportUnopened("OpenSubKey", path);
        return;
    }
    bool idOrPortSeen = false;
    bool driverValueSeen = false;
    std::string name;
    RegistryValue value;
    for (std::uint32_t i = 0;
         !(idOrPortSeen && driverValueSeen) && key.enumValue(i, name, &value) == RegistryStatus::Ok;
         ++i) {
        const auto text = textOf(value);
        if (!text)
            continue;
        if (sameName(name, "HardwareID")) {
            idOrPortSeen = true;
            const auto vendor = text->find(kVendorId);
            // The product id must follow the vendor id. A HardwareID that does not match clears a
            // mark set earlier in the walk.
            m_gatewaySeen = vendor != std::string::npos
                && text->find(kProductId, vendor + std::strlen(kVendorId)) != std::string::npos;
        } else if (sameName(name, "Driver")) {
            driverValueSeen = true;
            // Accepted only with exactly four characters after the first backslash, searched from
            // the second character on: in "{class}\0003" it is at index 7, and 12 - 7 - 1 = 4.
            const auto slash = text->find('\\', 1);
            if (slash != std::string::npos && text->size() - slash - 1 == 4) {
                m_driverKey = text->substr(0, kMaxDriverText);
                m_driverSeen = true;
            }
        } else if (sameName(name, "PortName")) {
            idOrPortSeen = true;
            if (m_gatewaySeen && m_driverSeen && int(m_found.size()) < kMaxGateways
                && text->size() > 3)
                m_found.push_back(
                    { numberAfterPrefix(*text), m_driverKey.substr(0, kMaxDriverKey) });
            // The marks are used up even when the port was not stored, so a further port name
            // needs an id and a driver of its own.
            m_gatewaySeen = m_driverSeen = false;
        }
    }
    // Values come before sub keys because the marks must be set before the walk reaches a port
    // name further down.
    for (std::uint32_t i = 0; key.enumSubKey(i, name) == RegistryStatus::Ok; ++i) {
        if (name.size() <= kMaxKeyName)
            ProbeKey(path + "\\" + name);
    }
}

void Cn2kPelorinRegistry::FindConnected()
{
    RegistryKey map;
    if (RegistryKey::open(RegistryHive::LocalMachine, kSerialCommKey, RegistryAccess::Read, map)
        != RegistryStatus::Ok) {
        reportUnopened("OpenMasterKey", kSerialCommKey);
        return;
    }
    std::string name;
    RegistryValue value;
    for (std::uint32_t i = 0; map.enumValue(i, name, &value) == RegistryStatus::Ok; ++i) {
        const auto text = value.type == RegistryValueType::Text ? value.toText() : std::nullopt;
        if (!text || !startsWith(*text, "COM"))
            continue;
        const int number = numberAfterPrefix(*text);
        if (number <= 0)
            continue;
        // The device tree also names gateways now unplugged; only a number in both places counts
        // as connected.
        const bool found = std::any_of(m_found.begin(), m_found.end(),
            [number](const FoundGateway &g) { return g.comNumber == number; });
        if (found && int(m_connected.size()) < kMaxGateways)
            m_connected.push_back({ number, {} });
    }
}

void Cn2kPelorinRegistry::ReadDriverVersions()
{
    for (ConnectedGateway &connected : m_connected) {
        // If several devices were found with this COM number, the first in walk order supplies the
        // driver key.
        const auto found = std::find_if(m_found.begin(), m_found.end(),
            [&](const FoundGateway &g) { return g.comNumber == connected.comNumber; });
        if (found == m_found.end())
            continue;
        const std::string path = std::string(kClassKey) + "\\" + found->driverKey;
        RegistryKey key;
        if (RegistryKey::open(RegistryHive::LocalMachine, path, RegistryAccess::Read, key)
            != RegistryStatus::Ok) {
            reportUnopened("OpenSubKey", path);
            continue;
        }
        std::string name;
        RegistryValue value;
        for (std::uint32_t i = 0; key.enumValue(i, name, &value) == RegistryStatus::Ok; ++i) {
            // Letter case matters here, unlike in sameName, and a matching start of the name is
            // enough. The first such text value ends the search.
            if (value.type != RegistryValueType::Text || !startsWith(name, "DriverVersion"))
                continue;
            connected.driverVersion = value.toText().value_or("").substr(0, kMaxDriverVersion);
            break;
        }
    }
}
