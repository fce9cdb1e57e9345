/*
 * Reads and writes settings in the registry below a product's own key or below one of its numbered
 * connections. A typed call goes through fullPath, which joins the product key, the connection
 * number and the subkey, and then to m_registry, which does the access under the chosen master
 * key. Paths are built anew for each call, so SetProductKeyName and SetMasterKeyType have to come
 * first and affect all later calls. No lock is taken here.
 */
#include "stationif/wxregistry.h"

#include "stationif/guarded_p.h"

using stationif_detail::guarded;

// A name that is too long is refused and the earlier one stays in force.
bool CWxRegistry::SetProductKeyName(std::string_view name)
{
    if (name.size() > MaxProductKeyNameLength)
        return false;
    return guarded("CWxRegistry::SetProductKeyName", false, [&] {
        m_productKeyName = name;
        return true;
    });
}

void CWxRegistry::EnableDebugStrings(bool on)
{
    m_debug = on;
    m_registry.EnableDebugStrings(on);
}

void CWxRegistry::SetMasterKeyType(int type)
{
    m_registry.SetMasterKeyType(type);
    // Read back and not taken from the argument, so the member holds what m_registry really uses.
    // ConvertedToUser restores from it.
    m_masterKeyType = m_registry.MasterKeyType();
}

std::string CWxRegistry::SoftwareKeyName() const
{
    return CRegistry::SoftwareKeyName(m_productKeyName);
}

std::string CWxRegistry::ConnectionsKeyName() const
{
    return CRegistry::KeyName(SoftwareKeyName(), "Connections");
}

// Connections count from 1: 2 gives "Connections\Connect2", and a number below 1 gives
// "Connections\Connect" without a digit.
std::string CWxRegistry::ConnectedKeyName(int n) const
{
    return CRegistry::KeyName(
        SoftwareKeyName(), "Connections\\Connect" + (n >= 1 ? std::to_string(n) : std::string()));
}

// From 1 up, n selects the key of that connection; below 1 the subkey lies directly under the
// product key, not under the unnumbered "Connect" key.
std::string CWxRegistry::fullPath(std::string_view subKey, int n) const
{
    return CRegistry::KeyName(n >= 1 ? ConnectedKeyName(n) : SoftwareKeyName(), subKey);
}

// Returns true if the product key cannot be opened read-only under the machine master key,
// whatever the reason.
bool CWxRegistry::ConvertedToUser()
{
    return guarded("CWxRegistry::ConvertedToUser", false, [&] {
        const int previous = m_masterKeyType;
        SetMasterKeyType(CRegistry::KeyTypeMachine);
        platform::RegistryKey key;
        const bool opened = m_registry.OpenMasterKey(SoftwareKeyName(), key, true, false);
        // Needed because the master key type is shared: without it, later reads and writes would
        // go to the machine key.
        SetMasterKeyType(previous);
        return !opened;
    });
}

bool CWxRegistry::KeyExists(std::string_view subKey, int n)
{
    return guarded(
        "CWxRegistry::KeyExists", false, [&] { return m_registry.KeyExists(fullPath(subKey, n)); });
}

// The pointer selects this overload, which passes on the number from CRegistry instead of a yes or
// no.
int CWxRegistry::KeyExists(std::string_view subKey, uint32_t *longestValueName, int n)
{
    return guarded("CWxRegistry::KeyExists", 0,
        [&] { return m_registry.KeyExists(fullPath(subKey, n), longestValueName); });
}

// Takes the path as it is, without the product key; the overload with n puts that in front.
bool CWxRegistry::OpenMasterKey(std::string_view path, platform::RegistryKey &key, bool readOnly)
{
    return guarded("CWxRegistry::OpenMasterKey", false,
        [&] { return m_registry.OpenMasterKey(path, key, readOnly, true); });
}

bool CWxRegistry::OpenMasterKey(
    std::string_view subKey, int n, platform::RegistryKey &key, bool readOnly)
{
    return guarded("CWxRegistry::OpenMasterKey", false,
        [&] { return m_registry.OpenMasterKey(fullPath(subKey, n), key, readOnly, true); });
}

template <class T>
bool CWxRegistry::readNumber(std::string_view subKey, std::string_view name, T &value, int n)
{
    return guarded("CWxRegistry::ReadNumber", false, [&] {
        // In the Windows registry an empty name stands for a key's default value. The calls here
        // that take a value name refuse it.
        if (name.empty())
            return false;
        return m_registry.ReadNumber(fullPath(subKey, n), name, value);
    });
}

bool CWxRegistry::ReadNumber(std::string_view subKey, std::string_view name, int32_t &value, int n)
{
    return readNumber(subKey, name, value, n);
}

bool CWxRegistry::ReadNumber(std::string_view subKey, std::string_view name, uint32_t &value, int n)
{
    return readNumber(subKey, name, value, n);
}

bool CWxRegistry::ReadNumber(std::string_view subKey, std::string_view name, uint16_t &value, int n)
{
    return readNumber(subKey, name, value, n);
}

// Has a name of its own because its parameters are the same as those of the int32_t ReadNumber.
bool CWxRegistry::ReadNumberLow16(
    std::string_view subKey, std::string_view name, int32_t &value, int n)
{
    return guarded("CWxRegistry::ReadNumberLow16", false, [&] {
        return !name.empty() && m_registry.ReadNumberLow16(fullPath(subKey, n), name, value);
    });
}

bool CWxRegistry::ReadString(
    std::string_view subKey, std::string_view name, std::string &value, size_t maxLength, int n)
{
    return guarded("CWxRegistry::ReadString", false, [&] {
        return !name.empty() && m_registry.ReadString(fullPath(subKey, n), name, value, maxLength);
    });
}

std::vector<CRegistry::StringValue> CWxRegistry::ReadStrings(
    std::string_view subKey, size_t maxLength, int maxCount, int n)
{
    return guarded("CWxRegistry::ReadStrings", std::vector<CRegistry::StringValue>(),
        [&] { return m_registry.ReadStrings(fullPath(subKey, n), maxLength, maxCount); });
}

// Shared body of the three WriteNumber overloads; T keeps the caller's type as far as CRegistry.
template <class T>
bool CWxRegistry::writeNumber(std::string_view subKey, std::string_view name, T value, int n)
{
    return guarded("CWxRegistry::WriteNumber", false,
        [&] { return !name.empty() && m_registry.WriteNumber(fullPath(subKey, n), name, value); });
}

bool CWxRegistry::WriteNumber(std::string_view subKey, std::string_view name, int32_t value, int n)
{
    return writeNumber(subKey, name, value, n);
}

bool CWxRegistry::WriteNumber(std::string_view subKey, std::string_view name, uint32_t value, int n)
{
    return writeNumber(subKey, name, value, n);
}

bool CWxRegistry::WriteNumber(std::string_view subKey, std::string_view name, uint16_t value, int n)
{
    return writeNumber(subKey, name, value, n);
}

bool CWxRegistry::WriteString(
    std::string_view subKey, std::string_view name, std::string_view text, int n)
{
    return guarded("CWxRegistry::WriteString", false,
        [&] { return !name.empty() && m_registry.WriteString(fullPath(subKey, n), name, text); });
}

bool CWxRegistry::DeleteValue(std::string_view subKey, std::string_view name, int n)
{
    return guarded("CWxRegistry::DeleteValue", false,
        [&] { return !name.empty() && m_registry.DeleteValue(fullPath(subKey, n), name); });
}

bool CWxRegistry::DeleteSubKey(std::string_view subKey, int n)
{
    return guarded("CWxRegistry::DeleteSubKey", false,
        [&] { return m_registry.DeleteSubKey(fullPath(subKey, n), true); });
}

// The path counts from the master key and not from the product key. An empty one names no key
// below it and is refused.
bool CWxRegistry::DeleteKey(std::string_view path)
{
    return guarded("CWxRegistry::DeleteKey", false,
        [&] { return !path.empty() && m_registry.DeleteSubKey(path, true); });
}

// Works on the fixed key name from CRegistry, so neither the product name nor a connection number
// has any influence.
bool CWxRegistry::DeleteCompanyKey()
{
    return guarded("CWxRegistry::DeleteCompanyKey", false,
        [&] { return m_registry.DeleteSubKey(CRegistry::MakerKeyName, false); });
}
